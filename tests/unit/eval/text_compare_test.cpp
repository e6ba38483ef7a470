// Comparisons of two plain texts decided in one step, and joins of plain
// texts copied once into one block, give what the token by token read and
// the appends give: every expression of the tables runs three times (the
// first evaluation, then the memoised paths) as a string expression, as a
// numeric one through the list parser and as a statement's argument, with
// the one-step forms on and off; text, value, cursor, token globals, nesting
// watermark and error must agree.
#include "eval_fixture.h"

#include "eval/eval_internal.h"

namespace {

struct Outcome {
  std::string text;
  ExtendedValue number = 0;
  int32_t position = 0, tokenStart = 0, code = 0, tokenClass = 0, error = 0, watermark = 0;
  const void *variable = nullptr, *keyword = nullptr;
  ptrdiff_t slot = 0;  // TokenPointer's slot
  uint8_t abort = 0;
  bool operator==(const Outcome &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Outcome &o) {
  return out << "text [" << o.text << "] number " << static_cast<double>(o.number) << " at " << o.position
             << " token " << o.tokenStart << "/" << o.code << "/" << o.tokenClass << " error " << o.error
             << " abort " << int(o.abort) << " watermark " << o.watermark << " variable " << o.variable
             << " keyword " << o.keyword << " slot " << o.slot;
}

enum class Way { String, ListNumber, Statement };

class TextCompareTest : public EvalTest {
 protected:
  void SetUp() override {
    EvalTest::SetUp();
    AddString("A", "abc");
    AddString("B", "abd");
    AddString("E", "");
    AddString("N0", std::string_view("a\0b", 3));
    AddString("N1", std::string_view("a\0c", 3));
    AddString("N2", std::string_view("a\0", 2));
    AddString("LONG", std::string(3000, 'x') + "a");
    AddString("LONG2", std::string(3000, 'x') + "b");
    AddString("K", "ab", true);
    AddVariant("V", 0, "abc");
    VariableRecord *list = AddArray("L", MainTypeString, TypeCodeString, 3);
    ElementStoreString(list->dataObject, "abc", 1);
    DataObject *fixed = Keep(DataObjectCreate(0, 0, TypeCodeString, 5, 0, 0, 0, 0));
    ElementStoreString(fixed, "abc", 1);
    AddVariable("F", MainTypeString, TypeCodeString, fixed);
    DataObject *asciiz = Keep(DataObjectCreate(0, 0, TypeCodeAsciiz, 0, 0, 0, 0, 0));
    ElementStoreString(asciiz, "abc", 1);
    AddVariable("Z", MainTypeString, TypeCodeAsciiz, asciiz);
    AddString("M", std::string(600, 'm'));
    AddString("P", "p");
  }
  void TearDown() override {
    TextComparisonInOneStep = 1;
    TextJoinInOneBlock = 1;
    EvalNestingGuard::depth = 0;
    EvalTest::TearDown();
  }

  Outcome Observe(DynString slot, ExtendedValue number) {
    Outcome o{std::string(DynStrView(slot)), number, SourcePosition, TokenStartPosition, TokenCode, TokenClass,
              LastErrorCode, EvalNestingGuard::watermark, TokenVariable, TokenKeyword, TokenPointer - TokenArray, AbortFlag};
    DynStrFree(slot);
    AbortFlag = 0;
    LastErrorCode = 0;
    return o;
  }
  // Three evaluations of the text, each begun at the given nesting depth.
  std::vector<Outcome> Runs(const char *text, bool oneStep, Way way, int32_t depth) {
    TextComparisonInOneStep = oneStep ? 1 : 0;
    TextJoinInOneBlock = oneStep ? 1 : 0;
    std::vector<Outcome> runs;
    Load(text);
    for (int pass = 0; pass < 3; ++pass) {
      if (pass) Restart();
      TokenVariable = nullptr;
      TokenKeyword = nullptr;
      EvalNestingGuard::depth = depth;
      EvalNestingGuard::watermark = 0;
      DynString slot = nullptr;
      ExtendedValue number = 0;
      if (way == Way::String) number = Quorvelin_ParseString(&slot);
      else if (way == Way::ListNumber) Quorvelin_ParseNumber(&number);
      else InlineAtomArgument(number);
      EvalNestingGuard::depth = 0;
      runs.push_back(Observe(slot, number));
    }
    return runs;
  }
  void ExpectSame(const char *text, Way way, int32_t depth = 0) {
    std::vector<Outcome> full = Runs(text, false, way, depth), oneStep = Runs(text, true, way, depth);
    for (size_t pass = 0; pass < full.size(); ++pass)
      EXPECT_EQ(oneStep[pass], full[pass]) << text << " pass " << pass << " way " << static_cast<int>(way)
                                           << " depth " << depth;
  }
};

// Operands of every kind the one step takes or refuses, each order, and what
// may follow: keywords, delimiters, operators of either kind of expression.
const char *const Comparisons[] = {
    "A = \"abc\"",     "A <> B",          "A < B",           "B > A",            "A <= A",
    "A >= B",          "B => A",          "A =< B",          "\"abc\" = A",      "\"x\" < \"y\"",
    "A = B",           "E = \"\"",        "\"\" = E",        "E < A",            "A > E",
    "E = E",           "N0 = N1",         "N0 < N1",         "N2 < N0",          "N0 > \"a\"",
    "N2 = \"a\"",      "LONG = LONG2",    "LONG < LONG2",    "LONG2 > LONG",     "LONG = LONG",
    "F = \"abc  \"",   "F = A",           "A < F",           "Z = A",            "A = Z",
    "V = A",           "A = V",           "K = \"ab\"",      "A = K",            "L(1) = A",
    "A = L(1)",        "A >< B",          "A = B : 1",       "A = B, 1",         "A = B)",
    "A = B Print",     "A = B As Long",   "A = B + A",       "A = B & A",        "A = B . A",
    "A = B * 2",       "A = B - 1",       "A = B / 2",       "A = B \\ 2",       "A = B ^ 2",
    "A = B And 1",     "A = B Or 0",      "A = B XOR 1",     "A = B = A",        "A < B < \"\"",
    "A = B >< A",      "A = ",            "A = = B",         "A = + B",          "A = Print",
    "A = 5",           "5 = A",           "A = Dup$(A)",     "Dup$(A) = A",      "(A = B)",
    "Not A = B",       "A = \"abc\" And B > A", "-(A < B)", "A  =  \"abc\"  :",  "A=\"abc\"",
};

TEST_F(TextCompareTest, AsStringExpressions) {
  for (const char *text : Comparisons) ExpectSame(text, Way::String);
}

TEST_F(TextCompareTest, AsNumericExpressions) {
  for (const char *text : Comparisons) {
    ExpectSame(text, Way::ListNumber);
    ExpectSame(text, Way::Statement);
  }
}

// Near the nesting limit the guards of the full read raise the error at the
// same place, or the one step is taken only where none is raised.
TEST_F(TextCompareTest, AtTheNestingLimit) {
  const char *const texts[] = {"A = B", "\"x\" < A", "A = B : 1"};
  for (const char *text : texts) {
    for (int32_t below = 0; below <= 4; ++below) {
      ExpectSame(text, Way::String, EvalNestingLimit - below);
      ExpectSame(text, Way::ListNumber, EvalNestingLimit - below);
      ExpectSame(text, Way::Statement, EvalNestingLimit - below);
    }
  }
}

// The one step reads the texts where they are at each evaluation.
TEST_F(TextCompareTest, LaterValuesOfTheVariables) {
  VariableRecord *c = AddString("C", "abc");
  Load("C = \"abc\" : 1");
  const char *const values[] = {"abc", "", "abd", "ab", "abc"};
  const ExtendedValue expected[] = {-1, 0, 0, 0, -1};
  for (int i = 0; i < 5; ++i) {
    if (i) Restart();
    ElementStoreString(c->dataObject, values[i], 1);
    ExtendedValue number = 0;
    Quorvelin_ParseNumber(&number);
    EXPECT_EQ(number, expected[i]) << values[i];
    EXPECT_EQ(SourcePosition, At(" : 1")) << values[i];
  }
}

// Joins of literals and String scalars, up to where an operand is none or
// the block would pass its length or operand limit, and what follows them.
const char *const Joins[] = {
    "A & B",             "A + B",             "A . B",              "\"x\" & A & \"y\"", "A & \"\" & E",
    "E & E",             "E & \"\"",        "N0 & N1 & N2",       "F & Z & F",         "Z + A",
    "LONG & A",          "A & LONG",          "M & M",              "P & M & P & M",     "A & V",
    "V & A",             "A & K",             "A & K(2)",           "A & L(1)",          "L(1) & A",
    "A & 5",             "A & & B",           "A & + B",            "A &",               "A & B = A & B",
    "A & B < \"abd\"", "A & B : 1",         "A & B, 1",           "A & B)",            "A & Dup$(A) & B",
    "Dup$(A) & A & B",   "A & B * 2",         "A & B And 1",        "A & B Print",       "A & (B)",
    "P & P & P & P & P & P & P & P & P & P & P & P & P & P & P & P & P & P & A",
    "A & B & \"\" & E & P & N0 & Z",
    // What ends a join of several operands: another operand of each kind, an
    // unknown name, an operand that is none, the limits reached part-way.
    "A & \"-\" & B A", "A & B \"x\"",   "A & \"x\" 5",       "A & B Q",           "\"x\" & A Q",
    "A & B V",           "A & B & V",         "A & B & 5",          "A & B & L(1) & A",  "A & \"-\" & K(2)",
    "A & B & Dup$(A)",   "\"a\" & \"b\" & \"c\"", "A & B &",  "A & B & & A",       "A & B + L(1)",
    "A & P & M & M",     "P & P & M & A",     "A & B = \"abd\" & A", "A & B & A : 1", "A  &  B  &  A  Print",
};

TEST_F(TextCompareTest, JoinsAsStringExpressions) {
  for (const char *text : Joins) ExpectSame(text, Way::String);
}

TEST_F(TextCompareTest, JoinsInNumericExpressions) {
  for (const char *text : Joins) {
    ExpectSame(text, Way::ListNumber);
    ExpectSame(text, Way::Statement);
  }
}

}  // namespace
