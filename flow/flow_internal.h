// Small token helpers shared by the block statements and
// their forward scans; private to the control-flow folder.
#pragma once

#include "data/data.h"
#include "engine/keyword_ids.h"
#include "engine/tokens.h"
#include "flow/flow.h"
#include "procs/procs.h"

// The code of the token at the cursor, read and put back.
inline int32_t PeekCode() {
  int32_t position = SourcePosition;
  InlineGetToken();
  int32_t code = TokenCode;
  SourcePosition = position;
  return code;
}

// InlineGetToken for a token that is a keyword or a delimiter on every pass
// (WHILE, UNTIL or the line end after DO and LOOP, the word after END, CASE
// after SELECT): those two kinds are loaded at once, the others read by
// InlineGetToken itself.
[[gnu::always_inline]] inline void ReadWordOrDelimiter() {
  const int32_t position = SourcePosition;
  TokenRecord *slot = TokenSlotOf(position);
  if (slot->Kind == TokenClassDelimiter) {
    (void)TokenSlotLoadAs(TokenClassDelimiter, slot);
  } else if (slot->Kind == TokenClassKeyword) {
    (void)TokenSlotLoadAs(TokenClassKeyword, slot);
  } else {
    InlineGetToken();
    return;
  }
  TokenStartPosition = position;
  TokenPointer = slot;
  SourcePosition = slot->NextPosition;
}

// Reads the next token when it has one of the two codes; else puts it back.
inline bool TakeIfNext(int32_t a, int32_t b = -1, int32_t c = -1) {
  int32_t position = SourcePosition;
  InlineGetToken();
  if (TokenCode == a || TokenCode == b || TokenCode == c) return true;
  SourcePosition = position;
  return false;
}

// Both lookup switches for a forward scan, given back as they were.
struct ScanSwitches {
  uint8_t allow, noLookup;
  ScanSwitches() : allow(AllowUnknownIdentifiers), noLookup(NoIdentifierLookup) {
    AllowUnknownIdentifiers = 1;
    NoIdentifierLookup = 1;
  }
  void Restore() const {
    AllowUnknownIdentifiers = allow;
    NoIdentifierLookup = noLookup;
  }
};

// Whether the END that starts at position closes the body of the running
// function. A forward scan must stop there: the text behind is another
// function's or the main program's, and going on would leave the call with
// blocks open that name its released locals. An END FUNCTION elsewhere in the
// body (a one-line IF's early return) is passed like any other statement.
inline bool ScanLeavesBody(int32_t position) {
  if (CallDepth <= 1 || !StackFrames || StackLevel < 1 || StackLevel > StackFramesUpper) return false;
  const FunctionRecord *running = StackFrames[StackLevel].functionRecord;
  return running && running->bodyEnd == position;
}

// The statement start at the cursor read as the statement loop reads a
// memoised keyword start, when it is one of code whose record runs handler and
// no budget, trace hook or error watches the starts; false, nothing read,
// else (engine/executor.cpp). A handler that leaves the cursor at a start it
// would run itself next runs it at once then.
bool ChainedStatementStart(int32_t code, void (*handler)());
// The same for the start a scan has just read as that keyword and given back
// (TokenPointer its slot, the cursor at it); the cursor goes behind it.
bool ChainedStatementRead(int32_t code, void (*handler)());
// The same for the start behind the ":" or line ends at the cursor (one at
// least), which are passed as the loop's memoised pass passes them.
bool ChainedStatementBehindSeparators(int32_t code, void (*handler)());

// A parenthesised count directly after EXIT or ITERATE, passed whole.
void PassExitCount();
// The rest of a FOR statement after its keyword, up to (not including) the
// ":" or line end that ends it, so that its WHILE or UNTIL clause opens nothing.
void PassForStatement();

// A loop condition holds when it is a number other than 0: 0, -0 and NaN fail.
inline bool ConditionHolds(ExtendedValue value) { return value < 0 || value > 0; }
