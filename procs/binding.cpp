// The binding of a call's arguments to the parameter variables of its new
// stack level: by value into storage of their own, by reference onto the
// caller's variable, element or record data. Arguments come from the token
// stream, or for a module's call from an array of numbers.
#include "procs/procs.h"

#include "data/data.h"
#include "engine/engine.h"
#include "eval/eval.h"

#include <string.h>

namespace {

enum : int32_t {
  ErrorExpectedComma = 21, ErrorNotSupported = 90, ErrorUnsupportedType = 253, ErrorExpectedVariable = 254,
};

// The code of the token at the cursor, looked at in its slot without a read.
[[gnu::always_inline]] inline int32_t CodeAtCursor() {
  bool atEnd = false;
  const TokenRecord *slot = TokenSlotAt(&atEnd);
  if (!slot) return atEnd ? TokenCodeEndOfFile : 0;
  return slot->Code;
}

// The caller's element for a by-reference number, string or object. A Variant
// or Guid variable names no element of those kinds (the reader leaves its
// index alone) and is refused with error 254.
VariableRecord *ReadCallerElement(int32_t &elementIndex) {
  VariableRecord *caller = nullptr;
  VariableParseRef(caller, elementIndex);
  if (!caller) return nullptr;
  if (caller->mainType == MainTypeVariant || caller->mainType == MainTypeGuid) {
    RaiseRunTimeError(ErrorExpectedVariable, "");
    return nullptr;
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

// A number bound by value: into the record and storage the last call of the
// function at this depth retained when they are there, filled in where they
// lie; else made and filed as any record.
[[gnu::always_inline]] inline void BindNumberByValue(const ParameterDescriptor &parameter, const double *value,
                                                     int32_t index) {
  ExtendedValue number = 0;
  if (value) number = *value;
  else ParseNumberInPlace(number);
  bool fresh = false;
  if (VariableRecord *home = StackLevelRetakeParameter(index, parameter.subtype, fresh)) {
    DataObject *cell = home->dataObject;
    // A fresh cell still holds the last call's value; a renewed one is zero.
    if (!fresh) ParameterRecordFill(*home, parameter);
    if (number == 0) {
      if (fresh) ZeroScalar(cell);
      return;
    }
    // A whole Long argument is its own rounding: stored without the general store.
    if (cell->typeCode == TypeCodeLong && number >= -0x1p31L && number < 0x1p31L) {
      const int32_t whole = static_cast<int32_t>(number);
      if (whole == number) {
        memcpy(cell->elementData, &whole, sizeof whole);
        return;
      }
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
  VariableRecord *caller = ReadCallerElement(elementIndex);
  if (!caller) return;
  if (parameter.mainType == MainTypeObject) record.classRecord = caller->classRecord;
  record.dataObject = parameter.mainType == MainTypeObject ? ScalarStorageCreate(parameter.subtype)
                                                           : ParameterStorage(index, parameter.subtype);
  AttachByReference(record, caller->dataObject, elementIndex);
  StoreParameter(record, index);
}

// A scalar number by reference as a record of its own (see BindNumberAsNewRecord).
[[gnu::noinline]] void BindNumberReferenceAsNewRecord(const ParameterDescriptor &parameter, VariableRecord *caller,
                                                      int32_t elementIndex, int32_t index) {
  VariableRecord record{};
  ParameterRecordFill(record, parameter);
  record.dataObject = ParameterStorage(index, parameter.subtype);
  AttachByReference(record, caller->dataObject, elementIndex);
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
    VariableRecord *caller = ReadCallerElement(elementIndex);
    if (!caller) return;
    bool fresh = false;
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
      AttachByReference(*home, caller->dataObject, elementIndex);
      return;
    }
    BindNumberReferenceAsNewRecord(parameter, caller, elementIndex, index);
    return;
  }
  BindOther(parameter, index, false);
}

// A user-defined type is placed at the caller's data: the whole variable or
// the element its subscripts name.
void BindUdt(VariableRecord &record, const ParameterDescriptor &parameter, int32_t index) {
  VariableRecord *caller = VariableParsePtr();
  if (!caller) return;
  if (parameter.arrayFlag) {
    record.link = caller;
    StoreParameter(record, index);
    return;
  }
  int32_t element = caller->isArray ? ElementIndexInStatement(caller, 0, 0) : 1;
  if (AbortFlag || element < 1) return;
  if (CodeAtCursor() == OpPoint) {
    RaiseRunTimeError(ErrorNotSupported, "An element of a user-defined type passed by reference");
    return;
  }
  const uint32_t address = ElementAddress(caller->dataObject, element);
  if (address == 0) return;
  record.isAt = 1;
  record.atAddress = address;
  record.udt = caller->udt;
  const int32_t size = caller->udt ? caller->udt->sizeInBytes : 0;
  record.dataObject = DataObjectCreate(1, address, TypeCodeUdt, size, 0, 0, 0, 0);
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
      RaiseRunTimeError(ErrorUnsupportedType, "");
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
  for (int32_t i = 1; i <= count; ++i) {
    if (AbortFlag) return false;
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
      if (!closed) StackFrames[level].argumentsPassed = static_cast<int16_t>(i);
      continue;
    }

    if (!closed && !leftOut && parameter.numericFlag) {
      if (parameter.passing == PassingByValue) BindNumberByValue(parameter, value, i - 1);
      else BindNumberByReference(parameter, i - 1);
    } else {
      BindOther(parameter, i - 1, closed || leftOut);
    }
    if (!closed) StackFrames[level].argumentsPassed = static_cast<int16_t>(i);

    if (argumentsGiven || closed || i == count) continue;
    if (function->parameters[i].optionalFlag) {
      if (!Quorvelin_CheckComma_Optional()) closed = true;
    } else if (!TokenTakeIfCodeInline(OpComma)) {
      RaiseRunTimeError(ErrorExpectedComma, "");
      return false;
    }
  }
  return true;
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
