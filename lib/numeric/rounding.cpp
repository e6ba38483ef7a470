// Decimal rounding, the truncated remainder, and the two keywords built on
// them (Pct and Dist). RoundDecimal takes its halfway decision on the product
// x * 10^digits as rounded to extended: Round(2.675, 2) is 2.68.
#include "lib/numeric/numeric.h"

#include <math.h>

namespace {

// 10^0 to 10^18, each exact in the extended format.
constexpr ExtendedValue PowersOfTen[19] = {
    1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
    1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L,
};

}  // namespace

ExtendedValue RoundDecimal(ExtendedValue x, int32_t digits) {
  uint32_t d = static_cast<uint32_t>(digits);
  if (d > 17) d = 18;
  ExtendedValue p = PowersOfTen[d];
  ExtendedValue q = x * p;
  return rintl(q) / p;
}

int32_t DigitCountOf(ExtendedValue x) {
  // The low 32 bits of the 64-bit rounded value; the conversion is modular.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(RoundToInt64(x))));
}

ExtendedValue TruncatedRemainder(ExtendedValue a, ExtendedValue b) {
  if (b == 0.0L || isnan(b)) return b;
  if (isinf(a)) return DefaultQuietNaN();
  return fmodl(a, b);
}

ExtendedValue Percentage(ExtendedValue a, ExtendedValue b, int32_t digits) {
  if (!(b > 0.0L)) return 0.0L;
  ExtendedValue scaled = a * 100.0L;
  ExtendedValue quotient = scaled / b;
  return RoundDecimal(quotient, digits);
}

ExtendedValue Distance(ExtendedValue x1, ExtendedValue y1, ExtendedValue x2, ExtendedValue y2) {
  ExtendedValue s1 = PowerCore(y1 - y2, 2.0L);
  ExtendedValue s2 = PowerCore(x1 - x2, 2.0L);
  return GuardedSquareRoot(s1 + s2);
}
