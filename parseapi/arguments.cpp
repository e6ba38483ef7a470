// The string argument read shared by the string parsers, and the test for
// the tokens that end a list where an argument should begin.
#include "parseapi/parseapi.h"

#include "platform/platform.h"

void StringArgumentInto(DynString &slot) {
  InlineGetToken();
  // The memo slot is found again by position: an operand may grow the cache.
  int32_t memo = SourcePosition;
  if (TokenArray[memo].ExprSeen && TokenArray[memo].ExprSingleAtom) {
    DynString text = StringPrimitive(1);
    DynStrFree(slot);
    slot = text;
    return;
  }
  bool first = !TokenArray[memo].ExprSeen;
  if (first) TokenArray[memo].ExprSeen = 1;
  uint8_t operatorSeen = 0;
  StringExpression(slot, operatorSeen, 1);
  SourcePosition = TokenStartPosition;
  if (first && !operatorSeen) TokenArray[memo].ExprSingleAtom = 1;
}

bool IsListEnd(int32_t code) {
  return code == OpComma || code == OpCloseParen || code == OpColon || code == TokenCodeEndOfLine ||
         code == TokenCodeEndOfFile;
}
