// Bit, Bit_Get, Bit_Set, Bit_ReSet and Bit_Toggle: one bit of a number taken
// as a signed 64-bit integer. One frame reads both arguments; the members
// differ in the operation only. A bit number outside 0 to 63 names no bit of
// the value: it reads as 0 and changes nothing, rather than shifting by it.
#include "lib/numeric/numeric.h"

#include "eval/eval.h"

namespace {

using BitCompute = ExtendedValue (*)(const ExtendedValue *);

// The value is read first; without the comma the result is 0.
ExtendedValue BitFrame(BitCompute compute) {
  ExtendedValue a[2] = {0, 0}, result = 0;
  bool opened = Quorvelin_CheckOpenParens_Optional();
  ParseNumberInPlace(a[0]);
  if (Quorvelin_CheckComma_Mandatory()) {
    ParseNumberInPlace(a[1]);
    result = compute(a);
  }
  if (opened) Quorvelin_CheckCloseParens_Mandatory();
  return result;
}

}  // namespace

ExtendedValue Bit() { return BitFrame(BitOf); }
ExtendedValue Bit_Set() { return BitFrame(BitSetOf); }
ExtendedValue Bit_ReSet() { return BitFrame(BitResetOf); }
ExtendedValue Bit_Toggle() { return BitFrame(BitToggleOf); }
