// The desktop services that scripts reach directly: a clipboard for text, the
// system beep and named mutexes. The clipboard is the process's own text. A
// named mutex is an abstract-namespace Unix socket bound to a name made from
// the mutex name: other processes see it, and it goes away with the process.
// Scripts get handles from the table kept here, never raw descriptors.
#include "platform/platform.h"

#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <map>
#include <new>
#include <string>

namespace {

std::string ClipboardText;
bool ClipboardHoldsText = false;

std::map<uint32_t, int> Mutexes;  // handle -> socket
uint32_t LastMutexHandle = 0;

}  // namespace

int32_t PlatformClipboardFailCountdown = 0;

bool PlatformClipboardSetText(std::string_view text) {
  if (PlatformClipboardFailCountdown > 0 && --PlatformClipboardFailCountdown == 0) return false;
  // The new text is made in full before the old one is given up, so a text
  // that cannot be had leaves the clipboard as it was.
  std::string copy;
  try {
    copy.assign(text);
  } catch (const std::bad_alloc &) {
    return false;
  }
  ClipboardText.swap(copy);
  ClipboardHoldsText = true;
  return true;
}

bool PlatformClipboardGetText(std::string *text) {
  if (!ClipboardHoldsText) return false;
  text->assign(ClipboardText);
  return true;
}

void PlatformClipboardClear() {
  ClipboardText.clear();
  ClipboardText.shrink_to_fit();
  ClipboardHoldsText = false;
}

void PlatformBeep() {
  if (!isatty(STDERR_FILENO)) return;
  ssize_t n = write(STDERR_FILENO, "\a", 1);
  (void)n;
}

uint32_t PlatformMutexCreate(std::string_view name) {
  sockaddr_un address;
  memset(&address, 0, sizeof address);
  address.sun_family = AF_UNIX;
  // sun_path[0] = 0: the abstract namespace. The prefix keeps the names of
  // these mutexes apart from other programs' sockets.
  // A name too long for the socket address is named by the digest of all of
  // it, under a prefix no name that fits can give, so that every name stays a
  // mutex of its own; a name that fits keeps the socket name it always had,
  // which other running copies look for.
  static constexpr std::string_view prefix = "Quorvelin.Mutex.";
  static constexpr std::string_view digestPrefix = "Quorvelin.MutexMD5.";
  size_t room = sizeof address.sun_path - 1;
  std::string full = std::string(prefix) + std::string(name);
  if (full.size() > room) full = std::string(digestPrefix) + Md5HexDigest(name);
  memcpy(address.sun_path + 1, full.data(), full.size());
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return 0;
  socklen_t length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + full.size());
  if (bind(fd, reinterpret_cast<sockaddr *>(&address), length) != 0) {
    close(fd);  // held already, here or by another process
    return 0;
  }
  uint32_t handle = LastMutexHandle;
  do {
    if (++handle == 0) handle = 1;
  } while (Mutexes.count(handle));
  LastMutexHandle = handle;
  Mutexes[handle] = fd;
  return handle;
}

void PlatformMutexClose(uint32_t handle) {
  auto it = Mutexes.find(handle);
  if (it == Mutexes.end()) return;
  close(it->second);
  Mutexes.erase(it);
}
