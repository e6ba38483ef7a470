// Keyword choice: whether the next token is one of a few keywords, for the
// handlers and modules whose statements continue with an optional word.
#include "data/data.h"

#include "core/run_error.h"
#include "engine/tokens.h"

enum : int32_t { ErrorKeywordNotExpected = 76, ErrorTokenNotExpected = 77 };

// Reads one token past any line ends and returns its code when ids lists it. A miss returns 0 with
// the source position put back, so the caller can read that token again.
static int32_t ChooseKeyword(int32_t optional, const int32_t *ids, int32_t count) {
  // Put back after the read rather than cleared, so a caller that had already set the flag keeps
  // it.
  const uint8_t saved = AllowUnknownIdentifiers;
  AllowUnknownIdentifiers = 1;
  TokenGetNext();
  while (TokenCode == TokenCodeEndOfLine && !AbortFlag) TokenGetNext();
  AllowUnknownIdentifiers = saved;
  // A token code of 0 is ruled out before the search, so a zero among the ids never matches.
  if (TokenClass == TokenClassKeyword && TokenCode != 0)
    for (int32_t i = 0; i < count; ++i)
      if (ids[i] == TokenCode) return TokenCode;
  // With optional 0, an unlisted keyword raises 76 and a token of another class raises 77.
  if (!optional)
    RaiseRunTimeError(TokenClass == TokenClassKeyword ? ErrorKeywordNotExpected : ErrorTokenNotExpected, "");
  // Only the position goes back; TokenClass and TokenCode are not restored here.
  SourcePosition = TokenStartPosition;
  return 0;
}

QV_API int32_t QV_STDCALL Quorvelin_GetKeywordSpeficic(int32_t optional, int32_t, int32_t id1, int32_t id2,
    int32_t id3, int32_t id4, int32_t id5, int32_t id6, int32_t id7, int32_t id8, int32_t id9, int32_t id10,
    int32_t id11, int32_t id12, int32_t id13, int32_t id14, int32_t id15, int32_t id16, int32_t id17, int32_t id18,
    int32_t id19, int32_t id20, int32_t id21, int32_t id22, int32_t id23, int32_t id24, int32_t id25) try {
  const int32_t ids[25] = {id1,  id2,  id3,  id4,  id5,  id6,  id7,  id8,  id9,  id10, id11, id12, id13,
                           id14, id15, id16, id17, id18, id19, id20, id21, id22, id23, id24, id25};
  return ChooseKeyword(optional, ids, 25);
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_GetKeywordSpeficic_Single(int32_t optional, int32_t, int32_t id) try {
  // The single id's address serves as an array of one element.
  return ChooseKeyword(optional, &id, 1);
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}
