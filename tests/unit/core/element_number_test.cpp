/*
 * Checks how the engine converts extended-precision numbers into typed array elements and back,
 * from the bare rounding helpers up to compound arithmetic, fills, swaps, links and raw addresses.
 * Fixture tests create an object, store into it, then read it back through the engine or straight
 * from its bytes, so that matching mistakes in store and read cannot cancel out. Errors arrive in
 * the globals AbortFlag and LastErrorCode, which have to be reset between cases. String handles
 * are copied as four bytes and addresses kept as uint32_t, so the tests need 32-bit pointers.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <float.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// Objects recorded in made live until TearDown, so pointers into them stay valid for the whole
// test body.
class ElementNumber : public ::testing::Test {
 protected:
  void SetUp() override {
    // These globals outlast a test. Without the reset, an error raised on purpose in one test
    // would still be set when another expects AbortFlag to be 0.
    AbortFlag = 0;
    LastErrorCode = 0;
  }
  void TearDown() override {
    // A test must not free a recorded object itself, or it would be freed a second time here.
    for (DataObject *object : made) DataObjectFree(object);
    AbortFlag = 0;
  }
  // A count of 0 makes a scalar, whose single value is still addressed as element 1. A positive
  // count makes a one-dimensional array.
  DataObject *Make(uint8_t type, int32_t count = 0) {
    made.push_back(DataObjectCreate(0, 0, type, 0, count, 0, 0, 0));
    return made.back();
  }
  std::vector<DataObject *> made;
};

// The type code is the index into the table, so the names must stay in code order. The bound of 10
// matches the eleven entries; anything above it gets a fixed word instead of reading past the end.
const char *TypeName(uint8_t type) {
  static const char *names[] = {"?", "Byte", "Integer", "Word", "DWord", "Long", "Quad", "Single",
                                "Double", "Currency", "Extended"};
  return type <= 10 ? names[type] : "other";
}

// Reads element 1 from its bytes, without the engine's own conversion. The local type decides the
// sign: four bytes of FF give -1 for a Long but 4294967295 for a DWord. A Currency comes back as
// its count of ten-thousandths, so 3.1416 is 31416.
int64_t StoredInteger(const DataObject *o) {
  switch (o->typeCode) {
    case TypeCodeByte: return o->dataPtr[0];
    case TypeCodeInteger: { int16_t v; memcpy(&v, o->dataPtr, 2); return v; }
    case TypeCodeWord: { uint16_t v; memcpy(&v, o->dataPtr, 2); return v; }
    case TypeCodeDWord: { uint32_t v; memcpy(&v, o->dataPtr, 4); return v; }
    case TypeCodeLong: { int32_t v; memcpy(&v, o->dataPtr, 4); return v; }
    // This branch copies eight bytes, so a type with a shorter element must have its own case
    // above.
    default: { int64_t v; memcpy(&v, o->dataPtr, 8); return v; }  // Quad, Currency
  }
}

}  // namespace

// The r columns round to the nearest integer with ties going to the even one, and the t columns
// cut toward zero. A result outside the target type becomes that type's minimum: 32767.5 rounds to
// 32768, which no int16_t can hold, so r16 is INT16_MIN, while t32 is simply 32767. Infinities and
// NaN give the minimum too.
TEST(NumberConversions, IntegerRounding) {
  struct Row { ExtendedValue x; int64_t r64; int32_t r32; int16_t r16; int64_t t64; int32_t t32; } rows[] = {
      {2.5L, 2, 2, 2, 2, 2},
      {3.5L, 4, 4, 4, 3, 3},
      {-2.5L, -2, -2, -2, -2, -2},
      {-0.5L, 0, 0, 0, 0, 0},
      {32767.5L, 32768, 32768, INT16_MIN, 32767, 32767},
      {-32768.4L, -32768, -32768, -32768, -32768, -32768},
      {2147483647.4L, 2147483647, INT32_MAX, INT16_MIN, 2147483647, INT32_MAX},
      {2147483647.5L, 2147483648LL, INT32_MIN, INT16_MIN, 2147483647, INT32_MAX},
      {-2147483648.5L, -2147483648LL, INT32_MIN, INT16_MIN, -2147483648LL, INT32_MIN},
      {-2147483649.0L, -2147483649LL, INT32_MIN, INT16_MIN, -2147483649LL, INT32_MIN},
      {0x1p63L, INT64_MIN, INT32_MIN, INT16_MIN, INT64_MIN, INT32_MIN},
      {0x1p63L - 1, INT64_MAX, INT32_MIN, INT16_MIN, INT64_MAX, INT32_MIN},
      {-0x1p63L, INT64_MIN, INT32_MIN, INT16_MIN, INT64_MIN, INT32_MIN},
      {1e30L, INT64_MIN, INT32_MIN, INT16_MIN, INT64_MIN, INT32_MIN},
      {INFINITY, INT64_MIN, INT32_MIN, INT16_MIN, INT64_MIN, INT32_MIN},
      {-INFINITY, INT64_MIN, INT32_MIN, INT16_MIN, INT64_MIN, INT32_MIN},
      {NAN, INT64_MIN, INT32_MIN, INT16_MIN, INT64_MIN, INT32_MIN},
  };
  for (const auto &row : rows) {
    // The label passes through double, so 2^63 - 1 is printed like 2^63 and the two rows look
    // alike in a failure message.
    SCOPED_TRACE(std::to_string(static_cast<double>(row.x)));
    EXPECT_EQ(RoundToInt64(row.x), row.r64);
    EXPECT_EQ(RoundToInt32(row.x), row.r32);
    EXPECT_EQ(RoundToInt16(row.x), row.r16);
    EXPECT_EQ(TruncToInt64(row.x), row.t64);
    EXPECT_EQ(TruncToInt32(row.x), row.t32);
  }
}

TEST(NumberConversions, DecimalsAndFloats) {
  // The expected value is written as a whole number over a power of ten, because the comparison is
  // exact: 1.23456789 scales to 1234567.89, rounds to 1234568 and is divided back.
  EXPECT_EQ(RoundTo6Decimals(1.23456789L), 1234568.0L / 1e6L);
  EXPECT_EQ(RoundTo6Decimals(0.0000025L), 0.000002L * 1e6L / 1e6L);  // ties to even
  EXPECT_EQ(RoundTo4Decimals(3.14159265L), 31416.0L / 1e4L);
  // Scaled by 10000 this is -1.5, a tie that goes to the even -2.
  EXPECT_EQ(RoundTo4Decimals(-0.00015L), -2.0L / 1e4L);
  // NaN compares unequal even to itself, so it needs isnan where infinity can use EXPECT_EQ.
  EXPECT_TRUE(isnan(RoundTo4Decimals(NAN)));
  EXPECT_EQ(RoundTo6Decimals(INFINITY), INFINITY);

  EXPECT_EQ(ToSingle(0.1L), 0.1f);
  EXPECT_EQ(ToDouble(0.1L), 0.1);
  EXPECT_EQ(ToSingle(1e39L), INFINITY);
  EXPECT_EQ(ToSingle(-1e39L), -INFINITY);
  EXPECT_EQ(ToSingle(FLT_MAX), FLT_MAX);
  // FLT_MAX is 2^128 - 2^104, so the midpoint between it and 2^128 is 2^128 - 2^103. These two
  // lines probe both sides of the point where rounding switches to infinity.
  EXPECT_EQ(ToSingle(0x1p128L - 0x1p103L - 0x1p70L), FLT_MAX);  // just below the tie
  EXPECT_EQ(ToSingle(0x1p128L - 0x1p103L), INFINITY);  // the tie goes up to the even 2^128
  EXPECT_EQ(ToDouble(1e400L), INFINITY);
  EXPECT_EQ(ToDouble(-1e400L), -INFINITY);
  // The same boundary for double: DBL_MAX is 2^1024 - 2^971, with the midpoint at 2^1024 - 2^970.
  // The 2^960 subtracted here is the lowest bit that a 64-bit significand can hold at this size.
  EXPECT_EQ(ToDouble(0x1p1024L - 0x1p970L - 0x1p960L), DBL_MAX);
  EXPECT_EQ(ToDouble(0x1p1024L - 0x1p970L), INFINITY);
  EXPECT_TRUE(isnan(ToSingle(NAN)));
  EXPECT_TRUE(isnan(ToDouble(NAN)));
  // The result is a true float: no excess precision survives a comparison.
  volatile ExtendedValue third = 1.0L / 3.0L;
  // Both sides are widened before the comparison, so extra bits left in the result would show up
  // as a difference. The volatile source keeps the compiler from working out the conversion in
  // advance.
  EXPECT_EQ(static_cast<ExtendedValue>(ToSingle(third)), static_cast<ExtendedValue>(1.0f / 3.0f));
}

struct StoreRow {
  uint8_t type;
  ExtendedValue value;
  ExtendedValue raw;  // ElementGetNumber
};

// Integer types round to even and then keep their low bits: Byte 300 is 256 + 44 and gives 44, and
// 255.5 rounds to 256 and gives 0. A value beyond 64 bits first becomes INT64_MIN, whose low 32
// bits are zero, hence 0 for a Long but -2^63 for a Quad. Single is rounded to six decimals before
// it is narrowed, and Currency to a whole number of ten-thousandths.
TEST_F(ElementNumber, StoreConvertsByTypeCode) {
  const StoreRow rows[] = {
      {TypeCodeLong, 2.5L, 2},
      {TypeCodeLong, 3.5L, 4},
      {TypeCodeLong, -2.5L, -2},
      {TypeCodeByte, 300, 44},
      {TypeCodeByte, -1, 255},
      {TypeCodeByte, 255.5L, 0},
      {TypeCodeInteger, 70000, 4464},
      {TypeCodeInteger, -32769, 32767},
      {TypeCodeWord, -1, 65535},
      {TypeCodeWord, 65539, 3},
      {TypeCodeDWord, -1, 4294967295.0L},
      {TypeCodeDWord, 4294967296.0L + 5, 5},
      {TypeCodeLong, 2147483648.0L, -2147483648.0L},
      {TypeCodeLong, 1e30L, 0},
      {TypeCodeLong, NAN, 0},
      {TypeCodeByte, INFINITY, 0},
      {TypeCodeQuad, 1e30L, -9223372036854775808.0L},
      {TypeCodeQuad, -INFINITY, -9223372036854775808.0L},
      {TypeCodeQuad, 9007199254740993.0L, 9007199254740993.0L},  // beyond a double's precision
      {TypeCodeSingle, 1.23456789L, static_cast<ExtendedValue>(1.234568f)},
      {TypeCodeSingle, 1e39L, INFINITY},
      {TypeCodeDouble, 0.1L, static_cast<ExtendedValue>(0.1)},
      {TypeCodeDouble, 1e400L, INFINITY},
      {TypeCodeCurrency, 3.14159265L, 31416.0L / 10000.0L},
      {TypeCodeCurrency, -0.00005L, 0},
      {TypeCodeCurrency, 1e30L, -9223372036854775808.0L / 10000.0L},
      {TypeCodeExtended, 1.0L / 3.0L, 1.0L / 3.0L},
      {TypeCodeExtended, -INFINITY, -INFINITY},
  };
  for (const StoreRow &row : rows) {
    SCOPED_TRACE(std::string(TypeName(row.type)) + " <- " + std::to_string(static_cast<double>(row.value)));
    DataObject *o = Make(row.type);
    ElementStoreNumber(o, row.value, 1);
    // ElementGetNumber returns the element as it is held, so a Single shows its float error here
    // instead of a tidied decimal.
    EXPECT_EQ(ElementGetNumber(o, 1), row.raw);
  }
}

// Looks at the stored integers themselves. For Currency, -2.71828 scales to -27182.8 and is held
// as -27183; a wrong scale used by both store and read would pass a round trip but fail here.
TEST_F(ElementNumber, StoredBitsOfIntegerTypes) {
  struct Row { uint8_t type; ExtendedValue value; int64_t stored; } rows[] = {
      {TypeCodeDWord, -1, 0xFFFFFFFFLL},
      {TypeCodeLong, 1e30L, 0},  // the low 32 bits of the indefinite 64-bit value
      {TypeCodeQuad, 1e30L, INT64_MIN},
      {TypeCodeCurrency, 3.14159265L, 31416},
      {TypeCodeCurrency, -2.71828L, -27183},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(TypeName(row.type));
    DataObject *o = Make(row.type);
    ElementStoreNumber(o, row.value, 1);
    EXPECT_EQ(StoredInteger(o), row.stored);
  }
}

// Two ways of reading differ for Single. ElementLoadNumber rounds to six decimals, so 0.1f, held
// as about 0.10000000149, comes back as exactly 0.1L; ElementGetNumber and both scalar reads
// return the float unrounded.
TEST_F(ElementNumber, LoadRoundsSingleAndCurrency) {
  DataObject *single = Make(TypeCodeSingle);
  ElementStoreNumber(single, 1.23456789L, 1);
  // No expected result is 99, so a load that left the variable alone would be noticed.
  ExtendedValue value = 99;
  ElementLoadNumber(value, single, 1);
  EXPECT_EQ(value, 1234568.0L / 1e6L);
  EXPECT_EQ(ElementGetNumber(single, 1), static_cast<ExtendedValue>(1.234568f));

  ElementStoreNumber(single, 0.1L, 1);
  ElementLoadNumber(value, single, 1);
  EXPECT_EQ(value, 0.1L);
  EXPECT_EQ(ElementGetNumber(single, 1), static_cast<ExtendedValue>(0.1f));  // 0.100000001490116...
  EXPECT_EQ(ScalarGetNumber(single), static_cast<ExtendedValue>(0.1f));
  // The scalar form takes the object first and the destination second, the reverse of
  // ElementLoadNumber.
  ScalarLoadNumber(single, value);
  EXPECT_EQ(value, static_cast<ExtendedValue>(0.1f));

  DataObject *currency = Make(TypeCodeCurrency);
  ElementStoreNumber(currency, 3.14159265L, 1);
  ElementLoadNumber(value, currency, 1);
  EXPECT_EQ(value, 31416.0L / 1e4L);
}

// Elements are packed at ten bytes each, whatever sizeof(ExtendedValue) is, so three of them need
// a block of 30 bytes.
TEST_F(ElementNumber, ExtendedElementsAreTenBytes) {
  DataObject *o = Make(TypeCodeExtended, 3);
  EXPECT_EQ(EngineHeapSize(o->dataPtr), 30u);
  // 2^-16000 is far below the smallest double, so c would turn into 0 if any step passed through
  // one.
  ExtendedValue a = 1.0L / 3.0L, b = -2.0L / 7.0L, c = 0x1p-16000L;
  ElementStoreNumberAt(o, a, 1);
  ElementStoreNumberAt(o, b, 2);
  ElementStoreNumberAt(o, c, 3);
  EXPECT_EQ(ElementGetNumber(o, 1), a);
  EXPECT_EQ(ElementGetNumber(o, 2), b);
  EXPECT_EQ(ElementGetNumber(o, 3), c);
  // Element 2 starts at byte 10. Only ten bytes are compared, because the rest of an ExtendedValue
  // in memory is padding without a defined content.
  EXPECT_EQ(memcmp(o->dataPtr + 10, &b, 10), 0);
}

TEST_F(ElementNumber, OtherTypeCodesAreLeftAlone) {
  DataObject *text = Make(TypeCodeString);
  ElementStoreNumber(text, 5, 1);
  ElementAddNumber(text, 5, 1);
  ElementMultiplyNumberAt(text, 5, 1);
  uint32_t handle;
  // The slot of a dynamic String holds a four-byte string handle. A number written into it would
  // later be taken for a pointer when the object is freed.
  memcpy(&handle, text->dataPtr, 4);
  EXPECT_EQ(handle, 0u);
  EXPECT_EQ(ElementGetNumber(text, 1), 0);
  // For a type that holds no number, both loads must leave the destination alone, so 17 has to
  // survive them. ElementGetNumber has no destination to keep and returns 0.
  ExtendedValue value = 17;
  ElementLoadNumber(value, text, 1);
  ScalarLoadNumber(text, value);
  EXPECT_EQ(value, 17);
  ElementStoreNumber(nullptr, value, 1);
  EXPECT_EQ(ElementGetNumber(nullptr, 1), 0);
}

enum class Op { Multiply, Divide, IntDivide, Add };

// The test stores initial, applies op with operand, and expects raw from an unrounded read.
struct CompoundRow {
  const char *name;
  uint8_t type;
  ExtendedValue initial;
  Op op;
  ExtendedValue operand;
  ExtendedValue raw;
};

TEST_F(ElementNumber, CompoundOperations) {
  const CompoundRow rows[] = {
      {"Long 2e9 * 2 saturates", TypeCodeLong, 2e9L, Op::Multiply, 2, -2147483648.0L},
      {"Long 2e9 + 2e9 wraps", TypeCodeLong, 2e9L, Op::Add, 2e9L, 4e9L - 4294967296.0L},
      {"Integer 30000 * 2 saturates", TypeCodeInteger, 30000, Op::Multiply, 2, -32768},
      {"Integer 30000 + 30000 wraps", TypeCodeInteger, 30000, Op::Add, 30000, 60000 - 65536},
      {"Word 60000 * 2 wraps", TypeCodeWord, 60000, Op::Multiply, 2, 120000 - 65536},
      {"Byte 200 + 100 wraps", TypeCodeByte, 200, Op::Add, 100, 44},
      {"Byte 0 - 1 wraps", TypeCodeByte, 0, Op::Add, -1, 255},
      {"DWord 4e9 * 2 wraps", TypeCodeDWord, 4e9L, Op::Multiply, 2, 8e9L - 4294967296.0L},
      {"Quad 2^62 * 4 indefinite", TypeCodeQuad, 0x1p62L, Op::Multiply, 4, -0x1p63L},
      {"Long 7 / 2 rounds to even", TypeCodeLong, 7, Op::Divide, 2, 4},
      {"Long 5 / 2 rounds to even", TypeCodeLong, 5, Op::Divide, 2, 2},
      {"Long 7 / 0 indefinite", TypeCodeLong, 7, Op::Divide, 0, -2147483648.0L},
      {"Long 7 \\ 2", TypeCodeLong, 7, Op::IntDivide, 2, 3},
      {"Long 7 \\ 2.5 (2.5 rounds to 2)", TypeCodeLong, 7, Op::IntDivide, 2.5L, 3},
      {"Long 7 \\ -2", TypeCodeLong, 7, Op::IntDivide, -2, -3},
      {"Long -7 \\ 2", TypeCodeLong, -7, Op::IntDivide, 2, -3},
      {"Double -7.5 \\ 2 (-7.5 rounds to -8)", TypeCodeDouble, -7.5L, Op::IntDivide, 2, -4},
      {"Double 1 / 3", TypeCodeDouble, 1, Op::Divide, 3, static_cast<ExtendedValue>(1.0 / 3.0)},
      {"Extended 1 / 3", TypeCodeExtended, 1, Op::Divide, 3, 1.0L / 3.0L},
      {"Extended 2.5 \\ 1", TypeCodeExtended, 2.5L, Op::IntDivide, 1, 2},
      {"Currency operand rounded to 4 decimals", TypeCodeCurrency, 1.5L, Op::Multiply, 2.00005L, 3},
      {"Currency 10 / 3", TypeCodeCurrency, 10, Op::Divide, 3, 33333.0L / 10000.0L},
      {"Currency 7 \\ 2.00004", TypeCodeCurrency, 7, Op::IntDivide, 2.00004L, 3},
      {"Single operand rounded to 6 decimals", TypeCodeSingle, 2, Op::Multiply, 0.0000004L, 0},
      {"Single sum is not decimal-rounded", TypeCodeSingle, 1, Op::Add, 1e-7L,
       static_cast<ExtendedValue>(1.0f + 0x1p-23f)},
      {"Single product", TypeCodeSingle, 1.5L, Op::Multiply, 3, 4.5L},
  };
  for (const CompoundRow &row : rows) {
    SCOPED_TRACE(row.name);
    // The work is done on element 2 of two, so that a wrong offset would disturb element 1, which
    // is checked to be still 0.
    DataObject *o = Make(row.type, 2);
    ElementStoreNumberAt(o, row.initial, 2);
    switch (row.op) {
      case Op::Multiply: ElementMultiplyNumberAt(o, row.operand, 2); break;
      case Op::Divide: ElementDivideNumberAt(o, row.operand, 2); break;
      case Op::IntDivide: ElementIntDivideNumberAt(o, row.operand, 2); break;
      case Op::Add: ElementAddNumber(o, row.operand, 2); break;
    }
    EXPECT_EQ(ElementGetNumber(o, 2), row.raw);
    EXPECT_EQ(ElementGetNumber(o, 1), 0);
    // Ordinary division by zero raises no error: Long 7 / 0 just stores the type's minimum. Only
    // the integer division tested next sets the flag.
    EXPECT_EQ(AbortFlag, 0);
  }
}

// A divisor that rounds to 0 (after the decimal rounding of Single and
// Currency) is a division by zero: error 3, the element unchanged.
TEST_F(ElementNumber, IntegerDivisionByARoundedZero) {
  // Ties go to even, so 0.5 and -0.5 count as zero just like 0.4.
  struct Row { const char *name; uint8_t type; ExtendedValue operand; } rows[] = {
      {"Long by 0", TypeCodeLong, 0},          {"Long by 0.4", TypeCodeLong, 0.4L},
      {"Long by -0.5", TypeCodeLong, -0.5L},   {"Byte by 0.5", TypeCodeByte, 0.5L},
      {"Double by 0.3", TypeCodeDouble, 0.3L}, {"Extended by -0.2", TypeCodeExtended, -0.2L},
      {"Currency by 0.00004", TypeCodeCurrency, 0.00004L},
      {"Single by 0.0000004", TypeCodeSingle, 0.0000004L},
  };
  for (const auto &row : rows) {
    SCOPED_TRACE(row.name);
    DataObject *o = Make(row.type);
    ElementStoreNumberAt(o, 7, 1);
    ElementIntDivideNumberAt(o, row.operand, 1);
    EXPECT_EQ(AbortFlag, 1);
    EXPECT_EQ(LastErrorCode, 3);
    EXPECT_EQ(ElementGetNumber(o, 1), 7);
    // Cleared for each row, so that every row has to raise the error by itself.
    AbortFlag = 0;
    LastErrorCode = 0;
  }
  DataObject *o = Make(TypeCodeLong);
  ElementStoreNumberAt(o, 7, 1);
  ElementIntDivideNumberAt(o, 0.6L, 1);  // rounds to 1
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(ElementGetNumber(o, 1), 7);
}

// A scalar Single takes the fill value straight as a float, while an array rounds it to six
// decimals first, as an ordinary store does. The two results are different floats.
TEST_F(ElementNumber, FillRoundsOnlyArrays) {
  DataObject *scalar = Make(TypeCodeSingle);
  ElementFillNumber(scalar, 1.23456789L);
  EXPECT_EQ(ElementGetNumber(scalar, 1), static_cast<ExtendedValue>(1.23456789f));
  DataObject *pair = Make(TypeCodeSingle, 2);
  ElementFillNumber(pair, 1.23456789L);
  EXPECT_EQ(ElementGetNumber(pair, 1), static_cast<ExtendedValue>(1.234568f));
  EXPECT_EQ(ElementGetNumber(pair, 2), static_cast<ExtendedValue>(1.234568f));

  DataObject *currency = Make(TypeCodeCurrency);
  ElementFillNumber(currency, 0.00015L);
  EXPECT_EQ(StoredInteger(currency), 2);  // R64(1.5): no rounding to 4 decimals first (which gives 2 too)
  // 0.000149 scales to 1.49 and is held as 1.
  ElementFillNumber(currency, 0.000149L);
  EXPECT_EQ(StoredInteger(currency), 1);

  DataObject *longs = Make(TypeCodeLong, 5);
  // -3.5 is a tie and goes to the even -4, in each of the five elements.
  ElementFillNumber(longs, -3.5L);
  for (int i = 1; i <= 5; ++i) EXPECT_EQ(ElementGetNumber(longs, i), -4) << i;
}

// A swap must move exactly one element's width, ten bytes for Extended and one for Byte. The
// untouched middle element would show a copy that ran too far.
TEST_F(ElementNumber, SwapExchangesElementBytes) {
  DataObject *ext = Make(TypeCodeExtended, 3);
  ElementStoreNumberAt(ext, 1.0L / 3.0L, 1);
  ElementStoreNumberAt(ext, -5, 3);
  ElementSwapNumbers(ext, 1, 3);
  EXPECT_EQ(ElementGetNumber(ext, 1), -5);
  EXPECT_EQ(ElementGetNumber(ext, 3), 1.0L / 3.0L);
  EXPECT_EQ(ElementGetNumber(ext, 2), 0);
  DataObject *bytes = Make(TypeCodeByte, 2);
  ElementStoreNumberAt(bytes, 9, 2);
  ElementSwapNumbers(bytes, 1, 2);
  EXPECT_EQ(bytes->dataPtr[0], 9);
  EXPECT_EQ(bytes->dataPtr[1], 0);
}

// A by-reference parameter: the reference index of the first object names the
// element of the linked array, for reads, stores, increments and addresses.
TEST_F(ElementNumber, ReferenceIndexNamesTheLinkedElement) {
  DataObject *array = Make(TypeCodeLong, 5);
  DataObject *parameter = DataObjectCreateSimple(TypeCodeLong, 0, 0, 0);
  made.push_back(parameter);
  parameter->link = array;
  // With the link set, index 1 on the parameter means element 3 of the array, in every call that
  // does not take a linear index.
  parameter->refIndex = 3;
  ElementStoreNumberAt(array, 30, 3);
  EXPECT_EQ(ElementGetNumber(parameter, 1), 30);
  ExtendedValue value = 0;
  ElementLoadNumber(value, parameter, 1);
  EXPECT_EQ(value, 30);
  ElementStoreNumber(parameter, 31, 1);
  EXPECT_EQ(ElementGetNumber(array, 3), 31);
  ElementAddNumber(parameter, 1, 1);
  EXPECT_EQ(ElementGetNumber(array, 3), 32);
  EXPECT_EQ(ElementAddress(parameter, 1), ElementAddress(array, 3));
  EXPECT_EQ(ElementGetNumber(array, 1), 0);
  // The forms with a linear index take the caller's index.
  ElementStoreNumberAt(parameter, 10, 1);
  EXPECT_EQ(ElementGetNumber(array, 1), 10);
  // The link is still followed but refIndex is ignored, so the 3 passed here selects the element:
  // 32 * 3 = 96.
  ElementMultiplyNumberAt(parameter, 3, 3);
  EXPECT_EQ(ElementGetNumber(array, 3), 96);
  EXPECT_EQ(ElementGetNumber(parameter->link, 3), 96);
}

// The first subscript varies fastest. In a 3 by 4 grid, (2, 3) is linear index 2 + (3 - 1) * 3 =
// 8, so a single subscript of 8 reaches the same element.
TEST_F(ElementNumber, SubscriptsGoThroughTheLinearIndex) {
  DataObject *grid = DataObjectCreate(0, 0, TypeCodeInteger, 0, 3, 4, 0, 0);
  made.push_back(grid);
  ElementStoreNumber(grid, 77, 2, 3);
  EXPECT_EQ(ElementGetNumber(grid, 8), 77);
  EXPECT_EQ(ElementGetNumber(grid, 2, 3), 77);
  ElementAddNumber(grid, 1, 2, 3);
  EXPECT_EQ(ElementGetNumber(grid, 8), 78);
}

TEST_F(ElementNumber, Addresses) {
  DataObject *doubles = Make(TypeCodeDouble, 4);
  uint32_t data = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(doubles->dataPtr));
  // Elements count from 1, so the third double lies (3 - 1) * 8 = 16 bytes in.
  EXPECT_EQ(ElementAddress(doubles, 3), data + 16);
  EXPECT_EQ(ElementAddress(nullptr, 3), 0u);
  EXPECT_EQ(ElementStrPtr(nullptr, 1), 0u);

  DataObject *asciiz = Make(TypeCodeAsciiz, 2);
  ElementStoreString(asciiz, "abc", 1);
  DynString text;
  memcpy(&text, asciiz->dataPtr, 4);
  // For a dynamic Asciiz the address is that of the text, not of the slot holding its handle.
  EXPECT_EQ(ElementAddress(asciiz, 1), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text)));
  uint32_t empty = ElementAddress(asciiz, 2);
  // An unassigned Asciiz yields the address of a shared empty text instead of 0, so a reader finds
  // a terminator there.
  EXPECT_EQ(empty, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(EmptyZeroText)));
  EXPECT_EQ(*reinterpret_cast<const char *>(static_cast<uintptr_t>(empty)), 0);

  DataObject *strings = Make(TypeCodeString, 2);
  ElementStoreString(strings, "xyz", 2);
  memcpy(&text, strings->dataPtr + 4, 4);
  EXPECT_EQ(ElementStrPtr(strings, 2), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text)));
  EXPECT_EQ(ElementStrPtr(strings, 1), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(EmptyZeroText)));
  // For a dynamic String the two calls differ: ElementStrPtr gives the text, ElementAddress the
  // four-byte slot.
  EXPECT_EQ(ElementAddress(strings, 2), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(strings->dataPtr + 4)));

  DataObject *fixed = DataObjectCreate(0, 0, TypeCodeString, 6, 3, 0, 0, 0);
  made.push_back(fixed);
  uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fixed->dataPtr));
  // Fixed strings lie in the block itself, six bytes apiece here, so element 3 starts at (3 - 1) *
  // 6 = 12.
  EXPECT_EQ(ElementStrPtr(fixed, 3), base + 12);
  EXPECT_EQ(ElementStrPtr(fixed, 2, 1), base + 6);  // 2 + (1 - 1) * 3
}

TEST_F(ElementNumber, SetAtAndGetAt) {
  DataObject *owned = Make(TypeCodeLong);
  uint8_t *block = owned->dataPtr;
  // An object that owns its block refuses a new address and returns 0. Accepting it would lose the
  // only pointer to the block.
  EXPECT_EQ(DataObjectSetAt(owned, 0x1234), 0u);
  EXPECT_EQ(owned->dataPtr, block);
  EXPECT_EQ(DataObjectGetAt(owned), 0u);

  int32_t first[2] = {5, 6}, second[2] = {7, 8};
  auto address = [](void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); };
  // A first argument of 1 places the object over the caller's memory. These arrays are gone when
  // TearDown runs, so freeing the object must not touch the elements.
  DataObject *at = DataObjectCreate(1, address(first), TypeCodeLong, 0, 2, 0, 0, 0);
  made.push_back(at);
  EXPECT_EQ(DataObjectGetAt(at), address(first));
  // The return value is the address used before the change, which lets a caller put it back.
  EXPECT_EQ(DataObjectSetAt(at, address(second)), address(first));
  EXPECT_EQ(at->elementData, reinterpret_cast<uint8_t *>(second));
  EXPECT_EQ(ElementGetNumber(at, 2), 8);
  EXPECT_EQ(DataObjectSetAt(nullptr, 1), 0u);
  EXPECT_EQ(DataObjectGetAt(nullptr), 0u);
}

// Elements placed at an odd address are read and written byte-exactly.
TEST_F(ElementNumber, UnalignedElements) {
  // The alignment makes buffer + 1 certainly odd; without it the buffer itself might start at an
  // odd address and the test would prove nothing.
  alignas(8) uint8_t buffer[1 + 3 * 8] = {};
  DataObject *at = DataObjectCreate(1, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer + 1)),
                                    TypeCodeDouble, 0, 3, 0, 0, 0);
  made.push_back(at);
  ElementStoreNumberAt(at, 2.75L, 2);
  double stored;
  // Element 2 begins at 1 + 8 = 9. The value 2.75 is exact in binary, so equality is a fair check.
  memcpy(&stored, buffer + 9, 8);
  EXPECT_EQ(stored, 2.75);
  EXPECT_EQ(ElementGetNumber(at, 2), 2.75L);
}
