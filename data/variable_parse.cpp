// Variable references read at the cursor for modules and for the engine's own
// statements: the record and the element a reference names, the address of
// that element, or a summary of the variable's storage. One reader serves the
// exports and the binding of by-reference parameters.
#include "data/data.h"

#include "core/run_error.h"
#include "engine/keywords.h"
#include "engine/loader.h"
#include "engine/tokens.h"
#include "resources/messages.h"
#include "eval/eval.h"

#include <string>

namespace {

bool IsVariableToken() {
  return (TokenCode == TokenClassGlobalVariable || TokenCode == TokenClassLocalVariable) && TokenVariable;
}

uint32_t AddressOf(const void *at) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at)); }

// The text of the token just read, as it was scanned: the kept text of a
// name, else its characters in the source (which end at its next position).
std::string_view TokenName() {
  const TokenRecord *slot = TokenPointer;
  if (!slot || !TokenArray) return {};
  const int32_t start = static_cast<int32_t>(slot - TokenArray);
  if (start >= 0 && start < TokenCacheSlots && TokenTextArray && TokenSlotText(start))
    return DynStrView(TokenSlotText(start));
  const int32_t length = slot->TextLength, end = slot->NextPosition;
  if (!SourceText || length <= 0 || length > end) return {};
  std::string_view name(SourceText + (end - length), static_cast<size_t>(length));
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

// A number literal given in place of a variable: rounded through a 64-bit
// integer, its low 32 bits.
uint32_t LiteralLow32() {
  const ExtendedValue value = TokenPointer ? TokenPointer->LiteralValue : 0;
  return static_cast<uint32_t>(static_cast<uint64_t>(RoundToInt64(value)));
}

// The element of an array whose subscripts follow: error 70 without sizes;
// 0 after an error. A scalar is element 1.
int32_t ElementOf(VariableRecord *variable, int32_t parensOptional) {
  if (!variable->isArray) return 1;
  if (!variable->dimensioned) {
    RaiseRunTimeError(ErrVariableNotDimensioned, "");
    return 0;
  }
  const int32_t index = ElementIndexInStatement(variable, parensOptional, 0);
  if (AbortFlag) return 0;
  return index == 0 ? 1 : index;
}

// The variable kinds whose element the reference readers choose.
bool TakesIndex(int32_t tokenClass) {
  return tokenClass == TokenClassNumericVariable || tokenClass == TokenClassStringVariable ||
         tokenClass == TokenClassObjectVariable || tokenClass == TokenClassUdt;
}

// The part the two reference readers share, after the variable token: the
// element index for the kinds that have one. An array without sizes gives 1
// and its subscripts stay unread.
void ChooseReferenceIndex(VariableRecord *variable, int32_t &elementIndex) {
  if (!TakesIndex(TokenClass)) return;
  if (variable->isArray && variable->dimensioned) {
    const int32_t index = ElementIndexInStatement(variable, 0, 0);
    if (AbortFlag) return;
    elementIndex = index;
    return;
  }
  elementIndex = 1;
}

}  // namespace

VariableRecord *VariableParsePtr() {
  InlineGetToken();
  if (AbortFlag) return nullptr;
  if (!IsVariableToken()) {
    RaiseRunTimeError(ErrVariableExpected, "");
    return nullptr;
  }
  return TokenVariable;
}

void VariableParseRef(VariableRecord *&record, int32_t &elementIndex) {
  VariableRecord *variable = VariableParsePtr();
  if (!variable) return;
  record = variable;
  ChooseReferenceIndex(variable, elementIndex);
}

QV_API uint32_t QV_STDCALL Quorvelin_ParseVariant(void) try {
  TokenGetNext();
  if (AbortFlag) return 0;
  if (IsVariableToken() && TokenClass == TokenClassVariantVariable) {
    VariableRecord *variable = TokenVariable;
    const int32_t index = ElementOf(variable, 1);
    return index ? ElementAddress(variable->dataObject, index) : 0;
  }
  if (TokenClass == TokenClassNumberLiteral) return LiteralLow32();
  RaiseRunTimeError(ErrVariantExpected, "");
  return 0;
} catch (...) {
  return CaughtOutOfMemory<uint32_t>(0);
}

QV_API uint32_t QV_CDECL _Quorvelin_ParseVariant(void) try {
  return Quorvelin_ParseVariant();
} catch (...) {
  return CaughtOutOfMemory<uint32_t>(0);
}

QV_API uint32_t QV_CDECL _Quorvelin_ParsePtr(void) try {
  InlineGetToken();
  if (AbortFlag) return 0;
  if (IsVariableToken()) {
    switch (TokenClass) {
      case TokenClassNumericVariable:
      case TokenClassStringVariable:
      case TokenClassVariantVariable:
      case TokenClassUdt: {
        // A user-defined type gives its whole record; a path stays unread.
        VariableRecord *variable = TokenVariable;
        const int32_t index = ElementOf(variable, 0);
        return index ? ElementAddress(variable->dataObject, index) : 0;
      }
      default:
        break;
    }
  } else if (TokenClass == TokenClassNumberLiteral) {
    return LiteralLow32();
  }
  RaiseRunTimeError(ErrVariableExpected, "");
  return 0;
} catch (...) {
  return CaughtOutOfMemory<uint32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_VariableParse(void **record, int32_t *elementIndex) try {
  VariableRecord *variable = VariableParsePtr();
  if (!variable) return 0;
  if (TokenClass != TokenClassUdt) {
    if (record) *record = variable;
    int32_t index = elementIndex ? *elementIndex : 0;
    ChooseReferenceIndex(variable, index);
    if (elementIndex) *elementIndex = index;
    return 0;
  }
  // A user-defined type hands back what the whole reference reached: its type
  // code in the record slot, its address in the index slot, its size.
  int32_t size = 0, typeCode = 0;
  const uint32_t address = VariableAddressResolve(variable, 0, nullptr, &size, nullptr, &typeCode, nullptr);
  if (elementIndex) *elementIndex = AbortFlag ? 0 : static_cast<int32_t>(address);
  if (AbortFlag) return 0;
  if (record) *record = reinterpret_cast<void *>(static_cast<uintptr_t>(static_cast<uint32_t>(typeCode)));
  return size;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_VariableParsePtr(void **record) try {
  VariableRecord *variable = VariableParsePtr();
  if (variable && record) *record = variable;
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_VariableParseAndGetInfo(DynString *name, void **record, int32_t *mainType,
                                                            int32_t *typeCode, uint32_t *dataPtr,
                                                            int32_t *count) try {
  InlineGetToken();
  if (AbortFlag) return 0;
  // The name is written before the test, so a module sees what stood there.
  if (name && TokenPointer) {
    std::string text = StrUpperCopy(TokenName());
    DynStrAssign(name, text);
  }
  if (!IsVariableToken()) {
    RaiseRunTimeError(ErrVariableExpected, "");
    return 0;
  }
  VariableRecord *variable = TokenVariable;
  const DataObject *object = variable->dataObject;
  if (record) *record = variable;
  if (mainType) *mainType = variable->mainType;
  if (typeCode) *typeCode = variable->typeCode;
  if (dataPtr) *dataPtr = object ? AddressOf(object->dataPtr) : 0;
  if (count) *count = object ? object->count : 0;
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_ParseVariableInfo(void **record, int32_t *mainType, int32_t *typeCode,
                                                      int32_t *explicitSize, int32_t *count, int32_t *elementSize,
                                                      uint32_t *dataPtr, int32_t *elementIndex) try {
  VariableRecord *variable = VariableParsePtr();
  if (!variable) return 0;
  if (record) *record = variable;
  int32_t index = 1;
  if (variable->isArray) {
    if (!variable->dimensioned) {
      // The storage fields are still filled; the index is not.
      RaiseRunTimeError(ErrVariableNotDimensioned, "");
      elementIndex = nullptr;
    } else {
      index = ElementIndexInStatement(variable, 1, 0);
      if (AbortFlag) return 0;
    }
  }
  const DataObject *object = variable->dataObject;
  if (mainType) *mainType = variable->mainType;
  if (typeCode) *typeCode = variable->typeCode;
  if (explicitSize) *explicitSize = object ? object->fixedSize : 0;
  if (count) *count = object ? object->count : 0;
  if (elementSize) *elementSize = object ? object->elementSize : 0;
  if (dataPtr) *dataPtr = object ? AddressOf(object->dataPtr) : 0;
  if (elementIndex) *elementIndex = index;
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_ParsePtrToSomething(int32_t *slot) try {
  InlineGetToken();
  if (AbortFlag) return 0;
  return PtrToSomethingAtToken(slot);
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

int32_t PtrToSomethingAtToken(int32_t *slot) try {
  if (IsVariableToken()) {
    VariableRecord *variable = TokenVariable;
    switch (TokenClass) {
      case TokenClassNumericVariable:
      case TokenClassStringVariable:
      case TokenClassGuidVariable:
      case TokenClassVariantVariable: {
        const int32_t index = ElementOf(variable, 1);
        if (!index) return 0;
        if (slot) *slot = static_cast<int32_t>(ElementAddress(variable->dataObject, index));
        return 1;
      }
      case TokenClassUdt: {
        const uint32_t address = VariableAddressResolve(variable, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (slot) *slot = AbortFlag ? 0 : static_cast<int32_t>(address);
        return 1;
      }
      default:
        // An object has no element address to hand out, as for the exports
        // that give addresses.
        RaiseRunTimeError(ErrVariableExpected, "");
        return 0;
    }
  }
  int32_t kind = 3;
  if (TokenClass == TokenClassKeyword && TokenCode == KeywordIdByVal) kind = 2;
  else TokenPutBack(0);
  ExtendedValue value = 0;
  Quorvelin_ParseNumber(&value);
  if (slot) *slot = RoundToInt32(value);
  return kind;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}
