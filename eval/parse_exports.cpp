// The numeric parse functions for modules that want their argument already
// converted: 32-bit and 16-bit integers and doubles. Each evaluates one whole
// numeric expression and leaves the token after it to be read next.
#include "eval/eval_internal.h"
#include "engine/tokens.h"

namespace {

// Without the memo: every call evaluates the whole expression into value,
// which keeps its starting value when nothing is there.
ExtendedValue EvaluateUnmemoised(ExtendedValue value) {
  if (NoSourceText()) return value;
  InlineGetToken();
  uint8_t operatorSeen = 0;
  NumExprOrXor(value, operatorSeen);
  SourcePosition = TokenStartPosition;
  return value;
}

uint32_t LowDword(ExtendedValue value) {
  return static_cast<uint32_t>(static_cast<uint64_t>(RoundToInt64(value)));
}

}  // namespace

QV_API void QV_STDCALL Quorvelin_ParseDWord(uint32_t *result) try {
  *result = LowDword(EvaluateUnmemoised(0));
} catch (...) {
  RaiseCaughtOutOfMemory();
}

QV_API void QV_STDCALL Quorvelin_ParseLong(int32_t *result) try {
  *result = RoundToInt32(EvaluateUnmemoised(0));
} catch (...) {
  RaiseCaughtOutOfMemory();
}

QV_API int32_t QV_STDCALL Quorvelin_ParseLong_Optional(int32_t *result) try {
  ExtendedValue value = EvaluateUnmemoised(-1);
  if (value == -1) {
    *result = 0;
    return 0;
  }
  *result = RoundToInt32(value);
  return 1;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API void QV_STDCALL Quorvelin_ParseWord(uint16_t *result) try {
  *result = static_cast<uint16_t>(static_cast<uint64_t>(RoundToInt64(EvaluateUnmemoised(0))));
} catch (...) {
  RaiseCaughtOutOfMemory();
}

QV_API void QV_STDCALL Quorvelin_ParseDouble(double *result) try {
  *result = ToDouble(EvaluateUnmemoised(0));
} catch (...) {
  RaiseCaughtOutOfMemory();
}

QV_API double QV_CDECL _Quorvelin_ParseDouble(void) try {
  ExtendedValue value = 0;
  Quorvelin_ParseNumber(&value);
  return ToDouble(value);
} catch (...) {
  return CaughtOutOfMemory<double>(0);
}

QV_API uint32_t QV_CDECL _Quorvelin_ParseDWord(void) try {
  ExtendedValue value = 0;
  Quorvelin_ParseNumber(&value);
  return LowDword(value);
} catch (...) {
  return CaughtOutOfMemory<uint32_t>(0);
}
