// Parse, Split and Join$: between a text of fields and the elements of an
// array. The fields come from the one field splitter and the joins from the
// array join engines, so these keywords divide and join exactly as Parse$
// and the data object do.
#include "lib/text/text_internal.h"

#include "core/core.h"
#include "data/data.h"
#include "lib/numeric/numeric.h"
#include "resources/messages.h"
#include "engine/keywords.h"
#include "engine/tokens.h"

#include <string>
#include <string_view>
#include <vector>

using namespace textlib;

namespace {

bool IsVariableToken() {
  return (TokenCode == TokenClassGlobalVariable || TokenCode == TokenClassLocalVariable) && TokenVariable;
}

DataObject *LastOf(DataObject *object) {
  while (object && object->link) object = object->link;
  return object;
}

// The array variable named next, or null after error 71 (a token that is no
// variable at all counts as no array).
VariableRecord *ReadArrayTarget() {
  InlineGetToken();
  if (AbortFlag) return nullptr;
  if (!IsVariableToken() || !TokenVariable->isArray) {
    RaiseRunTimeError(ErrArrayExpected, "");
    return nullptr;
  }
  return TokenVariable;
}

// New sizes for the array, its old elements dropped; the record (and the
// records it stands for) describe them. False when the storage could not be had.
bool ResizeArray(VariableRecord *record, int32_t rows, int32_t columns) {
  DataObject *last = LastOf(record->dataObject);
  if (!last) return false;
  if (!last->dataPtr) {
    RaiseRunTimeError(0, NoMemoryText);
    return false;
  }
  DataObjectRedim(last, 0, rows, columns, 0, 0, 0);
  if (AbortFlag) return false;
  for (VariableRecord *r = record; r; r = r->link) {
    r->dimensioned = 1;
    r->dims = columns ? 2 : 1;
    r->sizes[0] = rows;
    r->sizes[1] = columns;
    r->sizes[2] = 0;
  }
  return true;
}

// One value into an element by the array's main type: a text as it is, a
// number as Val reads the text; other kinds receive nothing.
void StoreField(VariableRecord *record, DataObject *last, std::string_view text, int32_t index) {
  if (record->mainType == MainTypeString) ElementStoreString(last, text, index);
  else if (record->mainType == MainTypeNumber) ElementStoreNumberAt(last, TextToNumber(text), index);
}

// [Any] before a delimiter of Parse; String has the same id.
std::string ReadDelimiter(bool &any) {
  any = TakeKeyword(30);
  return ParseText();
}

}  // namespace

ExtendedValue Parse() {
  const bool opened = Quorvelin_CheckOpenParens_Optional();
  const bool fromFile = Quorvelin_GetKeywordSpeficic_Single(1, 1, KeywordIdFile) == KeywordIdFile;
  if (AbortFlag) return 0;
  std::string source = ParseText();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return 0;
  if (fromFile) source = FileLoadText(source);
  VariableRecord *record = ReadArrayTarget();
  if (!record) return 0;
  if (Quorvelin_CheckOpenParens_Optional() && !Quorvelin_CheckCloseParens_Mandatory()) return 0;
  if (!Quorvelin_CheckComma_Mandatory()) return 0;
  bool recordAny = false, fieldAny = false, hasField = false;
  const std::string recordDelimiter = ReadDelimiter(recordAny);
  std::string fieldDelimiter;
  int32_t n = 0;
  if (AbortFlag) return 0;
  if (Quorvelin_CheckComma_Optional()) {
    hasField = true;
    fieldDelimiter = ReadDelimiter(fieldAny);
    if (AbortFlag) return 0;
    if (Quorvelin_CheckComma_Optional()) {
      n = Int32View(ParseValue());
      if (AbortFlag) return 0;
    }
  }
  if (opened && !Quorvelin_CheckCloseParens_Mandatory()) return 0;
  std::vector<std::string_view> records;
  SplitFields(source, {recordDelimiter, recordAny}, records);
  const int32_t r = static_cast<int32_t>(records.size());
  if (!hasField) {
    if (!ResizeArray(record, r, 0)) return 0;
    DataObject *last = LastOf(record->dataObject);
    for (int32_t i = 1; i <= r; ++i) StoreField(record, last, records[static_cast<size_t>(i - 1)], i);
    return r;
  }
  // Records 1 to m set the column count; an m below 1 counts like none given.
  const int32_t m = n >= 1 && n < r ? n : r;
  const FieldDelimiter delimiter{fieldDelimiter, fieldAny};
  int64_t columns = 1;
  for (int32_t i = 0; i < m; ++i) {
    const int64_t c = FieldCount(records[static_cast<size_t>(i)], delimiter);
    if (c > columns) columns = c;
  }
  if (columns > INT32_MAX) columns = INT32_MAX;  // DataObjectRedim refuses what does not fit
  if (!ResizeArray(record, r, static_cast<int32_t>(columns))) return 0;
  DataObject *last = LastOf(record->dataObject);
  std::vector<std::string_view> fields;
  for (int32_t i = 1; i <= r; ++i) {
    SplitFields(records[static_cast<size_t>(i - 1)], delimiter, fields);
    const int64_t have = static_cast<int64_t>(fields.size()) < columns ? static_cast<int64_t>(fields.size()) : columns;
    for (int64_t j = 1; j <= have; ++j)
      StoreField(record, last, fields[static_cast<size_t>(j - 1)], static_cast<int32_t>((j - 1) * r + i));
  }
  return r;
}

ExtendedValue Split() {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return 0;
  std::string text = ParseText();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return 0;
  const std::string separator = ParseText();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return 0;
  VariableRecord *record = ReadArrayTarget();
  if (!record || !Quorvelin_CheckCloseParens_Mandatory()) return 0;
  if (separator.empty()) {
    const int32_t c = text.empty() ? 1 : static_cast<int32_t>(text.size());
    if (!ResizeArray(record, c, 0)) return 0;
    DataObject *last = LastOf(record->dataObject);
    for (int32_t i = 1; i <= static_cast<int32_t>(text.size()); ++i)
      StoreField(record, last, std::string_view(text).substr(static_cast<size_t>(i - 1), 1), i);
    return c;
  }
  std::string_view rest = TrimText(text, " \t", true, TrimBoth);
  while (rest.size() >= separator.size() && rest.substr(0, separator.size()) == separator)
    rest.remove_prefix(separator.size());
  while (rest.size() >= separator.size() && rest.substr(rest.size() - separator.size()) == separator)
    rest.remove_suffix(separator.size());
  std::vector<std::string_view> fields;
  SplitFields(rest, {separator, false}, fields);
  const int32_t c = static_cast<int32_t>(fields.size());
  if (!ResizeArray(record, c, 0)) return 0;
  DataObject *last = LastOf(record->dataObject);
  for (int32_t i = 1; i <= c; ++i) StoreField(record, last, fields[static_cast<size_t>(i - 1)], i);
  return c;
}

DynString JoinDollar() {
  const bool opened = Quorvelin_CheckOpenParens_Optional();
  const uint8_t allow = AllowUnknownIdentifiers;
  AllowUnknownIdentifiers = 1;
  InlineGetToken();
  AllowUnknownIdentifiers = allow;
  if (AbortFlag) return nullptr;
  if (!IsVariableToken()) {
    RaiseRunTimeError(ErrNotAVariable, "");
    return nullptr;
  }
  VariableRecord *record = TokenVariable;
  if (Quorvelin_CheckOpenParens_Optional() && !Quorvelin_CheckCloseParens_Mandatory()) return nullptr;
  if (!Quorvelin_CheckComma_Mandatory()) return nullptr;
  const std::string separator = ParseText();
  if (AbortFlag) return nullptr;
  DataObject *last = record->isArray && record->dimensioned ? LastOf(record->dataObject) : nullptr;
  const int32_t dims = last ? last->dimCount : 0;
  std::string mask, rowSeparator;
  int32_t from = 0, to = 0;
  if (dims == 1) {
    if (Quorvelin_CheckComma_Optional()) {
      mask = ParseText();
      if (!AbortFlag && Quorvelin_CheckComma_Optional()) {
        from = Int32View(ParseValue());
        if (!AbortFlag && Quorvelin_CheckComma_Optional()) to = Int32View(ParseValue());
      }
    }
  } else if (dims == 2) {
    if (!Quorvelin_CheckComma_Mandatory()) return nullptr;
    rowSeparator = ParseText();
    if (!AbortFlag && Quorvelin_CheckComma_Optional()) mask = ParseText();
  }
  if (AbortFlag || (opened && !Quorvelin_CheckCloseParens_Mandatory())) return nullptr;
  if (!record->isArray) {
    RaiseRunTimeError(ErrArrayExpected, "");
    return nullptr;
  }
  if (!record->dimensioned) {
    RaiseRunTimeError(ErrVariableNotDimensioned, "");
    return nullptr;
  }
  if (dims == 1) return Result(ArrayJoinEngine(last, separator, mask, from, to));
  if (dims == 2) return Result(ArrayJoinAll(last, separator, rowSeparator, mask));
  return nullptr;
}
