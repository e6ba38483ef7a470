// The IF and SELECT scan memos over local variables, run in real calls: each
// program runs once with the memos and once with every scan read in full, and
// both runs must print the same, stop with the same error report, and leave
// the same token globals at every Probe statement (the statement that follows
// a skip sees what the skip's last reads left).
#include "tests/unit/engine/engine_fixture.h"

#include "data/data.h"
#include "flow/skip_memo.h"

#include <string>
#include <vector>

namespace {

// Runs each script program twice on a freshly built engine, first with SkipMemoEnabled 0 and then
// with 1, and compares what the two runs leave behind. While a program runs, its Probe statements
// call ProbeHandler, which appends one record to ProbeLog. RunOnce clears that shared log before
// the run, then copies it with the captured output and the token globals into a RunEnd. The
// expected results are not written down anywhere: the full run is the reference for the memo run.
std::string ProbeLog;

// What a statement right after a skip can see of it: the block levels, the
// last variable read (its name and, for a numeric scalar, its value, so that
// the records of different calls differ) and the current token text.
void ProbeHandler() {
  // A record has the form "IfLevel/SelectLevel variable 'text'". Inside one IF block, with a
  // numeric scalar N holding 3 read last, it begins "1/0 N=3.000000".
  ProbeLog += std::to_string(IfLevel) + "/" + std::to_string(SelectLevel) + " ";
  const VariableRecord *v = TokenVariable;
  // With no variable a dash is logged, so a run that leaves TokenVariable null still differs from
  // one that leaves a record there.
  if (!v) {
    ProbeLog += "-";
  } else {
    ProbeLog += v->name;
    // Arrays, non-numeric variables and records with no dataObject are logged by name alone, since
    // ScalarGetNumber is given the data object and reads one number from it.
    if (v->mainType == MainTypeNumber && !v->isArray && v->dataObject)
      ProbeLog += "=" + std::to_string(static_cast<double>(ScalarGetNumber(v->dataObject)));
  }
  // The line break closes the record. The logs are later compared as whole strings, so one Probe
  // more or less, or two in another order, also makes the runs differ.
  ProbeLog += " '" + std::string(DynStrView(CurrentTokenText)) + "'\n";
}

// One program and what its memo run must show. The lines are kept without line ends, which RunOnce
// adds.
struct CallCase {
  const char *name;
  std::vector<std::string> lines;
  // Compared with the memo run only; the full run must list nothing whatever this says.
  bool localsListed;   // whether a memo that lists locals is made
};
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of CallCase. Without it the parameter would be printed as raw bytes.
void PrintTo(const CallCase &c, std::ostream *os) { *os << c.name; }

// Holds copies and no pointers into the engine: the engine of the first run is torn down before
// the second starts, so the record behind TokenVariable could be neither kept nor compared by
// address. The variable is compared through its name and value in the probes instead.
struct RunEnd {
  std::string output, probes, text;
  int32_t error, position, start, code, tokenClass, ifLevel, selectLevel;
  // Size of SkipMemoLocalReads when the run ended; the test only asks whether it is zero.
  size_t listed;
};

class SkipMemoCallsTest : public EngineTest, public ::testing::WithParamInterface<CallCase> {
 protected:
  // The switch is a global that outlives the test. It is set back to 1 here so that a test that
  // ends with the memos off does not change how later tests in the same process run.
  void TearDown() override {
    SkipMemoEnabled = 1;
    EngineTest::TearDown();
  }

  // Gives one complete run from a new engine, so nothing the program declared or cached in the
  // previous run can reach this one. The caller gets everything by value and may call again at
  // once.
  RunEnd RunOnce(const CallCase &c, bool memos) {
    // GoogleTest has already called SetUp before the test body, so the engine is taken down first
    // and then built again. This keeps the calls paired: the engine of the last run is left for
    // the fixture's own TearDown.
    EngineTest::TearDown();
    EngineTest::SetUp();
    // Must stand between SetUp and RunScriptText, because the Probe lines of the program reach
    // ProbeHandler through this registration.
    KeywordRegister("Probe", 9101, 0, AsKeywordHandler(ProbeHandler), 0, 0, "", "");
    // Set before the program text runs, so that all scans of one run work under the same setting.
    SkipMemoEnabled = memos ? 1 : 0;
    // Cleared so that the code copied below belongs to this run and not to an earlier one.
    LastErrorCode = 0;
    ProbeLog.clear();
    std::string text;
    for (const std::string &line : c.lines) text += line + "\r\n";
    // GoogleTest allows one stdout capture at a time, so this call and GetCapturedStdout have to
    // stay paired. An early return between them would break the next run's capture.
    testing::internal::CaptureStdout();
    RunScriptText(text);
    RunEnd end;
    end.output = testing::internal::GetCapturedStdout();
    end.probes = ProbeLog;
    // The globals are copied straight after the run, before anything else can read a token or
    // rebuild the engine.
    end.text = std::string(DynStrView(CurrentTokenText));
    end.error = LastErrorCode;
    end.position = SourcePosition;
    end.start = TokenStartPosition;
    end.code = TokenCode;
    end.tokenClass = TokenClass;
    end.ifLevel = IfLevel;
    end.selectLevel = SelectLevel;
    end.listed = SkipMemoLocalReads.size();
    return end;
  }
};

TEST_P(SkipMemoCallsTest, MemoisedScansEndAsFullScans) {
  const CallCase &c = GetParam();
  // The full run goes first, so its count of lists cannot include any that this case's memo run
  // makes.
  const RunEnd full = RunOnce(c, false);
  const RunEnd memo = RunOnce(c, true);
  // Proves that the switch works. If the first run also made memos, the comparisons below would
  // set one memo run against another and could pass with both wrong.
  EXPECT_EQ(full.listed, 0u) << c.name << ": no memo is made with the memos off";
  // Proves that the case takes the path it was written for. Without this check, a program whose
  // scans were never memoised would pass all the equalities below.
  EXPECT_EQ(memo.listed != 0, c.localsListed) << c.name << ": a memo listing locals";
  EXPECT_EQ(memo.output, full.output) << c.name;
  EXPECT_EQ(memo.probes, full.probes) << c.name;
  EXPECT_EQ(memo.error, full.error) << c.name;
  EXPECT_EQ(memo.text, full.text) << c.name << ": CurrentTokenText";
  EXPECT_EQ(memo.position, full.position) << c.name << ": SourcePosition";
  EXPECT_EQ(memo.start, full.start) << c.name << ": TokenStartPosition";
  EXPECT_EQ(memo.code, full.code) << c.name << ": TokenCode";
  EXPECT_EQ(memo.tokenClass, full.tokenClass) << c.name << ": TokenClass";
  EXPECT_EQ(memo.ifLevel, full.ifLevel) << c.name << ": IfLevel";
  EXPECT_EQ(memo.selectLevel, full.selectLevel) << c.name << ": SelectLevel";
  // Two runs that show nothing would compare equal. Probes or output alone are enough: the case
  // that stops with an error has no MsgBox and relies on its probes. Only the full run is tested,
  // as the memo run has been compared with it above.
  EXPECT_FALSE(full.probes.empty() && full.output.empty()) << c.name << ": the program shows nothing";
}

// Most programs call a function several times with arguments that change the branch taken, so a
// memo made in one call is met again when the locals are other records. In the case with D, even k
// makes a local e of k * 3 while odd k reads the global 1000: D(1) is 1000 - 1 = 999, D(2) is 6 -
// 2 = 4 and D(4) is 12 + 4 = 16. In the case with H, calls 1 to 3 skip the ELSE, and call 4 then
// reaches a(5) in an array dimensioned a(3). A new case needs a Probe or some output.
const CallCase CallCases[] = {
    {"recursion: both branches skipped in turn, the parameter read last",
     {"Function Fib(ByVal n As Long) As Long", "  If n < 2 Then", "    Function = n", "  Else", "    Probe",
      "    Function = Fib(n - 1) + Fib(n - 2)", "  End If", "  Probe", "End Function", "MsgBox 0, \"\" & Fib(9)"},
     true},
    {"an ELSEIF chain and a nested block over locals, deep recursion",
     {"Function Ack(ByVal m As Long, ByVal n As Long) As Long", "  If m = 0 Then", "    Function = n + 1",
      "  ElseIf n = 0 Then", "    Probe", "    Function = Ack(m - 1, 1)", "  Else", "    If n > m Then",
      "      Probe", "    End If", "    Function = Ack(m - 1, Ack(m, n - 1))", "  End If", "  Probe",
      "End Function", "MsgBox 0, \"\" & Ack(2, 3)"},
     true},
    {"two functions with locals of the same names take the same depth in turn",
     {"Dim r As String, i As Long", "Function F(ByVal a As Long) As Long", "  Local b As Long", "  b = a * 2",
      "  If a > 2 Then", "    Function = b + a", "  Else", "    Probe", "    Function = b - a", "  End If",
      "  Probe", "End Function", "Function G(ByVal b As Long) As Long", "  Local a As Long", "  a = b + 7",
      "  If b > 2 Then", "    Probe", "    Function = a * b", "  Else", "    Function = a - b", "  End If",
      "  Probe", "End Function", "For i = 1 To 5", "  r = r & F(i) & \",\" & G(i) & \" \"", "Next",
      "MsgBox 0, r"},
     true},
    {"statics and by-reference parameters read in the regions skipped",
     {"Dim total As Long, i As Long", "Function Count(ByRef acc As Long, ByVal k As Long) As Long",
      "  Static seen As Long", "  seen = seen + 1", "  If Mod(k, 3) = 0 Then", "    acc = acc + seen * k",
      "  ElseIf Mod(k, 3) = 1 Then", "    Probe", "    acc = acc - seen", "  Else", "    Probe",
      "    Function = seen + acc", "  End If", "  Probe", "End Function", "For i = 1 To 7", "  Count total, i",
      "Next", "MsgBox 0, total & \" \" & Count(total, 2)"},
     true},
    {"EXIT FUNCTION inside a branch, the other skipped",
     {"Function E(ByVal k As Long) As Long", "  Local t As Long", "  t = k * 10", "  If k > 2 Then",
      "    Function = t", "    Exit Function", "  Else", "    Probe", "    t = t + k", "  End If", "  Probe",
      "  Function = -t", "End Function", "Dim i As Long, r As String", "r = E(3) & \" \"", "For i = 1 To 5",
      "  r = r & E(i) & \" \"", "Next", "MsgBox 0, r"},
     true},
    {"an error in a branch skipped by the first calls: the report names its token",
     {"Dim a(3) As Long", "Function H(ByVal k As Long) As Long", "  Local j As Long", "  j = k + 1",
      "  If k < 4 Then", "    Probe", "    Function = j", "  Else", "    a(j) = k", "  End If",
      "End Function", "Dim i As Long", "For i = 1 To 6", "  H i", "Next"},
     true},
    {"a local dimensioned in a branch on some calls: the global of the name otherwise",
     {"Dim e As Long, i As Long, r As String", "e = 1000", "Function D(ByVal k As Long) As Long",
      "  If Mod(k, 2) = 0 Then", "    Dim e As Long", "    e = k * 3", "  End If", "  If k > 3 Then",
      "    Probe", "    Function = e + k", "  Else", "    Probe", "    Function = e - k", "  End If",
      "  Probe", "End Function", "For i = 1 To 6", "  r = r & D(i) & \" \"", "Next", "MsgBox 0, r & e"},
     true},
    {"a local dimensioned in a branch on some calls and no global: unknown, and named, in the other calls",
     {"Function U(ByVal k As Long) As Long", "  If Mod(k, 2) = 0 Then", "    Dim q As Long", "    q = k",
      "  End If", "  Local z As Long", "  If Mod(k, 2) = 1 Then", "    Probe", "    Function = k", "  Else",
      "    Function = q + k", "  End If", "  Probe", "End Function", "Dim i As Long, r As String",
      "For i = 1 To 5", "  r = r & U(i) & \" \"", "Next", "MsgBox 0, r"},
     true},
    {"a global read in a region whose local of that name is made later in the call",
     {"Dim x As Long, r As String", "x = 7", "Function P(ByVal k As Long) As Long", "  Local i As Long, acc As Long",
      "  For i = 1 To 3", "    If i = 3 Then", "      acc = acc + x", "    Else", "      Probe", "    End If",
      "    If i = 1 And Mod(k, 2) = 1 Then Dim x As Long : x = 50", "    If i = 2 Then x = x + 1", "  Next",
      "  Function = acc", "End Function", "Dim j As Long", "For j = 1 To 5", "  r = r & P(j) & \" \"", "Next",
      "MsgBox 0, r & x"},
     true},
    {"SELECT CASE over locals: the next CASE and END SELECT replayed, strings and elements",
     {"Function S(ByVal k As Long) As String", "  Local w As String, v(3) As Long, u As Long",
      "  v(1) = k : v(2) = k * 2 : u = Mod(k, 4)", "  Select Case u", "    Case 0", "      Probe",
      "      w = \"zero\" & v(1)", "    Case 1, 2", "      Probe", "      w = \"small\" & v(u)", "    Case Else",
      "      Probe", "      w = \"big\" & v(2) & u", "  End Select", "  Probe", "  Function = w",
      "End Function", "Dim i As Long, r As String", "For i = 1 To 8", "  r = r & S(i) & \" \"", "Next",
      "MsgBox 0, r"},
     true},
    {"single-line IFs whose rest reads locals, first and last, taken and then passed",
     {"Function L(ByVal k As Long) As Long", "  Local m As Long, n As Long", "  m = k", "  n = 2",
      "  If k > 3 Then m = m * n : n = n + m", "  Probe", "  If k < 2 Then n = 99 Else m = n + k", "  Probe",
      "  If k = 100 Then n = n", "  Probe", "  Function = m * 1000 + n", "End Function",
      "Dim i As Long, r As String", "For i = 1 To 10", "  r = r & L(Abs(11 - 2 * i) \\ 2 + 1) & \" \"", "Next",
      "MsgBox 0, r"},
     true},
    {"an array passed by reference, its elements read in the regions skipped",
     {"Dim arr(4) As Long, i As Long, r As String", "Function W(ByRef v() As Long, ByVal k As Long) As Long",
      "  If Mod(k, 2) = 0 Then", "    v(k \\ 2 + 1) = v(k \\ 2 + 1) + k", "  Else", "    Probe",
      "    Function = v(1) + k", "  End If", "  Probe", "End Function", "For i = 1 To 6",
      "  r = r & W(arr, i) & \" \"", "Next", "MsgBox 0, r & arr(2) & arr(3) & arr(4)"},
     true},
    {"lists mixing a parameter, a local read twice, a static and locals read already in the call",
     {"Function M(ByVal k As Long) As Long", "  Static s As Long", "  Local a As Long, j As Long",
      "  For j = 1 To 3", "    a = a + j", "    If Mod(k + j, 3) = 0 Then", "      Probe",
      "      a = a + s + k + a", "    ElseIf Mod(k + j, 3) = 1 Then", "      s = s + a * k - s", "    Else",
      "      Probe", "      Function = a + s + j + k", "    End If", "  Next", "  Probe",
      "  Function = a * 100 + s", "End Function", "Dim i As Long, r As String", "For i = 1 To 6",
      "  r = r & M(i) & \" \"", "Next", "MsgBox 0, r"},
     true},
    {"regions ending on a global after locals and on a local after a global, the probes right behind them",
     {"Dim g As Long, i As Long, r As String", "g = 5", "Function T(ByVal k As Long) As Long", "  Local a As Long",
      "  a = k * 3", "  If Mod(k, 3) = 0 Then", "    a = a + k + g", "  ElseIf Mod(k, 3) = 1 Then", "    Probe",
      "    g = g + a + k", "  Else", "    Probe", "    Function = g + a", "  End If", "  Probe",
      "  If k > 2 Then a = a + g Else g = a + k", "  Probe", "  Select Case k", "    Case 1, 4",
      "      Probe", "      a = g + k", "    Case Else", "      Probe", "      g = a + g + k", "  End Select",
      "  Probe", "  Function = a * 100 + g", "End Function", "For i = 1 To 6", "  r = r & T(i) & \" \"",
      "Next", "MsgBox 0, r & g"},
     true},
    {"parameters passed in a skipped region and read later in the same call, by value and by reference",
     {"Dim g As Long, i As Long, r As String", "Function K(ByVal a As Long, ByRef b As Long, ByVal c As Long) As Long",
      "  Local t As Long", "  t = a", "  If Mod(a, 3) = 0 Then", "    t = t + b * c + a", "    b = b + c",
      "  ElseIf Mod(a, 3) = 1 Then", "    Probe", "    t = c - a + b", "  Else", "    Probe",
      "    b = b - a * c", "  End If", "  Probe", "  Function = t * 100 + b + c + a", "End Function",
      "For i = 1 To 7", "  r = r & K(i, g, i * 2) & \" \"", "Next", "MsgBox 0, r & g"},
     true},
    {"a local read in a region before its LOCAL runs in the call, a global of its name, later reads in the call",
     {"Dim q As Long, i As Long, r As String", "q = 1000", "Function V(ByVal p As Long) As Long",
      "  Local j As Long, acc As Long", "  For j = 1 To 3", "    If j > 1 Then", "      acc = acc + q + p",
      "    Else", "      Probe", "    End If", "    If j = 1 Then Local q As Long : q = 7 * p", "  Next",
      "  Probe", "  Function = acc", "End Function", "For i = 1 To 4", "  r = r & V(i) & \" \"", "Next",
      "MsgBox 0, r & q"},
     true},
    {"a parameter alone, and then a parameter after locals, read last in the regions of a recursion",
     {"Function R(ByVal n As Long, ByVal d As Long) As Long", "  Local u As Long", "  u = n * d",
      "  If n < 2 Then", "    Function = u + n", "  ElseIf n = 2 Then", "    Probe",
      "    Function = R(n - 1, d) + u + n", "  Else", "    Probe", "    Function = R(n - 1, d + 1) + R(n - 2, u)",
      "  End If", "  Probe", "End Function", "MsgBox 0, \"\" & R(6, 1)"},
     true},
    {"a local UDT read through a point: scanned in full each time",
     {"Type Pair", "  a As Long", "  b As Long", "End Type", "Function Q(ByVal k As Long) As Long",
      "  Local p As Pair", "  p.a = k", "  If k > 2 Then", "    p.b = p.a * 2", "  Else", "    Probe",
      "    p.b = 1", "  End If", "  Function = p.a + p.b", "End Function", "Dim i As Long, r As String",
      "For i = 1 To 4", "  r = r & Q(i) & \" \"", "Next", "MsgBox 0, r"},
     false},
};
// Makes one test for each entry of CallCases and numbers them by position, so an entry put in the
// middle shifts the numbers of those behind it. The name streamed into each check identifies the
// case in a failure.
INSTANTIATE_TEST_SUITE_P(Calls, SkipMemoCallsTest, ::testing::ValuesIn(CallCases));

}  // namespace
