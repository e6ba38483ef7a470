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
// (declarations follow)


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

