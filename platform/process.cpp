// Facts about the engine's own image and the calling thread: the address at
// which the library is mapped (its instance handle) and how much native stack
// is left, which bounds the nesting of script calls.
#include "platform/platform.h"

#include <dlfcn.h>
#include <pthread.h>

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
struct StackBounds {
  uintptr_t low, high;  // both 0 when not known
  bool asked;
};
[[gnu::tls_model("initial-exec")]] thread_local StackBounds ThreadStack = {0, 0, false};

[[gnu::noinline, gnu::cold]] uint32_t RemainingOutside(uintptr_t sp) {
  StackBounds &bounds = ThreadStack;
  if (!bounds.asked) {
    bounds.asked = true;
    if (!PlatformThreadStackBounds(&bounds.low, &bounds.high)) bounds.low = bounds.high = 0;
    if (sp > bounds.low && sp <= bounds.high) return static_cast<uint32_t>(sp - bounds.low);
  }
  if (bounds.high == 0) return UINT32_MAX;
  if (sp <= bounds.low) return 0;
  // Above the thread's stack: a stack of its own that a module switched to,
  // whose bounds are not known; nothing is refused on it, as without bounds.
  return UINT32_MAX;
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
  if (sp > bounds.low && sp <= bounds.high) [[likely]] return static_cast<uint32_t>(sp - bounds.low);
  return RemainingOutside(sp);
}
