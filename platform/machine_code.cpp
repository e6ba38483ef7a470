// Calling machine code that a script carries: the bytes are copied into a
// page of their own, mapped writable, then made read+execute before the call,
// so no page is ever writable and executable at once; unmapped afterwards.
#include "platform/platform.h"

#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

namespace {

using MachineCodeEntry = int32_t(__attribute__((stdcall)) *)();

// The engine's x87 control word: 64-bit precision, round to nearest, every
// exception masked. Called code may leave another one behind.
void EngineControlWordLoad() {
  const uint16_t word = 0x037F;
  __asm__ volatile("fldcw %0" : : "m"(word));
}

}  // namespace

bool PlatformMachineCodeCall(const char *code, uint32_t length, int32_t *result) {
  long page = sysconf(_SC_PAGESIZE);
  size_t size = (static_cast<size_t>(length) + static_cast<size_t>(page) - 1) / page * page;
  if (length == 0 || size < length) return false;
  void *region = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (region == MAP_FAILED) return false;
  memcpy(region, code, length);
  if (mprotect(region, size, PROT_READ | PROT_EXEC) != 0) {
    munmap(region, size);
    return false;
  }
  *result = reinterpret_cast<MachineCodeEntry>(region)();
  EngineControlWordLoad();
  munmap(region, size);
  return true;
}
