// Which string assignments append rest where s lies: decided once per statement
// from its tokens, and only where nothing in rest can read or change s.
#include "../engine/engine_fixture.h"

#include "engine/fast_paths.h"

#include <string>
#include <string_view>

namespace {

struct MemoRow {
  const char *statement;
  uint8_t memo;
};

class AppendMemo : public EngineTest {};

TEST_F(AppendMemo, RestThatCannotChangeTheTargetAppendsInPlace) {
  const MemoRow rows[] = {
      {"s = s + \"ab\"", AppendMemoInPlace},
      {"s = s & TStr$(Mod(i, 10))", AppendMemoInPlace},
      {"s = s + t & \"x\" + Mid$(t, 1, 1)", AppendMemoInPlace},
      {"s = s + UCase$(t + \"y\") + TStr$(i * 2 - 1)", AppendMemoInPlace},
      {"s = s + s", AppendMemoCopy},
      {"s = s + Mid$(s, 1, 1)", AppendMemoCopy},
      {"s = s + F()", AppendMemoCopy},
      {"s = s + TStr$(Len(F()))", AppendMemoCopy},
      {"s = t + s", AppendMemoCopy},
      {"s = t + \"a\"", AppendMemoCopy},
      {"s = (s + \"a\")", AppendMemoCopy},
      {"s = s + \"a\" = \"b\"", AppendMemoCopy},
      {"s = s", AppendMemoCopy},
      {"s += \"a\"", AppendMemoUnknown},  // appends by itself
  };
  for (const MemoRow &row : rows) {
    TearDown();
    SetUp();
    std::string script = std::string("Dim s As String, t As String, i As Long\n") +
                         "Function F() As String\n  s = \"z\"\n  Function = \"f\"\nEnd Function\n" +
                         "t = \"tt\"\nFor i = 1 To 2\n  " + row.statement + "\nNext\n";
    ASSERT_EQ(RunScriptText(script), 0) << row.statement;
    ASSERT_EQ(Quorvelin_ErrorFlag(), 0) << row.statement << " error " << Quorvelin_GetLastError();
    // The loaded text is upper-cased and unindented: the statement is the
    // line after the For.
    std::string_view source = DynStrView(SourceText);
    size_t at = source.find("TO 2");
    ASSERT_NE(at, std::string_view::npos) << row.statement;
    size_t op = source.find('=', at + 4) - 1;  // the read of the operator starts at the blank
    if (source[op] != ' ') op--;                // "+="
    const TokenRecord &slot = TokenArray[TokenArray[op].Kind == TokenClassBlank ? TokenArray[op].NextPosition : op];
    EXPECT_EQ(TokenMemoOf(slot).AppendMemo, row.memo) << row.statement;
  }
}

// Without the kept decision each run decides from the tokens before it reads
// them: whichever way a statement goes, s, the error and the cursor are those
// of the decision kept after a first run, whose rest was read in full.
TEST_F(AppendMemo, ADecisionMadeAfreshEndsAsTheKeptOne) {
  const char *const statements[] = {
      "s = s + \"ab\"",
      "s = s & TStr$(Mod(i, 10)) + t",
      "s = s + UCase$(t + \"y\") & Mid$(t, 1, 1) : i = i",
      "s = s + s",
      "s = s + Mid$(s, 2, 1)",
      "s = s + F()",
      "s = s + TStr$(Len(F()))",
      "s = s + 5",
      "s = s + i",
      "s = s + \"a\" \"b\"",
      "s = s + + \"a\"",
      "s = s + (\"a\" + t)",
      "s = s + \"a\" = \"b\"",
      "s = s + Len(t)",
      "s = s + Mid$(t, 1",
      "s = s +",
  };
  for (const char *statement : statements) {
    std::string results[2];
    for (uint8_t kept = 0; kept < 2; ++kept) {
      AppendInPlaceEnabled = kept;
      TearDown();
      SetUp();
      std::string script = std::string("Dim s As String, t As String, i As Long\n") +
                           "Function F() As String\n  s = \"z\"\n  Function = \"f\"\nEnd Function\n" +
                           "t = \"tt\" : s = \"q\"\nFor i = 1 To 3\n  " + statement + "\nNext\n";
      RunScriptText(script);
      VariableRecord *s = VariableFind("S");
      DynString text = nullptr;
      if (s && s->dataObject) ScalarLoadString(s->dataObject, text);
      results[kept] = std::string(DynStrView(text)) + " error " + std::to_string(Quorvelin_ErrorFlag()) + " " +
                      std::to_string(Quorvelin_GetLastError()) +
                      " at " + std::to_string(TokenStartPosition);
      DynStrFree(text);
    }
    AppendInPlaceEnabled = 1;
    EXPECT_EQ(results[0], results[1]) << statement;
  }
}

}  // namespace
