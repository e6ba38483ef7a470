// The self-advancing numeric entry point and its memo: the slot behind an
// expression's first token remembers that an evaluation began there and
// whether it found a single atom, which later evaluations then read directly.
#include "eval/eval_internal.h"

int32_t EmptyAtomIsError = 0;

namespace {

// The atom at the current token, the token after it left unread.
void SingleAtomFastPath(ExtendedValue &target) {
  uint8_t unused = 0;
  NumericAtomStep(target, unused, false);
}

// One full evaluation at the memo slot, the following token given back.
void FullEvaluation(ExtendedValue &target, int32_t memoPosition, bool first) {
  uint8_t operatorSeen = 0;
  NumExprOrXor(target, operatorSeen);
  SourcePosition = TokenStartPosition;
  if (first && !operatorSeen) TokenArray[memoPosition].ExprSingleAtom = 1;
}

void StatementArgument(ExtendedValue &target) {
  InlineGetToken();
  int32_t memo = SourcePosition;
  TokenRecord &slot = TokenArray[memo];
  if (!slot.ExprSeen) {
    slot.ExprSeen = 1;
    FullEvaluation(target, memo, true);
  } else if (!slot.ExprSingleAtom) {
    FullEvaluation(target, memo, false);
  } else {
    SingleAtomFastPath(target);
  }
}

}  // namespace

QV_API void QV_STDCALL Quorvelin_ParseNumber(ExtendedValue *result) try {
  if (NoSourceText()) return;
  InlineGetToken();
  int32_t memo = SourcePosition;
  // The slot is found again by position: an operand may grow the cache.
  if (!TokenArray[memo].ExprSeen) {
    TokenArray[memo].ExprSeen = 1;
    uint8_t operatorSeen = 0;
    NumExprAndNot(*result, operatorSeen);
    if (AbortFlag) return;
    NumExprOrXorLoop(*result, operatorSeen);
    SourcePosition = TokenStartPosition;
    if (!operatorSeen) TokenArray[memo].ExprSingleAtom = 1;
  } else if (!TokenArray[memo].ExprSingleAtom) {
    uint8_t operatorSeen = 0;
    NumExprAndOperand(*result, operatorSeen);
    if (AbortFlag) return;
    NumExprAndLoop(*result, operatorSeen);
    if (AbortFlag) return;
    NumExprOrXorLoop(*result, operatorSeen);
    SourcePosition = TokenStartPosition;
  } else {
    SingleAtomFastPath(*result);
  }
} catch (...) {
  RaiseCaughtOutOfMemory();
}

void InlineAtomArgument(ExtendedValue &target, InlineArgumentForm form) {
  if (form == InlineStatementForm) {
    StatementArgument(target);
    return;
  }
  InlineGetToken();
  bool parenthesis = TokenCode == OpOpenParen;
  if (!parenthesis) SourcePosition = TokenStartPosition;
  StatementArgument(target);
  if (parenthesis && !TokenTakeIfCode(OpCloseParen)) RaiseRunTimeError(ErrCloseParensExpected, "");
}
