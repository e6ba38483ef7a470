// Text tools: turning a text around its end, keeping the characters of the
// digit and letter sets, cutting and patching between marks, wrapping, and
// filling numbered {n} place-holders.
#include "lib/text/text_internal.h"
#include "engine/keywords.h"
#include "engine/lifecycle.h"

#include <algorithm>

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

namespace {

// StrFormat$ replaces the tags of argument 1 in the whole text, then those of
// argument 2 in the text that gives, and so on, so a tag that an argument or
// an insertion next to other text brings in is replaced in its own turn. Two
// tags never overlap ("{" and "}" are no digits), so a tag once in the text
// stays whole until its turn: the text is kept as a list of pieces, each tag
// of a number still to come a piece of its own, filed under its number. An
// insertion is then the work of its own length, and only its two edges are
// read again for a tag that runs across them.
struct FormatPiece {
  const char *text;     // literal bytes (none for a tag)
  uint32_t length;
  int32_t previous, next;
  int32_t tag;          // the argument number of a tag; 0 for literal text; -1 for the ends
};

struct FormatSegment {
  uint32_t offset, length;
  int32_t tag;
};

class TagFiller {
 public:
  TagFiller(std::string_view mask, const std::vector<std::string> &arguments)
      : arguments_(arguments), count_(static_cast<int32_t>(arguments.size())) {
    for (int32_t n = count_; n > 0; n /= 10) ++digits_;
    pieces_.push_back(FormatPiece{nullptr, 0, -1, 1, -1});
    pieces_.push_back(FormatPiece{nullptr, 0, 0, -1, -1});
    tagged_.resize(static_cast<size_t>(count_) + 1);
    segments_.resize(static_cast<size_t>(count_) + 1);
    segmented_.assign(static_cast<size_t>(count_) + 1, false);
    std::vector<FormatSegment> maskSegments;
    Segment(mask, 0, maskSegments);
    InsertAfter(0, mask.data(), maskSegments);
    length_ = mask.size();
  }

  bool Fill(std::string &out) {
    for (int32_t k = 1; k <= count_; ++k) {
      const std::vector<int32_t> tags = std::move(tagged_[static_cast<size_t>(k)]);
      if (tags.empty()) continue;
      const std::string &argument = arguments_[static_cast<size_t>(k - 1)];
      const uint64_t count = tags.size(), tagLength = TagLength(k);
      if (length_ + count * argument.size() - count * tagLength > MaxTextLength) return false;
      length_ = length_ + count * argument.size() - count * tagLength;
      if (!segmented_[static_cast<size_t>(k)]) {
        Segment(argument, k, segments_[static_cast<size_t>(k)]);
        segmented_[static_cast<size_t>(k)] = true;
      }
      for (int32_t tag : tags) Replace(tag, k, argument);
    }
    out.clear();
    out.reserve(static_cast<size_t>(length_));
    for (int32_t i = pieces_[0].next; pieces_[static_cast<size_t>(i)].tag >= 0; i = pieces_[static_cast<size_t>(i)].next)
      out.append(pieces_[static_cast<size_t>(i)].text, pieces_[static_cast<size_t>(i)].length);
    return true;
  }

 private:
  uint64_t TagLength(int32_t k) const {
    uint64_t n = 2;
    for (; k > 0; k /= 10) ++n;
    return n;
  }

  // The number of the tag that starts at text[0], above after and at most
  // the argument count; 0 when none starts there. length gets its length.
  int32_t TagAt(const char *text, size_t available, int32_t after, size_t &length) const {
    if (available < 3 || text[0] != '{' || text[1] < '1' || text[1] > '9') return 0;
    int64_t value = 0;
    size_t i = 1;
    for (; i < available && text[i] >= '0' && text[i] <= '9'; ++i) {
      if (static_cast<int32_t>(i) > digits_) return 0;
      value = value * 10 + (text[i] - '0');
    }
    if (i >= available || text[i] != '}' || value <= after || value > count_) return 0;
    length = i + 1;
    return static_cast<int32_t>(value);
  }

  // The text cut into literal runs and the tags of numbers above after.
  void Segment(std::string_view text, int32_t after, std::vector<FormatSegment> &segments) const {
    size_t from = 0;
    for (size_t at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1)) {
      size_t length = 0;
      const int32_t tag = TagAt(text.data() + at, text.size() - at, after, length);
      if (!tag) continue;
      if (at > from) segments.push_back(FormatSegment{static_cast<uint32_t>(from), static_cast<uint32_t>(at - from), 0});
      segments.push_back(FormatSegment{static_cast<uint32_t>(at), static_cast<uint32_t>(length), tag});
      from = at + length;
      at = from - 1;
    }
    if (from < text.size())
      segments.push_back(FormatSegment{static_cast<uint32_t>(from), static_cast<uint32_t>(text.size() - from), 0});
  }

  int32_t NewPiece(const char *text, uint32_t length, int32_t tag) {
    pieces_.push_back(FormatPiece{text, length, -1, -1, tag});
    const int32_t index = static_cast<int32_t>(pieces_.size() - 1);
    if (tag > 0) tagged_[static_cast<size_t>(tag)].push_back(index);
    return index;
  }

  void Link(int32_t left, int32_t right) {
    pieces_[static_cast<size_t>(left)].next = right;
    pieces_[static_cast<size_t>(right)].previous = left;
  }

  // The segments of base linked in behind piece at; the last piece linked.
  int32_t InsertAfter(int32_t at, const char *base, const std::vector<FormatSegment> &segments) {
    const int32_t after = pieces_[static_cast<size_t>(at)].next;
    for (const FormatSegment &segment : segments) {
      const int32_t piece = NewPiece(base + segment.offset, segment.length, segment.tag);
      Link(at, piece);
      at = piece;
    }
    Link(at, after);
    return at;
  }

  void Replace(int32_t tag, int32_t k, const std::string &argument) {
    const int32_t before = pieces_[static_cast<size_t>(tag)].previous, after = pieces_[static_cast<size_t>(tag)].next;
    Link(before, after);
    if (argument.empty()) {
      Edge(before, after, k);
      return;
    }
    const int32_t last = InsertAfter(before, argument.data(), segments_[static_cast<size_t>(k)]);
    const int32_t first = pieces_[static_cast<size_t>(before)].next;
    // The pieces are marked gone by a tag read across the first edge, which
    // then covers the second one too.
    Edge(before, first, k);
    if (pieces_[static_cast<size_t>(last)].previous >= 0) Edge(last, pieces_[static_cast<size_t>(last)].next, k);
  }

  // Files a tag of a number above k that runs across the edge between the
  // literal pieces left and right.
  void Edge(int32_t left, int32_t right, int32_t k) {
    const size_t reach = static_cast<size_t>(digits_) + 1;   // a tag's length less one
    struct Place {
      int32_t piece;
      uint32_t offset;
    };
    char window[24];
    Place places[24];
    size_t leftCount = 0;
    for (int32_t i = left; leftCount < reach && pieces_[static_cast<size_t>(i)].tag == 0;
         i = pieces_[static_cast<size_t>(i)].previous) {
      const FormatPiece &piece = pieces_[static_cast<size_t>(i)];
      for (uint32_t o = piece.length; o > 0 && leftCount < reach; --o) {
        places[leftCount] = Place{i, o - 1};
        window[leftCount++] = piece.text[o - 1];
      }
    }
    if (leftCount == 0) return;
    std::reverse(window, window + leftCount);
    std::reverse(places, places + leftCount);
    size_t size = leftCount;
    for (int32_t i = right; size < leftCount + reach && pieces_[static_cast<size_t>(i)].tag == 0;
         i = pieces_[static_cast<size_t>(i)].next) {
      const FormatPiece &piece = pieces_[static_cast<size_t>(i)];
      for (uint32_t o = 0; o < piece.length && size < leftCount + reach; ++o) {
        places[size] = Place{i, o};
        window[size++] = piece.text[o];
      }
    }
    for (size_t at = 0; at < leftCount; ++at) {
      size_t length = 0;
      const int32_t tag = TagAt(window + at, size - at, k, length);
      if (!tag || at + length <= leftCount) continue;
      const Place start = places[at], end = places[at + length - 1];
      FormatPiece &first = pieces_[static_cast<size_t>(start.piece)];
      int32_t in = start.offset > 0 ? start.piece : first.previous;
      int32_t out = end.offset + 1 < pieces_[static_cast<size_t>(end.piece)].length ? end.piece
                                                                                     : pieces_[static_cast<size_t>(end.piece)].next;
      for (int32_t i = start.piece; i != end.piece;) {   // every piece between is covered whole
        const int32_t next = pieces_[static_cast<size_t>(i)].next;
        if (i != in) pieces_[static_cast<size_t>(i)].previous = -1;
        i = next;
      }
      if (end.piece != out) pieces_[static_cast<size_t>(end.piece)].previous = -1;
      if (start.offset > 0) pieces_[static_cast<size_t>(start.piece)].length = start.offset;
      if (end.piece == out) {
        FormatPiece &kept = pieces_[static_cast<size_t>(end.piece)];
        kept.text += end.offset + 1;
        kept.length -= end.offset + 1;
      }
      const int32_t piece = NewPiece(nullptr, static_cast<uint32_t>(length), tag);
      Link(in, piece);
      Link(piece, out);
      return;   // tags do not overlap: at most one runs across an edge
    }
  }

  const std::vector<std::string> &arguments_;
  const int32_t count_;
  int32_t digits_ = 0;
  uint64_t length_ = 0;
  std::vector<FormatPiece> pieces_;
  std::vector<std::vector<int32_t>> tagged_;         // the tag pieces by number
  std::vector<std::vector<FormatSegment>> segments_;  // each argument cut into runs and tags
  std::vector<bool> segmented_;
};

}  // namespace

bool StrFormatText(std::string_view mask, const std::vector<std::string> &arguments, std::string *result) {
  if (arguments.empty()) {
    result->assign(mask);
    return true;
  }
  TagFiller filler(mask, arguments);
  if (filler.Fill(*result)) return true;
  result->clear();
  return false;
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
