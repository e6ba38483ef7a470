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
// (declarations follow)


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
