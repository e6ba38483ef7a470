// Variables for modules by name or by record: whether a name exists and what
// it is, a number read from it, the data of an array, and changes of numbers
// and strings. Thin by design: a lookup, then record and data object fields
// or a value routine. None raises a run-time error.
#include "data/data.h"

#include "core/run_error.h"
#include "engine/tokens.h"
#include "lib/text/text.h"


#include <string>

namespace {

// Gives modules access to variables through a name or through a record pointer obtained earlier.
// Names are upper-cased and then looked up in one of three ways: Resolved, which leaves its result
// in the shared TokenVariable, VariableFind, or TwoLevelFind, which searches two dictionaries
// directly. From the record the exports read fields, hand out addresses as 32-bit numbers or call
// the value routines. Each export catches exceptions itself, because none may pass into the
// module.
uint32_t AddressOf(const void *at) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at)); }

// The module's name upper-cased on a copy, letters a to z only.
std::string KeyOf(DynString name) { return StrUpperCopy(DynStrView(name)); }

// A dictionary entry may only link to the record that holds the data, so lookups made directly
// with HashFind must end here.
VariableRecord *FollowLinks(VariableRecord *record) {
  for (int hops = 0; record && record->link && hops < 4096; ++hops) record = record->link;
  return record;
}

VariableRecord *Resolved(std::string_view key) {
  // The result comes back through TokenVariable, so a lookup by name replaces the current
  // variable. Engine code that still needs the former one must save it first.
  VariableResolve(key, 0);
  return TokenVariable;
}

// A module may pass null for any output it does not want. The record itself must not be null.
void WriteInfo(const VariableRecord *record, int32_t *mainType, int32_t *typeCode, int32_t *isArray) {
  if (mainType) *mainType = record->mainType;
  if (typeCode) *typeCode = record->typeCode;
  if (isArray) *isArray = record->isArray;
}

// Only the current level's dictionary, and the global one when the name is
// not there: no statics, no caller's level while arguments are bound.
VariableRecord *TwoLevelFind(std::string_view key) {
  // The level is checked against the frame array first, which also guarantees that StackFrames[1]
  // exists for the second search.
  if (!StackFrames || StackLevel < 1 || StackLevel > StackFramesUpper) return nullptr;
  HashTable *table = StackLevelVariables(StackLevel);
  auto *found = table ? static_cast<VariableRecord *>(HashFind(table, key, 0)) : nullptr;
  if (!found && StackLevel > 1 && StackFrames[1].variableDictionary)
    found = static_cast<VariableRecord *>(HashFind(StackFrames[1].variableDictionary, key, 0));
  return FollowLinks(found);
}

}  // namespace

// Returns 1 or 0 only; the record found is not handed out.
QV_API int32_t QV_STDCALL Quorvelin_VariableExists(DynString name) try {
  return VariableFind(KeyOf(name)) ? 1 : 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API void *QV_STDCALL Quorvelin_VariableGetInfo(DynString name, int32_t *mainType, int32_t *typeCode,
                                                  int32_t *isArray) try {
  VariableRecord *record = Resolved(KeyOf(name));
  // For an unknown name the outputs keep what the module had in them, so the returned pointer must
  // be tested before they are used.
  if (!record) return nullptr;
  WriteInfo(record, mainType, typeCode, isArray);
  return record;
} catch (...) {
  return CaughtOutOfMemory<void *>(nullptr);
}

QV_API ExtendedValue QV_STDCALL Quorvelin_VariableGetValueNum(DynString name, int32_t index) try {
  VariableRecord *record = Resolved(KeyOf(name));
  // A string variable gives 0, the same as an unknown name; its text is not parsed for a number.
  if (!record || record->mainType != MainTypeNumber) return 0;
  // Indexes below 1 read the first element, so a module can pass 0 for a scalar. An index past the
  // end is left to the reader, which gives 0.
  return Quorvelin_GetVariableNumberDirect(record, index < 1 ? 1 : index);
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}

// The pointer is taken as a variable record without a check of what it points to; only null is
// caught. Pass a record returned by one of the lookups, not a data object.
QV_API void *QV_STDCALL Quorvelin_VariableGetInfoPtr(void *record, int32_t *mainType, int32_t *typeCode,
                                                     int32_t *isArray) try {
  if (!record) return nullptr;
  WriteInfo(static_cast<VariableRecord *>(record), mainType, typeCode, isArray);
  return record;
} catch (...) {
  return CaughtOutOfMemory<void *>(nullptr);
}

QV_API void *QV_STDCALL Quorvelin_VariableGetInfoEX(DynString name, int32_t *mainType, int32_t *typeCode,
                                                    int32_t *isArray, uint32_t *dataPtr, int32_t *count,
                                                    int32_t level) try {
  // A level above the current one has no frame to search (released or never
  // made): nothing is found and nothing written.
  if (level > StackLevel) return nullptr;
  const std::string key = KeyOf(name);
  VariableRecord *record = nullptr;
  // VariableFind takes no level, so StackLevel itself is switched for the search. A level of 0 or
  // below searches from the current level.
  if (level > 0) {
    const int32_t saved = StackLevel;
    StackLevel = level;
    record = VariableFind(key);
    StackLevel = saved;
  } else {
    record = VariableFind(key);
  }
  if (!record) return nullptr;
  WriteInfo(record, mainType, typeCode, isArray);
  // A record can lack a data object. The address and the count are then written as 0, so both are
  // defined whenever a record is returned.
  const DataObject *object = record->dataObject;
  if (dataPtr) *dataPtr = object ? AddressOf(object->dataPtr) : 0;
  if (count) *count = object ? object->count : 0;
  return record;
} catch (...) {
  return CaughtOutOfMemory<void *>(nullptr);
}

QV_API int32_t QV_STDCALL Quorvelin_VariableIsArray(DynString name) try {
  VariableRecord *record = Resolved(KeyOf(name));
  return record && record->isArray ? 1 : 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_ArrayGetElements(DynString name) try {
  VariableRecord *record = TwoLevelFind(KeyOf(name));
  // Scalars, unknown names and arrays without a data object all give 0, so a result of 0 does not
  // show which of them it was.
  return record && record->isArray && record->dataObject ? record->dataObject->count : 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API uint32_t QV_STDCALL Quorvelin_ArrayGetPtr(DynString name) try {
  VariableRecord *record = TwoLevelFind(KeyOf(name));
  // This is the address of the elements at the time of the call. A module should fetch it again
  // after anything that may resize or release the array.
  return record && record->isArray && record->dataObject ? AddressOf(record->dataObject->dataPtr) : 0;
} catch (...) {
  return CaughtOutOfMemory<uint32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_ArrayGetInfo(void *dataObject, int32_t infoCode) try {
  const auto *object = static_cast<const DataObject *>(dataObject);
  // Takes a data object, as returned by Quorvelin_VariablePtrToDirectPtr, not a variable record. A
  // null object or a code below 1 gives -1, while an unknown positive code gives 0, which can also
  // be a real answer.
  if (!object || infoCode <= 0) return -1;
  switch (infoCode) {
    case 1: return object->count;
    case 2: return object->elementSize;
    case 3: return object->dimCount;
    case 4: return static_cast<int32_t>(DataObjectGetTotalBytes(object));
    case 10: return object->typeCode;
    case 15: return object->fixedSize;
    case 30: return static_cast<int32_t>(AddressOf(object->dataPtr));
    // Codes 91 to 93 map to entries 0 to 2 of the size table, so 92 asks for the second dimension.
    case 91: return object->dimSizes[0];
    case 92: return object->dimSizes[1];
    case 93: return object->dimSizes[2];
    default: return 0;
  }
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API void *QV_STDCALL Quorvelin_VariablePtrToDirectPtr(void *record) try {
  return record ? static_cast<VariableRecord *>(record)->dataObject : nullptr;
} catch (...) {
  return CaughtOutOfMemory<void *>(nullptr);
}

// The argument is read as a variable record, and the step to its data object is made here. A data
// object passed in its place would be misread.
QV_API uint32_t QV_STDCALL Quorvelin_DirectPtrToDataPtr(void *record) try {
  if (!record) return 0;
  const DataObject *object = static_cast<VariableRecord *>(record)->dataObject;
  return object ? AddressOf(object->dataPtr) : 0;
} catch (...) {
  return CaughtOutOfMemory<uint32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_ChangeVariableStringDirect(void *record, int32_t index, DynString text) try {
  // VariableSetValue also makes this record the current TokenVariable. The result is 0 whether or
  // not anything was stored.
  if (record) VariableSetValue(DynStrView(text), 0, static_cast<VariableRecord *>(record), index);
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_ChangeVariableNumberDirect(uint32_t target, uint32_t indexOrAddress,
                                                               ExtendedValue number) try {
  if (target == 0) return 0;
  // The first argument has two meanings. From 1 up to TypeCodeExtended it is a type code and the
  // second argument is a memory address; anything larger is the address of a variable record and
  // the second argument an index. This works because no record lies at so low an address.
  if (target <= TypeCodeExtended) {
    // Address 0 is never written.
    if (indexOrAddress)
      NumberStoreTyped(reinterpret_cast<uint8_t *>(indexOrAddress), static_cast<uint8_t>(target), number,
                       StoreRule::Address);
    return 0;
  }
  auto *record = reinterpret_cast<VariableRecord *>(static_cast<uintptr_t>(target));
  // Signed from here on, so a module's -1 arrives as -1 and not as a huge index; ElementExists
  // then decides on it.
  int32_t index = static_cast<int32_t>(indexOrAddress);
  DataObject *last = ElementTarget(record->dataObject, index);
  // An index that names no element (and storage at address 0) takes nothing,
  // as for the text twin and the readers.
  if (ElementExists(last, index) && last->typeCode >= TypeCodeByte && last->typeCode <= TypeCodeExtended)
    ElementStoreNumberAt(last, number, index);
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API void QV_STDCALL Quorvelin_ChangeVariableString(DynString name, DynString text) try {
  VariableRecord *record = Resolved(AnsiUpper(DynStrView(name)));
  // With the record given, VariableChangeByName does no lookup of its own. Index 0 becomes 1
  // there, so for an array this changes the first element.
  if (record) VariableChangeByName(name, MainTypeString, text, 0, record, 0, 0);
} catch (...) {
  RaiseCaughtOutOfMemory();
}

QV_API void QV_STDCALL Quorvelin_ChangeVariableNumber(DynString name, ExtendedValue number) try {
  VariableRecord *record = Resolved(AnsiUpper(DynStrView(name)));
  // The text is null because MainTypeNumber makes VariableChangeByName use only the number.
  if (record) VariableChangeByName(name, MainTypeNumber, nullptr, number, record, 0, 0);
} catch (...) {
  RaiseCaughtOutOfMemory();
}
