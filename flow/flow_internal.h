// Keyword ids and small token helpers shared by the block statements and
// their forward scans; private to the control-flow folder.
#pragma once

#include "data/data.h"
#include "engine/tokens.h"
#include "flow/flow.h"
#include "procs/procs.h"

enum : int32_t {
  KwFunction = 150, KwSub = 151, KwEnd = 186, KwExit = 188, KwDo = 189, KwLoop = 190, KwRepeat = 192,
  KwUntil = 193, KwSelect = 195, KwCase = 196, KwWith = 400, KwAs = 409, KwArray = 432, KwIf = 753,
  KwThen = 754, KwEndIf = 755, KwElse = 756, KwElseIf = 757, KwFor = 758, KwStep = 759, KwNext = 760,
  KwWhile = 761, KwWend = 762, KwTo = 763, KwIterate = 764, KwHashIf = 771,
};

// The code of the token at the cursor, read and put back.
inline int32_t PeekCode() {
  int32_t position = SourcePosition;
  InlineGetToken();
  int32_t code = TokenCode;
  SourcePosition = position;
  return code;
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

// A parenthesised count directly after EXIT or ITERATE, passed whole.
void PassExitCount();
// The rest of a FOR statement after its keyword, up to (not including) the
// ":" or line end that ends it, so that its WHILE or UNTIL clause opens nothing.
void PassForStatement();

// A loop condition holds when it is a number other than 0: 0, -0 and NaN fail.
inline bool ConditionHolds(ExtendedValue value) { return value < 0 || value > 0; }
