// The numeric assignment: conversions by type code, the compound operators,
// constants, value lists, subscripts with the bound check on and off, and
// stores through a by-reference element.
#include "data_fixture.h"

#include <vector>

namespace {

// Drives numeric assignments as script text through the shared statement loop and reads the
// elements back from the variables' storage. Table rows that declare variables begin with Fresh,
// which rebuilds the engine, so that neither a variable nor an abort flag carries over. Run is
// Load followed by Execute, and a later Load replaces the text but keeps the variables; the tests
// that change BoundCheckMode use this to declare first and assign afterwards. Arrays are checked
// by linear index from 1, with the first subscript running fastest.
class NumericAssignment : public DataTest {};

struct ConversionCase {
  const char *name;
  std::string_view text;  // declares x, then assigns
  ExtendedValue expected;
};

TEST_F(NumericAssignment, ConvertsByTypeCode) {
  // Halves go to the even neighbour: 2.5 gives 2, 3.5 gives 4. Within 64 bits a plain store keeps
  // the low bits, so 300 in a Byte is 300 - 256 = 44 and 70000 in an Integer is 70000 - 65536 =
  // 4464. Compound sums differ by type: 4000000000 becomes the lowest Long and 40000 the lowest
  // Integer, while the Byte sum 260 wraps to 4. With \= the 7.5 becomes 8 before the division, and
  // -3.5 is cut to -3.
  const ConversionCase cases[] = {
      {"Long 2.5", "Dim x As Long\nx = 2.5", 2},
      {"Long 3.5", "Dim x As Long\nx = 3.5", 4},
      {"Long -2.5", "Dim x As Long\nx = -2.5", -2},
      {"Byte 300", "Dim x As Byte\nx = 300", 44},
      {"Byte 256", "Dim x As Byte\nx = 256", 0},
      {"Byte -1", "Dim x As Byte\nx = -1", 255},
      {"Integer 70000", "Dim x As Integer\nx = 70000", 4464},
      {"Integer 40000", "Dim x As Integer\nx = 40000", -25536},
      {"Long 2^31", "Dim x As Long\nx = 2147483648", -2147483648.0L},
      {"Long 2^32 + 1", "Dim x As Long\nx = 4294967297", 1},
      {"Long = 4e9", "Dim x As Long\nx = 4000000000", 4000000000.0L - 4294967296.0L},
      {"Long outside 64 bits", "Dim x As Long\nx = 100000000000000000000", 0},
      {"Quad outside 64 bits", "Dim x As Quad\nx = 100000000000000000000", -9223372036854775808.0L},
      {"Word -1", "Dim x As Word\nx = -1", 65535},
      {"DWord -1", "Dim x As DWord\nx = -1", 4294967295.0L},
      {"Currency 1.23456", "Dim x As Currency\nx = 1.23456", 1.2346L},
      {"Extended keeps", "Dim x As Extended\nx = 2.5", 2.5L},
      {"Long += saturates", "Dim x As Long\nx = 2000000000\nx += 2000000000", -2147483648.0L},
      {"Integer += saturates", "Dim x As Integer\nx = 30000\nx += 10000", -32768},
      {"Byte += wraps", "Dim x As Byte\nx = 250\nx += 10", 4},
      {"bare + adds", "Dim x As Long\nx = 3\nx + 5", 8},
      {"bare - subtracts", "Dim x As Long\nx = 3\nx - 5", -2},
      {"-= ", "Dim x As Long\nx = 3\nx -= 5", -2},
      {"*=", "Dim x As Long\nx = 3\nx *= 5", 15},
      {"/= rounds 3.5", "Dim x As Long\nx = 7\nx /= 2", 4},
      {"/= rounds 2.5", "Dim x As Long\nx = 5\nx /= 2", 2},
      {"\\= truncates", "Dim x As Long\nx = 7\nx \\= 2", 3},
      {"\\= rounds first", "Dim x As Double\nx = 7.5\nx \\= 2", 4},
      {"\\= toward zero", "Dim x As Long\nx = -7\nx \\= 2", -3},
      {"empty value is 0", "Dim x As Long\nx = 9\nx =", 0},
  };
  for (const ConversionCase &c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Run(c.text);
    // A right value does not excuse an error: even the row with nothing after the equals sign has
    // to store 0 without raising one.
    EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
    EXPECT_EQ(Number("x"), c.expected);
  }
}

TEST_F(NumericAssignment, SingleTakesSixDecimalsFirst) {
  // The value is rounded to 0.123457 before it becomes a Single. Singles near 0.12 lie less than
  // 0.00000001 apart, so converting 0.1234567 directly would give another number and fail here.
  Run("Dim x As Single\nx = 0.1234567");
  EXPECT_EQ(Number("x"), static_cast<ExtendedValue>(ToSingle(0.123457L)));
}

struct ErrorCase {
  const char *name;
  std::string_view text;
  int32_t error;
  ExtendedValue left;  // x afterwards
};

TEST_F(NumericAssignment, RefusesAndLeavesTheElement) {
  const ErrorCase cases[] = {
      {"/= 0", "Dim x As Long\nx = 7\nx /= 0", 3, 7},
      {"\\= 0", "Dim x As Long\nx = 7\nx \\= 0", 3, 7},
      {"\\= 0.4 rounds to 0", "Dim x As Long\nx = 7\nx \\= 0.4", 3, 7},
      {"\\ -0.5 rounds to 0", "Dim x As Long\nx = 7\nx \\ -0.5", 3, 7},
      {"no operator", "Dim x As Long\nx = 7\nx 5", 110, 7},
      {"leftover comma", "Dim x As Long\nx = 1, 2", 252, 1},
  };
  for (const ErrorCase &c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Run(c.text);
    EXPECT_EQ(LastErrorCode, c.error);
    EXPECT_EQ(Number("x"), c.left);
  }
}

TEST_F(NumericAssignment, ConstantsOnlyConfirmTheirValue) {
  // Assigning the value a constant already has is accepted. With += the operand 5 is what matches,
  // not the sum 10, so the statement passes and c remains 5.
  Run("Const c = 5\nc = 5\nc += 5");
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(Number("c"), 5);
  Fresh();
  Run("Const c = 5\nc = 6");
  EXPECT_EQ(LastErrorCode, 136);
  EXPECT_EQ(Number("c"), 5);
}

TEST_F(NumericAssignment, ValueListsFollowTheDimensions) {
  // The list goes on after a comma at the line end and fills elements 2 to 4. The compound
  // operator then applies to each list value in turn: 0 + 1 = 1 in element 1 and 10 + 2 = 12 in
  // element 2.
  Run("Dim a(5) As Long\na(2) = 10, 20,\n 30\na(1) += 1, 2");
  EXPECT_EQ(AbortFlag, 0);
  const ExtendedValue a[] = {1, 12, 20, 30, 0};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Number("a", i + 1), a[i]) << "element " << i + 1;

  Fresh();
  // Without subscripts, b = 5 reaches the first element alone. The list from (2, 1) starts at
  // index 2 and follows storage order through 2, 3 and 4, which are (2, 1), (1, 2) and (2, 2).
  Run("Dim b(2, 3) As Long\nb = 5\nb(2, 1) = 1, 2, 3");
  EXPECT_EQ(AbortFlag, 0);
  const ExtendedValue plain[] = {5, 1, 2, 3, 0, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Number("b", i + 1), plain[i]) << "element " << i + 1;

  Fresh();
  // A bracketed list runs along the last subscript first: 1, 2, 3 go to (1, 1), (1, 2), (1, 3),
  // which are indexes 1, 3 and 5, and 4 goes to (2, 1), index 2.
  Run("Dim b(2, 3) As Long\nb(1, 1) = [1, 2, 3, 4]");
  EXPECT_EQ(AbortFlag, 0);
  const ExtendedValue rows[] = {1, 4, 2, 0, 3, 0};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(Number("b", i + 1), rows[i]) << "element " << i + 1;
}

TEST_F(NumericAssignment, ListErrors) {
  const struct {
    const char *name;
    std::string_view text;
    int32_t error;
    const char *variable;
    // What the array holds after the error. Values stored before it stay: a(4) = 1, 2, 3 fills
    // elements 4 and 5 and fails on the third value.
    std::vector<ExtendedValue> elements;
  } cases[] = {
      {"list past the end", "Dim a(5) As Long\na(4) = 1, 2, 3", 400, "a", {0, 0, 0, 1, 2}},
      {"bracket not closed", "Dim b(2, 3) As Long\nb(1, 1) = [1, 2\n", 22, "b", {1, 0, 2, 0, 0, 0}},
      {"one-dimension without (", "Dim a(5) As Long\na = 5", 19, "a", {0, 0, 0, 0, 0}},
      {"not dimensioned", "Dim a() As Long\na(1) = 5", 70, "a", {0}},
      {"two subscripts for one", "Dim a(5) As Long\na(1, 2) = 5", 20, "a", {0, 0, 0, 0, 0}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Run(c.text);
    EXPECT_EQ(LastErrorCode, c.error);
    for (size_t i = 0; i < c.elements.size(); ++i) EXPECT_EQ(Number(c.variable, static_cast<int32_t>(i + 1)), c.elements[i]) << "element " << i + 1;
  }
}

TEST_F(NumericAssignment, EleventhElementOfTen) {
  // A positive value is set off by a space, while the minus sign of a negative one takes that
  // place.
  EXPECT_EQ(SubscriptRangeText(1, 10, 11), "Dimension 1 should be between 1 and 10. Current value: 11");
  EXPECT_EQ(SubscriptRangeText(2, 5, -3), "Dimension 2 should be between 1 and 5. Current value:-3");
  for (int32_t mode : {482, 483}) {
    SCOPED_TRACE(mode);
    Fresh();
    Run("Dim a(10) As Long\nDim b(11) As Long");
    // Set after Fresh, whose SetUp puts the mode back to 482.
    BoundCheckMode = mode;
    uint8_t before[48];
    DataObject *object = Find("a")->dataObject;
    // Ten Longs of 4 bytes are the 40 bytes compared after the refused store.
    memcpy(before, object->dataPtr, 40);
    Load("a(11) = 7");
    Execute();
    EXPECT_EQ(LastErrorCode, 400);
    EXPECT_EQ(memcmp(before, object->dataPtr, 40), 0);
    EXPECT_EQ(Number("b", 1), 0);  // nothing written past a's block
  }
}

TEST_F(NumericAssignment, SubscriptBelowOneIsRefusedInBothModes) {
  for (int32_t mode : {482, 483}) {
    // 0.3 is below 1 and rounds to 0, and -2147483648 is the lowest 32-bit value, from which
    // nothing can be subtracted without overflow.
    for (std::string_view text : {"a(0) = 1", "a(0.3) = 1", "a(-2147483648) = 1", "a(-1) = 1"}) {
      SCOPED_TRACE(std::string(text) + (mode == 482 ? " on" : " off"));
      Fresh();
      Run("Dim a(10) As Long");
      BoundCheckMode = mode;
      Load(text);
      Execute();
      EXPECT_EQ(LastErrorCode, 400);
      }
  }
  Fresh();
  Run("Dim a(10) As Long");
  // A fraction as such is no error: 1.4 lies within 1 to 10 and rounds to element 1.
  Load("a(1.4) = 3");
  Execute();
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(Number("a", 1), 3);
}

TEST_F(NumericAssignment, StoresThroughAByReferenceElement) {
  Run("Dim arr(5) As Long\narr(3) = 10");
  DataObject *array = Find("arr")->dataObject;
  VariableRecord param{};
  param.mainType = MainTypeNumber;
  param.typeCode = TypeCodeLong;
  param.dataObject = DataObjectCreate(0, 0, TypeCodeLong, 0, 0, 0, 0, 0);
  // The parameter's own data object stands for element 3 of arr through link and refIndex, so
  // reads and stores have to go to the array.
  param.dataObject->link = array;
  param.dataObject->refIndex = 3;
  uint8_t kind = HashEntryRecord;
  auto *stored = static_cast<VariableRecord *>(HashSet(frames[1].variableDictionary, &kind, "R", &param, sizeof param, 0));
  ASSERT_TRUE(stored);
  const struct {
    std::string_view statement;
    ExtendedValue third;
  } steps[] = {{"r = 7", 7}, {"r += 1", 8}, {"r *= 3", 24}, {"r /= 2", 12}, {"r \\= 5", 2}};
  for (const auto &step : steps) {
    SCOPED_TRACE(step.statement);
    Load(step.statement);
    Execute();
    EXPECT_EQ(AbortFlag, 0);
    EXPECT_EQ(ElementGetNumber(array, 3), step.third);
    // Element 1 would change if the store followed the link but ignored refIndex.
    EXPECT_EQ(ElementGetNumber(array, 1), 0);
  }
}

TEST_F(NumericAssignment, SubscriptIndexes) {
  // The index is the first subscript plus each later one, less 1, times the sizes before it: (2,
  // 3) in 4 by 5 is 2 + 2 * 4 = 10, and (1, 1, 2) in 2 by 3 by 4 is 1 + 0 + 1 * 6 = 7.
  const struct {
    const char *name;
    std::string_view declare, subscripts;
    int32_t index;
  } cases[] = {
      {"4 by 5 (2, 3)", "Dim a(4, 5) As Long", "(2, 3)", 10},
      {"4 by 5 (4, 5)", "Dim a(4, 5) As Long", "(4, 5)", 20},
      {"2 by 3 by 4 (1, 1, 2)", "Dim a(2, 3, 4) As Long", "(1, 1, 2)", 7},
      {"2.5 rounds to 2", "Dim a(5) As Long", "(2.5)", 2},
      {"3.5 rounds to 4", "Dim a(5) As Long", "(3.5)", 4},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Run(c.declare);
    VariableRecord *record = Find("a");
    Load(c.subscripts);
    EXPECT_EQ(ElementIndexInStatement(record, 0, 0), c.index);
    // The first reader has moved the cursor past the subscripts, so the text is loaded again for
    // the second.
    Load(c.subscripts);
    EXPECT_EQ(ElementIndexInExpression(record), c.index);
    EXPECT_EQ(AbortFlag, 0);
  }
}

TEST_F(NumericAssignment, SubscriptShapes) {
  Run("Dim a(5) As Long\nDim m(2, 3) As Long\nDim e() As Long");
  VariableRecord *a = Find("a"), *m = Find("m"), *e = Find("e");
  // With the parentheses optional, a bare name or () means index 0 when the whole array is allowed
  // and element 1 when it is not. The value is held against the bound before rounding, so 5.2 is
  // refused although it would round to 5.
  const struct {
    const char *name;
    VariableRecord *record;
    std::string_view text;
    int32_t parensOptional, wholeArray;
    int32_t index, error;
  } cases[] = {
      {"bare name, whole", a, "", 1, 1, 0, 0},
      {"(), whole", a, "()", 1, 1, 0, 0},
      {"bare name", a, "", 1, 0, 1, 0},
      {"()", a, "()", 1, 0, 1, 0},
      {"no parenthesis", a, "", 0, 0, 0, 19},
      {"one for two", m, "(1)", 0, 0, 0, 21},
      {"three for two", m, "(1, 2, 3)", 0, 0, 0, 20},
      {"two for one", a, "(1, 2)", 0, 0, 0, 20},
      {"no dimensions", e, "(1)", 0, 0, 0, 70},
      {"5.2 above 5", a, "(5.2)", 0, 0, 0, 400},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share the records found above, which Fresh would release, so the error state is
    // cleared by hand.
    AbortFlag = 0;
    LastErrorCode = 0;
    Load(std::string(c.text) + " ");
    EXPECT_EQ(ElementIndexInStatement(c.record, c.parensOptional, static_cast<uint8_t>(c.wholeArray)), c.index);
    EXPECT_EQ(LastErrorCode, c.error);
  }
}

TEST_F(NumericAssignment, BoundCheckOffStillRefusesWhatNamesNoElement) {
  Run("Dim m(2, 3) As Long");
  VariableRecord *m = Find("m");
  BoundCheckMode = 483;
  Load("(3, 1)");  // wraps into another element of the array: kept
  EXPECT_EQ(ElementIndexInStatement(m, 0, 0), 3);
  // This gives 3 + 2 * 2 = 7, past the six elements, so it is refused even with the check off.
  Load("(3, 3)");
  EXPECT_EQ(ElementIndexInStatement(m, 0, 0), 0);
  EXPECT_EQ(LastErrorCode, 400);
}

}  // namespace

namespace {

class Expressions : public DataTest {};

TEST_F(Expressions, StatementsTakeWholeExpressions) {
  // With i = 2 the list starts at a(3) with 6 and goes on to a(4) with i - 1 = 1. Mid$ replaces
  // the two characters from position 2, so "XYZ" gives only its "XY". One equate statement files
  // its number under %P and its text under $P.
  Run("Dim i As Long\ni = 1 + 1\nDim a(4) As Long\na(i + 1) = 2 * 3, i - 1\nDim s As String\n"
      "s = \"ab\" & \"cd\"\nMid$(s, i, 2) = \"X\" & \"YZ\"\n%P = 2 * 3 + 1, \"p\" & \"q\"\n"
      "Dim b(2) As Long = i * 10, i * 20");
  EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
  EXPECT_EQ(Number("a", 2), 0);
  EXPECT_EQ(Number("a", 3), 6);
  EXPECT_EQ(Number("a", 4), 1);
  EXPECT_EQ(Text("s"), "aXYd");
  EXPECT_EQ(Number("%P"), 7);
  EXPECT_EQ(Text("$P"), "pq");
  EXPECT_EQ(Number("b", 1), 20);
  EXPECT_EQ(Number("b", 2), 40);
}

}  // namespace
