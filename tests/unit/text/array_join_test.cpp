/*
 * Joins arrays of several element types into one text and compares it with literals, then checks
 * byte sizes and the memory a reset leaves behind. The fixture's makers record each object in a
 * list, so a test can build an array inside a call and drop the pointer; teardown frees the list.
 * ArrayJoinEngine covers a stretch of elements, ArrayJoinAll splits a whole array into rows.
 * Expected texts depend on storage order, in which the first subscript runs fastest and elements
 * count from 1.
 */
#include "core/run_error.h"
#include "lib/text/text.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

class ArrayJoin : public ::testing::Test {
 protected:
  // Both flags are globals that outlive a test, so a value left by an earlier one must not reach
  // this one.
  void SetUp() override {
    AbortFlag = 0;
    LastErrorCode = 0;
  }
  void TearDown() override {
    for (DataObject *object : made) {
      // Elements are released while the object that leads to them still exists; the object itself
      // goes last.
      DataObjectReleaseElements(object, 0, 0);
      DataObjectFree(object);
    }
    AbortFlag = 0;
  }
  // A size of 0 leaves the width to the type; fixed texts, records and GUIDs pass theirs. Leaving
  // out d2 makes the array one-dimensional.
  DataObject *Make(uint8_t type, int32_t size, int32_t d1, int32_t d2 = 0) {
    made.push_back(DataObjectCreate(0, 0, type, size, d1, d2, 0, 0));
    return made.back();
  }
  DataObject *Texts(std::vector<std::string> texts, uint8_t type = TypeCodeString) {
    DataObject *object = Make(type, 0, static_cast<int32_t>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) ElementStoreString(object, texts[i], static_cast<int32_t>(i + 1));
    return object;
  }
  // Fills by linear number, whatever the dimensions. Longs(2, 3) holds 1 to 6, with (2, 2) at 2 +
  // (2 - 1) * 2 = 4.
  DataObject *Longs(int32_t d1, int32_t d2) {
    DataObject *object = Make(TypeCodeLong, 0, d1, d2);
    for (int32_t i = 1; i <= object->count; ++i) ElementStoreNumber(object, i, i);
    return object;
  }
  std::vector<DataObject *> made;
};

// Takes over the string: it is copied, then freed, so the caller must not use the handle again.
std::string Text(DynString s) {
  std::string text(DynStrView(s));
  DynStrFree(s);
  return text;
}

}  // namespace

TEST_F(ArrayJoin, StretchesOfTexts) {
  DataObject *abc = Texts({"a", "b", "c"});
  // A from below 1 starts at the first element and one past the end falls back to the last; to 0
  // means through the end. A delimiter that starts and ends with a quote also encloses the result:
  // b","c gains one quote at each end. A lone quote is an ordinary delimiter.
  struct Row {
    const char *delimiter;
    int32_t from, to;
    const char *want;
  } rows[] = {
      {",", 0, 0, "a,b,c"},       {",", 2, 0, "b,c"},          {",", 3, 1, "c"},
      {",", 0, 99, "a,b,c"},      {",", -5, 2, "a,b"},         {",", 9, 0, "c"},
      {"\",\"", 0, 0, "\"a\",\"b\",\"c\""}, {"\",\"", 2, 3, "\"b\",\"c\""},
      {"\"|\"", 0, 0, "\"a\"|\"b\"|\"c\""}, {"\"", 0, 0, "a\"b\"c"}, {"", 0, 0, "abc"},
  };
  for (const Row &row : rows)
    EXPECT_EQ(ArrayJoinEngine(abc, row.delimiter, "", row.from, row.to), row.want)
        << row.delimiter << " " << row.from << " " << row.to;
}

TEST_F(ArrayJoin, NumbersFollowTheMaskAndAsciizDropsItsZero) {
  DataObject *numbers = Make(TypeCodeDouble, 0, 2);
  ElementStoreNumber(numbers, 1.5, 1);
  ElementStoreNumber(numbers, 2, 2);
  EXPECT_EQ(ArrayJoinEngine(numbers, ";", "", 0, 0), "1.5;2");
  // The mask formats each number by itself: 2 becomes 2.00, whereas an empty mask leaves it as 2.
  EXPECT_EQ(ArrayJoinEngine(numbers, ";", "0.00", 0, 0), "1.50;2.00");
  DataObject *asciiz = Texts({"x", "yz"}, TypeCodeAsciiz);
  EXPECT_EQ(ArrayJoinEngine(asciiz, "-", "", 0, 0), "x-yz");
  // Fixed texts keep their padding: "p" in three bytes joins as p and two blanks.
  DataObject *fixed = Make(TypeCodeString, 3, 2);
  ElementStoreString(fixed, "p", 1);
  ElementStoreString(fixed, "q", 2);
  EXPECT_EQ(ArrayJoinEngine(fixed, ",", "", 0, 0), "p  ,q  ");
}

TEST_F(ArrayJoin, NoTextForNullOrRecordsOrVariants) {
  EXPECT_EQ(ArrayJoinEngine(nullptr, "\",\"", "", 0, 0), "");
  EXPECT_EQ(ArrayJoinAll(nullptr, ",", ";", ""), "");
  // Each record counts as an empty text, so three of them leave two commas. Variants leave out the
  // delimiters as well.
  DataObject *records = Make(TypeCodeUdt, 8, 3);
  EXPECT_EQ(ArrayJoinEngine(records, ",", "", 0, 0), ",,");
  DataObject *variants = Make(TypeCodeVariant, 0, 3);
  EXPECT_EQ(ArrayJoinEngine(variants, ",", "", 0, 0), "");
  // The enclosing pair is still added to an empty join.
  EXPECT_EQ(ArrayJoinEngine(variants, "\",\"", "", 0, 0), "\"\"");
  EXPECT_EQ(ArrayJoinAll(Make(TypeCodeUdt, 8, 2, 2), ",", ";", ""), "");
}

// Six elements in a 2 by 3 array give different rows by type. Numbers are cut into runs of the
// second size, 1 to 3 and 4 to 6. Texts step by the first size, so row 1 takes elements 1, 1 + 2
// and 1 + 4.
TEST_F(ArrayJoin, TwoDimensionsNumbersByRunsTextsByFirstSubscript) {
  EXPECT_EQ(ArrayJoinAll(Longs(2, 3), ",", ";", ""), "1,2,3;4,5,6");
  DataObject *texts = Make(TypeCodeString, 0, 2, 3);
  for (int32_t i = 1; i <= 6; ++i) ElementStoreString(texts, std::to_string(i), i);
  EXPECT_EQ(ArrayJoinAll(texts, ",", ";", ""), "1,3,5;2,4,6");
  EXPECT_EQ(ArrayJoinAll(texts, "\",\"", ";", ""), "\"1\",\"3\",\"5\";\"2\",\"4\",\"6\"");
  EXPECT_EQ(ArrayJoinAll(texts, ",", "\",\"", ""), "\"1,3,5\",\"2,4,6\"");
}

TEST_F(ArrayJoin, WithoutASecondSizeOneRowOfEverything) {
  // A one-dimensional array has no row length: one row, nothing divided by 0.
  EXPECT_EQ(ArrayJoinAll(Longs(4, 0), ",", ";", ""), "1,2,3,4");
  EXPECT_EQ(ArrayJoinAll(Texts({"a", "b", "c"}), ",", ";", ""), "a,b,c");
}

TEST_F(ArrayJoin, ByteSizes) {
  struct Row {
    const char *name;
    uint8_t type;
    int32_t size, count, whole, element;
  } rows[] = {
      {"Double", TypeCodeDouble, 0, 10, 80, 8},     {"Extended", TypeCodeExtended, 0, 3, 30, 10},
      {"String", TypeCodeString, 0, 10, 40, 4},     {"fixed String", TypeCodeString, 20, 10, 200, 20},
      {"Asciiz", TypeCodeAsciiz, 0, 2, 8, 4},        {"Variant", TypeCodeVariant, 0, 2, 32, 16},
      {"Guid", TypeCodeGuid, 16, 2, 32, 16},         {"record", TypeCodeUdt, 12, 3, 36, 12},
      {"object", TypeCodeObject, 0, 2, 8, 4},        {"reserved", TypeCodeReserved, 0, 2, 0, 0},
      {"dynamic member", TypeCodeUdtString, 0, 2, 0, 0},
  };
  for (const Row &row : rows) {
    DataObject *object = Make(row.type, row.size, row.count);
    EXPECT_EQ(DataObjectByteSize(object, 0, 0), row.whole) << row.name;
    // With 1 as the last argument the width of one element comes back, although 99 lies beyond
    // each array here. Dynamic texts count as four-byte handles, whatever their length.
    EXPECT_EQ(DataObjectByteSize(object, 99, 1), row.element) << row.name;
  }
}

TEST_F(ArrayJoin, ResetOneElementOrAll) {
  DataObject *numbers = Longs(2, 3);
  ElementReset(numbers, 2, 2, 0, 0);  // (2, 2) is element 4
  EXPECT_EQ(ElementGetNumber(numbers, 4), 0);
  EXPECT_EQ(ElementGetNumber(numbers, 3), 3);
  ElementReset(numbers, 5, 0, 0, 0);
  EXPECT_EQ(ElementGetNumber(numbers, 5), 0);
  ElementReset(numbers, 7, 0, 0, 0);   // names no element: nothing
  ElementReset(numbers, -1, 0, 0, 0);
  EXPECT_EQ(ElementGetNumber(numbers, 6), 6);
  ElementReset(numbers, 0, 0, 0, 0);
  for (int32_t i = 1; i <= 6; ++i) EXPECT_EQ(ElementGetNumber(numbers, i), 0) << i;

  DataObject *texts = Texts({"one", "two"});
  ElementReset(texts, 1, 0, 0, 0);
  // The raw handle is read because an empty string and a missing one would look alike as text.
  // Handles are four bytes wide, so element 2 sits at offset 4.
  DynString handle;
  memcpy(&handle, texts->dataPtr, 4);
  EXPECT_EQ(handle, nullptr);  // released, no string left
  EXPECT_EQ(Text(ElementGetString(texts, 2)), "two");
  ElementReset(texts, 0, 0, 0, 0);
  memcpy(&handle, texts->dataPtr + 4, 4);
  EXPECT_EQ(handle, nullptr);
}

// A reset depends on the type: fixed texts turn to blanks, fixed Asciiz and records to zero bytes,
// and a variant to sixteen zero bytes. The GUID keeps its 0x77 bytes. The fill patterns beforehand
// make an untouched element distinguishable from a cleared one.
TEST_F(ArrayJoin, ResetByKind) {
  DataObject *fixed = Make(TypeCodeString, 4, 1);
  ElementStoreString(fixed, "ab", 1);
  DataObject *fixedZ = Make(TypeCodeAsciiz, 4, 1);
  ElementStoreString(fixedZ, "ab", 1);
  DataObject *record = Make(TypeCodeUdt, 6, 1);
  memset(record->dataPtr, 0x55, 6);
  DataObject *guid = Make(TypeCodeGuid, 16, 1);
  memset(guid->dataPtr, 0x77, 16);
  DataObject *variant = Make(TypeCodeVariant, 0, 1);
  QvVariant bstr;
  VariantInit(&bstr);
  bstr.vt = VT_BSTR;
  bstr.u.bstrVal = DynStrFromView("held");
  ElementStoreVariant(variant, bstr, 1);
  VariantClear(&bstr);
  for (DataObject *object : {fixed, fixedZ, record, guid, variant}) ElementReset(object, 0, 0, 0, 0);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(fixed->dataPtr), 4), "    ");
  EXPECT_EQ(std::string(reinterpret_cast<char *>(fixedZ->dataPtr), 4), std::string(4, '\0'));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(record->dataPtr), 6), std::string(6, '\0'));
  EXPECT_EQ(std::string(reinterpret_cast<char *>(guid->dataPtr), 16), std::string(16, '\x77'));
  EXPECT_EQ(ElementVariantType(variant, 1), VT_EMPTY);
  EXPECT_EQ(std::string(reinterpret_cast<char *>(variant->dataPtr), 16), std::string(16, '\0'));
}
