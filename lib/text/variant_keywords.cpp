// VariantVT, VariantVT$, Variant$ and Variant#: a Variant variable or array
// element read as it is stored, without an assignment converting it: its
// VARTYPE as a number or as the name of its equate, its value as a text or as
// a number.
#include "lib/text/text.h"

#include "data/data.h"
#include "eval/eval.h"
#include "engine/tokens.h"

namespace {

struct VariantElement {
  DataObject *object;  // the end of the link chain
  int32_t index;
};

// "(" variable [ "(" subscripts ")" ] ")": the element named, or a null object
// after an error.
VariantElement ReadArgument() {
  VariantElement none = {nullptr, 0};
  if (AbortFlag || !Quorvelin_CheckOpenParens_Mandatory()) return none;
  TokenGetNext();
  if (AbortFlag) return none;
  VariableRecord *variable = TokenVariable;
  if ((TokenCode != TokenClassGlobalVariable && TokenCode != TokenClassLocalVariable) || !variable) {
    RaiseRunTimeError(ErrVariableExpected, "");
    return none;
  }
  if (variable->mainType != MainTypeVariant) {
    RaiseRunTimeError(ErrVariantExpected, "");
    return none;
  }
  int32_t index = 1;
  if (variable->isArray && !StatementArrayIndex(variable, 0, index)) return none;
  if (!Quorvelin_CheckCloseParens_Mandatory()) return none;
  DataObject *last = ElementTarget(variable->dataObject, index);
  if (!ElementExists(last, index)) return none;
  return {last, index};
}

}  // namespace

ExtendedValue VariantVT() {
  VariantElement element = ReadArgument();
  return element.object ? ElementVariantType(element.object, element.index) : 0;
}

DynString VariantVTDollar() {
  VariantElement element = ReadArgument();
  return element.object ? VariantTypeName(element.object, element.index) : nullptr;
}

DynString VariantDollar() {
  VariantElement element = ReadArgument();
  return element.object ? VariantElementText(element.object, element.index) : nullptr;
}

ExtendedValue VariantNumber() {
  VariantElement element = ReadArgument();
  return element.object ? VariantElementNumber(element.object, element.index) : 0;
}
