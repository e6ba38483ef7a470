// Facts about the running process and the clocks: the host's and the engine's
// own file names, the folder of the system's libraries, the monotonic counter
// behind the engine's timing stamps, the tick count since start-up, the local
// date and time, and sleeping.
#define _FILE_OFFSET_BITS 64

#include "platform/platform.h"

#include <dlfcn.h>
#include <gnu/libc-version.h>
#include <errno.h>
#include <limits.h>
#include <sched.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

const PlatformLocalTime *PlatformLocalTimeFixed = nullptr;

namespace {

std::string RealPath(const char *path) {
  if (!path || !*path) return {};
  char *full = realpath(path, nullptr);
  if (!full) return path;
  std::string result(full);
  free(full);
  return result;
}

// The file that holds the code at address, "" when the loader does not know it.
std::string FileOfAddress(const void *address) {
  Dl_info info;
  if (!dladdr(address, &info) || !info.dli_fname) return {};
  return RealPath(info.dli_fname);
}

}  // namespace

std::string PlatformHostExecutablePath() {
  std::string path(256, '\0');
  for (;;) {
    ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return {};
    if (static_cast<size_t>(n) < path.size()) {
      path.resize(static_cast<size_t>(n));
      return path;
    }
    if (path.size() > 65536) return {};
    path.resize(path.size() * 2);
  }
}

std::string PlatformEngineLibraryPath() {
  return FileOfAddress(reinterpret_cast<const void *>(&PlatformEngineLibraryPath));
}

std::string PlatformSystemLibraryFolder() {
  // A function of the C library that no sanitizer runtime intercepts.
  std::string libc = FileOfAddress(reinterpret_cast<const void *>(&gnu_get_libc_version));
  size_t slash = libc.rfind('/');
  if (slash == std::string::npos) return "/usr/lib";
  return slash == 0 ? std::string("/") : libc.substr(0, slash);
}

uint64_t PlatformPerfCounter() {
  struct timespec ts;
  if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) return 0;
  return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t PlatformPerfFrequency() {
  struct timespec ts;
  return clock_gettime(CLOCK_MONOTONIC, &ts) == 0 ? 1000000000u : 0;
}

PlatformLocalTime PlatformLocalTimeNow() {
  if (PlatformLocalTimeFixed) return *PlatformLocalTimeFixed;
  PlatformLocalTime t{};
  struct timespec ts;
  struct tm parts;
  if (clock_gettime(CLOCK_REALTIME, &ts) != 0 || !localtime_r(&ts.tv_sec, &parts)) {
    t.year = 1970;
    t.month = t.day = 1;
    t.dayOfWeek = 4;
    return t;
  }
  t.year = static_cast<uint16_t>(parts.tm_year + 1900);
  t.month = static_cast<uint16_t>(parts.tm_mon + 1);
  t.dayOfWeek = static_cast<uint16_t>(parts.tm_wday);
  t.day = static_cast<uint16_t>(parts.tm_mday);
  t.hour = static_cast<uint16_t>(parts.tm_hour);
  t.minute = static_cast<uint16_t>(parts.tm_min);
  t.second = static_cast<uint16_t>(parts.tm_sec > 59 ? 59 : parts.tm_sec);  // a leap second reads as :59
  t.milliseconds = static_cast<uint16_t>(ts.tv_nsec / 1000000);
  return t;
}

uint32_t PlatformTickCount() {
  struct timespec ts;
  if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0) return 0;
  uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);
}

void PlatformSleepMs(uint32_t ms) {
  if (ms == 0) {
    sched_yield();
    return;
  }
  struct timespec wait;
  wait.tv_sec = static_cast<time_t>(ms / 1000u);
  wait.tv_nsec = static_cast<long>(ms % 1000u) * 1000000L;
  struct timespec rest;
  while (nanosleep(&wait, &rest) != 0 && errno == EINTR) wait = rest;
}
