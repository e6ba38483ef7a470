// What FOR and NEXT do to the loop element by its type and storage, the limits
// of the loop tables, and the message pump at the loop back edges.
#include "tests/unit/flow/flow_fixture.h"

namespace {

// Small programs run through FlowTest's statement loop, and the tests then read the loop element,
// the nesting levels, LastErrorCode and the text collected by Out. Arrays are added by hand so
// that a program can use one element as its loop variable. PumpTest adds a window procedure that
// counts messages, which shows which loop statements serve the queue. Several tests call Run more
// than once on the same variables, so a later program starts from the values the earlier one left.
class LoopElementTest : public FlowTest {
 protected:
  // Size and dims are filled in even when dimensioned is false, so that flag alone tells the
  // refused array from a usable one.
  VariableRecord *AddArray(std::string_view name, uint8_t typeCode, int32_t size, bool dimensioned = true) {
    DataObject *object = Keep(DataObjectCreateSimple(typeCode, size, 0, 0));
    VariableRecord *record = AddVariable(name, MainTypeNumber, typeCode, object, false, true);
    record->dimensioned = dimensioned;
    record->dims = 1;
    record->sizes[0] = size;
    return record;
  }
  // Hides FlowTest's Lines in this class. Each copy ends with CR LF, the last one too, so results
  // can be joined directly with more text.
  std::string Lines(int times, std::string_view line) {
    std::string text;
    for (int n = 0; n < times; ++n) text.append(line).append("\r\n");
    return text;
  }
};

TEST_F(LoopElementTest, SingleStartIsRoundedToSixDecimalsAndSteppedValuesAreNot) {
  VariableRecord *f = AddNumber("F", TypeCodeSingle, 0);
  // EXIT FOR leaves before any step, so the element still holds the start value: 0.1234567 has
  // become 0.123457.
  ASSERT_TRUE(Run("For f = 0.1234567 To 0.2\r\nExit For\r\nNext"));
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_EQ(ElementGetNumber(f->dataObject, 1), static_cast<ExtendedValue>(0.123457f));
  // The first pass has f = 0 and goes on; the second has f = 0 + 0.1234567 and leaves, with all
  // seven decimals kept.
  ASSERT_TRUE(Run("For f = 0 To 1 Step 0.1234567\r\nIf f > 0 Then Exit For\r\nNext"));
  EXPECT_EQ(ElementGetNumber(f->dataObject, 1), static_cast<ExtendedValue>(ToSingle(0.1234567L)));
}

TEST_F(LoopElementTest, CurrencySteps) {
  VariableRecord *c = AddNumber("C", TypeCodeCurrency, 0);
  ASSERT_TRUE(Run("For c = 1 To 1.5 Step 0.25\r\nOut c\r\nNext"));
  EXPECT_EQ(FlowOutput, "1 1.25 1.5 ");
  // The step that ends the loop is stored as well: 1.5 + 0.25 = 1.75 lies past the limit and stays
  // in c.
  EXPECT_EQ(ElementGetNumber(c->dataObject, 1), 1.75L);
}

TEST_F(LoopElementTest, AnArrayElementIsTheLoopElement) {
  VariableRecord *a = AddArray("A", TypeCodeLong, 3);
  Declare("n");
  ASSERT_TRUE(Run("For a(2) = 1 To 3\r\nn = n + 1\r\nNext\r\nOut n"));
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_EQ(FlowOutput, "3 ");
  EXPECT_EQ(ElementGetNumber(a->dataObject, 2), 4);
  EXPECT_EQ(ElementGetNumber(a->dataObject, 1), 0);
  // Without an index the array's name is no loop element, and the program stops with error 19.
  ASSERT_TRUE(Run("For a = 1 To 3\r\nNext"));
  EXPECT_EQ(LastErrorCode, 19);
}

TEST_F(LoopElementTest, AnArrayWithoutDimensionsIsRefused) {
  AddArray("A", TypeCodeLong, 1, false);
  ASSERT_TRUE(Run("For a(1) = 1 To 3\r\nNext"));
  EXPECT_EQ(LastErrorCode, 70);
}

TEST_F(LoopElementTest, AnElementRemovedByARedimensionIsNotWritten) {
  ShrinkTarget = AddArray("A", TypeCodeDouble, 3);
  // FOR starts while a(3) exists, then Shrink leaves one element, so NEXT has to notice that its
  // target is gone. The count of 1 shows that the array was not grown again.
  ASSERT_TRUE(Run("For a(3) = 1 To 3\r\nShrink\r\nNext"));
  EXPECT_EQ(LastErrorCode, 400);
  EXPECT_EQ(DataObjectGetCount(ShrinkTarget->dataObject), 1);
}

TEST_F(LoopElementTest, SixtyFourLoopsNestAndTheSixtyFifthIsRefused) {
  Declare("i n");
  // All 64 loops share i and run from 1 To 1, so no NEXT goes back and the innermost statement
  // runs once.
  ASSERT_TRUE(Run(Lines(64, "For i = 1 To 1") + "n = n + 1\r\n" + Lines(64, "Next") + "Out n"));
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_EQ(FlowOutput, "1 ");
  EXPECT_EQ(ForLevel, 0);
  ASSERT_TRUE(Run(Lines(65, "For i = 1 To 1")));
  EXPECT_EQ(LastErrorCode, 11);
}

// Counts the messages the loops dispatch.
int32_t Dispatched = 0;
int32_t CountingProcedure(uint32_t, uint32_t, uint32_t, uint32_t) { return ++Dispatched; }

class PumpTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    PlatformMessageQueueClear();
    PlatformSetWindowProcedure(7, CountingProcedure);
    Dispatched = 0;
  }
  void TearDown() override {
    // The procedure and the queue are not part of the fixture object, so both are cleared here to
    // keep them out of later tests.
    PlatformSetWindowProcedure(7, nullptr);
    PlatformMessageQueueClear();
    FlowTest::TearDown();
  }
  void Post(int count) {
    for (int n = 0; n < count; ++n) PlatformPostMessage(7, 0x400, 0, 0);
  }
};

TEST_F(PumpTest, AQuitTakenByThePumpStaysPending) {
  PlatformPostQuitMessage(3);
  PumpOneMessage();
  PlatformMessage message{};
  // The last argument true takes the quit out of the queue, so the second half starts with nothing
  // waiting.
  ASSERT_TRUE(PlatformPeekMessage(&message, 0, 0, 0, true));
  EXPECT_EQ(message.message, PlatformMessageQuit);
  EXPECT_EQ(message.wParam, 3u);
  Post(1);
  PlatformPostQuitMessage(5);
  PumpOneMessage();   // the waiting message goes first
  EXPECT_EQ(Dispatched, 1);
  ASSERT_TRUE(PlatformPeekMessage(&message, 0, 0, 0, false));
  EXPECT_EQ(message.message, PlatformMessageQuit);
}

TEST_F(PumpTest, BackEdgesTakeOneMessagePerPass) {
  struct Row {
    const char *name, *text;
    int32_t enabled, dispatched;
  } rows[] = {
      {"wend, every pass", "While n < 3\r\nn = n + 1\r\nWend", 1, 3},
      {"wend with the switch off", "While n < 3\r\nn = n + 1\r\nWend", 0, 0},
      {"loop until, every execution", "Do\r\nn = n + 1\r\nLoop Until n = 3", 1, 3},
      {"plain loop never", "Do\r\nn = n + 1\r\nIf n = 3 Then Exit Do\r\nLoop", 1, 0},
      {"until, every execution", "Repeat\r\nn = n + 1\r\nUntil n = 4", 1, 4},
      {"for never", "For n = 1 To 5\r\nNext", 1, 0},
  };
  VariableRecord *n = AddNumber("N", TypeCodeDouble, 0);
  for (const Row &row : rows) {
    PlatformMessageQueueClear();
    // Ten messages are more than any row dispatches (at most 4), so the count is set by the loop
    // statements and not by an empty queue.
    Post(10);
    Dispatched = 0;
    // n keeps its value between rows. Starting at 3, the row with Loop Until n = 3 would count 4,
    // 5 and on without meeting its condition.
    ElementStoreNumber(n->dataObject, 0, 1);
    DoEventsEnabled = row.enabled;
    ASSERT_TRUE(Run(row.text)) << row.name;
    EXPECT_EQ(LastErrorCode, 0) << row.name;
    EXPECT_EQ(Dispatched, row.dispatched) << row.name;
  }
}

TEST_F(FlowTest, EndWithClearsItsRowAndRefusesBelowZero) {
  WithLevel = 1;
  // Level 1 owns two entries, index 0 in each half of the array, and END WITH must zero both.
  WithStack[0] = 1234;
  WithStack[WithStackLevels] = 5;
  ASSERT_TRUE(Run("End With"));
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_EQ(WithLevel, 0);
  EXPECT_EQ(WithStack[0], 0);
  EXPECT_EQ(WithStack[WithStackLevels], 0);
  ASSERT_TRUE(Run("End With"));
  EXPECT_EQ(LastErrorCode, 64);
  // The refused END WITH still lowers the level, from 0 to -1.
  EXPECT_EQ(WithLevel, -1);
}

TEST_F(FlowTest, ABlockIfWithElseLeavesTheLevelRaised) {
  ASSERT_TRUE(Run("If 0 Then\r\nElse\r\nEnd If\r\nIf 1 Then Nop"));
  // SetUp starts the level at 0, and this program ends at 2 although its block has an END IF, so a
  // balanced text does not imply a level of 0.
  EXPECT_EQ(IfLevel, 2);
  ASSERT_TRUE(Run("If 1 Then\r\nEnd If\r\nIf 0 Then Nop"));
  EXPECT_EQ(IfLevel, 2);
}

}  // namespace

namespace {

TEST_F(FlowTest, ANanConditionFailsAndAnUntilNanIsNotMet) {
  AddNumber("Q", TypeCodeExtended, NAN);
  AddNumber("Z", TypeCodeExtended, -0.0L);
  // Only two outputs are reached: DO UNTIL enters its body because NaN does not count as true,
  // giving 3, and CASE q does not match although both sides are the same variable, so CASE ELSE
  // gives 5. Negative zero counts as false, as plain zero does.
  ASSERT_TRUE(Run("If q Then\r\nOut 1\r\nEnd If\r\nIf z Then Out 0\r\nWhile q\r\nOut 2\r\nWend\r\n"
                  "Do Until q\r\nOut 3\r\nExit Do\r\nLoop\r\nSelect Case q\r\nCase q\r\nOut 4\r\nCase Else\r\nOut 5\r\n"
                  "End Select"));
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_EQ(FlowOutput, "3 5 ");
}

}  // namespace
