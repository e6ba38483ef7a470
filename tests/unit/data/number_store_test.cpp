// Every way a number is stored by its type code, side by side: the element
// stores' plain (assignment), exact (increment, by-reference copy back) and
// saturating (compound operators, typed Variants) rules, an item of a
// user-defined type instance, and a module's store at a raw address. The
// columns differ in where an Integer or a Long keeps the low bits of the
// 64-bit rounding or takes the integer-indefinite value, and in whether a
// Single or a Currency is rounded to 6 or 4 decimals first; everything else
// they share, so each row names all five results.
#include "../engine/engine_fixture.h"

#include "data/data.h"

#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <string>

namespace {

constexpr const char *Script =
    "Type Rec\r\n b As Byte\r\n i As Integer\r\n w As Word\r\n d As DWord\r\n l As Long\r\n q As Quad\r\n"
    " f As Single\r\n g As Double\r\n c As Currency\r\n e As Ext\r\nEnd Type\r\n"
    "Dim r As Rec\r\n";

const ExtendedValue Nan = __builtin_nanl("");
const ExtendedValue Inf = __builtin_infl();
// A Currency holds a count of ten-thousandths; the table names the count.
constexpr ExtendedValue Int64Min = -0x1p63L;
constexpr ExtendedValue Int32Min = -0x1p31L;

// The stored bytes as the value they mean, without any conversion.
ExtendedValue Stored(uint8_t type, const uint8_t *at) {
  switch (type) {
    case TypeCodeByte: return at[0];
    case TypeCodeInteger: { int16_t v; memcpy(&v, at, 2); return v; }
    case TypeCodeWord: { uint16_t v; memcpy(&v, at, 2); return v; }
    case TypeCodeDWord: { uint32_t v; memcpy(&v, at, 4); return v; }
    case TypeCodeLong: { int32_t v; memcpy(&v, at, 4); return v; }
    case TypeCodeQuad:
    case TypeCodeCurrency: { int64_t v; memcpy(&v, at, 8); return static_cast<ExtendedValue>(v); }
    case TypeCodeSingle: { float v; memcpy(&v, at, 4); return v; }
    case TypeCodeDouble: { double v; memcpy(&v, at, 8); return v; }
    case TypeCodeExtended: { ExtendedValue v = 0; memcpy(&v, at, 10); return v; }
    default: return -1;
  }
}

// Equal to the bit for what a table can name: NaN is NaN, a zero keeps its sign.
bool Same(ExtendedValue a, ExtendedValue b) {
  if (isnan(a) || isnan(b)) return isnan(a) && isnan(b);
  return a == b && signbit(a) == signbit(b);
}

enum Column { Plain, Exact, Saturating, Field, Address, Columns };
const char *const ColumnNames[Columns] = {"plain", "exact", "saturating", "UDT item", "raw address"};

struct Row {
  uint8_t type;
  ExtendedValue value;
  ExtendedValue stored[Columns];
};

// Where the columns agree the row repeats the one result.
#define ALL(x) {x, x, x, x, x}

const Row Rows[] = {
    // Byte: the low 8 bits of the rounding everywhere.
    {TypeCodeByte, 254.5L, ALL(254)},
    {TypeCodeByte, 255.5L, ALL(0)},
    {TypeCodeByte, -1, ALL(255)},
    {TypeCodeByte, 300, ALL(44)},
    {TypeCodeByte, -0.5L, ALL(0)},
    {TypeCodeByte, Nan, ALL(0)},
    {TypeCodeByte, Inf, ALL(0)},
    // Integer wraps for plain, exact and the raw address; the saturating rule
    // and UDT items give the indefinite value out of range.
    {TypeCodeInteger, 32767, ALL(32767)},
    {TypeCodeInteger, 32767.5L, ALL(-32768)},
    {TypeCodeInteger, -32768.5L, ALL(-32768)},
    {TypeCodeInteger, -2.5L, ALL(-2)},
    {TypeCodeInteger, 32769, {-32767, -32767, -32768, -32768, -32767}},
    {TypeCodeInteger, -32769, {32767, 32767, -32768, -32768, 32767}},
    {TypeCodeInteger, 65535, {-1, -1, -32768, -32768, -1}},
    {TypeCodeInteger, Nan, {0, 0, -32768, -32768, 0}},
    {TypeCodeInteger, -Inf, {0, 0, -32768, -32768, 0}},
    // Word and DWord: the low bits everywhere, negatives included.
    {TypeCodeWord, 65534.5L, ALL(65534)},
    {TypeCodeWord, 65535.5L, ALL(0)},
    {TypeCodeWord, -1, ALL(65535)},
    {TypeCodeWord, 70000, ALL(4464)},
    {TypeCodeWord, Nan, ALL(0)},
    {TypeCodeDWord, 4294967295.0L, ALL(4294967295.0L)},
    {TypeCodeDWord, 4294967295.5L, ALL(0)},
    {TypeCodeDWord, -1, ALL(4294967295.0L)},
    {TypeCodeDWord, -2.5L, ALL(4294967294.0L)},
    {TypeCodeDWord, 1e20L, ALL(0)},
    {TypeCodeDWord, Nan, ALL(0)},
    // Long wraps only for plain and exact; the raw address takes the
    // indefinite value as the saturating rule and UDT items do.
    {TypeCodeLong, 2147483647, ALL(2147483647)},
    {TypeCodeLong, 2147483648.5L, ALL(Int32Min)},
    {TypeCodeLong, 1.5L, ALL(2)},
    {TypeCodeLong, 0.5L, ALL(0)},
    {TypeCodeLong, 2147483649.0L, {-2147483647, -2147483647, Int32Min, Int32Min, Int32Min}},
    {TypeCodeLong, -2147483649.0L, {2147483647, 2147483647, Int32Min, Int32Min, Int32Min}},
    {TypeCodeLong, 4294967295.0L, {-1, -1, Int32Min, Int32Min, Int32Min}},
    {TypeCodeLong, Nan, {0, 0, Int32Min, Int32Min, Int32Min}},
    {TypeCodeLong, Inf, {0, 0, Int32Min, Int32Min, Int32Min}},
    // Quad: the 64-bit rounding, indefinite out of range.
    {TypeCodeQuad, 0x1p63L - 1, ALL(0x1p63L - 1)},
    {TypeCodeQuad, 0x1p63L, ALL(Int64Min)},
    {TypeCodeQuad, -0x1p63L, ALL(Int64Min)},
    {TypeCodeQuad, 1e19L, ALL(Int64Min)},
    {TypeCodeQuad, 2.5L, ALL(2)},
    {TypeCodeQuad, -3.5L, ALL(-4)},
    {TypeCodeQuad, Nan, ALL(Int64Min)},
    {TypeCodeQuad, -Inf, ALL(Int64Min)},
    // Single: plain, UDT items and the raw address round to 6 decimals first.
    {TypeCodeSingle, 1.0000004L, {1, 1 + 3 * 0x1p-23L, 1 + 3 * 0x1p-23L, 1, 1}},
    {TypeCodeSingle, 2.5e-7L, {0, 2.5e-7f, 2.5e-7f, 0, 0}},
    {TypeCodeSingle, 1 + 0x1p-23L + 0x1p-24L, {1, 1 + 0x1p-22L, 1 + 0x1p-22L, 1, 1}},
    {TypeCodeSingle, FLT_MAX, ALL(FLT_MAX)},
    // Half an ulp above the largest float: the tie goes to the even neighbour,
    // the next power of two, which overflows.
    {TypeCodeSingle, 0x1p128L - 0x1p103L, ALL(Inf)},
    {TypeCodeSingle, 0x1p128L - 0x1p103L - 0x1p90L, ALL(FLT_MAX)},
    {TypeCodeSingle, 1e39L, ALL(Inf)},
    {TypeCodeSingle, -1e39L, ALL(-Inf)},
    {TypeCodeSingle, -0.0L, ALL(-0.0L)},
    {TypeCodeSingle, Nan, ALL(Nan)},
    {TypeCodeSingle, -Inf, ALL(-Inf)},
    // Double: the nearest double everywhere, ties to even.
    {TypeCodeDouble, 1 + 0x1p-52L + 0x1p-53L, ALL(1 + 0x1p-51L)},
    {TypeCodeDouble, 1 + 0x1p-60L, ALL(1)},
    {TypeCodeDouble, DBL_MAX, ALL(DBL_MAX)},
    {TypeCodeDouble, 0x1p1024L - 0x1p970L, ALL(Inf)},
    {TypeCodeDouble, -1e309L, ALL(-Inf)},
    {TypeCodeDouble, Nan, ALL(Nan)},
    // Currency: ten-thousandths, indefinite out of range.
    {TypeCodeCurrency, 1.23456L, ALL(12346)},
    {TypeCodeCurrency, -1.00004L, ALL(-10000)},
    {TypeCodeCurrency, 0.00015L, ALL(2)},
    {TypeCodeCurrency, 922337203685477.0L, ALL(9223372036854770000.0L)},
    {TypeCodeCurrency, 1e15L, ALL(Int64Min)},
    {TypeCodeCurrency, Nan, ALL(Int64Min)},
    {TypeCodeCurrency, -Inf, ALL(Int64Min)},
    // Extended: the value itself.
    {TypeCodeExtended, 1 + 0x1p-63L, ALL(1 + 0x1p-63L)},
    {TypeCodeExtended, -0.0L, ALL(-0.0L)},
    {TypeCodeExtended, -Inf, ALL(-Inf)},
    {TypeCodeExtended, Nan, ALL(Nan)},
};

#undef ALL

class NumberStore : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ASSERT_EQ(RunScriptText(Script), 0);
    ASSERT_EQ(AbortFlag, 0);
    r = VariableFind("R");
    ASSERT_TRUE(r && r->udt);
  }

  // What the caller of a column writes for the row.
  ExtendedValue StoreBy(Column column, const Row &row) {
    uint8_t bytes[16];
    memset(bytes, 0xA5, sizeof bytes);
    switch (column) {
      case Plain: NumberStoreTyped(bytes, row.type, row.value, StoreRule::Plain); break;
      case Exact: NumberStoreTyped(bytes, row.type, row.value, StoreRule::Exact); break;
      case Saturating: NumberStoreTyped(bytes, row.type, row.value, StoreRule::Saturating); break;
      case Field: {
        static const char *const names[] = {"", "B", "I", "W", "D", "L", "Q", "F", "G", "C", "E"};
        VariableRecord *element = UdtElementLookup(r->udt->elementDictionary, names[row.type]);
        EXPECT_EQ(UdtElementChangeNumeric(r, 1, element, 1, row.value, nullptr), 0);
        return Stored(row.type, r->dataObject->elementData + element->bytePosition - 1);
      }
      case Address:
        Quorvelin_ChangeVariableNumberDirect(row.type, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bytes)),
                                             row.value);
        break;
      default: break;
    }
    return Stored(row.type, bytes);
  }

  VariableRecord *r = nullptr;
};

TEST_F(NumberStore, EachCallerKeepsItsRuleAtTheEdgesOfEveryType) {
  for (const Row &row : Rows) {
    for (int column = 0; column < Columns; ++column) {
      const ExtendedValue stored = StoreBy(static_cast<Column>(column), row);
      EXPECT_TRUE(Same(stored, row.stored[column]))
          << ColumnNames[column] << ": type " << int(row.type) << " value " << static_cast<double>(row.value)
          << " stored " << static_cast<double>(stored) << ", not " << static_cast<double>(row.stored[column]);
    }
  }
  EXPECT_EQ(AbortFlag, 0);
}

// The element stores are the plain column, and they write only the element.
TEST_F(NumberStore, AnElementAssignmentIsThePlainRule) {
  for (const Row &row : Rows) {
    DataObject *object = DataObjectCreate(0, 0, row.type, 0, 3, 0, 0, 0);
    ASSERT_NE(object, nullptr);
    ElementStoreNumberAt(object, row.value, 2);
    const uint32_t size = TypeCodeSize(row.type);
    EXPECT_TRUE(Same(Stored(row.type, object->elementData + size), row.stored[Plain]))
        << "type " << int(row.type) << " value " << static_cast<double>(row.value);
    EXPECT_EQ(Stored(row.type, object->elementData), 0) << "the element before stays";
    EXPECT_EQ(Stored(row.type, object->elementData + 2 * size), 0) << "the element after stays";
    DataObjectFree(object);
  }
}

// += and -= store the sum by the saturating rule after rounding the value to
// the decimals of a Single or a Currency.
TEST(NumberStoreCompound, AddAndSubtractStoreWithTheSaturatingRule) {
  const struct {
    const char *type, *statement;
    ExtendedValue stored;
  } rows[] = {
      {"Byte", "+= 300", 44},           {"Word", "+= -1", 65535},
      {"DWord", "-= 1", 4294967295.0L}, {"Integer", "+= 32769", -32768},
      {"Integer", "-= 32769", -32768},  {"Integer", "+= 65535", -32768},
      {"Integer", "+= -2.5", -2},       {"Long", "+= 2147483649", Int32Min},
      {"Long", "-= 2147483649", Int32Min}, {"Long", "+= 4294967295", Int32Min},
      {"Long", "+= 1.5", 2},            {"Quad", "+= 10000000000000000000", Int64Min},
      {"Single", "+= 1.0000004", 1},    {"Single", "+= 0.00000025", 0},
      {"Currency", "+= 1.23456", 12346}, {"Currency", "-= 1000000000000000", Int64Min},
  };
  PlatformMessageQueueClear();
  DynString name = DynStrFromView("test");
  ASSERT_EQ(Quorvelin_Init(0, 0x1000, name), 0);
  DynStrFree(name);
  std::string script;
  for (size_t k = 0; k < sizeof rows / sizeof rows[0]; ++k)
    script += "Dim v" + std::to_string(k) + " As " + rows[k].type + "\r\nv" + std::to_string(k) + " " +
              rows[k].statement + "\r\n";
  LastErrorCode = 0;
  EXPECT_EQ(RunScriptText(script), 0);
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_EQ(AbortFlag, 0);
  for (size_t k = 0; k < sizeof rows / sizeof rows[0]; ++k) {
    VariableRecord *v = VariableFind("V" + std::to_string(k));
    ASSERT_TRUE(v && v->dataObject) << k;
    const ExtendedValue stored = Stored(v->typeCode, v->dataObject->elementData);
    EXPECT_TRUE(Same(stored, rows[k].stored)) << rows[k].type << " " << rows[k].statement << ": stored "
                                              << static_cast<double>(stored);
  }
  Quorvelin_Release(0);
  PlatformMessageQueueClear();
}

}  // namespace
