// Using$: a mask whose fields take the values one by one. Each value makes one
// pass over the text built so far, which copies it, fills the first field that
// suits the value and stops at the next field; what earlier passes wrote is
// mask text to the later ones. Every buffer grows with its text, so passes and
// fields of any length follow the same rules.
#include "lib/text/text_internal.h"
#include "engine/fast_paths.h"
#include "engine/keywords.h"
#include "eval/eval.h"

#include <string.h>

using namespace textlib;

namespace {

enum class PassEnd { Placed, NotPlaced, GaveUp };

struct PassResult {
  PassEnd end;
  size_t stop;  // where the part of the text kept behind the output begins
};

// A number field as read from the mask: widths count characters.
struct NumberField {
  int64_t width = 0, integers = 0, fractions = 0;
  int64_t carets = 0;  // 3 to 6 for the exponent form, else 0
  bool point = false, grouping = false, leadingPlus = false, currency = false, fillSet = false;
  char trailing = 0;   // '+' or '-' for a trailing sign marker
  char fill = ' ';
};

// The text from where a pass begins to its end, in two parts: in front of
// the gap of the text's buffer and behind it.
struct SplitView {
  const char *front;
  size_t frontSize;
  const char *back;
  size_t total;
  char operator[](size_t i) const { return i < frontSize ? front[i] : back[i - frontSize]; }
  size_t size() const { return total; }
};

// Mask text behind a filled field, up to the next field; returns where it stopped.
template <class Text>
size_t CopyAfterField(const Text &t, size_t i, std::string &out) {
  size_t n = t.size();
  while (i < n) {
    char c = t[i];
    bool hasNext = i + 1 < n;
    char next = hasNext ? t[i + 1] : 0;
    if (c == '_') {
      if (!hasNext) {
        out.push_back('_');
        return n;
      }
      out.push_back(next);
      i += 2;
      continue;
    }
    if (c == '!' || c == '&' || c == '#' || (c == '*' && hasNext)) return i;
    if (hasNext && ((c == '+' && (next == '#' || next == '.')) || (c == '\\' && (next == '\\' || next == ' ')) ||
                    (c == '.' && next == '#') || (c == '$' && next == '$') ||
                    (c == ',' && (next == '.' || next == ','))))
      return i;
    out.push_back(c);
    ++i;
  }
  return n;
}

template <class Text>
PassResult TextPass(const Text &t, std::string_view s, std::string &out) {
  size_t n = t.size(), i = 0;
  while (i < n) {
    char c = t[i];
    bool hasNext = i + 1 < n;
    char next = hasNext ? t[i + 1] : 0;
    if (c == '_') {
      if (!hasNext) return {PassEnd::NotPlaced, i};
      out.push_back(next);
      i += 2;
      continue;
    }
    if (c == '&') {
      out.append(s);
      return {PassEnd::Placed, CopyAfterField(t, i + 1, out)};
    }
    if (c == '!') {
      out.push_back(s.empty() ? ' ' : s[0]);
      return {PassEnd::Placed, CopyAfterField(t, i + 1, out)};
    }
    if (c == '\\') {
      size_t j = i + 1;
      while (j < n && t[j] == ' ') ++j;
      if (j >= n || t[j] != '\\') return {PassEnd::GaveUp, 0};
      size_t width = j - i + 1;
      std::string_view piece = s.substr(0, width);
      out.append(piece);
      out.append(width - piece.size(), ' ');
      return {PassEnd::Placed, CopyAfterField(t, j + 1, out)};
    }
    // A number field comes first: the text is not placed.
    if (c == '#' || (hasNext && (next == '*' || (c == '.' && next == '#') || (c == '$' && next == '$') ||
                                 (c == ',' && (next == '.' || next == ',')))))
      return {PassEnd::NotPlaced, i};
    out.push_back(c);
    ++i;
  }
  return {PassEnd::NotPlaced, n};
}

void PutDecimal(std::string &out, int64_t value, int64_t minimumDigits) {
  std::string text = std::to_string(value);
  if (static_cast<int64_t>(text.size()) < minimumDigits) out.append(static_cast<size_t>(minimumDigits) - text.size(), '0');
  out += text;
}

// The number written into its field; the field grows to show it whole.
// digits is the room the digits are worked in; what it held does not matter.
std::string FormatField(ExtendedValue x, const NumberField &field, std::string &digits) {
  DecimalDigitString dd = DecimalDigits(x, 18);
  digits.assign(dd.digits, static_cast<size_t>(dd.count));
  digits.push_back('0');
  int64_t P = dd.point;
  bool negative = x < 0;
  int64_t W = field.width, I = field.integers, F = field.fractions, K = I, C = field.carets;
  bool exponentForm = C > 0;

  if (!field.leadingPlus && !field.trailing && (negative || exponentForm)) {
    // The sign takes an integer position.
    if (I == 1 && F == 0) {
      W += 1;
      K = 2;
    } else if (I == 0) {
      W += 1;
    } else {
      I -= 1;
      K -= 1;
    }
  }
  int64_t E = 0;
  if (!exponentForm) {
    if (P >= 1 && P + F > 19) {
      exponentForm = true;
      int64_t e = P - K;
      C = e > 999 ? 6 : e > 99 ? 5 : 4;
      W += C;
    } else {
      if (P < 0) {
        digits.insert(0, static_cast<size_t>(P < -18 ? 18 : -P), '0');
        P = 0;
      }
      if (K < P) {
        W += P - I;
        I = P;
      }
      K = P;
    }
  }
  if (exponentForm) E = P - K;

  size_t keep = static_cast<size_t>(K + F);
  if (digits.size() < keep + 1) digits.append(keep + 1 - digits.size(), '0');
  if (keep == 0) {
    // Nothing is kept (a number below 1 with no digit to show): 0.5 gives 1.
    bool one = digits[0] >= '5';
    digits.clear();
    if (one) {
      digits = "1";
      K = 1;
      if (I == 0) {
        I += 1;
        W += 1;
      }
    }
  } else {
    char first = digits[keep];
    bool up = first > '5';
    if (first == '5') {
      up = digits.find_first_not_of('0', keep + 1) != std::string::npos || (digits[keep - 1] - '0') % 2 == 1;
    }
    digits.resize(keep);
    if (up) {
      size_t j = keep;
      while (j > 0 && digits[j - 1] == '9') digits[--j] = '0';
      if (j > 0) {
        digits[j - 1]++;
      } else {
        digits.insert(0, 1, '1');
        if (exponentForm) {
          digits.pop_back();
          E += 1;
        } else {
          K += 1;
          if (I < K) {
            I += 1;
            W += 1;
          }
        }
      }
    }
  }

  std::string integerPart;
  if (I == 0) {
  } else if (K == 0) {
    integerPart = "0";
  } else {
    std::string_view whole(digits.data(), static_cast<size_t>(K));
    if (field.grouping) {
      size_t lead = whole.size() % 3;
      if (lead == 0) lead = 3;
      integerPart.assign(whole.substr(0, lead));
      for (size_t at = lead; at < whole.size(); at += 3) {
        integerPart.push_back(',');
        integerPart.append(whole.substr(at, 3));
      }
      int64_t need = static_cast<int64_t>(integerPart.size());
      if (need > I) {
        W += need - I;
        I = need;
      }
    } else {
      integerPart.assign(whole);
    }
  }

  std::string content;
  if (negative && !field.trailing) content.push_back('-');
  else if (field.leadingPlus) content.push_back('+');
  if (field.currency) content.push_back('$');
  content += integerPart;
  if (field.point) content.push_back('.');
  content.append(digits, static_cast<size_t>(K), static_cast<size_t>(F));
  if (exponentForm) {
    content.push_back('E');
    content.push_back(E < 0 ? '-' : '+');
    int64_t magnitude = E < 0 ? -E : E;
    int64_t room = C - 2;
    int64_t needed = static_cast<int64_t>(std::to_string(magnitude).size());
    if (needed > room) {
      W += needed - room;
      room = needed;
    }
    PutDecimal(content, magnitude, room);
  }
  if (field.trailing) content.push_back(negative ? '-' : field.trailing == '+' ? '+' : ' ');
  if (static_cast<int64_t>(content.size()) >= W) return content;
  std::string text(static_cast<size_t>(W) - content.size(), field.fill);
  return text + content;
}

template <class Text>
PassResult NumberPass(const Text &t, ExtendedValue x, std::string &out, std::string &digits) {
  NumberField field;
  bool markers = false, begun = false;
  size_t n = t.size(), i = 0;
  // Searching: literals are copied, markers on the way belong to the field.
  while (i < n) {
    char c = t[i];
    bool hasNext = i + 1 < n;
    char next = hasNext ? t[i + 1] : 0;
    if (c == '_') {
      if (!hasNext) return markers ? PassResult{PassEnd::GaveUp, 0} : PassResult{PassEnd::NotPlaced, i};
      out.push_back(next);
      i += 2;
      continue;
    }
    if (c == '#' || c == ',') {
      begun = true;
      break;
    }
    if (c == '^') return {PassEnd::GaveUp, 0};
    if (c == '!' || c == '&' || c == '\\') break;
    if (c == '+') {
      if (field.leadingPlus) break;
      field.leadingPlus = true;
      field.width += 1;
      markers = true;
      ++i;
      continue;
    }
    if (c == '*') {
      if (!hasNext) {
        out.push_back(c);
        ++i;
        continue;
      }
      if (field.fillSet || field.currency) break;
      field.fillSet = true;
      field.fill = next;
      field.width += 2;
      field.integers += 2;
      markers = true;
      i += 2;
      if (i < n && t[i] == '$') {
        field.currency = true;
        field.width += 1;
        ++i;
      }
      continue;
    }
    if (c == '$') {
      if (!hasNext) break;
      if (next != '$') {
        out.push_back(c);
        ++i;
        continue;
      }
      if (field.currency) break;
      field.currency = true;
      field.integers += 1;
      field.width += 2;
      markers = true;
      i += 2;
      continue;
    }
    if (c == '.' && next == '#') {
      if (field.point) break;
      field.point = true;
      field.width += 1;
      markers = true;
      ++i;
      continue;
    }
    out.push_back(c);
    ++i;
  }
  if (i >= n) return markers ? PassResult{PassEnd::GaveUp, 0} : PassResult{PassEnd::NotPlaced, n};

  if (begun) {
    bool startsWithComma = t[i] == ',';
    bool anyDigit = false;
    while (i < n) {
      char c = t[i];
      if (c == '#') {
        if (field.point) field.fractions += 1;
        else field.integers += 1;
        field.width += 1;
        anyDigit = true;
        ++i;
      } else if (c == '.') {
        if (field.point) break;
        field.point = true;
        field.width += 1;
        ++i;
      } else if (c == ',') {
        if (field.point) {
          if (!startsWithComma) break;
          field.fractions += 1;
        } else {
          field.grouping = true;
          field.integers += 1;
        }
        field.width += 1;
        ++i;
      } else if (c == '^') {
        if (!anyDigit) return {PassEnd::GaveUp, 0};
        if (t[i - 1] != '#') break;
        size_t j = i;
        while (j < n && t[j] == '^') ++j;
        size_t count = j - i;
        if (count < 3 || count > 6) return {PassEnd::GaveUp, 0};
        field.carets = static_cast<int64_t>(count);
        field.grouping = false;
        field.width += static_cast<int64_t>(count);
        i = j;
        if (i < n && (t[i] == '+' || t[i] == '-') && !field.leadingPlus) {
          field.trailing = t[i];
          field.width += 1;
          ++i;
        }
        break;
      } else {
        if ((c == '+' || c == '-') && !field.leadingPlus) {
          field.trailing = c;
          field.width += 1;
          ++i;
        }
        break;
      }
    }
  }
  out += FormatField(x, field, digits);
  return {PassEnd::Placed, CopyAfterField(t, i, out)};
}

void ApplyPass(std::string &text, std::string &out, PassResult result) {
  if (result.end == PassEnd::GaveUp) return;
  out.append(text, result.stop, std::string::npos);
  text.swap(out);
}

// Whether a pass of either kind copies the character at i as it is and reads
// on in the state it began in: then a pass may as well begin behind it.
template <class Text>
bool CopiedByTextPass(const Text &t, size_t i) {
  const char c = t[i];
  if (c == '_' || c == '&' || c == '!' || c == '\\' || c == '#') return false;
  if (i + 1 >= t.size()) return true;
  const char next = t[i + 1];
  return !(next == '*' || (c == '.' && next == '#') || (c == '$' && next == '$') ||
           (c == ',' && (next == '.' || next == ',')));
}

template <class Text>
bool CopiedByNumberPass(const Text &t, size_t i) {
  const char c = t[i];
  switch (c) {
    case '_': case '#': case ',': case '^': case '!': case '&': case '\\': case '+': case '*':
      return false;
    default:
      break;
  }
  const bool hasNext = i + 1 < t.size();
  const char next = hasNext ? t[i + 1] : 0;
  if (c == '$') return hasNext && next != '$';
  return !(c == '.' && next == '#');
}

}  // namespace

// Every pass reads the text from its start, but the part in front that a
// pass of its kind copies unchanged (no field, marker or escape in it) needs
// no second reading: each kind's pass begins behind its part. The text is a
// gap buffer whose gap stands where the last pass changed it, so writing a
// pass's output moves only what lies between two changes. A pass that placed
// nothing and changed nothing is not made again until the text changes.
UsingFiller::UsingFiller(std::string_view mask) : buffer_(mask), gapStart_(mask.size()), gapEnd_(mask.size()) {}

// A gap of this many bytes is made at once, so that short results need no
// widening.
constexpr size_t LentGap = 64;
// A lent buffer grown beyond this is not kept for the next filler.
constexpr size_t LentKeptLimit = 1u << 16;

UsingFiller::UsingFiller(std::string_view mask, std::string &textRoom, std::string &outRoom,
                         std::string &digitsRoom)
    : gapStart_(mask.size()), textHome_(&textRoom), outHome_(&outRoom), digitsHome_(&digitsRoom) {
  buffer_.swap(textRoom);
  out_.swap(outRoom);
  buffer_.assign(mask);
  buffer_.resize(mask.size() + LentGap);
  gapEnd_ = buffer_.size();
}

UsingFiller::~UsingFiller() {
  if (!textHome_) return;
  if (buffer_.capacity() > LentKeptLimit) std::string().swap(buffer_);
  if (out_.capacity() > LentKeptLimit) std::string().swap(out_);
  if (digitsHome_->capacity() > LentKeptLimit) std::string().swap(*digitsHome_);
  buffer_.swap(*textHome_);
  out_.swap(*outHome_);
}

DynString UsingFiller::TextResult() const {
  const size_t length = Length();
  if (length == 0) return nullptr;
  DynString s = length <= MaxTextLength ? DynStrAllocRaw(static_cast<uint32_t>(length)) : nullptr;
  if (!s) {
    RaiseRunTimeError(ErrRunTime, "Out of memory");
    return nullptr;
  }
  memcpy(s, buffer_.data(), gapStart_);
  memcpy(s + gapStart_, buffer_.data() + gapEnd_, buffer_.size() - gapEnd_);
  return s;
}

size_t UsingFiller::Length() const { return gapStart_ + (buffer_.size() - gapEnd_); }

void UsingFiller::PlaceText(std::string_view value) { Place(kinds_[0], &value, 0); }
void UsingFiller::PlaceNumber(ExtendedValue x) { Place(kinds_[1], nullptr, x); }

void UsingFiller::Place(KindState &kind, const std::string_view *text, ExtendedValue x) {
  if (kind.idleAt == version_) return;
  const size_t length = Length();
  const SplitView whole{buffer_.data(), gapStart_, buffer_.data() + gapEnd_, length};
  size_t &start = kind.start;
  if (text)
    while (start < length && CopiedByTextPass(whole, start)) ++start;
  else
    while (start < length && CopiedByNumberPass(whole, start)) ++start;
  SplitView rest = start < gapStart_
                       ? SplitView{buffer_.data() + start, gapStart_ - start, buffer_.data() + gapEnd_, length - start}
                       : SplitView{nullptr, 0, buffer_.data() + gapEnd_ + (start - gapStart_), length - start};
  out_.clear();
  std::string ownDigits;
  const PassResult result =
      text ? TextPass(rest, *text, out_) : NumberPass(rest, x, out_, digitsHome_ ? *digitsHome_ : ownDigits);
  if (result.end == PassEnd::GaveUp) {
    kind.idleAt = version_;
    return;
  }
  // The text becomes what lies in front of start, the output, and the rest
  // behind where the pass stopped; only from the first byte that differs on.
  size_t same = 0;
  while (same < out_.size() && same < result.stop && out_[same] == rest[same]) ++same;
  if (same == out_.size() && same == result.stop) {
    if (result.end != PassEnd::Placed) kind.idleAt = version_;
    return;
  }
  const size_t change = start + same;
  MoveGap(change);
  gapEnd_ += result.stop - same;
  const size_t written = out_.size() - same;
  if (gapEnd_ - gapStart_ < written) Widen(written);
  memcpy(&buffer_[gapStart_], out_.data() + same, written);
  gapStart_ += written;
  ++version_;
  // A byte in front of the change may read differently before the new one.
  const size_t kept = change > 0 ? change - 1 : 0;
  for (KindState &each : kinds_)
    if (each.start > kept) each.start = kept;
}

void UsingFiller::MoveGap(size_t at) {
  if (at < gapStart_) {
    const size_t count = gapStart_ - at;
    memmove(&buffer_[gapEnd_ - count], &buffer_[at], count);
    gapStart_ = at;
    gapEnd_ -= count;
  } else if (at > gapStart_) {
    const size_t count = at - gapStart_;
    memmove(&buffer_[gapStart_], &buffer_[gapEnd_], count);
    gapStart_ = at;
    gapEnd_ += count;
  }
}

void UsingFiller::Widen(size_t room) {
  const size_t tail = buffer_.size() - gapEnd_;
  size_t size = 2 * buffer_.size();
  if (size < gapStart_ + room + tail + 64) size = gapStart_ + room + tail + 64;
  std::string wider(size, '\0');
  memcpy(&wider[0], buffer_.data(), gapStart_);
  memcpy(&wider[size - tail], buffer_.data() + gapEnd_, tail);
  buffer_.swap(wider);
  gapEnd_ = size - tail;
}

std::string UsingFiller::Text() const {
  std::string text;
  text.reserve(Length());
  text.append(buffer_, 0, gapStart_);
  text.append(buffer_, gapEnd_, std::string::npos);
  return text;
}

void UsingPlaceNumber(std::string &text, ExtendedValue x) {
  std::string out, digits;
  PassResult result = NumberPass(std::string_view(text), x, out, digits);
  ApplyPass(text, out, result);
}

void UsingPlaceText(std::string &text, std::string_view value) {
  std::string out;
  PassResult result = TextPass(std::string_view(text), value, out);
  ApplyPass(text, out, result);
}

namespace {

// The values after the mask up to its closing parenthesis, each placed as it
// is read (a text by placeText); false where reading them ended in an error.
template <typename PlaceText> bool PlaceValues(UsingFiller &filler, PlaceText placeText) {
  while (Quorvelin_CheckComma_Optional()) {
    int32_t type = Quorvelin_DetermineType();
    if (type == MainTypeNumber) {
      ExtendedValue x = ParseValue();
      if (AbortFlag) return false;
      filler.PlaceNumber(x);
    } else if (type == MainTypeString) {
      placeText();
      if (AbortFlag) return false;
    } else {
      break;
    }
  }
  return Quorvelin_CheckCloseParens_Mandatory();
}

// The filler's buffers, lent from one Using$ to the next; a Using$ read in a
// value of another, while they are lent, works in buffers of its own.
struct UsingRooms {
  std::string text, out, digits;
  bool lent = false;
};
UsingRooms KeptUsingRooms;

struct UsingRoomsLent {
  UsingRooms &rooms;
  explicit UsingRoomsLent(UsingRooms &r) : rooms(r) { rooms.lent = true; }
  ~UsingRoomsLent() { rooms.lent = false; }
};

// Using$ with its mask and texts read without copies and the filler in the
// lent buffers: the same passes over the same text as UsingDollar's.
DynString UsingDollarInRooms() {
  UsingRoomsLent lent(KeptUsingRooms);
  TextItem mask;
  ParseTextItem(mask);
  if (AbortFlag) return nullptr;
  // The filler copies the mask before a value's evaluation can change where
  // it was read from.
  UsingFiller filler(mask.view, KeptUsingRooms.text, KeptUsingRooms.out, KeptUsingRooms.digits);
  if (!PlaceValues(filler, [&filler] {
        TextItem value;
        ParseTextItem(value);
        if (!AbortFlag) filler.PlaceText(value.view);
      }))
    return nullptr;
  return filler.TextResult();
}

}  // namespace

DynString UsingDollar() {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return nullptr;
  if (UsingRoomsKept && !KeptUsingRooms.lent) return UsingDollarInRooms();
  std::string mask = ParseText();
  if (AbortFlag) return nullptr;
  UsingFiller filler(mask);
  if (!PlaceValues(filler, [&filler] {
        std::string value = ParseText();
        if (!AbortFlag) filler.PlaceText(value);
      }))
    return nullptr;
  return Result(filler.Text());
}
