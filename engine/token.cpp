// The token cache and the cursor globals every reader shares. The cache is
// one record per character offset of SourceText plus a parallel array of
// texts; Run sizes it to the loaded text and ExecuteCode grows it.
#include "engine/engine.h"

#include <stdlib.h>
#include <string.h>

TokenRecord *TokenArray = nullptr;
DynString *TokenTextArray = nullptr;
int32_t TokenCacheSlots = 0;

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

static void ReleaseTexts(int32_t from, int32_t to) {
  for (int32_t i = from; i < to; ++i) DynStrFree(TokenTextArray[i]);
}

bool TokenCacheSize(int32_t length) {
  int32_t slots = SlotsFor(length);
  TokenRecord *records = slots ? static_cast<TokenRecord *>(calloc(slots, sizeof(TokenRecord))) : nullptr;
  DynString *texts = records ? static_cast<DynString *>(calloc(slots, sizeof(DynString))) : nullptr;
  if (!texts) {
    free(records);
    RaiseRunTimeError(0, "Out of memory");
    return false;
  }
  TokenCacheFree();
  TokenArray = records;
  TokenTextArray = texts;
  TokenCacheSlots = slots;
  return true;
}

// The blocks are resized in place where the allocator can: an executed text
// grows and cuts back the cache once per call, and its calls may nest deeply.
bool TokenCacheResize(int32_t length) {
  int32_t slots = SlotsFor(length);
  if (!slots) {
    RaiseRunTimeError(0, "Out of memory");
    return false;
  }
  if (slots == TokenCacheSlots) return true;
  int32_t old = TokenCacheSlots;
  int32_t pointerIndex = -1;
  if (TokenPointer && TokenPointer >= TokenArray && TokenPointer < TokenArray + old)
    pointerIndex = static_cast<int32_t>(TokenPointer - TokenArray);
  if (slots < old) {
    ReleaseTexts(slots, old);
    // A block that cannot shrink in place stays as large as it was, which
    // serves as well.
    if (auto *records = static_cast<TokenRecord *>(realloc(TokenArray, slots * sizeof(TokenRecord))))
      TokenArray = records;
    if (auto *texts = static_cast<DynString *>(realloc(TokenTextArray, slots * sizeof(DynString))))
      TokenTextArray = texts;
  } else {
    // Until both blocks have grown the count stays: a block grown alone is
    // only larger, so a failure leaves the cache as it was.
    auto *records = static_cast<TokenRecord *>(realloc(TokenArray, slots * sizeof(TokenRecord)));
    if (records) TokenArray = records;
    auto *texts = records ? static_cast<DynString *>(realloc(TokenTextArray, slots * sizeof(DynString))) : nullptr;
    if (!texts) {
      if (pointerIndex >= 0) TokenPointer = TokenArray + pointerIndex;
      RaiseRunTimeError(0, "Out of memory");
      return false;
    }
    TokenTextArray = texts;
    memset(static_cast<void *>(TokenArray + old), 0, static_cast<size_t>(slots - old) * sizeof(TokenRecord));
    memset(static_cast<void *>(TokenTextArray + old), 0, static_cast<size_t>(slots - old) * sizeof(DynString));
  }
  if (pointerIndex >= 0) TokenPointer = pointerIndex < slots ? TokenArray + pointerIndex : nullptr;
  TokenCacheSlots = slots;
  return true;
}

void TokenCacheFree() {
  if (TokenTextArray) ReleaseTexts(0, TokenCacheSlots);
  free(TokenTextArray);
  free(TokenArray);
  TokenArray = nullptr;
  TokenTextArray = nullptr;
  TokenCacheSlots = 0;
  TokenPointer = nullptr;
}
