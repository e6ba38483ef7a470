// The basic string keywords: building texts from codes and copies, cutting
// them by position, trimming, measuring and code-page conversion. Each keyword
// has a core on plain texts and a handler that reads its arguments.
#include "lib/text/text_internal.h"
#include "engine/keywords.h"
#include "engine/tokens.h"

#include <string.h>

using namespace textlib;

// Cuts, trims, builds and repeats byte strings, and converts them between code pages and UTF-16.
// The handlers read their arguments in source order from the script, give up once AbortFlag is
// set, and pass plain views to the core functions; Result then makes the returned string. The
// cutting and trimming cores return views into the caller's text, so that text must outlive them,
// while the building and converting cores produce a std::string of their own. Both converters
// choose their page through PageOf and leave a page it does not know to the platform.
std::string_view MidText(std::string_view text, int64_t start, int64_t length, bool hasLength) {
  int64_t L = static_cast<int64_t>(text.size());
  if (start == 0) return {};
  if (start < 0) {
    // A negative start counts from the end, -1 being the last byte: for "Hello" a start of -3
    // becomes 5 - 3 + 1 = 3 and the result is "llo". A start before the first byte gives an empty
    // text and is not moved up to 1.
    start = L + start + 1;
    if (start < 1) return {};
  }
  if (start > L) return {};
  int64_t available = L - start + 1;
  int64_t n = available;
  if (hasLength) {
    if (length < 0) {
      // A negative length leaves that many bytes off the end of the whole text, not of the part
      // after start. With 6 bytes, start 3 and length -2, it becomes 4, which is exactly what is
      // left from byte 3.
      length = L + length;
      if (length <= 0) return {};
    }
    // Capping at what is left lets a caller ask for too much without an error.
    n = length < available ? length : available;
  }
  return text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(n));
}

// A negative n drops bytes from the end through MidText's length rule: "abcdef" with -2 gives
// "abcd".
std::string_view LeftText(std::string_view text, int64_t n) { return MidText(text, 1, n, true); }

std::string_view RightText(std::string_view text, int64_t n) {
  int64_t L = static_cast<int64_t>(text.size());
  if (n < 0) {
    // A negative n drops bytes from the front: "abcdef" with -2 keeps the last 4, "cdef".
    n = L + n;
    if (n <= 0) return {};
  }
  if (n >= L) return text;
  return text.substr(static_cast<size_t>(L - n));
}

std::string ChrRange(int64_t from, int64_t to) {
  // Only the low byte of each end counts, so -1 stands for 255 and 256 for 0.
  int a = static_cast<int>(static_cast<uint64_t>(from) & 0xFF), b = static_cast<int>(static_cast<uint64_t>(to) & 0xFF);
  std::string out;
  int step = a <= b ? 1 : -1;
  // The end test comes after the byte is added, so both ends are included and equal ends give one
  // byte. A range may run downwards: 67 to 65 gives "CBA". The counter is an int, so it can step
  // past 255 or 0 without wrapping.
  for (int c = a;; c += step) {
    out.push_back(static_cast<char>(c));
    if (c == b) break;
  }
  return out;
}

std::string_view TrimText(std::string_view text, std::string_view chars, bool any, int32_t sides) {
  // An empty chars would match forever as a whole string, since removing it never shortens the
  // text; it is replaced by a set holding one space.
  if (chars.empty()) {
    chars = " ";
    any = true;
  }
  if (any) {
    auto inSet = [&](char c) { return chars.find(c) != std::string_view::npos; };
    if (sides & TrimLeading)
      while (!text.empty() && inSet(text.front())) text.remove_prefix(1);
    if (sides & TrimTrailing)
      while (!text.empty() && inSet(text.back())) text.remove_suffix(1);
    return text;
  }
  // Here chars is matched as a whole string, again and again. The leading side goes first and can
  // use up bytes the trailing side would have matched: "ababa" trimmed on both sides by "aba"
  // leaves "ba".
  if (sides & TrimLeading)
    while (text.size() >= chars.size() && text.substr(0, chars.size()) == chars) text.remove_prefix(chars.size());
  if (sides & TrimTrailing)
    while (text.size() >= chars.size() && text.substr(text.size() - chars.size()) == chars)
      text.remove_suffix(chars.size());
  return text;
}

bool RepeatText(std::string_view text, int64_t count, std::string *out) {
  out->clear();
  // The empty-text test must stay ahead of the limit check below, which divides by text.size(). A
  // count of zero or less succeeds with an empty result.
  if (count <= 0 || text.empty()) return true;
  // A dynamic string's length is a signed 32-bit field.
  if (static_cast<uint64_t>(count) > static_cast<uint64_t>(INT32_MAX) / text.size()) return false;
  // Reserving the full size up front puts the large allocation inside the try, so that lack of
  // memory comes back as false, and the appends below need not reallocate.
  try {
    out->reserve(static_cast<size_t>(count) * text.size());
  } catch (...) {
    return false;
  }
  for (int64_t i = 0; i < count; ++i) out->append(text);
  return true;
}

// ---- Code pages ----

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the five the page leaves undefined map to
// the control characters of the same value, as the system does.
const uint16_t Cp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The pages converted here; the system converts the others. The engine's own
// page keeps its table (the system's refuses its five holes), and malformed
// UTF-8 reads on after U+FFFD where the system's converter would stop.
enum class Page { None, Ansi1252, Latin1, Ascii, Utf8 };

Page PageOf(int32_t codePage) {
  switch (codePage) {
    case 0: case 3: case 1252: return Page::Ansi1252;  // CP_ACP and CP_THREAD_ACP are the ANSI page
    case 28591: return Page::Latin1;
    case 20127: return Page::Ascii;
    case 65001: return Page::Utf8;
    default: return Page::None;
  }
}

// Writes one UTF-16 unit low byte first. The unit must fit 16 bits; callers split larger code
// points into surrogates beforehand.
void PutUnit(std::string &out, uint32_t unit) {
  out.push_back(static_cast<char>(unit & 0xFF));
  out.push_back(static_cast<char>(unit >> 8));
}

// A code point to the page's bytes; '?' for one the page lacks.
void PutCodePoint(std::string &out, uint32_t cp, Page page) {
  switch (page) {
    case Page::Utf8:
      if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
      } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      } else if (cp < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
      }
      return;
    case Page::Ascii:
      out.push_back(cp < 0x80 ? static_cast<char>(cp) : '?');
      return;
    case Page::Latin1:
      out.push_back(cp < 0x100 ? static_cast<char>(cp) : '?');
      return;
    case Page::Ansi1252:
      // Outside 0x80 to 0x9F the page's bytes equal their code points, so only that stretch needs
      // the table search. U+20AC is found at index 0 and gives byte 0x80.
      if (cp < 0x80 || (cp >= 0xA0 && cp < 0x100)) {
        out.push_back(static_cast<char>(cp));
        return;
      }
      for (int i = 0; i < 32; ++i)
        if (Cp1252High[i] == cp) {
          out.push_back(static_cast<char>(0x80 + i));
          return;
        }
      out.push_back('?');
      return;
    case Page::None:
      return;
  }
}

}  // namespace

std::string WideToAnsiText(std::string_view wide, int32_t codePage) {
  Page page = PageOf(codePage);
  std::string out;
  // Every other page is the system's: a page it has no converter for gives "".
  if (page == Page::None) {
    if (!PlatformWideToCodePage(wide, codePage, &out)) out.clear();
    return out;
  }
  // Two bytes make a unit; an odd byte at the end is dropped.
  size_t units = wide.size() / 2;
  auto unitAt = [&](size_t i) {
    return static_cast<uint32_t>(static_cast<uint8_t>(wide[2 * i])) |
           static_cast<uint32_t>(static_cast<uint8_t>(wide[2 * i + 1])) << 8;
  };
  for (size_t i = 0; i < units; ++i) {
    uint32_t u = unitAt(i);
    // A high surrogate counts as half of a pair only when a low one follows: D83D DE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = U+1F600. One at the very end of the text falls through to
    // the replacement below.
    if (u >= 0xD800 && u < 0xDC00 && i + 1 < units) {
      uint32_t low = unitAt(i + 1);
      if (low >= 0xDC00 && low < 0xE000) {
        PutCodePoint(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), page);
        ++i;
        continue;
      }
    }
    if (u >= 0xD800 && u < 0xE000) u = page == Page::Utf8 ? 0xFFFD : '?';  // a lone surrogate
    PutCodePoint(out, u, page);
  }
  return out;
}

std::string AnsiToWideText(std::string_view ansi, int32_t codePage) {
  Page page = PageOf(codePage);
  std::string out;
  if (page == Page::None) {
    if (!PlatformCodePageToWide(ansi, codePage, &out)) out.clear();
    return out;
  }
  for (size_t i = 0; i < ansi.size(); ++i) {
    uint32_t c = static_cast<uint8_t>(ansi[i]);
    switch (page) {
      case Page::Ansi1252: PutUnit(out, c >= 0x80 && c < 0xA0 ? Cp1252High[c - 0x80] : c); break;
      case Page::Latin1: PutUnit(out, c); break;
      case Page::Ascii: PutUnit(out, c < 0x80 ? c : 0xFFFD); break;
      case Page::Utf8: {
        // A malformed sequence gives U+FFFD for its first byte and reading goes on after it.
        uint32_t cp = 0xFFFD;
        size_t extra = 0;
        // The lead byte fixes the number of continuation bytes. 80 to BF cannot lead, C0 and C1
        // could only start overlong forms, and F5 upwards would pass U+10FFFF, so these are
        // refused here.
        if (c < 0x80) cp = c, extra = 0;
        else if (c >= 0xC2 && c < 0xE0) cp = c & 0x1F, extra = 1;
        else if (c >= 0xE0 && c < 0xF0) cp = c & 0x0F, extra = 2;
        else if (c >= 0xF0 && c < 0xF5) cp = c & 0x07, extra = 3;
        else extra = SIZE_MAX;
        // SIZE_MAX has to be ruled out first, because adding it to i would wrap and could pass the
        // length test.
        bool good = extra != SIZE_MAX && i + extra < ansi.size();
        for (size_t k = 1; good && k <= extra; ++k) {
          uint8_t b = static_cast<uint8_t>(ansi[i + k]);
          if ((b & 0xC0) != 0x80) good = false;
          else cp = cp << 6 | (b & 0x3F);
        }
        // Refuses overlong forms, encoded surrogates and values above U+10FFFF. Two-byte sequences
        // need no such test: the smallest lead, C2, already gives at least 0x80.
        if (good && ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp < 0xE000))) ||
                     (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF))))
          good = false;
        // i is left on the bad lead byte, so the bytes after it are read afresh: E2 41 42 gives
        // U+FFFD, "A", "B".
        if (!good) {
          PutUnit(out, 0xFFFD);
          break;
        }
        // Skips the continuation bytes only; the loop's own step passes the lead byte.
        i += extra;
        if (cp >= 0x10000) {
          PutUnit(out, 0xD800 + ((cp - 0x10000) >> 10));
          PutUnit(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
          PutUnit(out, cp);
        }
        break;
      }
      case Page::None: break;
    }
  }
  return out;
}

// ---- Handlers ----

DynString ChrDollar() {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return nullptr;
  std::string pieces;
  do {
    int32_t type = Quorvelin_DetermineType();
    if (type == MainTypeNumber) {
      ExtendedValue first = ParseValue();
      if (AbortFlag) return nullptr;
      // The token after the number is read ahead to see whether a range follows. The position is
      // kept so that any other token can be handed back for the comma or parenthesis check.
      int32_t position = SourcePosition;
      TokenGetNext();
      if (TokenClass == TokenClassKeyword && TokenCode == 763) {
        ExtendedValue last = ParseValue();
        if (AbortFlag) return nullptr;
        pieces += ChrRange(Int32View(first), Int32View(last));
      } else {
        SourcePosition = position;
        int32_t c = Int32View(first);
        // A lone -1 adds nothing, while any other code keeps its low byte, so 321 gives byte 65.
        // Inside a range -1 is not special and means 255.
        if (c != -1) pieces.push_back(static_cast<char>(static_cast<uint32_t>(c) & 0xFF));
      }
    } else if (type == MainTypeString) {
      pieces += ParseText();
    }
    if (AbortFlag) return nullptr;
  } while (Quorvelin_CheckComma_Optional());
  if (!Quorvelin_CheckCloseParens_Mandatory()) return nullptr;
  return Result(pieces);
}

namespace {

// Text and one or two numbers as Mid$, Left$, Right$ and LeftAndRight$ read
// them; the text is a copy of its own, made before the numbers are worked out.
struct TextAndNumbers {
  DynString text = nullptr;
  ExtendedValue a = 0, b = 0;
  int32_t count = 0;
  TextAndNumbers() = default;
  TextAndNumbers(const TextAndNumbers &) = delete;
  // The struct owns text, so every early return of a handler frees it; copying is deleted because
  // two owners would free the same string twice.
  ~TextAndNumbers() { DynStrFree(text); }
  std::string_view view() const { return DynStrView(text); }
};

void ReadTextAndNumbers(TextAndNumbers &r, int32_t minimum, int32_t maximum) {
  ExtendedValue count = Quorvelin_Parse1StringXNumbers(minimum, maximum, &r.text, &r.a, &r.b, nullptr, nullptr,
                                                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  r.count = Int32View(count);
}

DynString TrimHandler(int32_t sides) {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return nullptr;
  TextItem text, chars;
  ParseTextItem(text);
  if (AbortFlag) return nullptr;
  bool any = false;
  if (Quorvelin_CheckComma_Optional()) {
    any = TakeKeyword(30);
    ParseTextItem(chars, &text);
    if (AbortFlag) return nullptr;
  }
  if (!Quorvelin_CheckCloseParens_Mandatory()) return nullptr;
  return Result(TrimText(text.view, chars.view, any, sides));
}

DynString CodePageHandler(bool toAnsi) {
  int32_t open = Quorvelin_CheckOpenParens_Optional();
  std::string text = ParseText();
  if (AbortFlag) return nullptr;
  // Without a second argument the page is 0, which PageOf maps to Windows-1252.
  int32_t codePage = 0;
  if (Quorvelin_CheckComma_Optional()) codePage = Int32View(ParseValue());
  if (AbortFlag) return nullptr;
  if (open && !Quorvelin_CheckCloseParens_Mandatory()) return nullptr;
  return Result(toAnsi ? WideToAnsiText(text, codePage) : AnsiToWideText(text, codePage));
}

}  // namespace

DynString MidDollar() {
  TextAndNumbers r;
  ReadTextAndNumbers(r, 1, 2);
  if (AbortFlag || (r.count != 1 && r.count != 2)) return nullptr;
  // The count tells MidText whether a length was given, since b is 0 both when left out and when
  // passed as 0.
  return Result(MidText(r.view(), Int32View(r.a), Int32View(r.b), r.count == 2));
}

DynString LeftDollar() {
  TextAndNumbers r;
  ReadTextAndNumbers(r, 1, 1);
  if (AbortFlag || r.count != 1) return nullptr;
  return Result(LeftText(r.view(), Int32View(r.a)));
}

DynString RightDollar() {
  TextAndNumbers r;
  ReadTextAndNumbers(r, 1, 1);
  if (AbortFlag || r.count != 1) return nullptr;
  return Result(RightText(r.view(), Int32View(r.a)));
}

DynString LeftAndRightDollar() {
  TextAndNumbers r;
  ReadTextAndNumbers(r, 2, 2);
  if (AbortFlag) return nullptr;
  // The two parts are cut independently and may overlap: "abc" with 2 and 2 gives "abbc".
  std::string joined(LeftText(r.view(), Int32View(r.a)));
  joined += RightText(r.view(), Int32View(r.b));
  return Result(joined);
}

DynString RepeatDollar() {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return nullptr;
  ExtendedValue count = ParseValue();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return nullptr;
  std::string text = ParseText();
  if (AbortFlag || !Quorvelin_CheckCloseParens_Mandatory()) return nullptr;
  std::string out;
  // False means the result would pass the 32-bit length limit or could not be reserved; both end
  // in the same error.
  if (!RepeatText(text, Int32View(count), &out)) {
    RaiseRunTimeError(0, "Out of memory");
    return nullptr;
  }
  return Result(out);
}

DynString TrimDollar() { return TrimHandler(TrimBoth); }
DynString LTrimDollar() { return TrimHandler(TrimLeading); }
DynString RTrimDollar() { return TrimHandler(TrimTrailing); }

DynString TrimFullDollar() {
  TextItem text;
  Parse1TextItem(text);
  return Result(AbortFlag ? std::string() : SpacesCollapseText(text.view));
}

DynString AcodeDollar() { return CodePageHandler(true); }
DynString UcodeDollar() { return CodePageHandler(false); }

// The argument is read as Quorvelin_Parse1String reads it, without its copy
// where the text is short: a longer text borrowed from where it is stored is
// copied as that reader copies it, so that one that memory cannot hold twice
// still ends in error 0 at the same place.
ExtendedValue Len() try {
  const bool opened = TokenTakeIfCode(OpOpenParen);
  TextItem text;
  StringArgumentItem(text, nullptr);
  if (!text.owned && text.view.size() > LenCopyFreeLimit) {
    // The copy is made only to see whether memory can hold it and is freed at once; the length
    // comes from the view.
    DynString copy = DynStrFromView(text.view);
    if (!copy) RaiseRunTimeError(0, "Out of memory");
    DynStrFree(copy);
  }
  if (opened && !TokenTakeIfCode(OpCloseParen)) RaiseRunTimeError(20, "");
  return AbortFlag ? 0 : static_cast<ExtendedValue>(text.view.size());
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}

ExtendedValue StrPtrLen() {
  ExtendedValue handle = Quorvelin_Parse1Number();
  if (AbortFlag) return 0;
  uint32_t address = static_cast<uint32_t>(Int32View(handle));
  // A zero handle has no length field to read, so it counts as length 0.
  if (address == 0) return 0;
  // The script vouches that this is the text of a live dynamic string.
  int32_t length;
  // The length is stored in the 4 bytes just before the text, and the handle points at the text
  // itself.
  memcpy(&length, reinterpret_cast<const char *>(static_cast<uintptr_t>(address)) - 4, 4);
  return length;
}
