// The numbers-and-string parsers on literal argument texts: the numbers, then
// the string last, the comma and parenthesis rules with their errors, the
// string slot's old value, the result and where the cursor ends.
#include "tests/unit/parseapi/argument_fixture.h"

namespace {

struct MixedCase {
  const char *text;
  int count;                  // numbers before the string: 2 or 3
  long double expected[3];    // Untouched where the storage must keep its value
  const char *string;         // null: the slot must keep its old string
  int32_t error;
  const char *cursorAt;       // null: at the line end
};

constexpr std::string_view OldText = "the old text, longer than any result";

class NumbersAndString : public ArgumentTest {
 protected:
  void Run(const MixedCase &c) {
    Load(c.text);
    long double v[3] = {Untouched, Untouched, Untouched};
    DynString s = DynStrFromView(OldText);
    DynString old = s;
    long double result = c.count == 2 ? Quorvelin_Parse2Numbers1String(&v[0], &v[1], &s)
                                      : Quorvelin_Parse3Numbers1String(&v[0], &v[1], &v[2], &s);
    EXPECT_EQ(result, 0) << c.text;
    for (int k = 0; k < c.count; k++) EXPECT_EQ(v[k], c.expected[k]) << "'" << c.text << "' number " << k + 1;
    if (c.string) {
      EXPECT_EQ(DynStrView(s), c.string) << c.text;
      EXPECT_EQ(DynStrLen(s), strlen(c.string)) << c.text;
    } else {
      EXPECT_EQ(s, old) << "'" << c.text << "' keeps its string";
      EXPECT_EQ(DynStrView(s), OldText) << c.text;
    }
    EXPECT_EQ(LastErrorCode, c.error) << "'" << c.text << "'";
    EXPECT_EQ(SourcePosition, c.cursorAt ? At(c.cursorAt) : LineEnd()) << "'" << c.text << "' cursor";
    DynStrFree(s);
  }
};

const long double U = Untouched;

TEST_F(NumbersAndString, TwoNumbersAndAString) {
  static const MixedCase cases[] = {
      {"(1, 2, \"abc\")", 2, {1, 2}, "abc", 0, nullptr},
      {"1, 2, \"a\" & \"b\"", 2, {1, 2}, "ab", 0, nullptr},
      {"1, 2, \"a\" & \"b\" : x", 2, {1, 2}, "ab", 0, " : x"},
      {"(1, 2, \"x\") & \"y\"", 2, {1, 2}, "x", 0, " & \"y\""},
      {"(1 + 1, Mod(7, 4), Str$(2 * 3))", 2, {2, 3}, " 6", 0, nullptr},
      {"(1, 2, \"\")", 2, {1, 2}, "", 0, nullptr},
      // a missing comma before the string: the string is not read
      {"(1, 2)", 2, {1, 2}, nullptr, 21, nullptr},
      {"(1, 2 \"abc\")", 2, {1, 2}, nullptr, 21, " \"abc\")"},
      {"1, 2", 2, {1, 2}, nullptr, 21, nullptr},
      // a missing comma between the numbers: nothing after it is read
      {"(1 2, \"abc\")", 2, {1, U}, nullptr, 21, " 2, "},
      {"(1)", 2, {1, U}, nullptr, 21, nullptr},
      // a missing ")" after "("
      {"(1, 2, \"abc\"", 2, {1, 2}, "abc", 20, nullptr},
      {"(1, 2, \"abc\", 4)", 2, {1, 2}, "abc", 20, ", 4)"},
  };
  for (const MixedCase &c : cases) Run(c);
}

TEST_F(NumbersAndString, ThreeNumbersAndAString) {
  static const MixedCase cases[] = {
      {"(1, 2, 3, \"abc\")", 3, {1, 2, 3}, "abc", 0, nullptr},
      {"4, 5, 6, \"d\" & 7", 3, {4, 5, 6}, "d7", 0, nullptr},
      {"(1, 2)", 3, {1, 2, U}, nullptr, 21, nullptr},
      {"(1, 2, 3)", 3, {1, 2, 3}, nullptr, 21, nullptr},
      {"(1, 2, 3, \"abc\"", 3, {1, 2, 3}, "abc", 20, nullptr},
  };
  for (const MixedCase &c : cases) Run(c);
}

TEST_F(NumbersAndString, AStringVariableGivesItsTextInANewString) {
  AddString("S", "from a variable");
  MixedCase c = {"(7, 8, s)", 2, {7, 8}, "from a variable", 0, nullptr};
  Run(c);
}

}  // namespace
