// WHILE ... WEND, the pre-tested loop, run on the token stream: While keeps
// where its condition begins, Wend jumps back there. A false condition jumps
// past the matching WEND through a target found once and kept in the slot.
#include "flow/flow_internal.h"

#include "eval/eval.h"
#include "engine/tokens.h"

// The quit is the host's (the error report may just have posted it): it
// stays on the queue instead of being lost here.
void PumpOneMessage() {
  bool taken = false;
  (void)PlatformPumpOne(false, &taken);
}

namespace {

// The loop's condition at the cursor, through the memoised fast path; an
// empty condition counts as 0.
bool WhileCondition() {
  ExtendedValue value = 0;
  InlineAtomArgument(value);
  return ConditionHolds(value);
}

// From the end of a WHILE's condition to just behind its matching WEND.
void WhileExitScan() {
  ScanSwitches switches;
  int32_t depth = 0;
  bool done = false;
  while (!done && !AbortFlag) {
    InlineGetToken();
    switch (TokenCode) {
      case KeywordIdExit:
      case KeywordIdIterate:
        PassExitCount();
        TakeIfNext(KeywordIdWhile);
        break;
      case KeywordIdDo:
      case KeywordIdLoop:
        TakeIfNext(KeywordIdWhile);
        break;
      case KeywordIdFor:
        PassForStatement();
        break;
      case KeywordIdWhile:
        ++depth;
        break;
      case KeywordIdWend:
        if (depth > 0) --depth;
        else done = true;
        break;
      case KeywordIdEnd:
        if (ScanLeavesBody(TokenStartPosition)) RaiseRunTimeError(ErrWhileWithoutWend, "");
        break;
      case TokenCodeEndOfFile:
        RaiseRunTimeError(ErrWhileWithoutWend, "");
        break;
      default:
        break;
    }
  }
  AllowUnknownIdentifiers = 0;
  NoIdentifierLookup = 0;
}

}  // namespace

void While() {
  if (WhileLevel < 0) WhileLevel = 0;   // below 0 no block is open, as at 0 (see Select)
  if (WhileLevel >= WhileStackSize || !WhileStack) {
    RaiseRunTimeError(ErrTooManyWhiles, "");
    return;
  }
  WhileLevel += 1;
  WhileStack[WhileLevel - 1] = SourcePosition - 5;
  if (WhileCondition()) return;
  int32_t end = SourcePosition;
  if (int32_t target = TokenMemoOf(TokenSlotPeek(end)).WhileExitTarget) {
    SourcePosition = target;
  } else {
    WhileExitScan();
    if (AbortFlag) return;
    if (ScanTargetMemoEnabled) TokenMemoFor(TokenArray[end]).WhileExitTarget = SourcePosition;
  }
  WhileLevel -= 1;
}

void Wend() {
  if (WhileLevel <= 0 || !WhileStack) {
    RaiseRunTimeError(ErrWhileWithoutWend, "");
    return;
  }
  int32_t behind = SourcePosition;
  SourcePosition = WhileStack[WhileLevel - 1];
  if (PlatformPumpPending != 0 && DoEventsEnabled) PumpOneMessage();
  SourcePosition += 5;
  if (WhileCondition()) return;
  SourcePosition = behind;
  WhileLevel -= 1;
}
