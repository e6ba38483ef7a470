// Equates: the script's %name = value and $name = text statement, and the
// exports through which the start-up and modules add global equates and
// variables and list the variables and functions of the stack.
#include "data/data.h"

#include "core/run_error.h"
#include "engine/tokens.h"
#include "eval/eval.h"
#include "procs/procs.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

enum : int32_t { KwAs = 409 };
enum : int32_t { ErrorEqualSignExpected = 4, ErrorTypeNotDefined = 36, ErrorEquateDefined = 135 };

void SetName(VariableRecord &record, std::string_view name) {
  size_t length = std::min<size_t>(name.size(), sizeof record.name - 1);
  memcpy(record.name, name.data(), length);
  record.name[length] = 0;
}

// Upper case of the engine's ANSI code page (Windows-1252).
constexpr char AnsiUpperOf(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if ((u >= 'a' && u <= 'z') || (u >= 0xe0 && u <= 0xfe && u != 0xf7)) return static_cast<char>(u - 0x20);
  switch (u) {
    case 0x9a: return static_cast<char>(0x8a);
    case 0x9c: return static_cast<char>(0x8c);
    case 0x9e: return static_cast<char>(0x8e);
    case 0xff: return static_cast<char>(0x9f);
    default: return c;
  }
}

// The same as a table, read once per character of every name filed.
struct AnsiUpperTable {
  char map[256];
  constexpr AnsiUpperTable() : map() {
    for (int i = 0; i < 256; ++i) map[i] = AnsiUpperOf(static_cast<char>(i));
  }
};
constexpr AnsiUpperTable AnsiUppers;

char AnsiUpper(char c) { return AnsiUppers.map[static_cast<unsigned char>(c)]; }

std::string AnsiUpperText(std::string_view text) {
  std::string upper(text);
  for (char &c : upper) c = AnsiUpper(c);
  return upper;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

void CreateGlobal(VariableRecord &record, std::string_view text, const ExtendedValue &number) {
  DynString initial = TextCopy(text);
  VariableAddCore(record, initial, number, 1, 0);
  DynStrFree(initial);
}

bool GlobalExists(const VariableRecord &record) {
  if (!StackFrames || StackFramesUpper < 1) return false;
  return HashFind(StackFrames[1].variableDictionary, VariableKey(record), 0) != nullptr;
}

// The optional "As type" of a numeric equate; false after error 36. A
// user-defined type or a class gives no constant either.
bool ReadEquateType(VariableRecord &record) {
  record.mainType = MainTypeNumber;
  record.typeCode = TypeCodeLong;
  if (!TokenAccept(KwAs, 1)) return !AbortFlag;
  TokenGetNext();
  if (AbortFlag) return false;
  uint8_t mainType = MainTypeOf(TokenCode);
  if (mainType == 0 || mainType == MainTypeUdt || mainType == MainTypeObject) {
    RaiseRunTimeError(ErrorTypeNotDefined, "");
    return false;
  }
  record.mainType = mainType;
  record.typeCode = TypeCodeNormalize(TokenCode);
  return true;
}

// The second constant of a pair takes the other sign; a name that exists
// already is refused as the first one is.
bool SwitchSign(VariableRecord &record, char sign) {
  record.name[0] = sign;
  if (!GlobalExists(record)) return true;
  RaiseRunTimeError(ErrorEquateDefined, "");
  return false;
}

void EquateStatementBody() {
  VariableRecord record{};
  SetName(record, DynStrView(CurrentTokenText));
  record.isConst = 1;
  const char sign = record.name[0];
  // The token's class alone does not prove the name new: whatever reached
  // here as unknown, a name the global dictionary holds is never replaced.
  if (TokenCode != TokenClassUnknown || GlobalExists(record)) {
    RaiseRunTimeError(ErrorEquateDefined, "");
    return;
  }
  TokenGetNext();
  if (AbortFlag) return;
  if (TokenCode != OpAssign) {
    RaiseRunTimeError(ErrorEqualSignExpected, "");
    return;
  }
  if (sign == '$') {
    DynString text = nullptr;
    ParseStringText(text);
    std::string value(DynStrView(text));
    DynStrFree(text);
    if (AbortFlag) return;
    record.mainType = record.typeCode = MainTypeString;
    CreateGlobal(record, value, 0);
    if (AbortFlag || !Quorvelin_CheckComma_Optional()) return;
    ExtendedValue number = 0;
    InlineAtomArgument(number);
    if (AbortFlag || !SwitchSign(record, '%') || !ReadEquateType(record)) return;
    CreateGlobal(record, "", number);
    return;
  }
  ExtendedValue number = 0;
  InlineAtomArgument(number);
  if (AbortFlag || !ReadEquateType(record)) return;
  CreateGlobal(record, "", number);
  if (AbortFlag || !Quorvelin_CheckComma_Optional()) return;
  DynString text = nullptr;
  ParseStringText(text);
  std::string value(DynStrView(text));
  DynStrFree(text);
  if (AbortFlag || !SwitchSign(record, '$')) return;
  record.mainType = record.typeCode = MainTypeString;
  CreateGlobal(record, value, 0);
}

// Names of the non-constant records of a dictionary.
void CollectNames(HashTable *table, std::vector<std::string> &names) {
  int32_t count = HashCount(table);
  if (count <= 0) return;
  std::vector<void *> values(static_cast<size_t>(count));
  int32_t listed = HashListValues(table, values.data());
  for (int32_t i = 0; i < listed && i < count; ++i) {
    const auto *record = static_cast<const VariableRecord *>(values[static_cast<size_t>(i)]);
    if (!record->isConst) names.emplace_back(TrimBlanks(VariableKey(*record)));
  }
}

std::string JoinNames(const std::vector<std::string> &names, std::string_view separator) {
  std::string text;
  for (const std::string &name : names) {
    if (!text.empty()) text += separator;
    text += name;
  }
  return text;
}

// A constant of level 1 filed under name; false when nothing was filed: no
// global dictionary (a module's unload entry runs after the globals are
// released, and storage made then would be filed nowhere), or no storage.
bool EquateFile(VariableRecord &record, std::string_view name, std::string_view text, ExtendedValue number,
                uint8_t mainType, uint8_t typeCode) {
  if (!StackFrames || StackFramesUpper < 1 || !StackFrames[1].variableDictionary) return false;
  SetName(record, name);
  record.mainType = mainType;
  record.typeCode = typeCode;
  record.isConst = 1;
  record.dims = 1;
  CreateGlobal(record, text, number);
  return record.dataObject != nullptr;
}

// The key Quorvelin_AddEquate files a name under (blanks trimmed, upper-cased:
// a record keeps the first 64 characters, so only those are made) and the
// types its sign or type code gives.
struct EquateKey {
  char text[sizeof VariableRecord::name - 1];
  size_t length = 0;
  uint8_t mainType = MainTypeNumber, typeCode = TypeCodeLong;
  std::string_view View() const { return {text, length}; }
};

// False for a type code the export refuses.
bool AddEquateKey(std::string_view name, int32_t type, EquateKey &key) {
  name = TrimBlanks(name);
  key.length = std::min(name.size(), sizeof key.text);
  for (size_t i = 0; i < key.length; ++i) key.text[i] = AnsiUpper(name[i]);
  const char sign = key.length ? key.text[0] : 0;
  if (sign == '$') key.mainType = key.typeCode = MainTypeString;
  else if (sign == '%') key.typeCode = TypeCodeLong;
  else if (type == 30) key.mainType = key.typeCode = MainTypeString;
  else if (type == 10) key.typeCode = TypeCodeExtended;
  else if (type != 20) return false;
  return true;
}

}  // namespace

void EquateStatement() {
  AllowUnknownIdentifiers = 1;
  EquateStatementBody();
  AllowUnknownIdentifiers = 0;
}

bool EquateCreate(std::string_view name, std::string_view text, ExtendedValue number, uint8_t mainType,
                  uint8_t typeCode) {
  VariableRecord record{};
  if (!EquateFile(record, name, text, number, mainType, typeCode)) return false;
  const auto *stored =
      static_cast<const VariableRecord *>(HashFind(StackFrames[1].variableDictionary, VariableKey(record), 0));
  return stored && stored->dataObject == record.dataObject;
}

void EquateRegisterBuiltIn(std::string_view name, std::string_view text, ExtendedValue number, int32_t type,
                           uint8_t typeCode) {
  VariableRecord record{};
  if (typeCode) {
    EquateFile(record, name, text, number, MainTypeNumber, typeCode);
    return;
  }
  EquateKey key;
  if (AddEquateKey(name, type, key)) EquateFile(record, key.View(), text, number, key.mainType, key.typeCode);
}

QV_API int32_t QV_STDCALL Quorvelin_AddEquate(DynString name, DynString value, ExtendedValue number,
                                              int32_t type) try {
  EquateKey key;
  if (!AddEquateKey(DynStrView(name), type, key)) return 0;
  return EquateCreate(key.View(), DynStrView(value), number, key.mainType, key.typeCode) ? 1 : 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_CDECL _Quorvelin_AddEquate(const char *name, const char *value, uint32_t number, int32_t type) try {
  DynString nameText = DynStrFromView(name ? name : "");
  DynString valueText = DynStrFromView(value ? value : "");
  int32_t result = Quorvelin_AddEquate(nameText, valueText, static_cast<ExtendedValue>(number), type);
  DynStrFree(nameText);
  DynStrFree(valueText);
  return result;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_AddVariable(DynString name, DynString value, ExtendedValue number,
                                                int32_t type, uint32_t address, int32_t, int32_t, int32_t,
                                                int32_t) try {
  VariableRecord record{};
  SetName(record, AnsiUpperText(DynStrView(name)));
  if (type == 30) {
    record.mainType = record.typeCode = MainTypeString;
  } else if (type >= 1 && type <= 10) {
    record.mainType = MainTypeNumber;
    record.typeCode = static_cast<uint8_t>(type);
  } else {
    return 0;
  }
  if (address) {
    record.isAt = 1;
    record.atAddress = address;
  }
  CreateGlobal(record, DynStrView(value), number);
  return 1;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API DynString QV_STDCALL Quorvelin_VariableGetList(int32_t level, DynString separator) try {
  if (level == 0) level = StackLevel;
  if (level < 0 || level > StackLevel || !StackFrames || level > StackFramesUpper) return nullptr;
  HashTable *variables = StackLevelVariables(level);
  const StackFrame &frame = StackFrames[level];
  if (!variables) return nullptr;
  std::vector<std::string> names;
  CollectNames(variables, names);
  if (level > 1 && frame.functionRecord && frame.functionRecord->hasStatics)
    CollectNames(frame.functionRecord->staticsDictionary, names);
  std::sort(names.begin(), names.end());
  std::string_view between = DynStrLen(separator) ? DynStrView(separator) : std::string_view("\r\n");
  return DynStrFromView(JoinNames(names, between));
} catch (...) {
  return CaughtOutOfMemory<DynString>(nullptr);
}

QV_API int32_t QV_STDCALL Quorvelin_StackGetCurrent(void) { return StackLevel; }

QV_API DynString QV_STDCALL Quorvelin_StackGetList(DynString separator) try {
  std::string_view between = DynStrLen(separator) ? DynStrView(separator) : std::string_view("\r\n");
  std::string text = "GLOBAL";
  for (int32_t level = 2; level <= StackLevel; ++level) {
    text += between;
    const FunctionRecord *function =
        StackFrames && level <= StackFramesUpper ? StackFrames[level].functionRecord : nullptr;
    if (function) text += TrimBlanks({function->name, strnlen(function->name, sizeof function->name)});
  }
  return DynStrFromView(text);
} catch (...) {
  return CaughtOutOfMemory<DynString>(nullptr);
}
