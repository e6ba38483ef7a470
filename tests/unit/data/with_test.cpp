// With blocks run through the engine: what the statement refuses, the rows a
// released level leaves open, and the level a stopped run hands to the next.
#include "../engine/engine_fixture.h"

#include "data/data.h"

#include <string>

namespace {

constexpr const char *Types =
    "Type Pt\r\n x As Long\r\nEnd Type\r\n"
    "Dim p As Pt, many(3) As Pt, none() As Pt, n As Long\r\n";

class WithTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    LastErrorCode = 0;
  }
  void TearDown() override {
    EngineTest::TearDown();
    WithLevel = 0;
  }
  void RunAgain(const std::string &text) {
    TearDown();
    SetUp();
    RunScriptText(text);
  }
};

TEST_F(WithTest, StatementErrors) {
  struct Row {
    const char *body;
    int32_t code;
  } rows[] = {
      {"With n\r\nEnd With\r\n", 101},           // a numeric variable
      {"With Pt\r\nEnd With\r\n", 101},          // a type's name
      {"With 5\r\nEnd With\r\n", 101},           // a literal
      {"With many\r\nEnd With\r\n", 19},         // an array without its subscripts
      {"With many(4)\r\nEnd With\r\n", 400},     // outside the array
      {"With none(1)\r\nEnd With\r\n", 70},      // an array without sizes
      {"End With\r\n", 64},                      // no block open
      {"With p\r\n.y = 1\r\nEnd With\r\n", 100},  // no such element
  };
  for (const Row &row : rows) {
    RunAgain(std::string(Types) + row.body);
    EXPECT_EQ(LastErrorCode, row.code) << row.body;
  }
}

// The scans of an early exit pair With and End With; a level released with a
// row still open closes it: error 64, unless an error already ended the run.
TEST_F(WithTest, ReleasedLevelsCloseTheirRows) {
  RunAgain(std::string(Types) +
           "Function F() As Long\r\n With p\r\n  Function = 1\r\n  Exit Function\r\n End With\r\nEnd Function\r\n"
           "n = F() + F()\r\nWith p\r\n.x = n\r\nEnd With\r\n");
  EXPECT_EQ(LastErrorCode, 0) << "Exit Function passes the End With";
  EXPECT_EQ(WithLevel, 0);

  RunAgain(std::string(Types) + "Function G() As Long\r\n With p\r\n  Function = 1\r\nEnd Function\r\nn = G()\r\n");
  EXPECT_EQ(LastErrorCode, 64) << "a row on a global, opened by the call's level";
  EXPECT_EQ(WithLevel, 0);

  RunAgain(std::string(Types) +
           "Function H() As Long\r\n Local q As Pt\r\n With q\r\n  .nothere = 1\r\nEnd Function\r\nn = H()\r\n");
  EXPECT_EQ(LastErrorCode, 100) << "the first error is the one reported";
  EXPECT_EQ(WithLevel, 0) << "the rows are closed all the same";
}

// A run stopped inside a block leaves its level raised; the next start-up
// begins with none open, so the next run neither ends with a false error 64
// nor reaches the nesting limit early.
TEST_F(WithTest, TheStartUpClosesWhatAStoppedRunLeftOpen) {
  std::string deep = Types;
  for (int i = 0; i < 24; ++i) deep += "With p\r\n";
  RunAgain(deep + "Stop\r\n");
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_EQ(WithLevel, 24);
  std::string again = Types;
  for (int i = 0; i < 25; ++i) again += "With p\r\n";
  again += ".x = 25\r\n";
  for (int i = 0; i < 25; ++i) again += "End With\r\n";
  RunAgain(again + "If p.x <> 25 Then n = 1 / 0\r\n");
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_EQ(WithLevel, 0);
}

}  // namespace
