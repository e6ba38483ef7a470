// Loading shared libraries for the module loader: the dynamic linker behind
// three calls with 32-bit handles, as the engine keeps them in its records.
// Paths take "\" for "/" and letter case is searched when a name is not found.
#include "platform/platform.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <unistd.h>

#include <string>

namespace {

// Only a 32-bit little-endian x86 ELF shared object goes to the dynamic linker:
// any other file (a text, a program, a library of another machine) counts as
// not found, and its code never runs. The result says why a file is refused;
// "" for a loadable one.
std::string WhyNotLoadable(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "cannot open shared object file";
  unsigned char header[20];
  ssize_t got = read(fd, header, sizeof header);
  close(fd);
  if (got != static_cast<ssize_t>(sizeof header)) return "file too short";
  const unsigned char magic[4] = {0x7F, 'E', 'L', 'F'};
  for (int i = 0; i < 4; ++i)
    if (header[i] != magic[i]) return "invalid ELF header";
  const int elfClass32 = 1, littleEndian = 1, sharedObject = 3, machine386 = 3;
  if (header[4] != elfClass32) return header[4] == 2 ? "wrong ELF class: ELFCLASS64" : "wrong ELF class";
  if (header[5] != littleEndian) return "ELF file data encoding not little-endian";
  if ((header[16] | header[17] << 8) != sharedObject) return "not a shared object";
  if ((header[18] | header[19] << 8) != machine386) return "ELF file for another machine than i386";
  return {};
}

}  // namespace

uint32_t PlatformLibraryLoad(std::string_view path, std::string *failure) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return 0;
  std::string resolved = PlatformPathResolve(path);
  // Only an existing regular file is handed to the linker: a bare name would
  // otherwise be searched along the system's library path.
  if (PlatformFileKindOf(resolved) != PlatformRegularFile) return 0;
  if (resolved.find('/') == std::string::npos) resolved.insert(0, "./");
  std::string refused = WhyNotLoadable(resolved);
  if (!refused.empty()) {
    if (failure) *failure = resolved + ": " + refused;
    return 0;
  }
  dlerror();
  void *handle = dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle && failure) {
    // The linker's text names the file in most of its reports, not in all.
    const char *reason = dlerror();
    std::string text = reason ? reason : "cannot load";
    *failure = text.compare(0, resolved.size(), resolved) == 0 ? text : resolved + ": " + text;
  }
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
