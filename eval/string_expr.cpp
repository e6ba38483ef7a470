// String expressions: operands joined by "+", "&" or "." with at most one
// byte-wise comparison, the memoised string entry point and the two exports
// that hand the text to modules in a block of their own.
#include "eval/eval_internal.h"

#include "data/data.h"
#include "lib/text/text.h"
#include "procs/procs.h"
#include "engine/keywords.h"
#include "engine/tokens.h"

#include <string.h>

#include <string>

namespace {

// Longest text a dynamic string can hold.
constexpr uint32_t TextLengthLimit = 0x7FFFFFF0u;

DynString NewText(std::string_view text) {
  if (text.empty()) return nullptr;
  DynString made = DynStrFromView(text);
  if (!made) RaiseRunTimeError(ErrRunTime, "Out of memory");
  return made;
}

DynString NumberText(ExtendedValue value, int32_t digits) { return NewText(NumberToText(value, digits, false)); }

// A constant followed by "(": its text repeated by the count in parentheses.
DynString RepeatedText(DynString text) {
  ExtendedValue count = 0;
  Quorvelin_ParseNumber(&count);
  Quorvelin_CheckCloseParens_Mandatory();
  if (!(count > 0)) return text;
  uint32_t length = DynStrLen(text);
  ExtendedValue times = RoundHalfEven(count);
  if (times == 0 || length == 0) {
    DynStrFree(text);
    return nullptr;
  }
  if (times > static_cast<ExtendedValue>(TextLengthLimit / length)) {
    DynStrFree(text);
    RaiseRunTimeError(ErrRunTime, "Out of memory");
    return nullptr;
  }
  uint32_t n = static_cast<uint32_t>(times);
  DynString repeated = DynStrAllocRaw(length * n);
  if (!repeated) RaiseRunTimeError(ErrRunTime, "Out of memory");
  else
    for (uint32_t i = 0; i < n; ++i) memcpy(repeated + static_cast<size_t>(i) * length, text, length);
  DynStrFree(text);
  return repeated;
}

// A constant followed by "(" is repeated by the count in parentheses.
DynString StringVariableText(const VariableRecord *variable) {
  DynString text = VariableGetString();
  if (!variable->isArray && variable->isConst && TokenTakeIfCode(OpOpenParen)) return RepeatedText(text);
  return text;
}

[[gnu::noinline]] DynString KeywordText(const KeywordRecord *keyword, int32_t returnKind) {
  if (returnKind == ReturnKindString) {
    if (keyword->CallingType == CallingTypeDynString && keyword->Handler)
      return reinterpret_cast<StringHandler>(keyword->Handler)();
    return CallStringKeyword();
  }
  ExtendedValue value = 0;
  CallNumericKeyword(keyword, &value);
  return NumberText(value, 18);
}

enum : int32_t { FunctionKindFunction = 150 };

// Out of line, so that StringPrimitive's frame, which every level of a
// recursion through a String expression nests in, holds none of its locals.
[[gnu::noinline]] DynString FunctionText(const TokenRecord *slot) {
  int32_t returnKind = slot->ReturnKind;
  FunctionRecord *function = slot->FunctionRef;
  if (returnKind != MainTypeNumber && returnKind != MainTypeString && function &&
      function->kind == FunctionKindFunction) {
    RaiseRunTimeError(ErrInternalReturnMainType, "");
    return nullptr;
  }
  if (returnKind == MainTypeString) {
    DynString text = nullptr;
    FunctionExecute(nullptr, &text, function, 0, 0, nullptr);
    return text;
  }
  ExtendedValue value = 0;
  FunctionExecute(&value, nullptr, function, 0, 0, nullptr);
  return NumberText(value, 18);
}

}  // namespace

int32_t TextCompare(std::string_view left, std::string_view right) {
  size_t common = left.size() < right.size() ? left.size() : right.size();
  // Texts compared are most often told apart by their first byte.
  if (common && left[0] != right[0])
    return static_cast<unsigned char>(left[0]) < static_cast<unsigned char>(right[0]) ? -1 : 1;
  int32_t order = common > 1 ? memcmp(left.data() + 1, right.data() + 1, common - 1) : 0;
  if (order) return order;
  return left.size() < right.size() ? -1 : left.size() > right.size() ? 1 : 0;
}

namespace {

// The rarer operands' reads, out of line: a script function's result read
// here nests every level of a recursion through StringPrimitive's frame, which
// their locals would widen.
[[gnu::noinline]] DynString WithMemberText() {
  DynString text = nullptr;
  ExtendedValue number = 0;
  if (WithMemberValue(number, text) == MainTypeNumber) {
    DynStrFree(text);
    text = NumberText(number, 18);
  }
  return text;
}

[[gnu::noinline]] DynString UdtOperandText() {
  if (TokenCode == 60 || !TokenVariable) {  // a type's name is no value
    RaiseRunTimeError(ErrPrimitiveStrExpectedString, "");
    return nullptr;
  }
  DynString text = nullptr;
  ExtendedValue number = 0;
  const int32_t kind = UdtElementParse(0, 0, 0, TokenVariable, 0, number, text);
  if (kind == MainTypeNumber) {
    DynStrFree(text);
    text = NumberText(number, 18);
  }
  return text;
}

[[gnu::noinline]] DynString StringVariableOperandText() { return StringVariableText(TokenVariable); }

[[gnu::noinline]] DynString NumericVariableText() { return VariableNumberToText(TokenVariable); }

[[gnu::noinline]] DynString VariantOperandText() { return VariantGetString(nullptr); }

[[gnu::noinline]] DynString ObjectOperandText() {
  DynString text = nullptr;
  ExtendedValue number = 0;
  const int32_t kind = ClassObjectMemberCall(CallContextExpression, TokenVariable, &text, &number);
  if (kind == MainTypeNumber) {
    DynStrFree(text);
    text = NumberText(number, 18);
  } else if (kind != MainTypeString) {
    DynStrFree(text);
    text = nullptr;
  }
  return text;
}

}  // namespace

DynString StringPrimitive(int32_t noLookahead) {
  DynString text = nullptr;
  if (TokenClass == TokenClassDelimiter) {
    if (TokenCode == OpPoint && CurrentWithState() == WithVariable) {
      text = WithMemberText();
      if (!noLookahead) InlineGetToken();
      return text;
    }
    // A "." with no With block to belong to is no operand; it must not be
    // taken as a concatenation again and again.
    if (TokenCode == OpPoint) RaiseRunTimeError(ErrPrimitiveStrExpectedString, "");
    SourcePosition = TokenStartPosition;
    return nullptr;
  }
  switch (TokenClass) {
    case TokenClassStringVariable:
    case TokenClassGuidVariable:
      if (TokenVariable) text = StringVariableOperandText();
      break;
    case TokenClassKeyword: {
      int32_t returnKind = TokenPointer->ReturnKind;
      if ((returnKind == ReturnKindString || returnKind == ReturnKindNumber) && TokenKeyword)
        text = KeywordText(TokenKeyword, returnKind);
      else
        RaiseRunTimeError(ErrPrimitiveStrExpectedString, "");
      break;
    }
    case TokenClassStringLiteral:
      text = NewText(DynStrView(TokenPointer->Text));
      break;
    case TokenClassNumericVariable:
      text = NumericVariableText();
      break;
    case TokenClassNumberLiteral:
      text = NumberText(TokenPointer->LiteralValue, 18);
      break;
    case TokenClassFunction:
      text = FunctionText(TokenPointer);
      break;
    case TokenClassUdt:
      text = UdtOperandText();
      break;
    case TokenClassVariantVariable:
      text = VariantOperandText();
      break;
    case TokenClassObjectVariable:
      text = ObjectOperandText();
      break;
    default:
      RaiseRunTimeError(ErrPrimitiveStrExpectedString, "");
      break;
  }
  if (!noLookahead) InlineGetToken();
  return text;
}

namespace {

void RaiseNoMemory() { RaiseRunTimeError(ErrRunTime, "Out of memory"); }

// A String or Guid scalar that OperandItem borrows: no array, no constant.
bool BorrowedScalar(int32_t tokenClass, const VariableRecord *variable) {
  return (tokenClass == TokenClassStringVariable || tokenClass == TokenClassGuidVariable) && variable &&
         !variable->isArray && !variable->isConst;
}

// A borrowed scalar's text as VariableViewString reads it with the variable
// as TokenVariable; a dynamic String with storage of its own is read in line.
[[gnu::always_inline]] inline std::string_view ScalarView(VariableRecord *variable) {
  const DataObject *object = variable->dataObject;
  if (object && !object->link && !object->refIndex && object->dataPtr && object->count >= 1 &&
      object->typeCode == TypeCodeString && !object->fixedSize) {
    DynString text;
    memcpy(&text, object->dataPtr, sizeof text);
    return DynStrView(text);
  }
  VariableRecord *held = TokenVariable;
  TokenVariable = variable;
  std::string_view text = VariableViewString();
  TokenVariable = held;
  return text;
}

// The operand at slot, not yet read, when it is one that OperandItem borrows
// and whose read runs no code: a literal (variable null) or a String scalar
// (a local's cache refreshed as its read refreshes it).
[[gnu::always_inline]] inline bool PlainOperandSlot(TokenRecord *slot, VariableRecord *&variable) {
  switch (slot->Kind) {
    case TokenClassStringLiteral:
      variable = nullptr;
      return true;
    case TokenClassGlobalVariable:
      break;
    case TokenClassLocalVariable:
      if (!LocalCacheFresh(slot)) return false;
      break;
    default:
      return false;
  }
  variable = static_cast<VariableRecord *>(slot->CachedRecord);
  return BorrowedScalar(slot->Class, variable);
}

// The element index of a one-dimensional array whose "(" has been taken, as
// the reader of subscripts in expressions finds it: the subscript read by
// the same calls (a replayed program or plain operand first), then the
// same checks in the same order with the same errors; 0 after an error.
int32_t OneSubscriptIndex(VariableRecord *record) {
  ExtendedValue value = 0;
  int64_t whole = 0;
  const int32_t quick = QuickOperand(value, whole);
  if (!quick) InlineAtomArgumentAfterQuick(value);
  if (AbortFlag) return 0;
  const int32_t size = record->sizes[0];
  // A whole subscript (quick 2: value holds it too) is tested and taken as it is.
  const bool inBounds = quick == 2 ? whole >= 1 && whole <= size : value >= 1 && value <= size;
  if (BoundCheckMode == 482 && !inBounds) {
    SubscriptInRange(1, size, value);
    return 0;
  }
  if (!TokenTakeIfCodeInline(OpCloseParen)) {
    RaiseRunTimeError(ErrCloseParensExpected, "");
    return 0;
  }
  const int64_t index = quick == 2 ? whole : RoundToInt64(value);
  const DataObject *object = record->dataObject;
  const int64_t count = object ? object->count : size > 0 ? size : 1;
  if (index >= 1 && index <= count) return static_cast<int32_t>(index);
  RaiseRunTimeError(ErrSubscriptOutOfRange, "");
  return 0;
}

// The text of an element of the array record (TokenVariable) at the token
// after its name, as VariableViewString reads it. A dimensioned array of one
// dimension whose "(" stands scanned in the next slot is read here, a
// dynamic String element of the array's own storage where it is stored;
// anything else goes VariableViewString's way.
std::string_view ElementView(VariableRecord *record) {
  const TokenRecord *open = &TokenSlotPeek(SourcePosition);
  if (!record->dimensioned || record->dims != 1 || open->Kind == 0 || open->Kind == TokenClassBlank ||
      open->Code != OpOpenParen)
    return VariableViewString();
  SourcePosition = open->NextPosition;
  // Every way to an index of 0 raises an error.
  int32_t index = OneSubscriptIndex(record);
  if (AbortFlag) return {};
  DataObject *object = record->dataObject;
  if (object && !object->link && !object->refIndex && object->dataPtr && index <= object->count &&
      object->typeCode == TypeCodeString && !object->fixedSize) {
    DynString text;
    memcpy(&text, object->dataPtr + (static_cast<uint32_t>(index) - 1u) * sizeof text, sizeof text);
    return DynStrView(text);
  }
  DataObject *last = ElementTarget(object, index);
  return ElementExists(last, index) ? ElementViewString(last, index) : std::string_view();
}

// The item's borrowed text copied into a string of its own.
void OwnText(TextItem &item) {
  if (item.owned || item.view.empty()) return;
  item.owned = DynStrFromView(item.view);
  if (!item.owned) RaiseNoMemory();
  item.view = DynStrView(item.owned);
}

bool IsConcatenation(int32_t code) { return code == OpPlus || code == OpConcat || code == OpPoint; }

// The operand at the current token, as StringPrimitive reads it. A literal and
// a String or Guid variable are borrowed (a constant's text may be followed by
// a repeat count and is built); an element's subscripts may run code.
void OperandItem(TextItem &item, TextItem *keep, int32_t noLookahead) {
  item.filled = true;
  if (TextBorrowEnabled) {
    if (TokenClass == TokenClassStringLiteral) {
      item.view = DynStrView(TokenPointer->Text);
      if (!noLookahead) InlineGetToken();
      return;
    }
    VariableRecord *variable = TokenVariable;
    if ((TokenClass == TokenClassStringVariable || TokenClass == TokenClassGuidVariable) && variable &&
        (variable->isArray || !variable->isConst)) {
      if (variable->isArray) {
        TextItemsOwn(keep);
        item.view = ElementView(variable);
      } else {
        item.view = ScalarView(variable);
      }
      if (!noLookahead) InlineGetToken();
      return;
    }
  }
  TextItemsOwn(keep);
  item.owned = StringPrimitive(noLookahead);
  item.view = DynStrView(item.owned);
}

// The next operand appended to the text so far, which is made the item's own
// first: the operand may change what it was read from. The operand is a copy
// of its own, as when every operand was: the memory a long concatenation takes
// at its peak, and so where it runs out, stays as it was.
void AppendOperand(TextItem &item, TextItem *keep) {
  OwnText(item);
  TextItemsOwn(keep);
  DynString operand = StringPrimitive(0);
  if (!item.owned) {
    item.owned = operand;
  } else {
    if (!DynStrAppend(&item.owned, DynStrView(operand))) RaiseNoMemory();
    DynStrFree(operand);
  }
  item.view = DynStrView(item.owned);
}

// A join of plain operands is built in one block up to this length; a longer
// one is built by appends, so that where memory runs out for long texts stays
// where it was.
constexpr uint32_t JoinedLengthLimit = 1018;
constexpr int32_t JoinedOperandsHeld = 16;

// The concatenation after the first operand, borrowed in item with the
// operator read, while its operands are plain (PlainOperandSlot): each taken
// as AppendOperand reads it, their texts then copied once into one block of
// the whole length, which item owns. It stops before an operand that is not
// plain, past the length or operand limit and after an error, the operator
// read, for the appends to go on from there. The operands and the operators
// between them are taken from their slots without reads: of what those reads
// set only TokenVariable outlives the next one, so the read that ends the
// join (of the token after the last operand, or of the operator before one
// it stops at) is made with TokenVariable set as they leave it.
[[gnu::noinline]] void JoinPlainOperands(TextItem &item, uint8_t &operatorSeen) {
  const char *data[JoinedOperandsHeld];
  uint32_t sizes[JoinedOperandsHeld];
  int32_t count = 1;
  data[0] = item.view.data();
  sizes[0] = static_cast<uint32_t>(item.view.size());
  uint64_t length = item.view.size();
  // Where the next read begins; the last operand taken (its read begins at
  // operandAt), the operator taken after it (operatorAt), the last variable
  // taken (null: none since the last read made).
  int32_t position = SourcePosition, operandAt = 0, operatorAt = -1;
  VariableRecord *lastVariable = nullptr;
  int32_t code = TokenCode;
  while (IsConcatenation(code) && !AbortFlag && count < JoinedOperandsHeld) {
    VariableRecord *variable;
    TokenRecord *slot = TokenSlotOf(position);
    if (!PlainOperandSlot(slot, variable)) break;
    const std::string_view text = variable ? ScalarView(variable) : DynStrView(slot->Text);
    if (length + text.size() > JoinedLengthLimit) break;
    operatorSeen = 1;
    data[count] = text.data();
    sizes[count++] = static_cast<uint32_t>(text.size());
    length += text.size();
    if (variable) lastVariable = variable;
    operandAt = position;
    position = slot->NextPosition;
    operatorAt = -1;
    const TokenRecord *next = TokenSlotOf(position);
    if (next->Kind == TokenClassDelimiter && IsConcatenation(next->Code)) {
      operatorAt = position;
      position = next->NextPosition;
      continue;
    }
    // The read of the token after the operand ends the join; one that may look
    // at more than its slot follows the operand's own read.
    if (lastVariable) TokenVariable = lastVariable;
    lastVariable = nullptr;
    if (!TokenSlotLoadsAlone(next)) {
      SourcePosition = operandAt;
      InlineGetToken();
    }
    SourcePosition = position;
    InlineGetToken();
    position = SourcePosition;
    code = TokenCode;
  }
  if (operatorAt >= 0) {
    // Stopped before an operand: the operator before it is read.
    if (lastVariable) TokenVariable = lastVariable;
    SourcePosition = operatorAt;
    InlineGetToken();
  }
  if (count == 1) return;
  DynString joined = nullptr;
  if (length) {
    joined = DynStrAllocRaw(static_cast<uint32_t>(length));
    if (!joined) {
      RaiseNoMemory();
      return;
    }
    char *at = joined;
    for (int32_t i = 0; i < count; ++i) {
      DynStrMoveBytes(at, data[i], sizes[i]);
      at += sizes[i];
    }
  }
  item.owned = joined;
  item.view = DynStrView(joined);
}

// A built text of length 0 is no string at all, as a borrowed empty one is.
void DropEmpty(TextItem &item) {
  if (item.owned && DynStrLen(item.owned) == 0) {
    DynStrFree(item.owned);
    item.owned = nullptr;
  }
}

// The string expression whose first token has been read: its text into item,
// its value (the comparison's truth value, else the text's number, 0 with
// noVal) returned; StringExpression's work without a slot to fill.
ExtendedValue ComparedWithRight(TextItem &item, uint8_t &operatorSeen, int32_t noVal, TextItem *keep);

ExtendedValue ExpressionItem(TextItem &item, uint8_t &operatorSeen, int32_t noVal, TextItem *keep) {
  EvalNestingGuard nesting;
  if (!nesting.ok) return 0;
  // The first operand's own string is the start of a built text, and the
  // others are appended to it where it lies: each byte is copied a bounded
  // number of times however many operands there are.
  OperandItem(item, keep, 0);
  if (IsConcatenation(TokenCode) && !item.owned && TextJoinInOneBlock && TextBorrowEnabled)
    JoinPlainOperands(item, operatorSeen);
  while (IsConcatenation(TokenCode)) {
    if (AbortFlag) {
      DropEmpty(item);
      return 0;
    }
    operatorSeen = 1;
    InlineGetToken();
    if (TokenCode == OpPlus || TokenCode == OpConcat) {
      RaiseRunTimeError(ErrDoubleConcatenation, "");
      DropEmpty(item);
      return 0;
    }
    AppendOperand(item, keep);
  }
  DropEmpty(item);
  if (TokenClass != TokenClassRelational) return noVal ? 0 : TextNumericValue(item.view);
  return ComparedWithRight(item, operatorSeen, noVal, keep);
}

// The comparison after a string expression's text in item, at its operator;
// out of line, as its right side's item would widen the frame of every
// string expression (and every level of a recursion through one).
[[gnu::noinline]] ExtendedValue ComparedWithRight(TextItem &item, uint8_t &operatorSeen, int32_t noVal,
                                                  TextItem *keep) {
  operatorSeen = 1;
  int32_t code = TokenCode;
  InlineGetToken();
  // The left text stays where it is unless the right side may change it.
  TextItem right;
  TextItem *held = item.next;
  item.next = keep;
  ExpressionItem(right, operatorSeen, 1, &item);
  item.next = held;
  int32_t order = TextCompare(item.view, right.view);
  bool holds;
  switch (code) {
    case OpAssign: holds = order == 0; break;
    case RelNotEqual: holds = order != 0; break;
    case RelLess: holds = order < 0; break;
    case RelLessEqual: holds = order <= 0; break;
    case RelGreater: holds = order > 0; break;
    case RelGreaterEqual: holds = order >= 0; break;
    default: return noVal ? 0 : TextNumericValue(item.view);  // the range test compares no texts
  }
  return holds ? -1 : 0;
}

// The item's text into slot, its old string released; an item that was never
// filled leaves the slot as it was.
void StoreItem(DynString &slot, TextItem &item) {
  if (!item.filled) return;
  if (item.owned) {
    if (slot != item.owned) DynStrFree(slot);
    slot = item.owned;
    item.owned = nullptr;
    return;
  }
  if (!DynStrStore(&slot, item.view)) RaiseNoMemory();
}

bool OrderHolds(int32_t code, int32_t order) {
  switch (code) {
    case OpAssign: return order == 0;
    case RelNotEqual: return order != 0;
    case RelLess: return order < 0;
    case RelLessEqual: return order <= 0;
    case RelGreater: return order > 0;
    default: return order >= 0;  // RelGreaterEqual, the only other code let in
  }
}

// The codes after an operand that a numeric level takes as its operator.
bool NumericOperatorCode(int32_t code) {
  return code == OpPlus || code == OpMinus || code == OpMultiply || code == OpDivide || code == OpIntDivide ||
         code == OpPower || code == KeywordIdAnd || code == KeywordIdOr || code == KeywordIdXor;
}

// A comparison of two plain operands whose first token has been read: a
// literal or a borrowed scalar, a relational operator, a plain operand
// (PlainOperandSlot), then a token that neither joins nor compares (a keyword or
// a delimiter other than "+", "&" and "."); in a numeric expression
// (numeric) also none that a numeric level takes. Decided from the slots as
// they stand, without reading the tokens between; the globals end as the
// full read leaves them: the last variable read, the token after the
// expression read and given back. levels: the nesting guards the full read
// passes. False, nothing changed, for anything else.
bool PlainComparison(TextItem &item, ExtendedValue &truth, int32_t levels, bool numeric) {
  const int32_t leftClass = TokenClass;
  VariableRecord *leftVariable = TokenVariable;
  if (leftClass != TokenClassStringLiteral && !BorrowedScalar(leftClass, leftVariable)) return false;
  const TokenRecord *relation = TokenSlotOf(SourcePosition);
  if (relation->Kind != TokenClassRelational) return false;
  const int32_t code = relation->Code;
  if (code != OpAssign && code != RelNotEqual && code != RelLess && code != RelLessEqual && code != RelGreater &&
      code != RelGreaterEqual)
    return false;
  TokenRecord *right = TokenSlotOf(relation->NextPosition);
  VariableRecord *rightVariable;
  if (!PlainOperandSlot(right, rightVariable)) return false;
  const int32_t finalStart = right->NextPosition;
  TokenRecord *final = TokenSlotOf(finalStart);
  if ((final->Kind != TokenClassDelimiter && final->Kind != TokenClassKeyword) || IsConcatenation(final->Code) ||
      (numeric && NumericOperatorCode(final->Code)))
    return false;
  // Past the limit the full read raises the error.
  const int32_t depth = EvalNestingGuard::depth + levels;
  if (depth > EvalNestingLimit) return false;
  if (depth > EvalNestingGuard::watermark) EvalNestingGuard::watermark = depth;
  item.filled = true;
  item.view = leftVariable && leftClass != TokenClassStringLiteral
                  ? ScalarView(leftVariable)
                  : DynStrView(TokenPointer->Text);
  std::string_view other;
  if (rightVariable) {
    other = ScalarView(rightVariable);
    TokenVariable = rightVariable;
  } else {
    other = DynStrView(right->Text);
  }
  // Byte-wise equality is TextCompare's order 0.
  bool holds;
  if (code == OpAssign) holds = item.view == other;
  else if (code == RelNotEqual) holds = item.view != other;
  else holds = OrderHolds(code, TextCompare(item.view, other));
  truth = holds ? -1 : 0;
  (void)TokenSlotLoad(final);  // a delimiter or a keyword, as checked above
  TokenStartPosition = finalStart;
  TokenPointer = final;
  SourcePosition = finalStart;
  return true;
}

// The string expression at the next token into item, with the memo of
// Quorvelin_ParseString; the text's numeric value only when wanted.
// The argument readers of the module interface read on without a text.
ExtendedValue ExpressionAtNextToken(TextItem &item, int32_t noVal, TextItem *keep) {
  InlineGetToken();
  int32_t memo = SourcePosition;
  if (TokenSlotPeek(memo).ExprSeen && TokenSlotPeek(memo).ExprSingleAtom) {
    OperandItem(item, keep, 1);
    return noVal ? 0 : TextNumericValue(item.view);
  }
  ExtendedValue truth;
  if (TokenSlotPeek(memo).ExprSeen && TextComparisonInOneStep && TextBorrowEnabled &&
      PlainComparison(item, truth, 2, false))
    return truth;
  bool first = !TokenSlotPeek(memo).ExprSeen;
  if (first) TokenSlotOwn(memo).ExprSeen = 1;
  uint8_t operatorSeen = 0;
  ExtendedValue number = ExpressionItem(item, operatorSeen, noVal, keep);
  SourcePosition = TokenStartPosition;
  if (first && !operatorSeen && AtomMemoEnabled) TokenSlotOwn(memo).ExprSingleAtom = 1;
  return number;
}

ExtendedValue ParseItemAt(TextItem &item, int32_t noVal, TextItem *keep) {
  if (NoSourceText()) {
    item.filled = true;
    return 0;
  }
  return ExpressionAtNextToken(item, noVal, keep);
}

ExtendedValue ParseStringAt(DynString &slot, int32_t noVal) {
  TextItem item;
  ExtendedValue number = ParseItemAt(item, noVal, nullptr);
  StoreItem(slot, item);
  return number;
}

}  // namespace

void TextItemStore(DynString &slot, TextItem &item) { StoreItem(slot, item); }

void StringArgumentItem(TextItem &item, TextItem *keep) { ExpressionAtNextToken(item, 1, keep); }

void TextItemsOwn(TextItem *keep) {
  for (; keep; keep = keep->next) OwnText(*keep);
}

ExtendedValue StringExpression(DynString &slot, uint8_t &operatorSeen, int32_t noVal) {
  TextItem item;
  ExtendedValue number = ExpressionItem(item, operatorSeen, noVal, nullptr);
  StoreItem(slot, item);
  return number;
}

ExtendedValue StringExpression(TextItem &item, uint8_t &operatorSeen, int32_t noVal) {
  return ExpressionItem(item, operatorSeen, noVal, nullptr);
}

void ParseStringItem(TextItem &item, TextItem *keep) { ParseItemAt(item, 1, keep); }

bool TextComparisonOperandRead(ExtendedValue &value) {
  if (!TextComparisonInOneStep || !TextBorrowEnabled || ReplayRecording || NoSourceText()) return false;
  TextItem item;
  // The comparison's level and the two string expressions'.
  return PlainComparison(item, value, 3, true);
}

ExtendedValue StringOperandValue() try {
  TextItem item;
  return ParseItemAt(item, 0, nullptr);
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}

void ParseStringText(DynString &slot) { ParseStringAt(slot, 1); }

QV_API ExtendedValue QV_STDCALL Quorvelin_ParseString(DynString *slot) try {
  return ParseStringAt(*slot, 0);
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}

QV_API void *QV_CDECL _Quorvelin_ParseString(void) try {
  DynString text = nullptr;
  ParseStringText(text);
  uint32_t length = DynStrLen(text);
  uint8_t *block = length <= TextLengthLimit ? static_cast<uint8_t *>(EngineHeapAlloc(length + 9)) : nullptr;
  if (!block) {
    RaiseRunTimeError(ErrRunTime, "Out of memory");
    DynStrFree(text);
    return nullptr;
  }
  static const uint8_t marker[4] = {0x00, 0x00, 0x01, 0xAA};
  memcpy(block, marker, 4);
  memcpy(block + 4, &length, 4);
  if (length) memcpy(block + 8, text, length);
  DynStrFree(text);
  return block;
} catch (...) {
  return CaughtOutOfMemory<void *>(nullptr);
}

QV_API int32_t QV_STDCALL Quorvelin_ParseString_Delphi(char **out) try {
  DynString text = nullptr;
  ParseStringText(text);
  uint32_t length = DynStrLen(text);
  if (length == 0) return 0;
  uint8_t *block = length <= TextLengthLimit ? static_cast<uint8_t *>(EngineHeapAlloc(length + 9)) : nullptr;
  if (!block) {
    RaiseRunTimeError(ErrRunTime, "Out of memory");
  } else {
    memcpy(block + 4, &length, 4);
    memcpy(block + 8, text, length);
    *out = reinterpret_cast<char *>(block + 8);
  }
  DynStrFree(text);
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}
