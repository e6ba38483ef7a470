// A started engine with a program text of main lines and function bodies, and
// function records built from their headers the way the pre-parse pass
// builds them, so that calls run their bodies straight from the token cache.
#pragma once

#include "data/data.h"
#include "engine/engine.h"
#include "eval/eval.h"
#include "procs/procs.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <string_view>
#include <vector>

// Test keywords, each reading its own arguments as a module's handler does.
enum : int32_t { IdSetNum = 9001, IdSetStr = 9002, IdRecurse = 9003, IdLevelCount = 9004, IdVariantOf = 9005 };

inline FunctionRecord *RecurseTarget = nullptr;

// SetNum(variable, index, value): stores into the element the variable's
// storage stands for (the reference index wins over index, as for every access).
inline void SetNumHandler() {
  Quorvelin_CheckOpenParens_Optional();
  TokenGetNext();
  VariableRecord *variable = TokenVariable;
  ExtendedValue index = 0, value = 0;
  Quorvelin_CheckComma_Mandatory();
  Quorvelin_ParseNumber(&index);
  Quorvelin_CheckComma_Mandatory();
  Quorvelin_ParseNumber(&value);
  Quorvelin_CheckCloseParens_Mandatory();
  if (variable && !AbortFlag) ElementStoreNumber(variable->dataObject, value, static_cast<int32_t>(index));
}
// SetStr(variable, text)
inline void SetStrHandler() {
  Quorvelin_CheckOpenParens_Optional();
  TokenGetNext();
  VariableRecord *variable = TokenVariable;
  DynString text = nullptr;
  Quorvelin_CheckComma_Mandatory();
  (void)Quorvelin_ParseString(&text);
  Quorvelin_CheckCloseParens_Mandatory();
  if (variable && !AbortFlag) {
    DataObject *object = variable->dataObject;
    ElementSetString(object, DynStrView(text), object && object->refIndex ? object->refIndex : 1);
  }
  DynStrFree(text);
}
// Recurse(n): 0 for n <= 0, else 1 + RecurseTarget(n - 1), called by record
// with an argument array as a module calls.
inline ExtendedValue RecurseHandler() {
  ExtendedValue n = 0;
  InlineAtomArgument(n, InlineHandlerForm);
  if (n <= 0 || AbortFlag) return 0;
  double argument = static_cast<double>(n - 1);
  double result = 0;
  Quorvelin_FunctionCall_ByPtr(RecurseTarget, 1, &argument, &result, nullptr);
  return 1 + result;
}
// VariantOf(variable): VT * 1000 + the number it holds.
inline ExtendedValue VariantOfHandler() {
  Quorvelin_CheckOpenParens_Optional();
  TokenGetNext();
  VariableRecord *variable = TokenVariable;
  Quorvelin_CheckCloseParens_Mandatory();
  if (!variable || variable->mainType != MainTypeVariant || !variable->dataObject) return -1;
  QvVariant value;
  VariantInit(&value);
  ElementLoadVariant(variable->dataObject, value, 1);
  ExtendedValue result = value.vt * 1000 + (value.vt == 8 ? 0 : VariantNumberOf(value));
  VariantClear(&value);
  return result;
}
// LevelCount: variables of the current level.
inline ExtendedValue LevelCountHandler() { return StackLevelVariableCount(StackLevel); }

struct ParamSpec {
  const char *name;
  uint8_t mainType = MainTypeNumber;
  uint8_t subtype = TypeCodeLong;
  uint8_t passing = PassingByValue;
  uint8_t optional = 0;
  uint8_t array = 0;
  ExtendedValue defaultValue = 0;
};

class ProcsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DynString init = DynStrFromView("test");
    ASSERT_EQ(Quorvelin_Init(0, 0, init), 0);
    DynStrFree(init);
    KeywordRegister("SetNum", IdSetNum, 0, AsKeywordHandler(SetNumHandler), 0, 1, "", "");
    KeywordRegister("SetStr", IdSetStr, 0, AsKeywordHandler(SetStrHandler), 0, 1, "", "");
    KeywordRegister("Recurse", IdRecurse, 20, AsKeywordHandler(RecurseHandler), 0, 1, "", "");
    KeywordRegister("VariantOf", IdVariantOf, 20, AsKeywordHandler(VariantOfHandler), 0, 1, "", "");
    KeywordRegister("LevelCount", IdLevelCount, 20, AsKeywordHandler(LevelCountHandler), 0, 1, "", "");
    AllowUnknownIdentifiers = 0;
  }
  void TearDown() override {
    AbortFlag = 0;
    Quorvelin_Release(0);
    TokenCacheFree();
    DynStrFree(SourceText);
    SourceText = nullptr;
    DynStrAssign(&CurrentTokenText, "");
  }

  // A line of the main program (before any function text).
  void Main(std::string_view line) { mainLines.emplace_back(line); }
  // A function: its header line and body lines up to its END line.
  void Function(std::string_view name, uint8_t returnMainType, std::vector<ParamSpec> params,
                std::vector<std::string> body) {
    definitions.push_back({std::string(name), returnMainType, std::move(params), std::move(body)});
  }

  // Builds the text, the token cache and the records; the cursor at offset 0.
  void Build() {
    std::string text;
    for (const std::string &line : mainLines) text += line + "\r\n";
    struct Pending {
      FunctionRecord record;
      std::vector<std::pair<int32_t, std::string>> names;
    };
    std::vector<Pending> pending;
    for (const Definition &d : definitions) {
      Pending p{};
      FunctionRecord &r = p.record;
      memcpy(r.name, d.name.data(), d.name.size() < 64 ? d.name.size() : 64);
      r.kind = FunctionKindFunction;
      r.isScript = 1;
      r.returnMainType = d.returnMainType;
      r.returnSubtype = d.returnMainType == MainTypeString ? TypeCodeString : TypeCodeLong;
      r.headerPosition = static_cast<int32_t>(text.size());
      text += "Function " + d.name + "(";
      for (size_t i = 0; i < d.params.size(); ++i) {
        const ParamSpec &s = d.params[i];
        if (i) text += ", ";
        ParameterDescriptor &q = r.parameters[i];
        q.nameIndex = static_cast<int32_t>(text.size());
        p.names.emplace_back(q.nameIndex, s.name);
        text += s.name;
        if (s.array) text += "()";
        q.nameLength = static_cast<uint8_t>(strlen(s.name));
        q.nameHash = HashText31(s.name);
        q.mainType = s.mainType;
        q.subtype = s.subtype;
        q.arrayFlag = s.array;
        q.numericFlag = s.mainType == MainTypeNumber;
        q.passing = s.array ? static_cast<uint8_t>(PassingByReference) : s.passing;
        q.optionalFlag = s.optional;
        q.defaultValue = s.defaultValue;
      }
      r.parameterCount = static_cast<uint8_t>(d.params.size());
      text += ")";
      r.bodyStart = static_cast<int32_t>(text.size());
      text += "\r\n";
      for (const std::string &line : d.body) text += line + "\r\n";
      r.bodyEnd = static_cast<int32_t>(text.size());
      text += "End Function\r\n";
      r.afterEnd = static_cast<int32_t>(text.size()) - 2;
      pending.push_back(std::move(p));
    }
    text.append(100, '\0');
    DynStrFree(SourceText);
    SourceText = DynStrFromView(text);
    ASSERT_TRUE(TokenCacheSize(static_cast<int32_t>(text.size())));
    for (Pending &p : pending) {
      for (auto &[position, name] : p.names) DynStrAssign(&TokenTextArray[position], name);
      FunctionRecord *stored = FunctionDictionaryAdd(p.record.name, p.record);
      ASSERT_NE(stored, nullptr);
      records.push_back(stored);
    }
    SourcePosition = TokenStartPosition = 0;
    ScanLineCounter = 1;
  }
  FunctionRecord *Record(std::string_view name) {
    return static_cast<FunctionRecord *>(HashFind(FunctionDictionary, name, 0));
  }

  // Runs the statement at the cursor as the main flow does (one statement).
  void RunMainStatement() {
    InlineGetToken();
    ASSERT_EQ(TokenClass, TokenClassFunction);
    ExtendedValue number = 0;
    DynString text = nullptr;
    FunctionExecute(&number, &text, nullptr, 0, 0, nullptr);
    DynStrFree(text);
    InlineGetToken();   // the line end
  }
  ExtendedValue EvalNumber() {
    ExtendedValue value = 0;
    Quorvelin_ParseNumber(&value);
    return value;
  }
  std::string EvalString() {
    DynString text = nullptr;
    (void)Quorvelin_ParseString(&text);
    std::string result(DynStrView(text));
    DynStrFree(text);
    return result;
  }
  // Moves the cursor to the start of main line n (from 0).
  void AtMainLine(size_t n) {
    int32_t position = 0;
    for (size_t i = 0; i < n; ++i) position += static_cast<int32_t>(mainLines[i].size()) + 2;
    SourcePosition = TokenStartPosition = position;
  }

  VariableRecord *Global(std::string_view name, uint8_t mainType, uint8_t typeCode, int32_t elements = 0) {
    VariableRecord record{};
    memcpy(record.name, name.data(), name.size());
    record.mainType = mainType;
    record.typeCode = typeCode;
    record.isArray = elements > 0;
    record.dimensioned = elements > 0;
    record.dims = elements > 0 ? 1 : 0;
    record.sizes[0] = elements;
    record.dataObject = DataObjectCreate(0, 0, typeCode, 0, elements, 0, 0, 0);
    uint8_t kind = HashEntryRecord;
    return static_cast<VariableRecord *>(
        HashSet(StackFrames[1].variableDictionary, &kind, name, &record, sizeof record, 0));
  }

 private:
  struct Definition {
    std::string name;
    uint8_t returnMainType;
    std::vector<ParamSpec> params;
    std::vector<std::string> body;
  };
  std::vector<std::string> mainLines;
  std::vector<Definition> definitions;
  std::vector<FunctionRecord *> records;
};
