// The basic string keywords: the position rules of Mid$, Left$ and Right$,
// the codes and ranges of Chr$, trimming, repeating, code pages and lengths,
// each on the cores and through the handlers that read the arguments.
#include "tests/unit/text/text_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One row of the cutting table. hasLength separates a missing length from a length of 0: Mid from
// 6 without one gives "f", while Mid 1,0 gives nothing.
struct CutCase {
  const char *name;
  std::string_view (*cut)(std::string_view, int64_t, int64_t, bool);
  int64_t a, b;
  bool hasLength;
  const char *want;
};

// These wrappers give the three cuts one signature, so that a single table can drive them. Left
// and Right drop the second number and the flag.
std::string_view Mid(std::string_view t, int64_t s, int64_t n, bool has) { return MidText(t, s, n, has); }
std::string_view Left(std::string_view t, int64_t n, int64_t, bool) { return LeftText(t, n); }
std::string_view Right(std::string_view t, int64_t n, int64_t, bool) { return RightText(t, n); }

TEST(BasicStrings, CutsByPosition) {
  // The text has six characters. A negative start counts from the end, so -6 is position 1 and -7
  // falls before the text and yields nothing. A negative length is added to six: Mid 3,-2 asks for
  // four characters, and Left -2 and Right -2 keep four. Lengths past the end are cut.
  const CutCase cases[] = {
      {"Mid 0", Mid, 0, 0, false, ""},          {"Mid -1", Mid, -1, 0, false, "f"},
      {"Mid -6,2", Mid, -6, 2, true, "ab"},     {"Mid -7,2", Mid, -7, 2, true, ""},
      {"Mid 7", Mid, 7, 0, false, ""},          {"Mid 3,-2", Mid, 3, -2, true, "cdef"},
      {"Mid 2,-1", Mid, 2, -1, true, "bcdef"},  {"Mid 2,-6", Mid, 2, -6, true, ""},
      {"Mid 2,-7", Mid, 2, -7, true, ""},       {"Mid 2,3", Mid, 2, 3, true, "bcd"},
      {"Mid 5,99", Mid, 5, 99, true, "ef"},     {"Mid 6", Mid, 6, 0, false, "f"},
      {"Mid 1,0", Mid, 1, 0, true, ""},
      {"Right -2", Right, -2, 0, false, "cdef"}, {"Right -6", Right, -6, 0, false, ""},
      {"Right -7", Right, -7, 0, false, ""},     {"Right 7", Right, 7, 0, false, "abcdef"},
      {"Right 0", Right, 0, 0, false, ""},       {"Right 2", Right, 2, 0, false, "ef"},
      {"Left -2", Left, -2, 0, false, "abcd"},   {"Left 0", Left, 0, 0, false, ""},
      {"Left -6", Left, -6, 0, false, ""},       {"Left 9", Left, 9, 0, false, "abcdef"},
  };
  for (const CutCase &c : cases) EXPECT_EQ(c.cut("abcdef", c.a, c.b, c.hasLength), c.want) << c.name;
  // 3 - 5 is below zero and must give an empty text, not wrap to a huge length.
  EXPECT_EQ(LeftText("abc", -5), "");
}

// Without the any flag the characters are one unit removed in whole repetitions, so "aaa" by "aa"
// keeps one "a". With it they form a set, and "ab" strips an "a" or a "b" from either end. An
// empty set means blanks only, which is why the tab stays.
TEST(BasicStrings, TrimRules) {
  struct Case {
    const char *text, *chars;
    bool any;
    int32_t sides;
    const char *want;
  } cases[] = {
      {"  a b  ", "", false, TrimBoth, "a b"},
      {"ababxab", "ab", false, TrimLeading, "xab"},
      {"abxabab", "ab", false, TrimTrailing, "abx"},
      {"aXbYa", "ab", true, TrimBoth, "XbY"},
      {"aaa", "aa", false, TrimLeading, "a"},
      {"\t a", "", false, TrimLeading, "\t a"},
      {"  x  ", "", true, TrimBoth, "x"},
      {"ab", "abc", false, TrimBoth, "ab"},
      {"  ", "", false, TrimBoth, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(TrimText(c.text, c.chars, c.any, c.sides), c.want) << "'" << c.text << "' by '" << c.chars << "'";
}

TEST(BasicStrings, RepeatRefusesWhatCannotBeAString) {
  std::string out;
  EXPECT_TRUE(RepeatText("ab", 3, &out));
  EXPECT_EQ(out, "ababab");
  // A negative count succeeds and replaces the earlier "ababab" with an empty text; only an
  // impossible size returns false.
  EXPECT_TRUE(RepeatText("ab", -1, &out));
  EXPECT_EQ(out, "");
  // 4 bytes times 2^30 is 2^32, one more than an unsigned 32-bit length can hold.
  EXPECT_FALSE(RepeatText("abcd", 1LL << 30, &out)) << "4 GiB";
  EXPECT_EQ(out, "");
}

// Wide text travels as a byte string in UTF-16LE, low byte first, so U+20AC is AC 20. The literals
// pass their length explicitly because construction from a plain pointer would stop at the first
// zero byte.
TEST(BasicStrings, CodePages) {
  EXPECT_EQ(AnsiToWideText("AB", 0), std::string("A\0B\0", 4));
  EXPECT_EQ(WideToAnsiText(std::string("A\0B\0", 4), 0), "AB");
  EXPECT_EQ(WideToAnsiText(std::string("A\0B", 3), 0), "A") << "an odd last byte is ignored";
  EXPECT_EQ(AnsiToWideText("\x80", 1252), std::string("\xAC\x20", 2)) << "the euro sign";
  EXPECT_EQ(WideToAnsiText(std::string("\xAC\x20", 2), 0), "\x80");
  EXPECT_EQ(AnsiToWideText("\xC3\xA4", 65001), std::string("\xE4\0", 2));
  EXPECT_EQ(WideToAnsiText(std::string("\xE4\0", 2), 65001), "\xC3\xA4");
  EXPECT_EQ(WideToAnsiText(std::string("\x3D\xD8\x00\xDE", 4), 65001), "\xF0\x9F\x98\x80") << "a surrogate pair";
  // Malformed input becomes U+FFFD, whereas an unknown page gives an empty text. Callers therefore
  // see bad bytes and a bad page differently.
  EXPECT_EQ(AnsiToWideText("\xFF", 65001), std::string("\xFD\xFF", 2)) << "malformed UTF-8";
  EXPECT_EQ(AnsiToWideText("ab", 12345), "") << "unknown code page";
  EXPECT_EQ(WideToAnsiText(std::string("\x00\x4E", 2), 1252), "?") << "not in the page";
}

// Numbered pages the system converts: known bytes of each, both ways.
TEST(BasicStrings, SystemCodePages) {
  struct Row {
    int32_t page;
    std::string bytes, wide;  // wide: UTF-16LE
  };
  // Each row is converted in both directions, so a new row must hold a mapping that returns to the
  // same bytes.
  const Row rows[] = {
      {850, "\x82", std::string("\xE9\0", 2)},                      // é
      {850, "\x9B", std::string("\xF8\0", 2)},                      // ø
      {1, "\x82", std::string("\xE9\0", 2)},                        // the OEM page is 850
      {437, "\x9B", std::string("\xA2\0", 2)},                      // ¢
      {437, "\xE0", std::string("\xB1\x03", 2)},                    // α
      {852, "\xA5", std::string("\x05\x01", 2)},                    // ą
      {866, "\x80\xE0", std::string("\x10\x04\x40\x04", 4)},        // Ар
      {1250, "\x8A\xB9", std::string("\x60\x01\x05\x01", 4)},       // Šą
      {1251, "\xC0", std::string("\x10\x04", 2)},                   // А
      {1253, "\xC1", std::string("\x91\x03", 2)},                   // Α
      {874, "\xA1", std::string("\x01\x0E", 2)},                    // ก
      {20866, "\xC1", std::string("\x30\x04", 2)},                  // а in KOI8-R
      {28592, "\xB1", std::string("\x05\x01", 2)},                  // ą in ISO-8859-2
      {28605, "\xA4", std::string("\xAC\x20", 2)},                  // € in ISO-8859-15
      {932, "A\x82\xA0\xB1", std::string("A\0\x42\x30\x71\xFF", 6)},  // A, あ (two bytes), half-width ｱ
      {936, "\xD6\xD0", std::string("\x2D\x4E", 2)},                // 中
      {949, "\xB0\xA1", std::string("\x00\xAC", 2)},                // 가
      {950, "\xA4\xA4", std::string("\x2D\x4E", 2)},                // 中
      {37, "\xC1\x40", std::string("A\0 \0", 4)},                    // EBCDIC "A "
  };
  for (const Row &r : rows) {
    EXPECT_EQ(AnsiToWideText(r.bytes, r.page), r.wide) << "page " << r.page << " to wide";
    EXPECT_EQ(WideToAnsiText(r.wide, r.page), r.bytes) << "page " << r.page << " from wide";
  }
  // Every byte of a page without holes comes back as it was.
  for (int32_t page : {437, 850, 866}) {
    std::string all;
    // The counter is an int because an 8-bit one would wrap before reaching 256. Each byte becomes
    // one 16-bit unit, hence the 512 bytes expected below.
    for (int c = 0; c < 256; ++c) all.push_back(static_cast<char>(c));
    std::string wide = AnsiToWideText(all, page);
    EXPECT_EQ(wide.size(), 512u) << page;
    EXPECT_EQ(WideToAnsiText(wide, page), all) << page;
  }
  const std::string han("\x2D\x4E", 2);
  EXPECT_EQ(WideToAnsiText(std::string("a\0\xE9\0", 4) + han, 437), "a\x82?") << "a character the page lacks";
  EXPECT_EQ(WideToAnsiText(std::string("\x3D\xD8\x00\xDE", 4), 850), "?") << "a pair is one character";
  // The literal is split so that the A is not read as another hex digit of the escape before it.
  // Only the unpaired unit turns into a question mark; the A after it survives.
  EXPECT_EQ(WideToAnsiText(std::string("\x00\xD8" "A\0", 4), 850), "?A") << "a lone surrogate";
  EXPECT_EQ(WideToAnsiText(std::string("A\0B", 3), 850), "A") << "an odd last byte is ignored";
  // An undefined byte in the 0x80 to 0x9F range passes through as the code of the same number,
  // unlike the one at 0xAA in the next check.
  EXPECT_EQ(AnsiToWideText("\x81" "a", 1250), std::string("\x81\0a\0", 4)) << "a hole of 1250";
  EXPECT_EQ(AnsiToWideText("\xAA", 1253), std::string("\xFD\xFF", 2)) << "a hole above 0x9F";
  // The first two bytes form one character, U+3042. The final 0x82 has no second byte and comes
  // out as U+0082.
  EXPECT_EQ(AnsiToWideText("\x82\xA0\x82", 932), std::string("\x42\x30\x82\0", 4)) << "a lead byte at the end";
  EXPECT_EQ(AnsiToWideText("", 850), "");
  for (int32_t page : {2, 42, 28602, 65000 + 7, -850, 99999}) {
    EXPECT_EQ(AnsiToWideText("ab", page), "") << "no such page: " << page;
    EXPECT_EQ(WideToAnsiText(std::string("a\0", 2), page), "") << "no such page: " << page;
  }
}

using BasicStringKeywords = TextKeywordTest;

// Codes keep their low eight bits: 321 is 256 + 65, an A, and -2 is 0xFE. A single -1 adds
// nothing, but as a range end it counts as 255, so -1 To 254 falls over two bytes. Halves round to
// the even neighbour, which makes both 65.5 and 66.5 a B.
TEST_F(BasicStringKeywords, ChrCodesAndRanges) {
  struct Case {
    const char *args;
    std::string want;
  } cases[] = {
      {"(72, 105, 33)", "Hi!"},
      {"(65 To 69)", "ABCDE"},
      {"(69 To 65)", "EDCBA"},
      {R"(("<", 48 To 50, ">"))", "<012>"},
      {"(-1)", ""},
      {"(-2)", "\xFE"},
      {"(256)", std::string(1, '\0')},
      {"(321)", "A"},
      {"(65.5)", "B"},
      {"(66.5)", "B"},
      {"(-1 To 254)", "\xFF\xFE"},
      {"(5 To 5)", "\x05"},
      {"()", ""},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(Text(ChrDollar, c.args), c.want) << c.args;
    EXPECT_EQ(LastErrorCode, 0) << c.args;
  }
  std::string falling = Text(ChrDollar, "(250 To 5)");
  // A falling range includes both ends: 250 - 5 + 1 = 246. The casts below matter where char is
  // signed, since 250 would otherwise compare as -6.
  ASSERT_EQ(falling.size(), 246u);
  EXPECT_EQ(static_cast<uint8_t>(falling.front()), 250);
  EXPECT_EQ(static_cast<uint8_t>(falling.back()), 5);
}

// Runs the cutting and trimming rules again through argument parsing, where each failing row must
// give an empty text as well as its error number. Mid$ accepts its arguments without parentheses,
// Repeat$ does not. Left and right parts may overlap: two from each end of "abc" repeat the b.
TEST_F(BasicStringKeywords, HandlersReadTheirArguments) {
  struct Case {
    DynString (*handler)();
    const char *args, *want;
    int32_t error;
  } cases[] = {
      {MidDollar, R"(("abcdef", 2, 3))", "bcd", 0},
      {MidDollar, R"("abcdef", -1)", "f", 0},
      {MidDollar, R"(("abcdef", 1, 2, 3))", "", 77},
      {MidDollar, R"(("abcdef"))", "", 21},
      {LeftDollar, R"(("abcdef", -2))", "abcd", 0},
      {LeftDollar, R"(("abc", 1, 2))", "", 77},
      {RightDollar, R"(("abcdef", 2))", "ef", 0},
      {LeftAndRightDollar, R"(("abc", 2, 2))", "abbc", 0},
      {RepeatDollar, R"((3, "ab"))", "ababab", 0},
      {RepeatDollar, R"((0, "ab"))", "", 0},
      {RepeatDollar, R"((-1, "ab"))", "", 0},
      {RepeatDollar, R"(3, "ab")", "", 19},
      {RepeatDollar, R"((3 "ab"))", "", 21},
      {TrimDollar, R"(("  a b  "))", "a b", 0},
      {TrimDollar, R"(("aXbYa", Any "ab"))", "XbY", 0},
      {TrimDollar, R"(("aXbYa", String "ab"))", "XbY", 0},
      {TrimDollar, R"((" a ", Any ""))", "a", 0},
      {LTrimDollar, R"(("ababxab", "ab"))", "xab", 0},
      {RTrimDollar, R"(("abxabab", "ab"))", "abx", 0},
      {TrimDollar, R"(("a")", "", 20},
      {TrimFullDollar, R"(("  a   b  c "))", "a b c", 0},
      {TrimFullDollar, R"("  a   b")", "a b", 0},
      {UcodeDollar, R"(("A"))", "A\0", 0},
      {AcodeDollar, R"((Chr$(65, 0, 66, 0)))", "AB", 0},
      {AcodeDollar, R"((Chr$(65, 0, 66), 1252))", "A", 0},
  };
  for (const Case &c : cases) {
    // strlen would stop at the zero byte inside the wide "A", so that handler's expected text gets
    // its length of 2 by hand.
    std::string want(c.want, c.handler == UcodeDollar ? 2 : strlen(c.want));
    EXPECT_EQ(Text(c.handler, c.args), want) << c.args;
    EXPECT_EQ(LastErrorCode, c.error) << c.args;
  }
}

TEST_F(BasicStringKeywords, LengthsAndStringLengthFields) {
  EXPECT_EQ(Number(Len, R"(("abc"))"), 3);
  EXPECT_EQ(Number(Len, R"("")"), 0);
  EXPECT_EQ(Number(StrPtrLen, "(0)"), 0);
  DynString text = DynStrFromView("hello");
  // The handle is passed as a decimal number in the argument text, so the string has to stay
  // allocated until the call has read its length.
  std::string args = "(" + std::to_string(reinterpret_cast<uintptr_t>(text)) + ")";
  EXPECT_EQ(Number(StrPtrLen, args), 5);
  DynStrFree(text);
}

// Inside an expression a handler must stop right after its own arguments, or the operator that
// follows would be lost. The second case nests a string keyword in a numeric one: ten characters,
// times 2, give 20.
TEST_F(BasicStringKeywords, InsideExpressions) {
  EXPECT_EQ(Expression(R"(Mid$("abcdef", 2, 2) + Chr$(33) + UCase$("x"))"), "bc!X");
  Load(R"(Len(Chr$(1 To 10)) * 2)");
  ExtendedValue x = 0;
  Quorvelin_ParseNumber(&x);
  EXPECT_EQ(x, 20);
}

}  // namespace
