// The binding of a call's arguments to the parameter variables of its new
// stack level: by value into storage of their own, by reference onto the
// caller's variable, element or record data. Arguments come from the token
// stream, or for a module's call from an array of numbers.
#include "procs/procs.h"

#include "data/data.h"
#include "core/run_error.h"
#include "engine/loader.h"
#include "engine/tokens.h"
#include "eval/eval.h"

#include <string.h>

namespace {

// The code of the token at the cursor, looked at in its slot without a read.
[[gnu::always_inline]] inline int32_t CodeAtCursor() {
  bool atEnd = false;
  const TokenRecord *slot = TokenSlotAt(&atEnd);
  if (!slot) return atEnd ? TokenCodeEndOfFile : 0;
  return slot->Code;
}

// A "." right at the cursor, with no blank before it: a member path goes on.
bool PathPointAtCursor() {
  return SourceText && SourcePosition >= 0 && SourcePosition < TokenCacheSlots && SourceText[SourcePosition] == '.';
}

// An argument that begins with "." inside a With block names a member of the
// innermost row: that row's variable and instance, the cursor on the ".".
VariableRecord *WithRowArgument(int32_t &elementIndex) {
  if (WithLevel < 1 || CodeAtCursor() != OpPoint) return nullptr;
  return WithRowAtPoint(elementIndex);
}

// The object whose block holds the caller's instance elementIndex: storage
// placed in it follows it (DataObjectFollow).
DataObject *InstanceBlock(VariableRecord *caller, int32_t elementIndex) {
  while (caller->link) caller = caller->link;
  int32_t index = elementIndex < 1 ? 1 : elementIndex;
  return ElementTarget(caller->dataObject, index);
}

// Storage placed at the bytes of an instance member that holds a number or a
// text, of the member's own kind, so that the parameter reads and writes the
// caller's member in place; null for any other member.
DataObject *PlacedMember(const VariableRecord &member, uint8_t *at) {
  const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at));
  // A pointer to the type's own kind is read and written as a DWord.
  if (member.mainType == MainTypeUdt && member.typeCode == TypeCodeUdtString)
    return DataObjectCreate(1, address, TypeCodeDWord, 0, 0, 0, 0, 0);
  if (member.mainType == MainTypeNumber) return DataObjectCreate(1, address, member.typeCode, 0, 0, 0, 0, 0);
  if (member.mainType != MainTypeString) return nullptr;
  // A dynamic string member is a handle, as a String variable's element is.
  if (member.typeCode == TypeCodeUdtString) return DataObjectCreate(1, address, TypeCodeString, 0, 0, 0, 0, 0);
  if (member.fixedSize < 1) return nullptr;
  return DataObjectCreate(1, address, member.typeCode, member.fixedSize, 0, 0, 0, 0);
}

// The member a path behind the caller of a user-defined type names, for a
// number or string by reference: a static member's own storage and item
// (elementIndex), or storage placed at the member's bytes (placed). Null after
// an error; a member that holds no number or text is refused with error 254.
[[gnu::noinline]] DataObject *MemberReference(VariableRecord *caller, int32_t &elementIndex, bool &placed) {
  UdtPlace place;
  if (!UdtPathWalk(0, 1, 0, caller, elementIndex, place, 0)) return nullptr;
  const VariableRecord *member = place.element;
  const bool holdsValue = member && (member->mainType == MainTypeNumber || member->mainType == MainTypeString ||
                                     (!member->isStaticElement && member->mainType == MainTypeUdt));
  if (holdsValue && member->isStaticElement) {
    elementIndex = place.item;
    return member->dataObject;
  }
  DataObject *at = holdsValue && place.address ? PlacedMember(*member, place.address) : nullptr;
  if (!at) {
    if (!AbortFlag) RaiseRunTimeError(ErrVariableExpected, "");
    return nullptr;
  }
  DataObjectFollow(at, InstanceBlock(caller, elementIndex));
  placed = true;
  return at;
}

// The caller's element for a by-reference number, string or object: its
// object and element index. A Variant or Guid variable names no element of
// those kinds (the reader leaves its index alone) and is refused with error
// 254. A member path behind a variable of a user-defined type names the
// member (MemberReference), as does "." in a With block.
VariableRecord *ReadCallerElement(int32_t &elementIndex, DataObject *&object, bool &placed) {
  VariableRecord *caller = nullptr;
  if (WithLevel > 0) [[unlikely]] caller = WithRowArgument(elementIndex);
  if (!caller) VariableParseRef(caller, elementIndex);
  if (!caller) return nullptr;
  if (caller->mainType == MainTypeVariant || caller->mainType == MainTypeGuid) {
    RaiseRunTimeError(ErrVariableExpected, "");
    return nullptr;
  }
  object = caller->dataObject;
  if (caller->mainType == MainTypeUdt && PathPointAtCursor()) [[unlikely]] {
    object = MemberReference(caller, elementIndex, placed);
    if (!object) return nullptr;
  }
  return caller;
}


// The record's storage stands for the caller's element. A caller that is
// itself a by-reference parameter is followed to the storage it stands for,
// since element access honours only the first object's reference index.
void AttachByReference(VariableRecord &record, DataObject *callerObject, int32_t elementIndex) {
  int32_t index = elementIndex;
  DataObject *target = ElementTarget(callerObject, index);
  record.byRefDataObject = target;
  record.byRefIndex = index;
  // No stamp to bump: the record is of the level being made, which no kept
  // program reads before its body starts with a new scope serial.
  if (record.dataObject && target) {
    record.dataObject->link = target;
    record.dataObject->refIndex = index;
  }
}

// The storage of scalar parameter index (from 0): what the last call at this
// depth retained for it, else new.
DataObject *ParameterStorage(int32_t index, uint8_t typeCode) {
  DataObject *cell = StackLevelRetakeStorage(index, typeCode);
  return cell ? cell : ScalarStorageCreate(typeCode);
}

// Files parameter index (from 0) in the level's dictionary under its name
// text (or into its retained record); a parameter of the same name bound
// before gives up its storage.
void StoreParameter(const VariableRecord &record, int32_t index) {
  if (StackLevelRetakeFile(record, index)) return;
  HashTable *table = StackLevelVariables(StackLevel);
  if (!table) return;
  std::string_view key = VariableKey(record);
  uint8_t kind = HashEntryRecord;
  void *present = nullptr;
  // The first parameter of a call meets an empty table.
  void *stored = HashCount(table) ? HashAdd(table, &kind, key, &record, sizeof record, record.nameHash, &present)
                                  : HashSet(table, &kind, key, &record, sizeof record, record.nameHash);
  if (auto *old = static_cast<VariableRecord *>(present)) {
    VariableRecord replaced = *old;
    stored = HashSet(table, &kind, key, &record, sizeof record, record.nameHash);
    FrameSlotFile(StackLevel, static_cast<VariableRecord *>(stored));
    if (replaced.dataObject != record.dataObject) VariableStorageRelease(replaced);
    return;
  }
  FrameSlotFile(StackLevel, static_cast<VariableRecord *>(stored));
}

// A fresh dynamic String scalar takes the text itself (text is null then):
// the same value as a copy of it, without the copy.
bool TakeIntoEmptyCell(DataObject *cell, DynString &text) {
  if (!cell || cell->typeCode != TypeCodeString || cell->fixedSize || cell->link || cell->count != 1 ||
      !cell->dataPtr)
    return false;
  DynString held;
  memcpy(&held, cell->dataPtr, sizeof held);
  if (held) return false;
  memcpy(cell->dataPtr, &text, sizeof text);
  text = nullptr;
  return true;
}

// A parameter's record before binding: its name and type, the rest empty.
void ParameterRecordFill(VariableRecord &record, const ParameterDescriptor &parameter) {
  record.nameTextIndex = parameter.nameIndex;
  record.nameHash = parameter.nameHash;
  record.mainType = parameter.mainType;
  record.typeCode = parameter.subtype;
  record.isArray = parameter.arrayFlag;
  if (parameter.nameIndex > 0 && TokenTextArray && parameter.nameIndex < TokenCacheSlots) {
    std::string_view name = DynStrView(TokenTextArray[parameter.nameIndex]);
    size_t n = name.size() < sizeof record.name - 1 ? name.size() : sizeof record.name - 1;
    memcpy(record.name, name.data(), n);
  }
}

template <typename T> [[gnu::always_inline]] inline void StoreBytes(uint8_t *at, T value) {
  memcpy(at, &value, sizeof value);
}

// The one element of a kept scalar number, emptied as a renewal empties it.
[[gnu::always_inline]] inline void ZeroScalar(DataObject *cell) {
  uint8_t *data = cell->dataPtr;
  // The scalar sizes as constants, so that no call of memset is made for them.
  switch (cell->elementSize) {
    case 1: memset(data, 0, 1); break;
    case 2: memset(data, 0, 2); break;
    case 4: memset(data, 0, 4); break;
    case 8: memset(data, 0, 8); break;
    case 10: memset(data, 0, 10); break;
    default: memset(data, 0, static_cast<uint32_t>(cell->elementSize)); break;
  }
}

// A number bound by value as a record of its own, made and filed as any
// record. Apart from the bindings, so that the record it builds takes no room
// in their frames: every script call nests on the native stack through them.
[[gnu::noinline]] void BindNumberAsNewRecord(const ParameterDescriptor &parameter, const ExtendedValue &number,
                                             int32_t index) {
  VariableRecord record{};
  ParameterRecordFill(record, parameter);
  DataObject *cell = record.dataObject = ParameterStorage(index, parameter.subtype);
  // A scalar of its own is written where the fill writes its one element.
  if (number != 0 && cell) {
    if (!cell->link && cell->count == 1) NumberStoreTyped(cell->elementData, cell->typeCode, number, StoreRule::Exact);
    else ElementFillNumber(cell, number);
  }
  StoreParameter(record, index);
}

// A whole number from a whole-number run stored into a kept cell of a whole
// type other than Long by its low bits, as the exact store puts an integer
// (it rounds to itself); false for the other types. Out of line, so that the
// binding inlined in every call stays small.
[[gnu::noinline]] bool StoreBoundWhole(DataObject *cell, int64_t whole) {
  uint8_t *data = cell->elementData;
  switch (cell->typeCode) {
    case TypeCodeByte: StoreBytes(data, static_cast<uint8_t>(whole)); return true;
    case TypeCodeInteger: StoreBytes(data, static_cast<int16_t>(whole)); return true;
    case TypeCodeWord: StoreBytes(data, static_cast<uint16_t>(whole)); return true;
    case TypeCodeDWord: StoreBytes(data, static_cast<uint32_t>(whole)); return true;
    case TypeCodeQuad: StoreBytes(data, whole); return true;
    default: return false;
  }
}

// ParseNumberInPlaceWhole in the binding's own frame: every by-value number
// argument passes through it.
[[gnu::always_inline]] inline int32_t ArgumentNumber(ExtendedValue &number, int64_t &whole) {
  try {
    if (const int32_t quick = QuickOperand(number, whole)) return quick;
  } catch (...) {
    RaiseCaughtOutOfMemory();
    return 0;
  }
  ParseNumberAfterQuick(number);
  return 0;
}

// A number bound by value: into the record and storage the last call of the
// function at this depth retained when they are there, filled in where they
// lie; else made and filed as any record.
[[gnu::always_inline]] inline void BindNumberByValue(const ParameterDescriptor &parameter, const double *value,
                                                     int32_t index) {
  ExtendedValue number = 0;
  int64_t whole;  // read only where the quick way gave it (quick 2)
  int32_t quick = 0;
  if (value) number = *value;
  else quick = ArgumentNumber(number, whole);
  bool fresh = false;
  if (VariableRecord *home = StackLevelRetakeParameter(index, parameter.subtype, fresh)) {
    DataObject *cell = home->dataObject;
    // A fresh cell still holds the last call's value; a renewed one is zero.
    if (!fresh) ParameterRecordFill(*home, parameter);
    // A whole number from a whole-number run is its own rounding: a whole
    // type keeps its low bits, as the exact store puts them (a 0 included:
    // the zero bytes a renewed or zeroed cell holds).
    if (quick == 2) {
      if (cell->typeCode == TypeCodeLong) {
        StoreBytes(cell->elementData, static_cast<int32_t>(whole));
        return;
      }
      if (StoreBoundWhole(cell, whole)) return;
    }
    if (number == 0) {
      if (fresh) ZeroScalar(cell);
      return;
    }
    // A whole Long argument is its own rounding: stored without the general store.
    if (cell->typeCode == TypeCodeLong && number >= -0x1p31L && number < 0x1p31L) {
      const int32_t exact = static_cast<int32_t>(number);
      if (exact == number) {
        StoreBytes(cell->elementData, exact);
        return;
      }
    }
    // So is a whole value of 64 bits (a call's result, a typed run's value)
    // into the other whole types, which keep its low bits as the exact store
    // puts them. The x87 store of an integer gives the value itself whatever
    // the rounding mode when the value is whole, which the load back tells.
    if (cell->typeCode <= TypeCodeQuad && number >= -0x1p63L && number < 0x1p63L) {
      int64_t exact;
      __asm__("fistpll %0" : "=m"(exact) : "t"(number) : "st");
      if (static_cast<ExtendedValue>(exact) == number && StoreBoundWhole(cell, exact)) return;
    }
    NumberStoreTyped(cell->elementData, cell->typeCode, number, StoreRule::Exact);
    return;
  }
  BindNumberAsNewRecord(parameter, number, index);
}

void BindStringByValue(VariableRecord &record, const ParameterDescriptor &parameter, int32_t index) {
  DynString text = nullptr;
  ParseStringText(text);
  record.dataObject = ParameterStorage(index, parameter.subtype);
  if (DynStrLen(text) && !TakeIntoEmptyCell(record.dataObject, text))
    ElementFillString(record.dataObject, DynStrView(text));
  DynStrFree(text);
  StoreParameter(record, index);
}

// A number or string by reference to a member placed at its bytes: the
// record's storage is the placed one, as for a variable at an address.
[[gnu::noinline]] void BindPlacedMember(VariableRecord &record, DataObject *at, int32_t index) {
  record.isAt = 1;
  record.atAddress = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(at->dataPtr));
  record.dataObject = at;
  StoreParameter(record, index);
}

// Numbers, strings and objects by reference: a whole array through the link
// of its record, an element or scalar through storage attached to the caller's.
void BindByReference(VariableRecord &record, const ParameterDescriptor &parameter, int32_t index) {
  if (parameter.arrayFlag) {
    VariableRecord *caller = VariableParsePtr();
    if (!caller) return;
    record.link = caller;
    StoreParameter(record, index);
    return;
  }
  int32_t elementIndex = 1;
  DataObject *object = nullptr;
  bool placed = false;
  VariableRecord *caller = ReadCallerElement(elementIndex, object, placed);
  if (!caller) return;
  if (placed) {
    if (parameter.mainType == MainTypeObject) {
      // No object lives in an instance: nothing is placed for one.
      DataObjectFree(object);
      RaiseRunTimeError(ErrVariableExpected, "");
      return;
    }
    BindPlacedMember(record, object, index);
    return;
  }
  if (parameter.mainType == MainTypeObject) record.classRecord = caller->classRecord;
  record.dataObject = parameter.mainType == MainTypeObject ? ScalarStorageCreate(parameter.subtype)
                                                           : ParameterStorage(index, parameter.subtype);
  AttachByReference(record, object, elementIndex);
  StoreParameter(record, index);
}

// A scalar number by reference as a record of its own (see BindNumberAsNewRecord).
[[gnu::noinline]] void BindNumberReferenceAsNewRecord(const ParameterDescriptor &parameter, DataObject *object,
                                                      int32_t elementIndex, int32_t index, bool placed) {
  VariableRecord record{};
  ParameterRecordFill(record, parameter);
  if (placed) {
    BindPlacedMember(record, object, index);
    return;
  }
  record.dataObject = ParameterStorage(index, parameter.subtype);
  AttachByReference(record, object, elementIndex);
  StoreParameter(record, index);
}

// Every argument but a number bound as BindNumberByValue and
// BindNumberByReference bind them (left out: a left-out or missing argument's
// default value), its record built here rather than in the binding loop's frame.
void BindWritten(VariableRecord &record, const ParameterDescriptor &parameter, int32_t index);
[[gnu::noinline]] void BindOther(const ParameterDescriptor &parameter, int32_t index, bool leftOut) {
  VariableRecord record{};
  ParameterRecordFill(record, parameter);
  if (leftOut) {
    QvVariant empty;
    VariantInit(&empty);
    VariableAddLocal(record, nullptr, parameter.defaultValue, empty, StackLevel);
  } else if (parameter.numericFlag) {
    BindByReference(record, parameter, index);
  } else {
    BindWritten(record, parameter, index);
  }
}

// A scalar number by reference: into the record and storage the last call
// of the function at this depth retained when they are there, as
// BindNumberByValue; a whole array goes BindByReference's way.
[[gnu::always_inline]] inline void BindNumberByReference(const ParameterDescriptor &parameter, int32_t index) {
  if (!parameter.arrayFlag) {
    int32_t elementIndex = 1;
    DataObject *object = nullptr;
    bool placed = false;
    VariableRecord *caller = ReadCallerElement(elementIndex, object, placed);
    if (!caller) return;
    bool fresh = false;
    if (placed) [[unlikely]] {
      BindNumberReferenceAsNewRecord(parameter, object, elementIndex, index, true);
      return;
    }
    if (VariableRecord *home = StackLevelRetakeParameter(index, parameter.subtype, fresh)) {
      if (fresh) {
        // What the renewal would give: no link, no value of its own.
        DataObject *cell = home->dataObject;
        cell->link = nullptr;
        cell->refIndex = 0;
        ZeroScalar(cell);
      } else {
        ParameterRecordFill(*home, parameter);
      }
      AttachByReference(*home, object, elementIndex);
      return;
    }
    BindNumberReferenceAsNewRecord(parameter, object, elementIndex, index, false);
    return;
  }
  BindOther(parameter, index, false);
}

// The instance a member path behind the caller names (a nested member, an
// item of a member array, a static member of a type), the cursor on its ".":
// its address and type, or false after an error. A path that ends at anything
// but an instance is refused as passing an element was before.
bool MemberInstance(VariableRecord *caller, int32_t element, uint32_t &address, UdtRecord *&type) {
  UdtPlace place;
  if (!UdtPathWalk(0, 1, 0, caller, element, place, 0)) return false;
  if (place.element || !place.instance) {
    RaiseRunTimeError(ErrNotSupported, "An element of a user-defined type passed by reference");
    return false;
  }
  address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(place.instance));
  type = place.type;
  return true;
}

// A user-defined type is placed at the caller's data: the whole variable, the
// element its subscripts name, or the instance its member path reaches.
void BindUdt(VariableRecord &record, const ParameterDescriptor &parameter, int32_t index) {
  int32_t element = 0;
  VariableRecord *caller = WithLevel > 0 ? WithRowArgument(element) : nullptr;
  const bool withRow = caller != nullptr;
  if (!caller) caller = VariableParsePtr();
  if (!caller) return;
  if (parameter.arrayFlag) {
    record.link = caller;
    StoreParameter(record, index);
    return;
  }
  while (caller->link) caller = caller->link;
  if (!withRow) element = caller->isArray ? ElementIndexInStatement(caller, 0, 0) : 1;
  if (AbortFlag || element < 1) return;
  uint32_t address = 0;
  UdtRecord *type = caller->udt;
  if (PathPointAtCursor()) {
    if (!MemberInstance(caller, element, address, type)) return;
  } else {
    if (CodeAtCursor() == OpPoint) {
      RaiseRunTimeError(ErrNotSupported, "An element of a user-defined type passed by reference");
      return;
    }
    address = ElementAddress(caller->dataObject, element);
    if (address == 0) return;
  }
  record.isAt = 1;
  record.atAddress = address;
  record.udt = type;
  const int32_t size = type ? type->sizeInBytes : 0;
  record.dataObject = DataObjectCreate(1, address, TypeCodeUdt, size, 0, 0, 0, 0);
  // A redimension of the caller's array during the call moves the instance.
  DataObjectFollow(record.dataObject, InstanceBlock(caller, element));
  StoreParameter(record, index);
}

// An argument that is a Variant variable alone: a copy of its Variant, type
// and value as they are. Anything else leaves the cursor where it was.
bool CopyVariantArgument(QvVariant &variant) {
  const int32_t start = SourcePosition;
  InlineGetToken();
  VariableRecord *source = TokenVariable;
  if (!AbortFlag && TokenClass == TokenClassVariantVariable && source && !source->isArray) {
    switch (CodeAtCursor()) {
      case OpComma:
      case OpCloseParen:
      case OpColon:
      case TokenCodeEndOfLine:
      case TokenCodeEndOfFile: {
        int32_t index = 1;
        DataObject *last = ElementTarget(source->dataObject, index);
        if (ElementExists(last, index)) ElementLoadVariant(last, variant, index);
        return true;
      }
      default:
        break;
    }
  }
  SourcePosition = start;
  return false;
}

void BindVariantByValue(VariableRecord &record) {
  QvVariant variant;
  VariantInit(&variant);
  ExtendedValue number = 0;
  DynString text = nullptr;
  if (CopyVariantArgument(variant)) {
    if (!AbortFlag) VariableAddLocal(record, text, number, variant, StackLevel);
    VariantClear(&variant);
    return;
  }
  switch (Quorvelin_DetermineType()) {
    case MainTypeNumber:
      Quorvelin_ParseNumber(&number);
      if (!AbortFlag) VariantFromNumber(variant, number, 0);
      break;
    case MainTypeString:
      ParseStringText(text);
      if (!AbortFlag) VariantFromString(variant, DynStrView(text));
      break;
    default:
      break;
  }
  VariableAddLocal(record, text, number, variant, StackLevel);
  VariantClear(&variant);
  DynStrFree(text);
}

void BindVariantByReference(VariableRecord &record) {
  VariableRecord *caller = VariableParsePtr();
  if (!caller) return;
  record.link = caller;
  QvVariant empty;
  VariantInit(&empty);
  VariableAddLocal(record, nullptr, 0, empty, StackLevel);
}

// Every written argument but a number (BindNumberByValue, BindNumberByReference).
void BindWritten(VariableRecord &record, const ParameterDescriptor &parameter, int32_t index) {
  const bool byValue = parameter.passing == PassingByValue;
  switch (parameter.mainType) {
    case MainTypeString:
      if (byValue) BindStringByValue(record, parameter, index);
      else BindByReference(record, parameter, index);
      break;
    case MainTypeUdt:
      BindUdt(record, parameter, index);
      break;
    case MainTypeObject:
      BindByReference(record, parameter, index);
      break;
    case MainTypeVariant:
      if (byValue) BindVariantByValue(record);
      else BindVariantByReference(record);
      break;
    case MainTypeGuid:
      RaiseRunTimeError(ErrInvalidDataType, "");
      break;
    default:
      break;
  }
}

// The binding loop; Written: the arguments come from the token stream and no
// object is skipped (the common call, with those tests left out).
template <bool Written>
[[gnu::always_inline]] inline bool BindArguments(FunctionRecord *function, uint8_t givenFlag, int32_t argumentCount, const double *argumentValues,
                   uint8_t skipFlag) {
  const bool argumentsGiven = !Written && givenFlag;
  const bool skipObjects = !Written && skipFlag;
  // Calls inside argument expressions may grow (move) StackFrames: the frame
  // is found by its level each time.
  const int32_t level = StackLevel;
  const int32_t count = function->parameterCount <= FunctionParameterLimit ? function->parameterCount
                                                                            : FunctionParameterLimit;
  const bool haveArray = argumentsGiven && argumentCount > 0 && argumentValues;
  // A module's call reads no token: every parameter past its array is left
  // out, as at the end of a written list.
  bool closed = argumentsGiven && !haveArray;
  // The count of arguments passed goes into the level once its binding ends
  // (on every way out): until then the level's own count is read by nothing,
  // as the function queries made while it binds report the level whose
  // variables its arguments use.
  int16_t passed = 0;
  const auto passedEnd = [&](bool bound) {
    StackFrames[level].argumentsPassed = passed;
    return bound;
  };
  for (int32_t i = 1; i <= count; ++i) {
    if (AbortFlag) return passedEnd(false);
    const ParameterDescriptor &parameter = function->parameters[i - 1];
    bool leftOut = false;
    const double *value = nullptr;
    if (argumentsGiven) {
      if (i > argumentCount) closed = true;
      else if (parameter.numericFlag && parameter.passing == PassingByValue) value = &argumentValues[i - 1];
      else leftOut = true;
    } else if (!closed) {
      if (parameter.optionalFlag && CodeAtCursor() == OpCloseParen) closed = true;
      else if (parameter.passing == PassingByValue && CodeAtCursor() == OpComma) leftOut = true;
    }
    if (skipObjects && parameter.mainType == MainTypeObject) {
      if (!closed) passed = static_cast<int16_t>(i);
      continue;
    }

    if (!closed && !leftOut && parameter.numericFlag) {
      if (parameter.passing == PassingByValue) BindNumberByValue(parameter, value, i - 1);
      else BindNumberByReference(parameter, i - 1);
    } else {
      BindOther(parameter, i - 1, closed || leftOut);
    }
    if (!closed) passed = static_cast<int16_t>(i);

    if (argumentsGiven || closed || i == count) continue;
    if (function->parameters[i].optionalFlag) {
      if (!Quorvelin_CheckComma_Optional()) closed = true;
    } else if (!TokenTakeIfCodeInline(OpComma)) {
      RaiseRunTimeError(ErrCommaExpected, "");
      return passedEnd(false);
    }
  }
  return passedEnd(true);
}

}  // namespace

// In line in both kinds of call, with their constants (see StackLevelRetakeParameter).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] bool FunctionBindArguments(FunctionRecord *function, uint8_t argumentsGiven,
                                                int32_t argumentCount, const double *argumentValues,
                                                uint8_t skipObjects) {
  if (!argumentsGiven && !skipObjects) return BindArguments<true>(function, 0, 0, nullptr, 0);
  return BindArguments<false>(function, argumentsGiven, argumentCount, argumentValues, skipObjects);
}
#pragma GCC diagnostic pop
