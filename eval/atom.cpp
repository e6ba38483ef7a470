// The numeric atom: one operand of a numeric expression by the class of its
// first token, and the cast after a parenthesised operand.
#include "eval/eval_internal.h"

#include "data/data.h"
#include "lib/numeric/numeric.h"
#include "lib/text/text.h"
#include "procs/procs.h"
#include "engine/fast_paths.h"
#include "engine/keywords.h"
#include "engine/tokens.h"

#include <math.h>

DynString AtomScratchString = nullptr;
int32_t EvalNestingGuard::depth = 0;
int32_t EvalNestingGuard::watermark = 0;

void RaiseNestedTooDeeply() { RaiseRunTimeError(ErrNotSupported, "Expression nested too deeply"); }

EvalNestingGuard::EvalNestingGuard() : EvalNestingGuard(InLine{}) {}

void RaiseOperandNotAvailable(std::string_view what) {
  std::string text(what);
  text += " cannot be evaluated by this engine yet";
  RaiseRunTimeError(ErrNotSupported, text);
}

namespace {

// The type keyword after "As" (line ends passed over): a keyword that is no
// numeric type raises 76, any other token 77, and the value stays uncast.
void NumericCast(ExtendedValue &value) {
  int32_t type = Quorvelin_GetKeywordSpeficic(0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 0, 0);
  value = CastValue(value, type);
  ReplayNote(ReplayCast, static_cast<uint8_t>(type >= 0 && type <= 10 ? type : 0));
}

void ParenthesisedOperand(ExtendedValue &result, uint8_t &operatorSeen) {
  operatorSeen = 1;
  InlineGetToken();
  NumExprOrXor(result, operatorSeen);
  if (TokenCode != OpCloseParen) {
    RaiseRunTimeError(ErrUnbalancedParentheses, "");
    return;
  }
  // An empty last operand gave the ")" back: take it, so it closes once.
  if (SourcePosition == TokenStartPosition) InlineGetToken();
  InlineGetToken();
  if (TokenClass == TokenClassKeyword && TokenCode == KeywordIdAs) {
    NumericCast(result);
    InlineGetToken();
  }
}

// An array element by its subscripts (a bare name is element 1), Single and
// Currency elements rounded to their decimals.
void ArrayElementNumber(ExtendedValue &result, VariableRecord *variable) {
  int32_t index = ElementIndexInExpression(variable);
  if (index < 1 || AbortFlag) return;
  ArrayElementRead(result, variable, index);
}

// While recording: an element of an array by one subscript a dimension is
// written down as the load of the element the subscripts' values name.
void RecordedArrayElementNumber(ExtendedValue &result, VariableRecord *variable) {
  const int32_t slot = static_cast<int32_t>(TokenPointer - TokenArray);
  const int32_t before = ReplayRecordedDepth();
  int32_t index = ElementIndexInExpression(variable);
  if (index < 1 || AbortFlag) return;
  const bool read = ArrayElementRead(result, variable, index);
  if (!ReplayRecording) return;
  const int32_t dims = variable->dims;
  if (!read || dims < 1 || dims > 3 || ReplayRecordedDepth() != before + dims) ReplayTaint();
  else if (dims == 1) ReplayEmit(ReplayElement, 0, slot);
  else ReplayEmit(ReplayElements, static_cast<uint8_t>(dims), slot);
}

void KeywordNumber(ExtendedValue &result, const KeywordRecord *keyword) {
  if (keyword->CallingType == CallingTypeDynString && keyword->ReturnSubtype == ReturnKindNumber &&
      keyword->Handler) {
    result = reinterpret_cast<NumberHandler>(keyword->Handler)();
    return;
  }
  CallNumericKeyword(keyword, &result);
}

// While recording, Len(v) of a String scalar v is written down as the length
// of v's text; any other argument is a string expression the program cannot
// repeat. The call runs as it always does, and the tokens it read tell which.
void RecordedTextLength(ExtendedValue &result, const KeywordRecord *keyword) {
  const int32_t slot = static_cast<int32_t>(TokenPointer - TokenArray);
  const int32_t start = SourcePosition;
  const int32_t before = ReplayRecordedDepth();
  KeywordNumber(result, keyword);
  if (!ReplayRecording) return;
  const TokenRecord *open = TokenSlotOf(start);
  bool plain = !AbortFlag && ReplayRecordedDepth() == before && open->Kind == TokenClassDelimiter &&
               open->Code == OpOpenParen && open->NextPosition > start;
  const TokenRecord *variable = plain ? TokenSlotOf(open->NextPosition) : nullptr;
  plain = plain && (variable->Kind == TokenClassGlobalVariable || variable->Kind == TokenClassLocalVariable) &&
          variable->Class == TokenClassStringVariable && variable->NextPosition > open->NextPosition;
  // A constant's text is never read where a variable's is stored.
  const auto *record = plain ? static_cast<const VariableRecord *>(variable->CachedRecord) : nullptr;
  plain = plain && record && !record->isConst && !record->isArray;
  const TokenRecord *close = plain ? TokenSlotOf(variable->NextPosition) : nullptr;
  plain = plain && close->Kind == TokenClassDelimiter && close->Code == OpCloseParen &&
          close->NextPosition == SourcePosition;
  if (!plain) {
    ReplayTaint();
    return;
  }
  ReplayEmitTextLength(slot, static_cast<int32_t>(variable - TokenArray));
}

// While recording, a built-in pure keyword is written down as the function of
// the argument values its handler left on the stack; any other is a call the
// program cannot repeat.
void RecordedKeywordNumber(ExtendedValue &result, const KeywordRecord *keyword) {
  const PureKeyword *pure = nullptr;
  if (keyword->CallingType == CallingTypeDynString && keyword->ReturnSubtype == ReturnKindNumber)
    pure = PureKeywordOf(keyword->Handler);
  if (!pure) {
    if (keyword->Handler == AsKeywordHandler(Len) && keyword->CallingType == CallingTypeDynString &&
        keyword->ReturnSubtype == ReturnKindNumber) {
      RecordedTextLength(result, keyword);
      return;
    }
    ReplayTaint();
    KeywordNumber(result, keyword);
    return;
  }
  const int32_t slot = static_cast<int32_t>(TokenPointer - TokenArray);
  const int32_t before = ReplayRecordedDepth();
  KeywordNumber(result, keyword);
  if (!ReplayRecording) return;
  if (ReplayRecordedDepth() != before + pure->argumentCount) {
    ReplayTaint();
    return;
  }
  ReplayEmit(ReplayKeyword, static_cast<uint8_t>(pure - PureKeywords), slot);
}

// The whole string expression that begins at the current token; its number
// is the operand's value.
void StringOperand(ExtendedValue &result, uint8_t &operatorSeen) {
  operatorSeen = 1;
  SourcePosition = TokenStartPosition;
  ReplayTaint();
  result = StringOperandValue();
}

// The binary operators that cannot begin an operand: "*", "/", "\", "^", and
// Or (also written "|"), XOR and And. Met where an operand should stand, one
// is a missing operand that counts as 0, and it stays read, so the level above
// takes it once as the operator it is (2 * * 3 is 0 * 3); given back, it would
// be taken as an operator again and again, or begin an ever deeper exponent.
// A "+" or "-" there is given back like any delimiter: read again, it is the
// additive operator and then the sign of the next operand, so --3 is 3.
bool IsOperatorOnly(int32_t code) {
  return (code >= OpMultiply && code <= OpPower) || code == KeywordIdOr || code == KeywordIdXor ||
         code == KeywordIdAnd;
}

// The value of the place a variable's path named, the variable's token at
// start.
void UdtPlaceOperand(const UdtPlace &place, int32_t start, ExtendedValue &result, uint8_t &operatorSeen) {
  bool changes = false;
  UdtPlaceMainType(place, changes);
  if (changes) {
    ExtendedValue number = 0;
    const int32_t kind = UdtPlaceValue(place, number, AtomScratchString);
    result = kind == MainTypeString ? TextNumericValue(DynStrView(AtomScratchString)) : number;
    return;
  }
  const int32_t kind = UdtPlaceValue(place, result, AtomScratchString);
  if (kind == MainTypeString) {
    if (TypeMemoEnabled) TokenSlotOwn(start).AtomKindCache = MainTypeString;
    operatorSeen = 1;
    SourcePosition = start;
    TokenStartPosition = start;
    result = Quorvelin_ParseString(&AtomScratchString);
    return;
  }
  if (kind == MainTypeNumber && TypeMemoEnabled) TokenSlotOwn(start).AtomKindCache = MainTypeNumber;
}

// While recording: a plain number read from a record variable, or from an
// element of a one-dimensional array of records by one subscript, through a
// path that evaluated nothing else is written down as the member operation
// (the subscript's value below it); anything else taints the recording.
[[gnu::noinline]] void RecordedUdtOperand(ExtendedValue &result, uint8_t &operatorSeen) {
  const VariableRecord *own = TokenVariable;
  while (own && own->link) own = own->link;
  const bool element = own && own->isArray;
  const bool recorded = MemberReplayEnabled && own && (!element || own->dims == 1) &&
                        (TokenCode == TokenClassGlobalVariable || TokenCode == TokenClassLocalVariable);
  if (!recorded) ReplayTaint();
  const int32_t start = TokenStartPosition;
  if (TokenCode == 60 || !TokenVariable) {  // a type's name is no value
    ReplayTaint();
    RaiseRunTimeError(ErrAtomExpected, "");
    return;
  }
  if (TokenSlotPeek(start).AtomKindCache == MainTypeString) {
    StringOperand(result, operatorSeen);
    return;
  }
  const int32_t variableSlot = static_cast<int32_t>(TokenPointer - TokenArray);
  const int32_t before = ReplayRecordedDepth();
  UdtPlace place;
  if (!UdtPathWalk(0, 0, 0, TokenVariable, 0, place, 0)) {
    ReplayTaint();
    return;
  }
  if (ReplayRecording) {
    if (recorded && UdtPlaceIsPlainNumber(place) && ReplayRecordedDepth() == before + (element ? 1 : 0) &&
        !AbortFlag)
      ReplayEmitMember(variableSlot, place.pathStart, element);
    else
      ReplayTaint();
  }
  UdtPlaceOperand(place, start, result, operatorSeen);
}

// A variable of a user-defined type: its element path. The kind of value the
// path gives is learnt at the first evaluation of this source position; a text
// is then read as the start of a string expression, which may go on past it.
// A Variant element gives its number, as a Variant variable does, and is never
// remembered: its content may change between evaluations.
void UdtOperand(ExtendedValue &result, uint8_t &operatorSeen) {
  if (ReplayRecording) {
    RecordedUdtOperand(result, operatorSeen);
    return;
  }
  const int32_t start = TokenStartPosition;
  if (TokenCode == 60 || !TokenVariable) {  // a type's name is no value
    RaiseRunTimeError(ErrAtomExpected, "");
    return;
  }
  if (TokenSlotPeek(start).AtomKindCache == MainTypeString) {
    StringOperand(result, operatorSeen);
    return;
  }
  UdtPlace place;
  if (!UdtPathWalk(0, 0, 0, TokenVariable, 0, place, 0)) return;
  UdtPlaceOperand(place, start, result, operatorSeen);
}

}  // namespace

void NumericAtomStep(ExtendedValue &result, uint8_t &operatorSeen, bool readFollowing) {
  if (TokenCode == OpOpenParen) {
    ParenthesisedOperand(result, operatorSeen);
    return;
  }
  if (TokenClass == TokenClassDelimiter) {
    // A "." with no With variable to belong to is an empty atom.
    // A With member: a text is taken by its number, as Val takes it.
    // While recording, a plain number read through a path that evaluated
    // nothing is written down as the member operation of the row.
    if (TokenCode == OpPoint && CurrentWithState() == WithVariable) {
      const bool recorded = ReplayRecording && MemberReplayEnabled;
      if (!recorded) ReplayTaint();
      const int32_t before = ReplayRecordedDepth();
      int32_t pathStart = -1;
      bool plainNumber = false;
      if (WithMemberValue(result, AtomScratchString, &pathStart, &plainNumber) == MainTypeString)
        result = TextNumericValue(DynStrView(AtomScratchString));
      if (ReplayRecording) {
        if (recorded && plainNumber && ReplayRecordedDepth() == before && !AbortFlag)
          ReplayEmitMember(-1, pathStart);
        else
          ReplayTaint();
      }
      if (readFollowing) InlineGetToken();
      return;
    }
    // The fast path never meets an operator: a first evaluation that took
    // one did not record a single atom.
    if (readFollowing && IsOperatorOnly(TokenCode)) {
      result = 0;
      ReplayEmitConst(0);
      return;
    }
    // The empty atom: the delimiter stays for the caller. Whether a "." is
    // one depends on the With blocks open at the time.
    if (TokenCode == TokenCodeEndOfLine && EmptyAtomIsError) RaiseRunTimeError(ErrAtomExpected, "");
    if (ReplayRecording) {
      if (TokenCode == OpPoint) ReplayTaint();
      else ReplayEmitEmpty(TokenCode == TokenCodeEndOfLine);
    }
    SourcePosition = TokenStartPosition;
    return;
  }
  switch (TokenClass) {
    case TokenClassNumericVariable:
      if (TokenVariable && TokenVariable->isArray) {
        if (ReplayRecording) RecordedArrayElementNumber(result, TokenVariable);
        else ArrayElementNumber(result, TokenVariable);
      } else if (ScalarNumberRead(result, TokenVariable)) {
        ReplayNote(ReplayLoad, 0, static_cast<int32_t>(TokenPointer - TokenArray));
      } else {
        ReplayTaint();  // storage without memory gives nothing
      }
      break;
    case TokenClassNumberLiteral:
      result = TokenPointer->LiteralValue;
      ReplayEmitConst(result);
      break;
    case TokenClassKeyword: {
      int32_t returnKind = TokenPointer->ReturnKind;
      if (returnKind == ReturnKindNumber && TokenKeyword) {
        if (ReplayRecording) RecordedKeywordNumber(result, TokenKeyword);
        else KeywordNumber(result, TokenKeyword);
      } else if (returnKind == ReturnKindString) {
        StringOperand(result, operatorSeen);
      } else if (readFollowing && IsOperatorOnly(TokenCode)) {
        result = 0;  // a missing operand before an And, Or or XOR
        ReplayEmitConst(0);
        return;
      } else if (returnKind == ReturnKindNumber) {
        ReplayTaint();  // a numeric keyword without its record
      } else {
        ReplayEmitEmpty(false);  // a statement keyword gives nothing and is not called
      }
      break;
    }
    case TokenClassFunction: {
      ReplayTaint();
      int32_t returnKind = TokenPointer->ReturnKind;
      if (returnKind == MainTypeNumber) FunctionExecute(&result, nullptr, TokenPointer->FunctionRef, 0, 0, nullptr);
      else if (returnKind == MainTypeString) StringOperand(result, operatorSeen);
      break;  // a SUB is not called here
    }
    case TokenClassUdt:
      UdtOperand(result, operatorSeen);
      break;
    case TokenClassObjectVariable:
      ReplayTaint();
      if (ClassObjectMemberCall(CallContextExpression, TokenVariable, &AtomScratchString, &result) == MainTypeString)
        result = TextNumericValue(DynStrView(AtomScratchString));
      break;
    case TokenClassVariantVariable:
      ReplayTaint();
      result = VariantGetNumber(nullptr);
      break;
    case TokenClassStringVariable:
    case TokenClassStringLiteral:
    case TokenClassGuidVariable:
      StringOperand(result, operatorSeen);
      break;
    default:
      ReplayTaint();
      RaiseRunTimeError(ErrAtomExpected, "");
      break;
  }
  if (readFollowing) InlineGetToken();
}

void NumericAtom(ExtendedValue &result, uint8_t &operatorSeen) { NumericAtomStep(result, operatorSeen, true); }

ExtendedValue RoundToDecimals(ExtendedValue x, int32_t n) { return RoundDecimal(x, n); }

ExtendedValue CastValue(ExtendedValue value, int32_t type) {
  if (type >= 1 && type <= 6) return floorl(value);  // no reduction to the type's range
  if (type == 7) return RoundToDecimals(value, 6);
  if (type == 8) return RoundToDecimals(value, 16);
  if (type == 9) return RoundToDecimals(value, 4);
  return value;
}

bool ArrayElementRead(ExtendedValue &value, VariableRecord *variable, int32_t index) {
  int32_t reached = index;
  DataObject *last = ElementTarget(variable->dataObject, reached);
  if (!ElementExists(last, reached)) return false;
  if (last->typeCode < TypeCodeByte || last->typeCode > TypeCodeExtended) return false;
  ElementLoadNumber(value, variable->dataObject, index);
  return true;
}

bool ScalarNumberReadAny(ExtendedValue &value, const VariableRecord *variable) {
  int32_t index = 1;
  DataObject *last = ElementTarget(variable ? variable->dataObject : nullptr, index);
  if (!ElementExists(last, index)) return false;
  if (last->typeCode < TypeCodeByte || last->typeCode > TypeCodeExtended) return false;
  value = ElementGetNumber(variable->dataObject, 1);
  return true;
}

ExtendedValue TextNumericValue(std::string_view text) { return TextToNumber(text); }
