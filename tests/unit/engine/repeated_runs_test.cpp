// Runs of one process one after another, as a host that runs many scripts
// makes them: what a run leaves behind must not make the next one read
// outside the engine's tables.
#include "engine_fixture.h"

#include "data/data.h"
#include "flow/flow.h"

namespace {

// The start-up leaves the With and Select block counts alone: the tests
// after these must not inherit what a run here left in them.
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

// Each run stopped by END SELECT without SELECT leaves the level one lower;
// a SELECT of a later run opens its block as if none were open.
TEST_F(RepeatedRunsTest, ASelectAfterRunsThatClosedSelectBlocksNeverOpened) {
  RunScriptText("If 1 Then End Select");
  EXPECT_EQ(AbortFlag, 1);   // the END SELECT error
  RunAgain("If 1 Then End Select");
  ASSERT_EQ(SelectLevel, -2);
  RunAgain("Dim a As Long\r\nSelect Case 2\r\nCase 1\r\na = 1\r\nCase 2\r\na = 2\r\nEnd Select\r\n"
           "If a <> 2 Then Stop");
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(SelectLevel, 0);
}

}  // namespace
