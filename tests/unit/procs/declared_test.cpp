// Declared outside procedures: the library search order (with a recording
// loader), the library cache, resolution errors, and the records Declare builds.
#include "procs_fixture.h"

#include <string>
#include <vector>

namespace {

std::vector<std::string> Loaded;
std::string Answering;   // the candidate that loads

uint32_t RecordingLoader(std::string_view path) {
  Loaded.emplace_back(path);
  return path == Answering ? 0x1000u : 0u;
}

struct LoaderGuard {
  LoaderGuard() {
    Loaded.clear();
    Answering.clear();
    LibraryLoaderHook = RecordingLoader;
  }
  ~LoaderGuard() { LibraryLoaderHook = nullptr; }
};

std::vector<std::string> Folders(const std::string &s, const std::string &a, const std::string &base) {
  return {s, s + "Lib/", s + "Bin/", s + "Mod/", s + "Bin/" + base + "/", s + "Lib/" + base + "/",
          s + "Mod/" + base + "/", a, a + "Lib/", a + "Bin/", a + "Mod/", a + "Lib/" + base + "/",
          a + "Bin/" + base + "/", a + "Mod/" + base + "/", "/sys/", "/"};
}

}  // namespace

TEST(LibraryCandidates, SearchOrderAndFileNames) {
  // A name without extension is a ".DLL", tried as ".so" first; the script's
  // folders come before the host's, the C library's folder and its parent last,
  // and the current folder never.
  std::vector<std::string> expected;
  for (const std::string &folder : Folders("/s/", "/a/", "user32")) {
    expected.push_back(folder + "user32.so");
    expected.push_back(folder + "user32.DLL");
  }
  EXPECT_EQ(DeclaredLibraryCandidates(" user32 ", "/s/", "/a/", "/sys/", "/"), expected);

  struct Case {
    const char *name;
    std::vector<std::string> files;
  } cases[] = {
      {"libc.so.6", {"libc.so.6"}},
      {"libm.SO", {"libm.SO"}},
      {"calc.dll", {"calc.so", "calc.dll"}},
      {"a.b.c", {"a.b"}},
      {"tool.so7", {"tool.so7"}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> got = DeclaredLibraryCandidates(c.name, "/s/", "/a/", "/sys/", "/");
    ASSERT_EQ(got.size(), 16 * c.files.size()) << c.name;
    for (size_t i = 0; i < c.files.size(); ++i) EXPECT_EQ(got[i], "/s/" + c.files[i]) << c.name;
  }
  // The subfolder is named after the text before the first ".".
  EXPECT_EQ(DeclaredLibraryCandidates("libc.so.6", "/s/", "/a/", "/sys/", "/")[4], "/s/Bin/libc/libc.so.6");
  // A name with a folder is tried as written, once.
  EXPECT_EQ(DeclaredLibraryCandidates("C:\\Tools\\calc.dll", "/s/", "/a/", "/sys/", "/"),
            std::vector<std::string>{"C:\\Tools\\calc.dll"});
  EXPECT_EQ(DeclaredLibraryCandidates("/opt/x.so", "/s/", "/a/", "/sys/", "/"),
            std::vector<std::string>{"/opt/x.so"});
}

TEST(LibraryCandidates, LibraryExistsOrder) {
  const std::vector<std::string> got = LibraryExistsCandidates("z.so", "/s/", "/a/", "/sys/", "/");
  const std::vector<std::string> expected = {
      "/a/z.so", "/a/Lib/z.so", "/a/Bin/z.so", "/a/Mod/z.so", "/a/Lib/z/z.so", "/a/Bin/z/z.so", "/a/Mod/z/z.so",
      "/sys/z.so", "/z.so",
      "/s/z.so", "/s/Lib/z.so", "/s/Bin/z.so", "/s/Mod/z.so", "/s/Bin/z/z.so", "/s/Lib/z/z.so", "/s/Mod/z/z.so"};
  EXPECT_EQ(got, expected);
}

TEST_F(ProcsTest, LibraryCacheLoadsEachWholeTextOnce) {
  LoaderGuard guard;
  // Nothing loads: every candidate is tried, and nothing is remembered.
  EXPECT_EQ(LibraryHandleGet("nothing"), 0u);
  const size_t tried = Loaded.size();
  EXPECT_EQ(tried, 32u);
  EXPECT_EQ(LibraryHandleGet("nothing"), 0u);
  EXPECT_EQ(Loaded.size(), 2 * tried);

  // The first candidate that loads ends the search; the text is then cached.
  const std::vector<std::string> candidates = Loaded;
  Answering = candidates[9];   // one in the middle of the list
  Loaded.clear();
  EXPECT_EQ(LibraryHandleGet("nothing"), 0x1000u);
  EXPECT_EQ(Loaded.size(), 10u);
  EXPECT_EQ(Loaded, std::vector<std::string>(candidates.begin(), candidates.begin() + 10));
  Loaded.clear();
  EXPECT_EQ(LibraryHandleGet("nothing"), 0x1000u);
  EXPECT_TRUE(Loaded.empty());
  // Other letter case or blanks are another key.
  EXPECT_EQ(LibraryHandleGet("NOTHING"), 0u);
  EXPECT_FALSE(Loaded.empty());

  // Texts longer than 64 characters that share their first 64 are two keys.
  const std::string longA = "/lib/" + std::string(70, 'x') + "/a.so", longB = "/lib/" + std::string(70, 'x') + "/b.so";
  Answering = longA;
  EXPECT_EQ(LibraryHandleGet(longA), 0x1000u);
  Loaded.clear();
  EXPECT_EQ(LibraryHandleGet(longB), 0u);
  EXPECT_EQ(Loaded, std::vector<std::string>{longB});
  Loaded.clear();
  EXPECT_EQ(LibraryHandleGet(longA), 0x1000u);
  EXPECT_TRUE(Loaded.empty());
}

TEST_F(ProcsTest, ResolutionErrors) {
  FunctionRecord record{};
  strcpy(record.libraryName, " libc.so.6 ");
  strcpy(record.alias, "no_such_procedure");
  EXPECT_EQ(DeclareResolve(record, 0), 3);
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(DeclareResolve(record, 1), 3);
  EXPECT_EQ(LastErrorCode, 121);
  AbortFlag = 0;
  strcpy(record.alias, "abs");
  EXPECT_EQ(DeclareResolve(record, 1), 0);
  strcpy(record.libraryName, "no_such_library");
  EXPECT_EQ(DeclareResolve(record, 0), 4);
  EXPECT_EQ(LastErrorCode, 120);
}

TEST_F(ProcsTest, DeclareBuildsTheRecord) {
  Main("DECLARE FUNCTION F1 STDCALL LIB \"libc.so.6\" ALIAS \"abs\" (A AS LONG, OPTIONAL B AS LONG, C AS LONG)");
  Main("DECLARE FUNCTION F2 LIB \"libc.so.6\" ALIAS \"abs\" (LONG, AS LONG, X() AS LONG, X LONG, BYVAL P AS BYTE PTR) AS LONG PTR");
  Main("DECLARE SUB S1 (BYVAL X AS DOUBLE) AT 4294967295");
  Main("DECLARE FUNCTION F3 LIB \"libc.so.6\" ALIAS \"abs\" () AS STRING");
  Main("DECLARE FUNCTION F1 LIB \"libc.so.6\" ALIAS \"labs\"");
  Build();
  auto run = [] {
    InlineGetToken();
    ExtendedValue result = Declare();
    InlineGetToken();   // the line end
    return result;
  };
  for (int i = 0; i < 4; ++i) EXPECT_NE(run(), 0) << i;
  ASSERT_EQ(AbortFlag, 0);
  const FunctionRecord *f1 = Record("F1");
  ASSERT_NE(f1, nullptr);
  EXPECT_EQ(f1->callingConvention, 183);
  EXPECT_EQ(f1->returnMainType, MainTypeNumber);
  EXPECT_EQ(f1->returnSubtype, TypeCodeLong);
  EXPECT_EQ(f1->hasLibrary, 1);
  EXPECT_EQ(f1->addressLater, 0);
  EXPECT_EQ(f1->procedureAddress, 0u);
  ASSERT_EQ(f1->parameterCount, 3);
  EXPECT_EQ(f1->parameters[0].optionalFlag, 0);
  EXPECT_EQ(f1->parameters[1].optionalFlag, 1);
  EXPECT_EQ(f1->parameters[2].optionalFlag, 1);
  EXPECT_EQ(f1->parameters[0].passing, PassingByReference);

  const FunctionRecord *f2 = Record("F2");
  ASSERT_NE(f2, nullptr);
  ASSERT_EQ(f2->parameterCount, 5);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(f2->parameters[i].mainType, MainTypeNumber) << i;
    EXPECT_EQ(f2->parameters[i].subtype, TypeCodeLong) << i;
    EXPECT_EQ(f2->parameters[i].arrayFlag, i == 2) << i;
  }
  EXPECT_EQ(f2->parameters[4].pointerFlag, 1);
  EXPECT_EQ(f2->parameters[4].passing, PassingByValue);
  EXPECT_EQ(f2->parameters[4].subtype, TypeCodeByte);
  EXPECT_EQ(f2->returnSubtype, TypeCodeDWord);

  const FunctionRecord *s1 = Record("S1");
  ASSERT_NE(s1, nullptr);
  EXPECT_EQ(s1->kind, FunctionKindSub);
  EXPECT_EQ(s1->returnMainType, 0);
  EXPECT_EQ(s1->addressLater, 1);
  EXPECT_EQ(s1->procedureAddress, 4294967295u);
  EXPECT_EQ(Record("F3")->returnMainType, MainTypeString);

  // A second declaration keeps the first; with the duplicate check it is error 39.
  const int32_t fifth = SourcePosition;
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_STREQ(Record("F1")->alias, "abs");
  SourcePosition = TokenStartPosition = fifth;
  DefaultCheckDuplicates = 1;
  EXPECT_EQ(run(), 0);
  DefaultCheckDuplicates = 0;
  EXPECT_EQ(LastErrorCode, 39);
}

TEST_F(ProcsTest, ModuleDeclarationsThatDoNotFitAreRefused) {
  PreParseActive = 1;
  DynString blank = DynStrFromView("   ");
  EXPECT_EQ(Quorvelin_DeclareFunction(blank, 0), 0);
  DynStrFree(blank);
  DynString line = DynStrFromView("DECLARE SUB A " + std::string(40000, ' ') + "X");
  EXPECT_EQ(Quorvelin_DeclareFunction(line, 4096), 0);
  DynStrFree(line);
  PreParseActive = 0;
  EXPECT_EQ(AbortFlag, 0);
  DynString empty = nullptr;
  EXPECT_EQ(Quorvelin_DeclareFunction(empty, 0), 1);
  EXPECT_EQ(LastErrorCode, 90);
}
