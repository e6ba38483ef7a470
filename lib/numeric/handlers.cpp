// The numeric keyword handlers: each reads its arguments from the token
// stream with the parsers and hands them to its pure routine. None tests the
// abort flag; a value given back after an error is discarded by the caller.
#include "lib/numeric/numeric.h"

#include "eval/eval.h"
#include "parseapi/parseapi.h"
#include "platform/platform.h"
#include "engine/tokens.h"

namespace {

enum : int32_t { ErrorCloseParensMissing = 20 };

}  // namespace

// The one-argument frame: "(" taken when it is the token at the cursor, the
// argument by the memoised read (an empty one stays +0), then ")" when "("
// was taken.
ExtendedValue OneArgument() {
  ExtendedValue value = 0;
  bool opened = TokenTakeIfCode(OpOpenParen);
  InlineAtomArgument(value);
  if (opened && !TokenTakeIfCode(OpCloseParen)) RaiseRunTimeError(ErrorCloseParensMissing, "");
  return value;
}

// The one-argument keywords through the computations the replay runs too.
ExtendedValue Sin() { const ExtendedValue x = OneArgument(); return SinOf(&x); }
ExtendedValue Cos() { const ExtendedValue x = OneArgument(); return CosOf(&x); }
ExtendedValue Tan() { const ExtendedValue x = OneArgument(); return TanOf(&x); }
ExtendedValue Atn() { const ExtendedValue x = OneArgument(); return AtnOf(&x); }
ExtendedValue Sqr() { const ExtendedValue x = OneArgument(); return SqrOf(&x); }
ExtendedValue Pow2() { const ExtendedValue x = OneArgument(); return Pow2Of(&x); }
ExtendedValue Pow3() { const ExtendedValue x = OneArgument(); return Pow3Of(&x); }
ExtendedValue Log() { const ExtendedValue x = OneArgument(); return LogOf(&x); }
ExtendedValue Log2() { const ExtendedValue x = OneArgument(); return Log2Of(&x); }
ExtendedValue Log10() { const ExtendedValue x = OneArgument(); return Log10Of(&x); }
ExtendedValue Exp() { const ExtendedValue x = OneArgument(); return ExpOf(&x); }
ExtendedValue Exp2() { const ExtendedValue x = OneArgument(); return Exp2Of(&x); }
ExtendedValue Exp10() { const ExtendedValue x = OneArgument(); return Exp10Of(&x); }

ExtendedValue Pow() {
  ExtendedValue a[2] = {0, 0}, result = 0;
  bool opened = Quorvelin_CheckOpenParens_Optional();
  ParseNumberInPlace(a[0]);
  if (Quorvelin_CheckComma_Mandatory()) {
    ParseNumberInPlace(a[1]);
    result = PowOf(a);
  }
  if (opened) Quorvelin_CheckCloseParens_Mandatory();
  return result;
}

// Two or four numbers as Quorvelin_Parse2Numbers and Quorvelin_Parse4Numbers
// read them.
namespace {
void TwoNumbers(ExtendedValue (&a)[2]) {
  ExtendedValue *targets[] = {&a[0], &a[1]};
  ParseNumbersInPlace(targets, 2);
}
}  // namespace

ExtendedValue LogB() {
  ExtendedValue a[2] = {0, 0};
  TwoNumbers(a);
  return LogBOf(a);
}

ExtendedValue Val() {
  bool opened = Quorvelin_CheckOpenParens_Optional();
  DynString text = nullptr;
  ParseStringText(text);
  ExtendedValue result = TextToNumber(DynStrView(text));
  DynStrFree(text);
  if (Quorvelin_CheckComma_Optional()) {
    ExtendedValue digits = 0;
    Quorvelin_ParseNumber(&digits);
    result = RoundDecimal(result, DigitCountOf(digits));
  }
  if (opened) Quorvelin_CheckCloseParens_Mandatory();
  return result;
}

ExtendedValue Mod() {
  ExtendedValue a[2] = {0, 0};
  TwoNumbers(a);
  return ModOf(a);
}

ExtendedValue Round() {
  ExtendedValue a[2] = {0, 0};
  TwoNumbers(a);
  return RoundOf(a);
}

ExtendedValue On() { return OnOf(nullptr); }
ExtendedValue Off() { return OffOf(nullptr); }

ExtendedValue Dist() {
  ExtendedValue a[4] = {0, 0, 0, 0};
  ExtendedValue *targets[] = {&a[0], &a[1], &a[2], &a[3]};
  ParseNumbersInPlace(targets, 4);
  return DistOf(a);
}

ExtendedValue Pct() {
  ExtendedValue a = 0, b = 0, digits = 0;
  if (!Quorvelin_CheckOpenParens_Mandatory()) return 0;
  Quorvelin_ParseNumber(&a);
  if (!Quorvelin_CheckComma_Mandatory()) return 0;
  Quorvelin_ParseNumber(&b);
  if (Quorvelin_CheckComma_Optional()) Quorvelin_ParseNumber(&digits);
  if (!Quorvelin_CheckCloseParens_Mandatory()) return 0;
  return Percentage(a, b, DigitCountOf(digits));
}
