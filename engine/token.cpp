// The token cache and the cursor globals every reader shares. The cache is
// an index of one slot pointer per character offset of SourceText, records
// only where reads begin; Run sizes it to the loaded text and ExecuteCode
// grows it.
#include "core/run_error.h"
#include "data/data.h"
#include "engine/keywords.h"
#include "engine/tokens.h"

#include <stdlib.h>
#include <string.h>

TokenRecord **TokenIndex = nullptr;
int32_t TokenCacheSlots = 0;
// Offsets the index has room for; TokenCacheSlots is the bound within it.
static int32_t TokenCacheCapacity = 0;

int32_t SourcePosition = 0;
int32_t TokenStartPosition = 0;
int32_t SavedTokenPosition = 0;
int32_t TokenCode = 0;
int32_t TokenClass = 0;
TokenRecord *TokenPointer = nullptr;
VariableRecord *TokenVariable = nullptr;
KeywordRecord *TokenKeyword = nullptr;
UdtRecord *TokenUdt = nullptr;
ClassRecord *TokenClassRecord = nullptr;
FunctionRecord *TokenFunction = nullptr;
DynString CurrentTokenText = nullptr;
int32_t ScanLineCounter = 1;
uint8_t AllowUnknownIdentifiers = 0;
uint8_t KeywordsOnlyLookup = 0;
uint8_t NoIdentifierLookup = 0;

// Slots for a text of this length: offsets 0 to length + 200. Zero when the
// count or the byte size of either array would not fit.
static int32_t SlotsFor(int32_t length) {
  constexpr int32_t extra = 201;
  if (length < 0 || length > INT32_MAX - extra) return 0;
  int32_t slots = length + extra;
  if (static_cast<uint64_t>(slots) * sizeof(TokenRecord *) > INT32_MAX) return 0;
  return slots;
}

// Every slot from this index on is empty (all zeros, no kept text): the
// scanner raises it past each slot it writes, and only what lies below it is
// ever cleared or copied. A large executed text so costs what it reads, not
// its length in slots: the pages of slots that no read wrote (the inside of a
// long literal) are left as the allocator gave them.
int32_t TokenSlotsDirtyEnd = 0;

static_assert(sizeof(TokenRecord) == 64);

// ---- Slot records ----
constinit const TokenRecord TokenSlotNone = [] {
  TokenRecord slot{};
  slot.Position = -1;
  return slot;
}();
constinit const TokenRecord TokenSlotBlankMark = [] {
  TokenRecord slot{};
  slot.Kind = TokenClassBlank;
  slot.Position = -1;
  return slot;
}();

namespace {

// A pool of records in blocks that never move: the free records chained
// through their first bytes, the rest of the newest block handed out in
// address order (records made in reading order lie together).
template <typename Record, int32_t BlockRecords>
struct RecordPool {
  Record **blocks = nullptr;
  int32_t blockCount = 0, blockRoom = 0;
  Record *free = nullptr;
  int32_t freshLeft = 0;
  int32_t used = 0;

  // A record, or null where no memory is left; counted as used.
  Record *Take() {
    if (free) {
      Record *record = free;
      memcpy(&free, record, sizeof free);
      ++used;
      return record;
    }
    if (freshLeft == 0) {
      if (blockCount == blockRoom) {
        const int32_t room = blockRoom ? blockRoom * 2 : 16;
        auto *grown = static_cast<Record **>(realloc(blocks, static_cast<size_t>(room) * sizeof(Record *)));
        if (!grown) return nullptr;
        blocks = grown;
        blockRoom = room;
      }
      auto *block = static_cast<Record *>(malloc(BlockRecords * sizeof(Record)));
      if (!block) return nullptr;
      blocks[blockCount++] = block;
      freshLeft = BlockRecords;
    }
    ++used;
    return blocks[blockCount - 1] + (BlockRecords - freshLeft--);
  }

  void GiveBack(Record *record) {
    memcpy(record, &free, sizeof free);
    free = record;
    --used;
  }

  void Release() {
    for (int32_t i = 0; i < blockCount; ++i) ::free(blocks[i]);
    ::free(blocks);
    *this = {};
  }
};

RecordPool<TokenRecord, 1024> SlotPool;
TokenRecord SlotScratch;

// Gives an offset's record back (its memos freed already) and lets the
// offset share the empty slot again.
void SlotGiveBack(int32_t position) {
  TokenRecord *record = TokenIndex[position];
  TokenIndex[position] = const_cast<TokenRecord *>(&TokenSlotNone);
  if (record->Position >= 0) SlotPool.GiveBack(record);
}

// Points count offsets from from on at the empty slot: a few one by one,
// the rest by copying what is filled already, doubling each time, so that a
// large text's index costs block copies rather than a store per offset.
void IndexFill(TokenRecord **index, int32_t from, int32_t count) {
  TokenRecord **at = index + from;
  const int32_t first = count < 16 ? count : 16;
  for (int32_t i = 0; i < first; ++i) at[i] = const_cast<TokenRecord *>(&TokenSlotNone);
  for (int32_t done = first; done < count;) {
    const int32_t step = done < count - done ? done : count - done;
    memcpy(at + done, at, static_cast<size_t>(step) * sizeof *at);
    done += step;
  }
}

// An index of this many offsets, each sharing the empty slot.
TokenRecord **IndexMake(int32_t count) {
  auto *index = static_cast<TokenRecord **>(malloc(static_cast<size_t>(count) * sizeof(TokenRecord *)));
  if (index) IndexFill(index, 0, count);
  return index;
}

}  // namespace

TokenRecord &TokenSlotMake(int32_t position) {
  TokenRecord *record = TokenIndex[position];
  if (record->Position >= 0) return *record;
  TokenRecord *made = SlotPool.Take();
  if (!made) {
    RaiseRunTimeError(ErrRunTime, "Out of memory");
    SlotScratch = TokenSlotNone;
    return SlotScratch;
  }
  *made = *record;
  made->Position = position;
  TokenIndex[position] = made;
  // Every offset with a record lies below the bound, so that emptying it reaches it.
  if (position >= TokenSlotsDirtyEnd) TokenSlotsDirtyEnd = position + 1;
  return *made;
}

int32_t TokenSlotRecordsInUse() { return SlotPool.used; }

// ---- Memo records ----
constinit const TokenMemo TokenMemoNone{};

namespace {

RecordPool<TokenMemo, 2048> MemoPool;
TokenMemo MemoScratch;

}  // namespace

TokenMemo &TokenMemoMake(TokenRecord &slot) {
  TokenMemo *record = slot.Position < 0 ? nullptr : MemoPool.Take();
  if (!record) {
    MemoScratch = {};
    return MemoScratch;
  }
  *record = {};
  // Every slot with a record lies below the bound, so that emptying it frees the record.
  const int32_t at = slot.Position;
  if (TokenIndex && at >= 0 && at < TokenCacheSlots && at >= TokenSlotsDirtyEnd) TokenSlotsDirtyEnd = at + 1;
  slot.MemoLink = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record) - reinterpret_cast<uintptr_t>(&TokenMemoNone));
  return *record;
}

void TokenMemoRelease(TokenRecord &slot) {
  if (!slot.MemoLink) return;
  auto *record = const_cast<TokenMemo *>(&TokenMemoOf(slot));
  slot.MemoLink = 0;
  MemoPool.GiveBack(record);
}

int32_t TokenMemoRecordsInUse() { return MemoPool.used; }

namespace {

// Empties the slots from..to-1, writing only those that are not empty yet;
// with release, the records go back to the pool (offsets leaving the cache).
void ClearSlots(int32_t from, int32_t to, bool release) {
  // A kept program's reads go through the slots: they are checked again.
  DataObjectStampBump();
  if (from < 0) from = 0;
  if (to > TokenSlotsDirtyEnd) to = TokenSlotsDirtyEnd;
  if (from >= to) return;
  DeclarationMemoRelease(from, to);
  MemberPathMemoRelease(from, to);
  for (int32_t i = from; i < to; ++i) {
    TokenRecord *slot = TokenIndex[i];
    if (slot->Position < 0) {
      TokenIndex[i] = const_cast<TokenRecord *>(&TokenSlotNone);
      continue;
    }
    if (slot->Text) {
      DynStrFree(slot->Text);
      slot->Text = nullptr;
    }
    if (memcmp(slot, &TokenSlotNone, sizeof(TokenRecord) - sizeof slot->Position) != 0) TokenSlotEmpty(*slot);
    if (release) SlotGiveBack(i);
  }
  if (to == TokenSlotsDirtyEnd) TokenSlotsDirtyEnd = from;
}

}  // namespace

bool TokenCacheSize(int32_t length) {
  int32_t slots = SlotsFor(length);
  TokenRecord **index = slots ? IndexMake(slots) : nullptr;
  if (!index) {
    RaiseRunTimeError(ErrRunTime, "Out of memory");
    return false;
  }
  TokenCacheFree();
  TokenIndex = index;
  TokenCacheSlots = slots;
  TokenCacheCapacity = slots;
  TokenSlotsDirtyEnd = 0;
  return true;
}

void TokenSlotsClear(int32_t start, int32_t count) {
  if (!TokenIndex || count <= 0) return;
  ClearSlots(start, count > TokenCacheSlots - start ? TokenCacheSlots : start + count, false);
}

// An executed text grows the cache and cuts it back once per call, and its
// calls may nest deeply: the index keeps the room it once had, the upper
// bound moves inside it, and an index that must grow grows by a quarter more. The records never move, so no slot pointer changes.
bool TokenCacheResize(int32_t length) {
  int32_t slots = SlotsFor(length);
  if (!slots) {
    RaiseRunTimeError(ErrRunTime, "Out of memory");
    return false;
  }
  int32_t old = TokenCacheSlots;
  if (slots == old) return true;
  if (slots < old) {
    if (TokenPointer && TokenPointer->Position >= slots && TokenPointer->Position < old) TokenPointer = nullptr;
    ClearSlots(slots, old, true);
    TokenCacheSlots = slots;
    return true;
  }
  if (slots > TokenCacheCapacity) {
    int64_t wanted = static_cast<int64_t>(TokenCacheCapacity) + TokenCacheCapacity / 4;
    int32_t room = slots;
    if (wanted > slots && static_cast<uint64_t>(wanted) * sizeof(TokenRecord *) <= INT32_MAX)
      room = static_cast<int32_t>(wanted);
    // The new index is had before the old one goes, so a failure leaves the
    // cache exactly as it was.
    TokenRecord **index = IndexMake(room);
    if (!index) {
      RaiseRunTimeError(ErrRunTime, "Out of memory");
      return false;
    }
    // Behind the written slots the index shares the empty slot already.
    const int32_t written = TokenSlotsDirtyEnd < old ? TokenSlotsDirtyEnd : old;
    if (written > 0) memcpy(index, TokenIndex, static_cast<size_t>(written) * sizeof(TokenRecord *));
    free(TokenIndex);
    TokenIndex = index;
    TokenCacheCapacity = room;
  }
  // The slots beyond the bound were emptied when it last moved down.
  TokenCacheSlots = slots;
  return true;
}

void TokenCacheFree() {
  const int32_t written = TokenSlotsDirtyEnd < TokenCacheSlots ? TokenSlotsDirtyEnd : TokenCacheSlots;
  ExprReplayRelease(0, written);
  DeclarationMemoRelease(0, written);
  MemberPathMemoRelease(0, written);
  // Texts are released over the whole cache: one that a module or a test
  // placed in a slot the scanner never wrote is not lost.
  if (TokenIndex)
    for (int32_t i = 0; i < TokenCacheSlots; ++i)
      if (TokenIndex[i]->Position >= 0) DynStrFree(TokenIndex[i]->Text);
  free(TokenIndex);
  SlotPool.Release();
  MemoPool.Release();
  TokenIndex = nullptr;
  TokenCacheSlots = 0;
  TokenCacheCapacity = 0;
  TokenSlotsDirtyEnd = 0;
  TokenPointer = nullptr;
}
