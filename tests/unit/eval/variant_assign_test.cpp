// Numbers and texts turned into Variants, and the Variant assignment statement
// on cases a script cannot observe after its run stops.
#include "eval_fixture.h"

namespace {

// The helpers place the cursor and globals as the running interpreter would, then read elements
// directly to see their exact type and bytes.
class VariantAssignTest : public EvalTest {
 protected:
  void SetUp() override {
    EvalTest::SetUp();
    // The other names of the type keywords, under their types' ids.
    const struct { const char *name; int32_t id; } names[] = {
        {"Boolean", 2}, {"Int16", 2}, {"UInt16", 3}, {"UInt32", 4}, {"Int32", 5}, {"Int64", 6},
        {"Float32", 7}, {"Float64", 8}, {"Cur", 9}, {"Ext", 10}, {"Float80", 10}, {"String", 30},
    };
    // Names that share an id act as the same type, which is why As Boolean later gives a VT_I2
    // holding 1, not -1. String is registered too, so that its refusal is tested on a known type
    // keyword.
    for (const auto &n : names) KeywordRegister(n.name, n.id, 0, nullptr, 0, 1, "", "");
  }
  // VariantFromNumber with the text after the value at the cursor.
  QvVariant FromNumber(std::string_view behindValue, ExtendedValue value, uint8_t reported = 0) {
    // The conversion looks for an As clause at the cursor, so the loaded text stands for what
    // follows the value in a statement.
    Load(behindValue);
    QvVariant variant;
    // The conversion releases the old content first, so the Variant must be initialised or stray
    // bytes would be taken for something to free.
    VariantInit(&variant);
    VariantFromNumber(variant, value, reported);
    return variant;
  }
  // Runs "name ..." as a statement: the name read, then the assignment.
  void Run(std::string_view statement) {
    Load(statement);
    TokenGetNext();
    // The assignment continues from the token globals set by this read. A failed ASSERT leaves
    // only this helper, and the calling test goes on.
    ASSERT_EQ(TokenClass, TokenClassVariantVariable);
    AssignVariantVariable();
  }
  // Copies the 16 bytes of an element, with index counted from 1. The copy shares any text or
  // array pointer with the element, so it must not be cleared and is out of date once the element
  // is assigned again.
  static QvVariant Held(VariableRecord *record, int32_t index) {
    QvVariant view;
    memcpy(&view, record->dataObject->elementData + (index - 1) * 16, sizeof view);
    return view;
  }
};

TEST_F(VariantAssignTest, AsClauseChoosesTheType) {
  struct Row {
    const char *clause;
    ExtendedValue value;
    uint16_t vt;
    int64_t bits;  // the value bytes read as the type's integer (or the float's value)
  };
  // Halves round to even: 2.5 gives 2 and 3.5 gives 4. Byte, Word and DWord keep the low bits, so
  // 300 becomes 300 - 256 = 44 and 70000 becomes 70000 - 65536 = 4464. Integer, Long and Quad
  // don't wrap but give their lowest value, as 40000 does with -32768. Currency is scaled by
  // 10000, so 1.23456 becomes 12345.6 and is stored as 12346.
  const Row rows[] = {
      {"As Byte", 300, VT_UI1, 44},
      {"As Byte", -1, VT_UI1, 255},
      {"As Byte", 1e30L, VT_UI1, 0},  // outside 64 bits: the low bits of the lowest value
      {"As Integer", 2.5, VT_I2, 2},
      {"As Integer", 3.5, VT_I2, 4},
      {"As Integer", 40000, VT_I2, -32768},
      {"As Boolean", 1, VT_I2, 1},
      {"As Int16", -7, VT_I2, -7},
      {"As Word", 70000, VT_UI2, 4464},
      {"As UInt16", -1, VT_UI2, 65535},
      {"As DWord", -1, VT_UI4, 4294967295LL},
      {"As UInt32", 1e20L, VT_UI4, 0},
      {"As Long", 5, VT_I4, 5},
      {"As Int32", 3e9L, VT_I4, INT32_MIN},
      {"As Quad", 1e19L, VT_I8, INT64_MIN},
      {"As Int64", -12345678901LL, VT_I8, -12345678901LL},
      {"As Currency", 1.23456L, VT_CY, 12346},
      {"As Cur", -0.00005L, VT_CY, 0},  // -0.5 rounds to even
  };
  for (const Row &r : rows) {
    QvVariant v = FromNumber(r.clause, r.value);
    EXPECT_EQ(v.vt, r.vt) << r.clause << " " << static_cast<double>(r.value);
    int64_t bits = 0;
    // The member is chosen by the stored type, because a narrow value fills only part of the
    // union. VT_I8 and VT_CY both use the full 64 bits.
    switch (v.vt) {
      case VT_UI1: bits = v.u.ui1; break;
      case VT_I2: bits = v.u.i2; break;
      case VT_UI2: bits = v.u.ui2; break;
      case VT_UI4: bits = v.u.ui4; break;
      case VT_I4: bits = v.u.i4; break;
      default: bits = v.u.i8; break;
    }
    EXPECT_EQ(bits, r.bits) << r.clause << " " << static_cast<double>(r.value);
    EXPECT_EQ(v.reserved1 | v.reserved2 | v.reserved3, 0);
    EXPECT_EQ(LastErrorCode, 0);
  }
  // A third has no exact binary form, so each comparison also proves that the value was rounded to
  // the width of its type.
  const ExtendedValue third = 1.0L / 3;
  QvVariant single = FromNumber("As Single", third);
  EXPECT_EQ(single.vt, VT_R4);
  EXPECT_EQ(single.u.r4, 1.0f / 3);
  // Extended has no Variant type of its own here and is stored as VT_R8, the same as with no
  // clause at all.
  for (const char *clause : {"As Double", "As Float64", "As Extended", "As Ext", "As Float80", ""}) {
    QvVariant d = FromNumber(clause, third);
    EXPECT_EQ(d.vt, VT_R8) << clause;
    EXPECT_EQ(d.u.r8, 1.0 / 3) << clause;
  }
}

TEST_F(VariantAssignTest, AsClauseRefusesOtherWords) {
  struct Row {
    const char *clause;
    int32_t error;
  };
  // A keyword that names no accepted type gives 76. A plain name, a number or nothing behind As
  // gives 77.
  const Row rows[] = {{"As Number", 76}, {"As Mod", 76}, {"As x", 77}, {"As 5", 77}, {"As", 77}};
  for (const Row &r : rows) {
    // Clears the error of the previous row, so that the code checked below belongs to this clause.
    AbortFlag = 0;
    LastErrorCode = 0;
    QvVariant v = FromNumber(r.clause, 5);
    EXPECT_EQ(LastErrorCode, r.error) << r.clause;
    EXPECT_EQ(v.vt, VT_EMPTY) << r.clause;
  }
}

TEST_F(VariantAssignTest, WithoutAsTheReportedTypeDecides) {
  struct Row {
    uint8_t reported;
    uint16_t vt;
  };
  // Types without a direct counterpart go to a near one: VT_I1 to VT_UI1, VT_INT to VT_I2 and
  // VT_UI8 to VT_I8. Texts, dates and 0 fall back to VT_R8.
  const Row rows[] = {
      {VT_I1, VT_UI1},  {VT_UI1, VT_UI1}, {VT_INT, VT_I2},  {VT_I2, VT_I2},   {VT_BOOL, VT_I2},
      {VT_UINT, VT_UI2}, {VT_UI2, VT_UI2}, {VT_UI4, VT_UI4}, {VT_I4, VT_I4},  {VT_UI8, VT_I8},
      {VT_I8, VT_I8},   {VT_R8, VT_R8},   {VT_R4, VT_R4},   {VT_CY, VT_CY},   {0, VT_R8},
      {VT_BSTR, VT_R8}, {VT_DATE, VT_R8}, {VT_EMPTY, VT_R8},
  };
  for (const Row &r : rows) {
    QvVariant v = FromNumber("", 7, r.reported);
    EXPECT_EQ(v.vt, r.vt) << int(r.reported);
  }
  // An As clause wins over the reported type.
  EXPECT_EQ(FromNumber("As Byte", 7, VT_I4).vt, VT_UI1);
}

TEST_F(VariantAssignTest, AsSearchPassesLineEndsAndLeavesOtherTokens) {
  // Mod is a keyword but not As, so it must stay unread for whatever comes next, and the value
  // takes the default type.
  Load("\r\n\r\nMod");
  QvVariant v;
  VariantInit(&v);
  VariantFromNumber(v, 5, 0);
  EXPECT_EQ(v.vt, VT_R8);
  EXPECT_EQ(SourcePosition, 4) << "at the keyword behind the two line ends";
  EXPECT_EQ(LastErrorCode, 0);
}

TEST_F(VariantAssignTest, FromNumberAndStringReleaseTheOldContent) {
  QvVariant v;
  VariantInit(&v);
  VariantFromString(v, "old text");
  EXPECT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(DynStrView(v.u.bstrVal), "old text");
  // Empties the source so that no As clause is found behind the value.
  Load("");
  VariantFromNumber(v, 2, 0);  // the leak checker sees the text go
  EXPECT_EQ(v.vt, VT_R8);
  // An empty text is told from an empty Variant by its type alone, since its pointer is null. It
  // also leaves nothing for the test to release.
  VariantFromString(v, "");
  EXPECT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(v.u.bstrVal, nullptr);  // the empty text
}

TEST_F(VariantAssignTest, ListPastTheLastElementKeepsEarlierValues) {
  VariableRecord *a = AddArray("A", MainTypeVariant, TypeCodeVariant, 3);
  // The values go to A(2), A(3) and then A(4), which doesn't exist. Each is stored before the next
  // is read, so the first two remain when the third fails.
  Run("A(2) = 1, \"two\", 3");
  EXPECT_EQ(LastErrorCode, 400);
  EXPECT_EQ(Held(a, 2).vt, VT_R8);
  EXPECT_EQ(Held(a, 2).u.r8, 1);
  EXPECT_EQ(Held(a, 3).vt, VT_BSTR);
  EXPECT_EQ(DynStrView(Held(a, 3).u.bstrVal), "two");
  EXPECT_EQ(Held(a, 1).vt, VT_EMPTY) << "nothing wraps round";
}

TEST_F(VariantAssignTest, RefusedStatementsLeaveTheElement) {
  VariableRecord *v = AddVariant("V", 9);
  struct Row {
    const char *statement;
    int32_t error;
  };
  // An operator between the name and "=", or no "=" at all, gives error 4. In the last row the 5
  // has already been evaluated when As String is refused, so the surviving 9 shows that the
  // element is written only after the clause is accepted.
  const Row rows[] = {
      {"V += 1", 4}, {"V + = 1", 4}, {"V - = 1", 4}, {"V \\ = 1", 4}, {"V 1", 4},
      {"V = Print", 110},  // a statement keyword has no value
      {"V = 5 As String", 76},
  };
  for (const Row &r : rows) {
    AbortFlag = 0;
    LastErrorCode = 0;
    Run(r.statement);
    EXPECT_EQ(LastErrorCode, r.error) << r.statement;
    // Both type and value are checked, because a stored number would by default have turned the
    // VT_I4 into a VT_R8.
    EXPECT_EQ(Held(v, 1).vt, VT_I4) << r.statement;
    EXPECT_EQ(Held(v, 1).u.i4, 9) << r.statement;
  }
}

TEST_F(VariantAssignTest, WholeArrayCopiesEachElement) {
  VariableRecord *w = AddArray("W", MainTypeVariant, TypeCodeVariant, 3);
  SetVariant(w->dataObject, 1, 0, "first");
  SetVariant(w->dataObject, 2, 4);
  // A by-reference element is copied as the value it points at.
  int32_t referenced = 77;
  QvVariant reference;
  VariantInit(&reference);
  // The flag makes the union hold an address instead of a value, so the referenced integer has to
  // outlive the assignments below.
  reference.vt = VT_I4 | VT_BYREF;
  reference.u.byref = &referenced;
  ElementStoreVariant(w->dataObject, reference, 3);
  VariableRecord *v = AddVariant("V", 0, "old");
  for (int pass = 0; pass < 2; ++pass) {  // the second run takes the remembered paths
    Run("V = W()");
    ASSERT_EQ(LastErrorCode, 0);
    // Read again in each pass, because the second run replaces the array stored by the first.
    QvVariant held = Held(v, 1);
    ASSERT_EQ(held.vt, VT_ARRAY | VT_VARIANT);
    QvSafeArray *array = held.u.parray;
    ASSERT_NE(array, nullptr);
    EXPECT_EQ(array->count, 3u);
    EXPECT_EQ(array->lowerBound, 1);
    // The items are indexed from 0 here, although the array's lower bound is 1: items[0] is W(1).
    auto *items = static_cast<QvVariant *>(array->data);
    EXPECT_EQ(items[0].vt, VT_BSTR);
    EXPECT_EQ(DynStrView(items[0].u.bstrVal), "first");
    EXPECT_NE(items[0].u.bstrVal, Held(w, 1).u.bstrVal) << "the text is a copy";
    EXPECT_EQ(items[1].vt, VT_I4);
    EXPECT_EQ(items[1].u.i4, 4);
    EXPECT_EQ(items[2].vt, VT_I4);
    EXPECT_EQ(items[2].u.i4, 77);
  }
  // A copy of the Variant holding the array copies the array.
  VariableRecord *u = AddVariant("U", 0);
  Run("U = V");
  ASSERT_EQ(Held(u, 1).vt, VT_ARRAY | VT_VARIANT);
  // Two Variants sharing one array would both release it, so the pointers must differ while the
  // counts agree.
  EXPECT_NE(Held(u, 1).u.parray, Held(v, 1).u.parray);
  EXPECT_EQ(Held(u, 1).u.parray->count, 3u);
}

}  // namespace
