// Whole-number parts, fraction, sign and absolute value on the 80-bit patterns
// themselves: signs of zero, NaN payloads, unsupported patterns, values beyond
// every integer type, and the control word that each leaves in force.
#include "lib/numeric/numeric.h"

#include <gtest/gtest.h>

#include <float.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>

namespace {

// The 80-bit extended format: sign in bit 15 and a 15-bit exponent with bias 3FFF, then 64
// significand bits whose top bit is the explicit integer bit.
struct Fields {
  uint16_t signExponent;
  uint64_t significand;
};

// Takes the ten value bytes apart, significand first in memory. The remaining bytes of a long
// double are padding with no defined content, so they are left out.
Fields FieldsOf(long double v) {
  Fields f;
  unsigned char bytes[sizeof(long double)];
  memcpy(bytes, &v, sizeof bytes);
  memcpy(&f.significand, bytes, 8);
  memcpy(&f.signExponent, bytes + 8, 2);
  return f;
}

// Builds patterns that no literal can express. Copying bytes involves no arithmetic, which would
// quiet a signalling NaN or reject an unsupported pattern.
long double FromFields(uint16_t signExponent, uint64_t significand) {
  unsigned char bytes[sizeof(long double)] = {};
  memcpy(bytes, &significand, 8);
  memcpy(bytes + 8, &signExponent, 2);
  long double v;
  memcpy(&v, bytes, sizeof v);
  return v;
}

// The == operator is no use here: it takes +0 and -0 as equal and finds a NaN different from
// itself.
bool SameBits(long double a, long double b) {
  Fields x = FieldsOf(a), y = FieldsOf(b);
  return x.signExponent == y.signExponent && x.significand == y.significand;
}

// Prints the hex fields next to the decimal value, because two NaNs or two zeros can look the same
// in decimal.
std::string Show(long double v) {
  Fields f = FieldsOf(v);
  char buffer[96];
  snprintf(buffer, sizeof buffer, "%.21Lg [%04X %016llX]", v, f.signExponent,
           static_cast<unsigned long long>(f.significand));
  return buffer;
}

const long double Inf = HUGE_VALL;
// The sign is set and bit 62, the quiet bit, is set with no payload: the NaN that the x87 unit
// produces for an invalid operation. These constants are filled at run time in the order they are
// defined, so they must stay above the table that uses them.
const long double DefaultNaN = FromFields(0xFFFF, 0xC000000000000000ull);
const long double QuietNaNWithPayload = FromFields(0x7FFF, 0xC000000000012345ull);
// Bit 62 is clear and the payload is not zero, which makes it signalling. Quieting sets bit 62 and
// keeps 12345, so 80... becomes C0... in the expected values.
const long double SignallingNaN = FromFields(0xFFFF, 0x8000000000012345ull);
const long double Unnormal = FromFields(0x3FFF, 0x4000000000000000ull);      // integer bit clear
// Like an infinity, but with the integer bit clear. The x87 unit treats such an operand as
// invalid, hence the default NaN in its row.
const long double PseudoInfinity = FromFields(0x7FFF, 0x0000000000000000ull);
const long double SmallestSubnormal = FromFields(0x0000, 1);

using Unary = long double (*)(long double);

struct Row {
  const char *what;
  long double x;
  long double fix, ceil, floor, frac;  // compared bit for bit
};

// One row per argument: the results of TruncateToWhole, CeilingToWhole,
// FloorToWhole and FractionOf, signs of zero included.
const Row Rows[] = {
    {"2.5", 2.5L, 2, 3, 2, 0.5L},
    {"-2.5", -2.5L, -2, -2, -3, -0.5L},
    {"-0.5", -0.5L, -0.0L, -0.0L, -1, -0.5L},
    {"0.5", 0.5L, 0, 1, 0, 0.5L},
    {"-0.75", -0.75L, -0.0L, -0.0L, -1, -0.75L},
    {"7", 7, 7, 7, 7, 0},
    {"-3", -3, -3, -3, -3, 0},
    {"+0", 0.0L, 0.0L, 0.0L, 0.0L, 0.0L},
    {"-0", -0.0L, -0.0L, -0.0L, -0.0L, 0.0L},
    {"1e20", 1e20L, 1e20L, 1e20L, 1e20L, 0},
    {"-1e30", -1e30L, -1e30L, -1e30L, -1e30L, 0},
    {"2^63 + 2 (all such values are whole)", 0x1p63L + 2, 0x1p63L + 2, 0x1p63L + 2, 0x1p63L + 2, 0},
    {"2^60 + 0.5 (fraction bits above 2^53)", 0x1p60L + 0.5L, 0x1p60L, 0x1p60L + 1, 0x1p60L, 0.5L},
    {"-(2^61 + 0.25)", -(0x1p61L + 0.25L), -0x1p61L, -0x1p61L, -0x1p61L - 1, -0.25L},
    {"-1e-300", -1e-300L, -0.0L, -0.0L, -1, -1e-300L},
    {"1e-300", 1e-300L, 0.0L, 1, 0.0L, 1e-300L},
    {"smallest subnormal", SmallestSubnormal, 0.0L, 1, 0.0L, SmallestSubnormal},
    {"negative smallest subnormal", -SmallestSubnormal, -0.0L, -0.0L, -1, -SmallestSubnormal},
    {"+infinity", Inf, Inf, Inf, Inf, DefaultNaN},
    {"-infinity", -Inf, -Inf, -Inf, -Inf, DefaultNaN},
    {"quiet NaN with a payload", QuietNaNWithPayload, QuietNaNWithPayload, QuietNaNWithPayload,
     QuietNaNWithPayload, QuietNaNWithPayload},
    {"signalling NaN comes back quiet", SignallingNaN, FromFields(0xFFFF, 0xC000000000012345ull),
     FromFields(0xFFFF, 0xC000000000012345ull), FromFields(0xFFFF, 0xC000000000012345ull),
     FromFields(0xFFFF, 0xC000000000012345ull)},
    {"unnormal", Unnormal, DefaultNaN, DefaultNaN, DefaultNaN, DefaultNaN},
    {"pseudo-infinity", PseudoInfinity, DefaultNaN, DefaultNaN, DefaultNaN, DefaultNaN},
};

// Runs every row through all four functions. A result with the right value but the wrong zero sign
// or NaN payload fails.
TEST(IntegerParts, ResultsBitForBit) {
  for (const Row &row : Rows) {
    const struct {
      const char *name;
      Unary f;
      long double expected;
    } checks[] = {{"Fix", TruncateToWhole, row.fix},
                  {"Ceil", CeilingToWhole, row.ceil},
                  {"Int", FloorToWhole, row.floor},
                  {"Frac", FractionOf, row.frac}};
    for (const auto &c : checks) {
      long double got = c.f(row.x);
      EXPECT_TRUE(SameBits(got, c.expected)) << c.name << " of " << row.what << ": " << Show(got) << ", expected "
                                             << Show(c.expected);
    }
  }
}

// Every finite value: the library's truncation, ceiling and floor of the
// extended type, and x minus the truncation.
TEST(IntegerParts, AgreeWithTheLibraryFunctions) {
  // A fixed start value makes the 20000 arguments the same on each run, so a failure can be
  // repeated.
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int n = 0; n < 20000; ++n) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    // The top six bits give 0 to 63. Doubled and lowered by 8 they become the even exponents from
    // -8 to 118, covering values with and without fraction bits.
    const uint16_t exponent = static_cast<uint16_t>(0x3FFF - 8 + (state >> 58) * 2);  // 2^-8 to 2^118
    const uint16_t sign = (state >> 57) & 1 ? 0x8000 : 0;
    // Shifting by 7 drops the bits already used for exponent and sign. The integer bit is then
    // forced on, since without it the pattern would be unnormal.
    const long double x = FromFields(sign | exponent, (state << 7) | 0x8000000000000000ull);
    ASSERT_TRUE(SameBits(TruncateToWhole(x), truncl(x))) << Show(x);
    ASSERT_TRUE(SameBits(CeilingToWhole(x), ceill(x))) << Show(x);
    ASSERT_TRUE(SameBits(FloorToWhole(x), floorl(x))) << Show(x);
    // For a whole x the difference is +0 even when x is negative, as x - x is +0 when rounding to
    // nearest.
    ASSERT_TRUE(SameBits(FractionOf(x), x - truncl(x))) << Show(x);
  }
}

// Whatever word a caller left in force, each operation gives the same result
// and leaves the standard word behind.
TEST(IntegerParts, LeaveTheStandardControlWord) {
  // The library functions and the loop rely on this start state, so the test stops here if an
  // earlier one left another word.
  ASSERT_EQ(ControlWordNow(), StandardControlWord);
  // In order: rounding toward zero, up and down at full precision, then rounding to nearest with
  // 53-bit and with 24-bit precision.
  const uint16_t callerWords[] = {0x0F7F, 0x0B7F, 0x077F, 0x027F, 0x007F};
  // The arguments are chosen to react to a wrong word. 2^60 + 0.5 needs more than 53 bits, so
  // reduced precision would lose its fraction, and -3 minus -3 would give -0 when rounding down.
  const struct {
    const char *name;
    Unary f;
    long double x, expected;
  } ops[] = {{"Fix", TruncateToWhole, -2.5L, -2},  {"Ceil", CeilingToWhole, 2.25L, 3},
             {"Int", FloorToWhole, -0.5L, -1},     {"Frac", FractionOf, 0x1p60L + 0.5L, 0.5L},
             {"Frac of a whole number", FractionOf, -3, 0}};
  for (uint16_t word : callerWords) {
    for (const auto &op : ops) {
      ControlWordLoad(word);
      // Being volatile, the argument is read after the control word is loaded, and the call cannot
      // be worked out beforehand.
      volatile long double x = op.x;
      long double got = op.f(x);
      // The word is read before the standard one is put back, and that happens before the checks,
      // so formatting a message never runs under the caller's word.
      uint16_t after = ControlWordNow();
      ControlWordLoad(StandardControlWord);
      EXPECT_TRUE(SameBits(got, op.expected)) << op.name << " under " << std::hex << word << ": " << Show(got);
      EXPECT_EQ(after, StandardControlWord) << op.name << " under " << std::hex << word;
    }
  }
}

// Only the sign bit may change. Any arithmetic on the value would quiet the signalling NaN or turn
// the unnormal into the default NaN.
TEST(SignAndAbsoluteValue, AbsClearsTheSignBitOnly) {
  const struct {
    const char *what;
    long double x, expected;
  } rows[] = {
      {"-3.5", -3.5L, 3.5L},
      {"3.5", 3.5L, 3.5L},
      {"-0", -0.0L, 0.0L},
      {"-infinity", -Inf, Inf},
      {"default NaN", DefaultNaN, FromFields(0x7FFF, 0xC000000000000000ull)},
      {"NaN payload kept", FromFields(0xFFFF, 0xC000000000012345ull), QuietNaNWithPayload},
      {"signalling NaN stays signalling", SignallingNaN, FromFields(0x7FFF, 0x8000000000012345ull)},
      {"unnormal kept", FromFields(0xBFFF, 0x4000000000000000ull), Unnormal},
      {"negative subnormal", -SmallestSubnormal, SmallestSubnormal},
  };
  for (const auto &row : rows) {
    long double got = AbsoluteValue(row.x);
    EXPECT_TRUE(SameBits(got, row.expected)) << row.what << ": " << Show(got);
  }
}

// NaNs and unsupported patterns count as below zero whatever their sign bit says. Both zeros give
// +0, and even the smallest subnormal counts as positive.
TEST(SignAndAbsoluteValue, SgnGivesMinusOneForANaN) {
  const struct {
    const char *what;
    long double x, expected;
  } rows[] = {
      {"-7", -7, -1},
      {"7", 7, 1},
      {"+0", 0.0L, 0.0L},
      {"-0 gives +0", -0.0L, 0.0L},
      {"smallest subnormal", SmallestSubnormal, 1},
      {"-infinity", -Inf, -1},
      {"+infinity", Inf, 1},
      {"default NaN", DefaultNaN, -1},
      {"NaN with the sign bit clear", QuietNaNWithPayload, -1},
      {"unnormal", Unnormal, -1},
  };
  for (const auto &row : rows) {
    long double got = SignOf(row.x);
    EXPECT_TRUE(SameBits(got, row.expected)) << row.what << ": " << Show(got);
  }
}

}  // namespace
