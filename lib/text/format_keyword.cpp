// The Format$ keyword: a mask that begins with a positive number asks for that
// many significant digits; any other mask is a picture for MaskFormat.
#include "lib/text/text_internal.h"

#include "eval/eval.h"
#include "lib/numeric/numeric.h"
#include "engine/keywords.h"

using namespace textlib;

std::string FormatText(ExtendedValue x, std::string_view mask) {
  if (mask.empty()) return NumberToText(x, 15, false);
  ExtendedValue v = TextToNumber(mask);  // as Val reads the text
  if (v > 0) return NumberToText(x, Int32View(v), false);
  return MaskFormat(x, mask);
}

DynString FormatDollar() {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return nullptr;
  ExtendedValue x = 0;
  InlineAtomArgument(x);
  if (AbortFlag) return nullptr;
  std::string mask;
  if (Quorvelin_CheckComma_Optional()) {
    mask = ParseText();
    if (AbortFlag) return nullptr;
  }
  if (!Quorvelin_CheckCloseParens_Mandatory()) return nullptr;
  return Result(FormatText(x, mask));
}
