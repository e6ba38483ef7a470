// The statement dispatcher: what each kind of first token does, how keyword
// handlers are called, the body's own statements, the trace step and the
// native-stack guard of script calls.
#include "engine_fixture.h"

#include "data/data.h"
#include "engine/fast_paths.h"
#include "engine/keyword_ids.h"
#include "flow/flow.h"

#include <pthread.h>

#include <string>
#include <vector>

namespace {

int gStatementCalls = 0, gNumberCalls = 0, gStringCalls = 0;
void CountStatement() { ++gStatementCalls; }
ExtendedValue CountNumber() {
  ++gNumberCalls;
  return 5;
}
DynString CountString() {
  ++gStringCalls;
  return DynStrFromView("dropped");
}

class DispatchTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    gStatementCalls = gNumberCalls = gStringCalls = 0;
    KeywordRegister("Tick", 9001, 0, AsKeywordHandler(CountStatement), 0, 0, "", "");
    KeywordRegister("TickNumber", 9002, 20, AsKeywordHandler(CountNumber), 0, 0, "", "");
    KeywordRegister("TickString$", 9003, 30, AsKeywordHandler(CountString), 0, 0, "", "");
    KeywordRegister("NoString$", 9004, 30, nullptr, 0, 0, "", "");
    KeywordRegister("TickHeap", 9005, 0, AsKeywordHandler(CountStatement), 0, 2, "", "");
    KeywordRegister("TickText", 9006, 0, AsKeywordHandler(CountStatement), 0, 3, "", "");
    KeywordRegister("TickOdd", 9007, 0, AsKeywordHandler(CountStatement), 0, 7, "", "");
    LastErrorCode = 0;
  }

  struct WrapRow {
    const char *name, *text;
  };

  // Each row's text run with the statement memo on and off, after the
  // keyword `wrapper` (which registers a counting handler again mid-run) is
  // registered; the counting handler's calls and the Tick calls checked.
  template <size_t N>
  void RunWrapRows(const WrapRow (&rows)[N], const char *wrapper, void (*wrap)(), int &calls, int expectedCalls,
                   int expectedTicks) {
    const uint8_t saved = StatementMemoEnabled;
    for (const WrapRow &row : rows) {
      for (uint8_t memo : {1, 0}) {
        TearDown();
        SetUp();
        StatementMemoEnabled = memo;
        KeywordRegister(wrapper, 9011, 0, AsKeywordHandler(wrap), 0, 1, "", "");
        calls = 0;
        RunScriptText(row.text);
        const std::string name = std::string(row.name) + (memo ? "" : ", plain");
        EXPECT_EQ(calls, expectedCalls) << name;
        EXPECT_EQ(gStatementCalls, expectedTicks) << name;
        EXPECT_EQ(LastErrorCode, 0) << name;
      }
    }
    StatementMemoEnabled = saved;
  }

  struct ErrorRow {
    const char *name;
    const char *text;
    int32_t code;  // 0: the run ends without an error
  };

  // Each row's text run in a fresh engine, its error (or none) checked.
  template <size_t N>
  void RunRows(const ErrorRow (&rows)[N]) {
    for (const ErrorRow &row : rows) {
      SetUp();
      RunScriptText(row.text);
      if (row.code == 0) {
        EXPECT_EQ(AbortFlag, 0) << row.name;
      } else {
        EXPECT_EQ(AbortFlag, 1) << row.name;
        EXPECT_EQ(LastErrorCode, row.code) << row.name;
      }
      Quorvelin_Release(0);
    }
    SetUp();
  }
};

TEST_F(DispatchTest, FirstTokens) {
  const ErrorRow rows[] = {
      {"empty text", "", 0},
      {"separators in a row", "Tick ::;; : Tick;Tick\r\n\r\n:", 0},
      {"comma", ", Tick", 252},
      {"close parenthesis", ")", 252},
      {"number literal", "5", 18},
      {"string literal", "\"text\"", 18},
      {"relational operator", "<> 1", 18},
      {"undefined name", "Xyz = 1", 18},
      {"point outside With", ".Xyz = 1", 18},
      {"statement keyword without handler", "Push", 921},
      {"Return in the main flow", "Return", 921},
      {"numeric keyword without handler", "Transpose", 922},
      {"its other name", "Tran", 922},
      {"string keyword without handler", "NoString$", 923},
      {"undefined constant name", "%LIMIT = 10", 0},
      {"constant given another value", "%LIMIT = 10\r\n%LIMIT = 11", 136},
      {"numeric assignment", "Dim X As Long\r\nX = 5", 0},
      {"string assignment", "Dim S As String\r\nS = \"a\"", 0},
      {"literal left behind an assignment", "Dim X As Long\r\nX = 5 6", 18},
      {"comma left behind an assignment", "Dim X As Long\r\nX = 5, 6", 252},
  };
  RunRows(rows);
}

// An executed text calls no handler of address 0 either, and runs the
// handlers it has by their form.
TEST_F(DispatchTest, ExecutedTextKeywords) {
  const ErrorRow rows[] = {
      {"statement keyword without handler", "ExecuteCode \"Push\"", 921},
      {"numeric keyword without handler", "ExecuteCode \"Transpose\"", 922},
      {"string keyword without handler", "ExecuteCode \"NoString$\"", 923},
      {"handlers of every form", "ExecuteCode \"Tick : TickNumber : TickString$ : TickHeap\"", 0},
  };
  RunRows(rows);
}

TEST_F(DispatchTest, HandlersAreCalledByTheirForm) {
  RunScriptText("Tick : TickNumber : TickString$ : TickHeap : TickText : TickOdd : Tick");
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(gStatementCalls, 4) << "calling types 1, 2 and 3 call; another calls nothing";
  EXPECT_EQ(gNumberCalls, 1);
  EXPECT_EQ(gStringCalls, 1);
}

TEST_F(DispatchTest, TheFirstErrorStopsTheMainLoop) {
  RunScriptText("Tick\r\nPush : Tick\r\nTick");
  EXPECT_EQ(LastErrorCode, 921);
  EXPECT_EQ(gStatementCalls, 1);
}

TEST_F(DispatchTest, StopEndsTheRunWithoutAnError) {
  RunScriptText("Tick : Stop : Tick");
  EXPECT_EQ(AbortFlag, 1);
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_EQ(TokenCode, 187);
  EXPECT_EQ(gStatementCalls, 1);
}

TEST_F(DispatchTest, ATypeNameStartsNoStatement) {
  UdtRecord record{};
  record.sizeInBytes = 16;
  uint8_t kind = HashEntryRecord;
  ASSERT_NE(HashSet(UdtDictionary, &kind, "POINT", &record, sizeof record, HashText31("POINT")), nullptr);
  RunScriptText("Tick\r\nPoint = 1");
  EXPECT_EQ(LastErrorCode, 18);
  EXPECT_EQ(gStatementCalls, 1);
}

// ---- The body executor ----

// Loads text as the program and puts the cursor on its first position, as a
// call does before it runs a body.
void LoadBody(std::string_view text) {
  ASSERT_EQ(LoadScript(text, 1), 0);
  ASSERT_TRUE(TokenCacheSize(static_cast<int32_t>(DynStrLen(SourceText))));
  SourcePosition = TokenStartPosition = 0;
  ScanLineCounter = 1;
}

TEST_F(DispatchTest, ABodyEndsAtItsEndLine) {
  LoadBody("Tick\r\nEND SUB\r\nTick\r\n");
  ExecuteBody(nullptr, 20);
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(gStatementCalls, 1);
  EXPECT_EQ(TokenCode, 151) << "the cursor stands behind SUB";
}

TEST_F(DispatchTest, EndInABodyClosesIfBlocksAndPassesOverOtherWords) {
  IfLevel = 1;
  LoadBody("END IF\r\nEND Tick\r\nTick\r\nEND FUNCTION\r\n");
  ExecuteBody(nullptr, 30);
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(IfLevel, 0);
  EXPECT_EQ(gStatementCalls, 1) << "the word after END is consumed, not run";
}

TEST_F(DispatchTest, EndSelectAndEndWithInABodyCloseTheirBlocks) {
  SelectLevel = 2;
  WithLevel = 1;
  WithStack[0] = 7;
  WithStack[WithStackLevels] = 3;
  LoadBody("END SELECT\r\nEND WITH\r\nTick\r\nEND FUNCTION\r\n");
  ExecuteBody(nullptr, 20);
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(SelectLevel, 1);
  EXPECT_EQ(WithLevel, 0);
  EXPECT_EQ(WithStack[0], 0) << "the WITH row is cleared";
  EXPECT_EQ(WithStack[WithStackLevels], 0);
  EXPECT_EQ(gStatementCalls, 1);
  SelectLevel = 0;
}

TEST_F(DispatchTest, ClosingABlockThatIsNotOpenInABodyIsAnError) {
  struct Row {
    const char *name;
    const char *body;
    int32_t error;
  } rows[] = {
      {"end select", "END SELECT\r\nTick\r\nEND SUB\r\n", 999999},
      {"end with", "END WITH\r\nTick\r\nEND SUB\r\n", 64},
  };
  for (const Row &row : rows) {
    SelectLevel = WithLevel = 0;
    AbortFlag = 0;
    LastErrorCode = 0;
    gStatementCalls = 0;
    LoadBody(row.body);
    ExecuteBody(nullptr, 20);
    EXPECT_EQ(LastErrorCode, row.error) << row.name;
    EXPECT_EQ(gStatementCalls, 0) << row.name;
  }
  SelectLevel = WithLevel = 0;
}

TEST_F(DispatchTest, ReturnInABodyGoesOnToItsEndLineClosingOpenBlocks) {
  IfLevel = 1;   // as the IF of the body's first line leaves it
  LoadBody("Tick\r\nReturn\r\nTick\r\nEnd If\r\nTick\r\nEND SUB\r\nTick\r\n");
  CacheKeywordsFrom(0);   // what the pre-parse does for a body before it runs
  ExecuteBody(nullptr, 20);
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(gStatementCalls, 1);
  EXPECT_EQ(IfLevel, 0);
  EXPECT_EQ(TokenCode, 151) << "the cursor stands behind SUB";
}

TEST_F(DispatchTest, StopInABodyEndsIt) {
  LoadBody("Stop\r\nTick\r\nEND SUB\r\n");
  ExecuteBody(nullptr, 20);
  EXPECT_EQ(AbortFlag, 1);
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_EQ(gStatementCalls, 0);
}

TEST_F(DispatchTest, FunctionAsAStatementNeedsAnEqualSign) {
  LoadBody("FUNCTION 5\r\nEND FUNCTION\r\n");
  ExecuteBody(nullptr, 20);
  EXPECT_EQ(LastErrorCode, 4);
}

TEST_F(DispatchTest, ABodyStopsBeforeTheStatementAfterAnError) {
  LoadBody("Push\r\nTick\r\nEND SUB\r\n");
  ExecuteBody(nullptr, 20);
  EXPECT_EQ(LastErrorCode, 921);
  EXPECT_EQ(gStatementCalls, 0);
}

// Runs a body on a thread whose whole stack is smaller than the reserve.
void *BodyOnSmallStack(void *) {
  ExecuteBody(nullptr, 20);
  return nullptr;
}

TEST_F(DispatchTest, ACallThatWouldExhaustTheNativeStackIsRefused) {
  LoadBody("Tick\r\nEND SUB\r\n");
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, ExecuteBodyStackReserve - 64 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, BodyOnSmallStack, nullptr), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_EQ(LastErrorCode, 999999);
  EXPECT_EQ(gStatementCalls, 0) << "the body did not run";
}

// ---- The trace step ----

struct TraceCall {
  int32_t lastResult, previousLine, currentLine;
};
std::vector<TraceCall> gTraceCalls;
std::vector<int32_t> gTraceAnswers;   // answered in turn, then 0
int32_t gDispatched = 0;

int32_t QV_STDCALL RecordingHook(int32_t lastResult, int32_t previousLine, int32_t currentLine) {
  gTraceCalls.push_back({lastResult, previousLine, currentLine});
  size_t n = gTraceCalls.size() - 1;
  return n < gTraceAnswers.size() ? gTraceAnswers[n] : 0;
}

int32_t CountingProcedure(uint32_t, uint32_t, uint32_t, uint32_t) {
  ++gDispatched;
  return 0;
}

class TraceTest : public DispatchTest {
 protected:
  void SetUp() override {
    DispatchTest::SetUp();
    gTraceCalls.clear();
    gTraceAnswers.clear();
    gDispatched = 0;
    TraceInstalled = 1;
    TraceHandler = RecordingHook;
    TraceLastResult = 0;
  }
  void TearDown() override {
    TraceInstalled = 0;
    TraceHandler = nullptr;
    TraceLastResult = 0;
    PlatformSetWindowProcedure(5, nullptr);
    DispatchTest::TearDown();
  }
};

TEST_F(TraceTest, EachNonBlankLineIsReportedOnce) {
  RunScriptText("Tick : Tick\r\n\r\n   :\r\nTick\r\n");
  ASSERT_EQ(gTraceCalls.size(), 4u);
  EXPECT_EQ(gTraceCalls[0].previousLine, 0);
  EXPECT_EQ(gTraceCalls[0].currentLine, 1);
  EXPECT_EQ(gTraceCalls[1].previousLine, 2) << "the blank line counts as passed";
  EXPECT_EQ(gTraceCalls[1].currentLine, 3);
  EXPECT_EQ(gTraceCalls[2].currentLine, 4);
  EXPECT_EQ(gTraceCalls[3].lastResult, TraceRunEnded) << "the final call";
  EXPECT_EQ(gTraceCalls[3].currentLine, 0);
  EXPECT_EQ(gStatementCalls, 3);
}

TEST_F(TraceTest, AHoldAsksAgainForTheSameLineAndPumpsAMessageEachTime) {
  gTraceAnswers = {TraceHold, TraceHold, TraceHold};
  PlatformSetWindowProcedure(5, CountingProcedure);
  for (int i = 0; i < 5; ++i) PlatformPostMessage(5, 0x400, 0, 0);
  RunScriptText("Tick\r\n");
  ASSERT_EQ(gTraceCalls.size(), 5u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(gTraceCalls[i].currentLine, 1) << i;
  EXPECT_EQ(gTraceCalls[1].lastResult, TraceHold);
  EXPECT_EQ(gDispatched, 4) << "one message after each call";
  EXPECT_EQ(gStatementCalls, 1);
}

TEST_F(TraceTest, AQuitRequestTakenDuringAHoldIsPostedAgainOnce) {
  gTraceAnswers = {TraceHold, TraceHold};
  PlatformPostQuitMessage(7);
  RunScriptText("Tick\r\n");
  PlatformMessage message;
  ASSERT_TRUE(PlatformPeekMessage(&message, 0, 0, 0, true));
  EXPECT_EQ(message.message, PlatformMessageQuit);
  EXPECT_EQ(message.wParam, 7u);
  EXPECT_FALSE(PlatformPeekMessage(&message, 0, 0, 0, true));
}

TEST_F(TraceTest, AnAbortStopsTheRunWithoutTheFinalCall) {
  gTraceAnswers = {0, TraceAbort};
  EXPECT_EQ(RunScriptText("Tick\r\nTick\r\nTick\r\n"), 0);
  EXPECT_EQ(LastErrorCode, 11000);
  EXPECT_EQ(gTraceCalls.size(), 2u);
  EXPECT_EQ(gStatementCalls, 1);
}

// A hook that a statement installs sees the lines from the next statement
// start on, and one that a statement removes sees none after it, in the main
// flow and in a body whose statements ran unwatched on earlier calls.
void HookOn() {
  TraceInstalled = 1;
  TraceHandler = RecordingHook;
}
void HookOff() { TraceInstalled = 0; }

// Runs text with the hook keywords registered and compares the lines the
// hook saw and the Tick count with what the row expects.
void ExpectHookLines(const char *text, const std::vector<int32_t> &expected, int ticks, const std::string &name) {
  KeywordRegister("HookOn", 9020, 0, AsKeywordHandler(HookOn), 0, 0, "", "");
  KeywordRegister("HookOff", 9021, 0, AsKeywordHandler(HookOff), 0, 0, "", "");
  gTraceCalls.clear();
  gTraceAnswers.clear();
  gStatementCalls = 0;
  TraceLastResult = 0;
  RunScriptText(text);
  std::vector<int32_t> lines;
  for (const TraceCall &call : gTraceCalls) lines.push_back(call.currentLine);
  EXPECT_EQ(lines, expected) << name;
  EXPECT_EQ(gStatementCalls, ticks) << name;
  EXPECT_EQ(AbortFlag, 0) << name;
  TraceInstalled = 0;
  TraceHandler = nullptr;
}

TEST_F(DispatchTest, AHookInstalledOrRemovedByAStatementTakesEffectAtTheNextStart) {
  struct Row {
    const char *name, *text;
    std::vector<int32_t> lines;   // the current line of each hook call
    int ticks;
  } rows[] = {
      {"main flow", "Tick\r\nHookOn\r\nTick : Tick\r\n\r\nTick : HookOff : Tick\r\nTick\r\n", {2, 3, 5}, 6},
      {"body", "Sub Watch()\r\nTick\r\nHookOn\r\nTick : Tick\r\nEnd Sub\r\nSub Unwatch()\r\nTick : HookOff\r\nTick\r\nEnd Sub\r\n"
               "Unwatch() : Unwatch()\r\nWatch()\r\nUnwatch()\r\nTick\r\n", {3, 4, 5, 11, 12, 7}, 10},
  };
  for (const Row &row : rows) ExpectHookLines(row.text, row.lines, row.ticks, row.name);
  TraceLastResult = 0;
}

// The same in loops whose passes ran unwatched before the hook came and run
// unwatched again once it is gone, in nested loops of the main flow and in a
// body called from them; the lines seen are those of the checked starts.
TEST_F(DispatchTest, AHookInstalledOrRemovedInsideALoopTakesEffectAtTheNextStart) {
  struct Row {
    const char *name, *text;
    std::vector<int32_t> lines;   // the current line of each hook call
    int ticks;
  } rows[] = {
      {"nested loops", "Dim i As Long, j As Long\r\nFor j = 1 To 2\r\nFor i = 1 To 3\r\nTick : If i = 2 Then HookOn\r\n"
                       "If i = 3 Then HookOff : Tick\r\nNext\r\nNext\r\nTick\r\n",
       {4, 5, 6, 4, 5, 4, 5, 6, 4, 5}, 9},
      {"a body called from nested loops", "Sub S(ByVal k As Long)\r\nTick\r\nIf k = 2 Then HookOn\r\n"
                                          "If k = 3 Then HookOff\r\nTick\r\nEnd Sub\r\nDim i As Long, j As Long\r\n"
                                          "For j = 1 To 2\r\nFor i = 1 To 3 : S(i) : Next\r\nNext\r\nTick\r\n",
       {3, 4, 5, 6, 9, 2, 3, 4, 3, 4, 5, 6, 9, 2, 3, 4}, 13},
      // A CASE behind one that did not match is a start of its own.
      {"cases behind unmatched ones", "Dim i As Long\r\nFor i = 1 To 3\r\nIf i = 2 Then HookOn\r\nSelect Case i\r\n"
                                      "Case 7\r\nTick\r\nCase 8, 9\r\nTick\r\nCase 2 To 3\r\nTick\r\nEnd Select\r\n"
                                      "If i = 2 Then HookOff\r\nNext\r\nTick\r\n",
       {3, 4, 5, 7, 9, 10, 11, 12}, 3},
      {"cases behind unmatched ones in a body", "Sub S(ByVal k As Long)\r\nIf k = 2 Then HookOn\r\nSelect Case k\r\n"
                                                "Case 7\r\nTick\r\nCase 8, 9\r\nTick\r\nCase 2 To 3\r\nTick\r\n"
                                                "End Select\r\nIf k = 2 Then HookOff\r\nEnd Sub\r\nDim i As Long\r\n"
                                                "For i = 1 To 3 : S(i) : Next\r\nTick\r\n",
       {2, 3, 4, 6, 8, 9, 10, 11}, 3},
      // ELSEIF, ELSE, END IF, SELECT and END SELECT, which the main flow
      // runs in line, are starts of their own as well.
      {"block words run in line", "Dim i As Long\r\nFor i = 1 To 3\r\nIf i = 2 Then HookOn\r\nIf i = 3 Then\r\nTick\r\n"
                                  "ElseIf i = 2 Then\r\nTick\r\nElse\r\nTick\r\nEnd If\r\nSelect Case i\r\nCase 1\r\n"
                                  "Tick\r\nCase Else\r\nTick\r\nEnd Select\r\nIf i = 3 Then HookOff\r\nNext\r\nTick\r\n",
       {3, 4, 6, 7, 8, 10, 11, 12, 14, 15, 16, 17, 18, 3, 4, 5, 6, 10, 11, 12, 14, 15, 16, 17}, 7},
  };
  const uint8_t saved = StatementMemoEnabled;
  for (const Row &row : rows) {
    for (uint8_t memo : {1, 0}) {
      TearDown();
      SetUp();
      StatementMemoEnabled = memo;
      ExpectHookLines(row.text, row.lines, row.ticks, std::string(row.name) + (memo ? "" : ", plain"));
    }
  }
  StatementMemoEnabled = saved;
  TraceLastResult = 0;
}

TEST_F(TraceTest, NoHookIsCalledWhileTheLastAnswerWasAnAbort) {
  TraceLastResult = TraceAbort;
  RunScriptText("Tick\r\nTick\r\n");
  EXPECT_EQ(gTraceCalls.size(), 1u) << "only the final call";
  EXPECT_EQ(gStatementCalls, 2);
}

}  // namespace

namespace {

// A statement keyword that a module registers again while a loop runs: the
// loop's later passes call whatever the record holds by then, although the
// statement's start was memoised on the first pass.
int gFirstCalls = 0, gSecondCalls = 0;
KeywordHandler gReplacement = nullptr;
uint8_t gReplacementCallingType = 1;
void SecondHandler() { ++gSecondCalls; }
void FirstHandler() {
  ++gFirstCalls;
  KeywordRegister("Swap", 9010, 0, gReplacement, 0, gReplacementCallingType, "", "");
}

// CASE registered again while a loop runs, by a handler that counts and
// then does what CASE does: from then on every CASE statement calls the new
// handler, also the first one behind its SELECT and those behind unmatched
// ones, which SELECT and CASE run themselves only while the record still
// names CASE's own handler.
int gCaseCalls = 0;
void CountedCase() {
  ++gCaseCalls;
  Case();
}
void WrapCase() { KeywordRegister("Case", KeywordIdCase, 0, AsKeywordHandler(CountedCase), 0, 1, "", ""); }

TEST_F(DispatchTest, ACaseRegisteredAgainMidLoopIsCalledAtEveryCase) {
  const WrapRow rows[] = {
      {"main flow", "Dim i As Long\r\nFor i = 1 To 4\r\nIf i = 2 Then WrapCase\r\nSelect Case i\r\nCase 1\r\nTick\r\n"
                    "Case 2, 3\r\nTick\r\nCase 4\r\nTick\r\nEnd Select\r\nNext\r\n"},
      {"body", "Sub S(ByVal k As Long)\r\nIf k = 2 Then WrapCase\r\nSelect Case k : Case 1 : Tick\r\n"
               "Case 2, 3\r\nTick\r\nCase 4\r\nTick\r\nEnd Select\r\nEnd Sub\r\nDim i As Long\r\n"
               "For i = 1 To 4 : S(i) : Next\r\n"},
  };
  // Passes 2 and 3: CASE 1, CASE 2, 3 and the CASE 4 behind its branch;
  // pass 4: all three.
  RunWrapRows(rows, "WrapCase", WrapCase, gCaseCalls, 9, 4);
}

// IF registered again while a loop runs, by a handler that counts and then
// does what IF does: the main flow, which runs IF in line, calls the new
// handler from then on, as a body does.
int gIfCalls = 0;
void CountedIf() {
  ++gIfCalls;
  If();
}
void WrapIf() { KeywordRegister("If", KeywordIdIf, 0, AsKeywordHandler(CountedIf), 0, 1, "", ""); }

TEST_F(DispatchTest, AnIfRegisteredAgainMidLoopIsCalledAtEveryIf) {
  const WrapRow rows[] = {
      {"main flow", "Dim i As Long\r\nFor i = 1 To 4\r\nIf i = 2 Then WrapIf\r\nIf i > 2 Then\r\nTick\r\n"
                    "ElseIf i = 1 Then\r\nTick\r\nEnd If\r\nNext\r\n"},
      {"body", "Sub S(ByVal k As Long)\r\nIf k = 2 Then WrapIf\r\nIf k > 2 Then\r\nTick\r\nElseIf k = 1 Then\r\n"
               "Tick\r\nEnd If\r\nEnd Sub\r\nDim i As Long\r\nFor i = 1 To 4 : S(i) : Next\r\n"},
  };
  // The block IF of pass 2, then both IF lines of passes 3 and 4.
  RunWrapRows(rows, "WrapIf", WrapIf, gIfCalls, 5, 3);
}

// ELSE, ELSEIF, SELECT and END registered again while a loop runs, each by
// a handler that counts and then does what the word does: the main flow,
// which runs these words in line, calls the new handler from then on, as a
// body does (a body runs its END lines itself and calls no END handler).
int gElseCalls = 0, gSelectCalls = 0, gEndCalls = 0;
void CountedElse() {
  ++gElseCalls;
  Else();
}
void CountedSelect() {
  ++gSelectCalls;
  Select();
}
void CountedEnd() {
  ++gEndCalls;
  End();
}
void WrapElse() { KeywordRegister("Else", KeywordIdElse, 0, AsKeywordHandler(CountedElse), 0, 1, "", ""); }
void WrapElseIf() { KeywordRegister("ElseIf", KeywordIdElseIf, 0, AsKeywordHandler(CountedElse), 0, 1, "", ""); }
void WrapSelect() { KeywordRegister("Select", KeywordIdSelect, 0, AsKeywordHandler(CountedSelect), 0, 1, "", ""); }
void WrapEnd() { KeywordRegister("End", KeywordIdEnd, 0, AsKeywordHandler(CountedEnd), 0, 1, "", ""); }

TEST_F(DispatchTest, AnElseOrElseIfRegisteredAgainMidLoopIsCalledAtEveryOne) {
  const WrapRow rows[] = {
      {"main flow", "Dim i As Long\r\nFor i = 1 To 5\r\nIf i = 2 Then WrapWord\r\nIf i > 3 Then\r\nTick\r\n"
                    "ElseIf i = 3 Or i = 1 Then\r\nTick\r\nElse\r\nTick\r\nEnd If\r\nNext\r\n"},
      {"body", "Sub S(ByVal k As Long)\r\nIf k = 2 Then WrapWord\r\nIf k > 3 Then\r\nTick\r\n"
               "ElseIf k = 3 Or k = 1 Then\r\nTick\r\nElse\r\nTick\r\nEnd If\r\nEnd Sub\r\nDim i As Long\r\n"
               "For i = 1 To 5 : S(i) : Next\r\n"},
  };
  // Pass 3 meets the ELSE behind a taken branch, passes 4 and 5 the ELSEIF;
  // the word registered again is the only one counted.
  RunWrapRows(rows, "WrapWord", WrapElse, gElseCalls, 1, 5);
  RunWrapRows(rows, "WrapWord", WrapElseIf, gElseCalls, 2, 5);
}

TEST_F(DispatchTest, ASelectRegisteredAgainMidLoopIsCalledAtEverySelect) {
  const WrapRow rows[] = {
      {"main flow", "Dim i As Long\r\nFor i = 1 To 3\r\nIf i = 2 Then WrapSelect\r\nSelect Case i\r\nCase 1\r\n"
                    "Tick\r\nCase Else\r\nTick\r\nEnd Select\r\nNext\r\n"},
      {"body", "Sub S(ByVal k As Long)\r\nIf k = 2 Then WrapSelect\r\nSelect Case k\r\nCase 1\r\nTick\r\n"
               "Case Else\r\nTick\r\nEnd Select\r\nEnd Sub\r\nDim i As Long\r\nFor i = 1 To 3 : S(i) : Next\r\n"},
  };
  RunWrapRows(rows, "WrapSelect", WrapSelect, gSelectCalls, 2, 3);
}

TEST_F(DispatchTest, AnEndRegisteredAgainMidLoopIsCalledAtEveryEndInTheMainFlow) {
  const WrapRow main[] = {
      {"main flow", "Dim i As Long\r\nFor i = 1 To 3\r\nIf i = 2 Then WrapEnd\r\nIf i > 0 Then\r\nTick\r\n"
                    "End If\r\nSelect Case i\r\nCase 9\r\nTick\r\nCase Else\r\nTick\r\nEnd Select\r\nNext\r\n"},
  };
  // Passes 2 and 3: END IF and END SELECT each.
  RunWrapRows(main, "WrapEnd", WrapEnd, gEndCalls, 4, 6);
  const WrapRow body[] = {
      {"body", "Sub S(ByVal k As Long)\r\nIf k = 2 Then WrapEnd\r\nIf k > 0 Then\r\nTick\r\nEnd If\r\n"
               "Select Case k\r\nCase 9\r\nTick\r\nCase Else\r\nTick\r\nEnd Select\r\nEnd Sub\r\n"
               "Dim i As Long\r\nFor i = 1 To 3 : S(i) : Next\r\n"},
  };
  RunWrapRows(body, "WrapEnd", WrapEnd, gEndCalls, 0, 6);
}

TEST_F(DispatchTest, AKeywordRegisteredAgainMidLoopIsCalledAsItNowIs) {
  const char *loop = "Dim I As Long\r\nFor I = 1 To 3\r\n  Swap\r\nNext";
  struct Row {
    const char *name;
    KeywordHandler replacement;
    uint8_t callingType;
    int32_t second, error;
  } rows[] = {
      {"another handler", AsKeywordHandler(SecondHandler), 1, 2, 0},
      {"no handler", nullptr, 1, 0, 921},
      {"a calling type that calls nothing", AsKeywordHandler(SecondHandler), 7, 0, 0},
  };
  for (const Row &row : rows) {
    SetUp();
    gFirstCalls = gSecondCalls = 0;
    gReplacement = row.replacement;
    gReplacementCallingType = row.callingType;
    KeywordRegister("Swap", 9010, 0, AsKeywordHandler(FirstHandler), 0, 1, "", "");
    RunScriptText(loop);
    EXPECT_EQ(gFirstCalls, 1) << row.name;
    EXPECT_EQ(gSecondCalls, row.second) << row.name;
    EXPECT_EQ(row.error ? LastErrorCode : 0, row.error) << row.name;
    EXPECT_EQ(AbortFlag, row.error ? 1 : 0) << row.name;
    Quorvelin_Release(0);
  }
}

}  // namespace

namespace {

// Statement starts read from their memo, with the separators before them
// passed without a read, against the checked starts (a statement budget too
// large to run out takes every start through the checked read): the same
// output and error report, the same globals at every Probe and at the end.
std::string gStartLog;
void StartProbe() {
  gStartLog += std::to_string(TokenStartPosition) + "," + std::to_string(SourcePosition) + "," +
               std::to_string(TokenCode) + "," + std::to_string(TokenClass) + "," +
               std::to_string(TokenPointer - TokenArray) + "," + std::to_string(AllowUnknownIdentifiers) + " ";
}

// Stops the run as a handler may that sets the flag itself, without the raiser.
void StartHalt() {
  StartProbe();
  AbortFlag = 1;
}

struct StartCase {
  const char *name;
  std::vector<std::string> lines;
};
void PrintTo(const StartCase &c, std::ostream *os) { *os << c.name; }

struct StartEnd {
  std::string output, log, text;
  int32_t error, abort, position, start, code, tokenClass, pointer;
};

class StatementStartTest : public EngineTest, public ::testing::WithParamInterface<StartCase> {
 protected:
  void TearDown() override {
    StatementBudget = 0;
    EngineTest::TearDown();
  }
  StartEnd RunOnce(const StartCase &c, uint32_t budget) {
    EngineTest::TearDown();
    EngineTest::SetUp();
    KeywordRegister("Probe", 9201, 0, AsKeywordHandler(StartProbe), 0, 0, "", "");
    KeywordRegister("Unbuilt", 9202, 0, nullptr, 0, 0, "", "");
    KeywordRegister("Halt", 9203, 0, AsKeywordHandler(StartHalt), 0, 0, "", "");
    LastErrorCode = 0;
    gStartLog.clear();
    std::string text;
    for (const std::string &line : c.lines) text += line + "\r\n";
    StatementBudget = budget;
    testing::internal::CaptureStdout();
    RunScriptText(text);
    StartEnd end;
    end.output = testing::internal::GetCapturedStdout();
    StatementBudget = 0;
    end.log = gStartLog;
    end.text = std::string(DynStrView(CurrentTokenText));
    end.error = LastErrorCode;
    end.abort = AbortFlag;
    end.position = SourcePosition;
    end.start = TokenStartPosition;
    end.code = TokenCode;
    end.tokenClass = TokenClass;
    end.pointer = static_cast<int32_t>(TokenPointer - TokenArray);
    return end;
  }
};

TEST_P(StatementStartTest, MemoisedStartsEndAsCheckedStarts) {
  const StartCase &c = GetParam();
  const StartEnd checked = RunOnce(c, 0xFFFFFF00u);
  const StartEnd memo = RunOnce(c, 0);
  EXPECT_EQ(memo.output, checked.output) << c.name;
  EXPECT_EQ(memo.log, checked.log) << c.name << ": the globals at each Probe";
  EXPECT_EQ(memo.error, checked.error) << c.name;
  EXPECT_EQ(memo.abort, checked.abort) << c.name;
  EXPECT_EQ(memo.text, checked.text) << c.name << ": CurrentTokenText";
  EXPECT_EQ(memo.position, checked.position) << c.name << ": SourcePosition";
  EXPECT_EQ(memo.start, checked.start) << c.name << ": TokenStartPosition";
  EXPECT_EQ(memo.code, checked.code) << c.name << ": TokenCode";
  EXPECT_EQ(memo.tokenClass, checked.tokenClass) << c.name << ": TokenClass";
  EXPECT_EQ(memo.pointer, checked.pointer) << c.name << ": TokenPointer";
  EXPECT_FALSE(checked.log.empty() && checked.output.empty()) << c.name << ": the program shows nothing";
}

const StartCase StartCases[] = {
    {"keyword, numeric and string starts behind every kind of separator",
     {"Dim i As Long, s As String", "For i = 1 To 3 : : Probe ; s = s & i", "", "  ", "  Probe : i = i + 0",
      "Next", "Probe", "MsgBox 0, s"}},
    {"starts without a memo behind separators: a Variant and a point outside With",
     {"Dim v As Variant, i As Long", "For i = 1 To 3 :  : v = i : Probe : . : ; Probe", "Next",
      "MsgBox 0, \"\" & v"}},
    {"the end of the text behind separators", {"Dim i As Long", "For i = 1 To 2 : Probe : Next", "", " : ;", ""}},
    {"an error in a statement behind separators on a later pass",
     {"Dim i As Long, x As Long", "For i = 1 To 3 : : x = 10 \\ (2 - i) : ; Probe", "Next"}},
    {"a keyword without a handler behind separators",
     {"Dim i As Long", "For i = 1 To 3 : Probe", " : ", "  If i = 2 Then", "  ;  Unbuilt", "  End If", "Next"}},
    {"Stop behind separators on a later pass",
     {"Dim i As Long", "For i = 1 To 3 : Probe : ;", "  If i = 2 Then Stop", "Next"}},
    {"an unknown name behind separators", {"Dim i As Long", "For i = 1 To 2 : Probe :  : Bogus = 1", "Next"}},
    {"calls behind separators, a body with separators and locals",
     {"Function F(ByVal a As Long) As Long", "  Local b As Long : b = a * 2 ; Probe", "", "  Function = b",
      "End Function", "Dim i As Long, t As Long", "For i = 1 To 3 : : F(i) : t = t + F(i)", "  ; Probe", "Next",
      "MsgBox 0, \"\" & t"}},
    {"a start retyped between passes behind separators",
     {"Dim i As Long", "For i = 1 To 2 : ; Probe", "  If i = 2 Then Dim k As String", "Next : Probe"}},
    {"an error in a body with separators behind it, the call's caller going on",
     {"Function F(ByVal a As Long) As Long", "  Probe : Function = 10 \\ (2 - a) : ; : Probe", "", "  ; Probe",
      "End Function", "Dim i As Long, t As Long", "For i = 1 To 3 : t = t + F(i) : Probe", "Next",
      "MsgBox 0, \"\" & t"}},
    {"starts without a memo and a global behind a body's separators",
     {"Dim g As Long, v As Variant", "Sub S(ByVal a As Long)", "  : ; v = a : ; Probe : . : g = g + a", "  ",
      " : Probe", "End Sub", "Dim i As Long", "For i = 1 To 3 : S(i) : Next", "MsgBox 0, \"\" & g & v"}},
    {"a body's locals behind separators, declared on some calls and of a static",
     {"Function F(ByVal a As Long) As Long", "  Static n As Long", "  If a = 2 Then Local k As Long : ; k = 5",
      "  : ; n = n + a : ; Probe", "  ;", "  Function = n", "  ; Probe : End Function", "Dim i As Long, t As Long",
      "For i = 1 To 3 : t = t + F(i) : F(i)", "Next", "MsgBox 0, \"\" & t"}},
    {"a body's END and EXIT behind separators, recursion between them",
     {"Function R(ByVal a As Long) As Long", "  If a < 1 Then", " : Function = 1 : ; Exit Function", "  End If : ;",
      "  Function = a + R(a - 1) : Probe", "  ; : End Function", "MsgBox 0, \"\" & R(4)"}},
};

INSTANTIATE_TEST_SUITE_P(Starts, StatementStartTest, ::testing::ValuesIn(StartCases));

// A run stopped on a later pass of nested loops, by an error or by a handler
// that sets the flag itself, in the main flow and in a body called from them,
// with every kind of start behind the statement that stopped it: the loop
// ends before that start runs, as the checked starts end it.
std::vector<StartCase> StopCases() {
  static std::vector<std::string> names;
  struct Follower {
    const char *name, *text;
    bool inBody;   // a local exists only there
  } const followers[] = {{"a numeric global", "g = g + 1", false},  {"a string global", "s = s & i", false},
                         {"a keyword", "Probe", false},             {"a call", "T()", false},
                         {"separators and a keyword", "; : Probe", false}, {"a local", "q = i + 1", true}};
  const char *const causes[][2] = {{"an error", "x = 10 \\ (2 - i)"}, {"the flag set by a handler", "If i = 2 Then Halt"}};
  std::vector<StartCase> cases;
  names.reserve(2 * 2 * std::size(followers));
  for (bool body : {false, true}) {
    for (const auto &cause : causes) {
      for (const Follower &follower : followers) {
        if (follower.inBody && !body) continue;
        names.push_back(std::string(cause[0]) + (body ? " in a body" : " in the main flow") + ", then " + follower.name);
        StartCase c{names.back().c_str(), {"Dim g As Long, s As String, x As Long", "Sub T()", "  Probe", "End Sub"}};
        const std::vector<std::string> main = {"Dim j As Long, i As Long", "For j = 1 To 2", "  For i = 1 To 3",
                                               std::string("    Probe : ") + cause[1], std::string("    ") + follower.text,
                                               "  Next", "Next", "MsgBox 0, \"\" & g & s"};
        const std::vector<std::string> inBody = {"Sub B(ByVal i As Long)", "  Local q As Long",
                                                 std::string("  Probe : ") + cause[1], std::string("  ") + follower.text,
                                                 "End Sub", "Dim j As Long, k As Long",
                                                 "For j = 1 To 2 : For k = 1 To 3 : B(k) : Probe : Next : Next"};
        for (const std::string &line : body ? inBody : main) c.lines.push_back(line);
        cases.push_back(c);
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Stops, StatementStartTest, ::testing::ValuesIn(StopCases()));

}  // namespace
