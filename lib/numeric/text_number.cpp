// The engine's one conversion of text to a number (Val, string operands in
// numeric expressions, Variants). One pass from the left: up to 18 significant
// digits gathered exactly, then one scaling by a power of ten.
#include "lib/numeric/numeric.h"

namespace {

// 10^(8 * 2^i) for i = 0 to 9, each the exact power rounded to extended.
constexpr ExtendedValue LargePowersOfTen[10] = {
    1e8L, 1e16L, 1e32L, 1e64L, 1e128L, 1e256L, 1e512L, 1e1024L, 1e2048L, 1e4096L,
};

constexpr ExtendedValue SmallPowersOfTen[8] = {1e0L, 1e1L, 1e2L, 1e3L, 1e4L, 1e5L, 1e6L, 1e7L};

// 10^k for 0 <= k <= 8191, as a product of rounded table powers.
ExtendedValue PowerOfTen(uint32_t k) {
  ExtendedValue power = 1.0L;
  if (k > 4096) {
    power = LargePowersOfTen[9];
    k -= 4096;
  }
  power = power * SmallPowersOfTen[k % 8];
  uint32_t high = k / 8;
  for (int i = 0; high; i++, high >>= 1)
    if (high & 1u) power = power * LargePowersOfTen[i];
  return power;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

ExtendedValue RadixLiteral(std::string_view text, size_t i) {
  // text[i] is the character after "&".
  uint32_t radix = 8, bitsPerDigit = 3;
  if (i >= text.size()) return 0.0L;
  switch (text[i]) {
    case 'H': case 'h': radix = 16; bitsPerDigit = 4; i++; break;
    case 'O': case 'o': case 'Q': case 'q': i++; break;
    case 'B': case 'b': radix = 2; bitsPerDigit = 1; i++; break;
    default: break;
  }
  if (i >= text.size()) return 0.0L;
  uint64_t pattern = 0;
  bool lost = false, leadingZero = text[i] == '0';
  size_t digits = 0;
  for (; i < text.size(); i++, digits++) {
    char c = text[i];
    uint32_t value;
    if (IsDigit(c)) value = static_cast<uint32_t>(c - '0');
    else if (c >= 'A' && c <= 'F') value = static_cast<uint32_t>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') value = static_cast<uint32_t>(c - 'a' + 10);
    else break;
    if (value >= radix) break;
    if (pattern >> (64 - bitsPerDigit)) lost = true;
    pattern = pattern << bitsPerDigit | value;
  }
  if (digits == 0 || lost) return 0.0L;

  int questionMarks = 0;
  bool singleAmpersand = false, doubleAmpersand = false;
  if (i < text.size()) {
    if (text[i] == '&') {
      if (i + 1 < text.size() && text[i + 1] == '&') doubleAmpersand = true;
      else singleAmpersand = true;
    } else if (text[i] == '?') {
      while (i < text.size() && text[i] == '?' && questionMarks < 3) questionMarks++, i++;
    }
  }

  if (questionMarks) {
    if (pattern >> 63) return 0.0L;
  } else if (leadingZero || doubleAmpersand || pattern > 0xFFFFFFFFull) {
    // taken unchanged
  } else if (pattern >= 0x10000ull && (pattern & 0x80000000ull)) {
    pattern |= 0xFFFFFFFF00000000ull;
  } else if (pattern < 0x10000ull && (pattern & 0x8000ull) && !singleAmpersand) {
    pattern |= 0xFFFFFFFFFFFF0000ull;
  }
  // Read as a signed 64-bit integer: bit 63 set means negative.
  int64_t value = static_cast<int64_t>(pattern);
  return static_cast<ExtendedValue>(value);
}

}  // namespace

ExtendedValue TextToNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) i++;
  if (i >= text.size()) return 0.0L;
  if (text[i] == '&') return RadixLiteral(text, i + 1);

  bool negative = false;
  if (text[i] == '+' || text[i] == '-') negative = text[i++] == '-';
  ExtendedValue zero = negative ? -0.0L : 0.0L;

  uint64_t mantissa = 0;
  int64_t significant = 0;       // significant digits seen, without limit
  int64_t point = 0;             // P: significant digits before the point, or -zeros after it
  bool anyDigit = false, afterPoint = false;
  for (; i < text.size(); i++) {
    char c = text[i];
    if (c == '.') {
      if (afterPoint) break;
      afterPoint = true;
      continue;
    }
    if (!IsDigit(c)) break;
    anyDigit = true;
    if (significant == 0 && c == '0') {
      if (afterPoint) point--;
      continue;
    }
    if (significant < 18) mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
    significant++;
    if (!afterPoint) point++;
  }
  if (!anyDigit) return zero;

  int64_t exponent = 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    i++;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    for (; i < text.size() && IsDigit(text[i]); i++) {
      exponent = exponent * 10 + (text[i] - '0');
      if (exponent > 9999) exponent = 9999;
    }
    if (negativeExponent) exponent = -exponent;
  }
  if (significant == 0) return zero;

  int64_t magnitude = point + exponent;
  if (magnitude >= 4933) return negative ? -0x1p127L : 0x1p127L;
  if (magnitude <= -4933) return zero;
  int64_t k = exponent + point - (significant < 18 ? significant : 18);
  ExtendedValue m = static_cast<ExtendedValue>(mantissa);
  ExtendedValue result;
  if (k >= 0) {
    result = m * PowerOfTen(static_cast<uint32_t>(k));
  } else if (k >= -4900) {
    result = m / PowerOfTen(static_cast<uint32_t>(-k));
  } else {
    // 10^|k| would overflow: divide in two steps so that subnormal results survive.
    result = m / PowerOfTen(static_cast<uint32_t>(-k - 64)) / 1e64L;
  }
  return negative ? -result : result;
}
