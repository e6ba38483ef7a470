// IF, #IF, ELSEIF, ELSE and ENDIF, run where they stand in the token stream: a
// true branch just goes on, an untaken one is passed by a forward scan that
// counts IF nesting in IfLevel. Nothing is cached for a skipped branch.
#include "flow/flow_internal.h"

#include "eval/eval.h"

namespace {

void ScanSwitchesOn() {
  AllowUnknownIdentifiers = 1;
  NoIdentifierLookup = 1;
}
void ScanSwitchesOff() {
  NoIdentifierLookup = 0;
  AllowUnknownIdentifiers = 0;
}

// A nested IF met by a scan: its line is passed whole, and it opens a block
// only when THEN ends that line.
void PassNestedIf() {
  if (SkipToEndOfLine(0) == KwThen) IfLevel += 1;
}

// The IF and #IF statements; hash: the #IF rules (no THEN).
void IfStatement(bool hash) {
  for (;;) {
    if (AbortFlag) return;
    IfLevel += 1;
    ExtendedValue value = 0;
    InlineAtomArgument(value);
    if (!hash && !TokenSkipIfCode(KwThen)) {
      RaiseRunTimeError(ErrThenExpected, "");
      return;
    }
    if (ConditionHolds(value)) return;
    bool block;
    if (hash) {
      block = TokenNextIs(TokenCodeEndOfLine);
    } else {
      block = PeekCode() == TokenCodeEndOfLine;
      if (block) InlineGetToken();
    }
    if (!block) {
      // A single-line IF: the rest of the line goes, any ELSE on it included.
      SkipRestOfLine();
      IfLevel -= 1;
      return;
    }
    if (!SkipIfBranch()) return;
  }
}

// Whether the line of the token that starts at position holds an IF or #IF
// keyword before it: an ELSE there belongs to a single-line IF that was true.
bool SingleLineIfBefore(int32_t position) {
  const char *text = SourceText;
  int32_t start = position;
  while (start > 0 && text[start - 1] != '\n') --start;
  for (int32_t at = start; at < position;) {
    const TokenRecord &slot = TokenArray[at];
    if (slot.Kind == TokenClassKeyword && (slot.Code == KwIf || slot.Code == KwHashIf)) return true;
    at = slot.Kind != 0 && slot.NextPosition > at ? slot.NextPosition : at + 1;
  }
  return false;
}

}  // namespace

void If() { IfStatement(false); }

void HashIf() { IfStatement(true); }

uint8_t SkipIfBranch() {
  ScanSwitchesOn();
  int32_t start = IfLevel, previous = 0;
  uint8_t result = 0;
  bool stop = false;
  while (!stop && IfLevel >= start && !AbortFlag && TokenCode != TokenCodeEndOfFile) {
    InlineGetToken();
    switch (TokenCode) {
      case KwElse:
        if (previous != KwCase && IfLevel == start) {
          IfLevel += 1;
          stop = true;
        }
        break;
      case KwElseIf:
        if (IfLevel == start) {
          IfLevel -= 1;
          result = 1;
          stop = true;
        }
        break;
      case KwEndIf:
        IfLevel -= 1;
        break;
      case KwEnd: {
        int32_t at = TokenStartPosition;
        if (PeekCode() == KwIf) {
          IfLevel -= 1;
          InlineGetToken();
        } else if (ScanLeavesBody(at)) {
          RaiseRunTimeError(ErrIfWithoutEndIf, "");
        }
        break;
      }
      case KwIf:
        PassNestedIf();
        break;
      case KwHashIf:
        IfLevel += 1;
        break;
      case TokenCodeEndOfFile:
        RaiseRunTimeError(ErrIfWithoutEndIf, "");
        break;
      default:
        break;
    }
    previous = TokenCode;
  }
  ScanSwitchesOff();
  return result;
}

void Else() {
  int32_t keyword = TokenCode;
  if (SingleLineIfBefore(TokenStartPosition)) {
    // The ELSE part of a true single-line IF: only the rest of its line goes.
    SkipRestOfLine();
    return;
  }
  ScanSwitchesOn();
  if (keyword == KwElse) IfLevel += 1;
  int32_t start = IfLevel;
  while (IfLevel >= start && !AbortFlag && TokenCode != TokenCodeEndOfFile) {
    InlineGetToken();
    switch (TokenCode) {
      case KwEndIf:
        IfLevel -= 1;
        break;
      case KwEnd:
        if (ScanLeavesBody(TokenStartPosition)) {
          RaiseRunTimeError(ErrIfWithoutEndIf, "");
          break;
        }
        InlineGetToken();
        if (TokenCode == KwIf) IfLevel -= 1;
        else SourcePosition = TokenStartPosition;
        break;
      case KwIf:
        PassNestedIf();
        break;
      case KwHashIf:
        IfLevel += 1;
        break;
      default:
        break;
    }
  }
  ScanSwitchesOff();
}

void EndIf() {
  IfLevel -= 1;
  if (IfLevel < 0) RaiseRunTimeError(ErrEndIfWithoutIf, "");
}
