// The string assignment statement (=, and +=, &=, .= to append) with its value
// lists, and Mid$ used as a statement, which overwrites characters in place
// and keeps the text's length. s = s + rest appends rest where s lies when
// nothing in rest can change s: building a text in a loop then costs time in
// proportion to its length, not to its square.
#include "data/data.h"

#include "core/run_error.h"
#include "engine/keywords.h"
#include "engine/loader.h"
#include "engine/tokens.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "lib/numeric/numeric.h"
#include "lib/text/text.h"

#include <string.h>

namespace {

// The object and index a store reaches; null (error 400) when the index names
// no element.
DataObject *StoreTarget(DataObject *own, int32_t &index) {
  DataObject *last = ElementTarget(own, index);
  if (ElementExists(last, index)) return last;
  if (last && !last->dataPtr) RaiseRunTimeError(ErrRunTime, NoMemoryText);
  else RaiseRunTimeError(ErrSubscriptOutOfRange, "");
  return nullptr;
}

// The value stored at an element: a built text is handed over, a borrowed one
// copied where the element's own string lies (for a dynamic String, over its
// old bytes when the block has room, as the element store writes it).
void StoreValue(DataObject *last, TextItem &value, int32_t index) {
  if (value.owned) {
    ElementStoreStringTaken(last, value.owned, index);
    return;
  }
  if (last->typeCode != TypeCodeString || last->fixedSize) {
    ElementStoreString(last, value.view, index);
    return;
  }
  uint8_t *element = last->dataPtr + (static_cast<uint32_t>(index) - 1u) * static_cast<uint32_t>(last->elementSize);
  DynString handle;
  memcpy(&handle, element, sizeof handle);
  if (!DynStrStore(&handle, value.view)) {
    RaiseRunTimeError(ErrRunTime, "Out of memory");
    return;
  }
  memcpy(element, &handle, sizeof handle);
}

// Quorvelin_CheckOpenParens_Optional with its test of a scanned slot in line.
bool OpenParenTaken() {
  const TokenRecord *slot = &TokenSlotPeek(SourcePosition);
  if (slot->Kind == 0 || slot->Kind == TokenClassBlank || !SourceText) [[unlikely]]
    return Quorvelin_CheckOpenParens_Optional();
  if (slot->Code != OpOpenParen) return false;
  SourcePosition = slot->NextPosition;
  return true;
}

// ---- Appending in place ----
// s = s + rest gives s followed by rest, and so does appending rest to s, as
// long as rest is worked out before s is touched and nothing in rest changes
// s. Whether that holds is decided from the tokens once, after the first run
// of a statement, and kept in the operator's slot: rest may hold literals,
// variables other than s and the keywords below, joined by "+" or "&" (any
// operator within parentheses), and no function call, which could change s.

// Built-in keywords that only read their arguments and change no variable.
bool KeywordOnlyReads(const KeywordRecord *keyword) {
  static const KeywordHandler readers[] = {
      AsKeywordHandler(ChrDollar),  AsKeywordHandler(MidDollar),   AsKeywordHandler(LeftDollar),
      AsKeywordHandler(RightDollar), AsKeywordHandler(RepeatDollar), AsKeywordHandler(Len),
      AsKeywordHandler(StrDollar),  AsKeywordHandler(TStrDollar),  AsKeywordHandler(InStr),
      AsKeywordHandler(Val),        AsKeywordHandler(TrimDollar),  AsKeywordHandler(LTrimDollar),
      AsKeywordHandler(RTrimDollar), AsKeywordHandler(UCaseDollar), AsKeywordHandler(LCaseDollar),
      AsKeywordHandler(Mod),        AsKeywordHandler(Round),       AsKeywordHandler(Sqr),
  };
  if (!keyword || !keyword->Handler) return false;
  for (KeywordHandler reader : readers)
    if (keyword->Handler == reader) return true;
  return false;
}

// The token read at position (a run of blanks folds into the token after it)
// and the position behind it; null for a slot not scanned.
const TokenRecord *SlotAt(int32_t &position) {
  const TokenRecord *slot = TokenSlotOf(position);
  if (slot->Kind == 0) return nullptr;
  position = slot->NextPosition;
  return slot;
}

// A variable token's record, if it still stands for the current scope.
const VariableRecord *VariableOfSlot(const TokenRecord *slot) {
  if (slot->Kind == TokenClassGlobalVariable) return static_cast<const VariableRecord *>(slot->CachedRecord);
  if (slot->Kind == TokenClassLocalVariable && LocalCacheStamped(slot))
    return static_cast<const VariableRecord *>(slot->CachedRecord);
  return nullptr;
}

// The tokens from valueStart to valueEnd, just evaluated without an error:
// record's own variable, "+" or "&", then a rest that cannot change it.
bool RestCannotChangeTarget(const VariableRecord *record, int32_t valueStart, int32_t valueEnd) {
  int32_t at = valueStart;
  const TokenRecord *slot = SlotAt(at);
  if (!slot || slot->Class != TokenClassStringVariable || VariableOfSlot(slot) != record) return false;
  slot = SlotAt(at);
  if (!slot || slot->Kind != TokenClassDelimiter || (slot->Code != OpPlus && slot->Code != OpConcat)) return false;
  int32_t depth = 0, operands = 0;
  while (at < valueEnd) {
    slot = SlotAt(at);
    if (!slot) return false;
    switch (slot->Kind) {
      case TokenClassDelimiter:
        if (slot->Code == OpOpenParen) depth++;
        else if (slot->Code == OpCloseParen) depth--;
        else if (slot->Code == OpPoint || (depth == 0 && slot->Code != OpPlus && slot->Code != OpConcat))
          return false;
        if (depth < 0) return false;
        break;
      case TokenClassRelational:
        if (depth == 0) return false;
        break;
      case TokenClassStringLiteral:
      case TokenClassNumberLiteral:
        operands++;
        break;
      case TokenClassGlobalVariable:
      case TokenClassLocalVariable: {
        const VariableRecord *variable = VariableOfSlot(slot);
        if (!variable || variable == record) return false;
        if (slot->Class != TokenClassStringVariable && slot->Class != TokenClassNumericVariable) return false;
        operands++;
        break;
      }
      case TokenClassKeyword:
        if (!KeywordOnlyReads(slot->KeywordRef)) return false;
        operands++;
        break;
      default:
        return false;
    }
  }
  return at == valueEnd && depth == 0 && operands > 0;
}

// Whether the scanned tokens from valueStart, read without running them, are
// record's own variable and then texts joined by "+" or "&" up to the end of
// the statement: string literals, String variables other than s and string
// keywords that only read (their arguments within parentheses as
// RestCannotChangeTarget allows them). A rest of that shape gives by itself
// what it gives after s, so it may be appended where s lies on any run, the
// first one too; this is how a statement decides it when no decision is kept
// in its operator's slot.
bool RestIsPlainTextJoin(const VariableRecord *record, int32_t valueStart) {
  int32_t at = valueStart;
  const TokenRecord *slot = SlotAt(at);
  if (!slot || slot->Class != TokenClassStringVariable || VariableOfSlot(slot) != record) return false;
  for (;;) {
    const int32_t operatorAt = at;
    slot = SlotAt(at);
    if (!slot || slot->Kind != TokenClassDelimiter) return false;
    if (slot->Code == TokenCodeEndOfLine || slot->Code == OpColon)
      return operatorAt != valueStart && RestCannotChangeTarget(record, valueStart, operatorAt);
    if (slot->Code != OpPlus && slot->Code != OpConcat) return false;
    slot = SlotAt(at);
    if (!slot) return false;
    switch (slot->Kind) {
      case TokenClassStringLiteral:
        break;
      case TokenClassGlobalVariable:
      case TokenClassLocalVariable:
        if (slot->Class != TokenClassStringVariable) return false;
        break;
      case TokenClassKeyword: {
        if (!slot->KeywordRef || slot->KeywordRef->ReturnKind != MainTypeString) return false;
        // Its arguments, to the parenthesis that closes them.
        const TokenRecord *open = SlotAt(at);
        if (!open || open->Kind != TokenClassDelimiter || open->Code != OpOpenParen) return false;
        for (int32_t depth = 1; depth > 0;) {
          const TokenRecord *inner = SlotAt(at);
          if (!inner || (inner->Kind == TokenClassDelimiter &&
                         (inner->Code == TokenCodeEndOfLine || inner->Code == OpColon)))
            return false;
          if (inner->Kind == TokenClassDelimiter && inner->Code == OpOpenParen) depth++;
          if (inner->Kind == TokenClassDelimiter && inner->Code == OpCloseParen) depth--;
        }
        break;
      }
      default:
        return false;
    }
  }
}

// The dynamic String element a scalar's value lives in, or null.
DataObject *DynamicStringTarget(VariableRecord *record) {
  int32_t index = 1;
  DataObject *last = ElementTarget(record->dataObject, index);
  if (!ElementExists(last, index) || last->typeCode != TypeCodeString || last->fixedSize) return nullptr;
  return last;
}

// s = s + rest with the cursor behind "=": rest is evaluated and appended to s.
// False, with the cursor where it was, when this run does not fit (the record
// is not the first operand's, or s is no dynamic String).
bool AppendRestInPlace(VariableRecord *record) {
  int32_t valueStart = SourcePosition;
  InlineGetToken();
  if (AbortFlag) return true;
  if (TokenVariable != record || !DynamicStringTarget(record)) {
    SourcePosition = valueStart;
    return false;
  }
  InlineGetToken();  // the "+" or "&"
  InlineGetToken();
  if (AbortFlag) return true;
  TextItem rest;
  uint8_t operatorSeen = 0;
  StringExpression(rest, operatorSeen);
  SourcePosition = TokenStartPosition;
  if (!AbortFlag) {
    // Found again: rest may have reached the variable's storage, not its value.
    int32_t index = 1;
    DataObject *last = StoreTarget(record->dataObject, index);
    if (last) ElementAppendString(last, rest.view, index);
  }
  return true;
}

// A 32-bit integer from a number: rounded, then its low 32 bits.
int64_t Low32(ExtendedValue x) { return static_cast<int32_t>(static_cast<uint32_t>(RoundToInt64(x))); }

}  // namespace

void AssignStringVariable(VariableRecord *record) {
  if (!record || AbortFlag) return;
  int32_t index = 1;
  if (record->isArray && !StatementArrayIndex(record, 1, index)) return;
  InlineGetToken();
  if (AbortFlag) return;
  const int32_t op = TokenCode;
  // The operator's slot is kept by its index: the value may run ExecuteCode,
  // which can move the whole cache.
  const int32_t opSlot = static_cast<int32_t>(TokenPointer - TokenArray);
  const int32_t valueStart = SourcePosition;
  const bool plain = op == OpAssign && !record->isArray && !record->isConst;
  // The decision kept in the operator's slot, or without it made afresh from
  // the tokens, which costs what reading them costs.
  if (plain &&
      (AppendInPlaceEnabled ? TokenMemoOf(*TokenPointer).AppendMemo == AppendMemoInPlace
                            : RestIsPlainTextJoin(record, valueStart)) &&
      AppendRestInPlace(record))
    return;
  const bool parenthesised = OpenParenTaken();
  DataObject *own = record->dataObject;
  for (;;) {
    // Its numeric value is not wanted.
    TextItem value;
    ParseStringItem(value, nullptr);
    if (AbortFlag) return;
    if (record->isConst) {
      DynString current = nullptr;
      ScalarLoadString(own, current);
      if (DynStrView(current) != value.view) RaiseRunTimeError(ErrEquateValueDiffers, "");
      DynStrFree(current);
      return;
    }
    if (plain && AppendInPlaceEnabled && TokenMemoOf(TokenSlotPeek(opSlot)).AppendMemo == AppendMemoUnknown)
      TokenMemoFor(TokenArray[opSlot]).AppendMemo = !parenthesised && RestCannotChangeTarget(record, valueStart, SourcePosition)
                                          ? AppendMemoInPlace
                                          : AppendMemoCopy;
    int32_t target = index;
    DataObject *last = StoreTarget(own, target);
    if (!last) return;
    if (op == OpAssign) {
      StoreValue(last, value, target);
    } else if (op == OpAddAssign || op == OpConcatAssign || op == OpPointAssign) {
      ElementAppendString(last, value.view, target);
    } else {
      RaiseRunTimeError(ErrAssignmentTypeNotSupported, "");
      return;
    }
    if (!record->isArray) break;
    if (!TokenNextIs(OpComma)) {
      SourcePosition = TokenStartPosition;
      break;
    }
    if (!NextListIndex(own, index, true)) return;
  }
  if (parenthesised) Quorvelin_CheckCloseParens_Mandatory();
}

void AssignMidStatement() {
  if (AbortFlag || !Quorvelin_CheckOpenParens(0, 0)) return;
  TokenGetNext();
  if (AbortFlag) return;
  if (TokenCode != TokenClassGlobalVariable && TokenCode != TokenClassLocalVariable) {
    RaiseRunTimeError(ErrNotAVariable, "");
    return;
  }
  VariableRecord *record = TokenVariable;
  if (!record) return;
  int32_t index = 1;
  if (record->isArray && !StatementArrayIndex(record, 0, index)) return;
  if (!Quorvelin_CheckComma(0, 0)) return;
  ExtendedValue start = 0, length = 2147483647;
  Quorvelin_ParseNumber(&start);
  if (AbortFlag) return;
  if (Quorvelin_CheckComma(1, 1)) Quorvelin_ParseNumber(&length);
  if (AbortFlag || !Quorvelin_CheckCloseParens(0, 0)) return;
  TokenGetNext();
  if (AbortFlag) return;
  if (TokenCode != OpAssign) {
    RaiseRunTimeError(ErrEqualSignExpected, "");
    return;
  }
  // Both texts are released on every way out.
  struct Texts {
    DynString replacement = nullptr, text = nullptr;
    ~Texts() {
      DynStrFree(replacement);
      DynStrFree(text);
    }
  } held;
  ParseStringText(held.replacement);
  if (AbortFlag) return;
  DataObject *last = StoreTarget(record->dataObject, index);
  if (!last) return;
  ElementTakeString(held.text, last, 0, index);

  const int64_t size = DynStrLen(held.text);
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
  int64_t n = DynStrLen(held.replacement);
  if (size - from + 1 < n) n = size - from + 1;
  if (count < n) n = count;
  if (n > 0) memcpy(held.text + (from - 1), held.replacement, static_cast<size_t>(n));
  ElementStoreString(last, DynStrView(held.text), index);
}
