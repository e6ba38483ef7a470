// Modules that differ only in the load and unload entries they export
// (ENTRY_KIND 1 to 4, 5 for both the first and the third, 0 for none). Each
// keeps the folder its load entry was given; the unload entries count into
// the test program's QvTestModuleUnloads when the program has it. They call
// nothing of the engine, so they load into any program.
#include "quorvelin.h"

#include <string.h>

extern "C" __attribute__((weak)) int32_t QvTestModuleUnloads[6];

namespace {
char Folder[300];
int32_t Loads = 0;
[[maybe_unused]] void Unloaded(int kind) {
  if (QvTestModuleUnloads) ++QvTestModuleUnloads[kind];
}
// A dynamic string's length stands in the four bytes before its text.
[[maybe_unused]] void KeepDynString(DynString folder) {
  uint32_t n = 0;
  if (folder) memcpy(&n, folder - 4, 4);
  if (n >= sizeof Folder) n = sizeof Folder - 1;
  memcpy(Folder, folder ? folder : "", n);
  Folder[n] = '\0';
  ++Loads;
}
}  // namespace

#define QV_EXPORT extern "C" __attribute__((visibility("default")))

QV_EXPORT const char *EntryKindFolder() { return Folder; }
QV_EXPORT int32_t EntryKindLoads() { return Loads; }

#if ENTRY_KIND == 1 || ENTRY_KIND == 5
QV_EXPORT void QV_STDCALL LoadLocalSymbols(DynString folder) {
  KeepDynString(folder);
}
QV_EXPORT void QV_STDCALL UnLoadLocalSymbols(void) { Unloaded(1); }
#endif
#if ENTRY_KIND == 2
QV_EXPORT void QV_CDECL _LoadLocalSymbols(char *folder) {
  strncpy(Folder, folder, sizeof Folder - 1);
  ++Loads;
}
QV_EXPORT void QV_CDECL _UnLoadLocalSymbols(void) { Unloaded(2); }
#endif
#if ENTRY_KIND == 3 || ENTRY_KIND == 5
QV_EXPORT void QV_STDCALL LoadLocalSymbols_Delphi(char *folder) {
  strncpy(Folder, folder, sizeof Folder - 1);
  ++Loads;
}
QV_EXPORT void QV_STDCALL UnLoadLocalSymbols_Delphi(void) { Unloaded(3); }
#endif
#if ENTRY_KIND == 4
QV_EXPORT void QV_STDCALL LoadLocalSymbols_EBasic(DynString folder) {
  KeepDynString(folder);
}
QV_EXPORT void QV_STDCALL UnLoadLocalSymbols_EBasic(void) { Unloaded(4); }
#endif
