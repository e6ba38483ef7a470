// The trace interface: a debugger module installs the hook the executor calls
// on every new source line and asks for a few values of the engine's state.
// Misuse is answered by the result, never by a run-time error.
#include "core/run_error.h"
#include "engine/lifecycle.h"
#include "engine/loader.h"

#include "data/data.h"
#include "flow/flow.h"

namespace {

enum : int32_t { TraceNoHandler = 200, TraceAlreadyInstalled = 201 };
enum : int32_t { TraceValueLoadedLines = 1, TraceValueStackLevel = 10, TraceValueIfLevel = 20, TraceValueScriptName = 30 };

int32_t *IntegerAt(uint32_t address) { return reinterpret_cast<int32_t *>(static_cast<uintptr_t>(address)); }

void WriteInteger(uint32_t address, int32_t value) {
  if (address != 0) *IntegerAt(address) = value;
}

}  // namespace

QV_API int32_t QV_STDCALL Quorvelin_ITrace_InstallHandle(uint32_t handler) try {
  if (handler == 0) return TraceNoHandler;
  if (TraceInstalled) return TraceAlreadyInstalled;
  TraceHandler = reinterpret_cast<TraceHandlerFunction>(static_cast<uintptr_t>(handler));
  TraceInstalled = 1;
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_ITrace_GetValue(int32_t what, int32_t, uint32_t valueAddress, int32_t,
                                                    uint32_t textAddress) try {
  // A packed script's state is not handed to a debugger.
  if (MainScriptObfuscated == 1) return 1;
  switch (what) {
    case TraceValueLoadedLines:
      WriteInteger(valueAddress, static_cast<int32_t>(reinterpret_cast<uintptr_t>(&LoadedLinesText)));
      break;
    case TraceValueStackLevel:
      WriteInteger(valueAddress, StackLevel);
      break;
    case TraceValueIfLevel:
      WriteInteger(valueAddress, IfLevel);
      break;
    case TraceValueScriptName:
      if (textAddress != 0) {
        DynString name = ScriptPathList ? ElementLoadString(ScriptPathList, 2) : nullptr;
        DynStrAssign(reinterpret_cast<DynString *>(static_cast<uintptr_t>(textAddress)), DynStrView(name));
        DynStrFree(name);
      }
      break;
    default:
      break;
  }
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}
