// Str$ and TStr$ as keyword handlers: their parentheses, the optional digit
// count (rounded to even), and the empty text after an error.
#include "tests/unit/parseapi/argument_fixture.h"

namespace {

struct Case {
  const char *arguments;
  const char *str;   // Str$; TStr$ is the same without the leading blank
  int32_t error;
};

class StrKeywords : public ArgumentTest {};

TEST_F(StrKeywords, Texts) {
  static const Case cases[] = {
      {"(5)", " 5", 0},
      {"(-1)", "-1", 0},
      {"(0.1)", " .1", 0},
      {"(2 / 3)", " .666666666666667", 0},
      {"(2 / 3, 18)", " .666666666666666667", 0},
      {"(2 / 3, 0)", " .666666666666666667", 0},
      {"(123.456, 3)", " 123", 0},
      {"(0.125, 2.5)", " .12", 0},
      {"(0.000123, 3)", " 1.23E-4", 0},
      {"(10 ^ 15)", " 1E+15", 0},
      {"( 5 , )", " 5", 0},
      {"(10 ^ 5000)", " 9.99999999999999E+998", 0},
      {"(-(10 ^ 5000))", "-9.99999999999999E+998", 0},
      {"5", "", 19},
      {"(5", "", 20},
      {"(5, 2, 1)", "", 20},
  };
  for (const Case &c : cases) {
    for (bool keepBlank : {true, false}) {
      Load(c.arguments);
      DynString text = keepBlank ? StrDollar() : TStrDollar();
      std::string expected = c.str;
      if (!keepBlank && !expected.empty() && expected[0] == ' ') expected.erase(0, 1);
      EXPECT_EQ(std::string(DynStrView(text)), expected) << (keepBlank ? "Str$" : "TStr$") << c.arguments;
      EXPECT_EQ(LastErrorCode, c.error) << c.arguments;
      DynStrFree(text);
    }
  }
}

TEST_F(StrKeywords, InAStringExpression) {
  Load("Str$(5) + \"x\"");
  DynString text = nullptr;
  Quorvelin_ParseStr(&text);
  EXPECT_EQ(std::string(DynStrView(text)), " 5x");
  EXPECT_EQ(SourcePosition, LineEnd());
  DynStrFree(text);
}

}  // namespace
