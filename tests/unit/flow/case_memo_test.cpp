// The memo of CASE items that are number literals, run in real programs:
// each program runs once with the memo and once with every item list read in
// full, and both runs must print the same, stop with the same error report
// and leave the same globals behind every CASE statement (the cursor, the
// current token, the last keyword and variable read, the lookup switches and
// whether the block matched).
#include "tests/unit/engine/engine_fixture.h"

#include "data/data.h"
#include "flow/flow_internal.h"
#include "flow/skip_memo.h"

#include <string>
#include <vector>

namespace {

// One parameterised test takes a program from a table and drives it through RunOnce twice, first
// with CaseItemsMemoEnabled off and then with it on, rebuilding the engine before each run. Inside
// a run, CASE is bound to CaseProbe, which calls the real Case and appends one line of globals to
// CaseLog. RunOnce copies the output, log, error code and memo flag into a RunEnd, and the test
// compares the two. Every program loops over its SELECT CASE, so the same item lists are met again
// on later passes.
std::string CaseLog;

// Case, and behind it what the statement after it starts from.
void CaseProbe() {
  // Case must run first, as the line below records what it leaves in the globals before the run
  // reads another token.
  Case();
  // Pointers are logged as a slot index, a keyword Id or a variable name, since the engine is
  // rebuilt between runs and raw addresses could differ although the state is the same. A null
  // pointer gives -1 or "-". Matched is read only when SelectLevel is above 0 and inside
  // SelectRecords, otherwise -1 stands for it, so a level outside the table is logged and not used
  // as an index.
  CaseLog += std::to_string(SourcePosition) + " " + std::to_string(TokenStartPosition) + " " +
             std::to_string(TokenCode) + " " + std::to_string(TokenClass) + " " +
             std::to_string(TokenPointer ? TokenPointer - TokenArray : -1) + " " +
             std::to_string(TokenKeyword ? TokenKeyword->Id : -1) + " " + (TokenVariable ? TokenVariable->name : "-") +
             " " + std::to_string(AllowUnknownIdentifiers) + std::to_string(NoIdentifierLookup) + " " +
             std::to_string(SelectLevel) + " " +
             std::to_string(SelectLevel > 0 && SelectLevel < static_cast<int32_t>(SelectRecords.size())
                                ? SelectRecords[SelectLevel].Matched
                                : -1) +
             " " + std::to_string(AbortFlag) + "\n";
}

// One row of the table. The flag speaks for the whole program: it is true when at least one token
// ends up with a memo, even if other item lists of the same program get none.
struct CaseProgram {
  const char *name;
  std::vector<std::string> lines;
  bool filed;   // whether a memo is filed
};
// googletest finds this overload by argument-dependent lookup and shows the program's name as the
// parameter of a failing test, in place of a dump of the struct's bytes.
void PrintTo(const CaseProgram &c, std::ostream *os) { *os << c.name; }

// Holds copies, not references, because the next RunOnce clears CaseLog and tears down the token
// cache that filed is worked out from.
struct RunEnd {
  std::string output, log;
  int32_t error;
  bool filed;
};

class CaseMemoTest : public EngineTest, public ::testing::WithParamInterface<CaseProgram> {
 protected:
  void TearDown() override {
    // The switch is a global that outlives the fixture, so it is put back on for the tests that
    // follow, whichever run came last.
    CaseItemsMemoEnabled = 1;
    EngineTest::TearDown();
  }

  RunEnd RunOnce(const CaseProgram &c, bool memos) {
    // googletest has already called SetUp when the first run starts, so each run tears down before
    // it sets up. The calls stay paired: the last run's engine is released by the fixture's own
    // TearDown.
    EngineTest::TearDown();
    EngineTest::SetUp();
    // Bound after SetUp, so that the CASE statements of the script reach the probe in the freshly
    // built engine.
    KeywordRegister("Case", KeywordIdCase, 0, AsKeywordHandler(CaseProbe), 0, 1, "", "");
    CaseItemsMemoEnabled = memos ? 1 : 0;
    // Starts from 0 so that a number left by an earlier run is not taken for this one's error.
    LastErrorCode = 0;
    CaseLog.clear();
    std::string text;
    for (const std::string &line : c.lines) text += line + "\r\n";
    // googletest allows one stdout capture at a time, so each capture has to be closed by
    // GetCapturedStdout before the next run opens another.
    testing::internal::CaptureStdout();
    RunScriptText(text);
    RunEnd end;
    end.output = testing::internal::GetCapturedStdout();
    end.log = CaseLog;
    end.error = LastErrorCode;
    end.filed = false;
    // Looks through the whole token cache after the run and before the next teardown. One slot
    // with CaseItemsMemo above 0 is enough for true, and a null TokenArray leaves the answer
    // false.
    for (int32_t i = 0; TokenArray && i < TokenCacheSlots; ++i) end.filed = end.filed || TokenMemoOf(TokenArray[i]).CaseItemsMemo > 0;
    return end;
  }
};

TEST_P(CaseMemoTest, MemoisedItemsEndAsItemsReadInFull) {
  const CaseProgram &c = GetParam();
  const RunEnd full = RunOnce(c, false);
  const RunEnd memo = RunOnce(c, true);
  // Shows that the switch really turns the memo off; otherwise the reference run could take the
  // same path as the run it is compared with.
  EXPECT_FALSE(full.filed) << c.name << ": no memo is filed with the memo off";
  // Equal results alone would also come from a memo that is never filed, so the table says for
  // each program whether one has to be there.
  EXPECT_EQ(memo.filed, c.filed) << c.name << ": a memo filed";
  EXPECT_EQ(memo.output, full.output) << c.name;
  EXPECT_EQ(memo.log, full.log) << c.name;
  EXPECT_EQ(memo.error, full.error) << c.name;
  // Two empty logs would compare as equal, so this catches a program that never reached the probe.
  EXPECT_FALSE(full.log.empty()) << c.name << ": no CASE ran";
}

// A row with false needs every item list in it to stay without a memo; a single list that gets one
// turns the result to true. That is why the row with 17 numbers has no other CASE, while the last
// row, with 17 texts in one list, is true through its shorter lists. As a worked row, Mod(k, 4)
// for k = 1 To 6 gives 1, 2, 3, 0, 1, 2, so t = 1 + 2 - 1 + 4 + 5 + 6 = 17.
const CaseProgram CaseProgramList[] = {
    {"single items, lists, ranges and relational items, every one matching on some pass",
     {"Dim k As Long, s As String", "For k = -3 To 9", "  Select Case k", "    Case 0", "      s = s & \"a\"",
      "    Case 1, 2", "      s = s & \"b\"", "    Case 3 To 4", "      s = s & \"c\"", "    Case < -1",
      "      s = s & \"d\"", "    Case >= 8, 6 To 6, 5", "      s = s & \"e\"", "    Case Else",
      "      s = s & \"f\"", "  End Select", "Next", "MsgBox 0, s"},
     true},
    {"items ended by a colon, a match in the middle of a list first",
     {"Dim k As Long, t As Long", "For k = 1 To 6", "  Select Case Mod(k, 4)", "    Case 2, 1, 0 : t = t + k",
      "    Case 3 : t = t - 1", "  End Select", "Next", "MsgBox 0, \"\" & t"},
     true},
    {"fractions and a value no item orders (NaN)",
     {"Dim k As Long, s As String", "For k = 0 To 6", "  Select Case k / 2", "    Case 0.5, 2 To 2.5",
      "      s = s & \"x\"", "    Case <> 1.5", "      s = s & \"y\"", "  End Select", "Next",
      "For k = 1 To 3", "  Select Case Sqr(-1)", "    Case 1", "      s = s & \"n\"", "    Case <> 1",
      "      s = s & \"m\"", "  End Select", "Next", "MsgBox 0, s"},
     true},
    {"nested blocks, the inner memoised while the outer matched",
     {"Dim i As Long, j As Long, s As Long", "For i = 1 To 3", "  Select Case i", "    Case 1 To 2",
      "      For j = 1 To 3", "        Select Case j", "          Case 2", "            s = s + 10",
      "          Case 1, 3", "            s = s + 1", "        End Select", "      Next", "    Case 3",
      "      s = s * 2", "  End Select", "Next", "MsgBox 0, \"\" & s"},
     true},
    {"items that are no literals: a variable, an expression, a sign, a keyword call",
     {"Dim k As Long, m As Long, s As String", "m = 2", "For k = -1 To 4", "  Select Case k", "    Case m",
      "      s = s & \"v\"", "    Case 1 + 2", "      s = s & \"e\"", "    Case -1", "      s = s & \"n\"",
      "    Case Abs(4)", "      s = s & \"k\"", "    Case 0, m * 0 + 1", "      s = s & \"z\"", "  End Select",
      "Next", "MsgBox 0, s"},
     false},
    {"a text value compared with number literals",
     {"Dim k As Long, w As String, s As String", "For k = 1 To 3", "  w = \"\" & k", "  Select Case w",
      "    Case 1", "      s = s & \"a\"", "    Case 2 To 3", "      s = s & \"b\"", "  End Select", "Next",
      "MsgBox 0, s"},
     false},
    {"more items than the memo holds",
     {"Dim k As Long, s As Long", "For k = 1 To 20", "  Select Case k",
      "    Case 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17", "      s = s + 1", "  End Select",
      "Next", "MsgBox 0, \"\" & s"},
     false},
    {"an error behind literal items on a later pass: the report names its token",
     {"Dim k As Long, s As Long", "For k = 1 To 4", "  Select Case k", "    Case 1, 2", "      s = s + 1",
      "    Case 3, 1 / (k - 4)", "      s = s + 2", "  End Select", "  Select Case k", "    Case 1, 2",
      "      s = s + 1", "  End Select", "Next", "MsgBox 0, \"\" & s"},
     true},
    {"text items: single texts, lists, ranges and relational items, the empty text and NUL bytes",
     {"Dim k As Long, w As String, s As String", "Dim names(9) As String", "names(1) = \"alpha\"",
      "names(2) = \"\"", "names(3) = \"beta\"", "names(4) = \"a\" & Chr$(0) & \"b\"", "names(5) = \"eta\"",
      "names(6) = \"gamma\"", "names(7) = \"zeta\"", "names(8) = \"a\" & Chr$(0)", "names(9) = \"delta\"",
      "For k = 1 To 27", "  w = names(Mod(k * 4, 9) + 1)", "  Select Case w", "    Case \"alpha\", \"\"",
      "      s = s & \"a\"", "    Case \"eta\" To \"gamma\"", "      s = s & \"b\"", "    Case < \"a\"",
      "      s = s & \"c\"", "    Case \"b\" To \"c\", >= \"z\", \"delta\"", "      s = s & \"d\"",
      "    Case <> \"a\"", "      s = s & \"e\"", "    Case Else", "      s = s & \"f\"", "  End Select",
      "Next", "MsgBox 0, s"},
     true},
    {"text items ended by a colon, long texts, a fixed-length value and a Variant value",
     {"Dim k As Long, w As String, f As String * 6, v As Variant, t As Long", "For k = 1 To 8",
      "  w = Repeat$(300 + Mod(k, 3), \"ab\")", "  f = Mid$(\"abcdef\", k)", "  v = f",
      "  Select Case w", "    Case Repeat$(300, \"ab\") : t = t + 1", "    Case \"ab\" To \"ac\" : t = t + 10",
      "  End Select", "  Select Case f", "    Case \"cdef  \", \"ef    \" : t = t + 100",
      "    Case \"      \" : t = t + 1000", "  End Select", "  Select Case v", "    Case \"def   \", \"f     \"",
      "      t = t + 10000", "  End Select", "Next", "MsgBox 0, \"\" & t"},
     true},
    {"text items that are no literals: a variable, a join, a keyword call, a number",
     {"Dim k As Long, w As String, m As String, s As String", "m = \"b\"", "For k = 1 To 5",
      "  w = Chr$(96 + k)", "  Select Case w", "    Case m", "      s = s & \"v\"", "    Case \"c\" & \"\"",
      "      s = s & \"j\"", "    Case Chr$(100)", "      s = s & \"k\"", "    Case \"x\", 5, \"e\"",
      "      s = s & \"n\"", "  End Select", "Next", "MsgBox 0, s"},
     false},
    {"a Variant value that is a number on some passes and a text on others",
     {"Dim k As Long, v As Variant, s As String", "For k = 1 To 8",
      "  If k > 3 And k < 7 Then", "    v = k", "  Else", "    v = \"\" & k", "  End If", "  Select Case v", "    Case \"1\", \"4\"",
      "      s = s & \"a\"", "    Case \"3\" To \"5\"", "      s = s & \"b\"", "  End Select", "Next",
      "MsgBox 0, s"},
     true},
    {"nested text blocks, the inner memoised while the outer matched, and more items than the memo holds",
     {"Dim i As Long, j As Long, a As String, b As String, s As Long", "For i = 1 To 3", "  a = Chr$(96 + i)",
      "  Select Case a", "    Case \"a\" To \"b\"", "      For j = 1 To 3", "        b = Chr$(96 + j)",
      "        Select Case b", "          Case \"b\"", "            s = s + 10", "          Case \"a\", \"c\"",
      "            s = s + 1", "        End Select", "      Next", "    Case \"c\"", "      s = s * 2",
      "  End Select", "  Select Case a",
      "    Case \"q\", \"r\", \"s\", \"t\", \"u\", \"v\", \"w\", \"x\", \"y\", \"z\", \"p\", \"o\", \"n\", \"m\", \"l\", \"k\", \"c\"",
      "      s = s + 100", "  End Select", "Next", "MsgBox 0, \"\" & s"},
     true},
};

// Without a name generator googletest numbers the tests by their place in the table, so a row put
// in the middle shifts the numbers of those behind it.
INSTANTIATE_TEST_SUITE_P(Programs, CaseMemoTest, ::testing::ValuesIn(CaseProgramList));

}  // namespace
