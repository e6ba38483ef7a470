// The string parsers: text only, the memo of a single operand, parentheses
// and commas with their errors, and what the slots hold afterwards.
#include "tests/unit/parseapi/argument_fixture.h"

namespace {

// Each test loads one line of source, runs a string parser over it, and checks the text,
// LastErrorCode and the place where SourcePosition stops. Most results land in three slots that
// the fixture owns and frees in TearDown, while Quorvelin_Parse1String returns a string the test
// must free. In the case tables a null cursorAt means the cursor must reach the line end.
class StringParsers : public ArgumentTest {
 protected:
  DynString slot[3] = {};
  void TearDown() override {
    for (DynString &s : slot) DynStrFree(s);
    ArgumentTest::TearDown();
  }
  std::string Text(int i) { return std::string(DynStrView(slot[i])); }
};

TEST_F(StringParsers, OneExpressionIntoASlot) {
  AddString("A$", "x");
  struct Case {
    const char *source;
    const char *text;
    const char *cursorAt;
  };
  // A comma or an unmatched parenthesis ends the expression without an error and stays unread.
  // Both + and & join, so x, y and z give "xyz".
  static const Case cases[] = {
      {"\"abc\", 2", "abc", ", 2"},
      {"a$ + \"y\" & \"z\"", "xyz", nullptr},
      {"\"a\" = \"b\"", "a", nullptr},
      {"\"abc\") + 1", "abc", ") + 1"},
  };
  for (const Case &c : cases) {
    Load(c.source);
    DynStrAssign(&slot[0], "old");
    Quorvelin_ParseStr(&slot[0]);
    EXPECT_EQ(Text(0), c.text) << c.source;
    EXPECT_EQ(LastErrorCode, 0) << c.source;
    EXPECT_EQ(SourcePosition, c.cursorAt ? At(c.cursorAt) : LineEnd()) << c.source;
  }
}

TEST_F(StringParsers, EmptyTextLeavesTheNullString) {
  Load("\"\"");
  DynStrAssign(&slot[0], "old");
  Quorvelin_ParseStr(&slot[0]);
  // The pointer itself is compared, because DynStrView shows a null string and an empty one alike.
  EXPECT_EQ(slot[0], nullptr);
  Load("(\"\")");
  EXPECT_EQ(Quorvelin_Parse1String(), nullptr);
  EXPECT_EQ(LastErrorCode, 0);
}

TEST_F(StringParsers, ASingleOperandIsMemoised) {
  VariableRecord *a = AddString("A$", "first");
  Load("a$, 1");
  // The line is loaded once, so later passes meet what the first left in TokenArray. Pass 3
  // changes the variable first: a memo that kept the text would still give "first".
  for (int pass = 1; pass <= 3; pass++) {
    ElementStoreString(a->dataObject, pass == 3 ? "third" : "first", 1);
    Quorvelin_ParseStr(&slot[0]);
    EXPECT_EQ(Text(0), pass == 3 ? "third" : "first") << "pass " << pass;
    EXPECT_EQ(SourcePosition, At(", 1")) << "pass " << pass;
    Restart();
  }
  // The flags sit on the entry where the operand ends, not where it starts.
  EXPECT_TRUE(TokenArray[At(", 1")].ExprSeen && TokenArray[At(", 1")].ExprSingleAtom);
  Load("a$ + \"!\", 1");
  for (int pass = 1; pass <= 2; pass++) {
    Quorvelin_ParseStr(&slot[0]);
    EXPECT_EQ(Text(0), "third!") << "pass " << pass;
    EXPECT_EQ(SourcePosition, At(", 1")) << "pass " << pass;
    Restart();
  }
  EXPECT_FALSE(TokenArray[At(" +")].ExprSingleAtom) << "an expression is evaluated in full every time";
}

TEST_F(StringParsers, OneString) {
  struct Case {
    const char *source;
    const char *text;
    int32_t error;
    const char *cursorAt;
  };
  // A missing closing parenthesis raises 20 but still delivers the text. An opening one belongs to
  // the call, so ("a" + "b") + "c" gives only "ab".
  static const Case cases[] = {
      {"(\"abc\")", "abc", 0, nullptr},
      {"\"abc\"", "abc", 0, nullptr},
      {"(\"abc\"", "abc", 20, nullptr},
      {"\"abc\")", "abc", 0, ")"},
      {"(\"a\" + \"b\") + \"c\"", "ab", 0, " + \"c\""},
      {"(\"abc\", 1)", "abc", 20, ", 1)"},
  };
  for (const Case &c : cases) {
    Load(c.source);
    DynString text = Quorvelin_Parse1String();
    EXPECT_EQ(std::string(DynStrView(text)), c.text) << c.source;
    DynStrFree(text);
    EXPECT_EQ(LastErrorCode, c.error) << c.source;
    EXPECT_EQ(SourcePosition, c.cursorAt ? At(c.cursorAt) : LineEnd()) << c.source;
  }
}

TEST_F(StringParsers, ThreeStrings) {
  struct Case {
    const char *source;
    const char *texts[3];
    int32_t error;
    const char *cursorAt;
  };
  // A missing comma or string raises 21, and slots not yet reached keep "old". Error 20 comes
  // after all three are stored.
  static const Case cases[] = {
      {"(\"a\", \"b\", \"c\")", {"a", "b", "c"}, 0, nullptr},
      {"\"a\", \"b\", \"c\")", {"a", "b", "c"}, 0, ")"},
      {"(\"a\", \"b\")", {"a", "b", "old"}, 21, nullptr},
      {"(\"a\" \"b\")", {"a", "old", "old"}, 21, " \"b\")"},
      {"(\"a\", \"b\", \"c\"", {"a", "b", "c"}, 20, nullptr},
  };
  for (const Case &c : cases) {
    Load(c.source);
    for (DynString &s : slot) DynStrAssign(&s, "old");
    EXPECT_EQ(Quorvelin_Parse3String(&slot[0], &slot[1], &slot[2]), 0) << c.source;
    for (int i = 0; i < 3; i++) EXPECT_EQ(Text(i), c.texts[i]) << c.source << " slot " << i + 1;
    EXPECT_EQ(LastErrorCode, c.error) << c.source;
    EXPECT_EQ(SourcePosition, c.cursorAt ? At(c.cursorAt) : LineEnd()) << c.source;
  }
}

}  // namespace
