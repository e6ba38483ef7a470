// The array engines at their edges: orders and stretches the statement never
// passes, ties of the upper-case collation, sources and targets the unique
// engine refuses, byte ranges of fixed-size elements, and a sort deep enough
// that a plain recursion would not survive it.
#include "core/run_error.h"
#include "lib/text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ArrayEngines : public ::testing::Test {
 protected:
  void SetUp() override {
    AbortFlag = 0;
    LastErrorCode = 0;
  }
  void TearDown() override {
    for (DataObject *object : made) {
      DataObjectReleaseElements(object, 0, 0);
      DataObjectFree(object);
    }
    AbortFlag = 0;
  }
  DataObject *Make(uint8_t type, int32_t size, int32_t d1, int32_t d2 = 0) {
    made.push_back(DataObjectCreate(0, 0, type, size, d1, d2, 0, 0));
    return made.back();
  }
  DataObject *Texts(std::vector<std::string> texts, uint8_t type = TypeCodeString, int32_t size = 0) {
    DataObject *object = Make(type, size, static_cast<int32_t>(texts.size()));
    for (size_t i = 0; i < texts.size(); ++i) ElementStoreString(object, texts[i], static_cast<int32_t>(i + 1));
    return object;
  }
  DataObject *Numbers(uint8_t type, std::vector<ExtendedValue> values) {
    DataObject *object = Make(type, 0, static_cast<int32_t>(values.size()));
    for (size_t i = 0; i < values.size(); ++i) ElementStoreNumberAt(object, values[i], static_cast<int32_t>(i + 1));
    return object;
  }
  static std::string Joined(DataObject *object) { return ArrayJoinEngine(object, ",", "", 0, 0); }
  std::vector<DataObject *> made;
};

TEST_F(ArrayEngines, SortOrdersAndStretches) {
  struct Row {
    int64_t from, count;
    int32_t order;
    const char *want;
  } rows[] = {
      {5, 0, 0, "1,2,3,4,5"},       // count 0: the whole array, from ignored
      {0, 3, 1, "5,4,3,2,1"},       // from 0 names no element
      {1, 5, 1, "1,2,3,4,5"},
      {2, 5, 1, "5,4,3,2,1"},       // passes the last element
      {1, 5, 3, "5,4,3,2,1"},       // no such order
      {2, 3, 2, "5,4,3,2,1"},
      {2, 3, 1, "5,2,3,4,1"},
      {0x100000002LL, 0x100000003LL, 1, "5,2,3,4,1"},  // only the low 32 bits count
  };
  for (const Row &row : rows) {
    DataObject *a = Numbers(TypeCodeLong, {5, 4, 3, 2, 1});
    ArraySortEngine(a, row.from, row.count, row.order, 0);
    EXPECT_EQ(Joined(a), row.want) << row.from << " " << row.count << " " << row.order;
  }
  ArraySortEngine(nullptr, 0, 0, 0, 0);
}

TEST_F(ArrayEngines, FileNameOrderKeys) {
  DataObject *a = Texts({"name12.", "b", "name12", "a.txt", "file9.txt", "a"});
  ArraySortEngine(a, 0, 0, 1, 1);
  // Same keys for name12. and name12: their order is the sort's, not tested.
  std::string joined = Joined(a);
  EXPECT_EQ(joined.substr(0, 20), "a,a.txt,b,file9.txt,") << joined;
  DataObject *z = Texts({"x", "y"}, TypeCodeAsciiz);
  ArraySortEngine(z, 0, 0, 2, 1);
  EXPECT_EQ(Joined(z), "y,x");
  DataObject *u = Texts({"b", "a"});
  ArraySortEngine(u, 0, 0, 7, 1);  // keys built, then the order refused
  EXPECT_EQ(Joined(u), "b,a");
}

TEST_F(ArrayEngines, DeepSortOfAnAdversarialOrder) {
  // Ascending with the largest values in the middle makes the middle pivot
  // split off one element at a time.
  const int32_t n = 200000;
  DataObject *a = Make(TypeCodeLong, 0, n);
  for (int32_t i = 1; i <= n; ++i) ElementStoreNumberAt(a, i <= n / 2 ? 2 * i : 2 * (n - i) + 1, i);
  ArraySortEngine(a, 0, 0, 0, 0);
  bool sorted = true;
  for (int32_t i = 2; i <= n && sorted; ++i) sorted = ElementGetNumber(a, i - 1) <= ElementGetNumber(a, i);
  EXPECT_TRUE(sorted);
}

TEST_F(ArrayEngines, UniqueKeepsCaseVariantsApartAndWritesEachOnce) {
  DataObject *s = Texts({"a", "B", "A", "b", "a", "A", "B", "a"});
  DataObject *u = Texts({"old"});
  DataObject *c = Numbers(TypeCodeDouble, {0});
  ArrayUniqueEngine(s, u, c, 0);
  EXPECT_EQ(Joined(u), "A,a,B,b");
  EXPECT_EQ(Joined(c), "2,3,2,1");
  EXPECT_EQ(Joined(s), "A,A,a,a,a,B,B,b");
  ArrayUniqueEngine(s, u, c, 2);
  EXPECT_EQ(Joined(u), "b,B,a,A");
}

TEST_F(ArrayEngines, UniqueRefusesWhatItCannotWrite) {
  DataObject *s = Texts({"b", "a"});
  DataObject *fixed = Texts({"zz"}, TypeCodeString, 2);
  DataObject *numbers = Numbers(TypeCodeLong, {7, 8, 9});
  ArrayUniqueEngine(s, fixed, nullptr, 0);            // target of fixed-length texts
  ArrayUniqueEngine(s, numbers, nullptr, 0);          // numeric target
  ArrayUniqueEngine(s, s, nullptr, 0);                // one object in two roles
  DataObject *u = Texts({"u"});
  ArrayUniqueEngine(s, u, u, 0);
  ArrayUniqueEngine(fixed, u, nullptr, 0);            // fixed-length source
  EXPECT_EQ(Joined(s), "b,a");
  EXPECT_EQ(Joined(fixed), "zz");
  EXPECT_EQ(Joined(numbers), "7,8,9");
  EXPECT_EQ(Joined(u), "u");
  DataObject *texts = Texts({"t1", "t2"});
  ArrayUniqueEngine(s, u, texts, 0);                  // counts of texts: sized, nothing stored
  EXPECT_EQ(Joined(u), "a,b");
  EXPECT_EQ(texts->count, 2);
  EXPECT_EQ(Joined(texts), ",");
}

TEST_F(ArrayEngines, FixedScanStaysInsideEachElement) {
  DataObject *f = Texts({"abcd", "wxyz", "cdcd"}, TypeCodeString, 4);
  const std::vector<std::string> cd{"cd"}, longer{"cdcdX"}, yz{"yz"};
  struct Row {
    int32_t from, count, start, length;
    const std::vector<std::string> *texts;
    int32_t want;
  } rows[] = {
      {0, 0, 3, 2, &cd, 1},
      {2, 0, 3, 2, &cd, 3},     // the array index, not the position in the stretch
      {0, 0, 4, 2, &cd, 0},     // bytes 4 and 5 pass the element's end
      {0, 0, 3, 0, &longer, 0}, // five bytes from byte 3: beyond the element
      {0, 0, 1, 5, &longer, 0},
      {0, 0, 3, 3, &yz, 0},     // the value cannot supply three bytes
      {3, 9, 1, 2, &cd, 3},     // a count past the end is cut
      {0, 0, 3, 2, &yz, 2},
  };
  for (const Row &row : rows)
    EXPECT_EQ(ArrayScanEngine(f, row.from, row.count, 0, ArrayRelationEqual, 0, *row.texts, row.start, row.length),
              row.want)
        << row.from << " " << row.start << " " << row.length;
  EXPECT_EQ(ArrayScanEngine(f, 0, 0, 0, 6, 0, cd, 3, 2), 0);  // only "=" is served
}

TEST_F(ArrayEngines, ScanNumberConversionsAndNaN) {
  EXPECT_EQ(ArrayScanEngine(Numbers(TypeCodeByte, {7, 1}), 0, 0, 0, ArrayRelationEqual, 257, {}, 0, 0), 2);
  EXPECT_EQ(ArrayScanEngine(Numbers(TypeCodeLong, {3, 2}), 0, 0, 0, ArrayRelationEqual, 2.5L, {}, 0, 0), 2);
  EXPECT_EQ(ArrayScanEngine(Numbers(TypeCodeCurrency, {1, 2.5L}), 0, 0, 0, 5, 2.5L, {}, 0, 0), 2);
  DataObject *d = Numbers(TypeCodeDouble, {NAN, 1});
  EXPECT_EQ(ArrayScanEngine(d, 0, 0, 0, ArrayRelationEqual, NAN, {}, 0, 0), 0);
  EXPECT_EQ(ArrayScanEngine(d, 0, 0, 0, 6, NAN, {}, 0, 0), 1);
  EXPECT_EQ(ArrayScanEngine(d, 0, 0, 0, 7, 1, {}, 0, 0), 0);
  EXPECT_EQ(ArrayScanEngine(Texts({"a"}, TypeCodeAsciiz), 0, 0, 0, ArrayRelationEqual, 0, {"a"}, 0, 0), 0);
}

TEST_F(ArrayEngines, SumAndTransposeEdges) {
  EXPECT_EQ(ArraySumEngine(nullptr, 0, 0), 0);
  DataObject *x = Numbers(TypeCodeExtended, {1.5L, 2.25L, 3});
  EXPECT_EQ(ArraySumEngine(x, -4, 2), 3.75L);
  EXPECT_EQ(ArraySumEngine(x, 3, 1), 3);
  DataObject *e = Make(TypeCodeExtended, 0, 2, 2);
  for (int32_t i = 1; i <= 4; ++i) ElementStoreNumberAt(e, i + 0.5L, i);
  ArrayTransposeEngine(e);
  EXPECT_EQ(Joined(e), "1.5,3.5,2.5,4.5");
  DataObject *b = Make(TypeCodeByte, 0, 1, 1);
  ElementStoreNumberAt(b, 9, 1);
  ArrayTransposeEngine(b);
  EXPECT_EQ(Joined(b), "9");
}

}  // namespace
