// The numeric parse functions for modules that want their argument already
// converted: 32-bit and 16-bit integers and doubles. Each evaluates one whole
// numeric expression and leaves the token after it to be read next.
#include "eval/eval_internal.h"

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

QV_API void QV_STDCALL Quorvelin_ParseDWord(uint32_t *result) { *result = LowDword(EvaluateUnmemoised(0)); }

QV_API void QV_STDCALL Quorvelin_ParseLong(int32_t *result) { *result = RoundToInt32(EvaluateUnmemoised(0)); }

QV_API int32_t QV_STDCALL Quorvelin_ParseLong_Optional(int32_t *result) {
  ExtendedValue value = EvaluateUnmemoised(-1);
  if (value == -1) {
    *result = 0;
    return 0;
  }
  *result = RoundToInt32(value);
  return 1;
}

QV_API void QV_STDCALL Quorvelin_ParseWord(uint16_t *result) {
  *result = static_cast<uint16_t>(static_cast<uint64_t>(RoundToInt64(EvaluateUnmemoised(0))));
}

QV_API void QV_STDCALL Quorvelin_ParseDouble(double *result) { *result = ToDouble(EvaluateUnmemoised(0)); }

QV_API double QV_CDECL _Quorvelin_ParseDouble(void) {
  ExtendedValue value = 0;
  Quorvelin_ParseNumber(&value);
  return ToDouble(value);
}

QV_API uint32_t QV_CDECL _Quorvelin_ParseDWord(void) {
  ExtendedValue value = 0;
  Quorvelin_ParseNumber(&value);
  return LowDword(value);
}
