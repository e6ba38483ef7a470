// The byte offset an element path names, through the same walk as the
// element readers: nested instances, element arrays, instances of an array
// variable, static elements, and the paths that name no element.
#include "../engine/engine_fixture.h"

#include "data/data.h"

#include <string>
#include <vector>

namespace {

std::vector<int32_t> gOffsets;

// Locate path: the offset of the path that follows.
void LocateStatement() {
  InlineGetToken();
  if (TokenClass != TokenClassUdt || TokenCode == 60) {
    RaiseRunTimeError(ErrUdtElementNotFound, "");
    return;
  }
  gOffsets.push_back(UdtElementLocate(0, 0, 0, TokenVariable, 0));
}

class UdtLocateTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    KeywordRegister("Locate", 9101, 0, AsKeywordHandler(LocateStatement), 0, 0, "", "");
    LastErrorCode = 0;
    gOffsets.clear();
  }
};

constexpr const char *Types =
    "Type Pt\r\n px As Long\r\n py As Integer\r\nEnd Type\r\n"
    "Type Shape\r\n tag As String * 3\r\n corner(3) As Pt\r\n Static count As Long\r\n v As Variant\r\nEnd Type\r\n"
    "Dim s As Shape, many(4) As Shape\r\n";

TEST_F(UdtLocateTest, OffsetsOfPaths) {
  struct Row {
    const char *path;
    int32_t offset;
  } rows[] = {
      {"s.tag", 0},
      {"s.corner(1).px", 3},
      {"s.corner(1).py", 7},
      {"s.corner(3).py", 3 + 2 * 6 + 4},
      {"s.v", 3 + 3 * 6},
      {"many(3).corner(2).px", 2 * 37 + 3 + 6},
      {"s.count", 0},
      {"many(2).count", 37},
  };
  std::string text = Types;
  for (const Row &row : rows) text += std::string("Locate ") + row.path + "\r\n";
  RunScriptText(text);
  EXPECT_EQ(LastErrorCode, 0);
  ASSERT_EQ(gOffsets.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) EXPECT_EQ(gOffsets[i], rows[i].offset) << rows[i].path;
}

TEST_F(UdtLocateTest, PathsThatNameNoElementRaise100) {
  for (const char *path : {"s", "s.corner(2)", "s.nothing"}) {
    TearDown();
    SetUp();
    RunScriptText(std::string(Types) + "Locate " + path + "\r\n");
    EXPECT_EQ(LastErrorCode, 100) << path;
    ASSERT_EQ(gOffsets.size(), 1u) << path;
    EXPECT_EQ(gOffsets[0], 0) << path << ": 0 after the error";
  }
}

}  // namespace
