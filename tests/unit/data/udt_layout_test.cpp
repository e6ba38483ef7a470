// What the inspection keywords refuse: each case is a script whose run ends
// with the error of its row.
#include "../engine/engine_fixture.h"

#include "data/data.h"

#include <string>

namespace {

constexpr const char *Types =
    "Type Pt\r\n px As Long\r\nEnd Type\r\n"
    "Type Shape\r\n corner(2) As Pt\r\n list(2) As Long\r\nEnd Type\r\n"
    "Dim s As Shape, many(2) As Shape, none() As Shape, n As Long, t As String\r\n";

class UdtLayoutTest : public EngineTest {};

TEST_F(UdtLayoutTest, Errors) {
  const struct {
    const char *statement;
    int32_t code;
  } rows[] = {
      {"t = UDT_ElementsData_Join(n)", 101},       // a numeric variable
      {"t = UDT_ElementsData_Join(5)", 5},         // a literal
      {"t = UDT_ElementsData_Join(nowhere)", 5},   // no variable of that name
      {"t = UDT_ElementsData_Join(s, \",\"", 20},  // not closed
      {"n = UDT_ElementOffset(n)", 100},           // no variable of a user-defined type
      {"n = UDT_ElementOffset(Pt)", 100},          // a type's name
      {"n = UDT_ElementOffset(s)", 100},           // no element named
      {"n = UDT_ElementOffset(s.corner(1))", 100}, // ends at a nested instance
      {"n = UDT_ElementOffset(s.nothere)", 100},
      {"n = UDT_ElementByte(s.list)", 19},         // an element array without its subscript
      {"n = UDT_ElementByte(s.list(3))", 400},
      {"n = UDT_ElementByte(many.list(1))", 19},   // an array variable without its subscripts
      {"n = UDT_ElementByte(none(1).list(1))", 70},
      {"n = UDT_ElementByte(s.list(1)", 20},
  };
  for (const auto &row : rows) {
    TearDown();
    SetUp();
    LastErrorCode = 0;
    testing::internal::CaptureStdout();
    RunScriptText(std::string(Types) + row.statement + "\r\n");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(LastErrorCode, row.code) << row.statement;
  }
}

}  // namespace
