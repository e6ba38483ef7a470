// HASH: two 32-bit string hashes for the script's own hash tables, and their
// folding into a range of bucket numbers.
#include "lib/text/text_internal.h"

#include <math.h>

using namespace textlib;

uint32_t StringHashFnv(const void *bytes, uint32_t count, uint32_t start) {
  const uint8_t *p = static_cast<const uint8_t *>(bytes);
  uint32_t h = start;
  for (uint32_t i = 0; i < count; ++i) h = (h * 16777619u) ^ p[i];
  return h;
}

uint32_t StringHash31(std::string_view text) {
  uint32_t h = 0;
  for (char ch : text) {
    if (ch == 0) break;
    h = h * 31u + static_cast<uint8_t>(ch);
  }
  return h == 0 ? 1 : h;
}

uint32_t HashText(int32_t method, std::string_view text, ExtendedValue buckets) {
  if (text.empty()) return 0;
  uint32_t h = 0;
  if (method == 1) h = StringHashFnv(text.data(), static_cast<uint32_t>(text.size()), 0);
  else if (method == 2) h = StringHash31(text);
  if (buckets > 0) {
    // buckets + 1 remainders, so the numbers run from 0 to buckets; with a
    // fractional buckets the remainder has a fraction and is rounded.
    ExtendedValue r = RoundHalfEven(fmodl(static_cast<ExtendedValue>(h), buckets + 1));
    h = static_cast<uint32_t>(r);
  }
  return h;
}

ExtendedValue Hash() {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return 0;
  ExtendedValue method = ParseValue();
  if (AbortFlag || !Quorvelin_CheckComma_Optional()) return 0;
  std::string text = ParseText();
  if (AbortFlag) return 0;
  ExtendedValue buckets = 0;
  if (Quorvelin_CheckComma_Optional()) buckets = ParseValue();
  if (AbortFlag || !Quorvelin_CheckCloseParens_Mandatory()) return 0;
  return HashText(RoundToInt32(method), text, buckets);
}
