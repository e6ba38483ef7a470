// Expressions that hold script calls, run in real programs: each program runs
// with the levels and plain operands read in one frame, with the levels and
// the atom step in full, and in full without replayed programs; all three
// must print the same, stop with the same error report, and leave the same
// value, cursor, token globals and nesting depth behind every probed
// expression.
#include "tests/unit/engine/engine_fixture.h"

#include "data/data.h"
#include "eval/eval_internal.h"

#include <cctype>
#include <string>
#include <vector>

namespace {

// Shared by the three probe handlers: each appends one line per call, in execution order, so
// comparing the text also compares the order of evaluation. RunOnce empties it before a run and
// copies it out afterwards.
std::string ProbeLog;

// What the reader of an argument left: its value, the cursor, the token
// globals, the depth of the nesting guard and the error so far.
void LogAfterRead(const char *reader, const ExtendedValue &value) {
  // 21 significant digits tell apart any two values of an 80-bit long double, so a difference in
  // the last bit of a result still shows up as different text.
  char number[64];
  snprintf(number, sizeof number, "%.21Lg", value);
  // Gives a line such as "P 5 @120/118 7:3 p118 vI d1 e0". The token pointer is logged as an index
  // into TokenArray, since the array's address may differ from run to run; -1 stands for either
  // pointer being null, and "-" for no current variable.
  ProbeLog += std::string(reader) + " " + number + " @" + std::to_string(SourcePosition) + "/" +
              std::to_string(TokenStartPosition) + " " + std::to_string(TokenCode) + ":" +
              std::to_string(TokenClass) + " p" +
              std::to_string(TokenPointer && TokenArray ? static_cast<int32_t>(TokenPointer - TokenArray) : -1) +
              " v" + (TokenVariable ? TokenVariable->name : "-") + " d" +
              std::to_string(EvalNestingGuard::depth) + " e" + std::to_string(LastErrorCode) + "\n";
}

// Probe(x): x read as a module's handler reads a number; ProbeI(x): as the
// library's one-argument keywords read theirs. Each gives x back.
ExtendedValue ProbeHandler() {
  // Stays 0 if the parse stores nothing, so the logged value is defined even after an error.
  ExtendedValue value = 0;
  // The parenthesis is optional, and whether it was taken decides if a closing one is demanded
  // below.
  bool opened = TokenTakeIfCode(OpOpenParen);
  Quorvelin_ParseNumber(&value);
  // Logged before the closing parenthesis is taken: taking it could move the cursor and the token
  // globals, and the log must show what the reader itself left.
  LogAfterRead("P", value);
  if (opened && !TokenTakeIfCode(OpCloseParen)) RaiseRunTimeError(20, "");
  return value;
}
ExtendedValue ProbeInlineHandler() {
  ExtendedValue value = 0;
  bool opened = TokenTakeIfCode(OpOpenParen);
  // The one step that differs from ProbeHandler: the argument goes through InlineAtomArgument
  // instead of Quorvelin_ParseNumber, so the same expression can be probed through both readers.
  InlineAtomArgument(value);
  LogAfterRead("I", value);
  if (opened && !TokenTakeIfCode(OpCloseParen)) RaiseRunTimeError(20, "");
  return value;
}
// The locals whose cached record is taken as current here but is not what
// their name means in the level the statement runs in: a lookup of each
// name against its cache, the token globals given back afterwards.
std::string StaleLocals() {
  // VariableResolve delivers its result in these globals, so they are saved first; without that,
  // the check would disturb the very state the runs are compared on.
  VariableRecord *const variable = TokenVariable;
  const int32_t tokenClass = TokenClass;
  std::string stale;
  for (int32_t at = 0; at < TokenCacheSlots; ++at) {
    const TokenRecord &slot = TokenArray[at];
    // A slot whose serial differs from ScopeSerial is not taken as current, so an outdated record
    // there is no error. What remains are local variables cached for the present scope.
    if (slot.Kind != TokenClassLocalVariable || slot.CachedScopeSerial != ScopeSerial) continue;
    // Without a stored token text the name is cut from the source: it ends just before
    // NextPosition and is TextLength long. With NextPosition 48 and TextLength 3 it is the
    // characters at 45 to 47.
    std::string name = TokenTextArray[at] ? std::string(DynStrView(TokenTextArray[at]))
                                          : std::string(SourceText + slot.NextPosition - slot.TextLength,
                                                        static_cast<size_t>(slot.TextLength));
    // The lookup is given the name in upper case. The cast to unsigned char is needed because
    // toupper is undefined for negative char values other than EOF.
    for (char &c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    VariableResolve(name, 0);
    // Compares record addresses, not values, so two variables that happen to hold the same number
    // are still told apart. AllModesAgree searches the log for " stale " with both blanks; change
    // the marker in both places or the check finds nothing.
    if (TokenVariable != slot.CachedRecord) stale += " stale " + name + "@" + std::to_string(at);
  }
  TokenVariable = variable;
  TokenClass = tokenClass;
  return stale;
}

// The statement Seen: what the statement before it left of the last
// variable read, the current token, and the locals cached wrongly.
void SeenHandler() {
  // Read on entry, before StaleLocals does its lookups through the same global.
  const VariableRecord *v = TokenVariable;
  ProbeLog += std::string("S ") + (v ? v->name : "-");
  // The value is added just for a numeric scalar that has a data object; arrays, texts and other
  // types are logged by name alone.
  if (v && v->mainType == MainTypeNumber && !v->isArray && v->dataObject)
    ProbeLog += "=" + std::to_string(static_cast<double>(ScalarGetNumber(v->dataObject)));
  ProbeLog += " '" + std::string(DynStrView(CurrentTokenText)) + "'" + StaleLocals() + "\n";
}

// One script program, a string per source line without line ends. A last line of the form "' error
// N" gives the expected error code; without it the program must end with code 0.
struct CallCase {
  const char *name;
  std::vector<std::string> lines;
};
// GoogleTest finds this overload by argument-dependent lookup and then shows the case's name in
// messages instead of the raw bytes of the struct.
void PrintTo(const CallCase &c, std::ostream *os) { *os << c.name; }

// A copy of the state at the end of a run. The texts are held as std::string because the engine is
// torn down and set up again before the next run.
struct RunEnd {
  std::string output, probes, text;
  int32_t error, position, start, code, tokenClass, depth;
};

// InLine sets both CallOperandsInLine and ExprReplayEnabled, Full clears the first, and
// FullWithoutReplay clears both.
enum Mode { InLine, Full, FullWithoutReplay };

class CallExprTest : public EngineTest, public ::testing::WithParamInterface<CallCase> {
 protected:
  // The switches are globals, and the last run of AllModesAgree leaves both at 0. They go back to
  // 1 here so that later tests in the same process do not inherit that mode.
  void TearDown() override {
    CallOperandsInLine = 1;
    ExprReplayEnabled = 1;
    EngineTest::TearDown();
  }

  RunEnd RunOnce(const std::vector<std::string> &lines, Mode mode) {
    // Each run needs a fresh engine, or variables and cached tokens of the previous mode could
    // hide a difference. Tearing down first keeps the calls paired: GoogleTest has already called
    // SetUp once and will call TearDown once more after the last run.
    EngineTest::TearDown();
    EngineTest::SetUp();
    // Registered again after each SetUp. Return type 20 goes with the two handlers that return an
    // ExtendedValue, 0 with Seen, which returns nothing.
    KeywordRegister("Probe", 9111, 20, AsKeywordHandler(ProbeHandler), 0, 1, "", "");
    KeywordRegister("ProbeI", 9112, 20, AsKeywordHandler(ProbeInlineHandler), 0, 1, "", "");
    KeywordRegister("Seen", 9113, 0, AsKeywordHandler(SeenHandler), 0, 0, "", "");
    CallOperandsInLine = mode == InLine ? 1 : 0;
    ExprReplayEnabled = mode == FullWithoutReplay ? 0 : 1;
    LastErrorCode = 0;
    ProbeLog.clear();
    std::string text;
    for (const std::string &line : lines) text += line + "\r\n";
    // Capture must be ended by GetCapturedStdout before the next run starts its own, as GoogleTest
    // allows one stdout capture at a time.
    testing::internal::CaptureStdout();
    RunScriptText(text);
    // The globals are read right after the run, while they still hold what the program left.
    RunEnd end;
    end.output = testing::internal::GetCapturedStdout();
    end.probes = ProbeLog;
    end.text = std::string(DynStrView(CurrentTokenText));
    end.error = LastErrorCode;
    end.position = SourcePosition;
    end.start = TokenStartPosition;
    end.code = TokenCode;
    end.tokenClass = TokenClass;
    end.depth = EvalNestingGuard::depth;
    return end;
  }

  // Uses EXPECT rather than ASSERT, so a single failing case reports all the fields that differ,
  // which helps to see whether the value, the cursor or the token globals went astray.
  static void ExpectSame(const std::string &label, const RunEnd &a, const RunEnd &b) {
    EXPECT_EQ(a.output, b.output) << label;
    EXPECT_EQ(a.probes, b.probes) << label;
    EXPECT_EQ(a.error, b.error) << label;
    EXPECT_EQ(a.text, b.text) << label << ": CurrentTokenText";
    EXPECT_EQ(a.position, b.position) << label << ": SourcePosition";
    EXPECT_EQ(a.start, b.start) << label << ": TokenStartPosition";
    EXPECT_EQ(a.code, b.code) << label << ": TokenCode";
    EXPECT_EQ(a.tokenClass, b.tokenClass) << label << ": TokenClass";
    EXPECT_EQ(a.depth, b.depth) << label << ": nesting depth";
  }

  // Both other modes are compared with the in-line run, which makes them equal to each other as
  // well.
  void AllModesAgree(const std::string &name, const std::vector<std::string> &lines, int32_t error) {
    const RunEnd inLine = RunOnce(lines, InLine);
    const RunEnd full = RunOnce(lines, Full);
    const RunEnd bare = RunOnce(lines, FullWithoutReplay);
    ExpectSame(name + " (in line against the full levels)", inLine, full);
    ExpectSame(name + " (in line against the full levels without replay)", inLine, bare);
    // Equal logs do not rule out a wrongly cached local, since all three modes could share the
    // mistake, so each log is searched by itself.
    for (const RunEnd *end : {&inLine, &full, &bare})
      EXPECT_EQ(end->probes.find(" stale "), std::string::npos) << name << ": a local cached wrongly";
    // Checking one run is enough here, because ExpectSame has already compared the error codes.
    EXPECT_EQ(inLine.error, error) << name;
    // Guards against an empty comparison: programs that print nothing would agree on their output
    // without showing anything.
    EXPECT_FALSE(inLine.output.empty()) << name << ": the program shows nothing";
  }
};

TEST_P(CallExprTest, InLineLevelsEndAsTheFullLevels) {
  const CallCase &c = GetParam();
  // The case's own last line names the error it ends with, if any.
  int32_t error = 0;
  std::vector<std::string> lines = c.lines;
  // rfind with position 0 tests for a prefix, and 8 is the length of "' error ", so "' error 400"
  // yields 400. The line stays in the program, where the leading apostrophe makes it a script
  // comment.
  if (!lines.empty() && lines.back().rfind("' error ", 0) == 0) error = std::stoi(lines.back().substr(8));
  AllModesAgree(c.name, lines, error);
}

// Most programs loop, so the same expression is evaluated on a first and on later passes, and
// several errors strike only on a later one. In the global operand case with i = 1, reading left
// to right gives 1 + 20 + 2 = 23, since Bump raises g to 2; rereading the first g after the call
// would give 24.
const CallCase CallCases[] = {
    {"recursion: a sum of two calls, a leaf returning its parameter",
     {"Function Fib(ByVal n As Long) As Long", "  If n < 2 Then", "    Function = n", "  Else",
      "    Function = Fib(n - 1) + Fib(n - 2)", "    Seen", "  End If", "End Function", "Dim i As Long, r As String",
      "For i = 0 To 9", "  r = r & Fib(i) & \" \" & Probe(Fib(i) - Fib(i - 1) * 2 + i) & \",\"", "Next",
      "MsgBox 0, r"}},
    {"deep recursion: a call as the argument of a call, nested during the first evaluation",
     {"Function Ack(ByVal m As Long, ByVal n As Long) As Long", "  If m = 0 Then", "    Function = n + 1",
      "  ElseIf n = 0 Then", "    Function = Ack(m - 1, 1)", "  Else", "    Function = Ack(m - 1, Ack(m, n - 1))",
      "  End If", "End Function", "Dim r As String", "r = Ack(2, 3) & \" \" & ProbeI(Ack(1, 2) + Ack(2, 1))",
      "MsgBox 0, r & \" \" & Ack(3, 2)"}},
    {"a call that changes a global operand of its own expression, read before and after it",
     {"Dim g As Long, s As Long, i As Long, r As String", "Function Bump(ByVal k As Long) As Long", "  g = g + k",
      "  Function = g * 10", "End Function", "For i = 1 To 4", "  g = i", "  s = g + Bump(i) + g",
      "  r = r & s & \" \"", "  s = Probe(g - Bump(1) * g) + ProbeI(g + Bump(g) - g)", "  Seen",
      "  r = r & s & \" \"", "Next", "MsgBox 0, r & g"}},
    {"ByRef: the callee raises the caller's local and global beside the call",
     {"Dim t As Long", "Function Inc(ByRef x As Long) As Long", "  x = x + 1", "  Function = x * 100",
      "End Function", "Function Use(ByVal k As Long) As Long", "  Local a As Long", "  a = k",
      "  Function = a + Inc(a) + a + Inc(t) + t", "  Seen", "End Function", "Dim i As Long, r As String",
      "For i = 1 To 4", "  r = r & Use(i) & \" \" & Probe(t + Inc(t) - t) & \" \"", "Next", "MsgBox 0, r & t"}},
    {"nested calls in arguments and beside each other, with signs, products, powers and a cast",
     {"Function F(ByVal k As Long) As Long", "  Function = k * 3 - 1", "End Function",
      "Function G(ByVal k As Double) As Double", "  Function = k / 4", "End Function",
      "Dim i As Long, r As String, x As Double", "For i = 1 To 4",
      "  x = F(G(i) + 1) * G(F(i)) - -F(i) ^ 2 + F(i) \\ 3 + (G(i) * 3) As Long",
      "  r = r & x & \" \" & ProbeI(+F(i) / G(i) - F(F(i)))", "  r = r & \" \" & Probe(Mod(F(i), 2) - F(2))", "Next",
      "MsgBox 0, r"}},
    {"comparisons, ranges and logical operators beside calls, in IF and in values",
     {"Function F(ByVal k As Long) As Long", "  Function = k * 2", "End Function", "Dim i As Long, r As String",
      "For i = 0 To 5", "  If F(i) > 4 And F(i) <= 8 Or Not F(i) Then r = r & \"a\" Else r = r & \"b\"",
      "  If F(i) >< 2, 6 Then r = r & \"c\"", "  r = r & Probe(F(i) = 4) & ProbeI(F(i) And 6 Or F(1) XOR 3)",
      "  r = r & Probe(Not F(i) = 2 And F(i) <> 0) & \" \"", "  Seen", "Next", "MsgBox 0, r"}},
    {"an error raised inside a call in the middle of a sum",
     {"Dim z As Long, s As Long, i As Long", "Function Bad(ByVal k As Long) As Long", "  Function = k / z",
      "End Function", "Function Ok(ByVal k As Long) As Long", "  Function = k + 1", "End Function",
      "z = 1", "For i = 1 To 5", "  If i = 4 Then z = 0", "  s = Ok(i) + Bad(i) + Ok(i)", "  MsgBox 0, \"\" & s",
      "Next", "' error 3"}},
    {"an error raised after a call, in the next operator of the same expression",
     {"Dim z As Long, s As Long, i As Long", "Function Ok(ByVal k As Long) As Long", "  Function = k + 1",
      "End Function", "z = 2", "For i = 1 To 4", "  If i = 3 Then z = 0",
      "  s = Probe(Ok(i) + Ok(i) / z) + Ok(1)", "  MsgBox 0, \"\" & s", "Next", "' error 3"}},
    {"an error in the argument of a call on a later pass",
     {"Dim z As Long, i As Long", "Function Ok(ByVal k As Long) As Long", "  Function = k + 1", "End Function",
      "Function Outer(ByVal k As Long) As Long", "  Function = Ok(k) + Ok(k \\ z) * 2", "End Function",
      "z = 1", "For i = 1 To 4", "  If i = 3 Then z = 0", "  MsgBox 0, \"\" & ProbeI(Outer(i) - i)", "Next",
      "' error 3"}},
    {"an element out of range after a call on a later pass of a loop",
     {"Function Ok(ByVal k As Long) As Long", "  Function = k + 1", "End Function",
      "Dim i As Long, s As Long, a(2) As Long", "For i = 1 To 4", "  s = Ok(i) * 2 + a(i) - Ok(i)",
      "  MsgBox 0, \"\" & s", "Next", "' error 400"}},
    {"text functions and text operands beside numeric calls",
     {"Function T$(ByVal k As Long)", "  Function = \"1\" & k", "End Function", "Function F(ByVal k As Long) As Long",
      "  Function = k + 7", "End Function", "Dim i As Long, r As String, s As Long", "For i = 1 To 3",
      "  s = Len(T$(i)) + F(i) + Val(T$(i)) - F(i)", "  r = r & s & \" \" & Probe(F(i) + Len(r)) & \" \"", "Next",
      "MsgBox 0, r"}},
    {"a local of another type on some calls beside a call",
     {"Function F(ByVal k As Long) As Long", "  Function = k + 1", "End Function",
      "Function P(ByVal k As Long) As Long", "  If Mod(k, 2) = 0 Then", "    Local v As Long", "    v = k * 10",
      "  Else", "    Local v As Double", "    v = k / 4", "  End If", "  Function = v + F(k) * 100 + v", "  Seen",
      "End Function", "Dim i As Long, r As String", "For i = 1 To 5", "  r = r & P(i) & \" \"", "Next",
      "MsgBox 0, r"}},
    {"calls nested deeper than an expression may nest: the nesting error named alike",
     {"Function F(ByVal k As Long) As Long", "  Function = k + 1", "End Function", "Dim s As Long",
      "s = " + [] {
        // 199 calls that each add 1 to the innermost 1 come to 200. This nest is expected to
        // succeed, and its MsgBox gives the program output before the error.
        std::string nested;
        for (int k = 0; k < 199; ++k) nested += "F(";
        nested += "1";
        for (int k = 0; k < 199; ++k) nested += ")";
        return nested;
      }(),
      "MsgBox 0, \"\" & s", "s = " + [] {
        // Three levels more than the nest above, expected to end in error 90. The nesting depth
        // left behind is compared too, so unwinding from the error must match in all modes.
        std::string nested;
        for (int k = 0; k < 202; ++k) nested += "F(";
        nested += "1";
        for (int k = 0; k < 202; ++k) nested += ")";
        return nested;
      }(),
      "MsgBox 0, \"\" & s", "' error 90"}},
    {"a statics counter and EXIT FUNCTION in calls summed with the counter itself",
     {"Dim c As Long", "Function Count(ByVal k As Long) As Long", "  Static n As Long", "  n = n + 1", "  c = n",
      "  If k > 2 Then", "    Function = n", "    Exit Function", "  End If", "  Function = -n", "End Function",
      "Dim i As Long, r As String, s As Long", "For i = 1 To 5", "  s = c + Count(i) + c - Count(i + 1)",
      "  r = r & s & \" \" & ProbeI(c * 2 - Count(i) + c)", "Next",
      "MsgBox 0, r"}},
    {"a single call read inside its own first evaluation, then alone after it as a single atom",
     {"Function R(ByVal k As Long) As Long", "  If k <= 0 Then", "    Function = 1", "  Else",
      "    Function = Probe(R(k - 1)) + ProbeI(R(k - 2) * 2)", "  End If", "End Function",
      "Function S(ByVal k As Long) As Long", "  If k > 0 Then", "    Function = ProbeI(S(k - 1))", "    Seen", "  Else", "    Function = 5", "  End If", "End Function", "Dim i As Long, t As String", "t = S(3) & R(3) & \" \"", "For i = 1 To 3",
      "  t = t & R(i) & \" \" & S(i) & \" \"", "Next", "MsgBox 0, t"}},
    {"recursion: the body after the scans that pass its own calls, the arguments read in the caller's level",
     {"Function Fib(ByVal n As Long) As Long", "  If n < 2 Then", "    Function = n", "  Else",
      "    Function = Fib(n - 1) + Fib(n - 2)", "  End If", "  Seen", "End Function",
      "Function Ack(ByVal m As Long, ByVal n As Long) As Long", "  Local k As Long", "  k = n - 1",
      "  Select Case m", "    Case 0", "      Function = n + 1", "    Case Else",
      "      If n = 0 Then Function = Ack(m - 1, 1) Else Function = Ack(m - 1, Ack(m, k))", "  End Select",
      "  Seen", "End Function", "Dim i As Long, r As String", "For i = 0 To 4",
      "  r = r & Fib(i) & \" \" & Probe(Fib(i) + i) & \" \" & Ack(1, i) & \",\"", "Next",
      "MsgBox 0, r & Ack(2, 2)"}},
};
// Tests are named by their index in CallCases, so a case inserted in the middle renumbers those
// after it.
INSTANTIATE_TEST_SUITE_P(Calls, CallExprTest, ::testing::ValuesIn(CallCases));

}  // namespace
