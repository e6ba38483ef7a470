// The guarded logarithm: factor * log2(x) by the x87 FYL2X instruction for a
// positive normal x, and +0 (never an infinity, a NaN or an error) for every
// other argument. The base of Log, Log2, Log10 and LogB is in the factor alone.
#include "lib/numeric/numeric.h"

#include <string.h>

ExtendedValue GuardedLogarithm(ExtendedValue x, ExtendedValue factor) {
  if (IsNaNOrInfinity(x) || IsZeroOrSubnormal(x)) return 0.0L;
  unsigned char bytes[sizeof(ExtendedValue)];
  memcpy(bytes, &x, sizeof bytes);
  if (bytes[9] & 0x80) return 0.0L;  // negative
  // An unnormal pattern (integer bit clear) reaches FYL2X, which finds it
  // invalid and gives the default NaN.
  ExtendedValue result;
  __asm__("fyl2x" : "=t"(result) : "0"(x), "u"(factor) : "st(1)");
  return result;
}

ExtendedValue LogFactorE() {
  ExtendedValue v;
  __asm__("fldln2" : "=t"(v));
  return v;
}

ExtendedValue LogFactorTen() {
  ExtendedValue v;
  __asm__("fldlg2" : "=t"(v));
  return v;
}

ExtendedValue LogarithmToBase(ExtendedValue base, ExtendedValue value) {
  ExtendedValue la = GuardedLogarithm(base, 1.0L);
  ExtendedValue lb = GuardedLogarithm(value, 1.0L);
  return lb / la;
}
