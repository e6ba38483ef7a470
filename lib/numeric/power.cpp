// Square root and power. PowerCore is also the evaluator's "^": whole
// exponents below 2^16 in magnitude are powered by repeated squaring, so small
// integer powers stay exact; the rest goes through the logarithm and exponential.
#include "lib/numeric/numeric.h"

#include <math.h>

namespace {

// An exponent that is a whole number of 2^64 or more is even.
bool IsOddWhole(ExtendedValue n) {
  ExtendedValue m = fabsl(n);
  if (!(m < 0x1p64L)) return false;
  return fmodl(m, 2.0L) != 0.0L;
}

ExtendedValue PowerBySquaring(ExtendedValue x, uint32_t m) {
  int top = 31;
  while (!(m >> top & 1u)) top--;
  ExtendedValue r = x;  // the leading 1 bit
  for (int bit = top - 1; bit >= 0; bit--) {
    r = r * r;
    if (m >> bit & 1u) r = r * x;
  }
  return r;
}

}  // namespace

ExtendedValue GuardedSquareRoot(ExtendedValue x) {
  if (!(x >= 0.0L)) return x;  // below zero, or a NaN
  return sqrtl(x);
}

ExtendedValue Square(ExtendedValue x) { return x * x; }

ExtendedValue Cube(ExtendedValue x) {
  ExtendedValue square = x * x;
  return square * x;
}

ExtendedValue PowerCore(ExtendedValue x, ExtendedValue y) {
  if (!(x >= 0.0L)) y = rintl(y);
  if (y == 0.0L || isnan(y)) return 1.0L;
  if (x == 0.0L || isnan(x)) return y > 0.0L ? x : DefaultQuietNaN();
  if (truncl(y) != y) {
    // x is above zero here.
    ExtendedValue t = y * GuardedLogarithm(x, LogFactorE());
    return ExponentialCore(t, ExponentialBase::E);
  }
  ExtendedValue m = fabsl(y);
  if (m < 65536.0L) {
    ExtendedValue r = PowerBySquaring(x, static_cast<uint32_t>(m));
    return y < 0.0L ? 1.0L / r : r;
  }
  ExtendedValue t = y * GuardedLogarithm(fabsl(x), LogFactorE());
  ExtendedValue r = ExponentialCore(t, ExponentialBase::E);
  return x < 0.0L && IsOddWhole(y) ? -r : r;
}
