// The fuzz target's skip list: the words that keep a script from being run
// count only as whole words of its code, as the loader leaves the code.
#include "tests/fuzz/outside_words.h"

#include <gtest/gtest.h>

namespace {

// Passes short script texts to fuzzfilter::ReachesOutside and checks whether each is refused. Many
// rows come in pairs that differ in one detail: the same word as code and inside a string, a
// comment or a longer name. With "Ki_", a line break and "ll", the halves join into Kill and the
// text is refused; with a blank before the underscore they stay two words and it passes. Where
// ExecuteCode appears, words in strings and comments count as well.
TEST(FuzzSkipList, WholeWordsOfCodeOnly) {
  struct Row {
    const char *what;
    std::string_view text;
    bool refused;
  } rows[] = {
      {"a statement", "Kill \"x\"", true},
      {"any letter case", "x = 1\r\n  kIlL \"x\"", true},
      {"a type suffix ends the word", "x = Peek$(p)", true},
      {"a word that begins another", "x = HEAP_Alloc(4)\nMC_Exec s", true},
      {"a directive", "#INCLUDE \"f.inc\"", true},
      {"placing a variable at an address", "Dim a As Long At p", true},
      {"a call", "Call Foo()", true},
      {"part of a longer name", "Dim attic As Long, skill As Long, calls As Long\nskill = attic + calls", false},
      {"in a string", "MsgBox 0, \"Call me at nine, then Sleep\"", false},
      {"doubled quotes in a string", "x = \"a\"\"Kill\"\"b\"", false},
      {"in a comment", "' kill the cat\r\nMsgBox 0, \"hi\" ' and Sleep", false},
      {"in a Rem statement", "Rem Sleep 10\nx = 1: REM Beep", false},
      {"after a Rem, past ':'", "Rem x : Beep", true},
      {"in block comments", "/* Kill */ x = 1\n/* one\nDeclare\n*/ y = 2", false},
      {"after a block comment", "/* a */ Kill \"x\"", true},
      {"a string open at a line end", "x = \"abc\nKill \"y\"", true},
      {"a lone CR in a string", "x = \"a\rKill \"b\"", true},
      {"halves joined by a continued line", "x = 1: Ki_\nll \"f\"", true},
      {"halves not joined", "x = 1: Ki _\nll = 2", false},
      {"executed text counts strings", "ExecuteCode(\"Kill \"\"x\"\"\")", true},
      {"executed text counts comments", "ExecuteCode(\"x = 1\") ' then call", true},
      {"executed text without outside words", "ExecuteCode(\"x = 1\")", false},
      {"an empty text", "", false},
  };
  // EXPECT_EQ lets the loop go on after a mismatch, so one run reports all failing rows, each by
  // its description.
  for (const Row &r : rows) EXPECT_EQ(fuzzfilter::ReachesOutside(r.text), r.refused) << r.what;
}

}  // namespace
