// Object variables run through the host entry points: the object argument
// reader, classes registered by the test itself (without a constructor, with
// a class handler, registered again while objects live), the destructor
// calls per element, and cDateTime's Now on a fixed local time.
#include "../engine/engine_fixture.h"

#include "data/data.h"
#include "platform/platform.h"
#include "procs/procs.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> gTexts;
std::vector<ExtendedValue> gNumbers;
std::vector<uint32_t> gDestroyed;   // the element addresses the destructor was given
int32_t gHandlerCalls = 0;

void KeepText() {
  DynString text = nullptr;
  Quorvelin_ParseString(&text);
  if (!AbortFlag) gTexts.emplace_back(DynStrView(text));
  DynStrFree(text);
}
void KeepNumber() {
  ExtendedValue value = 0;
  Quorvelin_ParseNumber(&value);
  if (!AbortFlag) gNumbers.push_back(value);
}
// KeepAddress object: what the object argument reader gives.
void KeepAddress() {
  ExtendedValue value = Quorvelin_ParseClass();
  gNumbers.push_back(value);
}

ExtendedValue QV_STDCALL CreateOne(uint32_t element) {
  uint32_t handle = 1;
  memcpy(reinterpret_cast<void *>(static_cast<uintptr_t>(element)), &handle, 4);
  return 7;
}
void QV_STDCALL DestroyOne(uint32_t element) {
  gDestroyed.push_back(element);
  memset(reinterpret_cast<void *>(static_cast<uintptr_t>(element)), 0, 4);
}
int32_t QV_STDCALL Answer(uint32_t) { return 42; }
// A member built with the caller-pops convention: it leaves its arguments on
// the stack, and the call puts the stack pointer back all the same.
__attribute__((cdecl)) int32_t CallerPops(uint32_t, uint32_t callContext) { return static_cast<int32_t>(callContext); }
int32_t QV_STDCALL OtherAnswer(uint32_t) { return 43; }
int32_t QV_STDCALL CountingHandler(uint32_t, uint32_t, uint32_t numberSlot, uint32_t, uint32_t) {
  ++gHandlerCalls;
  DynStrFree(Quorvelin_GetUnknownToken(0));
  *reinterpret_cast<ExtendedValue *>(static_cast<uintptr_t>(numberSlot)) = 5;
  return 20;
}

uint32_t Address(const void *procedure) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(procedure)); }

void *AddClass(const char *name, uint32_t handler) {
  DynString text = DynStrFromView(name);
  void *cls = Quorvelin_Class_Add(text, handler);
  DynStrFree(text);
  return cls;
}
void AddMethod(void *cls, const char *name, int32_t type, const void *procedure) {
  DynString text = DynStrFromView(name);
  Quorvelin_Class_AddMethod(cls, text, type, Address(procedure));
  DynStrFree(text);
}

class ObjectsTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    KeywordRegister("KeepText", 9201, 0, AsKeywordHandler(KeepText), 0, 0, "", "");
    KeywordRegister("KeepNumber", 9202, 0, AsKeywordHandler(KeepNumber), 0, 0, "", "");
    KeywordRegister("KeepAddress", 9203, 0, AsKeywordHandler(KeepAddress), 0, 0, "", "");
    LastErrorCode = 0;
    gTexts.clear();
    gNumbers.clear();
    gDestroyed.clear();
    gHandlerCalls = 0;
  }
  void TearDown() override {
    PlatformLocalTimeFixed = nullptr;
    EngineTest::TearDown();
  }
};

TEST_F(ObjectsTest, ObjectArgumentReaderGivesSlotAddresses) {
  RunScriptText("Dim t As cTimer, a(3) As cTimer, n As Long\r\n"
                "KeepAddress t\r\nKeepAddress t\r\nKeepAddress a(1)\r\nKeepAddress a(2)\r\n");
  ASSERT_EQ(LastErrorCode, 0);
  ASSERT_EQ(gNumbers.size(), 4u);
  EXPECT_NE(gNumbers[0], 0);
  EXPECT_EQ(gNumbers[0], gNumbers[1]) << "the same cell twice";
  EXPECT_EQ(static_cast<uint32_t>(RoundToInt64(gNumbers[3])) - static_cast<uint32_t>(RoundToInt64(gNumbers[2])),
            4u);
}

TEST_F(ObjectsTest, ObjectArgumentReaderRefusesOtherTokens) {
  struct Case {
    const char *argument;
    int32_t error;
  } cases[] = {{"n", 4}, {"neverDefined", 4}, {"(t)", 4}, {"5", 4}, {"a", 70}, {"u(1)", 70}};
  for (const Case &c : cases) {
    EngineTest::TearDown();
    SetUp();
    RunScriptText(std::string("Dim t As cTimer, a(3) As cTimer, u() As cTimer, n As Long\r\nKeepAddress ") +
                  c.argument + "\r\n");
    EXPECT_EQ(LastErrorCode, c.error) << c.argument;
    ASSERT_EQ(gNumbers.size(), 1u) << c.argument;
    EXPECT_EQ(gNumbers[0], 0) << c.argument;
    EXPECT_EQ(AllowUnknownIdentifiers, 0) << c.argument;
  }
}

// Without _Create, New runs nothing: the slots stay 0 and every member
// access raises 5030, with or without a class handler.
TEST_F(ObjectsTest, ClassesWithoutConstructor) {
  for (const char *text : {"Dim b As Bare\r\nb = New Bare\r\nKeepNumber b.Answer\r\n",
                           "Dim s As Served\r\ns = New Served\r\nKeepNumber s.Anything\r\n"}) {
    EngineTest::TearDown();
    SetUp();
    void *bare = AddClass("Bare", 0);
    AddMethod(bare, "Answer", 5, reinterpret_cast<const void *>(&Answer));
    AddClass("Served", Address(reinterpret_cast<const void *>(&CountingHandler)));
    RunScriptText(text);
    EXPECT_EQ(LastErrorCode, 5030) << text;
  }
  EXPECT_EQ(gHandlerCalls, 0);
}

// A class handler serves every member: the dictionaries are never asked.
TEST_F(ObjectsTest, AClassHandlerServesEveryMember) {
  void *served = AddClass("Served", Address(reinterpret_cast<const void *>(&CountingHandler)));
  AddMethod(served, "_Create", 20, reinterpret_cast<const void *>(&CreateOne));
  AddMethod(served, "Answer", 5, reinterpret_cast<const void *>(&Answer));
  RunScriptText("Dim s As Served\r\ns = New Served\r\nKeepNumber s.Answer + s.NotAMember\r\n");
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_EQ(gHandlerCalls, 2);
  ASSERT_EQ(gNumbers.size(), 1u);
  EXPECT_EQ(gNumbers[0], 10);
}

// The destructor runs for every element of a constructed variable, slots
// of 0 included, in ascending order; a variable never constructed is left alone.
TEST_F(ObjectsTest, DestructorRunsForEveryElementOfAConstructedVariable) {
  void *cls = AddClass("Holder", 0);
  AddMethod(cls, "_Create", 20, reinterpret_cast<const void *>(&CreateOne));
  AddMethod(cls, "_Destroy", 0, reinterpret_cast<const void *>(&DestroyOne));
  RunScriptText("Sub Go()\r\nDim a(3) As Holder, never As Holder\r\na(2) = New Holder\r\nKeepAddress a(1)\r\n"
                "End Sub\r\nGo()\r\n");
  EXPECT_EQ(LastErrorCode, 0);
  ASSERT_EQ(gDestroyed.size(), 3u);
  ASSERT_EQ(gNumbers.size(), 1u);
  const uint32_t first = static_cast<uint32_t>(RoundToInt64(gNumbers[0]));
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(gDestroyed[i], first + 4 * i);
}

// A class registered again while objects of it live keeps its record and
// members: the objects made before go on working, with the new fields.
TEST_F(ObjectsTest, RegisteringAgainKeepsObjectsWorking) {
  void *cls = AddClass("Again", 0);
  AddMethod(cls, "_Create", 20, reinterpret_cast<const void *>(&CreateOne));
  AddMethod(cls, "Answer", 5, reinterpret_cast<const void *>(&Answer));
  RunScriptText("Dim g As Again\r\ng = New Again\r\nKeepNumber g.Answer\r\n");
  ASSERT_EQ(LastErrorCode, 0);
  EXPECT_EQ(AddClass("AGAIN ", 0), cls);
  AddMethod(cls, "answer", 5, reinterpret_cast<const void *>(&OtherAnswer));
  RunScriptText("KeepNumber g.Answer\r\n");
  EXPECT_EQ(LastErrorCode, 0);
  ASSERT_EQ(gNumbers.size(), 2u);
  EXPECT_EQ(gNumbers[0], 42);
  EXPECT_EQ(gNumbers[1], 43);
}

TEST_F(ObjectsTest, MembersThatLeaveTheirArgumentsOnTheStack) {
  void *cls = AddClass("Loose", 0);
  AddMethod(cls, "_Create", 20, reinterpret_cast<const void *>(&CreateOne));
  DynString name = DynStrFromView("Context");
  Quorvelin_Class_AddProperty(cls, name, 5, Address(reinterpret_cast<const void *>(&CallerPops)));
  DynStrFree(name);
  RunScriptText("Dim o As Loose, i As Long, total As Long\r\no = New Loose\r\n"
                "For i = 1 To 2000\r\ntotal = total + o.Context\r\nNext\r\nKeepNumber total\r\n");
  EXPECT_EQ(LastErrorCode, 0);
  ASSERT_EQ(gNumbers.size(), 1u);
  EXPECT_EQ(gNumbers[0], 2000) << "call context 1 each time";
}

// Now reads the local clock once; the day of the week is kept by COPY and
// by seconds to date; the millisecond is written as plain digits.
TEST_F(ObjectsTest, DateTimeNowOnAFixedClock) {
  static const PlatformLocalTime clock = {2024, 2, 4, 29, 12, 34, 56, 5};
  PlatformLocalTimeFixed = &clock;
  RunScriptText("Dim d As cDateTime, e As cDateTime\r\nd = New cDateTime\r\nKeepText d.ToString\r\n"
                "KeepNumber d.DayOfWeek\r\ne = New cDateTime\r\ne.SecondsToDate(86400)\r\nKeepNumber e.DayOfWeek\r\n"
                "e.Millisecond = 250\r\nKeepText d.Copy(e)\r\nKeepNumber d.DayOfWeek\r\nKeepText e.Now\r\n");
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_EQ(gTexts, (std::vector<std::string>{"2024/02/29 12:34:56.5", "0000/01/02 00:00:00.250",
                                              "2024/02/29 12:34:56.5"}));
  EXPECT_EQ(gNumbers, (std::vector<ExtendedValue>{4, 4, 4}));
}

}  // namespace
