// FOR ... NEXT, the counted loop. FOR evaluates its start, limit and step once
// and fills the record of a new level; NEXT steps the loop element and jumps
// back to the body. A Long loop element takes a pure 32-bit integer path.
#include "flow/flow_internal.h"

#include "data/data.h"
#include "eval/eval.h"
#include "engine/loader.h"
#include "engine/tokens.h"

#include <string.h>

#include <string>

namespace {

static_assert(sizeof(void *) == 4, "a loop record holds a 32-bit variable address");

// One element of ForRecords: the fields packed one after the other, numbers
// as 10-byte extended values.
enum : int32_t {
  OffElementIndex = 0, OffLoopVariable = 4, OffBodyPosition = 8, OffNextPosition = 12, OffLimitValue = 16,
  OffLongLimit = 26, OffStartValue = 30, OffStepValue = 40, OffLongStep = 50, OffHasClause = 54,
  OffClauseKeyword = 55, OffClausePosition = 59, OffClauseValue = 63, OffSavedPosition = 73, OffWholeBounds = 77,
};
static_assert(OffWholeBounds + 1 <= ForRecordSize, "the loop record fits its element");

struct ForRecordView {
  uint8_t *bytes;
  int32_t Int(int32_t offset) const {
    int32_t v;
    memcpy(&v, bytes + offset, 4);
    return v;
  }
  void SetInt(int32_t offset, int32_t v) const { memcpy(bytes + offset, &v, 4); }
  ExtendedValue Number(int32_t offset) const { return LoadExtended(bytes + offset); }
  void SetNumber(int32_t offset, ExtendedValue v) const { StoreExtended(bytes + offset, v); }
  VariableRecord *Variable() const {
    VariableRecord *v;
    memcpy(&v, bytes + OffLoopVariable, sizeof v);
    return v;
  }
  void SetVariable(VariableRecord *v) const { memcpy(bytes + OffLoopVariable, &v, sizeof v); }
};

inline ForRecordView RecordOfLevel(int32_t level) {
  return {static_cast<uint8_t *>(DataObjectGetDataPtr(ForRecords)) + (level - 1) * ForRecordSize};
}

inline int32_t ClampToInt32(ExtendedValue x) {
  ExtendedValue r = RoundHalfEven(x);
  if (r != r) return INT32_MIN;
  if (r >= 2147483647.0L) return INT32_MAX;
  if (r <= -2147483648.0L) return INT32_MIN;
  return RoundToInt32(r);
}

// The storage a loop element lives in, and the element's index there.
inline DataObject *LoopStorage(VariableRecord *variable, int32_t &index) {
  return ElementTarget(variable->dataObject, index);
}

// NEXT's store of the stepped value: integers and Quad by the nearest 64-bit
// integer's low bits, Single and Double by plain precision (no decimal
// rounding), Currency in ten-thousandths, Extended unchanged.
void StoreStepped(DataObject *storage, int32_t index, uint8_t typeCode, ExtendedValue sum) {
  uint8_t *at = static_cast<uint8_t *>(DataObjectGetDataPtr(storage)) +
                static_cast<int64_t>(index - 1) * DataObjectGetElementSize(storage);
  switch (typeCode) {
    case TypeCodeSingle: StoreSingle(at, sum); break;
    case TypeCodeDouble: StoreDouble(at, sum); break;
    case TypeCodeCurrency: {
      int64_t c = RoundToInt64(sum * 10000);
      memcpy(at, &c, 8);
      break;
    }
    case TypeCodeExtended:
      StoreExtended(at, sum);
      break;
    default:
      ElementStoreNumberAt(storage, sum, index);
      break;
  }
}

// A local whose slot was cached by an earlier call of the running function and
// which this call has not declared yet: its name (after: where the name ends),
// else empty.
std::string StaleLocalName(int32_t &after) {
  int32_t position = SourcePosition;
  TokenRecord *slot = &TokenArray[position];
  if (slot->Kind == TokenClassBlank && slot->NextPosition > position) slot = &TokenArray[slot->NextPosition];
  if (slot->Kind != TokenClassLocalVariable || slot->CachedScopeSerial == ScopeSerial) return {};
  int32_t index = static_cast<int32_t>(slot - TokenArray);
  after = slot->NextPosition;
  std::string name;
  if (TokenSlotText(index)) {
    name = DynStrView(TokenSlotText(index));
  } else if (slot->TextLength > 0 && slot->TextLength <= slot->NextPosition) {
    name.assign(SourceText + slot->NextPosition - slot->TextLength, slot->TextLength);
  }
  if (name.empty()) return {};
  VariableResolve(name, slot->NameHash);
  return TokenVariable ? std::string() : name;
}

// FOR name AS type = ...: declares the numeric variable in the current scope.
// False after an error.
bool DeclareLoopVariable(const std::string &name) {
  InlineGetToken();
  if (AbortFlag) return false;
  int32_t code = TokenClass == TokenClassKeyword ? TokenCode : 0;
  uint8_t mainType = MainTypeOf(code);
  if (mainType == MainTypeNone) {
    RaiseRunTimeError(ErrDimTypeNotDefined, "");
    return false;
  }
  if (mainType != MainTypeNumber) {
    RaiseRunTimeError(ErrForVariableNotNumericScalar, "");
    return false;
  }
  VariableRecord record{};
  size_t length = name.size() < 64 ? name.size() : 64;
  memcpy(record.name, name.data(), length);
  record.mainType = MainTypeNumber;
  record.typeCode = TypeCodeNormalize(code);
  DynString noText = nullptr;
  ExtendedValue zero = 0;
  VariableAddCore(record, noText, zero, StackLevel, 0);
  return !AbortFlag;
}

// Step 2 of FOR: the loop variable and its element. Null after an error.
VariableRecord *ReadLoopVariable(int32_t &elementIndex) {
  int32_t start = SourcePosition;
  int32_t after = 0;
  std::string stale = StaleLocalName(after);
  if (!stale.empty()) {
    SourcePosition = after;   // a read would report the name that no longer resolves
    if (!TokenAccept(KeywordIdAs, 1)) {
      RaiseRunTimeError(ErrVariableNotDefined, "");
      return nullptr;
    }
    if (!DeclareLoopVariable(stale)) return nullptr;
    ScopeSerial += 1;   // the slot's cached failure resolves again
    SourcePosition = start;
  } else {
    AllowUnknownIdentifiers = 1;
    InlineGetToken();
    AllowUnknownIdentifiers = 0;
    if (AbortFlag) return nullptr;
    if (TokenCode == TokenClassUnknown && TokenClass == TokenClassUnknown) {
      std::string name(DynStrView(CurrentTokenText));
      if (!TokenAccept(KeywordIdAs, 1)) {
        RaiseRunTimeError(ErrForVariableExpected, "");
        return nullptr;
      }
      if (!DeclareLoopVariable(name)) return nullptr;
      SourcePosition = start;
    } else {
      SourcePosition = start;
    }
  }
  InlineGetToken();
  if (AbortFlag) return nullptr;
  if (TokenCode != TokenClassGlobalVariable && TokenCode != TokenClassLocalVariable) {
    RaiseRunTimeError(ErrForVariableExpected, "");
    return nullptr;
  }
  if (TokenClass != TokenClassNumericVariable) {
    RaiseRunTimeError(ErrForVariableNotNumericScalar, "");
    return nullptr;
  }
  VariableRecord *variable = TokenVariable;
  elementIndex = 1;
  if (variable->isArray && !StatementArrayIndex(variable, 0, elementIndex)) return nullptr;
  if (TokenAccept(KeywordIdAs, 1)) {
    InlineGetToken();   // an existing variable keeps its own type
    if (AbortFlag) return nullptr;
  }
  return variable;
}

}  // namespace

void For() {
  if (AbortFlag) return;
  if (ForLevel < 0) ForLevel = 0;   // below 0 no block is open, as at 0 (see Select)
  ForLevel += 1;
  if (ForLevel > ForRecordCount || !ForRecords) {
    RaiseRunTimeError(ErrTooManyNestedFor, "");
    return;
  }
  ForRecordView record = RecordOfLevel(ForLevel);
  int32_t elementIndex = 1;
  VariableRecord *variable = ReadLoopVariable(elementIndex);
  if (!variable) return;
  if (!TokenNextIs(OpAssign)) {
    RaiseRunTimeError(ErrEqualSignExpected, "");
    return;
  }
  ExtendedValue startValue = 0;
  InlineAtomArgument(startValue);
  if (AbortFlag) return;
  int32_t index = elementIndex;
  DataObject *storage = LoopStorage(variable, index);
  if (!storage) {
    RaiseRunTimeError(ErrForVariableNotNumericScalar, "");
    return;
  }
  ElementStoreNumber(variable->dataObject, startValue, elementIndex);
  if (!TokenNextIs(KeywordIdTo)) {
    RaiseRunTimeError(ErrToExpected, "");
    return;
  }
  ExtendedValue limitValue = 0;
  EmptyAtomIsError = 1;
  InlineAtomArgument(limitValue);
  EmptyAtomIsError = 0;
  if (AbortFlag) return;
  ExtendedValue stepValue = 1;
  if (TokenAccept(KeywordIdStep, 1)) {
    Quorvelin_ParseNumber(&stepValue);
    if (AbortFlag) return;
  }
  uint8_t hasClause = 0;
  int32_t clauseKeyword = 0, clausePosition = 0;
  ExtendedValue clauseValue = 0;
  if (!TokenNextIs(TokenCodeEndOfLine)) {
    SourcePosition = TokenStartPosition;
    int32_t keyword = Quorvelin_GetKeywordSpeficic(1, 1, KeywordIdWhile, KeywordIdUntil, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                   0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    if (keyword) {
      hasClause = 1;
      clauseKeyword = keyword;
      clausePosition = SourcePosition;
      Quorvelin_ParseNumber(&clauseValue);
      if (AbortFlag) return;
    }
  }
  record.SetInt(OffElementIndex, elementIndex);
  record.SetVariable(variable);
  record.SetNumber(OffLimitValue, limitValue);
  record.SetNumber(OffStartValue, startValue);
  record.SetNumber(OffStepValue, stepValue);
  record.bytes[OffHasClause] = hasClause;
  record.SetInt(OffClauseKeyword, clauseKeyword);
  record.SetInt(OffClausePosition, clausePosition);
  if (hasClause) record.SetNumber(OffClauseValue, clauseValue);
  bool zeroStep = !(stepValue > 0) && !(stepValue < 0);
  // (A Long loop's fields are clamped, not exact: a loop variable that a
  // ReDim retypes under the loop steps by the extended values.)
  record.bytes[OffWholeBounds] = 0;
  if (DataObjectGetTypeCode(storage) == TypeCodeLong) {
    int32_t longStep = ClampToInt32(stepValue);
    record.SetInt(OffLongLimit, ClampToInt32(limitValue));
    record.SetInt(OffLongStep, longStep);
    if (longStep == 0) zeroStep = true;
  } else {
    // A loop over another whole type whose step and limit are Long values
    // steps on integers (NextSteppedNumber): those values are exact there.
    const int32_t step = ClampToInt32(stepValue), limit = ClampToInt32(limitValue);
    if (step == stepValue && limit == limitValue) {
      record.bytes[OffWholeBounds] = 1;
      record.SetInt(OffLongLimit, limit);
      record.SetInt(OffLongStep, step);
    }
  }
  if (zeroStep) {
    RaiseRunTimeError(ErrForStepZero, "");
    return;
  }
  // Empty lines before the body are passed, so that the body begins at its
  // first statement (the error above still points at the FOR line).
  while (TokenSkipIfCode(TokenCodeEndOfLine)) {
  }
  bool enter = stepValue > 0 ? !(limitValue < startValue) : !(limitValue > startValue);
  if (enter) {
    record.SetInt(OffBodyPosition, SourcePosition);
    if (hasClause) {
      bool holds = ConditionHolds(clauseValue);
      if (clauseKeyword == KeywordIdWhile ? !holds : holds) enter = false;
    }
  }
  if (!enter) SkipForBlock(1);
}

namespace {

// NEXT for a loop element that is not a Long: the stepped value goes through
// the element's own type, and the comparison is made on the unrounded sum.
// The whole types are read and stored in line: the element's exact value
// (read where the object's reference index points, as ElementGetNumber reads
// it), the sum stored as the plain store keeps it, the low bits of its
// nearest 64-bit integer.
template <typename T> [[gnu::always_inline]] inline ExtendedValue SteppedWhole(DataObject *storage, int32_t index, ExtendedValue step) {
  T element;
  const int32_t read = storage->refIndex ? storage->refIndex : index;
  memcpy(&element, storage->dataPtr + static_cast<uint32_t>(read - 1) * sizeof(T), sizeof element);
  const ExtendedValue sum = step + element;
  const T stored = static_cast<T>(RoundToInt64(sum));
  memcpy(storage->dataPtr + static_cast<uint32_t>(index - 1) * sizeof(T), &stored, sizeof stored);
  return sum;
}

// The same on integers, for a step and a limit that are Long values: the sum
// of the element and the step is exact in both forms, so its comparison with
// the limit and its low bits are the same. False in again where the sum
// leaves 64 bits (the extended form decides then).
template <typename T>
[[gnu::always_inline]] inline bool SteppedWholeOnIntegers(DataObject *storage, int32_t index, ForRecordView record,
                                                         bool &again) {
  T element;
  const int32_t read = storage->refIndex ? storage->refIndex : index;
  memcpy(&element, storage->dataPtr + static_cast<uint32_t>(read - 1) * sizeof(T), sizeof element);
  const int32_t step = record.Int(OffLongStep), limit = record.Int(OffLongLimit);
  if constexpr (sizeof(T) < 4) {
    // Byte, Integer and Word on 32 bits while the sum stays there.
    int32_t narrow;
    if (!__builtin_add_overflow(static_cast<int32_t>(element), step, &narrow)) {
      const T stored = static_cast<T>(narrow);
      memcpy(storage->dataPtr + static_cast<uint32_t>(index - 1) * sizeof(T), &stored, sizeof stored);
      again = step > 0 ? narrow <= limit : narrow >= limit;
      return true;
    }
  }
  int64_t sum;
  if (__builtin_add_overflow(static_cast<int64_t>(element), static_cast<int64_t>(step), &sum)) return false;
  const T stored = static_cast<T>(sum);
  memcpy(storage->dataPtr + static_cast<uint32_t>(index - 1) * sizeof(T), &stored, sizeof stored);
  again = step > 0 ? sum <= limit : sum >= limit;
  return true;
}

// The fractional types likewise: the element's exact value plus the step,
// stored as StoreStepped stores it.
template <typename T> [[gnu::always_inline]] inline T SteppedElement(const DataObject *storage, int32_t index) {
  T element;
  const int32_t read = storage->refIndex ? storage->refIndex : index;
  memcpy(&element, storage->dataPtr + static_cast<uint32_t>(read - 1) * sizeof(T), sizeof element);
  return element;
}
template <typename T> [[gnu::always_inline]] inline void SteppedStore(DataObject *storage, int32_t index, T stored) {
  memcpy(storage->dataPtr + static_cast<uint32_t>(index - 1) * sizeof(T), &stored, sizeof stored);
}

template <typename T>
[[gnu::always_inline]] inline ExtendedValue SteppedFractionElement(const DataObject *storage, int32_t index) {
  if constexpr (sizeof(T) == 4 || sizeof(T) == 8) {
    return SteppedElement<T>(storage, index);
  } else {
    // Extended elements lie 10 bytes apart (sizeof(long double) is 12).
    const int32_t read = storage->refIndex ? storage->refIndex : index;
    return LoadExtended(storage->dataPtr + static_cast<uint32_t>(read - 1) * 10u);
  }
}

// Single, Double and Extended, called by Next straight away: the element read
// and the sum stored as StoreStepped stores it, the comparison made on the
// unrounded sum. Step and limit noted as Long values are added and compared
// as those integers (the x87 takes them exactly), their direction the sign
// of the integer step.
template <typename T>
[[gnu::noinline, gnu::optimize("no-ipa-sra")]] bool SteppedFraction(ForRecordView record, DataObject *storage, int32_t index) {
  ExtendedValue sum, limit;
  bool up;
  if (record.bytes[OffWholeBounds]) {
    const int32_t step = record.Int(OffLongStep);
    sum = SteppedFractionElement<T>(storage, index) + step;
    limit = record.Int(OffLongLimit);
    up = step > 0;
  } else {
    const ExtendedValue step = record.Number(OffStepValue);
    sum = step + SteppedFractionElement<T>(storage, index);
    limit = record.Number(OffLimitValue);
    up = step > 0;
  }
  if constexpr (sizeof(T) == 4) {
    StoreSingle(storage->dataPtr + static_cast<uint32_t>(index - 1) * 4u, sum);
  } else if constexpr (sizeof(T) == 8) {
    StoreDouble(storage->dataPtr + static_cast<uint32_t>(index - 1) * 8u, sum);
  } else {
    StoreExtended(storage->dataPtr + static_cast<uint32_t>(index - 1) * 10u, sum);
  }
  return up ? sum <= limit : sum >= limit;
}

[[gnu::noinline]] bool NextSteppedNumber(ForRecordView record, DataObject *storage, int32_t index) {
  if (record.bytes[OffWholeBounds]) {
    bool again = false;
    switch (DataObjectGetTypeCode(storage)) {
      case TypeCodeByte:
        if (SteppedWholeOnIntegers<uint8_t>(storage, index, record, again)) return again;
        break;
      case TypeCodeInteger:
        if (SteppedWholeOnIntegers<int16_t>(storage, index, record, again)) return again;
        break;
      case TypeCodeWord:
        if (SteppedWholeOnIntegers<uint16_t>(storage, index, record, again)) return again;
        break;
      case TypeCodeDWord:
        if (SteppedWholeOnIntegers<uint32_t>(storage, index, record, again)) return again;
        break;
      case TypeCodeQuad:
        if (SteppedWholeOnIntegers<int64_t>(storage, index, record, again)) return again;
        break;
      default: break;
    }
  }
  switch (DataObjectGetTypeCode(storage)) {
    case TypeCodeSingle: return SteppedFraction<float>(record, storage, index);
    case TypeCodeDouble: return SteppedFraction<double>(record, storage, index);
    case TypeCodeExtended: return SteppedFraction<ExtendedValue>(record, storage, index);
    default: break;
  }
  // Step and limit that are Long values are those Long values exactly.
  ExtendedValue step, limit;
  if (record.bytes[OffWholeBounds]) {
    step = record.Int(OffLongStep);
    limit = record.Int(OffLongLimit);
  } else {
    step = record.Number(OffStepValue);
    limit = record.Number(OffLimitValue);
  }
  ExtendedValue sum;
  switch (DataObjectGetTypeCode(storage)) {
    case TypeCodeByte: sum = SteppedWhole<uint8_t>(storage, index, step); break;
    case TypeCodeInteger: sum = SteppedWhole<int16_t>(storage, index, step); break;
    case TypeCodeWord: sum = SteppedWhole<uint16_t>(storage, index, step); break;
    case TypeCodeDWord: sum = SteppedWhole<uint32_t>(storage, index, step); break;
    case TypeCodeQuad: sum = SteppedWhole<int64_t>(storage, index, step); break;
    case TypeCodeCurrency:
      sum = step + static_cast<ExtendedValue>(SteppedElement<int64_t>(storage, index)) / 10000.0L;
      SteppedStore<int64_t>(storage, index, RoundToInt64(sum * 10000));
      break;
    default:
      sum = step + ElementGetNumber(storage, index);
      StoreStepped(storage, index, DataObjectGetTypeCode(storage), sum);
      break;
  }
  return step > 0 ? sum <= limit : sum >= limit;
}

// Integer and Quad, called by Next straight away: on integers when the step
// and the limit allow it, else by the general form.
template <typename T>
[[gnu::noinline, gnu::optimize("no-ipa-sra")]] bool NextSteppedWhole(ForRecordView record, DataObject *storage,
                                                                  int32_t index) {
  bool again = false;
  if (record.bytes[OffWholeBounds] && SteppedWholeOnIntegers<T>(storage, index, record, again)) return again;
  return NextSteppedNumber(record, storage, index);
}

// A WHILE or UNTIL clause of the loop, evaluated again at each NEXT that goes on.
[[gnu::noinline]] bool NextClauseHolds(ForRecordView record) {
  int32_t saved = SourcePosition;
  record.SetInt(OffSavedPosition, saved);
  SourcePosition = record.Int(OffClausePosition);
  ExtendedValue value = 0;
  Quorvelin_ParseNumber(&value);
  record.SetNumber(OffClauseValue, value);
  SourcePosition = saved;
  bool holds = ConditionHolds(value);
  return record.Int(OffClauseKeyword) == KeywordIdWhile ? holds : !holds;
}

}  // namespace

void Next() {
  if (AbortFlag) return;
  const int32_t level = ForLevel;
  if (level <= 0 || level > ForRecordCount || !ForRecords) [[unlikely]] {
    RaiseRunTimeError(ErrForNextUnbalanced, "");
    return;
  }
  ForRecordView record = RecordOfLevel(level);
  const int32_t nextPosition = SourcePosition;
  record.SetInt(OffNextPosition, nextPosition);
  int32_t index = record.Int(OffElementIndex);
  DataObject *storage = LoopStorage(record.Variable(), index);
  if (!storage || index < 1 || index > DataObjectGetCount(storage)) [[unlikely]] {
    RaiseRunTimeError(ErrSubscriptOutOfRange, "");
    return;
  }
  bool again;
  if (DataObjectGetTypeCode(storage) == TypeCodeLong) [[likely]] {
    // The stored value is the low 32 bits of the sum; a sum beyond the Long
    // range is past any limit in the direction of the step.
    int32_t *element = static_cast<int32_t *>(DataObjectGetDataPtr(storage)) + (index - 1);
    const int32_t step = record.Int(OffLongStep), limit = record.Int(OffLongLimit);
    int32_t sum;
    const bool overflow = __builtin_add_overflow(*element, step, &sum);
    *element = sum;
    again = !overflow && (step > 0 ? sum <= limit : sum >= limit);
  } else {
    // The type read again here (the empty asm hides that it was read), so
    // that the Long test above compares the byte in memory and keeps its
    // one instruction.
    __asm__("" : "+r"(storage));
    const uint8_t type = DataObjectGetTypeCode(storage);
    if (type == TypeCodeInteger) {
      again = NextSteppedWhole<int16_t>(record, storage, index);
    } else if (type == TypeCodeQuad) {
      again = NextSteppedWhole<int64_t>(record, storage, index);
    } else if (type == TypeCodeSingle) {
      again = SteppedFraction<float>(record, storage, index);
    } else if (type == TypeCodeDouble) {
      again = SteppedFraction<double>(record, storage, index);
    } else if (type == TypeCodeExtended) {
      again = SteppedFraction<ExtendedValue>(record, storage, index);
    } else {
      again = NextSteppedNumber(record, storage, index);
    }
  }
  if (again) {
    SourcePosition = record.Int(OffBodyPosition);
    if (!record.bytes[OffHasClause] || NextClauseHolds(record)) return;
  }
  ForLevel -= 1;
  SourcePosition = nextPosition;
  if (NextIsFollowed(nextPosition)) SkipRestOfLine();
}
