// Operands read where their text is stored give what copies give: each
// expression of the tables runs three times (the first evaluation, then the
// memoised paths) with texts borrowed and with every operand copied, and the
// text, the value, the cursor, the token globals and the error must agree.
#include "eval_fixture.h"

namespace {

// Two outcomes match only when every member does, the defaulted comparison included, so a member
// added here is compared at once. It must also be added to the printer and to the positional
// initialiser in Observe.
struct Outcome {
  std::string text;
  ExtendedValue number = 0;
  int32_t position = 0, tokenStart = 0, code = 0, tokenClass = 0, error = 0;
  uint8_t abort = 0;
  std::string report;  // what the error report showed, its additional text too
  bool operator==(const Outcome &) const = default;
};

// The number passes through double and the stream's precision, so two unequal outcomes can print
// alike. The abort flag is widened to int because a uint8_t would print as a character.
std::ostream &operator<<(std::ostream &out, const Outcome &o) {
  return out << "text [" << o.text << "] number " << static_cast<double>(o.number) << " at " << o.position
             << " token " << o.tokenStart << "/" << o.code << "/" << o.tokenClass << " error " << o.error
             << " abort " << int(o.abort) << " report [" << o.report << "]";
}

class StoredTextTest : public EvalTest {
 protected:
  void SetUp() override {
    EvalTest::SetUp();
    // A and B differ only in their third character, so ordering them has to read to the end of
    // both texts.
    AddString("A", "abc");
    AddString("B", "abd");
    AddString("E", "");
    AddString("S", "5.0");
    AddString("K", "ab", true);
    VariableRecord *list = AddArray("L", MainTypeString, TypeCodeString, 3);
    ElementStoreString(list->dataObject, "beta", 1);
    ElementStoreString(list->dataObject, "abc", 2);
    AddArray("NODIM", MainTypeString, TypeCodeString, 0);
    // Three characters go into a fixed length of 5, which the table compares with "abc" followed
    // by two spaces.
    DataObject *fixed = Keep(DataObjectCreate(0, 0, TypeCodeString, 5, 0, 0, 0, 0));
    ElementStoreString(fixed, "abc", 1);
    AddVariable("F", MainTypeString, TypeCodeString, fixed);
    DataObject *asciiz = Keep(DataObjectCreate(0, 0, TypeCodeAsciiz, 0, 0, 0, 0, 0));
    ElementStoreString(asciiz, "abc", 1);
    AddVariable("Z", MainTypeString, TypeCodeAsciiz, asciiz);
    // Subscripts: whole and fractional numbers, an array whose storage holds
    // more elements than its bound, fixed-length, Asciiz and by-reference arrays.
    AddNumber("I", TypeCodeLong, 1);
    // 2.5 is exactly halfway between two subscripts, while X + 0.5 gives a whole 3.
    AddNumber("X", TypeCodeDouble, 2.5);
    // 5000000000 is above the 32-bit limit of 2147483647, so a subscript cut to 32 bits would turn
    // into another number.
    AddNumber("BIG", TypeCodeQuad, 5000000000.0);
    VariableRecord *wide = AddArray("W", MainTypeString, TypeCodeString, 3);
    // The explicit length of 3 keeps the zero byte inside the text; a plain literal would end
    // after the x.
    ElementStoreString(wide->dataObject, std::string_view("x\0y", 3), 1);
    // Storage stays at three elements while the bound drops to 2, so W(3) is outside the bound yet
    // inside the storage.
    wide->sizes[0] = 2;
    DataObject *fixedList = Keep(DataObjectCreate(0, 0, TypeCodeString, 4, 3, 0, 0, 0));
    ElementStoreString(fixedList, "ab", 2);
    VariableRecord *fl = AddVariable("FL", MainTypeString, TypeCodeString, fixedList, false, true);
    fl->dims = 1;
    fl->dimensioned = 1;
    fl->sizes[0] = 3;
    DataObject *zList = Keep(DataObjectCreate(0, 0, TypeCodeAsciiz, 0, 3, 0, 0, 0));
    ElementStoreString(zList, "zed", 3);
    VariableRecord *zl = AddVariable("ZL", MainTypeString, TypeCodeAsciiz, zList, false, true);
    zl->dims = 1;
    zl->dimensioned = 1;
    zl->sizes[0] = 3;
    DataObject *linked = Keep(DataObjectCreate(0, 0, TypeCodeString, 0, 3, 0, 0, 0));
    // RL links to the data object of L, so L must be built first, and nothing is stored through RL
    // itself.
    linked->link = list->dataObject;
    VariableRecord *rl = AddVariable("RL", MainTypeString, TypeCodeString, linked, false, true);
    rl->dims = 1;
    rl->dimensioned = 1;
    rl->sizes[0] = 3;
    VariableRecord *two = AddVariable("T2", MainTypeString, TypeCodeString,
                                      Keep(DataObjectCreate(0, 0, TypeCodeString, 0, 2, 2, 0, 0)), false, true);
    // With the first subscript varying fastest, T2(1, 2) is element 1 + (2 - 1) * 2 = 3.
    ElementStoreString(two->dataObject, "two", 3);
    two->dims = 2;
    two->dimensioned = 1;
    two->sizes[0] = 2;
    two->sizes[1] = 2;
  }
  // Both settings are globals that outlive the test, so they are put back here even when an
  // expectation failed.
  void TearDown() override {
    TextBorrowEnabled = 1;
    BoundCheckMode = 482;
    EvalTest::TearDown();
  }

  // Takes ownership of the slot: the text is copied out before the slot is freed, and the globals
  // are read before the abort flag and error code are cleared. Without that clearing, an error in
  // one pass would show up in the next.
  Outcome Observe(DynString slot, ExtendedValue number) {
    Outcome o{std::string(DynStrView(slot)), number, SourcePosition, TokenStartPosition, TokenCode, TokenClass,
              LastErrorCode, AbortFlag, {}};
    DynStrFree(slot);
    AbortFlag = 0;
    LastErrorCode = 0;
    return o;
  }
  // The expression through Quorvelin_ParseString, or as a numeric expression.
  std::vector<Outcome> Runs(const char *text, bool borrow, bool numeric) {
    // The mode is set before the text is loaded and holds for all three passes.
    TextBorrowEnabled = borrow ? 1 : 0;
    std::vector<Outcome> runs;
    Load(text);
    for (int pass = 0; pass < 3; ++pass) {
      // Later passes restart the text already loaded instead of loading it again, which is what
      // lets them take the memoised paths.
      if (pass) Restart();
      DynString slot = nullptr;
      ExtendedValue number = 0;
      testing::internal::CaptureStdout();
      if (numeric) Quorvelin_ParseNumber(&number);
      else number = Quorvelin_ParseString(&slot);
      // Pushes buffered output into the capture before it is read back, so each report stays with
      // its own pass.
      fflush(stdout);
      const std::string report = testing::internal::GetCapturedStdout();
      runs.push_back(Observe(slot, number));
      runs.back().report = report;
    }
    return runs;
  }
  void ExpectSame(const char *text, bool numeric) {
    // The copying run is the reference and no expected values are written down, so expressions
    // that fail can stand in the tables beside valid ones.
    std::vector<Outcome> copied = Runs(text, false, numeric), borrowed = Runs(text, true, numeric);
    // Passes are compared pairwise, first with first and so on; a difference between two passes of
    // the same mode is not checked.
    for (size_t pass = 0; pass < copied.size(); ++pass)
      EXPECT_EQ(borrowed[pass], copied[pass]) << text << " pass " << pass << (numeric ? " (numeric)" : "");
  }
};

TEST_F(StoredTextTest, StringExpressionsAsCopiesGiveThem) {
  // Dup$(A) stands on either side of a comparison to pair a function result with a stored text.
  // Entries such as "A, B" and "A)" leave tokens behind the expression, which makes the cursor and
  // token fields matter.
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

// Elements whose subscript is an expression, read where they are stored:
// the subscript (replayed on the later passes), its rounding, both ends of
// the bound and of the storage, errors inside it and after it, in both
// bound-check modes.
TEST_F(StoredTextTest, ElementsBySubscriptExpressions) {
  const char *const texts[] = {
      "L(I)",        "L(I + 1)",      "L(I * 2 - 1)",  "L(X)",        "L(X + 0.5)",   "L(1.5)",
      "L(0.4)",      "L(0.5)",        "L(0)",          "L(I - 1)",    "L(-I)",        "L(3.4)",
      "L(3.5)",      "L(I + 3)",      "L(BIG)",        "L(-BIG)",     "L(1 / 0)",     "L(I \\ 0)",
      "L(I",         "L(I,",          "L(I, 1)",       "L()",         "L",            "L (I)",
      "L((I))",      "L(I) + A",      "A + L(I)",      "L(I) & L(I + 1)", "L(I) = A",  "L(I + 1) = A",
      "A = L(I + 1)", "L(I) < L(I + 1)", "L(Dup$(A))", "L(A)",        "W(I)",         "W(I + 2)",
      "W(3)",        "W(X + 0.5)",    "FL(I + 1)",     "FL(I)",       "ZL(I + 2)",    "RL(I)",
      "RL(I + 1)",   "RL(I + 3)",     "T2(I, 2)",      "T2(I + 1)",   "NODIM(I)",     "L(I) L(I)",
  };
  for (int32_t mode : {482, 0}) {
    BoundCheckMode = mode;
    for (const char *text : texts) {
      // Adds the mode to a failure message, which otherwise names only the expression and the
      // pass.
      SCOPED_TRACE(mode);
      ExpectSame(text, false);
    }
  }
  // The loop ends with mode 0, so the numeric expressions need 482 set again.
  BoundCheckMode = 482;
  const char *const numeric[] = {"L(I) = A", "L(I + 1) > A", "(L(I + 3) = A) + 1", "W(I + 2) = \"\""};
  for (const char *text : numeric) ExpectSame(text, true);
}

}  // namespace
