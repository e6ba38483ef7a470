// Programs through the block statements, one row per case: the variables it
// uses, its lines, what Out printed and the error it stopped with (0: none;
// 999999 is error code 0 with an additional text). Every row also checks
// that the blocks it left closed brought their levels back.
#include "tests/unit/flow/flow_fixture.h"

namespace {

// Drives the block statements from tables: a row supplies a small program and its expected result,
// and one parameterised test runs it on a fresh fixture. The row's variables are declared first,
// then its lines are joined into one text, loaded, keyword-cached and executed by the fixture's
// statement loop. Out gathers what the program prints in the shared FlowOutput, which is compared
// with the row together with LastErrorCode. The tables are grouped by statement and handed to the
// same test, so a new case is just a new row.
struct ProgramCase {
  const char *name;
  // Blank-separated words for Declare, such as "b:1 n": B with type code 1 and N as a Double. Rows
  // that never assign a variable rely on it starting at 0.
  const char *variables;
  // An element may hold several program lines, as those built by Repeated do.
  std::vector<std::string> lines;
  // Out adds a blank after each value, so a non-empty expectation ends in one: "1 2 " for two
  // calls. The comparison is exact, down to ".5" for a half.
  const char *output;
  int32_t error;
};

// The separator goes between elements only, so the last line ends at the end of the text without a
// CR LF. Rows such as "rem on the last line" and "false block if on the last line" depend on that.
std::string Join(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
}

// Each copy, the last included, ends in CR LF. Join then adds its own, which leaves an empty line
// that the statement loop passes over as a mere end of line.
std::string Repeated(std::string_view line, int times) {
  std::string text;
  for (int n = 0; n < times; ++n) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// googletest finds this overload by the argument's type, so it has to stay in the namespace of
// ProgramCase. It makes a failure show the row's name instead of the raw bytes of the struct.
void PrintTo(const ProgramCase &c, std::ostream *os) { *os << c.name; }

class ProgramTest : public FlowTest, public ::testing::WithParamInterface<ProgramCase> {};

TEST_P(ProgramTest, RunsAsExpected) {
  const ProgramCase &c = GetParam();
  // This has to precede Run, which loads and executes the text at once; a name not declared here
  // is unknown to the program, which some rows want on purpose.
  Declare(c.variables);
  // Run also returns true when an error stopped the program, so error rows pass this line and are
  // judged by LastErrorCode below. It is false only when the step bound is used up, and then the
  // partial output is not worth comparing.
  ASSERT_TRUE(Run(Join(c.lines))) << c.name << ": the program did not end";
  EXPECT_EQ(FlowOutput, c.output) << c.name;
  EXPECT_EQ(LastErrorCode, c.error) << c.name;
  // An error can stop a program in the middle of open blocks, so the levels are only compared for
  // runs that ended normally.
  if (c.error == 0) {
    EXPECT_EQ(ForLevel, 0) << c.name;
    EXPECT_EQ(WhileLevel, 0) << c.name;
    EXPECT_EQ(DoLevel, 0) << c.name;
    EXPECT_EQ(SelectLevel, 0) << c.name;
    EXPECT_EQ(WithLevel, 0) << c.name;
  }
}

// The variable's type decides how the limit is taken: 3.5 becomes 4 for a Long, giving passes 1 to
// 4, but stays 3.5 for a Double, giving 1 to 3. Loops that reach the top of their type must still
// end: a Byte from 250 to 255 makes 6 passes and is left at 0, and a Long limit of 9999999999 is
// clamped, so a start of 2147483646 makes 2 passes. A Long step of 0.4 rounds to zero and fails
// like a literal zero.
const ProgramCase ForCases[] = {
    {"for counts up and leaves the next value", "i", {"For i = 1 To 3", "Out i", "Next", "Out i"}, "1 2 3 4 ", 0},
    {"for whose limit lies below its start runs no pass", "i", {"For i = 3 To 1", "Out i", "Next", "Out i"}, "3 ", 0},
    {"for with one pass", "i", {"For i = 1 To 1", "Out i", "Next"}, "1 ", 0},
    {"for with a negative step", "i", {"For i = 10 To 1 Step -3", "Out i", "Next", "Out i"}, "10 7 4 1 -2 ", 0},
    {"for while clause", "i", {"For i = 1 To 10 While i < 4", "Out i", "Next", "Out i"}, "1 2 3 4 ", 0},
    {"for until clause", "i", {"For i = 1 To 10 Until i = 3", "Out i", "Next i", "Out i"}, "1 2 3 ", 0},
    {"for while clause false at once", "i", {"For i = 1 To 10 While 0", "Out i", "Next", "Out i"}, "1 ", 0},
    {"two clause loops each go on behind their own next", "i",
     {"For i = 1 To 9 Until i = 2", "Next i", "Out 1", "For i = 1 To 9 Until i = 2", "Next i", "Out 2"}, "1 2 ", 0},
    {"long limit rounds", "L:5", {"For L = 1 To 3.5", "Out L", "Next"}, "1 2 3 4 ", 0},
    {"double limit does not round", "i", {"For i = 1 To 3.5", "Out i", "Next"}, "1 2 3 ", 0},
    {"integer start is tested unrounded", "k:2", {"For k = 1.4 To 1.45", "Out k", "Next", "Out k"}, "1 2 ", 0},
    {"byte loop ends although its value wraps", "b:1 n", {"For b = 250 To 255", "n = n + 1", "Next", "Out n", "Out b"},
     "6 0 ", 0},
    {"long loop up to the largest long ends", "L:5 n",
     {"For L = 2147483645 To 2147483647", "n = n + 1", "Next", "Out n", "Out L"}, "3 -2147483648 ", 0},
    {"long limit beyond the long range is clamped", "L:5 n",
     {"For L = 2147483646 To 9999999999", "n = n + 1", "Next", "Out n"}, "2 ", 0},
    {"the rest of a next line never runs", "i s t", {"For i = 1 To 3 : s = s + i : Next i : t = 1", "Out s", "Out t"},
     "6 0 ", 0},
    {"the line after the loop runs once", "i s t", {"For i = 1 To 3 : s = s + i : Next i", "t = t + 1", "Out t"},
     "1 ", 0},
    {"next never looks at its name", "i", {"For i = 1 To 2", "Out i", "Next nosuchname"}, "1 2 ", 0},
    {"assignment to the loop variable takes effect", "i", {"For i = 1 To 10", "Out i", "i = i + 4", "Next"},
     "1 6 ", 0},
    {"for declares its variable as long", "", {"For x As Long = 1 To 3", "Out x", "Next"}, "1 2 3 ", 0},
    {"an existing variable keeps its type", "y", {"For y As Long = 0.5 To 1", "Out y", "Next"}, ".5 ", 0},
    {"a step of zero", "i", {"For i = 1 To 3 Step 0", "Next"}, "", 153},
    {"a long step that rounds to zero", "L:5", {"For L = 1 To 3 Step 0.4", "Next"}, "", 153},
    {"undefined name without as", "", {"For x = 1 To 3", "Next"}, "", 152},
    {"string type after as", "", {"For x As String = 1 To 3", "Next"}, "", 154},
    {"a keyword that is no type after as", "", {"For x As Sin = 1 To 3", "Next"}, "", 36},
    {"an undefined type name after as", "", {"For x As NoSuchName = 1 To 3", "Next"}, "", 30},
    {"a keyword as loop variable", "", {"For Sin = 1 To 3", "Next"}, "", 152},
    {"missing limit", "i", {"For i = 1 To", "Next"}, "", 31},
    {"missing to", "i", {"For i = 1 10", "Next"}, "", 10},
    {"missing equal sign", "i", {"For i 1 To 10", "Next"}, "", 4},
    {"next with no loop open", "", {"Next"}, "", 12},
    {"for without next", "i", {"For i = 5 To 1", "Out i"}, "", 12},
    {"exit for", "i", {"For i = 1 To 5", "If i = 3 Then Exit For", "Out i", "Next", "Out 9"}, "1 2 9 ", 0},
    {"iterate for", "i", {"For i = 1 To 4", "If i = 2 Then Iterate For", "Out i", "Next"}, "1 3 4 ", 0},
    {"exit for passes the variable of its next", "i", {"For i = 1 To 5", "Exit For", "Next i : Out 1", "Out 2"}, "2 ", 0},
};
// The first argument must differ between the instantiations of ProgramTest, since it starts the
// test names. The rest of the name is the row's index, so a row inserted in the middle renumbers
// those behind it.
INSTANTIATE_TEST_SUITE_P(For, ProgramTest, ::testing::ValuesIn(ForCases));

// Four loops inside each other, the innermost body counted, then EXIT (count) FOR.
std::vector<std::string> NestedExit(const char *exitLine) {
  // The exit line runs on the first pass of the innermost loop, right after n is counted, so n
  // tells how many loops were left. Leaving one gives 2 * 2 * 2 = 8, two give 4, three give 2 and
  // all four give 1.
  return {"For i = 1 To 2", "For j = 1 To 2", "For k = 1 To 2", "For m = 1 To 2",
          "n = n + 1",      exitLine,         "Next",           "Next",
          "Next",           "Next",           "Out n"};
}
// A count is rounded with halves going to the even number: 2.5 leaves two loops, 3.5 leaves four.
// Counts that round below one still leave one loop. WHILE ignores the count: in its row the inner
// loop is left each time and the outer one goes round until n is 3, where leaving both would have
// printed 1.
const ProgramCase ExitCountCases[] = {
    {"exit for leaves one loop", "i j k m n", NestedExit("Exit For"), "8 ", 0},
    {"exit (2.5) for leaves two loops", "i j k m n", NestedExit("Exit (2.5) For"), "4 ", 0},
    {"exit (3.5) for leaves four loops", "i j k m n", NestedExit("Exit (3.5) For"), "1 ", 0},
    {"exit (3) for leaves three loops", "i j k m n", NestedExit("Exit (3) For"), "2 ", 0},
    {"exit exit for leaves two loops", "i j k m n", NestedExit("Exit Exit For"), "4 ", 0},
    {"exit (0.3) for still leaves one loop", "i j k m n", NestedExit("Exit (0.3) For"), "8 ", 0},
    {"exit (-1) for leaves one loop", "i j k m n", NestedExit("Exit (-1) For"), "8 ", 0},
    {"exit (2) while leaves one while", "n",
     {"While 1", "While 1", "n = n + 1", "Exit (2) While", "Wend", "If n > 2 Then Exit While", "Wend", "Out n"},
     "3 ", 0},
    {"exit repeat is no block", "", {"Repeat", "Exit Repeat", "Until 1"}, "", 37},
    {"bare exit", "", {"Exit"}, "", 37},
    {"iterate takes no count", "", {"Iterate (2) For"}, "", 60},
    {"a counted exit ahead does not open a loop", "i", {"For i = 1 To 3", "Exit For", "Exit (2) For", "Next", "Out 5"},
     "5 ", 0},
    {"nop anywhere", "i", {"Nop : i = 2 : Nop", "Out i"}, "2 ", 0},
};
INSTANTIATE_TEST_SUITE_P(Exit, ProgramTest, ::testing::ValuesIn(ExitCountCases));

// Several rows guard the forward scan for the matching WEND. The word WHILE also occurs in EXIT
// WHILE, ITERATE WHILE, LOOP WHILE and the clause of a FOR, and none of these may count as an
// opened loop, or the scan would run past the right WEND. Leaving a loop must also close a FOR or
// SELECT still open inside it, which the level checks of the test show.
const ProgramCase WhileCases[] = {
    {"while loops while its condition holds", "i", {"While i < 3", "i = i + 1", "Out i", "Wend", "Out 9"},
     "1 2 3 9 ", 0},
    {"while 0 passes its body and nested loops", "",
     {"While 0", "While 1", "Wend", "Do While 1", "Loop While 1", "Exit While", "Iterate While", "Wend", "Out 1"},
     "1 ", 0},
    {"a for clause in a skipped while opens nothing", "i",
     {"While 0", "For i = 1 To 3 While i < 2", "Next", "Wend", "Out 7"}, "7 ", 0},
    {"while and wend on one line", "i", {"While i < 3 : i = i + 1 : Wend", "Out i"}, "3 ", 0},
    {"a condition right behind the keyword", "i", {"i = 3", "While(i > 0)", "i = i - 1", "Wend", "Out i"}, "0 ", 0},
    {"a skipped while inside a loop jumps by its kept target", "i n",
     {"For i = 1 To 3", "While 0", "n = n + 100", "Wend", "n = n + 1", "Next", "Out n"}, "3 ", 0},
    {"an empty condition is false", "", {"While", "Out 1", "Wend", "Out 2"}, "2 ", 0},
    {"a half is true", "n", {"While 0.5 - n", "n = n + 0.5", "Wend", "Out n"}, ".5 ", 0},
    {"exit while from a for inside it closes the for", "i",
     {"While 1", "For i = 1 To 5", "If i = 2 Then Exit While", "Next", "Wend", "Out i"}, "2 ", 0},
    {"exit while from a select inside it closes the select", "i",
     {"While 1", "Select Case 1", "Case 1", "Exit While", "End Select", "Wend", "Out 3"}, "3 ", 0},
    {"iterate while tests again", "i", {"While i < 3", "i = i + 1", "Iterate While", "Out 99", "Wend", "Out i"}, "3 ", 0},
    {"a counted exit in a skipped while opens nothing", "", {"While 0", "Exit (2) While", "Wend", "Out 1"}, "1 ", 0},
    {"wend with no while open", "", {"Wend"}, "", 35},
    {"while without wend", "", {"While 0", "Out 1"}, "", 35},
    {"exit while without wend", "", {"While 1", "Exit While"}, "", 35},
    {"exit while meeting a function end", "", {"While 1", "Exit While", "End Sub", "Wend"}, "", 59},
    {"sixty-four whiles run", "n", {Repeated("While n < 1", 64), "n = 1", Repeated("Wend", 64), "Out n"}, "1 ", 0},
    {"a sixty-fifth while", "", {Repeated("While 1", 65)}, "", 34},
};
INSTANTIATE_TEST_SUITE_P(While, ProgramTest, ::testing::ValuesIn(WhileCases));

// Tick shows whether a condition was evaluated: after a skipped DO its first visible call still
// prints 1, so the LOOP line was never read as an expression. The two scans treat a LOOP behind a
// colon differently: the skip of a false DO WHILE passes over it, whereas ITERATE DO stops there
// and tests its condition.
const ProgramCase DoCases[] = {
    {"do loop until exit do", "n", {"Do", "n = n + 1", "If n = 3 Then Exit Do", "Loop", "Out n"}, "3 ", 0},
    {"do while 0 skips the body and the loop line", "", {"Do While 0", "Out 1", "Loop Until Tick", "Out Tick"}, "1 ", 0},
    {"do while a quarter enters", "", {"Do While 0.25", "Out 1", "Exit Do", "Loop"}, "1 ", 0},
    {"do until 0 enters", "", {"Do Until 0", "Out 1", "Exit Do", "Loop"}, "1 ", 0},
    {"do until -1 skips", "", {"Do Until -1", "Out 1", "Loop", "Out 2"}, "2 ", 0},
    {"loop while runs the body once", "", {"Do", "Out 1", "Loop While 0", "Out GetDoLoopLevel"}, "1 0 ", 0},
    {"loop until", "n", {"Do", "n = n + 1", "Loop Until n = 4", "Out n"}, "4 ", 0},
    {"do while at the top", "n", {"Do While n < 2", "n = n + 1", "Loop", "Out n"}, "2 ", 0},
    {"repeat until", "x", {"Repeat", "x = x + 1", "Until x = 5", "Out x"}, "5 ", 0},
    {"repeat on one line", "x", {"Repeat : x = x + 1 : Until x = 3", "Out x"}, "3 ", 0},
    {"repeat followed by another token", "x", {"Repeat x", "Until 1"}, "", 77},
    {"the level inside and after", "", {"Do", "Out GetDoLoopLevel", "Exit Do", "Loop", "Out GetDoLoopLevel"}, "1 0 ", 0},
    {"a one-line do inside a skipped block", "",
     {"Do While 0", "Nop : Do : Loop", "Out 5", "Loop", "Out 6"}, "6 ", 0},
    {"a loop after a colon does not end the skip", "n",
     {"Do While 0", "n = 1 : Loop", "Out 5", "Loop", "Out n"}, "0 ", 0},
    {"iterate do stops on a loop after a colon", "n",
     {"Do", "n = n + 1", "If n < 3 Then Iterate Do", "Out n : Loop Until n > 2", "Out 9"}, "3 9 ", 0},
    {"an empty until condition is not met", "n", {"Do", "n = n + 1", "If n = 2 Then Exit Do", "Loop Until", "Out n"},
     "2 ", 0},
    {"an empty do while condition fails", "", {"Do While", "Out 1", "Loop", "Out 2"}, "2 ", 0},
    {"do followed by a colon", "", {"Do : Loop"}, "", 49},
    {"loop followed by a colon", "", {"Do", "Loop :"}, "", 55},
    {"loop with no level open", "", {"Loop While 0"}, "", 66},
    {"until with no level open", "", {"Until 1"}, "", 66},
    {"exit do without loop", "", {"Do", "Exit Do"}, "", 66},
    {"exit do meeting a function end", "", {"Do", "Exit Do", "End Function", "Loop"}, "", 59},
    {"twenty-four nested levels run", "", {Repeated("Repeat", 24), Repeated("Until 1", 24), "Out 1"}, "1 ", 0},
    {"a twenty-fifth level", "", {Repeated("Repeat", 25)}, "", 65},
    {"exit do closes a while left open inside", "",
     {"Do", "While 1", "Exit Do", "Wend", "Loop", "Out 1"}, "1 ", 0},
};
INSTANTIATE_TEST_SUITE_P(Do, ProgramTest, ::testing::ValuesIn(DoCases));

// In the ELSEIF chain Tick gives 1 and then 2, so the second ELSEIF is taken; the closing Out
// prints 3, which proves the third condition was not evaluated. A false single-line IF drops its
// whole line, ELSE part included. ELSE IF as two words opens a nested block and so takes a second
// END IF.
const ProgramCase IfCases[] = {
    {"block if true", "", {"If 1 Then", "Out 1", "End If", "Out 2"}, "1 2 ", 0},
    {"block if false", "", {"If 0 Then", "Out 1", "End If", "Out 2"}, "2 ", 0},
    {"else branch", "", {"If 0 Then", "Out 1", "Else", "Out 2", "EndIf", "Out 3"}, "2 3 ", 0},
    {"true branch passes its else", "", {"If 1 Then", "Out 1", "Else", "Out 2", "End If", "Out 3"}, "1 3 ", 0},
    {"elseif chain runs the first true branch", "",
     {"If 0 Then", "Out 1", "ElseIf Tick = 5 Then", "Out 2", "ElseIf Tick = 2 Then", "Out 3", "ElseIf Tick = 3 Then",
      "Out 4", "End If", "Out Tick"},
     "3 3 ", 0},
    {"nested ifs in a skipped branch", "",
     {"If 0 Then", "If 1 Then", "Out 1", "Else", "Out 2", "End If", "If 1 Then Out 3 Else Out 4", "Else", "Out 5",
      "End If"},
     "5 ", 0},
    {"case else in a skipped branch", "",
     {"If 0 Then", "Select Case 1", "Case Else", "Out 1", "End Select", "Else", "Out 2", "EndIf"}, "2 ", 0},
    {"single-line if false runs neither part", "", {"If 0 Then Out 1 Else Out 2", "Out 3"}, "3 ", 0},
    {"single-line if true ends its else at the line end", "", {"If 1 Then Out 1 Else Out 2", "Out 3"}, "1 3 ", 0},
    {"single-line if with elseif on its line", "", {"If 1 Then Out 1 ElseIf 1 Then Out 2", "Out 3"}, "1 3 ", 0},
    {"hash if block", "", {"#IF 0", "Out 1", "#Else", "Out 2", "#EndIf"}, "2 ", 0},
    {"hash if on one line", "", {"#IF 0 Out 1", "#IF 1 Out 2", "Out 3"}, "2 3 ", 0},
    {"then missing", "", {"If 1", "End If"}, "", 9},
    {"false block if on the last line", "", {"If 0 Then"}, "", 32},
    {"endif without if", "", {"EndIf"}, "", 33},
    {"else if as two words needs its own end if", "",
     {"If 0 Then", "Out 1", "Else If 1 Then", "Out 2", "End If", "End If", "Out 3"}, "2 3 ", 0},
};
INSTANTIATE_TEST_SUITE_P(If, ProgramTest, ::testing::ValuesIn(IfCases));

// Items are tried from left to right up to the first match: with the value 2, Tick gives 1, then
// 2, and the later Out prints 3 because the third item was left alone. A leading operator compares
// with the selected value, while 7 > 5 is an ordinary expression yielding -1. A CASE after a taken
// one ends the block, but one after CASE ELSE is compared again, hence "2 3 ".
const ProgramCase SelectCases[] = {
    {"list item matches and the next case ends the block", "",
     {"Select Case 2", "Case 1, 2, 3", "Out 1", "Case 2", "Out 2", "End Select", "Out 3"}, "1 3 ", 0},
    {"items after a match are not evaluated", "",
     {"Select Case 2", "Case Tick, Tick, Tick", "Out Tick", "End Select"}, "3 ", 0},
    {"names after a matching item are not looked up", "", {"Select Case 1", "Case 1, nosuchname", "Out 1", "End Select"},
     "1 ", 0},
    {"operators", "", {"Select Case -1", "Case < 0, > 100", "Out 1", "End Select"}, "1 ", 0},
    {"operators without a match", "", {"Select Case 50", "Case < 0, > 100", "Out 1", "Case Else", "Out 2", "End Select"},
     "2 ", 0},
    {"a range", "", {"Select Case 3", "Case 1 To 5, 9", "Out 1", "End Select"}, "1 ", 0},
    {"a reversed range matches nothing", "", {"Select Case 3", "Case 5 To 1", "Out 1", "Case Else", "Out 2", "End Select"},
     "2 ", 0},
    {"equal sign item", "", {"Select Case 5", "Case = 5", "Out 1", "End Select"}, "1 ", 0},
    {"an item is a full expression", "", {"Select Case 6", "Case 2 * 3", "Out 1", "End Select"}, "1 ", 0},
    {"a relation inside an item is a truth value", "", {"Select Case -1", "Case 7 > 5", "Out 1", "End Select"}, "1 ", 0},
    {"operator and to compare by the operator", "", {"Select Case 9", "Case > 1 To 5", "Out 1", "End Select"}, "1 ", 0},
    {"the statement after a colon runs whichever item matched", "",
     {"Select Case 2", "Case 1, 2, 3 : Out 9", "Out 8", "End Select"}, "9 8 ", 0},
    {"string items are case sensitive", "",
     {"Select Case \"ABC\"", "Case \"abc\"", "Out 1", "Case \"ABC\"", "Out 2", "End Select"}, "2 ", 0},
    {"a shorter string is smaller", "", {"Select Case \"ab\"", "Case < \"abc\"", "Out 1", "End Select"}, "1 ", 0},
    {"case else after a taken branch ends the block", "",
     {"Select Case 1", "Case 1", "Out 1", "Case Else", "Out 2", "End Select"}, "1 ", 0},
    {"a case after case else is compared again", "",
     {"Select Case 7", "Case 1", "Out 1", "Case Else", "Out 2", "Case 7", "Out 3", "End Select"}, "2 3 ", 0},
    {"a nested block in a passed branch", "",
     {"Select Case 2", "Case 1", "Select Case 1", "Case 1", "Out 9", "End Select", "Case 2", "Out 2", "End Select"},
     "2 ", 0},
    {"selectexpression of each block", "",
     {"Select Case -2.5", "Case Else", "Out SelectExpression", "Select Case \"in\"", "Case Else",
      "Out SelectExpression", "End Select", "Out SelectExpression", "End Select", "Out \"[\" + SelectExpression + \"]\""},
     "-2.5 in -2.5 [] ", 0},
    {"the value is computed once", "x", {"x = 1", "Select Case x", "x = 2", "Case 1", "Out 1", "End Select"}, "1 ", 0},
    {"end if and end with in a passed branch", "",
     {"Select Case 2", "Case 1", "End If", "End With", "Case 2", "Out 2", "End Select"}, "2 ", 0},
    {"no case follows an unmatched one", "", {"Select Case 4", "Case 1", "Out 1", "End Select", "Out 2"}, "2 ", 0},
    {"select without case", "", {"Select 1"}, "", 270},
    {"case without select", "", {"Case 1"}, "", 999999},
    {"end select without select", "", {"End Select"}, "", 999999},
    {"forty blocks nested", "",
     {Repeated("Select Case 1\r\nCase 1", 40), "Out SelectExpression", Repeated("End Select", 40)}, "1 ", 0},
};
INSTANTIATE_TEST_SUITE_P(Select, ProgramTest, ::testing::ValuesIn(SelectCases));

// END IF as two words raises nothing when no block is open, unlike the single word ENDIF, which
// gives error 33 in the IF table. EXIT FUNCTION and ITERATE SUB in the main flow move on to the
// next matching END, so Out 1 is passed over and Out 2 runs; with no such END ahead the result is
// error 38.
const ProgramCase OtherCases[] = {
    {"rem covers the whole line", "i", {"Rem i = 1 : i = 5", "Out i"}, "0 ", 0},
    {"rem words are not looked up", "", {"Rem nosuch words here", "Out 1"}, "1 ", 0},
    {"rem on the last line", "", {"Out 1", "Rem end"}, "1 ", 0},
    {"end alone", "", {"End"}, "", 43},
    {"end with without with", "", {"End With"}, "", 64},
    {"end function in the main flow", "", {"End Function", "Out 1"}, "1 ", 0},
    {"end if below zero raises nothing", "", {"End If", "Out 1"}, "1 ", 0},
    {"exit function outside a function passes to the next end", "",
     {"Exit Function", "Out 1", "End Function", "Out 2"}, "2 ", 0},
    {"iterate sub outside a function passes to the next end", "",
     {"Iterate Sub", "Out 1", "End Sub", "Out 2"}, "2 ", 0},
    {"exit function with no end function ahead", "", {"Exit Function", "Out 1"}, "", 38},
};
INSTANTIATE_TEST_SUITE_P(Other, ProgramTest, ::testing::ValuesIn(OtherCases));

}  // namespace
