// The fast paths' switches: each one off, its path is not taken and the run
// ends with the same values as with every path on; QV_FAST_PATHS=off turns
// them all off at the start.
#include "engine_fixture.h"

#include "data/data.h"
#include "engine/fast_paths.h"
#include "engine/keyword_ids.h"
#include "eval/eval_internal.h"
#include "flow/skip_memo.h"
#include "procs/procs.h"

#include <stdlib.h>

#include <functional>
#include <string>

// The member path memos confirmed by a later walk (data/udt_access.cpp).
int32_t MemberPathMemosVerified();

namespace {

class FastPathsTest : public EngineTest {
 protected:
  void TearDown() override {
    EngineTest::TearDown();
    FastPathsSetAll(1);
    CallerLevelEnabled = 1;
  }
  // The global R after a run of text, or -1 when there is none.
  ExtendedValue RunForR(const std::string &text) {
    EngineTest::TearDown();
    EngineTest::SetUp();
    RunScriptText(text);
    VariableRecord *r = VariableFind("R");
    return r && r->dataObject ? ElementGetNumber(r->dataObject, 1) : -1;
  }
};

template <typename Field>
bool AnySlot(Field field) {
  for (int32_t i = 0; TokenArray && i < TokenCacheSlots; ++i)
    if (field(TokenArray[i])) return true;
  return false;
}

FunctionRecord *FunctionNamed(const char *name) {
  return static_cast<FunctionRecord *>(HashFind(FunctionDictionary, name, 0));
}

struct Row {
  const char *name;
  uint8_t *enabled;
  std::string text;
  std::function<bool()> taken;   // whether the run took the fast path
};

TEST_F(FastPathsTest, EachSwitchOffRunsThePlainPathWithTheSameValues) {
  const std::string loop = "Dim R As Long, i As Long\r\nFor i = 1 To 4\r\n";
  const Row rows[] = {
      {"statement memo", &StatementMemoEnabled, loop + "R = R + i\r\nNext\r\n",
       [] { return AnySlot([](const TokenRecord &s) { return s.StatementMemo != 0; }); }},
      {"single-atom memo", &AtomMemoEnabled, loop + "R = R + Abs(i)\r\nNext\r\n",
       [] { return AnySlot([](const TokenRecord &s) { return s.ExprSingleAtom != 0; }); }},
      {"type memo", &TypeMemoEnabled,
       loop + "Select Case i\r\nCase 2\r\nR = R + 10\r\nCase Else\r\nR = R + 1\r\nEnd Select\r\nNext\r\n",
       [] { return AnySlot([](const TokenRecord &s) { return TokenMemoOf(s).ExprTypeCache != 0; }); }},
      {"CASE items memo", &CaseItemsMemoEnabled,
       loop + "Select Case i\r\nCase 2, 3\r\nR = R + 10\r\nCase Else\r\nR = R + 1\r\nEnd Select\r\nNext\r\n",
       [] { return AnySlot([](const TokenRecord &s) { return TokenMemoOf(s).CaseItemsMemo > 0; }); }},
      {"skip memo", &SkipMemoEnabled, loop + "If i > 2 Then\r\nR = R + 10\r\nElse\r\nR = R + 1\r\nEnd If\r\nNext\r\n",
       [] { return AnySlot([](const TokenRecord &s) { return TokenMemoOf(s).SkipMemoKind != 0; }); }},
      {"scan targets", &ScanTargetMemoEnabled,
       loop + "While i > 9\r\nR = R + 100\r\nWend\r\nR = R + IIf(i > 2, 10, 1)\r\nNext\r\n",
       [] { return AnySlot([](const TokenRecord &s) { return TokenMemoOf(s).WhileExitTarget != 0; }); }},
      {"frame slots", &FrameSlotsEnabled,
       "Function F(ByVal n As Long) As Long\r\nLocal k As Long\r\nk = n * 2\r\nFunction = k\r\nEnd Function\r\n" +
           loop + "R = R + F(i)\r\nNext\r\n",
       [] { return AnySlot([](const TokenRecord &s) { return s.Kind != TokenClassNumberLiteral && s.SlotFunction != nullptr; }); }},
      {"kept levels", &KeptLevelsEnabled,
       "Function F(ByVal n As Long) As Long\r\nLocal k As Long\r\nk = n * 2\r\nFunction = k\r\nEnd Function\r\n" +
           loop + "R = R + F(i)\r\nNext\r\n",
       [] { return FunctionNamed("F") && FunctionNamed("F")->retainedCapacity > 0; }},
      {"expression replay", &ExprReplayEnabled, loop + "R = R + i * 3 - 1\r\nNext\r\n",
       [] { return AnySlot([](const TokenRecord &s) { return s.ExprReplay != nullptr; }); }},
      {"kept declared calls", &DeclaredCallsKept,
       "Declare Function CStrlen Lib \"libc.so.6\" Alias \"strlen\" (ByVal s As Asciiz) As Long\r\n" + loop +
           "R = R + CStrlen(String$(i, \"x\")) * 10 + CStrlen(\"\")\r\nNext\r\n",
       [] { return DeclaredCallsKeptCount() == 1; }},
      {"member path memo", &MemberPathMemoEnabled,
       "Type Pt\r\nx As Long\r\nc As Double\r\nEnd Type\r\nType Holder\r\nq As Pt\r\nEnd Type\r\nDim b As Holder\r\n" +
           loop + "b.q.c = b.q.c + i / 2\r\nb.q.x = b.q.c * 4\r\nR = R + b.q.x\r\nNext\r\n",
       [] { return MemberPathMemosVerified() > 0; }},
      {"member replay", &MemberReplayEnabled,
       "Type Pt\r\nx As Long\r\ny As Double\r\nEnd Type\r\nDim b As Pt\r\n" + loop +
           "b.x = b.x + i\r\nb.y = b.x / 4 + b.y\r\nR = R + b.x * 2 + b.y\r\nNext\r\n",
       [] {
         for (int32_t i = 0; TokenArray && i < TokenCacheSlots; ++i)
           if (TokenArray[i].ExprReplay && ReplayProgramOf(i)) return true;
         return false;
       }},
  };
  for (const Row &row : rows) {
    const ExtendedValue fast = RunForR(row.text);
    EXPECT_TRUE(row.taken()) << row.name << ": the fast path is taken while on";
    *row.enabled = 0;
    const ExtendedValue plain = RunForR(row.text);
    EXPECT_FALSE(row.taken()) << row.name << ": not taken while off";
    *row.enabled = 1;
    EXPECT_EQ(plain, fast) << row.name;
    EXPECT_NE(fast, -1) << row.name;
  }
}

// The call on the caller's level is what the language defines for a
// function that needs no variables: Function_GetStackLevel tells it, so the
// environment leaves it on; tests switch it alone.
TEST_F(FastPathsTest, TheCallerLevelSwitchGivesEveryCallALevel) {
  const std::string text =
      "Function P() As Long\r\nFunction = Function_GetStackLevel\r\nEnd Function\r\n"
      "Dim R As Long\r\nR = P() * 10 + P()\r\n";
  EXPECT_EQ(RunForR(text), 21) << "the second call runs on the caller's level";
  CallerLevelEnabled = 0;
  EXPECT_EQ(RunForR(text), 22);
}

TEST_F(FastPathsTest, TheEnvironmentTurnsEverySwitchOff) {
  uint8_t *const all[] = {&StatementMemoEnabled, &AtomMemoEnabled,      &TypeMemoEnabled,
                          &ExprReplayEnabled,    &ExprReplayWholeEnabled, &TextBorrowEnabled,
                          &TextComparisonInOneStep, &TextJoinInOneBlock, &AppendInPlaceEnabled,
                          &FrameSlotsEnabled,    &KeptLevelsEnabled,    &DeclarationMemoEnabled,
                          &SkipMemoEnabled,      &CaseItemsMemoEnabled, &ScanTargetMemoEnabled,
                          &DeclaredCallsKept,    &UsingRoomsKept,
                          &MemberPathMemoEnabled, &MemberReplayEnabled, &ExprReplayTypedWholeEnabled,
                          &ExprReplayStampEnabled};
  setenv("QV_FAST_PATHS", "on", 1);
  FastPathsFromEnvironment();
  for (uint8_t *s : all) EXPECT_EQ(*s, 1) << "any other value leaves them on";
  setenv("QV_FAST_PATHS", "off", 1);
  FastPathsFromEnvironment();
  unsetenv("QV_FAST_PATHS");
  for (uint8_t *s : all) EXPECT_EQ(*s, 0);
  EXPECT_EQ(CallOperandsInLine, 0);
  EXPECT_EQ(CallerLevelEnabled, 1);
  FastPathsSetAll(1);
  for (uint8_t *s : all) EXPECT_EQ(*s, 1);
}

// A statement keyword that breaks the kept levels' rule: it writes a field of
// its variable's record that no keyword may write into a filed one.
void MarkReadOptions() {
  TokenGetNext();
  if (TokenVariable) TokenVariable->readOptions = 5;
}

// The sanitizer build stops such a keyword at the release of the level it
// wrote into, before the next call binds into the record as if it were fresh;
// the other builds take the shortcut as it stands.
TEST_F(FastPathsTest, AKeywordWritingAFiledRecordFailsTheCheck) {
  if constexpr (!FastPathChecks) GTEST_SKIP() << "checked in the sanitizer build";
  const std::string text =
      "Function F(ByVal n As Long) As Long\r\nMarkReadOptions n\r\nFunction = n\r\nEnd Function\r\n"
      "Dim R As Long\r\nR = F(1) + F(2) + F(3)\r\n";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        KeywordRegister("MarkReadOptions", 9101, 0, AsKeywordHandler(MarkReadOptions), 0, 0, "", "");
        RunScriptText(text);
      },
      "fast path check failed: PlainUnchanged");
}

// A keyword that breaks the rule of a local's scope serial: it points the
// slot of the local it reads at another record, the stamp left as it was.
void PointLocalAway() {
  TokenGetNext();
  if (TokenCode == TokenClassLocalVariable) TokenPointer->CachedRecord = VariableFind("R");
}

// A keyword that breaks the data-object stamp's rule: it makes the Long
// variable it reads an Integer by the data object's type field alone, as a
// module writing the field directly would, the stamp left as it was.
void RetypeQuietly() {
  TokenGetNext();
  if (TokenClass == TokenClassNumericVariable && TokenVariable && TokenVariable->dataObject)
    TokenVariable->dataObject->typeCode = TypeCodeInteger;
}

// A keyword that breaks the skip memo's rule: the stop of each IF branch's
// memo is moved to the nearest IF keyword before it, which ends a nested
// block inside the branch. (A branch is memoised once its names were read,
// so the script runs it on its first pass and skips it on the later ones.)
void MoveSkipStops() {
  TokenGetNext();
  for (int32_t i = 0; i < TokenCacheSlots; ++i) {
    if ((TokenMemoOf(TokenArray[i]).SkipMemoKind & ~SkipMemoReadsLocals) != SkipMemoIfBranch) continue;
    TokenMemo &key = TokenMemoFor(TokenArray[i]);
    for (int32_t at = TokenSlotOf(key.SkipMemoStop) - TokenArray - 1; at > i; --at)
      if (TokenArray[at].Kind == TokenClassKeyword && TokenArray[at].Code == KeywordIdIf) {
        key.SkipMemoStop = at;
        break;
      }
  }
}

// A keyword that breaks the rule of a declared function's kept plan: it
// makes the first parameter of the declared function it names a Double in
// the filed record, as a module writing the record directly would.
void RetypeDeclaredParameter() {
  TokenGetNext();
  if (TokenCode == TokenClassFunction && TokenPointer && TokenPointer->FunctionRef)
    TokenPointer->FunctionRef->parameters[0].subtype = TypeCodeDouble;
}

// The sanitizer build compares every read that trusts a local's stamp with
// the lookup by name, and every replayed skip with the scan in full; a broken
// rule stops the run there.
TEST_F(FastPathsTest, ABrokenStampOrSkipMemoFailsTheCheck) {
  if constexpr (!FastPathChecks) GTEST_SKIP() << "checked in the sanitizer build";
  struct Case {
    const char *keyword;
    KeywordHandler handler;
    std::string text;
    const char *failure;
  } cases[] = {
      {"PointLocalAway", AsKeywordHandler(PointLocalAway),
       "Dim R As Long\r\nFunction F(ByVal n As Long) As Long\r\nLocal k As Long, j As Long\r\n"
       "For j = 1 To 3\r\nPointLocalAway k\r\nNext\r\nFunction = k + n\r\nEnd Function\r\nR = F(1)\r\n",
       "fast path check failed: LocalCacheFresh"},
      {"MoveSkipStops", AsKeywordHandler(MoveSkipStops),
       "Dim R As Long, i As Long\r\nFor i = 1 To 3\r\nIf i < 2 Then\r\nR = R + 100\r\nIf i < 2 Then\r\n"
       "R = R + 1000\r\nEnd If\r\nEnd If\r\nMoveSkipStops 0\r\nNext\r\n",
       "fast path check failed: skip memo"},
      // The sum of two reads is kept from its third pass on; the variable
      // retyped on the fifth is read on the sixth.
      {"RetypeQuietly", AsKeywordHandler(RetypeQuietly),
       "Dim R As Long, G As Long, H As Long, i As Long\r\nG = 2\r\nH = 3\r\nFor i = 1 To 7\r\n"
       "R = G + H\r\nIf i = 5 Then RetypeQuietly G\r\nNext\r\n",
       "fast path check failed: data object stamp"},
      {"RetypeDeclaredParameter", AsKeywordHandler(RetypeDeclaredParameter),
       "Declare Function CLabs Lib \"libc.so.6\" Alias \"labs\" (ByVal n As Long) As Long\r\n"
       "Dim R As Long, i As Long\r\nFor i = 1 To 3\r\nR = R + CLabs(-i)\r\n"
       "If i = 2 Then RetypeDeclaredParameter CLabs\r\nNext\r\n",
       "fast path check failed: DeclaredCallsKept"},
  };
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const Case &c : cases) {
    EXPECT_DEATH(
        {
          KeywordRegister(c.keyword, 9102, 0, c.handler, 0, 0, "", "");
          RunScriptText(c.text);
        },
        c.failure)
        << c.keyword;
  }
}

// The same scripts without the keywords that break the rules run to their
// end under the checks.
TEST_F(FastPathsTest, TheStampAndSkipMemoChecksStayQuietOnSoundRuns) {
  EXPECT_EQ(RunForR("Dim R As Long\r\nFunction F(ByVal n As Long) As Long\r\nLocal k As Long, j As Long\r\n"
                    "For j = 1 To 2\r\nk = k + n\r\nNext\r\nFunction = k\r\nEnd Function\r\nR = F(1) + F(2)\r\n"),
            6);
  EXPECT_EQ(RunForR("Dim R As Long, i As Long\r\nFor i = 1 To 7\r\nIf i > 5 Then\r\nR = R + 100\r\n"
                    "If i > 6 Then\r\nR = R + 1000\r\nEnd If\r\nElse\r\nR = R + 1\r\nEnd If\r\nNext\r\n"),
            1205);
  EXPECT_EQ(RunForR("Dim R As Long, G As Long, H As Long, i As Long, A(2) As Long\r\nG = 2\r\nH = 3\r\n"
                    "For i = 1 To 7\r\nR = R + G + H\r\nIf i = 5 Then ReDim A(5) As Long: G = 20\r\nNext\r\n"),
            71);
  EXPECT_EQ(RunForR("Declare Function CLabs Lib \"libc.so.6\" Alias \"labs\" (ByVal n As Long) As Long\r\n"
                    "Dim R As Long, i As Long\r\nFor i = 1 To 3\r\nR = R + CLabs(-i)\r\nNext\r\n"),
            6);
}

}  // namespace
