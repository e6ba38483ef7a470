// The precedence levels of numeric expressions above the atom: Or and XOR,
// And with its Not, one comparison or range test over an additive chain,
// then terms, factors and powers. All arithmetic stays in 80-bit extended.
#include "eval/eval_internal.h"

#include "lib/numeric/numeric.h"

#include <math.h>

namespace {

// The plus and minus chain after a first term already in result. Each right
// operand starts from 0, so a missing one adds nothing.
void AdditiveLoop(ExtendedValue &result, uint8_t &operatorSeen) {
  while (TokenCode == OpPlus || TokenCode == OpMinus) {
    operatorSeen = 1;
    int32_t op = TokenCode;
    InlineGetToken();
    ExtendedValue right = 0;
    NumExprTerm(right, operatorSeen);
    result = op == OpPlus ? result + right : result - right;
    ReplayNote(op == OpPlus ? ReplayAdd : ReplaySubtract);
  }
}

}  // namespace

// ---- Or, XOR, And, Not ----

void NumExprOrXorLoop(ExtendedValue &result, uint8_t &operatorSeen) {
  while (TokenCode == KeywordIdOr || TokenCode == KeywordIdXor) {
    operatorSeen = 1;
    int32_t op = TokenCode;
    InlineGetToken();
    ExtendedValue right = 0;
    NumExprAndNot(right, operatorSeen);
    result = op == KeywordIdOr ? OrValues(result, right) : XorValues(result, right);
    ReplayNote(op == KeywordIdOr ? ReplayOr : ReplayXor);
  }
}

void NumExprOrXor(ExtendedValue &result, uint8_t &operatorSeen) {
  NumExprAndNot(result, operatorSeen);
  NumExprOrXorLoop(result, operatorSeen);
}

// One operand of an And chain: Not applies to the whole comparison after it.
void NumExprAndOperand(ExtendedValue &result, uint8_t &operatorSeen) {
  if (TokenCode != KeywordIdNot) {
    NumExprRelation(result, operatorSeen);
    return;
  }
  InlineGetToken();
  NumExprRelation(result, operatorSeen);
  result = NotValue(result);
  ReplayNote(ReplayNot);
  operatorSeen = 1;
}

void NumExprAndLoop(ExtendedValue &result, uint8_t &operatorSeen) {
  if (TokenCode != KeywordIdAnd || AbortFlag) return;
  operatorSeen = 1;
  while (TokenCode == KeywordIdAnd) {
    InlineGetToken();
    ExtendedValue right = 0;
    NumExprAndOperand(right, operatorSeen);
    result = AndValues(result, right);
    ReplayNote(ReplayAnd);
  }
}

void NumExprAndNot(ExtendedValue &result, uint8_t &operatorSeen) {
  NumExprAndOperand(result, operatorSeen);
  NumExprAndLoop(result, operatorSeen);
}

// ---- Comparison, range test, additive chain ----

// Every nested evaluation (parentheses, keyword arguments, subscripts) passes
// through here, so the nesting is bounded here.
void NumExprRelation(ExtendedValue &result, uint8_t &operatorSeen) {
  EvalNestingGuard guard;
  if (!guard.ok) return;
  NumExprTerm(result, operatorSeen);
  AdditiveLoop(result, operatorSeen);
  if (TokenClass != TokenClassRelational) return;
  operatorSeen = 1;
  int32_t code = TokenCode;
  InlineGetToken();
  ExtendedValue right = 0;
  NumExprAdditive(right, operatorSeen);
  if (code != RelRange) {
    result = CompareValues(code, result, right);
    ReplayNote(ReplayCompare, 0, code);
    return;
  }
  if (TokenCode != OpComma) {
    RaiseRunTimeError(ErrCommaExpected, "");
    return;
  }
  // An empty lower bound gave the comma back: take it, so it is read once.
  if (SourcePosition == TokenStartPosition) InlineGetToken();
  InlineGetToken();
  ExtendedValue upper = 0;
  NumExprRelation(upper, operatorSeen);
  result = RangeValue(result, right, upper);
  ReplayNote(ReplayRange);
}

void NumExprAdditive(ExtendedValue &result, uint8_t &operatorSeen) {
  NumExprTerm(result, operatorSeen);
  AdditiveLoop(result, operatorSeen);
}

// ---- Terms, factors, powers ----

void NumExprFactor(ExtendedValue &result, uint8_t &operatorSeen) {
  if (TokenCode == OpMinus) {
    InlineGetToken();
    NumericAtom(result, operatorSeen);
    result = -result;
    ReplayNote(ReplayNegate);
    operatorSeen = 1;
  } else if (TokenCode == OpPlus) {
    InlineGetToken();
    NumericAtom(result, operatorSeen);
    operatorSeen = 1;
  } else {
    NumericAtom(result, operatorSeen);
  }
  if (TokenCode != OpPower) return;
  operatorSeen = 1;
  EvalNestingGuard guard;
  if (!guard.ok) return;
  InlineGetToken();
  ExtendedValue exponent = 0;
  NumExprFactor(exponent, operatorSeen);
  result = PowerValue(result, exponent);
  ReplayNote(ReplayPower);
}

void NumExprTerm(ExtendedValue &result, uint8_t &operatorSeen) {
  NumExprFactor(result, operatorSeen);
  for (;;) {
    int32_t op = TokenCode;
    if (op != OpMultiply && op != OpDivide && op != OpIntDivide) return;
    operatorSeen = 1;
    InlineGetToken();
    ExtendedValue right = 0;
    NumExprFactor(right, operatorSeen);
    if (op == OpMultiply) {
      result = result * right;
      ReplayNote(ReplayMultiply);
    } else if (op == OpDivide) {
      if (IsZeroOrNaN(right)) {
        RaiseRunTimeError(ErrDivisionByZero, "");
        return;
      }
      result = result / right;
      ReplayNote(ReplayDivide);
    } else {
      // The divisor is tested as the quotient uses it: rounded.
      if (IntegerDivisorIsZero(right)) {
        RaiseRunTimeError(ErrDivisionByZero, "");
        return;
      }
      result = IntegerQuotient(result, right);
      ReplayNote(ReplayIntDivide);
    }
  }
}

ExtendedValue PowerOf(ExtendedValue x, ExtendedValue y) { return PowerCore(x, y); }

ExtendedValue IntegerQuotient(ExtendedValue x, ExtendedValue y) {
  return truncl(RoundHalfEven(x) / RoundHalfEven(y));
}
