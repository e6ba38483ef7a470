// The forward scans that leave or pass over a loop block: to the matching
// WEND, LOOP or NEXT. Each counts its own kind and keeps the levels of every
// other block it passes in step, so that the blocks a jump leaves are closed.
#include "flow/flow_internal.h"
#include "engine/loader.h"
#include "engine/tokens.h"

void PassExitCount() {
  if (PeekCode() != OpOpenParen) return;
  InlineGetToken();
  int32_t depth = 1;
  while (depth > 0 && !AbortFlag) {
    InlineGetToken();
    if (TokenCode == TokenCodeEndOfFile || TokenCode == TokenCodeEndOfLine) {
      SourcePosition = TokenStartPosition;   // the scan itself meets the line end
      return;
    }
    if (TokenCode == OpOpenParen) ++depth;
    else if (TokenCode == OpCloseParen) --depth;
  }
}

void PassForStatement() {
  while (!AbortFlag) {
    InlineGetToken();
    if (TokenCode == OpColon || TokenCode == TokenCodeEndOfLine || TokenCode == TokenCodeEndOfFile) {
      SourcePosition = TokenStartPosition;
      return;
    }
  }
}

bool NextIsFollowed(int32_t position) {
  if (TokenMemoOf(TokenSlotPeek(position)).NextHasVariable) return true;
  // Without the pre-parse's mark the text itself tells: blanks, then CR LF.
  const char *text = SourceText;
  int32_t length = static_cast<int32_t>(DynStrLen(SourceText));
  int32_t at = position;
  while (at < length && text[at] == ' ') ++at;
  return !(at + 1 < length && text[at] == '\r' && text[at + 1] == '\n');
}

namespace {

// EXIT or ITERATE: its count, and the block keyword that belongs to it.
void PassExitWords() {
  PassExitCount();
  TakeIfNext(KeywordIdFor, KeywordIdWhile, KeywordIdDo);
}

// A DO-family word that a scan for another block passes: it moves DoLevel, and
// a DO or LOOP takes its WHILE or UNTIL along.
void PassDoWord(int32_t code) {
  if (code == KeywordIdDo || code == KeywordIdLoop) {
    DoLevel += code == KeywordIdDo ? 1 : -1;
    TakeIfNext(KeywordIdWhile, KeywordIdUntil);
  } else {
    DoLevel += code == KeywordIdRepeat ? 1 : -1;
  }
}

// A word of a block other than the scan's own, passed with the level of its
// kind kept in step: what every loop scan does with the blocks it passes.
// False for any other token; each scan takes its own words before this.
bool PassBlockWord(int32_t code) {
  switch (code) {
    case KeywordIdExit:
    case KeywordIdIterate:
      PassExitWords();
      return true;
    case KeywordIdDo:
    case KeywordIdLoop:
    case KeywordIdRepeat:
    case KeywordIdUntil:
      PassDoWord(code);
      return true;
    case KeywordIdFor:
      ForLevel += 1;
      PassForStatement();
      return true;
    case KeywordIdNext:
      ForLevel -= 1;
      return true;
    case KeywordIdSelect:
      SelectLevel += 1;
      return true;
    case KeywordIdWhile:
      WhileLevel += 1;
      return true;
    case KeywordIdWend:
      WhileLevel -= 1;
      return true;
    case KeywordIdWith:
      WithLevelRaise();
      return true;
    case KeywordIdArray:
      SkipToEndOfLine(0);
      return true;
    default:
      return false;
  }
}

// END inside a scan: END SELECT, END WITH and END FUNCTION or SUB. The code of
// a function end's error, 0 when that END is passed like any other.
void PassEnd(int32_t functionEndError, bool withBlocks) {
  switch (PeekCode()) {
    case KeywordIdSelect:
      InlineGetToken();
      SelectLevel -= 1;
      break;
    case KeywordIdWith:
      if (!withBlocks) break;
      InlineGetToken();
      WithStackPop();
      break;
    case KeywordIdFunction:
    case KeywordIdSub:
      if (functionEndError) RaiseRunTimeError(functionEndError, "");
      break;
    default:
      break;
  }
}

}  // namespace

void SkipWhileBlock() {
  AllowUnknownIdentifiers = 1;
  NoIdentifierLookup = 1;
  int32_t depth = 0;
  bool done = false;
  while (!done && !AbortFlag) {
    InlineGetToken();
    switch (TokenCode) {
      case KeywordIdWhile:
        ++depth;
        break;
      case KeywordIdWend:
        if (depth > 0) --depth;
        else done = true;
        break;
      case KeywordIdEnd:
        PassEnd(ErrEndFunctionWhileSearching, true);
        break;
      case TokenCodeEndOfFile:
        RaiseRunTimeError(ErrWhileWithoutWend, "");
        break;
      default:
        PassBlockWord(TokenCode);
        break;
    }
  }
  NoIdentifierLookup = 0;
  AllowUnknownIdentifiers = 0;
}

namespace {

// The two DO scans; toLoop: SkipToLoop (a LOOP anywhere on its line matches).
void ScanDoBlock(bool toLoop) {
  int32_t depth = 0, previous = 0;
  bool done = false;
  while (!done && !AbortFlag) {
    InlineGetToken();
    int32_t code = TokenCode;
    bool lineStart = previous == TokenCodeEndOfLine;
    switch (code) {
      case KeywordIdDo:
        if (lineStart) ++depth;
        TakeIfNext(KeywordIdWhile, KeywordIdUntil);
        break;
      case KeywordIdLoop:
        if (lineStart || toLoop) {
          if (depth > 0) --depth;
          else done = true;
        }
        if (!done) TakeIfNext(KeywordIdWhile, KeywordIdUntil);
        break;
      case KeywordIdEnd:
        PassEnd(ErrEndFunctionWhileSearching, true);
        break;
      case KeywordIdArray:
        SkipToEndOfLine(0);
        code = TokenCodeEndOfLine;
        break;
      case TokenCodeEndOfFile:
        RaiseRunTimeError(ErrDoOrLoopMissing, "");
        break;
      default:
        PassBlockWord(code);
        break;
    }
    previous = code;
  }
}

}  // namespace

void SkipDoBlock(int32_t fromDo) {
  ScanSwitches switches;
  ScanDoBlock(false);
  if (!AbortFlag) {
    // The rest of the LOOP line, its condition included, is passed unread.
    AllowUnknownIdentifiers = 1;
    NoIdentifierLookup = 1;
    SkipToEndOfLine(0);
    if (fromDo != 1) DoLevel -= 1;
  }
  switches.Restore();
}

void SkipToLoop() {
  ScanSwitches switches;
  ScanDoBlock(true);
  switches.Restore();
}

void SkipForBlock(int32_t pop) {
  ScanSwitches switches;
  int32_t depth = 0;
  bool done = false;
  while (!done && TokenCode != TokenCodeEndOfFile && !AbortFlag) {
    InlineGetToken();
    switch (TokenCode) {
      case KeywordIdFor:
        ++depth;
        PassForStatement();
        break;
      case KeywordIdNext:
        if (depth > 0) {
          --depth;
        } else {
          done = true;
          if (pop) ForLevel -= 1;
          else SourcePosition = TokenStartPosition;
        }
        break;
      case KeywordIdEnd:
        switch (PeekCode()) {
          case KeywordIdFunction:
          case KeywordIdSub:
            RaiseRunTimeError(ErrForNextUnbalanced, "");
            break;
          case KeywordIdWith:
            InlineGetToken();
            WithStackPop();
            break;
          case KeywordIdSelect:
            SelectLevel -= 1;   // the SELECT is read next and opens nothing: no CASE follows it
            break;
          default:
            break;
        }
        break;
      case KeywordIdSelect:
        if (PeekCode() == KeywordIdCase) SelectLevel += 1;
        break;
      case TokenCodeEndOfFile:
        RaiseRunTimeError(ErrForNextUnbalanced, "");
        break;
      default:
        PassBlockWord(TokenCode);
        break;
    }
  }
  switches.Restore();
  if (done && pop && !AbortFlag && NextIsFollowed(SourcePosition)) SkipRestOfLine();
}
