// WHILE and DO loops whose conditions and bodies are replayed from their
// memos: every program runs with the replay on whole numbers, on extended
// values only, and on the token path alone, and prints the same, stops with
// the same error and leaves the same levels.
#include "tests/unit/flow/flow_fixture.h"

#include "eval/eval.h"

namespace {

struct LoopCase {
  const char *name;
  const char *variables;
  std::vector<std::string> lines;
  std::vector<int32_t> array = {};  // the elements of A, a Long array, when the program uses it
};

std::string Join(const std::vector<std::string> &lines) {
  std::string text;
  for (const std::string &line : lines) {
    if (!text.empty()) text += "\r\n";
    text += line;
  }
  return text;
}

void PrintTo(const LoopCase &c, std::ostream *os) { *os << c.name; }

class LoopReplayTest : public FlowTest, public ::testing::WithParamInterface<LoopCase> {
 protected:
  struct Result {
    std::string output;
    int32_t error, whileLevel, doLevel, forLevel, position;
  };
  VariableRecord *array = nullptr;
  // Every variable back to 0 and A to its elements: each run starts alike.
  void Reset(const LoopCase &c) {
    std::istringstream words{std::string(c.variables)};
    std::string word;
    while (words >> word) {
      std::string name = word.substr(0, word.find(':'));
      for (char &ch : name) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
      auto *record = static_cast<VariableRecord *>(HashFind(frames[1].variableDictionary, name, 0));
      ASSERT_NE(record, nullptr) << name;
      ExtendedValue zero = 0;
      ElementFillNumber(record->dataObject, zero);
    }
    for (size_t k = 0; k < c.array.size(); ++k)
      ElementStoreNumber(array->dataObject, c.array[k], static_cast<int32_t>(k + 1));
  }
  Result RunOnce(const LoopCase &c, uint8_t replay, uint8_t whole) {
    Reset(c);
    ExprReplayEnabled = replay;
    ExprReplayWholeEnabled = whole;
    FlowOutput.clear();
    ForLevel = DoLevel = WhileLevel = SelectLevel = IfLevel = 0;
    LastErrorCode = 0;
    AbortFlag = 0;
    const bool ended = Run(Join(c.lines));
    Result result{FlowOutput, LastErrorCode, WhileLevel, DoLevel, ForLevel, SourcePosition};
    ExprReplayEnabled = 1;
    ExprReplayWholeEnabled = 1;
    EXPECT_TRUE(ended) << c.name;
    return result;
  }
  void TearDown() override {
    ExprReplayEnabled = 1;
    ExprReplayWholeEnabled = 1;
    FlowTest::TearDown();
  }
};

TEST_P(LoopReplayTest, EndsAlikeOnEveryPath) {
  const LoopCase &c = GetParam();
  Declare(c.variables);
  if (!c.array.empty()) array = AddArray("A", MainTypeNumber, TypeCodeLong, static_cast<int32_t>(c.array.size()));
  const Result whole = RunOnce(c, 1, 1);
  const Result extended = RunOnce(c, 1, 0);
  const Result slow = RunOnce(c, 0, 1);
  for (const Result *r : {&whole, &extended}) {
    const char *path = r == &whole ? " (whole numbers)" : " (extended values)";
    EXPECT_EQ(r->output, slow.output) << c.name << path;
    EXPECT_EQ(r->error, slow.error) << c.name << path;
    EXPECT_EQ(r->whileLevel, slow.whileLevel) << c.name << path;
    EXPECT_EQ(r->doLevel, slow.doLevel) << c.name << path;
    EXPECT_EQ(r->forLevel, slow.forLevel) << c.name << path;
    EXPECT_EQ(r->position, slow.position) << c.name << path;
  }
  EXPECT_FALSE(slow.output.empty()) << c.name;
}

// The loop forms with conditions over Long and Double values and elements,
// EXIT DO and EXIT WHILE, nested loops, a condition whose value leaves the
// whole numbers on a later pass, and conditions that fail on a later pass.
const LoopCase LoopCases[] = {
    {"while counts", "i:5", {"i = 0", "While i < 5", "i = i + 1", "Wend", "Out i"}},
    {"while over a double", "d", {"d = 0", "While d < 2", "d = d + 0.25", "Wend", "Out d"}},
    {"do while at the top", "j:5", {"j = 9", "Do While j >= 1", "j = j - 2", "Loop", "Out j"}},
    {"do until at the top", "j:5", {"j = 0", "Do Until j > 6", "j = j + 3", "Loop", "Out j"}},
    {"loop while at the bottom", "i:5", {"i = 0", "Do", "i = i + 1", "Loop While i < 4", "Out i"}},
    {"loop until at the bottom", "i:5 j:5", {"i = 0", "Do", "i = i + 1", "j = j + i * 3", "Loop Until i > j \\ 4",
                                             "Out i", "Out j"}},
    {"exit do in the body", "i:5",
     {"i = 0", "Do While 1", "i = i + 1", "If i * 3 > 10 Then Exit Do", "Loop", "Out i", "Out GetDoLoopLevel"}},
    {"exit while in the body", "i:5", {"i = 0", "While i >= 0", "i = i + 2", "If i > 7 Then Exit While", "Wend", "Out i"}},
    {"nested while and do", "i:5 j:5 s:5",
     {"i = 0", "While i < 4", "j = i", "Do", "s = s + i * j", "j = j + 1", "Loop Until j >= 4", "i = i + 1", "Wend",
      "Out s"}},
    {"condition over an element", "i:5 p:5",
     {"p = 9", "i = 1", "While a(i) < p", "i = i + 1", "Wend", "Out i", "Out a(i)"},
     {3, 8, 2, 9, 1, 12}},
    {"insertion step as in a sort", "j:5 k:5",
     {"k = 6", "j = 4", "Do While j >= 1", "If a(j) <= k Then Exit Do", "a(j + 1) = a(j)", "j = j - 1", "Loop",
      "a(j + 1) = k", "Out a(1)", "Out a(2)", "Out a(3)", "Out a(4)", "Out a(5)"},
     {2, 5, 7, 9, 0}},
    {"a condition that overflows the whole numbers later", "i:5 s",
     {"i = 1", "s = 0", "While i * 2147483647 * 2147483647 * 2 > 0 And i < 9", "i = i * 4", "s = s + 1", "Wend",
      "Out i", "Out s"}},
    {"a negative zero in the condition", "i:5 n:5",
     {"i = 3", "While i * -1 <> 1", "i = i - 1", "n = n + 1", "If n > 9 Then Exit While", "Wend", "Out i", "Out n"}},
    {"division by zero in a while condition on a later pass", "i:5",
     {"i = 0", "While 12 \\ (3 - i) > 0", "i = i + 1", "Out i", "Wend", "Out 99"}},
    {"division by zero in a loop until on a later pass", "i:5",
     {"i = 0", "Do", "i = i + 1", "Out i", "Loop Until 6 / (2 - i) < 0"}},
    {"a subscript that leaves the array in the condition", "i:5",
     {"i = 1", "Do While a(i) = 0", "Out i", "i = i + 1", "Loop"}, {0, 0, 0}},
};

INSTANTIATE_TEST_SUITE_P(Loops, LoopReplayTest, ::testing::ValuesIn(LoopCases));

}  // namespace
