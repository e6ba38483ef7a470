// keywords.h: the keyword registry, the built-in table, the callers of a
// handler by its return kind, and the ids the engine's own scans know.
#pragma once

#include "core/core.h"

#include <stdint.h>

#include <string_view>

// ---- Keyword registry, built-in table and handler callers (engine/keywords.cpp) ----
// A keyword is a record in KeywordDictionary keyed by its upper-cased name. Its
// handler takes no arguments and reads its own from the token stream; the stored
// address is called through the form that the return kind and calling type fix.
using KeywordHandler = void (*)();            // the stored address; null = no handler
using StatementHandler = void (*)();          // return kind 0
using NumberHandler = ExtendedValue (*)();    // return kind 20 (calling type 1, subtype 20)
using StringHandler = DynString (*)();        // return kind 30 (calling type 1)
template <typename Result>
inline KeywordHandler AsKeywordHandler(Result (*handler)()) {
  return reinterpret_cast<KeywordHandler>(handler);
}

enum : uint8_t { ReturnKindStatement = 0, ReturnKindNumber = 20, ReturnKindString = 30 };
// The form of a string result: 1 a dynamic string the engine takes over; 2 the
// address of a process-heap block (length at +4, text at +8) that the engine
// copies and frees; 3 zero-terminated text that the engine copies only.
enum : uint8_t { CallingTypeDynString = 1, CallingTypeHeapBlock = 2, CallingTypeZeroText = 3 };

struct KeywordRecord {
  char Name[65];            // upper-cased, cut to 64 bytes; the dictionary key keeps the whole name
  DynString DisplayName;    // as registered; owned by the record
  int32_t Id;               // what a token of this keyword carries as TokenCode
  uint8_t ReturnKind;       // 0, 20 or 30
  uint8_t ReturnSubtype;    // the return kind, or the TypeCode 1 to 10 a numeric handler returns
  KeywordHandler Handler;
  uint8_t CallingType;      // 1, 2 or 3
  uint8_t Flag;
  DynString FirstSyntax;    // owned by the record
  DynString SecondSyntax;   // owned by the record
};

enum : int32_t { KeywordDictionaryBuckets = 7049, ModuleKeywordIdBase = 10000 };
extern HashTable *KeywordDictionary;
extern int32_t ModuleKeywordCounter;   // keywords registered by modules; never reset
// Creates an empty KeywordDictionary (an existing one is destroyed first); false
// when out of memory (error 0 raised).
bool KeywordDictionaryCreate();
// Releases every record's texts, destroys the dictionary and leaves the global null.
void KeywordDictionaryDestroy();
// Adds the keyword or replaces the record of the same upper-cased name in place,
// so record addresses cached in token slots stay valid. Returns false when nothing
// was stored (an empty name, or out of memory with error 0 raised).
bool KeywordRegister(std::string_view name, int32_t id, int32_t returnType, KeywordHandler handler,
                     int32_t flag, int32_t callingType, std::string_view firstText,
                     std::string_view secondText);
// name: already upper-cased. Sets TokenKeyword and TokenClass; returns the keyword
// id, or TokenClassUnknown (1022) when the name is no keyword. Raises nothing.
int32_t KeywordLookup(std::string_view name);
ExtendedValue Alias();   // the Alias statement (id 172)

// The built-in vocabulary, registered by the start-up in this order.
struct KeywordTableRow {
  const char *Name;
  int32_t Id;
  uint8_t ReturnKind;
  KeywordHandler Handler;
};
extern const KeywordTableRow KeywordTable[];
extern const int32_t KeywordTableRowCount;   // 508
void KeywordTableRegister();

// Numeric result of any keyword, converted by its calling type and return subtype;
// stores nothing for an unknown form. A handler address 0 raises 922 and calls nothing.
void CallNumericKeyword(const KeywordRecord *keywordRecord, ExtendedValue *result);
// String result of TokenKeyword as a new dynamic string that the caller releases;
// empty without a call while AbortFlag is set. A handler address 0 raises 923.
DynString CallStringKeyword();


// Ids of the built-in words that the engine's own statements and scans
// recognise by id.
enum : int32_t {
  KeywordIdBundle = 145, KeywordIdReturn = 148, KeywordIdCallBack = 149, KeywordIdFunction = 150,
  KeywordIdSub = 151, KeywordIdByRef = 152, KeywordIdByVal = 153, KeywordIdExport = 155, KeywordIdPtr = 167,
  KeywordIdType = 168, KeywordIdUnion = 170, KeywordIdDeclare = 171, KeywordIdAlias = 172,
  KeywordIdOptional = 175, KeywordIdEnd = 186, KeywordIdRawText = 778, KeywordIdStop = 187, KeywordIdExit = 188, KeywordIdDo = 189,
  KeywordIdLoop = 190, KeywordIdRepeat = 192, KeywordIdUntil = 193, KeywordIdSelect = 195, KeywordIdCase = 196,
  KeywordIdOnce = 208, KeywordIdUses = 209, KeywordIdModule = 210, KeywordIdMid = 252, KeywordIdReplace = 270,
  KeywordIdWith = 400, KeywordIdAs = 409, KeywordIdArray = 432, KeywordIdFile = 446, KeywordIdName = 447,
  KeywordIdAnd = 471, KeywordIdOr = 472, KeywordIdNot = 473, KeywordIdXor = 474, KeywordIdOn = 482,
  KeywordIdOff = 483, KeywordIdIf = 753, KeywordIdThen = 754, KeywordIdEndIf = 755, KeywordIdElse = 756,
  KeywordIdFor = 758, KeywordIdNext = 760, KeywordIdWhile = 761, KeywordIdWend = 762, KeywordIdIterate = 764,
  KeywordIdHashIf = 771, KeywordIdOption = 829,
};
