// String expressions: operands joined by "+", "&" or "." with at most one
// byte-wise comparison, the memoised string entry point and the two exports
// that hand the text to modules in a block of their own.
#include "eval/eval_internal.h"

#include "data/data.h"
#include "lib/text/text.h"
#include "procs/procs.h"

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

void StoreText(DynString &slot, std::string_view text) {
  DynString made = NewText(text);
  DynStrFree(slot);
  slot = made;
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

DynString KeywordText(const KeywordRecord *keyword, int32_t returnKind) {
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

DynString FunctionText(const TokenRecord *slot) {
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
  int32_t order = common ? memcmp(left.data(), right.data(), common) : 0;
  if (order) return order;
  return left.size() < right.size() ? -1 : left.size() > right.size() ? 1 : 0;
}

DynString StringPrimitive(int32_t noLookahead) {
  DynString text = nullptr;
  if (TokenClass == TokenClassDelimiter) {
    if (TokenCode == OpPoint && CurrentWithState() == WithVariable) {
      ExtendedValue number = 0;
      if (WithMemberValue(number, text) == MainTypeNumber) {
        DynStrFree(text);
        text = NumberText(number, 18);
      }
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
      if (TokenVariable) text = StringVariableText(TokenVariable);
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
      text = NewText(DynStrView(TokenTextArray[TokenPointer - TokenArray]));
      break;
    case TokenClassNumericVariable:
      text = VariableNumberToText(TokenVariable);
      break;
    case TokenClassNumberLiteral:
      text = NumberText(TokenPointer->LiteralValue, 18);
      break;
    case TokenClassFunction:
      text = FunctionText(TokenPointer);
      break;
    case TokenClassUdt: {
      if (TokenCode == 60 || !TokenVariable) {  // a type's name is no value
        RaiseRunTimeError(ErrPrimitiveStrExpectedString, "");
        break;
      }
      ExtendedValue number = 0;
      const int32_t kind = UdtElementParse(0, 0, 0, TokenVariable, 0, number, text);
      if (kind == MainTypeNumber) {
        DynStrFree(text);
        text = NumberText(number, 18);
      }
      break;
    }
    case TokenClassVariantVariable:
      text = VariantGetString(nullptr);
      break;
    case TokenClassObjectVariable: {
      ExtendedValue number = 0;
      const int32_t kind = ClassObjectMemberCall(CallContextExpression, TokenVariable, &text, &number);
      if (kind == MainTypeNumber) {
        DynStrFree(text);
        text = NumberText(number, 18);
      } else if (kind != MainTypeString) {
        DynStrFree(text);
        text = nullptr;
      }
      break;
    }
    default:
      RaiseRunTimeError(ErrPrimitiveStrExpectedString, "");
      break;
  }
  if (!noLookahead) InlineGetToken();
  return text;
}

namespace {

// A text freed when it goes out of scope, unless handed on first.
struct OwnedText {
  DynString text;
  ~OwnedText() { DynStrFree(text); }
};

}  // namespace

ExtendedValue StringExpression(DynString &slot, uint8_t &operatorSeen, int32_t noVal) {
  EvalNestingGuard nesting;
  if (!nesting.ok) return 0;
  // The first operand's own string is the start of the text, and the others
  // are appended to it where it lies: each byte is copied a bounded number of
  // times however many operands there are.
  // Owned until the slot takes it: a handler that throws while the rest is
  // read unwinds through here, and the text must not be lost with it.
  OwnedText owned{StringPrimitive(0)};
  DynString &text = owned.text;
  auto append = [&text](DynString operand) {
    if (!text) {
      text = operand;
      return;
    }
    if (!DynStrAppend(&text, DynStrView(operand))) RaiseRunTimeError(ErrRunTime, "Out of memory");
    DynStrFree(operand);
  };
  // The slot takes the text over; slot may be a scratch string that nested
  // operands overwrite, so it is set only once the text is complete.
  auto store = [&slot, &text]() {
    if (text && DynStrLen(text) == 0) {
      DynStrFree(text);
      text = nullptr;
    }
    if (slot != text) DynStrFree(slot);
    slot = text;
    text = nullptr;
  };
  while (TokenCode == OpPlus || TokenCode == OpConcat || TokenCode == OpPoint) {
    if (AbortFlag) {
      store();
      return 0;
    }
    operatorSeen = 1;
    InlineGetToken();
    if (TokenCode == OpPlus || TokenCode == OpConcat) {
      RaiseRunTimeError(ErrDoubleConcatenation, "");
      store();
      return 0;
    }
    append(StringPrimitive(0));
  }
  store();
  ExtendedValue number = noVal ? 0 : TextNumericValue(DynStrView(slot));
  if (TokenClass != TokenClassRelational) return number;
  operatorSeen = 1;
  int32_t code = TokenCode;
  // The right side may overwrite the slot: the comparison keeps its own copy.
  std::string_view view = DynStrView(slot);
  OwnedText leftCopy{view.empty() ? nullptr : DynStrAlloc(view.data(), static_cast<uint32_t>(view.size()))};
  DynString left = leftCopy.text;
  if (!view.empty() && !left) {
    RaiseRunTimeError(ErrRunTime, "Out of memory");
    return 0;
  }
  InlineGetToken();
  DynString right = nullptr;
  StringExpression(right, operatorSeen, 1);
  int32_t order = TextCompare(DynStrView(left), DynStrView(right));
  DynStrFree(right);
  bool holds;
  switch (code) {
    case OpAssign: holds = order == 0; break;
    case RelNotEqual: holds = order != 0; break;
    case RelLess: holds = order < 0; break;
    case RelLessEqual: holds = order <= 0; break;
    case RelGreater: holds = order > 0; break;
    case RelGreaterEqual: holds = order >= 0; break;
    default: return number;  // the range test compares no texts
  }
  return holds ? -1 : 0;
}

namespace {

// The string expression at the next token into slot, with the memo of
// Quorvelin_ParseString; the text's numeric value only when wanted.
ExtendedValue ParseStringAt(DynString &slot, int32_t noVal) {
  if (NoSourceText()) {
    StoreText(slot, {});
    return 0;
  }
  InlineGetToken();
  int32_t memo = SourcePosition;
  if (TokenArray[memo].ExprSeen && TokenArray[memo].ExprSingleAtom) {
    DynString text = StringPrimitive(1);
    DynStrFree(slot);
    slot = text;
    return noVal ? 0 : TextNumericValue(DynStrView(text));
  }
  bool first = !TokenArray[memo].ExprSeen;
  TokenArray[memo].ExprSeen = 1;
  uint8_t operatorSeen = 0;
  ExtendedValue number = StringExpression(slot, operatorSeen, noVal);
  SourcePosition = TokenStartPosition;
  if (first && !operatorSeen) TokenArray[memo].ExprSingleAtom = 1;
  return number;
}

}  // namespace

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
