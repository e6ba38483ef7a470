// The keyword registry: the one routine that fills KeywordDictionary, the lookup
// the token scanner resolves names with, the five exports through which modules
// add keywords of their own, and the Alias statement that gives a keyword a second name.
#include "core/run_error.h"
#include "engine/keywords.h"
#include "engine/lifecycle.h"
#include "engine/tokens.h"
#include "flow/flow.h"

#include <string.h>

HashTable *KeywordDictionary = nullptr;
int32_t ModuleKeywordCounter = 0;

static void KeywordRecordReleaseTexts(const KeywordRecord &record) {
  DynStrFree(record.DisplayName);
  DynStrFree(record.FirstSyntax);
  DynStrFree(record.SecondSyntax);
}

// Null only when text is not empty and no copy could be had.
static bool CopyText(std::string_view text, DynString *copy) {
  *copy = text.empty() ? nullptr : DynStrFromView(text);
  return text.empty() || *copy;
}

static std::string_view CutAtNul(std::string_view text) {
  size_t nul = text.find('\0');
  return nul == std::string_view::npos ? text : text.substr(0, nul);
}

bool KeywordDictionaryCreate() {
  KeywordDictionaryDestroy();
  KeywordDictionary = HashCreate(KeywordDictionaryBuckets, 0);
  return KeywordDictionary != nullptr;
}

void KeywordDictionaryDestroy() {
  if (!KeywordDictionary) return;
  HashTable *table = KeywordDictionary;
  // Cleared first: a module's unload entry that looks a name up finds nothing.
  KeywordDictionary = nullptr;
  int32_t count = HashCount(table);
  void **records = count > 0 ? static_cast<void **>(EngineHeapAlloc(static_cast<uint32_t>(count) * 4u))
                             : nullptr;
  if (records) {
    int32_t listed = HashListValues(table, records);
    for (int32_t i = 0; i < listed; ++i) KeywordRecordReleaseTexts(*static_cast<KeywordRecord *>(records[i]));
    EngineHeapFree(records);
  }
  // Without room for the list the records' texts are lost, never the table itself.
  HashDestroy(table);
}

bool KeywordRegister(std::string_view name, int32_t id, int32_t returnType, KeywordHandler handler,
                     int32_t flag, int32_t callingType, std::string_view firstText,
                     std::string_view secondText) {
  name = CutAtNul(name);
  if (name.empty()) return false;
  // The key is made on the stack unless the name is long: the start-up
  // registers some five hundred names and needs no heap block for them.
  char shortKey[96];
  DynString longKey = nullptr;
  char *key = shortKey;
  if (name.size() <= sizeof shortKey) {
    MemCopy(shortKey, name.data(), static_cast<uint32_t>(name.size()));
  } else {
    longKey = DynStrFromView(name);
    if (!longKey) {
      RaiseRunTimeError(ErrRunTime, "Out of memory");
      return false;
    }
    key = longKey;
  }
  // a to z only, as the token scanner upper-cases names: any other letter would
  // give a key that no script text can ever produce.
  StrUpperInPlaceN(key, static_cast<uint32_t>(name.size()));
  std::string_view keyText(key, name.size());

  KeywordRecord record;
  MemFill(&record, sizeof record, 0);
  MemCopy(record.Name, key, keyText.size() < 64 ? static_cast<uint32_t>(keyText.size()) : 64u);
  record.Id = id;
  if (returnType == ReturnKindStatement || returnType == ReturnKindNumber || returnType == ReturnKindString) {
    record.ReturnKind = record.ReturnSubtype = static_cast<uint8_t>(returnType);
  } else if (returnType >= 1 && returnType <= 10) {
    record.ReturnKind = ReturnKindNumber;
    record.ReturnSubtype = static_cast<uint8_t>(returnType);
  }
  record.Handler = handler;
  record.Flag = static_cast<uint8_t>(flag & 0xFF);
  record.CallingType = static_cast<uint8_t>(callingType & 0xFF);
  if (record.CallingType == 0) record.CallingType = CallingTypeDynString;
  if (!CopyText(name, &record.DisplayName) || !CopyText(firstText, &record.FirstSyntax) ||
      !CopyText(secondText, &record.SecondSyntax)) {
    KeywordRecordReleaseTexts(record);
    DynStrFree(longKey);
    RaiseRunTimeError(ErrRunTime, "Out of memory");
    return false;
  }

  // A new name is filed in one search of its bucket. A taken one is replaced
  // in place (the records have one size), so its old texts are taken from a
  // copy made before the store.
  uint8_t kind = HashEntryRecord;
  void *present = nullptr;
  void *stored = HashAdd(KeywordDictionary, &kind, keyText, &record, sizeof record, 0, &present);
  KeywordRecord old;
  MemFill(&old, sizeof old, 0);
  if (present) {
    old = *static_cast<KeywordRecord *>(present);
    stored = HashSet(KeywordDictionary, &kind, keyText, &record, sizeof record, 0);
  }
  DynStrFree(longKey);
  if (!stored) {
    KeywordRecordReleaseTexts(record);
    return false;
  }
  KeywordRecordReleaseTexts(old);
  return true;
}

int32_t KeywordLookup(std::string_view name) {
  TokenKeyword = static_cast<KeywordRecord *>(HashFind(KeywordDictionary, name, 0));
  if (TokenKeyword) {
    TokenClass = TokenClassKeyword;
    return TokenKeyword->Id;
  }
  TokenClass = TokenClassUnknown;
  return TokenClassUnknown;
}

// ---- Registration by modules ----

static bool IsForbiddenInKeywordName(unsigned char c) {
  static const char forbidden[] = " ;,+-<>^=(*)/&[]#:.\\!%?\t\r\n\"";
  return memchr(forbidden, c, sizeof forbidden - 1) != nullptr;
}

// The checks run in this order, so a taken name that is also badly formed gives
// -2 without forceOverWrite and -4 with it. A refused name consumes no id.
static int32_t ModuleKeywordRegister(std::string_view name, bool displayUpperCased, int32_t returnType,
                                     uint32_t handler, int32_t forceOverWrite, uint8_t callingType,
                                     std::string_view firstText, std::string_view secondText) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name.empty()) return -1;
  if (handler == 0) return -3;
  DynString upper = DynStrFromView(name);
  if (!upper) {
    RaiseRunTimeError(ErrRunTime, "Out of memory");
    return 0;
  }
  StrUpperInPlace(upper);
  std::string_view upperText = DynStrView(upper);
  int32_t result = 0;
  if (!forceOverWrite && KeywordLookup(upperText) != TokenClassUnknown) {
    result = -2;
  } else {
    if (returnType < 0) returnType = 0;
    for (unsigned char c : upperText) {
      if (IsForbiddenInKeywordName(c)) result = -4;
    }
    // The id is taken only once the record is stored; ids never wrap.
    if (result == 0 && ModuleKeywordCounter < INT32_MAX - ModuleKeywordIdBase) {
      int32_t id = ModuleKeywordIdBase + ModuleKeywordCounter + 1;
      if (KeywordRegister(displayUpperCased ? upperText : name, id, returnType,
                          reinterpret_cast<KeywordHandler>(static_cast<uintptr_t>(handler)), 0, callingType,
                          firstText, secondText)) {
        ++ModuleKeywordCounter;
        result = id;
      }
    }
  }
  DynStrFree(upper);
  return result;
}

static std::string_view ZeroText(const char *text) { return text ? std::string_view(text) : std::string_view(); }

QV_API int32_t QV_STDCALL Quorvelin_LoadSymbol(DynString name, int32_t returnType, uint32_t handler,
                                               int32_t forceOverWrite) try {
  return ModuleKeywordRegister(CutAtNul(DynStrView(name)), false, returnType, handler, forceOverWrite,
                               CallingTypeDynString, {}, {});
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_LoadSymbolEX(DynString name, int32_t returnType, uint32_t handler,
                                                 int32_t forceOverWrite, DynString firstText,
                                                 DynString secondText) try {
  return ModuleKeywordRegister(CutAtNul(DynStrView(name)), false, returnType, handler, forceOverWrite,
                               CallingTypeDynString, DynStrView(firstText), DynStrView(secondText));
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_LoadSymbol_FB(const char *name, int32_t returnType, uint32_t handler,
                                                  int32_t forceOverWrite) try {
  return ModuleKeywordRegister(ZeroText(name), true, returnType, handler, forceOverWrite,
                               CallingTypeDynString, {}, {});
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_CDECL _Quorvelin_LoadSymbol(const char *name, int32_t returnType, uint32_t handler,
                                              int32_t forceOverWrite) try {
  return ModuleKeywordRegister(ZeroText(name), true, returnType, handler, forceOverWrite,
                               CallingTypeHeapBlock, {}, {});
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_LoadSymbol_Delphi(const char *name, int32_t returnType, uint32_t handler,
                                                      int32_t forceOverWrite) try {
  return ModuleKeywordRegister(ZeroText(name), true, returnType, handler, forceOverWrite,
                               CallingTypeZeroText, {}, {});
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

// ---- Alias keyword As newName ----

// Met by the pre-parse pass, which looks names up among the keywords only: the
// new name must come back as a name no lookup knows. Checking the class as well
// as the code keeps a number or a delimiter there from registering whatever text
// the scanner kept last (a bare "!" would otherwise re-register AS itself).
static void AliasRegister() {
  TokenGetNext();
  if (TokenClass != TokenClassKeyword || !TokenKeyword) return;
  KeywordRecord kept = *TokenKeyword;
  TokenGetNext();
  if (TokenCode != KeywordIdAs) {
    RaiseRunTimeError(ErrAliasAsExpected, "");
    return;
  }
  AllowUnknownIdentifiers = 1;
  TokenGetNext();
  AllowUnknownIdentifiers = 0;
  if (TokenCode != TokenClassUnknown || TokenClass != TokenClassUnknown) {
    RaiseRunTimeError(ErrAliasUndefinedKeywordExpected, "");
    return;
  }
  KeywordRegister(DynStrView(CurrentTokenText), kept.Id, kept.ReturnSubtype, kept.Handler, 0,
                  kept.CallingType, {}, {});
}

ExtendedValue Alias() {
  if (PreParseActive) {
    uint8_t savedAllowUnknown = AllowUnknownIdentifiers;
    AliasRegister();
    AllowUnknownIdentifiers = savedAllowUnknown;
    return 0;
  }
  // At run time the statement has done its work: pass over the rest of the line.
  SkipRestOfLine();
  return 0;
}
