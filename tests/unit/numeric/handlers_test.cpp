// The numeric keyword handlers on literal argument texts: the one-argument
// frame's parenthesis rules, the argument lists of the others, their errors,
// and calls through the evaluator as atoms of an expression.
#include "tests/unit/parseapi/argument_fixture.h"

#include <math.h>

namespace {

using Handler = ExtendedValue (*)();

// Value, error and cursor are all checked for every row, failing ones included, so a row with an
// error still has to state what the handler returns.
struct HandlerCase {
  const char *name;
  Handler handler;
  const char *arguments;  // the text behind the keyword
  long double expected;
  int32_t error;
  const char *cursorAt;   // null: at the line end
};

class NumericHandlers : public ArgumentTest {
 protected:
  void Run(const HandlerCase &c) {
    Load(c.arguments);
    // The handler has to run before the checks, as the error code and the cursor are read as it
    // leaves them.
    long double value = c.handler();
    std::string name = std::string(c.name) + " " + c.arguments;
    EXPECT_EQ(value, c.expected) << name;
    EXPECT_EQ(LastErrorCode, c.error) << name;
    EXPECT_EQ(SourcePosition, c.cursorAt ? At(c.cursorAt) : LineEnd()) << name << " cursor";
  }
  // Goes through the evaluator, so the keyword itself stands in the text and operators may follow
  // it; Run starts behind the keyword.
  long double Evaluate(const char *text) {
    Load(text);
    // None of the expected results is -1, so a parse that stores nothing cannot pass by accident.
    long double value = -1;
    Quorvelin_ParseNumber(&value);
    return value;
  }
};

// With parentheses the argument ends at the closing one, and " + 2" stays for the caller; without
// them "1 + 2" is taken whole and Sin works on 3. An empty argument counts as 0, hence Cos() = 1.
// A wrong or missing closing parenthesis raises error 20 but keeps the value: "(1, 2)" gives sin 1
// and stops at ", 2)".
TEST_F(NumericHandlers, OneArgumentFrame) {
  const HandlerCase cases[] = {
      {"Sin", Sin, "(1) + 2", sinl(1), 0, " + 2"},
      {"Sin", Sin, "1 + 2", sinl(3), 0, nullptr},
      {"Sin", Sin, " (1) * 2", sinl(1), 0, " * 2"},
      {"Sin", Sin, "()", 0, 0, nullptr},
      {"Cos", Cos, "()", 1, 0, nullptr},
      {"Sin", Sin, "(1, 2)", sinl(1), 20, ", 2)"},
      {"Sin", Sin, "(1", sinl(1), 20, nullptr},
      {"Sin", Sin, "", 0, 0, nullptr},
      {"Sin", Sin, ")", 0, 0, ")"},
      {"Tan", Tan, "(0)", 0, 0, nullptr},
      {"Atn", Atn, "(1)", ArcTangentCore(1), 0, nullptr},
      {"Sin", Sin, "(10 ^ 22)", SineCore(1e22L), 0, nullptr},
      {"Sqr", Sqr, "(16)", 4, 0, nullptr},
      {"Sqr", Sqr, "(-4)", -4, 0, nullptr},
      {"Pow2", Pow2, "(3)", 9, 0, nullptr},
      {"Pow3", Pow3, "(-2)", -8, 0, nullptr},
      {"Log", Log, "(0)", 0, 0, nullptr},
      {"Log", Log, "(-1)", 0, 0, nullptr},
      {"Log2", Log2, "(8)", 3, 0, nullptr},
      {"Log2", Log2, "1024", 10, 0, nullptr},
      {"Log10", Log10, "(1)", 0, 0, nullptr},
      {"Exp", Exp, "(0)", 1, 0, nullptr},
      {"Exp2", Exp2, "(10)", 1024, 0, nullptr},
      {"Exp2", Exp2, "(-3)", 0.125L, 0, nullptr},
      {"Exp10", Exp10, "(0)", 1, 0, nullptr},
  };
  for (const HandlerCase &c : cases) Run(c);
  // Set only after the table, since the rows with an empty argument expect no error; the same
  // empty text must now raise error 31.
  EmptyAtomIsError = 1;
  Run({"Sin", Sin, "", 0, 31, nullptr});
}

// Handlers differ in what they return when an argument is missing, always with error 21. Pow and
// Mod give 0, but Round works on with 0 digits, so "(2.5)" gives 2, and Dist takes the absent
// coordinate as 0, so "(0, 0, 3)" gives 3. Pct insists on its opening parenthesis and leaves the
// cursor where it was, while Pow, Mod and Dist also accept bare lists. On takes no argument and
// leaves "(1)" unread. A fractional digit count rounds to even: 2.5 means 2 places and 3.5 means
// 4.
TEST_F(NumericHandlers, ArgumentLists) {
  const HandlerCase cases[] = {
      {"Pow", Pow, "(2, 10)", 1024, 0, nullptr},
      {"Pow", Pow, "2, 3", 8, 0, nullptr},
      {"Pow", Pow, "(2, -2)", 0.25L, 0, nullptr},
      {"Pow", Pow, "(2)", 0, 21, nullptr},
      {"Pow", Pow, "(2 3)", 0, 21, " 3)"},
      {"Pow", Pow, "(2, 3", 8, 20, nullptr},
      {"LogB", LogB, "(2, 8)", 3, 0, nullptr},
      {"LogB", LogB, "(0.5, 8)", -3, 0, nullptr},
      {"LogB", LogB, "(1, 8)", HUGE_VALL, 0, nullptr},
      {"LogB", LogB, "(2 8)", 0, 21, " 8)"},
      {"Mod", Mod, "(7, 3)", 1, 0, nullptr},
      {"Mod", Mod, "-7, 3", -1, 0, nullptr},
      {"Mod", Mod, "(7, -3)", 1, 0, nullptr},
      {"Mod", Mod, "(7.5, 2)", 1.5L, 0, nullptr},
      {"Mod", Mod, "(5, 0)", 0, 0, nullptr},
      {"Mod", Mod, "(7)", 0, 21, nullptr},
      {"Round", Round, "(2.675, 2)", 2.68L, 0, nullptr},
      {"Round", Round, "(2.5, 0)", 2, 0, nullptr},
      {"Round", Round, "(-2.5, 0)", -2, 0, nullptr},
      {"Round", Round, "(0.125, 2)", 0.12L, 0, nullptr},
      {"Round", Round, "(1234.5678, 2)", 1234.57L, 0, nullptr},
      {"Round", Round, "(1.23456, 2.5)", 1.23L, 0, nullptr},
      {"Round", Round, "(1.23456, 3.5)", 1.2346L, 0, nullptr},
      {"Round", Round, "(2.5)", 2, 21, nullptr},
      {"On", On, "(1)", 1, 0, "(1)"},
      {"Off", Off, "", 0, 0, nullptr},
      {"Dist", Dist, "(0, 0, 3, 4)", 5, 0, nullptr},
      {"Dist", Dist, "1, 2, 1, 2", 0, 0, nullptr},
      {"Dist", Dist, "(0, 0, 3)", 3, 21, nullptr},
      {"Pct", Pct, "(1, 8)", 12, 0, nullptr},
      {"Pct", Pct, "(3, 8)", 38, 0, nullptr},
      {"Pct", Pct, "(1, 3)", 33, 0, nullptr},
      {"Pct", Pct, "(1, 3, 2)", 33.33L, 0, nullptr},
      {"Pct", Pct, "(-5, 10)", -50, 0, nullptr},
      {"Pct", Pct, "(5, 0)", 0, 0, nullptr},
      {"Pct", Pct, "(5, -10)", 0, 0, nullptr},
      {"Pct", Pct, "1, 8", 0, 19, "1, 8"},
      {"Pct", Pct, "(1 8)", 0, 21, " 8)"},
      {"Pct", Pct, "(1, 8", 0, 20, nullptr},
  };
  for (const HandlerCase &c : cases) Run(c);
}

TEST_F(NumericHandlers, Val) {
  // Leading blanks, a sign, an exponent and trailing letters in one string: reading stops at the x
  // and gives -1500.
  AddString("T$", "  -1.5e3xyz");
  // The argument is a whole string expression, so "1" + "2" is joined before it is read and gives
  // 12, not 3. The optional second argument rounds the number as Round does, halves to even, which
  // makes 2.5 with 0 digits give 2.
  const HandlerCase cases[] = {
      {"Val", Val, "(\"12abc\")", 12, 0, nullptr},
      {"Val", Val, "\"12abc\"", 12, 0, nullptr},
      {"Val", Val, "(t$)", -1500, 0, nullptr},
      {"Val", Val, "(\"3.14159\", 2)", 3.14L, 0, nullptr},
      {"Val", Val, "\"3.14159\", 2", 3.14L, 0, nullptr},
      {"Val", Val, "(\"2.5\", 0)", 2, 0, nullptr},
      {"Val", Val, "(\"&HFFFF&\")", 65535, 0, nullptr},
      {"Val", Val, "(\"1\" + \"2\")", 12, 0, nullptr},
      {"Val", Val, "(\"\")", 0, 0, nullptr},
      {"Val", Val, "(\"7\"", 7, 20, nullptr},
  };
  for (const HandlerCase &c : cases) Run(c);
}

// Here the parenthesis decides how much Sin takes: "Sin(1) + 2" adds 2 to the sine, but "Sin 1 +
// 2" is the sine of 3. A string variable in a numeric argument is converted, so a$ counts as 0.5.
TEST_F(NumericHandlers, AsAtomsOfExpressions) {
  AddString("A$", "0.5");
  EXPECT_EQ(Evaluate("Sin(1) + 2"), sinl(1) + 2) << "the \"(\" is found in text without a pre-parse";
  EXPECT_EQ(Evaluate("Sin 1 + 2"), sinl(3));
  EXPECT_EQ(Evaluate("Sin(Cos(0))"), sinl(1));
  EXPECT_EQ(Evaluate("Sin() + 1"), 1);
  EXPECT_EQ(Evaluate("Sin(a$)"), sinl(0.5L));
  EXPECT_EQ(Evaluate("Pow(2, 3) + 1"), 9);
  EXPECT_EQ(Evaluate("On + On"), 2);
  EXPECT_EQ(Evaluate("Mod(-7, 3) * 10"), -10);
  EXPECT_EQ(Evaluate("Sqr(Pow(3, 2) + 16)"), 5);
  EXPECT_EQ(LastErrorCode, 0);
}

// X changes to 1, 2 and 3 between passes, so a memo that kept the value of the argument instead of
// its shape would fail on the second pass, where sin 2 + sqrt 8 is due.
TEST_F(NumericHandlers, ASecondPassTakesTheArgumentFromTheMemo) {
  VariableRecord *x = AddNumber("X", 0);
  Load("Sin(x) + Sqr(x * 4)");
  for (int pass = 1; pass <= 3; pass++) {
    SetNumber(x, pass);
    long double value = 0;
    Quorvelin_ParseNumber(&value);
    EXPECT_EQ(value, sinl(pass) + sqrtl(4.0L * pass)) << "pass " << pass;
    EXPECT_EQ(SourcePosition, LineEnd()) << "pass " << pass;
    EXPECT_EQ(LastErrorCode, 0) << "pass " << pass;
    // Returns to the start of the same loaded text, so the later passes meet the memo left by the
    // first.
    Restart();
  }
  Load("Sin(x)");
  SetNumber(x, 2);
  for (int pass = 1; pass <= 2; pass++) {
    // Placed by hand at the parenthesis, where the cursor stands once the keyword is read; the
    // handler leaves it at the line end, so every pass must set it again.
    SourcePosition = At("(");
    EXPECT_EQ(Sin(), sinl(2)) << "pass " << pass;
    EXPECT_EQ(SourcePosition, LineEnd()) << "pass " << pass;
  }
}

// The text "(" breaks two rules in turn: the argument is empty, which is error 31, and then the
// closing parenthesis is missing, which alone would be error 20. The later one must not overwrite
// the first.
TEST_F(NumericHandlers, OnlyTheFirstErrorIsReported) {
  EmptyAtomIsError = 1;
  Load("(");
  EXPECT_EQ(Sin(), 0);
  EXPECT_EQ(LastErrorCode, 31) << "the empty argument, not the missing \")\"";
}

}  // namespace

namespace {

// Only name and handler are compared. Looking rows up by name keeps the test independent of their
// order in the table.
TEST(NumericKeywordRows, CarryTheirHandlers) {
  struct Expected {
    const char *name;
    KeywordHandler handler;
  };
  const Expected rows[] = {
      {"Sin", AsKeywordHandler(Sin)},     {"Cos", AsKeywordHandler(Cos)},     {"Tan", AsKeywordHandler(Tan)},
      {"Atn", AsKeywordHandler(Atn)},     {"Sqr", AsKeywordHandler(Sqr)},     {"Pow", AsKeywordHandler(Pow)},
      {"Pow2", AsKeywordHandler(Pow2)},   {"Pow3", AsKeywordHandler(Pow3)},   {"Log", AsKeywordHandler(Log)},
      {"Log2", AsKeywordHandler(Log2)},   {"Log10", AsKeywordHandler(Log10)}, {"LogB", AsKeywordHandler(LogB)},
      {"Exp", AsKeywordHandler(Exp)},     {"Exp2", AsKeywordHandler(Exp2)},   {"Exp10", AsKeywordHandler(Exp10)},
      {"Val", AsKeywordHandler(Val)},     {"Mod", AsKeywordHandler(Mod)},     {"Round", AsKeywordHandler(Round)},
      {"On", AsKeywordHandler(On)},       {"Off", AsKeywordHandler(Off)},     {"Dist", AsKeywordHandler(Dist)},
      {"Pct", AsKeywordHandler(Pct)},     {"Str$", AsKeywordHandler(StrDollar)},
      {"TStr$", AsKeywordHandler(TStrDollar)},
  };
  for (const Expected &e : rows) {
    int found = 0;
    for (int32_t i = 0; i < KeywordTableRowCount; i++) {
      if (strcmp(KeywordTable[i].Name, e.name) != 0) continue;
      found++;
      EXPECT_EQ(KeywordTable[i].Handler, e.handler) << e.name;
    }
    // Exactly one match is required: zero would mean that no handler was compared at all, and two
    // that the keyword is listed twice.
    EXPECT_EQ(found, 1) << e.name;
  }
}

}  // namespace
