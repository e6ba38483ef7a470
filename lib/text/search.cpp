// Searching and extracting: the matching rules (forward, backward, counting,
// removal, each also in the Any form where the match is a set of characters)
// and the keywords InStr, Tally, In$, Extract$, Remain$ and Remove$ built on them.
#include "lib/text/text_internal.h"
#include "engine/keywords.h"

using namespace textlib;

namespace {

// Positions count from 1 and 0 means no match, so the scans subtract 1 where they touch the text.
// Handlers read their arguments into text items and pass the views to the core functions, which
// turn a negative start into a position counted from the end and scan backward from there.
// Extracting and remaining share one way of finding the cut, if asked on upper-cased copies, and
// then cut the text as given. The plain and set forms of a scan sit in the same function, chosen
// by a flag.
bool InSet(std::string_view set, char c) { return set.find(c) != std::string_view::npos; }

// The position must be at least 1 and at most one past the end, or compare throws. A tail shorter
// than the match compares unequal.
bool MatchesAt(std::string_view t, std::string_view m, int64_t q) {
  return t.compare(static_cast<size_t>(q - 1), m.size(), m) == 0;
}

}  // namespace

// A start below 1 counts as 1, and one past the end finds nothing. In "banana", "an" from position
// 3 is found at 4.
int64_t SearchForward(std::string_view t, std::string_view m, int64_t s, bool any) {
  int64_t L = static_cast<int64_t>(t.size());
  if (t.empty() || m.empty() || s > L) return 0;
  if (s < 1) s = 1;
  if (any) {
    for (int64_t q = s; q <= L; ++q)
      if (InSet(m, t[static_cast<size_t>(q - 1)])) return q;
    return 0;
  }
  size_t found = t.find(m, static_cast<size_t>(s - 1));
  return found == std::string_view::npos ? 0 : static_cast<int64_t>(found) + 1;
}

int64_t SearchBackward(std::string_view t, std::string_view m, int64_t p, bool any) {
  int64_t L = static_cast<int64_t>(t.size()), Lm = static_cast<int64_t>(m.size());
  if (t.empty() || m.empty() || p < 1) return 0;
  if (p > L) p = L;
  if (any) {
    for (int64_t q = p; q >= 1; --q)
      if (InSet(m, t[static_cast<size_t>(q - 1)])) return q;
    return 0;
  }
  if (p < Lm) return 0;
  // The whole match must end at or before p, so the scan starts Lm - 1 places lower. In "banana",
  // "an" backward from 4 gives 2, because the one starting at 4 ends at 5.
  for (int64_t q = p - Lm + 1; q >= 1; --q)
    if (MatchesAt(t, m, q)) return q;
  return 0;
}

int64_t CountOccurrences(std::string_view t, std::string_view m, bool any) {
  if (t.empty() || m.empty()) return 0;
  int64_t count = 0;
  if (any) {
    for (char c : t) count += InSet(m, c);
    return count;
  }
  // Steps over the whole match, so "aa" counts twice in "aaaa". The plain replacement computes its
  // length from this count.
  for (size_t at = t.find(m); at != std::string_view::npos; at = t.find(m, at + m.size())) ++count;
  return count;
}

// One pass, with no second look at what closes up: removing "ab" from "aabb" leaves "ab".
std::string RemoveOccurrences(std::string_view t, std::string_view m, bool any) {
  if (t.empty() || m.empty() || (!any && m.size() > t.size())) return std::string(t);
  std::string out;
  out.reserve(t.size());
  if (any) {
    for (char c : t)
      if (!InSet(m, c)) out.push_back(c);
    return out;
  }
  size_t from = 0;
  for (size_t at = t.find(m); at != std::string_view::npos; at = t.find(m, from)) {
    out.append(t.substr(from, at - from));
    from = at + m.size();
  }
  out.append(t.substr(from));
  return out;
}

ExtendedValue InStrCore(std::string_view t, std::string_view m, bool any, bool hasStart, ExtendedValue start,
                        ExtendedValue n) {
  // An empty match is not searched for; the start comes back as it was given, or 1 without one.
  if (m.empty()) return hasStart ? start : 1;
  int64_t s = 1;
  // A start of exactly 0 acts like 1, while a nonzero one that converts to 0 gives 0.
  if (hasStart && start != 0) {
    s = Int32View(start);
    if (s == 0) return 0;
  }
  int64_t k = 1;
  // A count of 0 or less asks for the first occurrence.
  if (n > 0) {
    k = Int32View(n);
    if (k <= 0) return 0;
  }
  int64_t L = static_cast<int64_t>(t.size());
  bool backward = s < 0;
  // With length 6, a start of -1 becomes 6 and -6 becomes 1; -7 becomes 0, which lies before the
  // text.
  int64_t from = backward ? L + 1 + s : s;
  if (backward && from <= 0) return 0;
  for (int64_t i = 1;; ++i) {
    int64_t q = backward ? SearchBackward(t, m, from, any) : SearchForward(t, m, from, any);
    // For "aa" in "aaaa", the second occurrence is at 2 going forward from 1, but at 1 going
    // backward from the end, after the one at 3.
    if (q == 0 || i >= k) return static_cast<ExtendedValue>(q);
    // Forward occurrences may overlap; backward ones never do.
    from = backward ? q - 1 : q + 1;
  }
}

namespace {

// The position that Extract$ and Remain$ cut at; 0 when there is none.
int64_t ExtractPosition(std::string_view t, std::string_view m, bool any, int64_t s) {
  int64_t L = static_cast<int64_t>(t.size());
  if (s == 0) return 0;
  // An empty match cuts at the start itself, without a search; a positive start is not checked
  // against the text's length here.
  if (m.empty()) {
    if (t.empty()) return 0;
    if (s > 0) return s;
    return L + 1 + s < 0 ? 0 : L + 1 + s;
  }
  if (s > 0) return SearchForward(t, m, s, any);
  int64_t p = L + 1 + s;
  return p <= 0 ? 0 : SearchBackward(t, m, p, any);
}

// Single-byte code page: characters and bytes are the same positions.
int64_t CasedPosition(std::string_view t, std::string_view m, bool any, int64_t s, ExtendedValue caseFlag) {
  // Flag 0 ignores case by upper-casing both sides. Only the position leaves this function, so the
  // callers still cut from the original spelling.
  if (caseFlag == 0) return ExtractPosition(AnsiUpper(t), AnsiUpper(m), any, s);
  return ExtractPosition(t, m, any, s);
}

}  // namespace

std::string ExtractCore(std::string_view t, std::string_view m, bool any, ExtendedValue start,
                        ExtendedValue caseFlag) {
  int64_t s = Int32View(start);
  int64_t pos = CasedPosition(t, m, any, s, caseFlag);
  if (pos == 0) return {};
  // The length reaches up to the character before the match: in "key=value" with "=" and start 1,
  // the position is 4 and the length 3.
  int64_t length = Int32View(static_cast<ExtendedValue>(pos) - start);
  return std::string(MidText(t, s, length, true));
}

std::string RemainCore(std::string_view t, std::string_view m, bool any, ExtendedValue start,
                       ExtendedValue caseFlag) {
  int64_t s = Int32View(start);
  int64_t pos = CasedPosition(t, m, any, s, caseFlag);
  if (pos == 0) return {};
  // The position of the match's last character, which is also the zero-based index of what
  // follows. For "=" in "key=value" that is 4 + 1 - 1 = 4, leaving "value". In the set form a
  // match is one character, however large the set.
  int64_t d = pos + (any ? 1 : static_cast<int64_t>(m.size())) - 1;
  if (d <= 0) return {};
  if (d >= static_cast<int64_t>(t.size())) return {};
  return std::string(t.substr(static_cast<size_t>(d)));
}

// ---- Handlers ----

namespace {

// The arguments of InStr, Extract$ and Remain$: [start,] text, [Any] match [, last].
struct SearchArguments {
  bool open = false, hasStart = false, any = false, hasLast = false;
  // The last argument is an occurrence count for InStr but a case flag for the other two, so each
  // handler supplies its own default when it is absent.
  ExtendedValue start = 1, last = 0;
  TextItem text, match;
};

// False when reading stopped at an error.
bool ReadSearchArguments(SearchArguments &a) {
  a.open = Quorvelin_CheckOpenParens_Optional();
  // The type of the first argument decides whether a start is present, since the text that must
  // follow is never a number.
  if (Quorvelin_DetermineType() == MainTypeNumber) {
    a.hasStart = true;
    a.start = ParseValue();
    if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return false;
  }
  ParseTextItem(a.text);
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return false;
  a.any = TakeKeyword(30);
  ParseTextItem(a.match, &a.text);
  if (AbortFlag) return false;
  if (Quorvelin_CheckComma_Optional()) {
    a.hasLast = true;
    // The count may change what the texts were read from.
    a.match.next = &a.text;
    // Must come before the value is parsed; the link set above hands both items over in one call.
    TextItemsOwn(&a.match);
    a.last = ParseValue();
    if (AbortFlag) return false;
  }
  if (a.open && !Quorvelin_CheckCloseParens_Mandatory()) return false;
  return true;
}

// "(" text, [Any] match ")" of Tally and Remove$.
bool ReadTextAndMatch(TextItem &text, TextItem &match, bool &any) {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return false;
  ParseTextItem(text);
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return false;
  any = TakeKeyword(30);
  ParseTextItem(match, &text);
  if (AbortFlag || !Quorvelin_CheckCloseParens_Mandatory()) return false;
  return true;
}

}  // namespace

ExtendedValue InStr() {
  SearchArguments a;
  if (!ReadSearchArguments(a)) return 0;
  return InStrCore(a.text.view, a.match.view, a.any, a.hasStart, a.start, a.hasLast ? a.last : 0);
}

ExtendedValue Tally() {
  TextItem text, match;
  bool any = false;
  if (!ReadTextAndMatch(text, match, any)) return 0;
  return static_cast<ExtendedValue>(CountOccurrences(text.view, match.view, any));
}

ExtendedValue InDollar() {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return 0;
  TextItem text;
  ParseTextItem(text);
  int32_t found = 0;
  for (int32_t number = 1; Quorvelin_CheckComma_Optional(); ++number) {
    TextItem item;
    ParseTextItem(item, &text);  // every item is evaluated, also after a match
    // Keeps the first match, counted from 1: looking for "b" among "a", "b", "b" gives 2. The
    // comparison is exact, case included.
    if (!found && item.view == text.view) found = number;
  }
  if (!Quorvelin_CheckCloseParens_Mandatory()) return 0;
  return found;
}

DynString ExtractDollar() {
  SearchArguments a;
  if (!ReadSearchArguments(a)) return nullptr;
  // Without the flag, 1 is passed, which makes the search case-sensitive.
  return Result(ExtractCore(a.text.view, a.match.view, a.any, a.start, a.hasLast ? a.last : 1));
}

DynString RemainDollar() {
  SearchArguments a;
  if (!ReadSearchArguments(a)) return nullptr;
  return Result(RemainCore(a.text.view, a.match.view, a.any, a.start, a.hasLast ? a.last : 1));
}

DynString RemoveDollar() {
  TextItem text, match;
  bool any = false;
  if (!ReadTextAndMatch(text, match, any)) return nullptr;
  return Result(RemoveOccurrences(text.view, match.view, any));
}
