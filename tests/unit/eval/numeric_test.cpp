// Precedence, associativity, comparisons, truth values, the range test and
// the arithmetic of powers and divisions, each from a literal expression.
#include "eval_fixture.h"

#include "lib/numeric/numeric.h"
#include "eval/eval_internal.h"

#include <cmath>
#include <limits>

namespace {

struct Case {
  const char *text;
  ExtendedValue expected;
};

class NumericTest : public EvalTest {};

TEST_F(NumericTest, PrecedenceAndAssociativity) {
  // Or and XOR share one level and go from left to right: "1 Or 2 XOR 3" is 3 XOR 3, so 0. A sign
  // binds tighter than a power, so "-2 ^ 2" is 4, and powers group from the right, so "2 ^ 3 ^ 2"
  // is 2 ^ 9. Bitwise operands are rounded half to even: 2.5 becomes 2 and 3.5 becomes 4. Not is
  // logical and stands below the comparisons, so "Not 1 = 2" negates the comparison. Relations
  // give -1 when they hold, but the range test gives 1, with both bounds included.
  const Case cases[] = {
      {"1 Or 2 XOR 3", 0},        {"6 XOR 3 Or 8", 13},        {"1 + 2 = 3", -1},
      {"1 + (2 = 3)", 1},         {"2 = 2 And 3 = 4", 0},      {"3 And 5", 1},
      {"-1 And 255", 255},        {"2.5 Or 0", 2},             {"3.5 Or 0", 4},
      {"-2.5 Or 0", -2},          {"10 - 2 - 3", 5},           {"-2 ^ 2", 4},
      {"-(2 ^ 2)", -4},           {"2 ^ 3 ^ 2", 512},          {"2 ^ -1", 0.5},
      {"2 * 3 ^ 2", 18},          {"2 * -3", -6},              {"8 / 4 / 2", 1},
      {"10 / 4 * 2", 5},          {"7 \\ 2 * 3", 9},           {"1 + 2 * 3", 7},
      {"(1 + 2) * 3", 9},         {"2 + 3 = 5 And 1", 1},      {"1 | 2", 3},
      {"Not 0", -1},              {"Not 7", 0},                {"Not 1 = 2", -1},
      {"Not 0 And 5", 5},         {"1 Or Not 0", -1},          {"+5", 5},
      {"1 < 2", -1},              {"2 < 1", 0},                {"1 > 2", 0},
      {"2 <= 2", -1},             {"2 =< 1", 0},               {"3 >= 4", 0},
      {"3 => 3", -1},             {"3 <> 4", -1},              {"3 <> 3", 0},
      {"5 >< 1, 10", 1},          {"10 >< 1, 10", 1},          {"1 >< 1, 10", 1},
      {"0 >< 1, 10", 0},          {"11 >< 1, 10", 0},          {"5 >< 1 + 1, 2 * 5", 1},
      {"5 >< 1, 2 < 3", 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Number(c.text), c.expected) << c.text;
    EXPECT_EQ(AbortFlag, 0) << c.text;
  }
}

TEST_F(NumericTest, OnlyOneComparisonIsTaken) {
  Load("1 < 2 < 0");
  ExtendedValue value = 0;
  Quorvelin_ParseNumber(&value);
  EXPECT_EQ(value, -1);
  // A chained comparison, -1 < 0, would give -1 too. Only the cursor, still in front of the second
  // "<", shows that one comparison was taken.
  EXPECT_EQ(SourcePosition, At(" < 0"));
  EXPECT_EQ(NextCode(), RelLess);
}

TEST_F(NumericTest, NotIsNoOperatorOnTheRightOfAComparison) {
  AddNumber("B", TypeCodeLong, 7);
  Load("0 = Not b");
  ExtendedValue value = 5;
  Quorvelin_ParseNumber(&value);
  EXPECT_EQ(value, -1) << "0 compared with an operand that gave nothing (0)";
  // With B at 7, Not b would be 0 as well and the comparison would hold either way. The cursor
  // tells the cases apart: the Not has been read and B has not.
  EXPECT_EQ(SourcePosition, At(" B"));
}

TEST_F(NumericTest, IntegerViewOfBitwiseOperands) {
  // A value that does not fit 64 bits, and NaN likewise, becomes the most negative 64-bit integer
  // before the bits are combined. 0 ^ -1 is how these tests write a NaN in source text.
  EXPECT_EQ(Number("10 ^ 30 Or 0"), static_cast<ExtendedValue>(INT64_MIN));
  EXPECT_EQ(Number("(0 ^ -1) Or 0"), static_cast<ExtendedValue>(INT64_MIN)) << "NaN operand";
  EXPECT_EQ(Number("-1 XOR 0"), -1);
}

TEST_F(NumericTest, ComparisonsWithNaN) {
  // A NaN counts as equal and as less, but not as greater or different, whichever side it stands
  // on. Not treats it like 0 and gives -1.
  const Case cases[] = {
      {"(0 ^ -1) = 1", -1},  {"(0 ^ -1) < 1", -1}, {"(0 ^ -1) <= 1", -1}, {"(0 ^ -1) > 1", 0},
      {"(0 ^ -1) >= 1", 0},  {"(0 ^ -1) <> 1", 0}, {"1 = (0 ^ -1)", -1},  {"Not (0 ^ -1)", -1},
  };
  for (const Case &c : cases) EXPECT_EQ(Number(c.text), c.expected) << c.text;
}

TEST_F(NumericTest, RangeTestWithoutCommaRaises21) {
  ExtendedValue value = Number("5 >< 1");
  EXPECT_EQ(LastErrorCode, 21);
  EXPECT_EQ(value, 5) << "the left value stays";
}

TEST_F(NumericTest, MissingRightOperandCountsAsZero) {
  // The closing parenthesis ends the operand without an error.
  const Case cases[] = {
      {"5 +)", 5},  {"1 + 2 +)", 3},  {"1 + 2 -)", 3},  {"3 * 4 *)", 0},  {"2 *", 0},
      {"2 ^", 1},   {"6 Or)", 6},     {"5 And)", 0},    {"1 = 2 XOR)", 0}, {"3 + 4 = )", 0},
      {"3 * 4 + (2 *)", 12},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Number(c.text), c.expected) << c.text;
    EXPECT_EQ(AbortFlag, 0) << c.text;
  }
}

// An operator that cannot begin an operand, met where one should stand, is a
// missing operand (0) and is then taken once as the operator it is; a second
// sign in a row is the additive operator and then the sign of what follows.
// Each text is evaluated twice, the second time on the remembered paths.
TEST_F(NumericTest, OperatorWhereAnOperandShouldStand) {
  struct Row {
    const char *text;
    ExtendedValue value;
    int32_t error;
  };
  // "2 * * 3 + 4" runs as 2 * 0, then * 3, then + 4, which is 4. "Not And 3" is Not 0, so -1, and
  // then -1 And 3, so 3. A missing divisor is a 0 as well and raises 3. A comparison sign is no
  // such operator: where an operand should stand it raises 31.
  const Row rows[] = {
      {"*", 0, 0},           {"2 * * 3", 0, 0},       {"2 * * 3 + 4", 4, 0},  {"/", 0, 3},
      {"2 / / 3", 2, 3},     {"\\", 0, 3},          {"2 \\ \\ 3", 2, 3}, {"^", 1, 0},
      {"^ 2", 0, 0},         {"2 ^ ^ 3", 1, 0},       {"|", 0, 0},            {"| 5", 5, 0},
      {"2 | | 3", 3, 0},     {"Or", 0, 0},            {"2 Or Or 3", 3, 0},    {"XOR 5", 5, 0},
      {"6 XOR XOR 3", 5, 0}, {"And", 0, 0},           {"6 And And 3", 0, 0},  {"And 3", 0, 0},
      {"1 + * 2", 1, 0},     {"2 * | 3", 3, 0},       {"1 = * 1", 0, 0},      {"Not *", -1, 0},
      {"Not And 3", 3, 0},   {"(* 3) + 1", 1, 0},     {"Sin(*)", 0, 0},       {"Sin(2 * * 3) + 1", 1, 0},
      {"- - 3", 3, 0},       {"2 - - - 3", 5, 0},     {"2 + + + 3", 5, 0},    {"= 3", 0, 31},
      {"2 * < 3", 0, 31},    {"\"2\" * * 3 + 1", 1, 0},
  };
  for (const Row &r : rows) {
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 0) Load(r.text);
      else Restart();
      ExtendedValue value = 0;
      Quorvelin_ParseNumber(&value);
      EXPECT_EQ(LastErrorCode, r.error) << r.text << " pass " << pass;
      // For a failing text only the error code is checked, so the value listed in such a row is
      // never compared.
      if (r.error) continue;
      EXPECT_EQ(value, r.value) << r.text << " pass " << pass;
      EXPECT_EQ(NextCode(), TokenCodeEndOfLine) << r.text << " pass " << pass << ": the whole text is read";
    }
  }
}

TEST_F(NumericTest, MissingOperandBeforeAnOperatorIsZeroNotTheOldValue) {
  // Two different starting values must end alike: the missing operand is written as 0 and the
  // target's old content does not enter the result.
  for (const char *text : {"*", "^ 2", "Or", "| 1", "And 3"})
    EXPECT_EQ(Number(text, 42), Number(text, 0)) << text;
  EXPECT_EQ(Number("", 42), 42) << "an empty expression still leaves the value";
}

// A lower bound that is missing gives its comma back once: the comma is read
// once and the upper bound stays the upper bound.
TEST_F(NumericTest, RangeTestWithAMissingLowerBound) {
  struct Row {
    const char *text;
    ExtendedValue value;
    const char *next;  // the text the cursor stands on afterwards
  };
  // In "7 - 5 >< , 9" the left side is 2 and the missing lower bound 0, so 2 lies in 0 to 9; with
  // an upper bound of 1 it does not. In the row ending in ", 4" the second comma has to stay
  // unread, since it belongs to the caller.
  const Row rows[] = {
      {"7 - 5 >< , 9", 1, "\r\n"},   {"7 - 5 >< , 1", 0, "\r\n"}, {"7 - 5 >< , 9, 4", 1, ", 4"},
      {"5 >< 1 +, 9", 1, "\r\n"},    {"5 >< * , 9", 1, "\r\n"},   {"5 >< , 9 ) * 2", 1, " ) * 2"},
  };
  for (const Row &r : rows) {
    for (int pass = 0; pass < 2; ++pass) {
      if (pass == 0) Load(r.text);
      else Restart();
      ExtendedValue value = 0;
      Quorvelin_ParseNumber(&value);
      EXPECT_EQ(value, r.value) << r.text << " pass " << pass;
      EXPECT_EQ(LastErrorCode, 0) << r.text << " pass " << pass;
      EXPECT_EQ(SourcePosition, At(r.next)) << r.text << " pass " << pass;
    }
  }
}

TEST_F(NumericTest, EmptyExpressionLeavesTheValue) {
  EXPECT_EQ(Number("", 42), 42);
  EXPECT_EQ(Number(")", 42), 42);
  EXPECT_EQ(SourcePosition, 0) << "the delimiter is left for the caller";
}

TEST_F(NumericTest, DivisionByZero) {
  struct Row {
    const char *text;
    ExtendedValue value;
    const char *next;  // where the read of the token after the divisor began
  };
  // The dividend is kept and evaluation stops, so "1 / 0 * 5" stays 1. The token after the divisor
  // has been read by then, which the token start shows. For "\" the divisor is rounded first, so
  // 0.4 and -0.5 count as zero; for "/" a NaN divisor raises the error too.
  const Row rows[] = {
      {"1 / 0 * 5", 1, " * 5"},  {"7 \\ 0 * 2", 7, " * 2"}, {"7 \\ 0.4", 7, nullptr},
      {"7 \\ -0.5", 7, nullptr}, {"2 /", 2, nullptr},      {"1 / (0 ^ -1)", 1, nullptr},
  };
  for (const Row &r : rows) {
    ExtendedValue value = Number(r.text);
    EXPECT_EQ(LastErrorCode, 3) << r.text;
    EXPECT_EQ(value, r.value) << r.text;
    if (r.next) {
      EXPECT_EQ(TokenStartPosition, At(r.next)) << r.text;
    }
  }
}

TEST_F(NumericTest, IntegerDivision) {
  const Case cases[] = {
      {"7 \\ 2", 3},  {"-7 \\ 2", -3}, {"7.5 \\ 2", 4}, {"6.5 \\ 2", 3},
      {"7 \\ 0.6", 7}, {"9 \\ 2.5", 4}, {"1 \\ 3", 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Number(c.text), c.expected) << c.text;
    EXPECT_EQ(AbortFlag, 0) << c.text;
  }
}

TEST_F(NumericTest, Powers) {
  // A negative base has its exponent rounded half to even: 1 / 3 becomes 0 and gives 1, while 1.5
  // and 2.5 both become 2 and give 4. A NaN exponent gives 1. "10 ^ 100000" is expected to be 0,
  // although "10 ^ 5000" below overflows to infinity.
  const Case cases[] = {
      {"0 ^ 0", 1},          {"5 ^ 0", 1},         {"0 ^ 2", 0},         {"(-8) ^ (1 / 3)", 1},
      {"(-2) ^ 1.5", 4},     {"(-2) ^ 2.5", 4},    {"(-2) ^ 3", -8},     {"(-2) ^ -1", -0.5},
      {"2 ^ (0 ^ -1)", 1},   {"10 ^ 100000", 0},   {"3 ^ 40", 12157665459056928801.0L},
      {"2 ^ 0.5", sqrtl(2)}, {"4 ^ -0.5", 0.5},
  };
  for (const Case &c : cases) EXPECT_EQ(Number(c.text), c.expected) << c.text;
  EXPECT_TRUE(isnan(Number("0 ^ -1")));
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_TRUE(isinf(Number("10 ^ 5000")));
}

TEST_F(NumericTest, PowerOfEdges) {
  // "^" computes with the numeric library's power routine, edges included.
  EXPECT_EQ(PowerOf(-2, 0x1p64L), 0) << "a negative base, an even exponent beyond the range";
  EXPECT_EQ(PowerOf(-1, 65537), -1);
  EXPECT_EQ(PowerOf(-1, 65536), 1);
  EXPECT_EQ(PowerOf(INFINITY, 0.5L), 1);
  EXPECT_TRUE(isnan(PowerOf(NAN, -1)));
  EXPECT_TRUE(isnan(PowerOf(NAN, 2)));
  EXPECT_EQ(IntegerQuotient(7, 0.4L), INFINITY);
  const struct {
    const char *text;
    ExtendedValue x, y;
  } rows[] = {{"3 ^ 0.5", 3, 0.5L}, {"10 ^ 5000.5", 10, 5000.5L}, {"10 ^ 10000.5", 10, 10000.5L},
              {"(-3) ^ 70001", -3, 70001}, {"1.5 ^ -2.25", 1.5L, -2.25L}};
  for (const auto &r : rows) EXPECT_EQ(Number(r.text), PowerCore(r.x, r.y)) << r.text;
}

TEST_F(NumericTest, OperatorSeenMarksAnythingButALoneOperand) {
  struct Row {
    const char *text;
    uint8_t seen;
  };
  const Row rows[] = {{"5", 0}, {"-5", 1}, {"+5", 1}, {"(5)", 1}, {"2 ^ 2", 1}, {"1 = 1", 1},
                      {"Not 1", 1}, {"1 And 1", 1}, {"1 * 1", 1}, {"1 \\ 1", 1}, {"", 0}};
  for (const Row &r : rows) {
    Load(r.text);
    // NumExprOrXor starts from a token that has already been read, so the first one is fetched
    // here.
    TokenGetNext();
    ExtendedValue value = 0;
    uint8_t seen = 0;
    NumExprOrXor(value, seen);
    EXPECT_EQ(seen, r.seen) << r.text;
  }
}

// Each text nests along another path: brackets, numeric keyword arguments, string keyword
// arguments, and powers, where grouping from the right makes every further "^" one level deeper.
// All of them must end in error 90 before the stack runs out.
TEST_F(NumericTest, DeepNestingIsAnErrorNotACrash) {
  std::string deep(5000, '(');
  deep += "1";
  ExtendedValue value = Number(deep);
  EXPECT_EQ(LastErrorCode, 90);
  (void)value;
  std::string calls;
  for (int i = 0; i < 5000; ++i) calls += "Sin(";
  Number(calls + "1");
  EXPECT_EQ(LastErrorCode, 90) << "nested keyword arguments";
  std::string texts;
  for (int i = 0; i < 5000; ++i) texts += "Dup$(";
  Number(texts + "\"a\"");
  EXPECT_EQ(LastErrorCode, 90) << "nested string arguments";
  std::string tower = "2";
  for (int i = 0; i < 5000; ++i) tower += " ^ 1";
  Number(tower);
  EXPECT_EQ(LastErrorCode, 90);
}

}  // namespace

namespace {

// The counterpart to the depth limit: 60 brackets around a 2, followed by two nested calls, must
// stay below it.
TEST_F(NumericTest, OrdinaryNestingIsNoError) {
  std::string nested(60, '(');
  nested += "2";
  nested += std::string(60, ')');
  EXPECT_EQ(Number(nested + " * Sin(Sin(0))"), 0);
  EXPECT_EQ(AbortFlag, 0);
}

}  // namespace

namespace {

// Every relation over every pair of a table of values, NaN, infinities, both
// zeros and neighbours included, against the rule stated plainly: an
// unordered pair holds for =, < and <= only, an ordered one by the relation.
TEST(CompareValuesRule, EveryRelationOnOrderedAndUnorderedPairs) {
  const ExtendedValue nan = std::numeric_limits<ExtendedValue>::quiet_NaN();
  const ExtendedValue inf = std::numeric_limits<ExtendedValue>::infinity();
  const ExtendedValue values[] = {nan, -nan, inf, -inf, 0.0L, -0.0L, 1.0L, -1.0L,
                                  nextafterl(1.0L, 2.0L), 1e4000L, -1e-4940L, 3.0L};
  // The final 0 is no relation and must give 0 for every pair, unordered ones included.
  const int32_t codes[] = {OpAssign, RelLess, RelGreater, RelLessEqual, RelGreaterEqual, RelNotEqual, 0};
  for (int32_t code : codes) {
    for (ExtendedValue left : values) {
      for (ExtendedValue right : values) {
        bool holds;
        // NaN has to be sorted out first, because the language's own ==, < and <= are false for it
        // where the rule says they hold.
        if (std::isnan(left) || std::isnan(right)) holds = code == OpAssign || code == RelLess || code == RelLessEqual;
        else if (code == OpAssign) holds = left == right;
        else if (code == RelLess) holds = left < right;
        else if (code == RelGreater) holds = left > right;
        else if (code == RelLessEqual) holds = left <= right;
        else if (code == RelGreaterEqual) holds = left >= right;
        else if (code == RelNotEqual) holds = left != right;
        else holds = false;
        // The message narrows the operands to double, so the neighbour of 1 prints as 1 and 1e4000
        // as infinity.
        EXPECT_EQ(CompareValues(code, left, right), holds ? -1 : 0)
            << "code " << code << " left " << static_cast<double>(left) << " right " << static_cast<double>(right);
      }
    }
  }
}

}  // namespace
