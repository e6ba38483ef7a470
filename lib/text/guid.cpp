// GUIDs as 16-byte strings: new ones, their 38-character text form and back,
// and the translation between class names and class identifiers.
#include "lib/text/text_internal.h"
#include "engine/keywords.h"

using namespace textlib;

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsGuidSeparator(char c) { return c == ' ' || c == '-'; }

}  // namespace

std::string GuidFromText(std::string_view text) {
  if (text.size() < 34) return {};
  size_t at = text.find('{');
  if (at == std::string_view::npos) return {};
  ++at;
  int digits[32];
  for (int &digit : digits) {
    while (at < text.size() && IsGuidSeparator(text[at])) ++at;
    if (at >= text.size() || (digit = HexValue(text[at])) < 0) return {};
    ++at;
  }
  while (at < text.size() && IsGuidSeparator(text[at])) ++at;
  if (at >= text.size() || text[at] != '}') return {};
  // The digits are written most significant first; Data1 to Data3 are stored
  // low byte first, the eight bytes of Data4 in order.
  auto byteAt = [&](int pair) { return static_cast<char>(digits[2 * pair] << 4 | digits[2 * pair + 1]); };
  static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::string guid(16, '\0');
  for (int i = 0; i < 16; ++i) guid[static_cast<size_t>(i)] = byteAt(order[i]);
  return guid;
}

std::string GuidToText(std::string_view guid) {
  if (guid.size() != 16) return {};
  static const char hex[] = "0123456789ABCDEF";
  static const int order[16] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15};
  std::string text = "{";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text.push_back('-');
    uint8_t b = static_cast<uint8_t>(guid[static_cast<size_t>(order[i])]);
    text.push_back(hex[b >> 4]);
    text.push_back(hex[b & 15]);
  }
  text.push_back('}');
  return text;
}

DynString GuidDollar() {
  std::string text;
  if (Quorvelin_CheckOpenParens_Optional()) {
    text = ParseText();
    if (AbortFlag || !Quorvelin_CheckCloseParens_Mandatory()) return nullptr;
  }
  if (!text.empty()) return Result(GuidFromText(text));
  uint8_t guid[16];
  if (!PlatformGuidCreate(guid)) return nullptr;
  return Result(std::string_view(reinterpret_cast<const char *>(guid), sizeof guid));
}

DynString GuidTxtDollar() {
  DynString guid = Quorvelin_Parse1String();
  std::string text = AbortFlag ? std::string() : GuidToText(DynStrView(guid));
  DynStrFree(guid);
  return Result(text);
}

// The class identifiers of the internal objects behind the built-in classes
// cTimer and cDateTime: fixed, distinct, and of a form no generated GUID takes
// (version nibble 0). There is no system registry of other classes on this
// port, so every other name or identifier gives the empty text.
namespace {

struct InternalClassId {
  const char *name;
  uint8_t id[16];
};
const InternalClassId InternalClassIds[] = {
    {"CTIMER", {0x51, 0x56, 0x54, 0x4D, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}},
    {"CLASS_DATETIME", {0x51, 0x56, 0x44, 0x54, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}},
};

std::string_view ClassIdBytes(const InternalClassId &c) {
  return {reinterpret_cast<const char *>(c.id), sizeof c.id};
}

bool SameNameAnyCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

DynString ClsidDollar() {
  DynString progId = Quorvelin_Parse1String();
  std::string_view name = DynStrView(progId);
  std::string_view result;
  if (!AbortFlag && !name.empty() && name.size() <= 99)
    for (const InternalClassId &c : InternalClassIds)
      if (SameNameAnyCase(name, c.name)) result = ClassIdBytes(c);
  DynStrFree(progId);
  return result.empty() ? nullptr : Result(result);
}

DynString ProgIdDollar() {
  DynString classId = Quorvelin_Parse1String();
  std::string_view id = DynStrView(classId);
  const char *result = nullptr;
  if (!AbortFlag && id.size() == 16)
    for (const InternalClassId &c : InternalClassIds)
      if (id == ClassIdBytes(c)) result = c.name;
  DynStrFree(classId);
  return result ? Result(std::string_view(result)) : nullptr;
}
