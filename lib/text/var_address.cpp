// VarPtr, StrPtr, SetAt, GetAt and SizeOf: the memory behind a script's
// variables, for handing data to outside code. Addresses come out as signed
// 32-bit numbers, except VarPtr of a user-defined type, which is unsigned.
#include "lib/text/text.h"

#include "data/data.h"
#include "eval/eval.h"
#include "engine/tokens.h"

#include <string.h>

#include <string>

namespace {

bool IsVariableToken() {
  return (TokenCode == TokenClassGlobalVariable || TokenCode == TokenClassLocalVariable) && TokenVariable;
}

ExtendedValue Signed(uint32_t address) { return static_cast<int32_t>(address); }

// The element a numeric, string, Guid or Variant variable names: subscripts
// are required for an array; 0 after an error.
int32_t RequiredElement(VariableRecord *variable) {
  if (!variable->isArray) return 1;
  if (!variable->dimensioned) {
    RaiseRunTimeError(ErrVariableNotDimensioned, "");
    return 0;
  }
  const int32_t index = ElementIndexInStatement(variable, 0, 0);
  return AbortFlag ? 0 : index;
}

// Optional "(" before the operand; when it was there, ")" after it.
bool CloseWhenOpened(bool opened) { return !opened || ExpectCloseParens(0); }

// The text address of a dynamic String member's handle stored at at.
uint32_t MemberText(uint32_t at) {
  if (!at) return 0;
  DynString handle;
  memcpy(&handle, reinterpret_cast<const void *>(static_cast<uintptr_t>(at)), sizeof handle);
  const char *text = handle ? handle : EmptyZeroText;
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(text));
}

// The operand of VarPtr and StrPtr: optional "(", then a variable (254 for
// anything else); null after an error.
VariableRecord *VariableOperand(bool &opened) {
  opened = AcceptOpenParens(0);
  InlineGetToken();
  if (AbortFlag) return nullptr;
  if (!IsVariableToken()) {
    RaiseRunTimeError(ErrNotAVariable, "");
    return nullptr;
  }
  return TokenVariable;
}

}  // namespace

ExtendedValue VarPtr() {
  bool opened = false;
  VariableRecord *variable = VariableOperand(opened);
  if (!variable) return 0;
  ExtendedValue result = 0;
  switch (TokenClass) {
    case TokenClassNumericVariable:
    case TokenClassStringVariable:
    case TokenClassGuidVariable:
    case TokenClassVariantVariable: {
      const int32_t index = RequiredElement(variable);
      if (!index) return 0;
      result = Signed(ElementAddress(variable->dataObject, index));
      break;
    }
    case TokenClassUdt: {
      const uint32_t address = VariableAddressResolve(variable, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
      if (AbortFlag) return 0;
      result = address;
      break;
    }
    default:  // an object variable has no address to give
      break;
  }
  return CloseWhenOpened(opened) ? result : 0;
}

ExtendedValue StrPtr() {
  bool opened = false;
  VariableRecord *variable = VariableOperand(opened);
  if (!variable) return 0;
  ExtendedValue result = 0;
  switch (TokenClass) {
    case TokenClassStringVariable:
    case TokenClassGuidVariable: {
      int32_t index = RequiredElement(variable);
      if (!index) return 0;
      // A by-reference parameter gives the text of the element it stands for.
      DataObject *last = ElementTarget(variable->dataObject, index);
      if (last && last->dataPtr) result = Signed(ElementStrPtr(last, index));
      break;
    }
    case TokenClassNumericVariable:
      RaiseRunTimeError(ErrStrPtrNumeric, "");
      return 0;
    case TokenClassVariantVariable:
      RaiseRunTimeError(ErrStrPtrVariant, "");
      return 0;
    case TokenClassUdt: {
      int32_t mainType = 0, typeCode = 0;
      const uint32_t at = VariableAddressResolve(variable, 0, nullptr, nullptr, &mainType, &typeCode, nullptr);
      if (AbortFlag) return 0;
      if (mainType != MainTypeString || typeCode != TypeCodeUdtString) {
        RaiseRunTimeError(ErrStrPtrUdt, "");
        return 0;
      }
      result = Signed(MemberText(at));
      break;
    }
    default:
      break;
  }
  return CloseWhenOpened(opened) ? result : 0;
}

ExtendedValue SetAt() {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return 0;
  InlineGetToken();
  if (AbortFlag) return 0;
  if (!IsVariableToken()) {
    RaiseRunTimeError(ErrNotAVariable, "");
    return 0;
  }
  VariableRecord *variable = TokenVariable;
  if (!Quorvelin_CheckComma_Mandatory()) return 0;
  ExtendedValue address = 0;
  Quorvelin_ParseNumber(&address);
  if (AbortFlag || !Quorvelin_CheckCloseParens_Mandatory()) return 0;
  return Signed(DataObjectSetAt(variable->dataObject, static_cast<uint32_t>(RoundToInt64(address))));
}

ExtendedValue GetAt() {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return 0;
  TokenGetNext();
  if (AbortFlag) return 0;
  if (!IsVariableToken()) {
    RaiseRunTimeError(ErrNotAVariable, "");
    return 0;
  }
  VariableRecord *variable = TokenVariable;
  if (!Quorvelin_CheckCloseParens_Mandatory()) return 0;
  return Signed(DataObjectGetAt(variable->dataObject));
}

ExtendedValue SizeOf() {
  const bool opened = AcceptOpenParens(0);
  TokenUdt = nullptr;
  TokenVariable = nullptr;
  InlineGetToken();
  if (AbortFlag) return 0;
  ExtendedValue result = 0;
  if (IsVariableToken() && TokenClass != TokenClassObjectVariable) {
    VariableRecord *variable = TokenVariable;
    if (TokenClass == TokenClassUdt) {
      VariableRecord *named = nullptr;
      int32_t size = 0, elementIndex = 0;
      VariableAddressResolve(variable, 1, &named, &size, nullptr, nullptr, &elementIndex);
      if (AbortFlag) return 0;
      result = size;
    } else {
      int32_t elementOnly = 0;
      if (variable->isArray && variable->dimensioned) {
        elementOnly = ElementIndexInStatement(variable, 1, 1) != 0;
        if (AbortFlag) return 0;
      }
      result = DataObjectByteSize(variable->dataObject, 0, elementOnly);
    }
  } else if (TokenClass == TokenClassUdt && TokenUdt && !IsVariableToken()) {
    result = TokenUdt->sizeInBytes;
  } else if (TokenClass == TokenClassKeyword) {
    if (MainTypeOf(TokenCode) == MainTypeNone) {
      RaiseRunTimeError(ErrVariableExpected, " " + std::to_string(TokenCode));
      return 0;
    }
    result = TypeCodeSize(TypeCodeNormalize(TokenCode));
  } else {
    RaiseRunTimeError(ErrVariableExpected, " " + std::to_string(TokenCode));
    return 0;
  }
  return CloseWhenOpened(opened) ? result : 0;
}
