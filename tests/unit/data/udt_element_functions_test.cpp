// The element functions that take a path already resolved into records (Incr,
// Decr and Assign use them, modules the export): stores with every element
// kind's conversion, items of element arrays and instances of array variables,
// static elements, whole instances, and the indexes that name nothing.
#include "../engine/engine_fixture.h"

#include "data/data.h"

#include <string.h>

#include <string>

namespace {

// Declares a type with many kinds of elements and two variables of it, one single and one array,
// on which the element functions are then called directly. SetUp runs this script for each test
// and finds both variables. A test passes a variable, an instance, an element record and an item
// to a store function, then checks the result through UdtElementGetNumber or in the raw bytes of
// the instance. AbortFlag and LastErrorCode tell whether the call was refused.
constexpr const char *Script =
    "Type Pt\r\n px As Long\r\nEnd Type\r\n"
    "Type Rec\r\n b As Byte\r\n i As Integer\r\n w As Word\r\n d As DWord\r\n l As Long\r\n q As Quad\r\n"
    " f As Single\r\n g As Double\r\n c As Currency\r\n e As Ext\r\n fixed As String * 5\r\n"
    " z As Asciiz * 5\r\n dyn As String\r\n list(3) As Integer\r\n id As Guid\r\n v As Variant\r\n"
    " inner As Pt\r\n Static count As Long\r\n Static note As String\r\nEnd Type\r\n"
    "Dim r As Rec, many(3) As Rec\r\n";

class UdtElementFunctions : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Cleared first, so that a code left by an earlier test is not taken for one of this test.
    LastErrorCode = 0;
    ASSERT_EQ(RunScriptText(Script), 0);
    ASSERT_EQ(AbortFlag, 0);
    r = VariableFind("R");
    many = VariableFind("MANY");
    ASSERT_TRUE(r && many && r->udt);
  }
  // Ordinary elements are searched before static ones, and null comes back if neither table has
  // the name. The tests pass names in upper case.
  VariableRecord *Element(const char *name) {
    VariableRecord *element = UdtElementLookup(r->udt->elementDictionary, name);
    if (!element) element = UdtElementLookup(r->udt->staticDictionary, name);
    return element;
  }
  // Instances count from 1, so instance 3 starts two sizes after the first. The index is not
  // checked here and must name an existing instance.
  uint8_t *Instance(VariableRecord *variable, int32_t index) {
    return variable->dataObject->elementData + (index - 1) * variable->udt->sizeInBytes;
  }
  // Stores a number into r's element and reads it back.
  ExtendedValue RoundTrip(const char *name, ExtendedValue value, int32_t item = 1) {
    VariableRecord *element = Element(name);
    EXPECT_NE(element, nullptr) << name;
    // A failed EXPECT does not end the function, so this return keeps a missing element from being
    // used below.
    if (!element) return 0;
    EXPECT_EQ(UdtElementChangeNumeric(r, 1, element, item, value, nullptr), 0);
    return UdtElementGetNumber(r, 1, element, item);
  }
  std::string Text(const char *name, const char *text) {
    VariableRecord *element = Element(name);
    DynString value = DynStrFromView(text);
    // The store names instance 0 while the bytes are read from instance 1, since both mean the
    // first instance.
    UdtElementChangeNumeric(r, 0, element, 1, 0, value);
    DynStrFree(value);
    const char *at = reinterpret_cast<const char *>(Instance(r, 1) + element->bytePosition - 1);
    // A dynamic string keeps a handle in the instance, not its characters. The handle is copied
    // out with memcpy because its place need not be aligned for a pointer.
    if (element->typeCode == TypeCodeUdtString) {
      DynString handle;
      memcpy(&handle, at, sizeof handle);
      return std::string(DynStrView(handle));
    }
    // The full fixed size is returned, closing zeros and blanks included, so that the padding can
    // be checked.
    return std::string(at, static_cast<size_t>(element->fixedSize));
  }
  VariableRecord *r = nullptr, *many = nullptr;
};

TEST_F(UdtElementFunctions, NumbersStoreWithTheirTypesConversion) {
  // Byte, Word and DWord wrap: 256 becomes 0, 70000 less 65536 is 4464, and -1 becomes the highest
  // DWord. Integer and Long do not wrap: a value too large gives their lowest number, as 40000
  // gives -32768. Halves go to the even neighbour, so 2.5 reads as 2 and -3.5 as -4. A Single is
  // read back rounded to seven digits, and Currency keeps four decimals.
  const struct {
    const char *element;
    ExtendedValue value, read;
  } rows[] = {
      {"B", 256, 0},          {"B", -1, 255},          {"B", 2.5L, 2},
      {"I", 40000, -32768},   {"I", -3.5L, -4},        {"W", 70000, 4464},
      {"D", -1, 4294967295.0L}, {"L", 3e9L, -2147483648.0L}, {"Q", 1e15L + 1, 1e15L + 1},
      {"F", 1.23456789L, 1.234568L}, {"G", 0.1L, static_cast<double>(0.1L)},
      {"C", 1.23456L, 1.2346L}, {"E", 1.0L / 3, 1.0L / 3},
  };
  for (const auto &row : rows) EXPECT_EQ(RoundTrip(row.element, row.value), row.read) << row.element << " " << row.value;
  EXPECT_EQ(RoundTrip("LIST", 7, 3), 7);
  EXPECT_EQ(UdtElementGetNumber(r, 1, Element("LIST"), 2), 0) << "the items beside stay";
  EXPECT_EQ(UdtElementIncrement(r, 1, Element("LIST"), 3), 7) << "Incr starts from the stored value";
  EXPECT_EQ(UdtElementGetNumber(r, 1, Element("FIXED"), 1), 0) << "no number in a text element";
  EXPECT_EQ(AbortFlag, 0);
}

TEST_F(UdtElementFunctions, TextsAreCutAndPadded) {
  EXPECT_EQ(Text("FIXED", "abcdefg"), "abcde");
  EXPECT_EQ(Text("FIXED", "ab"), "ab   ");
  EXPECT_EQ(Text("Z", "abcdef"), std::string("abcd\0", 5));
  // The shorter text follows a longer one on purpose: the bytes after a must be zeros, with
  // nothing left of abcd. The explicit length keeps those zeros in the expected string.
  EXPECT_EQ(Text("Z", "a"), std::string("a\0\0\0\0", 5));
  EXPECT_EQ(Text("DYN", "first"), "first");
  EXPECT_EQ(Text("DYN", "second, longer"), "second, longer") << "the old string is released (leak check)";
  // A copy of the whole instance is compared afterwards, so a write to any neighbouring element
  // would show too.
  std::string before(reinterpret_cast<const char *>(Instance(r, 1)), r->udt->sizeInBytes);
  DynString text = DynStrFromView("xyz");
  UdtElementChangeNumeric(r, 1, Element("ID"), 1, 5, text);
  UdtElementChangeNumeric(r, 1, Element("V"), 1, 5, text);
  DynStrFree(text);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(Instance(r, 1)), r->udt->sizeInBytes), before)
      << "Guid and Variant elements are left alone";
  EXPECT_EQ(AbortFlag, 0);
}

TEST_F(UdtElementFunctions, InstancesOfAnArrayVariableAndStaticElements) {
  // The element record describes the type and not one variable, so the record found through r also
  // serves for many.
  VariableRecord *l = Element("L");
  UdtElementChangeNumeric(many, 3, l, 1, 33, nullptr);
  UdtElementChangeNumeric(many, 0, l, 1, 11, nullptr);
  EXPECT_EQ(UdtElementGetNumber(many, 3, l, 1), 33);
  EXPECT_EQ(UdtElementGetNumber(many, 1, l, 1), 11) << "instance 0 is instance 1";
  EXPECT_EQ(UdtElementGetNumber(many, 2, l, 1), 0);
  int32_t stored = 0;
  // Reading the bytes directly proves the position, which a store and a read that shared the same
  // wrong offset would not. bytePosition counts from 1, hence the subtraction.
  memcpy(&stored, Instance(many, 3) + l->bytePosition - 1, 4);
  EXPECT_EQ(stored, 33);

  VariableRecord *count = Element("COUNT");
  UdtElementChangeNumeric(many, 2, count, 1, 5, nullptr);
  EXPECT_EQ(UdtElementGetNumber(r, 1, count, 1), 5) << "one value for every variable of the type";
  DynString text = DynStrFromView("shared");
  UdtElementChangeNumeric(r, 1, Element("NOTE"), 1, 0, text);
  DynStrFree(text);
  // The text of a static element is in the data object of the element record, not in an instance.
  // The string returned has to be freed here.
  DynString note = ElementGetString(Element("NOTE")->dataObject, 1);
  EXPECT_EQ(DynStrView(note), "shared");
  DynStrFree(note);
  EXPECT_EQ(AbortFlag, 0);
}

TEST_F(UdtElementFunctions, WholeInstancesTakeTheTextsBytes) {
  const int32_t size = many->udt->sizeInBytes;
  // The dots make untouched bytes visible. They also cover the places of the handles in this
  // instance, which is why it is zeroed at the end of the test.
  memset(Instance(many, 2), '.', static_cast<size_t>(size));
  DynString text = DynStrFromView("abc");
  EXPECT_EQ(Quorvelin_ChangeVariableUDTDirect(many, 2, text), 0);
  DynStrFree(text);
  std::string want = "abc" + std::string(static_cast<size_t>(size) - 3, '.');
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(Instance(many, 2)), size), want) << "the rest stays";
  // The text is 40 bytes longer than an instance, so the store has to stop at the instance's size.
  std::string longer(static_cast<size_t>(size) + 40, 'x');
  // Bytes from a text are no handles: the dynamic string and the Variant keep
  // theirs (empty here), every other byte comes from the text.
  std::string expected = longer.substr(0, static_cast<size_t>(size));
  for (const char *name : {"DYN", "V"}) {
    const VariableRecord *element = Element(name);
    const size_t at = static_cast<size_t>(element->bytePosition - 1);
    const size_t bytes = element->mainType == MainTypeVariant ? 16 : 4;
    // The handle bytes are taken from r, which has the same type and still has its empty values.
    // This must happen before r itself is overwritten below.
    expected.replace(at, bytes, std::string(reinterpret_cast<const char *>(Instance(r, 1)) + at, bytes));
  }
  text = DynStrFromView(longer);
  // A null element means the whole instance, so this call and the exported function must leave the
  // same bytes.
  UdtElementChangeNumeric(many, 3, nullptr, 0, 0, text);
  Quorvelin_ChangeVariableUDTDirect(r, 0, text);
  DynStrFree(text);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(Instance(many, 3)), size), expected);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(Instance(r, 1)), size), expected);
  EXPECT_EQ(std::string(reinterpret_cast<const char *>(Instance(many, 2)), size), want)
      << "no byte past the instance";
  // A null variable is passed over: the calls return 0 and AbortFlag stays clear.
  EXPECT_EQ(Quorvelin_ChangeVariableUDTDirect(nullptr, 1, nullptr), 0);
  EXPECT_EQ(UdtElementChangeNumeric(nullptr, 1, Element("L"), 1, 1, nullptr), 0);
  EXPECT_EQ(AbortFlag, 0);
  // The dots the test put over instance 2's handles are no handles the
  // release could free.
  memset(Instance(many, 2), 0, static_cast<size_t>(size));
}

// Error 0 for an element of a user-defined type, 400 for an instance or an
// item that does not exist; nothing is stored.
TEST_F(UdtElementFunctions, WhatCannotBeStored) {
  // Each row goes wrong in one way: an element that is itself a type, instance 4 of 3, or item 4
  // of 3.
  const struct {
    const char *name;
    VariableRecord *variable;
    int32_t index;
    const char *element;
    int32_t item;
    int32_t code;
    const char *additional;
  } rows[] = {
      {"nested element", r, 1, "INNER", 1, ErrCodeZeroRecorded,
       "Error in UDT_ElementChange. Please report code UDTCW8000"},
      {"fourth of three instances", many, 4, "L", 1, 400, ""},
      {"fourth of three items", r, 1, "LIST", 4, 400, ""},
  };
  for (const auto &row : rows) {
    // Both values are reset for each row, or the error of the row before could pass for this one.
    AbortFlag = 0;
    LastErrorCode = 0;
    // The copy covers all instances of the variable, so a store that landed in another one would
    // be noticed.
    std::string before(reinterpret_cast<const char *>(Instance(row.variable, 1)),
                       row.variable->udt->sizeInBytes * row.variable->dataObject->count);
    testing::internal::CaptureStdout();
    UdtElementChangeNumeric(row.variable, row.index, Element(row.element), row.item, 9, nullptr);
    std::string report = testing::internal::GetCapturedStdout();
    EXPECT_EQ(LastErrorCode, row.code) << row.name;
    // The line end is part of the search, so for an empty text the report must have nothing after
    // the label.
    EXPECT_NE(report.find(std::string("Additional information: ") + row.additional + "\r\n"), std::string::npos)
        << row.name << "\n" << report;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(Instance(row.variable, 1)), before.size()), before)
        << row.name;
  }
  AbortFlag = 0;
  testing::internal::CaptureStdout();
  // Reading an instance that does not exist gives 0 and records 400, just as storing into it does.
  EXPECT_EQ(UdtElementGetNumber(many, 4, Element("L"), 1), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(LastErrorCode, 400);
  AbortFlag = 0;
}

}  // namespace
