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
struct FunctionRecord;
// Answers of the trace hook with a meaning, and the value Run sends at the end.
enum : int32_t { TraceHold = -990, TraceAbort = -1000, TraceRunEnded = -905 };
typedef int32_t(QV_STDCALL *TraceHandlerFunction)(int32_t lastResult, int32_t previousLine, int32_t currentLine);
extern uint8_t TraceInstalled;
extern TraceHandlerFunction TraceHandler;
extern int32_t TraceCurrentLine, TracePreviousLine, TraceLastResult;
// Runs the main code; true when the trace hook aborted it (Run then skips its end steps).
bool MainStatementLoop();
// Runs a function body from SourcePosition up to its END FUNCTION or END SUB.
void ExecuteBody(FunctionRecord *function, int16_t returnKind);
// The trace step after a statement's first token; false when the hook aborted.
bool TraceNewLine();
// 1 while the pre-parse pass runs: the trace step then calls no hook.
extern uint8_t PreParseActive;
// A script call is refused when less native stack than this remains.
inline constexpr uint32_t ExecuteBodyStackReserve = 256 * 1024;


// ---- Host entry points and lifecycle (engine/lifecycle.cpp) ----
// The engine's process-wide state set by the entry points; all zero at load.
extern uint32_t EngineInstanceHandle, HostWindowHandle, HostInstanceHandle;
extern int32_t UseHostFolder, LoadTraceModule, WriteErrorLog, RunMode;
extern uint8_t KeepMessageLoopOnError;      // set by Run's host-folder option, never cleared
extern int32_t DefaultParameterPassing;     // 1 by reference, 2 by value
extern int32_t BoundCheckMode;              // 482 subscripts checked, 483 not
extern DataObject *ScriptPathList;          // 1: the script folder, 2: the main script's full name
extern DataObject *BundleInfoList, *BundleFileList;
extern DynString EntryPointName;            // the function called after the main code
extern int32_t ScriptReturnCode;
extern double InitTime, LoadTime, PreParseTime, RunStartTime;
extern DynString DigitChars, LetterChars;
inline constexpr int32_t RunModeConsole = 2;
// The library's entry: stores the instance handle; 1 for the reasons 0 to 3.
int32_t LibMain(uint32_t instance, uint32_t reason, uint32_t reserved);
ExtendedValue GetCurrentInstance();         // keyword handler: HostInstanceHandle

