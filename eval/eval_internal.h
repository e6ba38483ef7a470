// eval_internal.h: pieces the evaluator's files share but nobody else calls:
// the split steps of the lowest levels (the memoised entry point tests the
// abort flag between them), the atom with or without its look-ahead, and the
// guard that bounds the recursion of nested operands.
#pragma once

#include "eval/eval.h"

#include "data/data.h"
#include "procs/procs.h"
#include "engine/loader.h"
#include "engine/tokens.h"

#include <math.h>
#include <string.h>

#include <string_view>

// NumExprAndNot is NumExprAndOperand followed by NumExprAndLoop; NumExprOrXor
// is NumExprAndNot followed by NumExprOrXorLoop.
void NumExprAndOperand(ExtendedValue &result, uint8_t &operatorSeen);
void NumExprAndLoop(ExtendedValue &result, uint8_t &operatorSeen);
void NumExprOrXorLoop(ExtendedValue &result, uint8_t &operatorSeen);
// NumExprRelation with the terms of its additive chain read in its own frame
// (eval/numeric.cpp): the same reads, values, errors and nesting depth.
void NumExprRelationInLine(ExtendedValue &result, uint8_t &operatorSeen);

// The atom; with readFollowing false the token after the operand is not read
// (the single-atom fast path), and the cursor stays right behind the operand.
void NumericAtomStep(ExtendedValue &result, uint8_t &operatorSeen, bool readFollowing);

// Every comparison level, exponent and string expression holds one of these,
// so evaluations nested in one another (parentheses, keyword arguments,
// string operands, exponents) stop with an error past the limit instead of
// exhausting the native stack.
inline constexpr int32_t EvalNestingLimit = 200;
// Raises the error of an evaluation nested past the limit.
void RaiseNestedTooDeeply();
struct EvalNestingGuard {
  static int32_t depth;
  static int32_t watermark;  // the deepest depth reached since a recording began
  bool ok;
  EvalNestingGuard();
  // The same, in line, for the level that evaluations around calls take.
  struct InLine {};
  explicit EvalNestingGuard(InLine) {
    ok = ++depth <= EvalNestingLimit;
    if (depth > watermark) watermark = depth;
    if (!ok) RaiseNestedTooDeeply();
  }
  ~EvalNestingGuard() { --depth; }
};

// An operand kind whose evaluation lives in a part of the engine not built
// yet: a clear run-time error naming it, never a value.
void RaiseOperandNotAvailable(std::string_view what);

// What a "." operand finds: no With block open, a With level without a
// variable, or a variable whose member the path after the "." names.
enum WithMemberState : uint8_t { WithNone = 0, WithLevelEmpty = 1, WithVariable = 2 };
inline WithMemberState CurrentWithState() {
  if (WithLevel <= 0) return WithNone;
  if (WithLevel > WithStackLevels || !WithStack || !WithStack[WithLevel - 1]) return WithLevelEmpty;
  return WithVariable;
}

// Outside a run there is no text to read: the exported entry points then
// evaluate nothing.
inline bool NoSourceText() { return !TokenArray || !SourceText; }

// True when the value is 0 or unordered: the evaluator's zero tests.
inline bool IsZeroOrNaN(ExtendedValue x) { return !(x < 0 || x > 0); }

// ---- Operations the levels apply and the replay repeats (one definition each) ----

// Whether an ordered comparison holds (for extended values and whole numbers alike).
template <typename T>
[[gnu::always_inline]] inline bool ComparisonHolds(int32_t code, T left, T right) {
  switch (code) {
    case OpAssign: return left == right;
    case RelLess: return left < right;
    case RelGreater: return left > right;
    case RelLessEqual: return left <= right;
    case RelGreaterEqual: return left >= right;
    case RelNotEqual: return left != right;
    default: return false;
  }
}

// -1 or 0; an unordered comparison holds for =, < and <= only. Each
// relation is taken by the quiet comparison whose outcome on an unordered
// pair is that one, so no NaN test comes before it. The token path calls it;
// the replayed programs take it in line.
[[gnu::always_inline]] inline ExtendedValue CompareValuesInLine(int32_t code, ExtendedValue left, ExtendedValue right) {
  bool holds;
  switch (code) {
    case OpAssign: holds = !__builtin_islessgreater(left, right); break;
    case RelLess: holds = !__builtin_isgreaterequal(left, right); break;
    case RelGreater: holds = __builtin_isgreater(left, right); break;
    case RelLessEqual: holds = !__builtin_isgreater(left, right); break;
    case RelGreaterEqual: holds = __builtin_isgreaterequal(left, right); break;
    case RelNotEqual: holds = __builtin_islessgreater(left, right); break;
    default: holds = false; break;
  }
  return holds ? -1 : 0;
}
inline ExtendedValue CompareValues(int32_t code, ExtendedValue left, ExtendedValue right) {
  return CompareValuesInLine(code, left, right);
}
inline ExtendedValue RangeValue(ExtendedValue x, ExtendedValue lower, ExtendedValue upper) {
  return x >= lower && x <= upper ? 1 : 0;
}
inline ExtendedValue NotValue(ExtendedValue x) { return IsZeroOrNaN(x) ? -1 : 0; }
inline ExtendedValue AndValues(ExtendedValue left, ExtendedValue right) {
  return static_cast<ExtendedValue>(RoundToInt64(right) & RoundToInt64(left));
}
inline ExtendedValue OrValues(ExtendedValue left, ExtendedValue right) {
  return static_cast<ExtendedValue>(RoundToInt64(left) | RoundToInt64(right));
}
inline ExtendedValue XorValues(ExtendedValue left, ExtendedValue right) {
  return static_cast<ExtendedValue>(RoundToInt64(left) ^ RoundToInt64(right));
}
inline ExtendedValue PowerValue(ExtendedValue base, ExtendedValue exponent) {
  return IsZeroOrNaN(exponent) ? 1 : PowerOf(base, exponent);
}
inline bool IntegerDivisorIsZero(ExtendedValue divisor) { return IsZeroOrNaN(RoundHalfEven(divisor)); }
// The cast after "As" by the type keyword's id: whole types floored (no
// reduction to the type's range), Single, Double and Currency rounded to
// their decimals; Extended and anything else unchanged.
ExtendedValue CastValue(ExtendedValue value, int32_t type);

// A numeric scalar's value: the element its own object's reference index
// names (else 1) of the last object of the link chain, raw by that object's
// type code. False, value untouched, when the storage has no memory (a
// pointer variable given no address yet) or holds no number.
bool ScalarNumberReadAny(ExtendedValue &value, const VariableRecord *variable);

// The exact value of element index (1-based, within the object) of last, the
// last object of a link chain, as NumberLoadTyped reads its type's bytes (a
// numeric element lies at its type's size); false, value untouched, for a
// type code that holds no number.
[[gnu::always_inline]] inline bool NumberLoadAt(const DataObject *last, int32_t index, ExtendedValue &value) {
  const uint32_t at = static_cast<uint32_t>(index) - 1u;
  const uint8_t *p = last->elementData;
  switch (last->typeCode) {
#define QV_LOAD(CODE, T)                      \
  case CODE: {                                \
    T v;                                      \
    memcpy(&v, p + at * sizeof(T), sizeof v); \
    value = v;                                \
    return true;                              \
  }
    QV_LOAD(TypeCodeLong, int32_t)
    QV_LOAD(TypeCodeDouble, double)
    QV_LOAD(TypeCodeByte, uint8_t)
    QV_LOAD(TypeCodeInteger, int16_t)
    QV_LOAD(TypeCodeWord, uint16_t)
    QV_LOAD(TypeCodeDWord, uint32_t)
    QV_LOAD(TypeCodeQuad, int64_t)
    QV_LOAD(TypeCodeSingle, float)
#undef QV_LOAD
    case TypeCodeCurrency: {
      int64_t v;
      memcpy(&v, p + at * 8u, sizeof v);
      value = static_cast<ExtendedValue>(v) / 10000.0L;
      return true;
    }
    case TypeCodeExtended: value = LoadExtended(p + at * 10u); return true;
    default: return false;
  }
}
// The scalar's storage as ScalarNumberReadAny finds it: the last object of
// the chain and the element the first object's reference index names (else
// 1), when that element exists; null otherwise.
[[gnu::always_inline]] inline const DataObject *ScalarStorage(const VariableRecord *variable, int32_t &index) {
  const DataObject *object = variable ? variable->dataObject : nullptr;
  if (!object) return nullptr;
  index = object->refIndex ? object->refIndex : 1;
  while (object->link) object = object->link;
  return object->dataPtr && index >= 1 && index <= object->count ? object : nullptr;
}
// The other scalars out of line, so that the Long and Double reads stay
// small where they are inlined.
[[gnu::noinline]] inline bool ScalarNumberReadOther(ExtendedValue &value, const VariableRecord *variable) {
  int32_t index;
  const DataObject *last = ScalarStorage(variable, index);
  return last && NumberLoadAt(last, index, value);
}
// ScalarNumberReadAny in line: every numeric type, by-reference parameters
// through their chain.
// A Long or Double of the object's own storage, the most common, before the
// others (and a Single after them where asked); false for everything else.
template <bool WithSingle = false>
[[gnu::always_inline]] inline bool OwnNumberRead(ExtendedValue &value, const DataObject *object) {
  if (object && !object->link && !object->refIndex && object->dataPtr && object->count >= 1) {
    if (object->typeCode == TypeCodeLong) {
      int32_t v;
      memcpy(&v, object->elementData, sizeof v);
      value = v;
      return true;
    }
    if (object->typeCode == TypeCodeDouble) {
      double v;
      memcpy(&v, object->elementData, sizeof v);
      value = v;
      return true;
    }
    if constexpr (WithSingle) {
      if (object->typeCode == TypeCodeSingle) {
        float v;
        memcpy(&v, object->elementData, sizeof v);
        value = v;
        return true;
      }
    }
  }
  return false;
}
[[gnu::always_inline]] inline bool ScalarNumberRead(ExtendedValue &value, const VariableRecord *variable) {
  if (OwnNumberRead(value, variable ? variable->dataObject : nullptr)) return true;
  return ScalarNumberReadOther(value, variable);
}

// The element index of a one-dimensional array's subscript as the reader of
// subscripts in expressions finds it; false wherever that reader raises an
// error (out of range in either bound-check mode, another dimension count).
bool OneSubscriptIndexQuiet(const VariableRecord *record, ExtendedValue subscript, int32_t &index);
// The same for the n (2 or 3) subscripts of an array of n dimensions, taken
// in their order, as that reader tests each and combines them.
bool SubscriptsIndexQuiet(const VariableRecord *record, const ExtendedValue *subscripts, int32_t n,
                          int32_t &index);
// The element a value list stores into after index: the next one, except that
// a two-dimensional array filled down its columns steps a column on, into the
// next row past the last column. False where the list ends: a
// three-dimensional array takes one value only, and past the largest index
// (error 400).
bool NextListIndex(const DataObject *own, int32_t &index, bool downColumns);
// An element of an array by its linear index as an operand reads it; false,
// value untouched, when there is no such element or it holds no number.
bool ArrayElementRead(ExtendedValue &value, VariableRecord *variable, int32_t index);

// ---- The replay memo (eval/replay.cpp) ----
// The first full evaluation of a pure numeric expression at a memo slot also
// writes it down as a short postfix program: the levels and the atom emit
// each operation as they apply it, while a recording is on. Later
// evaluations at that slot run the program instead of the levels, and end
// with the same value, cursor and token globals. Anything whose value or
// effect the program could not repeat (a call of a script or module, a
// string, an object, a Variant, an element of more than one dimension, a
// member that is no plain number) taints the recordings under way before it
// runs, and their slots never replay.
// The binary operations, ReplayAdd to ReplayXor, stand together.
enum ReplayOpCode : uint8_t {
  ReplayConst, ReplayTarget, ReplayLoad, ReplayElement, ReplayNegate, ReplayAdd, ReplaySubtract, ReplayMultiply,
  ReplayDivide, ReplayIntDivide, ReplayPower, ReplayCompare, ReplayAnd, ReplayOr, ReplayXor, ReplayRange,
  ReplayNot, ReplayCast, ReplayKeyword,
  ReplayTextLength,  // Len of a String scalar: keyword slot in operand, the variable's slot in rightOperand
  ReplayElements,    // an element of an array of aux (2 or 3) dimensions by the subscripts on the stack
  ReplayMember,      // a numeric member by a kept path: its first "." in rightOperand; aux 0: of the record
                     // variable at slot operand, aux 1: of the innermost With row
  ReplayMemberElement,  // the same of the element of the array of records at slot operand that the
                        // subscript on the stack names
  ReplayFrameTarget  // while recording only: an empty operand that keeps its location's value
};
inline bool ReplayIsBinary(uint8_t code) { return code >= ReplayAdd && code <= ReplayXor; }
struct ReplayOp {
  uint8_t code;
  uint8_t aux;      // cast type, pure keyword index; 1 on an empty operand at a line end
  // In a program only: a binary operation's right operand when the constant
  // or variable pushed just before it was fused into it (0: on the stack).
  uint8_t right;
  int32_t operand;  // comparison code; token slot of a variable, array or keyword; frame of an empty operand
  // In a program only: the whole value of a constant (standing alone or
  // fused), or the token slot of a fused variable.
  int32_t rightOperand;
  ExtendedValue value;  // a constant's value, standing alone or fused
};
// Non-zero while a recording is on: the levels emit.
extern int32_t ReplayRecording;
void ReplayEmit(uint8_t code, uint8_t aux = 0, int32_t operand = 0);
void ReplayEmitConst(ExtendedValue value);
// An operand that writes nothing: its location keeps what it held.
void ReplayEmitEmpty(bool atLineEnd);
// The recordings under way can no longer be trusted; called before the
// operand that makes them so runs.
void ReplayTaint();
inline void ReplayNote(uint8_t code, uint8_t aux = 0, int32_t operand = 0) {
  if (ReplayRecording) ReplayEmit(code, aux, operand);
}
// Len(v) of a String scalar v, just read by the keyword at keywordSlot: its
// length is pushed, read where the text is stored.
void ReplayEmitTextLength(int32_t keywordSlot, int32_t variableSlot);
// A numeric member just read by the path whose first "." is at pathStart,
// from the record variable read at variableSlot (ofElement: from its element
// that the subscript just pushed names), or (variableSlot -1) from the
// innermost With row: pushed, read through the path's kept memo.
void ReplayEmitMember(int32_t variableSlot, int32_t pathStart, bool ofElement = false);
// The symbolic stack height of the recording: a keyword checks that its
// handler left exactly its arguments.
int32_t ReplayRecordedDepth();

// What a memo entry point does around one evaluation: while recording, a
// frame for the empty operands of its target; on a first evaluation, the
// recording of the slot.
struct ReplayMark {
  int32_t memo;          // the slot that gets the program; -1: nothing recorded here
  int32_t expressionStart;
  int32_t opStart;
  int32_t generation;
  int32_t frameId;
  int32_t savedWatermark;
  int32_t depthStart;
  ExtendedValue incoming;
  bool framed;
};
// memo -1: a nested evaluation that records nothing of its own.
void ReplayBegin(ReplayMark &mark, int32_t memo, const ExtendedValue &target);
void ReplayEnd(ReplayMark &mark, const ExtendedValue &target);
// The program of a slot, or null (none, or never).
struct ExprReplayProgram;
ExprReplayProgram *ReplayProgramOf(int32_t memo);
// Runs the program into target: false, nothing changed, when the token path
// must run instead (an error it would raise, a stale local, a deep nesting).
bool ReplayRun(ExprReplayProgram &program, ExtendedValue &target);
// ReplayRun for a store that takes a whole number as it is: 2 when the value
// was found as a whole number (also in whole), 1 when only as target, 0 when
// the token path must run.
int32_t ReplayRunWhole(ExprReplayProgram &program, ExtendedValue &target, int64_t &whole);
// A program runs only once a later evaluation on the token path was seen to
// end with its value, cursor and token globals: the first one may scan
// tokens for the first time, and scanning leaves other globals behind.
bool ReplayVerifiable(const ExprReplayProgram &program);
// The statements' shortcuts past the token reads of an operand, for a value
// that takes an integer as it is. QuickOperand: the expression at the
// cursor, when the token path would read a single number or numeric scalar
// directly, or run a verified program whose end sets again whatever reading
// the first token sets; the cursor and token globals end as that path ends
// them. 2: the value is whole (also in whole), 1: value only, 0: nothing was
// read or changed, and the token path must run. QuickAssignedValue: the same
// behind a numeric "=" at the cursor (0 where no "=" stands), as the "=" and
// the expression behind it would be read.
int32_t QuickOperand(ExtendedValue &value, int64_t &whole);
int32_t QuickAssignedValue(ExtendedValue &value, int64_t &whole);
// After that token path: incoming is what the target held before it.
void ReplayVerify(int32_t memo, const ExtendedValue &incoming, const ExtendedValue &target);

// ---- Operands around script calls (eval/numeric.cpp, eval/memo.cpp) ----
// Their switch, CallOperandsInLine: engine/fast_paths.h.

// A numeric script call as the atom makes it at the current token, the
// token after it left unread; false, nothing done, at any other token. The
// operand most evaluations around calls consist of, so its callers keep it
// in their own frame.
[[gnu::always_inline]] inline bool ScriptCallOperand(ExtendedValue &result) {
  if (TokenClass != TokenClassFunction || TokenCode == OpOpenParen) return false;
  const TokenRecord *slot = TokenPointer;
  if (slot->ReturnKind != MainTypeNumber) return false;
  if (ReplayRecording) ReplayTaint();
  FunctionRecord *function = slot->FunctionRef;
  // Each kind goes to its call at once, as FunctionExecute would send it
  // (a slot without a record calls nothing; both calls return at once with
  // an error standing).
  if (!function) [[unlikely]]
    return true;
  if (!function->isScript) [[unlikely]]
    DeclaredFunctionCall(&result, nullptr, function);
  else
    ScriptCallWritten(function, &result, nullptr);
  return true;
}

// The atom at the current token when it is a numeric script call, a numeric
// scalar or a number literal, read as the atom reads it, the token after it
// left unread; false, nothing done, at any other token. These are the
// operands beside script calls and of their arguments.
[[gnu::always_inline]] inline bool PlainAtom(ExtendedValue &result) {
  if (TokenCode == OpOpenParen) return false;
  const int32_t tokenClass = TokenClass;
  if (tokenClass == TokenClassFunction) return ScriptCallOperand(result);
  if (tokenClass == TokenClassNumericVariable) {
    const VariableRecord *variable = TokenVariable;
    if (!variable || variable->isArray) return false;
    if (ScalarNumberRead(result, variable)) ReplayNote(ReplayLoad, 0, static_cast<int32_t>(TokenPointer - TokenArray));
    else if (ReplayRecording) ReplayTaint();  // storage without memory gives nothing
    return true;
  }
  if (tokenClass == TokenClassNumberLiteral) {
    result = TokenPointer->LiteralValue;
    if (ReplayRecording) ReplayEmitConst(result);
    return true;
  }
  return false;
}
