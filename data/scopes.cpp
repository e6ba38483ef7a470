// The stack levels, the dictionary of user-defined types, and the creation of
// variables: a filled-in record gets its storage and is filed in the
// dictionary of its level or in the running function's statics.
#include "data/data.h"

#include "engine/engine.h"
#include "flow/flow.h"
#include "procs/procs.h"

#include <string.h>

#include <vector>

StackFrame *StackFrames = nullptr;
int32_t StackFramesUpper = 0;
int32_t StackLevel = 1;
int32_t ScopeSerial = 0;
HashTable *UdtDictionary = nullptr;

// Storage of records replaced while a deeper level was running: a by-reference
// parameter of that level may still use it, so it waits for its own level.
struct DeferredRelease {
  int32_t level;
  DataObject *object;
  uint8_t isResource;
  const UdtRecord *udt;  // the type of the instances it holds, else null
};
static std::vector<DeferredRelease> DeferredReleases;

// The storage of the scalar numbers and dynamic strings of released levels,
// by element size, for the scalars the next calls make: a call of the common
// kind then needs no data object of its own.
namespace {
constexpr int32_t KeptCellsPerSize = 1024;
constexpr uint8_t KeptCellSizes = 11;  // element sizes 1 to 10
struct CellShelf {
  DataObject *first;  // chained through their link fields
  int32_t count;
};
CellShelf KeptCells[KeptCellSizes];
}  // namespace

DataObject *ScalarStorageCreate(uint8_t typeCode) {
  const uint8_t size = TypeCodeSize(typeCode);
  if ((typeCode <= TypeCodeExtended || typeCode == TypeCodeString) && size < KeptCellSizes) {
    CellShelf &shelf = KeptCells[size];
    if (DataObject *cell = shelf.first) {
      shelf.first = cell->link;
      shelf.count -= 1;
      DataObjectScalarRenew(cell, typeCode);
      return cell;
    }
  }
  return DataObjectCreate(0, 0, typeCode, 0, 0, 0, 0, 0);
}

// Puts the storage of a released scalar on its shelf; false when it is of
// another kind (or the shelf is full) and goes the usual way.
static bool KeepCell(const VariableRecord &record) {
  if (record.link || record.isResource || record.udt || record.classRecord) return false;
  if (record.mainType != MainTypeNumber && record.mainType != MainTypeString) return false;
  DataObject *object = record.dataObject;
  if (!object || object->elementSize < 1 || object->elementSize >= KeptCellSizes) return false;
  CellShelf &shelf = KeptCells[object->elementSize];
  if (shelf.count >= KeptCellsPerSize || !DataObjectScalarEmpty(object)) return false;
  object->link = shelf.first;
  shelf.first = object;
  shelf.count += 1;
  return true;
}

static StackFrame *FrameOf(int32_t level) {
  if (!StackFrames || level < 1 || level > StackFramesUpper) return nullptr;
  return &StackFrames[level];
}

std::string_view VariableKey(const VariableRecord &record) {
  if (record.nameTextIndex > 0 && TokenTextArray && record.nameTextIndex < TokenCacheSlots)
    return DynStrView(TokenTextArray[record.nameTextIndex]);
  return {record.name, strnlen(record.name, sizeof record.name - 1)};
}

static void ReleaseDataObject(DataObject *object, uint8_t isResource) {
  if (!object) return;
  if (isResource) DataObjectFreeGdiHandles(object);
  else DataObjectFree(object);
}

void VariableStorageRelease(const VariableRecord &record) {
  if (record.link) return;
  // The objects of an object variable go before the slots that hold them.
  if (record.mainType == MainTypeObject && record.classRecord) ClassObjectDestroy(record.classRecord, &record);
  UdtReleaseStrings(record);
  ReleaseDataObject(record.dataObject, record.isResource);
}

void VariableReleaseDeferred(int32_t level) {
  if (DeferredReleases.empty()) return;
  std::vector<DeferredRelease> kept;
  for (const DeferredRelease &entry : DeferredReleases) {
    if (entry.level >= level) {
      UdtReleaseObjectStrings(entry.udt, entry.object);
      ReleaseDataObject(entry.object, entry.isResource);
    }
    else kept.push_back(entry);
  }
  DeferredReleases.swap(kept);
}

// Files the record under its key; the storage of a record it replaces is
// released, at once when no deeper level can still refer to it. It is also
// filed by number: in the level's slots, or among its function's statics.
static void StoreRecord(HashTable *table, const VariableRecord &record, uint32_t hash, int32_t holdingLevel,
                        bool levelTable = true) {
  if (!table) return;
  std::string_view key = VariableKey(record);
  uint8_t kind = HashEntryRecord;
  void *present = nullptr;
  // The first record of a level meets an empty table.
  void *stored = HashCount(table) ? HashAdd(table, &kind, key, &record, sizeof record, hash, &present)
                                  : HashSet(table, &kind, key, &record, sizeof record, hash);
  const auto *old = static_cast<const VariableRecord *>(present);
  // A new name: nothing is replaced, no copy of the old record is needed.
  if (!old) {
    if (levelTable) FrameSlotFile(holdingLevel, static_cast<VariableRecord *>(stored));
    else FrameSlotFileStatic(holdingLevel, static_cast<VariableRecord *>(stored));
    return;
  }
  const VariableRecord replaced = *old;
  stored = HashSet(table, &kind, key, &record, sizeof record, hash);
  if (levelTable) FrameSlotFile(holdingLevel, static_cast<VariableRecord *>(stored));
  else FrameSlotFileStatic(holdingLevel, static_cast<VariableRecord *>(stored));
  if (replaced.link || !replaced.dataObject || replaced.dataObject == record.dataObject) return;
  if (holdingLevel >= StackLevel) VariableStorageRelease(replaced);
  else DeferredReleases.push_back({holdingLevel, replaced.dataObject, replaced.isResource,
                                   replaced.isAt || replaced.mainType != MainTypeUdt ? nullptr : replaced.udt});
}

static void FillVariant(DataObject *object, const DynString &text, const ExtendedValue &number) {
  QvVariant value;
  VariantInit(&value);
  if (DynStrLen(text)) {
    value.vt = 8;  // VT_BSTR
    value.u.bstrVal = TextCopy(DynStrView(text));
  } else {
    value.vt = 5;  // VT_R8
    value.u.r8 = ToDouble(number);
  }
  ElementFillVariant(object, value);
  VariantClear(&value);
}

static void LinkByReference(VariableRecord &record) {
  record.dataObject->link = record.byRefDataObject;
  record.dataObject->refIndex = record.byRefIndex;
}

void VariableAddCore(VariableRecord &record, const DynString &initialString, const ExtendedValue &initialNumber,
                     int32_t level, uint8_t isStatic) {
  const int32_t s1 = record.sizes[0], s2 = record.sizes[1], s3 = record.sizes[2];
  switch (record.mainType) {
    case MainTypeNumber:
      record.dataObject = !record.isAt && s1 == 0
                              ? ScalarStorageCreate(record.typeCode)
                              : DataObjectCreate(record.isAt, record.atAddress, record.typeCode, 0, s1, s2, s3, 0);
      if (!record.dataObject) return;
      if (record.byRefDataObject) LinkByReference(record);
      else if (!record.isAt && initialNumber != 0) ElementFillNumber(record.dataObject, initialNumber);
      break;
    case MainTypeString:
    case MainTypeGuid:
      record.dataObject =
          !record.isAt && s1 == 0 && record.fixedSize == 0 && record.typeCode == TypeCodeString
              ? ScalarStorageCreate(record.typeCode)
              : DataObjectCreate(record.isAt, record.atAddress, record.typeCode, record.fixedSize, s1, s2, s3, 0);
      if (!record.dataObject) return;
      if (record.byRefDataObject) LinkByReference(record);
      else if (!record.isAt && DynStrLen(initialString))
        ElementFillString(record.dataObject, DynStrView(initialString));
      break;
    case MainTypeUdt:
      record.dataObject = DataObjectCreate(record.isAt, record.atAddress, record.typeCode,
                                           record.udt ? record.udt->sizeInBytes : 0, s1, s2, s3, 0);
      break;
    case MainTypeObject:
      record.dataObject = DataObjectCreate(record.isAt, record.atAddress, record.typeCode, 0, s1, s2, s3, 0);
      break;
    case MainTypeVariant:
      record.dataObject = DataObjectCreate(record.isAt, record.atAddress, record.typeCode, 0, s1, s2, s3, 0);
      if (record.dataObject && !record.isAt) FillVariant(record.dataObject, initialString, initialNumber);
      break;
    default: break;
  }
  if (AbortFlag && !record.dataObject && record.mainType) return;
  StackFrame *frame = FrameOf(level);
  if (!frame) return;
  FunctionRecord *function = frame->functionRecord;
  if (isStatic && function) {
    function->hasStatics = 1;
    if (!function->staticsDictionary) function->staticsDictionary = HashCreate(11, 0);
    StoreRecord(function->staticsDictionary, record, 0, level, false);
    return;
  }
  StoreRecord(frame->variableDictionary, record, record.nameHash, level);
}

void VariableAddLocal(VariableRecord &record, const DynString &initialString, const ExtendedValue &initialNumber,
                      const QvVariant &initialVariant, int32_t level) {
  if (level == 0) level = StackLevel;
  const int32_t s1 = record.sizes[0], s2 = record.sizes[1], s3 = record.sizes[2];
  StackFrame *current = FrameOf(StackLevel);
  const bool binding = level > 1 && current && current->bindingArguments;
  switch (record.mainType) {
    case MainTypeNumber:
      record.dataObject =
          s1 == 0 ? ScalarStorageCreate(record.typeCode) : DataObjectCreate(0, 0, record.typeCode, 0, s1, s2, s3, 0);
      if (!record.dataObject) return;
      if (record.byRefDataObject) LinkByReference(record);
      else ElementFillNumber(record.dataObject, initialNumber);
      break;
    case MainTypeString:
    case MainTypeGuid:  // a Guid parameter is a fixed 16-byte string
      record.dataObject = s1 == 0 && record.fixedSize == 0 && record.typeCode == TypeCodeString
                              ? ScalarStorageCreate(record.typeCode)
                              : DataObjectCreate(0, 0, record.typeCode, record.fixedSize, s1, s2, s3, 0);
      if (!record.dataObject) return;
      if (record.byRefDataObject) LinkByReference(record);
      else ElementFillString(record.dataObject, DynStrView(initialString));
      break;
    case MainTypeUdt:
      if (!binding)
        record.dataObject =
            DataObjectCreate(0, 0, record.typeCode, record.udt ? record.udt->sizeInBytes : 0, s1, s2, s3, 0);
      break;
    case MainTypeVariant:
      if (!(binding && record.link)) {
        record.dataObject = DataObjectCreate(0, 0, record.typeCode, 0, s1, s2, s3, 0);
        ElementFillVariant(record.dataObject, initialVariant);
      }
      break;
    case MainTypeObject:
      record.dataObject = DataObjectCreate(0, 0, record.typeCode, 0, s1, s2, s3, 0);
      break;
    default: break;
  }
  StackFrame *frame = FrameOf(level);
  if (frame) StoreRecord(frame->variableDictionary, record, 0, level);
}

int32_t StackFrameGetInfo(int32_t what, int32_t level) {
  StackFrame *frame = FrameOf(level);
  if (what != 1 || !frame) return 0;
  return frame->bindingArguments;
}

void DataModelStartUp() {
  DeferredReleases.clear();
  ModuleUdtQueue.clear();
  DeclarationStateReset();
  EquateTableRegister();
}

BlockLevels BlockLevelsNow() { return {ForLevel, WhileLevel, DoLevel, SelectLevel}; }

void BlockLevelsDrop(const BlockLevels &kept) {
  if (ForLevel > kept.forLevel) ForLevel = kept.forLevel;
  if (WhileLevel > kept.whileLevel) WhileLevel = kept.whileLevel;
  if (DoLevel > kept.doLevel) DoLevel = kept.doLevel;
  if (SelectLevel > kept.selectLevel) SelectLevel = kept.selectLevel;
}

void StackLevelRelease(int32_t level) {
  StackFrame *frame = FrameOf(level);
  if (!frame) return;
  BlockLevelsDrop(frame->blocksAtEntry);
  // The rows of its With blocks would name its released records.
  WithRowsRelease(level);
  FrameSlotsClear(level);
  if (HashTable *table = frame->variableDictionary) {
    const int32_t count = HashCount(table);
    if (count > 0) {
      // A call's few locals are listed on the stack; more go to the heap.
      void *few[16];
      std::vector<void *> many;
      void **records = few;
      if (count > 16) {
        many.resize(static_cast<size_t>(count));
        records = many.data();
      }
      const int32_t listed = HashListValues(table, records);
      for (int32_t i = 0; i < listed && i < count; ++i) {
        const VariableRecord &record = *static_cast<VariableRecord *>(records[i]);
        if (!KeepCell(record)) VariableStorageRelease(record);
      }
    }
    // A destructor run above may have grown (moved) StackFrames.
    frame = FrameOf(level);
    HashEmpty(table);
    HashDestroy(frame->keptDictionary);
    frame->keptDictionary = table;
    frame->variableDictionary = nullptr;
  }
  VariableReleaseDeferred(level);
}

HashTable *StackLevelDictionary(int32_t level, int32_t bucketCount) {
  StackFrame *frame = FrameOf(level);
  if (!frame) return HashCreate(bucketCount, 0);
  HashTable *kept = frame->keptDictionary;
  frame->keptDictionary = nullptr;
  if (HashReuse(kept, bucketCount)) return kept;
  HashDestroy(kept);
  return HashCreate(bucketCount, 0);
}

void StackLevelsKeptRelease() {
  for (int32_t level = 1; StackFrames && level <= StackFramesUpper; ++level) {
    HashDestroy(StackFrames[level].keptDictionary);
    StackFrames[level].keptDictionary = nullptr;
  }
  for (CellShelf &shelf : KeptCells) {
    while (DataObject *cell = shelf.first) {
      shelf.first = cell->link;
      cell->link = nullptr;
      DataObjectFree(cell);
    }
    shelf.count = 0;
  }
}

void FunctionStaticsRelease() {
  if (!FunctionDictionary) return;
  const int32_t count = HashCount(FunctionDictionary);
  if (count <= 0) return;
  std::vector<void *> functions(static_cast<size_t>(count));
  const int32_t listed = HashListValues(FunctionDictionary, functions.data());
  for (int32_t i = 0; i < listed && i < count; ++i) {
    auto *function = static_cast<FunctionRecord *>(functions[i]);
    HashTable *table = function->staticsDictionary;
    if (!table) continue;
    const int32_t statics = HashCount(table);
    if (statics > 0) {
      std::vector<void *> records(static_cast<size_t>(statics));
      const int32_t found = HashListValues(table, records.data());
      for (int32_t j = 0; j < found && j < statics; ++j)
        VariableStorageRelease(*static_cast<VariableRecord *>(records[j]));
    }
    HashDestroy(table);
    function->staticsDictionary = nullptr;
  }
}
