// The string assignment statement (=, and +=, &=, .= to append) with its value
// lists, and Mid$ used as a statement, which overwrites characters in place
// and keeps the text's length.
#include "data/data.h"

#include "engine/engine.h"
#include "eval/eval.h"

#include <string>

namespace {

enum : int32_t {
  ErrorEqualSignExpected = 4, ErrorNotVariable = 5, ErrorNotDimensioned = 70, ErrorNotSupported = 110,
  ErrorConstantDiffers = 136, ErrorSubscriptRange = 400
};

// The object and index a store reaches; null (error 400) when the index names
// no element.
DataObject *StoreTarget(DataObject *own, int32_t &index) {
  DataObject *last = ElementTarget(own, index);
  if (ElementExists(last, index)) return last;
  if (last && !last->dataPtr) RaiseRunTimeError(0, NoMemoryText);
  else RaiseRunTimeError(ErrorSubscriptRange, "");
  return nullptr;
}

std::string TakeValue() {
  DynString text = nullptr;
  Quorvelin_ParseString(&text);
  std::string value(DynStrView(text));
  DynStrFree(text);
  return value;
}

// A 32-bit integer from a number: rounded, then its low 32 bits.
int64_t Low32(ExtendedValue x) { return static_cast<int32_t>(static_cast<uint32_t>(RoundToInt64(x))); }

}  // namespace

void AssignStringVariable(VariableRecord *record) {
  if (!record || AbortFlag) return;
  int32_t index = 1;
  if (record->isArray) {
    if (!record->dimensioned) {
      RaiseRunTimeError(ErrorNotDimensioned, "");
      return;
    }
    index = ElementIndexInStatement(record, 1, 0);
    if (AbortFlag) return;
  }
  InlineGetToken();
  if (AbortFlag) return;
  const int32_t op = TokenCode;
  const bool parenthesised = Quorvelin_CheckOpenParens_Optional();
  DataObject *own = record->dataObject;
  for (;;) {
    std::string value = TakeValue();
    if (AbortFlag) return;
    if (record->isConst) {
      DynString current = nullptr;
      ScalarLoadString(own, current);
      if (DynStrView(current) != value) RaiseRunTimeError(ErrorConstantDiffers, "");
      DynStrFree(current);
      return;
    }
    int32_t target = index;
    DataObject *last = StoreTarget(own, target);
    if (!last) return;
    if (op == OpAssign) {
      ElementStoreString(last, value, target);
    } else if (op == OpAddAssign || op == OpConcatAssign || op == OpPointAssign) {
      ElementAppendString(last, value, target);
    } else {
      RaiseRunTimeError(ErrorNotSupported, "");
      return;
    }
    if (!record->isArray) break;
    if (!TokenNextIs(OpComma)) {
      SourcePosition = TokenStartPosition;
      break;
    }
    const uint32_t dims = DataObjectGetDimCount(own);
    if (dims == 3) return;
    if (dims == 1) {
      if (index == INT32_MAX) {
        RaiseRunTimeError(ErrorSubscriptRange, "");
        return;
      }
      index += 1;
    } else if (dims == 2) {
      const int64_t next = static_cast<int64_t>(index) + own->dimSizes[0];
      index = static_cast<int32_t>(next > own->count ? next - own->count + 1 : next);
    }
  }
  if (parenthesised) Quorvelin_CheckCloseParens_Mandatory();
}

void AssignMidStatement() {
  if (AbortFlag || !Quorvelin_CheckOpenParens(0, 0)) return;
  TokenGetNext();
  if (AbortFlag) return;
  if (TokenCode != TokenClassGlobalVariable && TokenCode != TokenClassLocalVariable) {
    RaiseRunTimeError(ErrorNotVariable, "");
    return;
  }
  VariableRecord *record = TokenVariable;
  if (!record) return;
  int32_t index = 1;
  if (record->isArray) {
    if (!record->dimensioned) {
      RaiseRunTimeError(ErrorNotDimensioned, "");
      return;
    }
    index = ElementIndexInStatement(record, 0, 0);
    if (AbortFlag) return;
  }
  if (!Quorvelin_CheckComma(0, 0)) return;
  ExtendedValue start = 0, length = 2147483647;
  Quorvelin_ParseNumber(&start);
  if (AbortFlag) return;
  if (Quorvelin_CheckComma(1, 1)) Quorvelin_ParseNumber(&length);
  if (AbortFlag || !Quorvelin_CheckCloseParens(0, 0)) return;
  TokenGetNext();
  if (AbortFlag) return;
  if (TokenCode != OpAssign) {
    RaiseRunTimeError(ErrorEqualSignExpected, "");
    return;
  }
  const std::string replacement = TakeValue();
  if (AbortFlag) return;
  DataObject *last = StoreTarget(record->dataObject, index);
  if (!last) return;
  DynString current = nullptr;
  ElementTakeString(current, last, 0, index);
  std::string text(DynStrView(current));
  DynStrFree(current);

  const int64_t size = static_cast<int64_t>(text.size());
  int64_t from = Low32(start), count = Low32(length);
  if (from == 0) return;
  if (from < 0) {
    from = size + from + 1;
    if (from < 1) return;
  }
  if (from > size) return;
  if (count < 0) {
    count = size + count;
    if (count < 0) return;
  }
  int64_t n = static_cast<int64_t>(replacement.size());
  if (size - from + 1 < n) n = size - from + 1;
  if (count < n) n = count;
  text.replace(static_cast<size_t>(from - 1), static_cast<size_t>(n), replacement, 0, static_cast<size_t>(n));
  ElementStoreString(last, text, index);
}
