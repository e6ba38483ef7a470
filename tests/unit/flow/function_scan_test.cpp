// The function-body scans: the plain skip of a definition met by the running
// flow, the checking scan of the pre-parse, and the walk to the END of a
// function left early, which gives every nesting level back.
#include "../engine/engine_fixture.h"

#include "data/data.h"
#include "flow/flow.h"

#include <string>

namespace {

class FunctionScanTest : public EngineTest {
 protected:
  // Loads the text and runs the pre-parse over it, which fills the cache as
  // a run finds it; false when the pass raised an error.
  bool Prepared(std::string_view text) {
    if (LoadScript(text, 1) != 0) return false;
    if (!TokenCacheSize(static_cast<int32_t>(DynStrLen(SourceText)))) return false;
    PreParse(0);
    return AbortFlag == 0;
  }
  // The cursor just behind the first occurrence of mark.
  void CursorBehind(std::string_view mark) {
    size_t at = std::string_view(SourceText).find(mark);
    ASSERT_NE(at, std::string_view::npos) << mark;
    SourcePosition = static_cast<int32_t>(at + mark.size());
    TokenCode = 0;
  }
  int32_t Offset(std::string_view mark, size_t from = 0) {
    return static_cast<int32_t>(std::string_view(SourceText).find(mark, from));
  }
};

TEST_F(FunctionScanTest, TheRunningFlowPassesADefinitionWhole) {
  ASSERT_TRUE(Prepared("Function F(x)\r\n  y = 1\r\nEnd Function\r\nz = 2\r\n"));
  CursorBehind("FUNCTION");
  CallBack();
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(SourcePosition, Offset("END FUNCTION") + 12);
}

TEST_F(FunctionScanTest, AnEndInsideAOneLineIfEndsNothing) {
  ASSERT_TRUE(Prepared("Sub S()\r\n  If 1 Then x = 1 : End Sub\r\n  y = 2\r\nEnd Sub\r\n"));
  CursorBehind("SUB");
  int32_t end = SkipFunctionBody(nullptr, nullptr, nullptr);
  EXPECT_EQ(AbortFlag, 0);
  int32_t last = Offset("END SUB\r\n", static_cast<size_t>(Offset("Y = 2")));
  EXPECT_EQ(end, last);
  EXPECT_EQ(SourcePosition, last + 7);
}

TEST_F(FunctionScanTest, ABodyWithoutEndIsErrorThirtyEight) {
  // Not pre-parsed: the scan itself reads the body's tokens for the first time.
  ASSERT_EQ(LoadScript("Function F()\r\n  x = 1\r\n", 1), 0);
  ASSERT_TRUE(TokenCacheSize(static_cast<int32_t>(DynStrLen(SourceText))));
  AllowUnknownIdentifiers = 0;
  CursorBehind("Function");
  EXPECT_EQ(SkipFunctionBody(nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(LastErrorCode, 38);
  // The lookup switches it set are given back.
  EXPECT_EQ(AllowUnknownIdentifiers, 0);
  EXPECT_EQ(KeywordsOnlyLookup, 0);
}

TEST_F(FunctionScanTest, TheCheckingScanCountsIntoTheLastRecord) {
  ASSERT_EQ(LoadScript(
                "Sub S()\r\n  If a Then b = 1\r\n  If a Then\r\n  For i = 1 To 2\r\n  Next i\r\n"
                "  Type Inner\r\n    a As Long\r\n  End Type\r\n  Do\r\nEnd Sub\r\n",
                1),
            0);
  ASSERT_TRUE(TokenCacheSize(static_cast<int32_t>(DynStrLen(SourceText))));
  HashTable *names = HashCreate(1009, 0);
  ScopeBlockLevels scopes(3);
  BlockStateStack states{BlockStateBottom};
  AllowUnknownIdentifiers = KeywordsOnlyLookup = 1;
  CursorBehind("S()");
  int32_t end = SkipFunctionBody(names, &scopes, &states);
  AllowUnknownIdentifiers = KeywordsOnlyLookup = 0;
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(end, Offset("END SUB"));
  EXPECT_EQ(scopes[2].ifLevel, 1);
  EXPECT_EQ(scopes[2].forLevel, 0);
  EXPECT_EQ(scopes[2].doLevel, 1);
  EXPECT_EQ(scopes[1].ifLevel, 0);
  EXPECT_EQ(states, (BlockStateStack{BlockStateBottom, BlockStateIf, BlockStateDo}));
  EXPECT_NE(HashFind(names, "INNER", 0), nullptr);
  EXPECT_EQ(TokenMemoOf(TokenArray[Offset("NEXT I") + 4]).NextHasVariable, 1);
  HashDestroy(names);
}

TEST_F(FunctionScanTest, LeavingEarlyGivesEveryLevelBack) {
  ASSERT_TRUE(Prepared(
      "Function F()\r\n"
      "  Select Case x\r\n  Case 1\r\n    While 1\r\n      For i = 1 To 2\r\n"
      "        Exit Function\r\n"
      "      Next\r\n    Wend\r\n  End Select\r\n"
      "  Do While x\r\n  Loop\r\n"
      "  For j = 1 To 2 While j\r\n  Next\r\n"
      "  While 1\r\n    If x Then\r\n      Exit (1) While\r\n      Iterate While\r\n    End If\r\n  Wend\r\n"
      "  Repeat\r\n  Until 1\r\n"
      "  With v\r\n  End With\r\n"
      "End Function\r\n"));
  // The levels as the statements before the exit left them.
  ForLevel = 1, WhileLevel = 1, SelectLevel = 1, DoLevel = 0, IfLevel = 0, WithLevel = 0;
  CursorBehind("EXIT FUNCTION");
  SkipToEndFunction();
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(ForLevel, 0);
  EXPECT_EQ(WhileLevel, 0);
  EXPECT_EQ(SelectLevel, 0);
  EXPECT_EQ(DoLevel, 0);
  EXPECT_EQ(IfLevel, 0);
  EXPECT_EQ(WithLevel, 0);
  EXPECT_EQ(SourcePosition, Offset("END FUNCTION"));
  EXPECT_EQ(AllowUnknownIdentifiers, 0);
  EXPECT_EQ(NoIdentifierLookup, 0);
}

TEST_F(FunctionScanTest, LeavingEarlyWithoutEndIsErrorThirtyEight) {
  ASSERT_TRUE(Prepared("x = 1\r\ny = 2\r\n"));
  CursorBehind("X = 1");
  SkipToEndFunction();
  EXPECT_EQ(LastErrorCode, 38);
}

}  // namespace
