// The run-time error raiser: one function through which every failure of the
// engine, of a module or of the host goes. There are no exceptions: the first
// error sets AbortFlag and every caller unwinds by testing it.
#include "engine/engine.h"

uint8_t AbortFlag = 0;
int32_t LastErrorCode = 0;

void RaiseRunTimeError(int32_t code, std::string_view additional) {
  if (AbortFlag) return;
  AbortFlag = 1;
  LastErrorCode = code == 0 ? 999999 : code;
  (void)additional;
}

QV_API int32_t QV_STDCALL Quorvelin_GetLastError(void) { return LastErrorCode; }

QV_API int32_t QV_STDCALL Quorvelin_ErrorFlag(void) { return AbortFlag; }
