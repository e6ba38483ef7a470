// The message table, the error state and its exports, and how the raiser finds
// the line of an error in the program text.
#include "engine/engine.h"

#include <gtest/gtest.h>
#include <string.h>

#include <set>

namespace {

// Clears AbortFlag on entry and again on exit, so a test that stops the run does not leave the
// next one in a stopped engine. LastErrorCode and ErrorUserChoice are outside its care: a test
// that changes them saves them itself or leaves them changed.
struct ErrorStateReset {
  ErrorStateReset() { AbortFlag = 0; }
  ~ErrorStateReset() { AbortFlag = 0; }
};

}  // namespace

TEST(MessageTable, HoldsEveryCodeOnceInOrder) {
  EXPECT_EQ(MessageTableCount, 153u);
  // The set drops duplicates, so its size equals the table's count only when no code occurs twice.
  std::set<int32_t> codes;
  for (uint32_t i = 0; i < MessageTableCount; ++i) {
    codes.insert(MessageTable[i].code);
    EXPECT_FALSE(MessageTable[i].text.empty()) << MessageTable[i].code;
    // The first row has no predecessor. With the unsigned index, i - 1 would wrap to 4294967295 at
    // row 0 and read far outside the table.
    if (i) {
      EXPECT_LT(MessageTable[i - 1].code, MessageTable[i].code) << i;
    }
  }
  EXPECT_EQ(codes.size(), 153u);
  EXPECT_EQ(MessageTable[0].code, 0);
  EXPECT_EQ(MessageTable[MessageTableCount - 1].code, 30000);
}

TEST(MessageTable, TextsByteForByte) {
  struct Row {
    int32_t code;
    const char *text;
  } rows[] = {
      {ErrRunTime, "RunTime Error"},
      {ErrDivisionByZero, "Division by Zero"},
      {ErrSemicolonExpected, "Expected semicolon ';' but found something else."},
      {ErrUnknownKeyword, "Unknown Keyword"},
      {ErrOpenParensExpected, "Missing Open Parens '('. Expected a '(' but found something else."},
      {ErrEndOfLineExpected,
       "EOL expected but found something else. Something is incorrect at the end of line. Usually it can means an "
       "operator is present without any operand."},
      {ErrVariableNotDefined, "Variable not defined or misspelled Keyword"},
      {ErrRedimPreserveAbsolute,
       "REDIM error: PRESERVE clause is not allowed when REDIM is used on absolute variables. Absolute variables "
       "are variables declared with ... AT clause. When REDIM is used with absolute variables, PRESERVE is always "
       "implicit."},
      {ErrIncludeFileNotFound, "Include file not found!"},
      {ErrRelationalOperatorExpected, "Expected a relational operator (=, <>, >, >=, <, <=) but found something else"},
      {ErrEquateValueDiffers,
       "The constat equate already exists and has a value different from the current assignment. Please check "
       "values."},
      {ErrBeginConstWithoutEnd, "BEGIN: 'CONST' block must end with 'END CONST'"},
      {ErrInternalReturnMainType, "Internal error: lFunction.ReturnMainType = ???"},
      {ErrNewOnObjectElement,
       "NEW statement will call class constructor for all elements of object array. It is not allow to execute NEW "
       "for a single object element. Please remove array elements index from object array or indicate just (). "
       "Example: MyObjectArray() = NEW MyClass"},
      {ErrTraceAborted, "Script execution aborted by user during a TRACE operation"},
      {ErrPackedScriptInvalid, "Obfuscated script not valid."},
      {ErrComModule, "COM module. Generic error handling"},
  };
  for (const Row &r : rows) EXPECT_EQ(MessageText(r.code), r.text) << "code " << r.code;
  // This message is compared by its beginning; the length check below then proves that something
  // follows the closing "from ".
  const char *versionStart =
      "Pre-parsing error: the author of this script requested a minimum Quorvelin version. Please check you have at "
      "least the requested version otherwise download latest Quorvelin from ";
  std::string_view version = MessageText(ErrVersionTooOld);
  EXPECT_EQ(version.substr(0, strlen(versionStart)), versionStart);
  EXPECT_GT(version.size(), strlen(versionStart));
}

TEST(MessageTable, CodesOutsideTheTableHaveNoText) {
  // The codes sit in gaps and just beyond entries: 11999 and 12001 surround 12000, which does have
  // a text. 999999, the code recorded for a raise with 0, has none either, so a lookup by the
  // recorded code finds nothing.
  for (int32_t code : {-1, 54, 56, 57, 999, 11999, 12001, 999999, INT32_MIN, INT32_MAX})
    EXPECT_EQ(MessageText(code), "") << code;
  // The path passed along does not show up in the result; code 16 gives the bare table text.
  EXPECT_EQ(ErrorMessageText("/anywhere/", 16), "Bad File Name");
  EXPECT_EQ(ErrorMessageText("", 54), "");
}

TEST(ErrorPlaceFind, LineAndLineText) {
  const std::string text = std::string("a = 1\r\nb = 2\r\n\r\nlast\r\n") + std::string(20, '\0') + "tail";
  struct Row {
    const char *name;
    uint32_t position;
    // False stands for a packed script: the line number is still found, but the line text stays
    // empty.
    bool withText;
    int32_t lastLine, line;
    const char *lineText;
  } rows[] = {
      {"start", 0, true, 4, 1, "a = 1"},
      {"inside line 1", 3, true, 4, 1, "a = 1"},
      {"between CR and LF", 6, true, 4, 1, "a = 1"},
      {"start of line 2", 7, true, 4, 2, "b = 2"},
      {"empty line", 14, true, 4, 3, ""},
      {"last line", 16, true, 4, 4, "last"},
      {"packed script", 7, false, 4, 2, ""},
      {"behind the table", 24, true, 4, 4, "tail"},
      {"past the end", 9999, true, 4, 4, "tail"},
      {"no table", 7, true, 0, 0, "b = 2"},
  };
  for (const Row &r : rows) {
    ErrorSourcePlace place = ErrorPlaceFind(text, r.position, r.withText, r.lastLine);
    EXPECT_EQ(place.line, r.line) << r.name;
    EXPECT_EQ(place.lineText, r.lineText) << r.name;
  }
}

TEST(ErrorExports, FlagsFollowAbortFlag) {
  ErrorStateReset reset;
  EXPECT_EQ(Quorvelin_ErrorFlag(), 0);
  EXPECT_EQ(Quorvelin_ErrorFree(), 1);
  AbortFlag = 1;  // as Stop leaves it
  EXPECT_EQ(Quorvelin_ErrorFlag(), 1);
  EXPECT_EQ(Quorvelin_ErrorFree(), 0);
  // ErrorStateReset does not cover ErrorUserChoice, so it is put back by hand at the end.
  int32_t saved = ErrorUserChoice;
  ErrorUserChoice = 0;
  EXPECT_EQ(Quorvelin_ErrorUserConfirmed(), 0);
  ErrorUserChoice = 1;
  // This export answers yes with -1, whereas Quorvelin_ErrorFlag answers with 1.
  EXPECT_EQ(Quorvelin_ErrorUserConfirmed(), -1);
  ErrorUserChoice = saved;
}

TEST(ErrorExports, SilentStopKeepsTheLastCode) {
  ErrorStateReset reset;
  // 77 differs from the codes 5, 18 and 30 raised below, so any of them being stored would show.
  LastErrorCode = 77;
  // Messages left by an earlier test would make the final peek fail.
  PlatformMessageQueueClear();
  testing::internal::CaptureStdout();
  // With 1 as the second argument the call sets the abort flag but stores no code, prints nothing
  // and posts no quit message.
  EXPECT_EQ(_Quorvelin_RunTimeError(5, 1), 0);
  EXPECT_EQ(Quorvelin_ErrorFlag(), 1);
  EXPECT_EQ(Quorvelin_GetLastError(), 77);
  DynString text = DynStrFromView("later");
  EXPECT_EQ(Quorvelin_RunTimeError(18, text), 0);  // the run is already stopped
  // The 0 asks for no silence, yet nothing is reported: the flag set by the first call already
  // ends the matter.
  EXPECT_EQ(_Quorvelin_RunTimeError(30, 0), 0);
  DynStrFree(text);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Quorvelin_GetLastError(), 77);
  EXPECT_FALSE(PlatformPeekMessage(nullptr, 0, 0, 0, false));
}

TEST(ModuleIsLoaded, ShortNameTrimmedAndAnyCase) {
  // The table is global, so the test works on a replacement and puts this copy back at the end.
  std::vector<ModuleEntry> saved = ModuleTable;
  ModuleTable.assign(2, ModuleEntry{});
  strcpy(ModuleTable[0].shortName, "UI");
  ModuleTable[0].moduleHandle = 11;
  strcpy(ModuleTable[1].shortName, "  Cgi ");
  ModuleTable[1].moduleHandle = 22;
  uint32_t handle = 0;
  // The stored "  Cgi " matches once its blanks are cut and case is ignored, so the handle comes
  // from the second entry.
  EXPECT_EQ(ModuleIsLoaded("CGI", &handle), 1);
  EXPECT_EQ(handle, 22u);
  EXPECT_EQ(ModuleIsLoaded("cgi", nullptr), 1);
  // 5 is no entry's handle; finding it unchanged after the two misses shows that a failed lookup
  // does not write to the output.
  handle = 5;
  // A mere prefix of a stored name is no match.
  EXPECT_EQ(ModuleIsLoaded("CG", &handle), 0);
  EXPECT_EQ(ModuleIsLoaded(" CGI", &handle), 0);  // only the stored name is trimmed
  EXPECT_EQ(handle, 5u);
  ModuleTable.clear();
  EXPECT_EQ(ModuleIsLoaded("CGI", nullptr), 0);
  ModuleTable = saved;
}

// ---- The raiser over a loaded program ----

// The host options and the script's names, set by Run.
extern int32_t RunMode, WriteErrorLog;
// Nonzero makes a raise post no quit message.
extern uint8_t KeepMessageLoopOnError;
// Element 1 holds the script's folder and element 2 its full path, which the report prints as the
// main script name.
extern DataObject *ScriptPathList;

namespace {

// A program of a main script (lines 1 to 3) with an include (lines 4 and 5,
// lines 2 and 3 of that file), then the gap of NULs.
const char Program[] = "a = 1\r\nb = c\r\nInclude \"u.inc\"\r\nd = 2\r\ne = f(\r\n";

// Sets up the loader's and the scanner's state for one raise and puts back
// what it found.
struct LoadedProgram {
  // These member initializers run before the constructor body, so they capture the global values
  // before the body overwrites them. A new global set in the body needs a saved member here and a
  // line in the destructor.
  int32_t savedRunMode = RunMode, savedLog = WriteErrorLog;
  uint8_t savedKeep = KeepMessageLoopOnError, savedPacked = MainScriptObfuscated;
  DataObject *savedPaths = ScriptPathList;
  // Only the handle is kept, because the constructor puts a new string in its place instead of
  // writing into this one.
  DynString savedText = SourceText;
  std::vector<SourceLineEntry> savedLines = SourceLineTable;
  std::vector<std::string> savedFiles = IncludedFiles;
  int32_t savedPosition = SourcePosition, savedStart = TokenStartPosition, savedCode = TokenCode;
  // The token text is copied, unlike SourceText, since DynStrAssign changes the variable's own
  // string and a kept handle would not preserve the old content.
  std::string savedToken{DynStrView(CurrentTokenText)};
  explicit LoadedProgram(std::string_view mainScript = "/work/calc.qvscpt") {
    AbortFlag = 0;
    PlatformMessageQueueClear();
    std::string text = std::string(Program) + std::string(100, '\0');
    SourceText = DynStrFromView(text);
    SourceLineTable = {{0, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 2}, {2, 3}};
    IncludedFiles = {"", "/work/calc.qvscpt", "/work/u.inc"};
    MainScriptObfuscated = 0;
    ScriptPathList = DataObjectNew(0, 0, TypeCodeString, 0, 2, 0, 0, 0);
    ElementStoreString(ScriptPathList, "/work/", 1);
    ElementStoreString(ScriptPathList, mainScript, 2);
    RunMode = 2;  // console text
    WriteErrorLog = 0;
    KeepMessageLoopOnError = 0;
    TokenCode = 0;
    DynStrAssign(&CurrentTokenText, "");
  }
  ~LoadedProgram() {
    // The fixture's own list must be freed before the saved pointer returns; the other way round
    // would free the list of the surrounding run and leak this one.
    DataObjectFree(ScriptPathList);
    ScriptPathList = savedPaths;
    // Frees whatever string SourceText holds by now. A test that replaces the text must free the
    // former one itself and leave its own here.
    DynStrFree(SourceText);
    SourceText = savedText;
    SourceLineTable = savedLines;
    IncludedFiles = savedFiles;
    MainScriptObfuscated = savedPacked;
    SourcePosition = savedPosition;
    TokenStartPosition = savedStart;
    TokenCode = savedCode;
    DynStrAssign(&CurrentTokenText, savedToken);
    RunMode = savedRunMode;
    WriteErrorLog = savedLog;
    KeepMessageLoopOnError = savedKeep;
    AbortFlag = 0;
    // Removes the quit message a raise may have posted, which a later test would otherwise
    // receive.
    PlatformMessageQueueClear();
  }
  // The cursor just behind a token that starts at the first occurrence of what.
  void TokenAt(std::string_view what, int32_t code = 0) {
    std::string_view text(Program);
    // For "c" the start is 11 and the cursor 12. The text must occur in Program: a miss would turn
    // npos into -1 and give a meaningless cursor.
    TokenStartPosition = static_cast<int32_t>(text.find(what));
    SourcePosition = TokenStartPosition + static_cast<int32_t>(what.size());
    TokenCode = code;
    // A line end token leaves CurrentTokenText as it was, so a test can set the leftover text
    // itself.
    if (code != TokenCodeEndOfLine) DynStrAssign(&CurrentTokenText, what);
  }
};

// Returns just what this one raise printed; an empty string means that the raise was suppressed.
std::string Report(int32_t code, std::string_view additional) {
  testing::internal::CaptureStdout();
  RaiseRunTimeError(code, additional);
  return testing::internal::GetCapturedStdout();
}

// Builds the complete console report for comparison. An empty argument still leaves its label with
// the blank behind it, so a row without a value is checked as well.
std::string Rows(const char *main, const char *include, const char *code, const char *description,
                 const char *line, const char *lineCode, const char *token, const char *additional) {
  const std::string d(79, '-');
  return d + "\r\nQuorvelin_RTError\r\n" + d + "\r\n" + "Main script name: " + main + "\r\n" +
         "Included script: " + include + "\r\n" + "Error code: " + code + "\r\n" + "Error description: " +
         description + "\r\n" + "Line number: " + line + "\r\n" + "Line code: " + lineCode + "\r\n" +
         "Token found: " + token + "\r\n" + "Additional information: " + additional + "\r\n" + d + "\r\n";
}

}  // namespace

TEST(RaiseRunTimeError, ReportsTheTokenAndItsLine) {
  LoadedProgram program;
  program.TokenAt("c");
  EXPECT_EQ(Report(30, "C"), Rows("/work/calc.qvscpt", "", "30", "Variable not defined or misspelled Keyword", "2",
                                  "b = c", "c", "C"));
  EXPECT_EQ(AbortFlag, 1);
  EXPECT_EQ(LastErrorCode, 30);
  EXPECT_EQ(ErrorUserChoice, 1);
  EXPECT_EQ(Quorvelin_ErrorUserConfirmed(), -1);
}

TEST(RaiseRunTimeError, FirstErrorWins) {
  LoadedProgram program;
  program.TokenAt("c");
  Report(30, "");
  PlatformMessage quit = {};
  // The peek removes the message, so the last check of this test can see only one posted by the
  // second raise.
  ASSERT_TRUE(PlatformPeekMessage(&quit, 0, 0, 0, true));
  EXPECT_EQ(quit.message, PlatformMessageQuit);
  EXPECT_EQ(quit.wParam, 0u);
  // AbortFlag is still 1 from the first raise, so this one neither prints nor replaces the stored
  // code 30.
  EXPECT_EQ(Report(18, "second"), "");
  EXPECT_EQ(LastErrorCode, 30);
  EXPECT_FALSE(PlatformPeekMessage(&quit, 0, 0, 0, false));  // no second quit message
}

TEST(RaiseRunTimeError, CodeZeroIsRecordedAs999999) {
  LoadedProgram program;
  program.TokenAt("a");
  std::string out = Report(0, "Out of memory");
  // The stored code is replaced, but the report below still prints 0 with the table text of code
  // 0.
  EXPECT_EQ(LastErrorCode, 999999);
  EXPECT_EQ(Quorvelin_GetLastError(), 999999);
  EXPECT_NE(out.find("Error code: 0\r\nError description: RunTime Error\r\n"), std::string::npos);
}

TEST(RaiseRunTimeError, EndOfLineReportsTheLineItCloses) {
  LoadedProgram program;
  // The line end token after "b = c": it starts at the CR and the cursor is behind the LF.
  program.TokenAt("\r\nInclude", TokenCodeEndOfLine);
  SourcePosition = TokenStartPosition + 2;
  // A leftover from the token before; the report must show "End of line" instead of it.
  DynStrAssign(&CurrentTokenText, "c");
  EXPECT_EQ(Report(31, ""), Rows("/work/calc.qvscpt", "", "31",
                                 "Atom: a numeric expression was expected but something else was found, usually a "
                                 "delimiter or an end of line",
                                 "2", "b = c", "End of line", ""));
  EXPECT_EQ(SourcePosition, TokenStartPosition);  // the cursor is left on the line end
}

TEST(RaiseRunTimeError, IncludedFileAndItsOwnLineNumber) {
  LoadedProgram program;
  program.TokenAt("f(");
  EXPECT_EQ(Report(20, ""), Rows("/work/calc.qvscpt", "/work/u.inc", "20",
                                 "Missing Close Parens ')'. Expected a ')' but found something else.", "3", "e = f(",
                                 "f(", ""));
}

TEST(RaiseRunTimeError, OnlyTheAdditionalTextForCodes16And12000Up) {
  struct Row {
    const char *name;
    int32_t code;
    const char *description;
  } rows[] = {{"bad file name", 16, "Bad File Name"},
              {"packed script", 12000, "Obfuscated script not valid."},
              {"module code", 30000, "COM module. Generic error handling"},
              {"no message", 12345, ""}};
  for (const Row &r : rows) {
    // A fresh program for every row clears AbortFlag; otherwise the first row's raise would
    // silence the following ones.
    LoadedProgram program;
    program.TokenAt("c");
    // The main script name, line and token rows stay empty although a token was set up. Code 12345
    // has no table text, so its description is empty too.
    EXPECT_EQ(Report(r.code, "extra"), Rows("", "", std::to_string(r.code).c_str(), r.description, "", "", "", "extra"))
        << r.name;
  }
}

TEST(RaiseRunTimeError, PackedScriptHasNoLineCode) {
  LoadedProgram program;
  // Must follow the fixture's constructor, which resets it to 0; the destructor restores the
  // earlier value.
  MainScriptObfuscated = 1;
  program.TokenAt("c");
  EXPECT_EQ(Report(30, ""), Rows("/work/calc.qvscpt", "", "30", "Variable not defined or misspelled Keyword", "2", "",
                                 "c", ""));
}

TEST(RaiseRunTimeError, BehindTheProgramReportsTheLastStoredLine) {
  LoadedProgram program;
  std::string text = std::string(Program) + std::string(100, '\0') + "g = h\r\n";
  DynStrFree(SourceText);
  SourceText = DynStrFromView(text);
  TokenStartPosition = static_cast<int32_t>(text.size()) - 3;
  SourcePosition = TokenStartPosition + 1;
  DynStrAssign(&CurrentTokenText, "h");
  EXPECT_EQ(Report(30, ""), Rows("/work/calc.qvscpt", "/work/u.inc", "30",
                                 "Variable not defined or misspelled Keyword", "3", "g = h", "h", ""));
}

// Behind the program while the run has left it (an executed text, a module's
// declarations): the line the run left the program at, with the text's own
// line as the line code; the empty piece behind a final line end is no line.
TEST(RaiseRunTimeError, BehindTheProgramReportsWhereTheRunLeftIt) {
  struct Row {
    const char *name;
    const char *leftAt;       // where the run left the program; null: it has not
    const char *rawLines;     // the lines as read
    const char *line, *include;
  } rows[] = {
      {"left at line 2", "c\r\n", "a = 1", "2", ""},
      {"left at the include's last line", "f(", "a = 1", "3", "/work/u.inc"},
      {"not left, no final line end", nullptr, "a = 1", "3", "/work/u.inc"},
      {"not left, behind a final line end", nullptr, "a = 1\r\n", "2", "/work/u.inc"},
  };
  for (const Row &r : rows) {
    LoadedProgram program;
    std::string text = std::string(Program) + std::string(100, '\0') + "g = h\r\n";
    DynStrFree(SourceText);
    SourceText = DynStrFromView(text);
    // LoadedProgram saves neither LoadedLinesText nor ProgramLeftAt, so the loop keeps and
    // restores both.
    DynString savedRaw = LoadedLinesText;
    LoadedLinesText = DynStrFromView(r.rawLines);
    int32_t savedLeft = ProgramLeftAt;
    ProgramLeftAt = r.leftAt ? static_cast<int32_t>(std::string_view(Program).find(r.leftAt)) : -1;
    TokenStartPosition = static_cast<int32_t>(text.size()) - 3;
    SourcePosition = TokenStartPosition + 1;
    DynStrAssign(&CurrentTokenText, "h");
    EXPECT_EQ(Report(30, ""), Rows("/work/calc.qvscpt", r.include, "30", "Variable not defined or misspelled Keyword",
                                   r.line, "g = h", "h", ""))
        << r.name;
    ProgramLeftAt = savedLeft;
    DynStrFree(LoadedLinesText);
    LoadedLinesText = savedRaw;
  }
}

TEST(RaiseRunTimeError, HostFolderOptionPostsNoQuitMessage) {
  LoadedProgram program;
  KeepMessageLoopOnError = 1;
  program.TokenAt("c");
  Report(30, "");
  EXPECT_FALSE(PlatformPeekMessage(nullptr, 0, 0, 0, false));
}

TEST(RaiseRunTimeError, CgiModuleGivesTheHtmlForm) {
  LoadedProgram program;
  std::vector<ModuleEntry> saved = ModuleTable;
  ModuleTable.assign(1, ModuleEntry{});
  // An entry with this short name is enough to switch the report to HTML, although RunMode still
  // asks for console text.
  strcpy(ModuleTable[0].shortName, "CGI");
  program.TokenAt("c");
  std::string out = Report(30, "<b>");
  ModuleTable = saved;
  // The header has 23 characters and the two line ends 4; the blank line separates it from the
  // page.
  EXPECT_EQ(out.substr(0, 27), "Content-Type: text/html\r\n\r\n");
  // The additional text is escaped, so "<b>" appears as text and not as a tag.
  EXPECT_NE(out.find("Token found: c<br>Additional information: &lt;b&gt;<br></div>"), std::string::npos);
}

TEST(RaiseRunTimeError, NothingLoadedYet) {
  LoadedProgram program;
  // Without line entries the line, line code and token rows stay empty even though a token is set.
  // The main script name is still printed, because it comes from ScriptPathList.
  SourceLineTable.clear();
  program.TokenAt("c");
  EXPECT_EQ(Report(500, "from a module"),
            Rows("/work/calc.qvscpt", "", "500", "Module specific error. See additional info.", "", "", "",
                 "from a module"));
}
