// Text tools: turning a text around its end, keeping the characters of the
// digit and letter sets, cutting and patching between marks, wrapping, and
// filling numbered {n} place-holders.
#include "lib/text/text_internal.h"

using namespace textlib;

std::string RotateText(std::string_view text, int64_t n) {
  int64_t L = static_cast<int64_t>(text.size());
  if (L == 0) return {};
  // The count is whole before anything is cut, so both parts add up to L.
  n %= L;
  std::string out;
  out.reserve(text.size());
  if (n > 0) {
    out.append(text.substr(static_cast<size_t>(L - n)));
    out.append(text.substr(0, static_cast<size_t>(L - n)));
  } else {
    out.append(text.substr(static_cast<size_t>(-n)));
    out.append(text.substr(0, static_cast<size_t>(-n)));
  }
  return out;
}

std::string KeepCharacters(std::string_view text, std::string_view set) {
  std::string out;
  if (set.empty()) return out;
  bool member[256] = {};
  for (char c : set) member[static_cast<uint8_t>(c)] = true;
  for (char c : text)
    if (member[static_cast<uint8_t>(c)]) out.push_back(c);
  return out;
}

std::string GrabText(std::string_view text, std::string_view startMark, std::string_view endMark, ExtendedValue n) {
  std::string_view piece = FieldAt(text, {startMark, false}, Int32View(n + 1));
  return std::string(FieldAt(piece, {endMark, false}, 1));
}

std::string UnWrapText(std::string_view text, std::string_view left, std::string_view right) {
  if (!left.empty() && text.substr(0, left.size()) == left) text.remove_prefix(left.size());
  if (right.size() <= text.size() && text.substr(text.size() - right.size()) == right)
    text.remove_suffix(right.size());
  return std::string(text);
}

std::string PatchText(std::string_view text, std::string_view startMark, std::string_view endMark, int64_t k,
                      std::string_view newText) {
  // No occurrence is numbered 0 or below: such a k finds nothing to patch.
  if (startMark.empty() || k <= 0) return std::string(text);
  std::string t = AnsiUpper(text), start = AnsiUpper(startMark), end = AnsiUpper(endMark);
  int64_t p = 0, from = 1;
  for (int64_t i = 0; i < k; ++i) {
    p = SearchForward(t, start, from, false);
    if (p == 0) return std::string(text);
    from = p + static_cast<int64_t>(start.size());
  }
  int64_t e = end.empty() ? from : SearchForward(t, end, from, false);
  if (e == 0) return std::string(text);
  std::string out(text.substr(0, static_cast<size_t>(from - 1)));
  out.append(newText);
  out.append(text.substr(static_cast<size_t>(e - 1)));
  return out;
}

bool StrFormatText(std::string_view mask, const std::vector<std::string> &arguments, std::string *result) {
  std::string &out = *result;
  out.assign(mask);
  std::string next;
  for (size_t i = 0; i < arguments.size(); ++i) {
    std::string tag = "{" + std::to_string(i + 1) + "}";
    const std::string &argument = arguments[i];
    // One pass per argument: the search goes on behind each inserted text,
    // so a tag that the argument itself holds is not replaced again. The
    // occurrences are counted first, so a result too long is never built.
    uint64_t count = 0;
    for (size_t at = out.find(tag); at != std::string::npos; at = out.find(tag, at + tag.size())) ++count;
    if (count == 0) continue;
    if (out.size() + count * argument.size() - count * tag.size() > MaxTextLength) {
      out.clear();
      return false;
    }
    next.clear();
    next.reserve(static_cast<size_t>(out.size() + count * argument.size() - count * tag.size()));
    size_t from = 0;
    for (size_t at = out.find(tag); at != std::string::npos; at = out.find(tag, from)) {
      next.append(out, from, at - from);
      next.append(argument);
      from = at + tag.size();
    }
    next.append(out, from, std::string::npos);
    out.swap(next);
  }
  return true;
}

// ---- Handlers ----

namespace {

DynString KeepHandler(DynString set) {
  DynString text = Quorvelin_Parse1String();
  std::string out = AbortFlag ? std::string() : KeepCharacters(DynStrView(text), DynStrView(set));
  DynStrFree(text);
  return Result(out);
}

// The set as it was is the result; the new one comes from the argument.
DynString SetMaskHandler(DynString &set) {
  DynString text = Quorvelin_Parse1String();
  if (AbortFlag) {
    DynStrFree(text);
    return nullptr;
  }
  DynString previous = set;
  set = text;
  return previous;
}

// Three strings, optional parentheses, as Wrap$ and UnWrap$ read them.
bool ReadThreeTexts(std::string &a, std::string &b, std::string &c) {
  DynString first = nullptr, second = nullptr, third = nullptr;
  Quorvelin_Parse3String(&first, &second, &third);
  a.assign(DynStrView(first));
  b.assign(DynStrView(second));
  c.assign(DynStrView(third));
  DynStrFree(first);
  DynStrFree(second);
  DynStrFree(third);
  return !AbortFlag;
}

// [(] text, startMark, endMark: the start of Grab$ and Patch$.
bool ReadTextAndMarks(bool &open, std::string &text, std::string &startMark, std::string &endMark) {
  open = Quorvelin_CheckOpenParens_Optional();
  text = ParseText();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return false;
  startMark = ParseText();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return false;
  endMark = ParseText();
  return !AbortFlag;
}

}  // namespace

DynString RotateDollar() {
  DynString text = nullptr;
  ExtendedValue n = 0;
  ExtendedValue count = Quorvelin_Parse1StringXNumbers(1, 1, &text, &n, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                       nullptr, nullptr, nullptr, nullptr);
  std::string out;
  if (!AbortFlag && count == 1) out = RotateText(DynStrView(text), Int32View(n));
  DynStrFree(text);
  return Result(out);
}

DynString DigitDollar() { return KeepHandler(DigitChars); }
DynString LetterDollar() { return KeepHandler(LetterChars); }
DynString DigitSetMaskDollar() { return SetMaskHandler(DigitChars); }
DynString LetterSetMaskDollar() { return SetMaskHandler(LetterChars); }
DynString DigitGetMaskDollar() { return Result(DynStrView(DigitChars)); }
DynString LetterGetMaskDollar() { return Result(DynStrView(LetterChars)); }

DynString GrabDollar() {
  bool open = false;
  std::string text, startMark, endMark;
  if (!ReadTextAndMarks(open, text, startMark, endMark)) return nullptr;
  ExtendedValue n = 1;
  if (Quorvelin_CheckComma_Optional()) n = ParseValue();
  if (AbortFlag || (open && !Quorvelin_CheckCloseParens_Mandatory())) return nullptr;
  return Result(GrabText(text, startMark, endMark, n));
}

DynString WrapDollar() {
  std::string text, left, right;
  if (!ReadThreeTexts(text, left, right)) return nullptr;
  return Result(left + text + right);
}

DynString UnWrapDollar() {
  std::string text, left, right;
  if (!ReadThreeTexts(text, left, right)) return nullptr;
  return Result(UnWrapText(text, left, right));
}

DynString PatchDollar() {
  bool open = false;
  std::string text, startMark, endMark;
  if (!ReadTextAndMarks(open, text, startMark, endMark) || !Quorvelin_CheckComma_Mandatory()) return nullptr;
  ExtendedValue n = ParseValue();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return nullptr;
  std::string newText = ParseText();
  if (AbortFlag || (open && !Quorvelin_CheckCloseParens_Mandatory())) return nullptr;
  return Result(PatchText(text, startMark, endMark, Int32View(n), newText));
}

DynString StrFormatDollar() {
  bool open = Quorvelin_CheckOpenParens_Optional();
  std::string mask = ParseText();
  if (AbortFlag) return nullptr;
  std::vector<std::string> arguments;
  while (Quorvelin_CheckComma_Optional()) {
    arguments.push_back(ParseText());
    if (AbortFlag) return nullptr;
  }
  if (open && !Quorvelin_CheckCloseParens_Mandatory()) return nullptr;
  std::string out;
  if (!StrFormatText(mask, arguments, &out)) return TooLong();
  return Result(out);
}
