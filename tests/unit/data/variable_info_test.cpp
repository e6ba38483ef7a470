// VARIABLE_GetInfo's message boxes byte for byte (the data object's address
// changes from run to run, so a script cannot show them), #DEF, and the
// Variant readers on content no script statement can make.
#include "../eval/eval_fixture.h"

#include "lib/text/text.h"
#include "platform/platform.h"

namespace {

// Holds copies, so a test can look at the box after the call that showed it has returned.
struct ShownBox {
  std::string title, text;
  int32_t buttons;
  std::string firstButton;
};
// Boxes stand in the order they were shown: for a variable, index 0 is the header box and index 1
// the element list.
std::vector<ShownBox> Shown;

// Takes the user's place and answers every dialog with 1. The first button is read only when there
// is one, otherwise its name stays empty.
int32_t Capture(const PlatformDialog &dialog) {
  Shown.push_back({std::string(dialog.title), std::string(dialog.text), dialog.buttonCount,
                   dialog.buttonCount ? std::string(dialog.buttons[0].name) : ""});
  return 1;
}

class VariableInfoTest : public EvalTest {
 protected:
  // True for an empty text result, which is released.
  static bool Variant(DynString text) {
    bool empty = DynStrLen(text) == 0;
    DynStrFree(text);
    return empty;
  }
  // The hook found at the start goes back in TearDown, so Capture does not stay installed after
  // the test.
  PlatformDialogHook savedHook = nullptr;
  void SetUp() override {
    EvalTest::SetUp();
    savedHook = PlatformDialogAnswerHook;
    PlatformDialogAnswerHook = Capture;
    Shown.clear();
    // Number() and Text() evaluate source text, so these names have to be keywords. Return kind 20
    // goes with the readers called through Number, 30 with those called through Text.
    KeywordRegister("VariantVT", 390, 20, AsKeywordHandler(VariantVT), 0, 1, "", "");
    KeywordRegister("VariantVT$", 391, 30, AsKeywordHandler(VariantVTDollar), 0, 1, "", "");
    KeywordRegister("Variant$", 392, 30, AsKeywordHandler(VariantDollar), 0, 1, "", "");
    KeywordRegister("Variant#", 392, 20, AsKeywordHandler(VariantNumber), 0, 1, "", "");
  }
  void TearDown() override {
    PlatformDialogAnswerHook = savedHook;
    EvalTest::TearDown();
  }
  // The handler run on the arguments "args", as the statement would call it.
  ExtendedValue GetInfo(std::string_view args) {
    Load(args);
    return VariableGetInfo();
  }
  // Builds the expected first box. The array flag fills two lines, lower bounds are 1 throughout,
  // and the dimensions after the first are 0. The name is taken from the record at the time of the
  // call, so a test that altered it must restore it first.
  static std::string Header(const VariableRecord *r, const char *mainType, const char *subType,
                            const char *isArray, const char *dims, const char *dim1, const char *totalSize,
                            const char *count, const char *ubound1) {
    // The address is cut to its low 32 bits and printed unsigned: 0x100000010 would show as 16.
    std::string address = std::to_string(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(r->dataObject)));
    return std::string("VarName:       ") + r->name + "\r\nVarMainType:   " + mainType + "\r\nVarSubType:    " + subType +
           "\r\nVarIsConst:    0\r\nVarIsArray:    " + isArray + "\r\nVarNumberOfDim:" + dims +
           "\r\nVarArrayIsDim: " + isArray + "\r\nVarDim1:       " + dim1 +
           "\r\nVarDim2:       0\r\nVarDim3:       0\r\nVarArrayPtr:   " + address +
           "\r\nVarTotalSize:  " + totalSize + "\r\nTotalDims:     1\r\nTotalElemets:  " + count +
           "\r\n-------------  \r\nlBound 1       1\r\nlBound 2       1\r\nlBound 3       1\r\n"
           "lBound 4       1\r\nuBound 1       " + ubound1 +
           "\r\nuBound 2       0\r\nuBound 3       0\r\nuBound 4       0\r\n";
  }
};

TEST_F(VariableInfoTest, NumericArrayShowsBothBoxes) {
  VariableRecord *a = AddArray("A", MainTypeNumber, TypeCodeLong, 3);
  // Elements count from 1 and receive -1.5, -3.5 and -5.5. All three are ties, so rounding to even
  // gives the -2, -4 and -6 expected below.
  for (int32_t i = 1; i <= 3; ++i) ElementStoreNumber(a->dataObject, -2.0L * i + 0.5L, i);
  const std::string size = std::to_string(DataObjectGetTotalBytes(a->dataObject));
  // Only the name field changes: GetInfo still finds the record as A. Header reads the same field,
  // so the plain name has to be back before the boxes are compared.
  strcpy(a->name, " A  ");  // shown without its blanks
  EXPECT_EQ(GetInfo("A, 4.6"), 0);
  strcpy(a->name, "A");  // the count rounds to 5: three elements shown
  EXPECT_EQ(LastErrorCode, 0);
  ASSERT_EQ(Shown.size(), 2u);
  for (const ShownBox &box : Shown) {
    EXPECT_EQ(box.title, "Error") << "no caption: the default title";
    EXPECT_EQ(box.buttons, 1);
    EXPECT_EQ(box.firstButton, "OK");
  }
  EXPECT_EQ(Shown[0].text, Header(a, "20", "5", "1", "1", "3", size.c_str(), "3", "3"));
  EXPECT_EQ(Shown[1].text, "1:-2\r\n2:-4\r\n3:-6\r\n") << "Long elements round on store, ties to even";
}

TEST_F(VariableInfoTest, ElementLinesFollowTheKind) {
  VariableRecord *s = AddArray("S", MainTypeString, TypeCodeString, 2);
  // Element 2 is left unset on purpose; it must appear as "2:" with nothing behind it.
  ElementStoreString(s->dataObject, "first", 1);
  VariableRecord *d = AddNumber("D", TypeCodeDouble, 0.1L);
  VariableRecord *v = AddVariant("V", 7);
  struct Row {
    const char *args;
    size_t boxes;
    const char *elements;
  };
  // The count is limited by the elements there are: 9 on an array of two lists two, 1 lists one.
  // With 0 or -1 only the header box appears, and the null text marks that there is no second box
  // to compare.
  const Row rows[] = {
      {"S, 9", 2, "1:first\r\n2:\r\n"},
      {"S, 1", 2, "1:first\r\n"},
      {"D, 3", 2, "1:.1\r\n"},  // the element exactly, 15 digits
      {"V, 2", 2, ""},          // a Variant: the second box is empty
      {"D, 0", 1, nullptr},
      {"D, -1", 1, nullptr},
  };
  for (const Row &r : rows) {
    Shown.clear();
    EXPECT_EQ(GetInfo(r.args), 0) << r.args;
    // Must stop the test on a mismatch, because the next line indexes the second box.
    ASSERT_EQ(Shown.size(), r.boxes) << r.args;
    if (r.elements) { EXPECT_EQ(Shown[1].text, r.elements) << r.args; }
  }
  Shown.clear();
  GetInfo("V, 0");
  ASSERT_EQ(Shown.size(), 1u);
  const std::string size = std::to_string(DataObjectGetTotalBytes(v->dataObject));
  // A single Variant counts one element although its first dimension and upper bound are both 0.
  EXPECT_EQ(Shown[0].text, Header(v, "50", "50", "0", "0", "0", size.c_str(), "1", "0"));
  (void)d;
}

TEST_F(VariableInfoTest, WithoutVariableOrCommaNothingIsShown) {
  AddNumber("D", TypeCodeDouble, 1);
  EXPECT_EQ(GetInfo("5, 2"), 0);
  EXPECT_EQ(LastErrorCode, 0);
  // Only the 5 has been read, so the cursor stands at offset 1, on the comma.
  EXPECT_EQ(SourcePosition, 1) << "the rest from the comma on is the caller's";
  EXPECT_EQ(GetInfo("Sin, 2"), 0);
  EXPECT_EQ(LastErrorCode, 0);
  // Checked before the next call, whose error 21 may put up a box of its own.
  EXPECT_TRUE(Shown.empty()) << "a keyword is no variable";
  EXPECT_EQ(GetInfo("D 2"), 0);
  EXPECT_EQ(LastErrorCode, 21);
  // A search backwards from position 0 can match only at the very start, so a result of 0 would
  // mean a variable's header box.
  for (const ShownBox &box : Shown) EXPECT_NE(box.text.rfind("VarName:", 0), 0u) << "only the error report";
}

TEST_F(VariableInfoTest, DefTellsDefinedNames) {
  AddNumber("X", TypeCodeLong, 1);
  AddString("T", "t", true);
  struct Row {
    const char *text;
    ExtendedValue result;
    int32_t error;
  };
  // Brackets are optional, and literals count as defined while the keyword Sin does not. "(X"
  // gives 1 together with error 20: the name is found before the closing bracket is missed.
  const Row rows[] = {
      {"(X)", 1, 0}, {"X", 1, 0},     {"(T)", 1, 0},   {"(UNDEFINED)", 0, 0}, {"UNDEFINED", 0, 0},
      {"(Sin)", 0, 0}, {"(5)", 1, 0}, {"(\"s\")", 1, 0}, {"(,", 0, 20},        {"(X", 1, 20},
  };
  for (const Row &r : rows) {
    AbortFlag = 0;
    // Without this reset the 20 left by "(," could pass for the 20 expected of "(X".
    LastErrorCode = 0;
    Load(r.text);
    EXPECT_EQ(VariableExists(), r.result) << r.text;
    EXPECT_EQ(LastErrorCode, r.error) << r.text;
  }
  // With the switch off beforehand, the handler itself has to let the unknown name pass and then
  // put the 0 back.
  AllowUnknownIdentifiers = 0;
  Load("(NOWHERE)");
  EXPECT_EQ(VariableExists(), 0);
  EXPECT_EQ(LastErrorCode, 0) << "an undefined name is no error";
  EXPECT_EQ(AllowUnknownIdentifiers, 0) << "the switch is put back";
}

TEST_F(VariableInfoTest, ReadersOnEveryKindOfContent) {
  VariableRecord *v = AddVariant("V", 0);
  // The test owns this string; the element only gets a pointer to it further down.
  DynString heldText = DynStrFromView("by reference");
  struct Row {
    uint16_t vt;
    int64_t bits;
    const char *name, *text;
    ExtendedValue number;
  };
  // Currency counts ten-thousandths, so 15000 reads as 1.5. The VT_UI8 row is read as signed,
  // which turns the top bit into -2^63. VT_ERROR yields its number but no text.
  const Row rows[] = {
      {VT_EMPTY, 0, "%VT_EMPTY", "0", 0},
      {VT_I4, 5, "%VT_I4", "5", 5},
      {VT_BOOL, -1, "%VT_BOOL", "-1", -1},
      {VT_CY, 15000, "%VT_CY", "1.5", 1.5},
      {VT_I1, -3, "%VT_I1", "-3", -3},
      {VT_UI8, INT64_MIN, "%VT_UI8", "-9.22337203685478E+18", -9223372036854775808.0L},
      {VT_NULL, 0, "%VT_NULL", "", 0},
      {VT_LPSTR, 0, "%VT_LPSTR", "", 0},
      {VT_ERROR, 7, "%VT_ERROR", "", 7},
      {VT_ARRAY | VT_BSTR, 0, "", "", 0},  // 8200 with no array behind: read, never followed
      {VT_VECTOR, 0, "%VT_VECTOR", "", 0},
      {14, 0, "", "", 0},
  };
  for (const Row &r : rows) {
    QvVariant value;
    VariantInit(&value);
    value.vt = r.vt;
    // Fills all eight bytes; a narrower kind uses the low ones, so -3 leaves the byte 0xFD, which
    // VT_I1 reads as -3 again.
    value.u.i8 = r.bits;
    // Stored raw: the element owns what it holds, and these hold nothing.
    ElementStoreVariantRaw(v->dataObject, &value, 1);
    EXPECT_EQ(Number("VariantVT(V)"), r.vt) << r.vt;
    EXPECT_EQ(Text("VariantVT$(V)").text, r.name) << r.vt;
    EXPECT_EQ(Text("Variant$(V)").text, r.text) << r.vt;
    EXPECT_EQ(Number("Variant#(V)"), r.number) << r.vt;
    EXPECT_EQ(LastErrorCode, 0) << r.vt;
  }
  // A date has a number and no text.
  QvVariant date;
  VariantInit(&date);
  date.vt = VT_DATE;
  date.u.r8 = 45000.25;
  ElementStoreVariantRaw(v->dataObject, &date, 1);
  EXPECT_EQ(Number("Variant#(V)"), 45000.25);
  EXPECT_EQ(Text("Variant$(V)").text, "");
  // A string by reference: the code with its flag, no text, the number 0.
  QvVariant reference;
  VariantInit(&reference);
  reference.vt = VT_BSTR | VT_BYREF;
  // The variant points at the variable holding the string, not at the characters.
  reference.u.byref = &heldText;
  ElementStoreVariantRaw(v->dataObject, &reference, 1);
  // 16384 for VT_BYREF plus 8 for VT_BSTR.
  EXPECT_EQ(Number("VariantVT(V)"), 16392);
  EXPECT_EQ(Text("VariantVT$(V)").text, "");
  EXPECT_EQ(Text("Variant$(V)").text, "");
  EXPECT_EQ(Number("Variant#(V)"), 0);
  QvVariant empty;
  VariantInit(&empty);
  // Overwrites the reference before the string is freed, so the element keeps no pointer to a
  // local of this test.
  ElementStoreVariantRaw(v->dataObject, &empty, 1);
  DynStrFree(heldText);
}

TEST_F(VariableInfoTest, ReaderErrors) {
  AddVariant("V", 1);
  AddNumber("N", TypeCodeLong, 1);
  AddString("S", "s");
  AddArray("VA", MainTypeVariant, TypeCodeVariant, 2);
  AddArray("VN", MainTypeVariant, TypeCodeVariant, 0);
  struct Row {
    const char *args;  // what follows the keyword
    int32_t error;
  };
  // 254 means no variable at all, 255 a variable that is no Variant, 19 a missing opening bracket
  // or an array without subscripts. "(VA(1)" closes the subscript but not the keyword's own
  // bracket, hence 20.
  const Row rows[] = {
      {" V", 19},       {"(V", 20},       {"(5)", 254},       {"(Sin)", 254},      {"(N)", 255},
      {"(S)", 255},     {"(VA)", 19},     {"(VA(3))", 400},   {"(VN(1))", 70},     {"(VA(1)", 20},
      {"()", 254},
  };
  for (const Row &r : rows) {
    for (int keyword = 0; keyword < 4; ++keyword) {
      AbortFlag = 0;
      LastErrorCode = 0;
      // Loaded again for each keyword, since the call before has moved the cursor. The handlers
      // are called directly, so the text starts behind the keyword.
      Load(r.args);
      bool empty = true;
      if (keyword == 0) empty = VariantVT() == 0;
      if (keyword == 1) empty = Variant(VariantVTDollar());
      if (keyword == 2) empty = Variant(VariantDollar());
      if (keyword == 3) empty = VariantNumber() == 0;
      EXPECT_TRUE(empty) << r.args << " keyword " << keyword;
      EXPECT_EQ(LastErrorCode, r.error) << r.args << " keyword " << keyword;
    }
  }
  // With the flag already set nothing is read.
  Load("(V)");
  AbortFlag = 1;
  EXPECT_EQ(VariantVT(), 0);
  EXPECT_EQ(SourcePosition, 0);
  AbortFlag = 0;
}

}  // namespace
