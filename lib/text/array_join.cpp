// The joins of the data object's elements into one text, numbers written
// with a picture mask. None of them raises a run-time error.
#include "core/core.h"

#include "lib/text/text.h"

#include <string.h>

#include <string>

namespace {

bool HeldAsText(uint8_t code) { return code == TypeCodeAsciiz || code == TypeCodeString || code == TypeCodeUdt; }

// The text an element contributes to a join.
void AppendElement(std::string &out, DataObject *last, int32_t index, std::string_view mask) {
  const uint8_t code = last->typeCode;
  if (TypeCodeIsNumber(code)) {
    out += MaskFormat(ElementGetNumber(last, index), mask);
  } else if (code == TypeCodeAsciiz || code == TypeCodeString) {
    DynString text = ElementLoadString(last, index);
    out += DynStrView(text);
    DynStrFree(text);
  }
  // A record of a user-defined type, and every other code, gives nothing.
}

bool EnclosingDelimiter(std::string_view delimiter) {
  return delimiter.size() >= 2 && delimiter.front() == '"' && delimiter.back() == '"';
}

std::string Quoted(std::string text) { return '"' + std::move(text) + '"'; }

}  // namespace

std::string ArrayJoinEngine(DataObject *dataObject, std::string_view delimiter, std::string_view mask, int32_t from,
                            int32_t to) {
  DataObject *last = DataObjectLast(dataObject);
  if (!last) return {};
  const int32_t n = last->count;
  if (from < 1) from = 1;
  if (from > n) from = n;
  if (to < 1 || to > n) to = n;
  if (from > to) to = from;
  std::string out;
  if (last->dataPtr && (TypeCodeIsNumber(last->typeCode) || HeldAsText(last->typeCode))) {
    for (int32_t i = from; i <= to; ++i) {
      AppendElement(out, last, i, mask);
      if (i != to) out += delimiter;
    }
  }
  return EnclosingDelimiter(delimiter) ? Quoted(std::move(out)) : out;
}

std::string ArrayJoinAll(DataObject *dataObject, std::string_view itemDelimiter, std::string_view rowDelimiter,
                         std::string_view mask) {
  DataObject *last = DataObjectLast(dataObject);
  if (!last || !last->dataPtr) return {};
  const int32_t n = last->count;
  int32_t d1 = last->dimSizes[0], d2 = last->dimSizes[1];
  // Without a second size there is no row length to divide by: the whole
  // array is one row.
  if (d2 <= 0 || d1 <= 0) {
    d1 = 1;
    d2 = n;
  }
  std::string out;
  if (TypeCodeIsNumber(last->typeCode)) {
    // Rows are runs of d2 elements in linear order, unlike the text rows below.
    for (int32_t i = 1; i <= n; ++i) {
      AppendElement(out, last, i, mask);
      if (i % d2 != 0) out += itemDelimiter;
      else if (i < n) out += rowDelimiter;
    }
    return out;
  }
  if (last->typeCode != TypeCodeAsciiz && last->typeCode != TypeCodeString) return {};
  const bool quoteItems = itemDelimiter == "\",\"", quoteRows = rowDelimiter == "\",\"";
  for (int32_t r = 1; r <= d1; ++r) {
    std::string row;
    for (int32_t c = 1; c <= d2; ++c) {
      const int64_t index = r + static_cast<int64_t>(c - 1) * d1;
      if (index > n) break;
      AppendElement(row, last, static_cast<int32_t>(index), mask);
      if (c < d2) row += itemDelimiter;
    }
    out += quoteItems ? Quoted(std::move(row)) : row;
    if (r < d1) out += rowDelimiter;
  }
  return quoteRows ? Quoted(std::move(out)) : out;
}
