// Shared set-up for the evaluator tests: a source text in the token cache as
// the loader leaves it, the operator and type keywords, a few test keywords
// with real handlers, and variables of every kind the evaluator reads.
#pragma once

#include "data/data.h"
#include "engine/engine.h"
#include "eval/eval.h"
#include "procs/procs.h"
#include "../engine/token_state.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>
#include <string_view>
#include <vector>

// Keyword ids of the test keywords (ids of the language's own words are real).
enum : int32_t {
  IdPrint = 300, IdSin = 301, IdTwiceLong = 302, IdDup = 303, IdZeroText = 304, IdTick = 305,
  IdHalfSingle = 306, IdMod = 525, IdAnd = 471, IdOr = 472, IdNot = 473, IdXor = 474, IdAs = 409
};

// Handlers: each reads its own argument as a module's handler does.
inline int32_t TickCalls = 0;
inline ExtendedValue SinHandler() {
  ExtendedValue x = 0;
  InlineAtomArgument(x, InlineHandlerForm);
  return sinl(x);
}
inline int32_t TwiceLongHandler() {  // a Long result through the integer register
  int32_t x = 0;
  Quorvelin_ParseLong(&x);
  return 2 * x;
}
inline DynString DupHandler() {  // Dup$(text): the text twice
  int32_t open = Quorvelin_CheckOpenParens_Optional();
  DynString text = nullptr;
  Quorvelin_ParseString(&text);
  if (open) Quorvelin_CheckCloseParens_Mandatory();
  std::string twice(DynStrView(text));
  twice += twice;
  DynStrFree(text);
  return DynStrFromView(twice);
}
inline const char *ZeroTextHandler() { return "zt"; }
inline ExtendedValue TickHandler() { return ++TickCalls; }
inline float HalfSingleHandler() { return 0.5f; }

class EvalTest : public ::testing::Test {
 protected:
  StackFrame frames[3] = {};

  void SetUp() override {
    AbortFlag = 0;
    LastErrorCode = 0;
    EmptyAtomIsError = 0;
    WithLevel = 0;
    TickCalls = 0;
    ASSERT_TRUE(KeywordDictionaryCreate());
    struct Word {
      const char *name;
      int32_t id, returnType;
      KeywordHandler handler;
      int32_t callingType;
    };
    const Word words[] = {
        {"And", IdAnd, 0, nullptr, 1},      {"Or", IdOr, 0, nullptr, 1},
        {"Not", IdNot, 0, nullptr, 1},      {"XOR", IdXor, 0, nullptr, 1},
        {"As", IdAs, 0, nullptr, 1},        {"Byte", 1, 0, nullptr, 1},
        {"Integer", 2, 0, nullptr, 1},      {"Word", 3, 0, nullptr, 1},
        {"DWord", 4, 0, nullptr, 1},        {"Long", 5, 0, nullptr, 1},
        {"Quad", 6, 0, nullptr, 1},         {"Single", 7, 0, nullptr, 1},
        {"Double", 8, 0, nullptr, 1},       {"Currency", 9, 0, nullptr, 1},
        {"Extended", 10, 0, nullptr, 1},    {"Number", 20, 0, nullptr, 1},
        {"Mod", IdMod, 20, nullptr, 1},     {"Print", IdPrint, 0, nullptr, 1},
        {"Sin", IdSin, 20, AsKeywordHandler(SinHandler), 1},
        {"TwiceLong", IdTwiceLong, 5, AsKeywordHandler(TwiceLongHandler), 1},
        {"Dup$", IdDup, 30, AsKeywordHandler(DupHandler), 1},
        {"ZeroText$", IdZeroText, 30, AsKeywordHandler(ZeroTextHandler), 3},
        {"Tick", IdTick, 20, AsKeywordHandler(TickHandler), 1},
        {"HalfSingle", IdHalfSingle, 7, AsKeywordHandler(HalfSingleHandler), 1},
    };
    for (const Word &w : words) KeywordRegister(w.name, w.id, w.returnType, w.handler, 0, w.callingType, "", "");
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
  // Back to the start of the text for another evaluation; the cache stays.
  void Restart() {
    TestCursorRestart();
  }
  // The code of the token the cursor stands on, read and given back.
  int32_t NextCode() {
    int32_t position = SourcePosition;
    TokenGetNext();
    int32_t code = TokenCode;
    SourcePosition = position;
    return code;
  }
  // Offset of the first occurrence of piece in the text (the cursor a test expects).
  int32_t At(std::string_view piece) {
    return static_cast<int32_t>(std::string_view(SourceText, DynStrLen(SourceText)).find(piece));
  }
  TokenRecord &Slot(int32_t position) { return TokenArray[position]; }

  ExtendedValue Number(std::string_view text, ExtendedValue initial = 0) {
    Load(text);
    ExtendedValue value = initial;
    Quorvelin_ParseNumber(&value);
    return value;
  }
  struct TextResult {
    std::string text;
    ExtendedValue number;
  };
  TextResult Text(std::string_view text) {
    Load(text);
    DynString slot = nullptr;
    ExtendedValue number = Quorvelin_ParseString(&slot);
    TextResult result{std::string(DynStrView(slot)), number};
    DynStrFree(slot);
    return result;
  }

  DataObject *Keep(DataObject *object) {
    objects.push_back(object);
    return object;
  }
  VariableRecord *AddVariable(std::string_view name, uint8_t mainType, uint8_t typeCode, DataObject *object,
                              bool isConst = false, bool isArray = false) {
    VariableRecord record{};
    record.mainType = mainType;
    record.typeCode = typeCode;
    record.dataObject = object;
    record.isConst = isConst;
    record.isArray = isArray;
    uint8_t kind = HashEntryRecord;
    return static_cast<VariableRecord *>(
        HashSet(frames[1].variableDictionary, &kind, name, &record, sizeof record, 0));
  }
  VariableRecord *AddNumber(std::string_view name, uint8_t typeCode, ExtendedValue value) {
    DataObject *object = Keep(DataObjectCreateSimple(typeCode, 0, 0, 0));
    ElementStoreNumber(object, value, 1);
    return AddVariable(name, MainTypeNumber, typeCode, object);
  }
  VariableRecord *AddString(std::string_view name, std::string_view text, bool isConst = false) {
    DataObject *object = Keep(DataObjectCreateSimple(TypeCodeString, 0, 0, 0));
    ElementStoreString(object, text, 1);
    return AddVariable(name, MainTypeString, TypeCodeString, object, isConst);
  }
  // A one-dimensional array of count elements, dimensioned unless count is 0.
  VariableRecord *AddArray(std::string_view name, uint8_t mainType, uint8_t typeCode, int32_t count) {
    DataObject *object = Keep(DataObjectCreateSimple(typeCode, count > 0 ? count : 1, 0, 0));
    VariableRecord *record = AddVariable(name, mainType, typeCode, object, false, true);
    record->dims = count > 0 ? 1 : 0;
    record->dimensioned = count > 0;
    record->sizes[0] = count;
    return record;
  }
  // A Variant scalar holding a 32-bit integer, or a text when text is given.
  VariableRecord *AddVariant(std::string_view name, int32_t number, const char *text = nullptr) {
    DataObject *object = Keep(DataObjectCreateSimple(TypeCodeVariant, 0, 0, 0));
    SetVariant(object, 1, number, text);
    return AddVariable(name, MainTypeVariant, TypeCodeVariant, object);
  }
  static void SetVariant(DataObject *object, int32_t index, int32_t number, const char *text = nullptr) {
    QvVariant value;
    VariantInit(&value);
    if (text) {
      value.vt = VT_BSTR;
      value.u.bstrVal = DynStrFromView(text);
    } else {
      value.vt = VT_I4;
      value.u.i4 = number;
    }
    ElementStoreVariant(object, value, index);
    VariantClear(&value);
  }
  void AddFunction(std::string_view name, uint8_t returnMainType, int32_t kind) {
    FunctionRecord record{};
    record.returnMainType = returnMainType;
    record.kind = kind;
    record.isScript = 1;
    uint8_t entryKind = HashEntryRecord;
    HashSet(FunctionDictionary, &entryKind, name, &record, sizeof record, 0);
  }

 private:
  std::vector<DataObject *> objects;
};
