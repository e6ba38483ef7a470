// Listings of the engine's name tables: types, classes, keywords, constants,
// variables and functions, as one text with a separator between the names or,
// for functions, as a string array. Every listing is in ascending byte order
// of the upper-case keys, so no result depends on how a table hashes.
#include "lib/text/text_internal.h"

#include "data/data.h"
#include "procs/procs.h"
#include "engine/keywords.h"
#include "engine/tokens.h"

#include <string.h>

#include <algorithm>
#include <vector>

using namespace textlib;

namespace {

constexpr std::string_view Tab = "\t";

std::vector<std::string> SortedKeys(HashTable *table) {
  std::vector<std::string> keys;
  if (!table) return keys;
  DataObject *list = DataObjectCreateSimple(TypeCodeString, 1, 0, 0);
  if (!list) return keys;
  int32_t n = HashListKeys(table, list, 0);
  for (int32_t i = 1; i <= n; ++i) {
    DynString key = ElementLoadString(list, i);
    keys.emplace_back(DynStrView(key));
    DynStrFree(key);
  }
  DataObjectFree(list);
  // std::string compares its bytes as unsigned values.
  std::sort(keys.begin(), keys.end());
  return keys;
}

std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

void Append(std::string *list, std::string_view separator, std::string_view item) {
  if (!list->empty()) list->append(separator);
  list->append(item);
}

template <typename Record>
Record *Find(HashTable *table, std::string_view key) {
  if (!table) return nullptr;
  return static_cast<Record *>(HashFind(table, key, HashText31N(key.data(), static_cast<uint32_t>(key.size()))));
}

// "(" separator ")" when "(" stands at the cursor; false after an error.
bool OptionalSeparator(std::string *separator) {
  if (!Quorvelin_CheckOpenParens_Optional()) return true;
  *separator = ParseText();
  return !AbortFlag && Quorvelin_CheckCloseParens_Mandatory();
}

DynString KeyList(HashTable *table) {
  std::string separator(Tab);
  if (!OptionalSeparator(&separator)) return nullptr;
  std::string list;
  for (const std::string &key : SortedKeys(table))
    if (!key.empty()) Append(&list, separator, key);
  return Result(list);
}

// The listings whose empty separator, given or not, is a TAB.
bool SeparatorOrTab(std::string *separator) {
  if (!OptionalSeparator(separator)) return false;
  if (separator->empty()) separator->assign(Tab);
  return true;
}

DynString VariableList(HashTable *table, bool constants) {
  std::string separator;
  if (!SeparatorOrTab(&separator)) return nullptr;
  std::string list;
  for (const std::string &key : SortedKeys(table)) {
    std::string_view name = Trimmed(key);
    if (name.empty()) continue;
    const VariableRecord *record = Find<VariableRecord>(table, key);
    if (record && (record->isConst == 1) == constants) Append(&list, separator, name);
  }
  return Result(list);
}

HashTable *LevelDictionary(int32_t level) { return StackLevelVariables(level); }

// The function names of a kind (0 all keys, 1 script functions, 2 those with
// a library) in ascending order; nothing for any other kind.
std::vector<std::string> FunctionNames(ExtendedValue kind) {
  std::vector<std::string> names;
  std::vector<std::string> keys = SortedKeys(FunctionDictionary);
  if (kind == 0) return keys;
  if (kind != 1 && kind != 2) return names;
  for (const std::string &key : keys) {
    const FunctionRecord *record = Find<FunctionRecord>(FunctionDictionary, key);
    if (!record || !(kind == 1 ? record->isScript : record->hasLibrary)) continue;
    names.emplace_back(Trimmed(std::string_view(record->name, strnlen(record->name, sizeof record->name))));
  }
  return names;
}

}  // namespace

DynString AppListUdts() { return KeyList(UdtDictionary); }
DynString AppListClasses() { return KeyList(ClassDictionary); }

DynString AppListKeywords() {
  std::string separator;
  if (!SeparatorOrTab(&separator)) return nullptr;
  std::string list;
  for (const std::string &key : SortedKeys(KeywordDictionary))
    if (const KeywordRecord *record = Find<KeywordRecord>(KeywordDictionary, key))
      Append(&list, separator, DynStrView(record->DisplayName));
  return Result(list);
}

DynString AppListKeywordsAndSyntax() {
  std::string lineSeparator = "\r\n", fieldSeparator(Tab);
  if (Quorvelin_CheckOpenParens_Optional()) {
    lineSeparator = ParseText();
    if (AbortFlag) return nullptr;
    if (Quorvelin_CheckComma_Optional()) {
      fieldSeparator = ParseText();
      if (AbortFlag) return nullptr;
    }
    if (!Quorvelin_CheckCloseParens_Mandatory()) return nullptr;
  }
  std::string list;
  bool first = true;
  for (const std::string &key : SortedKeys(KeywordDictionary)) {
    const KeywordRecord *record = Find<KeywordRecord>(KeywordDictionary, key);
    if (!record) continue;
    if (!first) list.append(lineSeparator);
    first = false;
    list.append(DynStrView(record->DisplayName)).append(fieldSeparator);
    list.append(DynStrView(record->FirstSyntax)).append(fieldSeparator);
    list.append(DynStrView(record->SecondSyntax));
  }
  return Result(list);
}

DynString AppListEquates() { return VariableList(LevelDictionary(1), true); }
DynString AppListVariables() {
  // While a call's arguments are bound, its expressions belong to the caller's level.
  int32_t level = StackLevel;
  if (StackFrames && level > 1 && level <= StackFramesUpper && StackFrames[level].bindingArguments)
    level = StackFrames[level].argumentScopeLevel;
  return VariableList(LevelDictionary(level), false);
}

DynString AppListFunctions() {
  std::string separator;
  if (!SeparatorOrTab(&separator)) return nullptr;
  std::string list;
  for (const std::string &key : SortedKeys(FunctionDictionary)) {
    std::string_view name = Trimmed(key);
    if (!name.empty()) Append(&list, separator, name);
  }
  return Result(list);
}

DynString FunctionNamesDollar() {
  int32_t open = Quorvelin_CheckOpenParens_Optional();
  ExtendedValue kind = ParseValue();
  if (AbortFlag) return nullptr;
  std::string separator(Tab);
  if (Quorvelin_CheckComma_Optional()) {
    separator = ParseText();
    if (AbortFlag) return nullptr;
  }
  if (open && !Quorvelin_CheckCloseParens_Mandatory()) return nullptr;
  std::vector<std::string> names = FunctionNames(kind);
  std::string list;
  if (kind == 0) {
    // Joined as Join$ joins an array: a list without any function holds one
    // empty name, and the quoting separator also encloses the whole list.
    for (size_t i = 0; i < names.size(); ++i) {
      if (i) list.append(separator);
      list.append(names[i]);
    }
    if (separator == "\",\"") list = "\"" + list + "\"";
  } else {
    for (const std::string &name : names) Append(&list, separator, name);
  }
  return Result(list);
}

ExtendedValue FunctionList() {
  int32_t open = Quorvelin_CheckOpenParens_Optional();
  TokenVariable = nullptr;
  TokenGetNext();
  if (AbortFlag) return 0;
  bool isVariable = (TokenCode == TokenClassGlobalVariable || TokenCode == TokenClassLocalVariable) && TokenVariable;
  VariableRecord *target = isVariable ? TokenVariable : nullptr;
  if (Quorvelin_CheckOpenParens_Optional() && !Quorvelin_CheckCloseParens_Mandatory()) return 0;
  if (!Quorvelin_CheckComma_Mandatory()) return 0;
  ExtendedValue kind = ParseValue();
  if (AbortFlag) return 0;
  if (open && !Quorvelin_CheckCloseParens_Mandatory()) return 0;
  while (target && target->link) target = target->link;
  // Names go only into string elements, fixed-size ones included; the target
  // is checked before anything in it changes.
  if (!target || !target->isArray || !target->dataObject || target->mainType != MainTypeString) {
    RaiseRunTimeError(71, "");
    return 0;
  }
  std::vector<std::string> names = FunctionNames(kind);
  int32_t count = static_cast<int32_t>(names.size());
  int32_t size = count > 0 ? count : 1;
  DataObjectRedim(target->dataObject, 0, size, 0, 0, 0, 0);
  if (AbortFlag) return 0;
  target->dims = 1;
  target->dimensioned = 1;
  target->sizes[0] = size;
  target->sizes[1] = target->sizes[2] = 0;
  for (int32_t i = 0; i < count; ++i) ElementStoreString(target->dataObject, names[i], i + 1);
  return count;
}
