// Letter case by the Windows-1252 tables (bytes above 127 included), word
// starts of MCase$, and the field placement of LSet$, CSet$ and RSet$.
#include "tests/unit/text/text_fixture.h"

#include <gtest/gtest.h>

namespace {

// Each pair is checked in both directions, since either table could be wrong on its own. Both
// halves must also count as letters.
TEST(LetterCase, TablesOfTheAnsiPage) {
  struct Case {
    uint8_t lower, upper;
    const char *name;
  } pairs[] = {
      {'a', 'A', "a"},         {'z', 'Z', "z"},          {0xE4, 0xC4, "a umlaut"}, {0xE0, 0xC0, "a grave"},
      {0xFE, 0xDE, "thorn"},   {0x9A, 0x8A, "s caron"},  {0x9C, 0x8C, "oe"},       {0x9E, 0x8E, "z caron"},
      {0xFF, 0x9F, "y umlaut"}, {0xF8, 0xD8, "o slash"},
  };
  for (const Case &c : pairs) {
    EXPECT_EQ(AnsiUpperTable[c.lower], c.upper) << c.name;
    EXPECT_EQ(AnsiLowerTable[c.upper], c.lower) << c.name;
    EXPECT_TRUE(AnsiIsAlpha(c.lower) && AnsiIsAlpha(c.upper)) << c.name;
  }
  // These bytes have no partner in the page, so both tables must return them unchanged. Being a
  // letter is a separate question: sharp s, micro sign and feminine ordinal are alphabetic
  // although their case never changes.
  struct Fixed {
    uint8_t c;
    bool alpha;
    const char *name;
  } fixed[] = {
      {0xF7, false, "division sign"}, {0xD7, false, "multiplication sign"}, {0xDF, true, "sharp s"},
      {0xB5, true, "micro sign"},     {0xAA, true, "feminine ordinal"},    {'1', false, "digit"},
      {'\'', false, "apostrophe"},    {'_', false, "underscore"},          {0x80, false, "euro sign"},
      {0xA0, false, "no-break space"},
  };
  for (const Fixed &f : fixed) {
    EXPECT_EQ(AnsiUpperTable[f.c], f.c) << f.name;
    EXPECT_EQ(AnsiLowerTable[f.c], f.c) << f.name;
    EXPECT_EQ(AnsiIsAlpha(f.c), f.alpha) << f.name;
  }
  // Every byte maps back where it has a partner, and ASCII is plain ASCII.
  for (int c = 0; c < 256; ++c) {
    uint8_t u = AnsiUpperTable[c];
    // Only a byte that changes has a partner to come back from. Capitals, digits and signs map to
    // themselves and are skipped here.
    if (u != c) {
      EXPECT_EQ(AnsiLowerTable[u], c) << c;
    }
    if (c < 128) {
      // For example 'a' is 97 and must give 65, 'A', while '[' at 91 stays 91.
      EXPECT_EQ(u, c >= 'a' && c <= 'z' ? c - 32 : c) << c;
    }
  }
}

TEST(LetterCase, Texts) {
  // A hex escape runs on as long as hex digits follow, so "\xE9t\xC9" is three bytes only because
  // t is not one. A letter such as b there would be swallowed into the escape.
  struct Case {
    std::string (*change)(std::string_view);
    const char *text, *want;
  } cases[] = {
      {AnsiUpper, "abc-1", "ABC-1"},          {AnsiUpper, "\xE4\xFF", "\xC4\x9F"},
      {AnsiLower, "ABC", "abc"},              {AnsiLower, "\xC4\x8A", "\xE4\x9A"},
      {AnsiMixedCase, "hello WORLD", "Hello World"}, {AnsiMixedCase, "abc1def", "Abc1Def"},
      {AnsiMixedCase, "x_y", "X_Y"},          {AnsiMixedCase, "", ""},
      {AnsiMixedCase, "o'neil", "O'Neil"},    {AnsiMixedCase, "\xE9t\xC9", "\xC9t\xE9"},
  };
  // In the mixed-case rows any non-letter begins a new word: "abc1def" gives "Abc1Def", and the
  // apostrophe and underscore act the same way. Letters inside a word are lowered, so WORLD
  // becomes World.
  for (const Case &c : cases) EXPECT_EQ(c.change(c.text), c.want) << c.text;
}

// Centring puts the odd pad byte on the right: "ab" in 5 leaves 3 free, 1 before and 2 behind.
// Text that is too long keeps its first bytes on every side, 'R' included. Width 0 gives the empty
// text, but -1 gives the text back whole.
TEST(Justification, Fields) {
  struct Case {
    const char *text;
    int64_t width;
    char pad, side;
    const char *want;
  } cases[] = {
      {"ab", 5, ' ', 'L', "ab   "},  {"ab", 5, ' ', 'R', "   ab"},  {"ab", 5, ' ', 'C', " ab  "},
      {"ab", 6, ' ', 'C', "  ab  "}, {"a", 4, '*', 'C', "*a**"},    {"abcdef", 3, ' ', 'L', "abc"},
      {"abcdef", 3, ' ', 'R', "abc"}, {"abcdef", 3, ' ', 'C', "abc"}, {"ab", 0, ' ', 'L', ""},
      {"ab", -1, ' ', 'L', "ab"},
  };
  for (const Case &c : cases)
    EXPECT_EQ(JustifyText(c.text, c.width, c.pad, c.side), c.want) << c.side << " '" << c.text << "' " << c.width;
}

using CaseKeywords = TextKeywordTest;

// The outer R"( and )" belong to C++, so the script text of the first row is ("abc") with its
// parentheses. Error 19 is a missing "(", 20 a missing ")" and 21 a missing ",". A width at a half
// goes to the even number, 2.5 to 2 and 3.5 to 4. Using takes only the first byte of its text, and
// an empty one pads with spaces.
TEST_F(CaseKeywords, HandlersReadTheirArguments) {
  struct Case {
    DynString (*handler)();
    const char *args, *want;
    int32_t error;
  } cases[] = {
      {UCaseDollar, R"(("abc"))", "ABC", 0},
      {UCaseDollar, R"("abc")", "ABC", 0},
      {LCaseDollar, R"(("ABC"))", "abc", 0},
      {MCaseDollar, R"("hello WORLD")", "Hello World", 0},
      {UCaseDollar, R"(("abc")", "", 20},
      {LSetDollar, R"(("ab", 5))", "ab   ", 0},
      {CSetDollar, R"(("a", 4 Using "*-"))", "*a**", 0},
      {RSetDollar, R"(("ab", 4 Using "."))", "..ab", 0},
      {LSetDollar, R"(("ab", 4 Using ""))", "ab  ", 0},
      {LSetDollar, R"(("ab", 2.5))", "ab", 0},
      {LSetDollar, R"(("ab", 3.5))", "ab  ", 0},
      {LSetDollar, R"("ab", 5)", "", 19},
      {LSetDollar, R"(("ab" 5))", "", 21},
      {LSetDollar, R"(("ab", 5, "*"))", "", 20},
  };
  for (const Case &c : cases) {
    // Rows that expect 0 follow one that expects 20 with no reset in between, so the table counts
    // on Text to start each row without the old error.
    EXPECT_EQ(Text(c.handler, c.args), c.want) << c.args;
    EXPECT_EQ(LastErrorCode, c.error) << c.args;
  }
}

}  // namespace
