// Numeric element access: the conversions between ExtendedValue and each
// numeric storage form, which are part of the language (where a value rounds,
// wraps or saturates differs between stores, increments and compound operators),
// and the script-visible addresses of elements and of their texts.
#include "core/core.h"
#include "core/run_error.h"

#include <string.h>

// Moves numbers between script elements and ExtendedValue, the wide type in which the arithmetic
// is done. A call walks from the object it is given to the last one in its link chain, settles on
// a 1-based index, and converts through one load switch and one store switch keyed by that last
// object's type code. Stores also carry a StoreRule, which is how the same type can round or wrap
// differently for a plain store, an increment or a compound operator. Numeric calls on a null
// object or a non-numeric type code end quietly, and callers must supply an index that is in
// range.
const char EmptyZeroText[2] = {0, 0};

// A value at least half an ulp above the largest finite value overflows (the
// tie goes to the even neighbour, which is the next power of two): infinity
// explicitly, since converting an out-of-range value is undefined in C++.
float ToSingle(ExtendedValue x) {
  // The largest finite float is 2^128 - 2^104 and half its ulp is 2^103, so the limit is their
  // sum. A NaN fails both comparisons and reaches the cast unchanged.
  const ExtendedValue limit = 0x1p128L - 0x1p103L;
  if (x >= limit) return __builtin_huge_valf();
  if (x <= -limit) return -__builtin_huge_valf();
  // Volatile forces a real store in the narrow format; otherwise the value could stay in a wider
  // register with its extra bits.
  volatile float stored = static_cast<float>(x);
  return stored;
}

double ToDouble(ExtendedValue x) {
  // Same construction for double: 2^1024 - 2^971 plus half an ulp, 2^970. The limit itself exists
  // only in a type wider than double.
  const ExtendedValue limit = 0x1p1024L - 0x1p970L;
  if (x >= limit) return __builtin_huge_val();
  if (x <= -limit) return -__builtin_huge_val();
  volatile double stored = static_cast<double>(x);
  return stored;
}

// Copies through memcpy because an element may lie at an unaligned address, where a direct typed
// read would be undefined.
template <typename T> static T LoadAs(const uint8_t *p) {
  T value;
  memcpy(&value, p, sizeof value);
  return value;
}

template <typename T> static void SaveAs(uint8_t *p, T value) { memcpy(p, &value, sizeof value); }

// The caller must have ruled out null. The last object holds the type code, data pointers and
// count that the rest of the code works on.
static DataObject *LastOf(DataObject *object) {
  while (object->link) object = object->link;
  return object;
}

// The reference index of the first object names the element a by-reference
// parameter stands for, whatever index the caller passed.
static int32_t IndexWithReference(const DataObject *first, const DataObject *last, int32_t i1, int32_t i2,
                                  int32_t i3, int32_t i4) {
  if (first->refIndex) return first->refIndex;
  // A zero second subscript means one subscript was given, and i1 is then already the linear
  // index.
  return i2 == 0 ? i1 : ArrayLinearIndex(last, i1, i2, i3, i4);
}

static int32_t IndexPlain(const DataObject *last, int32_t i1, int32_t i2, int32_t i3, int32_t i4) {
  return i2 == 0 ? i1 : ArrayLinearIndex(last, i1, i2, i3, i4);
}

// Numeric elements are laid out by the size of their type code.
static uint8_t *NumberAt(const DataObject *last, int32_t index) {
  // With 4-byte elements, index 3 lies 8 bytes in. The stride comes from the type code here,
  // whereas ElementAddress uses elementSize.
  return last->elementData + (static_cast<uint32_t>(index) - 1u) * TypeCodeSize(last->typeCode);
}

// Keeps the low 32 bits, so a result can be turned back into a pointer only where addresses fit in
// 32 bits.
static uint32_t AddressOf(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// On false, out is left untouched; callers rely on the result before using it.
bool NumberLoadTyped(const uint8_t *p, uint8_t typeCode, ExtendedValue &out) {
  switch (typeCode) {
    case TypeCodeByte: out = *p; return true;
    case TypeCodeInteger: out = LoadAs<int16_t>(p); return true;
    case TypeCodeWord: out = LoadAs<uint16_t>(p); return true;
    case TypeCodeDWord: out = LoadAs<uint32_t>(p); return true;
    case TypeCodeLong: out = LoadAs<int32_t>(p); return true;
    case TypeCodeQuad: out = LoadAs<int64_t>(p); return true;
    case TypeCodeSingle: out = LoadAs<float>(p); return true;
    case TypeCodeDouble: out = LoadAs<double>(p); return true;
    // Currency is a 64-bit count of ten-thousandths: a stored 12345 reads as 1.2345.
    case TypeCodeCurrency: out = static_cast<ExtendedValue>(LoadAs<int64_t>(p)) / 10000.0L; return true;
    case TypeCodeExtended: out = LoadExtended(p); return true;
    default: return false;
  }
}

// The element's exact value; false for a type code that holds no number.
static bool ReadRaw(const DataObject *last, int32_t index, ExtendedValue &out) {
  return NumberLoadTyped(NumberAt(last, index), last->typeCode, out);
}

void NumberStoreTyped(uint8_t *p, uint8_t typeCode, ExtendedValue v, StoreRule rule) {
  const uint8_t bits = static_cast<uint8_t>(rule);
  switch (typeCode) {
    // Out-of-range whole numbers wrap to the low 8 bits: 300 is stored as 44 and -1 as 255.
    case TypeCodeByte: *p = static_cast<uint8_t>(RoundToInt64(v)); break;
    case TypeCodeInteger:
      // Without the flag the low 16 bits are kept, so 40000 becomes -25536; with it, RoundToInt16
      // decides what an out-of-range value gives.
      SaveAs<int16_t>(p, bits & StoreIntegerIndefinite ? RoundToInt16(v) : static_cast<int16_t>(RoundToInt64(v)));
      break;
    case TypeCodeWord: SaveAs<uint16_t>(p, static_cast<uint16_t>(RoundToInt64(v))); break;
    case TypeCodeDWord: SaveAs<uint32_t>(p, static_cast<uint32_t>(RoundToInt64(v))); break;
    case TypeCodeLong:
      SaveAs<int32_t>(p, bits & StoreLongIndefinite ? RoundToInt32(v) : static_cast<int32_t>(RoundToInt64(v)));
      break;
    case TypeCodeQuad: SaveAs<int64_t>(p, RoundToInt64(v)); break;
    case TypeCodeSingle: StoreSingle(p, bits & StoreRoundsDecimals ? RoundTo6Decimals(v) : v); break;
    case TypeCodeDouble: StoreDouble(p, v); break;
    case TypeCodeCurrency:
      // Decimal rounding must come before scaling, since it counts places of the unscaled value.
      // 1.5 is stored as 15000.
      SaveAs<int64_t>(p, RoundToInt64((bits & StoreRoundsDecimals ? RoundTo4Decimals(v) : v) * 10000.0L));
      break;
    case TypeCodeExtended: StoreExtended(p, v); break;
    default: break;
  }
}

static void WriteNumber(DataObject *last, int32_t index, ExtendedValue v, StoreRule rule) {
  NumberStoreTyped(NumberAt(last, index), last->typeCode, v, rule);
}

void ElementStoreNumber(DataObject *object, const ExtendedValue &value, int32_t i1, int32_t i2, int32_t i3,
                        int32_t i4) {
  if (!object) return;
  DataObject *last = LastOf(object);
  WriteNumber(last, IndexWithReference(object, last, i1, i2, i3, i4), value, StoreRule::Plain);
}

// Takes the index as given: unlike ElementStoreNumber, it does not consult the reference index.
void ElementStoreNumberAt(DataObject *object, const ExtendedValue &value, int32_t index) {
  if (!object) return;
  WriteNumber(LastOf(object), index, value, StoreRule::Plain);
}

enum class Compound { Multiply, Divide, IntDivide };

// Reads the element, combines it with the operand in full width and writes it back under the
// Saturating rule. The operand is a copy, so rounding it leaves the caller's value alone.
static void ApplyCompound(DataObject *object, ExtendedValue v, int32_t index, Compound op) {
  if (!object) return;
  DataObject *last = LastOf(object);
  ExtendedValue e;
  if (!ReadRaw(last, index, e)) return;
  if (last->typeCode == TypeCodeSingle) v = RoundTo6Decimals(v);
  else if (last->typeCode == TypeCodeCurrency) v = RoundTo4Decimals(v);
  ExtendedValue result;
  switch (op) {
    case Compound::Multiply: result = e * v; break;
    case Compound::Divide: result = e / v; break;
    case Compound::IntDivide: {
      // Both operands become whole numbers before dividing, and the quotient is cut toward zero:
      // 7.5 by 2.5 is 8 / 2 = 4, not 3, and -7 by 2 gives -3.
      ExtendedValue divisor = RoundHalfEven(v);
      if (divisor == 0) {  // also for divisors such as 0.4 that only round to 0
        // Returning before the write leaves the element with its old value.
        RaiseRunTimeError(ErrDivisionByZero, "");
        return;
      }
      result = truncl(RoundHalfEven(e) / divisor);
      break;
    }
  }
  WriteNumber(last, index, result, StoreRule::Saturating);
}

void ElementMultiplyNumberAt(DataObject *object, const ExtendedValue &value, int32_t index) {
  ApplyCompound(object, value, index, Compound::Multiply);
}

void ElementDivideNumberAt(DataObject *object, const ExtendedValue &value, int32_t index) {
  ApplyCompound(object, value, index, Compound::Divide);
}

void ElementIntDivideNumberAt(DataObject *object, const ExtendedValue &value, int32_t index) {
  ApplyCompound(object, value, index, Compound::IntDivide);
}

void ElementAddNumber(DataObject *object, const ExtendedValue &value, int32_t i1, int32_t i2, int32_t i3,
                      int32_t i4) {
  if (!object) return;
  DataObject *last = LastOf(object);
  int32_t index = IndexWithReference(object, last, i1, i2, i3, i4);
  ExtendedValue e;
  // The addend gets no decimal rounding first, unlike the operand of a compound operator.
  if (ReadRaw(last, index, e)) WriteNumber(last, index, e + value, StoreRule::Exact);
}

ExtendedValue ElementGetNumber(DataObject *object, int32_t i1, int32_t i2, int32_t i3, int32_t i4) {
  if (!object) return 0;
  DataObject *last = LastOf(object);
  ExtendedValue value;
  return ReadRaw(last, IndexWithReference(object, last, i1, i2, i3, i4), value) ? value : 0;
}

// Leaves result unchanged when there is nothing to read, where ElementGetNumber returns 0. It also
// rounds Single and Currency: a Single nearest to 0.1 holds about 0.10000000149 and loads as 0.1.
void ElementLoadNumber(ExtendedValue &result, DataObject *object, int32_t i1, int32_t i2, int32_t i3, int32_t i4) {
  if (!object) return;
  DataObject *last = LastOf(object);
  ExtendedValue value;
  if (!ReadRaw(last, IndexWithReference(object, last, i1, i2, i3, i4), value)) return;
  if (last->typeCode == TypeCodeSingle) value = RoundTo6Decimals(value);
  else if (last->typeCode == TypeCodeCurrency) value = RoundTo4Decimals(value);
  result = value;
}

ExtendedValue ScalarGetNumber(DataObject *object) {
  if (!object) return 0;
  ExtendedValue value;
  return ReadRaw(LastOf(object), 1, value) ? value : 0;
}

// Reads element 1 exactly, without the decimal rounding of ElementLoadNumber.
void ScalarLoadNumber(DataObject *object, ExtendedValue &result) {
  if (!object) return;
  ExtendedValue value;
  if (ReadRaw(LastOf(object), 1, value)) result = value;
}

// A single element takes the value without the decimal rounding of a store.
void ElementFillNumber(DataObject *object, const ExtendedValue &value) {
  if (!object) return;
  DataObject *last = LastOf(object);
  if (last->count == 1) {
    WriteNumber(last, 1, value, StoreRule::Exact);
    return;
  }
  // The 64-bit counter can step past a count of 2147483647 without overflowing.
  for (int64_t i = 1; i <= last->count; ++i) WriteNumber(last, static_cast<int32_t>(i), value, StoreRule::Plain);
}

// Exchanges raw bytes with no conversion, so nothing is rounded and each bit pattern survives.
void ElementSwapNumbers(DataObject *object, int32_t index1, int32_t index2) {
  if (!object) return;
  DataObject *last = LastOf(object);
  // The range test depends on the numeric type codes being contiguous, and no type in it may
  // exceed the 10 bytes of held.
  if (last->typeCode < TypeCodeByte || last->typeCode > TypeCodeExtended) return;
  uint8_t *a = NumberAt(last, index1), *b = NumberAt(last, index2);
  uint8_t held[10];
  uint32_t size = TypeCodeSize(last->typeCode);
  memcpy(held, a, size);
  // Equal indexes make a and b the same block, which memcpy does not allow.
  memmove(a, b, size);
  memcpy(b, held, size);
}

static uint32_t HandleTextAddress(const uint8_t *handleSlot) {
  DynString text = LoadAs<DynString>(handleSlot);
  // A null handle has no text to point at, so the script gets the address of a zero byte instead.
  return AddressOf(text ? text : EmptyZeroText);
}

// A dynamic Asciiz placed at an address gives its element's own address: the
// script's data is the handle there, not a text of ours.
uint32_t ElementAddress(DataObject *object, int32_t i1, int32_t i2, int32_t i3, int32_t i4) {
  if (!object) return 0;
  DataObject *last = LastOf(object);
  int32_t index = IndexWithReference(object, last, i1, i2, i3, i4);
  const uint8_t *element =
      last->dataPtr + (static_cast<uint32_t>(index) - 1u) * static_cast<uint32_t>(last->elementSize);
  if (last->typeCode == TypeCodeAsciiz && !last->fixedSize && !last->isAt) return HandleTextAddress(element);
  return AddressOf(element);
}

// Uses the subscripts alone, ignoring any reference index, and looks at fixedSize rather than the
// type code.
uint32_t ElementStrPtr(DataObject *object, int32_t i1, int32_t i2, int32_t i3, int32_t i4) {
  if (!object) return 0;
  DataObject *last = LastOf(object);
  uint32_t offset = static_cast<uint32_t>(IndexPlain(last, i1, i2, i3, i4)) - 1u;
  if (last->fixedSize) return AddressOf(last->dataPtr + offset * static_cast<uint32_t>(last->elementSize));
  // Dynamic elements are 4-byte handle slots, so index 3 reads the handle 8 bytes in.
  return HandleTextAddress(last->dataPtr + offset * 4u);
}

uint32_t DataObjectSetAt(DataObject *object, uint32_t address) {
  if (!object) return 0;
  DataObject *last = LastOf(object);
  // Only an object placed at an address can be moved; for others the call changes nothing and
  // returns 0.
  if (!last->isAt) return 0;
  uint32_t previous = AddressOf(last->dataPtr);
  DataObjectStampBump();
  last->dataPtr = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(address));
  // Both pointers must move together: numeric access goes through elementData, address calls
  // through dataPtr.
  last->elementData = last->dataPtr;
  return previous;
}

uint32_t DataObjectGetAt(DataObject *object) {
  if (!object) return 0;
  DataObject *last = LastOf(object);
  return last->isAt ? AddressOf(last->dataPtr) : 0;
}
