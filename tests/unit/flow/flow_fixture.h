// Runs small programs through the block statements: the evaluator's set-up,
// the control-flow keywords, a keyword-only reading of the whole text first
// (keywords cached in their slots, as the engine's pass before a run leaves
// them) and a statement loop that dispatches keywords and assignments.
#pragma once

#include "tests/unit/eval/eval_fixture.h"

#include "flow/flow.h"

#include <ctype.h>

#include <sstream>

enum : int32_t { IdOut = 310, IdShrink = 311 };

inline std::string FlowOutput;
// Out expression: appends the expression's text and a blank to FlowOutput.
inline void OutHandler() {
  DynString text = nullptr;
  Quorvelin_ParseString(&text);
  FlowOutput += DynStrView(text);
  FlowOutput += ' ';
  DynStrFree(text);
}
// Shrink: makes the array a one element long (a smaller redimension).
inline VariableRecord *ShrinkTarget = nullptr;
inline void ShrinkHandler() {
  if (ShrinkTarget) DataObjectRedim(ShrinkTarget->dataObject, 1, 1, 0, 0, 0, 0);
}

class FlowTest : public EvalTest {
 protected:
  int32_t withRows[2 * WithStackLevels] = {};

  void SetUp() override {
    EvalTest::SetUp();
    struct Word {
      const char *name;
      int32_t id, returnType;
      KeywordHandler handler;
    };
    const Word words[] = {
        {"Rem", 770, 0, AsKeywordHandler(Rem)},        {"End", 186, 0, AsKeywordHandler(End)},
        {"Nop", 750, 0, AsKeywordHandler(Nop)},        {"If", 753, 0, AsKeywordHandler(If)},
        {"#IF", 771, 0, AsKeywordHandler(HashIf)},     {"Then", 754, 0, nullptr},
        {"Else", 756, 0, AsKeywordHandler(Else)},      {"#Else", 756, 0, AsKeywordHandler(Else)},
        {"ElseIf", 757, 0, AsKeywordHandler(Else)},    {"#ElseIf", 757, 0, AsKeywordHandler(Else)},
        {"EndIf", 755, 0, AsKeywordHandler(EndIf)},    {"#EndIf", 755, 0, AsKeywordHandler(EndIf)},
        {"For", 758, 0, AsKeywordHandler(For)},        {"Step", 759, 0, nullptr},
        {"Next", 760, 0, AsKeywordHandler(Next)},      {"While", 761, 0, AsKeywordHandler(While)},
        {"Wend", 762, 0, AsKeywordHandler(Wend)},      {"Do", 189, 0, AsKeywordHandler(Do)},
        {"Loop", 190, 0, AsKeywordHandler(Loop)},      {"GetDoLoopLevel", 191, 20, AsKeywordHandler(GetDoLoopLevel)},
        {"Repeat", 192, 0, AsKeywordHandler(Repeat)},  {"Until", 193, 0, AsKeywordHandler(Until)},
        {"To", 763, 0, nullptr},                       {"Iterate", 764, 0, AsKeywordHandler(Iterate)},
        {"Exit", 188, 0, AsKeywordHandler(Exit)},      {"Select", 195, 0, AsKeywordHandler(Select)},
        {"Case", 196, 0, AsKeywordHandler(Case)},      {"SelectExpression", 198, 30, AsKeywordHandler(SelectExpression)},
        {"With", 400, 0, nullptr},                     {"Array", 432, 0, nullptr},
        {"Function", 150, 0, nullptr},                 {"Sub", 151, 0, nullptr},
        {"String", 30, 0, nullptr},                    {"Out", IdOut, 0, AsKeywordHandler(OutHandler)},
        {"Shrink", IdShrink, 0, AsKeywordHandler(ShrinkHandler)},
    };
    for (const Word &w : words) KeywordRegister(w.name, w.id, w.returnType, w.handler, 0, 1, "", "");
    ForRecords = DataObjectNew(0, 0, TypeCodeUdt, ForRecordSize, ForRecordCount, 0, 0, 0);
    WhileStackBlock = DataObjectNew(0, 0, TypeCodeLong, 0, WhileStackSize, 0, 0, 0);
    WhileStack = static_cast<int32_t *>(DataObjectGetDataPtr(WhileStackBlock));
    WithStack = withRows;
    ForLevel = DoLevel = IfLevel = WhileLevel = SelectLevel = WithLevel = 0;
    DoEventsEnabled = 0;
    FlowOutput.clear();
    ShrinkTarget = nullptr;
  }

  void TearDown() override {
    DataObjectFree(ForRecords);
    DataObjectFree(WhileStackBlock);
    ForRecords = WhileStackBlock = nullptr;
    WhileStack = nullptr;
    WithStack = nullptr;
    SelectTablesRelease();
    ForLevel = DoLevel = IfLevel = WhileLevel = SelectLevel = WithLevel = 0;
    EvalTest::TearDown();
  }

  // The variables a program uses, as "name:typecode" words (Double without a code).
  void Declare(std::string_view names) {
    std::istringstream words{std::string(names)};
    std::string word;
    while (words >> word) {
      size_t colon = word.find(':');
      int typeCode = colon == std::string::npos ? TypeCodeDouble : std::stoi(word.substr(colon + 1));
      std::string name = word.substr(0, colon);
      for (char &c : name) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
      AddNumber(name, static_cast<uint8_t>(typeCode), 0);
    }
  }

  // Loads the lines (joined with CR LF), caches every keyword and runs the
  // statements; false when the run did not end within a bounded number of
  // statements.
  bool Run(std::string_view text) {
    Load(text);
    AllowUnknownIdentifiers = 0;
    CacheKeywordsFrom(0);
    Restart();
    return Execute();
  }

  bool Execute() {
    for (int32_t steps = 0; steps < 200000; ++steps) {
      if (AbortFlag) return true;
      AllowUnknownIdentifiers = 1;
      TokenGetNext();
      AllowUnknownIdentifiers = 0;
      switch (TokenClass) {
        case TokenClassKeyword:
          if (!TokenKeyword->Handler) {
            RaiseRunTimeError(921, "");
          } else if (TokenKeyword->ReturnKind == 0) {
            TokenKeyword->Handler();
          } else if (TokenKeyword->ReturnKind == 20) {
            ExtendedValue ignored = 0;
            CallNumericKeyword(TokenKeyword, &ignored);
          } else {
            DynStrFree(CallStringKeyword());
          }
          break;
        case TokenClassDelimiter:
          if (TokenCode == TokenCodeEndOfFile) return true;
          if (TokenCode != TokenCodeEndOfLine && TokenCode != OpColon) RaiseRunTimeError(252, "");
          break;
        case TokenClassNumericVariable:
          AssignNumericVariable(TokenVariable);
          break;
        case TokenClassStringVariable:
          AssignStringVariable(TokenVariable);
          break;
        default:
          RaiseRunTimeError(18, "");
          break;
      }
    }
    return false;
  }

  // Lines of a program: each piece of the list is one line.
  static std::string Lines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) {
      if (!text.empty()) text += "\r\n";
      text += line;
    }
    return text;
  }
};
