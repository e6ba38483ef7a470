// The evaluation memo: every expression evaluated twice at the same place
// gives the same value and cursor, single atoms take the fast path the second
// time, and the inline argument reader agrees with the exported entry point.
#include "eval_fixture.h"

namespace {

class MemoTest : public EvalTest {
 protected:
  void SetUp() override {
    EvalTest::SetUp();
    AddNumber("X", TypeCodeExtended, 0.5L);
    AddNumber("N", TypeCodeLong, 7);
    AddString("S", "12");
  }
  struct Outcome {
    ExtendedValue value;
    int32_t position, nextCode, error, tokenStart;
  };
  template <typename Evaluate>
  Outcome Run(Evaluate evaluate) {
    // An empty expression leaves its target alone, so 99 in the outcome shows that the evaluation
    // wrote nothing.
    ExtendedValue value = 99;
    evaluate(value);
    // Taken before NextCode(), which reads a further token. The braced list below is evaluated
    // left to right, so the cursor too is recorded before that read, and the error code after it.
    int32_t tokenStart = TokenStartPosition;
    return {value, SourcePosition, NextCode(), LastErrorCode, tokenStart};
  }
};

struct Row {
  const char *text;
  uint8_t singleAtom;  // what the first evaluation records
  bool loneToken = false;  // the expression is one token that reads nothing more
};
// In "Sin 0.5 * 2" the keyword takes the whole product as its argument, so a single atom is
// recorded; in "Sin(X) * 2" the product stands outside the call and 0 is recorded. An empty
// expression records 1, a string operand read for a number 0.
const Row Rows[] = {
    {"5", 1, true},    {"N", 1, true},        {"N, 1", 1, true},  {"X )", 1, true},        {"Sin(0.5)", 1},
    {"Sin 0.5 * 2", 1}, {"Sin(X) * 2", 0},    {"1 + 2", 0},       {"-N", 0},         {"(N)", 0},
    {"S", 0},          {"S + 1 : N", 0},      {"\"7\"", 0},       {"", 1},           {")", 1},
    {"Print", 1, true},      {"N = 7 And 1", 0},    {"5 >< 1, 9", 0},   {"Dup$(\"3\")", 0}, {"TwiceLong 4", 1},
    {".", 1},          {"Not N", 0},          {"(5 +) * 2", 0},   {"N  , 2", 1, true},
    {"*", 0},          {"2 * * N", 0},        {"| 5", 0},         {"Or", 0},         {"N And And 1", 0},
    {"^ N", 0},        {"Sin(*) , 1", 1},     {"7 - 5 >< , 9, 4", 0},                {"5 >< 1 *, 9", 0},
};

// The token start is not compared here, because the full and the fast path can end with different
// ones on the same text.
void ExpectSame(const char *label, const char *text, const auto &a, const auto &b) {
  EXPECT_EQ(a.value, b.value) << label << ": " << text;
  EXPECT_EQ(a.position, b.position) << label << ": " << text;
  EXPECT_EQ(a.nextCode, b.nextCode) << label << ": " << text;
  EXPECT_EQ(a.error, b.error) << label << ": " << text;
}

TEST_F(MemoTest, ParseNumberTwiceGivesTheSame) {
  for (const Row &r : Rows) {
    Load(r.text);
    Outcome full = Run([](ExtendedValue &v) { Quorvelin_ParseNumber(&v); });
    int32_t memo = TokenArray[0].NextPosition;
    EXPECT_EQ(Slot(memo).ExprSeen, 1) << r.text;
    EXPECT_EQ(Slot(memo).ExprSingleAtom, r.singleAtom) << r.text;
    Restart();
    Outcome again = Run([](ExtendedValue &v) { Quorvelin_ParseNumber(&v); });
    ExpectSame("ParseNumber", r.text, full, again);
    // For "N, 1" the full path reads the comma to learn that no operator follows, then gives it
    // back, so token start and cursor are both 1. The fast path stops behind N, whose own read
    // began at 0.
    if (r.loneToken) {
      EXPECT_EQ(full.tokenStart, full.position) << r.text << ": the full path gave the next token back";
      EXPECT_EQ(again.tokenStart, 0) << r.text << ": the fast path reads no token after the atom";
    }
  }
}

TEST_F(MemoTest, InlineArgumentAgreesWithParseNumber) {
  for (const Row &r : Rows) {
    Load(r.text);
    Outcome exported = Run([](ExtendedValue &v) { Quorvelin_ParseNumber(&v); });
    Load(r.text);
    Outcome full = Run([](ExtendedValue &v) { InlineAtomArgument(v); });
    Restart();
    Outcome again = Run([](ExtendedValue &v) { InlineAtomArgument(v); });
    ExpectSame("inline against exported", r.text, exported, full);
    ExpectSame("inline twice", r.text, full, again);
  }
}

TEST_F(MemoTest, HandlerFormTwiceGivesTheSame) {
  struct HandlerRow {
    const char *text;
    ExtendedValue value;
    int32_t error;
    const char *next;  // the text the cursor stands on
  };
  // A leading bracket encloses the whole argument here: "(0.5) * 2" gives 0.5 and leaves " * 2",
  // while "0.5 * 2" is read to the line end. "()" leaves the 99 set in Run, but "(*)" stores 0. A
  // missing closing bracket raises 20 and keeps the value read.
  const HandlerRow rows[] = {
      {"(0.5) * 2", 0.5, 0, " * 2"},  {"( N ) , 1", 7, 0, " , 1"}, {"0.5 * 2", 1, 0, "\r\n"},
      {"(N", 7, 20, "\r\n"},          {"(1, 2)", 1, 20, ", 2)"},  {"()", 99, 0, "\r\n"},
      {"(N + 1) - 1", 8, 0, " - 1"},  {"( ) + 1", 99, 0, " + 1"},  {"(*)", 0, 0, "\r\n"},
      {"(2 * * N) + 1", 0, 0, " + 1"}, {"* 2", 0, 0, "\r\n"},
  };
  for (const HandlerRow &r : rows) {
    Load(r.text);
    Outcome first = Run([](ExtendedValue &v) { InlineAtomArgument(v, InlineHandlerForm); });
    EXPECT_EQ(first.value, r.value) << r.text;
    EXPECT_EQ(first.error, r.error) << r.text;
    EXPECT_EQ(first.position, At(r.next)) << r.text;
    Restart();
    Outcome again = Run([](ExtendedValue &v) { InlineAtomArgument(v, InlineHandlerForm); });
    ExpectSame("handler form twice", r.text, first, again);
  }
}

// Brackets bound the argument, with or without a blank before them. Without brackets it runs on:
// "Sin X * 2" is the sine of 0.5 * 2, not twice the sine of 0.5.
TEST_F(MemoTest, KeywordArgumentsInAndOutOfParentheses) {
  const struct {
    const char *text;
    ExtendedValue value;
    int32_t error;
  } rows[] = {
      {"Sin(X) * 2", 2 * sinl(0.5L), 0}, {"Sin (X) * 2", 2 * sinl(0.5L), 0}, {"Sin X * 2", sinl(1), 0},
      {"Sin()", 0, 0},                   {"Sin(X", sinl(0.5L), 20},           {"Sin(1, 2)", sinl(1), 20},
  };
  for (const auto &r : rows) {
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 0) Load(r.text);
      else Restart();
      ExtendedValue value = 99;
      Quorvelin_ParseNumber(&value);
      EXPECT_EQ(value, r.value) << r.text << " pass " << pass;
      EXPECT_EQ(LastErrorCode, r.error) << r.text << " pass " << pass;
    }
  }
}

TEST_F(MemoTest, FastPathReadsTheVariableAfresh) {
  VariableRecord *y = AddNumber("Y", TypeCodeLong, 1);
  Load("Y");
  ExtendedValue value = 0;
  Quorvelin_ParseNumber(&value);
  // Stores 2 in element 1 after the memo is written. The second pass can give 2 only if the memo
  // does not hold the number itself.
  ElementStoreNumber(y->dataObject, 2, 1);
  Restart();
  Quorvelin_ParseNumber(&value);
  EXPECT_EQ(value, 2);
}

TEST_F(MemoTest, EmptyArgumentAtTheEndOfTheLine) {
  Load("");
  ExtendedValue value = 3;
  Quorvelin_ParseNumber(&value);
  EXPECT_EQ(value, 3);
  EXPECT_EQ(NextCode(), TokenCodeEndOfLine);
  // Switched on after the first evaluation has recorded the empty expression as a single atom, so
  // the fast path has to test the switch itself.
  EmptyAtomIsError = 1;
  Restart();
  Quorvelin_ParseNumber(&value);
  EXPECT_EQ(LastErrorCode, 31) << "the fast path raises it too";
  EXPECT_EQ(NextCode(), TokenCodeEndOfLine);
}

TEST_F(MemoTest, StringEntryPointFirstThenNumeric) {
  // Whichever entry point evaluates a place first writes the memo.
  Load("\"12\"");
  DynString text = nullptr;
  EXPECT_EQ(Quorvelin_ParseString(&text), 12);
  DynStrFree(text);
  // ParseNumber records 0 for a quoted text, as the "7" row above shows. Here the numeric reader
  // meets a memo saying 1 and must still convert the text.
  EXPECT_EQ(Slot(TokenArray[0].NextPosition).ExprSingleAtom, 1);
  for (int pass = 0; pass < 2; ++pass) {
    Restart();
    ExtendedValue value = 0;
    Quorvelin_ParseNumber(&value);
    EXPECT_EQ(value, 12) << "pass " << pass;
    EXPECT_EQ(NextCode(), TokenCodeEndOfLine) << "pass " << pass;
  }
}

TEST_F(MemoTest, AbortStopsParseNumberWhereAnOrChainWouldStart) {
  Load("1 / 0 Or 5");
  ExtendedValue value = 0;
  Quorvelin_ParseNumber(&value);
  EXPECT_EQ(LastErrorCode, 3);
  EXPECT_EQ(value, 1);
  EXPECT_EQ(TokenCode, IdOr) << "the Or is read and not given back";
  EXPECT_EQ(SourcePosition, At(" 5"));
  Load("1 / 0 Or 5");
  value = 0;
  // The inline reader goes on after the error with the dividend 1 that was kept: 1 Or 5 is 5.
  InlineAtomArgument(value);
  EXPECT_EQ(value, 5) << "the inline reader runs on to the end";
  EXPECT_EQ(NextCode(), TokenCodeEndOfLine);
}

TEST_F(MemoTest, AndChainStopsOnAbort) {
  Load("1 / 0 And 5");
  ExtendedValue value = 0;
  InlineAtomArgument(value);
  // 1 And 5 would be 1 as well, so the value cannot show whether the And was applied; the token
  // that follows does.
  EXPECT_EQ(value, 1);
  EXPECT_EQ(NextCode(), IdAnd) << "the And becomes the token after the expression";
}

}  // namespace
