// The fixed-count numeric parsers, one to seven numbers: an optional "(",
// the numbers separated by mandatory commas, ")" when "(" was taken. The
// delimiter tests read the slot at the cursor (scanning it first if empty).
#include "parseapi/parseapi.h"

namespace {

enum : int32_t { ErrorCloseParensMissing = 20, ErrorCommaExpected = 21 };

using NumberReader = void (*)(ExtendedValue *);

void ReadByParseNumber(ExtendedValue *target) { Quorvelin_ParseNumber(target); }

// The in-place memoised read: the same values, errors and cursor as
// Quorvelin_ParseNumber, without its early stop once an error is raised.
void ReadInPlace(ExtendedValue *target) { InlineAtomArgument(*target); }

void ParseNumberList(ExtendedValue *const *targets, int count, NumberReader read) {
  bool opened = TokenTakeIfCode(OpOpenParen);
  read(targets[0]);
  for (int k = 1; k < count; k++) {
    if (!TokenTakeIfCode(OpComma)) {
      RaiseRunTimeError(ErrorCommaExpected, "");
      break;
    }
    read(targets[k]);
  }
  if (opened && !TokenTakeIfCode(OpCloseParen)) RaiseRunTimeError(ErrorCloseParensMissing, "");
}

}  // namespace

QV_API ExtendedValue QV_STDCALL Quorvelin_Parse1Number(void) try {
  ExtendedValue value = 0;
  ExtendedValue *targets[] = {&value};
  ParseNumberList(targets, 1, ReadByParseNumber);
  return value;
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}

QV_API ExtendedValue QV_STDCALL Quorvelin_Parse2Numbers(ExtendedValue *a, ExtendedValue *b) try {
  ExtendedValue *targets[] = {a, b};
  ParseNumberList(targets, 2, ReadByParseNumber);
  return 0;
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}

QV_API ExtendedValue QV_STDCALL Quorvelin_Parse3Numbers(ExtendedValue *a, ExtendedValue *b, ExtendedValue *c) try {
  ExtendedValue *targets[] = {a, b, c};
  ParseNumberList(targets, 3, ReadByParseNumber);
  return 0;
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}

QV_API ExtendedValue QV_STDCALL Quorvelin_Parse4Numbers(ExtendedValue *a, ExtendedValue *b, ExtendedValue *c,
                                                        ExtendedValue *d) try {
  ExtendedValue *targets[] = {a, b, c, d};
  ParseNumberList(targets, 4, ReadByParseNumber);
  return 0;
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}

QV_API ExtendedValue QV_STDCALL Quorvelin_Parse5Numbers(ExtendedValue *a, ExtendedValue *b, ExtendedValue *c,
                                                        ExtendedValue *d, ExtendedValue *e) try {
  ExtendedValue *targets[] = {a, b, c, d, e};
  ParseNumberList(targets, 5, ReadByParseNumber);
  return 0;
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}

QV_API ExtendedValue QV_STDCALL Quorvelin_Parse6Numbers(ExtendedValue *a, ExtendedValue *b, ExtendedValue *c,
                                                        ExtendedValue *d, ExtendedValue *e, ExtendedValue *f) try {
  ExtendedValue *targets[] = {a, b, c, d, e, f};
  ParseNumberList(targets, 6, ReadInPlace);
  return 0;
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}

QV_API ExtendedValue QV_STDCALL Quorvelin_Parse7Numbers(ExtendedValue *a, ExtendedValue *b, ExtendedValue *c,
                                                        ExtendedValue *d, ExtendedValue *e, ExtendedValue *f,
                                                        ExtendedValue *g) try {
  ExtendedValue *targets[] = {a, b, c, d, e, f, g};
  ParseNumberList(targets, 7, ReadByParseNumber);
  return 0;
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}
