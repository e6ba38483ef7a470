// The loader: comment forms, line ends, continued lines, directives and version
// checks on in-memory text, then whole loads through LoadScript of texts and of
// the include tree under fixtures/loader.
#include "engine/engine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// Small loader functions are checked first with tables of lines and expected results, then
// LoadScript is run whole on texts, on the fixture tree and on files written to a temporary
// folder. LoadScript leaves its result in globals: the program and its scratch areas in
// SourceText, the origin of each program line in SourceLineTable, and the file names in
// IncludedFiles. Several failures still return 0, so the tests look at AbortFlag and LastErrorCode
// before they trust the program. The Loader fixture resets those two before each test, and element
// 1 of ScriptPathList is the folder that the includes of a script given as text start from.
extern DataObject *ScriptPathList;

namespace {

using namespace std::string_literals;

// The folder is taken from the path this source was compiled under, so that path must still be
// reachable when the test runs. If it holds no slash, npos + 1 wraps to 0 and the result is a
// relative folder.
std::string FixtureFolder() {
  std::string here = __FILE__;
  return here.substr(0, here.rfind('/') + 1) + "fixtures/loader/";
}

std::string ProgramPart() {
  // Without a program ScratchAreaStart may still belong to an earlier load, so it is not used; the
  // text returned instead makes a failed comparison easy to read.
  if (DynStrLen(SourceText) == 0) return "(nothing loaded)";
  // The first scratch area begins 100 bytes after the program, so the program's length is that
  // start less 100. A program of 23 bytes has its scratch area at 123.
  return std::string(SourceTextPtr, static_cast<size_t>(ScratchAreaStart[0] - 100));
}

// The line end goes between the lines and not after the last one, which is the form
// LoadedLinesText has.
std::string Crlf(const std::vector<std::string> &lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\r\n" : "") + lines[i];
  return out;
}

class Loader : public ::testing::Test {
 protected:
  void SetUp() override {
    AbortFlag = 0;
    LastErrorCode = 0;
    MainScriptObfuscated = 0;
    // These sizes decide where the areas lie and how long SourceText becomes, so they are set here
    // without going through the engine's start-up.
    ScratchAreaSize[0] = ScratchAreaSize[1] = 40000;
    // The list is created once and kept for the later tests. Element 1 is written anew each time,
    // because some tests point it at another folder.
    if (!ScriptPathList) ScriptPathList = DataObjectCreateSimple(TypeCodeString, 2, 0, 0);
    ElementStoreString(ScriptPathList, "/scripts/", 1);
  }
  void TearDown() override {
    AbortFlag = 0;
    // Key states outlast the test that set them. A chord left down would make the next load of a
    // plain script file write a dump.
    for (int32_t key : {0x10, 0x11, 0x5B}) PlatformKeySetDown(key, false);
  }
};

// inString and inBlock are the state left by the line before; wantString and wantBlock are the
// state handed on to the next line.
struct CommentCase {
  const char *name;
  bool inString, inBlock;
  std::string line;
  std::string want;
  bool wantString, wantBlock;
};

TEST(StripComments, Forms) {
  const CommentCase cases[] = {
      {"apostrophe", false, false, "x = 1 ' note", "x = 1", false, false},
      {"apostrophe in string", false, false, "s = \"it's\" ' c", "s = \"it's\"", false, false},
      {"block markers in string", false, false, "s = \"/* no */\"", "s = \"/* no */\"", false, false},
      {"inline block", false, false, "a /* b */ c", "a         c", false, false},
      {"block opens", false, false, "x = 1 /* start", "x = 1", false, true},
      {"inside block", false, true, "anything at all", "", false, true},
      {"quote inside block", false, true, "say \"hi", "", false, true},
      {"apostrophe inside block", false, true, "it's */ x", "x", false, false},
      {"block closes", false, true, "end */ y = 2", "y = 2", false, false},
      {"close mark outside block", false, false, " a */ b ", "a */ b", false, false},
      {"plain line untouched", false, false, "  x = 1  ", "  x = 1  ", false, false},
      {"string left open", false, false, "s = \"abc ' x", "s = \"abc ' x", true, false},
      {"string continues", true, false, "more\" ' c", "more\"", false, false},
      {"whole line comment", false, false, "' only a note", "", false, false},
  };
  for (const CommentCase &c : cases) {
    // StripComments changes both flags and the line in place, so it works on copies of the table's
    // values.
    bool inString = c.inString, inBlock = c.inBlock;
    std::string line = c.line;
    bool result = StripComments(inString, inBlock, line);
    EXPECT_EQ(line, c.want) << c.name;
    EXPECT_EQ(inString, c.wantString) << c.name;
    // The return value repeats the string state after the line.
    EXPECT_EQ(result, c.wantString) << c.name;
    EXPECT_EQ(inBlock, c.wantBlock) << c.name;
  }
}

TEST(SplitSourceLines, LineEnds) {
  // Only a line feed ends a line, and at most one carriage return before it is dropped with it:
  // "a\r\r\nb" gives "a\r" and "b". Text that ends in a line end yields one more, empty part, so
  // the number of parts is the number of line feeds plus one.
  struct Case {
    const char *name;
    std::string text;
    std::vector<std::string> want;
  } cases[] = {
      {"crlf", "a\r\nb", {"a", "b"}},
      {"final crlf leaves an empty part", "a\r\n", {"a", ""}},
      {"lone lf", "a\nb\nc", {"a", "b", "c"}},
      {"mixed", "a\r\nb\nc\r\n", {"a", "b", "c", ""}},
      {"lone cr is no line end", "a\rb", {"a\rb"}},
      {"cr before crlf stays", "a\r\r\nb", {"a\r", "b"}},
      {"empty text", "", {""}},
      {"empty lines", "\n\r\n", {"", "", ""}},
  };
  for (const Case &c : cases) {
    // The parts are views into c.text, so the text must live longer than they do. They are copied
    // into strings for the comparison.
    std::vector<std::string_view> parts = SplitSourceLines(c.text);
    EXPECT_EQ(std::vector<std::string>(parts.begin(), parts.end()), c.want) << c.name;
  }
}

TEST(JoinStoredLines, ContinuedLines) {
  struct Case {
    const char *name;
    // Entry 0 is a placeholder that never reaches the result, which keeps the index equal to the
    // line number.
    std::vector<std::string> lines;  // from index 1
    std::string want;
  } cases[] = {
      {"underscore dropped", {"", "a = 1 + _", "2"}, "a = 1 + 2\r\n\r\n"},
      {"underscore without blank", {"", "x = ab_", "cd"}, "x = abcd\r\n\r\n"},
      {"comma kept", {"", "Call f(1,", "2)"}, "Call f(1,2)\r\n\r\n"},
      {"equals kept", {"", "x =", "5"}, "x =5\r\n\r\n"},
      {"three lines, two fillers", {"", "a = 1 +", "2 +", "3", "b = 4"}, "a = 1 +2 +3\r\n\r\n\r\nb = 4\r\n"},
      {"underscore in open string", {"", "s = \"abc _", "def\""}, "s = \"abc _\r\ndef\"\r\n"},
      {"empty line never joins", {"", "", "x"}, "\r\nx\r\n"},
      {"trimmed", {"", " \t x = 1 \t "}, "x = 1\r\n"},
      {"block comment across lines", {"", "a /* c", "d */ b"}, "a\r\nb\r\n"},
      {"comment removed before the test", {"", "x = 1 + ' more", "2"}, "x = 1 +2\r\n\r\n"},
  };
  for (const Case &c : cases) EXPECT_EQ(JoinStoredLines(c.lines), c.want) << c.name;
  for (char joiner : std::string(",(&.+-*/<=>\\|")) {
    // Each of these characters at a line's end joins the next line without an underscore, and the
    // absorbed line leaves one filler.
    std::string first = "x "s + joiner;
    EXPECT_EQ(JoinStoredLines({"", first, "y"}), first + "y\r\n\r\n") << "joiner " << joiner;
  }
  EXPECT_EQ(JoinStoredLines({"", "x )", "y"}), "x )\r\ny\r\n") << "no joiner";
}

TEST(LoaderDirectiveOf, Words) {
  // The word has to end where the directive's name ends. A quote, a tab or a blank may follow, but
  // in #INCLUDEX the extra letter makes it no directive of the loader. Words answered with
  // DirectiveNone are left in the program, as DroppedDirectivesLeaveEmptyLinesAtTheEnd shows for
  // #IF.
  struct Case {
    const char *line;
    LoaderDirective want;
  } cases[] = {
      {"#INCLUDE \"a.inc\"", DirectiveInclude},
      {"#include\"a.inc\"", DirectiveInclude},
      {"#Include\ta.inc", DirectiveInclude},
      {"#INCLUDEDIR lib", DirectiveIncludeDir},
      {"#codepage 1252", DirectiveCodePage},
      {"#MinVersion 1.2", DirectiveMinVersion},
      {"#SCRIPTVERSION 1.2.3.4", DirectiveScriptVersion},
      {"#INCLUDEX a", DirectiveNone},
      {"#IF %DEF(%X)", DirectiveNone},
      {"#DEFAULT BOUNDCHECK OFF", DirectiveNone},
      {"#", DirectiveNone},
  };
  for (const Case &c : cases) EXPECT_EQ(LoaderDirectiveOf(c.line), c.want) << c.line;
}

TEST(ParseIncludeArgument, Forms) {
  // Backslashes become slashes and doubled ones are reduced to one: %APP_SOURCEPATH% gives
  // "/src/", so "%APP_SOURCEPATH%\sub\\a.inc" ends as /src/sub/a.inc. Path names between percent
  // signs are matched in any letter case, and an apostrophe ends an unquoted name. A bare #INCLUDE
  // is not taken for a comment; it asks for a file with an empty name.
  struct Case {
    const char *line;
    bool loadsNothing, once;
    std::string name;
  } cases[] = {
      {"#INCLUDE \"util.inc\"", false, false, "util.inc"},
      {"#INCLUDE \"Inc\\Util.inc\"", false, false, "Inc/Util.inc"},
      {"#INCLUDE Inc/Util.inc", false, false, "Inc/Util.inc"},
      {"#include once \"x.inc\"", false, true, "x.inc"},
      {"#INCLUDE ONCE\"x.inc\"", false, true, "x.inc"},
      {"#INCLUDE \"OnceMore.inc\"", false, true, "More.inc"},
      {"#INCLUDE x.inc'note", false, false, "x.inc"},
      {"#INCLUDE \"%APP_PATH%lib\\a.inc\"", false, false, "/app/lib/a.inc"},
      {"#INCLUDE \"%app_includepath%a.inc\"", false, false, "/app/Inc/a.inc"},
      {"#INCLUDE \"%APP_SOURCEPATH%\\sub\\\\a.inc\"", false, false, "/src/sub/a.inc"},
      {"#INCLUDE COMMENT", true, false, ""},
      {"#INCLUDE some comments  ", true, false, ""},
      {"#INCLUDE", false, false, ""},
  };
  for (const Case &c : cases) {
    IncludeRequest r = ParseIncludeArgument(c.line, "/app/", "/src/");
    EXPECT_EQ(r.loadsNothing, c.loadsNothing) << c.line;
    EXPECT_EQ(r.once, c.once) << c.line;
    EXPECT_EQ(r.name, c.name) << c.line;
  }
}

TEST(ParseIncludeDirArgument, Forms) {
  // The result ends in exactly one slash, so a file name can be appended directly. It is added to
  // "lib/inc" but not doubled after %APP_PATH%, which brings its own.
  struct Case {
    const char *line;
    std::string want;
  } cases[] = {
      {"#INCLUDEDIR \"lib\\inc\"", "lib/inc/"},
      {"#INCLUDEDIR %APP_PATH%", "/app/"},
      {"#IncludeDir %App_IncludePath%extra", "/app/Inc/extra/"},
      {"#INCLUDEDIR /abs/dir/ ' where the shared files are", "/abs/dir/"},
      {"#INCLUDEDIR \"%APP_SOURCEPATH%sub\"", "/src/sub/"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(ParseIncludeDirArgument(c.line, "/app/", "/src/"), c.want) << c.line;
}

TEST(Versions, FieldValues) {
  EXPECT_EQ(VersionFieldValue(""), 0);
  EXPECT_EQ(VersionFieldValue("12"), 12);
  EXPECT_EQ(VersionFieldValue("12abc"), 12);
  EXPECT_EQ(VersionFieldValue(" 5"), 0) << "digits from the first character only";
  EXPECT_EQ(VersionFieldValue("0007"), 7);
  // Of these 20 digits the first 18, 123456789012345678, are kept and multiplied by 100, which is
  // why the last two digits come out as zeros.
  EXPECT_EQ(VersionFieldValue("12345678901234567890"), 12345678901234567800.0L)
      << "at most 18 significant digits, then scaled";
}

TEST(Versions, CompareAsNumbers) {
  // Fields are compared as numbers from left to right: 1.10 is above 1.9 because 10 is above 9,
  // although as text it would sort lower. Absent fields count as 0, a comma separates like a dot,
  // letters after the digits are ignored, and a fifth field plays no part.
  struct Case {
    const char *a, *b;
    int32_t want;
  } cases[] = {
      {"99.0", "1.0.0.0", 1},
      {"1", "1.0.0.0", 0},
      {"1.0.0.1200", "1.0.0.999", 1},
      {"1.0.0.999", "1.0.0.1200", -1},
      {"1.10", "1.9", 1},
      {"2,1", "2.1.0.0", 0},
      {"", "0.0.0.0", 0},
      {"1.2.3.4.5", "1.2.3.4", 0},
      {"1x.2", "1.2", 0},
      {"0.9.9.9", "1", -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(VersionCompare(c.a, c.b), c.want) << c.a << " against " << c.b;
  EXPECT_EQ(EngineVersionText(), std::to_string(EngineVersion[0]) + "." +
                                     std::to_string(EngineVersion[1]) + "." +
                                     std::to_string(EngineVersion[2]) + "." +
                                     std::to_string(EngineVersion[3]));
}

TEST(Versions, ScriptVersionFields) {
  struct Case {
    const char *text;
    int32_t want[4];
  } cases[] = {
      {"ON 1.2.3.4", {1, 2, 3, 4}},
      {"ON 1.2", {1, 2, 0, 0}},
      {"ON 7,8,9,10", {7, 8, 9, 10}},
      {"ON  3.1.4.1", {0, 3, 1, 4}},  // every separator splits, so two blanks give an empty field
      {"ON", {0, 0, 0, 0}},
      {"ON 99999999999.1", {INT32_MIN, 1, 0, 0}},
  };
  for (const Case &c : cases) {
    // The array is left unset on purpose of the check: the function has to write all four parts,
    // also when the text names fewer.
    int32_t parts[4];
    ScriptVersionFields(c.text, parts);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(parts[i], c.want[i]) << c.text << " part " << i;
  }
}

TEST(IsPackedScriptText, Mark) {
  // The third byte may differ, here 1 or 2, but the fourth must be NUL. That byte is what tells a
  // container from a script whose first name starts with QV, and the letters must be capitals. The
  // s suffix is needed to keep the NUL in the literal.
  EXPECT_TRUE(IsPackedScriptText("QV\x01\0rest"s));
  EXPECT_TRUE(IsPackedScriptText("QV\x02\0"s));
  EXPECT_FALSE(IsPackedScriptText("QVtest = 1")) << "plain text that starts with QV";
  EXPECT_FALSE(IsPackedScriptText("QV\x01\x01"s));
  EXPECT_FALSE(IsPackedScriptText("qv\x01\0"s));
  EXPECT_FALSE(IsPackedScriptText("QV\x01"));
}

TEST_F(Loader, TextBuildsProgramAndScratchAreas) {
  ASSERT_EQ(LoadScript("x = 1 ' set x\r\n  y = 2\r\nPrint x", 1), 0);
  EXPECT_EQ(AbortFlag, 0);
  // These three lines take 7 + 7 + 9 = 23 bytes, so the scratch areas start at 123 and 40123 and
  // the text ends at 80123.
  std::string program = "x = 1\r\ny = 2\r\nPrint x\r\n";
  EXPECT_EQ(ProgramPart(), program);
  EXPECT_EQ(ScratchAreaStart[0], static_cast<int32_t>(program.size()) + 100);
  EXPECT_EQ(ScratchAreaStart[1], ScratchAreaStart[0] + 40000);
  EXPECT_EQ(SourceTextEnd, ScratchAreaStart[1] + 40000);
  EXPECT_EQ(static_cast<int32_t>(DynStrLen(SourceText)), SourceTextEnd);
  // SourceTextPtr has to follow the string whenever a load replaces it, or it would point into the
  // old program.
  EXPECT_EQ(SourceTextPtr, SourceText);
  std::string tail(SourceTextPtr + program.size(), static_cast<size_t>(SourceTextEnd) - program.size());
  // Behind the program come a gap of 100 bytes and two areas of 40000, all of them zero.
  EXPECT_EQ(tail, std::string(80100, '\0'));
  EXPECT_EQ(DynStrView(LoadedLinesText), "x = 1 ' set x\r\n  y = 2\r\nPrint x");
  // Entry 0 is unused in this table and in IncludedFiles, so three lines need four entries and one
  // script needs two.
  ASSERT_EQ(SourceLineTable.size(), 4u);
  for (int32_t i = 1; i <= 3; ++i) {
    EXPECT_EQ(SourceLineTable[i].FileIndex, 1) << "line " << i;
    EXPECT_EQ(SourceLineTable[i].FileLine, i) << "line " << i;
  }
  ASSERT_EQ(IncludedFiles.size(), 2u);
  EXPECT_EQ(IncludedFiles[1], "") << "a script given as text has no file name";
  EXPECT_EQ(MainScriptObfuscated, 0);
}

TEST_F(Loader, LoneLineFeedsAreLineEnds) {
  ASSERT_EQ(LoadScript("a = 1 ' first\nb = 2\n' note\nc = 3", 1), 0);
  EXPECT_EQ(ProgramPart(), "a = 1\r\nb = 2\r\n\r\nc = 3\r\n");
  ASSERT_EQ(SourceLineTable.size(), 5u);
  EXPECT_EQ(SourceLineTable[4].FileLine, 4);
  // The raw lines keep their comments but are put together again with CR LF, whatever line end the
  // source had.
  EXPECT_EQ(DynStrView(LoadedLinesText), "a = 1 ' first\r\nb = 2\r\n' note\r\nc = 3");
}

TEST_F(Loader, JoinedStatementKeepsLaterLineNumbers) {
  ASSERT_EQ(LoadScript("a = 1 + _\r\n    2 +\r\n 3\r\nb = 4", 1), 0);
  std::string program = ProgramPart();
  EXPECT_EQ(program, "a = 1 + 2 +3\r\n\r\n\r\nb = 4\r\n");
  // b = 4 stands on line 4 of SourceText, as in the file.
  size_t at = program.find("b = 4");
  EXPECT_EQ(std::count(program.begin(), program.begin() + static_cast<long>(at), '\n'), 3);
  EXPECT_EQ(SourceLineTable[4].FileLine, 4);
}

TEST_F(Loader, MultiLineStringKeepsStateAcrossLines) {
  ASSERT_EQ(LoadScript("s = \"one\r\n  it's ' two\r\nend\" ' done", 1), 0);
  // The apostrophes on the second line stand inside the open string and stay. The one on the third
  // line comes after the closing quote and starts a comment.
  EXPECT_EQ(ProgramPart(), "s = \"one\r\nit's ' two\r\nend\"\r\n");
}

TEST_F(Loader, BlockCommentSpansLines) {
  ASSERT_EQ(LoadScript("a = 1 /* note\r\nstill note\r\nend */ b = 2", 1), 0);
  EXPECT_EQ(ProgramPart(), "a = 1\r\n\r\nb = 2\r\n");
}

TEST_F(Loader, ScriptVersionBecomesAStatement) {
  // The four parts are zeroed first, so the values checked below must come from this load. They
  // are set while loading, before the generated App_SetScriptVersion statement has had a chance to
  // run.
  ScriptVersionMajor = ScriptVersionMinor = ScriptVersionRevision = ScriptVersionBuild = 0;
  ASSERT_EQ(LoadScript("#SCRIPTVERSION 1.2.3.4\r\nx = 1", 1), 0);
  EXPECT_EQ(ProgramPart(), "App_SetScriptVersion(1, 2, 3, 4)\r\nx = 1\r\n");
  EXPECT_EQ(ScriptVersionMajor, 1);
  EXPECT_EQ(ScriptVersionMinor, 2);
  EXPECT_EQ(ScriptVersionRevision, 3);
  EXPECT_EQ(ScriptVersionBuild, 4);
  EXPECT_EQ(DynStrView(ScriptVersionText), "ON 1.2.3.4");
  EXPECT_EQ(DynStrView(LoadedLinesText), "#SCRIPTVERSION 1.2.3.4\r\nx = 1") << "raw lines as read";
}

TEST_F(Loader, IncludeOfACommentLoadsNothing) {
  ASSERT_EQ(LoadScript("#INCLUDE this line is only a comment\r\nx = 1", 1), 0);
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(ProgramPart(), "x = 1\r\n\r\n");
  EXPECT_EQ(IncludedFiles.size(), 2u);
}

TEST_F(Loader, TextIncludesResolveAgainstTheScriptFolder) {
  ElementStoreString(ScriptPathList, FixtureFolder(), 1);
  ASSERT_EQ(LoadScript("#INCLUDE \"Leaf.inc\"\r\n#INCLUDE \"%App_SourcePath%Leaf.inc\"", 1), 0);
  ASSERT_EQ(AbortFlag, 0);
  // Without ONCE the same file is loaded again, and each load gets an entry of its own.
  std::vector<std::string> files = {"", "", FixtureFolder() + "Leaf.inc", FixtureFolder() + "Leaf.inc"};
  EXPECT_EQ(IncludedFiles, files);
  // Each copy of Leaf.inc brings three lines, the last one empty. The two removed directives add
  // two more empty lines at the end, which makes eight.
  EXPECT_EQ(ProgramPart(), "leaf = 1\r\nleafLf = 2\r\n\r\nleaf = 1\r\nleafLf = 2\r\n\r\n\r\n\r\n");
}

TEST_F(Loader, DroppedDirectivesLeaveEmptyLinesAtTheEnd) {
  ASSERT_EQ(LoadScript("#CODEPAGE 1252\r\n  #MINVERSION 1\r\nx = 1\r\n#IF %DEF(%A)\r\n#ENDIF", 1), 0);
  EXPECT_EQ(AbortFlag, 0) << "version 1 is not above the engine's";
  EXPECT_EQ(ProgramPart(), "x = 1\r\n#IF %DEF(%A)\r\n#ENDIF\r\n\r\n\r\n");
  ASSERT_EQ(SourceLineTable.size(), 6u);
  EXPECT_EQ(SourceLineTable[1].FileLine, 3);
  EXPECT_EQ(SourceLineTable[3].FileLine, 5);
  EXPECT_EQ(SourceLineTable[4].FileIndex, 0) << "unused tail line";
}

TEST_F(Loader, DirectiveInsideStringIsStored) {
  // The string state is looked at before the directive test. Taken for a directive, the middle
  // line would vanish from the literal.
  ASSERT_EQ(LoadScript("s = \"a\r\n#INCLUDE x\r\n\"", 1), 0);
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(ProgramPart(), "s = \"a\r\n#INCLUDE x\r\n\"\r\n");
}

TEST_F(Loader, MinVersionAboveTheEngineStopsTheLoad) {
  // A directive that ends the load still makes LoadScript return 0; only AbortFlag and
  // LastErrorCode tell of the failure.
  ASSERT_EQ(LoadScript("x = 1\r\n#MINVERSION 99.0\r\ny = 2", 1), 0);
  EXPECT_EQ(AbortFlag, 1);
  EXPECT_EQ(LastErrorCode, 820);
  EXPECT_EQ(DynStrLen(SourceText), 0u) << "no program is built";
}

TEST_F(Loader, MinVersionComparesFieldsAsNumbers) {
  // Raising the last field by 1000 gives it more digits. If it were 250 it would become 1250,
  // which a comparison as text would rank below 250 and let pass.
  std::string above = std::to_string(EngineVersion[0]) + "." + std::to_string(EngineVersion[1]) +
                      "." + std::to_string(EngineVersion[2]) + "." +
                      std::to_string(EngineVersion[3] + 1000);
  ASSERT_EQ(LoadScript("#MINVERSION " + above, 1), 0);
  EXPECT_EQ(LastErrorCode, 820) << above;
}

TEST_F(Loader, PackedTextIsRefused) {
  ASSERT_EQ(LoadScript("QV\x01\0packed body"s, 1), 0);
  EXPECT_EQ(AbortFlag, 1);
  EXPECT_EQ(LastErrorCode, 12000);
  // The mark is recorded even though the text is refused.
  EXPECT_EQ(MainScriptObfuscated, 1);
  EXPECT_EQ(DynStrLen(SourceText), 0u) << "never run as an empty program";
}

TEST_F(Loader, PlainTextStartingWithQvIsAScript) {
  ASSERT_EQ(LoadScript("QVcount = 1", 1), 0);
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(MainScriptObfuscated, 0);
  EXPECT_EQ(ProgramPart(), "QVcount = 1\r\n");
}

TEST_F(Loader, MissingMainFile) {
  // For a main script that cannot be opened the error number is also the return value, unlike the
  // errors met in its lines.
  EXPECT_EQ(LoadScript(FixtureFolder() + "NoSuchScript.qvscpt", 0), 16);
  EXPECT_EQ(LastErrorCode, 16);
  EXPECT_EQ(DynStrLen(SourceText), 0u);
}

TEST_F(Loader, MainScriptMustBeOneRegularFile) {
  // Each of these once loaded as an empty program that ran without a word.
  std::string f = FixtureFolder();
  // The names cover a folder with and without its closing slash, two wildcards that would match
  // files, and the root folder. Wildcards are allowed in an include but not for the main script.
  for (std::string name : {f, f.substr(0, f.size() - 1), f + "*.qvscpt", f + "Main.qvscp?", "/"s}) {
    AbortFlag = 0;
    LastErrorCode = 0;
    // SourceText is emptied so that any length found afterwards would come from this load.
    DynStrAssign(&SourceText, "");
    EXPECT_EQ(LoadScript(name, 0), 16) << name;
    EXPECT_EQ(LastErrorCode, 16) << name;
    EXPECT_EQ(DynStrLen(SourceText), 0u) << name;
  }
}

struct NulCase {
  const char *name;
  std::string text;
  int32_t wantLine;  // the program line the error names; 0: no error
};

// The position of the error as the report finds it: the line of SourcePosition.
int32_t ErrorProgramLine() {
  std::string_view text = DynStrView(SourceText);
  // SourcePosition counts from 0 and lines from 1. In "a = 1\r\nb = 2" followed by a NUL the
  // position is 12, one line feed lies before it, and the line is 2.
  return static_cast<int32_t>(std::count(text.begin(), text.begin() + SourcePosition, '\n')) + 1;
}

TEST_F(Loader, NulByteInTheProgramIsAnErrorAtItsLine) {
  const NulCase cases[] = {
      {"at a line's end", "a = 1\r\nb = 2\0\r\nc = 3"s, 2},
      {"at a line's start", "a = 1\r\n\0b = 2\r\nc = 3"s, 2},
      {"inside a string", "a = 1\r\nb = 2\r\ns = \"x\0y\""s, 3},
      {"on a continued line", "a = 1 + _\r\n  2\0\r\nc = 3"s, 1},
      {"inside a comment it goes with the comment", "a = 1 ' x\0y\r\nb = 2"s, 0},
      {"inside a block comment likewise", "a = 1 /* x\0\r\ny */ b = 2"s, 0},
  };
  for (const NulCase &c : cases) {
    AbortFlag = 0;
    LastErrorCode = 0;
    ASSERT_EQ(LoadScript(c.text, 1), 0) << c.name;
    if (c.wantLine == 0) {
      EXPECT_EQ(AbortFlag, 0) << c.name;
      EXPECT_EQ(ProgramPart().find('\0'), std::string::npos) << c.name;
      continue;
    }
    EXPECT_EQ(LastErrorCode, 46) << c.name;
    // Other load errors leave SourceText empty, but here it has to stay, because the error's line
    // is found by counting through it.
    ASSERT_GT(DynStrLen(SourceText), 0u) << c.name << ": the report needs the program";
    // ProgramPart leaves out the scratch areas, whose own zero bytes would otherwise hide a
    // missing one in the program.
    EXPECT_EQ(SourcePosition, static_cast<int32_t>(ProgramPart().find('\0'))) << c.name;
    EXPECT_EQ(ErrorProgramLine(), c.wantLine) << c.name;
  }
  // The position is put back to 0, since the fixture does not reset it.
  SourcePosition = 0;
}

TEST_F(Loader, IncludeTree) {
  std::string f = FixtureFolder();
  ASSERT_EQ(LoadScript(f + "Main.qvscpt", 0), 0);
  ASSERT_EQ(AbortFlag, 0);
  // Inc\Util.inc is loaded once (the two ONCE lines name it in other letter
  // cases), and its bare include Leaf.inc resolves against the main folder.
  std::vector<std::string> files = {"", f + "Main.qvscpt", f + "Inc/Util.inc", f + "Leaf.inc"};
  EXPECT_EQ(IncludedFiles, files);
  EXPECT_EQ(ProgramPart(),
            "\r\nmain = 1\r\nutil = 1\r\nindented = 2\r\nleaf = 1\r\nleafLf = 2\r\n\r\n"
            "utilEnd = 3\r\n\r\nafter = 2\r\n\r\n\r\n\r\n\r\n\r\n");
  const SourceLineEntry want[] = {{0, 0}, {1, 1}, {1, 2}, {2, 1}, {2, 2}, {3, 1}, {3, 2}, {3, 3},
                                  {2, 4}, {2, 5}, {1, 6}, {1, 7}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};
  ASSERT_EQ(SourceLineTable.size(), std::size(want));
  for (size_t i = 1; i < std::size(want); ++i) {
    EXPECT_EQ(SourceLineTable[i].FileIndex, want[i].FileIndex) << "line " << i;
    EXPECT_EQ(SourceLineTable[i].FileLine, want[i].FileLine) << "line " << i;
  }
  // Comments and indentation survive in the raw lines, but directives are taken out here too, so
  // their line numbers match those of the program.
  EXPECT_EQ(DynStrView(LoadedLinesText),
            Crlf({"' Main script of the include tests", "main = 1", "util = 1",
                  "  indented = 2 ' note", "leaf = 1", "leafLf = 2", "", "utilEnd = 3", "", "after = 2",
                  "", "", "", "", ""}));
}

TEST_F(Loader, IncludeDirAndWildcard) {
  std::string f = FixtureFolder();
  ASSERT_EQ(LoadScript(f + "Folders.qvscpt", 0), 0);
  ASSERT_EQ(AbortFlag, 0);
  ASSERT_EQ(IncludeFolders.size(), 2u);
  // The folder is stored with its full path and a closing slash, ready for a file name to be
  // appended.
  EXPECT_EQ(IncludeFolders[1], f + "Lib2/");
  // A wildcard loads its matches in the order of their names, each with an entry of its own.
  std::vector<std::string> files = {"", f + "Folders.qvscpt", f + "Lib2/Extra.inc",
                                    f + "Parts/a.inc", f + "Parts/b.inc"};
  EXPECT_EQ(IncludedFiles, files);
  EXPECT_EQ(ProgramPart(), "extra = 1\r\n\r\npartA = 1\r\n\r\npartB = 1\r\n\r\ndone = 1\r\n\r\n\r\n\r\n\r\n");
}

TEST_F(Loader, IncludeNotFound) {
  std::string f = FixtureFolder();
  ASSERT_EQ(LoadScript(f + "MissingInclude.qvscpt", 0), 0);
  EXPECT_EQ(AbortFlag, 1);
  EXPECT_EQ(LastErrorCode, 80);
  // The name is entered before the file is opened, so the last entry is the one that could not be
  // found and a message can show it.
  EXPECT_EQ(IncludedFiles.back(), f + "Inc/Missing.inc");
  EXPECT_EQ(DynStrLen(SourceText), 0u);
}

TEST_F(Loader, LinesOfAnIncludeMapToThatFile) {
  // The script tests' include tree, shared with the host-level run of the same script.
  std::string f = FixtureFolder() + "../../../../scripts/loader/";
  ASSERT_EQ(LoadScript(f + "include_error.qvscpt", 0), 0);
  ASSERT_EQ(AbortFlag, 0);
  ASSERT_EQ(IncludedFiles.size(), 3u) << "the ONCE include in another case is not loaded again";
  EXPECT_EQ(IncludedFiles[2], f + "inc/ERRORS.inc") << "the name as the directive wrote it";
  std::string program = ProgramPart();
  size_t at = program.find("Push");
  // With npos the count below would run far past the end of the program.
  ASSERT_NE(at, std::string::npos);
  // Line feeds before the word plus one give its program line, which is also its index in
  // SourceLineTable.
  int32_t line = static_cast<int32_t>(std::count(program.begin(), program.begin() + static_cast<long>(at), '\n')) + 1;
  EXPECT_EQ(SourceLineTable[line].FileIndex, 2);
  EXPECT_EQ(SourceLineTable[line].FileLine, 6);
  EXPECT_EQ(SourceLineTable[line + 2].FileIndex, 2) << "the include's empty last line";
  EXPECT_EQ(SourceLineTable[line + 3].FileIndex, 1) << "back in the main script";
  EXPECT_EQ(SourceLineTable[line + 3].FileLine, 4);
}

class LoaderFiles : public Loader {
 protected:
  void SetUp() override {
    // The base set-up comes first, and the tear-down runs in the reverse order: the files go
    // before the globals and keys are reset.
    Loader::SetUp();
    // Process id and test name together give each test its own folder, also when several test
    // processes run at once.
    folder = std::filesystem::temp_directory_path() /
             ("loader_test_" + std::to_string(getpid()) + "_" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(folder);
  }
  void TearDown() override {
    std::filesystem::remove_all(folder);
    Loader::TearDown();
  }
  std::string Write(const std::string &name, const std::string &text) {
    std::string path = (folder / name).string();
    // Binary mode writes line ends and NUL bytes exactly as given. The stream is a temporary, so
    // it is closed at the end of the statement and the file is complete before the path is
    // returned.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  static std::string Read(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The keys stay down until Loader::TearDown lets them go.
  void PressChord() {
    for (int32_t key : {0x10, 0x11, 0x5B}) PlatformKeySetDown(key, true);
  }
  std::filesystem::path folder;
};

TEST_F(LoaderFiles, KeyChordDumpsAPlainScript) {
  std::string text = "x = 1 ' note\nPrint x";
  std::string path = Write("dump.qvscpt", text);
  PressChord();
  ASSERT_EQ(LoadScript(path, 0), 0);
  // The dump is the file as read, with its comment and its lone line feed, and not the program
  // made from it.
  EXPECT_EQ(Read(path + ".txt"), text);
}

TEST_F(LoaderFiles, NoDumpWithoutTheWholeChord) {
  std::string path = Write("nodump.qvscpt", "x = 1");
  // Two of the three keys are down; the third is what is missing.
  PlatformKeySetDown(0x10, true);
  PlatformKeySetDown(0x11, true);
  ASSERT_EQ(LoadScript(path, 0), 0);
  EXPECT_FALSE(std::filesystem::exists(path + ".txt"));
}

TEST_F(LoaderFiles, PackedFileIsNeverDumped) {
  std::string path = Write("packed.qvscpt", "QV\x01\0body"s);
  PressChord();
  ASSERT_EQ(LoadScript(path, 0), 0);
  EXPECT_FALSE(std::filesystem::exists(path + ".txt"));
  // With a plain-script extension the container is not unpacked; it loads as
  // it stands, and its header's NUL then stops the run.
  EXPECT_EQ(MainScriptObfuscated, 1);
  EXPECT_EQ(LastErrorCode, 46);
}

TEST_F(LoaderFiles, PackedFileOfPackedKindIsRefused) {
  // The file's extension decides whether a container is opened at all, and it is compared without
  // regard to letter case. The same bytes under .qvscpt end in error 46 in the test above, here in
  // error 12000.
  for (const char *name : {"app.qvscptx", "app.QVSCPTCX"}) {
    AbortFlag = 0;
    std::string path = Write(name, "QV\x01\0body"s);
    ASSERT_EQ(LoadScript(path, 0), 0);
    EXPECT_EQ(LastErrorCode, 12000) << name;
    EXPECT_EQ(MainScriptObfuscated, 1) << name;
    EXPECT_EQ(DynStrLen(SourceText), 0u) << name;
  }
}

TEST_F(LoaderFiles, IncludeOnceAfterPlainIncludeAndStateResetPerFile) {
  // An unterminated block comment in an include ends with that include.
  Write("open.inc", "a = 1 /* never closed\r\nhidden = 1");
  std::string path = Write("main.qvscpt", "#INCLUDE \"open.inc\"\r\n#INCLUDE ONCE \"OPEN.INC\"\r\nb = 2");
  ASSERT_EQ(LoadScript(path, 0), 0);
  ASSERT_EQ(AbortFlag, 0);
  // Index 0, the main script and open.inc make three entries. ONCE thus also skips a file that
  // came in by a plain #INCLUDE, and the different letter case of the name does not matter.
  EXPECT_EQ(IncludedFiles.size(), 3u);
  // b = 2 is there because the open comment does not reach back into the main script. The two
  // directives leave the two empty lines at the end.
  EXPECT_EQ(ProgramPart(), "a = 1\r\n\r\nb = 2\r\n\r\n\r\n");
}

TEST_F(LoaderFiles, SelfIncludeStopsWithAnError) {
  // The script names itself, so the load can only come to an end if the nesting is cut off.
  std::string path = Write("self.qvscpt", "x = 1\r\n#INCLUDE \"self.qvscpt\"\r\n");
  ASSERT_EQ(LoadScript(path, 0), 0);
  EXPECT_EQ(AbortFlag, 1);
  EXPECT_EQ(LastErrorCode, 999999) << "error 0";
  EXPECT_EQ(DynStrLen(SourceText), 0u);
}

TEST_F(LoaderFiles, BareIncludeSearchOrder) {
  // Beside the main script first, then the host's Inc folder, then the
  // #INCLUDEDIR folders in their order.
  std::filesystem::create_directories(folder / "one");
  std::filesystem::create_directories(folder / "two");
  // This folder belongs to the host and is not part of the temporary tree, so the test has to tidy
  // it up by itself.
  std::filesystem::path hostInc = std::filesystem::path(AppDirectory()) / "Inc";
  // True only if the folder was not there before; an existing Inc folder must not be removed
  // afterwards.
  bool madeHostInc = std::filesystem::create_directories(hostInc);
  // The process id keeps the probe names from meeting a real include in the host's folder.
  std::string probe = "loader_probe_" + std::to_string(getpid()) + ".inc";
  std::ofstream(hostInc / ("host_" + probe), std::ios::binary) << "fromHost = 1";
  Write("here_" + probe, "fromMain = 1");
  Write("one/here_" + probe, "fromOne = 1");
  Write("one/host_" + probe, "fromOne = 1");
  Write("one/dirs_" + probe, "fromOne = 1");
  Write("two/dirs_" + probe, "fromTwo = 1");
  Write("two/last_" + probe, "fromTwo = 1");
  // Each name lies in the place that should win and, where there is a later place to try, there as
  // well: here_ beside the script and in one, host_ in Inc and in one, dirs_ in one and in two.
  // last_ exists in two alone, so the search must get as far as the last folder.
  std::string path = Write("order.qvscpt", "#INCLUDEDIR one\r\n#INCLUDEDIR \"two\"\r\n"
                                           "#INCLUDE \"here_" + probe + "\"\r\n"
                                           "#INCLUDE \"host_" + probe + "\"\r\n"
                                           "#INCLUDE \"dirs_" + probe + "\"\r\n"
                                           "#INCLUDE \"last_" + probe + "\"");
  ASSERT_EQ(LoadScript(path, 0), 0);
  // The host's folder is cleared before the checks that follow, since a failing ASSERT would leave
  // the test at once.
  std::filesystem::remove(hostInc / ("host_" + probe));
  if (madeHostInc) std::filesystem::remove(hostInc);
  ASSERT_EQ(AbortFlag, 0);
  EXPECT_EQ(ProgramPart(), "fromMain = 1\r\nfromHost = 1\r\nfromOne = 1\r\nfromTwo = 1\r\n\r\n\r\n\r\n\r\n\r\n\r\n");
}

TEST_F(LoaderFiles, ByteOrderMarkAtAFilesStartIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  // The mark stands right before a directive. If it were left in place, the line would not begin
  // with # and leaf.inc would not be loaded.
  Write("marked.inc", bom + "#INCLUDE \"leaf.inc\"\r\ninc = 1\r\n" + bom + "kept = 1");
  Write("leaf.inc", bom + "leaf = 1");
  std::string path = Write("marked.qvscpt", bom + "main = 1\r\n#INCLUDE \"marked.inc\"");
  ASSERT_EQ(LoadScript(path, 0), 0);
  ASSERT_EQ(AbortFlag, 0);
  // Only the mark that opens a file goes; one further on is text like any other.
  EXPECT_EQ(ProgramPart(), "main = 1\r\nleaf = 1\r\ninc = 1\r\n" + bom + "kept = 1\r\n\r\n\r\n");
  EXPECT_EQ(DynStrView(LoadedLinesText).substr(0, 8), "main = 1");
  // The main script is file 1 and marked.inc file 2, so leaf.inc, included from there, is file 3.
  EXPECT_EQ(SourceLineTable[2].FileIndex, 3);
  EXPECT_EQ(SourceLineTable[2].FileLine, 1);
}

// A first line "#!..." goes, in a file and in a text read from standard
// input, but it stays line 1; anywhere else, or in a text given as such, it
// is text like any other.
TEST_F(LoaderFiles, InterpreterLineAtAFilesStartIsSkipped) {
  const std::string bom = "\xEF\xBB\xBF";
  struct Row {
    const char *what;
    std::string text;
    // 0 means that the source is a file name and 1 that it is the script itself;
    // QV_SOURCE_FROM_STDIN also hands over the text but treats it like a file's content.
    int32_t isText;
    std::string program;
  } rows[] = {
      {"a file", "#!/usr/bin/env quorvelin\r\nmain = 1\r\nnext = 2", 0, "\r\nmain = 1\r\nnext = 2\r\n"},
      {"a file with lone line feeds", "#! quorvelin -x\nmain = 1", 0, "\r\nmain = 1\r\n"},
      {"after a byte-order mark", bom + "#!/bin/q\r\nmain = 1", 0, "\r\nmain = 1\r\n"},
      {"the only line", "#!/bin/q", 0, "\r\n"},
      {"standard input", bom + "#!/bin/q\r\nmain = 1", QV_SOURCE_FROM_STDIN, "\r\nmain = 1\r\n"},
      {"not the first line", "main = 1\r\n#!/bin/q", 0, "main = 1\r\n#!/bin/q\r\n"},
      {"a text", "#!/bin/q\r\nmain = 1", 1, "#!/bin/q\r\nmain = 1\r\n"},
  };
  for (const Row &r : rows) {
    // Any value but 0 passes the text directly; only a file row is written to disk first.
    std::string source = r.isText ? r.text : Write("interpreter.qvscpt", r.text);
    ASSERT_EQ(LoadScript(source, r.isText), 0) << r.what;
    EXPECT_EQ(AbortFlag, 0) << r.what;
    EXPECT_EQ(ProgramPart(), r.program) << r.what;
    if (r.program.find("main = 1") != std::string::npos) {
      // The line is counted in the expected program and must equal the line in the source, so
      // removing the first line may not shift the numbers.
      size_t line = std::count(r.program.begin(), r.program.begin() + r.program.find("main"), '\n') + 1;
      EXPECT_EQ(SourceLineTable[line].FileLine, static_cast<int32_t>(line)) << r.what;
    }
    AbortFlag = 0;
  }
}

TEST_F(LoaderFiles, NulByteInAnIncludeNamesTheIncludesLine) {
  Write("nul.inc", "x = 1\r\ny = 2\0\r\nz = 3"s);
  std::string path = Write("nul.qvscpt", "a = 1\r\n#INCLUDE \"nul.inc\"\r\nb = 2");
  ASSERT_EQ(LoadScript(path, 0), 0);
  EXPECT_EQ(LastErrorCode, 46);
  int32_t line = ErrorProgramLine();
  ASSERT_LT(static_cast<size_t>(line), SourceLineTable.size());
  EXPECT_EQ(SourceLineTable[line].FileIndex, 2);
  EXPECT_EQ(SourceLineTable[line].FileLine, 2);
  SourcePosition = 0;
}

TEST_F(LoaderFiles, WildcardWithoutFolderLoadsTheMainFoldersMatches) {
  Write("b.part", "b = 1");
  // The upper-case extension still matches *.part, and the file keeps its own spelling in
  // IncludedFiles. It was written second but loads first, so the order comes from the names.
  Write("a.PART", "a = 1");
  Write("c.other", "c = 1");
  std::string path = Write("wild.qvscpt", "#INCLUDE \"*.part\"\r\nend = 1");
  ASSERT_EQ(LoadScript(path, 0), 0);
  ASSERT_EQ(AbortFlag, 0);
  EXPECT_EQ(ProgramPart(), "a = 1\r\nb = 1\r\nend = 1\r\n\r\n");
  ASSERT_EQ(IncludedFiles.size(), 4u);
  EXPECT_EQ(IncludedFiles[2], (folder / "a.PART").string());
}

}  // namespace
