// #DEFAULT switches as a run leaves them and as the next run starts them, and
// an executed text leaving the program and the token cache as they were.
#include "engine_fixture.h"

#include "data/data.h"

namespace {

TEST_F(EngineTest, DefaultSwitchesHoldUntilTheNextRunSetsThemAgain) {
  ASSERT_EQ(RunScriptText("#DEFAULT PARAMETERS BYREF\r\n#DEFAULT BOUNDCHECK OFF\r\n"), 0);
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(DefaultParameterPassing, 1);
  EXPECT_EQ(BoundCheckMode, 483);
  ASSERT_EQ(RunScriptText("Rem"), 0);
  EXPECT_EQ(DefaultParameterPassing, 2);
  EXPECT_EQ(BoundCheckMode, 482);
  ASSERT_EQ(RunScriptText("#DEFAULT PARAMETERS BYREF : #DEFAULT PARAMETERS BYVAL\r\n"), 0);
  EXPECT_EQ(DefaultParameterPassing, 2);
}

TEST_F(EngineTest, AnExecutedTextLeavesTheProgramAndTheCacheAsLoaded) {
  ASSERT_EQ(RunScriptText("ExecuteCode \"ExecuteCode \"\"Rem x\"\" : Rem y\"\r\nRem"), 0);
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(static_cast<int32_t>(DynStrLen(SourceText)), SourceTextEnd);
  EXPECT_EQ(TokenCacheSlots, SourceTextEnd + 201);
  for (int32_t i = SourceTextEnd; i < TokenCacheSlots; ++i) {
    EXPECT_EQ(TokenArray[i].Kind, 0) << i;
    EXPECT_EQ(TokenTextArray[i], nullptr) << i;
  }
}

TEST_F(EngineTest, ATextThatExecutesItselfEndsWithTheStackErrorAndIsRemoved) {
  RunScriptText("Dim t As String\r\nt = \"ExecuteCode t\"\r\nExecuteCode t\r\n");
  EXPECT_EQ(AbortFlag, 1);
  EXPECT_EQ(LastErrorCode, 999999) << "error 0, Call stack overflow";
  EXPECT_EQ(static_cast<int32_t>(DynStrLen(SourceText)), SourceTextEnd);
  EXPECT_EQ(TokenCacheSlots, SourceTextEnd + 201);
}

}  // namespace
