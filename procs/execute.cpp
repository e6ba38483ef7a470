// Calls of script functions: each call makes a stack level for its parameters
// and locals (unless an earlier call showed it needs none), remembers where to
// go on in its own frame, runs the body from the token cache and hands the
// result back: a number from its own frame, a text through its entry of the
// string result stack.
#include "procs/procs.h"

#include "data/data.h"
#include "core/run_error.h"
#include "engine/fast_paths.h"
#include "engine/keywords.h"
#include "engine/lifecycle.h"
#include "engine/tokens.h"
#include "eval/eval_internal.h"

#include <string.h>

#include <string>
#include <type_traits>

namespace {

constexpr int32_t LevelBucketsDefault = 11;
// Bounds the learned estimate so that its hash size fits the 16-bit field.
constexpr int32_t LocalsEstimateLimit = 16383;
constexpr int32_t CallbackLocalsReserve = 16;

constexpr const char *CallbackVariableNames[10] = {"CBHNDL",   "CBMSG",    "CBCTL",    "CBCTLMSG", "CBLPARAM",
                                                   "CBWPARAM", "CBNMCODE", "CBNMHDR",  "CBNMHWND", "CBNMID"};

std::string TrimmedName(const FunctionRecord &function) {
  std::string_view name(function.name, strnlen(function.name, sizeof function.name));
  size_t b = name.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = name.find_last_not_of(' ');
  return std::string(name.substr(b, e - b + 1));
}

static_assert(std::is_trivially_default_constructible_v<StackFrame>, "an empty frame is its zero bytes");
// StackFrames grows by half again at least, so that a recursion going deeper
// one level at a time does not copy the whole array at every new depth; the
// entries above the running level are empty until a call takes them up, and
// entries of released levels are reused.
[[gnu::noinline, gnu::cold]] bool StackFramesReach(int32_t level) {
  if (StackFrames && level <= StackFramesUpper) return true;
  int32_t upper = level;
  if (StackFrames && upper < StackFramesUpper + StackFramesUpper / 2) upper = StackFramesUpper + StackFramesUpper / 2;
  const uint32_t bytes = static_cast<uint32_t>(upper + 1) * sizeof(StackFrame);
  // Resized, not reallocated: a large table's pages move with it, uncopied.
  void *grown = StackFrames ? EngineHeapResize(StackFrames, bytes) : EngineHeapAlloc(bytes);
  if (!grown) {
    RaiseRunTimeError(ErrRunTime, "Out of memory");
    return false;
  }
  // The entries past the old ones are empty as they stand: the engine heap's
  // blocks come zero-filled, and an empty frame is all zero bytes.
  StackFrames = static_cast<StackFrame *>(grown);
  StackFramesUpper = upper;
  return true;
}

// The string result stack holds at least depth entries, contents kept; like
// the frames it grows by half again at least. (A number result and the
// position to go on at live in the frame of their call: RunningNumberResult.)
[[gnu::noinline, gnu::cold]] bool CallStacksGrow(int32_t depth) {
  if (depth < CallStackCapacity + CallStackCapacity / 2) depth = CallStackCapacity + CallStackCapacity / 2;
  DataObject *stack = StringResultStack;
  if (!stack) {
    RaiseRunTimeError(ErrRunTime, "Out of memory");
    return false;
  }
  DataObjectRedim(stack, 1, depth, 0, 0, 0, 0);
  if (AbortFlag || DataObjectGetCount(stack) < depth) return false;
  CallStackCapacity = depth;
  return true;
}
[[gnu::always_inline]] inline bool CallStacksReach(int32_t depth) {
  return depth <= CallStackCapacity || CallStacksGrow(depth);
}

// The number result of the running call: a value in the frame of its
// RunScriptCall (0 until the body stores one), null while no call with a
// number result runs at CallDepth. Only that call reads it, when its body ends.
ExtendedValue *RunningNumberResult = nullptr;

// Ends a level made by a call: its variables released, the level lowered.
void LevelEnd() {
  StackLevelRelease(StackLevel);
  ScopeSerial += 1;
  StackLevel -= 1;
}

// The callback variables of a callback call, filed after the parameters.
[[gnu::noinline, gnu::cold]] void MakeCallbackVariables(FunctionRecord *function, const uint32_t cb[10]) {
  for (int32_t i = 0; i < 10 && !AbortFlag; ++i) {
    VariableRecord record{};
    memcpy(record.name, CallbackVariableNames[i], strlen(CallbackVariableNames[i]));
    record.mainType = MainTypeNumber;
    record.typeCode = TypeCodeDWord;
    function->callbackParameters[i] = cb[i];
    VariableAddCore(record, nullptr, static_cast<ExtendedValue>(cb[i]), StackLevel, 0);
  }
}

// What a call by record brings besides the function and its result slots.
struct CallRequest {
  uint8_t isCallback;
  const uint32_t *cb;
  uint8_t argumentsGiven;
  int32_t argumentCount;
  const double *argumentValues;
  uint8_t skipObjects;
};

// Whether the body holds a declaration statement, looked at once along the
// token chain the pre-parse filled. Such a body never runs on its caller's
// level: a Dim that the first call passed over (in an IF not taken) would
// otherwise declare its variable in the caller's scope.
bool BodyMayDeclare(FunctionRecord &function) {
  if (function.bodyDeclares) return function.bodyDeclares == 2;
  const KeywordHandler declare = AsKeywordHandler(Dim);
  bool found = false;
  for (int32_t pos = function.bodyStart; pos < function.bodyEnd && !found;) {
    if (pos < 0 || pos >= TokenCacheSlots) { found = true; break; }
    const TokenRecord &slot = TokenSlotPeek(pos);
    // A slot no pass has read cannot be told apart: take it as a declaration.
    if (slot.Kind == 0 || slot.NextPosition <= pos) { found = true; break; }
    if (slot.Kind == TokenClassKeyword && slot.KeywordRef && slot.KeywordRef->Handler == declare) found = true;
    pos = slot.NextPosition;
  }
  function.bodyDeclares = found ? 2 : 1;
  return found;
}

// What the first completed call of a function shows of its level's size.
[[gnu::noinline, gnu::cold]] void LearnSizing(FunctionRecord &function, bool isCallback) {
  int32_t estimate = StackLevelVariableCount(StackLevel);
  function.levelVariableCount = estimate;
  function.SizingKnown = 1;
  function.sizingLearned = 1;
  estimate += function.parameterCount;
  if (isCallback) estimate += CallbackLocalsReserve;
  if (estimate > LocalsEstimateLimit) estimate = LocalsEstimateLimit;
  function.localsEstimate = static_cast<int16_t>(estimate);
  function.localsHashSize = static_cast<int16_t>(2 * estimate + 1);
}

// One call of a script function, shared by the calls from the token stream
// and those by record. Written: a call whose arguments are read from the
// token stream, no callback and no object skipped (the common call, with
// those tests left out). In line in its two entries, ScriptCallWritten and
// RunScriptCallGiven.
template <bool Written>
[[gnu::always_inline]] inline void RunScriptCall(FunctionRecord *function, ExtendedValue *resultNumber,
                                                 DynString *resultString, const CallRequest *request) {
  // A written call has no request: nothing of it is read.
  const bool argumentsGiven = !Written && request->argumentsGiven;
  const bool isCallback = !Written && request->isCallback;
  const bool skipObjects = !Written && request->skipObjects;
  const uint8_t returnKind = function->returnMainType;
  // A result of another kind has no slot to be handed back through.
  if (returnKind != MainTypeNumber && returnKind != MainTypeString) {
    RaiseRunTimeError(ErrInvalidDataType, TrimmedName(*function));
    return;
  }
  function->activeCalls += 1;
  const bool parenOpen = !argumentsGiven && TokenTakeIfCodeInline(OpOpenParen);

  // A function whose first completed call left no variable in its level runs
  // on the caller's level; a count learned only from a self-call does not qualify.
  const bool fastPath = CallerLevelEnabled && !argumentsGiven && !isCallback && function->parameterCount == 0 &&
                        function->SizingKnown == 1 && function->sizingLearned == 1 &&
                        function->levelVariableCount == 0 && !function->hasStatics && !BodyMayDeclare(*function);
  FunctionRecord *keptRecord = nullptr;
  // A body that runs on its caller's level drops the blocks it leaves open
  // itself; a level of its own drops them when it is released (and does not
  // read these).
  BlockLevels blocksAtEntry;
  if (fastPath) {
    blocksAtEntry = BlockLevelsNow();
    keptRecord = StackFrames[StackLevel].functionRecord;
  } else {
    const int32_t level = StackLevel + 1;
    if ((!StackFrames || level > StackFramesUpper) && !StackFramesReach(level)) return;
    StackLevel = level;
    ScopeSerial += 1;
    StackFrame &frame = StackFrames[level];
    const StackFrame &below = StackFrames[level - 1];
    frame.functionRecord = function;
    // FrameSlotsOwn on the frame at hand: a level left filled by a run that
    // stopped inside a call starts empty.
    if (frame.slotsUsed) [[unlikely]] FrameSlotsClear(level);
    frame.slotsOwner = function;
    const int32_t buckets = function->localsEstimate ? function->localsHashSize : LevelBucketsDefault;
    // Arguments bound by the token stream may go into what the last call of
    // the function at this depth retained.
    HashTable *retaken =
        StackLevelRetake(level, argumentsGiven || isCallback || skipObjects ? nullptr : function, buckets);
    frame.variableDictionary = retaken ? retaken : StackLevelDictionary(level, buckets);
    frame.argumentScopeLevel = below.bindingArguments ? below.argumentScopeLevel : level - 1;
    frame.bindingArguments = 1;
    frame.argumentsPassed = 0;
    frame.blocksAtEntry = BlockLevelsNow();
    if (!AbortFlag && function->parameterCount != 0)
      (void)FunctionBindArguments(function, argumentsGiven, Written ? 0 : request->argumentCount,
                                  Written ? nullptr : request->argumentValues, skipObjects);
    if (!AbortFlag && isCallback) MakeCallbackVariables(function, request->cb);
  }
  // A level of its own names the function from its making on; a nested call
  // on it while the arguments were read put back what it found.
  if (fastPath) StackFrames[StackLevel].functionRecord = function;

  // The ")" right behind the arguments is taken at once; line ends before it
  // are passed first.
  if (parenOpen && !AbortFlag && !TokenTakeIfCodeInline(OpCloseParen)) {
    while (TokenTakeIfCodeInline(TokenCodeEndOfLine)) {
    }
    if (!TokenTakeIfCodeInline(OpCloseParen)) RaiseRunTimeError(ErrCloseParensExpected, "");
  }
  // The body sees its own level: locals cached while the arguments were read
  // hold the caller's records under this level's serial, and a read of the
  // same tokens in the body (a scan passing its own call in a recursion)
  // must resolve them again.
  if (!fastPath) {
    StackFrames[StackLevel].bindingArguments = 0;
    ScopeSerial += 1;
  }

  // An error while the arguments were bound ends the call here; the level it
  // made is released so that the levels below stay as they were.
  if (AbortFlag || !CallStacksReach(CallDepth + 1)) {
    if (fastPath) StackFrames[StackLevel].functionRecord = keptRecord;
    else LevelEnd();
    return;
  }
  CallDepth += 1;
  const int32_t returnPosition = SourcePosition;
  SourcePosition = function->bodyStart;
  ExtendedValue numberResult = 0;
  ExtendedValue *const outerNumberResult = RunningNumberResult;
  RunningNumberResult = returnKind == MainTypeNumber ? &numberResult : nullptr;
  if (returnKind != MainTypeNumber) ElementStoreString(StringResultStack, "", CallDepth);
  {
    // A body is evaluated afresh: its expressions count their nesting from 0,
    // while the depth of the calls themselves is bounded by the native stack
    // check of the body executor.
    const int32_t outerNesting = EvalNestingGuard::depth;
    EvalNestingGuard::depth = 0;
    ExecuteBody(function, returnKind);
    EvalNestingGuard::depth = outerNesting;
  }
  RunningNumberResult = outerNumberResult;

  if (AbortFlag) {
    if (fastPath) {
      StackFrames[StackLevel].functionRecord = keptRecord;
      BlockLevelsDrop(blocksAtEntry);
    } else {
      LevelEnd();
    }
    return;
  }

  if (returnKind == MainTypeNumber) {
    if (resultNumber) *resultNumber = numberResult;
  } else if (resultString) {
    ElementTakeString(*resultString, StringResultStack, 1, CallDepth);
  } else {
    ElementStoreString(StringResultStack, "", CallDepth);
  }

  if (!fastPath && function->sizingLearned == 0) [[unlikely]] LearnSizing(*function, isCallback);

  SourcePosition = returnPosition;
  CallDepth -= 1;
  if (fastPath) {
    StackFrames[StackLevel].functionRecord = keptRecord;
    BlockLevelsDrop(blocksAtEntry);
  } else {
    LevelEnd();
  }
  function->activeCalls -= 1;
}

// The calls by record and with values given.
[[gnu::noinline]] void RunScriptCallGiven(FunctionRecord *function, ExtendedValue *resultNumber,
                                          DynString *resultString, const CallRequest *request) {
  RunScriptCall<false>(function, resultNumber, resultString, request);
}

// A call with its arguments given as values, apart so that the written call
// goes on from FunctionExecute without a request in its frame.
[[gnu::noinline]] void CallWithValues(FunctionRecord *function, ExtendedValue *resultNumber, DynString *resultString,
                                      uint8_t argumentsGiven, int32_t argumentCount, const double *argumentValues) {
  const CallRequest request{0, nullptr, argumentsGiven, argumentCount, argumentValues, 0};
  RunScriptCallGiven(function, resultNumber, resultString, &request);
}

}  // namespace

[[gnu::noinline]] void ScriptCallWritten(FunctionRecord *function, ExtendedValue *resultNumber,
                                         DynString *resultString) {
  if (AbortFlag) return;
  RunScriptCall<true>(function, resultNumber, resultString, nullptr);
}

void FunctionExecute(ExtendedValue *resultNumber, DynString *resultString, FunctionRecord *function,
                     uint8_t argumentsGiven, int32_t argumentCount, const double *argumentValues) {
  if (AbortFlag) return;
  if (!function) function = TokenPointer && TokenPointer->Kind == TokenClassFunction ? TokenPointer->FunctionRef : nullptr;
  if (!function) return;
  if (!function->isScript) {
    DeclaredFunctionCall(resultNumber, resultString, function);
    return;
  }
  if (!argumentsGiven) {
    ScriptCallWritten(function, resultNumber, resultString);
    return;
  }
  CallWithValues(function, resultNumber, resultString, argumentsGiven, argumentCount, argumentValues);
}

void FunctionExecuteByPtr(ExtendedValue *resultNumber, DynString *resultString, FunctionRecord *function,
                          uint8_t isCallback, const uint32_t cb[10], uint8_t argumentsGiven,
                          int32_t argumentCount, const double *argumentValues) {
  if (AbortFlag) return;
  if (!function) function = TokenPointer && TokenPointer->Kind == TokenClassFunction ? TokenPointer->FunctionRef : nullptr;
  if (!function) return;
  // While a debugger traces the script, a callback never enters a running function again.
  if (isCallback && TraceInstalled && TraceHandler && function->activeCalls > 0) return;
  if (!function->isScript) return;
  static const uint32_t noValues[10] = {};
  const CallRequest request{isCallback, cb ? cb : noValues, argumentsGiven, argumentCount, argumentValues, 1};
  RunScriptCallGiven(function, resultNumber, resultString, &request);
}

int32_t StackLevelVariableCount(int32_t level) {
  if (!StackFrames || level < 1 || level > StackFramesUpper) return 0;
  return StackLevelHeldCount(level);
}

// RunningNumberResult is set only while the body of a numeric call runs, at
// a call depth of 2 or more.
void CallResultStoreNumber(const ExtendedValue &value) {
  if (!RunningNumberResult) return;
  *RunningNumberResult = value;
}

void CallResultStoreString(std::string_view text) {
  if (CallDepth < 2 || CallDepth > CallStackCapacity || !StringResultStack) return;
  ElementStoreString(StringResultStack, text, CallDepth);
}

void CallResultTakeString(DynString &text) {
  if (CallDepth < 2 || CallDepth > CallStackCapacity || !StringResultStack) return;
  DataObject *stack = StringResultStack;
  // A text of its own moves into the stack's dynamic String element: the value
  // a copy would give. An empty one is stored as the copy stores it.
  if (!DynStrLen(text) || stack->typeCode != TypeCodeString || stack->fixedSize || stack->link ||
      stack->elementSize != static_cast<int32_t>(sizeof text)) {
    ElementStoreString(stack, DynStrView(text), CallDepth);
    return;
  }
  uint8_t *element = stack->dataPtr + 4u * static_cast<uint32_t>(CallDepth - 1);
  DynString held;
  memcpy(&held, element, sizeof held);
  DynStrFree(held);
  memcpy(element, &text, sizeof text);
  text = nullptr;
}

StackFrame *FunctionReportFrame() {
  if (StackLevel <= 1 || !StackFrames || StackLevel > StackFramesUpper) return nullptr;
  StackFrame *frame = &StackFrames[StackLevel];
  if (frame->bindingArguments) {
    const int32_t level = frame->argumentScopeLevel;
    if (level < 1 || level > StackFramesUpper) return nullptr;
    frame = &StackFrames[level];
  }
  return frame;
}
