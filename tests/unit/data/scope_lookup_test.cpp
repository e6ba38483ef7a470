// Which variable, type, function or class a name means: the scopes searched
// at each stack level, while arguments are bound, and reference links.
#include "data/data.h"
#include "engine/engine.h"
#include "procs/procs.h"

#include <gtest/gtest.h>

namespace {

// Builds the interpreter's lookup state by hand and checks which record a name resolves to. Each
// test fills the tables of levels 1 to 3, the static table or the type, function and class
// dictionaries, then sets StackLevel or a frame field and calls a lookup. The lookups take their
// scopes from these globals and answer twice, in the return value and in the Token globals, so a
// test must read the Token globals before its next lookup overwrites them.
class ScopeLookup : public ::testing::Test {
 protected:
  StackFrame frames[4] = {};
  FunctionRecord function{};

  void SetUp() override {
    // Levels count from 1 and level 1 holds the globals. Frame 0 stays zeroed, so the four entries
    // match an upper bound of 3.
    for (int level = 1; level <= 3; ++level) frames[level].variableDictionary = HashCreate(11, 0);
    StackFrames = frames;
    StackFramesUpper = 3;
    StackLevel = 1;
    function.staticsDictionary = HashCreate(11, 0);
    UdtDictionary = HashCreate(1009, 0);
    FunctionDictionary = HashCreate(3079, 0);
    ClassDictionary = HashCreate(1009, 0);
  }

  void TearDown() override {
    for (int level = 1; level <= 3; ++level) HashDestroy(frames[level].variableDictionary);
    HashDestroy(function.staticsDictionary);
    HashDestroy(UdtDictionary);
    HashDestroy(FunctionDictionary);
    HashDestroy(ClassDictionary);
    UdtDictionary = FunctionDictionary = ClassDictionary = nullptr;
    StackFrames = nullptr;
    StackFramesUpper = 0;
    StackLevel = 1;
  }

  // Returns the address HashSet gives for the entry. Tests compare TokenVariable with this
  // address, which tells apart records of the same name in different tables.
  VariableRecord *Add(HashTable *table, std::string_view name, uint8_t mainType, VariableRecord *link = nullptr) {
    VariableRecord record{};
    record.mainType = mainType;
    record.link = link;
    uint8_t kind = HashEntryRecord;
    return static_cast<VariableRecord *>(HashSet(table, &kind, name, &record, sizeof record, 0));
  }

  void *AddOpaque(HashTable *table, std::string_view name) {
    // The lookups of types and classes are checked by address alone, so the bytes need not form a
    // real record.
    char bytes[32] = {1};
    uint8_t kind = HashEntryRecord;
    return HashSet(table, &kind, name, bytes, sizeof bytes, 0);
  }
};

TEST_F(ScopeLookup, InnerScopesHideOuterOnes) {
  // The three records named X have different main types, so TokenClass also shows which one was
  // chosen: 30 gives the string class and 50 the variant class.
  VariableRecord *global = Add(frames[1].variableDictionary, "X", 20);
  VariableRecord *local = Add(frames[2].variableDictionary, "X", 30);
  VariableRecord *fixed = Add(function.staticsDictionary, "X", 50);
  VariableRecord *onlyStatic = Add(function.staticsDictionary, "S", 20);
  frames[2].functionRecord = &function;
  function.hasStatics = 1;

  StackLevel = 2;
  EXPECT_EQ(VariableResolve("X", 0), TokenClassLocalVariable);
  EXPECT_EQ(TokenVariable, local);
  EXPECT_EQ(TokenClass, TokenClassStringVariable);
  EXPECT_EQ(VariableResolve("S", HashText31("S")), TokenClassLocalVariable);
  EXPECT_EQ(TokenVariable, onlyStatic);

  // Without the local, the static hides the global.
  StackLevel = 3;
  // Level 3 runs the same function but has no X of its own. The X at level 2 is not found from
  // here, because the search does not walk through the levels in between.
  frames[3].functionRecord = &function;
  EXPECT_EQ(VariableResolve("X", 0), TokenClassLocalVariable);
  EXPECT_EQ(TokenVariable, fixed);
  EXPECT_EQ(TokenClass, TokenClassVariantVariable);
  // Statics are searched only while the function has them.
  function.hasStatics = 0;
  EXPECT_EQ(VariableResolve("X", 0), TokenClassGlobalVariable);
  EXPECT_EQ(TokenVariable, global);

  // At level 1 only the globals are seen.
  StackLevel = 1;
  EXPECT_EQ(VariableResolve("S", 0), TokenClassUnknown);
  EXPECT_EQ(TokenVariable, nullptr);
}

TEST_F(ScopeLookup, ArgumentsBeingBoundSeeTheCallersLevel) {
  Add(frames[3].variableDictionary, "X", 20);  // the parameter being made
  VariableRecord *callers = Add(frames[2].variableDictionary, "X", 30);
  VariableRecord *global = Add(frames[1].variableDictionary, "Y", 20);
  StackLevel = 3;
  // With binding on, the search uses level 2 in place of level 3. Otherwise an argument X passed
  // to a parameter also named X would read the unfinished parameter.
  frames[3].bindingArguments = 1;
  frames[3].argumentScopeLevel = 2;
  EXPECT_EQ(VariableResolve("X", 0), TokenClassLocalVariable);
  EXPECT_EQ(TokenVariable, callers);
  EXPECT_EQ(VariableResolve("Y", 0), TokenClassGlobalVariable);
  EXPECT_EQ(TokenVariable, global);
  // A call made from the main program: the caller's variables are the globals.
  frames[3].argumentScopeLevel = 1;
  EXPECT_EQ(VariableResolve("Y", 0), TokenClassGlobalVariable);
  // X exists at levels 2 and 3, but neither is searched when the arguments belong to level 1.
  EXPECT_EQ(VariableResolve("X", 0), TokenClassUnknown);
}

TEST_F(ScopeLookup, ReferenceLinksAreFollowed) {
  VariableRecord *array = Add(frames[1].variableDictionary, "A", 30);
  VariableRecord *middle = Add(frames[2].variableDictionary, "M", 20, array);
  // P links to M and M links to A, so two links are followed. The return value still describes
  // where P was found, while TokenVariable and TokenClass describe A.
  Add(frames[3].variableDictionary, "P", 20, middle);
  StackLevel = 3;
  EXPECT_EQ(VariableResolve("P", 0), TokenClassLocalVariable);
  EXPECT_EQ(TokenVariable, array);
  EXPECT_EQ(TokenClass, TokenClassStringVariable);  // the class of the record stood for
}

TEST_F(ScopeLookup, UnknownNamesLeaveTheClass) {
  // An arbitrary value shows that a failed VariableResolve does not write TokenClass. UdtLookup
  // differs: its miss sets TokenClass to unknown.
  TokenClass = 12345;
  EXPECT_EQ(VariableResolve("NONE", 0), TokenClassUnknown);
  EXPECT_EQ(TokenVariable, nullptr);
  EXPECT_EQ(TokenClass, 12345);
  // A level outside the frames finds the globals only.
  VariableRecord *global = Add(frames[1].variableDictionary, "G", 20);
  // Level 9 is above the upper bound of 3, so no frame may be read for it.
  StackLevel = 9;
  EXPECT_EQ(VariableResolve("G", 0), TokenClassGlobalVariable);
  EXPECT_EQ(TokenVariable, global);
  // The globals hang from frame 1, so without frames they cannot be found either.
  StackFrames = nullptr;
  EXPECT_EQ(VariableResolve("G", 0), TokenClassUnknown);
}

TEST_F(ScopeLookup, TypeFunctionAndClassLookups) {
  void *type = AddOpaque(UdtDictionary, "T");
  void *record = AddOpaque(ClassDictionary, "C");
  FunctionRecord f{};
  uint8_t kind = HashEntryRecord;
  void *stored = HashSet(FunctionDictionary, &kind, "F", &f, sizeof f, 0);

  EXPECT_EQ(UdtLookup("T"), 60);
  EXPECT_EQ(TokenUdt, type);
  EXPECT_EQ(TokenClass, TokenClassUdt);
  EXPECT_EQ(UdtLookup("X"), TokenClassUnknown);
  EXPECT_EQ(TokenUdt, nullptr);
  EXPECT_EQ(TokenClass, TokenClassUnknown);

  EXPECT_EQ(FunctionLookup("F"), TokenClassFunction);
  EXPECT_EQ(TokenFunction, stored);
  EXPECT_EQ(TokenClass, TokenClassFunction);
  // T is present as a type, which must not make it a function: each lookup has its own dictionary.
  EXPECT_EQ(FunctionLookup("T"), TokenClassUnknown);
  EXPECT_EQ(TokenFunction, nullptr);

  EXPECT_EQ(ClassFind("C"), 90);
  EXPECT_EQ(TokenClassRecord, record);
  EXPECT_EQ(TokenClass, TokenClassScriptClass);
  EXPECT_EQ(ClassFind("c"), TokenClassUnknown);  // callers upper-case
  EXPECT_EQ(TokenClassRecord, nullptr);

  // Dictionaries that are gone find nothing.
  HashDestroy(FunctionDictionary);
  FunctionDictionary = nullptr;
  EXPECT_EQ(FunctionLookup("F"), TokenClassUnknown);
}

}  // namespace
