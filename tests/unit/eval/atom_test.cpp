// Operands of numeric expressions: literals in every radix, the text-to-number
// rule, casts, variables of every numeric type, keyword calls, string operands
// and the operand kinds that must raise an error rather than give a value.
#include "eval_fixture.h"

namespace {

// Feeds short expressions to the numeric parser and checks the value, the error code and, in some
// tests, the token where parsing stopped. Many tests go through Number, whose optional second
// argument is what the target holds beforehand; getting it back shows that nothing was written.
// Others call Load and Quorvelin_ParseNumber themselves, to look at the next token or to parse the
// same text again. Variables and functions have to be added before the expression that names them
// is parsed.
class AtomTest : public EvalTest {};

// Results are compared without a tolerance, so an expected value that binary cannot hold exactly
// needs the L suffix or the same rounding as the parser.
struct Case {
  const char *text;
  ExtendedValue expected;
};

TEST_F(AtomTest, LiteralsInEveryRadix) {
  // The number of hex digits sets the width: &HFFFF has four and is read as signed 16 bits, giving
  // -1, while a fifth digit in &H0FFFF gives 65535. A trailing & also widens, so &H8000& is 32768.
  const Case cases[] = {
      {"255", 255},          {"1.5", 1.5},          {".5", 0.5},          {"0.25", 0.25},
      {"&H1F", 31},          {"&hff", 255},          {"&B101", 5},         {"&HFFFF", -1},
      {"&H8000&", 32768},    {"&HFFFFFFFF", -1},    {"&H0FFFF", 65535},
      // Octal has no literal form of its own: a text in a numeric expression.
      {"0 + \"&O17\"", 15},  {"0 + \"&Q17\"", 15},  {"0 + \"&17\"", 15},  {"\"&H1F\" * 2", 62},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Number(c.text), c.expected) << c.text;
    EXPECT_EQ(AbortFlag, 0) << c.text;
  }
}

TEST_F(AtomTest, TextNumericValue) {
  // Reading stops at the first character that does not fit: "  -12.5e1xyz" skips the blanks, takes
  // -12.5 times 10 and ends at the x with -125. Exponents too large give 2 to the power 127 with
  // the sign kept, those too small give 0. Seventeen hex digits give 0, as does a bare prefix
  // without digits.
  const Case cases[] = {
      {"  -12.5e1xyz", -125},  {"1,5", 1},          {"", 0},              {"abc", 0},
      {"-", 0},                {".", 0},            {"E5", 0},            {"\t\r\n 7", 7},
      {"+3", 3},               {"1.2.3", 1.2L},     {"007", 7},           {"0.0025", 0.0025L},
      {"2d2", 200},            {"1e4932", 0x1p127L}, {"-1e5000", -0x1p127L}, {"1e-4934", 0},
      {"1e99999", 0x1p127L},   {"&H1F", 31},        {"&B101", 5},         {"&HFFFF", -1},
      {"&H8000&", 32768},      {"&HFFFF&", 65535},  {"&H0FFFF", 65535},   {"&HFFFFFFFF", -1},
      {"&HFFFFFFFF&&", 4294967295.0L}, {"&HFFFFFFFF&", -1}, {"&H7FFF", 32767}, {"&O17", 15},
      {"&o17", 15},            {"&q17", 15},        {"&17", 15},          {"&", 0},
      {"&H", 0},               {"&HG", 0},          {"&B102", 2},         {"&H1F%", 31},
      {"&HFFFFFFFFFFFFFFFF", -1}, {"&HFFFFFFFFFFFFFFFF?", 0}, {"&HFFFF?", 65535},
      {"&H10000000000000000", 0}, {"&H100000000", 4294967296.0L},
  };
  for (const Case &c : cases) EXPECT_EQ(TextNumericValue(c.text), c.expected) << '"' << c.text << '"';
  // 20 significant digits: the first 18 count, the last two only place the point.
  EXPECT_EQ(TextNumericValue("12345678901234567899"), 123456789012345678.0L * 100);
}

TEST_F(AtomTest, Casts) {
  // Integer casts round down, not towards zero: 3.5 gives 3 and -3.5 gives -4. The value is not
  // cut to the type's range, as 300.7 As Byte gives 300. The cast binds before a following
  // operator, so (2.5) As Integer + 1 is 2 + 1.
  const Case cases[] = {
      {"(7 / 2) As Long", 3},          {"(-7 / 2) As Long", -4},
      {"(2 / 3) As Single", RoundToDecimals(2.0L / 3, 6)},
      {"(1 / 3) As Currency", RoundToDecimals(1.0L / 3, 4)},
      {"(1 / 3) As Double", RoundToDecimals(1.0L / 3, 16)},
      {"(300.7) As Byte", 300},        {"(-2.5) As Long", -3},
      {"(1 / 3) As Extended", 1.0L / 3}, {"(2.5) As Integer + 1", 3},
      {"(2.5) As\r\nLong", 2},  // the type may stand on the next line
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Number(c.text), c.expected) << c.text;
    EXPECT_EQ(AbortFlag, 0) << c.text;
  }
  // The rows above take their expected values from RoundToDecimals itself, so its results are
  // pinned here against plain numbers.
  EXPECT_EQ(RoundToDecimals(2.0L / 3, 6), 0.666667L);
  EXPECT_EQ(RoundToDecimals(1.0L / 3, 4), 0.3333L);
}

TEST_F(AtomTest, CastToANonNumericTypeIsAnError) {
  struct Row {
    const char *text;
    int32_t error;
  };
  // A word that is no numeric type gives 76; a number in the place of the type gives 77.
  const Row rows[] = {{"(1.5) As Number", 76}, {"(1.5) As Print", 76}, {"(1.5) As 5", 77}};
  for (const Row &r : rows) {
    EXPECT_EQ(Number(r.text), 1.5) << r.text << ": the value stays uncast";
    EXPECT_EQ(LastErrorCode, r.error) << r.text;
  }
}

TEST_F(AtomTest, MissingCloseParenthesis) {
  // The sum is still delivered along with the error.
  EXPECT_EQ(Number("(2 + 3"), 5);
  EXPECT_EQ(LastErrorCode, 1);
}

TEST_F(AtomTest, ParenthesisClosedAfterAnEmptyLastOperand) {
  // The ")" that ends the empty operand closes the parentheses once only.
  Load("(5 +) * 2, 9");
  // The missing operand counts as 0, so the parentheses give 5 and the product is 10. The comma
  // must be left for the caller to read.
  ExtendedValue value = 0;
  Quorvelin_ParseNumber(&value);
  EXPECT_EQ(value, 10);
  EXPECT_EQ(NextCode(), OpComma);
}

TEST_F(AtomTest, NumericVariablesOfEveryType) {
  struct Row {
    const char *name;
    uint8_t typeCode;
    ExtendedValue stored, read;
  };
  const Row rows[] = {
      {"VB", TypeCodeByte, 200, 200},
      {"VI", TypeCodeInteger, -300, -300},
      {"VW", TypeCodeWord, 65535, 65535},
      {"VD", TypeCodeDWord, 4000000000.0L, 4000000000.0L},
      {"VL", TypeCodeLong, -70000, -70000},
      {"VQ", TypeCodeQuad, 1e18L, 1e18L},
      {"VS", TypeCodeSingle, 0.1L, static_cast<ExtendedValue>(0.1f)},  // exactly, not rounded
      {"VF", TypeCodeDouble, 0.1L, static_cast<ExtendedValue>(0.1)},
      {"VC", TypeCodeCurrency, 1.2345L, 12345.0L / 10000},
      {"VE", TypeCodeExtended, 1.0L / 3, 1.0L / 3},
  };
  for (const Row &r : rows) AddNumber(r.name, r.typeCode, r.stored);
  for (const Row &r : rows) EXPECT_EQ(Number(r.name), r.read) << r.name;
  // This is the single nearest to 0.1, written out in full; a read that rounded to six decimals
  // would give 0.1 and fail.
  EXPECT_EQ(Number("VS"), 0.100000001490116119384765625L);
}

TEST_F(AtomTest, ByReferenceScalarReadsTheBoundElement) {
  DataObject *array = Keep(DataObjectCreateSimple(TypeCodeLong, 3, 0, 0));
  for (int32_t i = 1; i <= 3; ++i) ElementStoreNumber(array, 10 * i, i);
  DataObject *parameter = Keep(DataObjectCreateSimple(TypeCodeLong, 0, 0, 0));
  // With link and refIndex set, the parameter stands for element 3 of the array, so the read gives
  // 30 and the sum 31.
  parameter->link = array;
  parameter->refIndex = 3;
  AddVariable("P", MainTypeNumber, TypeCodeLong, parameter);
  EXPECT_EQ(Number("P + 1"), 31);
}

TEST_F(AtomTest, NumericConstantIsItsValue) {
  DataObject *object = Keep(DataObjectCreateSimple(TypeCodeExtended, 0, 0, 0));
  ElementStoreNumber(object, 2.5L, 1);
  // The name is stored in upper case and still found from the mixed-case spelling in the
  // expression.
  AddVariable("HALFFIVE", MainTypeNumber, TypeCodeExtended, object, true);
  EXPECT_EQ(Number("HalfFive * 2"), 5);
}

TEST_F(AtomTest, KeywordCalls) {
  // Parentheses limit the argument, so the sine is doubled; without them the argument is the whole
  // of 0.5 * 2, which is 1.
  EXPECT_EQ(Number("Sin(0.5) * 2"), 2 * sinl(0.5L));
  EXPECT_EQ(Number("Sin 0.5 * 2"), sinl(1));
  EXPECT_EQ(Number("TwiceLong 21"), 42) << "a Long result";
  EXPECT_EQ(Number("HalfSingle + 1"), 1.5) << "a Single result";
  // Operands are evaluated from left to right, each once: the first call gives 1 and the second 2,
  // so 1 + 2 * 10 is 21. The other order would give 12.
  EXPECT_EQ(Number("Tick + Tick * 10"), 21);
  EXPECT_EQ(TickCalls, 2);
  EXPECT_EQ(AbortFlag, 0);
}

TEST_F(AtomTest, StatementKeywordGivesNothingAndRunsNothing) {
  Load("Print 3");
  ExtendedValue value = 9;
  Quorvelin_ParseNumber(&value);
  EXPECT_EQ(value, 9);
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(SourcePosition, At(" 3")) << "the keyword is consumed";
}

TEST_F(AtomTest, NumericKeywordWithoutHandler) {
  Number("Mod");
  EXPECT_EQ(LastErrorCode, 922);
}

TEST_F(AtomTest, StringOperands) {
  AddString("S", "12");
  // The left operand decides what + does: 1 + s adds and gives 13, while s + 1 joins the texts to
  // "121", which is then read as a number. A true comparison counts as -1, so 1 + ("a" < "b") is
  // 0.
  const Case cases[] = {
      {"1 + s", 13},           {"1 + s = \"12\"", 0},  {"s + 1", 121},
      {"2 * s", 24},           {"\"3\" * \"4\"", 12},  {"Dup$(\"2\") + 1", 221},
      {"1 + (\"a\" < \"b\")", 0}, {"ZeroText$ = \"zt\"", -1},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Number(c.text), c.expected) << c.text;
    EXPECT_EQ(AbortFlag, 0) << c.text;
  }
}

TEST_F(AtomTest, EmptyOperandAtTheEndOfTheLine) {
  // The empty operand counts as 0, and the product 0 replaces the 7.
  EXPECT_EQ(Number("2 *", 7), 0);
  EXPECT_EQ(AbortFlag, 0);
  EmptyAtomIsError = 1;
  Number("2 *");
  EXPECT_EQ(LastErrorCode, 31);
  Restart();
  Number("2 * )");
  EXPECT_EQ(AbortFlag, 0) << "only the end of a line is an error";
}

TEST_F(AtomTest, PointWithoutWithBlock) {
  Load(".x");
  ExtendedValue value = 4;
  Quorvelin_ParseNumber(&value);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(NextCode(), OpPoint);
}

TEST_F(AtomTest, PointInAWithBlock) {
  int32_t rows[2 * WithStackLevels] = {};
  int32_t *savedStack = WithStack;
  // The engine now uses a local array, so the old pointer has to be back before the test returns.
  WithStack = rows;
  WithLevel = 1;
  Load(".x");
  ExtendedValue value = 4;
  Quorvelin_ParseNumber(&value);
  EXPECT_EQ(value, 4) << "a With level without a variable gives nothing";
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(NextCode(), OpPoint);
  VariableRecord *u = AddVariable("U", MainTypeUdt, TypeCodeUdt, nullptr);
  // The first integer of a level's row holds the address of its variable record; zero, as before
  // this line, means no variable.
  rows[0] = static_cast<int32_t>(reinterpret_cast<uintptr_t>(u));
  EXPECT_EQ(Number(".x", 4), 4);
  EXPECT_EQ(LastErrorCode, 400) << "a row whose variable has no instance reads nothing";
  WithLevel = 0;
  WithStack = savedStack;
}

TEST_F(AtomTest, UnknownNameRaises31) {
  Number("1 + Nowhere");
  EXPECT_EQ(LastErrorCode, 31);
}

TEST_F(AtomTest, ArrayElements) {
  VariableRecord *longs = AddArray("ARR", MainTypeNumber, TypeCodeLong, 3);
  for (int32_t i = 1; i <= 3; ++i) ElementStoreNumber(longs->dataObject, 10 * i, i);
  VariableRecord *singles = AddArray("SNG", MainTypeNumber, TypeCodeSingle, 2);
  ElementStoreNumber(singles->dataObject, 0.1L, 2);
  // ARR without an index reads element 1. In the nested case ARR(1) / 10 + 2 is 3, which picks 30.
  // The Single element comes back as 0.1L, unlike a Single scalar, which keeps its binary value.
  const Case cases[] = {{"ARR(2)", 20}, {"ARR", 10}, {"ARR(1 + 1) * 2", 40}, {"ARR(ARR(1) / 10 + 2)", 30},
                        {"SNG(2)", 0.1L}};
  for (const Case &c : cases) {
    // The second pass parses the same text without loading it again, so a result that held only
    // for a first read would show.
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 0) Load(c.text);
      else Restart();
      ExtendedValue value = 0;
      Quorvelin_ParseNumber(&value);
      EXPECT_EQ(value, c.expected) << c.text << " pass " << pass;
      EXPECT_EQ(AbortFlag, 0) << c.text;
    }
  }
  // An index past the last element leaves the target at 5.
  EXPECT_EQ(Number("ARR(4)", 5), 5);
  EXPECT_EQ(LastErrorCode, 400);
  AddArray("NODIM", MainTypeNumber, TypeCodeLong, 0);
  Number("NODIM(1)");
  EXPECT_EQ(LastErrorCode, 70);
}

TEST_F(AtomTest, Variants) {
  AddVariant("VI", 5);
  AddVariant("VT", 0, "12");
  EXPECT_EQ(Number("VI + 1"), 6);
  // A variant holding text is added as a number, whereas a plain string on the left of + would be
  // joined.
  EXPECT_EQ(Number("VT + 1"), 13) << "a text content gives its number";
  EXPECT_EQ(AbortFlag, 0);
}

// A member of an object variable whose element holds no object: error 5030,
// and the target keeps its value.
TEST_F(AtomTest, MemberOfAnElementWithoutObjectRaisesAnError) {
  AddVariable("O", MainTypeObject, TypeCodeObject, nullptr);
  EXPECT_EQ(Number("O.x", 3), 3) << "no value";
  EXPECT_EQ(LastErrorCode, 5030);
}

// A variable of a user-defined type without storage names no instance: an
// error, and the target keeps its value.
TEST_F(AtomTest, UdtVariableWithoutStorageRaisesAnError) {
  AddVariable("U", MainTypeUdt, TypeCodeUdt, nullptr);
  EXPECT_EQ(Number("U.x", 3), 3) << "no value";
  EXPECT_EQ(LastErrorCode, 400);
}

TEST_F(AtomTest, SubIsNotCalledInANumericExpression) {
  AddFunction("S1", 0, 151);
  // The target keeps its 3, and no error is raised, in contrast to the missing object or storage
  // above.
  EXPECT_EQ(Number("S1", 3), 3);
  EXPECT_EQ(AbortFlag, 0);
}

}  // namespace
