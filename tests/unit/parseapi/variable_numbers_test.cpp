// The variable-count parsers: the count of positions, the minimum and maximum
// errors, null destinations, empty lists, and the evaluator switch they borrow.
#include "tests/unit/parseapi/argument_fixture.h"

namespace {

// Runs the parsers that take a minimum and maximum count of numbers, and checks the returned
// count, the destinations, LastErrorCode and the cursor. Destinations are filled with Untouched
// before the checked calls, so a skipped one can be told from a written one. Run does this for the
// tables of Quorvelin_ParseXNumbers; the string variant reuses the storage but has its own Call
// and loop.
struct RangeCase {
  const char *text;
  int32_t minimum, maximum;
  long double count;
  long double expected[11];  // destinations 1 to 11; those left out (0) must stay untouched
  int32_t error;
  const char *cursorAt;      // null: at the line end
};

const long double U = Untouched;

class VariableNumbers : public ArgumentTest {
 protected:
  long double v[15];
  // The array has no initial values, so this must run before any check that a destination was left
  // alone.
  void Clear() {
    for (long double &x : v) x = Untouched;
  }
  // nullFrom counts from 1: 4 passes three real destinations and null for 4 to 10, and the default
  // 11 passes no null.
  long double Call(int32_t minimum, int32_t maximum, int nullFrom = 11) {
    long double *p[10];
    for (int i = 0; i < 10; i++) p[i] = i + 1 >= nullFrom ? nullptr : &v[i];
    return Quorvelin_ParseXNumbers(minimum, maximum, p[0], p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9]);
  }
  void Run(const RangeCase &c, int nullFrom = 11) {
    Load(c.text);
    Clear();
    long double count = Call(c.minimum, c.maximum, nullFrom);
    std::string name = std::string("'") + c.text + "' min " + std::to_string(c.minimum) + " max " +
                       std::to_string(c.maximum);
    EXPECT_EQ(count, c.count) << name;
    // A 0 in the table stands for Untouched, so a parsed 0 cannot be expected here. The eleventh
    // element is never handed to the parser and shows a write past the tenth.
    for (int k = 0; k < 11; k++) EXPECT_EQ(v[k], c.expected[k] == 0 ? Untouched : c.expected[k]) << name << " destination " << k + 1;
    EXPECT_EQ(LastErrorCode, c.error) << name;
    EXPECT_EQ(SourcePosition, c.cursorAt ? At(c.cursorAt) : LineEnd()) << name << " cursor";
  }
};

TEST_F(VariableNumbers, Counts) {
  // Errors 21, 31 and 77 return a count of 0, while error 20 keeps the count: "(1, 2" still
  // returns 2. An empty position between commas counts but leaves its destination alone, so "(1, ,
  // 3)" returns 3. Ten destinations cap the list even when the maximum is 25, and the eleventh
  // number stays unread. The opening parenthesis is taken as the list's own, so "(1 + 2) * 3, 4"
  // yields one number, 3, and stops before the multiplication.
  static const RangeCase cases[] = {
      {"(1, 2, 3)", 1, 10, 3, {1, 2, 3, U}, 0, nullptr},
      {"1, 2, 3", 0, 3, 3, {1, 2, 3, U}, 0, nullptr},
      {"()", 0, 10, 0, {U}, 0, nullptr},
      {"", 0, 10, 0, {U}, 0, nullptr},
      {", 2", 0, 10, 0, {U}, 0, ", 2"},
      {"(, 2)", 0, 10, 0, {U}, 20, ", 2)"},
      {": 5", 0, 10, 0, {U}, 0, ": 5"},
      {"", 1, 10, 0, {U}, 31, nullptr},
      {"()", 1, 10, 0, {U}, 21, ")"},
      {"(, 2)", 1, 10, 0, {U}, 21, ", 2)"},
      {": 5", 1, 10, 0, {U}, 21, ": 5"},
      {"()", 2, 10, 0, {U}, 21, ")"},
      {"(1)", 2, 10, 0, {1, U}, 21, ")"},
      {"(1, , 3)", 1, 10, 3, {1, U, 3, U}, 0, nullptr},
      {"1, 2, 3, 4", 1, 3, 0, {1, 2, 3, 4, U}, 77, nullptr},
      {"(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)", 1, 10, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, U}, 20, ", 11)"},
      {"(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11)", 1, 25, 10, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, U}, 20, ", 11)"},
      {"1, 2", 11, 20, 0, {1, 2, U}, 21, nullptr},
      {"1", 0, -1, 0, {1, U}, 77, nullptr},
      {"", 0, -1, 0, {U}, 0, nullptr},
      {"(1 + 2) * 3, 4", 0, 10, 1, {3, U}, 0, " * 3"},
      {"(1, 2", 1, 10, 2, {1, 2, U}, 20, nullptr},
      {"(Mod(7, 4), 2 * 3)", 2, 2, 2, {3, 6, U}, 0, nullptr},
      {"-5, -6", -3, 2, 2, {-5, -6, U}, 0, nullptr},
  };
  for (const RangeCase &c : cases) Run(c);
}

TEST_F(VariableNumbers, NullDestinationsCountWithoutReading) {
  // The fourth position exceeds the maximum either way, but with a null destination the cursor
  // stops before 4 instead of after it.
  Run({"1, 2, 3, 4", 1, 3, 0, {1, 2, 3, U}, 77, " 4"}, 4);
  // The first null position ends the work: it counts as the third, and neither its expression nor
  // the 5 behind it is read.
  Run({"1, 2, 3 * 4, 5", 1, 10, 3, {1, 2, U}, 0, " 3 *"}, 3);
}

TEST_F(VariableNumbers, EmptyAtomSwitchIsPutBack) {
  // Both values are tried, since a parser that simply reset the switch to 0 would pass with 0
  // alone.
  for (int32_t outer : {0, 1}) {
    Load("(5)");
    EmptyAtomIsError = outer;
    Clear();
    EXPECT_EQ(Call(1, 10), 1);
    EXPECT_EQ(EmptyAtomIsError, outer) << "set to " << outer << " before the call";
    EXPECT_EQ(LastErrorCode, 0);
  }
  Load("(, 5)");
  EmptyAtomIsError = 1;
  Clear();
  EXPECT_EQ(Call(0, 10), 0) << "a minimum of 0 leaves the switch alone";
  EXPECT_EQ(EmptyAtomIsError, 1);
}

TEST_F(VariableNumbers, FifteenNumbers) {
  Load("(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16)");
  Clear();
  // The maximum of 20 exceeds the fifteen destinations, so the sixteenth number stays unread and
  // the list ends in error 20.
  long double count = Quorvelin_ParseXNumbersExt(1, 20, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                                                 &v[8], &v[9], &v[10], &v[11], &v[12], &v[13], &v[14]);
  EXPECT_EQ(count, 15);
  for (int k = 0; k < 15; k++) EXPECT_EQ(v[k], k + 1) << "destination " << k + 1;
  EXPECT_EQ(LastErrorCode, 20);
  EXPECT_EQ(SourcePosition, At(", 16"));
  Load("");
  EXPECT_EQ(Quorvelin_ParseXNumbersExt(0, 15, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9],
                                       &v[10], &v[11], &v[12], &v[13], &v[14]),
            0);
  EXPECT_EQ(LastErrorCode, 0);
}

class StringAndNumbers : public VariableNumbers {
 protected:
  DynString text = nullptr;
  void TearDown() override {
    DynStrFree(text);
    VariableNumbers::TearDown();
  }
  // This hides the base Call, which is not virtual, so the inherited Run would still call the
  // parser without a string. Only three destinations are real; a fourth number meets a null.
  long double Call(int32_t minimum, int32_t maximum) {
    return Quorvelin_Parse1StringXNumbers(minimum, maximum, &text, &v[0], &v[1], &v[2], nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
  }
};

TEST_F(StringAndNumbers, Counts) {
  struct Case {
    const char *source;
    int32_t minimum, maximum;
    long double count;
    const char *text;
    long double first, second;
    int32_t error;
    const char *cursorAt;
  };
  // The count and both limits cover the numbers alone, not the string: "a" + "b", 7, 8, 9 returns
  // 3. The text is delivered even when the numbers then fail. The comma after the string is
  // consumed before the minimum is checked, which is why "ab", , 2 stops at the second comma.
  static const Case cases[] = {
      {"(\"ab\", 1, 2)", 1, 3, 2, "ab", 1, 2, 0, nullptr},
      {"\"ab\", 1", 0, 3, 1, "ab", 1, U, 0, nullptr},
      {"\"a\" + \"b\", 7, 8, 9", 1, 3, 3, "ab", 7, 8, 0, nullptr},
      {"\"ab\"", 1, 3, 0, "ab", U, U, 21, nullptr},
      {"\"ab\",", 1, 3, 0, "ab", U, U, 21, nullptr},
      {"(\"ab\", )", 1, 3, 0, "ab", U, U, 21, " )"},
      {"\"ab\", , 2", 1, 3, 0, "ab", U, U, 21, " , 2"},
      {"\"ab\", 1, 2, 3, 4", 1, 3, 0, "ab", 1, 2, 77, " 4"},
      {"(\"ab\", 1, 2", 1, 3, 2, "ab", 1, 2, 20, nullptr},
  };
  for (const Case &c : cases) {
    Load(c.source);
    Clear();
    EXPECT_EQ(Call(c.minimum, c.maximum), c.count) << c.source;
    EXPECT_EQ(std::string(DynStrView(text)), c.text) << c.source;
    EXPECT_EQ(v[0], c.first) << c.source;
    EXPECT_EQ(v[1], c.second) << c.source;
    EXPECT_EQ(LastErrorCode, c.error) << c.source;
    EXPECT_EQ(SourcePosition, c.cursorAt ? At(c.cursorAt) : LineEnd()) << c.source << " cursor";
  }
}

}  // namespace
