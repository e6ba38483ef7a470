// The keywords that show a script the layout and the contents of a variable
// of a user-defined type: the values of every element as one text, and the
// byte offset of an element path, found on the same walk as the readers.
#include "data/data.h"

#include "core/run_error.h"
#include "engine/tokens.h"
#include "resources/messages.h"
#include "eval/eval.h"

#include <string>

namespace {

bool IsVariableToken() {
  return (TokenCode == TokenClassGlobalVariable || TokenCode == TokenClassLocalVariable) && TokenVariable;
}

// The offset of the path in the argument; 0 after an error.
int32_t PathOffset(bool &ok) {
  ok = false;
  const int32_t opened = Quorvelin_CheckOpenParens_Optional();
  if (AbortFlag) return 0;
  InlineGetToken();
  if (AbortFlag) return 0;
  if (TokenClass != TokenClassUdt || !IsVariableToken()) {
    RaiseRunTimeError(ErrUdtElementNotFound, DynStrView(CurrentTokenText));
    return 0;
  }
  const int32_t offset = UdtElementLocate(0, 0, 0, TokenVariable, 0);
  if (AbortFlag) return 0;
  if (opened && !Quorvelin_CheckCloseParens_Mandatory()) return 0;
  ok = !AbortFlag;
  return ok ? offset : 0;
}

}  // namespace

DynString UdtElementsDataJoin() {
  const int32_t opened = Quorvelin_CheckOpenParens_Optional();
  if (AbortFlag) return nullptr;
  const uint8_t allowUnknown = AllowUnknownIdentifiers;
  AllowUnknownIdentifiers = 1;
  InlineGetToken();
  AllowUnknownIdentifiers = allowUnknown;
  if (AbortFlag) return nullptr;
  if (!IsVariableToken()) {
    RaiseRunTimeError(ErrNotAVariable, "");
    return nullptr;
  }
  VariableRecord *record = TokenVariable;
  while (record->link) record = record->link;
  if (record->mainType != MainTypeUdt || !record->udt) {
    RaiseRunTimeError(ErrUdtVariableExpected, "");
    return nullptr;
  }
  DynString separator = nullptr, instanceSeparator = nullptr;
  if (Quorvelin_CheckComma_Optional()) {
    ParseStringText(separator);
    if (!AbortFlag && Quorvelin_CheckComma_Optional()) ParseStringText(instanceSeparator);
  }
  std::string text;
  if (!AbortFlag && (!opened || Quorvelin_CheckCloseParens_Mandatory())) {
    int64_t instances = 1;
    for (int k = 0; k < record->dims; ++k) instances *= record->sizes[k];
    const UdtRecord *type = record->udt;
    for (int64_t i = 1; i <= instances && !AbortFlag; ++i) {
      // The instances the data object really has; a by-reference scalar
      // stands for one instance of the caller's storage.
      int32_t index = static_cast<int32_t>(i);
      DataObject *last = ElementTarget(record->dataObject, index);
      if (!ElementExists(last, index)) break;
      const uint8_t *instance =
          last->elementData + static_cast<uint32_t>(index - 1) * static_cast<uint32_t>(last->elementSize);
      text += UdtInstanceJoinText(type, instance, DynStrView(separator));
      text += DynStrView(instanceSeparator);
    }
  }
  DynStrFree(separator);
  DynStrFree(instanceSeparator);
  if (AbortFlag) return nullptr;
  return TextCopy(text);
}

ExtendedValue UdtElementOffset() {
  bool ok = false;
  return PathOffset(ok);
}

ExtendedValue UdtElementByte() {
  bool ok = false;
  const int32_t offset = PathOffset(ok);
  return ok ? static_cast<ExtendedValue>(offset) + 1 : 0;
}
