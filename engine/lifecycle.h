// lifecycle.h: a run's stages and their state: the entry points' globals,
// the module table, the pre-parse pass, and the statement loops with the
// trace hook.
#pragma once

#include "core/core.h"
#include "core/run_error.h"

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

// ---- Statement dispatcher and executor (engine/executor.cpp) ----
struct FunctionRecord;
// Answers of the trace hook with a meaning, and the value Run sends at the end.
enum : int32_t { TraceHold = -990, TraceAbort = -1000, TraceRunEnded = -905 };
typedef int32_t(QV_STDCALL *TraceHandlerFunction)(int32_t lastResult, int32_t previousLine, int32_t currentLine);
inline constexpr uint8_t &TraceInstalled = StatementWatch.trace;
extern TraceHandlerFunction TraceHandler;
extern int32_t TraceCurrentLine, TracePreviousLine, TraceLastResult;
// Runs the main code; true when the trace hook aborted it (Run then skips its end steps).
bool MainStatementLoop();
// Runs a function body from SourcePosition up to its END FUNCTION or END SUB.
void ExecuteBody(FunctionRecord *function, int16_t returnKind);
// The trace step after a statement's first token; false when the hook aborted.
bool TraceNewLine();
// ExecuteCode(text): runs the text appended behind SourceText with the reduced
// dispatcher, in the caller's scope, and removes it again; 1 when a statement
// of it left AbortFlag set.
ExtendedValue ExecuteCode();
// #DEFAULT and the run-time #BUNDLE (engine/defaults.cpp): both give 0.
ExtendedValue DefaultStatement();
ExtendedValue BundleStatement();
// 1 while the pre-parse pass runs: the trace step then calls no hook.
extern uint8_t PreParseActive;
// Statements a run may still begin; 0 is no limit. A host that must bound a
// run (the fuzzing harness) sets it before Quorvelin_Run: when it runs out the
// run stops as Stop stops it, and every later statement start stops again.
inline constexpr uint32_t &StatementBudget = StatementWatch.budget;
// A script call is refused when less native stack than this remains.
inline constexpr uint32_t ExecuteBodyStackReserve = 256 * 1024;


// ---- Host entry points and lifecycle (engine/lifecycle.cpp) ----
// The engine's process-wide state set by the entry points; all zero at load.
extern uint32_t EngineInstanceHandle, HostWindowHandle, HostInstanceHandle;
extern int32_t UseHostFolder, LoadTraceModule, WriteErrorLog, RunMode;
extern uint8_t KeepMessageLoopOnError;      // set by Run's host-folder option, never cleared
extern int32_t DefaultParameterPassing;     // 1 by reference, 2 by value
extern DataObject *ScriptPathList;          // 1: the script folder, 2: the main script's full name
extern DataObject *BundleInfoList, *BundleFileList;
extern DynString EntryPointName;            // the function called after the main code
extern int32_t ScriptReturnCode;
extern double InitTime, LoadTime, PreParseTime, RunStartTime;
extern uint8_t RunStartTimeIsDuration;      // set once Run has put the main code's duration in RunStartTime
extern DynString DigitChars, LetterChars;
inline constexpr int32_t RunModeConsole = 2;
// The library's entry: stores the instance handle; 1 for the reasons 0 to 3.
int32_t LibMain(uint32_t instance, uint32_t reason, uint32_t reserved);
ExtendedValue GetCurrentInstance();         // keyword handler: HostInstanceHandle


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
// The start-up's and the release's table: one free entry.
void ModuleTableReset();
// The places a module library is searched, in order, with their numbers;
// every folder ends in "/".
struct ModuleCandidate {
  int32_t number;
  std::string path;
};
std::vector<ModuleCandidate> ModuleCandidatePaths(std::string_view scriptFolder, std::string_view hostFolder,
                                                  std::string_view engineFolder, std::string_view library);
// Loads the module and calls its load entry: -3 a module of that short name is
// loaded already, -1 found nowhere, -2 no load entry (nothing kept), else the
// number of the candidate path it was loaded from.
ExtendedValue ModuleLoad(std::string_view prefix, std::string_view name);
// Uses and Module: the result of the last name of the list.
ExtendedValue Uses();
// Calls each loaded module's unload entry, frees the libraries in loading
// order and leaves the table with its one free entry.
void ModulesUnload();


// ---- Pre-parse pass (engine/preparse.cpp) ----
// One pass over the whole text before it runs: fills the token cache, loads
// the modules of top-level Uses, registers Alias names and every script
// function, collects type names and #BUNDLE options, and checks the balance of
// the blocks. PreParseActive (executor section) is 1 while it runs.
// The open blocks of one scope: + at an opening statement, - at its closer.
struct BlockCounterRecord {
  char name[65];        // "Global", or the upper-cased function name
  int32_t ifLevel, forLevel, whileLevel, selectLevel, doLevel;
};
// Record 1 is the main level, record 2 the function being read; element 0 unused.
using ScopeBlockLevels = std::vector<BlockCounterRecord>;
// The kinds of the innermost open blocks in opening order; element 0 is the
// bottom entry of state 0, never removed.
enum : int32_t {
  BlockStateBottom = 0, BlockStateIf = 1, BlockStateFor = 2, BlockStateWhile = 3, BlockStateSelect = 4,
  BlockStateDo = 5, BlockStateWith = 6
};
using BlockStateStack = std::vector<int32_t>;
// Names of the TYPE and UNION definitions met so far; only while a pass runs.
extern HashTable *PreParseTypeNames;

// startPosition 0: the pass over the whole text (Run); else the nested pass
// over definitions placed at that offset. Errors leave AbortFlag set.
void PreParse(int32_t startPosition);
// The cursor to the start of the text, unknown names allowed or not.
void TokenizerReset(uint8_t allowUnknown);
void StateLevelPush(BlockStateStack &stack, int32_t state);
// Removes the top entry when it holds expected; otherwise raises the error of
// the block on top (nothing for the bottom entry) and removes nothing.
void StateLevelPop(BlockStateStack &stack, int32_t expected);
// The end-of-scope test of one record: the first of its IF, FOR, WHILE,
// SELECT and DO levels that is not 0 raises its error with the four-line
// text naming the record. False when it raised.
bool BlockLevelsBalanced(const BlockCounterRecord &record);
