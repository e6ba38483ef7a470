// #DEFAULT sets an engine-wide switch when the flow reaches it; #BUNDLE carries
// options for the bundler, which the pre-parse pass has read already, so at
// run time it passes over its line.
#include "core/run_error.h"
#include "engine/keywords.h"
#include "engine/lifecycle.h"
#include "engine/tokens.h"

#include "data/data.h"
#include "procs/procs.h"

namespace {

enum : int32_t {
  KeywordIdParameters = 160, KeywordIdBoundCheck = 161, KeywordIdCheckMissing = 165, KeywordIdCheckDuplicates = 166,
};

// The value of a Declare check: the expression rounded, halves to the even
// neighbour; errors of the expression pass through and store nothing.
void StoreCheck(int32_t &check) {
  ExtendedValue value = 0;
  Quorvelin_ParseNumber(&value);
  if (!AbortFlag) check = RoundToInt32(value);
}

// Reads to the end of the line from the current token on, names unknown to the
// script allowed and not looked up.
void PassOverLine() {
  AllowUnknownIdentifiers = 1;
  NoIdentifierLookup = 1;
  (void)SkipToEndOfLine(0);
  AllowUnknownIdentifiers = 0;
  NoIdentifierLookup = 0;
}

}  // namespace

ExtendedValue DefaultStatement() {
  // The option words are read with unknown names refused: a word that no part
  // of the script or the language defines is error 30.
  TokenGetNext();
  if (AbortFlag) return 0;
  switch (TokenCode) {
    case KeywordIdDeclare:
      TokenGetNext();
      if (TokenCode == KeywordIdCheckMissing) StoreCheck(DefaultCheckMissing);
      else if (TokenCode == KeywordIdCheckDuplicates) StoreCheck(DefaultCheckDuplicates);
      break;
    case KeywordIdParameters:
      // Stored only: parameters are bound by the pre-parse pass, before any
      // #DEFAULT runs.
      TokenGetNext();
      if (TokenCode == KeywordIdByRef) DefaultParameterPassing = 1;
      else if (TokenCode == KeywordIdByVal) DefaultParameterPassing = 2;
      break;
    case KeywordIdBoundCheck:
      TokenGetNext();
      if (TokenCode == KeywordIdOn || TokenCode == KeywordIdOff) BoundCheckMode = TokenCode;
      break;
    default:
      PassOverLine();
      break;
  }
  return 0;
}

ExtendedValue BundleStatement() {
  PassOverLine();
  return 0;
}
