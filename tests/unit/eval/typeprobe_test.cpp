// The type probe: the main type of the expression ahead, found without
// consuming it and remembered where it began unless nothing was found.
#include "eval_fixture.h"

namespace {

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
    EXPECT_EQ(Slot(0).ExprTypeCache, r.type) << r.text << ": only a type found is kept";
    EXPECT_EQ(AbortFlag, 0) << r.text;
  }
}

TEST_F(TypeProbeTest, LaterProbesReadTheKeptType) {
  Load("(N)");
  EXPECT_EQ(Quorvelin_DetermineType(), 20);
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
  Quorvelin_ParseString(&text);
  EXPECT_EQ(DynStrView(text), "x1");
  DynStrFree(text);
}

TEST_F(TypeProbeTest, VariantIsNeverKept) {
  AddVariable("V", MainTypeVariant, TypeCodeVariant, Keep(DataObjectCreateSimple(TypeCodeVariant, 0, 0, 0)));
  Load("V");
  uint8_t mark = 0, vt = 0;
  DetermineTypeEx(mark, vt);
  EXPECT_EQ(mark, MainTypeVariant);
  EXPECT_EQ(Slot(0).ExprTypeCache, 0);
  EXPECT_EQ(LastErrorCode, 90) << "Variant content cannot be read yet";
  EXPECT_EQ(SourcePosition, 0);
}

}  // namespace
