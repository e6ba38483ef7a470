// Range tests, cycles and primality: where a value lies between bounds, a
// value held within bounds, two circles' overlap, a step round a cycle, and
// the trial-division prime test.
#include "lib/numeric/numeric.h"

#include <math.h>

namespace {

// CYCLE_Next and CYCLE_Prev compare at 16 decimal places, so a sum such as
// 0.9 + 0.1 that lies a little above the bound does not wrap.
ExtendedValue Cycle(bool forward) {
  ExtendedValue value = 0, low = 0, high = 0, step = 0;
  Quorvelin_ParseXNumbers(3, 4, &value, &low, &high, &step, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  if (step == 0) step = 1;
  if (forward) {
    ExtendedValue c = value + step;
    return RoundDecimal(c, 16) > RoundDecimal(high, 16) ? low : c;
  }
  ExtendedValue c = value - step;
  return RoundDecimal(c, 16) < RoundDecimal(low, 16) ? high : c;
}

}  // namespace

ExtendedValue Between() {
  ExtendedValue x = 0, lo = 0, hi = 0;
  Quorvelin_Parse3Numbers(&x, &lo, &hi);
  if (lo < x && x < hi) return 100 * (x - lo) / (hi - lo);
  if (x == lo) return 1;
  if (x == hi) return 100;
  return 0;
}

ExtendedValue Inside() {
  ExtendedValue x = 0, lo = 0, hi = 0;
  Quorvelin_Parse3Numbers(&x, &lo, &hi);
  return x >= lo && x <= hi ? -1 : 0;
}

ExtendedValue Outside() {
  ExtendedValue x = 0, lo = 0, hi = 0;
  Quorvelin_Parse3Numbers(&x, &lo, &hi);
  return x < lo || x > hi ? -1 : 0;
}

ExtendedValue MinMax() {
  ExtendedValue x = 0, low = 0, high = 0;
  Quorvelin_Parse3Numbers(&x, &low, &high);
  if (x < low) return low;
  if (x > high) return high;
  return x;
}

ExtendedValue CollisionCtoc() {
  ExtendedValue x1 = 0, y1 = 0, r1 = 0, x2 = 0, y2 = 0, r2 = 0;
  Quorvelin_Parse6Numbers(&x1, &y1, &r1, &x2, &y2, &r2);
  ExtendedValue dx = x1 - x2, dy = y1 - y2;
  ExtendedValue d = sqrtl(dx * dx + dy * dy);
  return d < r1 + r2 ? 1 : 0;
}

ExtendedValue CycleNext() { return Cycle(true); }
ExtendedValue CyclePrev() { return Cycle(false); }

int32_t IsPrimeNumber(ExtendedValue n) {
  // Below 2, fractions, infinities and NaNs are no primes; every value from
  // 2^64 on is even in the extended format, so the rest fits 64 bits.
  if (!(n >= 2) || !isfinite(n) || n != truncl(n)) return 0;
  if (n >= 0x1p64L) return 0;
  uint64_t v = static_cast<uint64_t>(n);
  if (v <= 3) return 1;
  if (v % 2 == 0 || v % 3 == 0) return 0;
  // The trial divisors 5, 7, 11, 13, ...: the numbers 6j - 1 and 6j + 1 up to
  // the square root plus one. Below 2^32 the divisions are 32-bit ones.
  uint64_t bound = static_cast<uint64_t>(sqrtl(n)) + 1;
  if (v < 0x100000000u) {
    uint32_t w32 = static_cast<uint32_t>(v);
    for (uint32_t i = 5, step = 2; i <= bound; i += step, step = 6 - step)
      if (w32 % i == 0) return 0;
    return 1;
  }
  for (uint64_t i = 5, step = 2; i <= bound; i += step, step = 6 - step)
    if (v % i == 0) return 0;
  return 1;
}

ExtendedValue IsPrime() { return IsPrimeNumber(Quorvelin_Parse1Number()); }
