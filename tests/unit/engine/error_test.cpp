// The message table, the error state and its exports, and how the raiser finds
// the line of an error in the program text.
#include "engine/engine.h"

#include <gtest/gtest.h>
#include <string.h>

#include <set>

namespace {

struct ErrorStateReset {
  ErrorStateReset() { AbortFlag = 0; }
  ~ErrorStateReset() { AbortFlag = 0; }
};

}  // namespace

TEST(MessageTable, HoldsEveryCodeOnceInOrder) {
  EXPECT_EQ(MessageTableCount, 153u);
  std::set<int32_t> codes;
  for (uint32_t i = 0; i < MessageTableCount; ++i) {
    codes.insert(MessageTable[i].code);
    EXPECT_FALSE(MessageTable[i].text.empty()) << MessageTable[i].code;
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
  const char *versionStart =
      "Pre-parsing error: the author of this script requested a minimum Quorvelin version. Please check you have at "
      "least the requested version otherwise download latest Quorvelin from ";
  std::string_view version = MessageText(ErrVersionTooOld);
  EXPECT_EQ(version.substr(0, strlen(versionStart)), versionStart);
  EXPECT_GT(version.size(), strlen(versionStart));
}

TEST(MessageTable, CodesOutsideTheTableHaveNoText) {
  for (int32_t code : {-1, 54, 56, 57, 999, 11999, 12001, 999999, INT32_MIN, INT32_MAX})
    EXPECT_EQ(MessageText(code), "") << code;
  EXPECT_EQ(ErrorMessageText("/anywhere/", 16), "Bad File Name");
  EXPECT_EQ(ErrorMessageText("", 54), "");
}

TEST(ErrorPlaceFind, LineAndLineText) {
  const std::string text = std::string("a = 1\r\nb = 2\r\n\r\nlast\r\n") + std::string(20, '\0') + "tail";
  struct Row {
    const char *name;
    uint32_t position;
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
  int32_t saved = ErrorUserChoice;
  ErrorUserChoice = 0;
  EXPECT_EQ(Quorvelin_ErrorUserConfirmed(), 0);
  ErrorUserChoice = 1;
  EXPECT_EQ(Quorvelin_ErrorUserConfirmed(), -1);
  ErrorUserChoice = saved;
}

TEST(ErrorExports, SilentStopKeepsTheLastCode) {
  ErrorStateReset reset;
  LastErrorCode = 77;
  PlatformMessageQueueClear();
  testing::internal::CaptureStdout();
  EXPECT_EQ(_Quorvelin_RunTimeError(5, 1), 0);
  EXPECT_EQ(Quorvelin_ErrorFlag(), 1);
  EXPECT_EQ(Quorvelin_GetLastError(), 77);
  DynString text = DynStrFromView("later");
  EXPECT_EQ(Quorvelin_RunTimeError(18, text), 0);  // the run is already stopped
  EXPECT_EQ(_Quorvelin_RunTimeError(30, 0), 0);
  DynStrFree(text);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(Quorvelin_GetLastError(), 77);
  EXPECT_FALSE(PlatformPeekMessage(nullptr, 0, 0, 0, false));
}

TEST(ModuleIsLoaded, ShortNameTrimmedAndAnyCase) {
  std::vector<ModuleEntry> saved = ModuleTable;
  ModuleTable.assign(2, ModuleEntry{});
  strcpy(ModuleTable[0].shortName, "UI");
  ModuleTable[0].moduleHandle = 11;
  strcpy(ModuleTable[1].shortName, "  Cgi ");
  ModuleTable[1].moduleHandle = 22;
  uint32_t handle = 0;
  EXPECT_EQ(ModuleIsLoaded("CGI", &handle), 1);
  EXPECT_EQ(handle, 22u);
  EXPECT_EQ(ModuleIsLoaded("cgi", nullptr), 1);
  handle = 5;
  EXPECT_EQ(ModuleIsLoaded("CG", &handle), 0);
  EXPECT_EQ(ModuleIsLoaded(" CGI", &handle), 0);  // only the stored name is trimmed
  EXPECT_EQ(handle, 5u);
  ModuleTable.clear();
  EXPECT_EQ(ModuleIsLoaded("CGI", nullptr), 0);
  ModuleTable = saved;
}
