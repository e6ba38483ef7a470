/*
 * Checks how long double values become decimal text, both as finished text and as the raw digits
 * with a decimal point position. Tables of values go through one helper that compares three ways
 * of getting the same text: with the leading blank, without it, and written into a caller's
 * buffer. The digit tests compare the digit string, point and sign directly, which shows rounding
 * before any layout is applied. The expected values need the 80-bit x87 long double: its range
 * gives the 4932 exponents, and one test builds such values byte by byte.
 */
#include "lib/text/text.h"

#include <gtest/gtest.h>

#include <float.h>
#include <string.h>

#include <limits>
#include <string>

namespace {

// A value that is not negative has a blank where a negative one has its minus sign. The literals
// need the L suffix, since a double could not supply 18 correct digits.
struct TextCase {
  long double x;
  int32_t digits;
  const char *expected;  // with the leading blank, as Str$ writes it
};

// Str$(x, digits) and TStr$(x, digits).
void ExpectTexts(const TextCase *cases, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const TextCase &c = cases[i];
    std::string name = "x = " + std::to_string(static_cast<double>(c.x)) + ", digits " + std::to_string(c.digits);
    EXPECT_EQ(NumberToText(c.x, c.digits, true), c.expected) << name;
    // Only a blank is cut off, so "-1" is expected unchanged in both forms.
    std::string trimmed = c.expected[0] == ' ' ? c.expected + 1 : c.expected;
    EXPECT_EQ(NumberToText(c.x, c.digits, false), trimmed) << name << " without the blank";
    char buffer[NumberTextCapacity];
    // The length leaves out the closing NUL, which is checked separately. The longest text in
    // these tables has 26 characters, so the buffer needs at least 27 bytes.
    uint32_t length = NumberToTextChars(c.x, c.digits, true, buffer);
    EXPECT_EQ(std::string(buffer, length), c.expected) << name << " into a buffer";
    EXPECT_EQ(buffer[length], 0) << name;
  }
}

// The argument must be a real array; with a pointer the sizeof division would give a wrong row
// count.
#define EXPECT_TEXTS(table) ExpectTexts(table, sizeof(table) / sizeof(table[0]))

// The plain form is kept while the digits fit in the count. 999999999999999 has 15 digits and
// stays plain, while 1E+15 would need 16. Below one, the places after the point count: 1E-15 fits
// in 15 places and 1E-16 does not.
TEST(NumberToText, FifteenDigits) {
  static const TextCase cases[] = {
      {0, 15, " 0"},
      {5, 15, " 5"},
      {-1, 15, "-1"},
      {123.456L, 15, " 123.456"},
      {0.1L, 15, " .1"},
      {-0.5L, 15, "-.5"},
      {0.05L, 15, " .05"},
      {1.0L / 3, 15, " .333333333333333"},
      {2.0L / 3, 15, " .666666666666667"},
      {999999999999999.0L, 15, " 999999999999999"},
      {1e15L, 15, " 1E+15"},
      {1.5e20L, 15, " 1.5E+20"},
      {-2.5e-20L, 15, "-2.5E-20"},
      {1e-15L, 15, " .000000000000001"},
      {1e-16L, 15, " 1E-16"},
      {0x1p60L, 15, " 1.15292150460685E+18"},
      {123456789012345.6L, 15, " 123456789012346"},
      {12345678901234.56L, 15, " 12345678901234.6"},
      {LDBL_MAX, 15, " 1.18973149535723E+4932"},
      {-LDBL_MIN, 15, "-3.36210314311209E-4932"},
  };
  EXPECT_TEXTS(cases);
}

// Rounding looks at one digit: a 5 goes up after an odd digit and is dropped after an even one. So
// 9.95 to two digits is 99 then 5, which carries to 10. 99.5 carries to 100, which no longer fits
// two digits and becomes 1E+2. Counts outside 1 to 18 act as 18.
TEST(NumberToText, DigitCounts) {
  static const TextCase cases[] = {
      {2.0L / 3, 18, " .666666666666666667"},
      {2.0L / 3, 0, " .666666666666666667"},  // 0 means 18
      {2.0L / 3, -1, " .666666666666666667"},
      {2.0L / 3, 19, " .666666666666666667"},
      {2.0L / 3, INT32_MIN, " .666666666666666667"},
      {2.0L / 3, 17, " .66666666666666667"},
      {2.0L / 3, 1, " .7"},
      {123.456L, 3, " 123"},
      {999999999999999.0L, 3, " 1E+15"},
      {0.000123L, 3, " 1.23E-4"},
      {0.125L, 2, " .12"},    // 5 after an even digit
      {0.375L, 2, " .38"},    // 5 after an odd digit
      {0.6251L, 2, " .62"},   // only the next digit is looked at
      {2.5L, 1, " 2"},
      {3.5L, 1, " 4"},
      {9.95L, 2, " 10"},
      {99.5L, 2, " 1E+2"},
      {12.5L, 1, " 1E+1"},
      {1e18L, 18, " 1E+18"},
      {1e17L, 18, " 100000000000000000"},
      {0.00001L, 4, " 1E-5"},
      {0.0001L, 4, " .0001"},
      {-LDBL_MIN, 18, "-3.36210314311209351E-4932"},  // the longest text
  };
  EXPECT_TEXTS(cases);
}

// Zeros, denormals and NaNs lose their sign and give " 0". Infinity is written as as many nines as
// digits were asked for, with exponent 998, and keeps its sign.
TEST(NumberToText, SpecialValues) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  // A quarter of the smallest normal value, so it is a denormal that is not zero.
  static const long double denormal = LDBL_MIN / 4;
  const TextCase cases[] = {
      {-0.0L, 15, " 0"},
      {denormal, 15, " 0"},
      {-denormal, 15, " 0"},
      {nan, 15, " 0"},
      {-nan, 15, " 0"},
      {inf, 15, " 9.99999999999999E+998"},
      {-inf, 15, "-9.99999999999999E+998"},
      {inf, 18, " 9.99999999999999999E+998"},
      {inf, 1, " 9E+998"},
  };
  EXPECT_TEXTS(cases);
}

// The value reads as 0.digits times ten to the power point: 1234.5 has the digits 12345 and point
// 4, and 0.1 has point 0. Zero is given point 1.
struct DigitsCase {
  long double x;
  int32_t count;
  const char *digits;
  int32_t point;
  bool negative;
};

// A carry out of the first digit must also move the point: 999999999999999999.5 rounds to a 1 with
// zeros, and point goes from 18 to 19. The same happens with 99.5 at two digits, which gives "10"
// and point 3.
TEST(DecimalDigits, ExactEighteenDigits) {
  static const DigitsCase cases[] = {
      {0.1L, 18, "100000000000000000", 0, false},
      {2.0L / 3, 18, "666666666666666667", 0, false},
      {-1234.5L, 18, "123450000000000000", 4, true},
      {0x1p64L, 18, "184467440737095516", 20, false},
      {LDBL_MAX, 18, "118973149535723177", 4933, false},
      {LDBL_MIN, 18, "336210314311209351", -4931, false},
      // Exact halves at the 19th digit go to even.
      {1000000000000000005.0L, 18, "100000000000000000", 19, false},
      {1000000000000000015.0L, 18, "100000000000000002", 19, false},
      {1000000000000000025.0L, 18, "100000000000000002", 19, false},
      {1000000000000000026.0L, 18, "100000000000000003", 19, false},
      {999999999999999998.5L, 18, "999999999999999998", 18, false},
      {999999999999999999.5L, 18, "100000000000000000", 19, false},  // carry to a new digit
      {0.999999999999999999999L, 18, "100000000000000000", 1, false},
      {99.5L, 2, "10", 3, false},
      {0.125L, 2, "12", 0, false},
      {0, 5, "00000", 1, false},
      {-0.0L, 3, "000", 1, false},
      {-std::numeric_limits<long double>::infinity(), 4, "9999", 999, true},
  };
  for (const DigitsCase &c : cases) {
    DecimalDigitString d = DecimalDigits(c.x, c.count);
    std::string name = std::string("expecting ") + c.digits;
    EXPECT_STREQ(d.digits, c.digits) << name;
    EXPECT_EQ(d.count, c.count) << name;
    EXPECT_EQ(d.point, c.point) << name;
    EXPECT_EQ(d.negative, c.negative) << name;
  }
}

// Encodings that arithmetic never makes: an unnormal (no integer bit) and a
// pseudo-infinity read as zero; a NaN whose top word is that of an infinity
// is written as one.
TEST(DecimalDigits, OddEncodings) {
  // Lays out an x87 value by hand: eight bytes of significand, then two bytes of sign and
  // exponent, with the padding left zero. Copying bytes is needed because arithmetic cannot
  // produce these patterns.
  auto make = [](uint64_t significand, uint16_t signExponent) {
    unsigned char bytes[sizeof(long double)] = {};
    memcpy(bytes, &significand, 8);
    memcpy(bytes + 8, &signExponent, 2);
    long double x;
    memcpy(&x, bytes, sizeof x);
    return x;
  };
  EXPECT_EQ(NumberToText(make(0x4000000000000000ull, 0x3FFF), 15, true), " 0") << "unnormal";
  EXPECT_EQ(NumberToText(make(0, 0x7FFF), 15, true), " 0") << "pseudo-infinity";
  EXPECT_EQ(NumberToText(make(0x8000000000000001ull, 0xFFFF), 15, true), "-9.99999999999999E+998")
      << "top word 0x8000";
  // The control case: the integer bit with exponent 0x3FFF is 1, which shows that make puts the
  // bytes where they belong.
  EXPECT_EQ(NumberToText(make(0x8000000000000000ull, 0x3FFF), 15, true), " 1") << "one";
}

}  // namespace
