// Assign, Incr and Decr: keywords that name a numeric variable after the
// keyword and change it in place. Nothing is written after an error, and a
// constant is refused with 254 on every pass, as on the later passes where its
// name already reads as a literal.
#include "lib/numeric/numeric.h"

#include "data/data.h"

namespace {

bool IsVariableToken() { return TokenCode == TokenClassGlobalVariable || TokenCode == TokenClassLocalVariable; }

// Incr and Decr: target, then the step added in the element's own type.
void IncrementTarget(ExtendedValue step) {
  InlineGetToken();
  if (AbortFlag) return;
  VariableRecord *record = TokenVariable;
  if (!IsVariableToken() || !record || (TokenClass != TokenClassNumericVariable && TokenClass != TokenClassUdt)) {
    RaiseRunTimeError(ErrVariableExpected, "");
    return;
  }
  int32_t index = 1;
  if (record->isArray) {
    if (!record->dimensioned) {
      RaiseRunTimeError(ErrVariableNotDimensioned, "");
      return;
    }
    index = ElementIndexInStatement(record, 0, 0);
    if (AbortFlag) return;
  }
  if (record->isConst) {
    RaiseRunTimeError(ErrVariableExpected, "");
    return;
  }
  if (record->mainType == MainTypeUdt) {
    // Members of user-defined types are not reached by these keywords yet:
    // the statement stops as a keyword without its handler stops.
    RaiseRunTimeError(ErrKeywordMisplacedSeeInfo, "");
    return;
  }
  DataObject *last = ElementTarget(record->dataObject, index);
  if (!ElementExists(last, index)) {
    if (last && !last->dataPtr) RaiseRunTimeError(ErrRunTime, NoMemoryText);
    else RaiseRunTimeError(ErrSubscriptOutOfRange, "");
    return;
  }
  ElementAddNumber(last, step, index);
}

}  // namespace

ExtendedValue Assign() {
  ExtendedValue value = 0;
  const bool opened = Quorvelin_CheckOpenParens_Optional();
  Quorvelin_ParseNumber(&value);
  if (!Quorvelin_CheckComma_Mandatory()) return value;
  InlineGetToken();
  VariableRecord *record = TokenVariable;
  if (!IsVariableToken() || !record || TokenClass != TokenClassNumericVariable) {
    RaiseRunTimeError(ErrVariableExpected, "");
    return value;
  }
  // No subscript is read: a "(" here would be one, and storing into element 1
  // before it would change an element the script did not name.
  bool atEnd = false;
  const TokenRecord *next = TokenSlotAt(&atEnd);
  if (next && next->Code == OpOpenParen) {
    RaiseRunTimeError(ErrCloseParensExpected, "");
    return value;
  }
  if (record->isConst) {
    RaiseRunTimeError(ErrVariableExpected, "");
    return value;
  }
  VariableSetValue("", value, record, 1);
  if (opened) Quorvelin_CheckCloseParens_Mandatory();
  return value;
}

void Incr() { IncrementTarget(1); }
void Decr() { IncrementTarget(-1); }
