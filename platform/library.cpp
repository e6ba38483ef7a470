// Loading shared libraries for the module loader: the dynamic linker behind
// three calls with 32-bit handles, as the engine keeps them in its records.
// Paths take "\" for "/" and letter case is searched when a name is not found.
#include "platform/platform.h"

#include <dlfcn.h>
#include <stdint.h>

#include <string>

uint32_t PlatformLibraryLoad(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return 0;
  std::string resolved = PlatformPathResolve(path);
  // Only an existing regular file is handed to the linker: a bare name would
  // otherwise be searched along the system's library path.
  if (PlatformFileKindOf(resolved) != PlatformRegularFile) return 0;
  if (resolved.find('/') == std::string::npos) resolved.insert(0, "./");
  void *handle = dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
}

uint32_t PlatformLibrarySymbol(uint32_t handle, std::string_view name) {
  if (handle == 0 || name.empty() || name.find('\0') != std::string_view::npos) return 0;
  std::string symbol(name);
  void *address = dlsym(reinterpret_cast<void *>(static_cast<uintptr_t>(handle)), symbol.c_str());
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
}

void PlatformLibraryFree(uint32_t handle) {
  if (handle != 0) dlclose(reinterpret_cast<void *>(static_cast<uintptr_t>(handle)));
}
