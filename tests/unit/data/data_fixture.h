// Shared set-up for the data-model tests: the token fixture with the
// declaration keywords registered, function levels to run in, and a small
// statement loop that dispatches as the executor does.
#pragma once

#include "../engine/token_fixture.h"

#include <string.h>

#include <string>
#include <string_view>

class DataTest : public TokenTest {
 protected:
  FunctionRecord functions[5] = {};

  void SetUp() override {
    TokenTest::SetUp();
    struct Row {
      const char *name;
      int32_t id;
    };
    static const Row declarations[] = {
        {"Dim", KeywordIdDim}, {"Global", KeywordIdGlobal}, {"Local", KeywordIdLocal}, {"Static", KeywordIdStatic},
        {"Const", KeywordIdConst}, {"As", KeywordIdAs}, {"Byte", 1}, {"Integer", 2}, {"Word", 3}, {"DWord", 4},
        {"Long", 5}, {"Quad", 6}, {"Single", 7}, {"Double", 8}, {"Currency", 9}, {"Extended", 10},
        {"Number", 20}, {"Asciiz", 25}, {"String", 30}, {"Guid", 40}, {"Variant", 50}};
    for (const Row &row : declarations) KeywordRegister(row.name, row.id, 0, Dim, 0, 1, "", "");
    static const Row words[] = {{"At", KeywordIdAt}, {"Ptr", KeywordIdPtr}, {"Resource", KeywordIdResource},
                                {"Value", KeywordIdValue}, {"While", KeywordIdWhile}, {"Until", KeywordIdUntil},
                                {"Then", KeywordIdThen}, {"Any", 30}};
    for (const Row &row : words) KeywordRegister(row.name, row.id, 0, nullptr, 0, 1, "", "");
    KeywordRegister("Mid$", KeywordIdMid, 30, nullptr, 0, 1, "", "");
    for (int level = 2; level <= 4; ++level) {
      frames[level].functionRecord = &functions[level];
      snprintf(functions[level].name, sizeof functions[level].name, "F%d", level);
    }
    BoundCheckMode = 482;
    DeclarationStateReset();
  }

  void TearDown() override {
    for (int level = 1; level <= 4; ++level) ReleaseLevel(level);
    for (FunctionRecord &function : functions) {
      ReleaseDictionary(function.staticsDictionary);
      function.staticsDictionary = nullptr;
    }
    TokenTest::TearDown();
  }

  // A clean engine state between the rows of a table.
  void Fresh() {
    TearDown();
    SetUp();
  }

  static void ReleaseDictionary(HashTable *table) {
    if (!table) return;
    int32_t count = HashCount(table);
    std::vector<void *> values(static_cast<size_t>(count) + 1);
    int32_t listed = HashListValues(table, values.data());
    for (int32_t i = 0; i < listed; ++i) VariableStorageRelease(*static_cast<VariableRecord *>(values[i]));
    HashDestroy(table);
  }

  void ReleaseLevel(int level) { StackLevelRelease(level); }

  // Enters a call: the next level with a fresh dictionary and a new serial.
  void Enter(int level) {
    if (!frames[level].variableDictionary) frames[level].variableDictionary = HashCreate(11, 0);
    StackLevel = level;
    ++ScopeSerial;
  }

  // Leaves the call at the current level, releasing its variables.
  void Leave() {
    ReleaseLevel(StackLevel);
    frames[StackLevel].variableDictionary = HashCreate(11, 0);
    --StackLevel;
    ++ScopeSerial;
  }

  // Runs statements from the cursor to the end of the text (or the first error).
  void Execute() {
    while (!AbortFlag && ExecuteStatement()) {
    }
  }

  // Runs the next statement; false at the end of the text.
  bool ExecuteStatement() {
    do {
      AllowUnknownIdentifiers = 1;
      TokenGetNext();
      AllowUnknownIdentifiers = 0;
      if (AbortFlag || TokenCode == TokenCodeEndOfFile) return false;
    } while (TokenCode == TokenCodeEndOfLine || TokenCode == OpColon);
    {
      if (TokenClass == TokenClassKeyword) {
        if (TokenCode == KeywordIdMid) AssignMidStatement();
        else if (TokenKeyword && TokenKeyword->Handler) TokenKeyword->Handler();
        else RaiseRunTimeError(921, "");
      } else if (TokenClass == TokenClassNumericVariable) {
        AssignNumericVariable(TokenVariable);
      } else if (TokenClass == TokenClassStringVariable || TokenClass == TokenClassGuidVariable) {
        AssignStringVariable(TokenVariable);
      } else if (TokenClass == TokenClassUnknown) {
        std::string_view name = DynStrView(CurrentTokenText);
        if (!name.empty() && (name[0] == '%' || name[0] == '$')) EquateStatement();
        else RaiseRunTimeError(18, "");
      } else {
        RaiseRunTimeError(TokenClass == TokenClassDelimiter ? 252 : 18, "");
      }
    }
    return true;
  }

  void Run(std::string_view text) {
    Load(text);
    Execute();
  }

  // The record a name means now, as the token reader would find it.
  VariableRecord *Find(std::string_view name) {
    std::string upper(name);
    for (char &c : upper) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return VariableFind(upper);
  }

  ExtendedValue Number(std::string_view name, int32_t index = 1) {
    VariableRecord *record = Find(name);
    if (!record) return -999999;
    return ElementGetNumber(record->dataObject, index);
  }

  std::string Text(std::string_view name, int32_t index = 1) {
    VariableRecord *record = Find(name);
    if (!record) return "<none>";
    DynString text = ElementGetString(record->dataObject, index);
    std::string value(DynStrView(text));
    DynStrFree(text);
    return value;
  }
};
