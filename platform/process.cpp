// Facts about the engine's own image and the calling thread: the address at
// which the library is mapped (its instance handle) and how much native stack
// is left, which bounds the nesting of script calls.
#include "platform/platform.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sys/mman.h>

uint32_t PlatformEngineLoadAddress() {
  Dl_info info{};
  if (!dladdr(reinterpret_cast<void *>(&PlatformEngineLoadAddress), &info)) return 0;
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.dli_fbase));
}

bool PlatformThreadStackBounds(uintptr_t *low, uintptr_t *high) {
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return false;
  void *base = nullptr;
  size_t size = 0;
  const bool known = pthread_attr_getstack(&attr, &base, &size) == 0 && base && size;
  pthread_attr_destroy(&attr);
  if (!known) return false;
  *low = reinterpret_cast<uintptr_t>(base);
  *high = *low + size;
  return true;
}

namespace {

// The bounds of the calling thread's stack, asked once per thread: the host's
// own thread of a large stack, the process's first thread (bounded by its
// stack limit) or a module's thread each have theirs. They are read on every
// script call: the initial-exec model reads them straight from the thread's
// block instead of through the resolver of dynamic TLS.
// A deep recursion takes a page of stack at every few levels, one fault at a
// time; past its first stretch the stack is taken a stretch ahead in one
// request instead, from ready down (ready, low and high 0 when not known).
// The pages above ready are the thread's; a stack whose pages cannot be had
// so (one that grows on demand, a kernel without the request) is left to its
// faults from then on.
struct StackBounds {
  uintptr_t ready, low, high;  // all 0 when not known
  bool asked;
};
[[gnu::tls_model("initial-exec")]] thread_local StackBounds ThreadStack = {0, 0, 0, false};

constexpr uintptr_t StackStretch = uintptr_t{1} << 20;

#if !defined(MADV_POPULATE_WRITE)
#define MADV_POPULATE_WRITE 23
#endif

[[gnu::noinline, gnu::cold]] uint32_t RemainingOutside(uintptr_t sp) {
  StackBounds &bounds = ThreadStack;
  if (!bounds.asked) {
    bounds.asked = true;
    if (!PlatformThreadStackBounds(&bounds.low, &bounds.high)) bounds.low = bounds.high = 0;
    const uintptr_t first = (bounds.high - StackStretch) & ~uintptr_t{4095};
    bounds.ready = bounds.high - bounds.low > 2 * StackStretch ? first : bounds.low;
  }
  if (bounds.high == 0) return UINT32_MAX;
  if (sp <= bounds.low) return 0;
  // Above the thread's stack: a stack of its own that a module switched to,
  // whose bounds are not known; nothing is refused on it, as without bounds.
  if (sp > bounds.high) return UINT32_MAX;
  // Below ready: the next stretch taken, never the lowest one (the reserve
  // refuses calls before it, and a guard may lie there).
  while (sp <= bounds.ready) {
    if (bounds.ready - bounds.low < 2 * StackStretch) {
      bounds.ready = bounds.low;
      break;
    }
    const uintptr_t from = bounds.ready - StackStretch;
    const bool taken = madvise(reinterpret_cast<void *>(from), StackStretch, MADV_POPULATE_WRITE) == 0;
    bounds.ready = taken ? from : bounds.low;
  }
  return static_cast<uint32_t>(sp - bounds.low);
}

}  // namespace

uint32_t PlatformNativeStackRemaining() {
  const StackBounds &bounds = ThreadStack;
  // The stack pointer itself, not a local's address: a sanitizer may keep
  // locals elsewhere. Read so rather than as the frame address, which would
  // make every caller it is taken into keep a frame pointer (one register
  // fewer for the script call it runs in).
#if defined(__i386__)
  uintptr_t sp;
  __asm__ volatile("movl %%esp, %0" : "=r"(sp));
#else
  const uintptr_t sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
#endif
  if (sp > bounds.ready && sp <= bounds.high) [[likely]] return static_cast<uint32_t>(sp - bounds.low);
  return RemainingOutside(sp);
}
