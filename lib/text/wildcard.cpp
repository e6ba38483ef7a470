// Wildcard matching for IsLike: one forward pass over text and pattern that
// never goes back. A "*" takes the shortest run up to the next pattern
// character (with one look-ahead for a literal segment before another star)
// and is never retried, so some texts that a backtracking matcher would take
// do not match; scripts rely on that.
#include "lib/text/text_internal.h"

using namespace textlib;

namespace {

// Text and pattern with their end marks: the positions just past their last
// characters, which read as code 0.
struct Marked {
  std::string s;
  size_t end;
  explicit Marked(std::string text) : s(std::move(text)), end(s.size()) { s.push_back('\0'); }
  bool AtEnd(size_t at) const { return at >= end; }
};

enum class ListResult { Miss, Hit };

// The list of the "[" at j against t; on a hit j ends on the list's "]".
ListResult MatchList(const Marked &P, size_t &j, uint8_t t) {
  size_t q = j + 1;
  bool negated = false;
  if (!P.AtEnd(q) && P.s[q] == '!') {
    negated = true;
    ++q;
  }
  for (;;) {
    if (P.AtEnd(q)) return ListResult::Miss;
    uint8_t c = static_cast<uint8_t>(P.s[q]);
    if (c == ']') {
      if (!negated) return ListResult::Miss;
      j = q;
      return ListResult::Hit;
    }
    bool held;
    uint8_t before = static_cast<uint8_t>(P.s[q - 1]), after = static_cast<uint8_t>(P.s[q + 1]);
    if (c == '-' && !(before == '[' || before == '!' || after == ']')) {
      // A range from the character before to the one after; a miss goes on
      // behind its upper end, which may itself begin another range.
      held = t >= before && t <= after;
      if (!held) {
        if (P.AtEnd(q + 1)) return ListResult::Miss;
        ++q;
      }
    } else {
      held = t == c;
    }
    if (held) {
      if (negated) return ListResult::Miss;
      while (P.s[q] != ']') {
        if (P.AtEnd(q)) return ListResult::Miss;
        ++q;
      }
      j = q;
      return ListResult::Hit;
    }
    ++q;
  }
}

}  // namespace

int32_t WildcardMatch(std::string_view text, std::string_view pattern, int16_t caseSensitive) {
  Marked T(caseSensitive == 0 ? AnsiUpper(text) : std::string(text));
  Marked P(caseSensitive == 0 ? AnsiUpper(pattern) : std::string(pattern));
  size_t i = 0, j = 0;
  // Where the rests last differed, for the offset i - j they had then: until
  // i passes it at that offset the rests cannot be equal, which keeps long
  // literal runs from being compared again at every step.
  size_t knownOffset = SIZE_MAX, knownMismatch = 0;
  for (;;) {
    // The rests equal, end marks included: whatever wildcards they hold.
    if (T.s.size() - i == P.s.size() - j && !(i - j == knownOffset && i <= knownMismatch)) {
      size_t m = 0, n = T.s.size() - i;
      while (m < n && T.s[i + m] == P.s[j + m]) ++m;
      if (m == n) return 1;
      knownOffset = i - j;
      knownMismatch = i + m;
    }
    if (P.AtEnd(j)) return 0;
    uint8_t p = static_cast<uint8_t>(P.s[j]), t = static_cast<uint8_t>(T.s[i]);
    switch (p) {
      case '#':
        if (T.AtEnd(i) || t < '0' || t > '9') return 0;
        break;
      case '?':
        if (T.AtEnd(i)) return 0;
        break;
      case '[':
        if (MatchList(P, j, t) == ListResult::Miss || T.AtEnd(i)) return 0;
        break;
      case '*': {
        // The character after the star is taken literally here.
        ++j;
        // A star that ends the pattern takes the rest of the text.
        if (P.AtEnd(j)) return 1;
        p = static_cast<uint8_t>(P.s[j]);
        while (static_cast<uint8_t>(T.s[i]) != p && !T.AtEnd(i)) ++i;
        if (static_cast<uint8_t>(T.s[i]) == p) {
          size_t star = P.AtEnd(j) ? std::string::npos : P.s.find('*', j + 1);
          if (star != std::string::npos && star < P.end) {
            std::string_view segment(P.s.data() + j, star - j);
            size_t k = T.s.find(segment, i + 1);
            if (k != std::string::npos && k + segment.size() <= T.end) {
              i = k + segment.size() - 1;
              j = star - 1;
            }
          }
        }
        if (T.AtEnd(i)) return P.AtEnd(j) ? 1 : 0;
        break;
      }
      default:
        if (T.AtEnd(i) || t != p) return 0;
        break;
    }
    ++i;
    ++j;
  }
}

ExtendedValue IsLike() {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return 0;
  std::string text = ParseText();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return 0;
  std::string pattern = ParseText();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return 0;
  ExtendedValue caseSensitive = ParseValue();
  if (AbortFlag || !Quorvelin_CheckCloseParens_Mandatory()) return 0;
  // Only the low 16 bits of the rounded value count.
  int16_t flag = static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint64_t>(RoundToInt64(caseSensitive))));
  return WildcardMatch(text, pattern, flag);
}
