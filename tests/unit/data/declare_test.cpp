// The declaration statements: forms, types, sizes, fixed lengths, addresses,
// initial values, scopes and the errors of a wrong name.
#include "data_fixture.h"

#include <set>
#include <vector>

namespace {

// Runs short declaration scripts through the interpreter and checks what they leave behind: the
// error code, the variable record and the storage it points to. Table tests call Fresh before each
// row, because rows reuse names and a leftover variable would itself be an error. Tests about
// loops and repeated calls rewind SourcePosition or run the same source again, with Enter and
// Leave changing the level. The last test needs no fixture and reads the keyword table.
class Declarations : public DataTest {
 protected:
  VariableRecord *Declared(std::string_view name) {
    VariableRecord *record = Find(name);
    EXPECT_TRUE(record) << name;
    return record;
  }
};

struct TypeCase {
  const char *name;
  std::string_view text;
  std::vector<const char *> names;
  uint8_t mainType, typeCode;
};

TEST_F(Declarations, FormsGiveTheirTypes) {
  const TypeCase cases[] = {
      {"Dim a, b As Long", "Dim a, b As Long", {"a", "b"}, 20, 5},
      {"Long a, b", "Long a, b", {"a", "b"}, 20, 5},
      {"Dim As Long a, b", "Dim As Long a, b", {"a", "b"}, 20, 5},
      {"As Long a, b", "As Long a, b", {"a", "b"}, 20, 5},
      {"Number is Extended", "Dim n As Number", {"n"}, 20, 10},
      {"no type: Variant", "Dim x", {"x"}, 50, 50},
      {"Const: Long", "Const c = 5", {"c"}, 20, 5},
      {"Asciiz", "Asciiz z", {"z"}, 30, 25},
      {"As Any", "Dim s As Any", {"s"}, 30, 30},
      {"Guid", "Dim g As Guid", {"g"}, 40, 40},
      {"names on the next line", "Dim As Long\n a,\n b", {"a", "b"}, 20, 5},
  };
  for (const TypeCase &c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Run(c.text);
    EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
    for (const char *name : c.names) {
      VariableRecord *record = Declared(name);
      if (!record) continue;
      EXPECT_EQ(record->mainType, c.mainType) << name;
      EXPECT_EQ(record->typeCode, c.typeCode) << name;
      EXPECT_EQ(DataObjectGetTypeCode(record->dataObject), c.typeCode) << name;
    }
  }
}

TEST_F(Declarations, GroupsTakeTheirOwnTypes) {
  // An As covers the names back to the previous As: b gets String without touching a, and c, with
  // no As after it, becomes a Variant.
  Run("Dim a As Long, b As String, c");
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(Declared("a")->typeCode, TypeCodeLong);
  EXPECT_EQ(Declared("b")->typeCode, TypeCodeString);
  EXPECT_EQ(Declared("c")->typeCode, TypeCodeVariant);
}

TEST_F(Declarations, VariantsAndConstantsStartAtZero) {
  Run("Dim x\nDim y = \"\"\nConst c\nConst d = 5");
  EXPECT_EQ(AbortFlag, 0);
  for (const char *name : {"x", "y"}) {
    QvVariant value;
    VariantInit(&value);
    ElementLoadVariant(Declared(name)->dataObject, value, 1);
    EXPECT_EQ(value.vt, 5) << name;  // a Double 0, not an empty Variant
    EXPECT_EQ(value.u.r8, 0.0) << name;
    VariantClear(&value);
  }
  EXPECT_TRUE(Declared("c")->isConst);
  EXPECT_EQ(Number("c"), 0);
  EXPECT_EQ(Number("d"), 5);
}

// The length of elements is also the expected element count, so the zeros at the end matter: a(5)
// with the list 1, 2 has five elements.
struct ValuesCase {
  const char *name;
  std::string_view text;
  std::vector<ExtendedValue> elements;  // of a, by linear index
};

TEST_F(Declarations, InitialValues) {
  // The first subscript runs fastest in linear order: for a(2, 3) it is (1,1), (2,1), (1,2),
  // (2,2), (1,3), (2,3). A bracketed list is read row by row, so 1 to 6 puts 4 at (2,1), the
  // second linear element. A plain list follows the linear order, and values past the last element
  // are dropped without an error.
  const ValuesCase cases[] = {
      {"one value fills", "Dim a(10) As Long = 7", std::vector<ExtendedValue>(10, 7)},
      {"a short list", "Dim a(5) As Long = 1, 2", {1, 2, 0, 0, 0}},
      {"Value keyword", "Dim a(3) As Long Value = 4, 5", {4, 5, 0}},
      {"bracketed rows", "Dim a(2, 3) As Long = [1, 2, 3, 4, 5, 6]", {1, 4, 2, 5, 3, 6}},
      {"plain list in linear order", "Dim a(2, 3) As Long = 1, 2, 3, 4, 5, 6", {1, 2, 3, 4, 5, 6}},
      {"one bracketed value", "Dim a As Long = [5]", {5}},
      {"a list past the elements", "Dim a(2) As Long = 1, 2, 3", {1, 2}},
  };
  for (const ValuesCase &c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Run(c.text);
    EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
    ASSERT_EQ(DataObjectGetCount(Declared("a")->dataObject), static_cast<int32_t>(c.elements.size()));
    for (size_t i = 0; i < c.elements.size(); ++i)
      EXPECT_EQ(Number("a", static_cast<int32_t>(i + 1)), c.elements[i]) << "element " << i + 1;
  }
}

TEST_F(Declarations, StringValuesAndFixedLengths) {
  // A length at the end of a list covers the names before it, so t gets 3 as u does. String * 5
  // cuts seven characters to five; Asciiz * 4 keeps one place for the closing zero and holds
  // three.
  Run("Dim s As String * 5\ns = \"abcdefg\"\nString t, u * 3\nDim v(2) As String = \"x\", \"y\"\n"
      "Dim z As Asciiz * 4\nz = \"abcdef\"\nDim d As String = \"dyn\"");
  EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
  EXPECT_EQ(Text("s"), "abcde");
  EXPECT_EQ(Declared("s")->fixedSize, 5);
  for (const char *name : {"t", "u"}) {
    EXPECT_TRUE(Declared(name)->hasFixedSize) << name;
    EXPECT_EQ(Text(name), std::string(3, '\0')) << name;  // as the storage was made
  }
  EXPECT_EQ(Text("v", 1), "x");
  EXPECT_EQ(Text("v", 2), "y");
  EXPECT_EQ(Text("z"), "abc");
  EXPECT_EQ(Text("d"), "dyn");
  Fresh();
  Run("Dim g As Guid");
  EXPECT_EQ(Declared("g")->fixedSize, 16);
}

TEST_F(Declarations, ArraysWithoutSizes) {
  // A size of 0 or below is no error, and one such size clears them all, so a(3, 0) keeps no 3.
  // The last text matters because -3000000000 cut to 32 bits would be 1294967296, a size above 0.
  for (std::string_view text : {"Dim a() As Long", "Dim a(0) As Long", "Dim a(-5) As Long", "Dim a(3, 0) As Long",
                                 "Dim a(-3000000000) As Long"}) {
    SCOPED_TRACE(text);
    Fresh();
    Run(text);
    EXPECT_EQ(AbortFlag, 0);
    VariableRecord *a = Declared("a");
    EXPECT_TRUE(a->isArray);
    EXPECT_FALSE(a->dimensioned);
    EXPECT_EQ(a->sizes[0], 0);
    EXPECT_EQ(a->sizes[1], 0);
  }
}

TEST_F(Declarations, SizesAndDimensions) {
  Run("Dim a(2, 3, 4) As Byte");
  VariableRecord *a = Declared("a");
  EXPECT_EQ(a->dims, 3);
  EXPECT_TRUE(a->dimensioned);
  EXPECT_EQ(DataObjectGetCount(a->dataObject), 24);
}

struct FailureCase {
  const char *name;
  std::string_view text;
  int32_t error;
};

TEST_F(Declarations, Refusals) {
  // The two size rows fail at different limits: 100000 * 100000 is 10^10 elements, too many for a
  // 32-bit count; 30000 * 30000 is 900,000,000, which fits, but at 8 bytes each needs
  // 7,200,000,000 bytes.
  const FailureCase cases[] = {
      {"four sizes", "Dim a(1, 2, 3, 4)", 20},
      {"a keyword as name", "Dim Then", 85},
      {"no such type", "Dim x As Foo", 36},
      {"a literal", "Dim 5", 146},
      {"a string literal", "Dim \"x\"", 146},
      {"again at level 1", "Dim g\nDim g", 146},
      {"a function's name", "Dim f", 144},
      {"too many elements", "Dim big(100000, 100000) As Long", 400},
      {"too many bytes", "Dim big(30000, 30000) As Double", 400},
      {"bracket not closed", "Dim a(2) As Long = [1, 2", 22},
  };
  for (const FailureCase &c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    AddFunction("F", 20);
    Run(c.text);
    EXPECT_EQ(LastErrorCode, c.error);
  }
}

// A size of 2^31 or more does not fit 32 bits; it must not pass for one
// below 0 (no sizes, a dynamic string) and let the run go on.
TEST_F(Declarations, SizesOf2To31OrMoreAreRefused) {
  struct SizeCase {
    const char *name;
    std::string_view text;
    int level;
  };
  // Cut to a signed 32-bit number, 3000000000 would be -1294967296. 2147483647.5 lies halfway and
  // rounds to the even neighbour 2147483648, so the limit has to hold for the rounded value.
  const SizeCase cases[] = {
      {"Dim subscript", "Dim a(3000000000) As Byte", 1},
      {"2^31 exactly", "Dim a(2147483648) As Byte", 1},
      {"rounds up to 2^31", "Dim a(2147483647.5) As Byte", 1},
      {"second subscript", "Dim a(2, 3000000000) As Long", 1},
      {"in parentheses", "Dim a((3000000000)) As Long", 1},
      {"type-name statement", "Byte a(3000000000)", 1},
      {"Global", "Global a(3000000000) As Long", 2},
      {"Local", "Local a(3000000000) As Long", 2},
      {"Static", "Static a(3000000000) As Long", 2},
      {"fixed length", "Dim a As String * 3000000000", 1},
      {"fixed length 2^31", "Dim a As String * 2147483648", 1},
      {"Asciiz length", "Asciiz a * 3000000000", 1},
      {"Local fixed length", "Local a As String * 3000000000", 2},
      {"numeric value list", "Dim a(3000000000) As Byte = 1, 2, 3", 1},
      {"string value list", "Dim a(2) As String * 3000000000 = \"ab\", \"cd\"", 1},
  };
  for (const SizeCase &c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    if (c.level > 1) Enter(c.level);
    Run(c.text);
    EXPECT_EQ(LastErrorCode, 400);
    EXPECT_FALSE(Find("a"));
  }
}

TEST_F(Declarations, AFoldedConstantIsNoName) {
  DataModelStartUp();
  // Start-up files the built-in TRUE at level 1, where a repeated name gives 146 by itself. At
  // level 2 that entry cannot be the reason for the error.
  Enter(2);
  Load("Dim TRUE");
  TokenGetNext();
  TokenGetNext();  // the first scan folds the constant into its slot, as the pre-parse does
  // Back to the start, so that Execute meets the slot already folded and finds a literal where the
  // name should be.
  SourcePosition = 0;
  Execute();
  EXPECT_EQ(LastErrorCode, 146);
  EXPECT_FALSE(HashFind(frames[2].variableDictionary, "TRUE", 0));
}

TEST_F(Declarations, FixedSizeOfZeroOrBelowIsDynamic) {
  for (std::string_view text : {"Dim s As String * -3\ns = \"abcdef\"", "Dim s As String * -3000000000\ns = \"abcdef\""}) {
    SCOPED_TRACE(text);
    Fresh();
    Run(text);
    EXPECT_EQ(AbortFlag, 0);
    EXPECT_FALSE(Declared("s")->hasFixedSize);
    EXPECT_EQ(Text("s"), "abcdef");
  }
}

TEST_F(Declarations, LengthAndAddressEndBeforeTheValues) {
  // The "=" after a fixed length or an address begins the values; it is no comparison.
  static int32_t memory[2] = {0, 0};
  std::string address = std::to_string(reinterpret_cast<uintptr_t>(memory));
  // The length is a whole expression: n + 1 with n = 2 gives 3 and stops before the equal sign.
  // Values are cut to that length or padded with blanks.
  Run("Dim n As Long = 2\nDim s As String * 3 = \"abcdef\"\nDim t(2) As String * n + 1 = \"ab\", \"x\"\n"
      "Dim z As Asciiz * 3 = \"abcdef\"\nDim w(2) As Long At " + address + " = 7, 8");
  EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
  EXPECT_EQ(Text("s"), "abc");
  EXPECT_EQ(Declared("t")->fixedSize, 3);
  EXPECT_EQ(Text("t", 1), "ab ");
  EXPECT_EQ(Text("t", 2), "x  ");
  EXPECT_EQ(Text("z"), "ab");
  EXPECT_EQ(memory[0], 7);
  EXPECT_EQ(memory[1], 8);
}

TEST_F(Declarations, AtAnAddressOverlaysMemory) {
  // Values other than 0 show what happens to elements the list does not reach: w has three
  // elements and two values, so 33 has to become 0.
  static int32_t memory[3] = {11, 22, 33};
  std::string address = std::to_string(reinterpret_cast<uintptr_t>(memory));
  Run("Dim v As Long At (" + address + ") = 5\nDim w(3) As Long At (" + address + ") = 1, 2\n"
      "Dim p As Long Ptr = 5, 6");
  EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
  // A single value is not stored at the address; a list is.
  EXPECT_EQ(memory[0], 1);
  EXPECT_EQ(memory[1], 2);
  EXPECT_EQ(memory[2], 0);
  ASSERT_TRUE(Declared("p"));
  EXPECT_TRUE(Declared("p")->isAt);
  // The list after Ptr is not taken for an address: p keeps address 0, and the statement raises no
  // error.
  EXPECT_EQ(Declared("p")->atAddress, 0u);
}

TEST_F(Declarations, StoresIntoAPtrVariableWithoutAddressAreRefused) {
  // With address 0 there is nowhere to write, so each way of storing has to refuse: plain
  // assignment, the combined +=, strings, and the Mid$ statement that changes part of a string.
  for (std::string_view text : {"Dim p As Long Ptr\np = 5", "Dim p As Long Ptr\np += 5",
                                "Dim p As String Ptr\np = \"x\"", "Dim p As String Ptr\nMid$(p, 1) = \"x\""}) {
    SCOPED_TRACE(text);
    Fresh();
    Run(text);
    EXPECT_EQ(LastErrorCode, 999999);
  }
}

TEST_F(Declarations, ScopesOfAFunction) {
  Run("Dim g As Long = 1");
  Enter(2);
  // Global g finds the existing variable and leaves its value 1 alone, while Dim in a function
  // makes a new local one.
  Run("Global g\nGlobal h As Long = 3\nDim g As Long = 2");
  EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
  EXPECT_EQ(Number("g"), 2);  // the local hides the global
  Leave();
  EXPECT_EQ(Number("g"), 1);
  EXPECT_EQ(Number("h"), 3);
}

TEST_F(Declarations, LocalTwiceInOneFunction) {
  Enter(2);
  // Two separate Local statements for one name are an error; one statement reached twice, as in
  // the next test, is not.
  Run("Local x\nLocal x");
  EXPECT_EQ(LastErrorCode, 145);
}

TEST_F(Declarations, LocalInALoopIsMadeAfreshAndTheOldStorageReleased) {
  Enter(2);
  Load("Local x As Long = 4\nx = 9");
  Execute();
  VariableRecord *x = Find("x");
  // Kept only to compare and to ask the heap about. The second run releases the block, so nothing
  // may be read through this pointer afterwards.
  DataObject *first = x->dataObject;
  EXPECT_EQ(Number("x"), 9);
  SourcePosition = 0;  // the loop comes back to the statement
  Execute();
  EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
  EXPECT_EQ(Find("x"), x);  // same identity, fresh storage
  EXPECT_NE(x->dataObject, first);
  EXPECT_FALSE(EngineHeapKnows(first));
  EXPECT_EQ(Number("x"), 9);
}

TEST_F(Declarations, RepeatedNameReplacesAndReleases) {
  // Within one statement a repeated name replaces the earlier one, whereas two Dim statements at
  // level 1 give error 146. The count of 1 shows that no Variant record is left beside the Long.
  Run("Dim a, a As Long");
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(Declared("a")->typeCode, TypeCodeLong);
  EXPECT_EQ(HashCount(frames[1].variableDictionary), 1);
}

TEST_F(Declarations, StaticKeepsItsValueFromCallToCall) {
  const std::string_view body = "Static n As Long = 5\nn += 1";
  Enter(2);
  Run(body);
  EXPECT_EQ(Number("n"), 6);
  // Set between the calls to mark the first one as done. The second call then goes on from 6
  // instead of starting again at 5, which gives 7.
  functions[2].SizingKnown = 1;
  Leave();
  Enter(2);
  Load(body);
  Execute();
  EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
  EXPECT_EQ(Number("n"), 7);
}

TEST_F(Declarations, StaticNotReachedInTheFirstCallRunsLater) {
  Enter(2);
  // The first call makes a but not b. The second has to skip the first Static and still run the
  // other, although SizingKnown is already set for the whole function.
  Load("Static a As Long = 1\nStatic b As Long = 2\na = 5");
  ExecuteStatement();  // the first call returns before the second statement
  functions[2].SizingKnown = 1;
  Leave();
  Enter(2);
  SourcePosition = 0;
  Execute();
  EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
  EXPECT_EQ(Number("b"), 2);
  EXPECT_EQ(Number("a"), 5);
  Leave();
  Enter(2);
  SourcePosition = 0;
  ExecuteStatement();
  EXPECT_EQ(Number("a"), 5);  // skipped: the value survives
}

TEST_F(Declarations, StaticAtLevelOneIsGlobal) {
  Run("Static s As Long = 3");
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_TRUE(HashFind(frames[1].variableDictionary, "S", 0));
}

TEST_F(Declarations, ObjectVariablesKeepTheirClass) {
  void *timer = AddOpaque(ClassDictionary, "CTIMER");
  Run("Dim t As cTimer\nAs cTimer u");
  EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
  for (const char *name : {"t", "u"}) {
    VariableRecord *record = Declared(name);
    ASSERT_TRUE(record) << name;
    EXPECT_EQ(record->mainType, MainTypeObject) << name;
    EXPECT_EQ(static_cast<void *>(record->classRecord), timer) << name;
    EXPECT_FALSE(record->isConstructed) << name;
  }
}

TEST_F(Declarations, AsFirstWithATypeName) {
  UdtRecord point{};
  strcpy(point.name, "POINT");
  point.sizeInBytes = 8;
  uint8_t kind = HashEntryRecord;
  // The variable records must point at the entry HashSet returns, not at the local point.
  auto *stored = static_cast<UdtRecord *>(HashSet(UdtDictionary, &kind, "POINT", &point, sizeof point, 0));
  Run("As Point p, q");
  EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
  for (const char *name : {"p", "q"}) {
    VariableRecord *record = Declared(name);
    EXPECT_EQ(record->mainType, MainTypeUdt) << name;
    EXPECT_EQ(record->udt, stored) << name;
    EXPECT_EQ(DataObjectGetElementSize(record->dataObject), 8) << name;
  }
}

}  // namespace

namespace {

TEST(DeclarationKeywords, EveryDeclarationWordRunsTheDeclarationHandler) {
  const std::set<std::string_view> words = {
      "Dim", "Const", "Global", "Local", "Static", "As", "Number", "Byte", "Integer", "Boolean", "Word",
      "DWord", "Long", "Quad", "Int16", "UInt16", "Int32", "UInt32", "Int64", "Single", "Double", "Ext",
      "Extended", "Cur", "Currency", "Float32", "Float64", "Float80", "Guid", "Asciiz", "Asciz", "String",
      "Variant"};
  int32_t found = 0;
  for (int32_t i = 0; i < KeywordTableRowCount; ++i) {
    const KeywordTableRow &row = KeywordTable[i];
    if (!words.count(row.Name)) continue;
    ++found;
    EXPECT_EQ(row.Handler, &Dim) << row.Name;
    EXPECT_EQ(row.ReturnKind, 0) << row.Name;
  }
  // The loop checks only the rows it meets, so the count is what exposes a word that has no row.
  EXPECT_EQ(found, 33);
}

}  // namespace
