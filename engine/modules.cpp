// The table of loaded extension modules and the question whether one of them
// is loaded, which the error report asks about the web-program module "CGI".
#include "engine/engine.h"

#include <string.h>

std::vector<ModuleEntry> ModuleTable;

namespace {

std::string UpperTrimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  std::string out(text);
  StrUpperInPlaceN(out.data(), static_cast<uint32_t>(out.size()));
  return out;
}

}  // namespace

int32_t ModuleIsLoaded(std::string_view name, uint32_t *moduleHandle) {
  std::string wanted(name);
  StrUpperInPlaceN(wanted.data(), static_cast<uint32_t>(wanted.size()));
  for (const ModuleEntry &entry : ModuleTable) {
    std::string_view stored(entry.shortName, strnlen(entry.shortName, sizeof entry.shortName));
    if (UpperTrimmed(stored) != wanted) continue;
    if (moduleHandle) *moduleHandle = entry.moduleHandle;
    return 1;
  }
  return 0;
}
