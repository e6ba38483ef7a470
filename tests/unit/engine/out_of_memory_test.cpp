// Exceptions that engine code meets when memory runs out (the standard
// containers' bad_alloc and length_error) never leave the engine: wherever a
// handler throws, the run ends with error 0 "Out of memory" and its report,
// and a module handler that called an export gets control back. A text copy
// that cannot be had is error 0 too, never the empty text.
#include "engine_fixture.h"

#include <new>
#include <stdexcept>
#include <string>

namespace {

int gTicks = 0;
bool gModuleHandlerResumed = false;

void Tick() { ++gTicks; }
void ThrowStatement() { throw std::bad_alloc(); }
ExtendedValue ThrowNumber() { throw std::length_error("basic_string::_M_create"); }
DynString ThrowText() { throw std::bad_alloc(); }

// A module's statement handler reads its argument through an export; whatever
// the argument throws must not pass through this frame.
void ModuleStatement() {
  DynString text = Quorvelin_Parse1String();
  DynStrFree(text);
  gModuleHandlerResumed = true;
}

class OutOfMemoryTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    gTicks = 0;
    gModuleHandlerResumed = false;
    KeywordRegister("Tick", 9101, 0, AsKeywordHandler(Tick), 0, 1, "", "");
    KeywordRegister("ThrowStatement", 9102, 0, AsKeywordHandler(ThrowStatement), 0, 1, "", "");
    KeywordRegister("ThrowNumber", 9103, 20, AsKeywordHandler(ThrowNumber), 0, 1, "", "");
    KeywordRegister("ThrowText$", 9104, 30, AsKeywordHandler(ThrowText), 0, 1, "", "");
    KeywordRegister("ModuleStatement", 9105, 0, AsKeywordHandler(ModuleStatement), 0, 1, "", "");
    LastErrorCode = 0;
  }
};

TEST_F(OutOfMemoryTest, AThrowAnywhereEndsTheRunWithErrorZero) {
  const struct {
    const char *name;
    const char *text;
  } rows[] = {
      {"statement handler", "Tick\r\nThrowStatement\r\nTick"},
      {"numeric handler in an assignment", "Dim x As Long\r\nx = 1 + ThrowNumber\r\nTick"},
      {"numeric handler as a statement", "ThrowNumber\r\nTick"},
      {"numeric handler in a condition", "If ThrowNumber Then Tick\r\nTick"},
      {"string handler in an assignment", "Dim s As String\r\ns = \"a\" + ThrowText$\r\nTick"},
      {"string handler as a statement", "ThrowText$\r\nTick"},
      {"string handler in a keyword's argument", "Dim x As Long\r\nx = Len(ThrowText$)\r\nTick"},
      {"string handler in a function body",
       "Function F() As Long\r\n  Tick\r\n  F = Len(\"a\" & ThrowText$)\r\n  Tick\r\nEnd Function\r\n"
       "Dim x As Long\r\nx = F()\r\nTick"},
      {"statement handler in a sub called as a statement",
       "Sub S()\r\n  ThrowStatement\r\n  Tick\r\nEnd Sub\r\nS()\r\nTick"},
  };
  for (const auto &row : rows) {
    SetUp();
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(RunScriptText(row.text)) << row.name;
    std::string report = testing::internal::GetCapturedStdout();
    EXPECT_EQ(AbortFlag, 1) << row.name;
    EXPECT_EQ(LastErrorCode, ErrCodeZeroRecorded) << row.name;
    EXPECT_NE(report.find("Error code: 0\r\n"), std::string::npos) << row.name << "\n" << report;
    EXPECT_NE(report.find("Additional information: Out of memory\r\n"), std::string::npos) << row.name;
    EXPECT_LE(gTicks, 1) << row.name << ": nothing runs after the error";
    Quorvelin_Release(0);
  }
  SetUp();
}

TEST_F(OutOfMemoryTest, AModuleHandlerGetsControlBackFromTheExportItCalled) {
  testing::internal::CaptureStdout();
  EXPECT_NO_THROW(RunScriptText("ModuleStatement(\"a\" + ThrowText$)\r\nTick"));
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(gModuleHandlerResumed);
  EXPECT_EQ(LastErrorCode, ErrCodeZeroRecorded);
  EXPECT_EQ(gTicks, 0);
}

TEST_F(OutOfMemoryTest, AnExportCalledWithoutARunCatchesToo) {
  // A host or module may call the parsers directly; the text is the program.
  ASSERT_EQ(LoadScript("ThrowText$ + \"b\"", 1), 0);
  ASSERT_TRUE(TokenCacheSize(static_cast<int32_t>(DynStrLen(SourceText))));
  SourcePosition = TokenStartPosition = 0;
  DynString text = nullptr;
  testing::internal::CaptureStdout();
  EXPECT_NO_THROW(Quorvelin_ParseString(&text));
  testing::internal::GetCapturedStdout();
  DynStrFree(text);
  EXPECT_EQ(LastErrorCode, ErrCodeZeroRecorded);
}

TEST_F(OutOfMemoryTest, ACopyThatCannotBeHadIsErrorZeroNotTheEmptyText) {
  EXPECT_EQ(TextCopy(""), nullptr);
  EXPECT_EQ(AbortFlag, 0) << "the empty text needs no memory";
  DynString copy = TextCopy("abc");
  EXPECT_EQ(DynStrView(copy), "abc");
  DynStrFree(copy);
  // Longer than any dynamic string: refused before a byte is read.
  const char byte = 'x';
  testing::internal::CaptureStdout();
  EXPECT_EQ(TextCopy(std::string_view(&byte, 0x7FFFFFF1u)), nullptr);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(LastErrorCode, ErrCodeZeroRecorded);
}

}  // namespace
