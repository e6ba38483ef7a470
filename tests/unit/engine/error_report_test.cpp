// The three forms of the run-time error report, byte for byte, and its log
// file in the temporary folder.
#include "engine/engine.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

const std::string D79(79, '-');

// Rows count from 1 and the vector from 0. The vector needs a value for every row, as the index is
// not checked.
RunTimeErrorItems Filled(std::vector<std::string> values) {
  RunTimeErrorItems items;
  for (int32_t n = 1; n <= ErrorRowCount; ++n) items.row(n).value = values[n - 1];
  return items;
}

// What the report makes of the rows before it shows them.
RunTimeErrorItems Labelled(RunTimeErrorItems items, int32_t code) {
  static const char *const labels[] = {"Main script name:", "Included script:", "Error code:",
                                       "Error description:", "Line number:", "Line code:",
                                       "Token found:", "Additional information:"};
  for (int32_t n = 1; n <= ErrorRowCount; ++n) items.row(n).label = labels[n - 1];
  // Rows 3 and 4 follow from the code, whatever the caller put there.
  items.row(3).value = std::to_string(code);
  items.row(4).value = std::string(MessageText(code));
  return items;
}

std::string Joined(const std::vector<std::string> &pieces) {
  std::string out;
  for (const std::string &p : pieces) out += p;
  return out;
}

// Binary mode keeps each CR LF as written. A file that cannot be opened gives an empty string.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Points TMPDIR at a fresh folder for the length of a test, so logs land there and a missing log
// can be proved. The destructor restores the variable and removes the folder with its contents.
struct TempFolder {
  std::string path, oldTmp;
  bool hadTmp;
  TempFolder() {
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char pattern[] = "/tmp/qvreportXXXXXX";
    path = mkdtemp(pattern);
    const char *t = getenv("TMPDIR");
    // Tells an unset variable from an empty one, so the destructor knows whether to restore or to
    // unset it.
    hadTmp = t != nullptr;
    if (t) oldTmp = t;
    setenv("TMPDIR", path.c_str(), 1);
  }
  ~TempFolder() {
    if (hadTmp) setenv("TMPDIR", oldTmp.c_str(), 1);
    else unsetenv("TMPDIR");
    (void)!system(("rm -rf " + path).c_str());
  }
};

std::vector<std::string> ShownText;
// RecordAnswer receives nothing but the dialog, so its answer and its record pass through globals.
int32_t ScriptedAnswer = 1;
int32_t RecordAnswer(const PlatformDialog &d) {
  ShownText.push_back(std::string(d.title) + "\n" + std::string(d.text));
  return ScriptedAnswer;
}

// Answers dialogs with a fixed value while it lives. Each new object empties the record, so a
// count of 1 refers to the current report alone; the destructor puts the former hook back.
struct ScriptedDialogs {
  PlatformDialogHook previous;
  explicit ScriptedDialogs(int32_t answer) : previous(PlatformDialogAnswerHook) {
    ShownText.clear();
    ScriptedAnswer = answer;
    PlatformDialogAnswerHook = RecordAnswer;
  }
  ~ScriptedDialogs() { PlatformDialogAnswerHook = previous; }
};

// The log prints this as 31/01/2024 17:05:09; the 3 between month and day does not appear in it.
const PlatformLocalTime Evening = {2024, 1, 3, 31, 17, 5, 9, 0};

// Rows 3 and 4 are empty because Labelled fills them. The line of code contains the characters
// that the HTML form must escape and the other forms must leave alone.
const std::vector<std::string> SampleValues = {
    "/work/calc.qvscpt", "/work/inc/util.inc", "", "", "12", "x = <a & \"b\">", "End of line", "more"};

}  // namespace

TEST(ErrorReportConsole, PlainFormByteForByte) {
  RunTimeErrorItems items = Labelled(Filled(SampleValues), 18);
  std::vector<std::string> pieces = ErrorReportConsolePieces(items, 0);
  ASSERT_EQ(pieces.size(), 10u);  // opening, eight rows, closing: one write each
  EXPECT_EQ(pieces[0], D79 + "\r\nQuorvelin_RTError\r\n" + D79 + "\r\n");
  EXPECT_EQ(pieces[1], "Main script name: /work/calc.qvscpt\r\n");
  EXPECT_EQ(Joined(pieces), D79 + "\r\nQuorvelin_RTError\r\n" + D79 + "\r\n" +
                                "Main script name: /work/calc.qvscpt\r\n"
                                "Included script: /work/inc/util.inc\r\n"
                                "Error code: 18\r\n"
                                "Error description: Unknown Keyword\r\n"
                                "Line number: 12\r\n"
                                "Line code: x = <a & \"b\">\r\n"
                                "Token found: End of line\r\n"
                                "Additional information: more\r\n" +
                                D79 + "\r\n");
}

TEST(ErrorReportConsole, CgiFormEscapesValuesOnly) {
  RunTimeErrorItems items = Labelled(Filled(SampleValues), 18);
  // Markup in a value must come out as text. The apostrophes stay as they are; only <, >, & and
  // the double quote are replaced.
  items.row(8).value = "<script>alert('x')</script>";
  std::vector<std::string> pieces = ErrorReportConsolePieces(items, 1);
  // One more than in the plain form: the HTTP header is a piece of its own before the opening,
  // eight rows and closing.
  ASSERT_EQ(pieces.size(), 11u);
  EXPECT_EQ(pieces[0], "Content-Type: text/html\r\n\r\n");
  EXPECT_EQ(pieces[1],
            "<style> div.Quorvelin_RTError { border: 1px dashed #660000; background: #fee; color: #660000; "
            "margin: 4px; padding: 6px; }</style><div class=\"Quorvelin_RTError\">");
  EXPECT_EQ(pieces[1].size(), 161u);
  EXPECT_EQ(Joined(std::vector<std::string>(pieces.begin() + 2, pieces.end())),
            "Main script name: /work/calc.qvscpt<br>"
            "Included script: /work/inc/util.inc<br>"
            "Error code: 18<br>"
            "Error description: Unknown Keyword<br>"
            "Line number: 12<br>"
            "Line code: x = &lt;a &amp; &quot;b&quot;&gt;<br>"
            "Token found: End of line<br>"
            "Additional information: &lt;script&gt;alert('x')&lt;/script&gt;<br>"
            "</div>");
}

TEST(ErrorReportWindow, HeaderByCode) {
  RunTimeErrorItems items = Labelled(Filled(SampleValues), 3);
  // Both windows use the same rows, labelled with code 3, so the different header of the second
  // can come only from the code passed here.
  PlatformDialogWindow normal = ErrorReportWindow(items, 3), trace = ErrorReportWindow(items, 11000);
  EXPECT_EQ(normal.caption, "Quorvelin :: Script RunTime error!");
  EXPECT_EQ(normal.width, 400);
  EXPECT_EQ(normal.height, 290);
  ASSERT_EQ(normal.controls[0].id, 1025);
  EXPECT_EQ(normal.controls[0].text,
            " An error has occurred during script execution.\r\n"
            " The following information might help you resolve the error");
  // Colours keep blue in the high byte: 0xFA is blue 250, the two 0xE6 are green and red 230.
  EXPECT_EQ(normal.controls[0].backColour, 0xFAE6E6u);  // RGB (230, 230, 250)
  EXPECT_EQ(trace.controls[0].text, "Debug process terminated by user");
  EXPECT_EQ(trace.controls[0].backColour, 0x90EE90u);   // RGB (144, 238, 144)
  EXPECT_EQ(trace.controls[0].fontFace, "Arial Bold");
  EXPECT_EQ(trace.controls[0].fontPoints, 14.0f);
}

TEST(ErrorReportWindow, ControlsInOrderWithTheirPlaces) {
  RunTimeErrorItems items = Labelled(Filled(SampleValues), 3);
  PlatformDialogWindow w = ErrorReportWindow(items, 3);
  // Header, picture and the control with id 100, then eight pairs of label and value at 3 to 18,
  // and the button at 19.
  ASSERT_EQ(w.controls.size(), 20u);
  EXPECT_EQ(w.controls[1].kind, PlatformControlPicture);
  EXPECT_EQ(w.controls[1].text, "RTE_LOGO");
  EXPECT_EQ(w.controls[2].id, 100);
  EXPECT_TRUE(w.controls[2].sunkenEdge);
  EXPECT_TRUE(w.controls[0].multiLine);
  EXPECT_FALSE(w.controls[0].verticalScroll);
  // Each top is the one before plus that row's height plus 2: row 4 at 86 with height 30 puts row
  // 5 at 118.
  const int32_t tops[] = {50, 62, 74, 86, 118, 130, 182, 194};
  const int32_t heights[] = {10, 10, 10, 30, 10, 50, 10, 50};
  for (int32_t n = 1; n <= 8; ++n) {
    // Row 1 sits at indexes 3 and 4 with ids 201 and 202, row 8 at 17 and 18 with ids 215 and 216.
    const PlatformControl &label = w.controls[1 + 2 * n], &value = w.controls[2 + 2 * n];
    SCOPED_TRACE("row " + std::to_string(n));
    EXPECT_EQ(label.id, 199 + 2 * n);
    EXPECT_EQ(value.id, 200 + 2 * n);
    EXPECT_EQ(label.y, tops[n - 1]);
    EXPECT_EQ(value.y, tops[n - 1]);
    EXPECT_EQ(value.height, heights[n - 1]);
    EXPECT_EQ(label.x, 10);
    EXPECT_EQ(value.x, 100);
    EXPECT_TRUE(label.rightAligned);
    EXPECT_EQ(label.textColour, 0xFF0000u);  // blue
    EXPECT_EQ(value.textColour, 0u);
    // The tall rows, 30 or 50 high, are the ones that wrap and scroll; the others hold a single
    // line.
    EXPECT_EQ(value.multiLine, n == 4 || n == 6 || n == 8);
    EXPECT_EQ(value.verticalScroll, n == 4 || n == 6 || n == 8);
    EXPECT_FALSE(label.sunkenEdge);
    EXPECT_EQ(label.text, items.row(n).label);
    EXPECT_EQ(value.text, items.row(n).value);
    EXPECT_EQ(value.fontFace, n == 6 || n == 7 ? "Courier New" : "");
  }
  const PlatformControl &ok = w.controls[19];
  // The same number the dialog hook returns for OK.
  EXPECT_EQ(ok.id, 1);
  EXPECT_EQ(ok.kind, PlatformControlButton);
  EXPECT_TRUE(ok.isDefault);
  EXPECT_EQ(ok.text, "OK");
  EXPECT_EQ(ok.x, 355);
  EXPECT_EQ(ok.y, 270);
}

TEST(ErrorReportWindow, ShownAsConsoleText) {
  RunTimeErrorItems items = Labelled(Filled(SampleValues), 3);
  // The caption, the picture and the control with id 100 leave no trace in the text. A label and
  // its value share a line, and the button stands in brackets.
  EXPECT_EQ(PlatformDialogWindowText(ErrorReportWindow(items, 3)),
            " An error has occurred during script execution.\r\n"
            " The following information might help you resolve the error\n"
            "Main script name: /work/calc.qvscpt\n"
            "Included script: /work/inc/util.inc\n"
            "Error code: 3\n"
            "Error description: Division by Zero\n"
            "Line number: 12\n"
            "Line code: x = <a & \"b\">\n"
            "Token found: End of line\n"
            "Additional information: more\n"
            "[OK]\n");
}

TEST(ErrorReportLog, PathNamedAfterTheScript) {
  struct Row {
    const char *name, *folder, *script, *expected;
  } rows[] = {
      {"windows path", "/tmp/", "C:\\work\\calc.QVSCPT", "/tmp/calc.QVSCPT.log"},
      {"linux path", "/tmp/", "/home/u/x.qvscpt", "/tmp/x.qvscpt.log"},
      {"folder without slash", "/var/t", "a.qvscpt", "/var/t/a.qvscpt.log"},
      {"blanks around", "/tmp/", "  /w/b.qvscpt  ", "/tmp/b.qvscpt.log"},
      {"script given as text", "/tmp/", "/opt/quorvelin/", "/tmp/Quorvelin.log"},
      {"no script", "/tmp/", "", "/tmp/Quorvelin.log"},
  };
  for (const Row &r : rows) EXPECT_EQ(ErrorReportLogPath(r.folder, r.script), r.expected) << r.name;
}

TEST(ErrorReportLog, IniContent) {
  RunTimeErrorItems items = Labelled(Filled(SampleValues), 18);
  // The break is written unchanged, so "lines" starts a line of its own without a key.
  items.row(8).value = "two\r\nlines";
  EXPECT_EQ(ErrorReportLogText(items, Evening),
            "[Script]\r\n"
            "Main=/work/calc.qvscpt\r\n"
            "Include=/work/inc/util.inc\r\n"
            "[RunTimeError]\r\n"
            "DateTime=31/01/2024 17:05:09\r\n"
            "Code=18\r\n"
            "Description=Unknown Keyword\r\n"
            "Line=12\r\n"
            "LineCode=x = <a & \"b\">\r\n"
            "Token=End of line\r\n"
            "Additional=two\r\n"
            "lines\r\n");
}

TEST(RunTimeErrorReport, ConsoleModeWritesThePiecesAndNoLog) {
  TempFolder tmp;
  RunTimeErrorItems items = Filled({"/w/s.qvscpt", "", "", "", "3", "a = 1/0", "0", "%tab%"});
  testing::internal::CaptureStdout();
  // The third argument selects the form, 2 for console and 0 for the window; the fourth turns on
  // the CGI layout, and the sixth asks for a log. The log is asked for here, yet console mode must
  // not write one.
  int32_t result = RunTimeErrorReport(items, 3, 2, 0, "/opt/", 1, "/w/s.qvscpt");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(result, 1);
  EXPECT_EQ(out, Joined(ErrorReportConsolePieces(Labelled(items, 3), 0)));
  EXPECT_NE(out.find("Additional information: %tab%\r\n"), std::string::npos);  // not expanded
  EXPECT_NE(access((tmp.path + "/s.qvscpt.log").c_str(), F_OK), 0);
}

TEST(RunTimeErrorReport, CodeWithoutMessageHasEmptyDescription) {
  RunTimeErrorItems items = Filled({"", "", "", "", "", "", "", "module text"});
  testing::internal::CaptureStdout();
  RunTimeErrorReport(items, -7, 2, 1, "/opt/", 0, "");
  std::string out = testing::internal::GetCapturedStdout();
  // A code without a message still gets its row, with nothing between the label and the break.
  EXPECT_NE(out.find("Error code: -7<br>Error description: <br>"), std::string::npos);
  EXPECT_EQ(items.row(4).value, "");
}

TEST(RunTimeErrorReport, WindowFormWritesThePrivateLogFirst) {
  TempFolder tmp;
  PlatformLocalTime clock = Evening;
  // The report takes its time from this pointer, so the log can be compared with Evening. It
  // points at a local and is therefore set back to null once the reports are done.
  PlatformLocalTimeFixed = &clock;
  struct Row {
    const char *name;
    int32_t answer;
  } rows[] = {{"OK", 1}, {"cancel or close box", 2}};
  for (const Row &r : rows) {
    ScriptedDialogs dialogs(r.answer);
    RunTimeErrorItems items = Filled(SampleValues);
    testing::internal::CaptureStdout();
    EXPECT_EQ(RunTimeErrorReport(items, 18, 0, 0, "/opt/", 1, "/work/calc.qvscpt"), 1) << r.name;
    std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(ShownText.size(), 1u) << r.name;
    // The window's text also goes to standard output, title first, just as the hook received it.
    EXPECT_EQ(out, ShownText[0]) << r.name;
    // The caption has 34 characters, and the line feed makes 35.
    EXPECT_EQ(out.substr(0, 35), "Quorvelin :: Script RunTime error!\n") << r.name;
  }
  PlatformLocalTimeFixed = nullptr;
  std::string log = tmp.path + "/calc.qvscpt.log";
  struct stat st;
  // lstat looks at the entry itself, so a link to a regular file would not pass.
  ASSERT_EQ(lstat(log.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Two reports have been written by now, yet the file equals the text of one.
  EXPECT_EQ(ReadFile(log), ErrorReportLogText(Labelled(Filled(SampleValues), 18), Evening));
}

TEST(RunTimeErrorReport, LogHoldsTheLastErrorOnly) {
  TempFolder tmp;
  ScriptedDialogs dialogs(1);
  RunTimeErrorItems first = Filled({"/w/s.qvscpt", "", "", "", "1", "", "", "first"});
  RunTimeErrorItems second = Filled({"/w/s.qvscpt", "", "", "", "2", "", "", "second"});
  testing::internal::CaptureStdout();
  RunTimeErrorReport(first, 30, 0, 0, "/opt/", 1, "/w/s.qvscpt");
  RunTimeErrorReport(second, 31, 0, 0, "/opt/", 1, "/w/s.qvscpt");
  testing::internal::GetCapturedStdout();
  std::string log = ReadFile(tmp.path + "/s.qvscpt.log");
  EXPECT_NE(log.find("Code=31\r\n"), std::string::npos);
  EXPECT_NE(log.find("Additional=second\r\n"), std::string::npos);
  EXPECT_EQ(log.find("first"), std::string::npos);
}

TEST(RunTimeErrorReport, LogNeverFollowsAPlantedLink) {
  TempFolder tmp;
  ScriptedDialogs dialogs(1);
  std::string victim = tmp.path + "/victim.txt", log = tmp.path + "/s.qvscpt.log";
  { std::ofstream(victim) << "keep me"; }
  // The log's name now leads to another file. Writing through it would destroy that file's
  // content.
  ASSERT_EQ(symlink(victim.c_str(), log.c_str()), 0);
  RunTimeErrorItems items = Filled({"/w/s.qvscpt", "", "", "", "1", "", "", ""});
  testing::internal::CaptureStdout();
  RunTimeErrorReport(items, 30, 0, 0, "/opt/", 1, "/w/s.qvscpt");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ReadFile(victim), "keep me");
  struct stat st;
  ASSERT_EQ(lstat(log.c_str(), &st), 0);
  // The link itself has been replaced by a regular file holding the report, while its target kept
  // its text.
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_NE(ReadFile(log).find("Code=30\r\n"), std::string::npos);
}

TEST(RunTimeErrorReport, CodesWithOnlyTheAdditionalTextStillNameTheLog) {
  TempFolder tmp;
  ScriptedDialogs dialogs(1);
  RunTimeErrorItems items = Filled({"", "", "", "", "", "", "", "bad container"});
  testing::internal::CaptureStdout();
  // The log's name comes from the last argument, whereas the Main line comes from row 1, which is
  // empty here.
  RunTimeErrorReport(items, 12000, 0, 0, "/opt/", 1, "/w/packed.qvscptx");
  testing::internal::GetCapturedStdout();
  std::string log = ReadFile(tmp.path + "/packed.qvscptx.log");
  EXPECT_NE(log.find("Main=\r\n"), std::string::npos);
  EXPECT_NE(log.find("Code=12000\r\nDescription=Obfuscated script not valid.\r\n"), std::string::npos);
  EXPECT_NE(log.find("Additional=bad container\r\n"), std::string::npos);
  // A name built from the empty row 1 would have been ".log".
  EXPECT_NE(access((tmp.path + "/.log").c_str(), F_OK), 0);
}

TEST(RunTimeErrorReport, WindowWithoutLogOptionWritesNoLog) {
  TempFolder tmp;
  ScriptedDialogs dialogs(1);
  RunTimeErrorItems items = Filled({"/w/s.qvscpt", "", "", "", "1", "", "", ""});
  testing::internal::CaptureStdout();
  // The sixth argument is 0, which alone must keep the log from being written in window mode.
  RunTimeErrorReport(items, 30, 0, 0, "/opt/", 0, "/w/s.qvscpt");
  testing::internal::GetCapturedStdout();
  EXPECT_NE(access((tmp.path + "/s.qvscpt.log").c_str(), F_OK), 0);
}

TEST(RunTimeErrorReport, LogNameTakenByAFolderGivesNoLog) {
  TempFolder tmp;
  ScriptedDialogs dialogs(1);
  std::string log = tmp.path + "/s.qvscpt.log";
  // A folder can neither be opened for writing as a file nor be replaced by one as a link can.
  ASSERT_EQ(mkdir(log.c_str(), 0700), 0);
  RunTimeErrorItems items = Filled({"/w/s.qvscpt", "", "", "", "1", "", "", ""});
  testing::internal::CaptureStdout();
  EXPECT_EQ(RunTimeErrorReport(items, 30, 0, 0, "/opt/", 1, "/w/s.qvscpt"), 1);
  testing::internal::GetCapturedStdout();
  struct stat st;
  ASSERT_EQ(lstat(log.c_str(), &st), 0);
  // The folder is still there, and losing the log cost neither the result 1 nor the one dialog.
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(ShownText.size(), 1u);
}
