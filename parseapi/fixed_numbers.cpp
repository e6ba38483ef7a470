// The fixed-count numeric parsers, one to seven numbers: an optional "(",
// the numbers separated by mandatory commas, ")" when "(" was taken; and the
// two members that end the list with a string. The delimiter tests read the
// slot at the cursor (scanning it first if empty).
#include "parseapi/parseapi.h"
#include "engine/tokens.h"

namespace {

enum : int32_t { ErrorCloseParensMissing = 20, ErrorCommaExpected = 21 };

using NumberReader = void (*)(ExtendedValue *);

void ReadByParseNumber(ExtendedValue *target) { Quorvelin_ParseNumber(target); }

// The same read without the export's guards, for the engine's own handlers.
void ReadByParseNumberInPlace(ExtendedValue *target) { ParseNumberInPlace(*target); }

// The in-place memoised read: the same values, errors and cursor as
// Quorvelin_ParseNumber, without its early stop once an error is raised.
void ReadInPlace(ExtendedValue *target) { InlineAtomArgument(*target); }

// The numbers of a list; false when a comma was missing (error 21 raised).
bool ReadNumbers(ExtendedValue *const *targets, int count, NumberReader read) {
  read(targets[0]);
  for (int k = 1; k < count; k++) {
    if (!TokenTakeIfCode(OpComma)) {
      RaiseRunTimeError(ErrorCommaExpected, "");
      return false;
    }
    read(targets[k]);
  }
  return true;
}

void ParseNumberList(ExtendedValue *const *targets, int count, NumberReader read) {
  bool opened = TokenTakeIfCode(OpOpenParen);
  ReadNumbers(targets, count, read);
  if (opened && !TokenTakeIfCode(OpCloseParen)) RaiseRunTimeError(ErrorCloseParensMissing, "");
}

// The numbers, a comma and the string last. A missing comma leaves the rest
// unread and its storage as it was; the ")" is still looked for. The number
// the string evaluator gives beside the text is not wanted here.
void ParseNumbersAndString(ExtendedValue *const *targets, int count, DynString *text) {
  bool opened = TokenTakeIfCode(OpOpenParen);
  if (ReadNumbers(targets, count, ReadByParseNumber)) {
    if (TokenTakeIfCode(OpComma)) (void)Quorvelin_ParseString(text);
    else RaiseRunTimeError(ErrorCommaExpected, "");
  }
  if (opened && !TokenTakeIfCode(OpCloseParen)) RaiseRunTimeError(ErrorCloseParensMissing, "");
}

}  // namespace

void ParseNumbersInPlace(ExtendedValue *const *targets, int count) {
  ParseNumberList(targets, count, ReadByParseNumberInPlace);
}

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

QV_API ExtendedValue QV_STDCALL Quorvelin_Parse2Numbers1String(ExtendedValue *a, ExtendedValue *b, DynString *s) try {
  ExtendedValue *targets[] = {a, b};
  ParseNumbersAndString(targets, 2, s);
  return 0;
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}

QV_API ExtendedValue QV_STDCALL Quorvelin_Parse3Numbers1String(ExtendedValue *a, ExtendedValue *b, ExtendedValue *c,
                                                              DynString *s) try {
  ExtendedValue *targets[] = {a, b, c};
  ParseNumbersAndString(targets, 3, s);
  return 0;
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}
