// The pre-parse pass over whole texts: function records with their parameter
// lists, the bundle lists, the NEXT marks, the state it leaves, and every
// error it raises itself.
#include "engine_fixture.h"

#include "data/data.h"
#include "flow/flow.h"
#include "procs/procs.h"

#include <string>

namespace {

// Feeds script texts to PreParse and checks what the pass leaves in the engine's global tables.
// PreParseText loads a text, sizes the token cache for it and runs the pass from the start; the
// tests then read FunctionDictionary, the bundle lists, TokenArray or LastErrorCode. Those are
// globals, so a test that runs several texts on one engine has to clear AbortFlag and
// LastErrorCode between them, or restart the engine when dictionary entries would be in the way.
// The last two tests call the block-balance helpers directly, without a text.
class PreParseTest : public EngineTest {
 protected:
  // Loads the text as the loader does for a script given as text, sizes the
  // cache and runs the whole pass.
  void PreParseText(std::string_view text) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the caller's own
    // checks still run afterwards.
    ASSERT_EQ(LoadScript(text, 1), 0);
    // The size comes from SourceText, the text the pass will read, and not from the argument.
    ASSERT_TRUE(TokenCacheSize(static_cast<int32_t>(DynStrLen(SourceText))));
    PreParse(0);
  }
  // Keys are upper-case names whatever the script wrote: TakesInner is found as TAKESINNER. The
  // result is null for a name the pass did not register.
  FunctionRecord *Function(std::string_view upperName) {
    return static_cast<FunctionRecord *>(HashFind(FunctionDictionary, upperName, 0));
  }
  // Indexes start at 1. The text is copied out before the engine string is freed, because the view
  // points into that string.
  std::string ListText(DataObject *list, int32_t index) {
    DynString text = ElementLoadString(list, index);
    std::string out(DynStrView(text));
    DynStrFree(text);
    return out;
  }
  // The name of a parameter as it stands in the text from its name position.
  std::string ParameterName(const ParameterDescriptor &parameter) {
    // The name position may fall on blanks in front of the name, since a token's start includes
    // them, while nameLength counts the name alone. The blanks are therefore skipped before the
    // cut.
    std::string_view rest(SourceText + parameter.nameIndex);
    size_t start = rest.find_first_not_of(' ');
    return std::string(rest.substr(start, parameter.nameLength));
  }
};

// Optional carries on to the parameters behind it: e does not say Optional, yet its row expects
// the flag. Passing is 1 for the ByRef array and for the parameter of a user type, 2 for the other
// three.
TEST_F(PreParseTest, AHeaderGivesEachParameterItsDescriptor) {
  PreParseText(
      "Type MyType\r\n  a As Long\r\nEnd Type\r\n"
      "Function F(a, b As Long, ByRef c() As String, Optional d As Double = 2.5, e As MyType) As Long\r\n"
      "End Function\r\n");
  ASSERT_EQ(AbortFlag, 0);
  FunctionRecord *f = Function("F");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind, 150);
  EXPECT_EQ(f->isScript, 1);
  EXPECT_EQ(f->hasLibrary, 0);
  EXPECT_EQ(f->callbackFlag, 0);
  EXPECT_EQ(f->returnMainType, 20);
  EXPECT_EQ(f->returnSubtype, 5);
  ASSERT_EQ(f->parameterCount, 5);
  // The rows hold the names in upper case because the pass rewrites names in SourceText, and the
  // hash is taken over that form. typeCode is compared with the descriptor's subtype; where it
  // repeats mainType, as in 50/50, the type has no finer division.
  struct Row {
    const char *name;
    uint8_t mainType, typeCode, arrayFlag, numericFlag, passing, optionalFlag;
  } rows[] = {
      {"A", 50, 50, 0, 0, 2, 0}, {"B", 20, 5, 0, 1, 2, 0}, {"C", 30, 30, 1, 0, 1, 0},
      {"D", 20, 8, 0, 1, 2, 1},  {"E", 60, 60, 0, 0, 1, 1},
  };
  for (int i = 0; i < 5; ++i) {
    const ParameterDescriptor &p = f->parameters[i];
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(ParameterName(p), rows[i].name);
    EXPECT_EQ(p.nameHash, HashText31(rows[i].name));
    EXPECT_EQ(p.mainType, rows[i].mainType);
    EXPECT_EQ(p.subtype, rows[i].typeCode);
    EXPECT_EQ(p.arrayFlag, rows[i].arrayFlag);
    EXPECT_EQ(p.numericFlag, rows[i].numericFlag);
    EXPECT_EQ(p.passing, rows[i].passing);
    EXPECT_EQ(p.optionalFlag, rows[i].optionalFlag);
  }
  // 2.5 has an exact binary form, so an exact comparison is sound.
  EXPECT_EQ(f->parameters[3].defaultValue, 2.5L);
  // The body lies between the header and its END; the record says where.
  std::string_view text(SourceText);
  // bodyEnd is the offset of the word END itself, and 12 is the length of "END FUNCTION"; afterEnd
  // thus lies directly behind the closing words, in front of the line end.
  EXPECT_EQ(text.substr(f->bodyEnd, 12), "END FUNCTION");
  EXPECT_EQ(f->afterEnd, f->bodyEnd + 12);
  EXPECT_LT(f->bodyStart, f->bodyEnd);
}

// A header without As gets 20/5, the same pair as As Long, and this holds for a Sub too. Long Ptr
// differs from Long only in the subtype, 4 against 5. Export may stand between the parentheses and
// As, and CallBack changes the flag but not the kind.
TEST_F(PreParseTest, ReturnTypesAndKindsOfHeaders) {
  PreParseText(
      "Sub S()\r\nEnd Sub\r\n"
      "Function G() As Long Ptr\r\nEnd Function\r\n"
      "Function H() Export As String\r\nEnd Function\r\n"
      "CallBack Sub C(x As Long)\r\nEnd Sub\r\n"
      "CallBack Function D() As Double\r\nEnd Function\r\n");
  ASSERT_EQ(AbortFlag, 0);
  struct Row {
    const char *name;
    int32_t kind;
    uint8_t callback, mainType, typeCode;
  } rows[] = {
      {"S", 151, 0, 20, 5}, {"G", 150, 0, 20, 4}, {"H", 150, 0, 30, 30},
      {"C", 151, 1, 20, 5}, {"D", 150, 1, 20, 8},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    FunctionRecord *f = Function(row.name);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->kind, row.kind);
    EXPECT_EQ(f->callbackFlag, row.callback);
    EXPECT_EQ(f->returnMainType, row.mainType);
    EXPECT_EQ(f->returnSubtype, row.typeCode);
  }
}

// The name is registered before the pass runs, so the clash is with something already known to the
// engine and not with another header. It has its own code, 41, apart from 39 for two functions of
// one name and 40 for a keyword.
TEST_F(PreParseTest, AFunctionNamedLikeAVariableIsRefused) {
  DynString name = DynStrFromView("Counter");
  Quorvelin_AddEquate(name, nullptr, 3, 20);
  DynStrFree(name);
  PreParseText("Function Counter()\r\nEnd Function\r\n");
  EXPECT_EQ(LastErrorCode, 41);
}

TEST_F(PreParseTest, AFunctionNamedLikeATypeIsRefused) {
  UdtRecord record{};
  uint8_t kind = HashEntryRecord;
  // The dictionary entry is made by hand under an upper-case key; the text declares no type, so
  // the error can only come from this entry.
  HashSet(UdtDictionary, &kind, "SHAPE", &record, sizeof record, 0);
  PreParseText("Sub Shape()\r\nEnd Sub\r\n");
  EXPECT_EQ(LastErrorCode, 42);
}

// Type names are collected as the pass moves through the text, so a header sees just the types
// written above it. The same two blocks in the other order would be accepted.
TEST_F(PreParseTest, ATypeAfterTheHeaderIsNoParameterType) {
  PreParseText("Function F(e As MyType)\r\nEnd Function\r\nType MyType\r\n  a As Long\r\nEnd Type\r\n");
  EXPECT_EQ(LastErrorCode, 220);
}

TEST_F(PreParseTest, ATypeInsideABodyIsAParameterTypeAfterwards) {
  PreParseText(
      "Sub MakesTypes()\r\n  Type Inner\r\n    a As Long\r\n  End Type\r\nEnd Sub\r\n"
      "Sub TakesInner(x As Inner)\r\nEnd Sub\r\n");
  ASSERT_EQ(AbortFlag, 0);
  ASSERT_NE(Function("TAKESINNER"), nullptr);
  // 60 is the main type given to parameters of a user type, here one whose Type block stands
  // inside the body of an earlier Sub.
  EXPECT_EQ(Function("TAKESINNER")->parameters[0].mainType, 60);
}

TEST_F(PreParseTest, ThirtyTwoParametersFitAndTheThirtyThirdIsRefused) {
  // header(2) gives "Function F(p1, p2)" and its End Function; the separator is left out before
  // the first name.
  auto header = [](int count) {
    std::string text = "Function F(";
    for (int i = 1; i <= count; ++i) text += (i > 1 ? ", p" : "p") + std::to_string(i);
    return text + ")\r\nEnd Function\r\n";
  };
  PreParseText(header(32));
  ASSERT_EQ(AbortFlag, 0);
  ASSERT_NE(Function("F"), nullptr);
  EXPECT_EQ(Function("F")->parameterCount, 32);
  // The engine is restarted because the first text has already put F into the dictionary. Without
  // this the null check at the end would find that older record.
  Quorvelin_Release(0);
  DynString init = DynStrFromView("test");
  ASSERT_EQ(Quorvelin_Init(0, 0x1000, init), 0);
  DynStrFree(init);
  PreParseText(header(33));
  EXPECT_EQ(LastErrorCode, 90);
  // The refused header leaves no half-built record behind.
  EXPECT_EQ(Function("F"), nullptr);
}

// Each row: a text whose pass raises the code.
struct ErrorRow {
  // Becomes part of the generated test's name, so it must be unique in the table and consist of
  // letters and digits.
  const char *name;
  const char *text;
  int32_t code;
};

class PreParseErrors : public PreParseTest, public ::testing::WithParamInterface<ErrorRow> {};

TEST_P(PreParseErrors, RaisesItsCode) {
  PreParseText(GetParam().text);
  EXPECT_EQ(AbortFlag, 1);
  EXPECT_EQ(LastErrorCode, GetParam().code);
  // However the pass ends, it leaves nothing marked as running.
  EXPECT_EQ(PreParseActive, 0);
  EXPECT_EQ(KeywordsOnlyLookup, 0);
  EXPECT_EQ(PreParseTypeNames, nullptr);
}

// A closer that meets the wrong block raises the code of the block on top of the stack: For, If,
// Next gives 32, the code for If. Do has two codes, 66 when a closer meets it and 245 when the
// counts do not match at the end. Counts are kept per function: an open If in First and a surplus
// End If in Second would cancel to 0 over the whole text, but still raise 32. "Function = 1" sets
// a return value and starts no header.
const ErrorRow ErrorRows[] = {
    {"MissingOpenParenthesis", "Sub Main\r\nEnd Sub\r\n", 19},
    {"MissingCloseParenthesis", "Sub Main(a\r\nEnd Sub\r\n", 20},
    {"ArrayWithoutCloseParenthesis", "Sub Main(a(\r\nEnd Sub\r\n", 20},
    {"StringDefault", "Function F(Optional s As String = \"a\")\r\nEnd Function\r\n", 20},
    {"NestedHeader", "Function Outer()\r\n  Function = 1\r\nFunction Inner()\r\nEnd Function\r\n", 38},
    {"BodyWithoutEnd", "Sub Open()\r\n  x = 1\r\n", 38},
    {"DuplicateName", "Function Twice()\r\nEnd Function\r\nSub Twice()\r\nEnd Sub\r\n", 39},
    {"KeywordName", "Function Val()\r\nEnd Function\r\n", 40},
    {"EndFunctionOutside", "x = 1\r\nEnd Function\r\n", 58},
    {"EndSubOutside", "End Sub\r\n", 58},
    {"CallBackWithoutFunction", "CallBack Print\r\n", 90},
    {"UnknownParameterType", "Function F(a As Later)\r\nEnd Function\r\n", 220},
    {"MissingAs", "Function F() Long\r\nEnd Function\r\n", 246},
    {"ReturnTypeNoType", "Type Pair\r\n  a As Long\r\nEnd Type\r\nFunction F() As Pair\r\nEnd Function\r\n", 253},
    {"SelectWithoutCase", "Select Case x\r\n  y = 1\r\nCase 1\r\nEnd Select\r\n", 272},
    {"SelectWithoutCaseInBody", "Sub S()\r\n  Select Case x\r\n  y = 1\r\nEnd Sub\r\n", 272},
    {"NextMeetsIf", "For i = 1 To 3\r\nIf i Then\r\nNext\r\nEnd If\r\n", 32},
    {"WendMeetsFor", "While x\r\nFor i = 1 To 2\r\nWend\r\n", 12},
    {"EndIfMeetsWhile", "If x Then\r\nWhile x\r\nEnd If\r\n", 35},
    {"LoopMeetsSelect", "Do\r\nSelect Case x\r\nCase 1\r\nLoop\r\n", 249},
    {"NextMeetsDo", "For i = 1 To 2\r\nDo\r\nNext\r\n", 66},
    {"EndIfMeetsWith", "With v\r\nEnd If\r\n", 64},
    {"ForWithoutNext", "For i = 1 To 3\r\n  x = i\r\n", 12},
    {"NextWithoutFor", "x = 1\r\nNext\r\n", 12},
    {"IfWithoutEndIf", "If x Then\r\n  y = 1\r\n", 32},
    {"WhileWithoutWend", "While x\r\n", 35},
    {"SelectWithoutEnd", "Select Case x\r\n  Case 1\r\n", 249},
    {"DoWithoutLoop", "Do\r\n  x = 1\r\n", 245},
    {"LoopWithoutDo", "Loop\r\n", 245},
    {"UnclosedInFirstFunction",
     "Function First()\r\n  If 1 Then\r\nEnd Function\r\nFunction Second()\r\n  End If\r\nEnd Function\r\n", 32},
    {"ExtraCloserInSecondFunction",
     "Function First()\r\n  For i = 1 To 2\r\nEnd Function\r\nFunction Second()\r\n  Next\r\nEnd Function\r\n", 12},
    {"FunctionWhileLeftOpen", "Sub S()\r\n  While 1\r\nEnd Sub\r\n", 35},
    {"FunctionDoLeftOpen", "Sub S()\r\n  Do\r\nEnd Sub\r\n", 245},
    {"ElseIfInTwoWordsWithOneEndIf", "If x Then\r\nElse If y Then\r\nEnd If\r\n", 32},
};
INSTANTIATE_TEST_SUITE_P(Rows, PreParseErrors, ::testing::ValuesIn(ErrorRows),
                         [](const auto &info) { return std::string(info.param.name); });

// Several lines look like openers or closers but are not: a one-line If needs no End If, Exit
// While closes nothing, and "Function = 5" is an assignment. An empty line between Select Case and
// its first Case is allowed, and EndIf in one word closes like End If.
TEST_F(PreParseTest, BlocksThatPairUpPass) {
  PreParseText(
      "For i = 1 To 3 : x = i : Next i\r\n"
      "If x Then y = 1\r\n"
      "If x Then\r\n  y = 2\r\nElseIf y Then\r\nElse\r\nEnd If\r\n"
      "#IF 1\r\n#ENDIF\r\n"
      "Do While x < 3\r\n  x = x + 1\r\nLoop Until x\r\n"
      "While x\r\n  Exit While\r\nWend\r\n"
      "Select Case x\r\n\r\n  Case 1\r\nEnd Select\r\n"
      "With v\r\nEnd With\r\n"
      "With w\r\n"  // a With left open raises nothing in the pass
      "Sub S()\r\n  If x Then\r\n  EndIf\r\n  For j = 1 To 2\r\n  Next\r\n  Function = 5\r\nEnd Sub\r\n");
  EXPECT_EQ(AbortFlag, 0);
}

// In "main program", If raises the level to 1 and Else If to 2, so two End If lines bring it back
// to 0. In the one-line row a statement follows Then, so the inner If opens no block and a single
// End If is enough.
TEST_F(PreParseTest, AnIfBlockAfterElseNeedsItsOwnEndIf) {
  struct Row {
    const char *name, *text;
  } rows[] = {
      {"main program", "If x Then\r\nElse If y Then\r\n  z = 1\r\nEnd If\r\nEnd If\r\n"},
      {"hash else", "#IF x\r\n#Else If y Then\r\nEnd If\r\n#EndIf\r\n"},
      {"one-line if after else", "If x Then\r\nElse If y Then z = 1\r\nEnd If\r\n"},
      {"function body", "Sub S()\r\n  If x Then\r\n  Else If y Then\r\n  End If\r\n  End If\r\nEnd Sub\r\n"},
  };
  for (const Row &row : rows) {
    // The rows share one engine, so an error of one row would otherwise be taken for an error of
    // the next.
    AbortFlag = 0;
    LastErrorCode = 0;
    PreParseText(row.text);
    EXPECT_EQ(LastErrorCode, 0) << row.name;
  }
}

TEST_F(PreParseTest, NextIsMarkedWhenAVariableFollows) {
  PreParseText("For i = 1 To 3\r\nNext i\r\nFor j = 1 To 2\r\nNext\r\n");
  ASSERT_EQ(AbortFlag, 0);
  std::string_view text(SourceText);
  // The mark is kept at the offset right behind the word NEXT, not at the word itself, hence the +
  // 4. The first NEXT stands at offset 16, giving 20; the second stands at 40, giving 44. The
  // searches use upper case because the pass has rewritten the text.
  size_t first = text.find("NEXT I") + 4, second = text.find("NEXT\r\n") + 4;
  EXPECT_EQ(TokenMemoOf(TokenArray[first]).NextHasVariable, 1);
  EXPECT_EQ(TokenMemoOf(TokenArray[second]).NextHasVariable, 0);
}

// The pass works with the same cursor and lookup switches as the run that follows. It has to put
// them back, so that the next read begins with the text's first token and unknown names are
// refused again.
TEST_F(PreParseTest, TheCursorIsBackAtTheStartAfterThePass) {
  PreParseText("x = 1\r\nSub S()\r\nEnd Sub\r\ny = 2\r\n");
  ASSERT_EQ(AbortFlag, 0);
  EXPECT_EQ(PreParseActive, 0);
  EXPECT_EQ(KeywordsOnlyLookup, 0);
  EXPECT_EQ(AllowUnknownIdentifiers, 0);
  EXPECT_EQ(SourcePosition, 0);
  EXPECT_EQ(TokenCode, 0);
  EXPECT_EQ(StackLevel, 1);
  EXPECT_EQ(PreParseTypeNames, nullptr);
  // Every statement start of the text is in the cache.
  EXPECT_NE(TokenArray[0].Kind, 0);
}

// With Once, "A.TXT" repeats "a.txt" in another case and is dropped, so "c.txt" becomes element 3.
// The second File line appends at 4 and does not start over. Option names also match in any case,
// and the comma before On or Off may be left out.
TEST_F(PreParseTest, BundleFilesOnceAndOptions) {
  PreParseText(
      "#BUNDLE File Once \"a.txt\", \"b.txt\", \"A.TXT\", \"c.txt\"\r\n"
      "#BUNDLE File \"d.txt\"\r\n"
      "#BUNDLE Name \"Packed\"\r\n"
      "#BUNDLE Option \"compressallfiles\", On\r\n"
      "#BUNDLE Option \"DeleteAfterRun\" Off\r\n"
      "#BUNDLE Option \"NoSuchOption\", On\r\n"
      "#BUNDLE Option \"AskBeforeExtract\", Maybe\r\n");
  ASSERT_EQ(AbortFlag, 0);
  const char *files[] = {"a.txt", "b.txt", "c.txt", "d.txt", ""};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(ListText(BundleFileList, i + 1), files[i]) << "element " << i + 1;
  EXPECT_EQ(ListText(BundleInfoList, 1), "Packed");
  // The stored text has a leading blank, so a reader comparing with "1" would not match.
  EXPECT_EQ(ListText(BundleInfoList, 11), " 1");
  EXPECT_EQ(ListText(BundleInfoList, 13), " 0");
  // A value word that is neither On nor Off stores nothing.
  EXPECT_EQ(ListText(BundleInfoList, 12), "");
  // An unknown option name raises no error and must not spill into the neighbouring elements.
  for (int i : {10, 14, 15}) EXPECT_EQ(ListText(BundleInfoList, i), "") << "element " << i;
}

TEST_F(PreParseTest, TwoHundredFiftySixBundleFilesFitAndOneMoreIsRefused) {
  // The first line fills the list exactly with f1 to f256; the second line then asks for element
  // 257. The error leaves the last accepted entry as it was.
  std::string text = "#BUNDLE File ";
  for (int i = 1; i <= 256; ++i) text += (i > 1 ? ", \"f" : "\"f") + std::to_string(i) + "\"";
  text += "\r\n#BUNDLE File \"last\"\r\n";
  PreParseText(text);
  EXPECT_EQ(LastErrorCode, 90);
  EXPECT_EQ(ListText(BundleFileList, 256), "f256");
}

TEST_F(PreParseTest, AliasIsRegisteredByThePass) {
  PreParseText("Alias Val As Valeur\r\n");
  ASSERT_EQ(AbortFlag, 0);
  // No statement has been run here, so the new word must already be in the keyword table when the
  // pass ends.
  EXPECT_NE(KeywordLookup("VALEUR"), TokenClassUnknown);
}

// The code depends on the block found on top and not on the closer that was expected: top 2 with
// expected 1 gives 12, the code for an open For. A failed pop leaves the entry in place, and the
// matching pop then removes it.
TEST_F(PreParseTest, StateLevelPopRaisesTheErrorOfTheBlockOnTop) {
  struct Row {
    int32_t top, expected, code;
  } rows[] = {{1, 2, 32}, {2, 1, 12}, {3, 1, 35}, {4, 1, 249}, {5, 1, 66}, {6, 1, 64}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.top);
    AbortFlag = 0;
    LastErrorCode = 0;
    // The stack starts with one bottom entry, so a size of 2 means one open block and a size of 1
    // means none.
    BlockStateStack stack{BlockStateBottom};
    StateLevelPush(stack, row.top);
    StateLevelPop(stack, row.expected);
    EXPECT_EQ(LastErrorCode, row.code);
    EXPECT_EQ(stack.size(), 2u);
    AbortFlag = 0;
    StateLevelPop(stack, row.top);
    EXPECT_EQ(stack.size(), 1u);
  }
  // The bottom entry raises nothing and stays.
  LastErrorCode = 0;
  BlockStateStack stack{BlockStateBottom};
  StateLevelPop(stack, BlockStateFor);
  EXPECT_EQ(LastErrorCode, 0);
  EXPECT_EQ(stack.size(), 1u);
}

// A level below 0, from more closers than openers, counts as unbalanced just like one above 0.
// Both levels are wrong here, so the code shows which is tested first.
TEST_F(PreParseTest, AnUnbalancedRecordNamesItsLevel) {
  BlockCounterRecord record{};
  strcpy(record.name, "F");
  EXPECT_TRUE(BlockLevelsBalanced(record));
  record.doLevel = -2;
  record.selectLevel = 1;
  EXPECT_FALSE(BlockLevelsBalanced(record));
  // SELECT is tested before DO.
  EXPECT_EQ(LastErrorCode, 249);
}

}  // namespace
