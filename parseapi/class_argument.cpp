// Quorvelin_ParseClass: one argument that names an object variable, given back
// as the address of its object slot.
#include "parseapi/parseapi.h"

#include "data/data.h"
#include "core/run_error.h"
#include "engine/loader.h"
#include "engine/tokens.h"
#include "procs/procs.h"
#include "resources/messages.h"

QV_API ExtendedValue QV_STDCALL Quorvelin_ParseClass(void) try {
  if (!SourceText || !TokenArray) return 0;
  // An undefined name is this reader's error 4, not the scanner's 30.
  AllowUnknownIdentifiers = 1;
  InlineGetToken();
  AllowUnknownIdentifiers = 0;
  if (TokenClass != TokenClassObjectVariable || !TokenVariable) {
    RaiseRunTimeError(ErrEqualSignExpected, "");
    return 0;
  }
  // The address as a signed 32-bit number: its low 32 bits give it back.
  return static_cast<int32_t>(ClassObjectAddress(TokenVariable));
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}
