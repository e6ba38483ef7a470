// Replacing: the plain replacement of a match, the translation of a character
// set, the Any-With replacement of each character of a set, and Replace_Fast,
// which does the plain one inside a string slot given by its address.
#include "lib/text/text_internal.h"
#include "engine/keywords.h"

#include <string.h>

using namespace textlib;

// A match is replaced under one of three rules, and the handlers parse the arguments, choose the
// rule and hand back a dynamic string. The plain rule counts matches first, checks the final
// length against the limit, then builds the output in one pass; its flag tells a result that is
// too long from one that is merely empty. The set rule passes its work to removal, translation or
// repeated plain replacement, depending on the replacement's length. The slot variant exchanges
// the stored handle once the new string exists.
std::string ReplaceText(std::string_view text, std::string_view match, std::string_view replacement, bool *fits) {
  if (fits) *fits = true;
  if (match.empty() || text.size() < match.size()) return std::string(text);
  int64_t count = CountOccurrences(text, match, false);
  if (count == 0) return std::string(text);
  // Signed, since a shorter replacement makes the difference negative. Replacing "-" by "==" in
  // "a-b-c" gives 5 + 2 * (2 - 1) = 7. The count must follow the same non-overlapping scan as the
  // loop below.
  int64_t length = static_cast<int64_t>(text.size()) +
                   count * (static_cast<int64_t>(replacement.size()) - static_cast<int64_t>(match.size()));
  if (length < 0 || static_cast<uint64_t>(length) > MaxTextLength) {
    if (fits) *fits = false;
    return {};
  }
  std::string out;
  out.reserve(static_cast<size_t>(length));
  size_t from = 0;
  for (size_t at = text.find(match); at != std::string_view::npos; at = text.find(match, from)) {
    out.append(text.substr(from, at - from));
    out.append(replacement);
    from = at + match.size();
  }
  out.append(text.substr(from));
  return out;
}

// Maps bytes by position: set "abc" with "xyz" turns "cab" into "zxy". Sets of unequal length give
// an empty string.
std::string TranslateText(std::string_view text, std::string_view set, std::string_view replacement) {
  if (set.size() != replacement.size()) return {};
  if (set.empty() || text.empty()) return std::string(text);
  // Wider than a byte, so that -1 can mean "unchanged" while all 256 byte values, 0 included, stay
  // usable as targets.
  int16_t target[256];
  for (int16_t &t : target) t = -1;
  for (size_t i = 0; i < set.size(); ++i) {
    int16_t &t = target[static_cast<uint8_t>(set[i])];
    // The first entry wins for a character listed twice: set "aa" with "xy" turns a into x.
    if (t < 0) t = static_cast<uint8_t>(replacement[i]);
  }
  std::string out(text);
  for (char &c : out) {
    int16_t t = target[static_cast<uint8_t>(c)];
    if (t >= 0) c = static_cast<char>(t);
  }
  return out;
}

std::string ReplaceAnyEach(std::string_view text, std::string_view set, std::string_view replacement) {
  if (set.empty()) return std::string(text);
  if (replacement.empty()) return RemoveOccurrences(text, set, true);
  if (replacement.size() == 1) return TranslateText(text, set, std::string(set.size(), replacement[0]));
  // In the order of the set, so a character that a replacement brings in is
  // replaced again when its own turn comes later.
  std::string out(text);
  for (char c : set) {
    bool fits = true;
    // With set "ab" and replacement "bc", the text "a" becomes "bc" and then "bcc". The limit is
    // checked on each turn, as the text can grow every time.
    out = ReplaceText(out, std::string_view(&c, 1), replacement, &fits);
    if (!fits) return {};
  }
  return out;
}

// ---- Handlers ----

DynString ReplaceDollar() {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return nullptr;
  std::string text = ParseText();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return nullptr;
  bool any = TakeKeyword(30);
  std::string match = ParseText();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return nullptr;
  bool with = TakeKeyword(400);
  std::string replacement = ParseText();
  if (AbortFlag || !Quorvelin_CheckCloseParens_Mandatory()) return nullptr;
  // The second keyword matters only together with the first; without the first, the plain rule is
  // used either way.
  if (any && with) return Result(ReplaceAnyEach(text, match, replacement));
  if (any) return Result(TranslateText(text, match, replacement));
  return Result(ReplaceText(text, match, replacement));
}

ExtendedValue ReplaceFast() {
  int32_t open = Quorvelin_CheckOpenParens_Optional();
  ExtendedValue address = ParseValue();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return 0;
  DynString match = nullptr, replacement = nullptr;
  Quorvelin_ParseStr(&match);
  if (!AbortFlag && Quorvelin_CheckComma_Mandatory()) Quorvelin_ParseStr(&replacement);
  if (!AbortFlag && open) Quorvelin_CheckCloseParens_Mandatory();
  uint32_t at = static_cast<uint32_t>(Int32View(address));
  ExtendedValue length = 0;
  // Address 0 is never a slot; any other address the script vouches for.
  if (!AbortFlag && at != 0) {
    DynString *slot = reinterpret_cast<DynString *>(static_cast<uintptr_t>(at));
    DynString held;
    // Copied bytewise, as the address need not be aligned for a handle.
    memcpy(&held, slot, sizeof held);
    bool fits = true;
    std::string out = ReplaceText(DynStrView(held), DynStrView(match), DynStrView(replacement), &fits);
    if (!fits) {
      TooLong();
    } else if (out != DynStrView(held)) {
      // Built before the old string is freed, so if this fails the slot still holds its former
      // text. Unchanged text keeps its handle.
      DynString fresh = Result(out);
      if (!AbortFlag) {
        memcpy(slot, &fresh, sizeof fresh);
        DynStrFree(held);
        held = fresh;
      }
    }
    length = AbortFlag ? 0 : static_cast<ExtendedValue>(DynStrLen(held));
  }
  // Both temporaries are freed here, also when parsing stopped halfway and one is still null.
  DynStrFree(match);
  DynStrFree(replacement);
  return length;
}
