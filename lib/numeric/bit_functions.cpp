// Bit, Bit_Get, Bit_Set, Bit_ReSet and Bit_Toggle: one bit of a number taken
// as a signed 64-bit integer. One frame reads both arguments; the members
// differ in the operation only. A bit number outside 0 to 63 names no bit of
// the value: it reads as 0 and changes nothing, rather than shifting by it.
#include "lib/numeric/numeric.h"

namespace {

enum class BitOperation { Test, Set, Reset, Toggle };

ExtendedValue BitFrame(BitOperation operation) {
  ExtendedValue value = 0, bitNumber = 0;
  int64_t result = 0;
  bool opened = Quorvelin_CheckOpenParens_Optional();
  Quorvelin_ParseNumber(&value);
  const int64_t v = RoundToInt64(value);
  if (Quorvelin_CheckComma_Mandatory()) {
    Quorvelin_ParseNumber(&bitNumber);
    const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(RoundToInt64(bitNumber))));
    const bool inRange = n >= 0 && n <= 63;
    const uint64_t mask = inRange ? uint64_t{1} << n : 0;
    const uint64_t bits = static_cast<uint64_t>(v);
    switch (operation) {
      case BitOperation::Test: result = (bits & mask) != 0; break;
      case BitOperation::Set: result = static_cast<int64_t>(bits | mask); break;
      case BitOperation::Reset: result = static_cast<int64_t>(bits & ~mask); break;
      case BitOperation::Toggle: result = static_cast<int64_t>(bits ^ mask); break;
    }
  }
  if (opened) Quorvelin_CheckCloseParens_Mandatory();
  return static_cast<ExtendedValue>(result);
}

}  // namespace

ExtendedValue Bit() { return BitFrame(BitOperation::Test); }
ExtendedValue Bit_Set() { return BitFrame(BitOperation::Set); }
ExtendedValue Bit_ReSet() { return BitFrame(BitOperation::Reset); }
ExtendedValue Bit_Toggle() { return BitFrame(BitOperation::Toggle); }
