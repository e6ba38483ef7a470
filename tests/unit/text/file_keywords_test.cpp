// Load_File, Save_File and Log_Write on files in a fresh folder: bytes kept
// exactly, old content kept when a file cannot be replaced, log lines in order.
#include "tests/unit/text/text_fixture.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Gives each test a folder of its own under /tmp, so files left by one test can't affect another.
// The base fixture is set up before the folder is made and torn down after it is removed.
class FileKeywords : public TextKeywordTest {
 protected:
  std::string folder;
  void SetUp() override {
    TextKeywordTest::SetUp();
    // mkdtemp writes the final name over the six X characters, so this must be a writable array
    // and not a pointer to a literal.
    char name[] = "/tmp/qv-files-XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    folder = name;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + folder + "'";
    ASSERT_EQ(system(command.c_str()), 0);
    TextKeywordTest::TearDown();
  }
  std::string Path(const char *name) { return folder + "/" + name; }
  // A missing file reads as an empty string, the same as an empty file; Exists tells the two
  // apart.
  std::string Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  void Write(const std::string &path, const std::string &bytes) {
    // The unnamed stream is destroyed at the end of the statement, which flushes and closes the
    // file before a handler opens it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  bool Exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }
};

TEST_F(FileKeywords, SaveAndLoadKeepEveryByte) {
  AddString("F$", Path("a.bin"));
  // The length is given because construction from the pointer alone would stop at the zero byte
  // after x.
  std::string bytes("x\0y\nz\r\n", 7);
  EXPECT_EQ(Text(SaveFile, R"(F$, "x" + Chr$(0) + "y" + Chr$(10) + "z" + Chr$(13, 10))"), bytes);
  EXPECT_EQ(Read(Path("a.bin")), bytes);
  EXPECT_EQ(Text(LoadFile, "(F$)"), bytes);
  EXPECT_EQ(Text(SaveFile, R"((F$, "ab"))"), "ab");
  EXPECT_EQ(Text(LoadFile, "F$"), "ab") << "a shorter text leaves only itself";
  EXPECT_EQ(LastErrorCode, 0);
}

TEST_F(FileKeywords, NamesThatGiveNothing) {
  AddString("F$", Path("missing.txt"));
  AddString("D$", Path("no-folder/x.txt"));
  EXPECT_EQ(Text(LoadFile, "(F$)"), "");
  EXPECT_EQ(Text(LoadFile, R"((""))"), "");
  // Save_File hands back its text even when nothing could be written, and the error code stays 0,
  // so a script can't detect the failure from either.
  EXPECT_EQ(Text(SaveFile, R"(("", "kept"))"), "kept");
  EXPECT_EQ(Text(SaveFile, R"((D$, "kept"))"), "kept") << "a folder that does not exist";
  EXPECT_FALSE(Exists(Path("no-folder")));
  EXPECT_EQ(LastErrorCode, 0);
}

TEST_F(FileKeywords, AFileThatCannotBeReplacedKeepsItsContent) {
  Write(Path("ro.txt"), "old");
  ASSERT_EQ(chmod(Path("ro.txt").c_str(), 0444), 0);
  AddString("F$", Path("ro.txt"));
  EXPECT_EQ(Text(SaveFile, R"((F$, "new"))"), "new");
  EXPECT_EQ(Read(Path("ro.txt")), "old");
  Write(Path(".hidden"), "old content");
  AddString("H$", Path(".hidden"));
  EXPECT_EQ(Text(SaveFile, R"((H$, "new"))"), "new");
  EXPECT_EQ(Read(Path(".hidden")), "new");
}

TEST_F(FileKeywords, SyntaxErrorsWriteNothing) {
  AddString("F$", Path("s.txt"));
  const struct {
    DynString (*handler)();
    const char *args;
    int32_t error;
  } cases[] = {
      {SaveFile, R"((F$ "x"))", 21},
      {SaveFile, R"((F$, "x")", 20},
      {LoadFile, "(F$", 20},
  };
  // In the second case both arguments are complete before the missing parenthesis is noticed, so
  // the file may only be opened once the whole call has been read.
  for (const auto &c : cases) {
    EXPECT_EQ(Text(c.handler, c.args), "") << c.args;
    EXPECT_EQ(LastErrorCode, c.error) << c.args;
    EXPECT_FALSE(Exists(Path("s.txt"))) << c.args;
  }
}

TEST_F(FileKeywords, LogLines) {
  AddString("L$", Path("log.txt"));
  struct Case {
    const char *args;
    int32_t error;
  } cases[] = {
      {R"((L$, "[%text%]", "one"))", 0},
      {R"((L$, "[%text%]", "a%tab%b"))", 0},
      {R"((L$, "plain", "ignored"))", 0},
      {R"((L$, "%text%", "%text%"))", 0},
      {R"(L$, "x", "y")", 19},
      {R"((L$ "x", "y"))", 21},
      {R"((L$, "x" "y"))", 21},
      {R"((L$, "x", "y")", 20},
  };
  // All rows write to one log. Number gives 0 for good and bad calls alike, so only the error code
  // separates them.
  for (const Case &c : cases) {
    EXPECT_EQ(Number(LogWrite, c.args), 0) << c.args;
    EXPECT_EQ(LastErrorCode, c.error) << c.args;
  }
  // Four lines for eight calls: the refused ones appended nothing. %tab% works inside the inserted
  // text, while an inserted %text% isn't replaced again.
  EXPECT_EQ(Read(Path("log.txt")), "[one]\r\n[a\tb]\r\nplain\r\n%text%\r\n");
}

}  // namespace
