// The exported delimiter checks and token interface through which module
// keyword handlers read their arguments. They work on the shared cursor; the
// cached-slot forms test the slot at the cursor without a read.
#include "core/run_error.h"
#include "engine/keywords.h"
#include "engine/loader.h"
#include "engine/tokens.h"

namespace {

// In an unscanned slot or a blank mark, Code says nothing about the token ahead, so callers must
// read first when this gives false.
inline bool SlotFilled(const TokenRecord *slot) { return slot->Kind != 0 && slot->Kind != TokenClassBlank; }

// TokenTakeIfCode moves nothing on a miss, so the unexpected token is still ahead of the cursor
// when the error is raised, hence the AtNext form. TokenCode and TokenStartPosition keep the
// values of the last real read.
int32_t Required(int32_t code, int32_t error) {
  if (TokenTakeIfCode(code)) return 1;
  RaiseRunTimeErrorAtNext(error, "");
  return 0;
}

// The older forms: a full read; a miss is given back when optional.
int32_t CheckByRead(int32_t code, int32_t optional, int32_t error) {
  // Unlike the slot tests, this read replaces TokenCode, TokenClass and TokenStartPosition, on a
  // miss too.
  TokenGetNext();
  if (TokenCode == code) return 1;
  if (optional) {
    // Only the cursor goes back. A read that began at 10 and ended at 12 returns to 10, while
    // TokenCode still names the token refused.
    SourcePosition = TokenStartPosition;
    return 0;
  }
  // The unexpected token stays consumed here, so the error concerns the token just read, not the
  // next one.
  RaiseRunTimeError(error, "");
  return 0;
}

// Outside a run (before Run has sized the cache, or after it is released) the
// interface has nothing to read: reads give nothing and checks find nothing.
inline bool NoText() { return !TokenArray || !SourceText; }

// The result is a separate string. A null copy counts as a failure only when there was text to
// copy; an empty text may give null without an error.
DynString NewText(std::string_view text) {
  DynString copy = DynStrFromView(text);
  if (!copy && !text.empty()) RaiseRunTimeError(ErrRunTime, "Out of memory");
  return copy;
}

}  // namespace

QV_API int32_t QV_STDCALL Quorvelin_CheckOpenParens(int32_t optional, int32_t rewind) try {
  if (NoText()) return 0;
  // Indexing TokenArray gives the offset its own record, making one if it still shares a read-only
  // slot.
  TokenRecord *slot = &TokenArray[SourcePosition];
  if (SlotFilled(slot)) {
    if (slot->Code == OpOpenParen) {
      // This path moves SourcePosition alone; TokenCode becomes "(" only when the check goes
      // through the read below.
      SourcePosition = slot->NextPosition;
      return 1;
    }
    if (!optional) RaiseRunTimeErrorAtNext(ErrOpenParensExpected, "");
    return 0;
  }
  InlineGetToken();
  if (TokenCode == OpOpenParen) return 1;
  // A token read and not matched is given back whatever rewind says.
  if (optional) SourcePosition = TokenStartPosition;
  else RaiseRunTimeError(ErrOpenParensExpected, "");
  return 0;
} catch (...) {
  // Whatever the body throws arrives here before it can reach the calling module; the 0 handed on
  // is also what a check gives for a miss.
  return CaughtOutOfMemory<int32_t>(0);
}

// Line ends in front of the ")" are skipped, whether their slots are cached or must be read first.
// They stay consumed even when an optional check then finds another token.
QV_API int32_t QV_STDCALL Quorvelin_CheckCloseParens(int32_t optional, int32_t rewind) try {
  if (NoText()) return 0;
  for (;;) {
    TokenRecord *slot = &TokenArray[SourcePosition];
    if (SlotFilled(slot)) {
      if (slot->Code == TokenCodeEndOfLine) {
        SourcePosition = slot->NextPosition;
        continue;
      }
      if (slot->Code == OpCloseParen) {
        SourcePosition = slot->NextPosition;
        return 1;
      }
      if (!optional) RaiseRunTimeErrorAtNext(ErrCloseParensExpected, "");
      return 0;
    }
    InlineGetToken();
    if (TokenCode == TokenCodeEndOfLine) continue;
    if (TokenCode == OpCloseParen) return 1;
    // TokenStartPosition is the start of the latest read, so this gives back the one token that
    // did not match, not the line ends before it.
    if (optional) SourcePosition = TokenStartPosition;
    break;
  }
  if (!optional) RaiseRunTimeError(ErrCloseParensExpected, "");
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

// The one check here in which rewind matters: with optional set and rewind 0, a token that is no
// comma stays consumed and TokenCode tells the caller what it was.
QV_API int32_t QV_STDCALL Quorvelin_CheckComma(int32_t optional, int32_t rewind) try {
  if (NoText()) return 0;
  InlineGetToken();
  if (TokenCode == OpComma) return 1;
  if (!optional) {
    RaiseRunTimeError(ErrCommaExpected, "");
    return 0;
  }
  // The argument 0 selects TokenStartPosition: if the read began at 40, the cursor returns to 40.
  if (rewind) TokenPutBack(0);
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_CDECL _Quorvelin_CheckOpenParens(int32_t optional, int32_t rewind) try {
  if (NoText()) return 0;
  return CheckByRead(OpOpenParen, optional, ErrOpenParensExpected);
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

// Takes a ")" only as the very next token; a line end in front of it is a miss, unlike in
// Quorvelin_CheckCloseParens.
QV_API int32_t QV_CDECL _Quorvelin_CheckCloseParens(int32_t optional, int32_t rewind) try {
  if (NoText()) return 0;
  return CheckByRead(OpCloseParen, optional, ErrCloseParensExpected);
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

// An optional miss is given back whatever rewind says, which differs from Quorvelin_CheckComma.
QV_API int32_t QV_CDECL _Quorvelin_CheckComma(int32_t optional, int32_t rewind) try {
  if (NoText()) return 0;
  return CheckByRead(OpComma, optional, ErrCommaExpected);
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_CheckOpenParens_Mandatory(void) try {
  if (NoText()) return 0;
  return Required(OpOpenParen, ErrOpenParensExpected);
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_CheckOpenParens_Optional(void) try {
  if (NoText()) return 0;
  return TokenTakeIfCode(OpOpenParen);
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_CheckCloseParens_Mandatory(void) try {
  if (NoText()) return 0;
  return Required(OpCloseParen, ErrCloseParensExpected);
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_CheckCloseParens_Optional(void) try {
  if (NoText()) return 0;
  // Kept before the test, because a successful take moves SourcePosition.
  int32_t position = SourcePosition;
  if (!TokenTakeIfCode(OpCloseParen)) return 0;
  // Makes the ")" count as the last token read, so that a later put-back with 0 returns to it:
  // taken at 25, it leaves the cursor at 26 and TokenStartPosition at 25.
  TokenStartPosition = position;
  return 1;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_CheckComma_Mandatory(void) try {
  if (NoText()) return 0;
  return Required(OpComma, ErrCommaExpected);
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_CheckComma_Optional(void) try {
  if (NoText()) return 0;
  return TokenTakeIfCode(OpComma);
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_CheckSemicolon_Mandatory(void) try {
  if (NoText()) return 0;
  return Required(OpSemicolon, ErrSemicolonExpected);
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_CheckSemicolon_Optional(void) try {
  if (NoText()) return 0;
  return TokenTakeIfCode(OpSemicolon);
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_CheckPoint_Mandatory(void) try {
  if (NoText()) return 0;
  return Required(OpPoint, ErrEqualSignExpected);  // a missing "." has always raised this code
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_CheckPoint_Optional(void) try {
  if (NoText()) return 0;
  return TokenTakeIfCode(OpPoint);
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_CheckEqual_Mandatory(void) try {
  if (NoText()) return 0;
  return Required(OpAssign, ErrEqualSignExpected);
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_CheckEqual_Optional(void) try {
  if (NoText()) return 0;
  return TokenTakeIfCode(OpAssign);
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_CheckEqualType_Mandatory(void) try {
  if (NoText()) return 0;
  bool atEnd = false;
  TokenRecord *slot = TokenSlotAt(&atEnd);
  // The test relies on the assignment codes staying contiguous, both ends included. The code
  // itself is returned, so OpAddAssign gives 0x5f1 and the caller learns which operator it was. A
  // null slot, from the end of the text or a failed scan, falls through to the error.
  if (slot && slot->Code >= OpAssign && slot->Code <= OpPointAssign) {
    SourcePosition = slot->NextPosition;
    return slot->Code;
  }
  RaiseRunTimeError(ErrEqualSignExpected, "");
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_CheckPlus_Optional(void) try {
  if (NoText()) return 0;
  return TokenTakeIfCode(OpPlus);
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_CheckMinus_Optional(void) try {
  if (NoText()) return 0;
  return TokenTakeIfCode(OpMinus);
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_CheckMult_Optional(void) try {
  if (NoText()) return 0;
  return TokenTakeIfCode(OpMultiply);
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_CheckDiv_Optional(void) try {
  if (NoText()) return 0;
  // A failed first take leaves the cursor in place, so both tests see the same token. The result
  // is 1 for either operator and does not tell them apart.
  return TokenTakeIfCode(OpDivide) || TokenTakeIfCode(OpIntDivide);
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_CheckEOL_Optional(void) try {
  if (NoText()) return 0;
  int32_t position = SourcePosition;
  // TokenNextIs moves past the token even when the code differs, hence the saved position. The end
  // of the text is not a line end and gives 0.
  if (TokenNextIs(TokenCodeEndOfLine)) return 1;
  SourcePosition = position;
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_GetToken(int32_t restore) try {
  if (NoText()) return 0;
  SavedTokenPosition = SourcePosition;
  if (AbortFlag) return 0;
  TokenGetNext();
  // The token globals still describe the token read, so with restore this is a peek. A saved
  // position of 0 makes TokenPutBack use TokenStartPosition, which the read has just set to 0 as
  // well.
  if (restore) TokenPutBack(SavedTokenPosition);
  return TokenCode;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

// Gives the code of the last read that set TokenCode; checks that only test a slot leave it
// unchanged.
QV_API int32_t QV_STDCALL Quorvelin_TokenGetCurrentID(void) { return TokenCode; }

QV_API DynString QV_STDCALL Quorvelin_GetTokenName(int32_t restore) try {
  if (NoText()) return nullptr;
  SavedTokenPosition = SourcePosition;
  if (AbortFlag) return nullptr;
  TokenGetNext();
  // Only string literals and unresolved names keep a text in their slot. It is copied because the
  // slot frees its own when cleared.
  DynString name = NewText(DynStrView(TokenSlotText(TokenStartPosition)));
  if (restore) TokenPutBack(SavedTokenPosition);
  return name;
} catch (...) {
  return CaughtOutOfMemory<DynString>(nullptr);
}

QV_API DynString QV_STDCALL Quorvelin_GetUnknownToken(int32_t restore) try {
  if (NoText()) return nullptr;
  SavedTokenPosition = SourcePosition;
  if (AbortFlag) return nullptr;
  bool atEnd = false;
  // Scans a name without looking it up, so an unknown one raises no error 30.
  TokenRecord *slot = TokenSlotProbe(&atEnd, true);
  if (!slot) return nullptr;
  // The slot covers the blanks in front of its token; the text is the token's.
  int32_t start = static_cast<int32_t>(slot - TokenArray), end = slot->NextPosition;
  while (start < end && SourceText[start] == ' ') ++start;
  SourcePosition = end;
  // A slot at 10 with two blanks and a three-letter name ends at 15; start has moved to 12, giving
  // length 3. The comparison keeps the length from going below 0.
  DynString text = NewText({SourceText + start, static_cast<size_t>(end > start ? end - start : 0)});
  if (restore) TokenPutBack(SavedTokenPosition);
  return text;
} catch (...) {
  return CaughtOutOfMemory<DynString>(nullptr);
}

QV_API int32_t QV_STDCALL Quorvelin_GetTokenID(DynString name) try {
  if (AbortFlag) return 0;
  // The caller's string is left as it is: the lookup upper-cases a copy.
  DynString key = NewText(DynStrView(name));
  // A null key for a name that has characters means the copy failed, and NewText has already
  // raised the error.
  if (!key && DynStrLen(name)) return 0;
  StrUpperInPlace(key);
  int32_t id = KeywordLookup(DynStrView(key));
  DynStrFree(key);
  // The id counts only if TokenKeyword is set after the lookup; otherwise the name gives 0.
  return TokenKeyword ? id : 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_PutBack(int32_t position) try {
  // A module's position beyond the text would make the next read leave the cache.
  if (position > 0 && (NoText() || static_cast<uint32_t>(position) > DynStrLen(SourceText))) {
    // With a text of length 100, position 100 is still accepted and 101 is refused; the cursor
    // then stays where it was.
    RaiseRunTimeError(ErrRunTime, "Token position outside the script text");
    return SourcePosition;
  }
  // Zero or a negative position returns to the start of the last token read.
  TokenPutBack(position);
  return SourcePosition;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}
