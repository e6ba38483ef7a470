// The host's statement budget: a run that begins more statements than it
// allows stops silently, in the main flow and in function bodies alike, and
// stays stopped; no budget, or one that is not used up, changes nothing.
#include "engine_fixture.h"

namespace {

int gTicks = 0;
void Tick() { ++gTicks; }

class StatementBudgetTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    gTicks = 0;
    LastErrorCode = 0;
    KeywordRegister("Tick", 9001, 0, AsKeywordHandler(Tick), 0, 0, "", "");
  }
  void TearDown() override {
    StatementBudget = 0;
    EngineTest::TearDown();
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

}  // namespace
