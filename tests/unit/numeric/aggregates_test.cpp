// The aggregates and choices on argument texts: the tie rules on zeros of
// both signs, where each leaves the cursor, their errors, and IIf's skip of
// the argument it does not give, with and without parentheses.
#include "tests/unit/parseapi/argument_fixture.h"

#include <math.h>

#include <limits>

namespace {

using Handler = ExtendedValue (*)();

// Handlers run straight on a loaded text instead of through a parsed statement, so one call shows
// the value, the error code and the cursor together.
class Aggregates : public ArgumentTest {
 protected:
  void SetUp() override {
    ArgumentTest::SetUp();
    KeywordRegister("Max", 241, 20, AsKeywordHandler(Max), 0, 1, "", "");
    // The nested rows, such as "(1, IIf(0, 1 / 0, 7), nosuch(1, (2)))", reach the inner IIf as a
    // keyword inside an argument, so it needs a row of its own here.
    KeywordRegister("IIf", 106, 20, AsKeywordHandler(IIf), 0, 1, "", "");
    // The texts name these two as z and nan, which brings an exact negative zero and a NaN into an
    // argument without computing them there.
    AddNumber("Z", -0.0L);
    AddNumber("NAN", std::numeric_limits<long double>::quiet_NaN());
  }
  // The handler on the text behind its keyword.
  long double Call(Handler handler, const char *text) {
    Load(text);
    return handler();
  }
};

// signbit is needed because -0 == 0 holds, so EXPECT_EQ could not tell which of two equal zeros
// was kept. In looks for its first argument among the rest and counts from 1: in "(z, 1, 0)" the
// match is the second candidate.
TEST_F(Aggregates, TiesOnZerosOfBothSigns) {
  EXPECT_TRUE(signbit(Call(Max, "(0, z)"))) << "Max keeps the later of equal values";
  EXPECT_FALSE(signbit(Call(Max, "(z, 0)")));
  EXPECT_FALSE(signbit(Call(Min, "(0, z)"))) << "Min keeps the earlier one";
  EXPECT_TRUE(signbit(Call(Min, "(z, 0)")));
  EXPECT_EQ(Call(IsFalse, "(z)"), -1) << "a negative zero is zero";
  EXPECT_EQ(Call(IsTrue, "z"), 0);
  EXPECT_EQ(Call(All, "1, z"), 0);
  EXPECT_EQ(Call(Some, "z, z"), 0);
  EXPECT_EQ(Call(In, "(z, 1, 0)"), 2) << "equality is exact and -0 = 0";
  EXPECT_EQ(Call(IIf, "(z, 1, 2)"), 2);
  EXPECT_EQ(LastErrorCode, 0);
}

// A NaN equals nothing, itself included, so In finds no match, and Max passes over it to reach 2.
// IsTrue still gives -1, since a NaN is not equal to zero either.
TEST_F(Aggregates, NaNsCompareAsNothing) {
  EXPECT_EQ(Call(In, "(nan, nan, 1)"), 0);
  EXPECT_EQ(Call(Max, "(1, nan, 2)"), 2);
  EXPECT_EQ(Call(Choose, "(nan, 1, 2)"), 0);
  EXPECT_EQ(Call(IsTrue, "(nan)"), -1);
  EXPECT_EQ(LastErrorCode, 0);
}

// The IIf rows put 1 / 0 or the unknown nosuch into the argument that is not given, so evaluating
// it would raise an error. Without parentheses the skip has to find its own end: at " : x", or at
// a ")" that nothing in the argument opened, as in "1, 2, (3, 4)) + 5".
TEST_F(Aggregates, ValuesCursorsAndErrors) {
  struct Row {
    const char *name;
    Handler handler;
    const char *text;
    long double value;  // checked only when no error is expected
    int32_t error;
    const char *cursorAt;  // null: the line end
  } rows[] = {
      {"Max", Max, "(1, 2) + 3", 2, 0, " + 3"},
      {"Max", Max, "1, 2", 0, 19, nullptr},
      {"Max", Max, "(1, 2", 0, 20, nullptr},
      {"Max", Max, "(1 2)", 0, 20, nullptr},
      {"Sum", Sum, "(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12)", 78, 0, nullptr},
      {"Sum", Sum, "(1,\r\n 2)", 0, 31, nullptr},
      {"In", In, "2, 1", 0, 19, nullptr},
      {"Choose", Choose, "(1 10)", 0, 21, nullptr},
      {"Choose", Choose, "(1, 10", 0, 20, nullptr},
      {"Choose", Choose, "2, 10", 0, 19, nullptr},
      {"Choose", Choose, "(3, 1, 2, 3) * 2", 3, 0, " * 2"},
      {"IIf", IIf, "(1 2, 3)", 0, 21, nullptr},
      {"IIf", IIf, "(1, 2 3)", 0, 21, nullptr},
      {"IIf", IIf, "(0, 2 3)", 0, 21, nullptr},
      {"IIf", IIf, "(1, 2, 3", 0, 20, nullptr},
      {"IIf", IIf, "(1, 2, 3) + 1", 2, 0, " + 1"},
      {"IIf", IIf, "(0, 2, 3) + 1", 3, 0, " + 1"},
      {"IIf", IIf, "1, 2, 1 / 0 : x = 1", 2, 0, " : x"},
      {"IIf", IIf, "0, 1 / 0, 3 + 4 : x = 1", 7, 0, " : x"},
      {"IIf", IIf, "1, 2, (3, 4)) + 5", 2, 0, ") + 5"},
      {"IIf", IIf, "(1, IIf(0, 1 / 0, 7), nosuch(1, (2)))", 7, 0, nullptr},
      {"IIf", IIf, "(0, nosuch(1, (2)), IIf(1, 8, 1 / 0))", 8, 0, nullptr},
      {"IsTrue", IsTrue, "(2", 0, 20, nullptr},
      {"IsTrue", IsTrue, "(2) + 1", -1, 0, " + 1"},
      {"IsFalse", IsFalse, "2 - 2", -1, 0, nullptr},
      {"All", All, "(1, 2", 0, 20, nullptr},
      {"All", All, "1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0", 0, 0, nullptr},
      {"Some", Some, "(0, 0) * 3", 0, 0, " * 3"},
  };
  for (const Row &row : rows) {
    AllowUnknownIdentifiers = 0;
    // With this flag set, the line break in the Sum row leaves an empty argument that counts as
    // error 31.
    EmptyAtomIsError = 1;
    long double value = Call(row.handler, row.text);
    std::string name = std::string(row.name) + " " + row.text;
    EXPECT_EQ(LastErrorCode, row.error) << name;
    if (row.error == 0) {
      EXPECT_EQ(value, row.value) << name;
      EXPECT_EQ(SourcePosition, row.cursorAt ? At(row.cursorAt) : LineEnd()) << name << " cursor";
    }
    // Skipping an argument with an unknown name must not leave unknown names allowed for the code
    // that follows.
    EXPECT_EQ(AllowUnknownIdentifiers, 0) << name;
    // Cleared by hand so that a failing row does not count against the next one.
    AbortFlag = 0;
    LastErrorCode = 0;
  }
}

TEST_F(Aggregates, IIfTakesItsSkipsFromTheMemoOnLaterPasses) {
  VariableRecord *c = AddNumber("C", 0);
  Load("(c, 1 / c, 1 / (c - 1))");
  for (int pass = 1; pass <= 4; pass++) {
    // C runs 2, 0, 2, 0, so the first two passes take each choice once and the last two meet skips
    // already noted. With C at 0, touching 1 / c would divide by zero; the result must be 1 / (0 -
    // 1) = -1.
    SetNumber(c, pass % 2 ? 2 : 0);
    EXPECT_EQ(IIf(), pass % 2 ? 0.5L : -1) << "pass " << pass;
    EXPECT_EQ(SourcePosition, LineEnd()) << "pass " << pass;
    EXPECT_EQ(LastErrorCode, 0) << "pass " << pass;
    Restart();
  }
  // Both skips are memoised at the start of their argument.
  EXPECT_EQ(TokenMemoOf(TokenArray[At(",") + 1]).SkipTarget, At(", 1 / ("));
  // The last argument ends at the closing parenthesis, the final character of the text, hence one
  // before the line end.
  EXPECT_EQ(TokenMemoOf(TokenArray[At(", 1 / (") + 1]).SkipTarget, LineEnd() - 1);
}

}  // namespace
