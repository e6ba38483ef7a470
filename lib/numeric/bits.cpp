// Numbers taken as machine integers: colours and parity, word and byte parts,
// bitwise not, and and or, the sign change and the wrapping of a value into a
// declared type. Every integer argument goes through the 64-bit view, so out
// of range values, infinities and NaNs all read as the most negative value.
#include "lib/numeric/numeric.h"

#include "eval/eval.h"
#include "engine/tokens.h"

namespace {

inline uint64_t Bits64(ExtendedValue x) { return static_cast<uint64_t>(RoundToInt64(x)); }
// The low 32 bits read as signed.
inline int32_t Low32(ExtendedValue x) { return static_cast<int32_t>(static_cast<uint32_t>(Bits64(x))); }

int32_t ClampComponent(ExtendedValue x) {
  int32_t v = Low32(x);
  return v < 0 ? 0 : v > 255 ? 255 : v;
}

// Rgb and Bgr share the reading and the one-number form.
ExtendedValue Colour(bool redLow) {
  ExtendedValue r = 0, g = 0, b = 0;
  ExtendedValue count = Quorvelin_ParseXNumbers(1, 3, &r, &g, &b, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr);
  if (RoundToInt64(count) == 1) {
    uint32_t v = static_cast<uint32_t>(Low32(r));
    return static_cast<int32_t>(((v & 255u) << 16) | (v & 0xFF00u) | ((v >> 16) & 255u));
  }
  int32_t red = ClampComponent(r), green = ClampComponent(g), blue = ClampComponent(b);
  return redLow ? red + green * 256 + blue * 65536 : red * 65536 + green * 256 + blue;
}

ExtendedValue InlineArgument() {
  ExtendedValue x = 0;
  InlineAtomArgument(x, InlineHandlerForm);
  return x;
}

// "(" x ")" of the word parts; false after an error (result 0).
bool OneInParentheses(ExtendedValue &x) {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return false;
  Quorvelin_ParseNumber(&x);
  return Quorvelin_CheckCloseParens_Mandatory();
}

// "(" lo "," hi ")" of the MAK words; false after an error (result 0).
bool TwoInParentheses(uint64_t &lo, uint64_t &hi) {
  ExtendedValue a = 0, b = 0;
  if (!Quorvelin_CheckOpenParens_Mandatory()) return false;
  Quorvelin_ParseNumber(&a);
  if (!Quorvelin_CheckComma_Mandatory()) return false;
  Quorvelin_ParseNumber(&b);
  if (!Quorvelin_CheckCloseParens_Mandatory()) return false;
  lo = Bits64(a);
  hi = Bits64(b);
  return true;
}

// LO and HI: "(" type "," x ")"; the type is any single token, by its code.
bool TypeAndValue(int32_t &typeCode, uint64_t &bits) {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return false;
  InlineGetToken();
  if (AbortFlag) return false;
  typeCode = TokenCode;
  if (!Quorvelin_CheckComma_Mandatory()) return false;
  ExtendedValue x = 0;
  Quorvelin_ParseNumber(&x);
  if (!Quorvelin_CheckCloseParens_Mandatory()) return false;
  bits = Bits64(x);
  return true;
}

// The part of bits at shift of the width the type code names.
ExtendedValue TypedPart(int32_t typeCode, uint64_t bits, uint32_t byteShift, uint32_t wordShift,
                        uint32_t dwordShift) {
  switch (typeCode) {
    case TypeCodeByte: return static_cast<uint8_t>(bits >> byteShift);
    case TypeCodeInteger: return static_cast<int16_t>(static_cast<uint16_t>(bits >> wordShift));
    case TypeCodeWord: return static_cast<uint16_t>(bits >> wordShift);
    case TypeCodeDWord: return static_cast<uint32_t>(bits >> dwordShift);
    case TypeCodeLong: return static_cast<int32_t>(static_cast<uint32_t>(bits >> dwordShift));
    default: return 0;
  }
}

}  // namespace

ExtendedValue Rgb() { return Colour(true); }
ExtendedValue Bgr() { return Colour(false); }
ExtendedValue IsOdd() { return Low32(InlineArgument()) & 1; }
ExtendedValue IsEven() { return (Low32(InlineArgument()) & 1) ? 0 : 1; }

ExtendedValue LoWrd() {
  ExtendedValue x = 0;
  return OneInParentheses(x) ? static_cast<uint16_t>(Bits64(x)) : 0;
}
ExtendedValue HiWrd() {
  ExtendedValue x = 0;
  return OneInParentheses(x) ? static_cast<uint16_t>(Bits64(x) >> 16) : 0;
}
ExtendedValue LoInt() {
  ExtendedValue x = 0;
  return OneInParentheses(x) ? static_cast<int16_t>(static_cast<uint16_t>(Bits64(x))) : 0;
}
ExtendedValue HiInt() {
  ExtendedValue x = 0;
  return OneInParentheses(x) ? static_cast<int16_t>(static_cast<uint16_t>(Bits64(x) >> 16)) : 0;
}

ExtendedValue Lo() {
  int32_t type = 0;
  uint64_t bits = 0;
  return TypeAndValue(type, bits) ? TypedPart(type, bits, 0, 0, 0) : 0;
}
ExtendedValue Hi() {
  int32_t type = 0;
  uint64_t bits = 0;
  return TypeAndValue(type, bits) ? TypedPart(type, bits, 8, 16, 32) : 0;
}

ExtendedValue MakDwr() {
  uint64_t lo = 0, hi = 0;
  return TwoInParentheses(lo, hi) ? static_cast<uint32_t>(((hi & 0xFFFFu) << 16) | (lo & 0xFFFFu)) : 0;
}
ExtendedValue MakLng() {
  uint64_t lo = 0, hi = 0;
  if (!TwoInParentheses(lo, hi)) return 0;
  return static_cast<int32_t>(static_cast<uint32_t>(((hi & 0xFFFFu) << 16) | (lo & 0xFFFFu)));
}
ExtendedValue MakWrd() {
  uint64_t lo = 0, hi = 0;
  return TwoInParentheses(lo, hi) ? static_cast<uint16_t>(((hi & 0xFFu) << 8) | (lo & 0xFFu)) : 0;
}
ExtendedValue MakInt() {
  uint64_t lo = 0, hi = 0;
  if (!TwoInParentheses(lo, hi)) return 0;
  return static_cast<int16_t>(static_cast<uint16_t>(((hi & 0xFFu) << 8) | (lo & 0xFFu)));
}

ExtendedValue NotB() { return static_cast<int64_t>(~Bits64(InlineArgument())); }

ExtendedValue AndB() {
  ExtendedValue a = 0, b = 0;
  Quorvelin_Parse2Numbers(&a, &b);
  return static_cast<int64_t>(Bits64(a) & Bits64(b));
}

ExtendedValue OrB() {
  ExtendedValue a = 0, b = 0;
  Quorvelin_Parse2Numbers(&a, &b);
  return static_cast<int64_t>(Bits64(a) | Bits64(b));
}

ExtendedValue Chs() {
  ExtendedValue x = InlineArgument();
  // A zero of either sign, and a NaN, come back as they are.
  return x > 0 || x < 0 ? x * -1 : x;
}

ExtendedValue WrapToType(ExtendedValue x, int32_t typeId) {
  switch (typeId) {
    case TypeCodeByte: return static_cast<uint8_t>(Bits64(x));
    case TypeCodeInteger: return static_cast<int16_t>(static_cast<uint16_t>(Bits64(x)));
    case TypeCodeWord: return static_cast<uint16_t>(Bits64(x));
    case TypeCodeDWord: return static_cast<uint32_t>(Bits64(x));
    case TypeCodeLong: return static_cast<int32_t>(static_cast<uint32_t>(Bits64(x)));
    case TypeCodeQuad: return RoundToInt64(x);
    // The language's Single rule: 6 decimal places, not 6 significant digits.
    case TypeCodeSingle: return RoundDecimal(x, 6);
    case TypeCodeDouble: return RoundDecimal(x, 16);
    case TypeCodeCurrency: return RoundDecimal(x, 4);
    default: return x;
  }
}

ExtendedValue SetN() {
  bool opened = Quorvelin_CheckOpenParens_Optional();
  int32_t type = Quorvelin_GetKeywordSpeficic(1, 1, TypeCodeByte, TypeCodeWord, TypeCodeDWord, TypeCodeInteger,
                                              TypeCodeLong, TypeCodeQuad, TypeCodeSingle, TypeCodeDouble,
                                              TypeCodeExtended, TypeCodeCurrency, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 0);
  ExtendedValue x = 0;
  if (type != 0 && !Quorvelin_CheckComma_Mandatory()) return 0;
  Quorvelin_ParseNumber(&x);
  if (opened && !Quorvelin_CheckCloseParens_Mandatory()) return 0;
  return WrapToType(x, type);
}
