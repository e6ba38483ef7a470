// Text to number: decimal numbers with their 18-digit and exponent rules, and
// radix literals with their sign-extension rules.
#include "lib/numeric/numeric.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>

namespace {

// Compares the ten bytes that an x87 extended value fills. The padding after them, up to
// sizeof(long double), has no defined content and stays out. Unlike ==, this tells -0.0 from 0.0,
// which the rows expecting -0.0L depend on.
bool SameBits(long double a, long double b) {
  unsigned char x[10], y[10];
  memcpy(x, &a, 10);
  memcpy(y, &b, 10);
  return memcmp(x, y, 10) == 0;
}

struct Case {
  const char *text;
  long double expected;
};

void ExpectValues(const Case *cases, size_t count) {
  for (size_t i = 0; i < count; i++) {
    long double v = TextToNumber(cases[i].text);
    char shown[64];
    // 21 significant digits are enough to tell apart two neighbouring values with a 64-bit
    // significand, so a last-bit miss shows in the message.
    snprintf(shown, sizeof shown, "%.21Lg", v);
    EXPECT_TRUE(SameBits(v, cases[i].expected)) << "'" << cases[i].text << "' gave " << shown;
  }
}

// The argument must be a real array: a pointer would compile too, but give a wrong count.
#define EXPECT_VALUES(table) ExpectValues(table, sizeof(table) / sizeof(table[0]))

// At most 18 significant digits count: "12345678901234567891" keeps 123456789012345678 and takes
// its last two digits as zeros, while "123456789012345678.9" just loses the .9. A result too large
// becomes 2^127 with the sign of the text, even 1.1e4932, which the extended format could hold;
// one too small becomes a signed zero.
TEST(TextToNumber, Decimal) {
  static const Case cases[] = {
      {"12abc", 12},
      {"   12abc", 12},
      {"\t\r\n12", 12},
      {"-1.5e3", -1500},
      {"1d2", 100},
      {"1D-2", 0.01L},
      {".5", 0.5L},
      {"5.", 5},
      {"1.2.3", 1.2L},
      {"1,234", 1},
      {"1e", 1},
      {"1e+", 1},
      {"", 0},
      {"abc", 0},
      {"-", -0.0L},
      {"- 5", -0.0L},
      {"+5", 5},
      {"-x", -0.0L},
      {".", 0},
      {"0", 0},
      {"-0.000", -0.0L},
      {"0e5000", 0},
      {"12345678901234567891", 12345678901234567800.0L},
      {"123456789012345678.9", 123456789012345678.0L},
      {"0.000123", 0.000123L},
      {"000123.4500", 123.45L},
      {"2.675", 2.675L},
      {"3.14159", 3.14159L},
      {"1e5000", 0x1p127L},
      {"-1e5000", -0x1p127L},
      {"1.1e4932", 0x1p127L},
      {"1e-5000", 0},
      {"-1e-5000", -0.0L},
      {"1e-4931", 1e-4931L},
      {"1e99999", 0x1p127L},
      {"1.5e-10", 1.5e-10L},
      {"6.02214076E23", 6.02214076e23L},
      {"x5", 0},
      {" +.25E+1", 2.5L},
  };
  EXPECT_VALUES(cases);
}

// The digit count picks the width for the sign: four digits with the top bit set read as 16 bits,
// so FFFF is 65535 - 65536 = -1. A leading zero or one "&" behind gives 65535. Eight digits need
// "&&" to stay positive, as one "&" still gives -1.
TEST(TextToNumber, Radix) {
  static const Case cases[] = {
      {"&HFF", 255},
      {"&hff", 255},
      {"&HFFFF", -1},
      {"&HFFFF&", 65535},
      {"&H0FFFF", 65535},
      {"&HFFFF?", 65535},
      {"&HFFFF%", -1},
      {"&H8000", -32768},
      {"&H7FFF", 32767},
      {"&HFFFFFFFF", -1},
      {"&HFFFFFFFF&", -1},
      {"&HFFFFFFFF&&", 4294967295.0L},
      {"&H80000000", -2147483648.0L},
      {"&H100000000", 4294967296.0L},
      {"&HFFFFFFFFFFFFFFFF", -1},
      {"&HFFFFFFFFFFFFFFFF?", 0},
      {"&H7FFFFFFFFFFFFFFF??", 9223372036854775807.0L},
      {"&H1FFFFFFFFFFFFFFFF", 0},
      {"&H0FFFFFFFFFFFFFFFF", -1},
      {"&B101", 5},
      {"&O17", 15},
      {"&Q17", 15},
      {"&17", 15},
      {"&18", 1},
      {"&H", 0},
      {"&", 0},
      {"&Hxyz", 0},
      {"-&H10", -0.0L},
      {"  &H10", 16},
      {"&HfF", 255},
  };
  EXPECT_VALUES(cases);
}

TEST(TextToNumber, ReadsOnlyTheTextGiven) {
  // The ratio is cast to double before the comparison, so a tolerance of 1e-18 asks for a ratio
  // that rounds to exactly 1.0, not for equal bits.
  EXPECT_NEAR(static_cast<double>(TextToNumber("1e4931") / 1e4931L), 1.0, 1e-18) << "1e4931 within rounding";
  std::string padded = "42.5" + std::string(40000, ' ');
  EXPECT_EQ(TextToNumber(padded), 42.5L);
  std::string digits(100000, '9');
  EXPECT_TRUE(SameBits(TextToNumber(digits), 0x1p127L)) << "a digit run longer than the exponent range";
  // The "3" stands right behind the view, so a read one character too far would give 123.
  EXPECT_EQ(TextToNumber(std::string_view("123", 2)), 12) << "the view's length bounds the read";
  std::string zeros = "." + std::string(5000, '0') + "1";
  EXPECT_TRUE(SameBits(TextToNumber(zeros), 0.0L)) << "zeros after the point count without limit";
}

}  // namespace
