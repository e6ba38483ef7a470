// The keywords that take numbers as machine integers or as images: their
// argument errors and where they leave the cursor, SHIFT on variables,
// elements and constants, the shift and wrap routines at their edges, and
// the prime test on values the scripts cannot write.
#include "tests/unit/parseapi/argument_fixture.h"

#include <math.h>

#include <limits>

namespace {

using Handler = ExtendedValue (*)();

// One keyword call and its outcome. The expected value counts only when error is 0, so rows with
// an error may hold whatever number suits the reader.
struct Case {
  const char *name;
  Handler handler;
  const char *arguments;  // the text behind the keyword
  long double expected;
  int32_t error;
};

// Puts the type words and shift words in the keyword table, then runs handlers on loaded argument
// texts. Error state is cleared between cases, because several calls share one test.
class IntegerKeywords : public ArgumentTest {
 protected:
  void SetUp() override {
    ArgumentTest::SetUp();
    struct Word {
      const char *name;
      int32_t id;
    };
    const Word words[] = {{"Byte", 1},  {"Integer", 2}, {"Word", 3},     {"DWord", 4},  {"Long", 5},
                          {"Quad", 6},  {"Single", 7},  {"Double", 8},   {"Currency", 9}, {"Ext", 10},
                          {"Number", 20}, {"LEFT", 231}, {"RIGHT", 232}, {"SIGNED", 233}};
    // The ids 1 to 10 and 20 are the same type numbers that the WrapToType test passes in, so a
    // type word read from the text selects the matching wrap.
    for (const Word &w : words) KeywordRegister(w.name, w.id, 0, nullptr, 0, 1, "", "");
  }
  // Loads only the text behind the keyword, then calls the handler directly, without a statement
  // parser in between. The cursor is compared on success only, so a failing row says nothing about
  // where reading stopped.
  void Run(const Case &c) {
    Load(c.arguments);
    long double value = c.handler();
    std::string name = std::string(c.name) + " " + c.arguments;
    EXPECT_EQ(LastErrorCode, c.error) << name;
    // After an error the value is never used.
    if (c.error == 0) {
      EXPECT_EQ(value, c.expected) << name;
      EXPECT_EQ(SourcePosition, LineEnd()) << name << " cursor";
    }
    // Without this reset, the error of one row would still be set when the next row reads
    // LastErrorCode.
    AbortFlag = 0;
    LastErrorCode = 0;
  }
  // Adds a numeric variable of the given type to the dictionary of frame 1. With elements 0 it is
  // a scalar, otherwise a one-dimensional array with every element set to value. The result is
  // what HashSet returns, not the address of the local record, so tests can later change flags
  // such as dimensioned or isConst in the entry that the handlers look up.
  VariableRecord *AddTyped(std::string_view name, uint8_t typeCode, ExtendedValue value, int32_t elements = 0) {
    DataObject *object = DataObjectCreateSimple(typeCode, elements, 0, 0);
    objects.push_back(object);
    // Elements count from 1, and a scalar keeps its value in element 1, so the loop has to run
    // once even when elements is 0.
    for (int32_t i = 1; i <= (elements ? elements : 1); i++) ElementStoreNumber(object, value, i);
    VariableRecord record{};
    record.mainType = MainTypeNumber;
    record.typeCode = typeCode;
    record.dataObject = object;
    if (elements) {
      record.isArray = 1;
      record.dims = 1;
      record.dimensioned = 1;
      record.sizes[0] = elements;
    }
    uint8_t kind = HashEntryRecord;
    return static_cast<VariableRecord *>(HashSet(frames[1].variableDictionary, &kind, name, &record, sizeof record, 0));
  }
  // The default index reads a scalar, whose value AddTyped put in element 1.
  ExtendedValue Value(VariableRecord *v, int32_t index = 1) { return ElementGetNumber(v->dataObject, index); }
};

// Checks which error each kind of malformed argument list gives. In these rows 19 goes with a
// missing opening parenthesis, 20 with a missing closing one, 21 with a missing comma or argument,
// and 77 with one argument too many.
TEST_F(IntegerKeywords, ArgumentErrorsStopTheReading) {
  // Two different letters make the byte order visible: CVL gives 65 + 66 * 256 = 16961, so the
  // first character is the lowest byte. CVI starting at position 2 sees only the B and gives 66.
  AddString("T$", "AB");
  const Case cases[] = {
      {"CVBYT", CvByt, "\"A\"", 0, 19},
      {"CVL", CvL, "(t$", 0, 20},
      {"CVL", CvL, "(t$, 2", 0, 20},
      {"CVL", CvL, "(t$ 2)", 0, 20},
      {"CVL", CvL, "(t$)", 16961, 0},
      {"CVI", CvI, "(t$, 2)", 66, 0},
      {"CVS", CvS, "(\"\", 4294967297)", 0, 0},
      {"Rgb", Rgb, "(1, 2, 3, 4)", 0, 77},
      {"Rgb", Rgb, "(1, 2", 0, 20},
      {"Bgr", Bgr, "()", 0, 21},
      {"IsOdd", IsOdd, "(3", 1, 20},
      {"LOWRD", LoWrd, "5", 0, 19},
      {"LOWRD", LoWrd, "(5", 0, 20},
      {"LO", Lo, "(Byte 5)", 0, 21},
      {"LO", Lo, "(Byte, 5", 0, 20},
      {"HI", Hi, "(Number, 1000)", 0, 0},
      {"MAKDWR", MakDwr, "(1)", 0, 21},
      {"MAKINT", MakInt, "(1, 2", 0, 20},
      {"NotB", NotB, "(1", -2, 20},
      {"ANDB", AndB, "(1 2)", 0, 21},
      {"ORB", OrB, "(1, 2", 3, 20},
      {"CHS", Chs, "(1", -1, 20},
      {"SETN", SetN, "(Byte 300)", 0, 21},
      {"SETN", SetN, "(Byte, 300", 0, 20},
      {"SETN", SetN, "Number", 0, 0},
      {"SETN", SetN, "(Quad, 2.5)", 2, 0},
      {"IsPrime", IsPrime, "(7", 1, 20},
      {"CYCLE_Next", CycleNext, "(1, 1)", 0, 21},
      {"CYCLE_Next", CycleNext, "(1, 1, 10, 2, 3)", 0, 77},
      {"CYCLE_Prev", CyclePrev, "(5, 1, 10", 4, 20},
      {"Between", Between, "(1, 2)", 0, 21},
      {"Collision_CTOC", CollisionCtoc, "(0, 0, 1, 3, 4)", 0, 21},
  };
  for (const Case &c : cases) Run(c);
}

// Shift returns the full 64-bit result, while the variable keeps only what its own type can hold.
// The two are therefore checked separately.
TEST_F(IntegerKeywords, ShiftStoresInTheVariablesOwnType) {
  VariableRecord *b = AddTyped("B", TypeCodeByte, 200);
  VariableRecord *x = AddTyped("X", TypeCodeLong, -8);
  VariableRecord *a = AddTyped("A", TypeCodeLong, 1, 5);
  Load("LEFT b, 1");
  EXPECT_EQ(Shift(), 400);
  // 200 shifted left by one is 400, and the Byte keeps 400 - 256 = 144.
  EXPECT_EQ(Value(b), 144);
  Load("RIGHT x, 1");
  // As a 64-bit pattern -8 is 2^64 - 8, and half of that is 2^63 - 4. Its low 32 bits are
  // FFFFFFFC, which a Long reads as -4.
  EXPECT_EQ(Shift(), 0x1p63L - 4) << "the logical shift of the 64-bit value";
  EXPECT_EQ(Value(x), -4) << "the Long keeps the low 32 bits";
  // Builds on the -4 left by the shift before. The count is a whole expression, 1 + 1 = 2, and the
  // signed shift copies the sign bit: -4 / 4 = -1.
  Load("SIGNED RIGHT x, 1 + 1");
  EXPECT_EQ(Shift(), -1);
  EXPECT_EQ(SourcePosition, LineEnd());
  // The index is an expression too. Element 3 becomes 1 * 2^3 = 8, and the neighbours 2 and 4 are
  // read back to show that no other slot was written.
  Load("LEFT a(2 + 1), 3");
  EXPECT_EQ(Shift(), 8);
  EXPECT_EQ(Value(a, 2), 1);
  EXPECT_EQ(Value(a, 3), 8);
  EXPECT_EQ(Value(a, 4), 1);
  EXPECT_EQ(LastErrorCode, 0);
}

// Each malformed SHIFT must return 0, set an error and store nothing. A wrong direction word gives
// 77, a target that is no numeric variable gives 254, and an array name without an index gives 19.
TEST_F(IntegerKeywords, ShiftErrorsLeaveTheVariableAsItWas) {
  VariableRecord *x = AddTyped("X", TypeCodeLong, 3);
  VariableRecord *a = AddTyped("A", TypeCodeLong, 3, 5);
  AddString("S$", "x");
  VariableRecord *u = AddTyped("U", TypeCodeLong, 3, 5);
  // Changes the stored record, so the array has its elements but counts as not dimensioned, which
  // is what the row with error 70 needs.
  u->dimensioned = 0;
  struct Row {
    const char *text;
    // Zero does not mean success here: it stands for a row where some error must be set but its
    // code is left open, as with index 9 in an array of 5.
    int32_t error;
  } rows[] = {
      {"UP x, 1", 77},        {"SIGNED UP x, 1", 77}, {"SIGNED SIGNED LEFT x, 1", 77}, {"nosuch x, 1", 77},
      {"LEFT s$, 1", 254},    {"LEFT 5, 1", 254},     {"LEFT (x), 1", 254},            {"LEFT x 1", 21},
      {"LEFT a, 2", 19},      {"LEFT a(9), 2", 0},    {"LEFT u(1), 2", 70},
      {"LEFT a(1, 2", 20},
  };
  for (const Row &row : rows) {
    // Set before and compared after the call, so a handler that raises this flag while it looks up
    // a name must lower it again on its error paths too.
    AllowUnknownIdentifiers = 0;
    Load(row.text);
    EXPECT_EQ(Shift(), 0) << row.text;
    EXPECT_EQ(AllowUnknownIdentifiers, 0) << row.text;
    if (row.error) EXPECT_EQ(LastErrorCode, row.error) << row.text;
    else EXPECT_NE(LastErrorCode, 0) << row.text;
    EXPECT_EQ(Value(x), 3) << row.text;
    // Looks at all five elements, since a wrong index could damage a neighbour instead of the
    // addressed one.
    for (int32_t i = 1; i <= 5; i++) EXPECT_EQ(Value(a, i), 3) << row.text;
    AbortFlag = 0;
    LastErrorCode = 0;
  }
}

// Runs the same loaded text three times. Reading a constant can replace its name by a literal in
// the token slots, so later passes take another path than the first and must still refuse to shift
// it.
TEST_F(IntegerKeywords, ShiftOfAConstantIsAnErrorOnEveryPass) {
  VariableRecord *c = AddTyped("C", TypeCodeLong, 5);
  c->isConst = 1;
  Load("LEFT c, 1");
  for (int pass = 1; pass <= 3; pass++) {
    EXPECT_EQ(Shift(), 0) << "pass " << pass;
    EXPECT_EQ(LastErrorCode, 254) << "pass " << pass;
    EXPECT_EQ(Value(c), 5) << "pass " << pass;
    // Goes back over the same text without loading it again, which keeps what the earlier pass
    // left in the token slots.
    Restart();
  }
  // The slot of " c" (the scan writes names upper-cased into the text).
  EXPECT_EQ(TokenArray[At(",") - 2].Kind, TokenClassNumberLiteral) << "the later passes met the folded value";
}

// Counts of 64 and more have no defined result for the C++ shift operators, so the routines must
// handle them: left and logical shifts give 0, the arithmetic one gives 0 or -1 by sign. A count
// cut to six bits would turn 64 into 0 and return the value unchanged.
TEST(ShiftRoutines, AtTheirEdges) {
  struct Row {
    int64_t value;
    uint32_t count;
    int64_t left, logical, arithmetic;
  } rows[] = {
      {1, 0, 1, 1, 1},
      {1, 63, INT64_MIN, 0, 0},
      {-8, 1, -16, INT64_MAX - 3, -4},
      {-1, 63, INT64_MIN, 1, -1},
      {-1, 64, 0, 0, -1},
      {5, 64, 0, 0, 0},
      {INT64_MIN, 1, 0, 0x4000000000000000, -0x4000000000000000},
      {-5, 0xFFFFFFFFu, 0, 0, -1},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(ShiftLeft64(r.value, r.count), r.left) << r.value << " << " << r.count;
    EXPECT_EQ(ShiftRightLogical64(r.value, r.count), r.logical) << r.value << " >> " << r.count;
    EXPECT_EQ(ShiftRightArithmetic64(r.value, r.count), r.arithmetic) << r.value << " >>> " << r.count;
  }
}

// Values outside the 64-bit range, infinities and NaNs convert as -2^63. Type 6 shows that number
// itself, while the narrower integer types keep its low bits, which are all 0. In range, the low
// bits simply wrap: 300 - 256 = 44 for type 1.
TEST(WrapToType, EachTypeAndTheOutOfRangeValues) {
  const long double inf = HUGE_VALL, nan = std::numeric_limits<long double>::quiet_NaN();
  struct Row {
    int32_t type;
    long double x, expected;
  } rows[] = {
      {1, 300, 44},          {1, inf, 0},           {2, 32768, -32768},     {2, nan, 0},
      {3, -1, 65535},        {4, -1, 4294967295.0L}, {4, 1e30L, 0},         {5, 2147483648.0L, -2147483648.0L},
      {5, 0x1p63L, 0},       {6, 0x1p63L, -0x1p63L}, {6, -inf, -0x1p63L},   {6, 0x1p63L - 1, 0x1p63L - 1},
      {7, 1.2345675L, RoundDecimal(1.2345675L, 6)},  {7, 4e-7L, 0},          {9, 1.23456L, 1.2346L},
      {8, 1 + 0x1p-60L, 1},  {10, 1 + 0x1p-60L, 1 + 0x1p-60L},               {0, 7.25L, 7.25L},
      {20, 7.25L, 7.25L},
  };
  for (const Row &r : rows) EXPECT_EQ(WrapToType(r.x, r.type), r.expected) << "type " << r.type << " x " << r.x;
  // A NaN is unequal even to itself, so these two cases cannot stand in the table that compares
  // with EXPECT_EQ.
  EXPECT_TRUE(isnan(WrapToType(nan, 7)));
  EXPECT_TRUE(isnan(WrapToType(nan, 10)));
}

// Fractions such as 2.5 and 7.5 would pass as 2 and 7 if the argument were truncated first. The
// squares 25, 49 and 65537 * 65537 need a trial divisor equal to the root itself, and the values
// around 2^32 and 2^63 go past the 32-bit and signed 64-bit ranges.
TEST(IsPrimeNumber, WholeFiniteValuesFromTwoOnly) {
  const long double inf = HUGE_VALL, nan = std::numeric_limits<long double>::quiet_NaN();
  struct Row {
    long double n;
    int32_t prime;
  } rows[] = {
      {0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 0}, {25, 0}, {49, 0}, {97, 1},
      {-1, 0}, {-2, 0}, {-7, 0}, {1.5L, 0}, {2.5L, 0}, {7.5L, 0}, {-0.0L, 0},
      {inf, 0}, {-inf, 0}, {nan, 0}, {0x1p64L, 0}, {1e300L, 0},
      {2147483647, 1}, {4294967291.0L, 1}, {4294967296.0L + 15, 1},
      {0x1p62L + 1, 0}, {65537.0L * 65537.0L, 0}, {0x1p63L + 1, 0},
  };
  for (const Row &r : rows) EXPECT_EQ(IsPrimeNumber(r.n), r.prime) << r.n;
}

TEST_F(IntegerKeywords, ChsAndNotBKeepSignsOfZeroAndNaNs) {
  VariableRecord *z = AddNumber("Z", -0.0L);
  (void)z;
  Load("(z)");
  long double negativeZero = Chs();
  EXPECT_EQ(negativeZero, 0);
  // The comparison above holds for both zeros, so only the sign bit can tell that -0 came back as
  // -0.
  EXPECT_TRUE(signbit(negativeZero)) << "a zero is returned as it is";
  Load("(0)");
  // Plain negation would turn this 0 into -0.
  EXPECT_FALSE(signbit(Chs()));
  AddNumber("N", std::numeric_limits<long double>::quiet_NaN());
  Load("(n)");
  EXPECT_TRUE(isnan(Chs()));
  Load("(n)");
  // Inverting all bits of -2^63 gives 2^63 - 1.
  EXPECT_EQ(NotB(), 0x1p63L - 1) << "a NaN reads as -2^63";
}

// Ties each keyword name to its handler in the table. Handlers are converted to one common pointer
// type so that they can be compared.
TEST(IntegerKeywordRows, CarryTheirHandlers) {
  struct Expected {
    const char *name;
    KeywordHandler handler;
  };
  const Expected rows[] = {
      {"In", AsKeywordHandler(In)},
      {"Sum", AsKeywordHandler(Sum)},
      {"IsFalse", AsKeywordHandler(IsFalse)},
      {"IsTrue", AsKeywordHandler(IsTrue)},
      {"All", AsKeywordHandler(All)},
      {"Some", AsKeywordHandler(Some)},
      {"Rgb", AsKeywordHandler(Rgb)},
      {"Bgr", AsKeywordHandler(Bgr)},
      {"SETN", AsKeywordHandler(SetN)},
      {"MAKDWR", AsKeywordHandler(MakDwr)},
      {"MAKLNG", AsKeywordHandler(MakLng)},
      {"MAKINT", AsKeywordHandler(MakInt)},
      {"MAKWRD", AsKeywordHandler(MakWrd)},
      {"LOWRD", AsKeywordHandler(LoWrd)},
      {"HIWRD", AsKeywordHandler(HiWrd)},
      {"LOINT", AsKeywordHandler(LoInt)},
      {"HIINT", AsKeywordHandler(HiInt)},
      {"LO", AsKeywordHandler(Lo)},
      {"HI", AsKeywordHandler(Hi)},
      {"Choose", AsKeywordHandler(Choose)},
      {"IsOdd", AsKeywordHandler(IsOdd)},
      {"IsEven", AsKeywordHandler(IsEven)},
      {"Between", AsKeywordHandler(Between)},
      {"Inside", AsKeywordHandler(Inside)},
      {"Collision_CTOC", AsKeywordHandler(CollisionCtoc)},
      {"Outside", AsKeywordHandler(Outside)},
      {"MinMax", AsKeywordHandler(MinMax)},
      {"IsPrime", AsKeywordHandler(IsPrime)},
      {"CYCLE_Next", AsKeywordHandler(CycleNext)},
      {"CYCLE_Prev", AsKeywordHandler(CyclePrev)},
      {"SHIFT", AsKeywordHandler(Shift)},
      {"Min", AsKeywordHandler(Min)},
      {"Max", AsKeywordHandler(Max)},
      {"CVBYT", AsKeywordHandler(CvByt)},
      {"CVCUR", AsKeywordHandler(CvCur)},
      {"CVCUX", AsKeywordHandler(CvCux)},
      {"CVD", AsKeywordHandler(CvD)},
      {"CVDWD", AsKeywordHandler(CvDwd)},
      {"CVE", AsKeywordHandler(CvE)},
      {"CVI", AsKeywordHandler(CvI)},
      {"CVL", AsKeywordHandler(CvL)},
      {"CVQ", AsKeywordHandler(CvQ)},
      {"CVS", AsKeywordHandler(CvS)},
      {"CVWRD", AsKeywordHandler(CvWrd)},
      {"CHS", AsKeywordHandler(Chs)},
      {"Sleep", AsKeywordHandler(Sleep)},
      {"Time$", AsKeywordHandler(TimeDollar)},
      {"Date$", AsKeywordHandler(DateDollar)},
      {"DateTime$", AsKeywordHandler(DateTimeDollar)},
      {"Timer", AsKeywordHandler(Timer)},
      {"HiResTimer_Init", AsKeywordHandler(HiResTimerInit)},
      {"HiResTimer_Get", AsKeywordHandler(HiResTimerGet)},
      {"HiResTimer_Delta", AsKeywordHandler(HiResTimerDelta)},
      {"Tix", AsKeywordHandler(Tix)},
      {"Tix_End", AsKeywordHandler(TixEnd)},
      {"IIf", AsKeywordHandler(IIf)},
      {"NotB", AsKeywordHandler(NotB)},
      {"ANDB", AsKeywordHandler(AndB)},
      {"ORB", AsKeywordHandler(OrB)},
      {"QueryPerformanceCounter", AsKeywordHandler(QueryPerformanceCounter)},
      {"QueryPerformanceFrequency", AsKeywordHandler(QueryPerformanceFrequency)},
      {"GetTickCount", AsKeywordHandler(GetTickCount)},
  };
  for (const Expected &e : rows) {
    int found = 0;
    for (int32_t i = 0; i < KeywordTableRowCount; i++) {
      // The match is exact, including upper and lower case.
      if (strcmp(KeywordTable[i].Name, e.name) != 0) continue;
      found++;
      EXPECT_EQ(KeywordTable[i].Handler, e.handler) << e.name;
    }
    // A count of 0 means the row is gone, and 2 or more means a duplicate name. The pointer check
    // inside the loop would miss the first case.
    EXPECT_EQ(found, 1) << e.name;
  }
}

}  // namespace
