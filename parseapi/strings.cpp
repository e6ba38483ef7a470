// The string parsers: one string expression into a slot, one string argument
// handed back as a new string, three string arguments into three slots.
#include "parseapi/parseapi.h"
#include "engine/tokens.h"

namespace {

enum : int32_t { ErrorCloseParensMissing = 20, ErrorCommaExpected = 21 };

}  // namespace

QV_API void QV_STDCALL Quorvelin_ParseStr(DynString *slot) try {
  StringArgumentInto(*slot);
} catch (...) {
  RaiseCaughtOutOfMemory();
}

QV_API DynString QV_STDCALL Quorvelin_Parse1String(void) try {
  bool opened = TokenTakeIfCode(OpOpenParen);
  DynString text = nullptr;
  StringArgumentInto(text);
  if (opened && !TokenTakeIfCode(OpCloseParen)) RaiseRunTimeError(ErrorCloseParensMissing, "");
  return text;
} catch (...) {
  return CaughtOutOfMemory<DynString>(nullptr);
}

QV_API ExtendedValue QV_STDCALL Quorvelin_Parse3String(DynString *first, DynString *second, DynString *third) try {
  bool opened = TokenTakeIfCode(OpOpenParen);
  DynString *slots[] = {first, second, third};
  StringArgumentInto(*slots[0]);
  for (int k = 1; k < 3; k++) {
    if (!TokenTakeIfCode(OpComma)) {
      RaiseRunTimeError(ErrorCommaExpected, "");
      break;
    }
    StringArgumentInto(*slots[k]);
  }
  if (opened && !TokenTakeIfCode(OpCloseParen)) RaiseRunTimeError(ErrorCloseParensMissing, "");
  return 0;
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}
