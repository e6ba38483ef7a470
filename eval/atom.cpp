// The numeric atom: one operand of a numeric expression by the class of its
// first token, the cast after a parenthesised operand, and the rule by which
// a text becomes a number.
#include "eval/eval_internal.h"

#include "data/data.h"

#include <math.h>

DynString AtomScratchString = nullptr;
int32_t EvalNestingGuard::depth = 0;

EvalNestingGuard::EvalNestingGuard() {
  ok = ++depth <= EvalNestingLimit;
  if (!ok) RaiseRunTimeError(90, "Expression nested too deeply");
}

void RaiseOperandNotAvailable(std::string_view what) {
  std::string text(what);
  text += " cannot be evaluated by this engine yet";
  RaiseRunTimeError(90, text);
}

namespace {

enum : int32_t { KeywordIdAs = 409 };

// 10^n for 0 <= n; exact up to 10^27, beyond that as close as powl gets.
ExtendedValue PowerOfTen(int32_t n) {
  static const ExtendedValue exact[28] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
                                          1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
                                          1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
  return n < 28 ? exact[n] : powl(10.0L, static_cast<ExtendedValue>(n));
}

// The type keyword after "As": read with unknown names allowed, past line
// ends; a keyword that is no numeric type raises 76, any other token 77, and
// then the cursor goes back to it. Returns the type id, or 0.
int32_t ReadCastType() {
  uint8_t savedAllow = AllowUnknownIdentifiers;
  AllowUnknownIdentifiers = 1;
  do {
    InlineGetToken();
  } while (TokenCode == TokenCodeEndOfLine && !AbortFlag);
  AllowUnknownIdentifiers = savedAllow;
  if (TokenClass == TokenClassKeyword && TokenCode >= 1 && TokenCode <= 10) return TokenCode;
  SourcePosition = TokenStartPosition;
  RaiseRunTimeError(TokenClass == TokenClassKeyword ? 76 : 77, "");
  return 0;
}

void NumericCast(ExtendedValue &value) {
  int32_t type = ReadCastType();
  if (type >= 1 && type <= 6) value = floorl(value);  // no reduction to the type's range
  else if (type == 7) value = RoundToDecimals(value, 6);
  else if (type == 8) value = RoundToDecimals(value, 16);
  else if (type == 9) value = RoundToDecimals(value, 4);
}

void ParenthesisedOperand(ExtendedValue &result, uint8_t &operatorSeen) {
  operatorSeen = 1;
  InlineGetToken();
  NumExprOrXor(result, operatorSeen);
  if (TokenCode != OpCloseParen) {
    RaiseRunTimeError(1, "");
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

// A scalar: the element its own object's reference index names (else 1) of
// the last object of the link chain, raw by that object's type code.
void ScalarNumber(ExtendedValue &result, const VariableRecord *variable) {
  DataObject *object = variable ? variable->dataObject : nullptr;
  if (!object) return;
  const DataObject *last = object;
  while (last->link) last = last->link;
  if (last->typeCode < TypeCodeByte || last->typeCode > TypeCodeExtended) return;
  result = ElementGetNumber(object, 1);
}

void KeywordNumber(ExtendedValue &result, const KeywordRecord *keyword) {
  if (keyword->CallingType == CallingTypeDynString && keyword->ReturnSubtype == ReturnKindNumber &&
      keyword->Handler) {
    result = reinterpret_cast<NumberHandler>(keyword->Handler)();
    return;
  }
  CallNumericKeyword(keyword, &result);
}

// The whole string expression that begins at the current token; its number
// is the operand's value.
void StringOperand(ExtendedValue &result, uint8_t &operatorSeen) {
  operatorSeen = 1;
  SourcePosition = TokenStartPosition;
  result = Quorvelin_ParseString(&AtomScratchString);
}

}  // namespace

void NumericAtomStep(ExtendedValue &result, uint8_t &operatorSeen, bool readFollowing) {
  if (TokenCode == OpOpenParen) {
    ParenthesisedOperand(result, operatorSeen);
    return;
  }
  if (TokenClass == TokenClassDelimiter) {
    // A "." with no With variable to belong to is an empty atom.
    if (TokenCode == OpPoint && CurrentWithState() == WithVariable) {
      RaiseOperandNotAvailable("A With block member");
      if (readFollowing) InlineGetToken();
      return;
    }
    // The empty atom: the delimiter stays for the caller.
    if (TokenCode == TokenCodeEndOfLine && EmptyAtomIsError) RaiseRunTimeError(31, "");
    SourcePosition = TokenStartPosition;
    return;
  }
  switch (TokenClass) {
    case TokenClassNumericVariable:
      if (TokenVariable && TokenVariable->isArray) RaiseOperandNotAvailable("An array element");
      else ScalarNumber(result, TokenVariable);
      break;
    case TokenClassNumberLiteral:
      result = TokenPointer->LiteralValue;
      break;
    case TokenClassKeyword: {
      int32_t returnKind = TokenPointer->ReturnKind;
      if (returnKind == ReturnKindNumber && TokenKeyword) {
        KeywordNumber(result, TokenKeyword);
      } else if (returnKind == ReturnKindString) {
        StringOperand(result, operatorSeen);
      }
      break;  // a statement keyword gives nothing and is not called
    }
    case TokenClassFunction: {
      int32_t returnKind = TokenPointer->ReturnKind;
      if (returnKind == MainTypeNumber) RaiseOperandNotAvailable("A script function call");
      else if (returnKind == MainTypeString) StringOperand(result, operatorSeen);
      break;  // a SUB is not called here
    }
    case TokenClassUdt:
      RaiseOperandNotAvailable("A user-defined type element");
      break;
    case TokenClassObjectVariable:
      RaiseOperandNotAvailable("An object member");
      break;
    case TokenClassVariantVariable:
      RaiseOperandNotAvailable("A Variant");
      break;
    case TokenClassStringVariable:
    case TokenClassStringLiteral:
    case TokenClassGuidVariable:
      StringOperand(result, operatorSeen);
      break;
    default:
      RaiseRunTimeError(31, "");
      break;
  }
  if (readFollowing) InlineGetToken();
}

void NumericAtom(ExtendedValue &result, uint8_t &operatorSeen) { NumericAtomStep(result, operatorSeen, true); }

ExtendedValue RoundToDecimals(ExtendedValue x, int32_t n) {
  if (!isfinite(x)) return x;
  if (n > 18) n = 18;
  if (n < 0) n = 0;
  ExtendedValue scale = PowerOfTen(n);
  return RoundHalfEven(x * scale) / scale;
}

// ---- Text to number ----

namespace {

int32_t DigitValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

// text begins after the "&".
ExtendedValue RadixTextValue(std::string_view text) {
  if (text.empty()) return 0;
  int32_t radix = 8;
  size_t i = 0;
  switch (text[0]) {
    case 'H': case 'h': radix = 16; i = 1; break;
    case 'B': case 'b': radix = 2; i = 1; break;
    case 'O': case 'o': case 'Q': case 'q': radix = 8; i = 1; break;
    default: break;  // octal, and the character is a digit or nothing
  }
  size_t first = i;
  uint64_t value = 0;
  bool tooWide = false;
  int32_t bitsPerDigit = radix == 16 ? 4 : radix == 8 ? 3 : 1;
  for (; i < text.size(); ++i) {
    int32_t d = DigitValue(static_cast<unsigned char>(text[i]));
    if (d >= radix) break;
    if (value >> (64 - bitsPerDigit)) tooWide = true;
    value = value << bitsPerDigit | static_cast<uint64_t>(d);
  }
  if (i == first || tooWide) return 0;
  int32_t ampersands = 0;
  bool unsignedMark = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '%') continue;
    if (c == '&' && ampersands < 2) {
      ++ampersands;
      continue;
    }
    if (c == '?') {
      unsignedMark = true;
      continue;
    }
    break;
  }
  if (unsignedMark) return value >> 63 ? 0 : static_cast<ExtendedValue>(value);
  if (text[first] == '0') return static_cast<ExtendedValue>(value);
  if (value <= 0xFFFFu) {
    if ((value & 0x8000u) && ampersands == 0) return static_cast<ExtendedValue>(static_cast<int64_t>(value) - 0x10000);
    return static_cast<ExtendedValue>(value);
  }
  if (value <= 0xFFFFFFFFu) {
    if ((value & 0x80000000u) && ampersands < 2)
      return static_cast<ExtendedValue>(static_cast<int64_t>(value) - 0x100000000LL);
    return static_cast<ExtendedValue>(value);
  }
  return static_cast<ExtendedValue>(static_cast<int64_t>(value));
}

ExtendedValue DecimalTextValue(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint64_t mantissa = 0;
  int32_t significant = 0;   // digits in mantissa
  int32_t pointExponent = 0; // P before the written exponent
  bool point = false, anyDigit = false;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '.') {
      if (point) break;
      point = true;
      continue;
    }
    if (c < '0' || c > '9') break;
    anyDigit = true;
    if (significant == 0 && c == '0') {
      if (point) --pointExponent;
      continue;
    }
    if (significant < 18) {
      mantissa = mantissa * 10 + static_cast<uint64_t>(c - '0');
      ++significant;
    }
    if (!point) ++pointExponent;
  }
  if (!anyDigit || mantissa == 0) return 0;
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e' || text[i] == 'D' || text[i] == 'd')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negativeExponent = text[i++] == '-';
    int32_t written = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
      written = written >= 9999 ? 9999 : written * 10 + (text[i] - '0');
    if (written > 9999) written = 9999;
    pointExponent += negativeExponent ? -written : written;
  }
  ExtendedValue value;
  if (pointExponent >= 4933) {
    value = 0x1p127L;
  } else if (pointExponent <= -4933) {
    value = 0;
  } else {
    // M holds `significant` digits: the point goes pointExponent - significant places.
    int32_t shift = pointExponent - significant;
    value = static_cast<ExtendedValue>(mantissa);
    if (shift > 0) {
      value *= PowerOfTen(shift);
    } else if (shift < 0) {
      ExtendedValue divisor = PowerOfTen(-shift);
      // Below the smallest normal powers the divisor alone would overflow.
      if (isinf(divisor)) value = value / PowerOfTen(-shift - 64) / PowerOfTen(64);
      else value /= divisor;
    }
  }
  return negative ? -value : value;
}

}  // namespace

ExtendedValue TextNumericValue(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
  if (i == text.size()) return 0;
  if (text[i] == '&') return RadixTextValue(text.substr(i + 1));
  return DecimalTextValue(text.substr(i));
}
