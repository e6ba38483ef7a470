// Number to text without a mask: the 18 significant digits of an 80-bit value
// and the one text form built on them. The digits are exact (integer arithmetic
// on the 64-bit significand), so no x87 rounding of a scaling product leaks in.
#include "lib/text/text.h"

#include <math.h>
#include <string.h>

namespace {

// An unsigned integer of up to LimbCapacity 32-bit limbs, least significant
// first. Large enough for the significand times 10^4951 (smallest normal
// value) and for the significand shifted left by 16320 bits (largest).
constexpr uint32_t LimbCapacity = 530;

struct BigNat {
  uint32_t limb[LimbCapacity];
  uint32_t size;  // limbs in use; the top one is non-zero (0 for the value 0)
};

void BigSet(BigNat &a, uint64_t v) {
  a.limb[0] = static_cast<uint32_t>(v);
  a.limb[1] = static_cast<uint32_t>(v >> 32);
  a.size = a.limb[1] ? 2 : (a.limb[0] ? 1 : 0);
}

void BigMulSmall(BigNat &a, uint32_t factor) {
  uint64_t carry = 0;
  for (uint32_t i = 0; i < a.size; i++) {
    uint64_t t = static_cast<uint64_t>(a.limb[i]) * factor + carry;
    a.limb[i] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
  if (carry && a.size < LimbCapacity) a.limb[a.size++] = static_cast<uint32_t>(carry);
}

// Divides in place and returns the remainder.
uint32_t BigDivSmall(BigNat &a, uint32_t divisor) {
  uint64_t rest = 0;
  for (uint32_t i = a.size; i-- > 0;) {
    uint64_t t = (rest << 32) | a.limb[i];
    a.limb[i] = static_cast<uint32_t>(t / divisor);
    rest = t % divisor;
  }
  while (a.size && a.limb[a.size - 1] == 0) a.size--;
  return static_cast<uint32_t>(rest);
}

void BigShiftLeft(BigNat &a, uint32_t bits) {
  if (a.size == 0 || bits == 0) return;
  uint32_t words = bits / 32, shift = bits % 32;
  if (a.size + words + 1 > LimbCapacity) return;  // cannot happen for 80-bit inputs
  a.limb[a.size + words] = 0;
  for (uint32_t i = a.size; i-- > 0;) {
    uint32_t v = a.limb[i];
    if (shift) a.limb[i + words + 1] |= v >> (32 - shift);
    a.limb[i + words] = v << shift;
  }
  for (uint32_t i = 0; i < words; i++) a.limb[i] = 0;
  a.size += words + 1;
  while (a.size && a.limb[a.size - 1] == 0) a.size--;
}

// Shifts right (a floor division by 2^bits); returns whether a 1 bit fell off.
bool BigShiftRight(BigNat &a, uint32_t bits) {
  if (bits == 0) return false;
  uint32_t words = bits / 32, shift = bits % 32;
  bool lost = false;
  for (uint32_t i = 0; i < words && i < a.size; i++) lost |= a.limb[i] != 0;
  if (words >= a.size) {
    a.size = 0;
    return lost;
  }
  if (shift) lost |= (a.limb[words] & ((1u << shift) - 1)) != 0;
  uint32_t newSize = a.size - words;
  for (uint32_t i = 0; i < newSize; i++) {
    uint64_t lo = a.limb[i + words];
    uint64_t hi = i + words + 1 < a.size ? a.limb[i + words + 1] : 0;
    a.limb[i] = static_cast<uint32_t>((hi << 32 | lo) >> shift);
  }
  a.size = newSize;
  while (a.size && a.limb[a.size - 1] == 0) a.size--;
  return lost;
}

constexpr uint32_t SmallPowers[10] = {1,      10,      100,      1000,      10000,
                                      100000, 1000000, 10000000, 100000000, 1000000000};

void BigMulPow10(BigNat &a, int32_t k) {
  for (; k >= 9; k -= 9) BigMulSmall(a, SmallPowers[9]);
  if (k > 0) BigMulSmall(a, SmallPowers[k]);
}

// Floor division by 10^k; sets sticky when a non-zero remainder was dropped.
void BigDivPow10(BigNat &a, int32_t k, bool &sticky) {
  for (; k >= 9 && a.size; k -= 9) sticky |= BigDivSmall(a, SmallPowers[9]) != 0;
  if (k > 0 && a.size) sticky |= BigDivSmall(a, SmallPowers[k]) != 0;
}

// The approximate value of a, for a first guess of a quotient.
long double BigApproximate(const BigNat &a) {
  long double v = 0;
  uint32_t top = a.size < 3 ? a.size : 3;
  for (uint32_t i = 0; i < top; i++) v = v * 4294967296.0L + a.limb[a.size - 1 - i];
  return ldexpl(v, static_cast<int>(32 * (a.size - top)));
}

int BigCompare(const BigNat &a, const BigNat &b) {
  if (a.size != b.size) return a.size < b.size ? -1 : 1;
  for (uint32_t i = a.size; i-- > 0;)
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  return 0;
}

// product = a x factor; a has at most LimbCapacity - 2 limbs.
void BigMulU64(const BigNat &a, uint64_t factor, BigNat &product) {
  uint32_t digits[2] = {static_cast<uint32_t>(factor), static_cast<uint32_t>(factor >> 32)};
  for (uint32_t i = 0; i < a.size + 2; i++) product.limb[i] = 0;
  for (uint32_t j = 0; j < 2; j++) {
    uint64_t carry = 0;
    for (uint32_t i = 0; i < a.size; i++) {
      uint64_t t = static_cast<uint64_t>(a.limb[i]) * digits[j] + product.limb[i + j] + carry;
      product.limb[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
    product.limb[a.size + j] = static_cast<uint32_t>(carry);
  }
  product.size = a.size + 2;
  while (product.size && product.limb[product.size - 1] == 0) product.size--;
}

// a -= b, for a >= b.
void BigSubtract(BigNat &a, const BigNat &b) {
  uint32_t borrow = 0;
  for (uint32_t i = 0; i < a.size; i++) {
    uint64_t sub = static_cast<uint64_t>(i < b.size ? b.limb[i] : 0) + borrow;
    borrow = a.limb[i] < sub ? 1 : 0;
    a.limb[i] = static_cast<uint32_t>(a.limb[i] - sub);
  }
  while (a.size && a.limb[a.size - 1] == 0) a.size--;
}

// Floor division by a large power of ten whose quotient fits 64 bits: a guess
// from the approximate values, corrected against the exact remainder (dividing
// by 10^9 step by step would cost a pass over the number per step). Returns
// false, leaving a unchanged, when the quotient is 2^64 or more.
bool BigDivLargePow10(BigNat &a, int32_t k, bool &sticky) {
  BigNat divisor, product;
  BigSet(divisor, 1);
  BigMulPow10(divisor, k);
  long double guess = BigApproximate(a) / BigApproximate(divisor);
  if (guess >= 1.8e19L) return false;
  uint64_t q = guess < 1 ? 0 : static_cast<uint64_t>(guess);
  for (int step = 0; step < 16; step++) {
    BigMulU64(divisor, q, product);
    if (BigCompare(product, a) > 0) {
      q--;
      continue;
    }
    BigNat rest = a;
    BigSubtract(rest, product);
    if (BigCompare(rest, divisor) >= 0) {
      q++;
      continue;
    }
    sticky |= rest.size != 0;
    BigSet(a, q);
    return true;
  }
  return false;  // not reached: the guess is within a few units
}

constexpr uint64_t Ten17 = 100000000000000000ull;
constexpr uint64_t Ten18 = 1000000000000000000ull;
constexpr uint64_t Ten19 = 10000000000000000000ull;

// For |x| = significand x 2^(binaryExponent - 63), top bit set: the
// 18-digit integer N, 10^17 <= N < 10^18, nearest to |x| x 10^(17 - d) with
// ties to even, and d, the decimal exponent (10^d <= |x| < 10^(d+1) before
// rounding; one more when rounding carried to 10^18).
void EighteenDigits(uint64_t significand, int32_t binaryExponent, uint64_t &n, int32_t &d) {
  int32_t binaryScale = binaryExponent - 63;
  // floor(e x 19728 / 65536), 19728 / 65536 being just below log10 2: at most
  // one off the true exponent, which the loop corrects.
  d = (binaryExponent * 19728) >> 16;
  BigNat a;
  bool sticky = false;
  uint64_t q = 0;
  for (int attempt = 0; attempt < 4; attempt++) {
    // q = floor(|x| x 10^(18 - d)), which must lie in [10^18, 10^19).
    int32_t scale = 18 - d;
    BigSet(a, significand);
    sticky = false;
    if (scale > 0) BigMulPow10(a, scale);
    if (binaryScale >= 0) BigShiftLeft(a, static_cast<uint32_t>(binaryScale));
    else sticky = BigShiftRight(a, static_cast<uint32_t>(-binaryScale));
    if (scale < -27) {
      if (!BigDivLargePow10(a, -scale, sticky)) { d++; continue; }
    } else if (scale < 0) {
      BigDivPow10(a, -scale, sticky);
    }
    if (a.size > 2) { d++; continue; }
    q = a.size == 0 ? 0 : (a.size == 1 ? a.limb[0] : (static_cast<uint64_t>(a.limb[1]) << 32 | a.limb[0]));
    if (q >= Ten19) { d++; continue; }
    if (q < Ten18) { d--; continue; }
    break;
  }
  uint32_t last = static_cast<uint32_t>(q % 10);
  n = q / 10;
  if (last > 5 || (last == 5 && (sticky || (n & 1)))) n++;
  if (n == Ten18) {
    n = Ten17;
    d++;
  }
}

}  // namespace

DecimalDigitString DecimalDigits(ExtendedValue x, int32_t count) {
  DecimalDigitString out;
  uint32_t wanted = static_cast<uint32_t>(count);
  if (wanted - 1 >= 17) wanted = 18;
  out.count = static_cast<int32_t>(wanted);
  out.negative = false;

  unsigned char bytes[10];
  memcpy(bytes, &x, 10);
  uint64_t significand;
  memcpy(&significand, bytes, 8);
  uint16_t signExponent = static_cast<uint16_t>(bytes[8] | bytes[9] << 8);
  uint32_t exponentField = signExponent & 0x7FFF;
  bool negative = (signExponent & 0x8000) != 0;

  char all[20];
  if (exponentField == 0x7FFF && (significand >> 48) == 0x8000) {
    // An infinity (judged, as ever, by the top significand word alone).
    memset(out.digits, '9', wanted);
    out.digits[wanted] = 0;
    out.point = 999;
    out.negative = negative;
    return out;
  }
  // Zero, denormals, NaNs, and the unnormal encodings without the integer bit,
  // which the x87 unit rejects as invalid operands, all read as zero.
  if (exponentField == 0 || exponentField == 0x7FFF || (significand >> 63) == 0) {
    memset(out.digits, '0', wanted);
    out.digits[wanted] = 0;
    out.point = 1;
    return out;
  }

  uint64_t n;
  int32_t d;
  EighteenDigits(significand, static_cast<int32_t>(exponentField) - 16383, n, d);
  // Two halves of nine digits each, so that all but one division are on
  // 32-bit words.
  uint32_t high = static_cast<uint32_t>(n / 1000000000u), low = static_cast<uint32_t>(n % 1000000000u);
  for (int i = 17; i >= 9; i--) {
    all[i] = static_cast<char>('0' + low % 10);
    low /= 10;
  }
  for (int i = 8; i >= 0; i--) {
    all[i] = static_cast<char>('0' + high % 10);
    high /= 10;
  }
  all[18] = all[19] = '0';  // guard digits: 18 requested digits are never rounded
  int32_t point = d + 1;

  // Round the wanted-th digit by the next one alone; an exact 5 goes to even.
  char next = all[wanted];
  bool up = next > '5' || (next == '5' && ((all[wanted - 1] - '0') & 1));
  if (up) {
    int32_t i = static_cast<int32_t>(wanted) - 1;
    while (i >= 0 && all[i] == '9') all[i--] = '0';
    if (i >= 0) {
      all[i]++;
    } else {
      all[0] = '1';
      point++;
    }
  }
  memcpy(out.digits, all, wanted);
  out.digits[wanted] = 0;
  out.point = point;
  out.negative = negative;
  return out;
}

uint32_t NumberToTextChars(ExtendedValue x, int32_t count, bool keepBlank, char *buffer) {
  DecimalDigitString dd = DecimalDigits(x, count);
  int32_t n = dd.count;
  int32_t k = n;
  while (k > 1 && dd.digits[k - 1] == '0') k--;
  int32_t p = dd.point;
  int32_t e = p - k;

  char *w = buffer;
  if (dd.negative) *w++ = '-';
  else if (keepBlank) *w++ = ' ';

  if (e >= 0 && p <= n) {
    memcpy(w, dd.digits, static_cast<size_t>(k));
    w += k;
    for (int32_t i = 0; i < e; i++) *w++ = '0';
  } else if (e < 0 && k - p <= n) {
    if (p > 0) {
      memcpy(w, dd.digits, static_cast<size_t>(p));
      w += p;
      *w++ = '.';
      memcpy(w, dd.digits + p, static_cast<size_t>(k - p));
      w += k - p;
    } else {
      *w++ = '.';
      for (int32_t i = 0; i < -p; i++) *w++ = '0';
      memcpy(w, dd.digits, static_cast<size_t>(k));
      w += k;
    }
  } else {
    *w++ = dd.digits[0];
    if (k > 1) {
      *w++ = '.';
      memcpy(w, dd.digits + 1, static_cast<size_t>(k - 1));
      w += k - 1;
    }
    *w++ = 'E';
    int32_t exponent = p - 1;
    *w++ = exponent < 0 ? '-' : '+';
    uint32_t magnitude = static_cast<uint32_t>(exponent < 0 ? -exponent : exponent);
    char reversed[8];
    int32_t len = 0;
    do {
      reversed[len++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude);
    while (len) *w++ = reversed[--len];
  }
  *w = 0;
  return static_cast<uint32_t>(w - buffer);
}

std::string NumberToText(ExtendedValue x, int32_t count, bool keepBlank) {
  char buffer[NumberTextCapacity];
  uint32_t length = NumberToTextChars(x, count, keepBlank, buffer);
  return std::string(buffer, length);
}
