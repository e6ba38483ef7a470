// parseapi.h: the module argument-parsing interface's face to the engine. The
// parsers themselves are exports (include/quorvelin.h) that built-in handlers
// call as modules do; these are the pieces they share.
#pragma once

#include "eval/eval.h"

#include <stdint.h>

// ---- Shared steps of the parsers (parseapi/arguments.cpp) ----
// The string argument of Quorvelin_ParseStr and Quorvelin_Parse1String: one
// string expression into slot, its text only (no numeric value is formed); a
// single operand memoised at this place is fetched directly on later passes.
void StringArgumentInto(DynString &slot);
// A token code that ends an argument list where a number should begin: ",",
// ")", ":", the end of the line or of the text.
bool IsListEnd(int32_t code);

// ---- Fixed-count number lists for built-in handlers (parseapi/fixed_numbers.cpp) ----
// Quorvelin_Parse2Numbers to Quorvelin_Parse7Numbers for count targets, with
// the same values, errors and cursor, without the exports' guards.
void ParseNumbersInPlace(ExtendedValue *const *targets, int count);
