// A sample extension module: the load entry registers four keywords, one of
// each kind (a number, a string, a Long, a statement), and each handler reads
// its own arguments with the engine's exported parsers. docs/modules.md walks
// through it; build it with the commands given there, or let CMake build it.
#include "quorvelin.h"

#include <string.h>

namespace {

int32_t Calls = 0;

uint32_t Address(void *handler) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handler)); }

// Sample_Add(a, b): a number. The parser evaluates both expressions and takes
// the "(", "," and ")"; an error in them sets the error flag.
ExtendedValue SampleAdd() {
  ExtendedValue a = 0, b = 0;
  Quorvelin_Parse2Numbers(&a, &b);
  if (Quorvelin_ErrorFlag()) return 0;
  ++Calls;
  return a + b;
}

// Sample_Repeat$(text, count): a string. The parser hands back a new dynamic
// string that this module frees; the result is a new one the engine takes over.
DynString SampleRepeat() {
  DynString text = nullptr;
  ExtendedValue count = 0;
  Quorvelin_Parse1StringXNumbers(1, 1, &text, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr);
  DynString result = nullptr;
  if (!Quorvelin_ErrorFlag() && count > 0 && count <= 1000) {
    const uint32_t length = SysStringByteLen(text);
    const uint32_t times = static_cast<uint32_t>(count);
    if (length > 0) {
      result = SysAllocStringByteLen(nullptr, length * times);
      for (uint32_t i = 0; result && i < times; ++i) memcpy(result + i * length, text, length);
    }
  }
  SysFreeString(text);
  ++Calls;
  return result;
}

// Sample_Calls: a Long (return type 5, in the integer register), no arguments.
int32_t SampleCalls() { return Calls; }

// Sample_Check value: a statement that refuses a negative value with a
// run-time error of its own; the engine reports it and the run stops.
void SampleCheck() {
  ExtendedValue value = Quorvelin_Parse1Number();
  if (Quorvelin_ErrorFlag() || value >= 0) return;
  const char message[] = "Sample_Check: the value is negative";
  DynString text = SysAllocStringByteLen(message, sizeof message - 1);
  Quorvelin_RunTimeError(0, text);
  SysFreeString(text);
}

void Register(const char *name, int32_t returnType, void *handler) {
  DynString text = SysAllocStringByteLen(name, static_cast<uint32_t>(strlen(name)));
  Quorvelin_LoadSymbol(text, returnType, Address(handler), 0);
  SysFreeString(text);
}

}  // namespace

// The load entry: stdcall, one argument, the module's folder (ending in "/")
// as a dynamic string that the engine frees after the call.
extern "C" __attribute__((visibility("default"))) void QV_STDCALL LoadLocalSymbols(DynString folder) {
  (void)folder;
  Register("Sample_Add", 20, reinterpret_cast<void *>(&SampleAdd));
  Register("Sample_Repeat$", 30, reinterpret_cast<void *>(&SampleRepeat));
  Register("Sample_Calls", 5, reinterpret_cast<void *>(&SampleCalls));
  Register("Sample_Check", 0, reinterpret_cast<void *>(&SampleCheck));
}

// The unload entry: called with no arguments when the engine is released.
extern "C" __attribute__((visibility("default"))) void QV_STDCALL UnLoadLocalSymbols() { Calls = 0; }
