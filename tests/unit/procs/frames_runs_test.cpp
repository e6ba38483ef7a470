// Call levels across runs: an error deep in a recursion releases every level
// the run made, and the next run, after a new start-up, makes its levels at
// those depths afresh; nothing the released levels kept for reuse carries a
// value or a block from one run into the next.
#include "../engine/engine_fixture.h"

#include "data/data.h"

#include <stddef.h>
#include <string.h>

#include <vector>

namespace {

class FrameRunsTest : public EngineTest {
 protected:
  void RunAgain(const char *text) {
    EngineTest::TearDown();
    SetUp();
    LastErrorCode = 0;
    RunScriptText(text);
  }
};

constexpr const char *FailsAtDepthThree =
    "Function F(ByVal n As Long, ByVal t As String) As Long\r\n"
    "  Local s As String, k As Long\r\n"
    "  s = t & n\r\n"
    "  k = n * 10\r\n"
    "  If n = 3 Then k = k / Nowhere\r\n"
    "  Function = F(n + 1, s) + k\r\n"
    "End Function\r\n"
    "Dim r As Long\r\n"
    "r = F(1, \"x\")\r\n";

// Stops the run (AbortFlag without an error) when a local is not fresh or a
// depth's values were lost.
constexpr const char *ChecksFreshLocals =
    "Function G(ByVal n As Long, Optional ByVal u As String) As Long\r\n"
    "  Local s As String, k As Long, d As Double\r\n"
    "  If s <> \"\" Or k <> 0 Or d <> 0 Or u <> \"\" Then Stop\r\n"
    "  s = \"y\" & n\r\n"
    "  k = n\r\n"
    "  d = n / 2\r\n"
    "  If n < 5 Then\r\n"
    "    Function = G(n + 1) + k\r\n"
    "  Else\r\n"
    "    Function = k\r\n"
    "  End If\r\n"
    "  If s <> \"y\" & n Or k <> n Or d <> n / 2 Then Stop\r\n"
    "End Function\r\n"
    "If G(1) <> 15 Then Stop\r\n"
    "If G(1) <> 15 Then Stop\r\n";

TEST_F(FrameRunsTest, AnErrorAtDepthThreeThenANewRun) {
  RunScriptText(FailsAtDepthThree);
  EXPECT_EQ(LastErrorCode, 30) << "Nowhere is not defined";
  EXPECT_EQ(StackLevel, 1) << "every level the calls made is released";
  for (int32_t level = 2; level <= 4 && level <= StackFramesUpper; ++level)
    EXPECT_EQ(StackFrames[level].variableDictionary, nullptr) << level;

  RunAgain(ChecksFreshLocals);
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_EQ(AbortFlag, 0) << "a local was not fresh or a depth lost its values";
  EXPECT_EQ(StackLevel, 1);

  // The same text after a run that ended in the middle of its calls.
  RunAgain(FailsAtDepthThree);
  EXPECT_EQ(LastErrorCode, 30);
  RunAgain(ChecksFreshLocals);
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_EQ(AbortFlag, 0);
}

// What the released levels keep is given back at the end of the session: a
// session that ran calls holds no more blocks afterwards than one that ran none.
TEST_F(FrameRunsTest, TheEndOfASessionFreesWhatTheLevelsKept) {
  RunScriptText("Dim r As Long\r\n");
  EngineTest::TearDown();
  const size_t engineBlocks = PlatformHeapBlockCount(EngineHeap);
  const size_t dictionaryBlocks = PlatformHeapBlockCount(DictionaryHeap);
  for (const char *text : {ChecksFreshLocals, FailsAtDepthThree}) {
    SetUp();
    RunScriptText(text);
    EngineTest::TearDown();
    EXPECT_EQ(PlatformHeapBlockCount(EngineHeap), engineBlocks);
    EXPECT_EQ(PlatformHeapBlockCount(DictionaryHeap), dictionaryBlocks);
    for (int32_t level = 1; StackFrames && level <= StackFramesUpper; ++level)
      EXPECT_EQ(StackFrames[level].keptDictionary, nullptr) << level;
  }
  SetUp();
}

// A recursion hundreds of levels deep (past several blocks of what its levels
// keep), some of whose levels declare more locals than the least slot array
// holds (its array grows there), run again over the levels the first run
// kept: the values stay each level's own, and the end of the session gives
// back every block the levels took, however many levels shared one.
constexpr const char *DeepWithWideLevels =
    "Function H(ByVal n As Long) As Long\r\n"
    "  Local k As Long\r\n"
    "  k = n\r\n"
    "  If Mod(n, 97) = 0 Then\r\n"
    "    Dim a1 As Long, a2 As Long, a3 As Long, a4 As Long, a5 As Long, a6 As Long, a7 As Long, a8 As Long\r\n"
    "    Dim a9 As Long\r\n"
    "    If a1 <> 0 Or a9 <> 0 Then Stop\r\n"
    "    a1 = n: a9 = -n\r\n"
    "  End If\r\n"
    "  If n < 700 Then Function = H(n + 1) + 1\r\n"
    "  If k <> n Then Stop\r\n"
    "  If Mod(n, 97) = 0 Then If a1 <> n Or a9 <> -n Then Stop\r\n"
    "End Function\r\n"
    "If H(1) <> 699 Then Stop\r\n"
    "If H(1) <> 699 Then Stop\r\n"
    "If H(500) <> 200 Then Stop\r\n";

TEST_F(FrameRunsTest, ADeepRecursionGivesBackWhatItsLevelsKept) {
  RunScriptText("Dim r As Long\r\n");
  EngineTest::TearDown();
  const size_t engineBlocks = PlatformHeapBlockCount(EngineHeap);
  const size_t dictionaryBlocks = PlatformHeapBlockCount(DictionaryHeap);
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    SetUp();
    LastErrorCode = 0;
    RunScriptText(DeepWithWideLevels);
    EXPECT_EQ(LastErrorCode, 0);
    EXPECT_EQ(AbortFlag, 0) << "a level's values were not its own";
    EXPECT_EQ(StackLevel, 1);
    EngineTest::TearDown();
    EXPECT_EQ(PlatformHeapBlockCount(EngineHeap), engineBlocks);
    EXPECT_EQ(PlatformHeapBlockCount(DictionaryHeap), dictionaryBlocks);
  }
  SetUp();
}

// What a call's body finds in its parameters, seen from the trace hook at the
// body's first line: the records, their storage's descriptors and values.
struct BoundParameters {
  std::vector<uint8_t> records, cells;
  std::vector<ExtendedValue> values;
  std::vector<DataObject *> links;
};
std::vector<BoundParameters> gBound;
constexpr int32_t BodyLine = 2;

int32_t QV_STDCALL SnapshotParameters(int32_t, int32_t, int32_t currentLine) {
  if (currentLine != BodyLine || StackLevel < 2) return 0;
  BoundParameters seen;
  for (std::string_view name : {"A", "B", "C", "D"}) {
    const VariableRecord *record = StackLevelFind(StackLevel, name, 0);
    if (!record || !record->dataObject) {
      seen.records.push_back(0xEE);  // a parameter the level does not hold
      continue;
    }
    // What it stands for by reference is the call's own: left out.
    VariableRecord copy;
    memcpy(static_cast<void *>(&copy), record, sizeof copy);
    copy.byRefDataObject = nullptr;
    copy.byRefIndex = 0;
    const auto *bytes = reinterpret_cast<const uint8_t *>(&copy);
    seen.records.insert(seen.records.end(), bytes, bytes + sizeof copy);
    const DataObject *cell = record->dataObject;
    const auto *cellBytes = reinterpret_cast<const uint8_t *>(cell);
    seen.cells.insert(seen.cells.end(), cellBytes, cellBytes + sizeof *cell);
    seen.links.push_back(cell->link);
    seen.values.push_back(ElementGetNumber(const_cast<DataObject *>(cell), 1));
  }
  gBound.push_back(std::move(seen));
  return 0;
}

// Number parameters bound again into what the last call at their depth kept:
// each call's records and storage descriptors are byte for byte those of the
// first call's new binding (by value and by reference, every width, a zero
// after a value), only the values and links being the call's own. A call that
// wrote its parameters and passed one on by reference changes nothing of that.
TEST_F(FrameRunsTest, ParametersBoundAgainAreWhatANewBindingMakes) {
  constexpr const char *text =
      "Function F(ByVal a As Long, ByRef b As Double, ByVal c As Byte, ByVal d As Extended) As Long\r\n"
      "  a = a + 1 : c = c + 1 : d = d * 2 : b = b + a\r\n"
      "  Function = G(a)\r\n"
      "End Function\r\n"
      "Function G(ByRef x As Long) As Long\r\n"
      "  x = x + 1\r\n"
      "  Function = x\r\n"
      "End Function\r\n"
      "Dim i As Long, r As Long, s As Double, t(3) As Double\r\n"
      "For i = 1 To 4\r\n"
      "  r = r + F(Mod(i, 2) * i, s, i * 60, i / 4)\r\n"
      "Next\r\n"
      "r = r + F(7, t(2), 0, 0)\r\n"
      "If r <> 21 Or s <> 8 Or t(2) <> 8 Then Stop\r\n";
  gBound.clear();
  TraceLastResult = 0;
  TraceInstalled = 1;
  TraceHandler = SnapshotParameters;
  RunScriptText(text);
  TraceInstalled = 0;
  TraceHandler = nullptr;
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_EQ(AbortFlag, 0) << "a result or a by-reference value is wrong";
  ASSERT_EQ(gBound.size(), 5u);
  const ExtendedValue want[5][4] = {{1, 0, 60, 0.25}, {0, 2, 120, 0.5}, {3, 3, 180, 0.75},
                                    {0, 7, 240, 1}, {7, 0, 0, 0}};
  for (size_t call = 0; call < gBound.size(); ++call) {
    const BoundParameters &seen = gBound[call];
    ASSERT_EQ(seen.records.size(), 4 * sizeof(VariableRecord)) << call;
    EXPECT_EQ(seen.records, gBound[0].records) << "records of call " << call;
    ASSERT_EQ(seen.values.size(), 4u);
    for (int k = 0; k < 4; ++k) {
      if (k == 1) continue;  // b's own cell holds nothing; it stands for the caller's
      EXPECT_EQ(seen.values[k], want[call][k]) << call << " " << k;
    }
    EXPECT_EQ(seen.links[0], nullptr);
    EXPECT_NE(seen.links[1], nullptr);
    EXPECT_EQ(seen.links[2], nullptr);
    EXPECT_EQ(seen.links[3], nullptr);
    // The descriptors differ from the first call's in b's link and index only.
    std::vector<uint8_t> cells = seen.cells, first = gBound[0].cells;
    for (std::vector<uint8_t> *c : {&cells, &first})
      memset(c->data() + sizeof(DataObject) + offsetof(DataObject, link), 0,
             offsetof(DataObject, typeCode) - offsetof(DataObject, link));
    EXPECT_EQ(cells, first) << "cells of call " << call;
  }
  EXPECT_NE(gBound[4].links[1], gBound[0].links[1]) << "the last call's b stands for an element";
}

}  // namespace
