// The type probe: the main type of the expression ahead, found without
// consuming it and remembered where it began unless nothing was found.
#include "eval_fixture.h"

namespace {

// Supplies one name for each kind of operand the probe tells apart, including an object variable
// without data and functions that differ in their result type.
class TypeProbeTest : public EvalTest {
 protected:
  void SetUp() override {
    EvalTest::SetUp();
    AddNumber("N", TypeCodeLong, 1);
    AddString("S", "a");
    AddVariable("G", MainTypeGuid, TypeCodeGuid, Keep(DataObjectCreateSimple(TypeCodeGuid, 0, 0, 0)));
    AddVariable("O", MainTypeObject, TypeCodeObject, nullptr);
    AddFunction("FS", MainTypeString, 150);
    AddFunction("FN", MainTypeNumber, 150);
  }
};

TEST_F(TypeProbeTest, ClassifiesTheFirstOperand) {
  struct Row {
    const char *text;
    int32_t type;
  };
  // Signs, opening parentheses and line ends are passed over until an operand decides, so "- ( -
  // N" is a number even though it is incomplete. Names of other types, unknown names and operators
  // give 0.
  const Row rows[] = {
      {"-5", 20},      {"(S + \"b\")", 30}, {"Dup$(\"x\")", 30}, {"Sin 1", 20},     {"N * 2", 20},
      {"\"t\"", 30},   {"FS(1)", 30},       {"FN", 20},          {"- ( - N", 20},   {"Print", 0},
      {"G", 0},        {"O", 0},            {"Nowhere", 0},      {"", 0},           {"= 1", 0},
      {"\r\n\"a\"", 30},
  };
  for (const Row &r : rows) {
    Load(r.text);
    EXPECT_EQ(Quorvelin_DetermineType(), r.type) << r.text;
    EXPECT_EQ(SourcePosition, 0) << r.text;
    // The type is kept at the slot where the expression began, even when the deciding operand
    // stands further on.
    EXPECT_EQ(TokenMemoOf(Slot(0)).ExprTypeCache, r.type) << r.text << ": only a type found is kept";
    EXPECT_EQ(AbortFlag, 0) << r.text;
  }
}

TEST_F(TypeProbeTest, LaterProbesReadTheKeptType) {
  Load("(N)");
  EXPECT_EQ(Quorvelin_DetermineType(), 20);
  // A marker no read would leave: if it survives the next probe, no token was read.
  TokenCode = 12345;
  EXPECT_EQ(Quorvelin_DetermineType(), 20);
  EXPECT_EQ(TokenCode, 12345) << "nothing is read the second time";
  uint8_t mark = 0, vt = 0;
  EXPECT_EQ(DetermineTypeEx(mark, vt), 20) << "both probes share the kept type";
  EXPECT_EQ(mark, 0);
  EXPECT_EQ(vt, 0);
}

TEST_F(TypeProbeTest, NothingFoundIsProbedAgain) {
  Load("Nowhere");
  EXPECT_EQ(Quorvelin_DetermineType(), 0);
  TokenCode = 12345;
  EXPECT_EQ(Quorvelin_DetermineType(), 0);
  // Here the marker must be gone, because a result of 0 is not kept and the token is read again.
  EXPECT_NE(TokenCode, 12345);
}

TEST_F(TypeProbeTest, TheNextReadGetsTheFirstToken) {
  Load("  \"x\" + 1");
  Quorvelin_DetermineType();
  TokenGetNext();
  EXPECT_EQ(TokenClass, TokenClassStringLiteral);
  DynString text = nullptr;
  Restart();
  EXPECT_EQ(Quorvelin_DetermineType(), 30);
  // The probe left the cursor in front of the first token, so the evaluation still gets the whole
  // expression.
  Quorvelin_ParseString(&text);
  EXPECT_EQ(DynStrView(text), "x1");
  DynStrFree(text);
}

TEST_F(TypeProbeTest, VariantIsClassifiedByItsContentEveryTime) {
  VariableRecord *v = AddVariant("V", 0, "text");
  Load("V");
  EXPECT_EQ(Quorvelin_DetermineType(), 30);
  EXPECT_EQ(TokenMemoOf(Slot(0)).ExprTypeCache, 0) << "a Variant's type is never kept";
  EXPECT_EQ(SourcePosition, 0);
  // Only the content changes, the source is not loaded again, so a type kept from the first probe
  // would wrongly answer 30.
  SetVariant(v->dataObject, 1, 7);
  EXPECT_EQ(Quorvelin_DetermineType(), 20) << "the content changed to a number";
  // The second round makes sure that the Variant mark and content type are reported again, not
  // only on the first probe.
  for (int probe = 0; probe < 2; ++probe) {
    uint8_t mark = 0, vt = 0;
    EXPECT_EQ(DetermineTypeEx(mark, vt), 20) << "probe " << probe;
    EXPECT_EQ(mark, MainTypeVariant) << "probe " << probe;
    EXPECT_EQ(vt, VT_I4) << "probe " << probe;
    EXPECT_EQ(SourcePosition, 0);
  }
}

TEST_F(TypeProbeTest, VariantArrayReportsTheElementNamed) {
  VariableRecord *va = AddArray("VA", MainTypeVariant, TypeCodeVariant, 3);
  SetVariant(va->dataObject, 1, 0, "first");
  SetVariant(va->dataObject, 2, 4);
  QvVariant real;
  VariantInit(&real);
  // SetVariant stores whole numbers as VT_I4 here, so the floating-point element is built by hand.
  real.vt = VT_R8;
  real.u.r8 = 2.5;
  ElementStoreVariant(va->dataObject, real, 3);
  struct Row {
    const char *text;
    int32_t type;
    uint8_t vt;
  };
  // A text element reports content type 0 and is recognised by main type 30 alone; numeric
  // elements report their own VT code.
  const Row rows[] = {{"VA(1)", 30, 0}, {"VA(2)", 20, VT_I4}, {"VA(3) + 1", 20, VT_R8}};
  for (const Row &r : rows) {
    Load(r.text);
    uint8_t mark = 0, vt = 0;
    EXPECT_EQ(DetermineTypeEx(mark, vt), r.type) << r.text;
    EXPECT_EQ(vt, r.vt) << r.text;
    EXPECT_EQ(mark, MainTypeVariant) << r.text;
    // The other probe starts again from the same slot and must agree on the type.
    Restart();
    EXPECT_EQ(Quorvelin_DetermineType(), r.type) << r.text;
    EXPECT_EQ(SourcePosition, 0) << r.text;
  }
  Load("VA");
  Quorvelin_DetermineType();
  EXPECT_EQ(LastErrorCode, 19) << "the exported probe needs the subscripts";
}

}  // namespace
