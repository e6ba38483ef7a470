// A module named CGI that registers nothing: loading it is what makes the
// engine write its error report as an HTML block for a web page.
#include "quorvelin.h"

extern "C" __attribute__((visibility("default"))) void QV_STDCALL LoadLocalSymbols(DynString folder) {
  (void)folder;
}

extern "C" __attribute__((visibility("default"))) void QV_STDCALL UnLoadLocalSymbols(void) {}
