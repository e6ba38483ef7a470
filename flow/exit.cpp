// EXIT and ITERATE reach the end of the innermost loop by scanning forward
// with the block scanners, which close the blocks they pass; NOP does nothing.
#include "flow/flow_internal.h"

#include "eval/eval.h"
#include "engine/tokens.h"

namespace {

int32_t CountPlus(ExtendedValue n, int32_t count) {
  ExtendedValue total = RoundHalfEven(n + count - 1);
  if (total != total || total >= 2147483647.0L) return INT32_MAX;
  if (total <= 0) return 0;
  return static_cast<int32_t>(total);
}

}  // namespace

void Exit() {
  int32_t count = 1;
  for (;;) {
    if (AbortFlag) return;
    InlineGetToken();
    switch (TokenCode) {
      case OpOpenParen: {
        ExtendedValue n = 0;
        Quorvelin_ParseNumber(&n);
        if (AbortFlag || !Quorvelin_CheckCloseParens_Mandatory()) return;
        if (n > 0) count = CountPlus(n, count);
        continue;
      }
      case KwExit:
        if (count < INT32_MAX) count += 1;
        continue;
      case KwFor:
        do {
          SkipForBlock(1);
          count -= 1;
        } while (count > 0 && !AbortFlag);
        return;
      case KwWhile:
        SkipWhileBlock();
        if (!AbortFlag) WhileLevel -= 1;
        return;
      case KwDo:
        SkipDoBlock(0);
        return;
      case KwFunction:
      case KwSub:
        // The executor reads the closing END line next and ends the call.
        SkipToEndFunction();
        return;
      default:
        RaiseRunTimeError(ErrExitUnsupportedBlock, "");
        return;
    }
  }
}

void Iterate() {
  InlineGetToken();
  switch (TokenCode) {
    case KwFor:
      SkipForBlock(0);
      break;
    case KwWhile:
      SkipWhileBlock();
      if (!AbortFlag) TokenPutBack(0);
      break;
    case KwDo:
      SkipToLoop();
      if (!AbortFlag) TokenPutBack(0);
      break;
    case KwFunction:
    case KwSub:
      SkipToEndFunction();   // ends the call exactly as EXIT FUNCTION does
      break;
    default:
      RaiseRunTimeError(ErrIterateUnsupportedBlock, "");
      break;
  }
}

void Nop() {}
