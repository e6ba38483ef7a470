// DO ... LOOP and REPEAT ... UNTIL share one stack of loop starts: the opening
// statement records where it began and the closing one jumps back there, so
// the opening statement (and its condition) runs again on every pass.
#include "flow/flow_internal.h"

#include "eval/eval.h"
#include "engine/tokens.h"

namespace {

enum : int32_t { DoLevelLimit = 24 };

[[gnu::always_inline]] inline void OpenLevel(int32_t start) {
  if (DoLevel < 0) DoLevel = 0;   // below 0 no block is open, as at 0 (see Select)
  DoLevel += 1;
  if (DoLevel > DoLevelLimit) {
    RaiseRunTimeError(ErrTooManyNestedDoLoops, "");
    return;
  }
  DoStack[DoLevel] = start;
}

[[gnu::always_inline]] inline void JumpBack() {
  if (DoLevel <= 0) {
    RaiseRunTimeError(ErrDoOrLoopMissing, "");
    return;
  }
  SourcePosition = DoStack[DoLevel];
  DoLevel -= 1;
}

void EndLoop() {
  if (DoLevel <= 0) {
    RaiseRunTimeError(ErrDoOrLoopMissing, "");
    return;
  }
  DoLevel -= 1;
}

// The condition after WHILE or UNTIL; each statement tests its own value, and
// an empty condition counts as 0.
[[gnu::always_inline]] inline ExtendedValue DoCondition() {
  ExtendedValue value = 0;
  InlineAtomArgument(value);
  return value;
}

// The bottom test of LOOP WHILE, LOOP UNTIL and UNTIL, then one message.
[[gnu::always_inline]] inline void BottomTest(int32_t kind) {
  bool holds = ConditionHolds(DoCondition());
  bool goOn = kind == KeywordIdWhile ? holds : !holds;
  if (goOn) JumpBack();
  else EndLoop();
  if (PlatformPumpPending != 0 && DoEventsEnabled) PumpOneMessage();
}

}  // namespace

void Do() {
  int32_t start = TokenStartPosition;
  ReadWordOrDelimiter();
  if (TokenCode == TokenCodeEndOfLine) {
    OpenLevel(start);
    return;
  }
  int32_t kind = TokenCode;
  if (kind != KeywordIdWhile && kind != KeywordIdUntil) {
    RaiseRunTimeError(ErrDoLoopCondition, "");
    return;
  }
  uint8_t allow = AllowUnknownIdentifiers;
  AllowUnknownIdentifiers = 1;
  bool holds = ConditionHolds(DoCondition());
  bool enter = kind == KeywordIdWhile ? holds : !holds;
  if (enter) OpenLevel(start);
  else SkipDoBlock(1);
  AllowUnknownIdentifiers = allow;
}

void Loop() {
  ReadWordOrDelimiter();
  if (TokenCode == TokenCodeEndOfLine) {
    JumpBack();
    return;
  }
  int32_t kind = TokenCode;
  if (kind != KeywordIdWhile && kind != KeywordIdUntil) {
    RaiseRunTimeError(ErrWhileOrUntilExpected, "");
    return;
  }
  BottomTest(kind);
}

void Repeat() {
  int32_t start = TokenStartPosition;
  InlineGetToken();
  if (TokenCode == TokenCodeEndOfLine || TokenCode == OpColon) {
    OpenLevel(start);
    return;
  }
  RaiseRunTimeError(ErrTokenNotExpected, "");
}

void Until() { BottomTest(KeywordIdUntil); }

ExtendedValue GetDoLoopLevel() { return DoLevel; }
