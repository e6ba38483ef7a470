// eval_internal.h: pieces the evaluator's files share but nobody else calls:
// the split steps of the lowest levels (the memoised entry point tests the
// abort flag between them), the atom with or without its look-ahead, and the
// guard that bounds the recursion of nested operands.
#pragma once

#include "eval/eval.h"

#include "data/data.h"

#include <string_view>

// NumExprAndNot is NumExprAndOperand followed by NumExprAndLoop; NumExprOrXor
// is NumExprAndNot followed by NumExprOrXorLoop.
void NumExprAndOperand(ExtendedValue &result, uint8_t &operatorSeen);
void NumExprAndLoop(ExtendedValue &result, uint8_t &operatorSeen);
void NumExprOrXorLoop(ExtendedValue &result, uint8_t &operatorSeen);

// The atom; with readFollowing false the token after the operand is not read
// (the single-atom fast path), and the cursor stays right behind the operand.
void NumericAtomStep(ExtendedValue &result, uint8_t &operatorSeen, bool readFollowing);

// Every comparison level, exponent and string expression holds one of these,
// so evaluations nested in one another (parentheses, keyword arguments,
// string operands, exponents) stop with an error past the limit instead of
// exhausting the native stack.
struct EvalNestingGuard {
  static int32_t depth;
  bool ok;
  EvalNestingGuard();
  ~EvalNestingGuard() { --depth; }
};
inline constexpr int32_t EvalNestingLimit = 200;

// An operand kind whose evaluation lives in a part of the engine not built
// yet: a clear run-time error naming it, never a value.
void RaiseOperandNotAvailable(std::string_view what);

// What a "." operand finds: no With block open, a With level without a
// variable, or a variable whose member the path after the "." names.
enum WithMemberState : uint8_t { WithNone = 0, WithLevelEmpty = 1, WithVariable = 2 };
inline WithMemberState CurrentWithState() {
  if (WithLevel <= 0) return WithNone;
  if (WithLevel > WithStackLevels || !WithStack || !WithStack[WithLevel - 1]) return WithLevelEmpty;
  return WithVariable;
}

// Outside a run there is no text to read: the exported entry points then
// evaluate nothing.
inline bool NoSourceText() { return !TokenArray || !SourceText; }

// True when the value is 0 or unordered: the evaluator's zero tests.
inline bool IsZeroOrNaN(ExtendedValue x) { return !(x < 0 || x > 0); }
