// String expressions: concatenation, byte-wise comparison, numbers as text,
// the repeat count of constants, the errors of misplaced operators and the
// exports that hand the text over in a block.
#include "eval_fixture.h"

#include <string.h>

namespace {

class StringExprTest : public EvalTest {};

// One expression with the text it leaves in the slot and the number returned beside it. A
// comparison returns -1 for true and 0 for false in that number.
struct Case {
  const char *text;
  const char *expected;
  ExtendedValue number;
};

TEST_F(StringExprTest, Concatenation) {
  AddString("S", "5.0");
  AddNumber("N", TypeCodeLong, -3);
  // The number is read from the start of the finished text: "1" + "2" & 3 gives 123, N + "!" gives
  // -3 from "-3!", and "abc5" gives 0. Numbers are joined, not calculated, so "x" + 1 / 2 stops at
  // "x1".
  const Case cases[] = {
      {"\"abc\" + 5", "abc5", 0},        {"\"x\" & 0.5", "x.5", 0},     {"\"a\" . \"b\"", "ab", 0},
      {"\"a\" +", "a", 0},               {"\"1\" + \"2\" & 3", "123", 123}, {"N + \"!\"", "-3!", -3},
      {"S", "5.0", 5},                   {"\"12\"", "12", 12},          {"\"\"", "", 0},
      {"Dup$(\"ab\") + ZeroText$", "ababzt", 0}, {"Tick + TwiceLong 2", "14", 14},
      {"\"x\" + 1 / 2", "x1", 0},        {"\"x\" + - 5", "x", 0},       {"(", "", 0},
  };
  for (const Case &c : cases) {
    TextResult r = Text(c.text);
    EXPECT_EQ(r.text, c.expected) << c.text;
    EXPECT_EQ(r.number, c.number) << c.text;
    EXPECT_EQ(AbortFlag, 0) << c.text;
    // The call counter goes back to zero so that no row depends on how often Tick ran before it.
    TickCalls = 0;
  }
}

TEST_F(StringExprTest, WhereTheExpressionEnds) {
  struct Row {
    const char *text, *rest;
  };
  // The rest begins with its blank because the cursor stays directly behind the last operand used,
  // not at the next token. For "( 1" nothing is consumed and the cursor stays at the start.
  const Row rows[] = {{"\"x\" + 1 / 2", " / 2"}, {"\"x\" + - 5", " - 5"}, {"( 1", "( 1"}, {"\"a\", 2", ", 2"},
                      {"\"a\" = \"b\" : 1", " : 1"}};
  for (const Row &r : rows) {
    Text(r.text);
    EXPECT_EQ(SourcePosition, At(r.rest)) << r.text;
  }
}

TEST_F(StringExprTest, ComparisonsAreByteWise) {
  // The text is the left operand, even after a join: "a" + "b" = "ab" first builds "ab" and then
  // compares it. The spellings => and =< act like >= and <=, but >< is no comparison, so that row
  // keeps the 7 read from its text.
  const Case cases[] = {
      {"\"abc\" < \"abd\"", "abc", -1}, {"\"ab\" < \"abc\"", "ab", -1},  {"\"B\" < \"a\"", "B", -1},
      {"\"a\" = \"A\"", "a", 0},        {"\"\" < \"a\"", "", -1},       {"\"\xE9\" > \"z\"", "\xE9", -1},
      {"\"a\" + \"b\" = \"ab\"", "ab", -1}, {"\"b\" <> \"b\"", "b", 0},  {"\"b\" >= \"b\"", "b", -1},
      {"\"b\" <= \"a\"", "b", 0},       {"\"b\" => \"a\"", "b", -1},    {"\"a\" =< \"a\"", "a", -1},
      {"\"a\" > \"a\"", "a", 0},        {"\"7\" >< \"1\"", "7", 7},
  };
  for (const Case &c : cases) {
    TextResult r = Text(c.text);
    EXPECT_EQ(r.text, c.expected) << c.text;
    EXPECT_EQ(r.number, c.number) << c.text;
  }
  // Bytes count as unsigned. Read as signed char, 0xFF would be -1 and sort before 0x01.
  EXPECT_LT(TextCompare("\x01", "\xFF"), 0);
  EXPECT_EQ(TextCompare("", ""), 0);
}

TEST_F(StringExprTest, NumberComparedAsText) {
  AddString("S", "5.0");
  EXPECT_EQ(Text("S = 5").number, 0) << "5 becomes the text 5";
  EXPECT_EQ(Text("S = \"5.0\"").number, -1);
}

TEST_F(StringExprTest, OnlyTheFirstComparisonCounts) {
  AddString("A", "x");
  AddString("B", "x");
  AddString("C", "y");
  // A equals B but not C, so -1 can only come from the first comparison; a result taken from C
  // would be 0.
  TextResult r = Text("A = B = C");
  EXPECT_EQ(r.number, -1);
  EXPECT_EQ(NextCode(), TokenCodeEndOfLine) << "the second comparison is consumed";
}

TEST_F(StringExprTest, DoubleConcatenationRaises24) {
  for (const char *text : {"\"a\" + + \"b\"", "\"a\" & + \"b\"", "\"a\" & & \"b\"", "+ \"a\"", "& \"a\""}) {
    TextResult r = Text(text);
    EXPECT_EQ(LastErrorCode, 24) << text;
    EXPECT_EQ(r.number, 0) << text;
  }
  // The left operand is already in the slot when the second operator raises the error, and the
  // error doesn't clear it.
  EXPECT_EQ(Text("\"a\" + + \"b\"").text, "a") << "the text built so far stays";
}

// Every operator where a string operand should stand ends the evaluation, on
// the first and on the remembered paths: "+" or "&" there is a doubled
// concatenation, a comparison or a word operator no string, and an operator
// of numbers only ends the text before it.
TEST_F(StringExprTest, OperatorWhereAnOperandShouldStand) {
  struct Row {
    const char *text;
    int32_t error;
    const char *expected;
    const char *rest;  // where the cursor stands when there is no error
  };
  // A comparison operator also waits for an operand, so a "+" behind "=" raises 24 just as one
  // behind "&" does. A second comparison operator or the word Or raises 26.
  const Row rows[] = {
      {"+", 24, "", nullptr},          {"&", 24, "", nullptr},          {"\"a\" & + \"b\"", 24, "a", nullptr},
      {"\"a\" = + \"b\"", 24, "a", nullptr}, {"\"a\" = = \"b\"", 26, "a", nullptr},
      {"\"a\" < < \"b\"", 26, "a", nullptr}, {"= \"a\"", 26, "", nullptr},
      {"\"a\" + Or", 26, "a", nullptr}, {"\"a\" + *", 0, "a", " *"},       {"\"a\" & |", 0, "a", " |"},
      {"\"a\" + ^ 2", 0, "a", " ^ 2"},  {"\"a\" + \\", 0, "a", " \\"},    {"* \"a\"", 0, "", "* \"a\""},
  };
  for (const Row &r : rows) {
    // The first pass reads freshly loaded source, the second evaluates the same loaded text again,
    // so both routes must give the same error, text and cursor.
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 0) Load(r.text);
      else Restart();
      // A new empty slot for each pass keeps text left by the first from satisfying the second.
      DynString slot = nullptr;
      Quorvelin_ParseString(&slot);
      EXPECT_EQ(LastErrorCode, r.error) << r.text << " pass " << pass;
      EXPECT_EQ(DynStrView(slot), r.expected) << r.text << " pass " << pass;
      if (r.rest) {
        EXPECT_EQ(SourcePosition, At(r.rest)) << r.text << " pass " << pass;
      }
      DynStrFree(slot);
    }
  }
}

TEST_F(StringExprTest, PointWithoutWithBlockIsAnError) {
  // With an operand on its left the first point joins; the next one stands where an operand is
  // expected and would have to name a member of a With variable.
  for (const char *text : {"\"a\" . . \"b\"", ". \"b\"", "\"a\" + ."}) {
    TextResult r = Text(text);
    EXPECT_EQ(LastErrorCode, 26) << text;
    // Rows that begin with "a" keep that operand, the row that begins with the point has no text
    // yet.
    EXPECT_EQ(r.text, std::string_view(text).starts_with("\"a\"") ? "a" : "") << text;
  }
}

TEST_F(StringExprTest, PointInAWithBlockWithoutVariable) {
  // Two zeroed integers for each level describe an open With block that names no variable.
  int32_t rows[2 * WithStackLevels] = {};
  int32_t *savedStack = WithStack;
  WithStack = rows;
  WithLevel = 1;
  TextResult r = Text("\"a\" . .");
  EXPECT_EQ(LastErrorCode, 26);
  EXPECT_EQ(r.text, "a");
  // The level and the stack pointer are globals, and the pointer now refers to a local array, so
  // both must be put back before the test returns. The checks above are EXPECTs for that reason: a
  // failure still reaches these lines.
  WithLevel = 0;
  WithStack = savedStack;
}

TEST_F(StringExprTest, OperandsThatAreNoStrings) {
  AddArray("NODIM", MainTypeString, TypeCodeString, 0);
  // Both functions have main type 0 and differ only in the last argument, which separates error
  // 253 for SUBX from 900 for FUNX.
  AddFunction("SUBX", 0, 151);
  AddFunction("FUNX", 0, 150);
  struct Row {
    const char *text;
    int32_t error;
  };
  const Row rows[] = {{"Print", 26}, {"Nowhere", 26}, {"\"a\" + <", 26}, {"FUNX", 900},
                      {"NODIM(1)", 70}, {"SUBX", 253}};
  for (const Row &r : rows) {
    Text(r.text);
    EXPECT_EQ(LastErrorCode, r.error) << r.text;
  }
}

TEST_F(StringExprTest, RepeatCountOfAConstant) {
  AddString("K", "ab", true);
  // A fraction is reduced to a whole count, so 2.5 gives two copies and 0.5 gives none. Zero and
  // negative counts are different: they leave the constant once, as if no count were given. K(1 +
  // 1) + K yields two copies and then one more.
  const Case cases[] = {{"K(3)", "ababab", 0}, {"K(2.5)", "abab", 0}, {"K(0.5)", "", 0}, {"K(0)", "ab", 0},
                        {"K(-1)", "ab", 0},    {"K(1 + 1) + K", "ababab", 0}, {"K", "ab", 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(Text(c.text).text, c.expected) << c.text;
    EXPECT_EQ(AbortFlag, 0) << c.text;
  }
  Text("K(2");
  EXPECT_EQ(LastErrorCode, 20);
  // 2 ^ 31 copies of a two-byte text would need 2 ^ 32 bytes, more than a 32-bit length can
  // express.
  Text("K(2 ^ 31)");
  EXPECT_EQ(LastErrorCode, 999999) << "a text too long for a string is an error (code 0)";
}

TEST_F(StringExprTest, NumbersAsText) {
  VariableRecord *q = AddNumber("Q", TypeCodeExtended, 0);
  struct Row {
    ExtendedValue value;
    const char *text;
  };
  // Up to 18 significant digits are written, without a zero before the point. 1e17 still fits as
  // 18 plain digits while 1e18 needs an exponent; on the small side 1e-18 fits in 18 decimals and
  // 2.5e-19 does not. Infinity is written as the largest number of this form.
  const Row rows[] = {
      {0, "0"},
      {0.5L, ".5"},
      {-0.25L, "-.25"},
      {123.456L, "123.456"},
      {1.0L / 3, ".333333333333333333"},
      {1e17L, "100000000000000000"},
      {1e18L, "1E+18"},
      {1e-18L, ".000000000000000001"},
      {2.5e-19L, "2.5E-19"},
      {INFINITY, "9.99999999999999999E+998"},
  };
  for (const Row &r : rows) {
    ElementStoreNumber(q->dataObject, r.value, 1);
    EXPECT_EQ(Text("Q").text, r.text) << r.text;
  }
  // A Single holds 0.1 as about 0.10000000149, so the text .1 requires the digits to be limited by
  // the variable's type.
  AddNumber("VS", TypeCodeSingle, 0.1L);
  AddNumber("VD", TypeCodeDouble, 0.1L);
  EXPECT_EQ(Text("VS").text, ".1");
  EXPECT_EQ(Text("VD").text, ".1");
  EXPECT_EQ(Text("0.5 + 2").text, ".52") << "number literals";
}

TEST_F(StringExprTest, TwiceAtTheSamePlace) {
  AddString("S", "12");
  for (const char *text : {"S", "\"12\"", "S + \"3\"", "S = \"12\"", "S, 2", "\"a\" +", "", "Dup$(S)", "(", "12"}) {
    TextResult first = Text(text);
    int32_t firstPosition = SourcePosition;
    // NextCode reads a token and moves the cursor, so the position has to be saved before this
    // call. The second evaluation is checked in the same order.
    int32_t firstNext = NextCode();
    Restart();
    DynString slot = nullptr;
    ExtendedValue number = Quorvelin_ParseString(&slot);
    EXPECT_EQ(DynStrView(slot), first.text) << text;
    EXPECT_EQ(number, first.number) << text;
    EXPECT_EQ(SourcePosition, firstPosition) << text;
    EXPECT_EQ(NextCode(), firstNext) << text;
    DynStrFree(slot);
  }
}

TEST_F(StringExprTest, SlotKeepsNothingOfItsOldText) {
  Load("\"new\"");
  // The slot comes in owning a text, which the evaluation must replace rather than extend.
  DynString slot = DynStrFromView("old text");
  Quorvelin_ParseString(&slot);
  EXPECT_EQ(DynStrView(slot), "new");
  DynStrFree(slot);
}

TEST_F(StringExprTest, StringResultBlock) {
  Load("\"a\" + \"b\"");
  const uint8_t *block = static_cast<const uint8_t *>(_Quorvelin_ParseString());
  // Two text bytes follow eight others and precede a closing zero, so the block takes 8 + 2 + 1 =
  // 11 bytes, which the heap size must match exactly.
  const uint8_t expected[11] = {0x00, 0x00, 0x01, 0xAA, 0x02, 0x00, 0x00, 0x00, 0x61, 0x62, 0x00};
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(memcmp(block, expected, sizeof expected), 0);
  EXPECT_EQ(EngineHeapSize(block), 11u);
  EXPECT_EQ(NextCode(), TokenCodeEndOfLine);
}

TEST_F(StringExprTest, DelphiResult) {
  Load("\"\"");
  // This made-up address is never dereferenced; it only shows whether the call wrote to the
  // pointer.
  char *out = reinterpret_cast<char *>(0x1234);
  EXPECT_EQ(Quorvelin_ParseString_Delphi(&out), 0);
  EXPECT_EQ(out, reinterpret_cast<char *>(0x1234)) << "an empty text leaves the pointer alone";
  Load("\"abc\"");
  EXPECT_EQ(Quorvelin_ParseString_Delphi(&out), 0);
  ASSERT_NE(out, nullptr);
  uint32_t length, zero;
  // The length lies in the four bytes before the text and a zero in the four before that. The last
  // check views four characters to include the terminator.
  memcpy(&length, out - 4, 4);
  memcpy(&zero, out - 8, 4);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(zero, 0u);
  EXPECT_EQ(std::string_view(out, 4), std::string_view("abc\0", 4));
}

}  // namespace

namespace {

TEST_F(StringExprTest, ArraysAndVariants) {
  VariableRecord *texts = AddArray("T", MainTypeString, TypeCodeString, 3);
  ElementStoreString(texts->dataObject, "two", 2);
  VariableRecord *numbers = AddArray("D", MainTypeNumber, TypeCodeDouble, 2);
  ElementStoreNumber(numbers->dataObject, 0.1L, 2);
  AddVariant("VI", 5);
  AddVariant("VT", 0, "abc");
  // T(1) was never stored and reads as empty, so T(1) + D(2) is just ".1". Its number is 0.1L
  // because it is read back from that text; the Double itself would differ in the extended digits.
  const Case cases[] = {{"T(2) + \"!\"", "two!", 0}, {"T(1) + D(2)", ".1", 0.1L}, {"VI & VT", "5abc", 5},
                        {"VT = \"abc\"", "abc", -1}};
  for (const Case &c : cases) {
    TextResult r = Text(c.text);
    EXPECT_EQ(r.text, c.expected) << c.text;
    EXPECT_EQ(r.number, c.number) << c.text;
    EXPECT_EQ(AbortFlag, 0) << c.text;
  }
  // The array has three elements counted from 1, so 4 is the first subscript out of range.
  Text("T(4)");
  EXPECT_EQ(LastErrorCode, 400);
}

TEST_F(StringExprTest, GuidVariableGivesItsSixteenBytes) {
  DataObject *object = Keep(DataObjectCreateSimple(TypeCodeGuid, 0, 0, 0));
  ElementStoreString(object, "0123456789abcdef", 1);
  AddVariable("G", MainTypeGuid, TypeCodeGuid, object);
  EXPECT_EQ(Text("G + \"!\"").text, "0123456789abcdef!");
  // Reading stops at the letter a, and the leading zero adds nothing, so 0123456789abcdef yields
  // 123456789.
  EXPECT_EQ(Number("G * 1"), 123456789) << "its bytes read as a number";
}

}  // namespace
