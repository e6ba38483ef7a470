// Type probing: the main type of the expression ahead, found from its first
// operand without consuming anything, and remembered in the slot where the
// probe began so that a statement run again asks only once.
#include "eval/eval_internal.h"

#include "data/data.h"
#include "engine/keywords.h"
#include "engine/tokens.h"

namespace {

// A Variant's content decides: its text types give 30, anything else 20;
// numericType gets the low byte of the VARTYPE of the very element classified.
int32_t VariantOperand(bool parensOptional, uint8_t *numericType) {
  VariableRecord *variable = TokenVariable;
  int32_t klass = VariantGetMainType(parensOptional ? 1 : 0);
  if (!klass || !variable) return 0;
  if (klass == TokenClassStringVariable) return MainTypeString;
  if (numericType) {
    int32_t index = variable->isArray ? variable->elementIndex : 1;
    DataObject *last = ElementTarget(variable->dataObject, index);
    if (ElementExists(last, index)) *numericType = static_cast<uint8_t>(ElementVariantType(last, index) & 0xFF);
  }
  return MainTypeNumber;
}

// Passes over delimiters (signs, parentheses, line ends) to the first operand
// and classifies it; a "." in an open With block is its member's path, which
// both probes read (an assignment to a Variant takes the member's kind from
// it). Sets isVariant for a Variant operand, whose type is never
// remembered: its content may change between runs of the statement.
int32_t ProbeOperand(bool &isVariant, bool &uncached, bool exported, uint8_t *numericType) {
  for (;;) {
    InlineGetToken();
    if (TokenClass != TokenClassDelimiter) break;
    if (TokenCode == OpPoint && CurrentWithState() == WithVariable) {
      bool changes = false;
      const int32_t type = WithMemberMainType(changes);
      uncached = changes;  // a Variant element's content: not remembered
      return type;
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
      return VariantOperand(!exported, numericType);
    case TokenClassUdt: {
      if (TokenCode == 60 || !TokenVariable) return 0;
      UdtPlace place;
      if (!UdtPathWalk(0, 0, 0, TokenVariable, 0, place, 0)) return 0;
      bool changes = false;
      const int32_t type = UdtPlaceMainType(place, changes);
      uncached = changes;  // a Variant element's content: not remembered
      return type;
    }
    default:
      return 0;
  }
}

// exported: the exported probe, for which a Variant array needs its
// subscripts; the other probe takes them as optional and reports the VARTYPE
// of numeric Variant content.
int32_t Probe(bool &isVariant, bool exported, uint8_t *numericType) {
  if (NoSourceText()) return 0;
  int32_t start = SourcePosition;
  int32_t cached = TokenMemoOf(TokenSlotPeek(start)).ExprTypeCache;
  if (cached) return cached;
  bool uncached = false;
  int32_t result = ProbeOperand(isVariant, uncached, exported, numericType);
  SourcePosition = start;
  if (result && !isVariant && !uncached && TypeMemoEnabled) TokenMemoFor(TokenArray[start]).ExprTypeCache = result;
  return result;
}

}  // namespace

QV_API int32_t QV_STDCALL Quorvelin_DetermineType(void) try {
  bool isVariant = false;
  return Probe(isVariant, true, nullptr);
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

int32_t DetermineTypeEx(uint8_t &variantMark, uint8_t &numericType) {
  bool isVariant = false;
  int32_t result = Probe(isVariant, false, &numericType);
  if (isVariant) variantMark = MainTypeVariant;
  return result;
}
