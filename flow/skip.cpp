// The smallest forward skippers: a comment, an untaken IIf argument, blank
// lines and the rest of a statement are passed by reading tokens up to a stop
// token, without executing anything.
#include "flow/flow.h"

#include "core/run_error.h"
#include "engine/fast_paths.h"
#include "engine/keywords.h"
#include "engine/tokens.h"

void SkipRestOfLine() {
  AllowUnknownIdentifiers = 1;
  NoIdentifierLookup = 1;
  while (!AbortFlag) {
    InlineGetToken();
    if (TokenCode == TokenCodeEndOfLine || TokenCode == TokenCodeEndOfFile) break;
  }
  NoIdentifierLookup = 0;
  AllowUnknownIdentifiers = 0;
}

void Rem() {
  // The current token is Rem itself, so at least one token is read.
  SkipRestOfLine();
}

void SkipToArgumentEnd(int32_t position) {
  const TokenMemo &memo = TokenMemoOf(TokenSlotPeek(position));
  if (memo.SkipTarget != 0) {
    SourcePosition = memo.SkipTarget;
    return;
  }
  // The caller's switch is given back: an IIf is also read while a pass
  // that allows unknown names is under way.
  uint8_t allow = AllowUnknownIdentifiers;
  AllowUnknownIdentifiers = 1;
  int32_t depth = 0;
  bool stop = false;
  while (!stop && !AbortFlag) {
    InlineGetToken();
    // The end of a statement stops the skip at any depth, so that an IIf
    // written without parentheses never runs on into the next statements.
    if (TokenCode == TokenCodeEndOfFile || TokenCode == TokenCodeEndOfLine) break;
    if (TokenClass != TokenClassDelimiter) continue;
    switch (TokenCode) {
      case OpColon:
        stop = true;
        break;
      case OpCloseParen:
        if (depth == 0) stop = true;
        else --depth;
        break;
      case OpComma:
        if (depth == 0) stop = true;
        break;
      case OpOpenParen:
        ++depth;
        break;
      default:
        break;
    }
  }
  SourcePosition = TokenStartPosition;
  AllowUnknownIdentifiers = allow;
  if (ScanTargetMemoEnabled) TokenMemoFor(TokenArray[position]).SkipTarget = SourcePosition;
}

void SkipEmptyLines() {
  InlineGetToken();
  while (TokenCode == TokenCodeEndOfLine) InlineGetToken();
}

void SkipToEndOfStatement() {
  while (TokenCode != TokenCodeEndOfLine && TokenCode != OpColon && TokenCode != TokenCodeEndOfFile && !AbortFlag)
    InlineGetToken();
}

void CacheKeywordsFrom(int32_t start, bool stepRawText) {
  uint8_t allow = AllowUnknownIdentifiers, keywordsOnly = KeywordsOnlyLookup, noLookup = NoIdentifierLookup;
  AllowUnknownIdentifiers = 1;
  KeywordsOnlyLookup = 1;
  NoIdentifierLookup = 0;
  SourcePosition = start;
  do {
    TokenGetNext();
    if (stepRawText && TokenCode == KeywordIdRawText && !AbortFlag) RawTextBlockStep();
  } while (TokenCode != TokenCodeEndOfFile && !AbortFlag);
  AllowUnknownIdentifiers = allow;
  KeywordsOnlyLookup = keywordsOnly;
  NoIdentifierLookup = noLookup;
  SourcePosition = start;
}
