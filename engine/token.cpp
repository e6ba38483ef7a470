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

bool TokenCacheResize(int32_t length) {
  int32_t slots = SlotsFor(length);
  if (!slots) {
    RaiseRunTimeError(0, "Out of memory");
    return false;
  }
  if (slots == TokenCacheSlots) return true;
  int32_t old = TokenCacheSlots;
  // Both blocks are had before either array changes, so a failure leaves the
  // cache exactly as it was.
  auto *records = static_cast<TokenRecord *>(calloc(slots, sizeof(TokenRecord)));
  auto *texts = records ? static_cast<DynString *>(calloc(slots, sizeof(DynString))) : nullptr;
  if (!texts) {
    free(records);
    RaiseRunTimeError(0, "Out of memory");
    return false;
  }
  int32_t kept = old < slots ? old : slots;
  if (kept > 0) {
    memcpy(records, TokenArray, static_cast<size_t>(kept) * sizeof(TokenRecord));
    memcpy(texts, TokenTextArray, static_cast<size_t>(kept) * sizeof(DynString));
  }
  if (old > slots) ReleaseTexts(slots, old);
  if (TokenPointer && TokenPointer >= TokenArray && TokenPointer < TokenArray + old) {
    int32_t index = static_cast<int32_t>(TokenPointer - TokenArray);
    TokenPointer = index < slots ? records + index : nullptr;
  }
  free(TokenArray);
  free(TokenTextArray);
  TokenArray = records;
  TokenTextArray = texts;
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
