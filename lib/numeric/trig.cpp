// Sine, cosine, tangent and arctangent. Below 2^63 the x87 instructions do the
// work; they leave a larger argument unreduced, so there the argument is
// reduced modulo pi/2 with enough bits of 2/pi (computed once) to be exact.
#include "lib/numeric/numeric.h"

#include <math.h>
#include <string.h>

namespace {

// ---- Bits of 1/(2 pi) ----
// Fractional bits b1 b2 ... of 1/(2 pi), b1 the top bit of word 0. An 80-bit
// argument is m * 2^e with e at most 16320, and the reduction reads bits up to
// e + 256, so 16640 bits serve every finite argument.
constexpr uint32_t InverseBits = 16640;
constexpr uint32_t InverseWords = InverseBits / 32 + 2;  // two zero words guard the reads

// Fixed-point numbers with FractionLimbs 32-bit limbs after the point and one
// before it, least significant first; enough guard bits beyond InverseBits to
// absorb the truncation of every series term.
constexpr uint32_t FractionLimbs = 530;
constexpr uint32_t Limbs = FractionLimbs + 1;

struct Fixed {
  uint32_t limb[Limbs];
};

bool IsZero(const Fixed &a) {
  for (uint32_t i = 0; i < Limbs; i++)
    if (a.limb[i]) return false;
  return true;
}

void DivideSmall(Fixed &a, uint32_t divisor) {
  uint64_t rest = 0;
  for (uint32_t i = Limbs; i-- > 0;) {
    uint64_t t = rest << 32 | a.limb[i];
    a.limb[i] = static_cast<uint32_t>(t / divisor);
    rest = t % divisor;
  }
}

void MultiplySmall(Fixed &a, uint32_t factor) {
  uint64_t carry = 0;
  for (uint32_t i = 0; i < Limbs; i++) {
    uint64_t t = static_cast<uint64_t>(a.limb[i]) * factor + carry;
    a.limb[i] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
}

void Add(Fixed &a, const Fixed &b) {
  uint64_t carry = 0;
  for (uint32_t i = 0; i < Limbs; i++) {
    uint64_t t = static_cast<uint64_t>(a.limb[i]) + b.limb[i] + carry;
    a.limb[i] = static_cast<uint32_t>(t);
    carry = t >> 32;
  }
}

void Subtract(Fixed &a, const Fixed &b) {
  uint64_t borrow = 0;
  for (uint32_t i = 0; i < Limbs; i++) {
    uint64_t t = static_cast<uint64_t>(a.limb[i]) - b.limb[i] - borrow;
    a.limb[i] = static_cast<uint32_t>(t);
    borrow = (t >> 32) & 1u;
  }
}

bool NotBelow(const Fixed &a, const Fixed &b) {
  for (uint32_t i = Limbs; i-- > 0;)
    if (a.limb[i] != b.limb[i]) return a.limb[i] > b.limb[i];
  return true;
}

void ShiftLeftOne(Fixed &a) {
  for (uint32_t i = Limbs; i-- > 1;) a.limb[i] = a.limb[i] << 1 | a.limb[i - 1] >> 31;
  a.limb[0] <<= 1;
}

// atan(1/k) = 1/k - 1/(3 k^3) + 1/(5 k^5) - ...
void ArcTangentOfInverse(uint32_t k, Fixed &sum) {
  static Fixed term, part;
  memset(&term, 0, sizeof term);
  term.limb[FractionLimbs] = 1;
  DivideSmall(term, k);
  sum = term;
  for (uint32_t n = 1;; n++) {
    DivideSmall(term, k * k);
    if (IsZero(term)) break;
    part = term;
    DivideSmall(part, 2 * n + 1);
    if (n & 1) Subtract(sum, part);
    else Add(sum, part);
  }
}

struct InverseTable {
  uint32_t word[InverseWords];
};

InverseTable MakeInverseTable() {
  // 2 pi = 32 atan(1/5) - 8 atan(1/239); then 1 / (2 pi) by long division.
  static Fixed twoPi, other, rest;
  ArcTangentOfInverse(5, twoPi);
  MultiplySmall(twoPi, 32);
  ArcTangentOfInverse(239, other);
  MultiplySmall(other, 8);
  Subtract(twoPi, other);
  memset(&rest, 0, sizeof rest);
  rest.limb[FractionLimbs] = 1;
  InverseTable table = {};
  for (uint32_t bit = 0; bit < InverseBits; bit++) {
    ShiftLeftOne(rest);
    if (NotBelow(rest, twoPi)) {
      Subtract(rest, twoPi);
      table.word[bit / 32] |= 0x80000000u >> (bit % 32);
    }
  }
  return table;
}

const InverseTable &Inverse() {
  static const InverseTable table = MakeInverseTable();
  return table;
}

// Bits b(start) .. b(start + 31), start from 1.
uint32_t InverseBitsAt(uint32_t start) {
  const InverseTable &t = Inverse();
  uint32_t w = (start - 1) / 32, s = (start - 1) % 32;
  return s ? (t.word[w] << s | t.word[w + 1] >> (32 - s)) : t.word[w];
}

// |x| = y + q * pi/2 with |y| <= pi/4, for a finite |x| of 2^63 or more.
struct Reduced {
  ExtendedValue y;
  uint32_t quadrant;  // q mod 4
};

Reduced ReduceHuge(ExtendedValue x) {
  unsigned char bytes[sizeof(ExtendedValue)];
  memcpy(bytes, &x, sizeof bytes);
  uint64_t m;
  uint16_t exponentField;
  memcpy(&m, bytes, 8);
  memcpy(&exponentField, bytes + 8, 2);
  // |x| = m * 2^e, and x * 2/pi = m * 2^(e + 2) * (1 / (2 pi)).
  uint32_t e = (exponentField & 0x7FFFu) - 16383u - 63u;
  uint32_t first = e + 1;  // the two bits from here on weigh 2 and 1: the quadrant
  // c: bits first .. first + 255 as a 256-bit integer, least significant word first.
  uint32_t c[8];
  for (uint32_t k = 0; k < 8; k++) c[7 - k] = InverseBitsAt(first + 32 * k);
  // p = m * c mod 2^256
  uint32_t p[8] = {};
  uint32_t mw[2] = {static_cast<uint32_t>(m), static_cast<uint32_t>(m >> 32)};
  for (uint32_t i = 0; i < 2; i++) {
    uint64_t carry = 0;
    for (uint32_t j = 0; i + j < 8; j++) {
      uint64_t t = static_cast<uint64_t>(mw[i]) * c[j] + p[i + j] + carry;
      p[i + j] = static_cast<uint32_t>(t);
      carry = t >> 32;
    }
  }
  uint32_t quadrant = p[7] >> 30;
  p[7] &= 0x3FFFFFFFu;
  bool negative = false;
  if (p[7] & 0x20000000u) {
    // a fraction of one half or more: the next quadrant, minus the rest
    quadrant = (quadrant + 1) & 3u;
    negative = true;
    uint64_t borrow = 0;
    for (uint32_t i = 0; i < 8; i++) {
      uint64_t t = 0 - static_cast<uint64_t>(p[i]) - borrow;
      p[i] = static_cast<uint32_t>(t);
      borrow = (t >> 32) & 1u;
    }
    p[7] &= 0x3FFFFFFFu;
  }
  // the fraction, 254 bits after the point, in three exact pieces
  uint64_t high = static_cast<uint64_t>(p[7]) << 32 | p[6];
  uint64_t middle = static_cast<uint64_t>(p[5]) << 32 | p[4];
  uint64_t low = static_cast<uint64_t>(p[3]) << 32 | p[2];
  ExtendedValue fraction = ldexpl(static_cast<ExtendedValue>(high), -62) +
                           (ldexpl(static_cast<ExtendedValue>(middle), -126) +
                            ldexpl(static_cast<ExtendedValue>(low), -190));
  ExtendedValue halfPi;
  __asm__("fldpi" : "=t"(halfPi));
  halfPi = halfPi * 0.5L;
  ExtendedValue y = fraction * halfPi;
  return {negative ? -y : y, quadrant};
}

bool NeedsReduction(ExtendedValue x) { return isfinite(x) && !(fabsl(x) < 0x1p63L); }

ExtendedValue X87Sine(ExtendedValue x) {
  __asm__("fsin" : "+t"(x));
  return x;
}

ExtendedValue X87Cosine(ExtendedValue x) {
  __asm__("fcos" : "+t"(x));
  return x;
}

void HugeSineCosine(ExtendedValue x, ExtendedValue &s, ExtendedValue &c) {
  Reduced r = ReduceHuge(x);
  ExtendedValue sy = X87Sine(r.y), cy = X87Cosine(r.y);
  switch (r.quadrant) {
    case 0: s = sy; c = cy; break;
    case 1: s = cy; c = -sy; break;
    case 2: s = -sy; c = -cy; break;
    default: s = -cy; c = sy; break;
  }
  if (x < 0.0L) s = -s;
}

}  // namespace

ExtendedValue SineCore(ExtendedValue x) {
  if (!NeedsReduction(x)) return X87Sine(x);
  ExtendedValue s, c;
  HugeSineCosine(x, s, c);
  return s;
}

ExtendedValue CosineCore(ExtendedValue x) {
  if (!NeedsReduction(x)) return X87Cosine(x);
  ExtendedValue s, c;
  HugeSineCosine(x, s, c);
  return c;
}

ExtendedValue TangentCore(ExtendedValue x) {
  ExtendedValue s, c;
  if (NeedsReduction(x)) HugeSineCosine(x, s, c);
  else __asm__("fsincos" : "=t"(c), "=u"(s) : "0"(x));
  return s / c;
}

ExtendedValue ArcTangentCore(ExtendedValue x) {
  ExtendedValue r;
  __asm__("fpatan" : "=t"(r) : "0"(1.0L), "u"(x) : "st(1)");
  return r;
}
