// Assign, Incr and Decr: keywords that name a numeric variable after the
// keyword and change it in place. Nothing is written after an error, and a
// constant is refused with 254 on every pass, as on the later passes where its
// name already reads as a literal.
#include "lib/numeric/numeric.h"

#include "data/data.h"
#include "engine/tokens.h"

#include <string>
#include <string_view>

namespace {

bool IsVariableToken() { return TokenCode == TokenClassGlobalVariable || TokenCode == TokenClassLocalVariable; }

// ".member" behind a variable of a user-defined type, with the member's
// subscripts; null after an error (100 without ".").
VariableRecord *ReadMember(UdtRecord *type, int32_t &memberIndex) {
  UdtReadPathToken();
  if (AbortFlag) return nullptr;
  if (TokenCode != OpPoint) {
    RaiseRunTimeError(ErrUdtElementNotFound, "");
    return nullptr;
  }
  return UdtMemberAfterPoint(type, memberIndex);
}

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
  if (record->isArray && !StatementArrayIndex(record, 0, index)) return;
  if (record->isConst) {
    RaiseRunTimeError(ErrVariableExpected, "");
    return;
  }
  if (record->mainType == MainTypeUdt) {
    const VariableRecord *base = record;
    while (base->link) base = base->link;
    int32_t memberIndex = 1;
    VariableRecord *member = ReadMember(base->udt, memberIndex);
    if (!member) return;
    // A text, Guid, Variant or nested member has no number to step: it is
    // refused rather than handed a value that would blank or break it.
    if (member->mainType != MainTypeNumber) {
      RaiseRunTimeError(ErrVariableExpected, "");
      return;
    }
    const ExtendedValue old = UdtElementIncrement(record, index, member, memberIndex);
    if (AbortFlag) return;
    UdtElementChangeNumeric(record, index, member, memberIndex, old + step, nullptr);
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
