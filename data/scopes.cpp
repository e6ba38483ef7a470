// The stack levels, the dictionary of user-defined types, and the creation of
// variables: a filled-in record gets its storage and is filed in the
// dictionary of its level or in the running function's statics.
#include "data/data.h"

#include "core/run_error.h"
#include "engine/tokens.h"
#include "flow/flow.h"
#include "procs/procs.h"

#include <stddef.h>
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
      DataObjectStampBump();
      shelf.first = cell->link;
      shelf.count -= 1;
      DataObjectScalarRenew(cell, typeCode);
      return cell;
    }
  }
  return DataObjectScalarCreate(typeCode);
}

// Puts a released scalar's storage on its shelf; false when it is of another
// kind (or the shelf is full) and goes the usual way.
static bool KeepCellObject(DataObject *object) {
  if (!object || object->elementSize < 1 || object->elementSize >= KeptCellSizes) return false;
  CellShelf &shelf = KeptCells[object->elementSize];
  if (shelf.count >= KeptCellsPerSize || !DataObjectScalarEmpty(object)) return false;
  DataObjectStampBump();
  object->link = shelf.first;
  shelf.first = object;
  shelf.count += 1;
  return true;
}

static bool KeepCell(const VariableRecord &record) {
  if (record.link || record.isResource || record.udt || record.classRecord) return false;
  if (record.mainType != MainTypeNumber && record.mainType != MainTypeString) return false;
  return KeepCellObject(record.dataObject);
}

// In line: a call looks up its level's frame several times on entry and exit.
[[gnu::always_inline]] static inline StackFrame *FrameOf(int32_t level) {
  // 1 <= level <= StackFramesUpper in one unsigned test.
  if (!StackFrames || static_cast<uint32_t>(level - 1) >= static_cast<uint32_t>(StackFramesUpper)) return nullptr;
  return &StackFrames[level];
}

std::string_view VariableKey(const VariableRecord &record) {
  if (record.nameTextIndex > 0 && TokenTextArray && record.nameTextIndex < TokenCacheSlots)
    return DynStrView(TokenSlotText(record.nameTextIndex));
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
  if (levelTable) {
    if (StackLevelRetakeFileLocal(record, holdingLevel)) return;
    table = StackLevelVariables(holdingLevel);
  }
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
  DataObjectStampBump();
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
  DataObjectStampBump();
  record.dataObject->link = record.byRefDataObject;
  record.dataObject->refIndex = record.byRefIndex;
}

// A scalar's storage: in a level in retake mode, what the last call of its
// function at that depth kept for the same name.
static DataObject *LocalScalarStorage(const VariableRecord &record, int32_t level, uint8_t isStatic) {
  DataObject *cell = isStatic || level <= 1 ? nullptr : StackLevelRetakeLocalStorage(level, record);
  return cell ? cell : ScalarStorageCreate(record.typeCode);
}

void VariableAddCore(VariableRecord &record, const DynString &initialString, const ExtendedValue &initialNumber,
                     int32_t level, uint8_t isStatic) {
  const int32_t s1 = record.sizes[0], s2 = record.sizes[1], s3 = record.sizes[2];
  switch (record.mainType) {
    case MainTypeNumber:
      record.dataObject = !record.isAt && s1 == 0
                              ? LocalScalarStorage(record, level, isStatic)
                              : DataObjectCreate(record.isAt, record.atAddress, record.typeCode, 0, s1, s2, s3, 0);
      if (!record.dataObject) return;
      if (record.byRefDataObject) LinkByReference(record);
      else if (!record.isAt && initialNumber != 0) ElementFillNumber(record.dataObject, initialNumber);
      break;
    case MainTypeString:
    case MainTypeGuid:
      record.dataObject =
          !record.isAt && s1 == 0 && record.fixedSize == 0 && record.typeCode == TypeCodeString
              ? LocalScalarStorage(record, level, isStatic)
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

// In line in the release of every call level.
[[gnu::always_inline]] static inline void BlockLevelsLower(const BlockLevels &kept) {
  if (ForLevel > kept.forLevel) ForLevel = kept.forLevel;
  if (WhileLevel > kept.whileLevel) WhileLevel = kept.whileLevel;
  if (DoLevel > kept.doLevel) DoLevel = kept.doLevel;
  if (SelectLevel > kept.selectLevel) SelectLevel = kept.selectLevel;
}

void BlockLevelsDrop(const BlockLevels &kept) { BlockLevelsLower(kept); }

// ---- Retained parameters and locals ----

namespace {
constexpr int32_t RetainedVariableLimit = 8;
// The most entries of retained levels made in one block.
constexpr int32_t RetainedBlockLimit = 64;
}  // namespace

struct RetainedParameter {
  VariableRecord *home;  // the record, in an emptied node of the retained dictionary
  DataObject *cell;      // its storage; null for a whole array by reference
  uint8_t *data;         // the cell's block, as it was when found plain
  int32_t slot;          // the record's number in its function's frame slots
  uint8_t typeCode;      // the cell's
  uint8_t taken;         // the cell was handed to the running call's binding or declaration (TakenPlain: see there)
  uint8_t bound;         // the running call filed its record into home
  uint8_t fresh;         // a parameter's home and cell are as its next binding makes them (RebindReady)
  // A local's home is the declaration template of this number with the cell
  // as its storage, and the cell is as the renewal leaves it but for its
  // value (TakenFiled): 0 when not known so.
  uint32_t declaredAs;
};

// An entry's type and its taken, bound and fresh marks, as one word (in
// that order from its low byte).
static_assert(offsetof(RetainedParameter, taken) == offsetof(RetainedParameter, typeCode) + 1 &&
                  offsetof(RetainedParameter, bound) == offsetof(RetainedParameter, typeCode) + 2 &&
                  offsetof(RetainedParameter, fresh) == offsetof(RetainedParameter, typeCode) + 3,
              "the marks follow the type");
[[gnu::always_inline]] inline uint32_t EntryState(const RetainedParameter &entry) {
  uint32_t state;
  memcpy(&state, reinterpret_cast<const uint8_t *>(&entry) + offsetof(RetainedParameter, typeCode), sizeof state);
  return state;
}
[[gnu::always_inline]] inline void EntryStateSet(RetainedParameter &entry, uint32_t state) {
  memcpy(reinterpret_cast<uint8_t *>(&entry) + offsetof(RetainedParameter, typeCode), &state, sizeof state);
}

// taken when StackLevelRetakeParameter handed the record and cell over as a
// new binding makes them: only the binding's own fields differ from that.
constexpr uint8_t TakenPlain = 2;

// taken when a record of a retained kind was filed whole over the cell
// handed out for it, renewed (a declaration's template, RetainedParameter::
// declaredAs, or a binding's or declaration's own record): like TakenPlain,
// only what a call can change in place is checked at the release.
constexpr uint8_t TakenFiled = 3;

// What a released level of one function kept at its depth (the function
// holds one per depth): its parameters first, in their order, then the scalar
// locals it had declared.
struct RetainedLevel {
  FunctionRecord *function;  // null: the entry is free
  HashTable *table;          // the level's dictionary, emptied: its nodes hold the records
  int32_t count;
  int32_t parameters;
  uint8_t boundOrder[RetainedVariableLimit];  // the running call's filings, in their order
  int32_t blockEntries;  // entries in the block this one begins (it is freed with it), 0 inside a block
  // The bucket count the table was last made ready for (HashReuse) by a
  // retake; 0 when it has not been since it was kept. A call in retake mode
  // leaves the table as it found it (filing into it ends the entry), so a
  // later retake asking the same count finds it ready.
  int32_t tableReadyFor;
  // The entries this one has room for, the same for every entry of its block:
  // a deep recursion touches each depth's entry, so an entry is no larger
  // than its function's levels need.
  int32_t width;
  RetainedParameter entries[];
};

namespace {

// The functions that hold retained levels, for the end of the session.
std::vector<FunctionRecord *> RetainingFunctions;

constexpr uint32_t RetainedStride(int32_t width) {
  return static_cast<uint32_t>(sizeof(RetainedLevel) + static_cast<uint32_t>(width) * sizeof(RetainedParameter));
}

// The function's entry for a level at this depth, made (free) when it has
// none; null without memory or when the entry has no room for need records.
RetainedLevel *RetainedEntry(FunctionRecord &function, int32_t level, int32_t need) {
  if (level >= function.retainedCapacity) {
    int32_t capacity = function.retainedCapacity ? function.retainedCapacity : 4;
    while (capacity <= level) capacity *= 2;
    if (!function.retainedLevels) {
      ReserveMore(RetainingFunctions, 1);
      RetainingFunctions.push_back(&function);
    }
    const uint32_t bytes = static_cast<uint32_t>(capacity) * sizeof(RetainedLevel *);
    void *grown = function.retainedLevels ? EngineHeapRealloc(function.retainedLevels, bytes) : EngineHeapAlloc(bytes);
    if (!grown) return nullptr;
    function.retainedLevels = static_cast<RetainedLevel **>(grown);
    memset(function.retainedLevels + function.retainedCapacity, 0,
           static_cast<size_t>(capacity - function.retainedCapacity) * sizeof(RetainedLevel *));
    function.retainedCapacity = capacity;
  }
  RetainedLevel **levels = function.retainedLevels;
  if (RetainedLevel *made = levels[level]) return made->width >= need ? made : nullptr;
  // The entries of the free depths from here on are made in one block, of
  // more entries the deeper the function has gone (its capacity doubles with
  // its depth): a recursion reaching a new depth at every call makes a block
  // only now and then.
  int32_t want = function.retainedCapacity / 8;
  if (want > RetainedBlockLimit) want = RetainedBlockLimit;
  int32_t n = 1;
  while (n < want && level + n < function.retainedCapacity && !levels[level + n]) ++n;
  // Their width: what the function's first completed call showed of its
  // levels, or this level's count when that is more.
  int32_t width = function.localsEstimate;
  if (width < need) width = need;
  if (width > RetainedVariableLimit) width = RetainedVariableLimit;
  const uint32_t stride = RetainedStride(width);
  // The engine heap's blocks come zero-filled: free entries.
  auto *block = static_cast<uint8_t *>(EngineHeapAlloc(static_cast<uint32_t>(n) * stride));
  if (!block) return nullptr;
  for (int32_t i = 0; i < n; ++i) {
    auto *entry = reinterpret_cast<RetainedLevel *>(block + static_cast<uint32_t>(i) * stride);
    entry->width = width;
    levels[level + i] = entry;
  }
  levels[level]->blockEntries = n;
  return levels[level];
}

// A record that the next call of its function can file into as it is, the
// storage aside: a scalar number or dynamic String, or a whole array by
// reference (which owns nothing).
bool RetainableRecord(const VariableRecord &r) {
  if (r.isAt || r.udt || r.classRecord || r.isResource || r.isConst || r.hasFixedSize || r.fixedSize) return false;
  if (r.link) return r.isArray && !r.dataObject;
  if (r.isArray) return false;
  if (r.mainType == MainTypeNumber) return r.typeCode >= TypeCodeByte && r.typeCode <= TypeCodeExtended;
  return r.mainType == MainTypeString && r.typeCode == TypeCodeString;
}

// The cell is still the one element in the block it had when it was found plain.
bool CellUnchanged(const RetainedParameter &entry) {
  const DataObject *c = entry.cell;
  return c->dataPtr == entry.data && !c->isAt && !c->fixedSize && c->count == 1 && c->dimCount == 1 &&
         c->dimSizes[0] == 0 && c->typeCode == entry.typeCode &&
         static_cast<uint32_t>(c->elementSize) == TypeCodeSize(entry.typeCode);
}

// Whether a kept number parameter's record and cell are exactly what its
// next binding makes of them before the value goes in (the record emptied and
// filled from the parameter, the cell renewed): that binding then writes only
// the value and, by reference, the link. Every field is compared but the
// name, which nothing writes into a filed record; padding is compared too,
// so a record copied in from elsewhere is simply not taken as fresh.
// The fields compared one by one and the runs compared as zero cover the
// whole record, but the name and the padding behind it.
static_assert(offsetof(VariableRecord, name) == sizeof(VariableRecord *) &&
              offsetof(VariableRecord, mainType) == offsetof(VariableRecord, nameHash) + 4 &&
              offsetof(VariableRecord, hasFixedSize) == offsetof(VariableRecord, isConst) + 1 &&
              offsetof(VariableRecord, hasFixedSize) % 4 == 0 &&
              offsetof(VariableRecord, byRefIndex) == offsetof(VariableRecord, byRefDataObject) + 4 &&
              offsetof(VariableRecord, dims) == offsetof(VariableRecord, byRefIndex) + 4 &&
              offsetof(VariableRecord, dataObject) % 4 == 0 && sizeof(VariableRecord) % 4 == 0,
              "RebindReady compares the record by these runs");
bool RebindReady(const RetainedParameter &entry, const ParameterDescriptor &p) {
  if (!p.numericFlag || p.arrayFlag || p.subtype < TypeCodeByte || p.subtype > TypeCodeExtended ||
      entry.typeCode != p.subtype)
    return false;
  const DataObject *c = entry.cell;
  const bool byValue = p.passing == PassingByValue;
  if (!c || c->dataPtr != entry.data || c->elementData != entry.data || c->typeCode != p.subtype || c->fixedSize ||
      c->elementSize != static_cast<int32_t>(TypeCodeSize(p.subtype)) || c->count != 1 || c->dimCount != 1 ||
      c->isAt || c->lastIndex || (byValue && (c->link || c->refIndex)))
    return false;
  for (int k = 0; k < 4; ++k)
    if (c->lowerBounds[k] != 1 || c->dimSizes[k] != 0) return false;
  const VariableRecord &r = *entry.home;
  if (r.link || r.nameTextIndex != p.nameIndex || r.nameHash != p.nameHash || r.mainType != p.mainType ||
      r.typeCode != p.subtype || r.isArray || r.isConst || r.dataObject != c ||
      (byValue && (r.byRefDataObject || r.byRefIndex)))
    return false;
  // The rest of the record is zero in a new binding, whatever fields it has.
  const auto *bytes = reinterpret_cast<const uint8_t *>(&r);
  uint32_t any = 0;
  const auto zeroRun = [&](size_t from, size_t to) {
    for (size_t at = from; at + 4 <= to; at += 4) {
      uint32_t word;
      memcpy(&word, bytes + at, 4);
      any |= word;
    }
  };
  zeroRun(offsetof(VariableRecord, hasFixedSize), offsetof(VariableRecord, byRefDataObject));
  zeroRun(offsetof(VariableRecord, dims), offsetof(VariableRecord, dataObject));
  zeroRun(offsetof(VariableRecord, dataObject) + sizeof r.dataObject, sizeof r);
  return any == 0;
}

// The release check of a parameter handed over plain (TakenPlain): whether
// its record and cell may stay retained, and are then fresh (RebindReady);
// also of a record filed whole (TakenFiled), which a call changes no more
// than such a parameter, Strings included.
// In retake mode a record is only ever written field by field (a filing of a
// whole record leaves retake mode first), and of the fields of a scalar
// number and its storage only these are ever written so into a filed one:
// the dimension fields (ReDim, Unique, the listing keywords and a module's
// ReDim set them on the variable they are given), the storage's block and
// shape (ReDim, Ref) and the index the subscripted string forms leave in it;
// the rest, the record's storage pointer too, is written only when a record
// is made or filed whole. So only one line of the record is read here.
[[gnu::always_inline]] inline bool PlainUnchanged(const RetainedParameter &entry) {
  const VariableRecord &r = *entry.home;
  const DataObject *c = entry.cell;
  return !r.dims && !r.dimensioned && !r.sizes[0] && !r.sizes[1] && !r.sizes[2] &&
         c->dataPtr == entry.data && c->count == 1 && c->dimCount == 1 && c->dimSizes[0] == 0 && !c->lastIndex;
}

// Whether two records hold the same in every field (padding aside).
bool SameRecord(const VariableRecord &a, const VariableRecord &b) {
  return a.link == b.link && memcmp(a.name, b.name, sizeof a.name) == 0 && a.nameTextIndex == b.nameTextIndex &&
         a.nameHash == b.nameHash && a.mainType == b.mainType && a.typeCode == b.typeCode && a.isArray == b.isArray &&
         a.isConst == b.isConst && a.hasFixedSize == b.hasFixedSize && a.fixedSize == b.fixedSize &&
         a.readOptions == b.readOptions && a.isResource == b.isResource && a.isStaticElement == b.isStaticElement &&
         a.byRefDataObject == b.byRefDataObject && a.byRefIndex == b.byRefIndex && a.dims == b.dims &&
         a.dimensioned == b.dimensioned && a.sizes[0] == b.sizes[0] && a.sizes[1] == b.sizes[1] &&
         a.sizes[2] == b.sizes[2] && a.isAt == b.isAt && a.atAddress == b.atAddress && a.dataObject == b.dataObject &&
         a.elementIndex == b.elementIndex && a.udt == b.udt && a.elementSize == b.elementSize &&
         a.bytePosition == b.bytePosition && a.totalBytes == b.totalBytes && a.classRecord == b.classRecord &&
         a.isConstructed == b.isConstructed && a.skipCreate == b.skipCreate;
}

// The sanitizer build's full comparison behind PlainUnchanged: an entry it
// lets stay retained must be one the checks of an entry filed whole accept
// (PendingEntryKept), and a parameter it marks fresh one that RebindReady
// finds exactly as its next binding makes it.
[[gnu::noinline, gnu::cold]] void PlainUnchangedCheck(const RetainedLevel &kept, const RetainedParameter &entry,
                                                      int32_t index) {
  if (!entry.cell || entry.home->dataObject != entry.cell)
    FastPathCheckFailed("PlainUnchanged", "the record's storage is not its kept cell");
  if (!RetainableRecord(*entry.home)) FastPathCheckFailed("PlainUnchanged", "the record is no longer retainable");
  if (!CellUnchanged(entry)) FastPathCheckFailed("PlainUnchanged", "the kept cell's block or shape changed");
  if (entry.taken == TakenPlain &&
      (index >= kept.parameters || !RebindReady(entry, kept.function->parameters[index])))
    FastPathCheckFailed("PlainUnchanged", "a parameter taken as fresh is not as its next binding makes it");
}

// The same behind the template shortcut of the retaken declarations: the
// record not copied again is the copy the template would make.
[[gnu::noinline, gnu::cold]] void DeclaredAsCheck(const RetainedParameter &entry, const VariableRecord &from) {
  VariableRecord made = from;
  made.dataObject = entry.cell;
  if (!SameRecord(*entry.home, made))
    FastPathCheckFailed("declaration template", "the retained record differs from its template's copy");
  if (!entry.cell || !CellUnchanged(entry))
    FastPathCheckFailed("declaration template", "the kept cell's block or shape changed");
}

// A retained String cell gives up its text at once, as a released one does.
void EmptyCell(const RetainedParameter &entry) {
  if (!entry.cell || entry.typeCode != TypeCodeString) return;
  DynString text;
  memcpy(&text, entry.data, sizeof text);
  DynStrFree(text);
  memset(entry.data, 0, sizeof text);
}

void ReleaseCell(DataObject *cell) {
  if (cell && !KeepCellObject(cell)) DataObjectFree(cell);
}

// Releases the storage an entry kept and the running call neither filed nor
// was handed; the entry is free afterwards, its table the caller's.
void RetainedFree(RetainedLevel &kept) {
  for (int32_t i = 0; i < kept.count; ++i)
    if (!kept.entries[i].taken && !kept.entries[i].bound) ReleaseCell(kept.entries[i].cell);
  kept.function = nullptr;
  kept.table = nullptr;
  kept.count = 0;
  kept.tableReadyFor = 0;
}

void RetakeEnd(StackFrame &frame) {
  frame.retaking = nullptr;
  frame.pendingCount = 0;
  frame.retakeMode = 0;
}

// A level in retake mode files by name from now on: what it filed goes into
// the dictionary in the order it was filed.
void LevelFillFromRetained(StackFrame &frame) {
  RetainedLevel &kept = *frame.retaking;
  for (int32_t k = 0; k < frame.pendingCount; ++k) {
    VariableRecord *home = kept.entries[kept.boundOrder[k]].home;
    (void)HashRefileEmptied(frame.variableDictionary, home, home->nameHash);
  }
  RetainedFree(kept);
  RetakeEnd(frame);
}

// The release of a level in retake mode: what it filed stays retained while
// it is of the kinds retained; else it is released as any level is. True when
// the level's dictionary stays with the retained entry.
// An entry kept at the release: its slot emptied, a text given up, its
// marks cleared for the next call (ReleasePendingByName marks it bound again
// when a later entry cannot stay).
[[gnu::always_inline]] inline void KeptEntryDone(RetainedParameter &entry, VariableRecord **slots) {
  if (entry.typeCode == TypeCodeString) EmptyCell(entry);
  slots[entry.slot] = nullptr;
  entry.taken = entry.bound = 0;
}

// An entry of another kind than the common one at the release: whether it
// may stay retained (and then done, when bound).
[[gnu::noinline]] bool PendingEntryKept(RetainedLevel &kept, int32_t i, VariableRecord **slots) {
  RetainedParameter &entry = kept.entries[i];
  if (entry.taken && !entry.bound) return false;
  if (i < kept.parameters && !entry.bound) return false;
  if (!entry.bound) return true;
  // Filed whole: its next binding renews it. (A number parameter is never
  // filed so in retake mode: it is handed over plain or by name.)
  entry.fresh = 0;
  if (entry.home->dataObject != entry.cell || !RetainableRecord(*entry.home) || (entry.cell && !CellUnchanged(entry)))
    return false;
  KeptEntryDone(entry, slots);
  return true;
}

// What a level in retake mode filed, released as any level's records are
// when they cannot stay retained.
[[gnu::noinline]] void ReleasePendingByName(StackFrame &frame) {
  RetainedLevel &kept = *frame.retaking;
  // The entries done on the walk had their marks cleared.
  for (int32_t k = 0; k < frame.pendingCount; ++k) kept.entries[kept.boundOrder[k]].bound = 1;
  for (int32_t k = 0; k < frame.pendingCount; ++k) {
    const VariableRecord &home = *kept.entries[kept.boundOrder[k]].home;
    if (!KeepCell(home)) VariableStorageRelease(home);
  }
  RetainedFree(kept);
  RetakeEnd(frame);
}

// The release of a level in retake mode: what it filed stays retained while
// it is of the kinds retained; else it is released as any level is. True when
// the level's dictionary stays with the retained entry.
[[gnu::always_inline]] inline bool ReleasePending(StackFrame &frame) {
  RetainedLevel &kept = *frame.retaking;
  VariableRecord **slots = frame.slotRecords;
  if (AbortFlag) [[unlikely]] {
    ReleasePendingByName(frame);
    return false;
  }
  // The slots the level filed are exactly those of the entries it bound (a
  // filing by name leaves retake mode first): emptied on the way, as
  // FrameSlotsClear would empty them.
  RetainedParameter *const first = kept.entries;
  RetainedParameter *const end = first + kept.count;
  for (RetainedParameter *entry = first; entry != end; ++entry) {
    const uint8_t taken = entry->taken;
    if (taken >= TakenPlain && entry->bound) [[likely]] {
      if (!PlainUnchanged(*entry)) [[unlikely]] {
        ReleasePendingByName(frame);
        return false;
      }
      if constexpr (FastPathChecks) PlainUnchangedCheck(kept, *entry, static_cast<int32_t>(entry - first));
      entry->fresh = taken == TakenPlain;
      KeptEntryDone(*entry, slots);
    } else if (!PendingEntryKept(kept, static_cast<int32_t>(entry - first), slots)) {
      ReleasePendingByName(frame);
      return false;
    }
  }
  frame.slotsUsed = 0;
  frame.slotsOwner = nullptr;
  frame.variableDictionary = nullptr;
  RetakeEnd(frame);
  return true;
}

// The number of a record's name in owner's numbering, or -1 (as the filing
// finds it: by its declaring token when that remembers it).
int32_t RecordSlot(FunctionRecord *owner, const VariableRecord &record) {
  const int32_t at = record.nameTextIndex;
  if (at > 0 && at < TokenCacheSlots && TokenSlotText(at)) {
    const TokenRecord &declaring = TokenSlotPeek(at);
    if (declaring.SlotFunction == owner) return declaring.SlotNumber >= 0 ? declaring.SlotNumber : -2 - declaring.SlotNumber;
  }
  return FrameSlotNumber(owner, VariableKey(record), 0);
}

bool FoundEntry(RetainedParameter &entry, VariableRecord *home, int32_t slot) {
  if (!home || !RetainableRecord(*home)) return false;
  DataObject *cell = home->dataObject;
  if (cell && !DataObjectScalarPlain(cell)) return false;
  entry = {home, cell, cell ? cell->dataPtr : nullptr, slot, cell ? cell->typeCode : uint8_t{0}, 0, 0, 0, 0};
  return true;
}

// A level that holds its function's parameters and a few scalar locals, each
// retainable, keeps them for the next call of that function at its depth;
// false when it does not qualify (nothing is changed then).
bool RetainLevel(StackFrame &frame) {
  FunctionRecord *function = frame.functionRecord;
  HashTable *table = frame.variableDictionary;
  if (AbortFlag || !function || !table || function != frame.slotsOwner || !frame.slotRecords) return false;
  const int32_t parameters = function->parameterCount;
  const int32_t count = HashCount(table);
  if (count == 0 || count > RetainedVariableLimit || parameters > count) return false;
  RetainedParameter found[RetainedVariableLimit];
  for (int32_t i = 0; i < parameters; ++i) {
    const ParameterDescriptor &parameter = function->parameters[i];
    if (parameter.nameIndex <= 0 || parameter.nameIndex >= TokenCacheSlots) return false;
    const TokenRecord &declaring = TokenSlotPeek(parameter.nameIndex);
    if (declaring.SlotFunction != function || declaring.SlotNumber < 0 || declaring.SlotNumber >= frame.slotsUsed)
      return false;
    VariableRecord *home = frame.slotRecords[declaring.SlotNumber];
    if (!home || home->nameTextIndex != parameter.nameIndex || !FoundEntry(found[i], home, declaring.SlotNumber))
      return false;
  }
  // The locals: every other record the slots hold (each filed record has a slot
  // when the counts agree).
  int32_t n = parameters;
  for (int32_t slot = 0; slot < frame.slotsUsed; ++slot) {
    VariableRecord *home = frame.slotRecords[slot];
    if (!home) continue;
    bool parameter = false;
    for (int32_t i = 0; i < parameters && !parameter; ++i) parameter = found[i].home == home;
    if (parameter) continue;
    if (n >= count || !FoundEntry(found[n], home, slot)) return false;
    ++n;
  }
  if (n != count) return false;
  RetainedLevel *kept = RetainedEntry(*function, static_cast<int32_t>(&frame - StackFrames), count);
  if (!kept) return false;
  if (kept->function) {
    HashTable *old = kept->table;
    RetainedFree(*kept);
    HashDestroy(old);
  }
  for (int32_t i = 0; i < count; ++i) {
    kept->entries[i] = found[i];
    EmptyCell(found[i]);
    if (i < parameters) kept->entries[i].fresh = RebindReady(found[i], function->parameters[i]);
  }
  kept->function = function;
  kept->table = table;
  kept->tableReadyFor = 0;
  kept->count = count;
  kept->parameters = parameters;
  HashEmpty(table);
  frame.variableDictionary = nullptr;
  return true;
}

// The level's emptied dictionary kept for the next call at its depth.
void KeepEmptiedDictionary(StackFrame &frame) {
  HashTable *table = frame.variableDictionary;
  HashEmpty(table);
  HashDestroy(frame.keptDictionary);
  frame.keptDictionary = table;
  frame.variableDictionary = nullptr;
}

// Files record into entry's home and its slot, as the running call's next filing.
void FileRetained(StackFrame &frame, RetainedParameter &entry, int32_t index, const VariableRecord &record) {
  *entry.home = record;
  entry.bound = 1;
  entry.declaredAs = 0;
  // Over the cell TakeCell handed out (renewed, its value filled in since).
  if (entry.taken == 1 && record.dataObject == entry.cell && RetainableRecord(record)) entry.taken = TakenFiled;
  frame.slotRecords[entry.slot] = entry.home;
  if (entry.slot >= frame.slotsUsed) frame.slotsUsed = entry.slot + 1;
  frame.retaking->boundOrder[frame.pendingCount++] = static_cast<uint8_t>(index);
}

// The storage of entry, emptied as ScalarStorageCreate makes it; null (the
// level then files by name) when it has none of that type or was used.
DataObject *TakeCell(StackFrame &frame, RetainedParameter *entry, uint8_t typeCode) {
  DataObject *cell = entry ? entry->cell : nullptr;
  if (!cell || entry->taken || entry->bound || entry->typeCode != typeCode) {
    LevelFillFromRetained(frame);
    return nullptr;
  }
  entry->taken = 1;
  DataObjectScalarRenew(cell, typeCode);
  return cell;
}

// The local entry of a record's slot in the level's retained entry, or null.
RetainedParameter *LocalEntry(StackFrame &frame, const VariableRecord &record) {
  RetainedLevel &kept = *frame.retaking;
  const int32_t slot = RecordSlot(frame.slotsOwner, record);
  for (int32_t i = kept.parameters; slot >= 0 && i < kept.count; ++i)
    if (kept.entries[i].slot == slot) return &kept.entries[i];
  return nullptr;
}

}  // namespace

HashTable *StackLevelVariables(int32_t level) {
  StackFrame *frame = FrameOf(level);
  if (!frame) return nullptr;
  if (frame->retakeMode) [[unlikely]] LevelFillFromRetained(*frame);
  return frame->variableDictionary;
}

VariableRecord *StackLevelFind(int32_t level, std::string_view name, uint32_t hash) {
  StackFrame *frame = FrameOf(level);
  if (!frame) return nullptr;
  if (!frame->retakeMode) {
    HashTable *table = frame->variableDictionary;
    return table ? static_cast<VariableRecord *>(HashFind(table, name, hash)) : nullptr;
  }
  // The records filed so far are exactly those in the slots of their numbers.
  const int32_t number = FrameSlotNumber(frame->slotsOwner, name, hash);
  return number >= 0 && number < frame->slotsUsed ? frame->slotRecords[number] : nullptr;
}

int32_t StackLevelHeldCount(int32_t level) {
  StackFrame *frame = FrameOf(level);
  if (!frame) return 0;
  return frame->retakeMode ? frame->pendingCount : HashCount(frame->variableDictionary);
}

// In line in both kinds of call (see StackLevelRetakeParameter).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] HashTable *StackLevelRetake(int32_t level, FunctionRecord *function, int32_t bucketCount) {
  // The level its call has just made: its frame is there.
  StackFrame *frame = StackFrames + level;
  RetainedLevel *kept = function && level < function->retainedCapacity ? function->retainedLevels[level] : nullptr;
  if (!kept || kept->function != function) {
    RetakeEnd(*frame);
    return nullptr;
  }
  HashTable *table = kept->table;
  if (kept->tableReadyFor != bucketCount) [[unlikely]] {
    if (!HashReuse(table, bucketCount)) {
      RetakeEnd(*frame);
      RetainedFree(*kept);
      HashDestroy(table);
      return nullptr;
    }
    kept->tableReadyFor = bucketCount;
  }
  frame->retaking = kept;
  frame->pendingCount = 0;
  frame->retakeMode = 1;
  return table;
}
#pragma GCC diagnostic pop

DataObject *StackLevelRetakeStorage(int32_t index, uint8_t typeCode) {
  StackFrame *frame = FrameOf(StackLevel);
  if (!frame || !frame->retakeMode) return nullptr;
  RetainedLevel &kept = *frame->retaking;
  return TakeCell(*frame, index < kept.parameters ? &kept.entries[index] : nullptr, typeCode);
}

// Run once per number parameter of a call: the link-time optimiser takes it
// into its two callers, the number bindings (a build without it keeps the
// call, hence the warning that it might not be inlined is silenced).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] VariableRecord *StackLevelRetakeParameter(int32_t index, uint8_t typeCode, bool &fresh) {
  // The level being bound was made by its call, above level 1: its frame is
  // there (StackFrames only grows).
  StackFrame *frame = StackFrames + StackLevel;
  if (!frame->retakeMode) return nullptr;
  RetainedLevel &kept = *frame->retaking;
  if (index >= kept.parameters) return nullptr;
  RetainedParameter &entry = kept.entries[index];
  // What StackLevelRetakeStorage and StackLevelRetakeFile would accept, both
  // at once: else nothing is changed and the binding goes their way. The
  // type and the three marks are read as one word: neither taken nor bound.
  // The entry's fields are read once: the stores below may alias them.
  const uint32_t state = EntryState(entry);
  DataObject *const cell = entry.cell;
  const int32_t slot = entry.slot;
  if (!cell || (state & 0x00FFFFFFu) != typeCode || slot >= frame->slotCapacity) return nullptr;
  VariableRecord *const home = entry.home;
  const bool wasFresh = state >> 24;
  fresh = wasFresh;
  if (!wasFresh) {
    DataObjectScalarRenew(cell, typeCode);
    memset(static_cast<void *>(home), 0, sizeof *home);
    home->dataObject = cell;
  }
  // Taken plain and bound (FileRetained's steps, the record being in its
  // home already), no longer fresh.
  EntryStateSet(entry, typeCode | uint32_t{TakenPlain} << 8 | 1u << 16);
  frame->slotRecords[slot] = home;
  if (slot >= frame->slotsUsed) frame->slotsUsed = slot + 1;
  const int32_t pending = frame->pendingCount;
  frame->pendingCount = pending + 1;
  kept.boundOrder[pending] = static_cast<uint8_t>(index);
  return home;
}

#pragma GCC diagnostic pop

bool StackLevelRetakeFile(const VariableRecord &record, int32_t index) {
  StackFrame *frame = FrameOf(StackLevel);
  if (!frame || !frame->retakeMode) return false;
  RetainedLevel &kept = *frame->retaking;
  RetainedParameter *entry = index < kept.parameters ? &kept.entries[index] : nullptr;
  // The storage must be the cell handed out for it (none for an array by reference).
  if (!entry || entry->bound || record.dataObject != (entry->taken ? entry->cell : nullptr) ||
      (!entry->taken && entry->cell) || entry->slot >= frame->slotCapacity) {
    LevelFillFromRetained(*frame);
    return false;
  }
  FileRetained(*frame, *entry, index, record);
  return true;
}

DataObject *StackLevelRetakeLocalStorage(int32_t level, const VariableRecord &record) {
  StackFrame *frame = FrameOf(level);
  if (!frame || !frame->retakeMode) return nullptr;
  return TakeCell(*frame, LocalEntry(*frame, record), record.typeCode);
}

bool VariableIsPlainScalar(const VariableRecord &record) {
  if (record.isAt || record.byRefDataObject || record.sizes[0] != 0) return false;
  return record.mainType == MainTypeNumber ||
         (record.mainType == MainTypeString && record.fixedSize == 0 && record.typeCode == TypeCodeString);
}

// The value of a retained scalar's cell zeroed, by its type's size as a
// constant; a String's handle is null from its release already.
[[gnu::always_inline]] static inline void ZeroRetainedValue(uint8_t *data, uint8_t typeCode) {
  switch (typeCode) {
    case TypeCodeByte: memset(data, 0, 1); break;
    case TypeCodeInteger:
    case TypeCodeWord: memset(data, 0, 2); break;
    case TypeCodeDWord:
    case TypeCodeLong:
    case TypeCodeSingle: memset(data, 0, 4); break;
    case TypeCodeQuad:
    case TypeCodeDouble:
    case TypeCodeCurrency: memset(data, 0, 8); break;
    case TypeCodeExtended: memset(data, 0, 10); break;
    default: break;
  }
}

namespace {

// StackLevelRetakeDeclareScalars from record filed on, each as the full path
// files it unless its entry holds what its template made (a later one may be
// of that kind again): the count filed in all.
[[gnu::noinline]] int32_t RetakeDeclareFromTemplates(StackFrame &frame, const VariableRecord *records, int32_t count,
                                                     RetakeHint *hints, uint32_t firstTemplate, int32_t filed) {
  RetainedLevel &kept = *frame.retaking;
  FunctionRecord *owner = frame.slotsOwner;
  VariableRecord **slots = frame.slotRecords;
  const int32_t capacity = frame.slotCapacity;
  int32_t pending = frame.pendingCount, used = frame.slotsUsed;
  for (; filed < count; ++filed) {
    RetakeHint &hint = hints[filed];
    const uint32_t templateNumber = firstTemplate + static_cast<uint32_t>(filed);
    int32_t index = hint.entry;
    RetainedParameter *entry = static_cast<uint32_t>(index) < static_cast<uint32_t>(kept.count)
                                   ? &kept.entries[index] : nullptr;
    if (entry && entry->declaredAs == templateNumber && firstTemplate && !entry->taken && !entry->bound &&
        entry->slot < capacity) {
      if constexpr (FastPathChecks) DeclaredAsCheck(*entry, records[filed]);
      ZeroRetainedValue(entry->data, entry->typeCode);
    } else {
      const VariableRecord &record = records[filed];
      // LocalEntry's answer: slots are unique among the entries, so the one
      // found last time is the answer while it has the slot.
      if (hint.owner != owner) [[unlikely]] {
        const int32_t slot = RecordSlot(owner, record);
        if (slot < 0) break;
        hint = {owner, slot, -1};
      }
      const int32_t slot = hint.slot;
      index = hint.entry;
      if (static_cast<uint32_t>(index - kept.parameters) >= static_cast<uint32_t>(kept.count - kept.parameters) ||
          kept.entries[index].slot != slot) [[unlikely]] {
        for (index = kept.parameters; index < kept.count && kept.entries[index].slot != slot; ++index) {
        }
        if (index >= kept.count) break;
        hint.entry = index;
      }
      entry = &kept.entries[index];
      // What TakeCell and then StackLevelRetakeFileLocal require.
      if (!entry->cell || entry->taken || entry->bound || entry->typeCode != record.typeCode || slot >= capacity)
        break;
      DataObjectScalarRenew(entry->cell, record.typeCode);
      // FileRetained, the storage set in the home rather than in the caller's record.
      *entry->home = record;
      entry->home->dataObject = entry->cell;
      entry->declaredAs = firstTemplate && RetainableRecord(record) ? templateNumber : 0;
    }
    entry->taken = entry->declaredAs ? TakenFiled : 1;
    entry->bound = 1;
    const int32_t slot = entry->slot;
    slots[slot] = entry->home;
    if (slot >= used) used = slot + 1;
    kept.boundOrder[pending++] = static_cast<uint8_t>(index);
  }
  frame.pendingCount = pending;
  frame.slotsUsed = used;
  return filed;
}

}  // namespace

[[gnu::noinline]] int32_t StackLevelRetakeDeclareScalars(const VariableRecord *records, int32_t count, RetakeHint *hints,
                                       uint32_t firstTemplate) {
  StackFrame *frame = FrameOf(StackLevel);
  if (!frame || !frame->retakeMode) return 0;
  int32_t filed = 0;
  // The records that the entries of their slots hold as their templates made
  // them (filed from the same template by the last call that bound them, and
  // found unchanged at its release: the record is what the copy would make,
  // the cell what the renewal would make but for its value), one after
  // another: the value zeroed, the filing's steps. No other entry has the
  // template, so the one found is the entry of the record's slot.
  if (firstTemplate) {
    RetainedLevel &kept = *frame->retaking;
    RetainedParameter *const entries = kept.entries;
    const uint32_t held = static_cast<uint32_t>(kept.count);
    VariableRecord **const slots = frame->slotRecords;
    const int32_t capacity = frame->slotCapacity;
    // Kept here while filing: the stores of the order's bytes may alias
    // anything. The highest slot filed is taken into the count used at the end.
    uint8_t *const orderStart = kept.boundOrder + frame->pendingCount;
    uint8_t *order = orderStart;
    int32_t top = -1;
    // Walked by the hint and the template number together, the count filed
    // taken from the order at the end.
    const RetakeHint *hint = hints;
    const RetakeHint *const hintsEnd = hints + count;
    for (uint32_t templateNumber = firstTemplate; hint != hintsEnd; ++hint, ++templateNumber) {
      const uint32_t index = static_cast<uint32_t>(hint->entry);
      if (index >= held) break;
      RetainedParameter &entry = entries[index];
      const int32_t slot = entry.slot;
      if (entry.declaredAs != templateNumber || (EntryState(entry) & 0x00FFFF00u) || slot >= capacity) break;
      if constexpr (FastPathChecks) DeclaredAsCheck(entry, records[hint - hints]);
      if (entry.typeCode == TypeCodeLong) memset(entry.data, 0, 4);
      else ZeroRetainedValue(entry.data, entry.typeCode);
      // Taken as filed and bound: the two marks in one store.
      const uint16_t marks = TakenFiled | 1u << 8;
      memcpy(&entry.taken, &marks, sizeof marks);
      slots[slot] = entry.home;
      top = slot > top ? slot : top;
      *order++ = static_cast<uint8_t>(index);
    }
    filed = static_cast<int32_t>(order - orderStart);
    frame->pendingCount += filed;
    if (top >= frame->slotsUsed) frame->slotsUsed = top + 1;
  }
  return filed < count ? RetakeDeclareFromTemplates(*frame, records, count, hints, firstTemplate, filed) : filed;
}

bool StackLevelRetakeFileLocal(const VariableRecord &record, int32_t level) {
  StackFrame *frame = FrameOf(level);
  if (!frame || !frame->retakeMode) return false;
  RetainedParameter *entry = record.dataObject ? LocalEntry(*frame, record) : nullptr;
  if (!entry || !entry->taken || entry->bound || record.dataObject != entry->cell ||
      entry->slot >= frame->slotCapacity) {
    LevelFillFromRetained(*frame);
    return false;
  }
  FileRetained(*frame, *entry, static_cast<int32_t>(entry - frame->retaking->entries), record);
  return true;
}

namespace {

// The release of a level not in retake mode (or one whose retained records
// could not stay): kept for the next call when it qualifies, else each record
// released by name. Apart from the quick release of a kept level.
[[gnu::noinline]] void ReleaseLevelByName(StackFrame *frame, int32_t level, bool wasRetaking) {
  if (wasRetaking) {
    // A kept level has emptied its slots itself.
    KeepEmptiedDictionary(*frame);
    FrameSlotsClear(level);
    if (!DeferredReleases.empty()) VariableReleaseDeferred(level);
    return;
  }
  if (KeptLevelsEnabled && RetainLevel(*frame)) {
    FrameSlotsClear(level);
    if (!DeferredReleases.empty()) VariableReleaseDeferred(level);
    return;
  }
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
    KeepEmptiedDictionary(*frame);
  }
  VariableReleaseDeferred(level);
}

}  // namespace

// In line in both kinds of call (see StackLevelRetakeParameter).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] void StackLevelRelease(int32_t level) {
  StackFrame *frame = FrameOf(level);
  if (!frame) return;
  BlockLevelsLower(frame->blocksAtEntry);
  // The rows of its With blocks would name its released records (with no
  // block open there are none to look at).
  if (WithLevel >= 1) {
    WithRowsRelease(level);
    frame = FrameOf(level);
  }
  const bool retaking = frame->retakeMode;
  if (retaking && ReleasePending(*frame)) [[likely]] {
    if (!DeferredReleases.empty()) VariableReleaseDeferred(level);
    return;
  }
  ReleaseLevelByName(frame, level, retaking);
}
#pragma GCC diagnostic pop

HashTable *StackLevelDictionary(int32_t level, int32_t bucketCount) {
  StackFrame *frame = FrameOf(level);
  if (!frame) return HashCreate(bucketCount, 0);
  HashTable *kept = frame->keptDictionary;
  frame->keptDictionary = nullptr;
  if (HashReuse(kept, bucketCount)) return kept;
  HashDestroy(kept);
  return HashCreate(bucketCount, 0);
}

void RetainedLevelsRelease() {
  // A level still running in retake mode becomes one filed by name first.
  for (int32_t level = 2; StackFrames && level <= StackFramesUpper; ++level)
    if (StackFrames[level].retakeMode) LevelFillFromRetained(StackFrames[level]);
  for (FunctionRecord *function : RetainingFunctions) {
    for (int32_t level = 0; level < function->retainedCapacity; ++level) {
      RetainedLevel *kept = function->retainedLevels[level];
      if (!kept || !kept->function) continue;
      HashTable *table = kept->table;
      RetainedFree(*kept);
      HashDestroy(table);
    }
    // The blocks once every entry in them is done with; a block's entries
    // are those of the depths from its first one on.
    for (int32_t level = 0; level < function->retainedCapacity;) {
      RetainedLevel *kept = function->retainedLevels[level];
      if (!kept || !kept->blockEntries) {
        ++level;
        continue;
      }
      level += kept->blockEntries;
      EngineHeapFree(kept);
    }
    EngineHeapFree(function->retainedLevels);
    function->retainedLevels = nullptr;
    function->retainedCapacity = 0;
  }
  RetainingFunctions.clear();
  RetainingFunctions.shrink_to_fit();
}

void StackLevelsKeptRelease() {
  RetainedLevelsRelease();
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
