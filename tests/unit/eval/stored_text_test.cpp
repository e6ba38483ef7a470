// Operands read where their text is stored give what copies give: each
// expression of the tables runs three times (the first evaluation, then the
// memoised paths) with texts borrowed and with every operand copied, and the
// text, the value, the cursor, the token globals and the error must agree.
#include "eval_fixture.h"

namespace {

struct Outcome {
  std::string text;
  ExtendedValue number = 0;
  int32_t position = 0, tokenStart = 0, code = 0, tokenClass = 0, error = 0;
  uint8_t abort = 0;
  bool operator==(const Outcome &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Outcome &o) {
  return out << "text [" << o.text << "] number " << static_cast<double>(o.number) << " at " << o.position
             << " token " << o.tokenStart << "/" << o.code << "/" << o.tokenClass << " error " << o.error
             << " abort " << int(o.abort);
}

class StoredTextTest : public EvalTest {
 protected:
  void SetUp() override {
    EvalTest::SetUp();
    AddString("A", "abc");
    AddString("B", "abd");
    AddString("E", "");
    AddString("S", "5.0");
    AddString("K", "ab", true);
    VariableRecord *list = AddArray("L", MainTypeString, TypeCodeString, 3);
    ElementStoreString(list->dataObject, "beta", 1);
    ElementStoreString(list->dataObject, "abc", 2);
    AddArray("NODIM", MainTypeString, TypeCodeString, 0);
    DataObject *fixed = Keep(DataObjectCreate(0, 0, TypeCodeString, 5, 0, 0, 0, 0));
    ElementStoreString(fixed, "abc", 1);
    AddVariable("F", MainTypeString, TypeCodeString, fixed);
    DataObject *asciiz = Keep(DataObjectCreate(0, 0, TypeCodeAsciiz, 0, 0, 0, 0, 0));
    ElementStoreString(asciiz, "abc", 1);
    AddVariable("Z", MainTypeString, TypeCodeAsciiz, asciiz);
  }
  void TearDown() override {
    TextBorrowEnabled = 1;
    EvalTest::TearDown();
  }

  Outcome Observe(DynString slot, ExtendedValue number) {
    Outcome o{std::string(DynStrView(slot)), number, SourcePosition, TokenStartPosition, TokenCode, TokenClass,
              LastErrorCode, AbortFlag};
    DynStrFree(slot);
    AbortFlag = 0;
    LastErrorCode = 0;
    return o;
  }
  // The expression through Quorvelin_ParseString, or as a numeric expression.
  std::vector<Outcome> Runs(const char *text, bool borrow, bool numeric) {
    TextBorrowEnabled = borrow ? 1 : 0;
    std::vector<Outcome> runs;
    Load(text);
    for (int pass = 0; pass < 3; ++pass) {
      if (pass) Restart();
      DynString slot = nullptr;
      ExtendedValue number = 0;
      if (numeric) Quorvelin_ParseNumber(&number);
      else number = Quorvelin_ParseString(&slot);
      runs.push_back(Observe(slot, number));
    }
    return runs;
  }
  void ExpectSame(const char *text, bool numeric) {
    std::vector<Outcome> copied = Runs(text, false, numeric), borrowed = Runs(text, true, numeric);
    for (size_t pass = 0; pass < copied.size(); ++pass)
      EXPECT_EQ(borrowed[pass], copied[pass]) << text << " pass " << pass << (numeric ? " (numeric)" : "");
  }
};

TEST_F(StoredTextTest, StringExpressionsAsCopiesGiveThem) {
  const char *const texts[] = {
      "A",        "\"abc\"",        "E",          "\"\"",          "S",           "F",
      "Z",        "L(1)",           "L(3)",       "L(4)",          "NODIM(1)",    "K(2)",
      "K",        "A + B",          "A & \"x\" & B", "E + A",       "A + E",       "\"\" & E",
      "F + Z",    "L(1) + L(2)",    "A + + B",    "A . B",         "A + 5",       "A, B",
      "A : B",    "A)",             "S + 1 / 2",  "A = \"abc\"",   "A <> B",      "A < B",
      "B > A",    "A <= A",         "A >= B",     "A = L(2)",      "L(2) = A",    "F = \"abc  \"",
      "Z = A",    "E = \"\"",       "E < A",      "A = B = A",     "A = A = B",   "A >< B",
      "S = 5",    "A = Dup$(A)",    "Dup$(A) = A", "A = \"ab\" + \"c\"", "A + \"c\" = A", "A = ",
      "A = +",    "A = = B",        "A = NODIM(1)", "A = L(9)",    "L(9) = A",    "A = B : 1",      "S >< A",
  };
  for (const char *text : texts) ExpectSame(text, false);
}

TEST_F(StoredTextTest, StringOperandsOfNumericExpressions) {
  const char *const texts[] = {
      "A = \"abc\"", "(A < B) * 2", "S + 1",     "S",          "-(A = L(2))", "E = \"\" And A <> B",
      "A = B = A",   "F = Z",       "L(1) > A",  "A = Dup$(A)", "A >< B",     "A = NODIM(1)",
      "Z + 1",       "S = 5",       "S >< A",       "(A = ) + 1", "A = L(9)",
  };
  for (const char *text : texts) ExpectSame(text, true);
}

}  // namespace
