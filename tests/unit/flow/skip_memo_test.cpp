// The memoised IF and SELECT scans: a scan replayed from the memo of its first
// run leaves the cursor, every token global and the block levels exactly as
// that full scan left them, and a scan over anything whose reading may change
// later is never memoised.
#include "tests/unit/flow/flow_fixture.h"

#include "flow/skip_memo.h"

#include <string.h>

namespace {

enum class Skip { IfBranch, Else, CaseNext, CaseEnd, LineRest, Block };

struct SkipCase {
  const char *name;
  Skip skip;
  std::string text;
  const char *from;    // IfBranch, CaseNext, CaseEnd: the scan begins right behind this piece;
                       // Else: the ELSE or ELSEIF keyword that begins this piece is read first;
                       // LineRest: the false single-line IF this piece begins runs, its
                       // rest skipped from right behind this piece (its THEN);
                       // Block: the false block IF this piece begins runs, its branch
                       // skipped from the line behind this piece (its THEN)
  bool memoised;       // whether the first scan leaves a memo for the second
};
void PrintTo(const SkipCase &c, std::ostream *os) { *os << c.name; }

// Everything a scan may leave behind.
struct ScanEnd {
  int32_t source, start, code, tokenClass, ifLevel, selectLevel, result;
  TokenRecord *pointer;
  KeywordRecord *keyword;
  VariableRecord *variable;
  UdtRecord *udt;
  std::string text;
  uint8_t allow, noLookup;
  int32_t error;
};

ScanEnd Ended(int32_t result) {
  return {SourcePosition, TokenStartPosition, TokenCode, TokenClass, IfLevel, SelectLevel, result, TokenPointer,
          TokenKeyword, TokenVariable, TokenUdt, std::string(DynStrView(CurrentTokenText)), AllowUnknownIdentifiers,
          NoIdentifierLookup, LastErrorCode};
}

void ExpectSame(const ScanEnd &a, const ScanEnd &b, const char *name) {
  EXPECT_EQ(a.source, b.source) << name << ": SourcePosition";
  EXPECT_EQ(a.start, b.start) << name << ": TokenStartPosition";
  EXPECT_EQ(a.code, b.code) << name << ": TokenCode";
  EXPECT_EQ(a.tokenClass, b.tokenClass) << name << ": TokenClass";
  EXPECT_EQ(a.pointer, b.pointer) << name << ": TokenPointer";
  EXPECT_EQ(a.keyword, b.keyword) << name << ": TokenKeyword";
  EXPECT_EQ(a.variable, b.variable) << name << ": TokenVariable";
  EXPECT_EQ(a.udt, b.udt) << name << ": TokenUdt";
  EXPECT_EQ(a.text, b.text) << name << ": CurrentTokenText";
  EXPECT_EQ(a.ifLevel, b.ifLevel) << name << ": IfLevel";
  EXPECT_EQ(a.selectLevel, b.selectLevel) << name << ": SelectLevel";
  EXPECT_EQ(a.result, b.result) << name << ": result";
  EXPECT_EQ(a.allow + a.noLookup + b.allow + b.noLookup, 0) << name << ": switches";
  EXPECT_EQ(a.error, b.error) << name << ": error";
}

// The lines of a text, joined with CR LF.
std::string Lines(std::initializer_list<std::string_view> lines) {
  std::string text;
  for (std::string_view line : lines) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
}

class SkipMemoTest : public FlowTest, public ::testing::WithParamInterface<SkipCase> {
 protected:
  VariableRecord *sentinel = nullptr;
  int32_t fromAt = 0, elseAt = 0;   // found before the reads upper-case the names

  // The text read as a run leaves it: keywords cached first, then every token
  // read once with lookups on, so that declared names are variables and the
  // others stay names no lookup found.
  void Prepare(const SkipCase &c) {
    KeywordRegister("Dim", 403, 0, AsKeywordHandler(Dim), 0, 1, "", "");
    Declare("a b s t z");
    TokenVariable = nullptr;
    VariableResolve("Z", HashText31("Z"));
    sentinel = TokenVariable;
    Load(c.text);
    fromAt = At(c.from);
    elseAt = At("Else");
    AllowUnknownIdentifiers = 0;
    CacheKeywordsFrom(0);
    Restart();
    AllowUnknownIdentifiers = 1;
    while (TokenCode != TokenCodeEndOfFile && !AbortFlag) TokenGetNext();
    AllowUnknownIdentifiers = 0;
    ASSERT_EQ(LastErrorCode, 0) << c.name;
  }

  // One scan from the case's place, with the token globals set to values
  // that no read of the text gives.
  ScanEnd ScanOnce(const SkipCase &c) {
    Restart();
    IfLevel = SelectLevel = 5;
    TokenVariable = sentinel;
    TokenUdt = nullptr;
    DynStrAssign(&CurrentTokenText, "BEFORE");
    const int32_t at = fromAt;
    int32_t result = 0;
    if (c.skip == Skip::LineRest || c.skip == Skip::Block) {
      SourcePosition = at;
      TokenGetNext();
      If();
      return Ended(0);
    }
    if (c.skip == Skip::Else) {
      SourcePosition = at;
      TokenGetNext();
      Else();
      return Ended(0);
    }
    SourcePosition = at + static_cast<int32_t>(strlen(c.from));
    TokenCode = TokenCodeEndOfLine;
    TokenClass = TokenClassDelimiter;
    switch (c.skip) {
      case Skip::IfBranch: result = SkipIfBranch(); break;
      case Skip::CaseNext: SkipToNextCase(); break;
      case Skip::CaseEnd: SkipToEndSelect(); break;
      case Skip::Else:
      case Skip::LineRest:
      case Skip::Block: break;
    }
    return Ended(result);
  }

  // The slot at which the case's scan begins.
  int32_t ScanStart(const SkipCase &c) {
    const int32_t at = fromAt;
    if (c.skip == Skip::LineRest) return at + static_cast<int32_t>(strlen(c.from));
    if (c.skip == Skip::Block)   // behind the line end
      return static_cast<int32_t>(std::string_view(SourceText, DynStrLen(SourceText)).find("\r\n", static_cast<size_t>(at))) + 2;
    if (c.skip != Skip::Else) return at + static_cast<int32_t>(strlen(c.from));
    return TokenArray[at].NextPosition;
  }
};

TEST_P(SkipMemoTest, ASecondScanEndsAsTheFirst) {
  const SkipCase &c = GetParam();
  Prepare(c);
  if (c.skip == Skip::LineRest || c.skip == Skip::Block) {
    // The condition's own memo settles on its first evaluation, which reads
    // one token more: the IF runs once and its skip's memo is dropped, so
    // that the passes compared differ in the skip alone.
    (void)ScanOnce(c);
    TokenMemoFor(Slot(ScanStart(c))).SkipMemoKind = 0;
  }
  const ScanEnd first = ScanOnce(c);
  EXPECT_EQ(first.error, 0) << c.name;
  EXPECT_EQ(TokenMemoOf(Slot(ScanStart(c))).SkipMemoKind != 0, c.memoised) << c.name << ": memo";
  // The second scan replays the memo when there is one; a third checks that
  // the replay left the memo as it was.
  ExpectSame(first, ScanOnce(c), c.name);
  ExpectSame(first, ScanOnce(c), c.name);
}

const std::string IfElse = Lines({"If a Then", "  s = s + t", "Else", "  s = 2", "End If", "#"});

const SkipCase SkipCases[] = {
    {"if branch to else, the last variable passed kept", Skip::IfBranch, IfElse, "Then\r\n", true},
    {"if branch to elseif", Skip::IfBranch, Lines({"If a Then", "s = 1", "ElseIf b Then", "s = 2", "End If"}),
     "Then\r\n", true},
    {"if branch to end if in two words", Skip::IfBranch, Lines({"If a Then", "s = t * 2", "End If", "s = 3"}),
     "Then\r\n", true},
    {"if branch to endif", Skip::IfBranch, Lines({"If a Then", "s = 1", "EndIf", "t = 3"}), "Then\r\n", true},
    {"if branch with no variable", Skip::IfBranch, Lines({"If a Then", "Out 1 + 2", "End If"}), "Then\r\n",
     true},
    {"if branch passes a nested block and its else", Skip::IfBranch,
     Lines({"If a Then", "If b Then", "s = 1", "Else", "t = 1", "End If", "Else", "s = 5", "End If"}),
     "Then\r\n", true},
    {"if branch passes a nested single-line if with else", Skip::IfBranch,
     Lines({"If a Then", "If b Then s = 1 Else t = 1", "ElseIf b Then", "End If"}), "Then\r\n", true},
    {"if branch: a case else in a select does not stop it", Skip::IfBranch,
     Lines({"If a Then", "Select Case s", "Case Else", "t = 1", "End Select", "Else", "End If"}),
     "Then\r\n", true},
    {"if branch over a name no lookup found: full each time", Skip::IfBranch,
     Lines({"If a Then", "s = 1", "unknownName = 1", "t = 2", "Else", "End If"}), "Then\r\n", false},
    {"if branch over a path with a point: full each time", Skip::IfBranch,
     Lines({"If a Then", "s.x = 1", "Else", "End If"}), "Then\r\n", false},
    {"if branch over a declaration: full each time", Skip::IfBranch,
     Lines({"If a Then", "Dim s", "Else", "End If"}), "Then\r\n", false},
    {"else to end if", Skip::Else, Lines({"If a Then", "s = 1", "Else", "s = t", "End If", "t = 1"}),
     "Else\r\n", true},
    {"elseif to endif past more branches", Skip::Else,
     Lines({"If a Then", "ElseIf b Then", "s = 1", "ElseIf t Then", "s = 2", "Else", "s = 3", "EndIf"}),
     "ElseIf b", true},
    {"else past a nested block", Skip::Else,
     Lines({"If a Then", "Else", "If b Then", "s = 1", "End If", "t = s", "End If", "s = 0"}), "Else\r\n",
     true},
    {"else over a name no lookup found: full each time", Skip::Else,
     Lines({"If a Then", "Else", "other = 1", "End If"}), "Else\r\n", false},
    {"case to the next case", Skip::CaseNext,
     Lines({"Select Case s", "Case 1", "t = t + 1", "Case 2", "End Select"}), "Case 1", true},
    {"case to end select", Skip::CaseNext, Lines({"Select Case s", "Case 1", "t = 1", "End Select", "t = 2"}),
     "Case 1", true},
    {"case past a nested select", Skip::CaseNext,
     Lines({"Select Case s", "Case 1", "Select Case t", "Case 2", "s = 1", "End Select", "Case 3",
                      "End Select"}),
     "Case 1", true},
    {"a matched case to end select", Skip::CaseEnd,
     Lines({"Select Case s", "Case 1", "t = 1", "Case 2, 3", "t = s", "Case Else", "t = 0", "End Select"}),
     "Case 2, 3", true},
    {"a matched case over a name no lookup found: full each time", Skip::CaseEnd,
     Lines({"Select Case s", "Case 1", "Case 2", "nobody = 1", "End Select"}), "Case 2", false},
    // A false single-line IF: its rest is skipped, each token globals from
    // the last read of its kind (a variable, a keyword, the line end).
    {"line rest: variables, then keywords last", Skip::LineRest, Lines({"If 0 Then s = t + 1 : Exit Do", "t = 1"}),
     "If 0 Then", true},
    {"line rest: a keyword, then a variable last", Skip::LineRest,
     Lines({"If 0 Then Out 1 Else s = t * 2", "s = 1"}), "If 0 Then", true},
    {"line rest: no variable, no keyword", Skip::LineRest, Lines({"If 0 Then 1 + 2", "s = 1"}), "If 0 Then", true},
    {"line rest: a name no lookup found: full each time", Skip::LineRest,
     Lines({"If 0 Then s = 1 : nobody = 2 : t = 3", "s = 1"}), "If 0 Then", false},
    {"line rest: a path with a point: full each time", Skip::LineRest, Lines({"If 0 Then s.x = 1", "s = 1"}),
     "If 0 Then", false},
    {"line rest: a declaration: full each time", Skip::LineRest, Lines({"If 0 Then Dim s", "s = 1"}), "If 0 Then",
     false},
    {"line rest: on the last line of the text", Skip::LineRest, "If 0 Then s = t", "If 0 Then", true},
    // A false block IF run whole: its line end is read only when the skip
    // behind it runs in full, and an ELSEIF's condition is run next.
    {"block if: to else", Skip::Block, Lines({"If 0 Then", "s = t", "Else", "s = 2", "End If"}), "If 0 Then", true},
    {"block if: to end if", Skip::Block, Lines({"If 0 Then", "Out 1", "End If", "t = 1"}), "If 0 Then", true},
    {"block if: to an elseif that holds", Skip::Block,
     Lines({"If 0 Then", "s = 1", "ElseIf 1 Then", "s = t", "End If"}), "If 0 Then", true},
    {"block if: to an elseif that fails, then its skip", Skip::Block,
     Lines({"If 0 Then", "s = 1", "ElseIf 0 Then", "s = t", "Else", "t = 2", "End If"}), "If 0 Then", true},
    {"block if: blanks before its line end", Skip::Block, Lines({"If 0 Then   ", "s = t", "End If"}), "If 0 Then",
     true},
    {"block if over a name no lookup found: full each time", Skip::Block,
     Lines({"If 0 Then", "nobody = t", "Else", "End If"}), "If 0 Then", false},
};
INSTANTIATE_TEST_SUITE_P(Scans, SkipMemoTest, ::testing::ValuesIn(SkipCases));

// A memo whose stop token is gone (its slot emptied, then read afresh by a
// scan that looks nothing up, so no longer as ELSE) is not replayed: the scan
// runs in full, as one that finds no memo at all.
TEST_F(SkipMemoTest, AMemoWhoseStopIsGoneScansInFull) {
  const SkipCase c{"stop slot emptied", Skip::IfBranch, IfElse, "Then\r\n", true};
  Prepare(c);
  (void)ScanOnce(c);
  ASSERT_EQ(TokenMemoOf(Slot(ScanStart(c))).SkipMemoKind, SkipMemoIfBranch);
  TokenSlotsClear(elseAt, 1);
  const ScanEnd again = ScanOnce(c);
  EXPECT_EQ(again.code, KeywordIdIf) << "the scan passed the name that was ELSE";
  EXPECT_EQ(again.ifLevel, 4);
  TokenMemoFor(Slot(ScanStart(c))).SkipMemoKind = 0;
  ExpectSame(again, ScanOnce(c), c.name);
}

// The side table of the locals' lists: an equal list of the same memo is
// kept, any other is added, a list is only taken for the memo that made it,
// and a full table keeps no more (the scan then is not memoised).
TEST(SkipMemoLocalReads, ListsAreKeptByTheirMemo) {
  std::vector<int32_t>().swap(SkipMemoLocalReads);
  const int32_t reads[] = {40, 52, 61}, other[] = {40, 53};
  const int32_t first = SkipMemoLocalsFile(30, 0, reads, 3);
  EXPECT_GT(first, 0);
  EXPECT_EQ(SkipMemoLocalsFile(30, first, reads, 3), first) << "the same list again";
  const int32_t second = SkipMemoLocalsFile(30, first, other, 2);
  EXPECT_NE(second, first);
  EXPECT_NE(SkipMemoLocalsFile(31, first, reads, 3), first) << "another memo's slot";
  EXPECT_FALSE(SkipMemoLocalsServe(31, first)) << "a list named by another slot";
  EXPECT_FALSE(SkipMemoLocalsServe(30, 0));
  EXPECT_FALSE(SkipMemoLocalsServe(30, static_cast<int32_t>(SkipMemoLocalReads.size())));
  SkipMemoLocalReads.resize(size_t{1} << 20);
  EXPECT_EQ(SkipMemoLocalsFile(30, 0, reads, 3), 0) << "a full table";
  std::vector<int32_t>().swap(SkipMemoLocalReads);
}

}  // namespace
