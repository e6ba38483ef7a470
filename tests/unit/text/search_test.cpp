// Searching and extracting: forward and backward searches, counting and
// removal, plain and Any, and the keywords that read start, match and count.
#include "tests/unit/text/text_fixture.h"

#include <gtest/gtest.h>

namespace {

// Positions count from 1, and 0 means not found. A backward search wants the whole match to end at
// or before the start: from 5 in "abcabc", the "bc" at 5 would end at 6, so the one at 2 is found.
// With any set, the match text is a set of single characters.
TEST(Matching, ForwardAndBackward) {
  struct Case {
    const char *name, *t, *m;
    bool backward, any;
    int64_t from, want;
  } cases[] = {
      {"forward first", "abcabc", "c", false, false, 1, 3},
      {"forward from 4", "abcabc", "c", false, false, 4, 6},
      {"forward past end", "abc", "c", false, false, 7, 0},
      {"forward empty match", "abc", "", false, false, 1, 0},
      {"forward empty text", "", "a", false, false, 1, 0},
      {"backward whole", "abcabc", "bc", true, false, 6, 5},
      {"backward must end by p", "abcabc", "bc", true, false, 5, 2},
      {"backward p below length", "abc", "abc", true, false, 2, 0},
      {"any forward", "a,b;c", ";,", false, true, 1, 2},
      {"any backward", "a,b;c", ";,", true, true, 5, 4},
      {"any empty set", "abc", "", false, true, 1, 0},
  };
  for (const Case &c : cases) {
    int64_t got = c.backward ? SearchBackward(c.t, c.m, c.from, c.any) : SearchForward(c.t, c.m, c.from, c.any);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// Matches do not overlap: "aaaa" holds "aa" twice, not three times. Removing "aa" from "aaa" takes
// one pair and leaves the last "a".
TEST(Matching, CountingAndRemoval) {
  EXPECT_EQ(CountOccurrences("aaaa", "aa", false), 2);
  EXPECT_EQ(CountOccurrences("a,b;c", ",;", true), 2);
  EXPECT_EQ(CountOccurrences("abc", "", false), 0);
  EXPECT_EQ(RemoveOccurrences("banana", "an", false), "ba");
  EXPECT_EQ(RemoveOccurrences("a-b_c", "-_", true), "abc");
  EXPECT_EQ(RemoveOccurrences("aaa", "aa", false), "a");
  EXPECT_EQ(RemoveOccurrences("ab", "abc", false), "ab");
}

using SearchKeywords = TextKeywordTest;

// A negative start counts from the end and searches backward: -2 in six characters starts at 5 and
// finds the "c" at 3. The last number picks the nth match. Going forward these may overlap, so the
// third "aa" in "aaaa" is at 3, where Tally counts only two. An empty match returns the start
// itself, even 2.5.
TEST_F(SearchKeywords, InStr) {
  struct Case {
    const char *args;
    ExtendedValue want;
  } cases[] = {
      {R"(("abcabc", "c"))", 3},          {R"((4, "abcabc", "c"))", 6},
      {R"((-1, "abcabc", "c"))", 6},      {R"((-2, "abcabc", "c"))", 3},
      {R"((7, "abc", "c"))", 0},          {R"(("abc", ""))", 1},
      {R"((5, "abc", ""))", 5},           {R"((0, "abc", ""))", 0},
      {R"((0, "abc", "b"))", 2},          {R"((0.3, "abc", "b"))", 0},
      {R"((2.5, "abc", ""))", 2.5},       {R"(("a,b;c", Any ";,"))", 2},
      {R"((-1, "a,b;c", Any ";,"))", 4},  {R"(("aaaa", "aa", 3))", 3},
      {R"(("aaaa", "aa", 4))", 0},        {R"((-1, "aaaa", "aa", 2))", 1},
      {R"(("abab", "b", 3))", 0},         {R"((2, "abab", Any "ba", 2))", 3},
      {R"(("a,b", String ","))", 2},      {R"("abc", "c")", 3},
      {R"((-4, "abc", "a"))", 0},         {R"(("abc", "b", 0.3))", 0},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Number(InStr, c.args), c.want) << c.args;
    EXPECT_EQ(LastErrorCode, 0) << c.args;
  }
  // Without the comma the result is 0, the same as for a text not found; only LastErrorCode tells
  // the two apart.
  EXPECT_EQ(Number(InStr, R"(("abc" "c"))"), 0);
  EXPECT_EQ(LastErrorCode, 21);
}

// Both keywords insist on parentheses and give error 19 without them, unlike InStr. In$ returns
// the place of the first equal text among those after the first one: "b" against "a", "b", "b"
// gives 2. Its comparison respects case.
TEST_F(SearchKeywords, TallyAndIn) {
  struct Case {
    ExtendedValue (*handler)();
    const char *args;
    ExtendedValue want;
    int32_t error;
  } cases[] = {
      {Tally, R"(("aaaa", "aa"))", 2, 0},        {Tally, R"(("a,b;c", Any ",;"))", 2, 0},
      {Tally, R"(("abc", ""))", 0, 0},           {Tally, R"("abc", "b")", 0, 19},
      {InDollar, R"(("b", "a", "b", "b"))", 2, 0}, {InDollar, R"(("B", "b"))", 0, 0},
      {InDollar, R"(("x"))", 0, 0},              {InDollar, R"("x", "x")", 0, 19},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Number(c.handler, c.args), c.want) << c.args;
    EXPECT_EQ(LastErrorCode, c.error) << c.args;
  }
}

// Extract$ gives the text before the match and Remain$ the text after it. From 3 in "a=b=c" the
// next "=" is at 4, so "b" is extracted. A last argument of 0 ignores case, also for the bytes E4
// and C4. That literal is split after E4 because the following b would otherwise be read as
// another hex digit.
TEST_F(SearchKeywords, ExtractRemainRemove) {
  struct Case {
    // The three keywords share one signature, so a single table can hold them all.
    DynString (*handler)();
    const char *args, *want;
  } cases[] = {
      {ExtractDollar, R"(("key=value", "="))", "key"},
      {ExtractDollar, R"(("key=value", "x"))", ""},
      {ExtractDollar, R"((3, "a=b=c", "="))", "b"},
      {ExtractDollar, R"(("Key=1", "KEY", 0))", ""},
      {ExtractDollar, R"(("aXb", "x", 0))", "a"},
      {ExtractDollar, R"(("aXb", "x"))", ""},
      {ExtractDollar, R"((-1, "a,b,c", ","))", "c"},
      {ExtractDollar, R"((-2, "a,b,c", ","))", ",c"},
      {ExtractDollar, "(\"a\xE4" "b\", \"\xC4\", 0)", "a"},
      {RemainDollar, R"(("key=value", "="))", "value"},
      {RemainDollar, R"(("a,bcd", Any ",;"))", "bcd"},
      {RemainDollar, R"((-1, "a,b,c", ","))", "c"},
      {RemainDollar, R"(("abc", ""))", ""},
      {RemainDollar, R"((2, "abc", ""))", "bc"},
      {RemainDollar, R"(("KEY=v", "key=", 0))", "v"},
      {RemoveDollar, R"(("banana", "an"))", "ba"},
      {RemoveDollar, R"(("a-b_c", Any "-_"))", "abc"},
      {RemoveDollar, R"(("aaa", "aa"))", "a"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Text(c.handler, c.args), c.want) << c.args;
    EXPECT_EQ(LastErrorCode, 0) << c.args;
  }
}

}  // namespace
