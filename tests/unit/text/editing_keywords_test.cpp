// The keywords of field lists, text tools, replacing, editing and choosing,
// wildcards and variables in text as their handlers read them: the errors of
// every required delimiter, results too long for a string, Replace_Fast in a
// real string slot, IIf$'s skip, and the cores' edge cases that no script
// can write (zero bytes, the token globals EXPAND$ borrows).
#include "tests/unit/text/text_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class EditingKeywords : public TextKeywordTest {
 protected:
  void SetUp() override {
    TextKeywordTest::SetUp();
    KeywordRegister("With", 400, 0, nullptr, 0, 1, "", "");
  }
};

struct ErrorCase {
  DynString (*text)();
  ExtendedValue (*number)();
  const char *args;
  int32_t error;
};

TEST_F(EditingKeywords, EveryRequiredDelimiterHasItsError) {
  const ErrorCase cases[] = {
      {nullptr, ParseCount, R"("a,b", ","))", 19},
      {nullptr, ParseCount, R"(("a,b" ","))", 21},
      {nullptr, ParseCount, R"(("a,b", ",")", 20},
      {ParseDollar, nullptr, R"(("a,b", ","))", 21},
      {ParseSetDollar, nullptr, R"(("a,b", ",", 1))", 21},
      {ParseSetDollar, nullptr, R"(("a,b", ",", 1, "x")", 20},
      {RotateDollar, nullptr, R"(("abc" 1))", 21},
      {RotateDollar, nullptr, R"(("abc", 1, 2))", 77},
      {RotateDollar, nullptr, R"(("abc", 1)", 20},
      {GrabDollar, nullptr, R"(("a=b" "="))", 21},
      {GrabDollar, nullptr, R"(("a=b", "=", ";")", 20},
      {WrapDollar, nullptr, R"(("x", "["))", 21},
      {UnWrapDollar, nullptr, R"(("x", "[", "]")", 20},
      {PatchDollar, nullptr, R"(("a[b]", "[", "]", 1))", 21},
      {StrFormatDollar, nullptr, R"(("{1}", "a")", 20},
      {ReplaceDollar, nullptr, R"("a", "a", "b")", 19},
      {ReplaceDollar, nullptr, R"(("a", Any "a" "b"))", 21},
      {ReplaceDollar, nullptr, R"(("a", "a", With "b")", 20},
      {nullptr, ReplaceFast, R"((0 "a", "b"))", 21},
      {nullptr, ReplaceFast, R"((0, "a" "b"))", 21},
      {nullptr, Verify, R"(2, "abc", "a")", 19},
      {nullptr, Verify, R"((2 "abc", "a"))", 21},
      {nullptr, Verify, R"(("abc", "a")", 20},
      {StrDeleteDollar, nullptr, R"(("abc" 1, 1))", 21},
      {StrInsertDollar, nullptr, R"(("abc", "-"))", 21},
      {StrInsertDollar, nullptr, R"("abc", "-", 1)", 19},
      {StrReverseDollar, nullptr, R"(("abc")", 20},
      {nullptr, Asc, R"("abc")", 19},
      {nullptr, Asc, R"(("abc", 1)", 20},
      {StringDollar, nullptr, R"((3 65))", 21},
      {ChooseDollar, nullptr, R"((1 "a"))", 21},
      {ChooseDollar, nullptr, R"((1, "a")", 20},
      {MaxDollar, nullptr, R"("a", "b")", 19},
      {MinDollar, nullptr, R"(("a", "b")", 20},
      {IIfDollar, nullptr, R"((1 "a", "b"))", 21},
      {IIfDollar, nullptr, R"((0, "a"))", 21},
      {nullptr, IsLike, R"("a", "a", 1)", 19},
      {nullptr, IsLike, R"(("a", "a"))", 21},
      {nullptr, IsLike, R"(("a", "a", 1)", 20},
      {ExpandDollar, nullptr, R"(("a")", 20},
      {AssignDollar, nullptr, R"(("a" x))", 21},
      {AssignDollar, nullptr, R"(("a", 5))", 254},
      {nullptr, StartsWith, R"(("abc" "a"))", 21},
      {nullptr, EndsWith, R"(("abc", "c", 1)", 20},
  };
  for (const ErrorCase &c : cases) {
    LastErrorCode = 0;
    if (c.text) Text(c.text, c.args);
    else Number(c.number, c.args);
    EXPECT_EQ(LastErrorCode, c.error) << c.args;
    EXPECT_TRUE(AbortFlag) << c.args;
    AbortFlag = 0;
  }
}

TEST_F(EditingKeywords, ResultsTooLongForAStringAreRefused) {
  // Each would pass 2^31 - 1 bytes: refused before anything is built.
  KeywordRegister("String$", 294, 30, AsKeywordHandler(StringDollar), 0, 1, "", "");
  KeywordRegister("Repeat$", 251, 30, AsKeywordHandler(RepeatDollar), 0, 1, "", "");
  struct Case {
    DynString (*handler)();
    const char *args;
  } tooLong[] = {
      {StrInsertDollar, R"((Repeat$(70000, "x"), Repeat$(40000, "y"), -1))"},
      {ParseSetDollar, R"(("a,b", ",", 2147483647, "d"))"},
      {StrFormatDollar, R"((Repeat$(70000, "{1}"), Repeat$(40000, "y")))"},
      {ReplaceDollar, R"((Repeat$(70000, "a"), "a", Repeat$(40000, "y")))"},
      {ReplaceDollar, R"((Repeat$(70000, "a"), Any "ab", With Repeat$(40000, "y")))"},
  };
  // A count is read by its low 32 bits: 2^31 is negative, and gives "".
  EXPECT_EQ(Text(StringDollar, R"((2147483648, 65))"), "");
  EXPECT_EQ(LastErrorCode, 0);
  for (const Case &c : tooLong) {
    LastErrorCode = -1;
    std::string out = Text(c.handler, c.args);
    EXPECT_EQ(out, "") << c.args;
    if (c.handler == ReplaceDollar) {
      // Replace$ gives the empty text for such a result and raises nothing.
      EXPECT_FALSE(AbortFlag) << c.args;
    } else {
      EXPECT_EQ(LastErrorCode, 999999) << c.args;  // error 0
      EXPECT_TRUE(AbortFlag) << c.args;
    }
    AbortFlag = 0;
  }
}

TEST_F(EditingKeywords, ReplaceFastWorksInTheSlotAtTheAddress) {
  DynString slot = DynStrFromView("a,b,c");
  std::string address = std::to_string(reinterpret_cast<uintptr_t>(&slot));
  EXPECT_EQ(Number(ReplaceFast, "(" + address + R"(, ",", ";"))"), 5);
  EXPECT_EQ(DynStrView(slot), "a;b;c");
  EXPECT_EQ(Number(ReplaceFast, address + R"(, ";", "")"), 3);
  EXPECT_EQ(DynStrView(slot), "abc");
  EXPECT_EQ(Number(ReplaceFast, address + R"(, "x", "yy")"), 3);
  EXPECT_EQ(DynStrView(slot), "abc");
  EXPECT_EQ(Number(ReplaceFast, address + R"(, "abc", "")"), 0);
  EXPECT_EQ(slot, nullptr);
  // An empty slot, and address 0, which is never a slot.
  EXPECT_EQ(Number(ReplaceFast, address + R"(, "a", "b")"), 0);
  EXPECT_EQ(Number(ReplaceFast, R"(0, "a", "b")"), 0);
  EXPECT_EQ(LastErrorCode, 0);
  // A missing "," changes nothing.
  slot = DynStrFromView("aa");
  EXPECT_EQ(Number(ReplaceFast, address + R"(, "a" "b")"), 0);
  EXPECT_EQ(DynStrView(slot), "aa");
  AbortFlag = 0;
  DynStrFree(slot);
}

TEST_F(EditingKeywords, IIfSkipsTheOtherArgumentAndRemembersWhere) {
  // Unknown names and a division by zero in the untaken argument raise nothing.
  EXPECT_EQ(Text(IIfDollar, R"((1, "yes", Nowhere(1, (2)) / 0))"), "yes");
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_EQ(Text(IIfDollar, R"((0, Nowhere(1, (2)) / 0, "no"))"), "no");
  EXPECT_EQ(LastErrorCode, 0);
  // The skip's end is kept in the slot where it began; a second pass jumps.
  Load(R"((0, Nowhere + (1, 2), "no"))");
  int32_t skipped = At("Nowhere") - 1;
  DynStrFree(IIfDollar());
  EXPECT_NE(TokenMemoOf(TokenArray[skipped]).SkipTarget, 0);
  Restart();
  DynString again = IIfDollar();
  EXPECT_EQ(DynStrView(again), "no");
  DynStrFree(again);
  // Without "(" the untaken last argument ends at the line end, not beyond.
  Load(R"(1, "a", Nowhere)");
  DynString a = IIfDollar();
  EXPECT_EQ(DynStrView(a), "a");
  DynStrFree(a);
  EXPECT_EQ(NextCode(), TokenCodeEndOfLine);
}

TEST(WildcardCore, ZeroBytesAndUnendedPatterns) {
  using std::string_view;
  struct Case {
    string_view text, pattern;
    int16_t caseSensitive;
    int32_t want;
  } cases[] = {
      {string_view("a\0b", 3), string_view("a\0b", 3), 1, 1},
      {string_view("a\0b", 3), "a?b", 1, 1},
      {string_view("a\0b", 3), "a*", 1, 1},
      {"ab", string_view("a*\0", 3), 1, 0},
      {"a", "[", 1, 0},
      {"a", "[!", 1, 0},
      {"a", "[a-", 1, 0},
      {"-", "[a-", 1, 0},
      {"b", "[a-c", 1, 0},
      {"", "[a]", 1, 0},
      {"", "[!a]", 1, 0},
      {"", "#", 1, 0},
      {"x", "*[", 1, 0},
      {"ab", "*b*", 1, 1},
      {"\xE9", "\xC9", 0, 1},
      {"\xE9", "[\xC0-\xDE]", 0, 1},
      {"\xE9", "[\xC0-\xDE]", 1, 0},
  };
  for (const Case &c : cases)
    EXPECT_EQ(WildcardMatch(c.text, c.pattern, c.caseSensitive), c.want)
        << std::string(c.text) << " / " << std::string(c.pattern);
  // A long literal run is not compared again at every step.
  std::string text(200000, 'a'), pattern(200000, 'a');
  pattern.back() = '?';
  text.back() = 'b';
  EXPECT_EQ(WildcardMatch(text, pattern, 1), 1);
  pattern.back() = 'c';
  EXPECT_EQ(WildcardMatch(text, pattern, 1), 0);
}

TEST_F(EditingKeywords, ExpandLeavesTheReadersTokenStateAlone) {
  AddString("S", "abc");
  AddNumber("N", 2.5);
  VariableRecord *marker = AddString("M", "");
  TokenVariable = marker;
  TokenClass = TokenClassKeyword;
  EXPECT_EQ(ExpandVariablesInText("$s-$n-$none"), "abc-2.5-$none");
  EXPECT_EQ(TokenVariable, marker);
  EXPECT_EQ(TokenClass, TokenClassKeyword);
}

TEST_F(EditingKeywords, ExpandEndsOnReferencesToThemselves) {
  AddString("V", "x$v");
  AddString("A", "($b)");
  AddString("B", "[$a$c]");
  AddString("C", "c");
  AddString("D", "$c$c$c");
  struct Case {
    const char *text, *want;
  } cases[] = {
      {"$v", "x$v"},          {"$v$v", "x$vx$v"},        {"$a", "([$ac])"},
      {"$b", "[($b)c]"},      {"$d$d", "$ccc$ccc"},        {"$V.$v", "x$v.x$v"},
  };
  for (const Case &c : cases) EXPECT_EQ(ExpandVariablesInText(c.text), c.want) << c.text;
}

}  // namespace
