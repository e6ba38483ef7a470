// Machine-code strings: a readable source of hexadecimal bytes, NL numbers
// and #variable addresses becomes x86-32 code, and code is called as a
// function without arguments. A source that cannot be read becomes the lone
// return instruction 0xC3, which runs and gives 0, so a faulty source never
// runs anything else.
#include "lib/text/text_internal.h"

#include "data/data.h"
#include "lib/numeric/numeric.h"
#include "engine/keywords.h"
#include "engine/tokens.h"

#include <string.h>

namespace {

constexpr char ReturnOnly = '\xC3';

bool IsHexDigit(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

int HexValue(unsigned char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

bool IsNumberChar(unsigned char c) { return (c >= '0' && c <= '9') || c == '.' || c == 'E' || c == 'e'; }

// Letters, "_", "`", "#", "$", "%" and the bytes 154 to 255; no digits.
bool IsNameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '`' || c == '#' || c == '$' ||
         c == '%' || c >= 154;
}

void AppendLong(std::string &out, uint32_t value) { out.append(reinterpret_cast<const char *>(&value), 4); }

// The address a #name item stands for, looked up as the script's code looks
// names up; false when no variable has that name. The cursor's token state
// is the handler's caller's, so it is kept as it was.
bool VariableAddress(std::string_view name, uint32_t &address) {
  VariableRecord *savedVariable = TokenVariable;
  int32_t savedClass = TokenClass;
  std::string upper = StrUpperCopy(name);
  VariableResolve(upper, 0);
  VariableRecord *found = TokenVariable;
  TokenVariable = savedVariable;
  TokenClass = savedClass;
  if (!found) return false;
  switch (found->mainType) {
    case MainTypeNumber:
    case MainTypeGuid:
    case MainTypeVariant:
    case MainTypeUdt: address = ElementAddress(found->dataObject, 1); break;
    // A fixed text's storage, or a dynamic text's first byte.
    case MainTypeString: address = ElementStrPtr(found->dataObject, 1); break;
    default: address = 0;
  }
  return true;
}

}  // namespace

std::string MachineCodeAssemble(std::string_view source) {
  std::string prepared(source);
  for (char &c : prepared)
    if (c == '\r' || c == '\n') c = ' ';
  const std::string text = SpacesCollapseText(prepared);
  const size_t end = text.size();
  auto at = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  std::string out;
  size_t i = 0;
  while (i < end) {
    unsigned char c = at(i);
    if (IsHexDigit(c)) {
      if (i + 1 >= end || !IsHexDigit(at(i + 1))) return std::string(1, ReturnOnly);
      out.push_back(static_cast<char>(HexValue(c) * 16 + HexValue(at(i + 1))));
      i += 2;
    } else if (c == 'N' || c == 'n') {
      if (i + 1 >= end) break;
      if (at(i + 1) != 'L' && at(i + 1) != 'l') {
        i += 2;
        continue;
      }
      size_t j = i + 2;
      while (j < end && IsNumberChar(at(j))) ++j;
      if (j > i + 2) {
        ExtendedValue number = TextToNumber(std::string_view(text).substr(i + 2, j - (i + 2)));
        AppendLong(out, static_cast<uint32_t>(static_cast<uint64_t>(RoundToInt64(number))));
      }
      // The character that ends the number (normally the blank) goes with it.
      i = j + 1;
    } else if (c == '#') {
      size_t j = i + 1;
      while (j < end && IsNameChar(at(j))) ++j;
      if (j > i + 1) {
        uint32_t address = 0;
        if (!VariableAddress(std::string_view(text).substr(i + 1, j - (i + 1)), address))
          return std::string(1, ReturnOnly);
        AppendLong(out, address);
      }
      i = j + 1;
    } else if (c == '&') {
      i += i + 1 < end && (at(i + 1) == 'H' || at(i + 1) == 'h') ? 2 : 1;
    } else if (c == ' ') {
      ++i;
    } else {
      return std::string(1, ReturnOnly);
    }
  }
  return out;
}

ExtendedValue MachineCodeExecute(std::string_view code) {
  if (code.empty()) return 0;
  int32_t result = 0;
  if (!PlatformMachineCodeCall(code.data(), static_cast<uint32_t>(code.size()), &result)) {
    RaiseRunTimeError(0, "Out of memory");
    return 0;
  }
  if (code.size() == 1 && code[0] == ReturnOnly) return 0;
  return result;
}

DynString McEvalDollar() {
  DynString source = Quorvelin_Parse1String();
  DynString code = AbortFlag ? nullptr : textlib::Result(MachineCodeAssemble(DynStrView(source)));
  DynStrFree(source);
  return code;
}

ExtendedValue McExec() {
  DynString code = Quorvelin_Parse1String();
  ExtendedValue result = AbortFlag ? 0 : MachineCodeExecute(DynStrView(code));
  DynStrFree(code);
  return result;
}

ExtendedValue McEvalAndExec() {
  DynString source = Quorvelin_Parse1String();
  ExtendedValue result = AbortFlag ? 0 : MachineCodeExecute(MachineCodeAssemble(DynStrView(source)));
  DynStrFree(source);
  return result;
}
