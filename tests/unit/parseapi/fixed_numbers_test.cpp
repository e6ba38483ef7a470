// The fixed-count numeric parsers on literal argument texts: values in order,
// the comma and parenthesis rules with their errors, and where the cursor ends.
#include "tests/unit/parseapi/argument_fixture.h"

namespace {

// One argument text and its outcome. The count selects the parser in Run, and entries of expected
// beyond that count are not compared, so a row may leave them out.
struct ListCase {
  const char *text;
  int count;                 // numbers the parser reads: 2, 6 or 7
  long double expected[7];   // Untouched where the storage must keep its value
  int32_t error;             // LastErrorCode afterwards, 0 for none
  // At finds the first occurrence, so the piece must be long enough to be unique: in "(1, 2, 3)"
  // the text ", 3" marks offset 5, where "," alone would find offset 2.
  const char *cursorAt;      // the cursor stands on this piece of the text; null: at the line end
};

class FixedNumbers : public ArgumentTest {
 protected:
  void Run(const ListCase &c) {
    Load(c.text);
    long double v[7];
    // Filled beforehand, so that a number the parser skipped can be told from one it read as 0.
    for (long double &x : v) x = Untouched;
    switch (c.count) {
      case 2: EXPECT_EQ(Quorvelin_Parse2Numbers(&v[0], &v[1]), 0) << c.text; break;
      case 3: EXPECT_EQ(Quorvelin_Parse3Numbers(&v[0], &v[1], &v[2]), 0) << c.text; break;
      case 6: EXPECT_EQ(Quorvelin_Parse6Numbers(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]), 0) << c.text; break;
      // Any count other than 2, 3 or 6 comes here, so a row with a new count needs its own case
      // above.
      default: EXPECT_EQ(Quorvelin_Parse7Numbers(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]), 0) << c.text;
    }
    for (int k = 0; k < c.count; k++) EXPECT_EQ(v[k], c.expected[k]) << "'" << c.text << "' number " << k + 1;
    EXPECT_EQ(LastErrorCode, c.error) << "'" << c.text << "'";
    // The two must agree: a reported error also raises the abort flag, and a list read without
    // error leaves it down.
    EXPECT_EQ(AbortFlag != 0, c.error != 0) << "'" << c.text << "'";
    EXPECT_EQ(SourcePosition, c.cursorAt ? At(c.cursorAt) : LineEnd()) << "'" << c.text << "' cursor";
  }
};

const long double U = Untouched;

// Parentheses are optional, but once opened they must be closed, or error 20 follows. Without them
// the parser stops behind its last number and leaves the rest unread, as with ", 3" or ") + 3". A
// missing comma gives 21; the closing parenthesis is still taken if it comes next, so "(1)" ends
// at the line end but "(1 2)" stays at " 2)". An empty place, as in "(, 2)", is no error and keeps
// the old value.
TEST_F(FixedNumbers, TwoNumbers) {
  static const ListCase cases[] = {
      {"(1, 2)", 2, {1, 2}, 0, nullptr},
      {"1, 2", 2, {1, 2}, 0, nullptr},
      {"  ( 1 ,2  )", 2, {1, 2}, 0, nullptr},
      {"(1 2)", 2, {1, U}, 21, " 2)"},
      {"(1)", 2, {1, U}, 21, nullptr},
      {"(1, 2", 2, {1, 2}, 20, nullptr},
      {"(1, 2, 3)", 2, {1, 2}, 20, ", 3"},
      {"1, 2, 3", 2, {1, 2}, 0, ", 3"},
      {"(, 2)", 2, {U, 2}, 0, nullptr},
      {"1, 2) + 3", 2, {1, 2}, 0, ") + 3"},
      {"(2 * 3, Mod(7, 4))", 2, {6, 3}, 0, nullptr},
  };
  for (const ListCase &c : cases) Run(c);
}

// A leading "(" is taken as the list's own: "(1 + 2) * 3, 4" reads 1 + 2 = 3, meets ")" where a
// comma is due and stops at " * 3" with error 21. With an outer pair around the list, the same
// expression gives 9.
TEST_F(FixedNumbers, SixAndSevenNumbers) {
  static const ListCase cases[] = {
      {"(1, 2, 3, 4, 5, 6)", 6, {1, 2, 3, 4, 5, 6}, 0, nullptr},
      {"1, 2, 3, 4, 5, 6", 6, {1, 2, 3, 4, 5, 6}, 0, nullptr},
      {"(1, 2, 3)", 6, {1, 2, 3, U, U, U}, 21, nullptr},
      {"(1, 2, 3, 4, 5, 6, 7)", 6, {1, 2, 3, 4, 5, 6}, 20, ", 7"},
      {"(1, 2, 3, 4, 5, 6, 7)", 7, {1, 2, 3, 4, 5, 6, 7}, 0, nullptr},
      {"1, 2, 3, 4, 5, 6, 7", 6, {1, 2, 3, 4, 5, 6}, 0, ", 7"},
      {"(1, 2, 3, 4, 5, 6", 6, {1, 2, 3, 4, 5, 6}, 20, nullptr},
      {"(1 + 2) * 3, 4, 5, 6, 7, 8", 6, {3, U, U, U, U, U}, 21, " * 3"},
      {"((1 + 2) * 3, 4, 5, 6, 7, 8)", 6, {9, 4, 5, 6, 7, 8}, 0, nullptr},
      {"((1 + 2) * 3, 4, 5, 6, 7, 8)", 7, {9, 4, 5, 6, 7, 8, U}, 21, nullptr},
      {"()", 6, {U, U, U, U, U, U}, 21, nullptr},
      {"", 6, {U, U, U, U, U, U}, 21, nullptr},
      {"", 7, {U, U, U, U, U, U, U}, 21, nullptr},
      {"(1, , 3, 4, 5, 6)", 6, {1, U, 3, 4, 5, 6}, 0, nullptr},
      {"(1, , 3, 4, 5, 6, 7)", 7, {1, U, 3, 4, 5, 6, 7}, 0, nullptr},
      {" ( 1,2 , 3 ,4,  5 , 6 )", 6, {1, 2, 3, 4, 5, 6}, 0, nullptr},
  };
  for (const ListCase &c : cases) Run(c);
}

// With the flag set, an empty text gives error 31 instead of the 21 in the table above. The flag
// is set again before each run, so that no run depends on what the one before left in it.
TEST_F(FixedNumbers, EmptyListAtTheLineEndWhileEmptyAtomsAreErrors) {
  EmptyAtomIsError = 1;
  Run({"", 6, {U, U, U, U, U, U}, 31, nullptr});
  EmptyAtomIsError = 1;
  Run({"", 7, {U, U, U, U, U, U, U}, 31, nullptr});
  EmptyAtomIsError = 1;
  Run({"", 3, {U, U, U}, 31, nullptr});
}

TEST_F(FixedNumbers, SlotsFilledBeforehandGiveTheSameResults) {
  static const ListCase cases[] = {
      {"(1, 2)", 2, {1, 2}, 0, nullptr},
      {"(1)", 2, {1, U}, 21, nullptr},
      {"1, 2, 3", 2, {1, 2}, 0, ", 3"},
  };
  for (const ListCase &c : cases) {
    Load(c.text);
    // read every token of the line once, as a pre-parse does, then parse
    while (SourcePosition < LineEnd()) TokenGetNext();
    // Restart keeps the token slots filled by the loop above; another Load would begin with a
    // fresh cache and undo the point of the test.
    Restart();
    long double v[2] = {U, U};
    Quorvelin_Parse2Numbers(&v[0], &v[1]);
    EXPECT_EQ(v[0], c.expected[0]) << c.text;
    EXPECT_EQ(v[1], c.expected[1]) << c.text;
    EXPECT_EQ(LastErrorCode, c.error) << c.text;
    EXPECT_EQ(SourcePosition, c.cursorAt ? At(c.cursorAt) : LineEnd()) << c.text;
  }
}

// An error already pending does not stop the reading: all six numbers are stored and the cursor
// reaches the line end, but the earlier code 5 is kept.
TEST_F(FixedNumbers, AfterAnEarlierErrorTheListIsReadAndNothingReported) {
  Load("(1, 2, 3, 4, 5, 6)");
  AbortFlag = 1;
  LastErrorCode = 5;
  long double v[6] = {U, U, U, U, U, U};
  Quorvelin_Parse6Numbers(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
  EXPECT_EQ(LastErrorCode, 5);
  EXPECT_EQ(SourcePosition, LineEnd());
  EXPECT_EQ(v[5], 6);
}

TEST_F(FixedNumbers, ASecondPassReadsTheCurrentValuesFromTheMemo) {
  VariableRecord *x = AddNumber("X", 5);
  Load("(x, 2, x + 1, 4, 5, x)");
  for (int pass = 1; pass <= 3; pass++) {
    // A new value in each pass: 10, 20, 30 here and 15, 25, 35 for the second parser. A memo that
    // kept the number instead of reading the variable again would return a stale one.
    SetNumber(x, 10 * pass);
    long double v[7];
    Quorvelin_Parse6Numbers(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    EXPECT_EQ(v[0], 10 * pass) << "pass " << pass;
    EXPECT_EQ(v[2], 10 * pass + 1) << "pass " << pass;
    EXPECT_EQ(v[5], 10 * pass) << "pass " << pass;
    EXPECT_EQ(SourcePosition, LineEnd()) << "pass " << pass;
    EXPECT_EQ(LastErrorCode, 0);
    // the memo of the first number's place is shared with the seven-number form
    Restart();
    SetNumber(x, 10 * pass + 5);
    Quorvelin_Parse7Numbers(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]);
    EXPECT_EQ(v[0], 10 * pass + 5) << "pass " << pass;
    EXPECT_EQ(LastErrorCode, 21) << "six numbers for seven";
    Restart();
  }
  // TokenArray is indexed by text offset. In "(x, 2" the first comma has offset 2, so this is the
  // slot directly behind the first number.
  EXPECT_TRUE(TokenArray[At(",")].ExprSeen && TokenArray[At(",")].ExprSingleAtom) << "x memoised as an atom";
}

// Here the number is the return value, so an empty list has no storage to leave alone: it gives 0
// without an error, where the longer parsers report 21.
TEST_F(FixedNumbers, OneNumber) {
  struct Case {
    const char *text;
    long double expected;
    int32_t error;
    const char *cursorAt;
  };
  static const Case cases[] = {
      {"()", 0, 0, nullptr},
      {"(4)", 4, 0, nullptr},
      {"4", 4, 0, nullptr},
      {"((1 + 2) * 3)", 9, 0, nullptr},
      {"(1 + 2) * 3", 3, 0, " * 3"},
      {"(4", 4, 20, nullptr},
      {"(4, 5)", 4, 20, ", 5"},
      {"", 0, 0, nullptr},
  };
  for (const Case &c : cases) {
    Load(c.text);
    EXPECT_EQ(Quorvelin_Parse1Number(), c.expected) << c.text;
    EXPECT_EQ(LastErrorCode, c.error) << c.text;
    EXPECT_EQ(SourcePosition, c.cursorAt ? At(c.cursorAt) : LineEnd()) << c.text;
  }
}

TEST_F(FixedNumbers, ThreeToFiveNumbers) {
  Load("(1, 2, 3)");
  long double v[5] = {U, U, U, U, U};
  Quorvelin_Parse3Numbers(&v[0], &v[1], &v[2]);
  EXPECT_EQ(v[2], 3);
  Load("1, 2, 3, 4");
  Quorvelin_Parse4Numbers(&v[0], &v[1], &v[2], &v[3]);
  EXPECT_EQ(v[3], 4);
  EXPECT_EQ(LastErrorCode, 0);
  Load("(5, 4, 3, 2, 1)");
  Quorvelin_Parse5Numbers(&v[0], &v[1], &v[2], &v[3], &v[4]);
  EXPECT_EQ(v[0], 5);
  EXPECT_EQ(v[4], 1);
  EXPECT_EQ(SourcePosition, LineEnd());
  Load("(5, 4, 3, 2)");
  // The call before left 1 here; without the reset, the last check could not show that the fifth
  // number was never written.
  v[4] = U;
  Quorvelin_Parse5Numbers(&v[0], &v[1], &v[2], &v[3], &v[4]);
  EXPECT_EQ(LastErrorCode, 21);
  EXPECT_EQ(v[4], U);
}

}  // namespace
