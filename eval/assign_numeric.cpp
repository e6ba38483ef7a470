// The numeric assignment statement: v = e, the compound operators, elements
// and value lists. Every store converts to the element's type; an index that
// names no element is refused before anything is written there.
#include "data/data.h"

#include "core/run_error.h"
#include "engine/tokens.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"

#include <string.h>

namespace {

template <typename T> void SaveAt(uint8_t *p, T value) { memcpy(p, &value, sizeof value); }

// The plain store of "=": Long and Double, the common element types, are
// written here as the typed store writes them; the others go through it.
[[gnu::always_inline]] inline void PlainStore(DataObject *last, int32_t index, const ExtendedValue &value) {
  const uint32_t offset = static_cast<uint32_t>(index) - 1u;
  switch (last->typeCode) {
    case TypeCodeLong: SaveAt<int32_t>(last->elementData + offset * 4u, static_cast<int32_t>(RoundToInt64(value))); return;
    case TypeCodeDouble: StoreDouble(last->elementData + offset * 8u, value); return;
    default:
      NumberStoreTyped(last->elementData + offset * TypeCodeSize(last->typeCode), last->typeCode, value,
                       StoreRule::Plain);
      return;
  }
}

// += and -=: the element plus or minus the value, stored as the compound
// operators store (Integer and Long take their indefinite value out of range);
// Single and Currency take the value rounded to 6 and 4 decimals first.
void AddToElement(DataObject *last, int32_t index, ExtendedValue value, bool subtract) {
  if (last->typeCode == TypeCodeSingle) value = RoundTo6Decimals(value);
  else if (last->typeCode == TypeCodeCurrency) value = RoundTo4Decimals(value);
  const ExtendedValue element = ElementGetNumber(last, index);
  const ExtendedValue r = subtract ? element - value : element + value;
  NumberStoreTyped(last->elementData + (static_cast<uint32_t>(index) - 1u) * TypeCodeSize(last->typeCode),
                   last->typeCode, r, StoreRule::Saturating);
}

// One store with the statement's operator; false when the statement ends.
bool StoreWithOperator(DataObject *own, int32_t index, int32_t op, const ExtendedValue &value) {
  DataObject *last = ElementTarget(own, index);
  if (!ElementExists(last, index)) {
    if (last && !last->dataPtr) RaiseRunTimeError(ErrRunTime, NoMemoryText);
    else RaiseRunTimeError(ErrSubscriptOutOfRange, "");
    return false;
  }
  switch (op) {
    case OpAssign: PlainStore(last, index, value); return true;
    case OpAddAssign:
    case OpPlus: AddToElement(last, index, value, false); return true;
    case OpSubAssign:
    case OpMinus: AddToElement(last, index, value, true); return true;
    case OpMulAssign:
    case OpMultiply: ElementMultiplyNumberAt(last, value, index); return true;
    case OpDivAssign:
    case OpDivide:
      if (value == 0) {
        RaiseRunTimeError(ErrDivisionByZero, "");
        return false;
      }
      ElementDivideNumberAt(last, value, index);
      return true;
    case OpIntDivAssign:
    case OpIntDivide:
      if (RoundHalfEven(value) == 0) {  // 0.4 divides by zero as well once rounded
        RaiseRunTimeError(ErrDivisionByZero, "");
        return false;
      }
      ElementIntDivideNumberAt(last, value, index);
      return !AbortFlag;
    default: RaiseRunTimeError(ErrAssignmentTypeNotSupported, ""); return false;
  }
}

// The element of a one-dimensional array: "(" subscript ")", tested in place.
int32_t SingleSubscript(VariableRecord *record) {
  if (!TokenTakeIfCodeInline(OpOpenParen)) {
    RaiseRunTimeError(ErrOpenParensExpected, "");
    return 0;
  }
  ExtendedValue subscript = 0;
  int64_t whole = 0;
  const int32_t quick = QuickOperand(subscript, whole);
  if (!quick) InlineAtomArgumentAfterQuick(subscript);
  if (AbortFlag) return 0;
  if (!TokenTakeIfCodeInline(OpCloseParen)) {
    RaiseRunTimeError(ErrCloseParensExpected, "");
    return 0;
  }
  const int32_t size = record->sizes[0];
  // A whole subscript within the elements (and the bounds while they are
  // checked) is the index itself.
  if (quick == 2 && whole >= 1 && whole <= size && record->dataObject && whole <= record->dataObject->count)
    return static_cast<int32_t>(whole);
  if (BoundCheckMode == 482 && !(subscript > 0 && subscript <= size)) {
    SubscriptInRange(1, size, subscript);
    return 0;
  }
  // In both modes a subscript that rounds outside the elements (0.3, or any
  // value with the check off) is refused with the same text.
  const int64_t index = RoundToInt64(subscript);
  const int64_t count = record->dataObject ? record->dataObject->count : size;
  if (index < 1 || index > count) {
    RaiseRunTimeError(ErrSubscriptOutOfRange, SubscriptRangeText(1, size, subscript));
    return 0;
  }
  return static_cast<int32_t>(index);
}

// The store of a replayed "=" into storage of its own: a whole number goes
// into a whole-number element as its plain store puts it (an integer rounds
// to itself, and the type keeps its low bits), anything else as
// StoreWithOperator stores it.
bool StoreReplayedTyped(DataObject *own, int32_t index, const ExtendedValue &value, int32_t replayed, int64_t whole);
[[gnu::always_inline]] inline bool StoreReplayed(DataObject *own, int32_t index, const ExtendedValue &value,
                                                 int32_t replayed, int64_t whole) {
  if (replayed == 2 && own && !own->link && !own->refIndex && own->dataPtr && own->typeCode == TypeCodeLong &&
      index >= 1 && index <= own->count) [[likely]] {
    SaveAt<int32_t>(own->elementData + (static_cast<uint32_t>(index) - 1u) * 4u, static_cast<int32_t>(whole));
    return true;
  }
  if (own && !own->link && !own->refIndex && own->dataPtr && own->typeCode == TypeCodeDouble && index >= 1 &&
      index <= own->count) {
    StoreDouble(own->elementData + (static_cast<uint32_t>(index) - 1u) * 8u, value);
    return true;
  }
  return StoreReplayedTyped(own, index, value, replayed, whole);
}

// The store of a replayed "=" that the typed store below does not make in
// place (a Single, a value that is not whole into a whole type, Currency, a
// type that holds no number): the plain store, out of the way of those stores.
[[gnu::noinline]] bool StoreReplayedPlain(uint8_t type, uint8_t *data, uint32_t at, const ExtendedValue &value) {
  NumberStoreTyped(data + at * TypeCodeSize(type), type, value, StoreRule::Plain);
  return true;
}

// A value into a Single: rounded to its decimals, then to single precision.
[[gnu::noinline]] bool StoreReplayedSingle(uint8_t *at, const ExtendedValue &value) {
  StoreSingle(at, RoundTo6Decimals(value));
  return true;
}

// The other stores of a replayed "=", out of line so that the Long store
// stays small where it is inlined (Long and Double storage comes here only
// when that store did not take it). A whole value goes into a whole type by
// its low bits, as its plain store puts the integer it rounds to: Integer and
// Word keep the same two bytes. Tests in a row rather than a switch (whose
// jump table costs every type a load of the table's base), Extended first;
// whatever needs a constant or a call is passed on, so that these stores
// need no frame of their own.
[[gnu::noinline, gnu::optimize("no-jump-tables")]] bool StoreReplayedTyped(DataObject *own, int32_t index,
                                                                         const ExtendedValue &value,
                                                                         int32_t replayed, int64_t whole) {
  if (!own || (reinterpret_cast<uintptr_t>(own->link) | static_cast<uint32_t>(own->refIndex)) || !own->dataPtr ||
      index < 1 || index > own->count) [[unlikely]]
    return StoreWithOperator(own, index, OpAssign, value);
  const uint8_t type = own->typeCode;
  const uint32_t at = static_cast<uint32_t>(index) - 1u;
  uint8_t *const data = own->elementData;
  if (type == TypeCodeExtended) {
    StoreExtended(data + at * 10u, value);
    return true;
  }
  if (replayed == 2) {
    if (type == TypeCodeInteger || type == TypeCodeWord) {
      SaveAt<uint16_t>(data + at * 2u, static_cast<uint16_t>(whole));
      return true;
    }
    if (type == TypeCodeQuad) {
      SaveAt<int64_t>(data + at * 8u, whole);
      return true;
    }
    if (type == TypeCodeByte) {
      SaveAt<uint8_t>(data + at, static_cast<uint8_t>(whole));
      return true;
    }
    if (type == TypeCodeDWord) {
      SaveAt<uint32_t>(data + at * 4u, static_cast<uint32_t>(whole));
      return true;
    }
  }
  if (type == TypeCodeSingle) return StoreReplayedSingle(data + at * 4u, value);
  return StoreReplayedPlain(type, data, at, value);
}

// Whether QuickAssignedValue, called at position, found a "=" there and so
// offered the expression behind it to the quick operand (its first test).
[[gnu::always_inline]] inline bool AssignedValueOffered(int32_t position) {
  const TokenRecord *slot = TokenSlotOf(position);
  return (slot->Kind == TokenClassRelational || slot->Kind == TokenClassDelimiter) && slot->Code == OpAssign;
}

}  // namespace

void AssignNumericVariable(VariableRecord *record) {
  if (!record || AbortFlag) return;
  // A "=" whose expression is a single plain operand or has a verified
  // program: its value is found without the reads of the "=" and of the
  // operand, ending with the globals they leave. A scalar's is stored at
  // once; an element's is looked for once its subscripts are read.
  ExtendedValue value = 0;
  int64_t whole = 0;
  int32_t replayed = 0;
  int32_t index = 1;
  if (!record->isArray) {
    if (!record->isConst) [[likely]] {
      replayed = QuickAssignedValue(value, whole);
      if (replayed) [[likely]] {
        (void)StoreReplayed(record->dataObject, 1, value, replayed, whole);
        return;
      }
    }
  } else {
    if (!record->dimensioned) {
      RaiseRunTimeError(ErrVariableNotDimensioned, "");
      return;
    }
    index = record->dims == 1 ? SingleSubscript(record) : ElementIndexInStatement(record, 1, 0);
    if (AbortFlag) return;
    if (!record->isConst) replayed = QuickAssignedValue(value, whole);
  }
  int32_t op = OpAssign;
  bool bracketed = false;
  // The first value's quick operand gave nothing already: its evaluation
  // goes to the memo at once (a second offer finds what the first found).
  // QuickAssignedValue was asked unless the record is a constant, and its
  // 0 left the cursor where it was.
  bool offered = false;
  if (!replayed) {
    offered = !record->isConst && AssignedValueOffered(SourcePosition);
    InlineGetToken();
    if (AbortFlag) return;
    op = TokenCode;
    bracketed = record->isArray && TokenTakeIfCodeInline(OpOpenSquare);
    if (bracketed) offered = false;  // the list begins behind the "[" the offer stopped at
  }
  DataObject *own = record->dataObject;
  for (;;) {
    if (replayed) {
      if (!StoreReplayed(own, index, value, replayed, whole)) return;
      replayed = 0;
    } else {
      if (offered) InlineAtomArgumentAfterQuick(value);
      else InlineAtomArgument(value);
      offered = false;
      if (AbortFlag) return;
      if (record->isConst) {
        ExtendedValue current = 0;
        VariableGetNumber(record, current);
        if (!AbortFlag && !(current == value)) RaiseRunTimeError(ErrEquateValueDiffers, "");
        return;
      }
      if (!StoreWithOperator(own, index, op, value)) return;
    }
    if (!record->isArray || !TokenTakeIfCodeInline(OpComma)) break;
    TokenSkipIfCode(TokenCodeEndOfLine);
    if (!NextListIndex(own, index, bracketed)) return;
  }
  if (bracketed) CheckSquareCloseParens();
}
