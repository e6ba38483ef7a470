// Object variables: construction with New, the member call after an object
// variable (class handler, method or property), the destructors run when a
// variable's storage is released, and the element address modules read.
// Member procedures are stdcall; they are called through the engine's one
// native call path.
#include "procs/procs.h"

#include "data/data.h"
#include "core/run_error.h"
#include "engine/loader.h"
#include "engine/tokens.h"
#include "platform/platform.h"
#include "resources/messages.h"
#include "engine/keywords.h"

#include <string.h>

#include <string>

namespace {

constexpr uint32_t MessageBoxIconError = 0x10;

// What a member procedure hands back, by the form its return type gives.
enum class ResultForm { None, Int32, Int64, Single, Double, Extended, Pointer };

using MemberResult = NativeResult;

// Calls the stdcall procedure with up to five 32-bit arguments.
void MemberInvoke(uint32_t procedure, const uint32_t *words, unsigned count, ResultForm form,
                  MemberResult &result) {
  if (count > 5) count = 5;
  NativeResultForm native = NativeResultForm::None;
  switch (form) {
    case ResultForm::None: break;
    case ResultForm::Int32:
    case ResultForm::Pointer: native = NativeResultForm::Int32; break;
    case ResultForm::Int64: native = NativeResultForm::Int64; break;
    case ResultForm::Single: native = NativeResultForm::Single; break;
    case ResultForm::Double: native = NativeResultForm::Double; break;
    case ResultForm::Extended: native = NativeResultForm::Extended; break;
  }
  NativeCall(procedure, true, words, count, native, result);
  if (native == NativeResultForm::Int32) result.integer = static_cast<uint32_t>(result.integer);
}

ResultForm NumericForm(uint8_t subtype) {
  switch (subtype) {
    case TypeCodeByte: case TypeCodeInteger: case TypeCodeWord: case TypeCodeDWord: case TypeCodeLong:
      return ResultForm::Int32;
    case TypeCodeQuad: case TypeCodeCurrency: return ResultForm::Int64;
    case TypeCodeSingle: return ResultForm::Single;
    case TypeCodeDouble: return ResultForm::Double;
    case TypeCodeExtended: return ResultForm::Extended;
    default: return ResultForm::None;
  }
}

ExtendedValue NumericValue(uint8_t subtype, const MemberResult &r) {
  const uint32_t low = static_cast<uint32_t>(r.integer);
  switch (subtype) {
    case TypeCodeByte: return low & 0xFFu;
    case TypeCodeInteger: return static_cast<int16_t>(low & 0xFFFFu);
    case TypeCodeWord: return low & 0xFFFFu;
    case TypeCodeDWord: return low;
    case TypeCodeLong: return static_cast<int32_t>(low);
    case TypeCodeQuad: return static_cast<ExtendedValue>(static_cast<int64_t>(r.integer));
    case TypeCodeCurrency: return static_cast<ExtendedValue>(static_cast<int64_t>(r.integer)) / 10000;
    case TypeCodeSingle: { volatile float v = r.single; return v; }
    case TypeCodeDouble: { volatile double v = r.real; return v; }
    case TypeCodeExtended: return r.extended;
    default: return 0;
  }
}

// A member by its return type: a number of subtype 1 to 10 into the number
// slot, a string into the string slot (the old text released). Other types
// are not called. Gives the return main type.
int32_t CallMember(const FunctionRecord *member, const uint32_t *words, unsigned count, DynString *stringSlot,
                   ExtendedValue *numberSlot) {
  MemberResult r;
  if (member->returnMainType == MainTypeNumber) {
    ResultForm form = NumericForm(member->returnSubtype);
    if (form != ResultForm::None) {
      MemberInvoke(member->procedureAddress, words, count, form, r);
      if (numberSlot) *numberSlot = NumericValue(member->returnSubtype, r);
    }
  } else if (member->returnMainType == MainTypeString) {
    MemberInvoke(member->procedureAddress, words, count, ResultForm::Pointer, r);
    DynString text = reinterpret_cast<DynString>(static_cast<uintptr_t>(r.integer));
    if (stringSlot) {
      DynStrFree(*stringSlot);
      *stringSlot = text;
    } else {
      DynStrFree(text);
    }
  }
  return member->returnMainType;
}

// The element's slot address (0 when the element has no storage).
uint32_t SlotAddress(const VariableRecord *variable, int32_t index) {
  if (!variable || index < 1) return 0;
  DataObject *last = ElementTarget(variable->dataObject, index);
  if (!ElementExists(last, index)) return 0;
  return ElementAddressAt(last, index);
}

uint32_t SlotValue(uint32_t address) {
  if (!address) return 0;
  uint32_t value;
  memcpy(&value, reinterpret_cast<const void *>(static_cast<uintptr_t>(address)), 4);
  return value;
}

// The element index of the access at the cursor: 1 for a scalar; for an
// array its subscripts, 0 for none or "()" (the whole array). -1 after an error.
int32_t AccessIndex(VariableRecord *variable) {
  if (!variable->isArray) return 1;
  if (!variable->dimensioned) {
    RaiseRunTimeError(ErrVariableNotDimensioned, "");
    return -1;
  }
  int32_t index = ElementIndexInStatement(variable, 1, 1);
  return AbortFlag ? -1 : index;
}

void ReadTokenWithoutLookup() {
  const uint8_t allowUnknown = AllowUnknownIdentifiers, noLookup = NoIdentifierLookup;
  AllowUnknownIdentifiers = NoIdentifierLookup = 1;
  InlineGetToken();
  AllowUnknownIdentifiers = allowUnknown;
  NoIdentifierLookup = noLookup;
}

// The text of the member name just read: a keyword's name (member names
// such as Stop are keywords too), else the token's own characters.
std::string MemberName() {
  if (TokenClass == TokenClassKeyword && TokenKeyword) return TokenKeyword->Name;
  if (TokenClass == TokenClassIdentifier || TokenClass == TokenClassUnknown)
    return StrUpperCopy(DynStrView(CurrentTokenText));
  int32_t start = TokenStartPosition, end = SourcePosition;
  if (!SourceText || start < 0 || end <= start || end >= TokenCacheSlots) return {};
  while (start < end && SourceText[start] == ' ') ++start;
  return StrUpperCopy(std::string_view(SourceText + start, static_cast<size_t>(end - start)));
}

// The member record named after ".", resolved once per source position: the
// name's slot is retyped and the slot behind it keeps the record. A record
// of another class (an object parameter may stand for variables of several
// classes) is looked up again.
FunctionRecord *ReadMember(ClassRecord *classRecord, bool &isMethod) {
  ReadTokenWithoutLookup();
  if (AbortFlag) return nullptr;
  if ((TokenCode == TokenClassClassMethod || TokenCode == TokenClassClassProperty) && TokenVariable) {
    auto *cached = reinterpret_cast<FunctionRecord *>(TokenVariable);
    if (cached->classRecord == classRecord) {
      isMethod = TokenCode == TokenClassClassMethod;
      return cached;
    }
  }
  std::string name = MemberName();
  FunctionRecord *member = ClassMethodFind(classRecord, name);
  isMethod = member != nullptr;
  if (!member) member = ClassPropertyFind(classRecord, name);
  if (!member) {
    RaiseRunTimeError(ErrMemberNotFound, name);
    return nullptr;
  }
  TokenRecord *slot = TokenPointer;
  if (slot && SourcePosition > 0 && SourcePosition < TokenCacheSlots) {
    const int16_t kind = static_cast<int16_t>(isMethod ? TokenClassClassMethod : TokenClassClassProperty);
    slot->Kind = slot->Code = slot->Class = kind;
    slot->NextPosition = SourcePosition;
    TokenSlotOwn(SourcePosition).CachedRecord = member;
  }
  return member;
}

int32_t MemberAccess(uint8_t callContext, VariableRecord *variable, int32_t index, DynString *stringSlot,
                     ExtendedValue *numberSlot) {
  ClassRecord *classRecord = variable->classRecord;
  if (index == 0) {
    RaiseRunTimeError(ErrVariableNotDimensioned, "");
    return 0;
  }
  const uint32_t address = SlotAddress(variable, index);
  if (SlotValue(address) == 0 || !classRecord) {
    RaiseRunTimeError(ErrClassNotInitialized, "");
    return 0;
  }
  if (classRecord->handler) {
    const uint32_t words[5] = {address, callContext, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(numberSlot)),
                               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(stringSlot)), 0};
    MemberResult r;
    MemberInvoke(classRecord->handler, words, 5, ResultForm::Int32, r);
    return static_cast<int32_t>(r.integer);
  }
  bool isMethod = true;
  FunctionRecord *member = ReadMember(classRecord, isMethod);
  if (!member) return 0;
  const uint32_t words[2] = {address, callContext};
  return CallMember(member, words, isMethod ? 1 : 2, stringSlot, numberSlot);
}

int32_t NewAssignment(VariableRecord *variable, int32_t index, ExtendedValue *numberSlot) {
  InlineGetToken();
  if (AbortFlag) return 0;
  if (TokenClass == TokenClassScriptClass) return 0;   // a class name without New does nothing
  if (TokenClass != TokenClassKeyword || TokenCode != KeywordIdNew) {
    RaiseRunTimeError(ErrNewExpected, "");
    return 0;
  }
  InlineGetToken();
  if (AbortFlag) return 0;
  if (TokenClass != TokenClassScriptClass) {
    RaiseRunTimeError(ErrNewClassNameExpected, "");
    return 0;
  }
  if (TokenClassRecord != variable->classRecord) {
    RaiseRunTimeError(ErrNewClassDiffers, "");
    return 0;
  }
  ExtendedValue value = 0;
  if (index != 0) {
    value = ClassObjectConstruct(variable->classRecord, variable, index);
  } else {
    DataObject *object = variable->dataObject;
    const int32_t count = object && object->count > 0 ? object->count : 1;
    for (int32_t i = 1; i <= count && !AbortFlag; ++i) value = ClassObjectConstruct(variable->classRecord, variable, i);
  }
  if (numberSlot) *numberSlot = value;
  return MainTypeNumber;
}

}  // namespace

int32_t ClassObjectMemberCall(uint8_t callContext, VariableRecord *variable, DynString *stringSlot,
                              ExtendedValue *numberSlot) {
  if (!variable) return 0;
  const int32_t index = AccessIndex(variable);
  if (index < 0) return 0;
  ReadTokenWithoutLookup();
  if (AbortFlag) return 0;
  if (TokenClass == TokenClassDelimiter && TokenCode == OpPoint)
    return MemberAccess(callContext, variable, index, stringSlot, numberSlot);
  if (TokenCode == OpAssign) return NewAssignment(variable, index, numberSlot);
  // Not a run-time error: the report is shown and execution goes on.
  PlatformMessageBox("Error", "Statement not supported after a class variable", MessageBoxIconError, 0);
  return 0;
}

ExtendedValue ClassObjectConstruct(ClassRecord *classRecord, VariableRecord *variable, int32_t elementIndex) {
  if (elementIndex <= 0) elementIndex = 1;
  if (!classRecord || !classRecord->constructor || !variable) return 0;
  const uint32_t address = SlotAddress(variable, elementIndex);
  if (!address) return 0;   // no storage to make the object in
  MemberResult r;
  MemberInvoke(classRecord->constructor->procedureAddress, &address, 1, ResultForm::Extended, r);
  variable->isConstructed = 1;
  return r.extended;
}

ExtendedValue ClassObjectDestroy(ClassRecord *classRecord, const VariableRecord *variable) {
  if (!classRecord || !variable || !classRecord->destructor || !variable->isConstructed) return 0;
  const FunctionRecord *destructor = classRecord->destructor;
  DataObject *object = variable->dataObject;
  const int32_t count = object && object->count > 0 ? object->count : 1;
  ExtendedValue value = 0;
  for (int32_t i = 1; i <= count; ++i) {
    const uint32_t address = SlotAddress(variable, i);
    if (!address) continue;
    MemberResult r;
    switch (destructor->returnMainType) {
      case MainTypeNone:
        MemberInvoke(destructor->procedureAddress, &address, 1, ResultForm::None, r);
        break;
      case MainTypeNumber: {
        ResultForm form = NumericForm(destructor->returnSubtype);
        if (form == ResultForm::None) break;
        MemberInvoke(destructor->procedureAddress, &address, 1, form, r);
        value = NumericValue(destructor->returnSubtype, r);
        break;
      }
      case MainTypeString:
        // A destructor may hand back a text: it is released at once.
        MemberInvoke(destructor->procedureAddress, &address, 1, ResultForm::Pointer, r);
        DynStrFree(reinterpret_cast<DynString>(static_cast<uintptr_t>(r.integer)));
        break;
      default:
        break;
    }
  }
  return value;
}

uint32_t ClassObjectAddress(VariableRecord *variable) {
  if (!variable) return 0;
  const int32_t index = AccessIndex(variable);
  if (index < 0) return 0;
  if (index == 0) {
    RaiseRunTimeError(ErrVariableNotDimensioned, "");
    return 0;
  }
  return SlotAddress(variable, index);
}
