/*
 * Checks path-text functions, program folder lookups, the timer and local clock, and file calls
 * that search, load, save, append and delete. The pure text functions run through tables of input
 * and expected result, with the failing input put into the message. Tests on disk share a fixture
 * that makes a fresh temporary folder before each test and removes it afterwards, so a listing of
 * that folder also shows leftovers. Some tests change state of the whole process, such as the
 * current folder, a size limit, a signal handler or TMPDIR, and put it back before they end.
 */
#include "core/core.h"

#include <gtest/gtest.h>

#include <errno.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

// ---- Path texts ----

TEST(PathSplit, EveryCode) {
  // Codes 1 and 5 cut at different dots: for name.tar.gz, code 1 drops just .gz, while code 5
  // keeps the text before the first dot, name. A dot in a folder name is no extension, so
  // my.dir\file gives "" for code 6. Outer blanks are dropped, backslashes come back as slashes,
  // and a code outside 0 to 6 gives "".
  struct Row {
    const char *path;
    int32_t code;
    const char *expected;
  } rows[] = {
      {"C:\\dir\\name.tar.gz", 0, "C:/dir/name.tar.gz"},
      {"C:\\dir\\name.tar.gz", 1, "C:/dir/name.tar"},
      {"C:\\dir\\name.tar.gz", 2, "C:/dir/"},
      {"C:\\dir\\name.tar.gz", 3, "C:/"},
      {"C:\\dir\\name.tar.gz", 4, "name.tar.gz"},
      {"C:\\dir\\name.tar.gz", 5, "name"},
      {"C:\\dir\\name.tar.gz", 6, "gz"},
      {"C:\\dir\\name.tar.gz", 7, ""},
      {"C:\\dir\\name.tar.gz", -1, ""},
      {"  C:\\x\\archive  ", 4, "archive"},
      {"  C:\\x\\archive  ", 6, ""},
      {"  C:\\x\\archive  ", 1, "C:/x/archive"},
      {"  C:\\x\\archive  ", 0, "C:/x/archive"},
      {"\\\\srv\\share\\dir\\f.txt", 3, "//srv/share/"},
      {"//srv/share/dir/f.txt", 3, "//srv/share/"},
      {"dir\\f.txt", 3, "dir"},
      {"/home/u/a.qvscpt", 2, "/home/u/"},
      {"/home/u/a.qvscpt", 3, "/"},
      {"/home/u/a.qvscpt", 4, "a.qvscpt"},
      {"my.dir\\file", 1, "my.dir/file"},
      {"my.dir\\file", 6, ""},
      {"my.dir/file", 5, "file"},
      {"name", 2, ""},
      {"name", 4, "name"},
      {"mixed\\sep/f.a", 2, "mixed/sep/"},
      {"", 0, ""},
      {"   ", 4, ""},
  };
  for (const Row &r : rows)
    EXPECT_EQ(PathSplit(r.path, r.code), r.expected) << "'" << r.path << "' code " << r.code;
}

// The result is 1 when the text holds a separator and starts with neither a drive nor a double
// separator. So /abs/a.inc counts as relative, while a bare a.inc does not.
TEST(PathIsRelative, Rules) {
  struct Row {
    const char *path;
    int32_t expected;
  } rows[] = {
      {"\\inc\\a.inc", 1}, {"sub\\a.inc", 1}, {".\\a.inc", 1},  {"..\\a.inc", 1},
      {"./a.inc", 1},      {"../a.inc", 1},   {"sub/a.inc", 1}, {"/abs/a.inc", 1},
      {"C:\\a.inc", 0},    {"\\\\srv\\a.inc", 0}, {"//srv/a.inc", 0}, {"a.inc", 0},
      {"", 0},
  };
  for (const Row &r : rows) EXPECT_EQ(PathIsRelative(r.path), r.expected) << "'" << r.path << "'";
}

TEST(ResolveRelativePath, Rules) {
  struct Row {
    const char *base, *path, *expected;
  } rows[] = {
      {"C:\\p\\q\\", "..\\..\\r\\s.inc", "C:/r/s.inc"},
      {"D:\\w", "\\x.inc", "D:/x.inc"},
      {"/home/u/", "\\x.inc", "/x.inc"},
      {"/home/u/", "/abs/x.inc", "/abs/x.inc"},
      {"/home/u", ".\\a.inc", "/home/u/a.inc"},
      {"/home/u/", "./a.inc", "/home/u/a.inc"},
      {"/a/b/", "c\\d.inc", "/a/b/c/d.inc"},
      {"/a/b/", "x\\..\\y", "/a/b/x/../y"},  // no normalisation inside the path
      {"/a/b", "../c", "/a/c"},
      {"/a/", "../../../x", "/x"},            // never above the root
      {"C:\\", "..\\x", "C:/x"},
      {"", "f.inc", "f.inc"},
      {"./", "../../x.inc", "../../x.inc"},  // a relative base keeps the steps it cannot take
      {"./a/", "../../x.inc", "../x.inc"},
      {"../", "..\\x.inc", "../../x.inc"},
      {"a/b/", "../x.inc", "a/x.inc"},
      {"", "../x.inc", "../x.inc"},
  };
  for (const Row &r : rows)
    EXPECT_EQ(ResolveRelativePath(r.base, r.path), r.expected) << "'" << r.base << "' + '" << r.path << "'";
}

TEST(PathTexts, FolderHelpers) {
  struct Row {
    // A function pointer lets the four helpers share one table, and name tells them apart in a
    // failure message. FileExtension takes what follows the last dot even across a separator and
    // leaves backslashes alone, so C:\my.dir\file gives dir\file, where PathSplit with code 6
    // gives "" for my.dir\file.
    std::string (*fn)(std::string_view);
    const char *name, *path, *expected;
  } rows[] = {
      {PathStripLastComponent, "strip", "C:\\a\\b\\", "C:/a/"},
      {PathStripLastComponent, "strip", "C:\\a\\b", "C:/a/"},
      {PathStripLastComponent, "strip", "C:\\", ""},
      {PathStripLastComponent, "strip", "/", ""},
      {PathStripLastComponent, "strip", "/usr/", "/"},
      {PathAddBackslash, "add", "", ""},
      {PathAddBackslash, "add", "a", "a/"},
      {PathAddBackslash, "add", "a\\", "a/"},
      {PathAddBackslash, "add", "a/", "a/"},
      {PathDirectory, "directory", "a\\b\\c.txt", "a/b/"},
      {PathDirectory, "directory", "c.txt", ""},
      {PathDirectory, "directory", "/c.txt", "/"},
      {FileExtension, "extension", "C:\\my.dir\\file", "dir\\file"},
      {FileExtension, "extension", "a.qvscpt", "qvscpt"},
      {FileExtension, "extension", "noext", ""},
      {FileExtension, "extension", "a.", ""},
  };
  for (const Row &r : rows) EXPECT_EQ(r.fn(r.path), r.expected) << r.name << " '" << r.path << "'";
}

// The extension is passed without its dot and must match as a whole in any letter case: one letter
// too many or too few, or a leading dot, gives 0.
TEST(IsScriptFileName, Kinds) {
  struct Row {
    const char *extension;
    int32_t kind;
  } rows[] = {
      {"QVSCPT", 1}, {"qvscptc", 2}, {"QvScPtX", 3}, {"QVSCPTCX", 4},
      {"", 0},       {".QVSCPT", 0}, {"QVSCPTXX", 0}, {"QVSCP", 0}, {"TXT", 0},
  };
  for (const Row &r : rows) EXPECT_EQ(IsScriptFileName(r.extension), r.kind) << "'" << r.extension << "'";
}

// ---- Program folders and the timer ----

TEST(ProgramFolders, HostFolderAndNameNameTheRunningProgram) {
  std::string folder = AppDirectory();
  // Stops here on an empty text, because front() and back() below are undefined for an empty
  // string.
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.front(), '/');
  EXPECT_EQ(folder.back(), '/');
  // Ties the test to the name of the test program: building it under another name fails here and
  // at the library path check below.
  EXPECT_EQ(AppFileName(), "unit_tests");
  EXPECT_EQ(FileExists(folder + AppFileName()), 1);
  EXPECT_EQ(PathSplit(PlatformEngineLibraryPath(), 4), "unit_tests") << "the engine's objects are linked in";
}

TEST(ProgramFolders, SystemFoldersHaveNoTrailingSlash) {
  std::string system = GetSystemDirectoryText();
  std::string windows = GetWindowsDirectoryText();
  ASSERT_GT(system.size(), 1u);
  EXPECT_NE(system.back(), '/');
  EXPECT_NE(windows.back(), '/');
  // A real file that must lie in the system folder proves the path is usable, not just well
  // formed. This expects a Linux system whose C library is found there.
  EXPECT_EQ(FileExists(system + "/libc.so.6"), 1) << system;
  EXPECT_EQ(PlatformFileKindOf(windows), PlatformFolder) << windows;
  // rfind with start position 0 can match at the very beginning only, so this is a prefix test.
  EXPECT_EQ(system.rfind(windows, 0), 0u) << "the one folder lies inside the other";
}

TEST(PerfTimerSeconds, MeasuresElapsedSeconds) {
  double a = PerfTimerSeconds();
  EXPECT_GE(a, 0.0);
  EXPECT_LT(a, 2 * 86400.0);
  // Sleeps 0.2 seconds. The lower limit of 0.19 allows for small clock differences, and the upper
  // limit of 1.0 leaves room for a busy machine.
  usleep(200000);
  double b = PerfTimerSeconds();
  EXPECT_GT(b - a, 0.19);
  EXPECT_LT(b - a, 1.0);
  EXPECT_GE(PerfTimerSeconds(), b);
}

TEST(LocalTime, FixedClockHookAndPlausibleNow) {
  PlatformLocalTime now = PlatformLocalTimeNow();
  EXPECT_GE(now.year, 2020);
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_LE(now.dayOfWeek, 6);
  EXPECT_LE(now.milliseconds, 999);
  // The hook takes an address, so the record has to outlive the call that reads it.
  static const PlatformLocalTime fixed = {2026, 2, 2, 3, 10, 5, 7, 250};
  PlatformLocalTimeFixed = &fixed;
  PlatformLocalTime t = PlatformLocalTimeNow();
  // Cleared straight after the one reading, so that later readings in this process use the real
  // clock again.
  PlatformLocalTimeFixed = nullptr;
  EXPECT_EQ(t.year, 2026);
  EXPECT_EQ(t.day, 3);
  EXPECT_EQ(t.milliseconds, 250);
}

// ---- Files on disk, in a fresh folder per test ----

namespace {

// Gives each test its own empty folder. dir ends in a slash, so tests join names to it directly.
class FilesOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and pattern
    // holds the real folder name afterwards. If it fails, the assertion leaves SetUp and the test
    // body is not run.
    std::string pattern = PlatformTempFolder() + "qvfiles-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern + "/";
  }
  void TearDown() override {
    std::error_code ec;
    // Owner rights are added first, since a folder without them could not be emptied. The error
    // code overloads keep a failed cleanup from throwing, and the code is ignored.
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
  }
  // Creates missing parent folders, so a name such as sub/Inner.INC works. The temporary stream
  // closes at the end of its statement, so the bytes are written before chmod may make the file
  // read-only. chmod also sets the exact mode, whatever the umask is.
  void Write(const std::string &name, const std::string &bytes, mode_t mode = 0644) {
    fs::create_directories(fs::path(dir + name).parent_path());
    std::ofstream(dir + name, std::ios::binary) << bytes;
    chmod((dir + name).c_str(), mode);
  }
  // A file that cannot be opened reads as "", the same as an empty one, so tests that need the
  // difference check the size or the folder listing.
  std::string Read(const std::string &name) {
    std::ifstream in(dir + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Lists the direct entries of the folder, including links and subfolders. The iterator's order
  // is unspecified, hence the sort, which goes by bytes and puts capitals first: Out.txt comes
  // before link.txt.
  std::vector<std::string> Entries() {
    std::vector<std::string> names;
    for (auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  // Follows links and strips the file type bits. A name that cannot be read gives 0.
  mode_t Mode(const std::string &name) {
    struct stat st;
    return stat((dir + name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
  }
  std::string dir;
};

}  // namespace

TEST_F(FilesOnDisk, FileExistsCountsRegularFilesOnly) {
  Write("a.txt", "a");
  Write(".hidden", "h");
  Write("sub/Inner.INC", "i");
  fs::create_directory(dir + "empty");
  symlink((dir + "a.txt").c_str(), (dir + "link.txt").c_str());
  symlink((dir + "missing").c_str(), (dir + "dangling.txt").c_str());
  // Like the dangling link, the pipe has a .txt name but is no regular file, so its row expects 0.
  mkfifo((dir + "pipe.txt").c_str(), 0600);
  // name is a std::string because one row holds a NUL inside: its length of 10 is 5 for a.txt, 1
  // for the NUL and 4 for junk.
  struct Row {
    std::string name;
    int32_t expected;
  } rows[] = {
      {"", 0},
      {dir + "a.txt", 1},
      {dir + "A.TXT", 1},                 // letter case ignored when not found as written
      {dir + "SUB\\inner.inc", 1},        // either separator, each component looked up
      {dir + "sub", 0},                   // a folder
      {dir + "sub/", 1},                  // a folder ending in a separator: any file in it
      {dir + "empty\\", 0},
      {dir + "*.txt", 1},
      {dir + "*.TXT", 1},
      {dir + "?.txt", 1},
      {dir + "*.zzz", 0},
      {dir + ".hid*", 1},
      {dir + "link.txt", 1},
      {dir + "dangling.txt", 0},
      {dir + "pipe.txt", 0},
      {dir + "missing.txt", 0},
      {dir + "nofolder/a.txt", 0},
      {dir + std::string("a.txt\0junk", 10), 0},  // a NUL names nothing
  };
  for (const Row &r : rows) EXPECT_EQ(FileExists(r.name), r.expected) << "'" << r.name << "'";
  EXPECT_EQ(FileExists(""), 0) << "also right after a search that matched";
}

TEST_F(FilesOnDisk, RelativeNamesAreLookedUpFromTheCurrentFolder) {
  Write("Sub/a.inc", "x");
  // The current folder belongs to the whole process, so it is saved here and restored at the end,
  // before TearDown removes the folder.
  std::string saved = PlatformCurrentFolder();
  ASSERT_EQ(chdir(dir.c_str()), 0);
  EXPECT_EQ(FileExists("SUB\\A.INC"), 1);
  EXPECT_EQ(FileLoadText("sub/a.inc"), "x");
  // Both sides are made canonical because the temporary folder may be reached through a link, and
  // then the two texts would differ for the same folder.
  EXPECT_EQ(fs::canonical(PlatformCurrentFolder()), fs::canonical(dir));
  ASSERT_EQ(chdir(saved.c_str()), 0);
}

TEST_F(FilesOnDisk, FileLoadTextGivesTheBytesUnchanged) {
  // The explicit length carries the text past its NUL, where a plain C string would end. The mixed
  // line ends and the 0xFF byte would show any conversion.
  std::string bytes("line 1\r\nline 2\n\0\xFF end", 20);
  Write("data.bin", bytes);
  Write("empty.txt", "");
  struct Row {
    std::string name, expected;
  } rows[] = {
      {dir + "data.bin", bytes},
      {dir + "DATA.BIN", bytes},
      {dir + "empty.txt", ""},
      {dir + "missing.txt", ""},
      {dir, ""},
      {dir + "*.bin", ""},  // a pattern names no one file
      {"", ""},
  };
  for (const Row &r : rows) EXPECT_EQ(FileLoadText(r.name), r.expected) << "'" << r.name << "'";
  EXPECT_EQ(Entries(), (std::vector<std::string>{"data.bin", "empty.txt"})) << "loading creates nothing";
}

TEST_F(FilesOnDisk, FileSaveTextWritesExactlyTheText) {
  // Ten bytes are replaced by two, so a save that did not drop the old tail would leave
  // ab23456789.
  Write("ten.txt", "0123456789");
  Write("gone.txt", "something");
  EXPECT_EQ(FileSaveText(dir + "ten.txt", "ab"), 0);
  EXPECT_EQ(Read("ten.txt"), "ab");
  EXPECT_EQ(FileSaveText(dir + "gone.txt", ""), 0);
  // Asks for the size on disk, since Read would also give "" if the file had vanished.
  EXPECT_EQ(fs::file_size(dir + "gone.txt"), 0u);
  std::string bytes("a\0b\r\n", 5);
  EXPECT_EQ(FileSaveText(dir + "new.bin", bytes), 0);
  EXPECT_EQ(Read("new.bin"), bytes);
  // The umask can only be read by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the new file is expected to have mode 0644.
  mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(Mode("new.bin"), 0666 & ~mask);
  EXPECT_EQ(Entries(), (std::vector<std::string>{"gone.txt", "new.bin", "ten.txt"})) << "no temporary file left";
}

TEST_F(FilesOnDisk, FileSaveTextReplacesTheFileTheNameResolvesTo) {
  Write("Out.txt", "old", 0640);
  EXPECT_EQ(FileSaveText(dir + "OUT.TXT", "new"), 0);
  EXPECT_EQ(Read("Out.txt"), "new");
  EXPECT_EQ(Mode("Out.txt"), 0640u) << "permission bits kept";
  Write("real/target.txt", "old");
  // The link text is relative and is resolved from the folder holding the link, so it leads to
  // real/target.txt in the test folder.
  symlink("real/target.txt", (dir + "link.txt").c_str());
  EXPECT_EQ(FileSaveText(dir + "link.txt", "through the link"), 0);
  EXPECT_TRUE(fs::is_symlink(dir + "link.txt"));
  EXPECT_EQ(Read("real/target.txt"), "through the link");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"Out.txt", "link.txt", "real"}));
}

TEST_F(FilesOnDisk, FileSaveTextThatCannotWriteLeavesEverythingAsItWas) {
  Write("readonly.txt", "keep", 0444);
  fs::create_directory(dir + "folder");
  // Each name is refused for its own reason: a read-only file, a folder, a missing parent folder,
  // a pattern and an empty name. The pattern would match readonly.txt, yet it names no file to
  // write.
  struct Row {
    std::string name;
  } rows[] = {
      {dir + "readonly.txt"},
      {dir + "folder"},
      {dir + "nofolder/new.txt"},
      {dir + "*.txt"},
      {""},
  };
  for (const Row &r : rows) EXPECT_NE(FileSaveText(r.name, "text"), 0) << "'" << r.name << "'";
  EXPECT_EQ(Read("readonly.txt"), "keep");
  EXPECT_TRUE(fs::is_directory(dir + "folder"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"folder", "readonly.txt"}));
}

TEST_F(FilesOnDisk, FileSaveTextFailingMidWriteKeepsTheOldContent) {
  Write("big.txt", "old content");
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // Writing past the size limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored, the write fails with EFBIG instead, and that is the result expected below.
  void (*previous)(int) = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Lowers the soft limit alone. An ordinary process may raise that again up to the hard limit,
  // but could not raise a lowered hard limit.
  small.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int32_t result = FileSaveText(dir + "big.txt", std::string(4096, 'x'));
  // Restored before the expectations, so that the test program's own output to a file is not held
  // to 16 bytes.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_EQ(result, EFBIG);
  EXPECT_EQ(Read("big.txt"), "old content");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"big.txt"})) << "the new file is removed";
}

TEST_F(FilesOnDisk, FindListsMatchingFilesInFoldedOrder) {
  for (const char *name : {"b.txt", "A.txt", "c.TXT", "noext", "abc.inc", "axc.inc", "ab.inc"}) Write(name, "x");
  // A folder whose name fits *.txt and *.*, yet is missing from both expected lists.
  fs::create_directory(dir + "d.txt");
  struct Row {
    // The pattern *.* also finds noext, which has no dot, and an empty pattern finds nothing
    // although the folder exists.
    const char *pattern;
    std::vector<std::string> names;
  } rows[] = {
      {"*.txt", {"A.txt", "b.txt", "c.TXT"}},
      {"*.*", {"A.txt", "ab.inc", "abc.inc", "axc.inc", "b.txt", "c.TXT", "noext"}},
      {"a?c.inc", {"abc.inc", "axc.inc"}},
      {"*b*.inc", {"ab.inc", "abc.inc"}},
      {"B.TXT", {"b.txt"}},
      {"nothing*", {}},
      {"", {}},
  };
  for (const Row &r : rows) {
    std::vector<std::string> names;
    // The call returns true exactly when a row expects names, so an empty result is reported as
    // false.
    EXPECT_EQ(PlatformFileFind(dir + r.pattern, &names), !r.names.empty()) << r.pattern;
    EXPECT_EQ(names, r.names) << r.pattern;
  }
}

TEST_F(FilesOnDisk, FileSearchListFillsTheList) {
  for (const char *name : {"b.inc", "A.INC", "c.txt"}) Write(name, "x");
  fs::create_directory(dir + "folder.inc");
  // Reads the list from index 1 and copies each text into a std::string before freeing the loaded
  // string the view points into.
  auto texts = [](DataObject *list) {
    std::vector<std::string> out;
    for (int32_t i = 1; i <= DataObjectGetCount(list); ++i) {
      DynString s = ElementLoadString(list, i);
      out.emplace_back(DynStrView(s));
      DynStrFree(s);
    }
    return out;
  };
  // Drops the final slash, so the rows cover a folder given with and without one.
  std::string folder = dir.substr(0, dir.size() - 1);
  struct Row {
    std::string folder, pattern;
    int32_t count;
    std::vector<std::string> list;
  } rows[] = {
      {folder, "*.inc", 2, {"A.INC", "b.inc"}},
      {folder + " \\ ", "*.inc", 2, {"A.INC", "b.inc"}},  // trailing blanks and separators go
      {dir, "*.*", 3, {"A.INC", "b.inc", "c.txt"}},
      {dir, "C.TXT", 1, {"c.txt"}},
      {dir, "*.zzz", 0, {"kept"}},
      {"", "*.*", 0, {"kept"}},
      {dir + "missing", "*.*", 0, {"kept"}},
  };
  for (const Row &r : rows) {
    DataObject *list = DataObjectCreate(0, 0, TypeCodeString, 0, 1, 0, 0, 0);
    // Each row starts with a new list holding this one text. A search without matches leaves it
    // there, while one with matches replaces it and fits the list to the count.
    ElementStoreString(list, "kept", 1);
    EXPECT_EQ(FileSearchList(r.folder, r.pattern, list), r.count) << "'" << r.folder << "' '" << r.pattern << "'";
    EXPECT_EQ(texts(list), r.list) << "'" << r.folder << "' '" << r.pattern << "'";
    DataObjectFree(list);
  }
  EXPECT_EQ(FileSearchList(dir, "*.*", nullptr), 0);
}

// Components found on disk take their stored letter case. From the first one that is missing, the
// rest stays as typed: dir/Missing/F.TXT becomes Dir/Missing/F.TXT.
TEST_F(FilesOnDisk, PathResolveKeepsNewComponentsAsWritten) {
  Write("Dir/Sub/f.txt", "x");
  EXPECT_EQ(PlatformPathResolve(dir + "DIR\\sub\\F.TXT"), dir + "Dir/Sub/f.txt");
  EXPECT_EQ(PlatformPathResolve(dir + "dir/sub/New.txt"), dir + "Dir/Sub/New.txt");
  EXPECT_EQ(PlatformPathResolve(dir + "dir/Missing/F.TXT"), dir + "Dir/Missing/F.TXT");
  // Saving uses the same lookup, so the new file lands in the existing Dir/Sub instead of a second
  // folder spelled DIR.
  EXPECT_EQ(FileSaveText(dir + "DIR/SUB/new.txt", "n"), 0);
  EXPECT_EQ(Read("Dir/Sub/new.txt"), "n");
}

TEST_F(FilesOnDisk, PrivateFilesAreExclusiveAndOwnerOnly) {
  EXPECT_EQ(PlatformFileCreatePrivate(dir + "log.txt", "report"), 0);
  EXPECT_EQ(Read("log.txt"), "report");
  EXPECT_EQ(Mode("log.txt"), 0600u);
  // A name already taken gives EEXIST and the first content stays, unlike FileSaveText, which
  // replaces it.
  EXPECT_EQ(PlatformFileCreatePrivate(dir + "log.txt", "again"), EEXIST);
  EXPECT_EQ(Read("log.txt"), "report");
  // A planted link is never followed.
  Write("victim.txt", "mine");
  symlink((dir + "victim.txt").c_str(), (dir + "planted.log").c_str());
  EXPECT_EQ(PlatformFileCreatePrivate(dir + "planted.log", "evil"), EEXIST);
  EXPECT_EQ(Read("victim.txt"), "mine");
  // Deleting removes the link, not what it points to.
  EXPECT_EQ(PlatformFileDelete(dir + "planted.log"), 0);
  EXPECT_EQ(Read("victim.txt"), "mine");
  // With the link gone the name is free again, so the same call now succeeds.
  EXPECT_EQ(PlatformFileCreatePrivate(dir + "planted.log", "fresh"), 0);
  EXPECT_EQ(Read("planted.log"), "fresh");
  EXPECT_NE(PlatformFileDelete(dir + "missing.log"), 0);
}

TEST_F(FilesOnDisk, AppendCreatesAndExtends) {
  EXPECT_EQ(PlatformFileAppend(dir + "a.log", "one\r\n"), 0);
  // The other spelling finds a.log, so both lines end up in one file. A missing folder is not
  // created, as the last check shows.
  EXPECT_EQ(PlatformFileAppend(dir + "A.LOG", "two\r\n"), 0);
  EXPECT_EQ(Read("a.log"), "one\r\ntwo\r\n");
  EXPECT_NE(PlatformFileAppend(dir + "nofolder/a.log", "x"), 0);
}

TEST(PlatformTempFolder, FromTmpdirElseTmp) {
  const char *old = getenv("TMPDIR");
  // The text is copied because setenv may change or release what getenv pointed to. After this,
  // old just tells whether the variable was set.
  std::string saved = old ? old : "";
  setenv("TMPDIR", "/var/tmp", 1);
  EXPECT_EQ(PlatformTempFolder(), "/var/tmp/");
  setenv("TMPDIR", "/var/tmp/", 1);
  EXPECT_EQ(PlatformTempFolder(), "/var/tmp/");
  // An empty value counts as not set and gives /tmp/, and the result ends in a single slash
  // whether or not TMPDIR did.
  setenv("TMPDIR", "", 1);
  EXPECT_EQ(PlatformTempFolder(), "/tmp/");
  unsetenv("TMPDIR");
  EXPECT_EQ(PlatformTempFolder(), "/tmp/");
  // If TMPDIR was not set at the start, leaving it unset is already the restored state. The
  // fixture above builds its folder from this variable, so a changed value would move later tests
  // elsewhere.
  if (old) setenv("TMPDIR", saved.c_str(), 1);
}
