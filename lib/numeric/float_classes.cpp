// Classification of 80-bit values by their fields, and the default NaN. The
// tests read the bit pattern itself, because the routines here treat zero,
// subnormals, NaNs and infinities apart from the ordinary values.
#include "lib/numeric/numeric.h"

#include <string.h>

namespace {

struct ExtendedFields {
  uint64_t significand;
  uint16_t signExponent;
};

ExtendedFields FieldsOf(ExtendedValue x) {
  ExtendedFields f;
  unsigned char bytes[sizeof(ExtendedValue)];
  memcpy(bytes, &x, sizeof bytes);
  memcpy(&f.significand, bytes, 8);
  memcpy(&f.signExponent, bytes + 8, 2);
  return f;
}

}  // namespace

ExtendedValue ExtendedFromFields(uint64_t significand, uint16_t signExponent) {
  unsigned char bytes[sizeof(ExtendedValue)] = {};
  memcpy(bytes, &significand, 8);
  memcpy(bytes + 8, &signExponent, 2);
  ExtendedValue x;
  memcpy(&x, bytes, sizeof x);
  return x;
}

ExtendedValue DefaultQuietNaN() { return ExtendedFromFields(0xC000000000000000ull, 0xFFFF); }

bool IsZeroOrSubnormal(ExtendedValue x) { return (FieldsOf(x).signExponent & 0x7FFF) == 0; }

bool IsNaNOrInfinity(ExtendedValue x) {
  ExtendedFields f = FieldsOf(x);
  return (f.signExponent & 0x7FFF) == 0x7FFF && (f.significand >> 63);
}

bool IsUnsupportedPattern(ExtendedValue x) {
  ExtendedFields f = FieldsOf(x);
  return (f.signExponent & 0x7FFF) != 0 && !(f.significand >> 63);
}
