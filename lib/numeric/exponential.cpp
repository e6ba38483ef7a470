// base to the power x for e, 2 and 10 in one computation: x becomes a power
// of two p, whose fraction goes through F2XM1 and whose whole halves through
// one multiplication by the square root of two and an exact scaling.
#include "lib/numeric/numeric.h"

#include <math.h>

namespace {

// The square root of two as the computation has always used it: one unit in
// the last place above the correctly rounded value (...6484).
ExtendedValue SquareRootOfTwo() { return ExtendedFromFields(0xB504F333F9DE6485ull, 0x3FFF); }

// 2^t for 0 <= t <= 0.5: (2^t - 1) + 1.
ExtendedValue PowerOfTwoFraction(ExtendedValue t) {
  __asm__("f2xm1" : "+t"(t));
  return t + 1.0L;
}

ExtendedValue ScaleByPowerOfTwo(ExtendedValue r, ExtendedValue k) {
  ExtendedValue result;
  __asm__("fscale" : "=t"(result) : "0"(r), "u"(k));
  return result;
}

}  // namespace

ExtendedValue ExponentialCore(ExtendedValue x, ExponentialBase base) {
  if (IsNaNOrInfinity(x)) return 0.0L;
  if (IsZeroOrSubnormal(x)) return 1.0L;
  if (IsUnsupportedPattern(x)) return DefaultQuietNaN();
  ExtendedValue p = x;
  if (base == ExponentialBase::E) {
    ExtendedValue l;
    __asm__("fldl2e" : "=t"(l));
    p = x * l;
  } else if (base == ExponentialBase::Ten) {
    ExtendedValue l;
    __asm__("fldl2t" : "=t"(l));
    p = x * l;
  }
  ExtendedValue a = fabsl(p);
  ExtendedValue r;
  if (a <= 0.5L) {
    r = PowerOfTwoFraction(a);
  } else {
    // truncl is the rounding toward zero of the one step that needs it; the
    // control word is not touched.
    ExtendedValue n = truncl(a * 2.0L);
    if (!(n < 65536.0L)) return 0.0L;  // the range exit, an infinite p included
    ExtendedValue f = a - n * 0.5L;
    r = PowerOfTwoFraction(f);
    int32_t whole = static_cast<int32_t>(n);  // 1 to 65535
    if (whole & 1) r = r * SquareRootOfTwo();
    r = ScaleByPowerOfTwo(r, static_cast<ExtendedValue>(whole / 2));
  }
  if (x < 0.0L) r = 1.0L / r;
  return r;
}
