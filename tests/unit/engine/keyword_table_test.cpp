/*
 * Checks the built-in keyword table after it has been loaded into the keyword dictionary. SetUp
 * creates the dictionary and then registers the table, in that order, since the records need
 * somewhere to go; TearDown destroys it, so a record pointer is good for one test only. The tests
 * look words up through Find and compare the records with the table itself, with ids written out
 * as numbers, or with the named constants.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class KeywordTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    AbortFlag = 0;
    ASSERT_TRUE(KeywordDictionaryCreate());
    KeywordTableRegister();
  }
  void TearDown() override {
    KeywordDictionaryDestroy();
    AbortFlag = 0;
    TokenKeyword = nullptr;
  }
  // Dictionary keys are upper case, so the by-value copy is folded in place first: 'a' is 97 and
  // becomes 65. Characters such as $, # and _ stay as they are, and a name that is not registered
  // gives null.
  const KeywordRecord *Find(std::string name) {
    for (char &c : name) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    return static_cast<KeywordRecord *>(HashFind(KeywordDictionary, name, 0));
  }
};

// Names that differ only in case share one key. The rows "Shift" and "SHIFT" meet on the same one,
// which is why 508 rows leave 507 records.
TEST_F(KeywordTableTest, RegistersEveryRowAndEndsWith507Names) {
  EXPECT_EQ(KeywordTableRowCount, 508);
  EXPECT_EQ(HashCount(KeywordDictionary), 507);
  EXPECT_EQ(AbortFlag, 0);
  for (int32_t i = 0; i < KeywordTableRowCount; ++i) {
    const KeywordTableRow &row = KeywordTable[i];
    const KeywordRecord *r = Find(row.Name);
    ASSERT_NE(r, nullptr) << row.Name;
    // The comparison is case-sensitive: only the earlier row, whose record was overwritten, is
    // passed over, and the row spelled "SHIFT" is still checked.
    if (std::string(row.Name) == "Shift") continue;   // replaced by a later row
    EXPECT_EQ(r->Id, row.Id) << row.Name;
    EXPECT_EQ(r->ReturnKind, row.ReturnKind) << row.Name;
    // The table's return values are ones for which kind and subtype are equal, unlike a return
    // type such as 5, which would give kind 20 and subtype 5.
    EXPECT_EQ(r->ReturnSubtype, row.ReturnKind) << row.Name;
    EXPECT_EQ(r->CallingType, 1) << row.Name;
    EXPECT_EQ(r->Flag, 0) << row.Name;
    EXPECT_EQ(DynStrView(r->DisplayName), row.Name) << row.Name;
    EXPECT_EQ(r->FirstSyntax, nullptr) << row.Name;
    EXPECT_EQ(r->SecondSyntax, nullptr) << row.Name;
    // Words added by modules are numbered from 10001, so built-in ids have to stay below that
    // range.
    EXPECT_LT(r->Id, 10000) << row.Name;
  }
}

TEST_F(KeywordTableTest, ShiftInAnyCaseIsTheNumericKeyword) {
  EXPECT_EQ(KeywordLookup("SHIFT"), 230);
  EXPECT_EQ(TokenKeyword->ReturnKind, 20);
  for (const char *spelling : {"shift", "Shift", "SHIFT", "sHiFt"}) {
    const KeywordRecord *r = Find(spelling);
    ASSERT_NE(r, nullptr) << spelling;
    EXPECT_EQ(r->Id, 230) << spelling;
    EXPECT_EQ(r->ReturnKind, 20) << spelling;
    EXPECT_STREQ(r->Name, "SHIFT") << spelling;
    EXPECT_EQ(DynStrView(r->DisplayName), "SHIFT") << spelling << ": spelled as the later row";
  }
}

TEST_F(KeywordTableTest, SharedIds) {
  // Each row needs at least two names, because the check after the inner loop compares the records
  // of names[0] and names[1]. Sharing an id does not mean sharing a record: "Push" and "Pop" are
  // both 425, yet each is filed separately.
  struct Row { int32_t id; std::vector<const char *> names; } rows[] = {
      {2, {"Integer", "Boolean", "Int16"}},   {3, {"Word", "UInt16"}},      {4, {"DWord", "UInt32"}},
      {5, {"Long", "Int32"}},                 {6, {"Quad", "Int64"}},       {7, {"Single", "Float32"}},
      {8, {"Double", "Float64"}},             {9, {"Cur", "Currency"}},     {10, {"Ext", "Extended", "Float80"}},
      {25, {"Asciiz", "Asciz"}},              {30, {"String", "Any"}},      {159, {"Function_Exists", "Function_GetPtr"}},
      {175, {"Optional", "Opt"}},             {392, {"Variant$", "Variant#"}},
      {419, {"HiResTimer_Get", "HiResTimer_Delta"}},                        {425, {"Push", "Pop"}},
      {435, {"Ascend", "Ascending"}},         {436, {"Descend", "Descending", "In$"}},
      {439, {"Transpose", "Tran"}},           {501, {"#DEF", "%DEF", "VARIABLE_Exists", "VARIABLE_Exist"}},
      {612, {"APP_SourcePath", "APP_ScriptPath"}},         {613, {"APP_SourceName", "APP_ScriptName"}},
      {614, {"APP_SourceFullName", "APP_ScriptFullName"}}, {620, {"APP_SourceVersion", "APP_ScriptVersion"}},
      {755, {"EndIf", "#EndIf"}},             {756, {"Else", "#Else"}},     {757, {"ElseIf", "#ElseIf"}},
      {775, {"MC_Eval$", "MC_Eval"}},         {794, {"Ref", "Reference"}},
  };
  for (const Row &row : rows) {
    for (const char *name : row.names) {
      const KeywordRecord *r = Find(name);
      ASSERT_NE(r, nullptr) << name;
      EXPECT_EQ(r->Id, row.id) << name;
    }
    EXPECT_NE(Find(row.names[0]), Find(row.names[1])) << "each name has a record of its own: " << row.names[0];
  }
  // Kinds differ within a shared id where the names do.
  EXPECT_EQ(Find("Variant$")->ReturnKind, 30);
  EXPECT_EQ(Find("Variant#")->ReturnKind, 20);
  // In$ and Descend both have id 436, so the id alone does not tell whether a word returns a
  // value: one has kind 20, the other 0. These lookups need no null check because the loop above
  // has already asserted the names.
  EXPECT_EQ(Find("In$")->ReturnKind, 20);
  EXPECT_EQ(Find("Descend")->ReturnKind, 0);
}

// The ids 1 to 10 double as the subtype codes used when a handler's result is read: Long is 5, and
// subtype 5 is read as a signed 32-bit integer. The words themselves return nothing, hence kind 0.
TEST_F(KeywordTableTest, TypeNamesCarryTheirTypeCodes) {
  struct Row { const char *name; int32_t id; } rows[] = {
      {"Byte", 1}, {"Integer", 2}, {"Word", 3}, {"DWord", 4}, {"Long", 5}, {"Quad", 6}, {"Single", 7},
      {"Double", 8}, {"Currency", 9}, {"Extended", 10}, {"Number", 20}, {"Asciiz", 25}, {"String", 30},
      {"Guid", 40}, {"Variant", 50},
  };
  for (const Row &row : rows) {
    const KeywordRecord *r = Find(row.name);
    ASSERT_NE(r, nullptr) << row.name;
    EXPECT_EQ(r->Id, row.id) << row.name;
    EXPECT_EQ(r->ReturnKind, 0) << row.name;
  }
}

TEST_F(KeywordTableTest, NumericKeywordsWithoutHandlerRaise922) {
  for (const char *name : {"Transpose", "Tran", "Shuffle", "Trimmed"}) {
    // Each call below raises the flag, so every pass starts from a lowered one.
    AbortFlag = 0;
    const KeywordRecord *r = Find(name);
    ASSERT_NE(r, nullptr) << name;
    EXPECT_EQ(r->ReturnKind, 20) << name;
    EXPECT_EQ(r->Handler, nullptr) << name;
    ExtendedValue result = 3;
    CallNumericKeyword(r, &result);
    EXPECT_EQ(LastErrorCode, 922) << name;
    EXPECT_EQ(result, 3) << name;
  }
}

TEST_F(KeywordTableTest, AliasHasItsHandler) {
  const KeywordRecord *r = Find("Alias");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Id, 172);
  // The loop over the whole table does not compare handlers, so this pins one of them.
  EXPECT_EQ(r->Handler, AsKeywordHandler(Alias));
}

// The ids the statements and scans match on, each the id of the word it is
// named after, so a row registered under the wrong constant shows here.
TEST_F(KeywordTableTest, NamedIdsAreTheIdsOfTheirWords) {
  // If a constant and its table row were renumbered together, this test would still pass; the
  // numbers written out in the tests above, such as 172 for Alias, catch that for the words they
  // cover.
  struct Row { int32_t id; const char *name; } rows[] = {
      {KeywordIdAny, "Any"}, {KeywordIdBundle, "#BUNDLE"}, {KeywordIdReturn, "Return"},
      {KeywordIdCallBack, "CallBack"}, {KeywordIdFunction, "Function"}, {KeywordIdSub, "Sub"},
      {KeywordIdByRef, "ByRef"}, {KeywordIdByVal, "ByVal"}, {KeywordIdByCopy, "ByCopy"},
      {KeywordIdExport, "Export"}, {KeywordIdParameters, "PARAMETERS"}, {KeywordIdBoundCheck, "BOUNDCHECK"},
      {KeywordIdCheckMissing, "CHECKMISSING"}, {KeywordIdCheckDuplicates, "CHECKDUPLICATES"},
      {KeywordIdPtr, "Ptr"}, {KeywordIdType, "Type"}, {KeywordIdUnion, "Union"}, {KeywordIdDeclare, "Declare"},
      {KeywordIdAlias, "Alias"}, {KeywordIdLib, "Lib"}, {KeywordIdImport, "Import"},
      {KeywordIdOptional, "Optional"}, {KeywordIdAddress, "Address"}, {KeywordIdCdecl, "CDECL"},
      {KeywordIdStdcall, "STDCALL"}, {KeywordIdEnd, "End"}, {KeywordIdStop, "Stop"}, {KeywordIdExit, "Exit"},
      {KeywordIdDo, "Do"}, {KeywordIdLoop, "Loop"}, {KeywordIdRepeat, "Repeat"}, {KeywordIdUntil, "Until"},
      {KeywordIdSelect, "Select"}, {KeywordIdCase, "Case"}, {KeywordIdOnce, "Once"}, {KeywordIdUses, "Uses"},
      {KeywordIdModule, "Module"}, {KeywordIdLeft, "LEFT"}, {KeywordIdRight, "RIGHT"},
      {KeywordIdSigned, "SIGNED"}, {KeywordIdMid, "Mid$"}, {KeywordIdReplace, "Replace$"},
      {KeywordIdMkByt, "MKBYT$"}, {KeywordIdMkCur, "MKCUR$"}, {KeywordIdMkCux, "MKCUX$"}, {KeywordIdMkD, "MKD$"},
      {KeywordIdMkDwd, "MKDWD$"}, {KeywordIdMkE, "MKE$"}, {KeywordIdMkI, "MKI$"}, {KeywordIdMkL, "MKL$"},
      {KeywordIdMkQ, "MKQ$"}, {KeywordIdMkS, "MKS$"}, {KeywordIdMkWrd, "MKWRD$"},
      {KeywordIdWith, "With"}, {KeywordIdAt, "At"}, {KeywordIdDim, "Dim"}, {KeywordIdPreserve, "Preserve"},
      {KeywordIdGlobal, "Global"}, {KeywordIdLocal, "Local"}, {KeywordIdStatic, "Static"}, {KeywordIdAs, "As"},
      {KeywordIdValue, "Value"}, {KeywordIdResource, "Resource"}, {KeywordIdConst, "Const"},
      {KeywordIdControlId, "ControlID"}, {KeywordIdArray, "Array"}, {KeywordIdFile, "File"},
      {KeywordIdName, "Name"}, {KeywordIdAnd, "And"}, {KeywordIdOr, "Or"}, {KeywordIdNot, "Not"},
      {KeywordIdXor, "XOR"}, {KeywordIdOn, "On"}, {KeywordIdOff, "Off"}, {KeywordIdUsing, "Using"},
      {KeywordIdIf, "If"}, {KeywordIdThen, "Then"}, {KeywordIdEndIf, "EndIf"}, {KeywordIdElse, "Else"},
      {KeywordIdElseIf, "ElseIf"}, {KeywordIdFor, "For"}, {KeywordIdStep, "Step"}, {KeywordIdNext, "Next"},
      {KeywordIdWhile, "While"}, {KeywordIdWend, "Wend"}, {KeywordIdTo, "To"}, {KeywordIdIterate, "Iterate"},
      {KeywordIdCallIfExists, "Call_IfExists"}, {KeywordIdRem, "Rem"}, {KeywordIdHashIf, "#IF"},
      {KeywordIdRawText, "RawText"}, {KeywordIdNew, "New"}, {KeywordIdSet, "Set"}, {KeywordIdOption, "Option"},
  };
  for (const Row &row : rows) {
    const KeywordRecord *r = Find(row.name);
    ASSERT_NE(r, nullptr) << row.name;
    EXPECT_EQ(r->Id, row.id) << row.name;
  }
}

}  // namespace
