// The replay memo: a pure expression evaluated at the same place again and
// again ends, when replayed, exactly as the token path ends: the same value
// bit for bit, cursor, current token, last variable and keyword read, and the
// same error where one is raised.
#include "eval_fixture.h"

#include "engine/lifecycle.h"
#include "eval/eval_internal.h"
#include "lib/numeric/numeric.h"
#include "lib/text/text.h"

namespace {

class ReplayTest : public EvalTest {
 protected:
  VariableRecord *n = nullptr, *z = nullptr;

  void SetUp() override {
    EvalTest::SetUp();
    ExprReplayEnabled = 1;
    // The library's own handlers, so that the replay knows them as pure.
    const struct {
      const char *name;
      int32_t id;
      ExtendedValue (*handler)();
    } pure[] = {{"Mod", 525, Mod},   {"Abs", 547, Abs}, {"Int", 546, Int},   {"Sqr", 533, Sqr},
                {"Sin", 529, Sin},   {"Pow", 534, Pow}, {"Round", 542, Round}, {"Dist", 555, Dist},
                {"On", 482, On},     {"Bit", 560, Bit}, {"Sgn", 548, Sgn}};
    for (const auto &p : pure) KeywordRegister(p.name, p.id, 20, AsKeywordHandler(p.handler), 0, 1, "", "");
    AddNumber("X", TypeCodeExtended, 0.5L);
    n = AddNumber("N", TypeCodeLong, 7);
    z = AddNumber("Z", TypeCodeDouble, 2);
    AddNumber("Q", TypeCodeQuad, -3);
    AddString("S", "12");
    VariableRecord *a = AddArray("A", MainTypeNumber, TypeCodeLong, 5);
    for (int32_t k = 1; k <= 5; ++k) ElementStoreNumber(a->dataObject, k * 10, k);
    VariableRecord *f = AddArray("F", MainTypeNumber, TypeCodeSingle, 3);
    ElementStoreNumber(f->dataObject, 0.1L, 2);
    VariableRecord *d = AddArray("D", MainTypeNumber, TypeCodeDouble, 4);
    for (int32_t k = 1; k <= 4; ++k) ElementStoreNumber(d->dataObject, k / 3.0L, k);
  }
  void TearDown() override {
    ExprReplayEnabled = 1;
    EvalTest::TearDown();
  }

  struct Outcome {
    ExtendedValue value;
    int32_t position, tokenStart, code, tokenClass, error;
    TokenRecord *pointer;
    VariableRecord *variable;
    KeywordRecord *keyword;
  };
  enum Entry { ByParseNumber, ByInlineStatement, ByInlineHandler };
  Outcome Run(Entry entry, ExtendedValue initial = 99) {
    TestCursorRestart();
    TokenVariable = nullptr;
    TokenKeyword = nullptr;
    TokenPointer = nullptr;
    ExtendedValue value = initial;
    if (entry == ByParseNumber) Quorvelin_ParseNumber(&value);
    else InlineAtomArgument(value, entry == ByInlineHandler ? InlineHandlerForm : InlineStatementForm);
    return {value, SourcePosition, TokenStartPosition, TokenCode, TokenClass, LastErrorCode,
            TokenPointer, TokenVariable, TokenKeyword};
  }
  static void ExpectSame(const std::string &label, const Outcome &a, const Outcome &b) {
    EXPECT_EQ(memcmp(&a.value, &b.value, 10), 0) << label << ": " << a.value << " against " << b.value;
    EXPECT_EQ(a.position, b.position) << label;
    EXPECT_EQ(a.tokenStart, b.tokenStart) << label;
    EXPECT_EQ(a.code, b.code) << label;
    EXPECT_EQ(a.tokenClass, b.tokenClass) << label;
    EXPECT_EQ(a.error, b.error) << label;
    EXPECT_EQ(a.pointer, b.pointer) << label;
    EXPECT_EQ(a.variable, b.variable) << label;
    EXPECT_EQ(a.keyword, b.keyword) << label;
  }
  // The memo slot of an expression whose first token starts the text.
  int32_t Memo() const { return TokenArray[0].NextPosition; }
  bool Replays() const { return ReplayProgramOf(Memo()) != nullptr; }

  // Passes one and two on the token path (the second checks the program),
  // the third replayed, a fourth forced onto the token path: all end alike.
  // Returns whether the third pass had a program to run.
  bool ThreePassesAgree(const std::string &text, Entry entry, ExtendedValue initial = 99) {
    Load(text);
    Outcome first = Run(entry, initial);
    Outcome second = Run(entry, initial);
    Outcome replayed = Run(entry, initial);
    const bool replays = Replays();
    ExprReplayEnabled = 0;
    Outcome slow = Run(entry, initial);
    ExprReplayEnabled = 1;
    EXPECT_EQ(memcmp(&first.value, &second.value, 10), 0) << text;
    ExpectSame(text + " (replayed against the token path)", replayed, slow);
    ExpectSame(text + " (second pass against the token path)", second, slow);
    return replays;
  }
};

struct Row {
  const char *text;
  bool replays;
};
// Every level and operator, the atoms the replay takes and those it leaves to
// the token path, and the ends an expression may have. A single atom takes
// the memo's own fast path and has no program.
const Row Rows[] = {
    {"1 + 2 * 3 - 4 / 8", true},     {"N \\ 2 + N \\ 0.6", true},      {"2 ^ 3 ^ 2", true},
    {"-N ^ 2", true},                {"N ^ 0 + X ^ -1", true},          {"(-8) ^ (1 / 3)", true},
    {"1 Or 2 XOR 3", true},          {"6 XOR 3 Or 8", true},            {"3 And 5", true},
    {"2.5 Or 0", true},              {"10 ^ 30 Or 0", true},            {"Not 0 And 5", true},
    {"Not N = 7", true},             {"N = 7 And 1 = 2", true},         {"N < 8", true},
    {"N <> 7", true},                {"N >= 7 Or N <= 6", true},        {"N > 7", true},
    {"5 >< 1, 10", true},            {"N >< 1 + 1, 2 * 5", true},        {"N >< 1, 5 And 3", true},
    {"0 / 0 = 1", false},            {"Sqr(-1) = Sqr(-1)", true},      {"Sqr(-1) < 1 Or Sqr(-1) > 1", true},
    {"Not Sqr(-1)", true},           {"10 ^ 5000 * 0", true},           {"-(10 ^ 5000)", true},
    {"(N) As Byte + (X * 3) As Long", true},                          {"(X / 3) As Single", true},
    {"(X / 3) As Currency + (X / 7) As Double + (N) As Extended", true},
    {"((((N + 1) * 2) - 3) / (X + (1)))", true},                     {"N + ) * 3", true},
    {"5 + ) , 1", true},             {"2 * * N", true},                 {"| 5", true},
    {"N And And 1", true},           {"^ N", true},                     {"N Print", false},
    {"N + 1, 2", true},              {"N * 2 ) 3", true},               {"N a b", false},
    {"Mod(N * 7, 13) + Abs(-X)", true},                               {"Int(-X) + Sgn(-N) * Sin(X)", true},
    {"Sqr N * N + 1", false},         {"Mod(N, 0) + Mod(-N, 3)", true},  {"Pow(2, N) - Round(X / 3, 2)", true},
    {"Dist(0, 0, 3, N - 3) + On", true},                              {"Bit(N, 1) + Abs()", true},
    {"Mod(Mod(N, 4) + 1, Abs(Q)) * 2", true},                         {"Q * Z + N / Z", true},
    {"A(N - 4) * 2 + A(1)", true},   {"A(A(1) / 10 + 1) + F(2) * 3", true}, {"A(2.5) - A(3.5)", true},
    {"A + 1", false},                {"A(6) + 1", false},               {"A(N) + 1", false},
    {"S + 1", false},                {"N + Len(S)", false},
    {"N + TwiceLong 4", false},      {"HalfSingle * 2", false},         {"N + .", false},
    {"N + Sin(1, 2)", false},        {"N >< 1", false},                 {"(N + 1", false},
    {"N / 0", false},                {"N \\ 0.4", false},
};

// A whole expression that is one atom: a pure keyword's call or an element
// has a program that ends as the memo's direct read ends (cursor right behind
// the atom, the globals of its last read); any other atom has none.
const Row AtomRows[] = {
    {"Mod(N, 3)", true},            {"Mod( N , 3 ) ", true},           {"Abs(-X)", true},
    {"Sqr(N)", true},               {"Sin(X)", true},                  {"Int(-X)", true},
    {"Round(X / 3, 2)", true},      {"Dist(0, 0, 3, N - 3)", true},    {"Bit(N, 1)", true},
    {"Mod(Mod(N, 4) + 1, Abs(Q))", true},                             {"Mod(N, 0)", true},
    {"Abs()", true},                {"Pow(2, N), 1", true},            {"Mod(N, 3) Print", true},
    {"A(N - 4)", true},             {"A(A(1) / 10 + 1)", true},        {"A( 3 )", true},
    {"D(N - 3)", true},             {"D(2.5)", true},                  {"F(2)", true},
    {"A(6)", false},                {"A(0)", false},                   {"D(5)", false},
    {"A(N)", false},                {"Sqr N", false},                  {"Abs -N", false},
    {"N", false},                   {"7", false},                      {"On", false},
    {"Mod(N, TwiceLong 4)", false},  {"Mod(N)", false},
    {"Mod(N, 3", false},            {"A", false},
};

TEST_F(ReplayTest, SingleAtomsEndAsTheDirectRead) {
  for (const Row &r : AtomRows) {
    for (Entry entry : {ByParseNumber, ByInlineStatement, ByInlineHandler}) {
      const bool replays = ThreePassesAgree(r.text, entry);
      EXPECT_EQ(replays, r.replays) << r.text << " by entry " << entry;
    }
  }
}

// Every bound-check mode: an element atom whose subscript leaves the array, or
// is no whole number, on a later pass raises the token path's error.
TEST_F(ReplayTest, AnElementAtomOutOfRangeOnALaterPassOnly) {
  for (int32_t mode : {482, 483}) {
    for (const char *text : {"A(N - 2)", "D(N - 3)", "Mod(A(N - 2), 7)"}) {
      BoundCheckMode = mode;
      Load(text);
      for (int pass = 0; pass < 3; ++pass) Run(ByInlineStatement);
      ASSERT_TRUE(Replays()) << text;
      for (ExtendedValue value : {9.0L, 5.5L, 3.0L}) {  // beyond the bounds, between two elements, below 1
        ElementStoreNumber(n->dataObject, value, 1);
        Outcome replayed = Run(ByInlineStatement);
        ExprReplayEnabled = 0;
        Outcome slow = Run(ByInlineStatement);
        ExprReplayEnabled = 1;
        ExpectSame(std::string(text) + " at " + std::to_string(static_cast<double>(value)), replayed, slow);
        LastErrorCode = 0;
        AbortFlag = 0;
      }
      ElementStoreNumber(n->dataObject, 7, 1);
    }
  }
  BoundCheckMode = 482;
}

// A keyword atom given another handler between passes is no longer the pure one.
TEST_F(ReplayTest, AKeywordAtomRegisteredAnewIsCalled) {
  Load("Abs(N)");
  Run(ByInlineStatement);
  Run(ByInlineStatement);
  EXPECT_EQ(Run(ByInlineStatement).value, 7);
  ASSERT_TRUE(Replays());
  KeywordRegister("Abs", 547, 20, AsKeywordHandler(TickHandler), 0, 1, "", "");
  EXPECT_EQ(Run(ByInlineStatement).value, 1);
  EXPECT_EQ(TickCalls, 1);
}

TEST_F(ReplayTest, EveryRowEndsAsTheTokenPathOnEveryEntry) {
  for (const Row &r : Rows) {
    for (Entry entry : {ByParseNumber, ByInlineStatement, ByInlineHandler}) {
      const bool replays = ThreePassesAgree(r.text, entry);
      // The handler form takes a leading "(" as its own: the memo slot is then another.
      if (entry != ByInlineHandler || r.text[0] != '(') {
        EXPECT_EQ(replays, r.replays) << r.text << " by entry " << entry;
      }
    }
  }
}

// An empty first operand keeps what the target held; the replay takes the
// target's value of its own pass.
TEST_F(ReplayTest, AnEmptyOperandKeepsTheTargetOfEachPass) {
  for (const char *text : {") + 1", "-)", "Not ) Or 2", "Abs() - )"}) {
    Load(text);
    Run(ByInlineStatement, 5);
    Run(ByInlineStatement, 5);
    Outcome replayed = Run(ByInlineStatement, 40);
    ExprReplayEnabled = 0;
    Outcome slow = Run(ByInlineStatement, 40);
    ExprReplayEnabled = 1;
    ExpectSame(text, replayed, slow);
  }
}

// A variable that changes between passes is read afresh; one that becomes 0
// makes the replay give way, and the error is the token path's own.
TEST_F(ReplayTest, DivisionByZeroOnALaterPassOnly) {
  for (const char *text : {"12 / N + 1", "12 \\ N + Mod(N, 5) * 10", "N + 100 / (N - 7)"}) {
    Load(text);
    ElementStoreNumber(n->dataObject, 3, 1);
    Run(ByInlineStatement);
    Run(ByInlineStatement);
    Outcome three = Run(ByInlineStatement);
    ASSERT_TRUE(Replays()) << text;
    ElementStoreNumber(n->dataObject, 4, 1);
    Outcome four = Run(ByInlineStatement);
    EXPECT_NE(three.value, four.value) << text;
    ElementStoreNumber(n->dataObject, strstr(text, "- 7") ? 7 : 0, 1);
    Outcome failed = Run(ByInlineStatement);
    EXPECT_EQ(failed.error, 3) << text;
    ExprReplayEnabled = 0;
    Outcome slow = Run(ByInlineStatement);
    ExprReplayEnabled = 1;
    ExpectSame(text, failed, slow);
    ElementStoreNumber(n->dataObject, 7, 1);
  }
}

// An element whose subscript leaves the array on a later pass: the error and
// its text are the token path's, in both bound-check modes.
TEST_F(ReplayTest, SubscriptsOutOfRangeOnALaterPassOnly) {
  for (int32_t mode : {482, 483}) {
    for (const char *text : {"A(N - 4) + 1", "A((N - 4) * 10 / 20) * 2 + N"}) {
      BoundCheckMode = mode;
      Load(text);
      Run(ByInlineStatement);
      Run(ByInlineStatement);
      Run(ByInlineStatement);
      ASSERT_TRUE(Replays()) << text;
      ElementStoreNumber(n->dataObject, 4, 1);  // subscript 0 or 0: no element
      Outcome replayed = Run(ByInlineStatement);
      EXPECT_EQ(replayed.error, 400) << text;
      ExprReplayEnabled = 0;
      Outcome slow = Run(ByInlineStatement);
      ExprReplayEnabled = 1;
      ExpectSame(text, replayed, slow);
      ElementStoreNumber(n->dataObject, 7, 1);
    }
  }
  BoundCheckMode = 482;
}

// A value that gives nothing when the recorded pass gave something: a text
// read at an empty line end raises 31 only while the switch is on.
TEST_F(ReplayTest, EmptyOperandAtTheLineEndWhileItIsAnError) {
  Load("N +");
  Run(ByInlineStatement);
  Run(ByInlineStatement);
  Run(ByInlineStatement);
  ASSERT_TRUE(Replays());
  EmptyAtomIsError = 1;
  Outcome replayed = Run(ByInlineStatement);
  EXPECT_EQ(replayed.error, 31);
  ExprReplayEnabled = 0;
  Outcome slow = Run(ByInlineStatement);
  ExpectSame("N + at the line end", replayed, slow);
}

// A keyword with an effect is called on every pass.
TEST_F(ReplayTest, AnImpureKeywordIsCalledOnEveryPass) {
  Load("Tick + 1");
  for (int pass = 1; pass <= 4; ++pass) EXPECT_EQ(Run(ByInlineStatement).value, pass + 1);
  EXPECT_FALSE(Replays());
}

// A keyword given another handler between passes is no longer the pure one.
TEST_F(ReplayTest, AKeywordRegisteredAnewIsCalled) {
  Load("Abs(N) + 1");
  Run(ByInlineStatement);
  Run(ByInlineStatement);
  EXPECT_EQ(Run(ByInlineStatement).value, 8);
  KeywordRegister("Abs", 547, 20, AsKeywordHandler(TickHandler), 0, 1, "", "");
  // The new handler reads nothing: the expression ends at the "(".
  EXPECT_EQ(Run(ByInlineStatement).value, 1);
  EXPECT_EQ(TickCalls, 1);
}

// A local read at another ScopeSerial is resolved again by the token path,
// which may find another variable of the name.
TEST_F(ReplayTest, LocalsOfAnotherScopeAreResolvedAgain) {
  StackLevel = 2;
  DataObject *object = DataObjectCreateSimple(TypeCodeLong, 0, 0, 0);
  ElementStoreNumber(object, 5, 1);
  VariableRecord record{};
  record.mainType = MainTypeNumber;
  record.typeCode = TypeCodeLong;
  record.dataObject = object;
  uint8_t kind = HashEntryRecord;
  HashSet(frames[2].variableDictionary, &kind, "L", &record, sizeof record, 0);
  Load("L * 2 + N");
  Outcome first = Run(ByInlineStatement);
  Run(ByInlineStatement);
  Outcome replayed = Run(ByInlineStatement);
  EXPECT_EQ(first.value, 17);
  ASSERT_TRUE(Replays());
  ExpectSame("same scope", first, replayed);
  // The next call: the same name, another record with another value.
  HashDestroy(frames[2].variableDictionary);
  frames[2].variableDictionary = HashCreate(11, 0);
  DataObject *other = DataObjectCreateSimple(TypeCodeLong, 0, 0, 0);
  ElementStoreNumber(other, 50, 1);
  record.dataObject = other;
  HashSet(frames[2].variableDictionary, &kind, "L", &record, sizeof record, 0);
  ++ScopeSerial;
  Outcome again = Run(ByInlineStatement);
  EXPECT_EQ(again.value, 107);
  ExprReplayEnabled = 0;
  ++ScopeSerial;
  Outcome slow = Run(ByInlineStatement);
  ExpectSame("another scope", again, slow);
  HashDestroy(frames[2].variableDictionary);
  frames[2].variableDictionary = HashCreate(11, 0);
  StackLevel = 1;
  DataObjectFree(object);
  DataObjectFree(other);
}

// What stands when a kept program is offered an evaluation decides whether it
// runs, as each condition decided it on its own: an error standing, a
// recording under way or the switch off send the evaluation to the token
// path, while a trace hook or a statement budget (which watch statement
// starts, not expressions) leave the program to run. Each condition is raised
// between two evaluations of the same slot, as a handler called earlier in
// the expression raises it, and cleared again; every program shape is asked,
// by both entries (the memo's and the statements' QuickOperand).
TEST_F(ReplayTest, AConditionRaisedBeforeAnEvaluationDecidesItsWayAsItsOwnTest) {
  // Each condition raised and cleared as the code that raises it does.
  const struct {
    const char *name;
    void (*raise)();
    void (*clear)();
    bool runs;
  } conditions[] = {
      {"an error standing", [] { AbortFlag = 1; }, [] { AbortFlag = 0; }, false},
      {"a recording under way", [] { ReplayRecording = 1; }, [] { ReplayRecording = 0; }, false},
      {"64 recordings under way", [] { ReplayRecording = 64; }, [] { ReplayRecording = 0; }, false},
      {"the switch off", [] { ExprReplayEnabled = 0; }, [] { ExprReplayEnabled = 1; }, false},
      {"a trace hook", [] { TraceInstalled = 1; }, [] { TraceInstalled = 0; }, true},
      {"a budget", [] { StatementBudget = 5; }, [] { StatementBudget = 0; }, true},
  };
  // A general program, a whole-number one, a short shape, one over a Double.
  for (const char *text : {"N * 2 + Mod(N, 4) - 1", "N + 1", "A(N - 4) * 3", "Z / 4 + X"}) {
    Load(text);
    for (int pass = 0; pass < 3; ++pass) Run(ByInlineStatement);
    ExprReplayProgram *program = ReplayProgramOf(Memo());
    ASSERT_NE(program, nullptr) << text;
    const ExtendedValue expected = Run(ByInlineStatement).value;
    for (const auto &c : conditions) {
      TestCursorRestart();
      c.raise();
      ExtendedValue value = 99;
      const bool ran = ReplayRun(*program, value);
      SourcePosition = TokenStartPosition = 0;
      ExtendedValue quick = 99;
      int64_t whole = 0;
      const bool quickRan = QuickOperand(quick, whole) != 0;
      c.clear();
      EXPECT_EQ(ran, c.runs) << text << " with " << c.name;
      EXPECT_EQ(quickRan, c.runs) << text << " with " << c.name;
      if (c.runs) {
        EXPECT_EQ(value, expected) << text << " with " << c.name;
        EXPECT_EQ(quick, expected) << text << " with " << c.name;
      }
    }
    // Every condition cleared, the program runs again.
    ExtendedValue value = 99;
    EXPECT_TRUE(ReplayRun(*program, value)) << text;
    EXPECT_EQ(value, expected) << text;
  }
}

// Slots emptied for a new text free their programs; the cache made afresh
// starts without any.
TEST_F(ReplayTest, ClearedSlotsForgetTheirPrograms) {
  Load("N * 2 + 1");
  for (int pass = 0; pass < 3; ++pass) Run(ByInlineStatement);
  ASSERT_TRUE(Replays());
  TokenSlotsClear(0, TokenCacheSlots);
  EXPECT_EQ(TokenArray[Memo()].ExprReplay, nullptr);
  Load("N * 3 + 1");
  EXPECT_EQ(Run(ByInlineStatement).value, 22);
}

// Programs over Long values run on whole numbers first. Every row is run
// replayed on whole numbers, replayed on extended values only and on the
// token path, and all three must end alike: the same value bit for bit (a
// negative zero included), cursor, token globals and error.
class WholeReplayTest : public ReplayTest {
 protected:
  VariableRecord *big = nullptr, *neg = nullptr, *nil = nullptr;
  void SetUp() override {
    ReplayTest::SetUp();
    big = AddNumber("BIG", TypeCodeLong, 2000000000);
    neg = AddNumber("NEG", TypeCodeLong, -5);
    nil = AddNumber("NIL", TypeCodeLong, 0);
  }
  void TearDown() override {
    ExprReplayWholeEnabled = 1;
    ReplayTest::TearDown();
  }
  // Passes one and two make and verify the program; then the three paths.
  void AllPathsAgree(const std::string &label, Entry entry, bool load = true) {
    if (load) {
      Load(label);
      Run(entry);
      Run(entry);
    }
    Outcome whole = Run(entry);
    ExprReplayWholeEnabled = 0;
    Outcome extended = Run(entry);
    ExprReplayWholeEnabled = 1;
    ExprReplayEnabled = 0;
    Outcome slow = Run(entry);
    ExprReplayEnabled = 1;
    ExpectSame(label + " (whole numbers against the token path)", whole, slow);
    ExpectSame(label + " (extended values against the token path)", extended, slow);
    LastErrorCode = 0;
    AbortFlag = 0;
  }
};

// Products and sums near and past the 64-bit range, quotients and
// remainders with every sign (those of 0 with a negative operand are -0),
// comparisons, the bit operators, constants beyond a Long, Double operands
// and elements in the same program.
const char *const WholeRows[] = {
    "N * 1309 + 13849",        "Mod(N * 1309 + 13849, 65536)", "BIG * BIG",
    "BIG * BIG * 2",           "BIG * BIG * 4",                "BIG * BIG * BIG",
    "-BIG * BIG * 4",          "BIG + BIG + BIG",              "0 - BIG * BIG * 4 - BIG * BIG * 4",
    "-NIL + 1",                "NIL * NEG + 1",                "NEG * NIL",
    "NIL * 3 - 0",             "NIL \\ NEG",                 "NEG \\ 7 + 0",
    "NEG \\ -7",             "N \\ 2 + NEG \\ 2",        "BIG \\ 3",
    "(BIG + BIG) \\ 3",      "BIG * 2 \\ -1",              "N \\ NIL + 1",
    "Mod(NEG, 5)",             "Mod(NEG, 3) + Mod(N, -3)",     "Mod(N, NIL) + 1",
    "Mod(NEG, -1)",            "Mod(BIG * BIG, 7)",            "N - N",
    "NEG + 5",                 "N > 2 And NEG < 0",            "N >= 7 Or NEG <= -6",
    "N <> 7 XOR NEG = -5",     "N >< 1, 9",                    "NEG >< NEG * 2, NIL",
    "Not NIL + Not N",         "N Or NEG",                     "N And 3 XOR 12",
    "N + Z",                   "N + 0.5",                      "N + 2147483648",
    "N * -0 + 1",              "-(N - 7)",                     "A(N - 4) + N",
    "A(N - 2) - A(1) * NEG",   "D(N - 3) + 1",                 "A(N - 4) * BIG * BIG",
    "A(NIL + 2) + A(1)",       "N ^ 2 + NEG",                  "N / 2 + NEG",
    "Abs(NEG) + N",            "(N) As Long + 1",              "N * 3 = 21",
};

TEST_F(WholeReplayTest, EveryRowEndsAlikeOnAllPaths) {
  for (const char *text : WholeRows) {
    for (Entry entry : {ByParseNumber, ByInlineStatement, ByInlineHandler}) AllPathsAgree(text, entry);
  }
}

// A variable and a constant under an addition, a subtraction or a
// comparison run as two steps of their own: Long, Double, Quad and Extended
// variables, constants that are no whole Long, every comparison, and the
// keyword, delimiter or variable that may follow (read as the token path
// reads it). Each must have a program and end as the other paths do, also
// once the variable holds other values.
TEST_F(WholeReplayTest, AVariableAndAConstantEndAlikeOnAllPaths) {
  const char *const rows[] = {
      "N + 3",        "N - 3",         "N = 7",          "N <> 7",        "N < 8",        "N <= 7",
      "N > 7",        "N >= 8",        "NEG - 2147483647", "BIG + 2000000000", "N + 0.5",  "N - -0",
      "N = 7 Then",   "N < 3 To 9",    "N + 1 Print",    "N - 1, 2",      "N + 1 )",      "N = 7 N",
      "Z + 1",        "Z - 2",         "Z = 2",          "Z < 2.5 Then",  "Q + 1",        "Q = -3",
      "X - 0.5",      "X > 0.25 Then", "N = 2147483648", "Z + 10 ^ 5000",
  };
  KeywordRegister("Then", 754, 0, nullptr, 0, 1, "", "");
  KeywordRegister("To", 763, 0, nullptr, 0, 1, "", "");
  const ExtendedValue values[] = {7, -7, 0, 2147483647, -2147483647};
  for (const char *text : rows) {
    for (Entry entry : {ByParseNumber, ByInlineStatement, ByInlineHandler}) {
      AllPathsAgree(text, entry);
      EXPECT_TRUE(Replays()) << text << " by entry " << entry;
    }
    Load(text);
    Run(ByInlineStatement);
    Run(ByInlineStatement);
    for (ExtendedValue value : values) {
      ElementStoreNumber(n->dataObject, value, 1);
      ElementStoreNumber(z->dataObject, value / 4, 1);
      AllPathsAgree(std::string(text) + " at " + std::to_string(static_cast<double>(value)), ByInlineStatement,
                    false);
    }
    ElementStoreNumber(n->dataObject, 7, 1);
    ElementStoreNumber(z->dataObject, 2, 1);
  }
}

// A program that ran on whole numbers meets, on a later pass, values that
// overflow, make a negative zero or leave the array: each pass ends as the
// token path ends, whichever path gave way.
TEST_F(WholeReplayTest, LaterPassesThatLeaveTheWholeNumbers) {
  const struct {
    const char *text;
    ExtendedValue start;  // N while the program is made and verified
  } rows[] = {{"N * N * N * N * N", 7},     {"N * NEG", 7},          {"N * NEG + 35", 7},
              {"Mod(N, 7) - 0", 7},         {"NEG \\ N + 0", 7},   {"-N + 7", 7},
              {"A(N - 2) + N", 7},          {"N * 2147483647 * 2147483647", 1},
              {"N * BIG * BIG + N * BIG * BIG", 1}, {"0 - N * BIG * BIG - N * BIG * BIG", 1}};
  const ExtendedValue values[] = {2, 7, 0, -7, 3, 3000000, -2147483647, 6, 1};
  for (const auto &row : rows) {
    ElementStoreNumber(n->dataObject, row.start, 1);
    Load(row.text);
    Run(ByInlineStatement);
    Run(ByInlineStatement);
    for (ExtendedValue value : values) {
      ElementStoreNumber(n->dataObject, value, 1);
      AllPathsAgree(std::string(row.text) + " at " + std::to_string(static_cast<double>(value)), ByInlineStatement,
                    false);
    }
  }
  ElementStoreNumber(n->dataObject, 7, 1);
}

// The numeric assignment runs a verified program behind its "=" without
// reading the "=" and the first token. Each statement is run three times
// (the program made, verified, run), then on the token path: the stored
// bytes, the cursor, the token globals and the error must agree.
class AssignReplayTest : public WholeReplayTest {
 protected:
  struct Stored {
    Outcome outcome;
    std::vector<uint8_t> bytes;
  };
  VariableRecord *target = nullptr;
  Stored Assign(const std::string &text) {
    TestCursorRestart();
    TokenGetNext();
    EXPECT_EQ(TokenClass, TokenClassNumericVariable) << text;
    target = TokenVariable;
    const DataObject *object = target ? target->dataObject : nullptr;
    const size_t size = object ? static_cast<size_t>(object->count) * object->elementSize : 0;
    if (object) memset(object->dataPtr, 0x55, size);
    TokenVariable = nullptr;
    TokenKeyword = nullptr;
    AssignNumericVariable(target);
    Stored stored{{0, SourcePosition, TokenStartPosition, TokenCode, TokenClass, LastErrorCode, TokenPointer,
                   TokenVariable, TokenKeyword},
                  {}};
    if (object) stored.bytes.assign(object->dataPtr, object->dataPtr + size);
    LastErrorCode = 0;
    AbortFlag = 0;
    return stored;
  }
  void AssignAgrees(const std::string &text) {
    Load(text);
    Assign(text);
    Assign(text);
    Stored whole = Assign(text);
    ExprReplayWholeEnabled = 0;
    Stored extended = Assign(text);
    ExprReplayWholeEnabled = 1;
    ExprReplayEnabled = 0;
    Stored slow = Assign(text);
    ExprReplayEnabled = 1;
    ExpectSame(text + " (whole numbers)", whole.outcome, slow.outcome);
    ExpectSame(text + " (extended values)", extended.outcome, slow.outcome);
    EXPECT_EQ(whole.bytes, slow.bytes) << text << " (whole numbers)";
    EXPECT_EQ(extended.bytes, slow.bytes) << text << " (extended values)";
  }
};

// Long, Double, Single, Byte and Quad targets (each store's conversion:
// low bits of a Long beyond its range, the integer-indefinite value past 64
// bits, -0 in a Double), elements, value lists, what follows the value, and
// statements that fail on every pass.
const char *const AssignRows[] = {
    "LV = N * 1309 + 13849",     "LV = BIG * 2",              "LV = BIG * BIG * 4",
    "LV = -BIG - BIG",           "LV = N / 2",                "LV = N \\ 2 + 0.5",
    "LV = Mod(N * 7, 13)",       "LV = A(N - 4)",             "LV = A(N - 4) < N",
    "DV = N * 3",                "DV = -NIL * 1",             "DV = NEG * NIL",
    "DV = BIG * BIG * BIG",      "SV = N / 3",                "SV = N * 3 + 1",
    "YV = N * 40",               "QV = BIG * BIG",            "QV = -BIG * BIG * 4",
    "A(2) = N * 3",              "A(N - 4) = A(1) + N",       "A(1) = N, N + 1, N * 3",
    "A(4) = N * 2, N - 1",       "D(2) = N / 3",              "D(N - 5) = N * NEG",
    "LV = N + 1 : LV = 0",       "LV = N + 1 Print",          "LV = (N + 1) * 2",
    "LV = 12 \\ NIL + 1",      "LV = N + Len(S)",           "A(N) = N + 1",
    "LV = N +",                  "LV = -N",                   "LV = 2147483647 + N",
};

TEST_F(AssignReplayTest, EveryStatementStoresAsTheTokenPath) {
  AddNumber("LV", TypeCodeLong, 0);
  AddNumber("DV", TypeCodeDouble, 0);
  AddNumber("SV", TypeCodeSingle, 0);
  AddNumber("YV", TypeCodeByte, 0);
  AddNumber("QV", TypeCodeQuad, 0);
  for (const char *text : AssignRows) AssignAgrees(text);
}

// A divisor that becomes 0 and a subscript that leaves the array on a later
// pass: the replayed statement gives way and the error is the token path's,
// with nothing stored.
TEST_F(AssignReplayTest, AStatementThatFailsOnALaterPassOnly) {
  AddNumber("LV", TypeCodeLong, 0);
  for (const char *text : {"LV = 12 \\ (N - 7) + 1", "LV = A(N - 2) + 1", "A(N - 2) = N * 2"}) {
    Load(text);
    ElementStoreNumber(n->dataObject, 6, 1);
    for (int pass = 0; pass < 3; ++pass) Assign(text);
    ElementStoreNumber(n->dataObject, strstr(text, "12") ? 7 : 8, 1);
    Stored replayed = Assign(text);
    EXPECT_NE(replayed.outcome.error, 0) << text;
    ExprReplayEnabled = 0;
    Stored slow = Assign(text);
    ExprReplayEnabled = 1;
    ExpectSame(text, replayed.outcome, slow.outcome);
    EXPECT_EQ(replayed.bytes, slow.bytes) << text;
  }
}

}  // namespace

namespace {

// Elements by a variable subscript (read by the element's own step), and
// single numbers and scalars behind "=", which the statement reads without
// its token reads: every target type, subscripts of every kind, on the
// passes that make and verify a program and later ones.
class QuickAssignTest : public AssignReplayTest {
 protected:
  VariableRecord *m = nullptr;
  void SetUp() override {
    AssignReplayTest::SetUp();
    m = AddNumber("M", TypeCodeLong, 2);
    AddNumber("LV", TypeCodeLong, 0);
    AddNumber("DV", TypeCodeDouble, 0);
    AddNumber("IV", TypeCodeInteger, 0);
    AddNumber("YV", TypeCodeByte, 0);
    AddNumber("QV", TypeCodeQuad, 0);
    AddNumber("EV", TypeCodeExtended, 0);
  }
};

// Expressions over elements by a variable subscript: Long, Double and
// Single arrays, a Double subscript, the element compared, in arithmetic,
// inside a keyword and as a subscript itself.
TEST_F(QuickAssignTest, ElementsByAVariableEndAlikeOnAllPaths) {
  const char *const rows[] = {
      "A(M)",          "A(M) + 1",         "A(M) < N",         "A(M) >= 20 Then",  "A(M) - A(N - 4)",
      "N + A(M) * 2",  "D(M) * 3",         "F(M) + 1",         "A(Z) + 1",         "Mod(A(M), 7)",
      "A(A(M) \\ 10)", "A(M) = A(M)",      "-A(M)",            "A(M) * BIG",       "A(M) * BIG * BIG",
  };
  KeywordRegister("Then", 754, 0, nullptr, 0, 1, "", "");
  for (const char *text : rows) {
    for (Entry entry : {ByParseNumber, ByInlineStatement, ByInlineHandler}) AllPathsAgree(text, entry);
    Load(text);
    Run(ByInlineStatement);
    Run(ByInlineStatement);
    // Later passes: other elements, beyond the bounds, below 1, between two elements.
    for (int32_t mode : {482, 483}) {
      BoundCheckMode = mode;
      for (ExtendedValue value : {1.0L, 5.0L, 6.0L, 0.0L, -1.0L}) {
        ElementStoreNumber(m->dataObject, value, 1);
        ElementStoreNumber(z->dataObject, value + 0.5L, 1);
        AllPathsAgree(std::string(text) + " at " + std::to_string(static_cast<double>(value)) + " in mode " +
                          std::to_string(mode),
                      ByInlineStatement, false);
      }
    }
    BoundCheckMode = 482;
    ElementStoreNumber(m->dataObject, 2, 1);
    ElementStoreNumber(z->dataObject, 2, 1);
  }
}

// The most negative Long with -1: a quotient, remainder, product or
// negation beyond 32 bits, which the 32-bit run must leave to the wider one.
TEST_F(QuickAssignTest, TheMostNegativeLongEndsAlikeOnAllPaths) {
  AddNumber("LMIN", TypeCodeLong, -2147483648.0L);
  ElementStoreNumber(m->dataObject, -1, 1);
  for (const char *text : {"LMIN \\ -1", "LMIN \\ M", "LMIN \\ M + 0", "Mod(LMIN, M)", "Mod(LMIN, M) + 1",
                           "-LMIN", "-LMIN + 0", "LMIN * M", "LMIN - 1", "LMIN + LMIN", "LMIN * -1 + 0"}) {
    for (Entry entry : {ByParseNumber, ByInlineStatement, ByInlineHandler}) AllPathsAgree(text, entry);
  }
  for (const char *text : {"LV = LMIN \\ M", "LV = -LMIN", "QV = LMIN * M", "A(M + 2) = LMIN \\ M"})
    AssignAgrees(text);
}

// Single operands behind "=" into every type (rounding, the low bits of a
// Long, an Integer beyond its range, -0 and fractions in a Double), scalars
// of other types read into a Long, elements as targets with subscripts that
// are whole, fractional, out of range or 0, value lists after them, and
// what may follow the value.
const char *const QuickAssignRows[] = {
    "LV = 5",        "LV = 2.5",          "LV = 3.5",       "LV = -0",          "LV = N",          "LV = Z",
    "LV = X",        "LV = Q",            "LV = BIG",       "DV = N",           "DV = 0.1",        "DV = X",
    "IV = BIG",      "IV = NEG",          "YV = N",         "YV = NEG",         "QV = BIG",        "EV = X",
    "EV = N",        "LV = 4294967297",   "LV = N : LV = 1", "LV = N Print",    "LV = NEG, 1",     "A(2) = N",
    "A(M) = N",      "A(M) = 7",          "A(M) = A(M)",    "A(M + 1) = A(M)",  "A(N - 4) = Z",    "A(M - 0.5) = 1",
    "A(NIL) = 1",    "A(N) = 1",          "A(M) = N, 8, N", "D(M) = N",         "D(M) = A(M) / 3", "A(Z - 1) = M",
    "A(BIG) = 1",    "A(NEG) = 1",        "LV = A(M)",      "IV = A(M) * 2",    "A(M) =",          "LV = M +",
};

TEST_F(QuickAssignTest, EveryStatementStoresAsTheTokenPath) {
  for (int32_t mode : {482, 483}) {
    BoundCheckMode = mode;
    for (const char *text : QuickAssignRows) AssignAgrees(std::string(text));
  }
  BoundCheckMode = 482;
}

// A statement whose operands change between passes: the subscript's
// variable leaves the array, a scalar of another type, storage the operand
// names no more (a number read after its text was loaded again).
TEST_F(QuickAssignTest, LaterPassesOfTheSameStatement) {
  for (const char *text : {"A(M) = N", "LV = A(M)", "A(M + 1) = A(M) + 1", "LV = M", "IV = M", "YV = M"}) {
    Load(text);
    for (int pass = 0; pass < 3; ++pass) Assign(text);
    for (ExtendedValue value : {4.0L, 5.0L, 6.0L, 0.0L, 40000.0L, -300.0L, 2.0L}) {
      ElementStoreNumber(m->dataObject, value, 1);
      Stored quick = Assign(text);
      ExprReplayEnabled = 0;
      Stored slow = Assign(text);
      ExprReplayEnabled = 1;
      const std::string label = std::string(text) + " at " + std::to_string(static_cast<double>(value));
      ExpectSame(label, quick.outcome, slow.outcome);
      EXPECT_EQ(quick.bytes, slow.bytes) << label;
    }
    ElementStoreNumber(m->dataObject, 2, 1);
  }
}

}  // namespace

namespace {

// Len of a String scalar is a step of the program: its text's length, read
// where the text is stored. Any other argument, a text Len would copy, or a
// word given another handler stays on the token path, and every path ends
// alike: value, cursor, token globals and error.
class TextLengthReplayTest : public WholeReplayTest {
 protected:
  VariableRecord *s = nullptr, *e = nullptr;
  void SetUp() override {
    WholeReplayTest::SetUp();
    KeywordRegister("Len", 244, 20, AsKeywordHandler(Len), 0, 1, "", "");
    s = AddString("T", "12");
    e = AddString("E", "");
    AddString("C", "const", true);
    AddVariant("V", 0, "variant");
    VariableRecord *texts = AddArray("SA", MainTypeString, TypeCodeString, 2);
    ElementStoreString(texts->dataObject, "abc", 1);
  }
  bool MadeAndAgrees(const std::string &text, Entry entry) {
    Load(text);
    Run(entry);
    Run(entry);
    AllPathsAgree(text, entry, false);
    return Replays();
  }
};

const Row TextLengthRows[] = {
    {"N + Len(T)", true},          {"Len(T) * 2 - N", true},        {"Len( T ) + 1", true},
    {"Len(T) + Len(E)", true},     {"Mod(Len(T) + N, 4)", true},    {"A(Len(T) + 1) + 1", true},
    {"Len(T) > 1 And N = 7", true}, {"Len(T) - 2147483647 - 2", true}, {"Len(T)", true},
    {"Len(T), 1", true},           {"Len T + 1", false},            {"Len(T & T) + 1", false},
    {"Len(T + \"x\") + 1", false}, {"Len(\"abc\") + 1", false},     {"Len(N) + 1", false},
    {"Len(C) + 1", false},         {"Len(V) + 1", false},           {"Len(SA(1)) + 1", false},
    {"Len(T + 1", false},          {"Len() + 1", false},            {"Len(T, T) + 1", false},
};

TEST_F(TextLengthReplayTest, EveryRowEndsAlikeOnAllPaths) {
  for (const Row &r : TextLengthRows) {
    for (Entry entry : {ByParseNumber, ByInlineStatement, ByInlineHandler}) {
      const bool replays = MadeAndAgrees(r.text, entry);
      EXPECT_EQ(replays, r.replays) << r.text << " by entry " << entry;
    }
  }
}

// The text changes between passes: read afresh, emptied, and past the length
// Len reads without a copy (the token path then decides, and gives its value).
TEST_F(TextLengthReplayTest, LaterPassesOfAnotherText) {
  for (const char *text : {"N + Len(T)", "Len(T)", "Len(T) * 3 + Len(T)"}) {
    ASSERT_TRUE(MadeAndAgrees(text, ByInlineStatement)) << text;
    for (size_t length : {5u, 0u, 1018u, 1019u, 5000u, 2u}) {
      ElementStoreString(s->dataObject, std::string(length, 'q'), 1);
      AllPathsAgree(std::string(text) + " over " + std::to_string(length) + " bytes", ByInlineStatement, false);
    }
    EXPECT_TRUE(Replays()) << text;
    ElementStoreString(s->dataObject, "12", 1);
  }
}

// Len given another handler between passes is called; borrowing switched off
// leaves every call to the token path.
TEST_F(TextLengthReplayTest, AnotherHandlerOrNoBorrowingTakesTheTokenPath) {
  Load("Len(T) + 1");
  Run(ByInlineStatement);
  Run(ByInlineStatement);
  EXPECT_EQ(Run(ByInlineStatement).value, 3);
  ASSERT_TRUE(Replays());
  TextBorrowEnabled = 0;
  AllPathsAgree("Len(T) + 1 without borrowing", ByInlineStatement, false);
  TextBorrowEnabled = 1;
  KeywordRegister("Len", 244, 20, AsKeywordHandler(TickHandler), 0, 1, "", "");
  Outcome called = Run(ByInlineStatement);
  EXPECT_EQ(TickCalls, 1);
  ExprReplayEnabled = 0;
  Outcome slow = Run(ByInlineStatement);
  ExprReplayEnabled = 1;
  EXPECT_EQ(TickCalls, 2);
  EXPECT_EQ(called.value + 1, slow.value);  // the tick counts up; the ends are alike
  EXPECT_EQ(called.position, slow.position);
  EXPECT_EQ(called.error, slow.error);
}

}  // namespace

namespace {

// Programs of one or two steps (a variable or an element by a variable
// subscript, with a constant or a variable added, subtracted or compared)
// are run on whole numbers without the loop: every path ends alike, also
// where a step overflows, an operand is no Long or the element is missing.
class ShortProgramReplayTest : public WholeReplayTest {
 protected:
  VariableRecord *i = nullptr;
  void SetUp() override {
    WholeReplayTest::SetUp();
    i = AddNumber("I", TypeCodeLong, 3);
  }
};

const char *const ShortRows[] = {
    "I <= N",         "N > I",          "I = 3",          "I <> N",          "A(I) < N",
    "A(I) >= 30",     "A(I) - 7",       "A(I) + NEG",     "A(I) - BIG",      "A(I)",
    "A( I )",         "D(I)",           "D(I) < I",       "F(I) + 1",        "A(I) = Z",
    "Z < I",          "I + Z",          "BIG + BIG",      "NEG - BIG",       "NEG - 2147483647",
    "BIG + 2147483647", "I - I",        "NIL - NIL",      "A(I) - A(I)",     "A(NIL) + 1",
    "A(NIL)",         "A(I) * 2",       "I + BIG + BIG",  "A(I) < 2.5",      "I + 0.5",
};

TEST_F(ShortProgramReplayTest, EveryRowEndsAlikeOnAllPaths) {
  for (const char *text : ShortRows)
    for (Entry entry : {ByParseNumber, ByInlineStatement, ByInlineHandler}) AllPathsAgree(text, entry);
}

// The variables change between passes: the subscript leaves the array or
// lands between elements, a sum overflows 32 bits and comes back.
TEST_F(ShortProgramReplayTest, LaterPassesOfOtherValues) {
  for (int32_t mode : {482, 483}) {
    BoundCheckMode = mode;
    for (const char *text : {"A(I) < N", "A(I)", "A(I) + NEG", "I + N", "I <= BIG"}) {
      ElementStoreNumber(i->dataObject, 3, 1);
      Load(text);
      Run(ByInlineStatement);
      Run(ByInlineStatement);
      ASSERT_TRUE(Replays()) << text;
      for (ExtendedValue value : {5.0L, 6.0L, 0.0L, -1.0L, 2147483647.0L, 1.0L, -2147483648.0L, 4.0L}) {
        ElementStoreNumber(i->dataObject, value, 1);
        AllPathsAgree(std::string(text) + " with I = " + std::to_string(static_cast<double>(value)),
                      ByInlineStatement, false);
      }
    }
  }
  BoundCheckMode = 482;
  ElementStoreNumber(i->dataObject, 3, 1);
}

}  // namespace
