// Call levels across runs: an error deep in a recursion releases every level
// the run made, and the next run, after a new start-up, makes its levels at
// those depths afresh; nothing the released levels kept for reuse carries a
// value or a block from one run into the next.
#include "../engine/engine_fixture.h"

#include "data/data.h"

namespace {

class FrameRunsTest : public EngineTest {
 protected:
  void RunAgain(const char *text) {
    EngineTest::TearDown();
    SetUp();
    LastErrorCode = 0;
    RunScriptText(text);
  }
};

constexpr const char *FailsAtDepthThree =
    "Function F(ByVal n As Long, ByVal t As String) As Long\r\n"
    "  Local s As String, k As Long\r\n"
    "  s = t & n\r\n"
    "  k = n * 10\r\n"
    "  If n = 3 Then k = k / Nowhere\r\n"
    "  Function = F(n + 1, s) + k\r\n"
    "End Function\r\n"
    "Dim r As Long\r\n"
    "r = F(1, \"x\")\r\n";

// Stops the run (AbortFlag without an error) when a local is not fresh or a
// depth's values were lost.
constexpr const char *ChecksFreshLocals =
    "Function G(ByVal n As Long, Optional ByVal u As String) As Long\r\n"
    "  Local s As String, k As Long, d As Double\r\n"
    "  If s <> \"\" Or k <> 0 Or d <> 0 Or u <> \"\" Then Stop\r\n"
    "  s = \"y\" & n\r\n"
    "  k = n\r\n"
    "  d = n / 2\r\n"
    "  If n < 5 Then\r\n"
    "    Function = G(n + 1) + k\r\n"
    "  Else\r\n"
    "    Function = k\r\n"
    "  End If\r\n"
    "  If s <> \"y\" & n Or k <> n Or d <> n / 2 Then Stop\r\n"
    "End Function\r\n"
    "If G(1) <> 15 Then Stop\r\n"
    "If G(1) <> 15 Then Stop\r\n";

TEST_F(FrameRunsTest, AnErrorAtDepthThreeThenANewRun) {
  RunScriptText(FailsAtDepthThree);
  EXPECT_EQ(LastErrorCode, 30) << "Nowhere is not defined";
  EXPECT_EQ(StackLevel, 1) << "every level the calls made is released";
  for (int32_t level = 2; level <= 4 && level <= StackFramesUpper; ++level)
    EXPECT_EQ(StackFrames[level].variableDictionary, nullptr) << level;

  RunAgain(ChecksFreshLocals);
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_EQ(AbortFlag, 0) << "a local was not fresh or a depth lost its values";
  EXPECT_EQ(StackLevel, 1);

  // The same text after a run that ended in the middle of its calls.
  RunAgain(FailsAtDepthThree);
  EXPECT_EQ(LastErrorCode, 30);
  RunAgain(ChecksFreshLocals);
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_EQ(AbortFlag, 0);
}

// What the released levels keep is given back at the end of the session: a
// session that ran calls holds no more blocks afterwards than one that ran none.
TEST_F(FrameRunsTest, TheEndOfASessionFreesWhatTheLevelsKept) {
  RunScriptText("Dim r As Long\r\n");
  EngineTest::TearDown();
  const size_t engineBlocks = PlatformHeapBlockCount(EngineHeap);
  const size_t dictionaryBlocks = PlatformHeapBlockCount(DictionaryHeap);
  for (const char *text : {ChecksFreshLocals, FailsAtDepthThree}) {
    SetUp();
    RunScriptText(text);
    EngineTest::TearDown();
    EXPECT_EQ(PlatformHeapBlockCount(EngineHeap), engineBlocks);
    EXPECT_EQ(PlatformHeapBlockCount(DictionaryHeap), dictionaryBlocks);
    for (int32_t level = 1; StackFrames && level <= StackFramesUpper; ++level)
      EXPECT_EQ(StackFrames[level].keptDictionary, nullptr) << level;
  }
  SetUp();
}

}  // namespace
