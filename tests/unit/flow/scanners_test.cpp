// The forward scans on literal texts: where each one stops and which levels
// it moves on the way; the skippers' stops and the IIf skip memo.
#include "tests/unit/flow/flow_fixture.h"

namespace {

enum class Scan { While, DoBlock, DoFromDo, ToLoop, ForPop, ForStay };

struct ScanCase {
  const char *name;
  Scan scan;
  std::string text;      // the scan starts at the beginning
  const char *stopAt;    // the cursor ends at the first occurrence of this piece
  int32_t forDelta, whileDelta, doDelta, selectDelta, withDelta;
  int32_t error;
};
void PrintTo(const ScanCase &c, std::ostream *os) { *os << c.name; }

class ScanTest : public FlowTest, public ::testing::WithParamInterface<ScanCase> {};

TEST_P(ScanTest, StopsAndMovesLevels) {
  const ScanCase &c = GetParam();
  // Keywords cached as before a run; the cursor at the start of the text.
  Load(c.text);
  AllowUnknownIdentifiers = 0;
  CacheKeywordsFrom(0);
  Restart();
  ForLevel = WhileLevel = DoLevel = SelectLevel = WithLevel = 5;
  switch (c.scan) {
    case Scan::While: SkipWhileBlock(); break;
    case Scan::DoBlock: SkipDoBlock(0); break;
    case Scan::DoFromDo: SkipDoBlock(1); break;
    case Scan::ToLoop: SkipToLoop(); break;
    case Scan::ForPop: SkipForBlock(1); break;
    case Scan::ForStay: SkipForBlock(0); break;
  }
  EXPECT_EQ(LastErrorCode, c.error) << c.name;
  if (c.error) return;
  EXPECT_EQ(SourcePosition, At(c.stopAt)) << c.name;
  EXPECT_EQ(ForLevel - 5, c.forDelta) << c.name << ": FOR level";
  EXPECT_EQ(WhileLevel - 5, c.whileDelta) << c.name << ": WHILE level";
  EXPECT_EQ(DoLevel - 5, c.doDelta) << c.name << ": DO level";
  EXPECT_EQ(SelectLevel - 5, c.selectDelta) << c.name << ": SELECT level";
  EXPECT_EQ(WithLevel - 5, c.withDelta) << c.name << ": WITH level";
  EXPECT_EQ(AllowUnknownIdentifiers + NoIdentifierLookup, 0) << c.name;
}

const ScanCase ScanCases[] = {
    {"while scan closes a for it leaves", Scan::While, "x\r\nNext\r\nWend #", " #", -1, 0, 0, 0, 0, 0},
    {"while scan passes a whole for", Scan::While, "For i = 1 To 2\r\nNext\r\nWend #", " #", 0, 0, 0, 0, 0, 0},
    {"while scan closes a select", Scan::While, "Case 1\r\nEnd Select\r\nWend #", " #", 0, 0, 0, -1, 0, 0},
    {"while scan passes nested whiles", Scan::While, "While 1\r\nWend\r\nWend #", " #", 0, 0, 0, 0, 0, 0},
    {"while scan: do while and loop until open nothing", Scan::While, "Do While 1\r\nLoop Until 1\r\nWend #", " #", 0,
     0, 0, 0, 0, 0},
    {"while scan closes a do it leaves", Scan::While, "Loop\r\nWend #", " #", 0, 0, -1, 0, 0, 0},
    {"while scan closes a with", Scan::While, "End With\r\nWend #", " #", 0, 0, 0, 0, -1, 0},
    {"while scan: a for clause opens no while", Scan::While, "For i = 1 To 2 While i\r\nNext\r\nWend #", " #", 0, 0, 0,
     0, 0, 0},
    {"while scan: a counted exit while", Scan::While, "Exit (2) While\r\nWend #", " #", 0, 0, 0, 0, 0, 0},
    {"while scan: array line", Scan::While, "Array x For 1\r\nWend #", " #", 0, 0, 0, 0, 0, 0},
    {"while scan at the end of the text", Scan::While, "x = 1", "", 0, 0, 0, 0, 0, 35},
    {"while scan meets end sub", Scan::While, "End Sub\r\nWend", "", 0, 0, 0, 0, 0, 59},
    {"do scan passes the loop line", Scan::DoBlock, "x\r\nLoop While x\r\n#", "#", 0, 0, -1, 0, 0, 0},
    {"do scan from a do keeps the level", Scan::DoFromDo, "x\r\nLoop\r\n#", "#", 0, 0, 0, 0, 0, 0},
    {"do scan: a loop after a colon is no end", Scan::DoBlock, "x : Loop\r\nLoop\r\n#", "#", 0, 0, -1, 0, 0, 0},
    {"do scan: nested do", Scan::DoBlock, "\r\nDo\r\nLoop\r\nLoop\r\n#", "#", 0, 0, -1, 0, 0, 0},
    {"do scan moves while, for, with and repeat levels", Scan::DoBlock,
     "Wend\r\nNext\r\nEnd With\r\nUntil 1\r\nLoop\r\n#", "#", -1, -1, -2, 0, -1, 0},
    {"do scan at the end of the text", Scan::DoBlock, "x\r\n", "", 0, 0, 0, 0, 0, 66},
    {"do scan meets end function", Scan::DoBlock, "End Function\r\nLoop", "", 0, 0, 0, 0, 0, 59},
    {"to-loop scan stops on a loop after a colon", Scan::ToLoop, "x : Loop #\r\nLoop", " #", 0, 0, 0, 0, 0, 0},
    {"to-loop scan: a do after a colon opens nothing", Scan::ToLoop, "x : Do\r\nLoop #", " #", 0, 0, 0, 0, 0, 0},
    {"to-loop scan at the end of the text", Scan::ToLoop, "x", "", 0, 0, 0, 0, 0, 66},
    {"for scan passes its next and the next's line", Scan::ForPop, "x\r\nNext i : y = 1\r\n#", "#", -1, 0, 0, 0, 0, 0},
    {"for scan without a name behind next", Scan::ForPop, "x\r\nNext\r\n#", "\r\n#", -1, 0, 0, 0, 0, 0},
    {"for scan stays before next", Scan::ForStay, "X\r\n NEXT I", " NEXT I", 0, 0, 0, 0, 0, 0},
    {"for scan: nested for with a clause", Scan::ForPop, "For j = 1 To 2 Until j\r\nNext\r\nNext\r\n#", "\r\n#", -1,
     0, 0, 0, 0, 0},
    {"for scan: a select block passed whole", Scan::ForPop, "Select Case 1\r\nEnd Select\r\nNext\r\n#", "\r\n#", -1,
     0, 0, 0, 0, 0},
    {"for scan closes while and do blocks", Scan::ForPop, "Wend\r\nLoop\r\nNext\r\n#", "\r\n#", -1, -1, -1, 0, 0, 0},
    {"for scan: iterate for and exit (2) for", Scan::ForPop, "Iterate For\r\nExit (2) For\r\nNext\r\n#", "\r\n#", -1,
     0, 0, 0, 0, 0},
    {"for scan at the end of the text", Scan::ForPop, "x\r\n", "", 0, 0, 0, 0, 0, 12},
    {"for scan meets end sub", Scan::ForPop, "End Sub\r\nNext", "", 0, 0, 0, 0, 0, 12},
};
INSTANTIATE_TEST_SUITE_P(Scans, ScanTest, ::testing::ValuesIn(ScanCases));

// A scan that starts in a running body and meets the END FUNCTION or END SUB
// that closes it stops there with its block's error instead of going on into
// the text behind, which the main flow passes like any other text. The last
// END FUNCTION or END SUB line of each program is the body's end; one on a
// one-line IF before it is an early return that a scan passes.
struct BodyEndCase {
  const char *name;
  std::vector<std::string> lines;
  const char *bodyOutput;
  int32_t bodyError;
  const char *mainOutput;
};
void PrintTo(const BodyEndCase &c, std::ostream *os) { *os << c.name; }

class BodyEndTest : public FlowTest, public ::testing::WithParamInterface<BodyEndCase> {
 protected:
  FunctionRecord running{};
  int32_t endLine = 0;   // from 1

  void TearDown() override {
    CallDepth = 1;
    frames[1].functionRecord = nullptr;
    FlowTest::TearDown();
  }
  // Runs the program, as the body of a running function when inBody.
  void RunProgram(bool inBody) {
    const BodyEndCase &c = GetParam();
    std::string text;
    for (size_t n = 0; n < c.lines.size(); ++n) {
      if (n) text += "\r\n";
      if (c.lines[n] == "End Function" || c.lines[n] == "End Sub") {
        running.bodyEnd = static_cast<int32_t>(text.size());
        endLine = static_cast<int32_t>(n) + 1;
      }
      text += c.lines[n];
    }
    CallDepth = inBody ? 2 : 1;
    frames[1].functionRecord = inBody ? &running : nullptr;
    ASSERT_TRUE(Run(text)) << c.name << ": the program did not end";
  }
};

TEST_P(BodyEndTest, StopsAtTheEndOfARunningBody) {
  const BodyEndCase &c = GetParam();
  RunProgram(true);
  EXPECT_EQ(LastErrorCode, c.bodyError) << c.name;
  EXPECT_EQ(FlowOutput, c.bodyOutput) << c.name;
  if (c.bodyError) {
    EXPECT_EQ(TokenArray[TokenStartPosition].LineNumber, endLine) << c.name << ": the error stands on the END line";
  }
}

TEST_P(BodyEndTest, PassesADefinitionInTheMainFlow) {
  const BodyEndCase &c = GetParam();
  RunProgram(false);
  EXPECT_EQ(LastErrorCode, 0) << c.name;
  EXPECT_EQ(FlowOutput, c.mainOutput) << c.name;
}

const BodyEndCase BodyEndCases[] = {
    {"a stray else", {"Else", "Out 1", "End Function", "End If", "Out 2"}, "", 32, "2 "},
    {"a stray hash else", {"#Else", "End Sub", "#EndIf", "Out 2"}, "", 32, "2 "},
    {"a stray elseif", {"ElseIf 1 Then", "End Function", "End If", "Out 2"}, "", 32, "2 "},
    {"an untaken if branch", {"If 0 Then", "End Sub", "Else", "Out 2", "End If"}, "", 32, "2 "},
    {"a false while", {"While 0", "End Function", "Wend", "Out 2"}, "", 35, "2 "},
    {"the case after a taken one", {"Select Case 1", "Case 1", "Out 1", "Case 2", "End Function", "End Select", "Out 2"},
     "1 ", 249, "1 2 "},
    {"a case that does not match", {"Select Case 1", "Case 2", "End Sub", "Case 1", "Out 1", "End Select"}, "", 249,
     "1 "},
    {"a false while passes an early return", {"While 0", "If 1 Then End Function", "Wend", "Out 2", "End Function"},
     "2 ", 0, "2 "},
    {"a case scan passes an early return",
     {"Select Case 1", "Case 2", "If 1 Then End Sub", "Case 1", "Out 1", "End Select", "End Sub"}, "1 ", 0, "1 "},
};
INSTANTIATE_TEST_SUITE_P(Scans, BodyEndTest, ::testing::ValuesIn(BodyEndCases));

TEST_F(FlowTest, ArgumentSkipStopsAtTheEndOfItsArgument) {
  struct Row {
    const char *name, *text, *stop;
  } rows[] = {
      {"nested parentheses", "Max(1, 2), 3)", ", 3)"},
      {"closing parenthesis", "1 + 2) + 4", ") + 4"},
      {"a literal with a comma", "\"a,b\", 3", ", 3"},
      {"the end of the statement", "1 + 2 : x = 1", " : x"},
      {"the end of the line", "1 + 2\r\nx = 1, 2", "\r\nx"},
  };
  for (const Row &row : rows) {
    Load(row.text);
    AllowUnknownIdentifiers = 0;
    SkipToArgumentEnd(0);
    EXPECT_EQ(SourcePosition, At(row.stop)) << row.name;
    EXPECT_EQ(TokenMemoOf(Slot(0)).SkipTarget, At(row.stop)) << row.name;
    EXPECT_EQ(AllowUnknownIdentifiers, 0) << row.name;
  }
}

TEST_F(FlowTest, ArgumentSkipGivesTheUnknownNameSwitchBack) {
  for (uint8_t allow : {0, 1}) {
    Load("nosuch(1, 2), 3");
    AllowUnknownIdentifiers = allow;
    SkipToArgumentEnd(0);
    EXPECT_EQ(SourcePosition, At(", 3")) << "switch " << int(allow);
    EXPECT_EQ(AllowUnknownIdentifiers, allow) << "switch " << int(allow);
  }
}

TEST_F(FlowTest, ArgumentSkipTakesItsMemoWithoutReading) {
  Load("nosuch(1, 2), 3");
  SkipToArgumentEnd(0);
  int32_t stop = SourcePosition;
  SourcePosition = 0;
  TokenCode = 4242;
  TokenStartPosition = 77;
  SkipToArgumentEnd(0);
  EXPECT_EQ(SourcePosition, stop);
  EXPECT_EQ(TokenCode, 4242);
  EXPECT_EQ(TokenStartPosition, 77);
}

TEST_F(FlowTest, EmptyLinesAndStatementEnds) {
  Load("\r\n\r\n\r\nX");
  SkipEmptyLines();
  EXPECT_EQ(TokenStartPosition, At("X"));
  Load("Nop : Y");
  TokenGetNext();
  SkipToEndOfStatement();
  EXPECT_EQ(TokenCode, OpColon);
  EXPECT_EQ(SourcePosition, At(" Y"));
  SkipToEndOfStatement();   // already at the end of a statement: nothing read
  EXPECT_EQ(SourcePosition, At(" Y"));
}

TEST_F(FlowTest, KeywordsOfUnreadTextAreCachedForTheScans) {
  Declare("n");
  Load("While 0\r\nn = 1\r\nWend\r\nOut n");
  AllowUnknownIdentifiers = 0;
  CacheKeywordsFrom(0);
  EXPECT_EQ(SourcePosition, 0);
  EXPECT_EQ(AllowUnknownIdentifiers + KeywordsOnlyLookup + NoIdentifierLookup, 0);
  EXPECT_EQ(Slot(At("WEND")).Code, 762);
  ASSERT_TRUE(Execute());
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_EQ(FlowOutput, "0 ");
}

}  // namespace
