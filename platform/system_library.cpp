// Libraries of the system itself, loaded by their file name (the compression
// library of packed scripts): only the dynamic linker's search applies.
#include "platform/platform.h"

#include <dlfcn.h>
#include <stdint.h>

#include <string>

uint32_t PlatformSystemLibraryLoad(std::string_view fileName) {
  if (fileName.empty() || fileName.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos)
    return 0;
  std::string name(fileName);
  void *handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}
