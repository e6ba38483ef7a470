// Swap and Ref: statements that act on variables as storage. Swap exchanges
// two values (in place within one variable); Ref hands a variable a block
// the script took from the engine heap, which the variable owns from then on.
#include "data/data.h"

#include "core/run_error.h"
#include "engine/tokens.h"
#include "resources/messages.h"
#include "eval/eval.h"
#include "lib/text/text.h"

#include <string.h>

namespace {

constexpr const char *RefRefusedText = "REF: address is not an unowned engine heap block large enough for the variable";

bool IsVariableToken() {
  return (TokenCode == TokenClassGlobalVariable || TokenCode == TokenClassLocalVariable) && TokenVariable;
}

struct SwapSide {
  VariableRecord *record = nullptr;
  int32_t tokenClass = 0;
  int32_t index = 1;
};

// One side of a Swap: the variable and its element (subscripts required for
// an array). False after an error.
bool ReadSwapSide(SwapSide &side) {
  InlineGetToken();
  if (AbortFlag) return false;
  if (!IsVariableToken()) {
    RaiseRunTimeError(ErrVariableExpected, "");
    return false;
  }
  side.record = TokenVariable;
  side.tokenClass = TokenClass;
  if (!side.record->isArray) return true;
  if (!side.record->dimensioned) {
    RaiseRunTimeError(ErrVariableNotDimensioned, "");
    return false;
  }
  side.index = ElementIndexInStatement(side.record, 0, 0);
  return !AbortFlag;
}

// The storage and element a side's reads and writes reach; null (error 0
// raised) for storage placed at address 0.
DataObject *SideStorage(const SwapSide &side, int32_t &index) {
  index = side.index;
  DataObject *last = ElementTarget(side.record->dataObject, index);
  if (!ElementExists(last, index)) {
    RaiseRunTimeError(ErrRunTime, NoMemoryText);
    return nullptr;
  }
  return last;
}

// Elements of these hold handles, which a block of zeros makes empty.
bool HoldsHandles(const VariableRecord *record, const DataObject *object) {
  switch (object->typeCode) {
    case TypeCodeString:
    case TypeCodeAsciiz: return !object->fixedSize;
    case TypeCodeVariant: return true;
    case TypeCodeUdt: return record->udt && (record->udt->hasDynamicStrings || record->udt->hasVariants);
    default: return false;
  }
}

bool AllZero(const uint8_t *bytes, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k)
    if (bytes[k]) return false;
  return true;
}

// Whether block can become the data of object: a heap block the keywords
// gave out and still keep, large enough, and zeros where handles will be read.
bool AcceptableBlock(const VariableRecord *record, const DataObject *object, const uint8_t *block) {
  if (!HeapBlockIsUnowned(block)) return false;
  const int64_t bytes = static_cast<int64_t>(object->count) * object->elementSize;
  if (bytes < 0 || static_cast<int64_t>(EngineHeapSize(block)) < bytes) return false;
  return !HoldsHandles(record, object) || AllZero(block, static_cast<uint32_t>(bytes));
}

}  // namespace

ExtendedValue Swap() {
  SwapSide first, second;
  if (!ReadSwapSide(first) || !Quorvelin_CheckComma_Mandatory() || !ReadSwapSide(second)) return 0;
  const bool numbers = first.tokenClass == TokenClassNumericVariable && second.tokenClass == TokenClassNumericVariable;
  const bool texts = first.tokenClass == TokenClassStringVariable && second.tokenClass == TokenClassStringVariable;
  if (!numbers && !texts) {
    RaiseRunTimeError(ErrAssignmentTypeNotSupported, "");
    return 0;
  }
  int32_t i1 = 1, i2 = 1;
  DataObject *a = SideStorage(first, i1);
  DataObject *b = a ? SideStorage(second, i2) : nullptr;
  if (!b) return 0;
  if (a == b) {
    // One storage: its elements trade places (string handles, not texts;
    // fixed-length fields byte for byte).
    if (texts) ElementSwapStrings(a, i1, i2);
    else ElementSwapNumbers(a, i1, i2);
    return 0;
  }
  if (texts) {
    DynString x = ElementLoadString(a, i1), y = ElementLoadString(b, i2);
    VariableSetValue(DynStrView(y), 0, first.record, first.index);
    VariableSetValue(DynStrView(x), 0, second.record, second.index);
    DynStrFree(x);
    DynStrFree(y);
  } else {
    const ExtendedValue x = ElementGetNumber(a, i1), y = ElementGetNumber(b, i2);
    VariableSetValue({}, y, first.record, first.index);
    VariableSetValue({}, x, second.record, second.index);
  }
  return 0;
}

ExtendedValue Ref() {
  InlineGetToken();
  if (AbortFlag) return 0;
  if (!IsVariableToken()) {
    RaiseRunTimeError(ErrVariableExpected, NumberToText(TokenCode, 15, true));
    return 0;
  }
  VariableRecord *record = TokenVariable;
  // The slots of an object variable hold instances that only their class
  // can release: such a variable is not re-pointed.
  if (TokenClass == TokenClassObjectVariable) {
    RaiseRunTimeError(ErrVariableExpected, "");
    return 0;
  }
  if (!Quorvelin_CheckComma_Mandatory()) return 0;
  ExtendedValue value = 0;
  Quorvelin_ParseNumber(&value);
  if (AbortFlag) return 0;
  auto *block = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(static_cast<uint32_t>(RoundToInt64(value))));
  // The storage the variable's reads reach: for a by-reference parameter,
  // its caller's.
  int32_t index = 1;
  DataObject *object = ElementTarget(record->dataObject, index);
  if (!object || block == object->dataPtr) return 0;
  if (!object->isAt) {
    if (!AcceptableBlock(record, object, block)) {
      RaiseRunTimeError(ErrRunTime, RefRefusedText);
      return 0;
    }
    HeapBlockHandOver(block);
    // The old block goes as the variable's release would free it.
    if (object->typeCode == TypeCodeUdt) UdtReleaseObjectStrings(record->udt, object);
    DataObjectReleaseElements(object, 0, 0);
    EngineHeapFree(object->dataPtr);
  }
  // Memory placed at an address is not the variable's: it is only re-pointed.
  DataObjectStampBump();
  object->dataPtr = object->elementData = block;
  DataObjectBlockMoved(object);
  return 0;
}
