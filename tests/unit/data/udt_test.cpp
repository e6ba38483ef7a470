// User-defined type definitions: the layout of Type and Union blocks under
// each alignment, the element records, the flags that drive buffer release,
// a block run again, the errors of a bad block, and the module queue.
#include "data_fixture.h"

#include <vector>

namespace {

// Fixture for running Type and Union blocks as script text and then reading the resulting records
// straight from the engine's dictionaries. The lookup helpers return the engine's own records, so
// those pointers are good only until the next Fresh or TearDown.
class UdtDefinitions : public DataTest {
 protected:
  // The base fixture is set up first, because the keywords below are added to what it prepares.
  // The pre-parse flag and the module queue are globals, so they are reset here instead of relying
  // on the state an earlier test left.
  void SetUp() override {
    DataTest::SetUp();
    // Type and Union share one handler and differ here only in their name and id, so the id is
    // what can tell the handler which kind of block it is reading.
    KeywordRegister("Type", KeywordIdType, 0, Type, 0, 1, "", "");
    KeywordRegister("Union", KeywordIdUnion, 0, Type, 0, 1, "", "");
    // These words get a null handler: they are words met inside a block, not statements a script
    // could run. Opt carries the same id as Optional, so both spellings mean the same to the
    // reader.
    KeywordRegister("End", KeywordIdEnd, 0, nullptr, 0, 1, "", "");
    KeywordRegister("Optional", KeywordIdOptional, 0, nullptr, 0, 1, "", "");
    KeywordRegister("Opt", KeywordIdOptional, 0, nullptr, 0, 1, "", "");
    KeywordRegister("Rem", KeywordIdRem, 0, nullptr, 0, 1, "", "");
    // For these type words the second argument is the type code that ends up in the element
    // record: Boolean is registered as 2, and ElementRecordsByKind expects typeCode 2 for an
    // element declared As Boolean.
    KeywordRegister("UInt32", 4, 0, Dim, 0, 1, "", "");
    KeywordRegister("UInt16", 3, 0, Dim, 0, 1, "", "");
    KeywordRegister("Boolean", 2, 0, Dim, 0, 1, "", "");
    KeywordRegister("Ext", 10, 0, Dim, 0, 1, "", "");
    KeywordRegister("Asciz", 25, 0, Dim, 0, 1, "", "");
    PreParseActive = 0;
    ModuleUdtQueue.clear();
  }

  void TearDown() override {
    // Variables go before their types, as at the engine's end: their release
    // reads the type's elements.
    for (int level = 1; level <= 4; ++level) ReleaseLevel(level);
    // The type dictionary is a global that outlives a single run, so it has to be emptied here or
    // the next test would find the types of this one.
    UdtDictionaryRelease();
    ModuleUdtQueue.clear();
    PreParseActive = 0;
    DataTest::TearDown();
  }

  // Builds the dictionary key of a name: types and elements are stored under their upper-case
  // spelling. The cast to unsigned char matters because toupper has undefined behaviour for a
  // negative char.
  static std::string Upper(std::string_view name) {
    std::string key(name);
    for (char &c : key) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return key;
  }

  // Gives null both when no dictionary exists yet and when the name is not in it, so a test can
  // ask for a type after a block that failed at once.
  UdtRecord *Udt(std::string_view name) {
    return UdtDictionary ? static_cast<UdtRecord *>(HashFind(UdtDictionary, Upper(name), 0)) : nullptr;
  }

  // Searches the instance elements alone; a static element is not found here even though it
  // belongs to the same type. The udt must not be null, so callers assert it first.
  static VariableRecord *Element(UdtRecord *udt, std::string_view name) {
    return static_cast<VariableRecord *>(HashFind(udt->elementDictionary, Upper(name), 0));
  }

  // A type without static elements has no static dictionary at all, hence the null check before
  // the search.
  static VariableRecord *Static(UdtRecord *udt, std::string_view name) {
    return udt->staticDictionary
               ? static_cast<VariableRecord *>(HashFind(udt->staticDictionary, Upper(name), 0))
               : nullptr;
  }

  // The instance elements in the order of elementList.
  static std::vector<VariableRecord *> Listed(UdtRecord *udt) {
    std::vector<VariableRecord *> out;
    // The list counts from 1 and holds each record's address as a 32-bit value, which is widened
    // through uintptr_t before it becomes a pointer again. This relies on the records lying at
    // addresses that fit in 32 bits.
    for (int32_t k = 1; k <= udt->instanceElementCount; ++k)
      out.push_back(reinterpret_cast<VariableRecord *>(
          static_cast<uintptr_t>(DataObjectGetDword(udt->elementList, k))));
    return out;
  }

  // The text as it reaches the engine: lines ending in CR LF.
  void RunLines(std::string_view text) {
    // Test texts are written with a bare \n, which becomes CR LF here. A text that already held CR
    // LF would come out with a doubled CR, so such texts go through another path.
    std::string lines;
    for (char c : text) {
      if (c == '\n') lines += "\r\n";
      else lines += c;
    }
    Run(lines);
  }
};

// The expected place of one element. Positions count from 1, and bytes is the size after
// alignment, covering all items of an element array.
struct Placed {
  const char *name;
  int32_t position, bytes;
};

// One block with its expected outcome; elements lists the instance elements in order of
// declaration, without the static ones.
struct LayoutCase {
  const char *name;
  std::string_view text;
  int32_t size;
  std::vector<Placed> elements;
};

TEST_F(UdtDefinitions, LayoutUnderEachAlignment) {
  // The DWord rows expect the remainder of a division by 4 to be added, which is not the same as
  // rounding up to a multiple of 4: 5 grows by 1 to 6, 6 by 2 to 8, 7 by 3 to 10. A single byte is
  // the exception and takes 4. The record's total goes through the same step, so 4 + 4 + 10 = 18
  // becomes 20.
  const LayoutCase cases[] = {
      {"DWord: Byte, Long", "Type T DWord\n a As Byte\n b As Long\nEnd Type", 8, {{"a", 1, 4}, {"b", 5, 4}}},
      {"DWord: 7-byte text after them grows to 10, size 18 to 20",
       "Type T DWord\n a As Byte\n b As Long\n s As String * 7\nEnd Type", 20,
       {{"a", 1, 4}, {"b", 5, 4}, {"s", 9, 10}}},
      {"DWord: 5 gives 6, 6 gives 8, 9 gives 10, 12 stays",
       "Type T DWord\n a As String * 5\n b As String * 6\n c As String * 9\n d As String * 12\nEnd Type", 36,
       {{"a", 1, 6}, {"b", 7, 8}, {"c", 15, 10}, {"d", 25, 12}}},
      {"UInt32 aligns as DWord", "Type T UInt32\n a As Byte\nEnd Type", 4, {{"a", 1, 4}}},
      {"Word: odd sizes grow by one", "Type T Word\n a As Byte\n b As String * 3\n c As Long\nEnd Type", 10,
       {{"a", 1, 2}, {"b", 3, 4}, {"c", 7, 4}}},
      {"UInt16 aligns as Word", "Type T UInt16\n a As Byte\nEnd Type", 2, {{"a", 1, 2}}},
      {"Byte changes nothing", "Type T Byte\n a As Byte\n b As Long\n c As String * 7\nEnd Type", 12,
       {{"a", 1, 1}, {"b", 2, 4}, {"c", 6, 7}}},
      {"no alignment: packed", "Type T\n a As Byte\n b As Integer\n c As Ext\n d As Quad\nEnd Type", 21,
       {{"a", 1, 1}, {"b", 2, 2}, {"c", 4, 10}, {"d", 14, 8}}},
      {"another word after the name is ignored", "Type T Foo\n a As Word\nEnd Type", 2, {{"a", 1, 2}}},
      {"DWord: the final size is adjusted too", "Type T DWord\n a As String * 5\nEnd Type", 8, {{"a", 1, 6}}},
      {"union: every member at 1, the largest size", "Union U\n l As Long\n d As Double\nEnd Union", 8,
       {{"l", 1, 4}, {"d", 1, 8}}},
      {"union with DWord: members aligned, then the size",
       "Union U DWord\n b As Byte\n s As String * 5\nEnd Union", 8, {{"b", 1, 4}, {"s", 1, 6}}},
      {"element arrays: item bytes times items",
       "Type T\n m(2, 3) As Integer\n v(4) As Long\n c(2, 2, 2) As Byte\nEnd Type", 36,
       {{"m", 1, 12}, {"v", 13, 16}, {"c", 29, 8}}},
      {"every kind", "Type T\n g As Guid\n v As Variant\n s As String\n z As Asciiz * 3\n p As Long Ptr\n"
                     " q As String Ptr\n c As Currency\n f As Single\nEnd Type",
       59, {{"g", 1, 16}, {"v", 17, 16}, {"s", 33, 4}, {"z", 37, 3}, {"p", 40, 4}, {"q", 44, 4},
            {"c", 48, 8}, {"f", 56, 4}}},
      {"static elements take no place", "Type T\n a As Byte\n Static s As String\n Static n(3) As Long\n"
                                        " b As Byte\nEnd Type",
       2, {{"a", 1, 1}, {"b", 2, 1}}},
      {"a Rem line is passed over", "Type T\n a As Byte\nRem b As Long\n\n c As Byte\nEnd Type", 2,
       {{"a", 1, 1}, {"c", 2, 1}}},
      {"blank lines between elements and after the header", "Type T\n\n\n a As Byte\n\n\n b As Byte\n\nEnd Type",
       2, {{"a", 1, 1}, {"b", 2, 1}}},
      {"a size after * of 0 or less counts the handle's 4 bytes", "Type T\n s As String * 0\nEnd Type", 4,
       {{"s", 1, 4}}},
  };
  for (const LayoutCase &c : cases) {
    SCOPED_TRACE(c.name);
    // Nearly all rows define a type called T with differing sizes. Without a fresh engine, the
    // second T of another size would raise error 174 instead of being laid out.
    Fresh();
    RunLines(c.text);
    ASSERT_EQ(AbortFlag, 0) << LastErrorCode;
    // The first letter of the text selects the name to look up and, below, the expected isUnion. A
    // new row must therefore begin with "Union U" for a union, and with another letter and a type
    // named T otherwise.
    UdtRecord *udt = Udt(c.text[0] == 'U' ? "U" : "T");
    ASSERT_TRUE(udt);
    EXPECT_EQ(udt->sizeInBytes, c.size);
    EXPECT_EQ(udt->isUnion, c.text[0] == 'U');
    std::vector<VariableRecord *> listed = Listed(udt);
    // This has to stop the test when it fails, since the loop below indexes listed by the length
    // of the expected elements.
    ASSERT_EQ(listed.size(), c.elements.size());
    for (size_t k = 0; k < c.elements.size(); ++k) {
      SCOPED_TRACE(c.elements[k].name);
      ASSERT_TRUE(listed[k]);
      EXPECT_EQ(listed[k], Element(udt, c.elements[k].name)) << "the list holds the stored record";
      EXPECT_EQ(listed[k]->bytePosition, c.elements[k].position);
      EXPECT_EQ(listed[k]->totalBytes, c.elements[k].bytes);
    }
  }
}

// The expected record of one element. There is a single size column because elementSize is
// expected to equal fixedSize for each row, while totalBytes is the room taken in the record.
struct KindCase {
  const char *element;
  uint8_t mainType, typeCode, hasFixedSize;
  int32_t fixedSize, totalBytes;
};

TEST_F(UdtDefinitions, ElementRecordsByKind) {
  // Inner is packed, so it has 4 + 1 = 5 bytes. That is the size expected for the element i, which
  // holds it by value.
  RunLines("Type Inner\n x As Long\n y As Byte\nEnd Type\n"
           "Type T\n n As Number\n b As Boolean\n l As Long Ptr\n s As String\n z As Asciz\n"
           " f As String * 20 Optional 16\n a As Asciiz * 8 Opt 3\n g As Guid\n v As Variant\n i As Inner\n"
           " ip As Inner Ptr\n self As T Ptr\n sp As String Ptr\n e As Extended\nEnd Type");
  ASSERT_EQ(AbortFlag, 0) << LastErrorCode;
  UdtRecord *udt = Udt("T"), *inner = Udt("Inner");
  ASSERT_TRUE(udt && inner);
  // Asciz without a size ends as the same record as a plain String, 30 and 70 with a 4-byte
  // handle. A pointer to a finished type (ip) is recorded like a Long, 20 and 4, but a pointer to
  // the type still being defined (self) is 60 and 70. A nested instance has a fixedSize of 5
  // although its hasFixedSize flag stays 0.
  const KindCase cases[] = {
      {"n", 20, 10, 0, 0, 10},  {"b", 20, 2, 0, 0, 2},   {"l", 20, 4, 0, 0, 4},    {"s", 30, 70, 0, 0, 4},
      {"z", 30, 70, 0, 0, 4},   {"f", 30, 30, 1, 20, 20}, {"a", 30, 25, 1, 8, 8}, {"g", 40, 40, 1, 16, 16},
      {"v", 50, 50, 0, 0, 16},  {"i", 60, 60, 0, 5, 5},   {"ip", 20, 4, 0, 0, 4},   {"self", 60, 70, 0, 0, 4},
      {"sp", 20, 4, 0, 0, 4},   {"e", 20, 10, 0, 0, 10},
  };
  for (const KindCase &c : cases) {
    SCOPED_TRACE(c.element);
    VariableRecord *element = Element(udt, c.element);
    ASSERT_TRUE(element);
    EXPECT_EQ(element->mainType, c.mainType);
    EXPECT_EQ(element->typeCode, c.typeCode);
    EXPECT_EQ(element->hasFixedSize, c.hasFixedSize);
    EXPECT_EQ(element->fixedSize, c.fixedSize);
    EXPECT_EQ(element->elementSize, c.fixedSize);
    EXPECT_EQ(element->totalBytes, c.totalBytes);
    EXPECT_EQ(element->isStaticElement, 0);
  }
  // The number after Optional, or after its short form Opt, is kept with the element as its read
  // options.
  EXPECT_EQ(Element(udt, "f")->readOptions, 16u);
  EXPECT_EQ(Element(udt, "a")->readOptions, 3u);
  EXPECT_EQ(Element(udt, "i")->udt, inner);
  EXPECT_EQ(Element(udt, "ip")->udt, inner) << "a pointer to a type keeps the type";
  EXPECT_EQ(Element(udt, "self")->udt, udt) << "the block's own type, once stored";
  EXPECT_STREQ(udt->name, "T");
  EXPECT_EQ(udt->instanceElementCount, 14);
  EXPECT_EQ(udt->staticElementCount, 0);
  EXPECT_EQ(udt->staticDictionary, nullptr);
}

// Static elements live outside the instance: each has a data object of its own, is stored in a
// separate dictionary and adds nothing to the size of the type.
TEST_F(UdtDefinitions, StaticElementsOwnTheirStorage) {
  RunLines("Type Inner\n x As Long\n y As Byte\nEnd Type\n"
           "Type T\n a As Long\n Static s As String * 8\n Static n(3, 2) As Integer\n Static i As Inner\n"
           " Static v As Variant\nEnd Type");
  ASSERT_EQ(AbortFlag, 0) << LastErrorCode;
  UdtRecord *udt = Udt("T");
  ASSERT_TRUE(udt);
  // The Long alone makes up the instance; the four static elements leave the size at 4 and the
  // instance count at 1.
  EXPECT_EQ(udt->sizeInBytes, 4);
  EXPECT_EQ(udt->instanceElementCount, 1);
  EXPECT_EQ(udt->staticElementCount, 4);
  EXPECT_EQ(udt->hasStaticElements, 1);
  EXPECT_EQ(Element(udt, "s"), nullptr) << "statics are not instance elements";
  VariableRecord *s = Static(udt, "s"), *n = Static(udt, "n"), *i = Static(udt, "i"), *v = Static(udt, "v");
  ASSERT_TRUE(s && n && i && v);
  // Instance positions start at 1, so 0 cannot be mistaken for a place inside the record.
  EXPECT_EQ(s->bytePosition, 0);
  EXPECT_EQ(s->isStaticElement, 1);
  EXPECT_EQ(s->typeCode, TypeCodeString) << "a static text stays a string, not a buffer handle";
  // A sized static text is still a dynamic string in its own storage.
  EXPECT_EQ(DataObjectGetTypeCode(s->dataObject), TypeCodeString);
  EXPECT_EQ(DataObjectGetFixedSizeFlag(s->dataObject), 0u);
  // A static array gets storage for all its items: 3 times 2 gives 6.
  EXPECT_EQ(DataObjectGetCount(n->dataObject), 6);
  EXPECT_EQ(DataObjectGetTypeCode(n->dataObject), TypeCodeInteger);
  // A static of a user-defined type holds one whole instance, not 4 bytes.
  EXPECT_EQ(DataObjectGetElementSize(i->dataObject), 5);
  EXPECT_EQ(DataObjectGetTypeCode(v->dataObject), TypeCodeVariant);
  // One storage for the whole run: a value written stays.
  ElementStoreString(s->dataObject, "kept", 1);
  // The element is looked up again instead of reusing s, so the check covers the storage reachable
  // through the type. The returned string belongs to the caller, which frees it below.
  DynString text = ElementGetString(Static(udt, "s")->dataObject, 1);
  EXPECT_EQ(DynStrView(text), "kept");
  DynStrFree(text);
}

// The three flags expected on the finished type. They tell the release of a buffer what it may
// have to free inside it.
struct FlagCase {
  const char *name;
  std::string_view text;
  uint8_t dynamicStrings, variants, nested;
};

TEST_F(UdtDefinitions, ReleaseFlagsCoverNestedAndInheritedElements) {
  // These two types are put in front of each block of the second table, so its rows can hold,
  // point to or inherit a type with a string or with a Variant.
  const std::string_view withString = "Type S\n t As String\nEnd Type\n";
  const std::string_view withVariant = "Type V\n x As Variant\nEnd Type\n";
  const FlagCase cases[] = {
      {"plain numbers", "Type T\n a As Long\nEnd Type", 0, 0, 0},
      {"a dynamic string", "Type T\n a As String\nEnd Type", 1, 0, 0},
      {"a fixed text is no dynamic string", "Type T\n a As String * 4\nEnd Type", 0, 0, 0},
      {"a static text is no buffer string", "Type T\n Static a As String\nEnd Type", 0, 0, 0},
      {"a Variant", "Type T\n a As Variant\nEnd Type", 0, 1, 0},
      {"a self pointer", "Type T\n a As T Ptr\nEnd Type", 0, 0, 1},
  };
  for (const FlagCase &c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    RunLines(c.text);
    ASSERT_EQ(AbortFlag, 0) << LastErrorCode;
    UdtRecord *udt = Udt("T");
    ASSERT_TRUE(udt);
    EXPECT_EQ(udt->hasDynamicStrings, c.dynamicStrings);
    EXPECT_EQ(udt->hasVariants, c.variants);
    EXPECT_EQ(udt->hasNestedUdt, c.nested);
  }
  // Strings and Variants differ behind a pointer: a pointer to S still raises the dynamic string
  // flag, whereas a pointer to V does not raise the Variant flag. Inheriting copies the elements
  // in, so it raises the flag of their kind but not the nested one. In the last row T reaches the
  // Variant only through M, which shows that the flag travels up level by level.
  const FlagCase nested[] = {
      {"a type holding a string, by value", "Type T\n a As S\nEnd Type", 1, 0, 1},
      {"a type holding a string, by pointer", "Type T\n a As S Ptr\nEnd Type", 1, 0, 1},
      {"a type holding a Variant, by value", "Type T\n a As V\nEnd Type", 0, 1, 1},
      {"a pointer to a type holding a Variant holds none", "Type T\n a As V Ptr\nEnd Type", 0, 0, 1},
      {"inherited dynamic string", "Type T\n S\nEnd Type", 1, 0, 0},
      {"inherited Variant", "Type T\n V\nEnd Type", 0, 1, 0},
      {"two levels deep", "Type M\n a As V\nEnd Type\nType T\n b(2) As M\nEnd Type", 0, 1, 1},
  };
  for (const FlagCase &c : nested) {
    SCOPED_TRACE(c.name);
    Fresh();
    RunLines(std::string(withString) + std::string(withVariant) + std::string(c.text));
    ASSERT_EQ(AbortFlag, 0) << LastErrorCode;
    UdtRecord *udt = Udt("T");
    ASSERT_TRUE(udt);
    EXPECT_EQ(udt->hasDynamicStrings, c.dynamicStrings);
    EXPECT_EQ(udt->hasVariants, c.variants);
    EXPECT_EQ(udt->hasNestedUdt, c.nested);
  }
}

// A type name alone on a line inside a block copies that type's instance elements to this place,
// under their own names, and lays them out again by the rules of the receiving block.
TEST_F(UdtDefinitions, InheritanceCopiesTheInstanceElements) {
  RunLines("Type Base DWord\n x As Byte\n Static k As Long\n p As Base Ptr\n n(2) As Base Ptr\nEnd Type\n"
           "Type Inner\n q As Integer\nEnd Type\n"
           "Type T\n a As Byte\n Base\n i(3) As Inner\n Inner\n z As Byte\nEnd Type\n"
           "Union U\n l As Long\n Inner\n d As Double\nEnd Union");
  ASSERT_EQ(AbortFlag, 0) << LastErrorCode;
  UdtRecord *base = Udt("Base"), *t = Udt("T"), *u = Udt("U");
  ASSERT_TRUE(base && t && u);
  // Under DWord the Byte x takes 4, the pointer p takes 4 and the two pointers of n take 8, 16 in
  // all. T has no alignment, so the same x shrinks to 1 byte there.
  EXPECT_EQ(base->sizeInBytes, 4 + 4 + 8);
  std::vector<VariableRecord *> listed = Listed(t);
  ASSERT_EQ(listed.size(), 7u);
  const Placed expected[] = {{"A", 1, 1}, {"X", 2, 1}, {"P", 3, 4}, {"N", 7, 8},
                             {"I", 15, 6}, {"Q", 21, 2}, {"Z", 23, 1}};
  for (size_t k = 0; k < listed.size(); ++k) {
    SCOPED_TRACE(expected[k].name);
    EXPECT_STREQ(listed[k]->name, expected[k].name);
    EXPECT_EQ(listed[k]->bytePosition, expected[k].position);
    EXPECT_EQ(listed[k]->totalBytes, expected[k].bytes) << "recomputed by kind, without the source's alignment";
  }
  EXPECT_EQ(t->sizeInBytes, 23);
  EXPECT_EQ(Static(t, "k"), nullptr) << "statics are not inherited";
  EXPECT_EQ(t->staticElementCount, 0);
  EXPECT_EQ(Element(t, "p")->udt, base) << "a copied pointer still points at the type it was declared in";
  EXPECT_EQ(Element(t, "n")->dims, 1);
  EXPECT_EQ(Element(t, "n")->sizes[0], 2);
  EXPECT_EQ(t->hasNestedUdt, 1);
  // In a union the copies follow each other from the start of the record.
  EXPECT_EQ(Element(u, "l")->bytePosition, 1);
  EXPECT_EQ(Element(u, "q")->bytePosition, 1);
  EXPECT_EQ(Element(u, "d")->bytePosition, 1);
  EXPECT_EQ(u->sizeInBytes, 8);
}

TEST_F(UdtDefinitions, ABlockRunAgainKeepsTheFirstDefinition) {
  RunLines("Type T\n a As Long\n Static s As String\nEnd Type");
  ASSERT_EQ(AbortFlag, 0);
  UdtRecord *first = Udt("T");
  ASSERT_TRUE(first);
  // The addresses are kept, not the contents, so a record or storage that was rebuilt with equal
  // values would still fail the comparisons after the second run.
  VariableRecord *a = Element(first, "a");
  DataObject *statics = Static(first, "s")->dataObject;
  ElementStoreString(statics, "one value for the run", 1);
  // Same size: accepted silently, nothing replaced (other names, same bytes).
  RunLines("Type T\n a As Long\n Static s As String\nEnd Type\nType T\n b As Integer\n c As Word\nEnd Type");
  ASSERT_EQ(AbortFlag, 0) << LastErrorCode;
  EXPECT_EQ(Udt("T"), first);
  EXPECT_EQ(Element(first, "a"), a);
  EXPECT_EQ(Element(first, "b"), nullptr);
  EXPECT_EQ(Static(first, "s")->dataObject, statics);
  EXPECT_EQ(HashCount(UdtDictionary), 1);
  // Another size: error 174, the first definition still in force.
  RunLines("Type T\n a As Long\n b As Long\nEnd Type");
  EXPECT_EQ(LastErrorCode, 174);
  EXPECT_EQ(Udt("T"), first);
  EXPECT_EQ(first->sizeInBytes, 4);
  EXPECT_EQ(first->instanceElementCount, 1);
}

TEST_F(UdtDefinitions, ABlockInALoopRunsEveryPass) {
  // The same block executed three times, as in a loop or a function called
  // again: the statement loop of the fixture simply runs it three times.
  RunLines("Type T\n a As Byte\nEnd Type\nType T\n a As Byte\nEnd Type\nType T\n a As Byte\nEnd Type\n"
           "Dim x(2) As T");
  ASSERT_EQ(AbortFlag, 0) << LastErrorCode;
  VariableRecord *x = Find("x");
  ASSERT_TRUE(x);
  EXPECT_EQ(x->udt, Udt("T"));
  // The array must be built from the single stored T: its item size of 1 is the one Byte element,
  // however often the block was run.
  EXPECT_EQ(DataObjectGetElementSize(x->dataObject), 1);
  EXPECT_EQ(DataObjectGetCount(x->dataObject), 2);
}

// Covers a single variable, an array and the form with the type before the name. Each must take
// the aligned size, where 4 + 4 + 10 = 18 is raised to 20, and not the 12 bytes of the packed
// elements.
TEST_F(UdtDefinitions, VariablesOfATypeTakeItsSize) {
  RunLines("Type T DWord\n a As Byte\n b As Long\n s As String * 7\nEnd Type\nDim p As T\nDim q(3, 2) As T\n"
           "Dim As T w");
  ASSERT_EQ(AbortFlag, 0) << LastErrorCode;
  for (const char *name : {"p", "q", "w"}) {
    SCOPED_TRACE(name);
    VariableRecord *record = Find(name);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->mainType, MainTypeUdt);
    EXPECT_EQ(record->udt, Udt("T"));
    EXPECT_EQ(DataObjectGetElementSize(record->dataObject), 20);
  }
  EXPECT_EQ(DataObjectGetCount(Find("q")->dataObject), 6);
}

TEST_F(UdtDefinitions, NamesAreCutTo64Characters) {
  const std::string long64(64, 'N');
  // The type name has 67 characters and the element name 65. Both must be found under their first
  // 64, so the cut applies to the key as well as to the stored name.
  RunLines("Type " + long64 + "XYZ\n " + long64 + "A As Long\nEnd Type");
  ASSERT_EQ(AbortFlag, 0) << LastErrorCode;
  UdtRecord *udt = Udt(long64);
  ASSERT_TRUE(udt);
  EXPECT_EQ(strlen(udt->name), 64u);
  ASSERT_TRUE(Element(udt, long64));
  Fresh();
  RunLines("Type T\n " + long64 + "A As Long\n " + long64 + "B As Long\nEnd Type");
  EXPECT_EQ(LastErrorCode, 177) << "two names that agree in their first 64 characters";
}

struct ErrorCase {
  const char *name;
  std::string_view text;
  int32_t code;
};

TEST_F(UdtDefinitions, BadBlocksRaiseTheirErrorsAndStoreNothing) {
  // The code depends on which part of the block is wrong: 174 for the type's name, 177 for a
  // repeated element, 178 for one repeated by inheritance, 172 for an unusable element type and
  // 173 for a malformed line or a missing end. A row that needs a valid helper type must not call
  // it T or U, since both are expected to be absent afterwards.
  const ErrorCase cases[] = {
      {"a keyword as the name", "Type Long\n a As Long\nEnd Type", 174},
      {"a variable as the name", "Dim v As Long\nType v\n a As Long\nEnd Type", 174},
      {"a number as the name", "Type 5\n a As Long\nEnd Type", 174},
      {"no name", "Type\n a As Long\nEnd Type", 174},
      {"a duplicate element", "Type T\n a As Long\n a As Byte\nEnd Type", 177},
      {"a static duplicating an element", "Type T\n a As Long\n Static a As Byte\nEnd Type", 177},
      {"an inherited name already present", "Type B\n a As Long\nEnd Type\nType T\n a As Byte\n B\nEnd Type", 178},
      {"empty parentheses", "Type T\n a() As Long\nEnd Type", 175},
      {"four sizes", "Type T\n a(1, 2, 3, 4) As Long\nEnd Type", 20},
      {"sizes not closed", "Type T\n a(1, 2 As Long\nEnd Type", 20},
      {"no As", "Type T\n a Long\nEnd Type", 173},
      {"End Type right after the header", "Type T\nEnd Type", 173},
      {"Optional after a dynamic string", "Type T\n s As String Optional 16\nEnd Type", 173},
      {"an unknown type", "Type T\n a As Nothing\nEnd Type", 172},
      {"the type's own name without Ptr", "Type T\n a As T\nEnd Type", 172},
      {"a variable as the type", "Dim v As Long\nType T\n a As v\nEnd Type", 172},
      {"a dynamic string in a union", "Union U\n l As Long\n s As String\nEnd Union", 179},
      {"End Type closing a union", "Union U\n l As Long\nEnd Type", 169},
      {"End Union closing a type", "Type T\n l As Long\nEnd Union", 170},
      {"End alone", "Type T\n l As Long\nEnd", 170},
      {"the end of the text", "Type T\n l As Long\n", 173},
  };
  for (const ErrorCase &c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    RunLines(c.text);
    EXPECT_EQ(LastErrorCode, c.code);
    EXPECT_EQ(Udt("T"), nullptr) << "the interrupted definition is not stored";
    EXPECT_EQ(Udt("U"), nullptr);
    // A block that stops half way must still leave this flag at 0, because it is global and would
    // otherwise carry over into whatever is read next.
    EXPECT_EQ(AllowUnknownIdentifiers, 0);
  }
  // A class name has no element kind either.
  Fresh();
  AddOpaque(ClassDictionary, "CLS");
  RunLines("Type T\n a As Cls\nEnd Type");
  EXPECT_EQ(LastErrorCode, 172);
}

// The members of a union share their first bytes, so writing l would overwrite the handle of a
// string stored there, and such a string is refused with 179. A static string has its own storage
// outside the record and may therefore be dynamic.
TEST_F(UdtDefinitions, StaticTextMayBeDynamicInAUnion) {
  RunLines("Union U\n l As Long\n Static s As String\nEnd Union");
  ASSERT_EQ(AbortFlag, 0) << LastErrorCode;
  EXPECT_EQ(Udt("U")->sizeInBytes, 4);
}

TEST_F(UdtDefinitions, OversizedRecordsAreRefused) {
  // The first row is too large by itself: 100000 * 100000 * 4 is 40,000,000,000 bytes. In the
  // second each element has 1,600,000,000 bytes and still fits a signed 32-bit size, but the sum
  // of 3,200,000,000 does not, so the running total needs its own check.
  const ErrorCase cases[] = {
      {"an element too large", "Type T\n a(100000, 100000) As Long\nEnd Type", 400},
      {"a record too large", "Type T\n a(20000, 20000) As Long\n b(20000, 20000) As Long\nEnd Type", 400},
  };
  for (const ErrorCase &c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    RunLines(c.text);
    EXPECT_EQ(LastErrorCode, c.code);
    EXPECT_EQ(Udt("T"), nullptr);
  }
  Fresh();
  // The negative size makes the element a take 0 bytes, which is why b is still placed at 1.
  RunLines("Type T\n a(-3) As Long\n b As Byte\nEnd Type");
  ASSERT_EQ(AbortFlag, 0) << "a negative size counts as no item";
  EXPECT_EQ(Element(Udt("T"), "b")->bytePosition, 1);
}

// The module queue: texts handed in during the pre-parse, run at its end from
// the first scratch area of the text.
class ModuleUdts : public UdtDefinitions {
 protected:
  // A program followed by the gap and both scratch areas, as the loader leaves it.
  void LoadProgram(std::string_view program) {
    // For "Dim a As Long", 13 characters, the gap ends at 113, so the first area starts at offset
    // 113, the second at 40113 and the text ends at 80113. The starts are taken from the string's
    // size, so each must be set before the string grows further.
    std::string full(program);
    full.append(100, '\0');
    ScratchAreaStart[0] = static_cast<int32_t>(full.size());
    ScratchAreaSize[0] = ScratchAreaSize[1] = 40000;
    ScratchAreaStart[1] = ScratchAreaStart[0] + 40000;
    full.append(80000, '\0');
    Load(full);
    // The end is set by hand so that it takes in both scratch areas and not just the program.
    SourceTextEnd = static_cast<int32_t>(full.size());
  }

  // The area starts are offsets into this test's text, so they are cleared before the base class
  // takes the engine down.
  void TearDown() override {
    ScratchAreaStart[0] = ScratchAreaStart[1] = 0;
    UdtDefinitions::TearDown();
  }

  // The string is freed as soon as the call returns, so a queued text has to be a copy. The result
  // is 0 when the text was queued or the run succeeded, and 1 when running the queue raised an
  // error.
  int32_t Add(std::string_view text) {
    DynString value = DynStrFromView(text);
    int32_t result = Quorvelin_AddUdt(value);
    DynStrFree(value);
    return result;
  }

  // The name must be given in capitals, since it is compared with the key as it stands. Outside a
  // pass the table is null and the answer is false.
  bool Named(std::string_view name) {
    return PreParseTypeNames &&
           HashFind(PreParseTypeNames, name, HashText31N(name.data(), static_cast<uint32_t>(name.size())));
  }

  // While PreParseActive is set, Add queues its text; once PassEnd has cleared it, the next Add
  // runs the queue. The name table exists just between these two calls.
  void PassBegin() {
    PreParseActive = 1;
    PreParseTypeNames = HashCreate(1009, 0);
  }

  void PassEnd() {
    PreParseActive = 0;
    // The pointer is cleared along with the table, or Named would search freed memory after the
    // pass.
    HashDestroy(PreParseTypeNames);
    PreParseTypeNames = nullptr;
  }
};

TEST_F(ModuleUdts, TextsAreQueuedDuringThePreParse) {
  LoadProgram("Dim a As Long");
  PassBegin();
  EXPECT_EQ(Add("  type   tm_Point\r\n  x   As Long\r\n  y As Long\r\nEnd Type  "), 0);
  EXPECT_EQ(Add("Union OnlyUnion\r\n a As Long\r\nEnd Union"), 0);
  EXPECT_EQ(Add("Type First\r\n a As Byte\r\nEnd Type\r\nType Second\r\n b As Byte\r\nEnd Type"), 0);
  EXPECT_TRUE(Named("TM_POINT"));
  EXPECT_TRUE(Named("FIRST"));
  EXPECT_FALSE(Named("ONLYUNION")) << "a text without \"TYPE \" is not queued";
  EXPECT_FALSE(Named("SECOND")) << "only the first name is entered";
  ASSERT_EQ(ModuleUdtQueue.size(), 2u);
  // Outer blanks are dropped and runs of blanks shrink to one, while line breaks and the case of
  // the words are kept.
  EXPECT_EQ(ModuleUdtQueue[0], "type tm_Point\r\n x As Long\r\n y As Long\r\nEnd Type");
  EXPECT_EQ(Udt("TM_POINT"), nullptr) << "nothing is defined during the pass";
  PassEnd();

  // The pre-parse's closing call runs the queue; its own text is not used.
  EXPECT_EQ(Add("Type Ignored\r\n a As Long\r\nEnd Type"), 0);
  ASSERT_EQ(AbortFlag, 0) << LastErrorCode;
  EXPECT_TRUE(ModuleUdtQueue.empty());
  EXPECT_EQ(Udt("IGNORED"), nullptr);
  ASSERT_TRUE(Udt("TM_POINT"));
  EXPECT_EQ(Udt("TM_POINT")->sizeInBytes, 8);
  ASSERT_TRUE(Udt("First"));
  ASSERT_TRUE(Udt("Second")) << "both blocks of one text are defined";
  EXPECT_EQ(Udt("OnlyUnion"), nullptr);
  // The length 5 is given explicitly because a view built from the literal alone would stop at its
  // first zero byte and be empty.
  EXPECT_EQ(std::string_view(SourceText + ScratchAreaStart[0], 5), std::string_view("\0\0\0\0\0", 5))
      << "the scratch area is cleared";
  // Running the queue reads from the scratch area, so the position must be back at the start or
  // Execute would not begin with the program.
  EXPECT_EQ(SourcePosition, 0);

  // The program itself is read as before.
  AllowUnknownIdentifiers = 0;
  Execute();
  EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
  EXPECT_TRUE(Find("a"));
  // An empty queue: nothing to run.
  EXPECT_EQ(Add(""), 0);
}

TEST_F(ModuleUdts, QueueErrors) {
  LoadProgram("Dim a As Long");
  PassBegin();
  // As written, this text is longer than the 40000 bytes of a scratch area, yet it is accepted
  // because its blanks are collapsed before it is queued.
  Add("Type Big\r\n" + std::string(40000, ' ') + "a As Long\r\nEnd Type");
  EXPECT_EQ(ModuleUdtQueue.size(), 1u);
  Add("Type Other\r\n b As Long\r\nEnd Type");
  PassEnd();
  // Collapsed, the first text fits; force a join longer than the area.
  ModuleUdtQueue[0] = "Type Big\r\n a As Long\r\nEnd Type" + std::string(40000, 'x');
  EXPECT_EQ(Add(""), 1);
  EXPECT_EQ(LastErrorCode, 915);
  // The length is checked for the joined texts before any of them runs, so even the short, valid
  // second text defines nothing.
  EXPECT_EQ(Udt("OTHER"), nullptr);

  Fresh();
  LoadProgram("Dim a As Long");
  PassBegin();
  // The comma after the first End Type stops the run with 252. Blocks completed before that point
  // stay defined, so Good exists and Late does not.
  Add("Type Good\r\n a As Long\r\nEnd Type , Type Late\r\n b As Long\r\nEnd Type");
  PassEnd();
  EXPECT_EQ(Add(""), 1);
  EXPECT_EQ(LastErrorCode, 252);
  EXPECT_TRUE(Udt("GOOD"));
  EXPECT_EQ(Udt("LATE"), nullptr);

  Fresh();
  LoadProgram("Dim a As Long");
  PassBegin();
  // The missing As gives the same 173 as in a block of the program itself, and the export reports
  // it by returning 1.
  Add("Type Bad\r\n a Long\r\nEnd Type");
  PassEnd();
  EXPECT_EQ(Add(""), 1);
  EXPECT_EQ(LastErrorCode, 173);
  // Once an error stopped the run, the export returns at once.
  EXPECT_EQ(Add(""), 0);
}

}  // namespace
