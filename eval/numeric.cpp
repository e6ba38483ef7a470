// The precedence levels of numeric expressions above the atom: Or and XOR,
// And with its Not, one comparison or range test over an additive chain,
// then terms, factors and powers. All arithmetic stays in 80-bit extended.
#include "eval/eval_internal.h"

#include "lib/numeric/numeric.h"
#include "engine/keywords.h"
#include "engine/tokens.h"

#include <math.h>

namespace {

void TermLoop(ExtendedValue &result, uint8_t &operatorSeen);
void PowerAfter(ExtendedValue &result, uint8_t &operatorSeen);
void RelationAfter(ExtendedValue &result, uint8_t &operatorSeen);

// The operand of a factor without a sign, as the atom reads it.
[[gnu::always_inline]] inline void PlainOperand(ExtendedValue &result, uint8_t &operatorSeen) {
  if (PlainAtom(result)) InlineGetToken();
  else NumericAtomStep(result, operatorSeen, true);
}

// NumExprFactor, with a signed factor handed to it whole.
[[gnu::always_inline]] inline void FactorInLine(ExtendedValue &result, uint8_t &operatorSeen) {
  const int32_t code = TokenCode;
  if (code == OpMinus || code == OpPlus) {
    NumExprFactor(result, operatorSeen);
    return;
  }
  PlainOperand(result, operatorSeen);
  if (TokenCode == OpPower) PowerAfter(result, operatorSeen);
}

// NumExprTerm, its loop entered only at a multiplicative operator.
[[gnu::always_inline]] inline void TermInLine(ExtendedValue &result, uint8_t &operatorSeen) {
  FactorInLine(result, operatorSeen);
  const int32_t op = TokenCode;
  if (op == OpMultiply || op == OpDivide || op == OpIntDivide) TermLoop(result, operatorSeen);
}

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
  RelationAfter(result, operatorSeen);
}

// The same level with the terms, their factors and their plain operands read
// in this level's frame: the operands beside script calls and the calls
// themselves cost no frame of their own; signs, products, powers and the
// comparison take the out-of-line steps that NumExprRelation takes.
void NumExprRelationInLine(ExtendedValue &result, uint8_t &operatorSeen) {
  EvalNestingGuard guard{EvalNestingGuard::InLine{}};
  if (!guard.ok) return;
  TermInLine(result, operatorSeen);
  while (TokenCode == OpPlus || TokenCode == OpMinus) {
    operatorSeen = 1;
    const int32_t op = TokenCode;
    InlineGetToken();
    ExtendedValue right = 0;
    TermInLine(right, operatorSeen);
    result = op == OpPlus ? result + right : result - right;
    ReplayNote(op == OpPlus ? ReplayAdd : ReplaySubtract);
  }
  if (TokenClass != TokenClassRelational) return;
  RelationAfter(result, operatorSeen);
}

namespace {

// The comparison or range test after the additive chain, at its operator.
[[gnu::noinline]] void RelationAfter(ExtendedValue &result, uint8_t &operatorSeen) {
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

}  // namespace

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
  PowerAfter(result, operatorSeen);
}

void NumExprTerm(ExtendedValue &result, uint8_t &operatorSeen) {
  NumExprFactor(result, operatorSeen);
  const int32_t op = TokenCode;
  if (op == OpMultiply || op == OpDivide || op == OpIntDivide) TermLoop(result, operatorSeen);
}

namespace {

// The exponent after a factor, at its "^".
[[gnu::noinline]] void PowerAfter(ExtendedValue &result, uint8_t &operatorSeen) {
  operatorSeen = 1;
  EvalNestingGuard guard;
  if (!guard.ok) return;
  InlineGetToken();
  ExtendedValue exponent = 0;
  NumExprFactor(exponent, operatorSeen);
  result = PowerValue(result, exponent);
  ReplayNote(ReplayPower);
}

// The "*", "/" and "\" chain after a first factor already in result.
[[gnu::noinline]] void TermLoop(ExtendedValue &result, uint8_t &operatorSeen) {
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

}  // namespace

ExtendedValue PowerOf(ExtendedValue x, ExtendedValue y) { return PowerCore(x, y); }

ExtendedValue IntegerQuotient(ExtendedValue x, ExtendedValue y) {
  return truncl(RoundHalfEven(x) / RoundHalfEven(y));
}
