// engine.h: the interpreter core's face to the rest of the engine: the error
// state and raiser, the token cache with its cursor globals, the keyword
// registry, the loader's source text and line tables, and the lifecycle globals.
#pragma once

#include "core/core.h"
#include "resources/messages.h"

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

// ---- Run-time errors (engine/error.cpp) ----
extern uint8_t AbortFlag;        // set by the first error (and Stop); cleared only by Quorvelin_Init
extern int32_t LastErrorCode;    // 999999 for an error raised with code 0; never cleared
// The first error of a run wins: sets AbortFlag, records the code and reports;
// every later raise returns at once.
void RaiseRunTimeError(int32_t code, std::string_view additional);

// ---- Message table and error report (engine/error.cpp, engine/error_report.cpp) ----
// The report's content: eight rows of a label and a value. The raiser fills
// the values, the report the labels and the values of rows 3 (code) and 4
// (description).
enum : int32_t {
  ErrorRowMainScript = 1, ErrorRowIncludedScript, ErrorRowCode, ErrorRowDescription,
  ErrorRowLineNumber, ErrorRowLineCode, ErrorRowToken, ErrorRowAdditional,
  ErrorRowCount = 8
};
struct ErrorItem {
  std::string label, value;
};
struct RunTimeErrorItems {
  ErrorItem rows[ErrorRowCount];  // rows[0] is row 1
  ErrorItem &row(int32_t n) { return rows[n - 1]; }
  const ErrorItem &row(int32_t n) const { return rows[n - 1]; }
};
extern int32_t ErrorUserChoice;  // what the last report gave (always 1); 0 before the first

// The line of SourceText that holds position: 1 + the CR LF pairs before it,
// then brought into 1..lastLine (lastLine when outside). lineText is the piece
// of the text at the uncorrected line count (pieces split at CR LF, NULs of the
// scratch areas dropped), or "" without line text (a packed main script).
struct ErrorSourcePlace {
  int32_t line;
  std::string lineText;
};
ErrorSourcePlace ErrorPlaceFind(std::string_view sourceText, uint32_t position, bool withLineText,
                                int32_t lastLine);

// Shows the report of the first error of a run: console text for runMode 2
// (HTML when isCgi is 1), otherwise the window form, which also writes the log
// file when writeLog is 1. mainScript (element 2 of ScriptPathList) names the
// log. Always 1.
int32_t RunTimeErrorReport(RunTimeErrorItems &items, int32_t code, int32_t runMode, int32_t isCgi,
                           std::string_view folder, int32_t writeLog, std::string_view mainScript);
// The message of a code; "" for a code without one. The table is built into
// the engine, so the folder that would hold the engine library is not needed.
std::string ErrorMessageText(std::string_view folder, int32_t code);
// The report's pieces, each written with one write: the console form.
std::vector<std::string> ErrorReportConsolePieces(const RunTimeErrorItems &items, int32_t isCgi);
// The window form with its controls (ids, places and sizes in dialog units).
PlatformDialogWindow ErrorReportWindow(const RunTimeErrorItems &items, int32_t code);
// The log: its path in the temporary folder and its INI-form content.
std::string ErrorReportLogPath(std::string_view tempFolder, std::string_view mainScript);
std::string ErrorReportLogText(const RunTimeErrorItems &items, const PlatformLocalTime &now);


// ---- Token record, codes and cursor (engine/token.cpp, engine/scanner.cpp) ----
// (declarations follow)


// ---- Delimiter checks and token interface (engine/token_api.cpp) ----
// (declarations follow)


// ---- Keyword registry, built-in table and handler callers (engine/keywords.cpp) ----
// (declarations follow)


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



// ---- Extension modules (engine/modules.cpp) ----
// One loaded module library; a free entry has module handle 0.
struct ModuleEntry {
  char path[260];         // the full file name it was loaded from
  char libraryName[260];  // prefix and module name, as searched
  char extension[32];
  char shortName[260];    // the module name without the prefix: the key of ModuleIsLoaded
  uint32_t moduleHandle;
  uint32_t loadEntry;
  uint8_t inUse;
  uint8_t entryKind;      // 1 to 4: the family of load and unload entries
};
extern std::vector<ModuleEntry> ModuleTable;  // entry i is ModuleTable[i - 1], in loading order
// 1 when a loaded module has that short name (stored name trimmed, both sides
// upper-cased), its handle then written to *moduleHandle (when not null); else 0.
int32_t ModuleIsLoaded(std::string_view name, uint32_t *moduleHandle);
