// The string argument read shared by the string parsers, and the test for
// the tokens that end a list where an argument should begin.
#include "parseapi/parseapi.h"

#include "platform/platform.h"
#include "engine/tokens.h"

void StringArgumentInto(DynString &slot) {
  TextItem item;
  StringArgumentItem(item, nullptr);
  TextItemStore(slot, item);
}

bool IsListEnd(int32_t code) {
  return code == OpComma || code == OpCloseParen || code == OpColon || code == TokenCodeEndOfLine ||
         code == TokenCodeEndOfFile;
}
