// The host's statement budget: a run that begins more statements than it
// allows stops silently, in the main flow and in function bodies alike, and
// stays stopped; no budget, or one that is not used up, changes nothing.
#include "engine_fixture.h"

#include "engine/fast_paths.h"

namespace {

int gTicks = 0;
void Tick() { ++gTicks; }
// Sets a budget while the run goes on.
void Limit() { StatementBudget = 3; }

class StatementBudgetTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    gTicks = 0;
    LastErrorCode = 0;
    KeywordRegister("Tick", 9001, 0, AsKeywordHandler(Tick), 0, 0, "", "");
    KeywordRegister("Limit", 9002, 0, AsKeywordHandler(Limit), 0, 0, "", "");
  }
  void TearDown() override {
    StatementBudget = 0;
    EngineTest::TearDown();
  }
  // Runs text with the statement memo on and then off, each on a fresh
  // engine made ready by prepare, and expects a silent stop after ticks.
  template <typename Prepare>
  void ExpectStoppedWithMemoOnAndOff(const char *name, const char *text, int ticks, Prepare prepare) {
    const uint8_t saved = StatementMemoEnabled;
    for (uint8_t memo : {1, 0}) {
      SetUp();
      prepare();
      StatementMemoEnabled = memo;
      RunScriptText(text);
      EXPECT_EQ(gTicks, ticks) << name << (memo ? "" : ", plain");
      EXPECT_EQ(AbortFlag, 1) << name;
      EXPECT_EQ(LastErrorCode, 0) << name;
      EXPECT_EQ(StatementBudget, 1u) << name;
      TearDown();
    }
    StatementMemoEnabled = saved;
  }
};

TEST_F(StatementBudgetTest, AnEndlessLoopStopsWhenTheBudgetRunsOut) {
  struct Row {
    const char *name, *text;
  } rows[] = {
      {"one line", "Do While 1 : Tick : Loop"},
      {"lines", "While 1\r\nTick\r\nWend\r\n"},
      {"in a function body", "Function F() As Long\r\nDo\r\nTick\r\nLoop\r\nEnd Function\r\nF()\r\nTick\r\n"},
      {"calls from a loop", "Sub S()\r\nTick\r\nEnd Sub\r\nDo\r\nS()\r\nLoop\r\n"},
  };
  for (const Row &row : rows) {
    SetUp();
    StatementBudget = 3000;
    RunScriptText(row.text);
    EXPECT_EQ(AbortFlag, 1) << row.name;
    EXPECT_EQ(LastErrorCode, 0) << row.name;      // no error: a stop
    EXPECT_GT(gTicks, 300) << row.name;
    EXPECT_LT(gTicks, 3000) << row.name;
    EXPECT_EQ(StatementBudget, 1u) << row.name;   // whatever runs on stops at its next statement
    TearDown();
  }
}

TEST_F(StatementBudgetTest, ARunWithinItsBudgetOrWithoutOneRunsToItsEnd) {
  const char *text = "Dim i As Long\r\nFor i = 1 To 1000 : Tick : Next\r\nTick";
  for (uint32_t budget : {0u, 10000u}) {
    SetUp();
    StatementBudget = budget;
    RunScriptText(text);
    EXPECT_EQ(AbortFlag, 0) << budget;
    EXPECT_EQ(gTicks, 1001) << budget;
    TearDown();
  }
}

// Every statement start counts, separators, line ends and the end of the
// text included, in a loop's later passes as on its first: a budget of n
// stops the run at the n-th start, before that statement runs.
TEST_F(StatementBudgetTest, EveryStatementStartIsCounted) {
  struct Row {
    const char *name, *text;
    uint32_t budget;
    int ticks;
  } rows[] = {
      {"first start", "Tick : Tick ;: Tick\r\nTick", 1, 0},
      {"the separator behind it", "Tick : Tick ;: Tick\r\nTick", 2, 1},
      {"two separators in a row", "Tick : Tick ;: Tick\r\nTick", 5, 2},
      {"the statement behind them", "Tick : Tick ;: Tick\r\nTick", 6, 2},
      {"the line end", "Tick : Tick ;: Tick\r\nTick", 7, 3},
      {"the last statement", "Tick : Tick ;: Tick\r\nTick", 8, 3},
      {"the end of the text", "Tick : Tick ;: Tick\r\nTick", 9, 4},
      {"a loop's later pass", "Dim i As Long\r\nFor i = 1 To 9 : Tick : Tick : Next", 20, 6},
      {"a body's later call", "Sub S()\r\nTick : Tick\r\nEnd Sub\r\nDim i As Long\r\nFor i = 1 To 9 : S() : Next", 30, 6},
  };
  for (const Row &row : rows) {
    SetUp();
    StatementBudget = row.budget;
    RunScriptText(row.text);
    EXPECT_EQ(gTicks, row.ticks) << row.name;
    EXPECT_EQ(AbortFlag, 1) << row.name;
    EXPECT_EQ(LastErrorCode, 0) << row.name;
    TearDown();
  }
}

// A budget that a statement sets while the run goes on counts from the next
// start on, in the main flow and in a body.
TEST_F(StatementBudgetTest, ABudgetSetByAStatementCountsFromTheNextStart) {
  struct Row {
    const char *name, *text;
    int ticks;
  } rows[] = {
      {"main flow", "Tick : Limit : Tick : Tick : Tick", 2},
      {"body", "Sub S()\r\nLimit : Tick : Tick : Tick\r\nEnd Sub\r\nTick : S()\r\nTick", 2},
  };
  for (const Row &row : rows) {
    SetUp();
    RunScriptText(row.text);
    EXPECT_EQ(gTicks, row.ticks) << row.name;
    EXPECT_EQ(AbortFlag, 1) << row.name;
    EXPECT_EQ(StatementBudget, 1u) << row.name;
    TearDown();
  }
}

// A budget that runs out inside nested loops, set before the run or by a
// statement on a later pass once the loops' starts ran unwatched, stops at
// the same start in the main flow and in a body, with the statement memo on
// and off.
TEST_F(StatementBudgetTest, ABudgetRunningOutInNestedLoopsStopsAtTheSameStart) {
  struct Row {
    const char *name, *text;
    uint32_t budget;
    int ticks;
  } rows[] = {
      {"main flow", "Dim i As Long, j As Long\r\nFor i = 1 To 3\r\nFor j = 1 To 3 : Tick : Tick\r\nNext\r\nNext\r\n", 40, 11},
      {"body", "Sub S()\r\nDim i As Long, j As Long\r\nFor i = 1 To 3\r\nFor j = 1 To 3 : Tick : Tick\r\nNext\r\n"
               "Next\r\nEnd Sub\r\nS()\r\n", 40, 10},
      {"main flow, set on a later pass", "Dim i As Long, j As Long\r\nFor i = 1 To 3\r\nFor j = 1 To 3 : Tick\r\n"
                                         "If i = 2 And j = 2 Then Limit\r\nNext\r\nNext\r\n", 0, 5},
      {"body, set on a later pass", "Sub S()\r\nDim i As Long, j As Long\r\nFor i = 1 To 3\r\nFor j = 1 To 3 : Tick\r\n"
                                    "If i = 2 And j = 2 Then Limit\r\nNext\r\nNext\r\nEnd Sub\r\nS()\r\nTick\r\n", 0, 5},
  };
  for (const Row &row : rows)
    ExpectStoppedWithMemoOnAndOff(row.name, row.text, row.ticks, [&] { StatementBudget = row.budget; });
}

// A budget set on a later pass runs out at a CASE behind ones that did not
// match: the run stops at that start, before the branch of the CASE that
// matches, with the statement memo on and off.
void LimitToSeven() { StatementBudget = 7; }

TEST_F(StatementBudgetTest, ABudgetRunningOutAtACaseBehindUnmatchedOnesStopsThere) {
  struct Row {
    const char *name, *text;
    int ticks;
  } rows[] = {
      {"main flow", "Dim i As Long\r\nFor i = 1 To 3\r\nTick\r\nIf i = 2 Then Limit7\r\nSelect Case i\r\n"
                    "Case 7\r\nTick\r\nCase 8, 9\r\nTick\r\nCase 2 To 3\r\nTick\r\nEnd Select\r\nNext\r\n",
       2},
      {"body", "Sub S(ByVal k As Long)\r\nTick\r\nIf k = 2 Then Limit7\r\nSelect Case k\r\nCase 7\r\nTick\r\n"
               "Case 8, 9\r\nTick\r\nCase 2 To 3\r\nTick\r\nEnd Select\r\nEnd Sub\r\nDim i As Long\r\n"
               "For i = 1 To 3 : S(i) : Next\r\nTick\r\n",
       2},
  };
  for (const Row &row : rows)
    ExpectStoppedWithMemoOnAndOff(row.name, row.text, row.ticks, [] {
      KeywordRegister("Limit7", 9003, 0, AsKeywordHandler(LimitToSeven), 0, 0, "", "");
    });
}

// A budget set on a later pass runs out at a start among ELSE, END IF,
// SELECT, its first CASE and END SELECT, which the main flow runs in line:
// each is a start of its own, and so is every line end between them.
uint32_t gBudgetToSet = 0;
void LimitToRowBudget() { StatementBudget = gBudgetToSet; }

TEST_F(StatementBudgetTest, ABudgetRunningOutAmongBlockWordsStopsAtTheSameStart) {
  const char *text = "Dim i As Long\r\nFor i = 1 To 3\r\nTick\r\nIf i = 2 Then LimitRow\r\nIf i = 2 Then\r\nTick\r\n"
                     "Else\r\nTick\r\nEnd If\r\nSelect Case i\r\nCase 2\r\nTick\r\nEnd Select\r\nTick\r\nNext\r\n";
  struct Row {
    const char *name;
    uint32_t budget;
    int ticks;
  } rows[] = {
      {"at the ELSE behind a taken branch", 6, 5},
      {"at the line end behind END IF", 7, 5},
      {"at SELECT", 8, 5},
      {"at the first CASE behind SELECT", 10, 5},
      {"at the line end behind the CASE's items", 11, 5},
      {"at the branch's statement", 12, 5},
      {"at END SELECT", 14, 6},
      {"at the statement behind END SELECT", 16, 6},
      {"at the NEXT behind it", 18, 7},
  };
  for (const Row &row : rows)
    ExpectStoppedWithMemoOnAndOff(row.name, text, row.ticks, [&] {
      gBudgetToSet = row.budget;
      KeywordRegister("LimitRow", 9004, 0, AsKeywordHandler(LimitToRowBudget), 0, 0, "", "");
    });
}

}  // namespace
