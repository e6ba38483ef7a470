// A module whose handlers throw exceptions of the module's own C++ library:
// the engine, which carries a C++ library of its own, still catches them in
// its handler-call guard, and the run ends with an error report.
#include "quorvelin.h"

#include <new>
#include <stdexcept>

namespace {

uint32_t Address(void *handler) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handler)); }

// TH_Throw: a statement that throws.
void ThThrow() { throw std::runtime_error("thrown by the module"); }

// TH_Number: a number that cannot be had.
ExtendedValue ThNumber() { throw std::bad_alloc(); }

}  // namespace

extern "C" __attribute__((visibility("default"))) void QV_STDCALL LoadLocalSymbols(DynString folder) {
  (void)folder;
  Quorvelin_LoadSymbol_FB("TH_Throw", 0, Address(reinterpret_cast<void *>(&ThThrow)), 0);
  Quorvelin_LoadSymbol_FB("TH_Number", 20, Address(reinterpret_cast<void *>(&ThNumber)), 0);
}

extern "C" __attribute__((visibility("default"))) void QV_STDCALL UnLoadLocalSymbols(void) {}
