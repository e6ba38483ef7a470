// ReDim and Quorvelin_VariableRedim as the record sees them: a statement that
// fails changes neither the record's sizes nor the data object, and a
// successful one leaves the two equal, which the subscript range test needs.
#include "data_fixture.h"

#include <string>

namespace {

class ArrayShapeTest : public DataTest {
 protected:
  void SetUp() override {
    DataTest::SetUp();
    // ReDim is bound to its handler, while Preserve is registered with a null one: it appears here
    // only as a word inside a ReDim statement.
    KeywordRegister("ReDim", 404, 0, ReDim, 0, 1, "", "");
    KeywordRegister("Preserve", 405, 0, nullptr, 0, 1, "", "");
  }

  // A snapshot by value, so later changes to the record can't alter it. The data pointer is kept
  // as an address only: comparing it shows whether the block was replaced, not whether its
  // elements changed.
  struct Shape {
    int32_t sizes[3];
    uint8_t dims, dimensioned;
    int32_t count;
    uint8_t *data;
  };
  static Shape ShapeOf(const VariableRecord *record) {
    return {{record->sizes[0], record->sizes[1], record->sizes[2]}, record->dims, record->dimensioned,
            record->dataObject->count, record->dataObject->dataPtr};
  }
  static void ExpectSame(const Shape &before, const VariableRecord *record, const std::string &row) {
    const Shape after = ShapeOf(record);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(after.sizes[k], before.sizes[k]) << row << " size " << k + 1;
    EXPECT_EQ(after.dims, before.dims) << row;
    EXPECT_EQ(after.dimensioned, before.dimensioned) << row;
    EXPECT_EQ(after.count, before.count) << row;
    EXPECT_EQ(after.data, before.data) << row;
  }
  // Both are globals that outlive a statement, so an error expected by one row must be cleared
  // before the next row is judged.
  void ClearError() {
    AbortFlag = 0;
    LastErrorCode = 0;
  }
};

}  // namespace

TEST_F(ArrayShapeTest, AFailedReDimChangesNothing) {
  struct Row {
    const char *statement;
    int32_t error;
  };
  // Error 20 covers malformed lists and a fourth dimension, 73 a type other than the array's, and
  // 400 sizes that are too large. 65536 * 65536 is 2^32, which would wrap to 0 in a 32-bit count,
  // and 2 * 3 * 400000000 is 2400000000, above INT32_MAX.
  const Row rows[] = {
      {"ReDim a(7, 8", 20},           {"ReDim a(1, 2, 3, 4)", 20},     {"ReDim a(7) As Double", 73},
      {"ReDim a(7) As String", 73},   {"ReDim a(65536, 65536)", 400},  {"ReDim a(600000000)", 400},
      {"ReDim a(3000000000)", 400},   {"ReDim a(2, 3, 400000000)", 400},
  };
  for (const Row &row : rows) {
    Fresh();
    Run("Dim a(3, 4) As Long\n");
    VariableRecord *record = Find("a");
    ASSERT_NE(record, nullptr);
    const Shape before = ShapeOf(record);
    Run(row.statement);
    EXPECT_EQ(LastErrorCode, row.error) << row.statement;
    ExpectSame(before, record, row.statement);
    ClearError();
  }
}

TEST_F(ArrayShapeTest, RecordSizesFollowTheDataObject) {
  struct Row {
    const char *statement;
    int32_t sizes[3];
    uint8_t dims, dimensioned;
    int32_t count;
  };
  // Without a list the array has one element but counts as not dimensioned, whereas (0) gives the
  // same sizes with the flag set. Sizes below 1 become 1, so (-3, 2) holds 1 * 2 = 2 elements.
  // Halves round to the even number: 2.5 gives 2 and 3.5 gives 4, hence 8. A trailing comma adds
  // no dimension.
  const Row rows[] = {
      {"ReDim a", {1, 0, 0}, 1, 0, 1},          {"ReDim a(0)", {1, 0, 0}, 1, 1, 1},
      {"ReDim a(-3, 2)", {1, 2, 0}, 2, 1, 2},   {"ReDim a(2.5, 3.5)", {2, 4, 0}, 2, 1, 8},
      {"ReDim a(2, 3, 4,)", {2, 3, 4}, 3, 1, 24}, {"ReDim Preserve a(9) As Long", {9, 0, 0}, 1, 1, 9},
  };
  for (const Row &row : rows) {
    Fresh();
    Run("Dim a(3, 4) As Long\n");
    Run(row.statement);
    EXPECT_EQ(LastErrorCode, 0) << row.statement;
    const VariableRecord *record = Find("a");
    ASSERT_NE(record, nullptr);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(record->sizes[k], row.sizes[k]) << row.statement << " size " << k + 1;
    EXPECT_EQ(record->dims, row.dims) << row.statement;
    EXPECT_EQ(record->dimensioned, row.dimensioned) << row.statement;
    EXPECT_EQ(record->dataObject->count, row.count) << row.statement;
    EXPECT_EQ(record->dataObject->dimSizes[0], row.sizes[0]) << row.statement;
    ClearError();
  }
}

TEST_F(ArrayShapeTest, TheExportRedimensionsByRecord) {
  struct Row {
    int32_t preserve, s1, s2, s3;
    int32_t error;
    int32_t count;
    uint8_t dims;
  };
  // Each row starts from 3 * 4 = 12 elements, so a count of 12 with an error means nothing
  // changed. A first size of 0 or less can still succeed as 1: (-4, 5) gives 1 * 5 = 5 elements in
  // two dimensions, while (-2, 1) is refused.
  const Row rows[] = {
      {0, 0, 0, 0, 999999, 12, 2}, {0, -2, 1, 0, 999999, 12, 2}, {0, 0, 4, 0, 0, 4, 2},
      {0, 5, 0, 0, 0, 5, 1},       {1, 2, 2, 2, 0, 8, 3},        {0, -4, 5, 0, 0, 5, 2},
      {0, 70000, 70000, 0, 400, 12, 2},
  };
  for (const Row &row : rows) {
    const std::string name = "(" + std::to_string(row.preserve) + ", " + std::to_string(row.s1) + ", " +
                             std::to_string(row.s2) + ", " + std::to_string(row.s3) + ")";
    Fresh();
    Run("Dim a(3, 4) As Long\n");
    VariableRecord *record = Find("a");
    ASSERT_NE(record, nullptr);
    // A marker in the first element shows afterwards whether the contents were kept or cleared.
    ElementStoreNumberAt(record->dataObject, 42, 1);
    // The call returns 0 on success and on failure alike, so only LastErrorCode tells the two
    // apart.
    EXPECT_EQ(Quorvelin_VariableRedim(record, row.preserve, row.s1, row.s2, row.s3), 0) << name;
    EXPECT_EQ(LastErrorCode, row.error) << name;
    EXPECT_EQ(record->dataObject->count, row.count) << name;
    EXPECT_EQ(record->dims, row.dims) << name;
    // The condition groups as (preserve || error) ? 42 : 0, so the marker survives a preserving
    // call or a refused one, and a plain success reads 0.
    EXPECT_EQ(ElementGetNumber(record->dataObject, 1), row.preserve || row.error ? 42 : 0) << name;
    ClearError();
  }
  // A null record and a variable that is no array are both refused, each with its own error code.
  EXPECT_EQ(Quorvelin_VariableRedim(nullptr, 0, 1, 0, 0), 0);
  EXPECT_EQ(LastErrorCode, 254);
  ClearError();
  Run("Dim x As Long\n");
  EXPECT_EQ(Quorvelin_VariableRedim(Find("x"), 0, 1, 0, 0), 0);
  EXPECT_EQ(LastErrorCode, 71);
}

TEST_F(ArrayShapeTest, TheExportAlwaysKeepsTheElementsOfAnArrayAtAnAddress) {
  Run("Dim a(4) As String\n");
  VariableRecord *own = Find("a");
  ASSERT_NE(own, nullptr);
  const auto address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(own->dataObject->dataPtr));
  Run("Dim h(4) As String At " + std::to_string(address) + "\n");
  EXPECT_EQ(LastErrorCode, 0);
  // Both records are looked up after the second Dim, so neither pointer dates from before it.
  own = Find("a");
  VariableRecord *placed = Find("h");
  ASSERT_NE(placed, nullptr);
  ElementStoreString(own->dataObject, "kept", 1);
  // Preserve is 0 here, yet the elements must stay, because h lies over the storage of a.
  // Shrinking h from 4 to 2 changes its count but not its address, and the string written through
  // a is still readable there.
  EXPECT_EQ(Quorvelin_VariableRedim(placed, 0, 2, 0, 0), 0);
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_EQ(placed->dataObject->count, 2);
  EXPECT_EQ(placed->dataObject->dataPtr, own->dataObject->dataPtr);
  EXPECT_EQ(Text("a", 1), "kept");
}
