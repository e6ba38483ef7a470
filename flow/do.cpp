// DO ... LOOP and REPEAT ... UNTIL share one stack of loop starts: the opening
// statement records where it began and the closing one jumps back there, so
// the opening statement (and its condition) runs again on every pass.
#include "flow/flow_internal.h"

#include "eval/eval.h"
#include "engine/tokens.h"

namespace {

enum : int32_t { DoLevelLimit = 24 };

// InlineGetToken for the token after DO and LOOP, which is WHILE, UNTIL or the
// line end on every pass: those two kinds are tested first, the others read
// by InlineGetToken itself.
[[gnu::always_inline]] inline void ReadWordOrDelimiter() {
  const int32_t position = SourcePosition;
  TokenRecord *slot = &TokenArray[position];
  if (slot->Kind == TokenClassBlank) slot = &TokenArray[slot->NextPosition];
  if (slot->Kind == TokenClassDelimiter) {
    TokenClass = TokenClassDelimiter;
    TokenCode = slot->Code;
  } else if (slot->Kind == TokenClassKeyword) {
    TokenClass = TokenClassKeyword;
    TokenCode = slot->Code;
    TokenKeyword = slot->KeywordRef;
  } else {
    InlineGetToken();
    return;
  }
  TokenStartPosition = position;
  TokenPointer = slot;
  SourcePosition = slot->NextPosition;
}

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
  bool goOn = kind == KwWhile ? holds : !holds;
  if (goOn) JumpBack();
  else EndLoop();
  if (DoEventsEnabled && PlatformMessagesWaiting != 0) PumpOneMessage();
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
  if (kind != KwWhile && kind != KwUntil) {
    RaiseRunTimeError(ErrDoLoopCondition, "");
    return;
  }
  uint8_t allow = AllowUnknownIdentifiers;
  AllowUnknownIdentifiers = 1;
  bool holds = ConditionHolds(DoCondition());
  bool enter = kind == KwWhile ? holds : !holds;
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
  if (kind != KwWhile && kind != KwUntil) {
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

void Until() { BottomTest(KwUntil); }

ExtendedValue GetDoLoopLevel() { return DoLevel; }
