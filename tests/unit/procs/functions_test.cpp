// Calls of script functions: results through the call stacks, stack levels,
// the fast path, by-value and by-reference binding, optional and left-out
// arguments, calls by record with argument arrays, and the introspection.
#include "procs_fixture.h"

namespace {

// Fills in only the name and the passing, so the type comes from ParamSpec's own defaults. The
// tests count on that default being a Long by value: in CallsByRecordReadNoSourceText a parameter
// made here turns 2.5 into 2.
ParamSpec Long(const char *name, uint8_t passing = PassingByValue) {
  ParamSpec p{name};
  p.passing = passing;
  return p;
}
// The default value is what the body finds when the argument is left out: with B declared as
// OptionalLong("B", 5), OPTS(1) sees B = 5. Without a second argument here, a left-out parameter
// reads 0.
ParamSpec OptionalLong(const char *name, ExtendedValue defaultValue = 0) {
  ParamSpec p{name};
  p.optional = 1;
  p.defaultValue = defaultValue;
  return p;
}

// An inner call runs while the outer call is still collecting its arguments, so each result needs
// an entry of its own. Traced: SUMOF(2, 3) gives 5, SUMOF(1, 5) gives 6, doubled 12; SUMOF(1, 1)
// gives 2, SUMOF(2, 1) gives 3; 12 + 3 = 15. A shared entry would let an inner result overwrite an
// outer one.
TEST_F(ProcsTest, ResultsOfNestedCallsComeBackThroughTheirOwnEntries) {
  Main("SUMOF(1, SUMOF(2, 3)) * 2 + SUMOF(SUMOF(1, 1), 1)");
  Function("SUMOF", MainTypeNumber, {Long("A"), Long("B")}, {"Function = A + B"});
  Build();
  EXPECT_EQ(EvalNumber(), 15);
  EXPECT_EQ(AbortFlag, 0);
  // Both counters rest at 1, not 0, while the main program runs, so 1 means that every nested call
  // has given back its entry and its level.
  EXPECT_EQ(CallDepth, 1);
  EXPECT_EQ(StackLevel, 1);
}

TEST_F(ProcsTest, StringFunctionsAndDefaultResults) {
  Main("WRAP(\"x\") + WRAP(\"y\" + \"z\")");
  // The bar makes an empty result visible: the expression must come out as exactly "|", which also
  // shows that the empty result can still take part in a concatenation.
  Main("NOTHING + \"|\"");
  Main("ZERO() + 7");
  ParamSpec s{"S", MainTypeString, TypeCodeString};
  Function("WRAP", MainTypeString, {s}, {"Function = \"<\" + S + \">\""});
  Function("NOTHING", MainTypeString, {}, {});
  Function("ZERO", MainTypeNumber, {}, {});
  Build();
  EXPECT_EQ(EvalString(), "<x><yz>");
  AtMainLine(1);
  EXPECT_EQ(EvalString(), "|") << "a string function that assigns nothing gives \"\"";
  AtMainLine(2);
  EXPECT_EQ(EvalNumber(), 7) << "a numeric function that assigns nothing gives 0";
}

// N starts at 5. BUMP(N) makes it 6, COPYBUMP adds 100 to its own copy only, and PASSON hands its
// by-reference Y on to BUMP, which must reach N through both levels and make it 7.
TEST_F(ProcsTest, OnlyByReferenceChangesTheCallersVariable) {
  Main("BUMP(N)");
  Main("BUMP(ARR(3))");
  Main("COPYBUMP(N)");
  Main("PASSON(N)");
  // The body always writes element 1 of X. When X stands for ARR(3), that element 1 has to land on
  // the caller's element 3.
  Function("BUMP", MainTypeNumber, {Long("X", PassingByReference)}, {"SetNum(X, 1, X + 1)"});
  Function("COPYBUMP", MainTypeNumber, {Long("X")}, {"SetNum(X, 1, X + 100)"});
  Function("PASSON", MainTypeNumber, {Long("Y", PassingByReference)}, {"BUMP(Y)"});
  Build();
  VariableRecord *n = Global("N", MainTypeNumber, TypeCodeLong);
  VariableRecord *arr = Global("ARR", MainTypeNumber, TypeCodeLong, 4);
  ElementStoreNumber(n->dataObject, 5, 1);
  for (int line = 0; line < 4; ++line) {
    AtMainLine(line);
    RunMainStatement();
    // An assertion rather than an expectation: the statements build on each other's effect on N,
    // so going on after a failed one would only give misleading values below.
    ASSERT_EQ(AbortFlag, 0) << "line " << line << ", error " << LastErrorCode;
  }
  EXPECT_EQ(ElementGetNumber(n->dataObject, 1), 7) << "raised once directly, once through PASSON, not by COPYBUMP";
  EXPECT_EQ(ElementGetNumber(arr->dataObject, 3), 1);
  // Element 1 must stay 0. A binding that kept the array but lost the index would raise this
  // element instead of element 3.
  EXPECT_EQ(ElementGetNumber(arr->dataObject, 1), 0);
}

// Two ways for a body to write into a caller's array: SETS gets a single string element by
// reference, FILLARR the whole array. With the array flag set, the body's indices are the caller's
// own, so SetNum(A, 2, 9) shows up in ARR(2).
TEST_F(ProcsTest, StringsByReferenceAndArraysPassedWhole) {
  Main("SETS(T(2))");
  Main("FILLARR(ARR)");
  ParamSpec s{"S", MainTypeString, TypeCodeString, PassingByReference};
  ParamSpec a{"A"};
  a.array = 1;
  Function("SETS", MainTypeNumber, {s}, {"SetStr(S, \"changed\")"});
  Function("FILLARR", MainTypeNumber, {a}, {"SetNum(A, 2, 9)", "SetNum(A, 4, 8)"});
  Build();
  VariableRecord *t = Global("T", MainTypeString, TypeCodeString, 3);
  VariableRecord *arr = Global("ARR", MainTypeNumber, TypeCodeLong, 4);
  RunMainStatement();
  ASSERT_EQ(AbortFlag, 0) << LastErrorCode;
  // There is no AtMainLine before this call: the second main statement runs from where the first
  // one left the cursor, so the two must stay in this order.
  RunMainStatement();
  ASSERT_EQ(AbortFlag, 0) << LastErrorCode;
  DynString text = ElementLoadString(t->dataObject, 2);
  EXPECT_EQ(DynStrView(text), "changed");
  // The loaded string belongs to the caller and has to be freed here, after its last use through
  // the view.
  DynStrFree(text);
  EXPECT_EQ(ElementGetNumber(arr->dataObject, 2), 9);
  EXPECT_EQ(ElementGetNumber(arr->dataObject, 4), 8);
}

// An argument left empty between commas still counts as passed, one missing at the end does not.
// OPTS(1) gives 1 * 1000 + 100 + 5 * 10 + 0 = 1150, while OPTS(1, , 3) gives 3 * 1000 + 100 + 50 +
// 3 = 3153. A parameter that isn't optional may be left empty too and reads 0: THREE(, 2, ) counts
// three and gives 3020.
TEST_F(ProcsTest, OptionalAndLeftOutArguments) {
  struct Row {
    const char *call;
    ExtendedValue result;
  };
  // Result: passed-count thousands, then A, B and C as digits.
  const Row rows[] = {
      {"OPTS(1)", 1150}, {"OPTS(1, 2)", 2120}, {"OPTS(1, 2, 3)", 3123}, {"OPTS(1, , 3)", 3153},
      {"THREE(1, , 3)", 3103}, {"THREE(, 2, )", 3020},
  };
  for (const Row &row : rows) Main(row.call);
  Function("OPTS", MainTypeNumber, {Long("A"), OptionalLong("B", 5), OptionalLong("C")},
           {"Function = Function_CParams * 1000 + A * 100 + B * 10 + C"});
  Function("THREE", MainTypeNumber, {Long("A"), Long("B"), Long("C")},
           {"Function = Function_CParams * 1000 + A * 100 + B * 10 + C"});
  Build();
  for (size_t i = 0; i < std::size(rows); ++i) {
    AtMainLine(i);
    EXPECT_EQ(EvalNumber(), rows[i].result) << rows[i].call;
    EXPECT_EQ(AbortFlag, 0) << rows[i].call << ": error " << LastErrorCode;
  }
}

// Too few arguments give 21 and too many give 20. By reference, a constant or a variable of
// another main type gives 254, but BUMP(N + 1) begins with a variable that fits and fails with 20
// on what follows it. A Guid parameter and a Variant result are both refused with 253 in this kind
// of call.
TEST_F(ProcsTest, ArgumentListErrors) {
  struct Row {
    const char *call;
    int32_t error;
  };
  const Row rows[] = {
      {"TWO(1)", 21},     {"TWO(1, 2, 3)", 20}, {"NONE(1)", 20},   {"BUMP(5)", 254},
      {"BUMP(N + 1)", 20}, {"BUMP(V)", 254},     {"GUIDARG(1)", 253}, {"VARRES()", 253},
  };
  for (const Row &row : rows) Main(row.call);
  ParamSpec g{"G", MainTypeGuid, TypeCodeGuid};
  Function("TWO", MainTypeNumber, {Long("A"), Long("B")}, {"Function = A + B"});
  Function("NONE", MainTypeNumber, {}, {"Function = 1"});
  Function("BUMP", MainTypeNumber, {Long("X", PassingByReference)}, {"SetNum(X, 1, X + 1)"});
  Function("GUIDARG", MainTypeNumber, {g}, {});
  Function("VARRES", MainTypeVariant, {}, {});
  Build();
  Global("N", MainTypeNumber, TypeCodeLong);
  Global("V", MainTypeVariant, TypeCodeVariant);
  for (size_t i = 0; i < std::size(rows); ++i) {
    // The row before has left its error behind. Both fields are cleared so that each row reports
    // its own error and its call isn't stopped by the last one.
    AbortFlag = 0;
    LastErrorCode = 0;
    AtMainLine(i);
    // FunctionExecute expects the function's name to be the current token, so it is read first.
    // Calling it directly, not through an expression, tests the call's own error and release.
    InlineGetToken();
    ExtendedValue number = 0;
    FunctionExecute(&number, nullptr, nullptr, 0, 0, nullptr);
    EXPECT_EQ(LastErrorCode, rows[i].error) << rows[i].call;
    EXPECT_EQ(StackLevel, 1) << rows[i].call << ": the level of a failed call is released";
  }
  EXPECT_EQ(Record("VARRES")->activeCalls, 0) << "refused before the call starts";
}

// A function's first call always gets a level of its own and records how many variables that level
// held. A function without parameters that held none can then run on its caller's level. LEAF
// reports this itself: level 2 with no variables gives 20, then level 1 gives 10 plus whatever the
// main level holds.
TEST_F(ProcsTest, FirstCallLearnsTheSizingAndLaterCallsTakeTheFastPath) {
  Main("LEAF() + LEAF()");
  Main("SIZED(1, 2)");
  Function("LEAF", MainTypeNumber, {}, {"Function = Function_GetStackLevel * 10 + LevelCount"});
  Function("SIZED", MainTypeNumber, {Long("A"), Long("B")}, {"Function = LevelCount"});
  Build();
  // First call: a level of its own (2) holding nothing; second: the caller's level 1.
  EXPECT_EQ(EvalNumber(), 20 + 10 + StackLevelVariableCount(1));
  FunctionRecord *leaf = Record("LEAF");
  EXPECT_EQ(leaf->SizingKnown, 1);
  EXPECT_EQ(leaf->levelVariableCount, 0);
  AtMainLine(1);
  EXPECT_EQ(EvalNumber(), 2);
  // SIZED holds its two parameters, so its learned count is 2 and it goes on needing a level of
  // its own. The estimate and the hash size are derived from that count; a change to the sizing
  // rule has to change these numbers as well.
  FunctionRecord *sized = Record("SIZED");
  EXPECT_EQ(sized->levelVariableCount, 2);
  EXPECT_EQ(sized->localsEstimate, 4);
  EXPECT_EQ(sized->localsHashSize, 9);
}

// NAMED declares three parameters and is passed two, hence 3:2. Outside any function the name is
// empty, shown by the bar standing alone. For OUTER, the level being bound is already 2, so INNER
// runs at 3, and the result is 3 * 100 + 2 * 10 + 5 = 325.
TEST_F(ProcsTest, IntrospectionReportsOnTheRunningFunction) {
  Main("NAMED(1, 2)");
  Main("Function_Name + \"|\"");
  Main("OUTER(INNER(), 5)");
  Function("NAMED", MainTypeString, {Long("A"), OptionalLong("B"), OptionalLong("C")},
           {"Function = Function_Name + \":\" + Function_NParams + \":\" + Function_CParams"});
  // The argument of INNER's call is evaluated while OUTER's level binds:
  // its report is about the caller of OUTER, the main program.
  Function("OUTER", MainTypeNumber, {Long("A"), Long("B")}, {"Function = A * 100 + Function_GetStackLevel * 10 + B"});
  Function("INNER", MainTypeNumber, {}, {"Function = Function_GetStackLevel"});
  Build();
  EXPECT_EQ(EvalString(), "NAMED:3:2");
  AtMainLine(1);
  EXPECT_EQ(EvalString(), "|");
  AtMainLine(2);
  EXPECT_EQ(EvalNumber(), 3 * 100 + 20 + 5) << "INNER runs above OUTER's binding level";
}

// Calls nested 250 deep, started from the host by record. The capacity must reach at least 251,
// the nested calls and the main program's entry, and growing must not lose the entries already in
// use: the result still has to come back through all of them.
TEST_F(ProcsTest, RecursionGrowsTheCallStacks) {
  Function("DEPTH", MainTypeNumber, {Long("N")}, {"Function = Recurse(N)"});
  Build();
  // The target can only be set after Build, which puts the record in the function table.
  RecurseTarget = Record("DEPTH");
  double argument = 250, result = 0;
  Quorvelin_FunctionCall_ByPtr(RecurseTarget, 1, &argument, &result, nullptr);
  EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
  EXPECT_EQ(result, 250);
  EXPECT_GE(CallStackCapacity, 251);
  EXPECT_EQ(CallDepth, 1);
  EXPECT_EQ(StackLevel, 1);
  EXPECT_EQ(RecurseTarget->activeCalls, 0);
}

// A host call takes its arguments from an array of doubles. 2.5 becomes 2 in the Long A (a half
// goes to the even number), and B can't be bound by reference to a bare value, so its 7 is dropped
// and it reads 0, though it still counts as passed: 3000 + 200 + 0 + 3 = 3203.
TEST_F(ProcsTest, CallsByRecordReadNoSourceText) {
  // The cursor stands on text that would be an argument list: none of it is read.
  Main("(77, 88)");
  Function("MIX", MainTypeNumber, {Long("A"), Long("B", PassingByReference), ParamSpec{"C", MainTypeNumber, TypeCodeDouble}},
           {"Function = Function_CParams * 1000 + A * 100 + B * 10 + C"});
  Build();
  FunctionRecord *mix = Record("MIX");
  const double values[] = {2.5, 7, 3};
  double result = 0;
  Quorvelin_FunctionCall_ByPtr(mix, 3, values, &result, nullptr);
  EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
  EXPECT_EQ(result, 3000 + 200 + 0 + 3) << "A rounds as a Long, B (by reference) is left out";
  EXPECT_EQ(SourcePosition, 0);
  Quorvelin_FunctionCall_ByPtr(mix, 1, values, &result, nullptr);
  EXPECT_EQ(result, 1000 + 200);
  // Starts at -1 so that the 0 expected below can only come from the call having stored its
  // result.
  ExtendedValue number = -1;
  Quorvelin_FunctionSimpleCall_ByPtr(mix, &number, nullptr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(number, 0) << "every parameter left out, none passed";
  EXPECT_EQ(SourcePosition, 0);
  EXPECT_EQ(AbortFlag, 0);
}

// After the flag that asks for callback variables come ten values, here 1 to 10 in order. CBMSG is
// the second and CBNMID the tenth, so the body gives 2 * 100 + 10 = 210; the record keeps them
// counted from 0, which puts 6 at index 5.
TEST_F(ProcsTest, CallbackCallsMakeTheCallbackVariables) {
  Function("CB", MainTypeNumber, {}, {"Function = CBMSG * 100 + CBNMID"});
  Build();
  FunctionRecord *cb = Record("CB");
  cb->callbackFlag = 1;
  ExtendedValue number = 0;
  Quorvelin_FunctionSimpleCall_ByPtr(cb, &number, nullptr, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10);
  EXPECT_EQ(number, 210);
  EXPECT_EQ(cb->callbackParameters[5], 6u);
  int32_t error = 0;
  // The call is over, so there is no callback level to read from: the result is 0 and the error
  // tells that apart from a parameter whose value is 0.
  EXPECT_EQ(Quorvelin_FunctionGetCBParam(110, &error), 0u);
  EXPECT_EQ(error, -10) << "at the global level";
}

// The second and tenth values change with every call, to call and 10 * call, so the results are
// 110, 220 and 330. A slot still leading to an earlier call's variable would repeat an old number.
TEST_F(ProcsTest, CallbackVariablesOfALaterCallAreFoundByTheirSlots) {
  // Every callback call files its own callback variables; the body's tokens,
  // resolved in the first call, are served from the level's slots afterwards.
  Function("CB", MainTypeNumber, {Long("A")}, {"Function = CBMSG * 100 + CBNMID + A"});
  Build();
  FunctionRecord *cb = Record("CB");
  cb->callbackFlag = 1;
  for (uint32_t call = 1; call <= 3; ++call) {
    SCOPED_TRACE(call);
    ExtendedValue number = 0;
    Quorvelin_FunctionSimpleCall_ByPtr(cb, &number, nullptr, 1, 1, call, 3, 4, 5, 6, 7, 8, 9, 10 * call);
    EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
    EXPECT_EQ(number, 100 * call + 10 * call) << "A is left out: 0";
  }
  // Right results alone would not show that slots were used, as a lookup by name gives the same.
  // Counting the body's tokens that are marked as locals of this very function proves it; bodyEnd
  // itself is outside the body.
  int32_t marked = 0;
  for (int32_t at = cb->bodyStart; at < cb->bodyEnd; ++at)
    if (TokenArray[at].Kind == TokenClassLocalVariable && TokenArray[at].SlotFunction == cb) ++marked;
  EXPECT_EQ(marked, 3) << "CBMSG, CBNMID and A";
}

// The script keywords find SHOWN from a name or from a string in any case, so the two pointers
// differ by 0 and the second line gives 1 * 10 + 0. The exports differ from each other: Exists
// compares the name as given, GetPtr upper-cases it but does not strip a leading blank.
TEST_F(ProcsTest, TheFunctionTableAndItsExports) {
  Main("Function_GetPtr(SHOWN) - Function_GetPtr(\"shown\")");
  Main("Function_Exists(\"shown\") * 10 + Function_Exists(\"nope\")");
  Function("SHOWN", MainTypeNumber, {Long("A")}, {});
  Build();
  EXPECT_EQ(EvalNumber(), 0);
  AtMainLine(1);
  EXPECT_EQ(EvalNumber(), 10);
  DynString lower = DynStrFromView("shown");
  EXPECT_EQ(Quorvelin_FunctionExists(lower), 0) << "the export compares the name unchanged";
  EXPECT_EQ(Quorvelin_FunctionGetPtr(lower), Record("SHOWN")) << "the export upper-cases first";
  DynStrFree(lower);
  DynString blank = DynStrFromView(" SHOWN");
  EXPECT_EQ(Quorvelin_FunctionGetPtr(blank), nullptr);
  DynStrFree(blank);
  EXPECT_EQ(Quorvelin_FunctionGetNumberOfParams(Record("SHOWN")), 1);
  EXPECT_EQ(Quorvelin_FunctionGetReturnMainType(nullptr), 0);
  DynString name = Quorvelin_FunctionGetName(Record("SHOWN"));
  EXPECT_EQ(DynStrView(name), "SHOWN");
  DynStrFree(name);
  // Filing a name cuts its trailing blanks, so "CUTNAME  " is found as CUTNAME. A name of blanks
  // only has nothing left and is refused with a null pointer.
  FunctionRecord blankRecord{};
  EXPECT_EQ(FunctionDictionaryAdd("   ", blankRecord), nullptr);
  FunctionRecord *trimmed = FunctionDictionaryAdd("CUTNAME  ", blankRecord);
  EXPECT_EQ(trimmed, Record("CUTNAME"));
}

// A handle is a record the table holds now: no other address, and none from
// a table made before this one, even when the name is filed again.
TEST_F(ProcsTest, HandlesAreOnlyTheRecordsTheTableHolds) {
  Function("SHOWN", MainTypeNumber, {Long("A")}, {});
  Function("OTHER", MainTypeNumber, {}, {});
  Build();
  const uintptr_t shown = reinterpret_cast<uintptr_t>(Record("SHOWN"));
  EXPECT_EQ(FunctionRecordOfHandle(shown), Record("SHOWN"));
  EXPECT_EQ(FunctionRecordOfHandle(reinterpret_cast<uintptr_t>(Record("OTHER"))), Record("OTHER"));
  // A genuine record, but one that was never filed: being a readable FunctionRecord is not enough
  // to be a handle. The other addresses are null and two that lie close to a filed record.
  FunctionRecord outside{};
  for (uintptr_t handle : {uintptr_t{0}, shown + 1, shown - 4, reinterpret_cast<uintptr_t>(&outside)})
    EXPECT_EQ(FunctionRecordOfHandle(handle), nullptr) << handle - shown;
  // A copy by value, because the table that owns the original is destroyed below and the copy is
  // filed into the new one.
  FunctionRecord again = *Record("SHOWN");
  EXPECT_EQ(FunctionDictionaryAdd("SHOWN", again), Record("SHOWN")) << "filed again where it lies";
  EXPECT_EQ(FunctionRecordOfHandle(shown), Record("SHOWN"));

  // From here on, shown is only a number: the record it pointed to went with the table, so it may
  // be looked up but not dereferenced.
  HashDestroy(FunctionDictionary);
  FunctionDictionary = HashCreate(3079, 0);
  EXPECT_EQ(FunctionRecordOfHandle(shown), nullptr) << "a record of the table before";
  FunctionRecord *fresh = FunctionDictionaryAdd("SHOWN", again);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(FunctionRecordOfHandle(reinterpret_cast<uintptr_t>(fresh)), fresh);
  // The new record may happen to be allocated at the old address, and then the old number is
  // rightly a handle again. Only when the addresses differ must it be refused.
  if (reinterpret_cast<uintptr_t>(fresh) != shown) {
    EXPECT_EQ(FunctionRecordOfHandle(shown), nullptr);
  }
}

// The expected numbers are the variant's type code times 1000 plus its value. 300 As Byte keeps
// 300 - 256 = 44 under type 17, giving 17044; 2.5 and 3.5 As Long round to the even 2 and 4 under
// type 3; -1 As Word wraps to 65535. Without As, a number travels as a Double, type 5.
TEST_F(ProcsTest, VariantArgumentsByValue) {
  struct Row {
    const char *call;
    ExtendedValue result;
  };
  const Row rows[] = {
      {"VT(300 As Byte)", 17044}, {"VT(2.5 As Long)", 3002}, {"VT(3.5 As Long)", 3004},
      {"VT(-1 As Word)", 18000 + 65535}, {"VT(7)", 5007}, {"VT(\"text\")", 8000},
  };
  for (const Row &row : rows) Main(row.call);
  Function("VT", MainTypeNumber, {ParamSpec{"V", MainTypeVariant, TypeCodeVariant}}, {"Function = VariantOf(V)"});
  Build();
  for (size_t i = 0; i < std::size(rows); ++i) {
    AtMainLine(i);
    EXPECT_EQ(EvalNumber(), rows[i].result) << rows[i].call;
    EXPECT_EQ(AbortFlag, 0) << rows[i].call << ": error " << LastErrorCode;
  }
}

// The first main line is there to teach LEAF its sizing. In the second, LEAF takes the fast path
// while PAIR's level is being bound, and Y, read right after it, must still be looked up in
// OUTER's level: 1 * 10 + 4 = 14. If the fast path left the wrong frame current, Y would not be
// found with its 4.
TEST_F(ProcsTest, AFastPathCallInsideAnArgumentListLeavesTheBindingFrame) {
  Main("LEAF()");
  Main("OUTER(4)");
  Function("LEAF", MainTypeNumber, {}, {"Function = 1"});
  Function("OUTER", MainTypeNumber, {Long("Y")}, {"Function = PAIR(LEAF(), Y)"});
  Function("PAIR", MainTypeNumber, {Long("A"), Long("B")}, {"Function = A * 10 + B"});
  Build();
  EXPECT_EQ(EvalNumber(), 1);
  AtMainLine(1);
  EXPECT_EQ(EvalNumber(), 14);
  EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
}

// The body has already assigned 1 as its result when the next statement fails, so a result exists
// but must not reach the caller: number keeps the 5 it had before.
TEST_F(ProcsTest, AnErrorInABodyReleasesItsLevel) {
  Main("FAILS(1)");
  Function("FAILS", MainTypeNumber, {Long("A")}, {"Function = A", "Incr 5"});
  Build();
  InlineGetToken();
  ExtendedValue number = 5;
  FunctionExecute(&number, nullptr, nullptr, 0, 0, nullptr);
  EXPECT_NE(AbortFlag, 0);
  EXPECT_EQ(number, 5) << "no result is copied after an error";
  EXPECT_EQ(StackLevel, 1);
  // Level 2 was the call's own. A null dictionary shows that its variables were given up, not just
  // that the level counter went down.
  EXPECT_EQ(StackFrames[2].variableDictionary, nullptr);
}

// The text may be a bare name, a name with empty parentheses, or a string expression giving the
// name in any case. 133 means that no function was named, as with the variable N; 134 that the
// function exists but isn't a callback where one is demanded. Arguments inside the parentheses
// give 20, since the function is only looked up and not called.
TEST_F(ProcsTest, ParseAndGetPtrTakesANameOrAStringNamingOne) {
  struct Row {
    const char *text;
    int32_t mustBeCallback;
    const char *record;
    int32_t error;
  };
  const Row rows[] = {
      {"CBF", 1, "CBF", 0},          {"\"cbf\" & \"\"", 1, "CBF", 0}, {"PLAIN()", 0, "PLAIN", 0},
      {"PLAIN", 1, nullptr, 134},    {"N", 0, nullptr, 133},           {"\"nothing\"", 0, nullptr, 133},
      {"PLAIN(1)", 0, nullptr, 20},
  };
  for (const Row &row : rows) Main(row.text);
  Function("CBF", MainTypeNumber, {}, {});
  Function("PLAIN", MainTypeNumber, {}, {});
  Build();
  Record("CBF")->callbackFlag = 1;
  Global("N", MainTypeNumber, TypeCodeLong);
  for (size_t i = 0; i < std::size(rows); ++i) {
    AbortFlag = 0;
    LastErrorCode = 0;
    AtMainLine(i);
    void *record = Quorvelin_FunctionParseAndGetPtr(rows[i].mustBeCallback);
    // Every failing row must also give a null pointer, so a caller can tell failure from the
    // result alone.
    EXPECT_EQ(record, rows[i].record ? Record(rows[i].record) : nullptr) << rows[i].text;
    EXPECT_EQ(LastErrorCode, rows[i].error) << rows[i].text;
  }
}

}  // namespace
