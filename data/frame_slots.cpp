// Frame slots: the numbering of the names filed in a script function's levels
// and the per-level arrays of records by those numbers. A call files its
// parameters and locals here as they are stored, so that the tokens of the
// body need no dictionary lookup when the next call reads them again.
#include "data/data.h"

#include "engine/tokens.h"
#include "procs/procs.h"

#include <string.h>

#include <vector>

namespace {

// A function with more names than this keeps the rest in its dictionary only.
constexpr int32_t SlotLimit = 4096;
constexpr int32_t SlotTableBuckets = 31;
constexpr int32_t SlotArrayMinimum = 8;

// The functions that have a numbering, for the end of the session.
std::vector<FunctionRecord *> NumberedFunctions;

StackFrame *FrameAt(int32_t level) {
  if (!StackFrames || level < 2 || level > StackFramesUpper) return nullptr;
  return &StackFrames[level];
}

// The number of key in function's numbering, given now when it has none;
// -1 when the numbering is full or out of memory.
int32_t NumberGive(FunctionRecord *function, std::string_view key) {
  int32_t number = FrameSlotNumber(function, key, 0);
  if (number >= 0) return number;
  if (function->slotCount >= SlotLimit) return -1;
  if (!function->slotTable) {
    ReserveMore(NumberedFunctions, 1);
    function->slotTable = HashCreate(SlotTableBuckets, 0);
    if (!function->slotTable) return -1;
    NumberedFunctions.push_back(function);
  }
  number = function->slotCount;
  uint8_t kind = HashEntryRecord;
  if (!HashSet(function->slotTable, &kind, key, &number, sizeof number, 0)) return -1;
  function->slotCount += 1;
  return number;
}

// Arrays of the least size for levels that have none yet, made many in one
// block (the blocks of the session listed for its end): a recursion that
// reaches a new depth at every call makes a block only now and then. A level
// whose array must grow past it takes one of its own.
std::vector<void *> SharedArrayBlocks;
VariableRecord **SharedArrayNext = nullptr;
int32_t SharedArraysLeft = 0;
constexpr int32_t SharedArraysFirst = 8;
constexpr int32_t SharedArraysLimit = 256;

VariableRecord **SharedArray() {
  if (SharedArraysLeft == 0) {
    // Each block holds twice the arrays of the one before, up to the limit.
    const size_t made = SharedArrayBlocks.size();
    const int32_t n = made >= 5 ? SharedArraysLimit : SharedArraysFirst << made;
    ReserveMore(SharedArrayBlocks, 1);
    void *block = EngineHeapAlloc(static_cast<uint32_t>(n * SlotArrayMinimum) * sizeof(VariableRecord *));
    if (!block) return nullptr;
    SharedArrayBlocks.push_back(block);
    SharedArrayNext = static_cast<VariableRecord **>(block);
    SharedArraysLeft = n;
  }
  VariableRecord **array = SharedArrayNext;
  SharedArrayNext += SlotArrayMinimum;
  SharedArraysLeft -= 1;
  return array;
}

bool ArrayReach(StackFrame &frame, int32_t count) {
  if (count <= frame.slotCapacity) return true;
  int32_t capacity = frame.slotsOwner->slotCount;
  if (capacity < count) capacity = count;
  if (capacity < SlotArrayMinimum) capacity = SlotArrayMinimum;
  // Names numbered while the level runs (executed text) must not make the
  // array grow by one each time.
  const int32_t doubled = frame.slotCapacity < SlotLimit / 2 ? 2 * frame.slotCapacity : SlotLimit;
  if (capacity < doubled) capacity = doubled;
  if (!frame.slotRecords && capacity == SlotArrayMinimum) {
    // Zero-filled as the engine heap's blocks come.
    if (VariableRecord **shared = SharedArray()) {
      frame.slotRecords = shared;
      frame.slotCapacity = SlotArrayMinimum;
      frame.slotsShared = 1;
      return true;
    }
  }
  const uint32_t bytes = static_cast<uint32_t>(capacity) * sizeof(VariableRecord *);
  void *grown = nullptr;
  if (frame.slotsShared) {
    grown = EngineHeapAlloc(bytes);
    if (grown) memcpy(grown, frame.slotRecords, static_cast<size_t>(frame.slotCapacity) * sizeof(VariableRecord *));
  } else {
    grown = frame.slotRecords ? EngineHeapRealloc(frame.slotRecords, bytes) : EngineHeapAlloc(bytes);
  }
  // Without room the record is simply not numbered: its tokens resolve by name.
  if (!grown) return false;
  frame.slotsShared = 0;
  frame.slotRecords = static_cast<VariableRecord **>(grown);
  memset(frame.slotRecords + frame.slotCapacity, 0,
         static_cast<size_t>(capacity - frame.slotCapacity) * sizeof(VariableRecord *));
  frame.slotCapacity = capacity;
  return true;
}

// The number of a stored record's key in owner's numbering, or -1. The
// declaring token remembers the number of its name, so that the next call
// files it without a lookup; its kept text is the key.
[[gnu::always_inline]] inline int32_t NumberOf(FunctionRecord *owner, const VariableRecord &stored) {
  TokenRecord *declaring = nullptr;
  const int32_t at = stored.nameTextIndex;
  if (at > 0 && at < TokenCacheSlots && TokenSlotText(at)) {
    declaring = &TokenArray[at];
    if (declaring->SlotFunction == owner)
      return declaring->SlotNumber >= 0 ? declaring->SlotNumber : -2 - declaring->SlotNumber;
  }
  const int32_t number = NumberGive(owner, VariableKey(stored));
  if (number >= 0 && declaring) {
    declaring->SlotFunction = owner;
    declaring->SlotNumber = number;
  }
  return number;
}

bool StaticsReach(FunctionRecord &function, int32_t count) {
  if (count <= function.staticSlotCapacity) return true;
  int32_t capacity = function.slotCount > count ? function.slotCount : count;
  if (capacity < SlotArrayMinimum) capacity = SlotArrayMinimum;
  const int32_t doubled = function.staticSlotCapacity < SlotLimit / 2 ? 2 * function.staticSlotCapacity : SlotLimit;
  if (capacity < doubled) capacity = doubled;
  const uint32_t bytes = static_cast<uint32_t>(capacity) * sizeof(VariableRecord *);
  void *grown = function.staticSlots ? EngineHeapRealloc(function.staticSlots, bytes) : EngineHeapAlloc(bytes);
  if (!grown) return false;
  function.staticSlots = static_cast<VariableRecord **>(grown);
  memset(function.staticSlots + function.staticSlotCapacity, 0,
         static_cast<size_t>(capacity - function.staticSlotCapacity) * sizeof(VariableRecord *));
  function.staticSlotCapacity = capacity;
  return true;
}

}  // namespace

int32_t FrameSlotNumber(FunctionRecord *function, std::string_view name, uint32_t hash) {
  if (!function || !function->slotTable) return -1;
  const auto *number = static_cast<const int32_t *>(HashFind(function->slotTable, name, hash));
  return number ? *number : -1;
}

void FrameSlotsOwn(int32_t level, FunctionRecord *function) {
  StackFrame *frame = FrameAt(level);
  if (!frame) return;
  // A level left filled by a run that stopped inside a call starts empty.
  if (frame->slotsUsed) FrameSlotsClear(level);
  frame->slotsOwner = function;
}

void FrameSlotFile(int32_t level, VariableRecord *stored) {
  // Switched off, no level has a filled slot: every token resolves by name.
  if (!FrameSlotsEnabled) return;
  StackFrame *frame = FrameAt(level);
  if (!frame || !frame->slotsOwner || !stored) return;
  const int32_t number = NumberOf(frame->slotsOwner, *stored);
  if (number < 0) return;
  if (!ArrayReach(*frame, number + 1)) {
    // An empty slot must mean that the level holds no record of the name (a
    // static of that name is served past it): the level gives up its slots.
    FrameSlotsClear(level);
    return;
  }
  frame->slotRecords[number] = stored;
  if (number >= frame->slotsUsed) frame->slotsUsed = number + 1;
}

void FrameSlotFileStatic(int32_t level, VariableRecord *stored) {
  if (!FrameSlotsEnabled) return;
  StackFrame *frame = FrameAt(level);
  // Statics are numbered only in a call of the function that holds them.
  if (!frame || !frame->slotsOwner || frame->functionRecord != frame->slotsOwner || !stored) return;
  FunctionRecord *owner = frame->slotsOwner;
  const int32_t number = NumberOf(owner, *stored);
  if (number >= 0 && StaticsReach(*owner, number + 1)) owner->staticSlots[number] = stored;
}

void FrameSlotsClear(int32_t level) {
  StackFrame *frame = FrameAt(level);
  if (!frame) return;
  // A call has few slots: a plain loop is cheaper than a call of memset.
  VariableRecord **records = frame->slotRecords;
  for (int32_t i = frame->slotsUsed; i > 0 && records;) {
    records[--i] = nullptr;
    asm volatile("" ::: "memory");   // kept a loop
  }
  frame->slotsUsed = 0;
  frame->slotsOwner = nullptr;
}

void FrameSlotsRelease() {
  RetainedLevelsRelease();
  for (FunctionRecord *function : NumberedFunctions) {
    HashDestroy(function->slotTable);
    function->slotTable = nullptr;
    function->slotCount = 0;
    if (function->staticSlots) EngineHeapFree(function->staticSlots);
    function->staticSlots = nullptr;
    function->staticSlotCapacity = 0;
  }
  NumberedFunctions.clear();
  NumberedFunctions.shrink_to_fit();
  for (int32_t level = 1; StackFrames && level <= StackFramesUpper; ++level) {
    StackFrame &frame = StackFrames[level];
    if (frame.slotRecords && !frame.slotsShared) EngineHeapFree(frame.slotRecords);
    frame.slotRecords = nullptr;
    frame.slotsShared = 0;
    frame.slotCapacity = 0;
    frame.slotsUsed = 0;
    frame.slotsOwner = nullptr;
  }
  // After the levels: their arrays in the shared blocks go with the blocks.
  for (void *block : SharedArrayBlocks) EngineHeapFree(block);
  SharedArrayBlocks.clear();
  SharedArrayBlocks.shrink_to_fit();
  SharedArrayNext = nullptr;
  SharedArraysLeft = 0;
}
