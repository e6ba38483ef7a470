// Integer and fractional parts, sign and absolute value. The whole-number parts
// round the 80-bit value itself with FRNDINT under a rounding direction set for
// that one instruction: no conversion through an integer type, so no range
// limit, and a zero result keeps the argument's sign. Afterwards the standard
// control word is loaded, not the caller's, so round to nearest holds after
// every call whatever was in force before.
#include "lib/numeric/numeric.h"

#include <string.h>

namespace {

// The standard word with the rounding field set: toward zero, up, down.
constexpr uint16_t ControlWordTowardZero = StandardControlWord | 0x0C00;
constexpr uint16_t ControlWordUp = StandardControlWord | 0x0800;
constexpr uint16_t ControlWordDown = StandardControlWord | 0x0400;

// One asm statement, so that no other instruction of ours runs under the
// changed direction.
ExtendedValue RoundedUnder(ExtendedValue x, uint16_t controlWord) {
  const uint16_t standard = StandardControlWord;
  __asm__ volatile("fldcw %1\n\tfrndint\n\tfldcw %2" : "+t"(x) : "m"(controlWord), "m"(standard));
  return x;
}

}  // namespace

uint16_t ControlWordNow() {
  uint16_t word;
  __asm__ volatile("fnstcw %0" : "=m"(word));
  return word;
}

void ControlWordLoad(uint16_t word) { __asm__ volatile("fldcw %0" : : "m"(word)); }

ExtendedValue TruncateToWhole(ExtendedValue x) { return RoundedUnder(x, ControlWordTowardZero); }
ExtendedValue CeilingToWhole(ExtendedValue x) { return RoundedUnder(x, ControlWordUp); }
ExtendedValue FloorToWhole(ExtendedValue x) { return RoundedUnder(x, ControlWordDown); }

// The difference holds only the fraction bits of x, so it is exact under any
// direction; a zero difference is +0 under round to nearest, as it is under
// truncation.
ExtendedValue FractionOf(ExtendedValue x) { return x - TruncateToWhole(x); }

// Through the bytes, so that no pattern (a signalling NaN, an unnormal) meets
// an arithmetic instruction.
ExtendedValue AbsoluteValue(ExtendedValue x) {
  unsigned char bytes[sizeof(ExtendedValue)];
  memcpy(bytes, &x, sizeof bytes);
  bytes[9] &= 0x7F;
  memcpy(&x, bytes, sizeof bytes);
  return x;
}

ExtendedValue SignOf(ExtendedValue x) {
  if (x > 0.0L) return 1;
  if (x == 0.0L) return 0;
  return -1;  // below zero, or unordered: a NaN counts as negative
}

ExtendedValue Abs() { const ExtendedValue x = OneArgument(); return AbsOf(&x); }
ExtendedValue Sgn() { const ExtendedValue x = OneArgument(); return SgnOf(&x); }
ExtendedValue Fix() { const ExtendedValue x = OneArgument(); return FixOf(&x); }
ExtendedValue Ceil() { const ExtendedValue x = OneArgument(); return CeilOf(&x); }
ExtendedValue Frac() { const ExtendedValue x = OneArgument(); return FracOf(&x); }
ExtendedValue Int() { const ExtendedValue x = OneArgument(); return IntOf(&x); }
