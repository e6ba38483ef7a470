// Shared set-up for the argument parser and keyword handler tests: one line of
// argument text in a fresh token cache (no pre-parse, so every slot is scanned
// on first use), the operator words, the numeric keywords with their real
// handlers, and numeric and string variables.
#pragma once

#include "data/data.h"
#include "engine/engine.h"
#include "eval/eval.h"
#include "lib/numeric/numeric.h"
#include "lib/text/text.h"
#include "procs/procs.h"
#include "../engine/token_state.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <string_view>
#include <vector>

class ArgumentTest : public ::testing::Test {
 protected:
  StackFrame frames[3] = {};
  std::vector<DataObject *> objects;

  void SetUp() override {
    AbortFlag = 0;
    LastErrorCode = 0;
    EmptyAtomIsError = 0;
    ASSERT_TRUE(KeywordDictionaryCreate());
    struct Word {
      const char *name;
      int32_t id, returnType;
      KeywordHandler handler;
    };
    const Word words[] = {
        {"And", 471, 0, nullptr},
        {"Or", 472, 0, nullptr},
        {"Not", 473, 0, nullptr},
        {"XOR", 474, 0, nullptr},
        {"Sin", 529, 20, AsKeywordHandler(Sin)},
        {"Cos", 530, 20, AsKeywordHandler(Cos)},
        {"Sqr", 533, 20, AsKeywordHandler(Sqr)},
        {"Pow", 534, 20, AsKeywordHandler(Pow)},
        {"Mod", 525, 20, AsKeywordHandler(Mod)},
        {"On", 482, 20, AsKeywordHandler(On)},
        {"Off", 483, 20, AsKeywordHandler(Off)},
        {"Str$", 257, 30, AsKeywordHandler(StrDollar)},
    };
    for (const Word &w : words) KeywordRegister(w.name, w.id, w.returnType, w.handler, 0, 1, "", "");
    TestNameTablesCreate(frames, 2);
  }

  void TearDown() override {
    DynStrAssign(&AtomScratchString, "");
    TestNameTablesDestroy(frames, 2);
    for (DataObject *object : objects) DataObjectFree(object);
    AbortFlag = 0;
    EmptyAtomIsError = 0;
  }

  // The text as one line ending in CR LF, then the NUL tail, in a fresh cache.
  void Load(std::string_view text) { TestLoadLine(text); }
  // Back to the start of the line for another pass; the cache and its memo stay.
  void Restart() {
    TestCursorRestart();
  }
  // Offset of the first occurrence of piece in the text, from a given offset.
  int32_t At(std::string_view piece, size_t from = 0) {
    return static_cast<int32_t>(std::string_view(SourceText, DynStrLen(SourceText)).find(piece, from));
  }
  int32_t LineEnd() { return At("\r\n"); }
  // The code of the token at the cursor, read and given back.
  int32_t NextCode() {
    int32_t position = SourcePosition;
    TokenGetNext();
    int32_t code = TokenCode;
    SourcePosition = position;
    return code;
  }

  VariableRecord *AddNumber(std::string_view name, ExtendedValue value) {
    DataObject *object = DataObjectCreateSimple(TypeCodeExtended, 0, 0, 0);
    objects.push_back(object);
    ElementStoreNumber(object, value, 1);
    VariableRecord record{};
    record.mainType = MainTypeNumber;
    record.typeCode = TypeCodeExtended;
    record.dataObject = object;
    uint8_t kind = HashEntryRecord;
    return static_cast<VariableRecord *>(HashSet(frames[1].variableDictionary, &kind, name, &record, sizeof record, 0));
  }
  void SetNumber(VariableRecord *variable, ExtendedValue value) { ElementStoreNumber(variable->dataObject, value, 1); }
  VariableRecord *AddString(std::string_view name, std::string_view text) {
    DataObject *object = DataObjectCreateSimple(TypeCodeString, 0, 0, 0);
    objects.push_back(object);
    ElementStoreString(object, text, 1);
    VariableRecord record{};
    record.mainType = MainTypeString;
    record.typeCode = TypeCodeString;
    record.dataObject = object;
    uint8_t kind = HashEntryRecord;
    return static_cast<VariableRecord *>(HashSet(frames[1].variableDictionary, &kind, name, &record, sizeof record, 0));
  }
};

// Storage that a parser must leave alone shows this value afterwards.
inline constexpr long double Untouched = -777;
