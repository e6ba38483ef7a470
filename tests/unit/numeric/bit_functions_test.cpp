// The Bit family on argument texts: rounding of both arguments, the 64-bit
// range, bit numbers outside 0 to 63, the argument frame's errors and the
// cursor; and the keyword rows of the numeric keywords built beside them.
#include "tests/unit/parseapi/argument_fixture.h"

namespace {

using Handler = ExtendedValue (*)();

// Adds nothing to the shared fixture; it gives these tests the text loading and cursor helpers
// under a name of their own.
class BitKeywords : public ArgumentTest {};

// A first argument outside the 64-bit range, or a NaN, becomes the lowest value, where only bit 63
// is set: 10 ^ 20 therefore has bit 63, and setting bit 0 gives Lowest + 1. A bit number outside 0
// to 63 is not wrapped around: toggling bit 65 of 8 leaves 8, where wrapping to bit 1 would give
// 10. Bit answers 0 for such a number, and the other three return the value unchanged.
TEST_F(BitKeywords, Table) {
  // Both limits are exact in a long double; in a double, Highest would round up to 2^63 and the
  // comparison would lose its meaning.
  const long double Lowest = -9223372036854775807.0L - 1, Highest = 9223372036854775807.0L;
  const struct {
    const char *name;
    Handler handler;
    const char *arguments;
    long double expected;
    int32_t error;
    const char *cursorAt;  // null: the line end
  } rows[] = {
      {"Bit", Bit, "(5, 0)", 1, 0, nullptr},
      {"Bit", Bit, "(5, 1)", 0, 0, nullptr},
      {"Bit", Bit, "(5, 2)", 1, 0, nullptr},
      {"Bit", Bit, "(-1, 63)", 1, 0, nullptr},
      {"Bit", Bit, "(0, 63)", 0, 0, nullptr},
      {"Bit", Bit, "(2.5, 1)", 1, 0, nullptr},   // 2.5 rounds to 2
      {"Bit", Bit, "(3.5, 2)", 1, 0, nullptr},   // 3.5 rounds to 4
      {"Bit", Bit, "(-2.5, 1)", 1, 0, nullptr},  // -2: ...1110
      {"Bit", Bit, "(5, 1.5)", 1, 0, nullptr},   // bit 2
      {"Bit", Bit, "(10 ^ 20, 63)", 1, 0, nullptr},
      {"Bit", Bit, "(Pow(0, -1), 63)", 1, 0, nullptr},  // a NaN is the lowest value too
      {"Bit", Bit, "5, 0", 1, 0, nullptr},
      {"Bit", Bit, "(5, 0) + 1", 1, 0, " + 1"},
      {"Bit", Bit, "(-1, 64)", 0, 0, nullptr},
      {"Bit", Bit, "(-1, -1)", 0, 0, nullptr},
      {"Bit", Bit, "(-1, 4294967296 + 3)", 1, 0, nullptr},  // low 32 bits: 3
      {"Bit", Bit, "(-1, 2147483648)", 0, 0, nullptr},      // low 32 bits: negative
      {"Bit", Bit, "(5)", 0, 21, nullptr},  // the ")" is still taken
      {"Bit", Bit, "(5 0)", 0, 21, " 0)"},
      {"Bit", Bit, "(5, 0", 1, 20, nullptr},
      {"Bit_Set", Bit_Set, "(0, 63)", Lowest, 0, nullptr},
      {"Bit_Set", Bit_Set, "(8, 3)", 8, 0, nullptr},
      {"Bit_Set", Bit_Set, "(0, 62)", 4611686018427387904.0L, 0, nullptr},
      {"Bit_Set", Bit_Set, "(10 ^ 20, 0)", Lowest + 1, 0, nullptr},
      {"Bit_Set", Bit_Set, "(8, 64)", 8, 0, nullptr},
      {"Bit_Set", Bit_Set, "(8, -61)", 8, 0, nullptr},
      {"Bit_Set", Bit_Set, "(8)", 0, 21, nullptr},
      {"Bit_ReSet", Bit_ReSet, "(-1, 0)", -2, 0, nullptr},
      {"Bit_ReSet", Bit_ReSet, "(-1, 63)", Highest, 0, nullptr},
      {"Bit_ReSet", Bit_ReSet, "(-1, 100)", -1, 0, nullptr},
      {"Bit_Toggle", Bit_Toggle, "(-1, 63)", Highest, 0, nullptr},
      {"Bit_Toggle", Bit_Toggle, "(8, 3)", 0, 0, nullptr},
      {"Bit_Toggle", Bit_Toggle, "7, 1", 5, 0, nullptr},
      {"Bit_Toggle", Bit_Toggle, "(8, 65)", 8, 0, nullptr},
  };
  for (const auto &row : rows) {
    const std::string name = std::string(row.name) + " " + row.arguments;
    // A failing row leaves its error behind, so both flags are cleared before the next text is
    // loaded.
    AbortFlag = 0;
    LastErrorCode = 0;
    Load(row.arguments);
    // The value is checked in failing rows too: "(5, 0" reports the missing parenthesis with error
    // 20 but still gives bit 0 of 5.
    EXPECT_EQ(row.handler(), row.expected) << name;
    EXPECT_EQ(LastErrorCode, row.error) << name;
    // Where a failing handler stops is part of the rule: after "(5" with no comma it stays before
    // " 0)", while a closing parenthesis there is consumed.
    EXPECT_EQ(SourcePosition, row.cursorAt ? At(row.cursorAt) : LineEnd()) << name << " cursor";
  }
}

// The one-argument members: the frame's parentheses and error, and their
// operations through it.
TEST_F(BitKeywords, OneArgumentMembersUseTheFrame) {
  // An argument without parentheses runs to the end of the expression, so "-3.5 + 1" gives Abs
  // 2.5, whereas "(-3.5) + 1" leaves " + 1" to the caller. Fix cuts -2.5 to -2 and Int goes down
  // to -3. The last row keeps the value 0.5 although the surplus argument raises error 20 and
  // stays unread.
  const struct {
    const char *name;
    Handler handler;
    const char *arguments;
    long double expected;
    int32_t error;
    const char *cursorAt;
  } rows[] = {
      {"Abs", Abs, "(-3.5)", 3.5L, 0, nullptr},
      {"Abs", Abs, "-3.5 + 1", 2.5L, 0, nullptr},
      {"Abs", Abs, "(-3.5) + 1", 3.5L, 0, " + 1"},
      {"Sgn", Sgn, "(-7)", -1, 0, nullptr},
      {"Sgn", Sgn, "()", 0, 0, nullptr},
      {"Sgn", Sgn, "(Pow(0, -1))", -1, 0, nullptr},
      {"Fix", Fix, "(-2.5)", -2, 0, nullptr},
      {"Ceil", Ceil, "2.5", 3, 0, nullptr},
      {"Int", Int, "(-2.5)", -3, 0, nullptr},
      {"Int", Int, "(-2.5", -3, 20, nullptr},
      {"Frac", Frac, "(-2.5) * 2", -0.5L, 0, " * 2"},
      {"Frac", Frac, "(2.5, 1)", 0.5L, 20, ", 1)"},
  };
  for (const auto &row : rows) {
    const std::string name = std::string(row.name) + " " + row.arguments;
    AbortFlag = 0;
    LastErrorCode = 0;
    Load(row.arguments);
    EXPECT_EQ(row.handler(), row.expected) << name;
    EXPECT_EQ(LastErrorCode, row.error) << name;
    EXPECT_EQ(SourcePosition, row.cursorAt ? At(row.cursorAt) : LineEnd()) << name << " cursor";
  }
}

// Bit_Get has its own id but shares the handler of Bit, so a change to Bit changes both keywords.
// Converting each handler with AsKeywordHandler gives them the one pointer type that the table
// stores.
TEST(NumericKeywordRows, TheUpdateBitRandomAndIntegerKeywordsCarryTheirHandlers) {
  const struct {
    const char *name;
    int32_t id;
    uint8_t returnKind;
    KeywordHandler handler;
  } rows[] = {
      {"Assign", 437, 20, AsKeywordHandler(Assign)},     {"Incr", 526, 0, AsKeywordHandler(Incr)},
      {"Decr", 527, 0, AsKeywordHandler(Decr)},          {"Bit", 560, 20, AsKeywordHandler(Bit)},
      {"Bit_Get", 562, 20, AsKeywordHandler(Bit)},       {"Bit_Set", 561, 20, AsKeywordHandler(Bit_Set)},
      {"Bit_ReSet", 563, 20, AsKeywordHandler(Bit_ReSet)}, {"Bit_Toggle", 564, 20, AsKeywordHandler(Bit_Toggle)},
      {"Randomize", 524, 0, AsKeywordHandler(Randomize)}, {"Rnd", 540, 20, AsKeywordHandler(Rnd)},
      {"Rndf", 541, 20, AsKeywordHandler(Rndf)},         {"Abs", 547, 20, AsKeywordHandler(Abs)},
      {"Sgn", 548, 20, AsKeywordHandler(Sgn)},           {"Fix", 543, 20, AsKeywordHandler(Fix)},
      {"Ceil", 544, 20, AsKeywordHandler(Ceil)},         {"Frac", 545, 20, AsKeywordHandler(Frac)},
      {"Int", 546, 20, AsKeywordHandler(Int)},
  };
  for (const auto &row : rows) {
    int found = 0;
    // The scan continues after a match so that a duplicate row is found and checked as well.
    for (int32_t i = 0; i < KeywordTableRowCount; i++) {
      if (strcmp(KeywordTable[i].Name, row.name) != 0) continue;
      found++;
      EXPECT_EQ(KeywordTable[i].Id, row.id) << row.name;
      EXPECT_EQ(KeywordTable[i].ReturnKind, row.returnKind) << row.name;
      EXPECT_EQ(KeywordTable[i].Handler, row.handler) << row.name;
    }
    // Without this count, a keyword absent from the table would pass unnoticed, because none of
    // the checks in the loop would run for it.
    EXPECT_EQ(found, 1) << row.name;
  }
}

}  // namespace
