// error_report.h: what a run-time error report holds and how it is shown and
// logged, and the program line a report names while the run is in a text
// behind the program. The error state and raiser are core/run_error.h.
#pragma once

#include "core/core.h"

#include <string>
#include <string_view>
#include <vector>

// ---- Run-time errors (engine/error.cpp; the state and raiser in core/run_error.h) ----
// Where the run stood in the program when it went on in a text behind it (an
// executed text, a module's declarations), -1 while it has not: a report of
// an error there gives that line. ProgramTextLeave keeps it for one stay.
extern int32_t ProgramLeftAt;
struct ProgramTextLeave {
  int32_t outer = ProgramLeftAt;
  explicit ProgramTextLeave(int32_t position, int32_t programEnd) {
    if (outer < 0 || position < programEnd) ProgramLeftAt = position;
  }
  ~ProgramTextLeave() { ProgramLeftAt = outer; }
  ProgramTextLeave(const ProgramTextLeave &) = delete;
  ProgramTextLeave &operator=(const ProgramTextLeave &) = delete;
};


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
