// The host entry points: what the start-up builds, what Run fills and
// returns, what the release clears, and the small run-time information calls.
#include "engine_fixture.h"

#include "data/data.h"
#include "flow/flow.h"
#include "procs/procs.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace std::string_literals;

// Quorvelin_Init, Quorvelin_Run and Quorvelin_Release are called as a host would call them, and
// the engine's global variables are then compared with fixed values. The EngineTest fixture starts
// the engine before a test and releases it afterwards, so a test that releases by itself calls
// SetUp again to give TearDown something to release. Those globals outlive a single test, which is
// why values set by hand, such as ScriptReturnCode or WithLevel, are put back at the end. Engine
// strings go through TakeText, which copies the text before it frees the string and so must be
// handed one that nobody else frees.
std::string TakeText(DynString text) {
  std::string s(DynStrView(text));
  DynStrFree(text);
  return s;
}

// The engine does not take over the name it is asked for: item is still owned here after the call
// and is freed here, while the answer is freed by TakeText.
std::string RunTimeInfo(std::string_view name) {
  DynString item = DynStrFromView(name);
  std::string result = TakeText(Quorvelin_GetRunTimeInfo(item));
  DynStrFree(item);
  return result;
}

// The index counts from 1. Element 1 is the folder the script works from and element 2 is the
// script's full name, or the folder again when the script came as text.
std::string PathListElement(int32_t index) { return TakeText(ElementLoadString(ScriptPathList, index)); }

TEST(LibMainTest, TheLibraryStoredItsOwnInstanceWhenLoaded) {
  // The constructor ran before any test: the instance is the load address.
  EXPECT_EQ(EngineInstanceHandle, PlatformEngineLoadAddress());
  EXPECT_NE(EngineInstanceHandle, 0u);
}

TEST(LibMainTest, AnswersOneForTheFourReasonsOnly) {
  // LibMain overwrites EngineInstanceHandle on every call, so the real load address is kept here
  // and handed back through LibMain at the end. Otherwise the engine would go on with 0x5000 as
  // its instance.
  uint32_t saved = EngineInstanceHandle;
  for (uint32_t reason = 0; reason <= 3; ++reason) EXPECT_EQ(LibMain(0x4000, reason, 0), 1) << reason;
  // Reason 4 is the first one outside 0 to 3. It is answered with 0, yet the handle is stored all
  // the same.
  EXPECT_EQ(LibMain(0x5000, 4, 0), 0);
  EXPECT_EQ(EngineInstanceHandle, 0x5000u) << "stored on every call";
  LibMain(saved, 1, 0);
}

TEST(InitTest, AnEmptyTextBuildsNothingButTheFirstSteps) {
  // Both names are emptied first, so the values found after the call can only come from this Init.
  // They are set before the script text is looked at, which is why they are there although Init
  // answers -1.
  DynStrAssign(&EntryPointName, "");
  DynStrAssign(&DigitChars, "");
  EXPECT_EQ(Quorvelin_Init(0, 0, nullptr), -1);
  EXPECT_EQ(DynStrView(EntryPointName), "QVMain");
  EXPECT_EQ(DynStrView(DigitChars), "0123456789");
  EXPECT_EQ(DynStrView(LetterChars), "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
}

TEST_F(EngineTest, StartUpBuildsTheStoresAndSetsTheScalars) {
  EXPECT_EQ(VariableRecordSize, 151);
  EXPECT_EQ(ScratchAreaSize[0], 40000);
  EXPECT_EQ(ScratchAreaSize[1], 40000);
  EXPECT_EQ(CallDepth, 1);
  EXPECT_EQ(CallStackCapacity, 200);
  EXPECT_EQ(DataObjectGetCount(ReturnPositionStack), 200);
  EXPECT_EQ(DataObjectGetTypeCode(StringResultStack), TypeCodeString);
  EXPECT_EQ(DataObjectGetTypeCode(NumberResultStack), TypeCodeExtended);
  EXPECT_EQ(DataObjectGetElementSize(ForRecords), 78);
  EXPECT_EQ(DataObjectGetCount(ForRecords), 64);
  EXPECT_EQ(DataObjectGetCount(WhileStackBlock), 64);
  EXPECT_EQ(DataObjectGetCount(WithStackBlock), 50);
  EXPECT_EQ(DataObjectGetDimCount(WithStackBlock), 2u);
  // WithStack is a bare pointer into the data of WithStackBlock, so it holds only as long as that
  // block is neither freed nor moved.
  EXPECT_EQ(WithStack, DataObjectGetDataPtr(WithStackBlock));
  EXPECT_EQ(DataObjectGetCount(ScriptPathList), 2);
  EXPECT_EQ(DataObjectGetCount(BundleInfoList), 15);
  EXPECT_EQ(DataObjectGetCount(BundleFileList), 256);
  EXPECT_NE(KeywordDictionary, nullptr);
  EXPECT_NE(UdtDictionary, nullptr);
  EXPECT_NE(ClassDictionary, nullptr);
  EXPECT_NE(FunctionDictionary, nullptr);
  EXPECT_NE(LibraryDictionary, nullptr);
  ASSERT_EQ(ModuleTable.size(), 1u);
  EXPECT_EQ(ModuleTable[0].moduleHandle, 0u) << "one free entry";
  EXPECT_EQ(StackLevel, 1);
  // The next check indexes StackFrames[1], so the test has to stop here if that frame does not
  // exist.
  ASSERT_GE(StackFramesUpper, 1);
  EXPECT_GT(HashCount(StackFrames[1].variableDictionary), 400) << "the built-in equates";
  EXPECT_EQ(DynStrView(SourceText), " ");
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(HostInstanceHandle, 0x1000u);
  EXPECT_GE(InitTime, 0.0);
}

TEST_F(EngineTest, StartUpRaisesTheScopeSerialAndClearsTheLevels) {
  int32_t serial = ScopeSerial;
  // All four levels get a value a start-up must remove. Left alone they would add up to 12 in the
  // last check instead of 0.
  ForLevel = DoLevel = IfLevel = WhileLevel = 3;
  DynString text = DynStrFromView("again");
  ASSERT_EQ(Quorvelin_Init(0, 0, text), 0);
  DynStrFree(text);
  EXPECT_EQ(ScopeSerial, serial + 1);
  EXPECT_EQ(ForLevel + DoLevel + IfLevel + WhileLevel, 0);
}

TEST_F(EngineTest, ReleaseLeavesNoTableBehind) {
  ASSERT_EQ(Quorvelin_Release(0), 0);
  EXPECT_EQ(KeywordDictionary, nullptr);
  EXPECT_EQ(UdtDictionary, nullptr);
  EXPECT_EQ(ClassDictionary, nullptr);
  EXPECT_EQ(FunctionDictionary, nullptr);
  EXPECT_EQ(LibraryDictionary, nullptr);
  EXPECT_EQ(StackFrames[1].variableDictionary, nullptr);
  EXPECT_EQ(ScriptPathList, nullptr);
  EXPECT_EQ(ModuleTable.size(), 1u);
  // What a module's unload entry could still ask finds nothing.
  EXPECT_EQ(KeywordLookup("STOP"), TokenClassUnknown);
  // With the dictionaries gone, adding an equate has to come back with 0 instead of using a null
  // table.
  EXPECT_EQ(_Quorvelin_AddEquate("%LATE", "", 1, 20), 0);
  SetUp();  // TearDown releases once more
}

// Forty nested string SELECT blocks grow both tables past their first size and
// leave their values in them.
void GrowSelectTables() {
  std::string text;
  // Each block opens inside the Case of the one before it, so the 40th Select stands at level 40
  // when the first End Select is reached.
  for (int i = 0; i < 40; ++i) text += "Select Case \"b\"\r\nCase \"b\"\r\n";
  for (int i = 0; i < 40; ++i) text += "End Select\r\n";
  RunScriptText(text);
  ASSERT_EQ(AbortFlag, 0);
  // Index 0 is not a level, so 33 entries cover levels 1 to 32 and forty levels must have made the
  // table larger. A failing ASSERT leaves only this helper; the calling test goes on.
  ASSERT_GT(SelectRecords.size(), 33u);
  // The text of level 40 is still held after its End Select. That gives the next start-up or
  // release a string to free.
  ASSERT_NE(SelectStrings[40], nullptr);
}

TEST_F(EngineTest, StartUpAndReleaseGiveTheSelectTablesTheirFirstSize) {
  GrowSelectTables();
  SetUp();   // a second start-up
  EXPECT_EQ(SelectRecords.size(), 33u) << "levels 1 to 32";
  EXPECT_EQ(SelectStrings.size(), 33u);
  GrowSelectTables();
  ASSERT_EQ(Quorvelin_Release(0), 0);
  EXPECT_EQ(SelectRecords.size(), 33u);
  ASSERT_EQ(SelectStrings.size(), 33u);
  for (DynString value : SelectStrings) EXPECT_EQ(value, nullptr) << "the kept values are freed";
  SetUp();  // TearDown releases once more
}

TEST_F(EngineTest, AnEmptyTextRunsToItsEndWithoutError) {
  EXPECT_EQ(RunScriptText(""), 0);
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(TokenCode, TokenCodeEndOfFile);
  EXPECT_EQ(DoEventsEnabled, 1);
  EXPECT_EQ(BoundCheckMode, 482);
  EXPECT_EQ(DefaultParameterPassing, 2);
  EXPECT_EQ(RunMode, RunModeConsole);
}

TEST_F(EngineTest, TheRunReturnsTheScriptReturnCode) {
  // Set before the run and touched by nothing in the script, the code has to survive the load and
  // come back as Run's result.
  ScriptReturnCode = 7;
  EXPECT_EQ(RunScriptText("' nothing but a comment"), 7);
  ScriptReturnCode = 0;
}

TEST_F(EngineTest, TabsReachTheProgramAsBlanks) {
  RunScriptText("\t:\t\"a\tb\"");   // the literal makes the run fail; the text is loaded all the same
  // Tabs are replaced in the whole text, string literals included, so "a<tab>b" in quotes turns
  // into "a b".
  EXPECT_EQ(DynStrView(SourceText).find('\t'), std::string_view::npos);
  EXPECT_NE(DynStrView(SourceText).find("\"a b\""), std::string_view::npos);
}

TEST_F(EngineTest, AScriptGivenAsTextIsPlacedInTheHostFolder) {
  RunScriptText("");
  EXPECT_EQ(PathListElement(1), AppDirectory());
  EXPECT_EQ(PathListElement(2), AppDirectory());
  EXPECT_EQ(RunTimeInfo("SCRIPT_PATH"), AppDirectory());
}

TEST_F(EngineTest, AFileNameWithoutFolderIsLookedForInTheHostFolder) {
  DynString name = DynStrFromView("no_such_script.qvscpt");
  // Run answers 0 even though the file is missing; the failure shows only in LastErrorCode. The
  // path list is filled before the load is tried, so both elements can still be checked.
  EXPECT_EQ(Quorvelin_Run(0, name, 0, 0, 0, 0, 0, RunModeConsole, 0), 0);
  DynStrFree(name);
  EXPECT_EQ(PathListElement(1), AppDirectory());
  EXPECT_EQ(PathListElement(2), AppDirectory() + "no_such_script.qvscpt");
  EXPECT_EQ(LastErrorCode, 16) << "the file is not there";
}

TEST_F(EngineTest, TheHostFolderOptionReplacesTheScriptFolder) {
  DynString name = DynStrFromView("/nowhere/else/x.qvscpt");
  // The fourth argument is the option. Without it element 1 would be the script's own folder,
  // /nowhere/else/; element 2 keeps the full name either way.
  Quorvelin_Run(0, name, 0, 1, 0, 0, 0, RunModeConsole, 0);
  DynStrFree(name);
  EXPECT_EQ(PathListElement(1), AppDirectory());
  EXPECT_EQ(PathListElement(2), "/nowhere/else/x.qvscpt");
  EXPECT_EQ(KeepMessageLoopOnError, 1);
  // With the option set, an error leaves the host's message loop running.
  PlatformMessage message;
  // The script file does not exist, so an error did occur, but no quit message may be waiting.
  EXPECT_FALSE(PlatformPeekMessage(&message, 0, 0, 0, true));
  KeepMessageLoopOnError = 0;
}

TEST_F(EngineTest, AnErrorEndsTheHostMessageLoopOnce) {
  RunScriptText("Push");
  PlatformMessage message;
  ASSERT_TRUE(PlatformPeekMessage(&message, 0, 0, 0, true));
  EXPECT_EQ(message.message, PlatformMessageQuit);
  // The first peek removed the quit message, so a second one found here would mean that the error
  // had posted it twice.
  EXPECT_FALSE(PlatformPeekMessage(&message, 0, 0, 0, true));
}

TEST_F(EngineTest, ARunAfterAnErrorLoadsButRunsNothing) {
  RunScriptText("Push");
  ASSERT_EQ(LastErrorCode, 921);
  // A run that went through would return this 5, so the 0 below shows that the second script was
  // loaded but not started.
  ScriptReturnCode = 5;
  EXPECT_EQ(RunScriptText("Transpose"), 0);
  EXPECT_EQ(LastErrorCode, 921);
  ScriptReturnCode = 0;
}

TEST_F(EngineTest, AWithBlockLeftOpenEndsWithError64UnlessStopped) {
  // The level is raised by hand to look like a With block that was never closed.
  WithLevel = 1;
  RunScriptText("");
  EXPECT_EQ(LastErrorCode, 64);
  // The first half ended in an error, and after an error a run executes nothing, so Stop needs a
  // fresh start-up.
  SetUp();
  WithLevel = 1;
  LastErrorCode = 0;
  RunScriptText("Stop");
  EXPECT_EQ(AbortFlag, 1);
  EXPECT_EQ(LastErrorCode, 0) << "Stop reports nothing";
  WithLevel = 0;
}

TEST_F(EngineTest, WithoutTheEntryPointFunctionItsNameIsCleared) {
  // The start-up sets the name to QVMain. The run finds no such function in the script and empties
  // it.
  RunScriptText("");
  EXPECT_EQ(DynStrView(EntryPointName), "");
}

// A packed copy holds only the program (no scratch areas, so a short script
// gets its filler lines) and runs nothing unless the dependency list is asked
// with exactly 1; SourceText stays the plain program for that pass.
TEST_F(EngineTest, PackedCopyAndDependencyList) {
  // The process id in the folder name keeps test processes that run at the same time apart.
  std::string folder = std::filesystem::temp_directory_path() / ("lifecycle_pack_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::string script = folder + "/app.qvscpt";
  std::ofstream(script, std::ios::binary) << "Dim ran As Long\r\nran = 1\r\n";
  struct Row {
    int32_t deps;
    bool wantList;
  } rows[] = {{0, false}, {2, false}, {1, true}};
  for (const Row &row : rows) {
    // Output of the previous row is deleted first, so the exists checks speak about this run
    // alone.
    std::filesystem::remove(script + "x");
    std::filesystem::remove(script + ".sdep");
    // The first row uses the start-up the fixture has already made; each later row gets a release
    // and a new start-up.
    if (&row != rows) {
      TearDown();
      SetUp();
    }
    DynString source = DynStrFromView(script);
    EXPECT_EQ(Quorvelin_Run(0, source, 0, 0, 0, 0, 1, RunModeConsole, row.deps), 0) << row.deps;
    DynStrFree(source);
    EXPECT_EQ(AbortFlag, 0) << row.deps;
    EXPECT_EQ(std::filesystem::exists(script + ".sdep"), row.wantList) << row.deps;
    EXPECT_EQ(ZLibHandle, 0u) << "the library is unloaded again";
    // The plain program is what the pre-parse saw (its names upper-cased) and
    // what stays loaded.
    std::string loaded(SourceTextPtr, 8);
    for (char &c : loaded) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(loaded, "DIM RAN ") << row.deps;
    std::ifstream in(script + "x", std::ios::binary);
    std::string packed((std::istreambuf_iterator<char>(in)), {});
    // The s suffix keeps the NUL in the expected mark; as a plain literal it would end after three
    // bytes.
    ASSERT_EQ(packed.substr(0, 4), "QV\x01\0"s) << row.deps;
    // Run has unloaded the library again, so it must be loaded here before the copy can be
    // decoded.
    ASSERT_NE(ZLibLoad(), 0u);
    std::string plain = packed;
    ASSERT_EQ(ScriptDecode(plain, 3, static_cast<uint32_t>(plain.size()), 0), 0);
    ZLibUnload();
    EXPECT_EQ(plain.substr(0, 30), "Dim ran As Long\r\nran = 1\r\n\r\n\r\n") << "the program, then the filler";
    EXPECT_EQ(plain.find('\0'), std::string::npos) << "no scratch area in the copy";
    EXPECT_NE(plain.find("\r\n' "), std::string::npos) << "filler lines for a short script";
  }
  std::filesystem::remove_all(folder);
}

TEST_F(EngineTest, AMissingTraceModuleIsPassedOver) {
  DynString text = DynStrFromView("");
  // The fifth argument asks for the trace module. Its absence must neither change the result nor
  // set AbortFlag.
  EXPECT_EQ(Quorvelin_Run(0, text, 1, 0, 1, 0, 0, RunModeConsole, 0), 0);
  DynStrFree(text);
  EXPECT_EQ(AbortFlag, 0);
}

TEST_F(EngineTest, RunTimeInfoNamesInAnyCase) {
  // A leading blank makes the name unknown, and an unknown name gives an empty text. SCRIPT_PATH
  // is empty as well, because no script has been run since the start-up.
  struct Row {
    const char *name;
    std::string want;
  } rows[] = {
      {"HWND", "0"},
      {"hwnd", "0"},
      {" HWND", ""},
      {"APP_PATH", AppDirectory()},
      {"app_path", AppDirectory()},
      {"SCRIPT_PATH", ""},
      {"OTHER", ""},
      {"", ""},
  };
  for (const Row &row : rows) EXPECT_EQ(RunTimeInfo(row.name), row.want) << row.name;
}

TEST_F(EngineTest, TheWindowHandleIsGivenSigned) {
  DynString text = DynStrFromView("x");
  Quorvelin_Init(0xFFFFFFFEu, 0x80001000u, text);
  DynStrFree(text);
  // 0xFFFFFFFE read as a signed 32-bit number is -2. In the same way 0x80001000 becomes
  // -2147483648 + 4096 = -2147479552 below.
  EXPECT_EQ(RunTimeInfo("HWND"), "-2");
  EXPECT_EQ(GetCurrentInstance(), -2147479552.0L);
}

TEST_F(EngineTest, ThePackedMarkOfTheLastLoadIsReported) {
  RunScriptText("");
  EXPECT_EQ(Quorvelin_ScriptIsObfuscated(), 0);
}

}  // namespace
