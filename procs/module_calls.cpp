// The calls that modules (and the start-up, for the entry-point function)
// make into script functions, and the callback values a callback function
// was called with.
#include "procs/procs.h"

#include "data/data.h"
#include "core/run_error.h"
#include "engine/tokens.h"

#include <string>

namespace {

// The negative values go out through the error pointer of Quorvelin_FunctionGetCBParam. The last
// two describe its code argument: 100 selects the first callback value, 110 the second, up to 190
// for the tenth.
enum : int32_t {
  CallbackParamGlobalLevel = -10, CallbackParamNotCallback = -20, CallbackParamBadCode = -30,
  CallbackParamFirstCode = 100, CallbackParamCodeStep = 10,
};

// Either destination may be null and is then skipped. The text still belongs to the caller, which
// frees it after this returns.
void DeliverResults(const ExtendedValue &number, DynString text, ExtendedValue *numResult, DynString *strResult) {
  if (numResult) *numResult = number;
  if (strResult) DynStrAssign(strResult, DynStrView(text));
}

}  // namespace

QV_API int32_t QV_STDCALL Quorvelin_FunctionSimpleCall(DynString name, ExtendedValue *numResult,
                                                       DynString *strResult) try {
  if (AbortFlag) return 0;
  // The upper-casing happens in the caller's own string, so the module sees its name changed
  // afterwards.
  if (DynStrLen(name)) StrUpperInPlace(name);
  // A successful lookup leaves the record in TokenFunction, which the call below reads, so nothing
  // that scans a token may come between them. An unknown name returns with both results untouched.
  if (FunctionLookup(DynStrView(name)) != TokenClassFunction) return 0;
  ExtendedValue number = 0;
  DynString text = nullptr;
  FunctionExecute(&number, &text, TokenFunction, 0, 0, nullptr);
  DeliverResults(number, text, numResult, strResult);
  DynStrFree(text);
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_FunctionSimpleCall_ByPtr(void *record, ExtendedValue *numResult,
                                                             DynString *strResult, int32_t isCallback,
                                                             uint32_t cb1, uint32_t cb2, uint32_t cb3, uint32_t cb4,
                                                             uint32_t cb5, uint32_t cb6, uint32_t cb7, uint32_t cb8,
                                                             uint32_t cb9, uint32_t cb10) try {
  if (AbortFlag || !record) return 0;
  const uint32_t cb[10] = {cb1, cb2, cb3, cb4, cb5, cb6, cb7, cb8, cb9, cb10};
  ExtendedValue number = 0;
  DynString text = nullptr;
  FunctionExecuteByPtr(&number, &text, static_cast<FunctionRecord *>(record), isCallback != 0, cb, 1, 0, nullptr);
  DeliverResults(number, text, numResult, strResult);
  DynStrFree(text);
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API int32_t QV_STDCALL Quorvelin_FunctionCall_ByPtr(void *record, int32_t argCount, const double *args,
                                                       double *numResult, DynString *strResult) try {
  // A count of zero returns without running the function or touching the results; calls without
  // arguments go through the two simple calls.
  if (AbortFlag || !record || argCount == 0 || !args) return 0;
  ExtendedValue number = 0;
  DynString text = nullptr;
  FunctionExecute(&number, &text, static_cast<FunctionRecord *>(record), 1, argCount, args);
  // The result is narrowed to a double here, which is why DeliverResults, with its extended
  // destination, is not used.
  if (numResult) *numResult = ToDouble(number);
  if (strResult) DynStrAssign(strResult, DynStrView(text));
  DynStrFree(text);
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_API uint32_t QV_STDCALL Quorvelin_FunctionGetCBParam(int32_t code, int32_t *error) try {
  if (StackLevel <= 1) {
    if (error) *error = CallbackParamGlobalLevel;
    return 0;
  }
  const StackFrame *frame = FunctionReportFrame();
  const FunctionRecord *function = frame ? frame->functionRecord : nullptr;
  if (!function || !function->callbackFlag) {
    if (error) *error = CallbackParamNotCallback;
    return 0;
  }
  const int32_t offset = code - CallbackParamFirstCode;
  // Code 190 gives offset 90 and index 9, while 200 gives index 10 and 105 leaves a remainder, so
  // both are refused. The sign test is needed because 90 gives -10, which divides evenly into
  // index -1 and would pass the other two.
  if (offset < 0 || offset % CallbackParamCodeStep != 0 || offset / CallbackParamCodeStep >= 10) {
    if (error) *error = CallbackParamBadCode;
    return 0;
  }
  // Success leaves error unwritten, so a caller must preset it to tell a stored 0 from a failure.
  return function->callbackParameters[offset / CallbackParamCodeStep];
} catch (...) {
  return CaughtOutOfMemory<uint32_t>(0);
}
