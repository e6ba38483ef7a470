/*
 * Checks the size, main type and normalized form of numeric type codes, first row by row against
 * one table, then across wider ranges. The later tests hold two rules the rows only sample: a
 * value outside one byte is no type code, and any code with a nonzero normalized form keeps its
 * main type and has a storage size.
 */
#include "core/core.h"

#include <gtest/gtest.h>

struct TypeCodeRow {
  int32_t code;
  uint8_t size;        // TypeCodeSize (for codes 0..255)
  uint8_t mainType;    // MainTypeOf
  uint8_t normalized;  // TypeCodeNormalize
};

// The columns are independent: 11 has main type 20 but no size, 80 has size 4 but no main type,
// and 20 has no size itself yet normalizes to 10, which does.
static const TypeCodeRow kTypeCodeRows[] = {
    {-5, 0, 0, 0},       {0, 0, 0, 0},        {1, 1, 20, 1},      {2, 2, 20, 2},     {3, 2, 20, 3},
    {4, 4, 20, 4},       {5, 4, 20, 5},       {6, 8, 20, 6},      {7, 4, 20, 7},     {8, 8, 20, 8},
    {9, 8, 20, 9},       {10, 10, 20, 10},    {11, 0, 20, 0},     {15, 0, 20, 0},    {19, 0, 20, 0},
    {20, 0, 20, 10},     {21, 0, 0, 0},       {24, 0, 0, 0},      {25, 4, 30, 25},   {26, 0, 0, 0},
    {30, 4, 30, 30},     {40, 16, 40, 40},    {50, 16, 50, 50},   {60, 4, 60, 60},   {70, 4, 70, 70},
    {80, 4, 0, 0},       {90, 4, 90, 90},     {100, 0, 0, 0},     {255, 0, 0, 0},    {256 + 5, 0, 0, 0},
};

TEST(TypeCodes, TableOfCodes) {
  for (const TypeCodeRow &row : kTypeCodeRows) {
    SCOPED_TRACE("code " + std::to_string(row.code));
    // TypeCodeSize takes a byte, so 261 would be cast to 5 and report 4 instead of the row's 0.
    if (row.code >= 0 && row.code <= 255) {
      EXPECT_EQ(TypeCodeSize(static_cast<uint8_t>(row.code)), row.size);
    }
    EXPECT_EQ(MainTypeOf(row.code), row.mainType);
    EXPECT_EQ(TypeCodeNormalize(row.code), row.normalized);
  }
}

// A code whose low byte is a type code is still no type code.
TEST(TypeCodes, WideValuesAreNotTruncated) {
  EXPECT_EQ(MainTypeOf(256 + 30), 0);
  EXPECT_EQ(TypeCodeNormalize(256 + 5), 0);
  EXPECT_EQ(MainTypeOf(INT32_MIN), 0);
}

TEST(TypeCodes, NormalizedCodesHaveTheirMainType) {
  for (int32_t code = -300; code <= 300; ++code) {
    uint8_t normalized = TypeCodeNormalize(code);
    // Codes such as 11 have a main type but normalize to 0, so comparing main types would fail for
    // them.
    if (normalized == 0) continue;
    SCOPED_TRACE(code);
    EXPECT_EQ(MainTypeOf(normalized), MainTypeOf(code));
    EXPECT_NE(TypeCodeSize(normalized), 0);  // storage always has a size
  }
}
