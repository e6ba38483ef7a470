/*
 * Exercises the engine's typed arrays from creation through indexing, resizing and release,
 * checking the shape fields, the heap block sizes and the stored values after each step. Most
 * tests create an object, hand it to the fixture for freeing, change it and compare it with table
 * rows worked out by hand. Failure is reported through the shared globals AbortFlag and
 * LastErrorCode, and a heap failure is forced by setting PlatformHeapFailCountdown just before the
 * call under test. These globals outlive a single call, so they are reset between cases as well as
 * between tests. Addresses are passed as 32-bit integers, so the tests count on pointers that fit
 * in 32 bits.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

// Owns the objects a test registers and gives each test clean error and heap state. An object that
// a test frees itself must not be registered, or TearDown would free it a second time.
class DataObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AbortFlag = 0;
    LastErrorCode = 0;
    PlatformHeapFailCountdown = 0;
  }
  // Runs after the test body has returned, so local buffers that objects were placed over are
  // already gone. That works because freeing such an object leaves the memory at its address
  // alone.
  void TearDown() override {
    for (DataObject *object : made) DataObjectFree(object);
    AbortFlag = 0;
    PlatformHeapFailCountdown = 0;
  }
  // Returns its argument so that a creator call can be wrapped in place. A null from a failed
  // creation may be registered too, since DataObjectFree accepts null.
  DataObject *Keep(DataObject *object) {
    made.push_back(object);
    return object;
  }
  std::vector<DataObject *> made;
};

// Takes over the string: the characters are copied out before the handle is freed, so the caller
// must not use or free the handle afterwards. A null handle reads as empty text.
std::string Text(DynString s) {
  std::string text(DynStrView(s));
  DynStrFree(s);
  return text;
}

// Checks the error and then clears it, so a loop can call this after each failing row and the next
// row starts without a leftover error.
void ExpectOutOfMemory() {
  EXPECT_EQ(AbortFlag, 1);
  EXPECT_EQ(LastErrorCode, 999999);  // error 0
  AbortFlag = 0;
  LastErrorCode = 0;
}

// Selects the creation function in Make. The three differ in how they read sizes: for {3, 0, 2, 0}
// New multiplies past the zero and counts 6, while Create stops there and counts 3. Simple takes
// no fourth size.
enum class Creator { New, Create, Simple };

// One creation case: d holds the sizes passed in, and the remaining fields hold what the object
// must report. The sizes array can differ from d, because a creator may drop sizes it does not
// use.
struct ShapeRow {
  const char *name;
  Creator creator;
  int32_t d[4];
  int32_t count;
  uint8_t dimCount;
  int32_t sizes[4];
};

// A scalar has a count and a dimension count of 1 although its stored sizes are all 0. In the gap
// rows, New keeps the 2 in the third slot but reports two dimensions, so dimCount is the number of
// sizes used and not the position of the last one.
const ShapeRow kShapeRows[] = {
    {"New scalar", Creator::New, {0, 0, 0, 0}, 1, 1, {0, 0, 0, 0}},
    {"Create scalar", Creator::Create, {0, 0, 0, 0}, 1, 1, {0, 0, 0, 0}},
    {"Simple scalar", Creator::Simple, {0, 0, 0, 0}, 1, 1, {0, 0, 0, 0}},
    {"New 1-D", Creator::New, {7, 0, 0, 0}, 7, 1, {7, 0, 0, 0}},
    {"Create 2-D", Creator::Create, {3, 4, 0, 0}, 12, 2, {3, 4, 0, 0}},
    {"Simple 3-D", Creator::Simple, {3, 4, 2, 0}, 24, 3, {3, 4, 2, 0}},
    {"Create 4-D", Creator::Create, {2, 3, 4, 5}, 120, 4, {2, 3, 4, 5}},
    {"Simple ignores d4", Creator::Simple, {2, 3, 4, 5}, 24, 3, {2, 3, 4, 0}},
    {"New counts past a gap", Creator::New, {3, 0, 2, 0}, 6, 2, {3, 0, 2, 0}},
    {"Create stops at a gap", Creator::Create, {3, 0, 2, 0}, 3, 1, {3, 0, 0, 0}},
};

// The leading zeros ask for an object with its own data block instead of one placed at an address,
// and the zero after the type takes the element size from the type table. The null return is
// reached just for a value outside the enumerators.
DataObject *Make(Creator creator, uint8_t type, const int32_t (&d)[4]) {
  switch (creator) {
    case Creator::New: return DataObjectNew(0, 0, type, 0, d[0], d[1], d[2], d[3]);
    case Creator::Create: return DataObjectCreate(0, 0, type, 0, d[0], d[1], d[2], d[3]);
    case Creator::Simple: return DataObjectCreateSimple(type, d[0], d[1], d[2]);
  }
  return nullptr;
}

}  // namespace

TEST_F(DataObjectTest, CreatorsShapeTheObject) {
  DataObjectModuleInit();
  for (const ShapeRow &row : kShapeRows) {
    SCOPED_TRACE(row.name);
    DataObject *o = Keep(Make(row.creator, TypeCodeLong, row.d));
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(DataObjectGetCount(o), row.count);
    EXPECT_EQ(DataObjectGetDimCount(o), row.dimCount);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(o->dimSizes[k], row.sizes[k]) << k;
      EXPECT_EQ(o->lowerBounds[k], 1) << k;
    }
    // A Long takes 4 bytes, so the 2 by 3 by 4 by 5 row needs a block of 120 * 4 = 480 bytes.
    EXPECT_EQ(EngineHeapSize(o->dataPtr), static_cast<uint32_t>(row.count) * 4);
    EXPECT_EQ(o->elementData, o->dataPtr);
    EXPECT_EQ(EngineHeapSize(o), DataObjectSize);
    // Asserts instead of expecting, so one uncleared block stops at its first bad byte and does
    // not report hundreds.
    for (int32_t i = 0; i < row.count * 4; ++i) ASSERT_EQ(o->dataPtr[i], 0) << i;
  }
  EXPECT_EQ(AbortFlag, 0);
}

TEST_F(DataObjectTest, ElementSizeIsExplicitOrFromTheTable) {
  // A given size of 0 means the table's size, and a nonzero one is used as it stands and sets the
  // fixed-size flag. String shows both: 4 bytes for a handle when 0 is given, 8 bytes of text in
  // place when 8 is given. Number and the code 33 have no size in the table, so their data block
  // has 0 bytes.
  struct Row { uint8_t type; int32_t given; int32_t size; uint32_t fixed; } rows[] = {
      {TypeCodeLong, 0, 4, 0},    {TypeCodeExtended, 0, 10, 0}, {TypeCodeString, 0, 4, 0},
      {TypeCodeString, 8, 8, 1},  {TypeCodeGuid, 16, 16, 1},    {TypeCodeUdt, 37, 37, 1},
      {TypeCodeNumber, 0, 0, 0},  {TypeCodeVariant, 0, 16, 0},  {33, 0, 0, 0},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(std::to_string(row.type) + "/" + std::to_string(row.given));
    DataObject *o = Keep(DataObjectCreate(0, 0, row.type, row.given, 3, 0, 0, 0));
    EXPECT_EQ(DataObjectGetTypeCode(o), row.type);
    EXPECT_EQ(DataObjectGetElementSize(o), row.size);
    EXPECT_EQ(DataObjectGetFixedSizeFlag(o), row.fixed);
    EXPECT_EQ(EngineHeapSize(o->dataPtr), static_cast<uint32_t>(row.size) * 3);
  }
}

TEST_F(DataObjectTest, GettersAndTotalBytes) {
  DataObject *o = Keep(DataObjectCreate(0, 0, TypeCodeLong, 0, 10, 0, 0, 0));
  EXPECT_EQ(DataObjectGetDataPtr(o), o->dataPtr);
  // Ten Longs give the 40 bytes; the descriptor's own heap block is counted on top.
  EXPECT_EQ(DataObjectGetTotalBytes(o), 40 + EngineHeapSize(o));
  uint32_t buffer[4] = {};
  DataObject *at = Keep(DataObjectNew(1, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer)), TypeCodeLong,
                                      0, 4, 0, 0, 0));
  EXPECT_EQ(at->isAt, 1);
  EXPECT_EQ(DataObjectGetDataPtr(at), buffer);
  EXPECT_EQ(DataObjectGetTotalBytes(at), EngineHeapSize(at));  // the script's memory counts 0
}

TEST_F(DataObjectTest, LinearIndex) {
  DataObject *o = Keep(DataObjectCreate(0, 0, TypeCodeByte, 0, 3, 4, 5, 6));
  // With sizes 3, 4, 5, 6 the steps are 1, 3, 12 and 60, and subscripts start at 1: {2, 3, 4}
  // gives 2 + 2*3 + 3*12 = 44. A zero subscript ends the sum, so the 9 in {-7, 0, 9, 0} adds
  // nothing.
  struct Row { int32_t i[4]; int32_t index; } rows[] = {
      {{5, 0, 0, 0}, 5},    {{2, 3, 0, 0}, 8},     {{2, 3, 4, 0}, 44},  {{1, 1, 1, 0}, 1},
      {{3, 4, 5, 0}, 60},   {{1, 1, 1, 2}, 61},    {{3, 4, 5, 6}, 360}, {{-7, 0, 9, 0}, -7},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(std::to_string(row.i[0]) + "," + std::to_string(row.i[1]) + "," + std::to_string(row.i[2]) +
                 "," + std::to_string(row.i[3]));
    EXPECT_EQ(ArrayLinearIndex(o, row.i[0], row.i[1], row.i[2], row.i[3]), row.index);
  }
  // Nothing is checked and the arithmetic wraps instead of failing.
  DataObject *big = Keep(DataObjectNew(1, 0x1000, TypeCodeByte, 0, 65536, 32767, 0, 0));
  // The second and third subscripts each add 32767 * 65536. The sum 4294836225 exceeds the signed
  // range and comes out as -131071.
  EXPECT_EQ(ArrayLinearIndex(big, 1, 32768, 2, 0), static_cast<int32_t>(1u + (32767u + 32767u) * 65536u));
}

// Sizes that cannot be held give error 0 and an object of one zeroed element.
TEST_F(DataObjectTest, SizesThatDoNotFitGiveOneElement) {
  // Each row breaks a different limit. 65536 * 65536 is 2^32, which would wrap to 0 in 32 bits; 2
  // * 1073741824 is 2^31, one too many; 600000000 Longs are a valid count but need 2400000000
  // bytes.
  struct Row { const char *name; Creator creator; uint8_t type; int32_t d[4]; } rows[] = {
      {"count wraps 32 bits", Creator::Create, TypeCodeByte, {65536, 65536, 0, 0}},
      {"count above 2^31 - 1", Creator::New, TypeCodeByte, {2, 1073741824, 0, 0}},
      {"four large sizes", Creator::New, TypeCodeLong, {50000, 50000, 50000, 50000}},
      {"negative size", Creator::Create, TypeCodeLong, {-3, 0, 0, 0}},
      {"negative product", Creator::Simple, TypeCodeLong, {3, -2, 0, 0}},
      {"bytes above 2^31 - 1", Creator::Create, TypeCodeLong, {600000000, 0, 0, 0}},
      {"Extended bytes", Creator::Simple, TypeCodeExtended, {300000000, 0, 0, 0}},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    DataObject *o = Keep(Make(row.creator, row.type, row.d));
    ExpectOutOfMemory();
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->typeCode, row.type);
    EXPECT_EQ(o->count, 1);
    EXPECT_EQ(o->dimCount, 1);
    // The refused sizes are not kept: the object has the shape of a scalar, so code that indexes
    // by the stored sizes cannot run past the single element.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(o->dimSizes[k], 0);
    ASSERT_NE(o->dataPtr, nullptr);
    EXPECT_EQ(EngineHeapSize(o->dataPtr), TypeCodeSize(row.type));
  }
  // 2^20 bytes times 4096 elements is 2^32, which a 32-bit product would see as 0. Only the count
  // falls back here; the given element size is valid and stays.
  DataObject *o = Keep(DataObjectCreate(0, 0, TypeCodeString, 1 << 20, 4096, 0, 0, 0));  // 4 GiB of text
  ExpectOutOfMemory();
  EXPECT_EQ(o->count, 1);
  EXPECT_EQ(o->elementSize, 1 << 20);
  // A negative element size is an error of its own and is stored as 0.
  DataObject *negative = Keep(DataObjectCreate(0, 0, TypeCodeString, -8, 2, 0, 0, 0));
  ExpectOutOfMemory();
  EXPECT_EQ(negative->count, 1);
  EXPECT_EQ(negative->elementSize, 0);
  ElementStoreString(negative, "abc", 1);  // a field of no bytes takes nothing
  EXPECT_EQ(ElementLoadString(negative, 1), nullptr);
}

TEST_F(DataObjectTest, HeapFailureGivesOneElementOrNull) {
  // The countdown names the allocation that fails, and just that one: the smaller block requested
  // after the failure is granted, which is why one 8-byte Double exists below.
  PlatformHeapFailCountdown = 2;  // the descriptor is had, its data block is not
  DataObject *o = Keep(DataObjectCreate(0, 0, TypeCodeDouble, 0, 100, 0, 0, 0));
  ExpectOutOfMemory();
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->count, 1);
  EXPECT_EQ(o->dimSizes[0], 0);
  EXPECT_EQ(EngineHeapSize(o->dataPtr), 8u);

  PlatformHeapFailCountdown = 1;  // not even the descriptor
  EXPECT_EQ(DataObjectCreateSimple(TypeCodeLong, 5, 0, 0), nullptr);
  ExpectOutOfMemory();
}

// The second argument of DataObjectRedim is the preserve flag, then come the four sizes and an
// address, where 0 gives none.
TEST_F(DataObjectTest, RedimWithoutPreserveResetsEveryOldElement) {
  DataObject *longs = Keep(DataObjectCreate(0, 0, TypeCodeLong, 0, 5, 0, 0, 0));
  for (int i = 1; i <= 5; ++i) DataObjectSetDword(longs, i, 100u + i);
  DataObjectRedim(longs, 0, 8, 0, 0, 0, 0);
  EXPECT_EQ(longs->count, 8);
  EXPECT_EQ(EngineHeapSize(longs->dataPtr), 32u);
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(DataObjectGetDword(longs, i), 0u) << i;

  DataObject *texts = Keep(DataObjectCreate(0, 0, TypeCodeString, 0, 5, 0, 0, 0));
  for (int i = 1; i <= 5; ++i) ElementStoreString(texts, "text" + std::to_string(i), i);
  DataObjectRedim(texts, 0, 8, 0, 0, 0, 0);
  for (int i = 1; i <= 8; ++i) EXPECT_EQ(Text(ElementLoadString(texts, i)), "") << i;

  DataObject *fixed = Keep(DataObjectCreate(0, 0, TypeCodeString, 4, 5, 0, 0, 0));
  for (int i = 1; i <= 5; ++i) ElementStoreString(fixed, "abcd", i);
  DataObjectRedim(fixed, 0, 8, 0, 0, 0, 0);
  // What reset means depends on the type. The old fixed-length strings are filled with spaces,
  // while the elements added by the growth hold zero bytes.
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(std::string(reinterpret_cast<char *>(fixed->dataPtr) + (i - 1) * 4, 4), "    ") << i;
  for (int i = 6; i <= 8; ++i) EXPECT_EQ(std::string(reinterpret_cast<char *>(fixed->dataPtr) + (i - 1) * 4, 4), std::string(4, '\0')) << i;

  DataObject *guids = Keep(DataObjectCreate(0, 0, TypeCodeGuid, 16, 3, 0, 0, 0));
  for (int i = 1; i <= 3; ++i) ElementStoreString(guids, std::string(16, static_cast<char>('A' + i)), i);
  DataObjectRedim(guids, 0, 2, 0, 0, 0, 0);
  // GUID elements are the exception: the two that remain still hold their letters, B and C,
  // although preserve was not asked for.
  for (int i = 1; i <= 2; ++i) EXPECT_EQ(Text(ElementLoadString(guids, i)), std::string(16, static_cast<char>('A' + i)));
}

TEST_F(DataObjectTest, RedimWithPreserveKeepsAndReleases) {
  DataObject *texts = Keep(DataObjectCreate(0, 0, TypeCodeString, 0, 8, 0, 0, 0));
  for (int i = 1; i <= 8; ++i) ElementStoreString(texts, "t" + std::to_string(i), i);
  // Shrinking has to release the strings of elements 6 to 8, and growing again must not bring
  // their old handles back.
  DataObjectRedim(texts, 1, 5, 0, 0, 0, 0);
  EXPECT_EQ(texts->count, 5);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(Text(ElementLoadString(texts, i)), "t" + std::to_string(i));
  DataObjectRedim(texts, 1, 8, 0, 0, 0, 0);  // the dropped elements come back empty
  for (int i = 6; i <= 8; ++i) EXPECT_EQ(Text(ElementLoadString(texts, i)), "") << i;

  // Values keep their linear order, so a new first size moves them to other subscripts.
  DataObject *grid = Keep(DataObjectCreate(0, 0, TypeCodeLong, 0, 2, 3, 0, 0));
  for (int i = 1; i <= 6; ++i) DataObjectSetDword(grid, i, static_cast<uint32_t>(i));
  DataObjectRedim(grid, 1, 3, 3, 0, 0, 0);
  EXPECT_EQ(grid->count, 9);
  EXPECT_EQ(grid->dimCount, 2);
  // With a first size of 3, subscript (1, 2) is linear index 1 + 1*3 = 4. Before the resize, value
  // 4 stood at (2, 2), since 2 + 1*2 = 4.
  EXPECT_EQ(DataObjectGetDword(grid, ArrayLinearIndex(grid, 1, 2, 0, 0)), 4u);
  EXPECT_EQ(DataObjectGetDword(grid, 7), 0u);
}

TEST_F(DataObjectTest, RedimShapes) {
  // Resizing reads sizes by rules of its own. All zeros store a first size of 1, where creation
  // stores 0. A gap is skipped, so {2, 3, 0, 4} counts 24 in three dimensions. In {5, -1, 0, 0}
  // the -1 counts as a dimension but leaves the count at 5.
  struct Row { int32_t d[4]; int32_t count; uint8_t dimCount; int32_t first; } rows[] = {
      {{0, 0, 0, 0}, 1, 1, 1},   {{4, 0, 0, 0}, 4, 1, 4},   {{4, 3, 0, 0}, 12, 2, 4},
      {{2, 3, 0, 4}, 24, 3, 2},  {{2, 3, 4, 5}, 120, 4, 2}, {{5, -1, 0, 0}, 5, 2, 5},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.count);
    DataObject *o = Keep(DataObjectCreate(0, 0, TypeCodeWord, 0, 7, 0, 0, 0));
    DataObjectRedim(o, 0, row.d[0], row.d[1], row.d[2], row.d[3], 0);
    EXPECT_EQ(o->count, row.count);
    EXPECT_EQ(o->dimCount, row.dimCount);
    EXPECT_EQ(o->dimSizes[0], row.first);
    EXPECT_EQ(EngineHeapSize(o->dataPtr), static_cast<uint32_t>(row.count) * 2);
  }
  DataObjectRedim(nullptr, 1, 3, 0, 0, 0, 0);  // accepted, nothing happens
}

TEST_F(DataObjectTest, RedimThatCannotBeMetChangesNothing) {
  DataObject *texts = Keep(DataObjectCreate(0, 0, TypeCodeString, 0, 3, 2, 0, 0));
  for (int i = 1; i <= 6; ++i) ElementStoreString(texts, "v" + std::to_string(i), i);
  uint8_t *block = texts->dataPtr;
  // failAt 0 forces no heap failure, since the sizes alone are refused. 2^29 handles of 4 bytes
  // make 2^31 bytes, one above the limit.
  struct Row { const char *name; int32_t d[4]; int failAt; } rows[] = {
      {"count wraps", {65536, 65536, 0, 0}, 0},
      {"bytes too many", {1 << 29, 0, 0, 0}, 0},
      {"negative", {-4, 0, 0, 0}, 0},
      {"heap refuses", {100, 0, 0, 0}, 1},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    PlatformHeapFailCountdown = row.failAt;
    // Preserve is off, so a resize that succeeded would empty these strings. They must survive a
    // refusal, which means the new block has to be obtained before an old element is released.
    DataObjectRedim(texts, 0, row.d[0], row.d[1], row.d[2], row.d[3], 0);
    ExpectOutOfMemory();
    EXPECT_EQ(texts->dataPtr, block);
    EXPECT_EQ(texts->elementData, block);
    EXPECT_EQ(texts->count, 6);
    EXPECT_EQ(texts->dimCount, 2);
    EXPECT_EQ(texts->dimSizes[0], 3);
    EXPECT_EQ(texts->dimSizes[1], 2);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(Text(ElementLoadString(texts, i)), "v" + std::to_string(i));
  }
}

TEST_F(DataObjectTest, RedimAtAnAddress) {
  uint32_t first[8] = {1, 2, 3, 4, 5, 6, 7, 8}, second[4] = {9, 9, 9, 9};
  auto address = [](void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); };
  // The leading 1 places the object over the array, so the resizes below change the shape and the
  // address without allocating data.
  DataObject *o = Keep(DataObjectCreate(1, address(first), TypeCodeLong, 0, 4, 0, 0, 0));
  // An address of 0 keeps the current one. The array already has 8 Longs, so the larger count
  // stays inside it.
  DataObjectRedim(o, 1, 8, 0, 0, 0, 0);
  EXPECT_EQ(o->dataPtr, reinterpret_cast<uint8_t *>(first));
  EXPECT_EQ(o->count, 8);
  EXPECT_EQ(first[7], 8u);  // the memory is not touched with preserve
  // A nonzero address moves the object there, and both data pointers have to follow.
  DataObjectRedim(o, 1, 4, 0, 0, 0, address(second));
  EXPECT_EQ(o->dataPtr, reinterpret_cast<uint8_t *>(second));
  EXPECT_EQ(o->elementData, o->dataPtr);
  EXPECT_EQ(o->count, 4);
}

TEST_F(DataObjectTest, ReleaseElementsRanges) {
  DataObject *o = Keep(DataObjectCreate(0, 0, TypeCodeInteger, 0, 6, 0, 0, 0));
  // Marks all 12 bytes of the six 2-byte elements, so that each element found zero afterwards was
  // cleared by the call under test.
  auto fill = [&] { for (int i = 0; i < 12; ++i) o->dataPtr[i] = 0xEE; };
  auto zeros = [&] { int n = 0; for (int i = 0; i < 6; ++i) n += o->dataPtr[2 * i] == 0 && o->dataPtr[2 * i + 1] == 0; return n; };
  fill();
  // The arguments are the preserve flag and the new count. With preserve, release starts after the
  // new count, so 4 of 6 clears elements 5 and 6.
  DataObjectReleaseElements(o, 1, 4);
  EXPECT_EQ(zeros(), 2);
  fill();
  DataObjectReleaseElements(o, 1, 6);  // starts beyond the count: empty
  EXPECT_EQ(zeros(), 0);
  // Without preserve, release starts at the first element whatever the new count is.
  DataObjectReleaseElements(o, 0, 6);
  EXPECT_EQ(zeros(), 6);
  EXPECT_EQ(o->count, 6);  // the count is the caller's to change
}

TEST_F(DataObjectTest, FreeLeavesMemoryAtAnAddressAlone) {
  // The array plays the part of script memory holding string handles. The test stays their owner
  // and frees them itself at the end.
  DynString handles[2] = {DynStrFromView("one"), DynStrFromView("two")};
  DataObject *o = DataObjectNew(1, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handles)), TypeCodeString,
                                0, 2, 0, 0, 0);
  // Text frees the string it receives, yet the handle in the array is still readable below, so
  // loading an element returns a copy.
  EXPECT_EQ(Text(ElementLoadString(o, 2)), "two");
  DataObjectFree(o);
  EXPECT_EQ(DynStrView(handles[0]), "one");
  EXPECT_EQ(DynStrView(handles[1]), "two");
  DynStrFree(handles[0]);
  DynStrFree(handles[1]);
  DataObjectFree(nullptr);
}

// Freeing releases what the elements own (the leak checker of the sanitizer
// build sees any string left behind).
TEST_F(DataObjectTest, FreeReleasesOwnedElements) {
  DataObject *texts = DataObjectCreate(0, 0, TypeCodeString, 0, 3, 0, 0, 0);
  ElementStoreString(texts, "kept", 2);
  DataObject *asciiz = DataObjectCreate(0, 0, TypeCodeAsciiz, 0, 2, 0, 0, 0);
  ElementStoreString(asciiz, "z", 1);
  DataObject *variants = DataObjectCreate(0, 0, TypeCodeVariant, 0, 2, 0, 0, 0);
  QvVariant text;
  VariantInit(&text);
  text.vt = VT_BSTR;
  text.u.bstrVal = DynStrFromView("in a variant");
  ElementStoreVariant(variants, text, 2);
  // Cleared before the blocks are counted, so that the difference below comes from the three frees
  // alone.
  VariantClear(&text);
  size_t before = PlatformHeapBlockCount(EngineHeap);
  DataObjectFree(texts);
  DataObjectFree(asciiz);
  DataObjectFree(variants);
  // Six blocks are a descriptor and a data block for each of the three objects. The strings are
  // not part of this number, so a leaked string would not change it.
  EXPECT_EQ(PlatformHeapBlockCount(EngineHeap), before - 6);
}

TEST_F(DataObjectTest, FreeGdiHandlesDeletesNonZeroHandles) {
  // Static, because the hook is a plain function pointer and its lambda cannot capture a local. It
  // also survives a repeated run of the test, hence the clear.
  static std::vector<uint32_t> deleted;
  deleted.clear();
  GraphicsObjectDelete = [](uint32_t handle) { deleted.push_back(handle); };
  DataObject *o = DataObjectCreate(0, 0, TypeCodeLong, 0, 3, 0, 0, 0);
  // The value is deleted like any other nonzero handle and not taken as a marker for none. Slot 2
  // keeps its initial 0 and is skipped.
  DataObjectSetDword(o, 1, 0xFFFFFFFFu);
  DataObjectSetDword(o, 3, 7);
  EXPECT_EQ(DataObjectFreeGdiHandles(o), 0);
  EXPECT_EQ(deleted, (std::vector<uint32_t>{0xFFFFFFFFu, 7}));
  deleted.clear();
  DataObject *words = DataObjectCreate(0, 0, TypeCodeWord, 0, 2, 0, 0, 0);
  // The two Words together are 4 bytes, just enough for this DWord store at element 1.
  DataObjectSetDword(words, 1, 5);
  EXPECT_EQ(DataObjectFreeGdiHandles(words), 0);  // only DWord and Long hold handles
  EXPECT_TRUE(deleted.empty());
  EXPECT_EQ(DataObjectFreeGdiHandles(nullptr), 0);
  GraphicsObjectDelete = nullptr;
}

TEST_F(DataObjectTest, DwordSlots) {
  DataObject *table = Keep(DataObjectNew(0, 0, TypeCodeLong, 0, 3, 0, 0, 0));
  DataObjectSetDword(table, 3, 0x80000001u);
  DataObjectSetDword(table, 1, 42);
  EXPECT_EQ(DataObjectGetDword(table, 1), 42u);
  EXPECT_EQ(DataObjectGetDword(table, 2), 0u);
  EXPECT_EQ(DataObjectGetDword(table, 3), 0x80000001u);
}

// The scalar creator of the calls makes what the general one makes of no
// sizes: the same descriptor field by field, the same size of data block, a
// new stamp; and with the heap failing at each of its blocks in turn, the same
// outcome and error.
TEST_F(DataObjectTest, ScalarCreatorMakesWhatTheGeneralOneMakes) {
  const uint8_t types[] = {TypeCodeByte,     TypeCodeInteger, TypeCodeWord,   TypeCodeDWord,   TypeCodeLong,
                           TypeCodeQuad,     TypeCodeSingle,  TypeCodeDouble, TypeCodeCurrency, TypeCodeExtended,
                           TypeCodeAsciiz,   TypeCodeString,  TypeCodeGuid,   TypeCodeVariant, TypeCodeUdt,
                           TypeCodeUdtString, TypeCodeObject};
  for (uint8_t type : types) {
    SCOPED_TRACE(static_cast<int>(type));
    DataObject *general = Keep(DataObjectCreate(0, 0, type, 0, 0, 0, 0, 0));
    // Read after the general creation, so that a change of the stamp can come from the scalar
    // creator alone.
    const uint32_t stamp = DataObjectStamp;
    DataObject *scalar = Keep(DataObjectScalarCreate(type));
    ASSERT_NE(general, nullptr);
    ASSERT_NE(scalar, nullptr);
    EXPECT_NE(DataObjectStamp, stamp);
    DataObject a, b;  // byte copies: the padding compared too
    memcpy(static_cast<void *>(&a), general, sizeof a);
    memcpy(static_cast<void *>(&b), scalar, sizeof b);
    EXPECT_EQ(EngineHeapSize(a.dataPtr), EngineHeapSize(b.dataPtr));
    EXPECT_EQ(b.elementData, b.dataPtr);
    // The two objects own different blocks, so their addresses must differ. They are nulled in the
    // copies before the byte comparison, and the originals stay intact for TearDown.
    a.dataPtr = a.elementData = b.dataPtr = b.elementData = nullptr;
    EXPECT_EQ(memcmp(&a, &b, sizeof a), 0) << "a field differs";
    EXPECT_EQ(memcmp(scalar->dataPtr, general->dataPtr, EngineHeapSize(general->dataPtr)), 0);
    // Position 1 is the descriptor and 2 its data block. Where a creator makes fewer allocations
    // than the countdown, nothing fails and both must simply succeed alike.
    for (int failing = 1; failing <= 3; ++failing) {
      SCOPED_TRACE(failing);
      PlatformHeapFailCountdown = failing;
      DataObject *g = Keep(DataObjectCreate(0, 0, type, 0, 0, 0, 0, 0));
      const uint8_t gAbort = AbortFlag;
      const int32_t gError = LastErrorCode;
      AbortFlag = 0;
      LastErrorCode = 0;
      // Armed again because the general creator has used up some or all of the countdown; the
      // scalar one must meet the failure at the same allocation.
      PlatformHeapFailCountdown = failing;
      DataObject *s = Keep(DataObjectScalarCreate(type));
      EXPECT_EQ(s == nullptr, g == nullptr);
      EXPECT_EQ(AbortFlag, gAbort);
      EXPECT_EQ(LastErrorCode, gError);
      if (s && g) {
        DataObject x, y;
        memcpy(static_cast<void *>(&x), g, sizeof x);
        memcpy(static_cast<void *>(&y), s, sizeof y);
        x.dataPtr = x.elementData = y.dataPtr = y.elementData = nullptr;
        EXPECT_EQ(memcmp(&x, &y, sizeof x), 0);
      }
      AbortFlag = 0;
      LastErrorCode = 0;
      // A countdown that was not used up would otherwise make an allocation fail in the plain
      // comparison of the next type.
      PlatformHeapFailCountdown = 0;
    }
  }
}
