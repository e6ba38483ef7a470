// What the Array statement leaves in memory when it stops on an error: the
// arrays lie at addresses the test owns, so their bytes can be read after the
// run has ended, together with guard elements on either side.
#include "../engine/engine_fixture.h"

#include <stdint.h>

#include <string>

namespace {

// A numeric keyword that raises an error and would give 5.
ExtendedValue Fails() {
  RaiseRunTimeError(0, "test failure");
  return 5;
}

class ArrayStatementTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    KeywordRegister("Fails", 9111, 20, AsKeywordHandler(Fails), 0, 0, "", "");
    for (int32_t &slot : memory) slot = -1;
  }
  // Runs the lines after "Dim a(3) As Long At" the address of memory[1].
  void Run(const std::string &lines) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(&memory[1]);
    RunScriptText("Dim a(3) As Long At " + std::to_string(at) + "\r\nArray Assign a() = 1, 2, 3\r\n" + lines);
  }
  std::string Memory() const {
    std::string out;
    for (int32_t slot : memory) out += std::to_string(slot) + " ";
    return out;
  }
  int32_t memory[5];
};

TEST_F(ArrayStatementTest, NothingIsStoredAfterAFailedValue) {
  struct Row {
    const char *line;
    const char *want;
  } rows[] = {
      {"Array Fill a With Fails\r\n", "-1 1 2 3 -1 "},
      {"Array Fill a(2) With Fails\r\n", "-1 1 2 3 -1 "},
      {"Array Assign a(-1) = Fails\r\n", "-1 1 2 3 -1 "},
      {"Array Assign a() = 7, Fails, 9\r\n", "-1 7 2 3 -1 "},
      {"Array Shift a For 1, Fill With Fails\r\n", "-1 1 2 3 -1 "},
      {"Array Sort a(1) For Fails, Descend\r\n", "-1 1 2 3 -1 "},
      {"Array Scan a, = Fails To a(3)\r\n", "-1 1 2 3 -1 "},
  };
  for (const Row &row : rows) {
    TearDown();
    SetUp();
    Run(row.line);
    EXPECT_EQ(LastErrorCode, 999999) << row.line;
    EXPECT_EQ(Memory(), row.want) << row.line;
  }
}

TEST_F(ArrayStatementTest, AssignStopsAtTheFirstIndexOutsideTheArray) {
  struct Row {
    const char *line;
    const char *want;
  } rows[] = {
      {"Array Assign a(2) = 7, 8, 9, 10\r\n", "-1 1 7 8 -1 "},
      {"Array Assign a(4) = 7\r\n", "-1 1 2 3 -1 "},
      {"Array Assign a(-2) = 7\r\n", "-1 1 2 3 -1 "},
  };
  for (const Row &row : rows) {
    TearDown();
    SetUp();
    Run(row.line);
    EXPECT_EQ(LastErrorCode, 400) << row.line;
    EXPECT_EQ(Memory(), row.want) << row.line;
  }
}

}  // namespace
