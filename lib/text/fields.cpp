// Field lists: the one splitter behind ParseCount, Parse$ and ParseSet$ (and
// Grab$ and the array keywords): a delimiter text, a set of delimiter
// characters, or comma-separated values with quoted fields.
#include "lib/text/text_internal.h"
#include "engine/keywords.h"

using namespace textlib;

namespace {

// Walks the fields of a text one at a time, so that a count or one field from
// the front needs no list.
class FieldWalker {
 public:
  FieldWalker(std::string_view text, FieldDelimiter delimiter) : text_(text), delimiter_(delimiter) {}

  // The next field into field; false once the last one has been given.
  bool Next(std::string_view &field) {
    if (done_) return false;
    if (delimiter_.any) return NextAny(field);
    if (delimiter_.text.empty()) return NextCsv(field);
    size_t at = text_.find(delimiter_.text, from_);
    if (at == std::string_view::npos) return Last(field, text_.substr(from_));
    field = text_.substr(from_, at - from_);
    from_ = at + delimiter_.text.size();
    return true;
  }

 private:
  bool Last(std::string_view &field, std::string_view value) {
    field = value;
    done_ = true;
    return true;
  }

  bool NextAny(std::string_view &field) {
    // An empty set holds no delimiter: the whole text is the one field.
    size_t at = delimiter_.text.empty() ? std::string_view::npos : text_.find_first_of(delimiter_.text, from_);
    if (at == std::string_view::npos) return Last(field, text_.substr(from_));
    field = text_.substr(from_, at - from_);
    from_ = at + 1;
    return true;
  }

  bool NextCsv(std::string_view &field) {
    size_t start = from_;
    while (start < text_.size() && text_[start] == ' ') ++start;
    size_t comma;
    if (start < text_.size() && text_[start] == '"') {
      size_t close = text_.find('"', start + 1);
      if (close == std::string_view::npos) return Last(field, text_.substr(start + 1));
      field = text_.substr(start + 1, close - start - 1);
      comma = text_.find(',', close + 1);
    } else {
      comma = text_.find(',', start);
      size_t end = comma == std::string_view::npos ? text_.size() : comma;
      while (end > start && text_[end - 1] == ' ') --end;
      field = text_.substr(start, end - start);
    }
    if (comma == std::string_view::npos) done_ = true;
    else from_ = comma + 1;
    return true;
  }

  std::string_view text_;
  FieldDelimiter delimiter_;
  size_t from_ = 0;
  bool done_ = false;
};

}  // namespace

void SplitFields(std::string_view text, FieldDelimiter delimiter, std::vector<std::string_view> &fields) {
  fields.clear();
  FieldWalker walker(text, delimiter);
  std::string_view field;
  while (walker.Next(field)) fields.push_back(field);
}

int64_t FieldCount(std::string_view text, FieldDelimiter delimiter) {
  FieldWalker walker(text, delimiter);
  std::string_view field;
  int64_t count = 0;
  while (walker.Next(field)) ++count;
  return count;
}

std::string_view FieldAt(std::string_view text, FieldDelimiter delimiter, int64_t k) {
  // Without a delimiter character there is nothing to number: the text itself.
  if (delimiter.any && delimiter.text.empty()) return text;
  if (k < 0) k = FieldCount(text, delimiter) + k + 1;
  if (k <= 0) return {};
  FieldWalker walker(text, delimiter);
  std::string_view field;
  for (int64_t i = 1; walker.Next(field); ++i)
    if (i == k) return field;
  return {};
}

bool FieldReplace(std::string_view text, FieldDelimiter delimiter, int64_t k, std::string_view newField,
                  std::string *out) {
  out->clear();
  if (k <= 0) {
    out->assign(text);
    return true;
  }
  std::vector<std::string_view> fields;
  SplitFields(text, delimiter, fields);
  std::string_view separator = delimiter.any ? delimiter.text.substr(0, 1) : delimiter.text;
  bool quoted = separator == "\",\"";
  uint64_t count = fields.size(), fieldCount = static_cast<uint64_t>(k) > count ? static_cast<uint64_t>(k) : count;
  // The empty fields up to k are only separators, counted before anything is built.
  uint64_t length = (fieldCount - 1) * separator.size() + newField.size() + (quoted ? 2 : 0);
  for (uint64_t i = 0; i < count; ++i)
    if (i != static_cast<uint64_t>(k - 1)) length += fields[i].size();
  if (length > MaxTextLength) return false;
  out->reserve(static_cast<size_t>(length));
  if (quoted) out->push_back('"');
  for (uint64_t i = 0; i < count; ++i) {
    if (i) out->append(separator);
    out->append(i == static_cast<uint64_t>(k - 1) ? newField : fields[i]);
  }
  if (fieldCount > count) {
    if (!separator.empty())
      for (uint64_t i = count; i < fieldCount; ++i) out->append(separator);
    out->append(newField);
  }
  if (quoted) out->push_back('"');
  return true;
}

// ---- Handlers ----

namespace {

// "(" text "," [Any] delimiter, the part all three keywords share; false
// after an error.
bool ReadTextAndDelimiter(std::string &text, std::string &delimiter, bool &any) {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return false;
  text = ParseText();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return false;
  any = TakeKeyword(30);
  delimiter = ParseText();
  return !AbortFlag;
}

// "," n, rounded; false after an error.
bool ReadFieldNumber(int64_t &k) {
  if (!Quorvelin_CheckComma_Mandatory()) return false;
  ExtendedValue n = ParseValue();
  k = Int32View(n);
  return !AbortFlag;
}

}  // namespace

ExtendedValue ParseCount() {
  std::string text, delimiter;
  bool any = false;
  if (!ReadTextAndDelimiter(text, delimiter, any) || !Quorvelin_CheckCloseParens_Mandatory()) return 0;
  return static_cast<ExtendedValue>(FieldCount(text, {delimiter, any}));
}

DynString ParseDollar() {
  std::string text, delimiter;
  bool any = false;
  int64_t k = 0;
  if (!ReadTextAndDelimiter(text, delimiter, any) || !ReadFieldNumber(k) || !Quorvelin_CheckCloseParens_Mandatory())
    return nullptr;
  return Result(FieldAt(text, {delimiter, any}, k));
}

DynString ParseSetDollar() {
  std::string text, delimiter;
  bool any = false;
  int64_t k = 0;
  if (!ReadTextAndDelimiter(text, delimiter, any) || !ReadFieldNumber(k) || !Quorvelin_CheckComma_Mandatory())
    return nullptr;
  std::string newField = ParseText();
  if (AbortFlag || !Quorvelin_CheckCloseParens_Mandatory()) return nullptr;
  std::string out;
  if (!FieldReplace(text, {delimiter, any}, k, newField, &out)) return TooLong();
  return Result(out);
}
