// The machine's counters: the performance counter and its frequency, the
// milliseconds since start-up, and the processor's time-stamp counter. Every
// 64-bit count fits the extended format's mantissa exactly.
#include "lib/numeric/numeric.h"

#include "eval/eval.h"
#include "platform/platform.h"

#include <x86intrin.h>

ExtendedValue QueryPerformanceCounter() { return static_cast<int64_t>(PlatformPerfCounter()); }
ExtendedValue QueryPerformanceFrequency() { return static_cast<int64_t>(PlatformPerfFrequency()); }
ExtendedValue GetTickCount() { return PlatformTickCount(); }
ExtendedValue Tix() { return static_cast<int64_t>(__rdtsc()); }

ExtendedValue TixEnd() {
  ExtendedValue start = 0;
  InlineAtomArgument(start, InlineHandlerForm);
  // Two's-complement difference: one beyond the 64-bit range wraps.
  uint64_t now = __rdtsc();
  return static_cast<int64_t>(now - static_cast<uint64_t>(RoundToInt64(start)));
}
