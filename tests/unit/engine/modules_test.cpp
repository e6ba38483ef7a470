// The module loader: the places searched and their order, the families of
// load and unload entries, the table of loaded modules, and Uses and Module
// as the pre-parse and the running script meet them.
#include "engine_fixture.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>

// The test modules' unload entries count here, by entry kind.
extern "C" {
// C linkage keeps the name unmangled and default visibility leaves it exportable, so libraries
// loaded at run time can bind to this one array. It lives outside them, so the counts can still be
// read after a library is freed.
__attribute__((visibility("default"))) int32_t QvTestModuleUnloads[6] = {};
}

namespace {

namespace fs = std::filesystem;

const std::string ModuleFolder = QV_TEST_MODULE_DIR;   // where the build puts the test modules

class ModulesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/qvmodulesXXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // Paths are built by plain concatenation here, so the folder has to end in a slash.
    scriptFolder = std::string(pattern) + "/";
    ElementStoreString(ScriptPathList, scriptFolder, 1);
    // The counts are shared by the whole process and would otherwise carry over from an earlier
    // test.
    for (int32_t &count : QvTestModuleUnloads) count = 0;
  }
  void TearDown() override {
    EngineTest::TearDown();
    // With an error code, remove_all reports failure through it instead of throwing out of the
    // teardown.
    std::error_code ignored;
    fs::remove_all(scriptFolder, ignored);
  }
  // Copies a built test module to a place under the script folder.
  void Place(std::string_view module, std::string_view relative) {
    fs::path target = scriptFolder + std::string(relative);
    // copy_file does not create folders, so the parents must exist first.
    fs::create_directories(target.parent_path());
    fs::copy_file(ModuleFolder + std::string(module) + ".so", target, fs::copy_options::overwrite_existing);
  }
  // Finds a loaded entry by its exact short name, letter case included, and gives null if there is
  // none. The pointer refers into ModuleTable, so fetch it again after anything that changes the
  // table.
  const ModuleEntry *Entry(std::string_view shortName) {
    for (const ModuleEntry &entry : ModuleTable)
      if (entry.moduleHandle && shortName == entry.shortName) return &entry;
    return nullptr;
  }
  // Asks the loaded library itself which folder its load entry received, through a function it
  // exports; without that export the result is empty.
  std::string FolderGiven(const ModuleEntry *entry) {
    auto folder = reinterpret_cast<const char *(*)()>(
        static_cast<uintptr_t>(PlatformLibrarySymbol(entry->moduleHandle, "EntryKindFolder")));
    return folder ? folder() : "";
  }
  // Returns -1 when the export is absent, which keeps that case apart from a library whose load
  // entry has run zero times.
  int32_t LoadsSeen(const ModuleEntry *entry) {
    auto loads = reinterpret_cast<int32_t (*)()>(
        static_cast<uintptr_t>(PlatformLibrarySymbol(entry->moduleHandle, "EntryKindLoads")));
    return loads ? loads() : -1;
  }
  // Takes a script through loading and the pre-parse without running it. A failed ASSERT here
  // returns only from this helper, so the calling test goes on.
  void PreParseText(std::string_view text) {
    ASSERT_EQ(LoadScript(text, 1), 0);
    ASSERT_TRUE(TokenCacheSize(static_cast<int32_t>(DynStrLen(SourceText))));
    // Stored again after LoadScript, so the pass searches this test's folder whatever loading put
    // in element 1.
    ElementStoreString(ScriptPathList, scriptFolder, 1);
    PreParse(0);
  }
  std::string scriptFolder;
};

// The number is what ModuleLoad returns on success: 1 to 7 for the first folder, 11 to 17 for the
// second, 20 for the third. The two full groups differ in order: Bin/L/L.so precedes Lib/L/L.so in
// the first (5, 6) but follows it in the second (15, 16).
TEST(ModuleCandidates, TheSearchOrderAndItsNumbers) {
  struct Row {
    int32_t number;
    const char *path;
  } rows[] = {
      {1, "/s/L.so"},         {2, "/s/Lib/L.so"},     {3, "/s/Bin/L.so"},     {4, "/s/Mod/L.so"},
      {5, "/s/Bin/L/L.so"},   {6, "/s/Lib/L/L.so"},   {7, "/s/Mod/L/L.so"},   {11, "/a/L.so"},
      {12, "/a/Lib/L.so"},    {13, "/a/Bin/L.so"},    {14, "/a/Mod/L.so"},    {15, "/a/Lib/L/L.so"},
      {16, "/a/Bin/L/L.so"},  {17, "/a/Mod/L/L.so"},  {20, "/e/Lib/L.so"},
  };
  std::vector<ModuleCandidate> candidates = ModuleCandidatePaths("/s/", "/a/", "/e/", "L");
  // Must stop the test on a mismatch, because the loop indexes rows by the candidate count.
  ASSERT_EQ(candidates.size(), std::size(rows));
  for (size_t i = 0; i < candidates.size(); ++i) {
    EXPECT_EQ(candidates[i].number, rows[i].number) << "row " << i;
    EXPECT_EQ(candidates[i].path, rows[i].path) << "row " << i;
  }
}

TEST_F(ModulesTest, AModuleOnlyInItsOwnFolderUnderModIsCandidateSeven) {
  // The file's letter case differs from the library name Quorvelin_probe; the recorded path is
  // expected to carry the spelling on disk.
  Place("Quorvelin_EntryKind1", "Mod/Quorvelin_Probe/quorvelin_probe.so");
  EXPECT_EQ(ModuleLoad("Quorvelin_", "probe"), 7);
  const ModuleEntry *entry = Entry("probe");
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->libraryName, "Quorvelin_probe");
  EXPECT_EQ(std::string(entry->path), scriptFolder + "Mod/Quorvelin_Probe/quorvelin_probe.so");
  EXPECT_EQ(entry->inUse, 1);
  EXPECT_EQ(entry->entryKind, 1);
  // The load entry is given the folder the library was found in.
  EXPECT_EQ(FolderGiven(entry), scriptFolder + "Mod/Quorvelin_Probe/");
}

TEST_F(ModulesTest, TheScriptFolderComesBeforeTheHostFolder) {
  // The host program's folder holds every test module under Mod/.
  EXPECT_EQ(ModuleLoad("Quorvelin_", "EntryKind3"), 14);
  Place("Quorvelin_EntryKind2", "LIB/QUORVELIN_ENTRYKIND2.SO");
  // Spaces around the name and its letter case do not matter. The same module also exists as
  // candidate 14, so 2 shows that the script folder wins.
  EXPECT_EQ(ModuleLoad("Quorvelin_", " entrykind2 "), 2);
  ASSERT_NE(Entry("entrykind2"), nullptr);
  EXPECT_EQ(FolderGiven(Entry("entrykind2")), scriptFolder + "LIB/");
}

TEST_F(ModulesTest, ABackslashInTheNameIsAFolder) {
  // The folder is part of the name, so the plain host pattern, 11, already reaches
  // mod/Quorvelin_EntryKind4.so; without it the match would be 14.
  EXPECT_EQ(ModuleLoad("", "mod\\Quorvelin_EntryKind4"), 11);
  EXPECT_NE(Entry("mod\\Quorvelin_EntryKind4"), nullptr);
}

TEST_F(ModulesTest, EachFamilyOfLoadEntriesIsCalledWithTheFolder) {
  struct Row {
    const char *name;
    // EntryKind5 is recorded as kind 1 too, which is why two unloads of kind 1 are expected below.
    uint8_t kind;
  } rows[] = {{"EntryKind1", 1}, {"EntryKind2", 2}, {"EntryKind3", 3}, {"EntryKind4", 4}, {"EntryKind5", 1}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ModuleLoad("Quorvelin_", row.name), 14);
    const ModuleEntry *entry = Entry(row.name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->entryKind, row.kind);
    EXPECT_EQ(LoadsSeen(entry), 1);
    EXPECT_EQ(FolderGiven(entry), ModuleFolder);
  }
  // Five loads give five entries, not six, because the first takes the free entry of the empty
  // table.
  EXPECT_EQ(ModuleTable.size(), 5u);
  // Unload entries by the kind recorded at load; every library is freed.
  ModulesUnload();
  EXPECT_EQ(QvTestModuleUnloads[1], 2);
  EXPECT_EQ(QvTestModuleUnloads[2], 1);
  EXPECT_EQ(QvTestModuleUnloads[3], 1);
  EXPECT_EQ(QvTestModuleUnloads[4], 1);
  ASSERT_EQ(ModuleTable.size(), 1u);
  EXPECT_EQ(ModuleTable[0].moduleHandle, 0u);
}

TEST_F(ModulesTest, ReleaseUnloadsTheModules) {
  ASSERT_EQ(ModuleLoad("Quorvelin_", "EntryKind2"), 14);
  Quorvelin_Release(0);
  EXPECT_EQ(QvTestModuleUnloads[2], 1);
  EXPECT_EQ(ModuleTable.size(), 1u);
  DynString text = DynStrFromView("test");
  // Init must succeed again after a release, and it leaves the engine started for the fixture's
  // teardown.
  ASSERT_EQ(Quorvelin_Init(0, 0x1000, text), 0);
  DynStrFree(text);
}

TEST_F(ModulesTest, ALibraryWithoutLoadEntryLeavesNoTrace) {
  // The file is found but rejected, hence -2 and not the -1 of a name found nowhere.
  EXPECT_EQ(ModuleLoad("Quorvelin_", "EntryKind0"), -2);
  ASSERT_EQ(ModuleTable.size(), 1u);
  EXPECT_EQ(ModuleTable[0].moduleHandle, 0u);
  EXPECT_EQ(ModuleTable[0].shortName[0], '\0');
  EXPECT_EQ(ModuleIsLoaded("EntryKind0", nullptr), 0);
  // The cleared entry is the one the next module takes.
  EXPECT_EQ(ModuleLoad("Quorvelin_", "EntryKind1"), 14);
  EXPECT_EQ(ModuleTable.size(), 1u);
  EXPECT_EQ(ModuleLoad("Quorvelin_", "EntryKind2"), 14);
  EXPECT_EQ(ModuleTable.size(), 2u);
}

TEST_F(ModulesTest, NamesAlreadyLoadedAndNamesFoundNowhere) {
  // While the table holds its free entry, the empty name is "loaded".
  EXPECT_EQ(ModuleLoad("Quorvelin_", ""), -3);
  EXPECT_EQ(ModuleLoad("Quorvelin_", "NoSuchModule"), -1);
  EXPECT_EQ(ModuleLoad("Quorvelin_", "EntryKind1"), 14);
  // The prefix is not doubled: a name that already carries it counts as the loaded EntryKind1.
  EXPECT_EQ(ModuleLoad("Quorvelin_", "Quorvelin_EntryKind1"), -3);
  EXPECT_EQ(ModuleLoad("Quorvelin_", "ENTRYKIND1"), -3);
  // The refused loads must not have called the load entry again.
  EXPECT_EQ(LoadsSeen(Entry("EntryKind1")), 1);
  uint32_t handle = 0;
  EXPECT_EQ(ModuleIsLoaded("entrykind1", &handle), 1);
  EXPECT_EQ(handle, Entry("EntryKind1")->moduleHandle);
  EXPECT_EQ(ModuleIsLoaded("EntryKind2", &handle), 0);
}

TEST_F(ModulesTest, ModuleTakesTheNameUnchangedAndLoadsAgain) {
  EXPECT_EQ(ModuleLoad("Quorvelin_", "EntryKind1"), 14);
  // With an empty prefix the name stays whole and does not match the short name EntryKind1, so a
  // second entry is made. Both entries share one library in memory, so its own counter reaches 2.
  EXPECT_EQ(ModuleLoad("", "Quorvelin_EntryKind1"), 14);
  EXPECT_EQ(ModuleTable.size(), 2u);
  EXPECT_EQ(LoadsSeen(Entry("EntryKind1")), 2);
  ModulesUnload();
  // Each of the two entries gets its own unload call, although the library is the same.
  EXPECT_EQ(QvTestModuleUnloads[1], 2);
}

TEST_F(ModulesTest, TopLevelUsesLoadsInThePassAndBodiesDoNot) {
  PreParseText(
      "Uses \"EntryKind1\", \"EntryKind2\"\r\n"
      "Module \"EntryKind3\"\r\n"
      "Sub Later()\r\n  Uses \"EntryKind4\"\r\nEnd Sub\r\n");
  ASSERT_EQ(AbortFlag, 0);
  EXPECT_EQ(ModuleIsLoaded("EntryKind1", nullptr), 1);
  EXPECT_EQ(ModuleIsLoaded("EntryKind2", nullptr), 1);
  // Module is left for the running script, and so is a Uses inside a Sub body.
  EXPECT_EQ(ModuleIsLoaded("EntryKind3", nullptr), 0);
  EXPECT_EQ(ModuleIsLoaded("EntryKind4", nullptr), 0);
}

TEST_F(ModulesTest, AUsesListInParenthesesNeedsItsClose) {
  PreParseText("Uses (\"EntryKind1\", \"EntryKind2\"\r\n");
  EXPECT_EQ(LastErrorCode, 20);
  // The names were loaded before the ")" was missed.
  EXPECT_EQ(ModuleIsLoaded("EntryKind2", nullptr), 1);
}

TEST_F(ModulesTest, TheLibraryLayerFindsFilesInAnyLetterCase) {
  Place("Quorvelin_EntryKind1", "Some/Folder/Lib.so");
  // Backslashes act as folder separators, and each part of the path may differ in case from the
  // name on disk.
  uint32_t handle = PlatformLibraryLoad(scriptFolder + "some\\FOLDER\\lib.SO");
  ASSERT_NE(handle, 0u);
  EXPECT_NE(PlatformLibrarySymbol(handle, "LoadLocalSymbols"), 0u);
  EXPECT_EQ(PlatformLibrarySymbol(handle, "NoSuchEntry"), 0u);
  PlatformLibraryFree(handle);
  EXPECT_EQ(PlatformLibraryLoad(scriptFolder + "missing.so"), 0u);
  EXPECT_EQ(PlatformLibraryLoad(""), 0u);
  // A bare name is never searched along the system's library path.
  EXPECT_EQ(PlatformLibraryLoad("libc.so.6"), 0u);
}

}  // namespace
