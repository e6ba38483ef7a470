// New GUIDs from the kernel's random source, marked as random (version 4) GUIDs
// so that they cannot collide with GUIDs made from a time and a node.
#include "platform/platform.h"

#include <errno.h>
#include <string.h>
#include <sys/random.h>

bool PlatformGuidCreate(uint8_t guid[16]) {
  uint8_t bytes[16];
  size_t have = 0;
  while (have < sizeof bytes) {
    ssize_t got = getrandom(bytes + have, sizeof bytes - have, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    have += static_cast<size_t>(got);
  }
  // Data3 is stored little-endian: its high byte, with the version, is byte 7.
  bytes[7] = static_cast<uint8_t>((bytes[7] & 0x0F) | 0x40);
  bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);
  memcpy(guid, bytes, sizeof bytes);
  return true;
}
