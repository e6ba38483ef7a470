// engine.h: the interpreter core's face to the rest of the engine: the error
// state and raiser, the token cache with its cursor globals, the keyword
// registry, the loader's source text and line tables, and the lifecycle globals.
#pragma once

#include "core/core.h"

#include <stdint.h>

#include <string_view>

// ---- Run-time errors (engine/error.cpp) ----
extern uint8_t AbortFlag;        // set by the first error (and Stop); cleared only by Quorvelin_Init
extern int32_t LastErrorCode;    // 999999 for an error raised with code 0; never cleared
// The first error of a run wins: sets AbortFlag, records the code and reports;
// every later raise returns at once.
void RaiseRunTimeError(int32_t code, std::string_view additional);

// ---- Message table and error report (engine/error.cpp, engine/error_report.cpp) ----
// (declarations follow)


// ---- Token record, codes and cursor (engine/token.cpp, engine/scanner.cpp) ----
// (declarations follow)


// ---- Delimiter checks and token interface (engine/token_api.cpp) ----
// (declarations follow)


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


// ---- Script loader and preprocessor (engine/loader.cpp) ----
// The program as one text: every stored line followed by CR LF (continued lines
// joined, then one empty filler line per joined line), 100 NULs, and two scratch
// areas of NULs for definitions made at run time. Tables from index 1; element 0
// of each vector is an unused placeholder once a script is loaded.
struct SourceLineEntry {
  int32_t FileIndex;  // into IncludedFiles; 1 is the main script, 0 an unused tail line
  int32_t FileLine;   // line of that file, from 1, directive lines counted
};
extern DynString SourceText;
extern char *SourceTextPtr;          // SourceText's characters, refreshed on every change
extern int32_t SourceTextEnd;        // LEN(SourceText) after loading, scratch areas included
extern int32_t ScratchAreaStart[2];  // [0]: type definitions, [1]: declarations
extern int32_t ScratchAreaSize[2];   // both 40000, set by the start-up
extern std::vector<SourceLineEntry> SourceLineTable;  // index = line number of SourceText
extern std::vector<std::string> IncludedFiles;        // [1] the main script ("" for a text)
extern std::vector<std::string> IncludeFolders;       // #INCLUDEDIR folders, each ending in "/"
extern DynString LoadedLinesText;    // the stored lines as read, joined with CR LF
extern int32_t LoadedLineIndex;      // index the next stored line gets
extern uint8_t MainScriptObfuscated; // 1 when the last file or text loaded was packed
extern int32_t ScriptVersionMajor, ScriptVersionMinor, ScriptVersionRevision, ScriptVersionBuild;
extern DynString ScriptVersionText;  // text of the last #SCRIPTVERSION; freed by the release
// The engine's own version, which #MINVERSION is checked against (shared
// libraries carry no version resource on Linux).
inline constexpr int32_t EngineVersion[4] = {1, 0, 0, 0};

// 0, or 16 when the main script file does not exist (error 16 raised).
int32_t LoadScript(std::string_view source, int32_t isText);
void LoadSourceFile(std::string &folder, std::string_view source, int32_t isText, int32_t isMain,
                    int32_t once, std::vector<std::string> &lines, std::vector<std::string> &rawLines);
// Removes comments from line in place; the states run across lines. Returns inString.
bool StripComments(bool &inString, bool &inBlockComment, std::string &line);
int32_t IsAlreadyIncluded(std::string_view name);  // first equal entry, any letter case, or 0

// The loader's steps on plain text, for its callers and tests.
bool IsPackedScriptText(std::string_view text);
// Splits at CR LF and at a LF without CR; a final line end leaves an empty last part.
std::vector<std::string_view> SplitSourceLines(std::string_view text);
// The second pass: comments stripped across lines, lines trimmed and joined.
std::string JoinStoredLines(const std::vector<std::string> &lines);
enum LoaderDirective : int32_t {
  DirectiveNone, DirectiveIncludeDir, DirectiveInclude, DirectiveCodePage, DirectiveMinVersion,
  DirectiveScriptVersion
};
LoaderDirective LoaderDirectiveOf(std::string_view line);
// Path macros (first occurrence each, any case) and "\" made "/", "//" made "/".
std::string ExpandIncludePath(std::string_view path, std::string_view appDirectory,
                              std::string_view scriptFolder);
struct IncludeRequest {
  bool loadsNothing;  // the argument ends with COMMENT or COMMENTS
  bool once;
  std::string name;
};
IncludeRequest ParseIncludeArgument(std::string_view line, std::string_view appDirectory,
                                    std::string_view scriptFolder);
std::string ParseIncludeDirArgument(std::string_view line, std::string_view appDirectory,
                                    std::string_view scriptFolder);
// Digits from the start of the field (at most 18 significant), 0 when none.
long double VersionFieldValue(std::string_view field);
// -1, 0 or 1 as a is lower than, equal to or greater than b; fields split at
// "," and ".", compared as numbers from the first, missing fields 0.
int32_t VersionCompare(std::string_view a, std::string_view b);
std::string EngineVersionText();
// Fields 2 to 5 of the text split at every ",", "." and blank, rounded.
void ScriptVersionFields(std::string_view text, int32_t parts[4]);


// ---- Statement dispatcher and executor (engine/executor.cpp) ----
// (declarations follow)


// ---- Host entry points and lifecycle (engine/lifecycle.cpp) ----
// (declarations follow)

