// The token cache and the cursor globals every reader shares. The cache is
// one record per character offset of SourceText plus a parallel array of
// texts; Run sizes it to the loaded text and ExecuteCode grows it.
#include "core/run_error.h"
#include "data/data.h"
#include "engine/keywords.h"
#include "engine/tokens.h"

#include <stdlib.h>
#include <string.h>

TokenRecord *TokenArray = nullptr;
DynString *TokenTextArray = nullptr;
int32_t TokenCacheSlots = 0;
// Slots the two blocks have room for; TokenCacheSlots is the bound within it.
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
  if (static_cast<uint64_t>(slots) * sizeof(TokenRecord) > INT32_MAX) return 0;
  return slots;
}

// Every slot from this index on is empty (all zeros, no kept text): the
// scanner raises it past each slot it writes, and only what lies below it is
// ever cleared or copied. A large executed text so costs what it reads, not
// its length in slots: the pages of slots that no read wrote (the inside of a
// long literal) are left as the allocator gave them.
int32_t TokenSlotsDirtyEnd = 0;

// A slot's size is a multiple of 4 that the index scales by in one step
// (48, say, takes two): every read of a slot by position pays for it.
static_assert(sizeof(TokenRecord) == 56);

// ---- Memo records ----
constinit const TokenMemo TokenMemoNone{};

namespace {

// The pool: blocks of records that never move, the free ones chained
// through their first bytes.
constexpr int32_t MemoBlockRecords = 2048;
TokenMemo **MemoBlocks = nullptr;
int32_t MemoBlockCount = 0, MemoBlockRoom = 0;
TokenMemo *MemoFree = nullptr;
int32_t MemoRecordsUsed = 0;
TokenMemo MemoScratch;

TokenMemo *NextFree(TokenMemo *record) {
  TokenMemo *next;
  memcpy(&next, record, sizeof next);
  return next;
}

void ChainFree(TokenMemo *record) {
  memcpy(record, &MemoFree, sizeof MemoFree);
  MemoFree = record;
}

bool MemoPoolGrow() {
  if (MemoBlockCount == MemoBlockRoom) {
    const int32_t room = MemoBlockRoom ? MemoBlockRoom * 2 : 16;
    auto *blocks = static_cast<TokenMemo **>(realloc(MemoBlocks, static_cast<size_t>(room) * sizeof(TokenMemo *)));
    if (!blocks) return false;
    MemoBlocks = blocks;
    MemoBlockRoom = room;
  }
  auto *block = static_cast<TokenMemo *>(malloc(MemoBlockRecords * sizeof(TokenMemo)));
  if (!block) return false;
  MemoBlocks[MemoBlockCount++] = block;
  // Chained from the block's end so that records are handed out in address order.
  for (int32_t i = MemoBlockRecords; i-- > 0;) ChainFree(block + i);
  return true;
}

void MemoPoolFree() {
  for (int32_t i = 0; i < MemoBlockCount; ++i) free(MemoBlocks[i]);
  free(MemoBlocks);
  MemoBlocks = nullptr;
  MemoBlockCount = MemoBlockRoom = 0;
  MemoFree = nullptr;
  MemoRecordsUsed = 0;
}

}  // namespace

TokenMemo &TokenMemoMake(TokenRecord &slot) {
  if (!MemoFree && !MemoPoolGrow()) {
    MemoScratch = {};
    return MemoScratch;
  }
  TokenMemo *record = MemoFree;
  MemoFree = NextFree(record);
  *record = {};
  ++MemoRecordsUsed;
  // Every slot with a record lies below the bound, so that emptying it frees the record.
  const int32_t at = static_cast<int32_t>(&slot - TokenArray);
  if (TokenArray && at >= 0 && at < TokenCacheSlots && at >= TokenSlotsDirtyEnd) TokenSlotsDirtyEnd = at + 1;
  slot.MemoLink = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record) - reinterpret_cast<uintptr_t>(&TokenMemoNone));
  return *record;
}

void TokenMemoRelease(TokenRecord &slot) {
  if (!slot.MemoLink) return;
  auto *record = const_cast<TokenMemo *>(&TokenMemoOf(slot));
  slot.MemoLink = 0;
  ChainFree(record);
  --MemoRecordsUsed;
}

int32_t TokenMemoRecordsInUse() { return MemoRecordsUsed; }

namespace {

bool SlotIsEmpty(const TokenRecord &slot) {
  static const TokenRecord empty{};
  return memcmp(&slot, &empty, sizeof slot) == 0;
}

// Empties the slots from..to-1, writing only those that are not empty yet.
void ClearSlots(int32_t from, int32_t to) {
  if (from < 0) from = 0;
  if (to > TokenSlotsDirtyEnd) to = TokenSlotsDirtyEnd;
  if (from >= to) return;
  DeclarationMemoRelease(from, to);
  MemberPathMemoRelease(from, to);
  for (int32_t i = from; i < to; ++i) {
    if (TokenTextArray[i]) {
      DynStrFree(TokenTextArray[i]);
      TokenTextArray[i] = nullptr;
    }
    if (SlotIsEmpty(TokenArray[i])) continue;
    TokenSlotEmpty(TokenArray[i]);
  }
  if (to == TokenSlotsDirtyEnd) TokenSlotsDirtyEnd = from;
}

}  // namespace

bool TokenCacheSize(int32_t length) {
  int32_t slots = SlotsFor(length);
  TokenRecord *records = slots ? static_cast<TokenRecord *>(calloc(slots, sizeof(TokenRecord))) : nullptr;
  DynString *texts = records ? static_cast<DynString *>(calloc(slots, sizeof(DynString))) : nullptr;
  if (!texts) {
    free(records);
    RaiseRunTimeError(ErrRunTime, "Out of memory");
    return false;
  }
  TokenCacheFree();
  TokenArray = records;
  TokenTextArray = texts;
  TokenCacheSlots = slots;
  TokenCacheCapacity = slots;
  TokenSlotsDirtyEnd = 0;
  return true;
}

void TokenSlotsClear(int32_t start, int32_t count) {
  if (!TokenArray || !TokenTextArray || count <= 0) return;
  DataObjectStampBump();
  ClearSlots(start, count > TokenCacheSlots - start ? TokenCacheSlots : start + count);
}

// An executed text grows the cache and cuts it back once per call, and its
// calls may nest deeply: the blocks keep the room they once had, the upper
// bound moves inside it, and a block that must grow grows by a quarter more.
bool TokenCacheResize(int32_t length) {
  int32_t slots = SlotsFor(length);
  if (!slots) {
    RaiseRunTimeError(ErrRunTime, "Out of memory");
    return false;
  }
  int32_t old = TokenCacheSlots;
  if (slots == old) return true;
  if (slots < old) {
    ClearSlots(slots, old);
    if (TokenPointer && TokenPointer >= TokenArray + slots && TokenPointer < TokenArray + old) TokenPointer = nullptr;
    TokenCacheSlots = slots;
    return true;
  }
  if (slots > TokenCacheCapacity) {
    int64_t wanted = static_cast<int64_t>(TokenCacheCapacity) + TokenCacheCapacity / 4;
    int32_t room = slots;
    if (wanted > slots && static_cast<uint64_t>(wanted) * sizeof(TokenRecord) <= INT32_MAX)
      room = static_cast<int32_t>(wanted);
    // Both blocks are had before either array changes, so a failure leaves
    // the cache exactly as it was.
    auto *records = static_cast<TokenRecord *>(calloc(room, sizeof(TokenRecord)));
    auto *texts = records ? static_cast<DynString *>(calloc(room, sizeof(DynString))) : nullptr;
    if (!texts) {
      free(records);
      RaiseRunTimeError(ErrRunTime, "Out of memory");
      return false;
    }
    // Behind the written slots both blocks hold zeros already.
    const int32_t written = TokenSlotsDirtyEnd < old ? TokenSlotsDirtyEnd : old;
    if (written > 0) {
      memcpy(records, TokenArray, static_cast<size_t>(written) * sizeof(TokenRecord));
      memcpy(texts, TokenTextArray, static_cast<size_t>(written) * sizeof(DynString));
    }
    if (TokenPointer && TokenPointer >= TokenArray && TokenPointer < TokenArray + old)
      TokenPointer = records + (TokenPointer - TokenArray);
    free(TokenArray);
    free(TokenTextArray);
    TokenArray = records;
    TokenTextArray = texts;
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
  if (TokenTextArray)
    for (int32_t i = 0; i < TokenCacheSlots; ++i) DynStrFree(TokenTextArray[i]);
  free(TokenTextArray);
  free(TokenArray);
  MemoPoolFree();
  TokenArray = nullptr;
  TokenTextArray = nullptr;
  TokenCacheSlots = 0;
  TokenCacheCapacity = 0;
  TokenSlotsDirtyEnd = 0;
  TokenPointer = nullptr;
}
