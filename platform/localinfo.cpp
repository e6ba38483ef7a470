// The names of the user running the process and of the machine, as messages
// and log lines show them.
#include "platform/platform.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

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
