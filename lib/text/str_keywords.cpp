// The keywords that expose the number-to-text conversion directly: Str$
// keeps the sign position's blank, TStr$ drops it.
#include "lib/text/text.h"

#include "lib/numeric/numeric.h"
#include "platform/platform.h"
#include "core/run_error.h"

namespace {

DynString NumberKeywordText(bool keepBlank) {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return nullptr;
  ExtendedValue x = 0, digits = 15;
  Quorvelin_ParseNumber(&x);
  if (Quorvelin_CheckComma_Optional()) {
    Quorvelin_ParseNumber(&digits);
  }
  if (!Quorvelin_CheckCloseParens_Mandatory()) return nullptr;
  char buffer[NumberTextCapacity];
  uint32_t length = NumberToTextChars(x, DigitCountOf(digits), keepBlank, buffer);
  DynString text = DynStrAlloc(buffer, length);
  if (!text) RaiseRunTimeError(0, "Out of memory");
  return text;
}

}  // namespace

DynString StrDollar() { return NumberKeywordText(true); }

DynString TStrDollar() { return NumberKeywordText(false); }
