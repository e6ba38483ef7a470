// The host entry points: Init builds the engine's process-wide state, Run
// loads, prepares and executes one script, Release unloads and frees. There
// is no engine object: every entry point works on the globals defined here.
#include "core/run_error.h"
#include "engine/fast_paths.h"
#include "engine/keywords.h"
#include "engine/lifecycle.h"
#include "engine/loader.h"
#include "engine/tokens.h"

#include "data/data.h"
#include "flow/flow.h"
#include "procs/procs.h"

#include <string.h>

#include <string>

uint32_t EngineInstanceHandle = 0, HostWindowHandle = 0, HostInstanceHandle = 0;
int32_t UseHostFolder = 0, LoadTraceModule = 0, WriteErrorLog = 0, RunMode = 0;
uint8_t KeepMessageLoopOnError = 0;
int32_t DefaultParameterPassing = 0;
DataObject *ScriptPathList = nullptr, *BundleInfoList = nullptr, *BundleFileList = nullptr;
DynString EntryPointName = nullptr;
int32_t ScriptReturnCode = 0;
double InitTime = 0, LoadTime = 0, PreParseTime = 0, RunStartTime = 0;
uint8_t RunStartTimeIsDuration = 0;
DynString DigitChars = nullptr, LetterChars = nullptr;

namespace {

constexpr int32_t UdtBuckets = 1009, ClassBuckets = 1009,
                  FunctionBuckets = 3079, LibraryBuckets = 3049, GlobalVariableBuckets = 10093;

// The library's constructor stands in for the entry function the loader of
// the engine's own platform would call with "process attach".
__attribute__((constructor)) void EngineLibraryLoaded() {
  LibMain(PlatformEngineLoadAddress(), 1, 0);
}

DataObject *NewTable(uint8_t typeCode, int32_t elementSize, int32_t d1, int32_t d2 = 0) {
  return DataObjectNew(0, 0, typeCode, elementSize, d1, d2, 0, 0);
}

void StoreListText(DataObject *list, int32_t index, std::string_view text) {
  ElementStoreString(list, text, index);
}

std::string Trimmed(std::string_view text) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = text.find_last_not_of(' ');
  return std::string(text.substr(b, e - b + 1));
}

std::string UpperAscii(std::string_view text) {
  std::string s(text);
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// The entry-point function's record, found under its upper-cased name.
FunctionRecord *EntryPointFind() {
  std::string key = UpperAscii(DynStrView(EntryPointName));
  if (key.empty()) return nullptr;
  return static_cast<FunctionRecord *>(
      HashFind(FunctionDictionary, key, HashText31N(key.data(), static_cast<uint32_t>(key.size()))));
}

// Grows StackFrames to at least index upper, keeping its entries (new ones
// zero); false (error 0 raised, nothing changed) when out of memory.
bool StackFramesGrowTo(int32_t upper) {
  if (StackFrames && StackFramesUpper >= upper) return true;
  uint32_t bytes = static_cast<uint32_t>(upper + 1) * sizeof(StackFrame);
  void *grown = StackFrames ? EngineHeapRealloc(StackFrames, bytes) : EngineHeapAlloc(bytes);
  if (!grown) {
    RaiseRunTimeError(ErrRunTime, "Out of memory");
    return false;
  }
  int32_t first = StackFrames ? StackFramesUpper + 1 : 0;
  StackFrames = static_cast<StackFrame *>(grown);
  for (int32_t level = first; level <= upper; ++level) StackFrames[level] = StackFrame{};
  StackFramesUpper = upper;
  return true;
}

}  // namespace

int32_t LibMain(uint32_t instance, uint32_t reason, uint32_t reserved) {
  EngineInstanceHandle = instance;
  return reason <= 3 ? 1 : 0;
}

ExtendedValue GetCurrentInstance() { return static_cast<int32_t>(HostInstanceHandle); }

QV_API int32_t QV_STDCALL Quorvelin_Init(uint32_t hostWindow, uint32_t hostInstance, DynString initText) try {
  DataObjectModuleInit();
  DynStrAssign(&DigitChars, "0123456789");
  DynStrAssign(&LetterChars, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  DynStrAssign(&EntryPointName, "QVMain");
  if (DynStrLen(initText) == 0) return -1;
  double initStart = PerfTimerSeconds();
  FastPathsFromEnvironment();

  VariableRecordSize = 151;
  ScratchAreaSize[0] = ScratchAreaSize[1] = 40000;

  for (int32_t &slot : DoStack) slot = 0;
  CallDepth = 1;
  CallStackCapacity = 200;
  ReturnPositionStack = NewTable(TypeCodeLong, 0, CallStackCapacity);
  StringResultStack = NewTable(TypeCodeString, 0, CallStackCapacity);
  NumberResultStack = NewTable(TypeCodeExtended, 0, CallStackCapacity);

  ForRecords = NewTable(TypeCodeUdt, ForRecordSize, ForRecordCount);
  WhileStackBlock = NewTable(TypeCodeLong, 0, WhileStackSize);
  WhileStack = WhileStackBlock ? static_cast<int32_t *>(DataObjectGetDataPtr(WhileStackBlock)) : nullptr;
  WithStackBlock = NewTable(TypeCodeLong, 0, WithStackLevels, 2);
  WithStack = WithStackBlock ? static_cast<int32_t *>(DataObjectGetDataPtr(WithStackBlock)) : nullptr;
  for (int32_t &level : WithStackRowLevel) level = 0;   // no row is open on the new stack

  ScriptPathList = NewTable(TypeCodeString, 0, 2);
  BundleInfoList = NewTable(TypeCodeString, 0, 15);
  BundleFileList = NewTable(TypeCodeString, 0, 256);
  SelectTablesRelease();   // empty tables of the first size (levels 1 to 32), whatever a run grew

  HostWindowHandle = hostWindow;
  HostInstanceHandle = hostInstance;

  SourcePosition = 0;
  DynStrAssign(&SourceText, " ");
  SourceTextPtr = SourceText;
  AbortFlag = 0;

  KeywordDictionaryCreate();
  UdtDictionary = HashCreate(UdtBuckets, 0);
  ClassDictionary = HashCreate(ClassBuckets, 0);
  FunctionDictionary = HashCreate(FunctionBuckets, 0);
  LibraryDictionary = HashCreate(LibraryBuckets, 0);

  StackLevel = 1;
  ScopeSerial += 1;
  if (StackFramesGrowTo(1)) StackFrames[1].variableDictionary = HashCreate(GlobalVariableBuckets, 0);
  ModuleTableReset();

  KeywordTableRegister();
  DataModelStartUp();   // the built-in equates, constants of level 1

  TokenCode = 0;
  ForLevel = DoLevel = IfLevel = WhileLevel = 0;
  // A run that stopped on a stray END WITH or END SELECT leaves its level
  // below 0; the next run starts with no block open.
  WithLevel = SelectLevel = 0;
  TimerClassRegister();
  DateTimeClassRegister();
  InitTime = PerfTimerSeconds() - initStart;
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(-1);
}

QV_API int32_t QV_STDCALL Quorvelin_Run(int32_t reserved, DynString scriptSource, int32_t sourceIsText,
                                        int32_t useHostFolder, int32_t loadTraceModule, int32_t writeErrorLog,
                                        int32_t makeEncodedCopy, int32_t runMode, int32_t writeDependencies) try {
  // The console has no mouse cursor to set back to the arrow.
  DefaultParameterPassing = 2;
  BoundCheckMode = 482;
  UseHostFolder = useHostFolder;
  RunMode = runMode;
  PlatformSetWindowMode(runMode != RunModeConsole);
  LoadTraceModule = loadTraceModule;
  WriteErrorLog = writeErrorLog;
  DoEventsEnabled = 1;
  ScanLineCounter = 1;

  std::string_view source = DynStrView(scriptSource);
  std::string appFolder = AppDirectory();
  if (sourceIsText == 0) {
    std::string folder = PathSplit(source, 2);
    if (folder.empty()) {
      StoreListText(ScriptPathList, 1, appFolder);
      StoreListText(ScriptPathList, 2, appFolder + std::string(source));
    } else {
      StoreListText(ScriptPathList, 1, folder);
      StoreListText(ScriptPathList, 2, source);
    }
  } else {
    // The host hands a script read from standard input as text 2: like a
    // file typed on the command line, it is at home in the current folder.
    std::string home = sourceIsText == QV_SOURCE_FROM_STDIN ? PlatformCurrentFolder() : appFolder;
    StoreListText(ScriptPathList, 1, home);
    StoreListText(ScriptPathList, 2, home);
  }
  if (useHostFolder != 0) {
    StoreListText(ScriptPathList, 1, appFolder);
    KeepMessageLoopOnError = 1;
  }

  double loadStart = PerfTimerSeconds();
  if (sourceIsText == 0) {
    DynString mainName = ElementLoadString(ScriptPathList, 2);
    LoadScript(DynStrView(mainName), sourceIsText);
    DynStrFree(mainName);
  } else {
    LoadScript(source, sourceIsText);
  }
  if (AbortFlag) return 0;

  // Tabs reach the program as blanks, inside string literals too. The text
  // holds the scratch areas behind the program: the C library's search
  // passes over them far faster than a loop over every byte.
  for (char *at = SourceText, *end = SourceText + DynStrLen(SourceText);
       at < end && (at = static_cast<char *>(memchr(at, '\t', static_cast<size_t>(end - at))));)
    *at++ = ' ';

  if (makeEncodedCopy != 0) {
    if (ZLibLoad() == 0) return 0;
    // Only the program is packed, not the scratch areas behind it; SourceText
    // stays as loaded, so a dependency pass after the copy sees the program.
    int32_t programLength = ScratchAreaStart[0] - 100;
    std::string packedText(DynStrView(SourceText).substr(0, programLength > 0 ? programLength : 0));
    DynString mainName = ElementLoadString(ScriptPathList, 2);
    std::string copyName(DynStrView(mainName));
    DynStrFree(mainName);
    if (ScriptEncode(packedText, IsScriptFileName(FileExtension(copyName))) == 0)
      (void)FileSaveText(copyName + "x", packedText);
    if (ZLibHandle != 0) ZLibUnload();
    if (writeDependencies != 1) return 0;
  }
  LoadTime = PerfTimerSeconds() - loadStart;

  TokenCacheSize(static_cast<int32_t>(DynStrLen(SourceText)));   // one slot per offset and 200 more

  PreParseTime = PerfTimerSeconds();
  PreParse(0);
  if (AbortFlag) return 0;

  TokenCode = 0;
  PreParseTime = PerfTimerSeconds() - PreParseTime;
  RunStartTime = PerfTimerSeconds();
  RunStartTimeIsDuration = 0;

  if (writeDependencies != 0) {
    DependencyListWrite();
    if (ZLibHandle != 0) ZLibUnload();
    return 0;
  }

  TracePreviousLine = 0;
  TraceCurrentLine = 1;
  // A trace module that cannot be found is passed over without a message.
  if (loadTraceModule != 0) (void)ModuleLoad("Quorvelin_", "TRACE");

  if (!EntryPointFind()) DynStrAssign(&EntryPointName, "");

  if (MainStatementLoop()) return 0;

  RunStartTime = PerfTimerSeconds() - RunStartTime;
  RunStartTimeIsDuration = 1;
  int32_t result = ScriptReturnCode;
  if (WithLevel != 0 && TokenCode != KeywordIdStop) RaiseRunTimeError(ErrWithBlock, "");

  DynStrAssign(&EntryPointName, Trimmed(DynStrView(EntryPointName)));
  if (FunctionRecord *entry = EntryPointFind(); entry && entry->SizingKnown == 0) {
    ExtendedValue number = 0;
    DynString text = nullptr;
    Quorvelin_FunctionSimpleCall_ByPtr(entry, &number, &text, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    DynStrFree(text);
    result = RoundToInt32(number);
  }

  if (TraceInstalled && TraceHandler) TraceHandler(TraceRunEnded, 0, 0);
  return result;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_Release(int32_t reserved) try {
  // Each table's global is cleared as it goes, so that a module's unload
  // entry calling back into the engine finds nothing instead of freed memory.
  KeywordDictionaryDestroy();
  // Every level still made, from the current one down to the globals, gives
  // its variables back (a run stopped inside a call leaves levels above 1).
  for (int32_t level = StackLevel; StackFrames && level >= 1; --level)
    if (level <= StackFramesUpper) StackLevelRelease(level);
  StackLevel = 1;
  FrameSlotsRelease();  // before the function records it points into go
  FunctionStaticsRelease();
  DeclarationStateReset();
  UdtDictionaryRelease();
  ClassDictionaryRelease();
  HashDestroy(FunctionDictionary);
  FunctionDictionary = nullptr;
  FunctionHandlesForget();
  DeclaredCallsRelease();
  HashDestroy(LibraryDictionary);
  LibraryDictionary = nullptr;
  DeclareQueueReset();

  ModulesUnload();

  for (int32_t level = 1; StackFrames && level <= StackFramesUpper; ++level) {
    HashDestroy(StackFrames[level].variableDictionary);
    StackFrames[level].variableDictionary = nullptr;
  }
  StackLevelsKeptRelease();

  DataObjectFree(ScriptPathList);
  ScriptPathList = nullptr;
  DataObjectFree(BundleInfoList);
  BundleInfoList = nullptr;
  DataObjectFree(BundleFileList);
  BundleFileList = nullptr;
  DynStrAssign(&ScriptVersionText, "");
  SelectTablesRelease();
  // The call and block stacks of the start-up go too: a host that runs many
  // scripts, each between its own Init and Release, keeps no memory per run.
  for (DataObject **table : {&ReturnPositionStack, &StringResultStack, &NumberResultStack, &ForRecords,
                             &WhileStackBlock, &WithStackBlock}) {
    DataObjectFree(*table);
    *table = nullptr;
  }
  WhileStack = nullptr;
  WithStack = nullptr;
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_ScriptIsObfuscated(void) { return MainScriptObfuscated; }

QV_API DynString QV_STDCALL Quorvelin_GetRunTimeInfo(DynString name) try {
  std::string item = UpperAscii(DynStrView(name));
  if (item == "SCRIPT_PATH") return ScriptPathList ? ElementLoadString(ScriptPathList, 1) : nullptr;
  if (item == "APP_PATH") return DynStrFromView(Trimmed(AppDirectory()));
  if (item == "HWND") return DynStrFromView(std::to_string(static_cast<int32_t>(HostWindowHandle)));
  return DynStrFromView("");
} catch (...) {
  return CaughtOutOfMemory<DynString>(nullptr);
}
