// Type probing: the main type of the expression ahead, found from its first
// operand without consuming anything, and remembered in the slot where the
// probe began so that a statement run again asks only once.
#include "eval/eval_internal.h"

namespace {

// Passes over delimiters (signs, parentheses, line ends) to the first operand
// and classifies it. Sets isVariant for a Variant operand, whose type is never
// remembered: its content may change between runs of the statement.
int32_t ProbeOperand(bool &isVariant, bool withMembers) {
  for (;;) {
    InlineGetToken();
    if (TokenClass != TokenClassDelimiter) break;
    if (withMembers && TokenCode == OpPoint && CurrentWithState() == WithVariable) {
      RaiseOperandNotAvailable("The type of a With block member");
      return 0;
    }
    if (AbortFlag || TokenCode == TokenCodeEndOfFile) return 0;
  }
  switch (TokenClass) {
    case TokenClassNumericVariable:
    case TokenClassNumberLiteral:
      return MainTypeNumber;
    case TokenClassStringVariable:
    case TokenClassStringLiteral:
      return MainTypeString;
    case TokenClassKeyword: {
      int32_t returnKind = TokenPointer->ReturnKind;
      return returnKind == ReturnKindNumber || returnKind == ReturnKindString ? returnKind : 0;
    }
    case TokenClassFunction:
      return TokenPointer->ReturnKind;
    case TokenClassVariantVariable:
      isVariant = true;
      RaiseOperandNotAvailable("The type of a Variant");
      return 0;
    case TokenClassUdt:
      RaiseOperandNotAvailable("The type of a user-defined type element");
      return 0;
    default:
      return 0;
  }
}

// withMembers: a "." in an open With block is its member (the exported probe);
// otherwise it is passed over like any delimiter.
int32_t Probe(bool &isVariant, bool withMembers) {
  if (NoSourceText()) return 0;
  int32_t start = SourcePosition;
  int32_t cached = TokenArray[start].ExprTypeCache;
  if (cached) return cached;
  int32_t result = ProbeOperand(isVariant, withMembers);
  SourcePosition = start;
  if (result && !isVariant) TokenArray[start].ExprTypeCache = result;
  return result;
}

}  // namespace

QV_API int32_t QV_STDCALL Quorvelin_DetermineType(void) {
  bool isVariant = false;
  return Probe(isVariant, true);
}

int32_t DetermineTypeEx(uint8_t &variantMark, uint8_t &numericType) {
  bool isVariant = false;
  int32_t result = Probe(isVariant, false);
  if (isVariant) variantMark = MainTypeVariant;
  return result;
}
