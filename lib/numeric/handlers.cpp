// The numeric keyword handlers: each reads its arguments from the token
// stream with the parsers and hands them to its pure routine. None tests the
// abort flag; a value given back after an error is discarded by the caller.
#include "lib/numeric/numeric.h"

#include "eval/eval.h"
#include "platform/platform.h"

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

ExtendedValue Sin() { return SineCore(OneArgument()); }
ExtendedValue Cos() { return CosineCore(OneArgument()); }
ExtendedValue Tan() { return TangentCore(OneArgument()); }
ExtendedValue Atn() { return ArcTangentCore(OneArgument()); }
ExtendedValue Sqr() { return GuardedSquareRoot(OneArgument()); }
ExtendedValue Pow2() { return Square(OneArgument()); }
ExtendedValue Pow3() { return Cube(OneArgument()); }
ExtendedValue Log() { return GuardedLogarithm(OneArgument(), LogFactorE()); }
ExtendedValue Log2() { return GuardedLogarithm(OneArgument(), 1.0L); }
ExtendedValue Log10() { return GuardedLogarithm(OneArgument(), LogFactorTen()); }
ExtendedValue Exp() { return ExponentialCore(OneArgument(), ExponentialBase::E); }
ExtendedValue Exp2() { return ExponentialCore(OneArgument(), ExponentialBase::Two); }
ExtendedValue Exp10() { return ExponentialCore(OneArgument(), ExponentialBase::Ten); }

ExtendedValue Pow() {
  ExtendedValue x = 0, y = 0, result = 0;
  bool opened = Quorvelin_CheckOpenParens_Optional();
  Quorvelin_ParseNumber(&x);
  if (Quorvelin_CheckComma_Mandatory()) {
    Quorvelin_ParseNumber(&y);
    result = PowerCore(x, y);
  }
  if (opened) Quorvelin_CheckCloseParens_Mandatory();
  return result;
}

ExtendedValue LogB() {
  ExtendedValue base = 0, value = 0;
  Quorvelin_Parse2Numbers(&base, &value);
  return LogarithmToBase(base, value);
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
  ExtendedValue a = 0, b = 0;
  Quorvelin_Parse2Numbers(&a, &b);
  return TruncatedRemainder(a, b);
}

ExtendedValue Round() {
  ExtendedValue x = 0, digits = 0;
  Quorvelin_Parse2Numbers(&x, &digits);
  return RoundDecimal(x, DigitCountOf(digits));
}

ExtendedValue On() { return 1; }
ExtendedValue Off() { return 0; }

ExtendedValue Dist() {
  ExtendedValue x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  Quorvelin_Parse4Numbers(&x1, &y1, &x2, &y2);
  return Distance(x1, y1, x2, y2);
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
