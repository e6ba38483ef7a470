// The local clock and the names of the user and of the machine, as the engine
// puts them into messages and log lines. Tests pin the clock through
// PlatformClockOverride.
#include "platform/platform.h"

#include <pwd.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <vector>

const PlatformDateTime *PlatformClockOverride = nullptr;

PlatformDateTime PlatformLocalDateTime() {
  if (PlatformClockOverride) return *PlatformClockOverride;
  PlatformDateTime d = {};
  timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  time_t seconds = now.tv_sec;
  tm local = {};
  if (!localtime_r(&seconds, &local)) return d;
  d.year = local.tm_year + 1900;
  d.month = local.tm_mon + 1;
  d.day = local.tm_mday;
  d.hour = local.tm_hour;
  d.minute = local.tm_min;
  d.second = local.tm_sec > 59 ? 59 : local.tm_sec;  // a leap second reads as :59
  d.millisecond = static_cast<int32_t>(now.tv_nsec / 1000000);
  d.weekday = local.tm_wday;
  return d;
}

std::string PlatformUserName(uint32_t capacity) {
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry = {}, *found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
    return "";
  std::string name = found->pw_name;
  return name.size() + 1 > capacity ? "" : name;
}

std::string PlatformComputerName(uint32_t capacity) {
  char buffer[256] = {};
  if (gethostname(buffer, sizeof buffer - 1) != 0) return "";
  std::string name = buffer;
  return name.size() + 1 > capacity ? "" : name;
}
