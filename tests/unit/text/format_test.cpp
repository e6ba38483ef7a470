#include "lib/text/text.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

struct MaskCase {
  long double x;
  const char *mask;
  const char *expected;
};

void ExpectMaskCases(const MaskCase *cases, size_t count) {
  for (size_t i = 0; i < count; i++) {
    const MaskCase &c = cases[i];
    EXPECT_EQ(MaskFormat(c.x, c.mask), c.expected) << "x = " << static_cast<double>(c.x) << ", mask '" << c.mask << "'";
  }
}

#define EXPECT_MASKS(table) ExpectMaskCases(table, sizeof(table) / sizeof(table[0]))

TEST(MaskFormat, DigitPositionsAndRounding) {
  static const MaskCase cases[] = {
      {1234.5678L, "#", "1235"},
      {1234.5678L, "#.##", "1234.57"},
      {0.5L, "#.##", "0.5"},
      {0, "#", "0"},
      {0, "#.##", "0."},
      {1.0L, "0.##", "1."},
      {1.2L, "0.0#", "1.2"},
      {10.1L, "#.#0", "10.10"},
      {5, "000", "005"},
      {5, "0##", "005"},
      {5, "#0#", "05"},
      {0.125L, "0.00", "0.12"},  // exact half after an even digit
      {0.375L, "0.00", "0.38"},
      {2.5L, "0", "2"},
      {3.5L, "0", "4"},
      {0.5L, "0", "0"},             // a half with no integer digit keeps
      {0.5000001L, "0", "1"},       // a carry into an empty integer part
      {0.125000001L, "0.00", "0.13"},  // a 5 with later digits rounds up
      {99.999L, "0.00", "100.00"},
      {0.999L, "#.##", "1."},  // trailing fraction zeros are dropped at # positions
      {123.456L, "0.0.0", "123.4.6"},
      {1e30L, "0", "1000000000000000000000000000000"},
  };
  EXPECT_MASKS(cases);
}

TEST(MaskFormat, Grouping) {
  static const MaskCase cases[] = {
      {1234.5678L, "#,##0.00", "1,234.57"},
      {-1234567.891L, "#,##0.00", "-1,234,567.89"},
      {1234567, "#,", "1,234,567"},
      {5, "0,000", "0,005"},
      {-5, "0,000", "-0,005"},
      {123, "#,##,#", "123"},
      {123456, "#,", "123,456"},
      {-123456, "#,", "-123,456"},
      {999.5L, "#,", "1,000"},
      {1234567.5L, "#,", "1,234,568"},  // halves go to even
      {1234566.5L, "#,", "1,234,566"},
      {2.5L, "#,", "2"},
      {0, "#,", "0"},
      {1234, "0,", "1,234"},
      {1234, "#\\,#", "123,4"},  // an escaped comma is a literal
  };
  EXPECT_MASKS(cases);
}

TEST(MaskFormat, SignsAndLiterals) {
  static const MaskCase cases[] = {
      {-5, "0000", "-0005"},
      {-5, "###", "-5"},
      {-5, "$#", "$-5"},
      {-5, "(0)", "(-5)"},
      {5, "+0", "+5"},
      {-5, "+0", "+-5"},
      {-0.001L, "0.00", "-0.00"},  // keeps its sign: R is not the single digit 0
      {-0.001L, "0", "0"},
      {-0.0L, "0.00", "0.00"},
      {5, "\\a\\b0", "ab5"},
      {5, "\\a0", "a5"},
      {12345, "#\\x#", "1234x5"},
      {5, "zero0", "5"},
      {5, "x0", "5"},
      {5, "0\"abc", "5abc"},     // an unclosed quote runs to the end
      {5, "0\\", "5"},           // a final backslash is dropped
      {5, "0*", "5*"},           // a final * is a literal
      {5, "\"#0;\"0", "#0;5"},   // quoted mask characters are literals
      {5, "0 %", "5 "},          // % not after a digit position is dropped
      {0.256L, "0.0%", "25.6%"},
      {0, "0.00%", "0.00%"},
      {-0.5L, "0%", "-50%"},
      {5, "-()$ 0", "-()$ 5"},
  };
  EXPECT_MASKS(cases);
}

TEST(MaskFormat, Exponents) {
  static const MaskCase cases[] = {
      {1234.5678L, "0.00E+00", "1.23E+03"},
      {1234.5678L, "0.00E-00", "1.23E03"},
      {1234.5678L, "0.00e+00", "1.23e+03"},
      {0.00012345L, "0.00E+00", "1.23E-04"},
      {0.00012345L, "0.00E-00", "1.23E-04"},
      {1234.5678L, "##0.0E+0", "123.5E+1"},
      {0.00012345L, "##0.0E+0", "123.4E-6"},
      {1234.5678L, ".00E+00", ".12E+04"},
      {9.99L, "0.0E+0", "1.0E+1"},
      {0.99999L, "0.0E+0", "1.0E+0"},
      {0, "0.00E+00", "0.00E+00"},
      {1234.5678L, "0.00E+##", "1.23E+3"},
      {1234.5678L, "0E", "1235E"},
      {1234.5678L, "0E0", "123E5"},    // E without a sign is a literal
      {1234.5678L, "E+0", "+1235"},    // E before any digit position is dropped
      {1234.5678L, "0E+", "1235E"},    // no exponent digit: the sign is lost
      {-1e300L, "0.00E+00", "-1.00E+300"},  // the leftmost exponent position takes the rest
      {1e-300L, "0.0E+0", "1.0E-300"},
      {-1234.5678L, "0.0E+0", "-1.2E+3"},
      {1234.5678L, "0.0E+0E", "1.2E+3"},   // a second E is dropped
      {1234.5678L, "0.0E+ 00", "1.2E +03"},
      {2.5L, "0E+0", "2E+0"},              // an exact half goes to even
  };
  EXPECT_MASKS(cases);
}

TEST(MaskFormat, Fills) {
  static const MaskCase cases[] = {
      {123, "*x#####", "xxxx123"},
      {123, "**#####", "****123"},
      {5, "*0#,###", "000,005"},
      {5, "*x#,###", "xxxxx5"},
      {-5, "*x####", "xxxx-5"},
      {1.5L, "*x##.##", "xxx1.5x"},
      {1234567, "*x#", "1234567"},
      {12, "*-###", "---12"},
  };
  EXPECT_MASKS(cases);
}

TEST(MaskFormat, Sections) {
  static const MaskCase cases[] = {
      {5, "0;(0);-", "5"},
      {-5, "0;(0);-", "(5)"},
      {0, "0;(0);-", "-"},
      {-0.0L, "0;(0);-", "-"},
      {-5, "0;", "-5"},
      {-5, "0;;-", "-5"},   // an empty second section
      {5, ";0", "5"},       // an empty first section
      {-5, ";", "-5"},
      {0, "0;(0);", "0"},
      {0, "0;(0);\"zero\"", "zero"},
      {0, "0;(0);zero", ""},         // the letters are dropped
      {0, "0;(0);-;\"never\"", "-"},  // a fourth section is ignored
      {5, "\"a;b\"0", "a;b5"},
      {5, "\\;0", ";5"},
      {5, "", "5"},
      {-0.5L, "", "-.5"},
      {1.0L / 3, "", ".333333333333333"},
      {1e15L, ";", "1E+15"},
  };
  EXPECT_MASKS(cases);
}

// Digit positions only after the point: the integer digits and the sign are
// written before the point instead of being lost.
TEST(MaskFormat, FractionOnlySections) {
  static const MaskCase cases[] = {
      {12.5L, ".##", "12.5"},
      {-12.5L, ".##", "-12.5"},
      {0.5L, ".##", ".5"},
      {-0.5L, ".##", "-.5"},
      {0.25L, ".#", ".2"},
      {1234.5L, "$.00", "$1234.50"},
      {-1234.5678L, ".00E+00", "-.12E+04"},
  };
  EXPECT_MASKS(cases);
}

TEST(MaskFormat, SpecialValues) {
  const long double inf = std::numeric_limits<long double>::infinity();
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  EXPECT_EQ(MaskFormat(nan, "0;(0);\"z\""), "z") << "a NaN reads as zero";
  EXPECT_EQ(MaskFormat(-nan, "0.0"), "0.0");
  EXPECT_EQ(MaskFormat(inf, "0.0E+0"), "1.0E+999");
  EXPECT_EQ(MaskFormat(-inf, "0.0E+0"), "-1.0E+999");
  std::string full = MaskFormat(inf, "0");
  EXPECT_EQ(full, std::string(18, '9') + std::string(981, '0')) << "999 integer digits";
  EXPECT_EQ(MaskFormat(-inf, ""), "-9.99999999999999E+998");
}

// Texts far beyond any fixed working buffer follow the same rules.
TEST(MaskFormat, LongMasksAndNumbers) {
  EXPECT_EQ(MaskFormat(1.0L / 3, "0." + std::string(100, '0')),
            "0.333333333333333333" + std::string(82, '0'));
  EXPECT_EQ(MaskFormat(1.0L / 3, "0." + std::string(100, '#')), "0.333333333333333333");
  EXPECT_EQ(MaskFormat(5, "\"" + std::string(6000, 'a') + "\"0"), std::string(6000, 'a') + "5");
  EXPECT_EQ(MaskFormat(5, std::string(7000, '0')), std::string(6999, '0') + "5");
  EXPECT_EQ(MaskFormat(1e300L, "#"), "1" + std::string(300, '0'));
  std::string grouped = MaskFormat(1e300L, "#,");
  EXPECT_EQ(grouped.size(), 301u + 100u);
  EXPECT_EQ(grouped.substr(0, 9), "1,000,000");
  EXPECT_EQ(MaskFormat(1e4000L, "0.0E+0"), "1.0E+4000");
  EXPECT_EQ(MaskFormat(1e-4000L, "0." + std::string(4010, '#')), "0." + std::string(3999, '0') + "1");
}

}  // namespace
