// Helpers shared by the string keyword handlers of this folder: reading an
// optional word by its keyword id, the integer view of numeric arguments, and
// handing a result text back as a dynamic string.
#pragma once

#include "eval/eval.h"
#include "lib/text/text.h"
#include "engine/keywords.h"
#include "engine/tokens.h"

#include <stdint.h>

#include <string>
#include <string_view>

namespace textlib {

// A position, count or code: rounded, ties to even, to a 64-bit integer (the
// most negative one when it does not fit), of which the low 32 bits are read
// as a signed number.
inline int32_t Int32View(ExtendedValue x) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(RoundToInt64(x))));
}

// Consumes the next token when it is the keyword with this id; else the cursor stays.
inline bool TakeKeyword(int32_t id) {
  int32_t position = SourcePosition;
  TokenGetNext();
  if (TokenClass == TokenClassKeyword && TokenCode == id) return true;
  SourcePosition = position;
  return false;
}

// One string expression as text.
inline std::string ParseText() {
  DynString slot = nullptr;
  Quorvelin_ParseString(&slot);
  std::string text(DynStrView(slot));
  DynStrFree(slot);
  return text;
}

// One string expression's text as ParseText reads it, without the copies:
// a literal or a String variable is borrowed where it is stored (see TextItem
// in eval/eval.h), so an argument read after it passes it as keep, and a
// handler that reads a number after it (which may run code) owns it first.
inline void ParseTextItem(TextItem &item, TextItem *keep = nullptr) {
  try {
    ParseStringItem(item, keep);
  } catch (...) {
    RaiseCaughtOutOfMemory();
  }
}

// Quorvelin_Parse1String into an item: the text, in parentheses or not.
inline void Parse1TextItem(TextItem &item) {
  try {
    bool opened = TokenTakeIfCode(OpOpenParen);
    StringArgumentItem(item, nullptr);
    if (opened && !TokenTakeIfCode(OpCloseParen)) RaiseRunTimeError(20, "");
  } catch (...) {
    RaiseCaughtOutOfMemory();
  }
}

inline ExtendedValue ParseValue() {
  ExtendedValue x = 0;
  Quorvelin_ParseNumber(&x);
  return x;
}

// The result of a string handler; running out of memory raises error 0.
inline DynString Result(std::string_view text) {
  if (text.empty()) return nullptr;
  DynString s = DynStrFromView(text);
  if (!s) RaiseRunTimeError(0, "Out of memory");
  return s;
}

// The longest text a dynamic string holds (its length is a signed 32-bit
// field); results that would be longer are refused before they are built.
constexpr uint64_t MaxTextLength = INT32_MAX;

// The report of a result too long for a string: error 0, no text.
inline DynString TooLong() {
  RaiseRunTimeError(0, "Out of memory");
  return nullptr;
}

}  // namespace textlib
