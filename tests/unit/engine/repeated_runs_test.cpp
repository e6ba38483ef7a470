// Runs of one process one after another, as a host that runs many scripts
// makes them: what a run leaves behind must not make the next one read
// outside the engine's tables, nor keep memory from one run to the next.
#include "engine_fixture.h"

#include "data/data.h"
#include "flow/flow.h"

namespace {

// The tests after these must not inherit what a run here left in the With
// and Select block counts.
class RepeatedRunsTest : public EngineTest {
 protected:
  void TearDown() override {
    EngineTest::TearDown();
    WithLevel = 0;
    SelectLevel = 0;
  }
  void RunAgain(const char *text) {
    EngineTest::TearDown();
    SetUp();
    LastErrorCode = 0;
    RunScriptText(text);
  }
};

// END WITH without WITH leaves the block count below 0 for the next run; a
// "." at a statement's start there is passed over as outside any With block.
TEST_F(RepeatedRunsTest, APointStatementAfterARunThatClosedAWithBlockNeverOpened) {
  RunScriptText("End With");
  EXPECT_EQ(LastErrorCode, 64);
  ASSERT_LT(WithLevel, 0);
  RunAgain(".\r\n");
  EXPECT_NE(LastErrorCode, 921);
}

// A run stopped by END SELECT without SELECT leaves the level below 0; the
// start-up of the next run begins with no block open, and a SELECT in a run
// that finds the level below 0 anyway opens its block as if none were open.
TEST_F(RepeatedRunsTest, ASelectAfterRunsThatClosedSelectBlocksNeverOpened) {
  RunScriptText("If 1 Then End Select");
  EXPECT_EQ(AbortFlag, 1);   // the END SELECT error
  ASSERT_EQ(SelectLevel, -1);
  RunAgain("If 1 Then End Select");
  ASSERT_EQ(SelectLevel, -1);
  EngineTest::TearDown();
  SetUp();
  EXPECT_EQ(SelectLevel, 0);
  SelectLevel = -2;
  LastErrorCode = 0;
  RunScriptText("Dim a As Long\r\nSelect Case 2\r\nCase 1\r\na = 1\r\nCase 2\r\na = 2\r\nEnd Select\r\n"
           "If a <> 2 Then Stop");
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(SelectLevel, 0);
}

// Init, Run and Release again and again: the engine heap holds no more
// blocks after the tenth cycle than after the first.
TEST_F(RepeatedRunsTest, EachCycleGivesBackWhatItTook) {
  RunScriptText("Dim a As Long\r\nFor a = 1 To 3\r\nNext\r\n");
  EngineTest::TearDown();
  const size_t afterOne = PlatformHeapBlockCount(EngineHeap);
  for (int cycle = 0; cycle < 10; ++cycle) {
    SetUp();
    RunScriptText("Dim a As Long\r\nFor a = 1 To 3\r\nNext\r\n");
    EngineTest::TearDown();
  }
  EXPECT_EQ(PlatformHeapBlockCount(EngineHeap), afterOne);
  SetUp();
}

}  // namespace
