// The memo of the IF and SELECT forward scans. A scan whose every read meets a
// slot that keeps its meaning once filled records, in the slot where it began,
// where its last read began and where its last read of a global variable
// began. A later scan from there replays just those two reads: the cursor and
// every token global end as the full scan leaves them, and the caller sets the
// block level that the stop token gives. Private to the control-flow folder.
#pragma once

#include "flow/flow_internal.h"

// Which scan a slot's memo belongs to (TokenRecord::SkipMemoKind).
enum : uint8_t {
  SkipMemoIfBranch = 1, SkipMemoElse = 2, SkipMemoCaseNext = 3, SkipMemoCaseEnd = 4, SkipMemoLineRest = 5
};

// The slot a read at position takes, as InlineGetToken finds it.
inline const TokenRecord *SkipSlotAt(int32_t position) {
  const TokenRecord *slot = &TokenArray[position];
  if (slot->Kind == TokenClassBlank) slot = &TokenArray[slot->NextPosition];
  return slot;
}

// Watches the reads of one scan. Anything whose re-read may change later
// (names not resolved, locals, "." paths that retype the name behind them,
// declarations that retype the names they declare, type and class names, and
// slots not scanned yet) makes the scan one that is not recorded.
struct SkipRecorder {
  int32_t start;
  bool replayable = true;
  int32_t lastVariable = 0;   // no scan begins at 0, so 0 is "none"
  int32_t lastKeyword = 0;

  SkipRecorder() : start(SourcePosition) {}

  [[gnu::always_inline]] void Look() {
    if (!replayable) return;
    const int32_t position = SourcePosition;
    const TokenRecord *slot = SkipSlotAt(position);
    switch (slot->Kind) {
      case TokenClassDelimiter:
        if (slot->Code == OpPoint) replayable = false;
        return;
      case TokenClassRelational:
      case TokenClassStringLiteral:
      case TokenClassNumberLiteral:
      case TokenClassFunction:
        return;
      case TokenClassKeyword:
        if (!slot->KeywordRef || slot->KeywordRef->Handler == &Dim) replayable = false;
        lastKeyword = position;
        return;
      case TokenClassGlobalVariable:
        lastVariable = position;
        return;
      default:
        replayable = false;
        return;
    }
  }
  [[gnu::always_inline]] void Read() {
    Look();
    InlineGetToken();
  }
  // The code of the next token, read and put back.
  [[gnu::always_inline]] int32_t Peek() {
    const int32_t position = SourcePosition;
    Read();
    SourcePosition = position;
    return TokenCode;
  }
  // SkipToEndOfLine with the reads watched.
  int32_t ToEndOfLine(int32_t last) {
    while (TokenCode != TokenCodeEndOfLine && TokenCode != TokenCodeEndOfFile && !AbortFlag) {
      last = TokenCode;
      Look();
      TokenGetNext();
    }
    return last;
  }
  // After a scan that ended at its stop token (the token just read): the memo
  // of the scan's start slot, unless that slot holds another scan's memo.
  void Store(uint8_t kind) const {
    if (!replayable || AbortFlag) return;
    TokenRecord &key = TokenArray[start];
    if (key.SkipMemoKind != 0 && key.SkipMemoKind != kind) return;
    key.SkipMemoKind = kind;
    key.SkipMemoStop = TokenStartPosition;
    key.SkipMemoVariable = lastVariable;
    key.SkipMemoKeyword = lastKeyword;
  }
};

// The replay of the memo of kind at the cursor, for a stop token whose code
// stops(code) accepts. False, with nothing changed, when there is none (the
// scan then runs in full); true with the stop token just read. The two reads
// are made as InlineGetToken makes them for a global variable and a keyword;
// of the first only TokenVariable outlives the second.
template <typename Stops>
[[gnu::always_inline]] inline bool SkipMemoReplay(uint8_t kind, Stops stops) {
  if (AbortFlag || TokenCode == TokenCodeEndOfFile) return false;
  const TokenRecord &key = TokenArray[SourcePosition];
  if (key.SkipMemoKind != kind) return false;
  const int32_t stopAt = key.SkipMemoStop, variableAt = key.SkipMemoVariable;
  TokenRecord *stop = &TokenArray[stopAt];
  if (stop->Kind == TokenClassBlank) stop = &TokenArray[stop->NextPosition];
  if (stop->Kind != TokenClassKeyword || !stops(stop->Code)) return false;
  if (variableAt != 0) {
    const TokenRecord *variable = SkipSlotAt(variableAt);
    if (variable->Kind != TokenClassGlobalVariable) return false;
    TokenVariable = static_cast<VariableRecord *>(variable->CachedRecord);
  }
  TokenClass = TokenClassKeyword;
  TokenCode = stop->Code;
  TokenKeyword = stop->KeywordRef;
  TokenStartPosition = stopAt;
  TokenPointer = stop;
  SourcePosition = stop->NextPosition;
  return true;
}

// The replay of a SkipMemoLineRest memo at the cursor: the reads up to the
// line end, whose token globals are those of its last three reads (a global
// variable, a keyword, the line end). False, with nothing changed, when there
// is none; the slots it names are checked to hold what they held.
[[gnu::always_inline]] inline bool LineRestMemoReplay() {
  if (AbortFlag) return false;
  const TokenRecord &key = TokenArray[SourcePosition];
  if (key.SkipMemoKind != SkipMemoLineRest) return false;
  const int32_t stopAt = key.SkipMemoStop, variableAt = key.SkipMemoVariable, keywordAt = key.SkipMemoKeyword;
  TokenRecord *stop = &TokenArray[stopAt];
  if (stop->Kind == TokenClassBlank) stop = &TokenArray[stop->NextPosition];
  if (stop->Kind != TokenClassDelimiter || stop->Code != TokenCodeEndOfLine) return false;
  const TokenRecord *variable = variableAt != 0 ? SkipSlotAt(variableAt) : nullptr;
  if (variable && variable->Kind != TokenClassGlobalVariable) return false;
  const TokenRecord *keyword = keywordAt != 0 ? SkipSlotAt(keywordAt) : nullptr;
  if (keyword && keyword->Kind != TokenClassKeyword) return false;
  if (variable) TokenVariable = static_cast<VariableRecord *>(variable->CachedRecord);
  if (keyword) TokenKeyword = keyword->KeywordRef;
  TokenClass = TokenClassDelimiter;
  TokenCode = TokenCodeEndOfLine;
  TokenStartPosition = stopAt;
  TokenPointer = stop;
  SourcePosition = stop->NextPosition;
  return true;
}
