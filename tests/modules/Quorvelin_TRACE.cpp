// A debugger module of our own for the tests: the host's --trace option loads
// it. Its hook prints every call it gets; keywords set its next answers and
// print what the engine's trace query gives.
#include "quorvelin.h"

#include <stdio.h>
#include <string.h>
#include <unistd.h>

namespace {

// TrAnswer sets both and Hook uses them up: Answer is what Hook returns while AnswerCalls is above
// zero. At zero, as at the start, Hook returns 0.
int32_t Answer = 0, AnswerCalls = 0;

void WriteText(const char *text) { (void)!write(1, text, strlen(text)); }

// The exports take addresses as 32-bit numbers, so this is exact only while code and stack lie
// below 4 GiB; higher bits would be dropped.
uint32_t Address(void *function) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(function)); }

int32_t QV_STDCALL Hook(int32_t lastResult, int32_t previousLine, int32_t currentLine) {
  char line[96];
  snprintf(line, sizeof line, "[hook %d %d %d]\n", lastResult, previousLine, currentLine);
  WriteText(line);
  // After TR_Answer 5, 2 the next two calls return 5 and the third returns 0. A zero or negative
  // count gives 0 at once.
  if (AnswerCalls <= 0) return 0;
  --AnswerCalls;
  return Answer;
}

// Its text differs from Hook's, so the output shows which of the two the engine calls.
int32_t QV_STDCALL OtherHook(int32_t, int32_t, int32_t) {
  WriteText("[other hook]\n");
  return 0;
}

// TR_Answer value, calls: the hook gives value for its next calls.
void TrAnswer() {
  ExtendedValue value = 0, calls = 0;
  Quorvelin_Parse2Numbers(&value, &calls);
  // A failed parse leaves the earlier answer and its remaining count in force.
  if (Quorvelin_ErrorFlag() != 0) return;
  Answer = static_cast<int32_t>(value);
  AnswerCalls = static_cast<int32_t>(calls);
}

// TR_Show: what the trace query gives for each code.
void TrShow() {
  char line[160];
  // The preset shows in the output if the query writes nothing; it is set again before each later
  // query that reuses the variable.
  int32_t value = -7;
  int32_t result = Quorvelin_ITrace_GetValue(10, 0, Address(&value), 0, 0);
  snprintf(line, sizeof line, "[stack level %d, result %d]\n", value, result);
  WriteText(line);
  value = -7;
  result = Quorvelin_ITrace_GetValue(20, 0, Address(&value), 0, 0);
  snprintf(line, sizeof line, "[if level %d, result %d]\n", value, result);
  WriteText(line);
  // The slot starts with a real string, so "old" is printed if the query leaves it alone. Whatever
  // the slot holds afterwards is freed below.
  DynString name = SysAllocStringByteLen("old", 3);
  result = Quorvelin_ITrace_GetValue(30, 0, 0, 0, Address(&name));
  // Only the part after the last slash is printed, which keeps the output independent of the
  // folder.
  const char *base = name ? strrchr(name, '/') : nullptr;
  snprintf(line, sizeof line, "[script %s, result %d]\n", base ? base + 1 : (name ? name : "(none)"), result);
  WriteText(line);
  SysFreeString(name);
  int32_t holder = 0;
  result = Quorvelin_ITrace_GetValue(1, 0, Address(&holder), 0, 0);
  // Two steps lead to the text: holder receives the address of a slot, and that slot holds the
  // text pointer. The byte length stands in the four bytes before the text.
  const char *text = holder ? *reinterpret_cast<const char *const *>(static_cast<uintptr_t>(holder)) : nullptr;
  uint32_t length = text ? *reinterpret_cast<const uint32_t *>(text - 4) : 0;
  const char *end = text ? static_cast<const char *>(memchr(text, '\r', length)) : nullptr;
  // For "ab\r\ncd" the length is 6 and first is 2, so "ab" is printed; without a carriage return
  // the whole text counts.
  int first = text ? static_cast<int>(end ? end - text : length) : 0;
  snprintf(line, sizeof line, "[loaded lines: %u bytes, first \"%.*s\", result %d]\n", length, first,
           text ? text : "", result);
  WriteText(line);
  value = -7;
  result = Quorvelin_ITrace_GetValue(99, 0, Address(&value), 0, 0);
  int32_t nothing = Quorvelin_ITrace_GetValue(10, 0, 0, 0, 0);
  snprintf(line, sizeof line, "[code 99 leaves %d, result %d; address 0 result %d]\n", value, result, nothing);
  WriteText(line);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void QV_STDCALL LoadLocalSymbols(DynString) {
  char line[96];
  // The null call comes before both real hooks, so its result shows the answer to address 0 with
  // none of this module's hooks installed yet.
  int32_t none = Quorvelin_ITrace_InstallHandle(0);
  int32_t first = Quorvelin_ITrace_InstallHandle(Address(reinterpret_cast<void *>(&Hook)));
  int32_t second = Quorvelin_ITrace_InstallHandle(Address(reinterpret_cast<void *>(&OtherHook)));
  snprintf(line, sizeof line, "[install: null %d, first %d, second %d]\n", none, first, second);
  WriteText(line);
  Quorvelin_LoadSymbol_FB("TR_Answer", 0, Address(reinterpret_cast<void *>(&TrAnswer)), 0);
  Quorvelin_LoadSymbol_FB("TR_Show", 0, Address(reinterpret_cast<void *>(&TrShow)), 0);
}
