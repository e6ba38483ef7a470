// Character-set conversions: the fixed byte mappings between the ANSI bytes and
// UTF-8, UTF-8 and UTF-16 through the code-page converters, the ANSI page and
// UTF-16, the OEM page, and the test whether a text looks like UTF-16.
#include "lib/text/text_internal.h"
#include "engine/keywords.h"

using namespace textlib;

namespace {

// Windows-1252 to code page 850, byte by byte; "?" where 850 has no such
// character (the euro sign, the typographic quotes, the undefined bytes).
const uint8_t AnsiToOemTable[256] = {
    0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F,
    0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
    0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F,
    0x50, 0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x5B, 0x5C, 0x5D, 0x5E, 0x5F,
    0x60, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F,
    0x70, 0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x7B, 0x7C, 0x7D, 0x7E, 0x7F,
    0x3F, 0x3F, 0x3F, 0x9F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F,
    0xFF, 0xAD, 0xBD, 0x9C, 0xCF, 0xBE, 0xDD, 0xF5, 0xF9, 0xB8, 0xA6, 0xAE, 0xAA, 0xF0, 0xA9, 0xEE,
    0xF8, 0xF1, 0xFD, 0xFC, 0xEF, 0xE6, 0xF4, 0xFA, 0xF7, 0xFB, 0xA7, 0xAF, 0xAC, 0xAB, 0xF3, 0xA8,
    0xB7, 0xB5, 0xB6, 0xC7, 0x8E, 0x8F, 0x92, 0x80, 0xD4, 0x90, 0xD2, 0xD3, 0xDE, 0xD6, 0xD7, 0xD8,
    0xD1, 0xA5, 0xE3, 0xE0, 0xE2, 0xE5, 0x99, 0x9E, 0x9D, 0xEB, 0xE9, 0xEA, 0x9A, 0xED, 0xE8, 0xE1,
    0x85, 0xA0, 0x83, 0xC6, 0x84, 0x86, 0x91, 0x87, 0x8A, 0x82, 0x88, 0x89, 0x8D, 0xA1, 0x8C, 0x8B,
    0xD0, 0xA4, 0x95, 0xA2, 0x93, 0xE4, 0x94, 0xF6, 0x9B, 0x97, 0xA3, 0x96, 0x81, 0xEC, 0xE7, 0x98,
};

constexpr int32_t AnsiPage = 0, Utf8Page = 65001;

// The whole 16-bit units up to the first zero unit; an odd last byte is no unit.
std::string_view UnitsBeforeZero(std::string_view wide) {
  size_t units = wide.size() / 2;
  for (size_t i = 0; i < units; ++i)
    if (wide[2 * i] == 0 && wide[2 * i + 1] == 0) return wide.substr(0, 2 * i);
  return wide.substr(0, 2 * units);
}

// One text argument, parentheses optional; false after an error.
bool ReadOneText(std::string *text) {
  DynString slot = Quorvelin_Parse1String();
  text->assign(DynStrView(slot));
  DynStrFree(slot);
  return !AbortFlag;
}

// "(" text ")" with both parentheses required.
bool ReadParenthesizedText(std::string *text) {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return false;
  *text = ParseText();
  if (AbortFlag) return false;
  return Quorvelin_CheckCloseParens_Mandatory() != 0;
}

}  // namespace

std::string TextAsciiToUnicode(std::string_view text) {
  if (text.empty()) return {};
  std::string wide = AnsiToWideText(text, AnsiPage);
  wide.append(2, '\0');
  return wide;
}

std::string TextUnicodeToAscii(std::string_view wide) {
  size_t units = wide.size() / 2;
  // One final zero unit, as Ascii2Unicode leaves it, is the end of the text.
  if (units > 0 && wide[2 * units - 2] == 0 && wide[2 * units - 1] == 0) --units;
  return WideToAnsiText(wide.substr(0, 2 * units), AnsiPage);
}

int32_t TextIsUnicode(std::string_view bytes) {
  if (bytes.size() % 2 != 0) return 0;
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF && static_cast<uint8_t>(bytes[1]) == 0xFE)
    return 1;
  size_t units = bytes.size() / 2, zeroHigh = 0;
  for (size_t i = 0; i < units; ++i) zeroHigh += bytes[2 * i + 1] == 0;
  return 2 * zeroHigh > units ? 1 : 0;
}

std::string AnsiToUtf8Text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    uint8_t b = static_cast<uint8_t>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else {
      out.push_back(static_cast<char>(0xC0 | (b >> 6)));
      out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
    }
  }
  return out;
}

std::string Utf8ToAnsiText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    int32_t c = static_cast<uint8_t>(text[i]);
    if (c < 128) {
      out.push_back(static_cast<char>(c));
    } else if (c < 224) {
      if (i + 1 >= text.size()) continue;
      int32_t d = static_cast<uint8_t>(text[i + 1]);
      if (d < 128) continue;  // c is dropped; d is read as a byte of its own
      // Any lead and continuation byte pair is folded, not only well-formed ones.
      int32_t sum = (c - 192) * 64 + (d - 128);
      out.push_back(sum == -1 ? ' ' : static_cast<char>(static_cast<uint32_t>(sum) & 0xFF));
      ++i;
    }
    // A byte of 224 or more is dropped; the bytes after it are read one by one.
  }
  return out;
}

std::string AnsiToOemText(std::string_view text) {
  std::string out(text);
  // The conversion stops at the first zero byte; what follows it stays as it is.
  for (char &ch : out) {
    if (ch == 0) break;
    ch = static_cast<char>(AnsiToOemTable[static_cast<uint8_t>(ch)]);
  }
  return out;
}

DynString AnsiToUtf8Dollar() {
  std::string text;
  if (!ReadOneText(&text)) return nullptr;
  return Result(AnsiToUtf8Text(text));
}

DynString Utf8ToAnsiDollar() {
  std::string text;
  if (!ReadOneText(&text)) return nullptr;
  return Result(Utf8ToAnsiText(text));
}

DynString Utf8ToWideCharDollar() {
  std::string text;
  if (!ReadOneText(&text)) return nullptr;
  std::string_view utf8(text);
  size_t zero = utf8.find('\0');
  if (zero != std::string_view::npos) utf8 = utf8.substr(0, zero);
  return Result(AnsiToWideText(utf8, Utf8Page));
}

DynString WideCharToUtf8Dollar() {
  std::string text;
  if (!ReadOneText(&text)) return nullptr;
  return Result(WideToAnsiText(UnitsBeforeZero(text), Utf8Page));
}

DynString CharToOemDollar() {
  std::string text;
  if (!ReadOneText(&text)) return nullptr;
  return Result(AnsiToOemText(text));
}

DynString Ascii2Unicode() {
  std::string text;
  if (!ReadParenthesizedText(&text)) return nullptr;
  return Result(TextAsciiToUnicode(text));
}

DynString Unicode2Ascii() {
  std::string text;
  if (!ReadParenthesizedText(&text)) return nullptr;
  return Result(TextUnicodeToAscii(text));
}

ExtendedValue IsUnicode() {
  std::string text;
  if (!ReadParenthesizedText(&text)) return 0;
  return TextIsUnicode(text);
}
