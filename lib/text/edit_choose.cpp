// String editing and choosing: checking a text against allowed characters,
// deleting and inserting at a position, reversing, reading one character's
// code, repeating one character, and choosing one text among several, IIf$
// without evaluating the argument it does not choose.
#include "lib/text/text_internal.h"

#include "flow/flow.h"
#include "engine/keywords.h"
#include "engine/tokens.h"


#include <algorithm>

using namespace textlib;

int64_t VerifyText(std::string_view text, std::string_view allowed, int64_t start) {
  int64_t L = static_cast<int64_t>(text.size());
  if (text.empty()) return 0;
  if (allowed.empty()) return start;
  if (start > L) return 0;
  for (int64_t q = start; q <= L; ++q)
    if (allowed.find(text[static_cast<size_t>(q - 1)]) == std::string_view::npos) return q;
  return 0;
}

std::string DeleteText(std::string_view text, int64_t start, int64_t count) {
  int64_t L = static_cast<int64_t>(text.size());
  if (text.empty()) return {};
  // A start of 0 or below deletes at the end, whatever its magnitude.
  if (start <= 0) start = std::max<int64_t>(L - count + 1, 1);
  if (start > L || count <= 0) return std::string(text);
  int64_t last = std::min(start + count - 1, L);
  std::string out(text.substr(0, static_cast<size_t>(start - 1)));
  out.append(text.substr(static_cast<size_t>(last)));
  return out;
}

std::string InsertText(std::string_view text, std::string_view insertion, ExtendedValue position) {
  int64_t L = static_cast<int64_t>(text.size());
  std::string out;
  if (position >= 0) {
    int64_t p = Int32View(position);
    if (p >= 1 && p <= L + 1) {
      out.assign(text.substr(0, static_cast<size_t>(p - 1)));
      out.append(insertion);
      out.append(text.substr(static_cast<size_t>(p - 1)));
    } else {
      out.assign(text);
      out.append(insertion);
    }
    return out;
  }
  if (text.empty()) return out;
  int64_t n = Int32View(-position);
  // A piece length that rounds to 0 makes the whole text one piece.
  if (n <= 0 || n > L) n = L;
  int64_t pieces = (L + n - 1) / n;
  out.reserve(static_cast<size_t>(L + pieces * static_cast<int64_t>(insertion.size())));
  for (int64_t at = 0; at < L; at += n) {
    out.append(text.substr(static_cast<size_t>(at), static_cast<size_t>(n)));
    out.append(insertion);
  }
  return out;
}

int32_t AscAt(std::string_view text, int64_t position) {
  int64_t L = static_cast<int64_t>(text.size());
  if (text.empty() || position == 0) return -1;
  if (position < 0) position = L + position + 1;
  if (position < 1 || position > L) return -1;
  return static_cast<uint8_t>(text[static_cast<size_t>(position - 1)]);
}

// ---- Handlers ----

namespace {

// The texts of a list after its first ",", up to ")", as Choose$, Max$ and
// Min$ read them; false after an error.
bool ReadTextList(std::vector<std::string> &texts) {
  do {
    texts.push_back(ParseText());
    if (AbortFlag) return false;
  } while (Quorvelin_CheckComma_Optional());
  return Quorvelin_CheckCloseParens_Mandatory();
}

DynString ExtremeHandler(bool greatest) {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return nullptr;
  std::vector<std::string> texts;
  if (!ReadTextList(texts)) return nullptr;
  // Byte by byte as unsigned values, a shorter text below its extensions.
  const std::string *best = &texts[0];
  for (const std::string &t : texts)
    if (greatest ? std::string_view(t) > *best : std::string_view(t) < *best) best = &t;
  return Result(*best);
}

}  // namespace

ExtendedValue Verify() {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return 0;
  ExtendedValue start = 1;
  if (Quorvelin_DetermineType() == MainTypeNumber) {
    start = ParseValue();
    if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return 0;
  }
  std::string text = ParseText();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return 0;
  std::string allowed = ParseText();
  if (AbortFlag || !Quorvelin_CheckCloseParens_Mandatory()) return 0;
  // Tested before rounding; a start that rounds to 0, or whose low 32 bits
  // read as no position, also counts as 1.
  int64_t s = start > 0 ? Int32View(start) : 1;
  if (s < 1) s = 1;
  return static_cast<ExtendedValue>(VerifyText(text, allowed, s));
}

DynString StrDeleteDollar() {
  DynString text = nullptr;
  ExtendedValue start = 0, count = 0;
  ExtendedValue numbers = Quorvelin_Parse1StringXNumbers(1, 2, &text, &start, &count, nullptr, nullptr, nullptr,
                                                         nullptr, nullptr, nullptr, nullptr, nullptr);
  std::string out;
  if (!AbortFlag && numbers == 2) out = DeleteText(DynStrView(text), Int32View(start), Int32View(count));
  DynStrFree(text);
  return Result(out);
}

DynString StrInsertDollar() {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return nullptr;
  std::string text = ParseText();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return nullptr;
  std::string insertion = ParseText();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return nullptr;
  ExtendedValue position = ParseValue();
  if (AbortFlag || !Quorvelin_CheckCloseParens_Mandatory()) return nullptr;
  // Measured first: every piece adds one insertion.
  uint64_t pieces = 1;
  if (position < 0 && !text.empty()) {
    int64_t n = Int32View(-position);
    if (n > 0) pieces = (text.size() + static_cast<uint64_t>(n) - 1) / static_cast<uint64_t>(n);
  }
  if (text.size() + pieces * insertion.size() > MaxTextLength) return TooLong();
  return Result(InsertText(text, insertion, position));
}

DynString StrReverseDollar() {
  DynString text = Quorvelin_Parse1String();
  std::string out(DynStrView(text));
  DynStrFree(text);
  if (AbortFlag) return nullptr;
  std::reverse(out.begin(), out.end());
  return Result(out);
}

ExtendedValue Asc() {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return 0;
  std::string text = ParseText();
  if (AbortFlag) return 0;
  ExtendedValue position = 1;
  if (Quorvelin_CheckComma_Optional()) position = ParseValue();
  if (AbortFlag || !Quorvelin_CheckCloseParens_Mandatory()) return 0;
  return AscAt(text, Int32View(position));
}

DynString StringDollar() {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return nullptr;
  ExtendedValue count = ParseValue();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return nullptr;
  char c = 0;
  if (Quorvelin_DetermineType() == MainTypeNumber) {
    c = static_cast<char>(static_cast<uint32_t>(Int32View(ParseValue())) & 0xFF);
  } else {
    std::string text = ParseText();
    if (!text.empty()) c = text[0];
  }
  if (AbortFlag) return nullptr;
  std::string out;
  if (!RepeatText(std::string_view(&c, 1), Int32View(count), &out)) return TooLong();
  // The text is built before ")" is checked, and given back either way.
  Quorvelin_CheckCloseParens_Mandatory();
  return Result(out);
}

DynString ChooseDollar() {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return nullptr;
  ExtendedValue index = ParseValue();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return nullptr;
  std::vector<std::string> texts;
  if (!ReadTextList(texts)) return nullptr;
  // Compared before rounding: an index just above the count chooses nothing.
  if (!(index > 0 && index <= static_cast<ExtendedValue>(texts.size()))) return nullptr;
  int64_t k = Int32View(index);
  if (k < 1) return nullptr;
  return Result(texts[static_cast<size_t>(k - 1)]);
}

DynString MaxDollar() { return ExtremeHandler(true); }
DynString MinDollar() { return ExtremeHandler(false); }

DynString IIfDollar() {
  int32_t open = Quorvelin_CheckOpenParens_Optional();
  ExtendedValue condition = ParseValue();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return nullptr;
  // The argument not chosen is passed over as tokens: nothing in it runs
  // and its names are not looked up.
  std::string chosen;
  if (condition != 0) {
    chosen = ParseText();
    if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return nullptr;
    SkipToArgumentEnd(SourcePosition);
  } else {
    SkipToArgumentEnd(SourcePosition);
    if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return nullptr;
    chosen = ParseText();
  }
  if (AbortFlag) return nullptr;
  if (open) Quorvelin_CheckCloseParens_Mandatory();
  return Result(chosen);
}
