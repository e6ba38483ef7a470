// Stand-ins for the file layer's clock and file calls, with its signatures.
#include "platform/platform.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

namespace {

// Only the separators change: letter case is not searched here, so the name must otherwise match
// the disk as written.
std::string LinuxPath(std::string_view path) {
  std::string p(path);
  for (char &c : p)
    if (c == '\\') c = '/';
  return p;
}

// One write may take fewer bytes than offered, so the rest goes round again: of 10 bytes with 4
// taken, 6 remain. Empty input returns 0 without a write.
int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n <= 0) return errno ? errno : EIO;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace

const PlatformLocalTime *PlatformLocalTimeFixed = nullptr;

PlatformLocalTime PlatformLocalTimeNow() {
  if (PlatformLocalTimeFixed) return *PlatformLocalTimeFixed;
  PlatformLocalTime d = {};
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  time_t seconds = now.tv_sec;
  tm local = {};
  // A failed conversion gives all fields zero, month and day included, which no real date has.
  if (!localtime_r(&seconds, &local)) return d;
  d.year = static_cast<uint16_t>(local.tm_year + 1900);
  d.month = static_cast<uint16_t>(local.tm_mon + 1);
  d.dayOfWeek = static_cast<uint16_t>(local.tm_wday);
  d.day = static_cast<uint16_t>(local.tm_mday);
  d.hour = static_cast<uint16_t>(local.tm_hour);
  d.minute = static_cast<uint16_t>(local.tm_min);
  // tm_sec can be 60 in a leap second; it is held at 59.
  d.second = static_cast<uint16_t>(local.tm_sec > 59 ? 59 : local.tm_sec);
  d.milliseconds = static_cast<uint16_t>(now.tv_nsec / 1000000);
  return d;
}

int32_t PlatformFileAppend(std::string_view path, std::string_view bytes) {
  std::string p = LinuxPath(path);
  int fd = open(p.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return errno;
  (void)lockf(fd, F_LOCK, 0);
  int r = WriteAll(fd, bytes);
  // A failing close is reported only when the writing succeeded, so the first error is the one
  // returned. Closing also drops the lock.
  if (close(fd) != 0 && !r) r = errno;
  return r;
}

int32_t PlatformFileDelete(std::string_view path) {
  std::string p = LinuxPath(path);
  return unlink(p.c_str()) == 0 ? 0 : errno;
}

std::string PlatformTempFolder() {
  const char *dir = getenv("TMPDIR");
  std::string folder = dir && *dir ? dir : "/tmp";
  // An empty TMPDIR has already become /tmp, so back() has a character to read.
  if (folder.back() != '/') folder.push_back('/');
  return folder;
}

int32_t PlatformFileCreatePrivate(std::string_view path, std::string_view bytes) {
  std::string p = LinuxPath(path);
  int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int r = WriteAll(fd, bytes);
  if (close(fd) != 0 && !r) r = errno;
  // An existing name has already returned at the failed open, so this removes only what this call
  // created.
  if (r) unlink(p.c_str());
  return r;
}
