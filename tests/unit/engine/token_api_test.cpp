// The delimiter checks and the token interface that module handlers use, and
// the built-in handlers' inline twins.
#include "token_fixture.h"

namespace {

// Checks what delimiter tests and token reads return, where they leave the cursor and which error
// they raise, on small texts with known offsets. Prepare sets the starting state, one call runs,
// and then the globals SourcePosition, TokenCode, AbortFlag and LastErrorCode are compared. Many
// cases run twice, over slots filled by an earlier read and over empty ones, because the two
// states can take different paths and, apart from one mandatory miss, must end alike. The token
// interface tests reuse the same preparation and also cover name lookup, string results and calls
// made after an abort or without a token cache.
class DelimiterChecks : public TokenTest {
 protected:
  // Loads the text and, when filled, reads it all once so that every token
  // boundary has its slot (as after the pre-parse pass); the cursor goes to at.
  void Prepare(std::string_view text, bool filled, int32_t at) {
    Load(text);
    if (filled) {
      // The guard ends the loop after 100 reads, so a text that never yields the end code fails a
      // test instead of hanging it. Texts used here must stay below that many tokens to be filled
      // completely.
      for (int guard = 0; guard < 100 && TokenCode != TokenCodeEndOfFile; ++guard) TokenGetNext();
    }
    SourcePosition = at;
    TokenStartPosition = at;
    // Needed before each case: while AbortFlag is set a new error is dropped, so a leftover abort
    // would hide the code the next check should raise.
    AbortFlag = 0;
    LastErrorCode = 0;
  }
};

struct CachedCheck {
  const char *name;
  int32_t (QV_STDCALL *check)();
  // The other token is often a near miss: "+=" must not pass for "=", nor "+" for "+=".
  std::string_view matching, other;
  // Mostly 1, but the EqualType rows expect the operator's own code, so a caller can tell "=" from
  // "+=" or ".=".
  int32_t found;    // result when the token is there
  int32_t missing;  // error raised when it is not, 0 for none
};

TEST_F(DelimiterChecks, CachedSlotForms) {
  const CachedCheck checks[] = {
      {"OpenParens_Mandatory", Quorvelin_CheckOpenParens_Mandatory, "(", ")", 1, 19},
      {"OpenParens_Optional", Quorvelin_CheckOpenParens_Optional, "(", ")", 1, 0},
      {"CloseParens_Mandatory", Quorvelin_CheckCloseParens_Mandatory, ")", "(", 1, 20},
      {"CloseParens_Optional", Quorvelin_CheckCloseParens_Optional, ")", "(", 1, 0},
      {"Comma_Mandatory", Quorvelin_CheckComma_Mandatory, ",", ";", 1, 21},
      {"Comma_Optional", Quorvelin_CheckComma_Optional, ",", ";", 1, 0},
      {"Semicolon_Mandatory", Quorvelin_CheckSemicolon_Mandatory, ";", ",", 1, 13},
      {"Semicolon_Optional", Quorvelin_CheckSemicolon_Optional, ";", ",", 1, 0},
      {"Point_Mandatory", Quorvelin_CheckPoint_Mandatory, ".", ",", 1, 4},
      {"Point_Optional", Quorvelin_CheckPoint_Optional, ".", ",", 1, 0},
      {"Equal_Mandatory", Quorvelin_CheckEqual_Mandatory, "=", "+=", 1, 4},
      {"Equal_Optional", Quorvelin_CheckEqual_Optional, "=", "+=", 1, 0},
      {"EqualType on =", Quorvelin_CheckEqualType_Mandatory, "=", "<", OpAssign, 4},
      {"EqualType on +=", Quorvelin_CheckEqualType_Mandatory, "+=", "+", OpAddAssign, 4},
      {"EqualType on .=", Quorvelin_CheckEqualType_Mandatory, ".=", ".", OpPointAssign, 4},
      {"Plus_Optional", Quorvelin_CheckPlus_Optional, "+", "-", 1, 0},
      {"Minus_Optional", Quorvelin_CheckMinus_Optional, "-", "+", 1, 0},
      {"Mult_Optional", Quorvelin_CheckMult_Optional, "*", "/", 1, 0},
      {"Div_Optional on /", Quorvelin_CheckDiv_Optional, "/", "*", 1, 0},
      {"Div_Optional on \\", Quorvelin_CheckDiv_Optional, "\\", "*", 1, 0},
      {"EOL_Optional", Quorvelin_CheckEOL_Optional, "\r\n", ",", 1, 0},
  };
  for (const CachedCheck &c : checks) {
    for (bool filled : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (filled ? " on a filled slot" : " on an empty slot"));
      std::string text = "x " + std::string(c.matching) + " y";
      // Starting at 1 puts the cursor on the blank behind x, so each check also has to pass a
      // blank before its token.
      Prepare(text, filled, 1);
      // A marker value: a check that went through the normal token read would overwrite it.
      TokenCode = 4242;
      EXPECT_EQ(c.check(), c.found);
      // The token starts at offset 2, so the cursor ends at 3 for "(" and at 4 for "+=" or a line
      // end.
      EXPECT_EQ(SourcePosition, static_cast<int32_t>(2 + c.matching.size()));
      EXPECT_EQ(TokenCode, 4242);  // no read
      EXPECT_EQ(AbortFlag, 0);

      text = "x " + std::string(c.other) + " y";
      Prepare(text, filled, 1);
      EXPECT_EQ(c.check(), 0);
      // A miss leaves the cursor on the blank at 1, not on the token behind it, for mandatory and
      // optional forms alike.
      EXPECT_EQ(SourcePosition, 1);
      EXPECT_EQ(LastErrorCode, c.missing);

      // At the end of the text nothing moves.
      Prepare("x", filled, 1);
      EXPECT_EQ(c.check(), 0);
      EXPECT_EQ(SourcePosition, 1);
      EXPECT_EQ(LastErrorCode, c.missing);
    }
  }
}

// The start is set to where the check began, not to the parenthesis: from 1 in "a  )" it becomes 1
// although ")" stands at 3, and the stale 0 is replaced.
TEST_F(DelimiterChecks, CloseParensOptionalMarksTheTokenStart) {
  Prepare("a  )", true, 1);
  TokenStartPosition = 0;
  EXPECT_EQ(Quorvelin_CheckCloseParens_Optional(), 1);
  EXPECT_EQ(TokenStartPosition, 1);
  EXPECT_EQ(SourcePosition, 4);
}

// A line end is two characters, so a match moves from 1 to 3. The miss that follows still sets the
// token start to 3, though the cursor stays put.
TEST_F(DelimiterChecks, EolOptionalSetsTheTokenStartLikeNextIs) {
  Prepare("a\r\nb", true, 1);
  EXPECT_EQ(Quorvelin_CheckEOL_Optional(), 1);
  EXPECT_EQ(TokenStartPosition, 1);
  EXPECT_EQ(SourcePosition, 3);
  EXPECT_EQ(Quorvelin_CheckEOL_Optional(), 0);
  EXPECT_EQ(TokenStartPosition, 3);
  EXPECT_EQ(SourcePosition, 3);
}

// The argument is what a miss returns, so AcceptComma(5) gives 5 at "(" while a match gives 1
// whatever was passed. The cursor goes 0, 1, 3, 5, 7 over the four tokens, and misses between them
// don't move it.
TEST_F(DelimiterChecks, InternalTwins) {
  Prepare("( , ) ]", true, 0);
  EXPECT_EQ(AcceptComma(5), 5);
  EXPECT_EQ(SourcePosition, 0);
  EXPECT_EQ(AcceptOpenParens(5), 1);
  EXPECT_EQ(AcceptOpenParens(-2), -2);
  EXPECT_EQ(ExpectCloseParens(9), 9);
  EXPECT_EQ(LastErrorCode, 20);
  EXPECT_EQ(SourcePosition, 1);
  EXPECT_EQ(AcceptComma(0), 1);
  EXPECT_EQ(CheckSquareCloseParens(), 0);
  EXPECT_EQ(ExpectCloseParens(0), 1);
  EXPECT_EQ(CheckSquareCloseParens(), 1);
  EXPECT_EQ(SourcePosition, 7);
  // Prepared afresh because the error 20 raised above is still pending and would keep 22 from
  // being recorded.
  Prepare("x )", true, 1);
  EXPECT_EQ(CheckSquareCloseParens(), 0);
  EXPECT_EQ(LastErrorCode, 22);
  EXPECT_EQ(SourcePosition, 1);
}

// The first argument makes the token optional. An optional miss returns the cursor to 1 whether or
// not the second argument asks for it, unlike the comma check.
TEST_F(DelimiterChecks, FullOpenParensGivesANonMatchBackWhenOptional) {
  for (bool filled : {true, false}) {
    for (int32_t rewind : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "filled " << filled << " rewind " << rewind);
      Prepare("a , b", filled, 1);
      EXPECT_EQ(Quorvelin_CheckOpenParens(1, rewind), 0);
      EXPECT_EQ(SourcePosition, 1);
      EXPECT_EQ(AbortFlag, 0);
      Prepare("a ( b", filled, 1);
      EXPECT_EQ(Quorvelin_CheckOpenParens(0, rewind), 1);
      EXPECT_EQ(SourcePosition, 3);
    }
  }
  // Mandatory miss: a token read stays read, a slot tested is not consumed.
  Prepare("a , b", false, 1);
  // With an empty slot the comma has to be read to be compared, which leaves the cursor behind it
  // at 3. With the filled slot below, the comparison needs no read and the cursor stays at 1.
  EXPECT_EQ(Quorvelin_CheckOpenParens(0, 1), 0);
  EXPECT_EQ(LastErrorCode, 19);
  EXPECT_EQ(SourcePosition, 3);
  Prepare("a , b", true, 1);
  EXPECT_EQ(Quorvelin_CheckOpenParens(0, 1), 0);
  EXPECT_EQ(LastErrorCode, 19);
  EXPECT_EQ(SourcePosition, 1);
}

// Two line ends fill offsets 1 to 4 and ")" stands at 5, so a match ends at 6. In "a\r\nb" the
// cursor stops at 3: behind the line end, but before b.
TEST_F(DelimiterChecks, FullCloseParensPassesLineEnds) {
  for (bool filled : {true, false}) {
    SCOPED_TRACE(filled ? "filled" : "empty");
    Prepare("a\r\n\r\n)", filled, 1);
    EXPECT_EQ(Quorvelin_CheckCloseParens(0, 0), 1);
    EXPECT_EQ(SourcePosition, 6);
    EXPECT_EQ(AbortFlag, 0);
    // The line ends stay consumed when no ")" follows; the miss goes back.
    Prepare("a\r\nb", filled, 1);
    EXPECT_EQ(Quorvelin_CheckCloseParens(1, 0), 0);
    EXPECT_EQ(SourcePosition, 3);
    EXPECT_EQ(AbortFlag, 0);
    Prepare("a\r\n", filled, 1);
    EXPECT_EQ(Quorvelin_CheckCloseParens(0, 0), 0);
    EXPECT_EQ(LastErrorCode, 20);
    EXPECT_EQ(SourcePosition, 3);
  }
}

// Here being optional isn't enough to restore the cursor: with a second argument of 0 the ";"
// stays consumed and the cursor is at 3, with 1 it returns to 1.
TEST_F(DelimiterChecks, FullCommaGivesBackOnlyWhenAsked) {
  for (bool filled : {true, false}) {
    SCOPED_TRACE(filled ? "filled" : "empty");
    Prepare("a ; b", filled, 1);
    EXPECT_EQ(Quorvelin_CheckComma(1, 0), 0);
    EXPECT_EQ(SourcePosition, 3);
    Prepare("a ; b", filled, 1);
    EXPECT_EQ(Quorvelin_CheckComma(1, 1), 0);
    EXPECT_EQ(SourcePosition, 1);
    Prepare("a , b", filled, 1);
    EXPECT_EQ(Quorvelin_CheckComma(0, 0), 1);
    EXPECT_EQ(SourcePosition, 3);
    Prepare("a ; b", filled, 1);
    EXPECT_EQ(Quorvelin_CheckComma(0, 1), 0);
    EXPECT_EQ(LastErrorCode, 21);
  }
}

TEST_F(DelimiterChecks, UnderscoreFormsReadAndGiveBackWhenOptional) {
  struct Row {
    const char *name;
    int32_t (QV_CDECL *check)(int32_t, int32_t);
    const char *matching;
    int32_t error;
  } rows[] = {{"open", _Quorvelin_CheckOpenParens, "(", 19},
              {"close", _Quorvelin_CheckCloseParens, ")", 20},
              {"comma", _Quorvelin_CheckComma, ",", 21}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    Prepare(std::string("a ") + row.matching, false, 1);
    EXPECT_EQ(row.check(0, 0), 1);
    EXPECT_EQ(SourcePosition, 3);
    Prepare("a ;", false, 1);
    EXPECT_EQ(row.check(1, 0), 0);
    EXPECT_EQ(SourcePosition, 1);
    EXPECT_EQ(AbortFlag, 0);
    Prepare("a ;", false, 1);
    EXPECT_EQ(row.check(0, 1), 0);
    EXPECT_EQ(LastErrorCode, row.error);
  }
  // No passing over line ends in the older form.
  Prepare("a\r\n)", false, 1);
  // The cursor stays at 1, before the line end, where Quorvelin_CheckCloseParens would have gone
  // on to the ")" behind it.
  EXPECT_EQ(_Quorvelin_CheckCloseParens(1, 1), 0);
  EXPECT_EQ(SourcePosition, 1);
}

// An abort doesn't stop matching: the comma is still found and consumed. The semicolon then misses
// at b, and its error leaves LastErrorCode at the 0 that Prepare set.
TEST_F(DelimiterChecks, ChecksWorkWhileAborted) {
  Prepare("a , b", true, 1);
  AbortFlag = 1;
  EXPECT_EQ(Quorvelin_CheckComma_Mandatory(), 1);
  EXPECT_EQ(Quorvelin_CheckSemicolon_Mandatory(), 0);
  EXPECT_EQ(LastErrorCode, 0);  // the raiser drops errors after the first
}

// ---- Token interface ----

class TokenInterface : public DelimiterChecks {};

TEST_F(TokenInterface, GetTokenReadsAndRestores) {
  Prepare("print x", false, 0);
  // With 1 the cursor goes back to 0 but TokenCode keeps the token just read, so this works as a
  // look ahead.
  EXPECT_EQ(Quorvelin_GetToken(1), IdPrint);
  EXPECT_EQ(SourcePosition, 0);
  EXPECT_EQ(TokenCode, IdPrint);
  EXPECT_EQ(Quorvelin_GetToken(0), IdPrint);
  EXPECT_EQ(SourcePosition, 5);
  EXPECT_EQ(SavedTokenPosition, 0);
  EXPECT_EQ(Quorvelin_TokenGetCurrentID(), IdPrint);
  AbortFlag = 1;
  EXPECT_EQ(Quorvelin_GetToken(0), 0);
  EXPECT_EQ(SourcePosition, 5);
  // Even the refused call records the current cursor, so SavedTokenPosition moves from 0 to 5
  // although nothing was read.
  EXPECT_EQ(SavedTokenPosition, 5);
}

// A literal comes without its quotes and with the doubled quote reduced to one; an unresolved name
// comes in upper case. Numbers and keywords give an empty string, and an aborted run gives null.
// Each returned string is the caller's to free.
TEST_F(TokenInterface, GetTokenNameGivesLiteralsAndUnresolvedNames) {
  Prepare("print \"a\"\"b\" later 12", false, 5);
  DynString s = Quorvelin_GetTokenName(1);
  EXPECT_EQ(DynStrView(s), "a\"b");
  EXPECT_EQ(SourcePosition, 5);
  DynStrFree(s);
  // Reads the literal again, this time without going back, to bring the cursor to the name behind
  // it.
  s = Quorvelin_GetTokenName(0);
  DynStrFree(s);
  s = Quorvelin_GetTokenName(0);
  EXPECT_EQ(DynStrView(s), "LATER");
  DynStrFree(s);
  s = Quorvelin_GetTokenName(0);
  EXPECT_EQ(DynStrView(s), "");
  DynStrFree(s);
  SourcePosition = 0;
  s = Quorvelin_GetTokenName(1);
  EXPECT_EQ(DynStrView(s), "");  // a keyword
  EXPECT_EQ(SourcePosition, 0);
  DynStrFree(s);
  AbortFlag = 1;
  EXPECT_EQ(Quorvelin_GetTokenName(0), nullptr);
  EXPECT_EQ(SourcePosition, 0);
}

// Unlike GetTokenName, this returns any token's text, with a literal's quotes kept and names in
// upper case. In "x 12.5&" the token fills offsets 2 to 6, so the next position is 7.
TEST_F(TokenInterface, GetUnknownTokenGivesTheTokensOwnText) {
  struct Row {
    const char *name;
    std::string_view text;
    int32_t at;
    std::string_view expected;
    int32_t next;
  } rows[] = {
      {"name after a blank", "x abc+1", 1, "ABC", 5},
      {"name after blanks", "x   abc", 1, "ABC", 7},
      {"number", "x 12.5&", 1, "12.5&", 7},
      {"operator", "x  +=", 1, "+=", 5},
      {"literal", "x \"q\"", 1, "\"q\"", 5},
      {"first token", "abc", 0, "ABC", 3},
  };
  for (const Row &row : rows) {
    for (bool filled : {true, false}) {
      SCOPED_TRACE(std::string(row.name) + (filled ? " filled" : " empty"));
      Prepare(row.text, filled, row.at);
      AllowUnknownIdentifiers = 0;
      // Both variables get 777, so the later comparison shows that the call put the caller's
      // TokenCode back.
      int32_t code = TokenCode = 777;
      DynString s = Quorvelin_GetUnknownToken(0);
      EXPECT_EQ(DynStrView(s), row.expected);
      EXPECT_EQ(SourcePosition, row.next);
      EXPECT_EQ(TokenCode, code);
      EXPECT_EQ(AbortFlag, 0);
      EXPECT_EQ(AllowUnknownIdentifiers, 0);
      // The lookup switch must be off again afterwards, or later ordinary reads would stop
      // resolving names.
      EXPECT_EQ(NoIdentifierLookup, 0);
      DynStrFree(s);
      SourcePosition = row.at;
      s = Quorvelin_GetUnknownToken(1);
      EXPECT_EQ(DynStrView(s), row.expected);
      // Going back returns to the starting offset, except for a start at 0, where the expected
      // place is the token start.
      EXPECT_EQ(SourcePosition, row.at > 0 ? row.at : TokenStartPosition);
      DynStrFree(s);
    }
  }
}

TEST_F(TokenInterface, GetUnknownTokenLooksNothingUp) {
  AddVariable(1, "V", 20);
  Prepare("x print v", false, 1);
  DynString s = Quorvelin_GetUnknownToken(0);
  EXPECT_EQ(DynStrView(s), "PRINT");
  DynStrFree(s);
  // Slots are indexed by where the read began, blank included: 1 for PRINT and 7 for V. V stays a
  // plain identifier too, although a variable of that name exists.
  EXPECT_EQ(Slot(1).Kind, TokenClassIdentifier);  // not resolved to the keyword
  s = Quorvelin_GetUnknownToken(0);
  EXPECT_EQ(DynStrView(s), "V");
  DynStrFree(s);
  EXPECT_EQ(Slot(7).Kind, TokenClassIdentifier);
  // The end of the text gives "" and does not move.
  s = Quorvelin_GetUnknownToken(0);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(SourcePosition, 9);
  EXPECT_EQ(AbortFlag, 0);
}

// The lookup also sets TokenClass and TokenKeyword, and a failed one resets them to unknown and
// null. Once aborted it returns 0 before touching either, which the marker 5 shows.
TEST_F(TokenInterface, GetTokenIdLooksUpAnyLetterCase) {
  Prepare("", false, 0);
  DynString name = DynStrFromView("sin");
  EXPECT_EQ(Quorvelin_GetTokenID(name), IdSin);
  EXPECT_EQ(DynStrView(name), "sin");  // the caller's string is untouched
  EXPECT_EQ(TokenClass, TokenClassKeyword);
  EXPECT_NE(TokenKeyword, nullptr);
  DynStrFree(name);
  name = DynStrFromView("nosuch");
  EXPECT_EQ(Quorvelin_GetTokenID(name), 0);
  EXPECT_EQ(TokenClass, TokenClassUnknown);
  EXPECT_EQ(TokenKeyword, nullptr);
  EXPECT_EQ(Quorvelin_GetTokenID(nullptr), 0);
  AbortFlag = 1;
  TokenClass = 5;
  EXPECT_EQ(Quorvelin_GetTokenID(name), 0);
  EXPECT_EQ(TokenClass, 5);
  DynStrFree(name);
}

// The result is the cursor after the call, so a refusal returns the old 2. The text has 3
// characters and offsets up to 103 are accepted.
TEST_F(TokenInterface, PutBackRefusesPositionsOutsideTheText) {
  Prepare("a b", false, 2);
  EXPECT_EQ(Quorvelin_PutBack(1000000), 2);
  EXPECT_EQ(LastErrorCode, 999999);
  EXPECT_EQ(SourcePosition, 2);
  AbortFlag = 0;
  EXPECT_EQ(Quorvelin_PutBack(103), 103);  // the last offset of the NUL tail
}

// Without a token cache, reads give 0 or null, and even mandatory checks raise nothing. The last
// line proves it: an earlier error 20 or 21 would have caused 999999 to be dropped.
TEST_F(TokenInterface, NothingToReadOutsideARun) {
  TokenCacheFree();
  EXPECT_EQ(Quorvelin_GetToken(0), 0);
  EXPECT_EQ(Quorvelin_GetTokenName(0), nullptr);
  EXPECT_EQ(Quorvelin_GetUnknownToken(0), nullptr);
  EXPECT_EQ(Quorvelin_CheckComma(0, 0), 0);
  EXPECT_EQ(Quorvelin_CheckCloseParens_Mandatory(), 0);
  EXPECT_EQ(_Quorvelin_CheckComma(1, 1), 0);
  EXPECT_EQ(Quorvelin_PutBack(5), SourcePosition);
  EXPECT_EQ(AbortFlag, 1);  // only the refused position is an error
  EXPECT_EQ(LastErrorCode, 999999);
}

}  // namespace
