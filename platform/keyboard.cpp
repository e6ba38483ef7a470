// Keyboard state stand-in: the engine runs without a keyboard of its own, so a
// key is down only when a test has said so.
#include "platform/platform.h"

namespace {
bool KeysDown[256];
}

bool PlatformKeyIsDown(int32_t virtualKey) {
  return virtualKey >= 0 && virtualKey < 256 && KeysDown[virtualKey];
}

void PlatformKeySetDown(int32_t virtualKey, bool down) {
  if (virtualKey >= 0 && virtualKey < 256) KeysDown[virtualKey] = down;
}
