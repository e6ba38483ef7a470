// The trace exports: misuse answered by the result, and nothing handed out
// while the main script was loaded packed.
#include "engine_fixture.h"

#include "data/data.h"
#include "flow/flow.h"

namespace {

// Calls the trace exports directly and checks their result codes along with what they leave
// untouched. The first test installs a hook: a null address gives 200, the first real one 0, a
// further one 201. The second asks for values with the packed flag set and then cleared. Both
// change engine globals and set them back at the end.
int32_t QV_STDCALL NullHook(int32_t, int32_t, int32_t) { return 0; }

// Keeps the low 32 bits, so an export can write back only to addresses below 4 GB.
uint32_t Address(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

TEST(TraceExportsTest, InstallRefusesNullAndASecondHook) {
  uint8_t savedInstalled = TraceInstalled;
  TraceHandlerFunction savedHandler = TraceHandler;
  TraceInstalled = 0;
  TraceHandler = nullptr;
  AbortFlag = 1;   // not looked at
  EXPECT_EQ(Quorvelin_ITrace_InstallHandle(0), 200);
  EXPECT_EQ(TraceInstalled, 0);
  EXPECT_EQ(Quorvelin_ITrace_InstallHandle(Address(reinterpret_cast<const void *>(&NullHook))), 0);
  EXPECT_EQ(TraceInstalled, 1);
  EXPECT_EQ(TraceHandler, &NullHook);
  EXPECT_EQ(Quorvelin_ITrace_InstallHandle(0x1234), 201);
  EXPECT_EQ(TraceHandler, &NullHook) << "the first hook stays";
  AbortFlag = 0;
  TraceInstalled = savedInstalled;
  TraceHandler = savedHandler;
}

TEST(TraceExportsTest, APackedMainScriptGivesOneAndWritesNothing) {
  uint8_t saved = MainScriptObfuscated;
  int32_t savedIf = IfLevel;
  IfLevel = 2;
  MainScriptObfuscated = 1;
  DynString text = DynStrFromView("kept");
  for (int32_t what : {1, 10, 20, 30, 99}) {
    // The -7 and the text "kept" are marks that show any write.
    int32_t value = -7;
    EXPECT_EQ(Quorvelin_ITrace_GetValue(what, 0, Address(&value), 0, Address(&text)), 1) << what;
    EXPECT_EQ(value, -7) << what;
    EXPECT_EQ(DynStrView(text), "kept") << what;
  }
  MainScriptObfuscated = 0;
  int32_t value = -7;
  // Code 20 hands out IfLevel, set to 2 above.
  EXPECT_EQ(Quorvelin_ITrace_GetValue(20, 0, Address(&value), 0, 0), 0);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(Quorvelin_ITrace_GetValue(1, 0, Address(&value), 0, 0), 0);
  EXPECT_EQ(value, static_cast<int32_t>(Address(&LoadedLinesText)));
  DynStrFree(text);
  IfLevel = savedIf;
  MainScriptObfuscated = saved;
}

}  // namespace
