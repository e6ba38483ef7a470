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

namespace {

// The lowest address of the calling thread's stack, asked once per thread.
// It is read on every script call: the initial-exec model reads it straight
// from the thread's block instead of through the resolver of dynamic TLS.
[[gnu::tls_model("initial-exec")]] thread_local uintptr_t StackLow = 0;

uintptr_t StackLowEnd() {
  uintptr_t &low = StackLow;
  if (low) return low;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
  void *base = nullptr;
  size_t size = 0;
  if (pthread_attr_getstack(&attr, &base, &size) == 0) low = reinterpret_cast<uintptr_t>(base);
  pthread_attr_destroy(&attr);
  return low;
}

}  // namespace

uint32_t PlatformNativeStackRemaining() {
  uintptr_t low = StackLowEnd();
  // The frame address, not a local's: a sanitizer may keep locals elsewhere.
  uintptr_t sp = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  if (low == 0 || sp <= low) return low == 0 ? UINT32_MAX : 0;
  return static_cast<uint32_t>(sp - low);
}
