// Runs of one process one after another, as a host that runs many scripts
// makes them: what a run leaves behind must not make the next one read
// outside the engine's tables.
#include "engine_fixture.h"

#include "data/data.h"

namespace {

// The start-up leaves the With block count alone: the tests after these
// must not inherit what a run here left in it.
class RepeatedRunsTest : public EngineTest {
 protected:
  void TearDown() override {
    EngineTest::TearDown();
    WithLevel = 0;
  }
};

// END WITH without WITH leaves the block count below 0 for the next run; a
// "." at a statement's start there is passed over as outside any With block.
TEST_F(RepeatedRunsTest, APointStatementAfterARunThatClosedAWithBlockNeverOpened) {
  RunScriptText("End With");
  EXPECT_EQ(LastErrorCode, 64);
  ASSERT_LT(WithLevel, 0);
  EngineTest::TearDown();
  SetUp();
  LastErrorCode = 0;
  RunScriptText(".\r\n");
  EXPECT_NE(LastErrorCode, 921);
}

}  // namespace
