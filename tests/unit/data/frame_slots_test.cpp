// The numbered slots of call levels: a name gets its number once per
// function, a level holds exactly the records its dictionary holds, and a
// local token read in a new scope gets from its slot what the dictionary
// lookup would have given, or goes the dictionary way.
#include "data_fixture.h"

#include "flow/skip_memo.h"

#include <functional>

namespace {

class FrameSlots : public DataTest {
 protected:
  void SetUp() override {
    for (StackFrame &frame : frames) frame = StackFrame{};  // no binding left from a row before
    DataTest::SetUp();
  }
  void TearDown() override {
    FrameSlotsRelease();
    DataTest::TearDown();
  }

  // A number variable filed at the level as a call's local is.
  VariableRecord *Local(int level, std::string_view name, uint8_t mainType = MainTypeNumber) {
    VariableRecord record{};
    NameFieldStore(record.name, name);
    record.mainType = mainType;
    record.typeCode = mainType == MainTypeString ? TypeCodeString : TypeCodeLong;
    VariableAddCore(record, nullptr, 0, level, 0);
    return static_cast<VariableRecord *>(HashFind(frames[level].variableDictionary, name, 0));
  }

  // A static of the function running at the level.
  VariableRecord *Static(int level, std::string_view name, uint8_t mainType = MainTypeNumber) {
    VariableRecord record{};
    NameFieldStore(record.name, name);
    record.mainType = mainType;
    record.typeCode = mainType == MainTypeString ? TypeCodeString : TypeCodeLong;
    VariableAddCore(record, nullptr, 0, level, 1);
    return static_cast<VariableRecord *>(HashFind(frames[level].functionRecord->staticsDictionary, name, 0));
  }

  // A call of function levels[level] begins: numbering and a fresh scope.
  void Call(int level, FunctionRecord *function) {
    Enter(level);
    FrameSlotsOwn(level, function);
  }

  struct Read {
    int32_t code, tokenClass, position;
    VariableRecord *variable;
    void *cached;
    int16_t slotClass;
    int32_t error;
    bool operator==(const Read &) const = default;
  };
  // The token at 0 read in a new scope, as every call after the first reads i
  // (by the read placed in line, or by the one every other reader calls).
  Read ReadAgain(bool inLineRead = true) {
    ++ScopeSerial;
    SourcePosition = 0;
    AbortFlag = 0;
    LastErrorCode = 0;
    if (inLineRead) {
      InlineGetToken();
    } else {
      TokenGetNext();
    }
    return {TokenCode, TokenClass, SourcePosition, TokenVariable, Slot(0).CachedRecord, Slot(0).Class,
            LastErrorCode};
  }
  // The first read of the name, which resolves it and marks its slo
  void FirstRead(std::string_view name) {
    Load(name);
    InlineGetToken();
  }
};

TEST_F(FrameSlots, NumbersAreGivenOnceAndLevelsAreEmptiedOnRelease) {
  FunctionRecord *f = &functions[2];
  for (int call = 1; call <= 3; ++call) {
    SCOPED_TRACE(call);
    Call(2, f);
    VariableRecord *b = Local(2, "B"), *a = Local(2, "A");
    if (call == 2) Local(2, "C");
    Local(2, "B");  // filed again under the same key: the same record, the same slot
    EXPECT_EQ(f->slotCount, call == 1 ? 2 : 3);
    EXPECT_EQ(FrameSlotNumber(f, "B", 0), 0);
    EXPECT_EQ(FrameSlotNumber(f, "A", 0), 1);
    EXPECT_EQ(frames[2].slotRecords[0], b);
    EXPECT_EQ(frames[2].slotRecords[1], a);
    if (call == 3) {
      EXPECT_EQ(frames[2].slotRecords[2], nullptr) << "C is not filed in this call";
    }
    Leave();
    EXPECT_EQ(frames[2].slotsOwner, nullptr);
    EXPECT_EQ(frames[2].slotsUsed, 0);
    for (int32_t i = 0; i < frames[2].slotCapacity; ++i) EXPECT_EQ(frames[2].slotRecords[i], nullptr);
  }
  // A static is numbered too, but kept by its function, not by the level;
  // the globals are in no numbering.
  Call(2, f);
  VariableRecord *s = Static(2, "S");
  Local(1, "G");
  EXPECT_EQ(FrameSlotNumber(f, "S", 0), 3);
  ASSERT_GE(f->staticSlotCapacity, 4);
  EXPECT_EQ(f->staticSlots[3], s);
  EXPECT_EQ(frames[2].slotsUsed, 0);
  EXPECT_EQ(FrameSlotNumber(f, "G", 0), -1);
  EXPECT_EQ(frames[1].slotsOwner, nullptr);
  Leave();
  EXPECT_EQ(f->staticSlots[3], s) << "statics outlive the call";
}

TEST_F(FrameSlots, AServedReadIsTheDictionaryRead) {
  // Each row ends with the level state in which the token X is read again;
  // served says whether its slot serves i The same read with the token's
  // mark taken away (the dictionary way) must give the same.
  // inLine says whether the refresh made in line at every read serves it;
  // whatever it refuses goes to the full serve.
  struct Row {
    const char *name;
    bool served, inLine;
    std::function<void()> arrange;
  };
  const Row rows[] = {
      {"the call's own local", true, true,
       [this] {
         Call(2, &functions[2]);
         Local(2, "X");
         FirstRead("X");
         Leave();
         Call(2, &functions[2]);
         Local(2, "Y");
         Local(2, "X", MainTypeString);  // a new record, of another type
       }},
      {"a parameter standing for the caller's array", true, false,
       [this] {
         VariableRecord *array = Local(1, "ARR", MainTypeString);
         Call(2, &functions[2]);
         Local(2, "X")->link = array;
         FirstRead("X");
       }},
      {"while arguments are bound: the caller's level", true, true,
       [this] {
         Call(2, &functions[2]);
         Local(2, "X");
         FirstRead("X");
         Call(3, &functions[2]);  // the same function called again, binding
         frames[3].bindingArguments = 1;
         frames[3].argumentScopeLevel = 2;
         Local(3, "X", MainTypeString);
       }},
      {"bound: the new level no longer binds", true, true,
       [this] {
         Call(2, &functions[2]);
         Local(2, "X");
         Call(3, &functions[2]);
         frames[3].bindingArguments = 1;
         frames[3].argumentScopeLevel = 2;
         Local(3, "X", MainTypeString);
         FirstRead("X");
         frames[3].bindingArguments = 0;
       }},
      {"binding with the main program as the caller", false, false,
       [this] {
         Local(1, "X", MainTypeString);
         Call(2, &functions[2]);
         Local(2, "X");
         FirstRead("X");
         frames[2].bindingArguments = 1;
         frames[2].argumentScopeLevel = 1;
       }},
      {"another function's level", false, false,
       [this] {
         Call(3, &functions[3]);
         Local(3, "W");
         Local(3, "X");
         Leave();
         Call(2, &functions[2]);
         Local(2, "X");
         FirstRead("X");
         Leave();
         Call(2, &functions[3]);  // X has number 1 there, and a record
         Local(2, "W");
         Local(2, "X", MainTypeString);
       }},
      {"not filed in this call: the global", false, false,
       [this] {
         Local(1, "X", MainTypeString);
         Call(2, &functions[2]);
         Local(2, "X");
         FirstRead("X");
         Leave();
         Call(2, &functions[2]);
       }},
      {"not filed in this call: the static", true, false,
       [this] {
         Call(2, &functions[2]);
         Local(2, "X");
         FirstRead("X");
         Leave();
         Call(2, &functions[2]);
         Static(2, "X", MainTypeString);
         FirstRead("X");  // now marked as the static
       }},
      {"the function's static in a later call", true, false,
       [this] {
         Call(2, &functions[2]);
         Static(2, "X", MainTypeString);
         FirstRead("X");
         Leave();
         Call(2, &functions[2]);
       }},
      {"a static behind a local of its name", false, false,
       [this] {
         Call(2, &functions[2]);
         Static(2, "X", MainTypeString);
         FirstRead("X");
         Leave();
         Call(2, &functions[2]);
         Local(2, "X");
       }},
      {"a static while another function runs on the level", false, false,
       [this] {
         Local(1, "X");
         Call(2, &functions[2]);
         Static(2, "X", MainTypeString);
         FirstRead("X");
         Leave();
         Call(2, &functions[2]);
         frames[2].functionRecord = &functions[3];  // as a body run on its caller's level
       }},
      {"not filed and nowhere else: error 30", false, false,
       [this] {
         Call(2, &functions[2]);
         Local(2, "X");
         FirstRead("X");
         Leave();
         Call(2, &functions[2]);
         AllowUnknownIdentifiers = 0;
       }},
      {"a Dim not run in this call, a later one run", false, false,
       [this] {
         Call(2, &functions[2]);
         Local(2, "X");
         FirstRead("X");
         Leave();
         Call(2, &functions[2]);
         Local(2, "Y");  // a slot above X's is used, X's is empty
         AllowUnknownIdentifiers = 0;
       }},
      {"the same function one level down, after the deeper call", true, true,
       [this] {
         Call(2, &functions[2]);
         Local(2, "X");
         Call(3, &functions[2]);
         Local(3, "X", MainTypeString);
         FirstRead("X");  // read at the deeper level, then back
         Leave();
       }},
      {"another function called from the main program at the same depth", false, false,
       [this] {
         Call(2, &functions[2]);
         Local(2, "X");
         FirstRead("X");
         Leave();
         Call(2, &functions[3]);
         Local(2, "X", MainTypeString);  // number 0 there too, and a record
       }},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Fresh();
    row.arrange();
    ASSERT_EQ(AbortFlag, 0) << LastErrorCode;
    ASSERT_EQ(Slot(0).Kind, TokenClassLocalVariable);
    const TokenRecord marked = Slot(0);
    ++ScopeSerial;
    EXPECT_EQ(TokenSlotServe(&Slot(0)), row.served);
    const TokenRecord byServe = Slot(0);
    // The refresh in line fills the slot's cache exactly as the serve does,
    // or changes nothing; it never touches the token globals.
    Slot(0) = marked;
    TokenVariable = nullptr;
    TokenClass = -1;
    const StackFrame *frame = SlotServeFrame();
    const bool refreshed = frame && TokenSlotRefresh(frame, &Slot(0));
    EXPECT_EQ(refreshed, row.inLine);
    EXPECT_EQ(TokenVariable, nullptr);
    EXPECT_EQ(TokenClass, -1);
    const TokenRecord &expected = refreshed ? byServe : marked;
    EXPECT_EQ(Slot(0).CachedRecord, expected.CachedRecord);
    EXPECT_EQ(Slot(0).Class, expected.Class);
    EXPECT_EQ(Slot(0).CachedScopeSerial, expected.CachedScopeSerial);
    Slot(0) = marked;
    const Read served = ReadAgain();
    Slot(0) = marked;
    const Read servedByCall = ReadAgain(false);
    EXPECT_TRUE(served == servedByCall) << "class " << served.tokenClass << "/" << servedByCall.tokenClass;
    Slot(0) = marked;
    Slot(0).SlotFunction = nullptr;
    const Read looked = ReadAgain();
    EXPECT_TRUE(served == looked) << "code " << served.code << "/" << looked.code << " class " << served.tokenClass
                                  << "/" << looked.tokenClass << " error " << served.error << "/" << looked.error;
    if (row.served) {
      EXPECT_NE(served.variable, nullptr);
    }
    AllowUnknownIdentifiers = 1;
  }
}

TEST_F(FrameSlots, AScanMemosListOfLocalsIsServedAsTheirReads) {
  // X and Y are locals, Z a static and W a parameter standing for a global:
  // the refresh in line serves the first two, the full serve the others. A
  // list served whole leaves the record and class of its last stale entry,
  // and each slot's cache as its read would; a list that fails anywhere
  // leaves both globals as they were.
  const std::string_view text = "X:Y:Z:W:V";
  Load(text);
  VariableRecord *global = Local(1, "G", MainTypeString);
  Call(2, &functions[2]);
  Local(2, "X");
  Local(2, "Y", MainTypeString);
  Static(2, "Z");
  Local(2, "W")->link = global;
  Local(2, "V");
  SourcePosition = 0;
  for (int i = 0; i < 9; ++i) InlineGetToken();
  ASSERT_EQ(AbortFlag, 0) << LastErrorCode;
  for (int32_t at = 0; at <= 8; at += 2) ASSERT_EQ(Slot(at).SlotFunction, &functions[2]) << at;
  Leave();
  Call(2, &functions[2]);
  VariableRecord *x = Local(2, "X", MainTypeString), *y = Local(2, "Y");
  Local(2, "W")->link = global;  // V is not filed in this call
  const TokenRecord marked[5] = {Slot(0), Slot(2), Slot(4), Slot(6), Slot(8)};
  auto restore = [&] {
    for (int i = 0; i < 5; ++i) Slot(2 * i) = marked[i];
  };

  struct Row {
    const char *name;
    std::vector<int32_t> reads;
    bool served;
    VariableRecord *variable;
    int32_t tokenClass;
  };
  VariableRecord *sentinel = global;
  const Row rows[] = {
      {"all refreshed in line, the last a number", {2, 0}, true, x, TokenClassStringVariable},
      {"in line after the full serves", {4, 6, 2}, true, y, TokenClassNumericVariable},
      {"a full serve last", {0, 6}, true, global, TokenClassStringVariable},
      {"one not filed in this call, after served ones", {0, 4, 8}, false, sentinel, -1},
      {"not filed, first", {8, 0}, false, sentinel, -1},
      {"a slot that holds no local", {0, 3}, false, sentinel, -1},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    restore();
    ++ScopeSerial;
    std::vector<int32_t>().swap(SkipMemoLocalReads);
    const int32_t list = SkipMemoLocalsFile(100, 0, row.reads.data(), static_cast<int32_t>(row.reads.size()));
    ASSERT_GT(list, 0);
    TokenVariable = sentinel;
    TokenClass = -1;
    EXPECT_EQ(SkipMemoLocalsServe(100, list), row.served);
    EXPECT_EQ(TokenVariable, row.variable);
    EXPECT_EQ(TokenClass, row.tokenClass);
    // Each stale entry before the failing one is cached as its read caches it.
    for (const int32_t at : row.reads) {
      if (Slot(at).Kind != TokenClassLocalVariable || Slot(at).CachedScopeSerial != ScopeSerial) break;
      const TokenRecord listed = Slot(at);
      Slot(at) = marked[at / 2];
      SourcePosition = at;
      InlineGetToken();
      EXPECT_EQ(listed.CachedRecord, Slot(at).CachedRecord) << at;
      EXPECT_EQ(listed.Class, Slot(at).Class) << at;
    }
  }
  std::vector<int32_t>().swap(SkipMemoLocalReads);
}

TEST_F(FrameSlots, AReplaysListLeavesParametersToTheirReadsInTheirCallOnly) {
  // P is the function's parameter (its name token at 2), Q a local. In the
  // body of a call of the function, a replay passes P's entry and the entry
  // its caller serves itself, leaving their caches stale for their next read,
  // which then gives what a refresh would have given; Q is refreshed. While
  // another call's arguments are bound there, P is refreshed as a local.
  const std::string_view text = "X:P:Q:P";
  Load(text);
  Call(2, &functions[2]);
  Local(2, "X");
  VariableRecord *p = Local(2, "P");
  Local(2, "Q");
  SourcePosition = 0;
  for (int i = 0; i < 7; ++i) InlineGetToken();
  ASSERT_EQ(AbortFlag, 0) << LastErrorCode;
  functions[2].parameterCount = 1;
  functions[2].parameters[0].nameIndex = 2;
  EXPECT_TRUE(SkipMemoReadsParameter(2));
  EXPECT_TRUE(SkipMemoReadsParameter(6)) << "a later read of the parameter";
  EXPECT_FALSE(SkipMemoReadsParameter(4)) << "a local";
  EXPECT_FALSE(SkipMemoReadsParameter(1)) << "a delimiter";
  Leave();
  Call(2, &functions[2]);
  Local(2, "X");
  p = Local(2, "P");
  VariableRecord *q = Local(2, "Q");
  std::vector<int32_t>().swap(SkipMemoLocalReads);
  const int32_t reads[] = {2 | SkipMemoParameterRead, 4, 6 | SkipMemoReadByReplay};
  const int32_t list = SkipMemoLocalsFile(100, 0, reads, 3);
  ASSERT_GT(list, 0);

  ++ScopeSerial;
  EXPECT_TRUE(SkipMemoLocalsServeForReplay(100, list));
  EXPECT_NE(Slot(2).CachedScopeSerial, ScopeSerial) << "the parameter is left to its read";
  EXPECT_NE(Slot(6).CachedScopeSerial, ScopeSerial) << "the entry its replay serves";
  EXPECT_EQ(Slot(4).CachedScopeSerial, ScopeSerial);
  EXPECT_EQ(Slot(4).CachedRecord, q);
  SourcePosition = 2;
  InlineGetToken();
  EXPECT_EQ(TokenVariable, p) << "the read gives the record of this call";

  // Arguments of a call at level 3 bound while names resolve at level 2.
  Enter(3);
  frames[3].bindingArguments = 1;
  frames[3].argumentScopeLevel = 2;
  ++ScopeSerial;
  EXPECT_TRUE(SkipMemoLocalsServeForReplay(100, list));
  EXPECT_EQ(Slot(2).CachedScopeSerial, ScopeSerial) << "refreshed outside its call's body";
  EXPECT_EQ(Slot(2).CachedRecord, p);
  frames[3].bindingArguments = 0;
  StackLevel = 2;
  std::vector<int32_t>().swap(SkipMemoLocalReads);
}

TEST_F(FrameSlots, RecursionKeepsEachDepthsRecords) {
  // One body at levels 2 and 3: each level serves its own record, also after
  // the deeper one is released and its array is used again.
  const std::string_view text = "Local x As Long\nx += 1\nx += 1";
  Load(text);
  const int32_t second = static_cast<int32_t>(text.rfind("\nx")) + 1;
  Call(2, &functions[2]);
  SourcePosition = 0;
  ExecuteStatement();
  ExecuteStatement();
  VariableRecord *outer = Find("x");
  for (int round = 1; round <= 2; ++round) {
    Call(3, &functions[2]);
    SourcePosition = 0;
    Execute();
    EXPECT_EQ(Number("x"), 2);
    Leave();
  }
  SourcePosition = second;
  Execute();
  EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
  EXPECT_EQ(Find("x"), outer);
  EXPECT_EQ(ElementGetNumber(outer->dataObject, 1), 2);
  EXPECT_EQ(Slot(second).SlotFunction, &functions[2]);
}

}  // namespace
