// The shared arithmetic routines against the values the language fixes: special
// values, exact small powers, rounding on the rounded product, remainder signs.
#include "lib/numeric/numeric.h"

#include <gtest/gtest.h>

#include <fenv.h>
#include <float.h>
#include <math.h>
#include <string.h>

#include <string>

namespace {

// Bit-for-bit equality, so that +0 and -0 and the NaN's sign are told apart.
bool SameBits(long double a, long double b) {
  // The x87 extended format fills 10 bytes; the rest of a long double is padding with no fixed
  // content, and comparing it could make equal values differ.
  unsigned char x[10], y[10];
  memcpy(x, &a, 10);
  memcpy(y, &b, 10);
  return memcmp(x, y, 10) == 0;
}

// Builds a value from its raw fields, which allows patterns that no literal can express. The
// significand takes the low 8 bytes, with its integer bit explicit, and sign and exponent the next
// 2: 0x3FFF with 0x8000000000000000 is 1.0.
long double FromFields(uint16_t signExponent, uint64_t significand) {
  unsigned char bytes[sizeof(long double)] = {};
  memcpy(bytes, &significand, 8);
  memcpy(bytes + 8, &signExponent, 2);
  long double v;
  memcpy(&v, bytes, sizeof v);
  return v;
}

// 21 significant digits are enough to tell apart any two finite values with a 64-bit significand,
// so a failure in the last bit is visible in the message.
std::string Show(long double v) {
  char buffer[64];
  snprintf(buffer, sizeof buffer, "%.21Lg", v);
  return buffer;
}

const long double Inf = HUGE_VALL;
// Rows that expect this value compare its sign and payload as well, so a routine that returns some
// other NaN fails them.
const long double NaN = DefaultQuietNaN();
const long double SmallestNormal = LDBL_MIN;              // 2^-16382
// This is 2^-16384, still exact as a subnormal and nonzero, which makes it fit for testing guards
// that treat subnormals like zero.
const long double Subnormal = LDBL_MIN / 4;
// The exponent is that of 1.0 but the integer bit is clear, an encoding the x87 unit rejects as an
// invalid operand.
const long double Unnormal = FromFields(0x3FFF, 0x4000000000000000ull);

// x and y stand in the order of the tested routine's parameters; for LogarithmToBase that makes x
// the base.
struct Pair {
  const char *name;
  long double x, y, expected;
};

struct Single {
  const char *name;
  long double x, expected;
};

TEST(DefaultQuietNaN, IsTheNegativeQuietNaNOfTheUnit) {
  // volatile keeps the division at run time, so the unit itself produces the NaN; a folded
  // constant could carry the other sign.
  volatile long double zero = 0;
  EXPECT_TRUE(SameBits(NaN, zero / zero));
  EXPECT_TRUE(isnan(NaN) && signbit(NaN));
}

// Negative arguments come back unchanged instead of turning into a NaN: -4 gives -4 and -inf gives
// -inf. The comparison by bits also holds -0 to -0.
TEST(GuardedSquareRoot, Values) {
  static const Single cases[] = {
      {"16", 16, 4},           {"0", 0, 0},           {"-0", -0.0L, -0.0L},
      {"-4", -4, -4},          {"-0.25", -0.25L, -0.25L}, {"-inf", -Inf, -Inf},
      {"+inf", Inf, Inf},      {"NaN", NaN, NaN},
  };
  for (const Single &c : cases) EXPECT_TRUE(SameBits(GuardedSquareRoot(c.x), c.expected)) << c.name;
  EXPECT_TRUE(SameBits(GuardedSquareRoot(2), sqrtl(2))) << "correctly rounded root of two";
}

// A negative base has its exponent rounded to a whole number, halves to even: 1.5 and 2.5 both
// become 2 and give 4, 3.4 becomes 3 and gives -8, and 1/3 becomes 0 and gives 1. For a positive
// base with a fractional exponent the range exit matters: 10^5000.5 is about 2^16612 and gives
// infinity, while 10^10000.5 is about 2^33221, beyond 2^32768, and gives 0. 3^40 is below 2^64, so
// it must be exact.
TEST(PowerCore, Values) {
  static const Pair cases[] = {
      {"2^10", 2, 10, 1024},
      {"2^-2", 2, -2, 0.25L},
      {"-2^3", -2, 3, -8},
      {"-2^-3", -2, -3, -0.125L},
      {"0^0", 0, 0, 1},
      {"5^0", 5, 0, 1},
      {"-5^0", -5, 0, 1},
      {"NaN^0", NaN, 0, 1},
      {"5^NaN", 5, NaN, 1},
      {"0^3", 0, 3, 0},
      {"-0^3", -0.0L, 3, -0.0L},
      {"0^-1", 0, -1, NaN},
      {"-8^(1/3)", -8, 1.0L / 3, 1},
      {"-2^0.5", -2, 0.5L, 1},
      {"-2^1.5", -2, 1.5L, 4},
      {"-2^2.5", -2, 2.5L, 4},
      {"-2^3.4", -2, 3.4L, -8},
      {"-1^65536", -1, 65536, 1},
      {"-1^65537", -1, 65537, -1},
      {"-1^1E30", -1, 1e30L, 1},
      {"10^5000.5", 10, 5000.5L, Inf},
      {"10^10000.5", 10, 10000.5L, 0},
      {"inf^0.5", Inf, 0.5L, 1},
      {"inf^2", Inf, 2, Inf},
      {"3^40", 3, 40, 12157665459056928801.0L},
      {"1E3000^2", 1e3000L, 2, Inf},
      {"1E3000^-2", 1e3000L, -2, 0},
  };
  for (const Pair &c : cases)
    EXPECT_TRUE(SameBits(PowerCore(c.x, c.y), c.expected)) << c.name << " gave " << Show(PowerCore(c.x, c.y));
  // The tolerance is smaller than the gap between neighbouring doubles near 2, so the result, once
  // rounded to double, must match exactly. The extended bits are left free because logarithm and
  // exponential may each lose the last place.
  EXPECT_NEAR(static_cast<double>(PowerCore(4, 0.5L)), 2.0, 1e-17) << "4^0.5 through log and exp";
  EXPECT_NEAR(static_cast<double>(PowerCore(2, 0.5L)), 1.4142135623730950488, 1e-17);
  // 1.0001^65537 is about 700, far from overflow, so both sides are ordinary values and only the
  // parity of the exponent can separate them.
  EXPECT_TRUE(SameBits(PowerCore(-1.0001L, 65537), -PowerCore(1.0001L, 65537)))
      << "an odd huge exponent of a negative base: the negated power of |x|";
  EXPECT_TRUE(SameBits(PowerCore(-1.0001L, 65538), PowerCore(1.0001L, 65538))) << "an even one";
}

TEST(SquareAndCube, RoundEachProduct) {
  EXPECT_EQ(Square(3), 9);
  EXPECT_EQ(Square(-3), 9);
  EXPECT_EQ(Cube(-2), -8);
  EXPECT_TRUE(SameBits(Square(1e3000L), Inf));
  // With e = LDBL_EPSILON the square 1 + 2e + e^2 rounds to 1 + 2e, and multiplying by x again
  // rounds to 1 + 3e. The expected value goes through the same two products, so a cube computed in
  // another way has to reproduce both roundings.
  long double x = 1.0L + LDBL_EPSILON;
  long double square = x * x;
  EXPECT_TRUE(SameBits(Cube(x), square * x)) << "the cube is rounded twice";
}

// Zero, negative, infinite, NaN and subnormal arguments all give +0 whatever the factor, so
// callers get no infinity or NaN from them. The row for 1 is the real logarithm, which must be +0
// as well.
TEST(GuardedLogarithm, SpecialArgumentsGivePlusZero) {
  static const Single cases[] = {
      {"0", 0, 0},          {"-0", -0.0L, 0},  {"-1", -1, 0},          {"-8", -8, 0},
      {"+inf", Inf, 0},     {"-inf", -Inf, 0}, {"NaN", NaN, 0},        {"subnormal", Subnormal, 0},
      {"1", 1, 0},
  };
  for (const Single &c : cases) {
    EXPECT_TRUE(SameBits(GuardedLogarithm(c.x, LogFactorE()), 0.0L)) << "Log " << c.name;
    EXPECT_TRUE(SameBits(GuardedLogarithm(c.x, 1), 0.0L)) << "Log2 " << c.name;
    EXPECT_TRUE(SameBits(GuardedLogarithm(c.x, LogFactorTen()), 0.0L)) << "Log10 " << c.name;
  }
  // The guard does not catch this pattern; it reaches the unit, and the answer is a NaN instead of
  // the +0 of the rows above.
  EXPECT_TRUE(isnan(GuardedLogarithm(Unnormal, 1))) << "an unnormal pattern is an invalid operation";
}

// The second argument scales the base-2 logarithm, so a factor of 1 leaves log2 itself. The
// smallest normal is the lowest value that still gets a real logarithm. For LDBL_MAX the exact
// result lies just below 16384 by less than the format can show there, so it rounds to 16384.
TEST(GuardedLogarithm, Values) {
  static const Single base2[] = {
      {"8", 8, 3}, {"0.5", 0.5L, -1}, {"1024", 1024, 10}, {"smallest normal", SmallestNormal, -16382},
      {"largest", LDBL_MAX, 16384},
  };
  for (const Single &c : base2) EXPECT_EQ(GuardedLogarithm(c.x, 1), c.expected) << "Log2 " << c.name;
  EXPECT_NEAR(static_cast<double>(GuardedLogarithm(expl(1), LogFactorE())), 1.0, 1e-18);
  EXPECT_NEAR(static_cast<double>(GuardedLogarithm(1000, LogFactorTen())), 3.0, 1e-17);
  // ln x is ln 2 times log2 x, and log10 x is log10 2 times log2 x; an error in either constant's
  // last bit would reach every logarithm of that base.
  EXPECT_TRUE(SameBits(LogFactorE(), 0.693147180559945309417232121458176568L));
  EXPECT_TRUE(SameBits(LogFactorTen(), 0.301029995663981195213738894724493027L));
}

TEST(LogarithmToBase, FirstArgumentIsTheBase) {
  static const Pair cases[] = {
      {"2, 8", 2, 8, 3},         {"4, 2", 4, 2, 0.5L},      {"0.5, 8", 0.5L, 8, -3},
      {"1, 8", 1, 8, Inf},       {"1, 0.5", 1, 0.5L, -Inf}, {"1, 1", 1, 1, NaN},
      {"0, 8", 0, 8, Inf},       {"-2, 8", -2, 8, Inf},     {"0, 0.5", 0, 0.5L, -Inf},
      {"0, 0", 0, 0, NaN},       {"inf, 8", Inf, 8, Inf},   {"NaN, 8", NaN, 8, Inf},
      {"2, 0", 2, 0, 0},         {"2, -5", 2, -5, 0},       {"2, 1", 2, 1, 0},
      {"0.5, 0", 0.5L, 0, -0.0L}, {"0.5, 1", 0.5L, 1, -0.0L},
  };
  for (const Pair &c : cases)
    EXPECT_TRUE(SameBits(LogarithmToBase(c.x, c.y), c.expected)) << "LogB(" << c.name << ") gave "
                                                                  << Show(LogarithmToBase(c.x, c.y));
  EXPECT_EQ(LogarithmToBase(8, 2), 1.0L / 3);
  // The NaN from a base of 1 does not survive another logarithm, since the guard turns it into +0.
  EXPECT_TRUE(SameBits(GuardedLogarithm(LogarithmToBase(1, 1), LogFactorE()), 0.0L)) << "Log(LogB(1, 1))";
}

// The base belongs to the row, so one table can cover Exp, Exp2 and Exp10 and mix them freely.
struct ExpCase {
  const char *name;
  ExponentialBase base;
  long double x, expected;
};

// What counts at the upper end is x scaled to base 2. From 16384 the result is infinity, but from
// 32768 it is 0: Exp(20000) scales to about 28854 and gives infinity, Exp(23000) to about 33182
// and gives 0. A negative x is the reciprocal of the positive one, so Exp2(-16383) is still an
// exact subnormal while Exp2(-16384) is 1 / inf = 0. The Exp2(1.5) row fixes the last bit through
// its fields.
TEST(ExponentialCore, SpecialValuesAndRangeExit) {
  const ExponentialBase E = ExponentialBase::E, Two = ExponentialBase::Two, Ten = ExponentialBase::Ten;
  const ExpCase cases[] = {
      {"Exp(0)", E, 0, 1},               {"Exp(-0)", E, -0.0L, 1},           {"Exp2(0)", Two, 0, 1},
      {"Exp10(0)", Ten, 0, 1},           {"Exp(subnormal)", E, Subnormal, 1}, {"Exp(NaN)", E, NaN, 0},
      {"Exp(+inf)", E, Inf, 0},          {"Exp(-inf)", E, -Inf, 0},          {"Exp2(+inf)", Two, Inf, 0},
      {"Exp10(-inf)", Ten, -Inf, 0},     {"Exp2(1)", Two, 1, 2},             {"Exp2(10)", Two, 10, 1024},
      {"Exp2(-3)", Two, -3, 0.125L},     {"Exp2(16383)", Two, 16383, 0x1p16383L},
      {"Exp2(-16382)", Two, -16382, 0x1p-16382L},
      {"Exp2(-16383)", Two, -16383, 0x1p-16383L},
      {"Exp2(16384)", Two, 16384, Inf},  {"Exp2(-16384)", Two, -16384, 0},   {"Exp(20000)", E, 20000, Inf},
      {"Exp(23000)", E, 23000, 0},       {"Exp2(32768)", Two, 32768, 0},     {"Exp2(40000)", Two, 40000, 0},
      {"Exp2(1e9)", Two, 1e9L, 0},       {"Exp2(2e9)", Two, 2e9L, 0},        {"Exp(-1e9)", E, -1e9L, 0},
      {"Exp10(-1e9)", Ten, -1e9L, 0},    {"Exp(LDBL_MAX)", E, LDBL_MAX, 0},
      {"Exp2(1.5)", Two, 1.5L, FromFields(0x4000, 0xB504F333F9DE6485ull)},
  };
  for (const ExpCase &c : cases)
    EXPECT_TRUE(SameBits(ExponentialCore(c.x, c.base), c.expected))
        << c.name << " gave " << Show(ExponentialCore(c.x, c.base));
  EXPECT_TRUE(isnan(ExponentialCore(Unnormal, ExponentialBase::E))) << "unnormal pattern";
}

TEST(ExponentialCore, PathsAndReciprocals) {
  // The value directly above 0.5 lies on the other side of the switch between the two paths, so
  // moving that limit would show here.
  long double above = nextafterl(0.5L, 1);
  long double shortPath = 0.5L;
  // f2xm1 replaces the top of the register stack by 2^x - 1 and is defined only for x from -1 to
  // 1; adding 1 gives the power in a single step.
  __asm__("f2xm1" : "+t"(shortPath));
  EXPECT_TRUE(SameBits(ExponentialCore(0.5L, ExponentialBase::Two), shortPath + 1)) << "0.5 on the short path";
  long double longPath = ExponentialCore(above, ExponentialBase::Two);
  EXPECT_NEAR(static_cast<double>(longPath), 1.4142135623730951, 1e-15) << "just above 0.5: long path";
  // The scaled exponent of 11000 is about 15870, still under 16384, so every r is finite and its
  // reciprocal nonzero. The bits must agree because the negative case divides 1 by this very
  // result.
  static const long double xs[] = {0.7L, 3.25L, 100.125L, 1234.5L, 11000};
  for (long double x : xs) {
    long double r = ExponentialCore(x, ExponentialBase::E);
    EXPECT_TRUE(SameBits(ExponentialCore(-x, ExponentialBase::E), 1.0L / r)) << "Exp(-" << Show(x) << ")";
  }
  EXPECT_NEAR(static_cast<double>(ExponentialCore(1, ExponentialBase::E)), 2.718281828459045, 1e-15);
  EXPECT_NEAR(static_cast<double>(ExponentialCore(3, ExponentialBase::Ten)), 1000.0, 1e-12);
}

// The value is scaled by a power of ten, rounded to the nearest whole number with halves to even,
// and scaled back: 0.125 becomes 12.5, then 12, then 0.12, while 0.375 becomes 37.5, then 38. A
// count that is negative or above 18 acts as 18, so -1 and 25 share one expected value. In the
// last row the scaling itself overflows, and the infinity stays.
TEST(RoundDecimal, Values) {
  struct Case {
    const char *name;
    long double x;
    int32_t digits;
    long double expected;
  };
  static const Case cases[] = {
      {"2.5, 0", 2.5L, 0, 2},          {"3.5, 0", 3.5L, 0, 4},          {"-2.5, 0", -2.5L, 0, -2},
      {"0.125, 2", 0.125L, 2, 0.12L},  {"0.375, 2", 0.375L, 2, 0.38L},  {"1234.5678, 2", 1234.5678L, 2, 1234.57L},
      {"2.675, 2", 2.675L, 2, 2.68L},  {"1/3, -1", 1.0L / 3, -1, rintl(1e18L / 3) / 1e18L},
      {"1/3, 25", 1.0L / 3, 25, rintl(1e18L / 3) / 1e18L},
      {"inf", Inf, 2, Inf},            {"-1e4931, 18", -1e4931L, 18, -Inf},
  };
  for (const Case &c : cases)
    EXPECT_TRUE(SameBits(RoundDecimal(c.x, c.digits), c.expected))
        << "Round(" << c.name << ") gave " << Show(RoundDecimal(c.x, c.digits));
  EXPECT_TRUE(isnan(RoundDecimal(NaN, 2)));
  EXPECT_EQ(RoundDecimal(1.0L / 3, 18), RoundDecimal(1.0L / 3, -1)) << "a negative count means 18";
}

// The conversion goes through a 64-bit integer whose low half is kept: 4294967298 is 2^32 + 2 and
// gives 2. A NaN or 1e30 does not fit and yields the integer with only its top bit set, whose low
// half is 0.
TEST(DigitCountOf, RoundsToEvenAndKeepsTheLow32Bits) {
  EXPECT_EQ(DigitCountOf(2.5L), 2);
  EXPECT_EQ(DigitCountOf(3.5L), 4);
  EXPECT_EQ(DigitCountOf(-1), -1);
  EXPECT_EQ(DigitCountOf(4294967298.0L), 2);
  EXPECT_EQ(DigitCountOf(NaN), 0);
  EXPECT_EQ(DigitCountOf(1e30L), 0);
  EXPECT_EQ(RoundDecimal(1.23456789L, DigitCountOf(2.5L)), RoundDecimal(1.23456789L, 2));
  EXPECT_EQ(RoundDecimal(1.23456789L, DigitCountOf(3.5L)), RoundDecimal(1.23456789L, 4));
}

// The sign follows x, never y. A zero divisor gives that zero back with its sign, so 5 and -0 give
// -0, and an infinite divisor leaves x as it is. 1e4000 lies some 13000 binary places above 3,
// which a single partial remainder step of the unit cannot bridge.
TEST(TruncatedRemainder, SignOfTheDividend) {
  static const Pair cases[] = {
      {"7, 3", 7, 3, 1},        {"-7, 3", -7, 3, -1},   {"7, -3", 7, -3, 1},   {"-7, -3", -7, -3, -1},
      {"7.5, 2", 7.5L, 2, 1.5L}, {"5, 0", 5, 0, 0},      {"5, -0", 5, -0.0L, -0.0L}, {"0, 5", 0, 5, 0},
      {"5, NaN", 5, NaN, NaN},  {"inf, 3", Inf, 3, NaN}, {"4, inf", 4, Inf, 4},
      {"1e4000, 3", 1e4000L, 3, fmodl(1e4000L, 3)},
  };
  for (const Pair &c : cases)
    EXPECT_TRUE(SameBits(TruncatedRemainder(c.x, c.y), c.expected))
        << "Mod(" << c.name << ") gave " << Show(TruncatedRemainder(c.x, c.y));
}

// Mod of whole numbers within the Long range is taken on integers: it must
// give the general remainder's bits, the sign of a zero included, at the
// range's edges, beside them and under every rounding direction (a fraction
// that the conversion rounds to a whole number stays a fraction).
const long double RemainderOperands[] = {0, -0.0L, 1, -1, 2, -2, 3, -3, 6, -6, 7, -7, 13, -13, 10007, -10007,
                                         2147483647.0L, -2147483647.0L, -2147483648.0L, 2147483648.0L,
                                         -2147483649.0L, 4294967296.0L, 0.5L, -0.5L, 2.5L, -2.5L, 7.000000001L,
                                         2147483646.5L, 2147483647.5L, 1073741824.0L + 0x1p-33L, 1e-4950L, Inf,
                                         -Inf, NaN};
// Conversion to an integer obeys the current direction, so an operand like 2147483647.5 may land
// inside or outside the Long range depending on it.
const int RoundingDirections[] = {FE_TONEAREST, FE_DOWNWARD, FE_UPWARD, FE_TOWARDZERO};

TEST(ModOf, WholeOperandsGiveTheGeneralRemainder) {
  const auto &values = RemainderOperands;
  for (int direction : RoundingDirections) {
    fesetround(direction);
    for (long double a : values)
      for (long double b : values) {
        const long double operands[2] = {a, b};
        // Both results are computed under the same direction, so the general routine is a fair
        // reference for the integer path.
        const long double got = ModOf(operands), want = TruncatedRemainder(a, b);
        EXPECT_TRUE(SameBits(got, want)) << "Mod(" << Show(a) << ", " << Show(b) << ") gave " << Show(got)
                                         << ", not " << Show(want) << " (rounding " << direction << ")";
      }
    // The direction is state of the whole thread; left changed, it would alter the arithmetic of
    // the tests that run afterwards.
    fesetround(FE_TONEAREST);
  }
}

// The replayed programs take Mod of small whole numbers by SmallWholeRemainder:
// where it gives a remainder, it is the general remainder's bits; it refuses
// every pair that WholeRemainder refuses.
TEST(ModOf, SmallWholeOperandsGiveTheGeneralRemainder) {
  for (int direction : RoundingDirections) {
    fesetround(direction);
    for (long double a : RemainderOperands)
      for (long double b : RemainderOperands) {
        long double small = 0, whole = 0;
        // The remainder in small counts only when the call returns true, so it is compared only
        // then.
        const bool taken = SmallWholeRemainder(a, b, small);
        if (taken) {
          EXPECT_TRUE(SameBits(small, TruncatedRemainder(a, b)))
              << "Mod(" << Show(a) << ", " << Show(b) << ") gave " << Show(small) << " (rounding " << direction << ")";
        }
        // This checks that the small path accepts no pair the wider integer path turns down, so
        // its range can only be the narrower or equal one.
        if (!WholeRemainder(a, b, whole)) {
          EXPECT_FALSE(taken) << "Mod(" << Show(a) << ", " << Show(b) << ")";
        }
      }
    fesetround(FE_TONEAREST);
  }
}

// The quotient is scaled to percent and then rounded with halves to even: 1 of 8 is 12.5 and gives
// 12, 3 of 8 is 37.5 and gives 38. A divisor that is zero, negative or NaN gives 0, but a negative
// first value is allowed.
TEST(Percentage, Values) {
  struct Case {
    const char *name;
    long double a, b;
    int32_t digits;
    long double expected;
  };
  static const Case cases[] = {
      {"1, 8", 1, 8, 0, 12},     {"3, 8", 3, 8, 0, 38},     {"1, 3", 1, 3, 0, 33},
      {"1, 3, 2", 1, 3, 2, 33.33L}, {"-5, 10", -5, 10, 0, -50}, {"5, 0", 5, 0, 0, 0},
      {"5, -10", 5, -10, 0, 0},  {"5, NaN", 5, NaN, 0, 0},
  };
  for (const Case &c : cases) EXPECT_TRUE(SameBits(Percentage(c.a, c.b, c.digits), c.expected)) << "Pct(" << c.name << ")";
}

TEST(Distance, Values) {
  EXPECT_EQ(Distance(0, 0, 3, 4), 5);
  EXPECT_TRUE(SameBits(Distance(1, 2, 1, 2), 0.0L));
  EXPECT_EQ(Distance(-1, -1, 2, 3), 5);
  // The distance 1e2470 would fit, but its square, 1e4940, exceeds the largest long double, and
  // the infinity passes through the root.
  EXPECT_TRUE(SameBits(Distance(0, 0, 1e2470L, 0), Inf)) << "no scaling against overflow";
}

}  // namespace
