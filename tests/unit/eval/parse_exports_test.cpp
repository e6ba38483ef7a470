// The exported parse functions that deliver an argument already converted to
// a module's integer, word or double.
#include "eval_fixture.h"

namespace {

class ParseExportsTest : public EvalTest {};

TEST_F(ParseExportsTest, IntegerConversions) {
  struct Row {
    const char *text;
    uint32_t dword;
    int32_t longValue;
    uint16_t word;
  };
  // Rounding is half to even, so 2.5 gives 2. DWord and Word keep the low bits: -2.5 becomes -2,
  // hence 4294967294 and 65534, and 65536 leaves 0 in a Word. A Long out of range becomes
  // INT32_MIN instead, as 2147483648 shows. NaN and values past 64 bits give 0, or INT32_MIN for a
  // Long.
  const Row rows[] = {
      {"3.5", 4, 4, 4},
      {"2.5", 2, 2, 2},
      {"-2.5", 4294967294u, -2, 65534},
      {"-1", 4294967295u, -1, 65535},
      {"4294967296", 0, INT32_MIN, 0},
      {"2147483648", 2147483648u, INT32_MIN, 0},
      {"65536", 65536, 65536, 0},
      {"10 ^ 400", 0, INT32_MIN, 0},
      {"2 ^ 63", 0, INT32_MIN, 0},
      {"0 ^ -1", 0, INT32_MIN, 0},
  };
  for (const Row &r : rows) {
    // No row expects 7, so a target left unwritten would show.
    uint32_t dword = 7;
    int32_t longValue = 7;
    uint16_t word = 7;
    Load(r.text);
    Quorvelin_ParseDWord(&dword);
    Restart();
    Quorvelin_ParseLong(&longValue);
    Restart();
    Quorvelin_ParseWord(&word);
    Restart();
    uint32_t caller = _Quorvelin_ParseDWord();
    EXPECT_EQ(dword, r.dword) << r.text;
    EXPECT_EQ(longValue, r.longValue) << r.text;
    EXPECT_EQ(word, r.word) << r.text;
    EXPECT_EQ(caller, r.dword) << r.text;
  }
}

TEST_F(ParseExportsTest, LongOptional) {
  struct Row {
    const char *text;
    int32_t stored, result;
  };
  // A value of exactly -1 counts as not given and stores 0, like an empty argument. "-1.4" counts
  // as given although it is stored as -1, so the test precedes the rounding. An explicit 0 is told
  // apart from a missing argument only by the result.
  const Row rows[] = {{"", 0, 0}, {"-1", 0, 0}, {"-1.4", -1, 1}, {"0", 0, 1}, {"7", 7, 1}, {")", 0, 0}};
  for (const Row &r : rows) {
    Load(r.text);
    int32_t stored = 99;
    EXPECT_EQ(Quorvelin_ParseLong_Optional(&stored), r.result) << r.text;
    EXPECT_EQ(stored, r.stored) << r.text;
  }
}

TEST_F(ParseExportsTest, Doubles) {
  Load("0.1");
  double value = 0;
  Quorvelin_ParseDouble(&value);
  EXPECT_EQ(value, 0.1);
  Restart();
  EXPECT_EQ(_Quorvelin_ParseDouble(), 0.1);
  // 10 ^ 400 fits the extended type but not a double, so the narrowing gives infinity.
  Load("10 ^ 400");
  Quorvelin_ParseDouble(&value);
  EXPECT_TRUE(isinf(value) && value > 0);
}

TEST_F(ParseExportsTest, TwoArgumentsWithTheCommaBetween) {
  Load("3 + 4, 2 * 5");
  int32_t first = 0, second = 0;
  Quorvelin_ParseLong(&first);
  // Looking at the comma does not consume it; the mandatory check that follows still finds it.
  EXPECT_EQ(NextCode(), OpComma);
  EXPECT_EQ(Quorvelin_CheckComma_Mandatory(), 1);
  Quorvelin_ParseLong(&second);
  EXPECT_EQ(first, 7);
  EXPECT_EQ(second, 10);
  EXPECT_EQ(AbortFlag, 0);
}

TEST_F(ParseExportsTest, EvaluationWithoutMemo) {
  Load("5");
  int32_t value = 0;
  Quorvelin_ParseLong(&value);
  EXPECT_EQ(Slot(TokenArray[0].NextPosition).ExprSeen, 0) << "no memo is written";
  EXPECT_EQ(value, 5);
}

TEST_F(ParseExportsTest, ValueAfterAnError) {
  Load("9 / 0");
  int32_t value = 0;
  Quorvelin_ParseLong(&value);
  EXPECT_EQ(LastErrorCode, 3);
  EXPECT_EQ(value, 9) << "what the evaluation had reached";
}

// No text is loaded here. ParseNumber leaves its target alone, while ParseLong stores 0 and
// ParseString leaves a null text; none of them raises an error.
TEST_F(ParseExportsTest, NothingToReadOutsideARun) {
  ExtendedValue number = 4;
  Quorvelin_ParseNumber(&number);
  int32_t longValue = 5;
  Quorvelin_ParseLong(&longValue);
  DynString text = DynStrFromView("old");
  EXPECT_EQ(Quorvelin_ParseString(&text), 0);
  EXPECT_EQ(number, 4);
  EXPECT_EQ(longValue, 0);
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(Quorvelin_DetermineType(), 0);
  EXPECT_EQ(_Quorvelin_ParseDWord(), 0u);
  EXPECT_EQ(AbortFlag, 0);
}

}  // namespace
