// The Format$ keyword: digit-count masks, picture masks with their sections,
// and how the handler reads its number and mask.
#include "tests/unit/text/text_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A mask that is a plain number sets how many digits are shown: 123456 with "3" gives 1.23E+5. The
// mask "-2" is taken as a picture instead, where the minus is a literal and no digit position
// exists, so just "-" remains.
TEST(FormatText, DigitCountsAndPictures) {
  struct Case {
    long double x;
    const char *mask, *want;
  } cases[] = {
      {1.0L / 3, "5", ".33333"},     {2, "&H10", "2"},          {1.0L / 3, "0.5", ".333333333333333333"},
      {5, "", "5"},                  {-0.001L, "0.00", "-0.00"}, {1.5L, "*x##.##", "xxx1.5x"},
      {5, "0;(0);-", "5"},           {-5, "0;(0);-", "(5)"},     {0, "0;(0);-", "-"},
      {5, "x0", "5"},                {1234.5678L, "#,##0.00", "1,234.57"}, {5, " 3", "5"},
      {123456, "-2", "-"},        {123456, "3", "1.23E+5"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(FormatText(c.x, c.mask), c.want) << static_cast<double>(c.x) << " with '" << c.mask << "'";
  // An empty mask means the ordinary number text with 15 digits.
  EXPECT_EQ(FormatText(1.0L / 3, ""), NumberToText(1.0L / 3, 15, false));
}

TEST(FormatText, LongPicturesGrowTheirBuffers) {
  std::string mask = "0." + std::string(200, '0');
  std::string out = FormatText(0.5L, mask);
  ASSERT_EQ(out.size(), 202u);
  // Together with the size check, this pins all 202 characters: "0.5" and then 199 zeros.
  EXPECT_EQ(out.substr(0, 3), "0.5");
  EXPECT_EQ(out.find_first_not_of('0', 3), std::string::npos);
  // Unused # positions give no characters, so 6001 positions still produce one digit.
  std::string wide = FormatText(7, std::string(6000, '#') + "0");
  EXPECT_EQ(wide, "7");
  std::string literals = FormatText(7, "0" + std::string(6000, '-'));
  EXPECT_EQ(literals, "7" + std::string(6000, '-'));
}

using FormatKeyword = TextKeywordTest;

TEST_F(FormatKeyword, ReadsNumberAndMask) {
  AddNumber("X", 1.5L);
  AddString("M$", "*x##.##");
  struct Case {
    const char *args, *want;
    int32_t error;
  } cases[] = {
      {"(X, M$)", "xxx1.5x", 0},
      {R"((-0.001, "0.00"))", "-0.00", 0},
      {R"((X * 2, "0.0"))", "3.0", 0},
      {"(1/3)", ".333333333333333", 0},
      {R"((2, "5" + "0"))", "2", 0},
      {R"(1.5, "0")", "", 19},
      {R"((1.5, "0")", "", 20},
  };
  // Errors 19 and 20 stand for the missing opening and closing parenthesis; both must give an
  // empty text, even though number and mask were readable.
  for (const Case &c : cases) {
    EXPECT_EQ(Text(FormatDollar, c.args), c.want) << c.args;
    EXPECT_EQ(LastErrorCode, c.error) << c.args;
  }
}

}  // namespace
