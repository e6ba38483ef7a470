// The number conversions at every edge of their ranges, against their plain
// definitions: the integer conversions as rintl or truncl followed by the
// range test and the indefinite value, the Single and Double roundings as the
// explicit overflow limits followed by a store of that type read back. The
// conversions themselves work on the x87 stores without a change of the
// control word; here they must give the same bits for every value, under
// every rounding direction where the definition depends on it.
#include "engine/engine.h"
#include "lib/numeric/numeric.h"

#include <gtest/gtest.h>

#include <fenv.h>
#include <float.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <limits>
#include <string>
#include <vector>

namespace {

// An integer of I from a value already rounded, or I's indefinite value
// (its most negative) where it does not fit.
template <typename I> I PlainInteger(ExtendedValue r) {
  const ExtendedValue limit = ldexpl(1.0L, static_cast<int>(sizeof(I) * 8 - 1));
  return r >= -limit && r < limit ? static_cast<I>(r) : std::numeric_limits<I>::min();
}
int64_t PlainRound64(ExtendedValue x) { return PlainInteger<int64_t>(rintl(x)); }
int32_t PlainRound32(ExtendedValue x) { return PlainInteger<int32_t>(rintl(x)); }
int16_t PlainRound16(ExtendedValue x) { return PlainInteger<int16_t>(rintl(x)); }
int64_t PlainTrunc64(ExtendedValue x) { return PlainInteger<int64_t>(truncl(x)); }
int32_t PlainTrunc32(ExtendedValue x) { return PlainInteger<int32_t>(truncl(x)); }
float PlainSingle(ExtendedValue x) {
  const ExtendedValue limit = 0x1p128L - 0x1p103L;
  if (x >= limit) return __builtin_huge_valf();
  if (x <= -limit) return -__builtin_huge_valf();
  volatile float stored = static_cast<float>(x);
  return stored;
}
double PlainDouble(ExtendedValue x) {
  const ExtendedValue limit = 0x1p1024L - 0x1p970L;
  if (x >= limit) return __builtin_huge_val();
  if (x <= -limit) return -__builtin_huge_val();
  volatile double stored = static_cast<double>(x);
  return stored;
}

std::string Shown(ExtendedValue x) {
  char text[64];
  snprintf(text, sizeof text, "%.21Lg", x);
  return text;
}

// Every limit an integer width, a rounding or a floating type has, with the
// values around it: the neighbours one ulp away, the halves (ties of the
// rounding to whole numbers) and the whole numbers one away, both signs.
std::vector<ExtendedValue> EdgeValues() {
  const ExtendedValue limits[] = {
      0,          0.5L,       1,          1.5L,       2.5L,        0x1p15L,     0x1p16L,     0x1p31L,
      0x1p32L,    0x1p52L,    0x1p53L,    0x1p62L,    0x1p63L,     0x1p64L,     0x1p65L,     FLT_MAX,
      0x1p128L - 0x1p103L,    DBL_MAX,    0x1p1024L - 0x1p970L,    LDBL_MAX,    FLT_MIN,     FLT_TRUE_MIN,
      DBL_MIN,    DBL_TRUE_MIN,           LDBL_MIN,   LDBL_TRUE_MIN, 1e4000L,   1e-4000L,    0.1L,        1e6L,
      // Just above a tie of the float and of the double rounding: a value
      // rounded to double first would land on the tie and go to even.
      1 + 0x1p-24L + 0x1p-60L, 1 + 0x1p-53L + 0x1p-63L,
  };
  std::vector<ExtendedValue> values;
  for (ExtendedValue limit : limits) {
    for (ExtendedValue sign : {1.0L, -1.0L}) {
      const ExtendedValue v = sign * limit;
      for (ExtendedValue w : {v, nextafterl(v, INFINITY), nextafterl(v, -INFINITY), v + 0.5L, v - 0.5L, v + 1,
                              v - 1, v / 2, v * 0.75L})
        values.push_back(w);
    }
  }
  for (ExtendedValue special : {static_cast<ExtendedValue>(INFINITY), static_cast<ExtendedValue>(-INFINITY),
                                static_cast<ExtendedValue>(NAN), -static_cast<ExtendedValue>(NAN),
                                DefaultQuietNaN(), ExtendedFromFields(0xC000000000000001ull, 0x7FFF),
                                ExtendedFromFields(0x0000000000000001ull, 0x0000)})
    values.push_back(special);
  return values;
}

const int Directions[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};
const char *DirectionName(int direction) {
  return direction == FE_TONEAREST ? "nearest" : direction == FE_DOWNWARD ? "down" : direction == FE_UPWARD ? "up" : "zero";
}

}  // namespace

TEST(ConversionEdges, IntegerConversionsGiveThePlainDefinitionsUnderEveryRounding) {
  const std::vector<ExtendedValue> values = EdgeValues();
  for (int direction : Directions) {
    for (ExtendedValue x : values) {
      fesetround(direction);
      volatile ExtendedValue in = x;
      const int64_t r64 = RoundToInt64(in), p64 = PlainRound64(in);
      const int32_t r32 = RoundToInt32(in), p32 = PlainRound32(in);
      const int16_t r16 = RoundToInt16(in), p16 = PlainRound16(in);
      const int64_t t64 = TruncToInt64(in), q64 = PlainTrunc64(in);
      const int32_t t32 = TruncToInt32(in), q32 = PlainTrunc32(in);
      fesetround(FE_TONEAREST);
      SCOPED_TRACE(Shown(x) + " rounding " + DirectionName(direction));
      EXPECT_EQ(r64, p64);
      EXPECT_EQ(r32, p32);
      EXPECT_EQ(r16, p16);
      EXPECT_EQ(t64, q64);
      EXPECT_EQ(t32, q32);
    }
  }
  EXPECT_EQ(ControlWordNow(), StandardControlWord);
}

// The stores the element stores use, against ToSingle and ToDouble and their
// plain definition, byte for byte (NaN payloads and signs of zero included),
// under the engine's control word.
TEST(ConversionEdges, SingleAndDoubleStoresGiveThePlainRoundings) {
  for (ExtendedValue x : EdgeValues()) {
    SCOPED_TRACE(Shown(x));
    uint8_t single[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    uint8_t dbl[12] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    StoreSingle(single + 2, x);
    StoreDouble(dbl + 2, x);
    const float plainSingle = PlainSingle(x), toSingle = ToSingle(x);
    const double plainDouble = PlainDouble(x), toDouble = ToDouble(x);
    EXPECT_EQ(memcmp(single + 2, &plainSingle, 4), 0);
    EXPECT_EQ(memcmp(&toSingle, &plainSingle, 4), 0);
    EXPECT_EQ(memcmp(dbl + 2, &plainDouble, 8), 0);
    EXPECT_EQ(memcmp(&toDouble, &plainDouble, 8), 0);
    // Nothing beside the element is written.
    EXPECT_EQ(single[0] & single[1] & single[6] & single[7], 0xAA);
    EXPECT_EQ(dbl[0] & dbl[1] & dbl[10] & dbl[11], 0xAA);
  }
}

// Every numeric store rule into Single and Double, and into the integer types
// through the conversions above, against the definitions: what a script's
// assignment, increment or compound operator leaves in the element.
TEST(ConversionEdges, TypedStoresOfEdgeValues) {
  const StoreRule rules[] = {StoreRule::Plain, StoreRule::Exact, StoreRule::Saturating, StoreRule::Item,
                             StoreRule::Address};
  for (ExtendedValue x : EdgeValues()) {
    for (StoreRule rule : rules) {
      const bool decimals = static_cast<uint8_t>(rule) & StoreRoundsDecimals;
      SCOPED_TRACE(Shown(x) + " rule " + std::to_string(static_cast<int>(rule)));
      uint8_t at[10];
      NumberStoreTyped(at, TypeCodeSingle, x, rule);
      const float s = PlainSingle(decimals ? RoundTo6Decimals(x) : x);
      EXPECT_EQ(memcmp(at, &s, 4), 0);
      NumberStoreTyped(at, TypeCodeDouble, x, rule);
      const double d = PlainDouble(x);
      EXPECT_EQ(memcmp(at, &d, 8), 0);
      NumberStoreTyped(at, TypeCodeQuad, x, rule);
      const int64_t q = PlainRound64(x);
      EXPECT_EQ(memcmp(at, &q, 8), 0);
      NumberStoreTyped(at, TypeCodeLong, x, rule);
      const int32_t l = static_cast<uint8_t>(rule) & StoreLongIndefinite ? PlainRound32(x)
                                                                          : static_cast<int32_t>(PlainRound64(x));
      EXPECT_EQ(memcmp(at, &l, 4), 0);
      NumberStoreTyped(at, TypeCodeInteger, x, rule);
      const int16_t i = static_cast<uint8_t>(rule) & StoreIntegerIndefinite ? PlainRound16(x)
                                                                            : static_cast<int16_t>(PlainRound64(x));
      EXPECT_EQ(memcmp(at, &i, 2), 0);
      NumberStoreTyped(at, TypeCodeCurrency, x, rule);
      const int64_t c = PlainRound64((decimals ? RoundTo4Decimals(x) : x) * 10000.0L);
      EXPECT_EQ(memcmp(at, &c, 8), 0);
    }
  }
}
