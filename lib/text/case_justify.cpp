// Letter case and justification: UCase$, LCase$ and MCase$ follow the case
// rules of the ANSI code page (Windows-1252) through 256-entry tables, so the
// accented letters change too; LSet$, CSet$ and RSet$ place a text in a field.
#include "lib/text/text_internal.h"
#include "engine/keywords.h"

#include <exception>

using namespace textlib;

namespace {

// The pairs of Windows-1252 letters beyond ASCII: lower case, upper case.
// µ (0xB5) and ß (0xDF) have no capital in the page and stay as they are.
constexpr uint8_t CasePairs[][2] = {{0x9A, 0x8A}, {0x9C, 0x8C}, {0x9E, 0x8E}, {0xFF, 0x9F}};

struct CaseTables {
  uint8_t upper[256], lower[256];
  bool alpha[256];
  constexpr CaseTables() : upper(), lower(), alpha() {
    for (int c = 0; c < 256; ++c) upper[c] = lower[c] = static_cast<uint8_t>(c);
    for (int c = 'a'; c <= 'z'; ++c) {
      upper[c] = static_cast<uint8_t>(c - 32);
      lower[c - 32] = static_cast<uint8_t>(c);
      alpha[c] = alpha[c - 32] = true;
    }
    for (int c = 0xE0; c <= 0xFE; ++c) {
      if (c == 0xF7) continue;  // the division sign; 0xD7 is the multiplication sign
      upper[c] = static_cast<uint8_t>(c - 32);
      lower[c - 32] = static_cast<uint8_t>(c);
      alpha[c] = alpha[c - 32] = true;
    }
    for (const auto &pair : CasePairs) {
      upper[pair[0]] = pair[1];
      lower[pair[1]] = pair[0];
      alpha[pair[0]] = alpha[pair[1]] = true;
    }
    // Letters without a case partner in the page.
    for (int c : {0x83, 0xAA, 0xB5, 0xBA, 0xDF}) alpha[c] = true;
  }
};

constexpr CaseTables Tables;

}  // namespace

const uint8_t AnsiUpperTable[256] = {
#define R(b) Tables.upper[b], Tables.upper[b + 1], Tables.upper[b + 2], Tables.upper[b + 3]
#define R16(b) R(b), R(b + 4), R(b + 8), R(b + 12)
    R16(0), R16(16), R16(32), R16(48), R16(64), R16(80), R16(96), R16(112),
    R16(128), R16(144), R16(160), R16(176), R16(192), R16(208), R16(224), R16(240)
#undef R
#undef R16
};
const uint8_t AnsiLowerTable[256] = {
#define R(b) Tables.lower[b], Tables.lower[b + 1], Tables.lower[b + 2], Tables.lower[b + 3]
#define R16(b) R(b), R(b + 4), R(b + 8), R(b + 12)
    R16(0), R16(16), R16(32), R16(48), R16(64), R16(80), R16(96), R16(112),
    R16(128), R16(144), R16(160), R16(176), R16(192), R16(208), R16(224), R16(240)
#undef R
#undef R16
};

bool AnsiIsAlpha(uint8_t c) { return Tables.alpha[c]; }

std::string AnsiUpper(std::string_view text) {
  std::string out(text);
  for (char &c : out) c = static_cast<char>(AnsiUpperTable[static_cast<uint8_t>(c)]);
  return out;
}

std::string AnsiLower(std::string_view text) {
  std::string out(text);
  for (char &c : out) c = static_cast<char>(AnsiLowerTable[static_cast<uint8_t>(c)]);
  return out;
}

std::string AnsiMixedCase(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size(); ++i) {
    uint8_t c = static_cast<uint8_t>(out[i]);
    bool afterLetter = i > 0 && AnsiIsAlpha(static_cast<uint8_t>(text[i - 1]));
    out[i] = static_cast<char>(afterLetter ? AnsiLowerTable[c] : AnsiUpperTable[c]);
  }
  return out;
}

std::string JustifyText(std::string_view text, int64_t width, char pad, char side) {
  if (width == 0) return {};
  if (width < 0) return std::string(text);
  size_t w = static_cast<size_t>(width);
  std::string_view kept = text.substr(0, text.size() < w ? text.size() : w);
  size_t d = w - kept.size();
  size_t left = side == 'L' ? 0 : side == 'R' ? d : d / 2;
  std::string out;
  out.reserve(w);
  out.append(left, pad).append(kept).append(d - left, pad);
  return out;
}

namespace {

DynString CaseHandler(std::string (*change)(std::string_view)) {
  TextItem text;
  Parse1TextItem(text);
  return Result(AbortFlag ? std::string() : change(text.view));
}

// A change byte for byte by a table: the result is written straight into a
// string of its own, the argument's when it was built for this call.
DynString CaseTableHandler(const uint8_t (&table)[256]) {
  TextItem text;
  Parse1TextItem(text);
  if (AbortFlag || text.view.empty()) return nullptr;
  std::string_view from = text.view;
  DynString out = text.owned ? text.owned : DynStrAllocRaw(static_cast<uint32_t>(from.size()));
  if (!out) {
    RaiseRunTimeError(0, "Out of memory");
    return nullptr;
  }
  text.owned = nullptr;
  for (size_t i = 0; i < from.size(); ++i) out[i] = static_cast<char>(table[static_cast<uint8_t>(from[i])]);
  return out;
}

DynString JustifyHandler(char side) {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return nullptr;
  std::string text = ParseText();  // a copy: the width may change where it was read from
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return nullptr;
  int32_t width = Int32View(ParseValue());
  if (AbortFlag) return nullptr;
  char pad = ' ';
  if (TakeKeyword(492)) {
    std::string padText = ParseText();
    if (AbortFlag) return nullptr;
    if (!padText.empty()) pad = padText[0];
  }
  if (!Quorvelin_CheckCloseParens_Mandatory()) return nullptr;
  // A field as wide as a dynamic string can be: asking for more than memory
  // holds gives the empty text through Result's out-of-memory error.
  try {
    return Result(JustifyText(text, width, pad, side));
  } catch (const std::exception &) {  // too wide for memory or for a string
    RaiseRunTimeError(0, "Out of memory");
    return nullptr;
  }
}

}  // namespace

DynString UCaseDollar() { return CaseTableHandler(AnsiUpperTable); }
DynString LCaseDollar() { return CaseTableHandler(AnsiLowerTable); }
DynString MCaseDollar() { return CaseHandler(AnsiMixedCase); }
DynString LSetDollar() { return JustifyHandler('L'); }
DynString CSetDollar() { return JustifyHandler('C'); }
DynString RSetDollar() { return JustifyHandler('R'); }
