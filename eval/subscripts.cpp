// Array subscripts: the "(i, j, k)" after an array's name becomes one linear
// element index, first subscript fastest. Whatever the bound-check mode, an
// index that names no element is refused here, so no caller writes outside.
#include "data/data.h"

#include "core/run_error.h"
#include "engine/tokens.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "lib/text/text.h"

#include <string>

int32_t BoundCheckMode = 482;


// "Dimension 2 should be between 1 and 5. Current value: 7": the three numbers
// as Str$ writes them, blank before a number that is not negative.
std::string SubscriptRangeText(int32_t dimension, int32_t size, ExtendedValue value) {
  std::string text = "Dimension";
  text += NumberToText(dimension, 15, true);
  text += " should be between 1 and";
  text += NumberToText(size, 15, true);
  text += ". Current value:";
  text += NumberToText(value, 15, true);
  return text;
}

// The range test of one subscript; a NaN fails it as well.
bool SubscriptInRange(int32_t dimension, int32_t size, ExtendedValue value) {
  if (value >= 1 && value <= size) return true;
  RaiseRunTimeError(ErrSubscriptOutOfRange, SubscriptRangeText(dimension, size, value));
  return false;
}

// The element count an index must lie within.
static int64_t ElementCountOf(const VariableRecord *record) {
  if (record->dataObject) return record->dataObject->count;
  int64_t count = 1;
  for (int k = 0; k < record->dims && k < 3; ++k) count *= record->sizes[k] > 0 ? record->sizes[k] : 1;
  return count;
}

// An index outside the elements is refused in both bound-check modes.
static int32_t CheckedIndex(const VariableRecord *record, int64_t index) {
  if (index >= 1 && index <= ElementCountOf(record)) return static_cast<int32_t>(index);
  RaiseRunTimeError(ErrSubscriptOutOfRange, "");
  return 0;
}

static int64_t Rounded(ExtendedValue value) { return RoundToInt64(value); }

bool OneSubscriptIndexQuiet(const VariableRecord *record, ExtendedValue subscript, int32_t &index) {
  if (record->dims != 1) return false;
  if (BoundCheckMode == 482 && !(subscript >= 1 && subscript <= record->sizes[0])) return false;
  const int64_t rounded = Rounded(subscript);
  if (!(rounded >= 1 && rounded <= ElementCountOf(record))) return false;
  index = static_cast<int32_t>(rounded);
  return true;
}

// The linear index that n (2 or 3) subscripts name, before the test against
// the elements; 0 where a subscript rounds to no integer.
static int64_t LinearIndex(const VariableRecord *record, const ExtendedValue *subscripts, int32_t n) {
  if (record->dataObject) {
    // The data object's own sizes; a second (or third) subscript of 0 drops
    // the terms from it on, as the linear-index rule of data objects does.
    const DataObject *object = record->dataObject;
    int64_t i1 = Rounded(subscripts[0]), i2 = Rounded(subscripts[1]), i3 = n > 2 ? Rounded(subscripts[2]) : 0;
    if (i1 == INT64_MIN || i2 == INT64_MIN || i3 == INT64_MIN) return 0;
    int64_t d1 = object->dimSizes[0], d2 = object->dimSizes[1];
    ExtendedValue index = static_cast<ExtendedValue>(i1);
    if (i2 != 0) {
      if (i3 == 0) index += static_cast<ExtendedValue>(i2 - 1) * d1;
      else index += (static_cast<ExtendedValue>(i3 - 1) * d2 + static_cast<ExtendedValue>(i2 - 1)) * d1;
    }
    return Rounded(index);
  }
  const ExtendedValue s1 = record->sizes[0], s2 = record->sizes[1];
  ExtendedValue index = n == 2 ? subscripts[0] + (subscripts[1] - 1) * s1
                               : subscripts[0] + s1 * ((subscripts[1] - 1) + s2 * (subscripts[2] - 1));
  return Rounded(index);
}

bool SubscriptsIndexQuiet(const VariableRecord *record, const ExtendedValue *subscripts, int32_t n,
                          int32_t &index) {
  if (n < 2 || n > 3 || record->dims != n) return false;
  if (BoundCheckMode == 482)
    for (int32_t k = 0; k < n; ++k)
      if (!(subscripts[k] >= 1 && subscripts[k] <= record->sizes[k])) return false;
  const int64_t linear = LinearIndex(record, subscripts, n);
  if (!(linear >= 1 && linear <= ElementCountOf(record))) return false;
  index = static_cast<int32_t>(linear);
  return true;
}

// Reads dims subscripts and the ")" after the "(" already consumed.
static int32_t ReadSubscripts(VariableRecord *record) {
  const int32_t n = record->dims > 3 ? 3 : record->dims;
  if (n == 0) {
    RaiseRunTimeError(ErrVariableNotDimensioned, "");
    return 0;
  }
  if (n == 1) {
    // The common one-dimensional element: the loop below with its checks in line.
    ExtendedValue value = 0;
    InlineAtomArgument(value);
    if (AbortFlag) return 0;
    const int32_t size = record->sizes[0];
    if (BoundCheckMode == 482 && !(value >= 1 && value <= size)) {
      SubscriptInRange(1, size, value);
      return 0;
    }
    if (!TokenTakeIfCodeInline(OpCloseParen)) {
      RaiseRunTimeError(ErrCloseParensExpected, "");
      return 0;
    }
    const int64_t index = Rounded(value);
    if (index >= 1 && index <= ElementCountOf(record)) return static_cast<int32_t>(index);
    RaiseRunTimeError(ErrSubscriptOutOfRange, "");
    return 0;
  }
  ExtendedValue subscripts[3] = {0, 0, 0};
  // Whether every subscript was found a whole number: within the data
  // object's sizes the index is then the exact sum of the terms.
  bool whole = true;
  int64_t wholes[3] = {1, 1, 1};
  for (int32_t k = 1; k <= n; ++k) {
    ExtendedValue value = 0;
    const int32_t quick = QuickOperand(value, wholes[k - 1]);
    if (!quick) InlineAtomArgumentAfterQuick(value);
    if (AbortFlag) return 0;
    subscripts[k - 1] = value;
    whole = whole && quick == 2;
    const int32_t size = record->sizes[k - 1];
    if (BoundCheckMode == 482 && !(value >= 1 && value <= size) && !SubscriptInRange(k, size, value)) return 0;
    if (k < n) {
      InlineGetToken();
      if (TokenCode != OpComma) {
        RaiseRunTimeError(ErrCommaExpected, "");
        return 0;
      }
    }
  }
  if (!ExpectCloseParens(0)) return 0;
  // The storage as it is now: a subscript may have run code that resized it.
  const DataObject *object = record->dataObject;
  if (whole && object) {
    const int64_t d1 = object->dimSizes[0], d2 = object->dimSizes[1];
    if (wholes[0] >= 1 && wholes[0] <= d1 && wholes[1] >= 1 && wholes[1] <= d2 &&
        (n == 2 || (wholes[2] >= 1 && wholes[2] <= object->dimSizes[2]))) {
      int64_t index = wholes[0] + (wholes[1] - 1) * d1;
      if (n > 2) index += (wholes[2] - 1) * (d1 * d2);
      if (index <= object->count) return static_cast<int32_t>(index);
    }
  }
  return CheckedIndex(record, LinearIndex(record, subscripts, n));
}

int32_t ElementIndexInExpression(VariableRecord *record) {
  if (!record || !TokenTakeIfCodeInline(OpOpenParen)) return 1;
  return ReadSubscripts(record);
}

int32_t ElementIndexInStatement(VariableRecord *record, int32_t parensOptional, uint8_t wholeArray) {
  if (!record) return 0;
  if (parensOptional) {
    if (!TokenTakeIfCode(OpOpenParen)) return wholeArray ? 0 : 1;
    if (TokenTakeIfCode(OpCloseParen)) return wholeArray ? 0 : 1;
  } else if (!Quorvelin_CheckOpenParens_Mandatory()) {
    return 0;
  }
  return ReadSubscripts(record);
}

bool NextListIndex(const DataObject *own, int32_t &index, bool downColumns) {
  const uint32_t dims = DataObjectGetDimCount(own);
  if (dims == 3) return false;
  if (dims == 1 || (dims == 2 && !downColumns)) {
    if (index == INT32_MAX) {
      RaiseRunTimeError(ErrSubscriptOutOfRange, "");
      return false;
    }
    index += 1;
  } else if (dims == 2) {
    const int64_t next = static_cast<int64_t>(index) + own->dimSizes[0];
    index = static_cast<int32_t>(next > own->count ? next - own->count + 1 : next);
  }
  return true;
}

bool StatementArrayIndex(VariableRecord *record, int32_t parensOptional, int32_t &index) {
  if (!record->dimensioned) {
    RaiseRunTimeError(ErrVariableNotDimensioned, "");
    return false;
  }
  index = ElementIndexInStatement(record, parensOptional, 0);
  return !AbortFlag;
}
