// Finding the end of a function body. The pre-parse pass checks every body
// with the counting form of the scan; the running flow passes definitions with
// its plain form, and a function left early walks to its END restoring levels.
#include "flow/flow.h"

#include "data/data.h"
#include "core/run_error.h"
#include "engine/keywords.h"
#include "engine/lifecycle.h"
#include "engine/tokens.h"
#include "resources/messages.h"

#include <string>

namespace {

// Letters in END. Once END has been read, the cursor minus this is where the keyword began: with
// the cursor at 123, END started at 120.
constexpr int32_t EndKeywordLength = 3;

// The counting side of the checking scan: one record and the state stack.
struct BodyCounts {
  // Points at the last element of the caller's vector, so that vector must not grow while the scan
  // runs. Null in the plain form, where neither open nor close may be called.
  BlockCounterRecord *record;
  BlockStateStack *states;
  // The member pointer picks which counter of the record moves. WITH passes null: it has no
  // counter here and is tracked by the state stack alone.
  void open(int32_t BlockCounterRecord::*level, int32_t state) {
    if (level) ++(record->*level);
    StateLevelPush(*states, state);
  }
  void close(int32_t BlockCounterRecord::*level, int32_t state) {
    if (level) --(record->*level);
    StateLevelPop(*states, state);
  }
};

// Key and hash are both made from the upper-cased name, so a lookup must upper-case its text
// first. An empty name leaves the table as it was.
void AddTypeName(HashTable *typeNames, std::string_view name) {
  std::string key(name);
  StrUpperInPlaceN(key.data(), static_cast<uint32_t>(key.size()));
  if (key.empty()) return;
  uint8_t kind = HashEntryText;
  // The stored value takes its closing zero along, while the hash covers the letters only: POINT
  // stores 6 bytes and hashes 5.
  HashSet(typeNames, &kind, key, key.c_str(), static_cast<uint32_t>(key.size() + 1),
          HashText31N(key.data(), static_cast<uint32_t>(key.size())));
}

// A "(" right after EXIT or ITERATE opens a count: passed up to its ")".
void PassParenthesisedCount() {
  if (TokenPeekCode() != OpOpenParen) return;
  TokenGetNext();
  int32_t depth = 1;
  // Nested parentheses are counted, so (a(1)+2) takes depth through 1, 2, 1, 0. A count that is
  // never closed stops at the line end, which has then been read.
  while (depth > 0 && !AbortFlag) {
    TokenGetNext();
    if (TokenCode == OpOpenParen) ++depth;
    else if (TokenCode == OpCloseParen) --depth;
    else if (TokenCode == TokenCodeEndOfLine || TokenCode == TokenCodeEndOfFile) break;
  }
}

// Reads the next token when its code is one of codes.
void TakeNextIfOneOf(std::initializer_list<int32_t> codes) {
  // A next token that matches none of the codes stays unread, for the caller's own loop to judge.
  int32_t next = TokenPeekCode();
  for (int32_t code : codes) {
    if (next == code) {
      TokenGetNext();
      return;
    }
  }
}

// The rest of a FOR statement, up to its ":" or line end (not read): a WHILE
// or UNTIL clause there opens no block.
void PassRestOfForStatement() {
  for (;;) {
    int32_t next = TokenPeekCode();
    if (next == OpColon || next == TokenCodeEndOfLine || next == TokenCodeEndOfFile || AbortFlag) return;
    TokenGetNext();
  }
}

}  // namespace

// Returns the source position of the END that closes the body, or 0 when there is none, and leaves
// the cursor behind the FUNCTION or SUB after it. The running flow's level globals are not touched
// here; blocks are counted only in the caller's record and stack.
int32_t SkipFunctionBody(HashTable *typeNames, std::vector<BlockCounterRecord> *blockCounters,
                         std::vector<int32_t> *blockStates) {
  // All three arguments are needed for the checking form; with one missing, or no record to count
  // in, the scan runs plain.
  bool checking = typeNames && blockCounters && !blockCounters->empty() && blockStates;
  BodyCounts counts{checking ? &blockCounters->back() : nullptr, blockStates};
  bool flagsSet = false;
  uint8_t savedAllowUnknown = AllowUnknownIdentifiers, savedKeywordsOnly = KeywordsOnlyLookup;
  // A body may hold names not known yet. If the caller already allows them, both switches stay as
  // they are and nothing is restored at the end.
  if (AllowUnknownIdentifiers == 0) {
    AllowUnknownIdentifiers = KeywordsOnlyLookup = 1;
    flagsSet = true;
  }
  int32_t endPosition = 0;
  bool found = false;
  while (!found && !AbortFlag && TokenCode != TokenCodeEndOfFile) {
    TokenGetNext();
    if (AbortFlag) break;
    switch (TokenCode) {
      case KeywordIdDeclare:
        // The FUNCTION or SUB in a DECLARE line would otherwise be met below as a definition
        // inside this body.
        SkipToEndOfStatement();
        break;
      case KeywordIdRawText:
        RawTextBlockStep();
        break;
      case KeywordIdCallBack:
        break;
      case KeywordIdFunction:
      case KeywordIdSub:
        // Inside a body FUNCTION is accepted only as the assignment of a result, FUNCTION = value.
        // Anything else means a new definition began before this one ended. The FUNCTION of END or
        // EXIT never gets here, as those cases read past it.
        if (checking) {
          TokenGetNext();
          if (!AbortFlag && TokenCode != OpAssign)
            RaiseRunTimeError(ErrFunctionWithoutEndFunction, DynStrView(CurrentTokenText));
        }
        break;
      // The skip must stay the left operand of the test, since the plain form needs its effect
      // though it counts nothing.
      case KeywordIdIf:
        // Both forms pass a one-line IF whole, so an END inside it ends nothing.
        if (SkipToEndOfLineOverRawText(0) == KeywordIdThen && checking)
          counts.open(&BlockCounterRecord::ifLevel, BlockStateIf);
        break;
      case KeywordIdHashIf:
        if (checking) counts.open(&BlockCounterRecord::ifLevel, BlockStateIf);
        break;
      case KeywordIdEndIf:
        if (checking) counts.close(&BlockCounterRecord::ifLevel, BlockStateIf);
        break;
      case KeywordIdWith:
        if (checking) counts.open(nullptr, BlockStateWith);
        break;
      case KeywordIdSelect: {
        TokenGetNext();
        // SELECT opens a block only when CASE follows it directly.
        if (AbortFlag || TokenCode != KeywordIdCase) break;
        if (checking) counts.open(&BlockCounterRecord::selectLevel, BlockStateSelect);
        SkipToEndOfStatement();
        SkipEmptyLines();
        if (AbortFlag) break;
        if (TokenCode != KeywordIdCase) RaiseRunTimeError(ErrSelectEmpty, "");
        // The first CASE is handed back after the check, so the loop goes on from it.
        TokenPutBack(TokenStartPosition);
        break;
      }
      case KeywordIdEnd: {
        // Taken before the next read moves the cursor.
        int32_t position = SourcePosition - EndKeywordLength;
        TokenGetNext();
        if (AbortFlag) break;
        switch (TokenCode) {
          case KeywordIdFunction:
          case KeywordIdSub:
            found = true;
            endPosition = position;
            break;
          case KeywordIdIf:
            if (checking) counts.close(&BlockCounterRecord::ifLevel, BlockStateIf);
            break;
          case KeywordIdSelect:
            if (checking) counts.close(&BlockCounterRecord::selectLevel, BlockStateSelect);
            break;
          case KeywordIdWith:
            if (checking) counts.close(nullptr, BlockStateWith);
            break;
          default:
            break;
        }
        break;
      }
      case KeywordIdDo:
        // Passing the rest of the statement keeps the WHILE of DO WHILE from being counted as a
        // WHILE block of its own. The plain form counts nothing and needs no such care.
        if (checking) {
          counts.open(&BlockCounterRecord::doLevel, BlockStateDo);
          SkipToEndOfStatement();
        }
        break;
      case KeywordIdLoop:
        if (checking) {
          counts.close(&BlockCounterRecord::doLevel, BlockStateDo);
          SkipToEndOfStatement();
        }
        break;
      case KeywordIdIterate:
      case KeywordIdExit:
      case KeywordIdArray:
      case KeywordIdReplace:
        // EXIT FOR or ITERATE DO names a block without opening one, and EXIT FUNCTION would raise
        // the missing-end error above.
        SkipToEndOfStatement();
        break;
      case KeywordIdType:
        if (checking) {
          TokenGetNext();
          // Only the opening TYPE arrives here: the TYPE of END TYPE is consumed by the END case.
          if (!AbortFlag) AddTypeName(typeNames, DynStrView(CurrentTokenText));
        }
        break;
      case KeywordIdFor:
        if (checking) {
          counts.open(&BlockCounterRecord::forLevel, BlockStateFor);
          SkipToEndOfStatement();
        }
        break;
      case KeywordIdNext:
        if (checking) counts.close(&BlockCounterRecord::forLevel, BlockStateFor);
        if (AbortFlag) break;
        TokenGetNext();
        // Done in both forms: the slot of the token behind NEXT is marked when the line goes on,
        // as in NEXT i.
        if (TokenCode != TokenCodeEndOfLine) TokenMemoFor(TokenArray[TokenStartPosition]).NextHasVariable = 1;
        break;
      case KeywordIdWhile:
        if (checking) counts.open(&BlockCounterRecord::whileLevel, BlockStateWhile);
        break;
      case KeywordIdWend:
        if (checking) counts.close(&BlockCounterRecord::whileLevel, BlockStateWhile);
        break;
      default:
        break;
    }
  }
  // An abort or the end of the file also comes here, and the switches are still put back below.
  if (!found) RaiseRunTimeError(ErrFunctionWithoutEndFunction, "");
  if (flagsSet) {
    AllowUnknownIdentifiers = savedAllowUnknown;
    KeywordsOnlyLookup = savedKeywordsOnly;
  }
  return found ? endPosition : 0;
}

// The body is passed in the plain form and its end position is not needed, only the moved cursor.
void CallBack() { (void)SkipFunctionBody(nullptr, nullptr, nullptr); }

// Walks from where the function was left to its END, applying each block word to the running level
// globals. Blocks still open at that point are thus closed on the way: left inside one IF, the
// walk meets its END IF and IfLevel drops by 1. Blocks opened and closed further on cancel out.
void SkipToEndFunction() {
  uint8_t savedAllowUnknown = AllowUnknownIdentifiers, savedNoLookup = NoIdentifierLookup;
  AllowUnknownIdentifiers = NoIdentifierLookup = 1;
  bool found = false;
  while (!found && !AbortFlag && TokenCode != TokenCodeEndOfFile) {
    // Kept so that the cursor can return to just before END.
    int32_t before = SourcePosition;
    TokenGetNext();
    if (AbortFlag) break;
    switch (TokenCode) {
      case KeywordIdRawText:
        RawTextBlockStep();
        break;
      case KeywordIdDo:
        ++DoLevel;
        TakeNextIfOneOf({KeywordIdWhile, KeywordIdUntil});
        break;
      case KeywordIdLoop:
        --DoLevel;
        // The condition word belongs to LOOP. Left unread, UNTIL would lower DoLevel a second time
        // and WHILE would raise WhileLevel.
        TakeNextIfOneOf({KeywordIdWhile, KeywordIdUntil});
        break;
      case KeywordIdRepeat:
        ++DoLevel;
        break;
      // An UNTIL met on its own closes a REPEAT, which shares DoLevel with DO.
      case KeywordIdUntil:
        --DoLevel;
        break;
      case KeywordIdWhile:
        ++WhileLevel;
        break;
      case KeywordIdWend:
        --WhileLevel;
        break;
      case KeywordIdEndIf:
        --IfLevel;
        break;
      case KeywordIdIf:
        // The whole line is passed, and only a THEN at its end opens a block, so a one-line IF
        // leaves the level alone.
        if (SkipToEndOfLine(0) == KeywordIdThen) ++IfLevel;
        break;
      case KeywordIdHashIf:
        ++IfLevel;
        break;
      case KeywordIdWith:
        WithLevelRaise();
        break;
      case KeywordIdEnd:
        switch (TokenPeekCode()) {
          case KeywordIdFunction:
          case KeywordIdSub:
            found = true;
            // Rewound so that the caller reads the END itself.
            SourcePosition = before;
            break;
          case KeywordIdSelect:
            --SelectLevel;
            TokenGetNext();
            break;
          case KeywordIdIf:
            --IfLevel;
            TokenGetNext();
            break;
          case KeywordIdWith:
            TokenGetNext();
            WithStackPop();
            break;
          default:
            break;
        }
        break;
      case KeywordIdExit:
        PassParenthesisedCount();
        // The block word after EXIT is consumed, or EXIT FOR would count as a new FOR.
        TakeNextIfOneOf({KeywordIdFor, KeywordIdDo, KeywordIdFunction, KeywordIdSub, KeywordIdWhile});
        break;
      case KeywordIdIterate:
        PassParenthesisedCount();
        TakeNextIfOneOf({KeywordIdFor, KeywordIdDo, KeywordIdWhile});
        break;
      case KeywordIdArray:
        SkipToEndOfLine(0);
        break;
      case KeywordIdFor:
        ++ForLevel;
        PassRestOfForStatement();
        SkipForBlock(1);
        // The rest of the walk needs both switches on, whatever SkipForBlock left in them.
        AllowUnknownIdentifiers = NoIdentifierLookup = 1;
        break;
      case KeywordIdNext:
        --ForLevel;
        break;
      case KeywordIdSelect:
        // CASE is only peeked at; the next round reads it and passes over it.
        if (TokenPeekCode() == KeywordIdCase) ++SelectLevel;
        break;
      default:
        break;
    }
  }
  if (!found) RaiseRunTimeError(ErrFunctionWithoutEndFunction, "");
  // Both switches were set without condition, so both are restored, also after an error or abort.
  AllowUnknownIdentifiers = savedAllowUnknown;
  NoIdentifierLookup = savedNoLookup;
}
