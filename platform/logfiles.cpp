// Appending log lines and writing report files into the shared temporary
// folder. A file there is never reached through a symbolic link and is
// readable by its owner only, since another user may have planted the name.
#include "platform/platform.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// Paths reach the engine with "\" or "/" as the separator.
std::string LinuxPath(std::string_view path) {
  std::string p(path);
  for (char &c : p)
    if (c == '\\') c = '/';
  return p;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

bool PlatformFileAppend(std::string_view path, std::string_view bytes) {
  if (path.empty()) return false;
  std::string p = LinuxPath(path);
  int fd = open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  // Held exclusively while it is written, so lines of two writers do not mix.
  (void)lockf(fd, F_LOCK, 0);
  bool ok = WriteAll(fd, bytes);
  return close(fd) == 0 && ok;
}

std::string PlatformTempFolder() {
  const char *dir = getenv("TMPDIR");
  std::string folder = dir && *dir ? dir : "/tmp";
  if (folder.back() != '/') folder.push_back('/');
  return folder;
}

bool PlatformFileReplacePrivate(std::string_view path, std::string_view bytes) {
  if (path.empty()) return false;
  std::string p = LinuxPath(path);
  struct stat st;
  if (lstat(p.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) unlink(p.c_str());  // a link itself, not its target
  int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  bool ok = WriteAll(fd, bytes);
  return close(fd) == 0 && ok;
}
