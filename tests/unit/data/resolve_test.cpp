// Name resolution by scope, the token slots that cache what a name means and
// are resolved again when a new level has been entered, the lookup for
// modules, value access by record and by name, and the keyword choice.
#include "data_fixture.h"

namespace {

// Records are filed straight into the dictionaries of a level or a function, with no script call
// run; a test then sets StackLevel itself to choose where the lookup starts.
class Resolution : public DataTest {
 protected:
  VariableRecord *Add(int level, std::string_view name, uint8_t mainType = MainTypeNumber) {
    return AddVariable(level, name, mainType);
  }
  // Files the static in the function record whose index equals the level, creating its dictionary
  // on first use so that a second static joins the first. hasStatics has to be set as well: the
  // lookup passes over the dictionary while the flag is 0.
  VariableRecord *AddStatic(int level, std::string_view name) {
    functions[level].hasStatics = 1;
    if (!functions[level].staticsDictionary) functions[level].staticsDictionary = HashCreate(11, 0);
    VariableRecord record{};
    record.mainType = MainTypeNumber;
    uint8_t kind = HashEntryRecord;
    return static_cast<VariableRecord *>(
        HashSet(functions[level].staticsDictionary, &kind, name, &record, sizeof record, 0));
  }
};

// Three records share the name X, and the inner ones are taken away one at a time, so each lookup
// at level 2 must fall through to the next scope: local, then static, then global. A static also
// reports the local class, so only TokenVariable tells the two apart.
TEST_F(Resolution, ScopesHideOutward) {
  VariableRecord *global = Add(1, "X"), *statics = AddStatic(2, "X"), *local = Add(2, "X");
  StackLevel = 1;
  EXPECT_EQ(VariableResolve("X", 0), TokenClassGlobalVariable);
  EXPECT_EQ(TokenVariable, global);
  StackLevel = 2;
  EXPECT_EQ(VariableResolve("X", 0), TokenClassLocalVariable);
  EXPECT_EQ(TokenVariable, local);
  // The local X goes with its dictionary, and its pointer is not used after this. An empty
  // dictionary takes its place because the following lookups still search level 2.
  HashDestroy(frames[2].variableDictionary);
  frames[2].variableDictionary = HashCreate(11, 0);
  EXPECT_EQ(VariableResolve("X", 0), TokenClassLocalVariable);
  EXPECT_EQ(TokenVariable, statics);
  EXPECT_EQ(VariableFind("X"), statics);
  // The static's record is still in its dictionary; clearing the flag alone is enough to hide it.
  functions[2].hasStatics = 0;
  EXPECT_EQ(VariableResolve("X", 0), TokenClassGlobalVariable);
  EXPECT_EQ(TokenVariable, global);
}

TEST_F(Resolution, LevelOneSeesOnlyGlobals) {
  Add(2, "L");
  AddStatic(2, "S");
  StackLevel = 1;
  // A marker value that shows whether a failed lookup writes the class. It clears TokenVariable
  // but not TokenClass, so callers have to go by the returned value.
  TokenClass = 4242;
  EXPECT_EQ(VariableResolve("L", 0), TokenClassUnknown);
  EXPECT_EQ(VariableResolve("S", 0), TokenClassUnknown);
  EXPECT_EQ(TokenVariable, nullptr);
  EXPECT_EQ(TokenClass, 4242);  // left as it was
}

// While a level binds its arguments, VariableResolve searches argumentScopeLevel instead of
// StackLevel, so an argument X written at level 2 means that level's X even though the new level 3
// already has a parameter X. VariableFind does not follow this redirection.
TEST_F(Resolution, ArgumentsSeeTheCallersLevel) {
  VariableRecord *callers = Add(2, "X"), *parameter = Add(3, "X");
  StackLevel = 3;
  frames[3].bindingArguments = 1;
  frames[3].argumentScopeLevel = 2;
  EXPECT_EQ(VariableResolve("X", 0), TokenClassLocalVariable);
  EXPECT_EQ(TokenVariable, callers);
  EXPECT_EQ(VariableFind("X"), parameter);  // modules see the new parameters first
  frames[3].argumentScopeLevel = 1;
  // Here the caller is the main program: level 2 binds with scope level 1, and a name found there
  // is classed as global, not local.
  StackLevel = 2;
  frames[2].bindingArguments = 1;
  frames[2].argumentScopeLevel = 1;
  Add(1, "G");
  EXPECT_EQ(VariableResolve("G", 0), TokenClassGlobalVariable);
}

// The returned value tells where the name was found, while TokenVariable and TokenClass describe
// the record it links to. P is filed as a number but reads as a string variable because ARR is
// one.
TEST_F(Resolution, ClassFollowsTheLinkedRecord) {
  VariableRecord *array = Add(1, "ARR", MainTypeString);
  VariableRecord *parameter = Add(2, "P", MainTypeNumber);
  parameter->link = array;
  StackLevel = 2;
  EXPECT_EQ(VariableResolve("P", 0), TokenClassLocalVariable);
  EXPECT_EQ(TokenVariable, array);
  EXPECT_EQ(TokenClass, TokenClassStringVariable);
}

TEST_F(Resolution, ClassByMainType) {
  const struct {
    uint8_t mainType;
    int32_t tokenClass;
  } cases[] = {{20, TokenClassNumericVariable}, {30, TokenClassStringVariable}, {40, TokenClassGuidVariable},
               {50, TokenClassVariantVariable}, {60, TokenClassUdt},              {90, TokenClassObjectVariable}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mainType);
    Add(1, "V" + std::to_string(c.mainType), c.mainType);
    // Cleared so that the class left by the row before cannot pass for this row's result.
    TokenClass = 0;
    VariableResolve("V" + std::to_string(c.mainType), 0);
    EXPECT_EQ(TokenClass, c.tokenClass);
  }
}

TEST_F(Resolution, LocalSlotsAreResolvedAgainInANewLevel) {
  // One function body run by two calls: the second call's x is a new record.
  const std::string_view text = "Dim g As Long\nLocal x As Long\nx += 5\ng += x";
  // The Dim before this offset (14) runs once at level 1. Each call starts at Local, so x begins
  // again at 0 and ends at 5, while g keeps its sum: 5 after the first call, 10 after the second.
  const int32_t body = static_cast<int32_t>(text.find("Local"));
  Load(text);
  ExecuteStatement();
  for (int call = 1; call <= 2; ++call) {
    SCOPED_TRACE(call);
    Enter(2);
    SourcePosition = body;
    Execute();
    EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
    EXPECT_EQ(Number("x"), 5);
    EXPECT_EQ(Number("g"), 5 * call);
    int32_t use = static_cast<int32_t>(text.find("x +="));
    while (use > 0 && TokenArray[use].Kind == 0) --use;  // the read may begin at the line end
    EXPECT_EQ(TokenArray[use].Kind, TokenClassLocalVariable);
    // The second call meets a slot already marked by the first; a stamp equal to the current
    // serial shows that it was refreshed for this level.
    if (call == 2) {
      EXPECT_EQ(TokenArray[use].CachedScopeSerial, ScopeSerial);
    }
    EXPECT_EQ(TokenArray[use].CachedRecord, Find("x"));
    Leave();
  }
}

// The text is loaded once and run at level 1, then at level 2, so the second run meets the slot
// that the first one marked.
TEST_F(Resolution, GlobalSlotsAreNotLookedUpAgain) {
  Run("Dim g As Long");
  VariableRecord *g = Find("g");
  Load("g = 3");
  Execute();
  Enter(2);
  SourcePosition = 0;
  Execute();
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(ElementGetNumber(g->dataObject, 1), 3);
  EXPECT_EQ(TokenArray[0].Kind, TokenClassGlobalVariable);
}

TEST_F(Resolution, ValueAccessByRecordAndByName) {
  Run("Dim a(3) As Long\nConst c = 5\nDim s As Single\nDim t As String");
  VariableRecord *a = Find("a"), *c = Find("c"), *s = Find("s");
  DynString name = DynStrFromView("A");
  DynString empty = nullptr;
  const int32_t number = MainTypeNumber, text = MainTypeString;
  VariableChangeByName(name, number, empty, 9, nullptr, 0, 0);   // index 0 writes element 1
  // A negative index also means element 1, so the 9 is overwritten and 8 is what remains.
  VariableChangeByName(name, number, empty, 8, nullptr, 0, -4);
  EXPECT_EQ(ElementGetNumber(a->dataObject, 1), 8);
  VariableChangeByName(name, number, empty, 7, nullptr, 0, 99);  // no element 99: nothing
  DynStrAssign(&name, "C");
  VariableChangeByName(name, number, empty, 6, nullptr, 0, 1);   // a constant by name: unchanged
  EXPECT_EQ(ElementGetNumber(c->dataObject, 1), 5);
  VariableChangeByName(name, number, empty, 6, c, 0, 1);         // by record it changes
  EXPECT_EQ(ElementGetNumber(c->dataObject, 1), 6);
  DynString abc = DynStrFromView("abc");
  VariableChangeByName(name, text, abc, 0, nullptr, 0, 1);
  DynStrAssign(&name, "T");
  VariableChangeByName(name, text, abc, 0, nullptr, 0, 1);
  EXPECT_EQ(Text("t"), "abc");
  DynStrFree(abc);
  DynStrFree(name);

  // The record passed is the one written, element 3 receiving 4, and it stays behind in
  // TokenVariable.
  VariableSetValue("", 4, a, 3);
  EXPECT_EQ(TokenVariable, a);
  EXPECT_EQ(ElementGetNumber(a->dataObject, 3), 4);

  ElementStoreNumberAt(s->dataObject, 0.1L, 1);
  DynString shown = VariableNumberToText(s);
  EXPECT_EQ(DynStrView(shown), ".1");  // not the 0.100000001 stored
  DynStrFree(shown);
  // The direct read widens the stored float without the decimal rounding that the text conversion
  // applies.
  EXPECT_EQ(Quorvelin_GetVariableNumberDirect(s, 1), static_cast<ExtendedValue>(0.1f));

  // VariableGetNumber takes its index from the source at the cursor, so the loaded text is just
  // the parenthesised subscript.
  Load("(2)");
  ExtendedValue value = -1;
  ElementStoreNumberAt(a->dataObject, 33, 2);
  VariableGetNumber(a, value);
  EXPECT_EQ(value, 33);
  Load("(4)");
  VariableGetNumber(a, value);
  EXPECT_EQ(LastErrorCode, 400);
  EXPECT_EQ(value, 33);  // not written after the error
}

TEST_F(Resolution, VariantReaders) {
  Run("Dim v");
  VariableRecord *v = Find("v");
  // Text, number and class are read independently: a date has a number but an empty text, and Null
  // counts as a string whose number is 0. The currency holds ten-thousandths, so 12345 reads as
  // 1.2345.
  const struct {
    const char *name;
    QvVariant value;
    std::string text;
    ExtendedValue number;
    int32_t mainType;
  } cases[] = {
      {"empty", {0, 0, 0, 0, {}}, "0", 0, TokenClassNumericVariable},
      {"null", {1, 0, 0, 0, {}}, "", 0, TokenClassStringVariable},
      {"I4", {3, 0, 0, 0, {.i4 = -7}}, "-7", -7, TokenClassNumericVariable},
      {"bool", {11, 0, 0, 0, {.boolVal = -1}}, "-1", -1, TokenClassNumericVariable},
      {"date", {7, 0, 0, 0, {.date = 45000.5}}, "", 45000.5L, TokenClassNumericVariable},
      {"currency", {6, 0, 0, 0, {.cy = 12345}}, "1.2345", 1.2345L, TokenClassNumericVariable},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    ElementStoreVariant(v->dataObject, c.value, 1);
    DynString text = VariantGetString(v);
    EXPECT_EQ(DynStrView(text), c.text);
    DynStrFree(text);
    EXPECT_EQ(VariantGetNumber(v), c.number);
    // VariantGetMainType is given no record; it looks at TokenVariable, which must therefore point
    // to v here and for the reference below.
    TokenVariable = v;
    EXPECT_EQ(VariantGetMainType(0), c.mainType);
  }
  int32_t target = 99;
  QvVariant reference{};
  // 0x4000 marks a by-reference Variant and 3 a 32-bit integer. The number is read through the
  // pointer and gives 99, while the text comes out empty.
  reference.vt = 0x4000 | 3;
  reference.u.byref = &target;
  ElementStoreVariant(v->dataObject, reference, 1);
  DynString text = VariantGetString(v);
  EXPECT_EQ(DynStrView(text), "");
  DynStrFree(text);
  EXPECT_EQ(VariantGetNumber(v), 99);
  EXPECT_EQ(VariantGetMainType(0), TokenClassNumericVariable);
}

class KeywordChoice : public DataTest {};

// With optional 0, a missing keyword raises 77 before a literal and 76 before another keyword;
// with 1 the result is just 0. A failed match leaves the cursor before the blank, but a line end
// is passed over. In the row 5, 0, 7 the last id still matches, so a 0 does not end the list.
TEST_F(KeywordChoice, FindsOneOfTheIds) {
  Run("Dim v As Long");
  const struct {
    const char *name;
    std::string_view text;
    int32_t optional;
    int32_t ids[3];
    int32_t result, error;
    std::string_view after;  // the text at the cursor afterwards
  } cases[] = {
      {"While", " While x", 1, {KeywordIdWhile, KeywordIdUntil, 0}, KeywordIdWhile, 0, " x"},
      {"next line", "\r\nv = 1", 1, {KeywordIdWhile, KeywordIdUntil, 0}, 0, 0, "V = 1"},
      {"a literal", " 5", 0, {KeywordIdWhile, 0, 0}, 0, 77, " 5"},
      {"another keyword", " Then", 0, {KeywordIdWhile, 0, 0}, 0, 76, " THEN"},
      {"ids after a 0", " Single", 1, {5, 0, 7}, 7, 0, ""},
      {"undefined name", " nothing", 1, {KeywordIdWhile, 0, 0}, 0, 0, " NOTHING"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    AbortFlag = 0;
    LastErrorCode = 0;
    Load(c.text);
    const int32_t *id = c.ids;
    EXPECT_EQ(Quorvelin_GetKeywordSpeficic(c.optional, 0, id[0], id[1], id[2], 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0),
              c.result);
    EXPECT_EQ(LastErrorCode, c.error);
    // Only as many characters as the row names are compared, so an empty text says nothing about
    // the cursor.
    EXPECT_EQ(std::string_view(SourceText + SourcePosition, c.after.size()), c.after);  // names upper-cased
  }
  Load(" Until");
  EXPECT_EQ(Quorvelin_GetKeywordSpeficic_Single(0, 1, KeywordIdUntil), KeywordIdUntil);
}

}  // namespace
