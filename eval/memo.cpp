// The self-advancing numeric entry point and its memo: the slot behind an
// expression's first token remembers that an evaluation began there, whether
// it found a single atom, which later evaluations then read directly, and
// the program that later evaluations of a pure expression replay.
#include "eval/eval_internal.h"
#include "engine/keywords.h"
#include "engine/tokens.h"

#include <stddef.h>

#include <bit>

int32_t EmptyAtomIsError = 0;

namespace {

// ExprSeen at a slot seen to have no program (any non-zero value means
// seen): while it is no single atom either, its later evaluations outside a
// recording take the token path without offering it to a program. A program
// made after all would only be passed by: the token path ends as it does.
constexpr uint8_t ExprSeenTokenPath = 3;
// Both tests as one: ExprSeen is ExprSeenTokenPath and ExprSingleAtom 0.
static_assert(offsetof(TokenExprMemo, ExprSingleAtom) == offsetof(TokenExprMemo, ExprSeen) + 1 &&
              std::endian::native == std::endian::little);
[[gnu::always_inline]] inline bool TakesTokenPath(const TokenRecord &slot) {
  uint16_t both;
  memcpy(&both, &slot.ExprSeen, sizeof both);
  return both == ExprSeenTokenPath;
}

template <bool Stopping>
void MemoEvaluationSlow(ExtendedValue &target, int32_t memo, bool replayTried);

// The atom at the current token, the token after it left unread.
void SingleAtomFastPath(ExtendedValue &target) {
  if (CallOperandsInLine && PlainAtom(target)) return;
  uint8_t unused = 0;
  NumericAtomStep(target, unused, false);
}

// A later evaluation at a slot without a program, no recording under way: as
// FullEvaluation, or with Stopping as StoppingEvaluation, on a repeated
// evaluation, the And, Or and XOR loops entered only at their operators.
template <bool Stopping>
[[gnu::always_inline]] inline void LaterEvaluation(ExtendedValue &target) {
  uint8_t operatorSeen = 0;
  if (TokenCode != KeywordIdNot) NumExprRelationInLine(target, operatorSeen);
  else NumExprAndOperand(target, operatorSeen);
  if (Stopping && AbortFlag) return;
  if (TokenCode == KeywordIdAnd) {
    NumExprAndLoop(target, operatorSeen);
    if (Stopping && AbortFlag) return;
  }
  if (TokenCode == KeywordIdOr || TokenCode == KeywordIdXor) NumExprOrXorLoop(target, operatorSeen);
  SourcePosition = TokenStartPosition;
}

// One full evaluation at the memo slot, the following token given back.
void FullEvaluation(ExtendedValue &target, int32_t memoPosition, bool first) {
  uint8_t operatorSeen = 0;
  NumExprOrXor(target, operatorSeen);
  SourcePosition = TokenStartPosition;
  if (first && !operatorSeen && AtomMemoEnabled) TokenSlotOwn(memoPosition).ExprSingleAtom = 1;
}

// The list parser's evaluation: it stops without giving the token back once
// an error is raised, before an Or or XOR chain and, on a repeated
// evaluation, before an And chain, so nothing after the error runs.
void StoppingEvaluation(ExtendedValue &target, int32_t memo, bool first) {
  uint8_t operatorSeen = 0;
  if (first) {
    NumExprAndNot(target, operatorSeen);
    if (AbortFlag) return;
  } else {
    NumExprAndOperand(target, operatorSeen);
    if (AbortFlag) return;
    NumExprAndLoop(target, operatorSeen);
    if (AbortFlag) return;
  }
  NumExprOrXorLoop(target, operatorSeen);
  SourcePosition = TokenStartPosition;
  if (first && !operatorSeen && AtomMemoEnabled) TokenSlotOwn(memo).ExprSingleAtom = 1;
}

// The memo's three ways, with the frame of a recording under way around each
// and the slot's own recording on its first evaluation. The slot is found
// again by position: an operand may grow the cache. replayTried: the slot's
// program was already offered the evaluation and gave way.
template <bool Stopping>
[[gnu::noinline]] void MemoEvaluationSlow(ExtendedValue &target, int32_t memo, bool replayTried) {
  TokenRecord &slot = TokenArray[memo];
  ReplayMark mark;
  if (!slot.ExprSeen) {
    slot.ExprSeen = 1;
    ReplayBegin(mark, memo, target);
    if (Stopping) StoppingEvaluation(target, memo, true);
    else FullEvaluation(target, memo, true);
    ReplayEnd(mark, target);
    return;
  }
  if (!slot.ExprSingleAtom) {
    if (TextComparisonOperand(target)) return;
    ExprReplayProgram *program = ReplayProgramOf(memo);
    // The evaluations around script calls end here, and later ones come
    // here from the entry at once. In a recursion they may all lie inside
    // the slot's first evaluation, which may still make it a single atom.
    if (!program && !ReplayRecording && CallOperandsInLine) {
      slot.ExprSeen = ExprSeenTokenPath;
      LaterEvaluation<Stopping>(target);
      return;
    }
    if (program) {
      if (ReplayVerifiable(*program)) {
        const ExtendedValue incoming = target;
        if (Stopping) StoppingEvaluation(target, memo, false);
        else FullEvaluation(target, memo, false);
        ReplayVerify(memo, incoming, target);
        return;
      }
      if (!replayTried && ReplayRun(*program, target)) return;
    }
    if (!ReplayRecording) {
      if (Stopping) StoppingEvaluation(target, memo, false);
      else FullEvaluation(target, memo, false);
      return;
    }
    ReplayBegin(mark, -1, target);
    if (Stopping) StoppingEvaluation(target, memo, false);
    else FullEvaluation(target, memo, false);
    ReplayEnd(mark, target);
    return;
  }
  if (!ReplayRecording) {
    // A pure keyword's call or an element may have a program.
    ExprReplayProgram *program = ReplayProgramOf(memo);
    if (program && ReplayVerifiable(*program)) {
      const ExtendedValue incoming = target;
      SingleAtomFastPath(target);
      ReplayVerify(memo, incoming, target);
      return;
    }
    if (program && !replayTried && ReplayRun(*program, target)) return;
    SingleAtomFastPath(target);
    return;
  }
  ReplayBegin(mark, -1, target);
  SingleAtomFastPath(target);
  ReplayEnd(mark, target);
}

// A later evaluation at a slot marked ExprSeenTokenPath, outside a
// recording: MemoEvaluationSlow's way for a slot without a program.
template <bool Stopping>
[[gnu::noinline]] void TokenPathEvaluation(ExtendedValue &target, int32_t memo) {
  if (!CallOperandsInLine) {
    MemoEvaluationSlow<Stopping>(target, memo, false);
    return;
  }
  if (TextComparisonOperand(target)) return;
  LaterEvaluation<Stopping>(target);
}

// A slot whose verified program runs takes nothing else; every other case
// goes out of line.
template <bool Stopping>
inline void MemoEvaluation(ExtendedValue &target) {
  InlineGetToken();
  const int32_t memo = SourcePosition;
  const TokenRecord &slot = TokenSlotPeek(memo);
  bool replayTried = false;
  if (slot.ExprSeen) {
    if (TakesTokenPath(slot) && !ReplayRecording) {
      TokenPathEvaluation<Stopping>(target, memo);
      return;
    }
    if (slot.ExprReplay) {
      if (ReplayRun(*slot.ExprReplay, target)) return;
      replayTried = true;
    } else if (slot.ExprSingleAtom && !ReplayRecording) {
      SingleAtomFastPath(target);
      return;
    }
  }
  MemoEvaluationSlow<Stopping>(target, memo, replayTried);
}

}  // namespace

// Guarded as the export is, so that running out of memory inside stops here
// with the same error as it stops there. A single number or numeric scalar
// and a verified program end alike on the stopping and the full evaluation,
// so the statements' shortcut serves the arguments of calls and keywords too.
void ParseNumberInPlace(ExtendedValue &target) try {
  int64_t whole;
  // A program or a single atom, each under its own switch (QuickOperand).
  if (QuickOperand(target, whole)) return;
  MemoEvaluation<true>(target);
} catch (...) {
  RaiseCaughtOutOfMemory();
}

int32_t ParseNumberInPlaceWhole(ExtendedValue &target, int64_t &whole) try {
  if (const int32_t quick = QuickOperand(target, whole)) return quick;
  MemoEvaluation<true>(target);
  return 0;
} catch (...) {
  RaiseCaughtOutOfMemory();
  return 0;
}

void ParseNumberAfterQuick(ExtendedValue &target) try {
  MemoEvaluation<true>(target);
} catch (...) {
  RaiseCaughtOutOfMemory();
}

QV_API void QV_STDCALL Quorvelin_ParseNumber(ExtendedValue *result) try {
  if (NoSourceText()) return;
  MemoEvaluation<true>(*result);
} catch (...) {
  RaiseCaughtOutOfMemory();
}

void InlineAtomArgumentAfterQuick(ExtendedValue &target) { MemoEvaluation<false>(target); }

void InlineAtomArgument(ExtendedValue &target, InlineArgumentForm form) {
  if (form == InlineStatementForm) {
    // A verified program or a plain single operand runs without the read of
    // the first token.
    int64_t whole;
    if (QuickOperand(target, whole)) return;
    MemoEvaluation<false>(target);
    return;
  }
  InlineGetToken();
  bool parenthesis = TokenCode == OpOpenParen;
  if (!parenthesis) SourcePosition = TokenStartPosition;
  MemoEvaluation<false>(target);
  if (parenthesis && !TokenTakeIfCode(OpCloseParen)) RaiseRunTimeError(ErrCloseParensExpected, "");
}
