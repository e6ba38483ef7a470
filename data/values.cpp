// Reading and writing a variable's value by record, for the evaluator, the
// statements and the module interface: the element is chosen here (subscripts
// from the token stream for the readers), the data object does the storing.
#include "data/data.h"

#include "core/run_error.h"
#include "engine/tokens.h"
#include "eval/eval.h"
#include "lib/text/text.h"

#include <math.h>
#include <string.h>

// Turns a variable record plus an element index into a load from or a store to the record's data
// object. Readers that work at the cursor get the index from ChooseElement, which reads the
// subscripts from the token stream, so such a reader must run once per reference; the writers take
// the index from their caller. Both sides pass through ElementTarget and ElementExists before they
// touch storage. Variants follow the same path up to a view of the element's bytes, whose type tag
// then decides how they become a number or text.
enum : int32_t { ErrorNotDimensioned = 70 };
// The low values name one type each; the four from 0x1000 up are flag bits added to a type.
// 0x4003, for example, is VtByref with VtI4: the variant holds the address of a 32-bit integer
// instead of the integer.
enum : uint16_t {
  VtEmpty = 0, VtNull = 1, VtI2 = 2, VtI4 = 3, VtR4 = 4, VtR8 = 5, VtCy = 6, VtDate = 7, VtBstr = 8,
  VtDispatch = 9, VtError = 10, VtBool = 11, VtVariant = 12, VtUnknown = 13, VtDecimal = 14, VtI1 = 16,
  VtUi1 = 17, VtUi2 = 18, VtUi4 = 19, VtI8 = 20, VtUi8 = 21, VtInt = 22, VtUint = 23, VtHresult = 25,
  VtPtr = 26, VtLpstr = 30, VtLpwstr = 31, VtFiletime = 64,
  VtVector = 0x1000, VtArray = 0x2000, VtByref = 0x4000, VtReserved = 0x8000
};

// An index that names no element stores nothing: the writers' callers pass
// indexes they have not always tested.
static DataObject *WritableTarget(DataObject *object, int32_t &index) {
  // The index goes by reference through both calls, so the test here and the caller's store use
  // whatever ElementTarget leaves in it, together with the object it returned. Pairing the
  // returned object with the earlier index could address another element.
  DataObject *last = ElementTarget(object, index);
  if (!ElementExists(last, index)) return nullptr;
  return last;
}

static void StoreNumber(DataObject *object, const ExtendedValue &number, int32_t index) {
  if (DataObject *last = WritableTarget(object, index)) ElementStoreNumberAt(last, number, index);
}

static void StoreString(DataObject *object, std::string_view text, int32_t index) {
  if (DataObject *last = WritableTarget(object, index)) ElementStoreString(last, text, index);
}

static VariableRecord *FollowLinks(VariableRecord *record) {
  // The hop limit ends the walk if links ever form a ring. A null record passes straight through,
  // so a failed lookup can be handed in untested.
  for (int hops = 0; record && record->link && hops < 4096; ++hops) record = record->link;
  return record;
}

void VariableChangeByName(const DynString &name, const int32_t &mainType, const DynString &text,
                          const ExtendedValue &number, VariableRecord *record, int32_t level, int32_t index) {
  // The name and level matter only when the caller has no record. Level 0 stands for the current
  // level; if the name is not found there, the dictionary of frame 1 is tried.
  if (!record) {
    if (level == 0) level = StackLevel;
    std::string_view key = DynStrView(name);
    HashTable *table = StackLevelVariables(level);
    record = table ? FollowLinks(static_cast<VariableRecord *>(HashFind(table, key, 0))) : nullptr;
    if (!record && StackFrames && StackFramesUpper >= 1)
      record = FollowLinks(static_cast<VariableRecord *>(HashFind(StackFrames[1].variableDictionary, key, 0)));
    // An unknown name or a constant found by this lookup ends the call quietly, with nothing
    // stored and no error raised.
    if (!record || record->isConst) return;
  }
  // Callers may pass 0 for a scalar or for the first element; elements count from 1.
  if (index < 1) index = 1;
  // The caller's mainType picks the store, not the record's own. Any other kind stores nothing.
  if (mainType == MainTypeNumber) StoreNumber(record->dataObject, number, index);
  else if (mainType == MainTypeString) StoreString(record->dataObject, DynStrView(text), index);
}

// The caller supplies both a text and a number, and the record's main type picks the one that is
// stored. TokenVariable is set before the null test, so a null record also clears the current
// variable.
void VariableSetValue(std::string_view text, const ExtendedValue &number, VariableRecord *record, int32_t index) {
  TokenVariable = record;
  if (!record) return;
  if (record->mainType == MainTypeNumber) StoreNumber(record->dataObject, number, index);
  else if (record->mainType == MainTypeString) StoreString(record->dataObject, text, index);
}

// Unlike VariableSetValue, this stores a number without looking at the record's main type, so the
// caller must already know the kind. The index is not raised to 1 here.
void VariableSetElementNumber(const ExtendedValue &number, VariableRecord *record, const int32_t &index) {
  TokenVariable = record;
  if (record) StoreNumber(record->dataObject, number, index);
}

void VariableSetElementString(std::string_view text, VariableRecord *record, const int32_t &index) {
  TokenVariable = record;
  if (record) StoreString(record->dataObject, text, index);
}

// The element of the current token's array, or 0 after an error (70 for an
// array without sizes, or the subscript errors).
static int32_t ChooseElement(VariableRecord *record, int32_t parensOptional) {
  // A scalar has no subscripts, so nothing is read from the token stream and the cursor stays
  // where it was.
  if (!record->isArray) return 1;
  if (!record->dimensioned) {
    RaiseRunTimeError(ErrorNotDimensioned, "");
    return 0;
  }
  // Evaluating subscripts can run other expressions and fail, so AbortFlag is tested before the
  // index is believed. Since 0 is this function's error result, an index of 0 without an error
  // becomes 1.
  int32_t index = ElementIndexInStatement(record, parensOptional, 0);
  if (AbortFlag) return 0;
  return index == 0 ? 1 : index;
}

// A null data object or a missing element gives a null string. The index is this function's own
// copy, so changes made by ElementTarget do not reach the caller.
static DynString TextOfElement(DataObject *object, int32_t index) {
  DataObject *last = ElementTarget(object, index);
  if (!ElementExists(last, index)) return nullptr;
  return ElementLoadString(last, index);
}

DynString VariableGetString() {
  // The record is kept in a local because evaluating the subscripts reads further tokens, which
  // can replace TokenVariable.
  VariableRecord *record = TokenVariable;
  if (!record) return nullptr;
  int32_t index = ChooseElement(record, 0);
  if (!index) return nullptr;
  return TextOfElement(record->dataObject, index);
}

// Same choice of element as VariableGetString, but the result is only a view. It owns no
// characters, so use it before anything can change or release the element.
std::string_view VariableViewString() {
  VariableRecord *record = TokenVariable;
  if (!record) return {};
  int32_t index = ChooseElement(record, 0);
  if (!index) return {};
  DataObject *last = ElementTarget(record->dataObject, index);
  return ElementExists(last, index) ? ElementViewString(last, index) : std::string_view();
}

DynString VariableGetElementString(VariableRecord *record, int32_t index) {
  return record ? TextOfElement(record->dataObject, index) : nullptr;
}

// A missing element reads as 0, so callers cannot tell it from a stored zero.
static ExtendedValue NumberOfElement(DataObject *object, int32_t index) {
  DataObject *last = ElementTarget(object, index);
  if (!ElementExists(last, index)) return 0;
  return ElementGetNumber(last, index);
}

// The index is used as given, with no subscripts read. Exceptions must not cross into the calling
// module, so they are turned into a result of 0 here.
QV_API ExtendedValue QV_STDCALL Quorvelin_GetVariableNumberDirect(void *record, int32_t index) try {
  auto *variable = static_cast<VariableRecord *>(record);
  return variable ? NumberOfElement(variable->dataObject, index) : 0;
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}

DynString VariableNumberToText(VariableRecord *record) {
  if (!record) return nullptr;
  int32_t index = ChooseElement(record, 0);
  if (!index) return nullptr;
  // Only arrays record the chosen element; the field of a scalar keeps its former value.
  if (record->isArray) record->elementIndex = index;
  ExtendedValue value = NumberOfElement(record->dataObject, index);
  std::string text;
  // Singles and doubles are rounded before printing so that digits beyond their precision do not
  // show up in the extended value. A double is rounded to 16 decimals and printed with 15 digits;
  // other types print with up to 18.
  switch (record->typeCode) {
    case TypeCodeSingle: text = NumberToText(RoundTo6Decimals(value), 15, false); break;
    case TypeCodeDouble: text = NumberToText(rintl(value * 1e16L) / 1e16L, 15, false); break;
    default: text = NumberToText(value, 18, false); break;
  }
  return DynStrFromView(text);
}

// On a null record, an error or a missing element, number keeps what it held, so the caller must
// set it beforehand.
void VariableGetNumber(VariableRecord *record, ExtendedValue &number) {
  if (!record) return;
  DataObject *object = record->dataObject;
  if (record->isArray) {
    int32_t index = ChooseElement(record, 0);
    if (!index) return;
    DataObject *last = ElementTarget(object, index);
    if (ElementExists(last, index)) ElementLoadNumber(number, last, index);
    return;
  }
  if (!object || !object->dataPtr) return;
  // Shortcut for a plain 32-bit scalar: with no link to follow and one element, the value can be
  // read at once without ElementTarget and ElementExists. The other types and linked objects take
  // the general path below.
  if (!object->link && object->typeCode == TypeCodeLong) {
    int32_t value;
    memcpy(&value, object->elementData, sizeof value);
    number = value;
    return;
  }
  int32_t index = 1;
  DataObject *last = ElementTarget(object, index);
  if (ElementExists(last, index)) ElementLoadNumber(number, last, index);
}

// ---- Variants ----

template <typename T> static T ReadAt(const void *address) {
  // Copying the bytes allows any alignment and avoids reading memory through a pointer of the
  // wrong type.
  T value;
  memcpy(&value, address, sizeof value);
  return value;
}

static ExtendedValue DecimalValue(const QvVariant &variant) {
  // The 96-bit integer lies in the bytes 4 to 15 (high 32 bits first), the
  // scale and the sign in bytes 2 and 3.
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&variant);
  uint8_t scale = bytes[2], sign = bytes[3];
  uint32_t high = ReadAt<uint32_t>(bytes + 4);
  uint64_t low = ReadAt<uint64_t>(bytes + 8);
  ExtendedValue value = static_cast<ExtendedValue>(high) * 0x1p64L + static_cast<ExtendedValue>(low);
  // Each step of the scale moves the decimal point one place, and 28 is the largest scale applied.
  // With a low part of 12345, a scale of 2 and sign 0x80, the value becomes 123.45 and is returned
  // negative.
  for (int k = 0; k < scale && k < 28; ++k) value /= 10;
  return ToDouble(sign & 0x80 ? -value : value);
}

// The value at a VT_BYREF pointer, read by the base VT; a reference to a
// Variant reads that Variant (references of references stop after a few).
static ExtendedValue ReferencedNumber(uint16_t base, const void *address, int depth) {
  if (!address) return 0;
  switch (base) {
    case VtI2: case VtBool: return ReadAt<int16_t>(address);
    case VtI1: return ReadAt<int8_t>(address);
    case VtUi1: return ReadAt<uint8_t>(address);
    case VtUi2: return ReadAt<uint16_t>(address);
    case VtI4: case VtError: case VtInt: case VtHresult: return ReadAt<int32_t>(address);
    case VtUi4: case VtUint: case VtPtr: case VtUnknown: case VtDispatch: return ReadAt<uint32_t>(address);
    case VtR4: return ReadAt<float>(address);
    case VtR8: case VtDate: return ReadAt<double>(address);
    // Currency is a 64-bit integer counting ten-thousandths, so a stored 12345 reads as 1.2345.
    case VtCy: return static_cast<ExtendedValue>(ReadAt<int64_t>(address)) / 10000.0L;
    case VtI8: case VtUi8: case VtFiletime: return static_cast<ExtendedValue>(ReadAt<int64_t>(address));
    case VtVariant: {
      // The depth limit stops a Variant that refers to itself, directly or in a circle, from
      // recursing without end; past it the value is 0.
      if (depth > 8) return 0;
      QvVariant inner;
      memcpy(&inner, address, sizeof inner);
      // The mask drops the flag bits and leaves the base type, as 0x4003 becomes 3. The depth is
      // passed on only here, since an inner Variant without VtByref holds its value itself.
      if (inner.vt & VtByref) return ReferencedNumber(inner.vt & 0x0fff, inner.u.byref, depth + 1);
      return VariantNumberOf(inner);
    }
    default: return 0;
  }
}

ExtendedValue VariantNumberOf(const QvVariant &variant) {
  const uint16_t vt = variant.vt;
  // Vectors and arrays have no single number and give 0. This test comes before the VtByref one,
  // so a reference to an array is also 0 and its address is never read as a number.
  if (vt & (VtVector | VtArray | VtReserved)) return 0;
  if (vt & VtByref) return ReferencedNumber(vt & 0x0fff, variant.u.byref, 0);
  switch (vt) {
    case VtI2: case VtBool: return variant.u.i2;
    case VtI1: return variant.u.i1;
    case VtUi1: return variant.u.ui1;
    case VtUi2: return variant.u.ui2;
    case VtI4: case VtError: case VtInt: case VtHresult: return variant.u.i4;
    case VtUi4: case VtUint: case VtPtr: case VtUnknown: case VtDispatch: return variant.u.ui4;
    case VtR4: return variant.u.r4;
    case VtR8: case VtDate: return variant.u.r8;
    case VtCy: return static_cast<ExtendedValue>(variant.u.cy) / 10000.0L;
    case VtDecimal: return DecimalValue(variant);
    case VtI8: case VtUi8: case VtFiletime: return static_cast<ExtendedValue>(variant.u.i8);
    default: return 0;
  }
}

// VtNull counts as a string here, so VariantGetMainType reports a string for it, while its text is
// null and its number 0.
static bool IsStringVt(uint16_t vt) { return vt == VtBstr || vt == VtNull || vt == VtLpstr || vt == VtLpwstr; }

// Decides which kinds TextOfVariant prints as numbers. VtEmpty is among them and prints as the
// number 0. A tag with a flag bit matches no case.
static bool IsNumericVt(uint16_t vt) {
  switch (vt) {
    case VtEmpty: case VtI2: case VtI4: case VtR4: case VtR8: case VtCy: case VtBool: case VtI1: case VtUi1:
    case VtUi2: case VtUi4: case VtI8: case VtUi8: case VtInt: case VtUint: case VtPtr: return true;
    default: return false;
  }
}

// The chosen Variant element's 16 bytes, looked at in place (nothing is copied
// or owned); false after an error or when there is no such element.
static bool ViewElement(DataObject *object, int32_t index, QvVariant &view) {
  VariantInit(&view);
  DataObject *last = ElementTarget(object, index);
  if (!ElementExists(last, index)) return false;
  if (last->typeCode != TypeCodeVariant) return true;  // reads as VT_EMPTY
  // Elements count from 1, so element 3 starts 32 bytes in. The copied bytes may include a string
  // pointer that still belongs to the element, so the view must not be cleared with VariantClear.
  memcpy(&view, last->elementData + static_cast<uint32_t>(index - 1) * sizeof(QvVariant), sizeof view);
  return true;
}

static bool ViewVariantElement(VariableRecord *record, int32_t parensOptional, QvVariant &view) {
  VariantInit(&view);
  if (!record) return false;
  int32_t index = ChooseElement(record, parensOptional);
  if (!index) return false;
  // Noted before the element is looked at, so it is set even if ViewElement then finds no such
  // element.
  if (record->isArray) record->elementIndex = index;
  return ViewElement(record->dataObject, index, view);
}

static DynString TextOfVariant(const QvVariant &variant) {
  if (variant.vt == VtBstr) return TextCopy(DynStrView(variant.u.bstrVal));
  if (IsNumericVt(variant.vt)) return DynStrFromView(NumberToText(VariantNumberOf(variant), 15, false));
  return nullptr;
}

static ExtendedValue NumberOfVariant(const QvVariant &variant) {
  // Of the string kinds only VtBstr is parsed for a number; the others give 0. The remaining kinds
  // go to VariantNumberOf.
  if (IsStringVt(variant.vt)) return variant.vt == VtBstr ? TextNumericValue(DynStrView(variant.u.bstrVal)) : 0;
  return VariantNumberOf(variant);
}

DynString VariantElementText(DataObject *object, int32_t index) {
  QvVariant view;
  return ViewElement(object, index, view) ? TextOfVariant(view) : nullptr;
}

ExtendedValue VariantElementNumber(DataObject *object, int32_t index) {
  QvVariant view;
  return ViewElement(object, index, view) ? NumberOfVariant(view) : 0;
}

DynString VariantGetString(VariableRecord *record) {
  // A null record means the variable of the current token. Its subscripts, if it is an array, are
  // still to be read at the cursor.
  if (!record) record = TokenVariable;
  QvVariant view;
  return ViewVariantElement(record, 0, view) ? TextOfVariant(view) : nullptr;
}

ExtendedValue VariantGetNumber(VariableRecord *record) {
  if (!record) record = TokenVariable;
  QvVariant view;
  return ViewVariantElement(record, 0, view) ? NumberOfVariant(view) : 0;
}

// Answers with a token class, or 0 after an error or for a missing element. Finding out reads the
// subscripts, so the cursor has moved past them afterwards. All kinds outside IsStringVt count as
// numeric.
int32_t VariantGetMainType(int32_t parensOptional) {
  QvVariant view;
  if (!ViewVariantElement(TokenVariable, parensOptional, view)) return 0;
  return IsStringVt(view.vt) ? TokenClassStringVariable : TokenClassNumericVariable;
}

DynString VariantValueText(const QvVariant &variant) { return TextOfVariant(variant); }
ExtendedValue VariantValueNumber(const QvVariant &variant) { return NumberOfVariant(variant); }
