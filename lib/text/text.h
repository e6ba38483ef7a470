// text.h: the text, system and memory keyword library's face to the rest of
// the engine: the number-to-text conversions that every part uses when a
// number becomes text, and the services its keyword handlers share.
#pragma once

#include "engine/engine.h"

#include <stdint.h>

#include <string>
#include <string_view>

// ---- Number to text (number_text.cpp) ----
// The significant digits of a number: |x| = 0.d1d2d3... x 10^point. Zero, a
// denormal and a NaN give "0" digits with point 1 and a positive sign; an
// infinity gives "9" digits with point 999 and its own sign.
struct DecimalDigitString {
  char digits[20];   // count digits followed by a NUL
  int32_t count;     // 1 to 18
  int32_t point;
  bool negative;
};
// A count that is not 1 to 17 (0, negative, 18 or more) means 18. The number is
// first taken to 18 significant digits, rounded to nearest with ties to even;
// a smaller count is then rounded from those by the next digit alone.
DecimalDigitString DecimalDigits(ExtendedValue x, int32_t count);

// The text of a number without a mask: a sign position ("-", or a blank that
// is dropped unless keepBlank), integers in full up to count digits, fractions
// with at most count digits after the point and no "0" before it, otherwise
// d.ddE+x. count as for DecimalDigits. Never longer than NumberTextCapacity - 1.
constexpr uint32_t NumberTextCapacity = 32;
// Writes the text into buffer (NumberTextCapacity bytes, NUL-terminated) and
// returns its length; allocates nothing.
uint32_t NumberToTextChars(ExtendedValue x, int32_t count, bool keepBlank, char *buffer);
std::string NumberToText(ExtendedValue x, int32_t count, bool keepBlank);

// ---- Picture masks of Format$ (format.cpp) ----
// x written with a mask of up to three sections (positive; negative; zero).
// An empty mask, or an empty chosen section, gives NumberToText(x, 15, false).
// Every mask gives some text; only running out of memory raises an error (0)
// and gives "".
std::string MaskFormat(ExtendedValue x, std::string_view mask);

// ---- Str$ and TStr$ (lib/text/str_keywords.cpp) ----
// Str$(x [, digits]) and TStr$(x [, digits]): NumberToText(x, digits or 15)
// with and without the sign blank. "(" and ")" are required (errors 19 and
// 20, which give the empty text). The result is a new dynamic string.
DynString StrDollar();
DynString TStrDollar();
