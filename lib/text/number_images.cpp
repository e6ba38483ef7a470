// Texts made for machines: Bin$ and Hex$ write the 64-bit two's-complement
// pattern of a whole number, the MK..$ keywords the little-endian storage
// image of numbers in one chosen type, as the CV.. readers take them back.
#include "lib/text/text_internal.h"
#include "engine/keywords.h"
#include "engine/tokens.h"

#include <string.h>

namespace {

// The digits of the 64-bit pattern of x: all of them (maxDigits), the last
// `digits` of them, or without leading zeros when digits is absent, 0 or
// negative (before rounding) or rounds to 0.
DynString PatternText(int bitsPerDigit) {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return nullptr;
  ExtendedValue x = 0, digits = 0;
  Quorvelin_ParseNumber(&x);
  bool hasDigits = Quorvelin_CheckComma_Optional();
  if (hasDigits) Quorvelin_ParseNumber(&digits);
  if (!Quorvelin_CheckCloseParens_Mandatory() || AbortFlag) return nullptr;
  const int maxDigits = 64 / bitsPerDigit;
  uint64_t pattern = static_cast<uint64_t>(RoundToInt64(x));
  char full[64];
  for (int k = maxDigits - 1; k >= 0; --k) {
    full[k] = "0123456789ABCDEF"[pattern & ((1u << bitsPerDigit) - 1)];
    pattern >>= bitsPerDigit;
  }
  int count = 0;
  if (hasDigits && digits > 0) count = digits >= maxDigits ? maxDigits : static_cast<int>(RoundToInt64(digits));
  if (count == 0) {
    count = maxDigits;
    while (count > 1 && full[maxDigits - count] == '0') --count;
  }
  return textlib::Result(std::string_view(full + maxDigits - count, count));
}

// The image of v in the storage type a keyword id of 330 to 340 stands for.
void AppendImage(std::string &out, int32_t id, ExtendedValue v) {
  char bytes[10];
  size_t n;
  switch (id) {
    case 330: bytes[0] = static_cast<char>(RoundToInt64(v)); n = 1; break;                           // MKBYT$
    case 331: { int64_t c = RoundToInt64(v * 10000.0L); memcpy(bytes, &c, 8); n = 8; break; }       // MKCUR$
    case 332: { int64_t c = RoundToInt64(v * 100.0L); memcpy(bytes, &c, 8); n = 8; break; }         // MKCUX$
    case 333: { double d = ToDouble(v); memcpy(bytes, &d, 8); n = 8; break; }                       // MKD$
    case 335: memcpy(bytes, &v, 10); n = 10; break;                                                  // MKE$
    case 336:                                                                                        // MKI$
    case 340: { uint16_t w = static_cast<uint16_t>(RoundToInt64(v)); memcpy(bytes, &w, 2); n = 2; break; }
    case 338: { int64_t q = RoundToInt64(v); memcpy(bytes, &q, 8); n = 8; break; }                 // MKQ$
    case 339: { float f = ToSingle(v); memcpy(bytes, &f, 4); n = 4; break; }                        // MKS$
    default: { uint32_t d = static_cast<uint32_t>(RoundToInt64(v)); memcpy(bytes, &d, 4); n = 4; }   // MKL$, MKDWD$
  }
  out.append(bytes, n);
}

}  // namespace

DynString BinDollar() { return PatternText(1); }

DynString HexDollar() { return PatternText(4); }

DynString NumberImageDollar() {
  int32_t id = TokenCode;
  bool opened = Quorvelin_CheckOpenParens_Optional();
  std::string images;
  do {
    ExtendedValue v = 0;
    Quorvelin_ParseNumber(&v);
    if (AbortFlag) return nullptr;
    AppendImage(images, id, v);
  } while (Quorvelin_CheckComma_Optional());
  if (opened) Quorvelin_CheckCloseParens_Mandatory();
  return textlib::Result(images);
}
