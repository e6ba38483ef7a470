// Using$, HASH, the GUID keywords and the character-set conversions as their
// handlers read them: the forms of the argument list, the errors of missing
// parentheses with what they give, and where the cursor stops.
#include "tests/unit/text/text_fixture.h"

#include <gtest/gtest.h>

namespace {

// Runs script text functions against tables of argument texts and expected results, then calls the
// conversion and template routines beneath some of them directly with raw bytes. The tests on this
// fixture load text, let a handler read it through the shared cursor, and compare both its result
// and LastErrorCode, so they depend on the keyword set-up. The remaining tests pass their input as
// parameters and use no fixture.
class UsingAndCharsets : public TextKeywordTest {
 protected:
  void SetUp() override {
    TextKeywordTest::SetUp();
    // The argument texts below call Guid$ and Repeat$ by name, so both need an entry beside the
    // base set. The handlers under test are called directly and need none for that.
    KeywordRegister("Guid$", 300, 30, AsKeywordHandler(GuidDollar), 0, 1, "", "");
    KeywordRegister("Repeat$", 251, 30, AsKeywordHandler(RepeatDollar), 0, 1, "", "");
  }
};

TEST_F(UsingAndCharsets, ArgumentListsAndErrors) {
  struct Case {
    DynString (*handler)();
    const char *args;
    // A view with an explicit length, so that an expected result such as the four bytes of
    // "A\0B\0" keeps its zero bytes.
    std::string_view want;
    // 0 for none, 19 when a required opening parenthesis is missing, 20 when a comma or the
    // closing parenthesis is.
    int32_t error;
  } cases[] = {
      {UsingDollar, R"(("##.#", 2.25, "x"))", " 2.2", 0},
      {UsingDollar, R"(("&=#", "a", 1 + 2))", "a=3", 0},
      {UsingDollar, R"(("a##"))", "a##", 0},
      {UsingDollar, R"(("##" & "#", -7))", " -7", 0},
      {UsingDollar, R"("##", 5)", "", 19},
      {UsingDollar, R"(("##", 5)", "", 20},
      {UsingDollar, R"(("##" 5))", "", 20},
      {UsingDollar, R"(("##", 5, ))", " 5", 0},  // the empty value is a number 0, with no field left
      {GuidTxtDollar, R"((Guid$("{00000000-0000-0000-0000-0000000000FF}")))",
       "{00000000-0000-0000-0000-0000000000FF}", 0},
      {GuidTxtDollar, R"(Guid$("{00000000-0000-0000-0000-0000000000FF}"))",
       "{00000000-0000-0000-0000-0000000000FF}", 0},
      {GuidTxtDollar, R"(("abc")", "", 20},
      {GuidDollar, R"(("{0123}")", "", 20},
      {ClsidDollar, R"(("Some.Application"))", "", 0},
      {ClsidDollar, R"(("CTIMER")", "", 20},
      {ProgIdDollar, R"((Repeat$(16, "a")))", "", 0},
      {AnsiToUtf8Dollar, R"(("abc"))", "abc", 0},
      {AnsiToUtf8Dollar, R"("abc")", "abc", 0},
      {AnsiToUtf8Dollar, R"(("abc")", "", 20},
      {Utf8ToAnsiDollar, "(\"\xC3\xA9\")", "\xE9", 0},
      {Utf8ToAnsiDollar, R"(("a")", "", 20},
      {Utf8ToWideCharDollar, R"("AB")", std::string_view("A\0B\0", 4), 0},
      {WideCharToUtf8Dollar, R"(("a")", "", 20},
      {CharToOemDollar, "\"\xE9\"", "\x82", 0},
      {CharToOemDollar, R"(("a")", "", 20},
      {Ascii2Unicode, R"("AB")", "", 19},
      {Ascii2Unicode, R"(("AB")", "", 20},
      {Unicode2Ascii, R"("A")", "", 19},
      {Unicode2Ascii, R"(("A" "B"))", "", 20},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Text(c.handler, c.args), c.want) << c.args;
    // Checked beside the text because an empty result is ambiguous: the "Some.Application" row
    // wants "" with error 0, the unclosed "CTIMER" row "" with error 20.
    EXPECT_EQ(LastErrorCode, c.error) << c.args;
  }
}

TEST_F(UsingAndCharsets, NumberResults) {
  struct Case {
    ExtendedValue (*handler)();
    const char *args;
    // Wide enough for 2230358368, which exceeds the signed 32-bit maximum of 2147483647.
    ExtendedValue want;
    int32_t error;
  } cases[] = {
      {Hash, R"((1, "abc"))", 2230358368.0L, 0},
      {Hash, R"((2, "abc", 10))", 5, 0},
      {Hash, R"((2, "a" & "bc", 5 + 5))", 5, 0},
      {Hash, R"(1, "abc")", 0, 19},
      {Hash, R"((1, "abc")", 0, 20},
      {Hash, R"((1, "abc", 10)", 0, 20},
      {IsUnicode, "(\"A\" & Chr$(0))", 1, 0},
      {IsUnicode, R"(("AB"))", 0, 0},
      {IsUnicode, R"("AB")", 0, 19},
      {IsUnicode, R"(("AB")", 0, 20},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Number(c.handler, c.args), c.want) << c.args;
    EXPECT_EQ(LastErrorCode, c.error) << c.args;
  }
}

// Calls Load and Hash itself, since Number would expect the cursor at the line end.
TEST_F(UsingAndCharsets, HashWithoutTextReadsNoFurther) {
  // Without the comma after the method the result is 0 and the ")" stays.
  Load("(1)");
  EXPECT_EQ(Hash(), 0);
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_EQ(NextCode(), OpCloseParen);
}

// Two of the three byte pairs in "A\0B\0CD" have a zero high byte, which gives 1; one of three, or
// one of two, gives 0. An odd length gives 0 as well. "\xFF\xFE" stands apart from "abcd" because
// a hex escape would swallow those letters as digits.
TEST(CharsetCores, IsUnicodeVerdicts) {
  struct Case {
    std::string_view bytes;
    int32_t want;
  } cases[] = {
      {"", 0},
      {std::string_view("A\0B", 3), 0},
      {std::string_view("\xFF\xFE" "abcd", 6), 1},
      {std::string_view("A\0B\0CD", 6), 1},
      {std::string_view("A\0BCDE", 6), 0},
      {std::string_view("A\0BC", 4), 0},
      {std::string_view("\xE9\0\x4B\x04", 4), 0},
      {std::string_view("\0\0\0\0\0\x01", 6), 1},
  };
  for (const Case &c : cases) EXPECT_EQ(TextIsUnicode(c.bytes), c.want) << c.bytes.size() << " bytes";
}

TEST(CharsetCores, Utf16ConversionsTakeWholeUnits) {
  // The odd fifth byte is half a unit and is dropped.
  EXPECT_EQ(TextUnicodeToAscii(std::string_view("A\0B\0C", 5)), "AB");
  EXPECT_EQ(TextUnicodeToAscii(std::string_view("A\0B\0C\0", 6)), "ABC");
  // One closing zero unit is removed, and only one: the next case keeps the first of its two.
  EXPECT_EQ(TextUnicodeToAscii(std::string_view("A\0B\0C\0\0\0", 8)), "ABC");
  EXPECT_EQ(TextUnicodeToAscii(std::string_view("\0\0\0\0", 4)), std::string(1, '\0'));
  EXPECT_EQ(TextUnicodeToAscii(std::string_view("\xAC\x20", 2)), "\x80");
  EXPECT_EQ(TextAsciiToUnicode("\x80"), std::string("\xAC\x20\0\0", 4));
  // The way out appends a zero unit, as "\x80" shows, and the way back removes it, so the length
  // survives the round trip.
  for (int n = 0; n <= 6; ++n) {
    std::string text(static_cast<size_t>(n), 'x');
    EXPECT_EQ(TextUnicodeToAscii(TextAsciiToUnicode(text)), text) << n << " characters";
  }
}

// The steps share one text, so their order matters: each value that fits replaces the leftmost
// remaining field, and the next call sees the result.
TEST(UsingCore, PlacesOneValueAtATime) {
  std::string text = "## & ##";
  UsingPlaceText(text, "a");  // a number field comes first: nothing placed
  EXPECT_EQ(text, "## & ##");
  UsingPlaceNumber(text, 1);
  EXPECT_EQ(text, " 1 & ##");
  UsingPlaceText(text, "a");
  EXPECT_EQ(text, " 1 a ##");
  UsingPlaceNumber(text, 22);
  EXPECT_EQ(text, " 1 a 22");
  UsingPlaceNumber(text, 3);  // no field left
  EXPECT_EQ(text, " 1 a 22");
  text = "\\ x\\ ##";
  UsingPlaceText(text, "abc");  // a backslash not closed by blanks: given up
  EXPECT_EQ(text, "\\ x\\ ##");
}

}  // namespace
