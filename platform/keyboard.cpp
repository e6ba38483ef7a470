// Keyboard state: the X server's once the window back end is loaded, and the
// keys a test has set down.
#include "platform/platform.h"

namespace {
bool KeysDown[256];
}

void PlatformKeysDown(bool down[256]) {
  uint8_t server[256];
  bool asked = PlatformWindowKeysDown(server);
  for (int k = 0; k < 256; ++k) down[k] = KeysDown[k] || (asked && server[k]);
}

bool PlatformKeyIsDown(int32_t virtualKey) {
  if (virtualKey < 0 || virtualKey >= 256) return false;
  bool down[256];
  PlatformKeysDown(down);
  return down[virtualKey];
}

void PlatformKeySetDown(int32_t virtualKey, bool down) {
  if (virtualKey >= 0 && virtualKey < 256) KeysDown[virtualKey] = down;
}
