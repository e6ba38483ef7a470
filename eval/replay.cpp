// The replay memo: pure numeric expressions written down once as postfix
// programs at their memo slots and run from there on every later pass.
#include "eval/eval_internal.h"

#include "data/data.h"
#include "lib/numeric/numeric.h"
#include "lib/text/text.h"
#include "engine/keywords.h"
#include "engine/tokens.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <limits>
#include <type_traits>

int32_t ReplayRecording = 0;

struct ExprReplayProgram;
// The wider runs take their two arguments in registers, as the calls of a
// local function do, so that calling one through the program costs what a
// direct call costs.
typedef bool (*WideRun)(ExprReplayProgram &, int64_t &) __attribute__((regparm(2)));

// A program: the header, then opCount operations in the same block.
struct ExprReplayProgram {
  int32_t opCount;
  int32_t finalStart;        // where the token after the expression begins
  int32_t lastKeywordSlot;   // the last keyword read before it (-1: none)
  int32_t lastVariableSlot;  // the last variable read before it (-1: none)
  int32_t nestingNeeded;     // nesting levels the token path takes beyond its start
  int32_t verified;          // a later token path was seen to end as the program does
  int32_t finalLocalSlot;    // the token after it when that is a local (-1: it is not)
  // A single atom (a keyword call or an element) is read without the token
  // after it: the cursor it ends at and where its last read began, learnt
  // from the token path that verifies the program. AtomNotSingle: the token
  // after the expression is read and given back; AtomNotLearnt: not verified.
  int32_t atomEnd;
  int32_t atomLastRead;
  // While every operation has a whole-number form and every constant is a
  // whole Long value (held in its operand), the program is run on integers
  // first, which gives the same value exactly whenever no step overflows or
  // would make a negative zero: WholeNarrow on 32 bits (one register a value
  // on this machine), WholeWide on 64 bits once a 32-bit run overflowed.
  // WholeTypedNarrow and WholeTypedWide likewise when an operand is of
  // another numeric type (its value then read as a whole number where it is
  // one); they run out of line, so that the Long runs test nothing more.
  // WholeNone when such a run gives way, so that a program over fractions
  // does not try again.
  int32_t whole;
  int32_t runCount;  // the operations run: opCount less those fused into the next
  // ShapeLoadConst when the program is a variable and a constant fused into
  // an addition, subtraction or comparison (the run is then two steps
  // without the loop); ShapeTwoSteps when it is a variable or an element by
  // a variable subscript with a constant or a variable fused into an
  // addition, subtraction or comparison (the whole-number runs take those two
  // steps without the loop, the extended run takes the loop); ShapeOneElement,
  // likewise, when it is such an element alone; ShapeGeneral otherwise.
  // A short program on WholeNarrow keeps its reads under the stamp below
  // with ShapeKeptLong added to its shape, so that the narrow run finds it
  // where it looks for the shape and no other program tests anything more.
  int32_t shape;
  // The deepest nesting at which the program may run (the limit less what its
  // token path takes); below every depth until the program is verified, so
  // that one test stands for both.
  int32_t depthAllowed;
  // WholeKept: a Long program whose 32-bit run, with every read checked,
  // gave its value while DataObjectStamp and ScopeSerial stood at stamp and
  // stampScope; until either moves, the same reads find the same records and
  // storages in the same state, and are made without their checks.
  // stampMisses counts the runs that found the stamp moved: a program
  // evaluated between calls seldom finds it standing, and after a few such
  // runs goes back to WholeNarrow, which tests nothing of it.
  uint32_t stamp;
  int32_t stampScope;
  int32_t stampMisses;
  // A program on extended values keeps its reads the same way while
  // extendedKept is set (see KeptExtendedState).
  int32_t extendedKept;
  // A typed program kept only for being short (see TypedNarrowPays) or for
  // its Single and Double reads (see TypedWholePays), noted when it is
  // verified: once kept no longer it goes to extended values.
  int32_t keptShort;
  // The run RunProgram calls once its Long run in line did not give the
  // value: ComputeWide, or for a kept typed state its own type's run
  // (KeptTypedRun), reached by this one call without passing through
  // ComputeWide. Set with whole by SetWhole (see WideRunOf).
  WideRun wideRun;
  ReplayOp *ops() { return reinterpret_cast<ReplayOp *>(this + 1); }
  const ReplayOp *ops() const { return reinterpret_cast<const ReplayOp *>(this + 1); }
};

namespace {

// Bounds: operations per program, values on the replay stack, frames and
// operations under way while recording, and the memory all programs hold.
constexpr int32_t ProgramOpLimit = 200;
constexpr int32_t StackLimit = 32;
constexpr int32_t RecorderOpLimit = 1024;
constexpr int32_t FrameLimit = 64;
constexpr int32_t WalkLimit = 4096;
constexpr size_t LiveBytesLimit = 16u << 20;

constexpr int32_t AtomNotSingle = -1;
enum : int32_t { ShapeGeneral = 0, ShapeLoadConst = 1, ShapeTwoSteps = 2, ShapeOneElement = 3 };
// A short Long program kept under the stamp: its kind plus ShapeKeptLong.
enum : int32_t { ShapeKindMask = 3, ShapeKeptLong = 4 };
// WholeKept lies below the others, so that the typed runs' test in ComputeWide
// stays the one test it was.
enum : int32_t { WholeKept = -1, WholeNone = 0, WholeWide = 1, WholeNarrow = 2, WholeTypedNarrow = 3, WholeTypedWide = 4 };
// A typed program whose reads all take storage of their own of one whole type
// runs kept as WholeKept does, on 32 bits, each read of that type's bytes:
// one state per type, so that the program record needs no field more.
// Extended storage likewise, each read taken while its value is a whole
// number of 32 bits (Single and Double programs stay on extended values, see
// TypedWholePays).
enum : int32_t {
  WholeKeptByte = 5,
  WholeKeptInteger = 6,
  WholeKeptWord = 7,
  WholeKeptDWord = 8,
  WholeKeptQuad = 9,
  WholeKeptExtended = 10,
  WholeKeptSingle = 11,
  WholeKeptDouble = 12
};
constexpr int32_t StampMissLimit = 16;
constexpr int32_t DepthNotVerified = INT32_MIN;

[[gnu::noinline, gnu::regparm(2)]] bool ComputeWide(ExprReplayProgram &program, int64_t &out);
WideRun WideRunOf(int32_t whole);
void SetWhole(ExprReplayProgram &program, int32_t whole);

// The slot value that means "never replay here": the memo offers it a run,
// which its depth refuses.
ExprReplayProgram MakeNeverMark() {
  ExprReplayProgram mark{};
  mark.depthAllowed = DepthNotVerified;
  mark.wideRun = ComputeWide;
  return mark;
}
ExprReplayProgram NeverMark = MakeNeverMark();
constexpr int32_t AtomNotLearnt = -2;

bool SameBits(const ExtendedValue &a, const ExtendedValue &b) { return memcmp(&a, &b, 10) == 0; }

struct Frame {
  int32_t baseDepth;
  int32_t id;
  int32_t generation;
  ExtendedValue incoming;
};

ReplayOp RecordedOps[RecorderOpLimit];
int32_t RecordedCount = 0;
int32_t RecordedDepth = 0;  // values the recorded operations leave on the stack
Frame Frames[FrameLimit];
int32_t FrameCount = 0;
int32_t NextFrameId = 1;
// Bumped by every taint: a recording whose generation changed is void.
int32_t Generation = 1;
size_t LiveBytes = 0;

int32_t StackEffect(const ReplayOp &op) {
  switch (op.code) {
    case ReplayConst:
    case ReplayTarget:
    case ReplayLoad:
    case ReplayTextLength:
    case ReplayMember:
    case ReplayFrameTarget: return 1;
    case ReplayNegate:
    case ReplayNot:
    case ReplayCast:
    case ReplayElement:
    case ReplayMemberElement: return 0;
    case ReplayRange: return -2;
    case ReplayElements: return 1 - op.aux;
    case ReplayKeyword: return 1 - PureKeywords[op.aux].argumentCount;
    default: return -1;
  }
}

void Append(const ReplayOp &op) {
  if (RecordedCount == RecorderOpLimit) {
    ReplayTaint();
    return;
  }
  RecordedOps[RecordedCount++] = op;
  RecordedDepth += StackEffect(op);
}

void SlotRelease(TokenRecord &slot) {
  ExprReplayProgram *program = slot.ExprReplay;
  slot.ExprReplay = nullptr;
  if (!program || program == &NeverMark) return;
  LiveBytes -= sizeof(ExprReplayProgram) + static_cast<size_t>(program->opCount) * sizeof(ReplayOp);
  free(program);
}

// The slot holding the token read at position: blanks passed over as the
// reader passes them.
int32_t TokenSlotFrom(int32_t position) {
  while (TokenSlotPeek(position).Kind == TokenClassBlank) {
    int32_t next = TokenSlotPeek(position).NextPosition;
    position = next > position ? next : position + 1;
    if (position >= TokenCacheSlots) return -1;
  }
  return position;
}

// A local cached at another ScopeSerial, served by its frame slot as the
// token read serves it: the slot's cache refreshed to the record the level
// holds, the read's globals left as they were. False, nothing changed, when
// the level does not hold it by number: the token path resolves it then.
[[gnu::noinline]] bool SlotServedQuietly(TokenRecord &slot) {
  if (!slot.SlotFunction) return false;
  VariableRecord *const variable = TokenVariable;
  const int32_t tokenClass = TokenClass;
  TokenClass = slot.Class;  // as the local's reread starts
  const bool served = TokenSlotServe(&slot);
  TokenVariable = variable;
  TokenClass = tokenClass;
  return served;
}

// A variable slot whose cached record stands for the current scope: a local
// of another one is refreshed from its frame slot in line where that gives
// what the full serve gives, else by the full serve.
[[gnu::always_inline]] inline bool SlotRecordCurrent(TokenRecord &slot) {
  return slot.Kind != TokenClassLocalVariable || LocalCacheFresh(&slot) || SlotServedQuietly(slot);
}

// The final token read as the token path reads it, without calling out: a
// kind the slot reader loads.
bool FinalTokenPlainSlot(int32_t position, int32_t &localSlot) {
  localSlot = -1;
  const TokenRecord *slot = TokenSlotOf(position);
  if (!TokenSlotKindLoads(slot->Kind)) return false;
  if (slot->Kind == TokenClassLocalVariable) localSlot = static_cast<int32_t>(slot - TokenArray);
  return true;
}
[[gnu::always_inline]] inline bool FinalTokenPlain(const ExprReplayProgram &program) {
  return program.finalLocalSlot < 0 || SlotRecordCurrent(TokenSlotPeek(program.finalLocalSlot));
}

// A subscript in the bounds tested before (at least 1 and at most a count,
// which keeps it below 2^31) as the whole number it is; false where it has
// a fraction. The conversion rounds by the control word: a whole value comes
// out as it is whatever the rounding, and a fraction never compares equal.
[[gnu::always_inline]] inline bool WholeSubscript(ExtendedValue subscript, int32_t &index) {
  int32_t i;
  __asm__("fistpl %0" : "=m"(i) : "t"(subscript) : "st");
  index = i;
  return static_cast<ExtendedValue>(i) == subscript;
}

// A Single element as the element reader gives it, rounded to 6 decimals.
[[gnu::always_inline]] inline ExtendedValue SingleElementValue(const uint8_t *p) {
  float v;
  memcpy(&v, p, sizeof v);
  return RoundTo6Decimals(v);
}

// The common element read in line: a one-dimensional numeric array with
// storage of its own (no link, no reference index), by a whole subscript
// within its bounds, read as the subscript reader and the element reader
// read it (Single and Currency elements rounded to their decimals as that
// reader rounds them). False, value untouched, for everything else: the
// general readers then decide.
[[gnu::noinline]] bool TypedElementRead(const DataObject *object, int32_t index, ExtendedValue &value) {
  ExtendedValue v;
  if (object->typeCode == TypeCodeSingle) {
    value = SingleElementValue(object->elementData + (static_cast<uint32_t>(index) - 1u) * 4u);
    return true;
  }
  if (!NumberLoadAt(object, index, v)) return false;
  if (object->typeCode == TypeCodeCurrency) v = RoundTo4Decimals(v);
  value = v;
  return true;
}

[[gnu::always_inline]] inline bool PlainElementRead(const VariableRecord *variable, ExtendedValue &value) {
  const DataObject *object = variable->dataObject;
  const ExtendedValue subscript = value;
  if (!object || object->link || object->refIndex || !object->dataPtr || variable->dims != 1) return false;
  if (!(subscript >= 1 && subscript <= object->count)) return false;
  if (BoundCheckMode == 482 && !(subscript <= variable->sizes[0])) return false;
  int32_t index;
  if (!WholeSubscript(subscript, index)) return false;
  const uint32_t at = static_cast<uint32_t>(index) - 1u;
  if (object->typeCode == TypeCodeLong) {
    int32_t v;
    memcpy(&v, object->elementData + at * sizeof v, sizeof v);
    value = v;
    return true;
  }
  if (object->typeCode == TypeCodeDouble) {
    double v;
    memcpy(&v, object->elementData + at * sizeof v, sizeof v);
    value = v;
    return true;
  }
  if (object->typeCode == TypeCodeSingle) {
    value = SingleElementValue(object->elementData + at * 4u);
    return true;
  }
  return TypedElementRead(object, index, value);
}

// A number load as the token path's read gives it; false where that read
// would not give a number from the slot's record.
[[gnu::always_inline]] inline bool LoadNumber(int32_t position, ExtendedValue &value) {
  TokenRecord &slot = TokenSlotPeek(position);
  if (!SlotRecordCurrent(slot) || slot.Class != TokenClassNumericVariable) return false;
  const auto *variable = static_cast<const VariableRecord *>(slot.CachedRecord);
  if (!variable || variable->isArray) return false;
  // Storage of its own: Long and Double, as ScalarNumberRead takes them in
  // line, and Single after them.
  if (OwnNumberRead<true>(value, variable->dataObject)) return true;
  return ScalarNumberReadOther(value, variable);
}

// The element of the array at slot position that the subscript in value
// names, read into value as the token path reads it; false where that read
// would raise an error or give no number.
[[gnu::always_inline]] inline bool ElementStep(int32_t position, ExtendedValue &value) {
  TokenRecord &slot = TokenSlotPeek(position);
  if (!SlotRecordCurrent(slot) || slot.Class != TokenClassNumericVariable) return false;
  auto *variable = static_cast<VariableRecord *>(slot.CachedRecord);
  int32_t index = 0;
  if (!variable || !variable->isArray || !variable->dimensioned) return false;
  if (PlainElementRead(variable, value)) return true;
  return OneSubscriptIndexQuiet(variable, value, index) && ArrayElementRead(value, variable, index);
}

// ElementStep out of line, for the kept element reads' rare subscripts, so
// that the kept machine's loop keeps its registers.
[[gnu::noinline]] bool ElementStepApart(int32_t position, ExtendedValue &value) { return ElementStep(position, value); }

// An element of an array of n (2 or 3) dimensions by the subscripts firsts
// (the n - 1 before the last) and value (the last), read into value as the
// token path reads it; false where that read would raise an error or give
// no number.
[[gnu::noinline]] bool ElementsRead(VariableRecord *variable, const ExtendedValue *firsts, int32_t n,
                                    ExtendedValue &value) {
  const ExtendedValue subscripts[3] = {firsts[0], n > 2 ? firsts[1] : value, value};
  int32_t index = 0;
  if (!SubscriptsIndexQuiet(variable, subscripts, n, index)) return false;
  const DataObject *object = variable->dataObject;
  if (!object->link && !object->refIndex && object->dataPtr) return TypedElementRead(object, index, value);
  return ArrayElementRead(value, variable, index);
}

// As ElementStep, for an array of n (2 or 3) dimensions, out of line so that
// the machines' common steps keep their registers. The common one in
// line: two whole subscripts within the data object's sizes (and within the
// bounds while they are checked), where the subscript reader's index is the
// exact i + (j - 1) * size.
[[gnu::noinline]] bool ElementsStep(int32_t position, const ExtendedValue *firsts, int32_t n, ExtendedValue &value) {
  TokenRecord &slot = TokenSlotPeek(position);
  if (!SlotRecordCurrent(slot) || slot.Class != TokenClassNumericVariable) return false;
  auto *variable = static_cast<VariableRecord *>(slot.CachedRecord);
  if (!variable || !variable->isArray || !variable->dimensioned || variable->dims != n) return false;
  const DataObject *object = variable->dataObject;
  if (!object) return false;
  const ExtendedValue s1 = firsts[0], s2 = value;
  const int32_t d1 = object->dimSizes[0], d2 = object->dimSizes[1];
  if (n == 2 && !object->link && !object->refIndex && object->dataPtr && s1 >= 1 && s1 <= d1 && s2 >= 1 &&
      s2 <= d2 && (BoundCheckMode != 482 || (s1 <= variable->sizes[0] && s2 <= variable->sizes[1]))) {
    const int32_t i1 = static_cast<int32_t>(s1), i2 = static_cast<int32_t>(s2);
    const int64_t index = i1 + static_cast<int64_t>(i2 - 1) * d1;
    if (i1 == s1 && i2 == s2 && index <= object->count) {
      const uint32_t at = static_cast<uint32_t>(index) - 1u;
      if (object->typeCode == TypeCodeDouble) {
        double v;
        memcpy(&v, object->elementData + at * sizeof v, sizeof v);
        value = v;
        return true;
      }
      if (object->typeCode == TypeCodeLong) {
        int32_t v;
        memcpy(&v, object->elementData + at * sizeof v, sizeof v);
        value = v;
        return true;
      }
      return TypedElementRead(object, static_cast<int32_t>(index), value);
    }
  }
  return ElementsRead(variable, firsts, n, value);
}

// Len of the String scalar at slot variablePosition, called by the keyword
// at keywordPosition, as the token path's call gives it: the word still the
// built-in one, the variable a dynamic String with storage of its own and a
// text short enough that Len reads it without a copy (a longer one is
// copied, and where memory runs out stays on the token path). False where
// that path must decide.
[[gnu::always_inline]] inline bool TextLength(int32_t keywordPosition, int32_t variablePosition, uint32_t &length) {
  const TokenRecord &word = TokenSlotPeek(keywordPosition);
  const KeywordRecord *keyword = word.KeywordRef;
  if (word.ReturnKind != ReturnKindNumber || !keyword || keyword->Handler != AsKeywordHandler(Len) ||
      keyword->CallingType != CallingTypeDynString || keyword->ReturnSubtype != ReturnKindNumber ||
      !TextBorrowEnabled)
    return false;
  TokenRecord &slot = TokenSlotPeek(variablePosition);
  if (!SlotRecordCurrent(slot) || slot.Class != TokenClassStringVariable) return false;
  const auto *variable = static_cast<const VariableRecord *>(slot.CachedRecord);
  if (!variable || variable->isArray || variable->isConst) return false;
  const DataObject *object = variable->dataObject;
  if (!object || object->link || object->refIndex || !object->dataPtr || object->count < 1 ||
      object->typeCode != TypeCodeString || object->fixedSize)
    return false;
  DynString text;
  memcpy(&text, object->dataPtr, sizeof text);
  length = static_cast<uint32_t>(DynStrView(text).size());
  return length <= LenCopyFreeLimit;
}

// The record variable the operation's slot names as its read finds it now
// (a local refreshed as its read refreshes it), and the last record of its
// link chain in own; null where the walk must decide.
[[gnu::always_inline]] inline VariableRecord *UdtSlotRecord(const ReplayOp &op, const VariableRecord *&own) {
  TokenRecord &slot = TokenSlotPeek(op.operand);
  if ((slot.Kind != TokenClassGlobalVariable && slot.Kind != TokenClassLocalVariable) || !SlotRecordCurrent(slot) ||
      slot.Class != TokenClassUdt)
    return nullptr;
  auto *record = static_cast<VariableRecord *>(slot.CachedRecord);
  if (!record) return nullptr;
  own = record;
  while (own->link) own = own->link;
  return record;
}
// The record a member operation reads from, found as the plain read finds
// it: the record variable its slot holds now (a local refreshed as its read
// refreshes it), with its one instance, or the innermost With row's variable
// and instance. Null where the token path must decide.
enum : uint8_t { MemberOfVariable = 0, MemberOfWithRow = 1 };
[[gnu::always_inline]] inline VariableRecord *MemberRecord(const ReplayOp &op, int32_t &elementIndex) {
  if (op.aux == MemberOfWithRow) {
    if (CurrentWithState() != WithVariable) return nullptr;
    return WithRowVariable(elementIndex);
  }
  elementIndex = 1;
  const VariableRecord *own = nullptr;
  VariableRecord *record = UdtSlotRecord(op, own);
  // An array's instance is named by subscripts the program does not hold.
  return record && !own->isArray ? record : nullptr;
}
// The member steps stay out of line: inlined, they would cost every program's loop.
[[gnu::noinline]] bool MemberNumber(const ReplayOp &op, ExtendedValue &value) {
  int32_t elementIndex = 0;
  VariableRecord *record = MemberRecord(op, elementIndex);
  return record && KeptMemberNumber(record, elementIndex, op.rightOperand, value);
}
// The array of records at the operation's slot and the instance the
// subscript names, as the walk's subscript reader finds them; null where
// that reader or the walk must decide.
[[gnu::always_inline]] inline VariableRecord *MemberArray(const ReplayOp &op, ExtendedValue subscript,
                                                          int32_t &elementIndex) {
  const VariableRecord *own = nullptr;
  VariableRecord *record = UdtSlotRecord(op, own);
  if (!record || !own->isArray || !own->dimensioned) return nullptr;
  return OneSubscriptIndexQuiet(own, subscript, elementIndex) ? record : nullptr;
}
// The subscript comes by value, so that the program loop's top never has
// its address taken.
[[gnu::noinline]] bool MemberOfElement(const ReplayOp &op, ExtendedValue subscript, ExtendedValue &value) {
  int32_t elementIndex = 0;
  VariableRecord *record = MemberArray(op, subscript, elementIndex);
  return record && KeptMemberNumber(record, elementIndex, op.rightOperand, value);
}

// The right operand of a binary operation: fused into it when the program
// was made (a constant or a variable), else the value below the top.
// A fused operation's code carries the form in its top bits.
enum : uint8_t { RightOnStack = 0, RightConst = 1, RightLoad = 2 };
constexpr uint8_t FusedConst = RightConst << 5, FusedLoad = RightLoad << 5;
static_assert(ReplayFrameTarget < 32, "the codes leave the top bits for the fused forms");

// The operations with a whole-number form (see ExprReplayProgram::whole).
bool HasWholeForm(const ReplayOp &op) {
  switch (op.code) {
    case ReplayConst:
    case ReplayLoad:
    case ReplayElement:
    case ReplayTextLength:
    case ReplayNegate:
    case ReplayAdd:
    case ReplaySubtract:
    case ReplayMultiply:
    case ReplayIntDivide:
    case ReplayCompare:
    case ReplayRange:
    case ReplayNot:
    case ReplayAnd:
    case ReplayOr:
    case ReplayXor: return true;
    case ReplayKeyword: return PureKeywords[op.aux].compute == ModOf;
    default: return false;
  }
}

// A whole Long constant, kept in the operand for the whole-number run; -0 is
// not one, for no integer stands for it.
bool WholeConstant(const ExtendedValue &v, int32_t &whole) {
  if (!(v >= -2147483647.0L && v <= 2147483647.0L) || signbit(v)) return false;
  whole = static_cast<int32_t>(v);
  return static_cast<ExtendedValue>(whole) == v;
}

// A Long variable's value as LoadNumber reads it; false for anything else.
template <typename W>
[[gnu::always_inline]] inline bool LoadWhole(int32_t position, W &value) {
  TokenRecord &slot = TokenSlotPeek(position);
  if (!SlotRecordCurrent(slot) || slot.Class != TokenClassNumericVariable) return false;
  const auto *variable = static_cast<const VariableRecord *>(slot.CachedRecord);
  if (!variable || variable->isArray) return false;
  const DataObject *object = variable->dataObject;
  if (!object || object->link || object->refIndex || !object->dataPtr || object->count < 1 ||
      object->typeCode != TypeCodeLong)
    return false;
  int32_t v;
  memcpy(&v, object->elementData, sizeof v);
  value = v;
  return true;
}

// The element of a Long array's own storage that the whole subscript in
// value names, read into value; false where the subscript is out of bounds.
template <typename W>
[[gnu::always_inline]] inline bool LongElementRead(const VariableRecord *variable, const DataObject *object, W &value) {
  if (value < 1 || value > object->count) return false;
  if (BoundCheckMode == 482 && value > variable->sizes[0]) return false;
  int32_t v;
  memcpy(&v, object->elementData + (static_cast<uint32_t>(value) - 1u) * sizeof v, sizeof v);
  value = v;
  return true;
}

// As PlainElementRead, for a Long array: the element of the array at slot
// position that the whole subscript in value names, read into value.
template <typename W>
[[gnu::always_inline]] inline bool WholeElement(int32_t position, W &value) {
  TokenRecord &slot = TokenSlotPeek(position);
  if (!SlotRecordCurrent(slot) || slot.Class != TokenClassNumericVariable) return false;
  const auto *variable = static_cast<const VariableRecord *>(slot.CachedRecord);
  if (!variable || !variable->isArray || !variable->dimensioned || variable->dims != 1) return false;
  const DataObject *object = variable->dataObject;
  if (!object || object->link || object->refIndex || !object->dataPtr || object->typeCode != TypeCodeLong)
    return false;
  return LongElementRead(variable, object, value);
}

// LoadWhole and WholeElement for a program whose stamp stands: the checks
// they make held for these slots when it was stamped, and nothing that could
// change their outcome has run since (it would have moved the stamp or the
// scope serial). The sanitizer build makes the full read first and compares.
[[gnu::cold, gnu::noinline]] void KeptReadCheck(int32_t position, bool element, int32_t subscript) {
  const TokenRecord &slot = TokenSlotPeek(position);
  if (slot.Kind == TokenClassLocalVariable && slot.CachedScopeSerial != ScopeSerial)
    FastPathCheckFailed("data object stamp", "a kept program's local is of another scope");
  int32_t value = subscript;
  if (!(element ? WholeElement(position, value) : LoadWhole(position, value))) {
    // An element out of bounds gives way on both reads: the kept read tests the bounds.
    const auto *variable = static_cast<const VariableRecord *>(slot.CachedRecord);
    const DataObject *object = variable && variable->isArray ? variable->dataObject : nullptr;
    if (!element || !object || !(subscript < 1 || subscript > object->count ||
                                 (BoundCheckMode == 482 && subscript > variable->sizes[0])))
      FastPathCheckFailed("data object stamp", "a kept program reads a variable its checks refuse now");
  }
}
[[gnu::always_inline]] inline bool KeptLoad(int32_t position, int32_t &value) {
  if constexpr (FastPathChecks) KeptReadCheck(position, false, 0);
  const auto *variable = static_cast<const VariableRecord *>(TokenSlotPeek(position).CachedRecord);
  int32_t v;
  memcpy(&v, variable->dataObject->elementData, sizeof v);
  value = v;
  return true;
}
[[gnu::always_inline]] inline bool KeptElement(int32_t position, int32_t &value) {
  if constexpr (FastPathChecks) KeptReadCheck(position, true, value);
  const auto *variable = static_cast<const VariableRecord *>(TokenSlotPeek(position).CachedRecord);
  return LongElementRead(variable, variable->dataObject, value);
}

// A number read by the extended machine as the typed whole-number runs take
// it: a whole value within W that is not a negative zero (no integer stands
// for that); false for anything else, the value untouched. The range test
// comes first, so that no conversion of a value out of range or a NaN raises
// the invalid-operation flag.
template <typename W> [[gnu::always_inline]] inline bool WholeOf(ExtendedValue x, W &value) {
  if (!(x >= -0x1p63L && x < 0x1p63L)) return false;
  int64_t v;
  __asm__("fistpll %0" : "=m"(v) : "t"(x) : "st");
  if (static_cast<ExtendedValue>(v) != x || (v == 0 && signbit(x))) return false;
  if constexpr (sizeof(W) == 4) {
    if (v < INT32_MIN || v > INT32_MAX) return false;
  }
  value = static_cast<W>(v);
  return true;
}

// WholeOf(LoadExtended(p), value) from the ten bytes themselves: a normal
// number (its integer bit set) with no bit below the units place, within W.
// Everything else gives what WholeOf gives it: +0 is whole, and -0, values
// below 1, denormals and pseudo-denormals, unnormals (which the x87 refuses
// to compare), infinities and NaNs are not.
template <typename W> [[gnu::cold, gnu::noinline]] bool ExtendedWholeOfRest(const uint8_t *p, W &value) {
  uint32_t low, high;
  uint16_t top;
  memcpy(&low, p, sizeof low);
  memcpy(&high, p + 4, sizeof high);
  memcpy(&top, p + 8, sizeof top);
  const uint32_t exponent = top & 0x7fffu;
  const bool negative = top >> 15;
  if (exponent < 16383) {
    if ((low | high | top) != 0) return false;
    value = 0;
    return true;
  }
  const uint32_t power = exponent - 16383;  // of the integer bit
  if (!(high >> 31)) return false;
  if constexpr (sizeof(W) == 4) {
    if (power >= 31) {
      // Only -2^31 lies that far out.
      if (power != 31 || !negative || high != 0x80000000u || low != 0) return false;
      value = INT32_MIN;
      return true;
    }
    const uint32_t shift = 31 - power;
    if (low != 0 || (high & ((1u << shift) - 1u)) != 0) return false;
    const int32_t magnitude = static_cast<int32_t>(high >> shift);
    value = negative ? -magnitude : magnitude;
  } else {
    const uint64_t mantissa = static_cast<uint64_t>(high) << 32 | low;
    if (power >= 63) {
      if (power != 63 || !negative || mantissa != 1ull << 63) return false;
      value = INT64_MIN;
      return true;
    }
    const uint32_t shift = 63 - power;
    if ((mantissa & ((1ull << shift) - 1u)) != 0) return false;
    const int64_t magnitude = static_cast<int64_t>(mantissa >> shift);
    value = negative ? -magnitude : magnitude;
  }
  return true;
}
// The common cases in line: +0, and a normal number from 1 up to below 2^31
// in magnitude whose low word is zero and whose high word has no bit below
// the units place. The rest (-2^31, wider values and every other encoding)
// out of line.
template <typename W> [[gnu::always_inline]] inline bool ExtendedWholeOfBytes(const uint8_t *p, W &value) {
  uint32_t low, high;
  uint16_t top;
  memcpy(&low, p, sizeof low);
  memcpy(&high, p + 4, sizeof high);
  memcpy(&top, p + 8, sizeof top);
  const uint32_t power = (top & 0x7fffu) - 16383u;
  if (power <= 30 && low == 0 && static_cast<int32_t>(high) < 0 && (high << power << 1) == 0) {
    const int32_t magnitude = static_cast<int32_t>(high >> (31 - power));
    value = top >> 15 ? -magnitude : magnitude;
    return true;
  }
  if ((low | high | top) == 0) {
    value = 0;
    return true;
  }
  return ExtendedWholeOfRest(p, value);
}

// A Quad's eight bytes as a whole number of W: within 32 bits when its high
// word is the sign of its low one.
template <typename W> [[gnu::always_inline]] inline bool QuadWholeOfBytes(const uint8_t *p, W &value) {
  if constexpr (sizeof(W) == 4) {
    int32_t low, high;
    memcpy(&low, p, sizeof low);
    memcpy(&high, p + 4, sizeof high);
    if (high != low >> 31) return false;
    value = low;
  } else {
    int64_t v;
    memcpy(&v, p, sizeof v);
    value = v;
  }
  return true;
}

// A Single's four bytes as a whole number of W: +0, or a normal number with
// no bit below the units place, within W (-0, values below 1, denormals,
// infinities and NaNs are none), as WholeOf takes the value they load as.
// The common case, below 2^24 in magnitude, in line.
template <typename W> [[gnu::cold, gnu::noinline]] bool SingleWholeOfRest(uint32_t bits, W &value) {
  if (bits == 0) {
    value = 0;
    return true;
  }
  const uint32_t power = ((bits >> 23) & 0xffu) - 127u;
  const bool negative = bits >> 31;
  const uint32_t mantissa = (bits & 0x7fffffu) | 0x800000u;
  constexpr uint32_t widest = sizeof(W) == 4 ? 31 : 63;
  if (power < 24 || power > widest) return false;
  if (power == widest) {
    // Only the most negative value lies that far out.
    if (!negative || mantissa != 0x800000u) return false;
    value = std::numeric_limits<W>::min();
    return true;
  }
  const W magnitude = static_cast<W>(static_cast<W>(mantissa) << (power - 23));
  value = negative ? -magnitude : magnitude;
  return true;
}
template <typename W> [[gnu::always_inline]] inline bool SingleWholeOfBytes(const uint8_t *p, W &value) {
  uint32_t bits;
  memcpy(&bits, p, sizeof bits);
  int32_t small;
  if (SingleSmallWhole(bits, small)) {
    value = small;
    return true;
  }
  return SingleWholeOfRest(bits, value);
}
// A Double's eight bytes the same way; in line the values below 2^21 in
// magnitude, whose low word is zero.
template <typename W> [[gnu::cold, gnu::noinline]] bool DoubleWholeOfRest(uint32_t low, uint32_t high, W &value) {
  if ((low | high) == 0) {
    value = 0;
    return true;
  }
  const uint32_t power = ((high >> 20) & 0x7ffu) - 1023u;
  const bool negative = high >> 31;
  const uint64_t mantissa = (static_cast<uint64_t>((high & 0xfffffu) | 0x100000u) << 32) | low;
  constexpr uint32_t widest = sizeof(W) == 4 ? 31 : 63;
  if (power > widest) return false;
  if (power == widest) {
    if (!negative || mantissa != 1ull << 52) return false;
    value = std::numeric_limits<W>::min();
    return true;
  }
  uint64_t magnitude;
  if (power <= 52) {
    const uint32_t shift = 52 - power;
    if ((mantissa & ((1ull << shift) - 1u)) != 0) return false;
    magnitude = mantissa >> shift;
  } else {
    magnitude = mantissa << (power - 52);
  }
  const W m = static_cast<W>(magnitude);
  value = negative ? -m : m;
  return true;
}
template <typename W> [[gnu::always_inline]] inline bool DoubleWholeOfBytes(const uint8_t *p, W &value) {
  uint32_t low, high;
  memcpy(&low, p, sizeof low);
  memcpy(&high, p + 4, sizeof high);
  const uint32_t magnitudeBits = high & 0x7fffffffu;
  // 1 up to below 2^21: a biased exponent from 1023 to 1043.
  if (magnitudeBits - 0x3ff00000u < 0x01500000u && low == 0) {
    const uint32_t mantissa = (magnitudeBits & 0xfffffu) | 0x100000u;
    const uint32_t shift = 1043u - (magnitudeBits >> 20);
    const uint32_t magnitude = mantissa >> shift;
    if ((magnitude << shift) == mantissa) {
      const uint32_t sign = static_cast<uint32_t>(static_cast<int32_t>(high) >> 31);
      value = static_cast<int32_t>((magnitude ^ sign) - sign);
      return true;
    }
  }
  return DoubleWholeOfRest(low, high, value);
}

// The sanitizer build compares every whole number taken from bytes with what
// WholeOf gives the value the bytes load as.
template <typename W> [[gnu::cold, gnu::noinline]] void WholeBytesCheck(ExtendedValue loaded, bool done, const W &value) {
  W expected = 0;
  const bool whole = WholeOf(loaded, expected);
  if (whole != done || (done && expected != value))
    FastPathCheckFailed("whole bytes", "a number's bytes read as a whole number differ from WholeOf");
}
template <typename W> [[gnu::always_inline]] inline bool ExtendedWholeOf(const uint8_t *p, W &value) {
  const bool done = ExtendedWholeOfBytes(p, value);
  if constexpr (FastPathChecks) WholeBytesCheck(LoadExtended(p), done, value);
  return done;
}
// The same check for a number stored as S (float, double, int64_t).
template <typename S, typename W> [[gnu::always_inline]] inline void CheckWholeOfStored(const uint8_t *p, bool done,
                                                                                      const W &value) {
  if constexpr (FastPathChecks) {
    S v;
    memcpy(&v, p, sizeof v);
    WholeBytesCheck(static_cast<ExtendedValue>(v), done, value);
  }
}
template <typename W> [[gnu::always_inline]] inline bool SingleWholeOf(const uint8_t *p, W &value) {
  const bool done = SingleWholeOfBytes(p, value);
  CheckWholeOfStored<float>(p, done, value);
  return done;
}
template <typename W> [[gnu::always_inline]] inline bool DoubleWholeOf(const uint8_t *p, W &value) {
  const bool done = DoubleWholeOfBytes(p, value);
  CheckWholeOfStored<double>(p, done, value);
  return done;
}
template <typename W> [[gnu::always_inline]] inline bool QuadWholeOf(const uint8_t *p, W &value) {
  const bool done = QuadWholeOfBytes(p, value);
  CheckWholeOfStored<int64_t>(p, done, value);
  return done;
}

// Element index (1-based, within the object) of a numeric object of its own
// as a whole number of W, for the types whose bytes hold one: the integer
// types read as they are, Single, Double and Extended when their value is
// whole (a whole Single is what an element read's rounding to 6 decimals
// gives back: its product by 10^6 has at most 38 significant bits). False
// for Currency, which an element read rounds as well, and where the value is
// no whole number of W; the extended read decides then.
template <typename W> [[gnu::always_inline]] inline bool WholeAt(const DataObject *object, int32_t index, W &value) {
  const uint32_t at = static_cast<uint32_t>(index) - 1u;
  const uint8_t *p = object->elementData;
  switch (object->typeCode) {
#define QV_LOAD(CODE, T)                      \
  case CODE: {                                \
    T v;                                      \
    memcpy(&v, p + at * sizeof(T), sizeof v); \
    value = v;                                \
    return true;                              \
  }
    QV_LOAD(TypeCodeLong, int32_t)
    QV_LOAD(TypeCodeInteger, int16_t)
    QV_LOAD(TypeCodeByte, uint8_t)
    QV_LOAD(TypeCodeWord, uint16_t)
#undef QV_LOAD
    case TypeCodeDWord: {
      uint32_t v;
      memcpy(&v, p + at * 4u, sizeof v);
      if (sizeof(W) == 4 && v > INT32_MAX) return false;
      value = static_cast<W>(v);
      return true;
    }
    case TypeCodeQuad: return QuadWholeOf(p + at * 8u, value);
    case TypeCodeDouble: return DoubleWholeOf(p + at * 8u, value);
    case TypeCodeSingle: return SingleWholeOf(p + at * 4u, value);
    case TypeCodeExtended: return ExtendedWholeOf(p + at * 10u, value);
    default: return false;
  }
}

// LoadNumber for the typed whole-number runs: a numeric scalar of any type,
// a by-reference parameter through its chain, as a whole number of W; false
// where LoadNumber gives no number or one that is not such a whole number.
template <typename W> [[gnu::always_inline]] inline bool LoadTypedWhole(int32_t position, W &value) {
  TokenRecord &slot = TokenSlotPeek(position);
  if (!SlotRecordCurrent(slot) || slot.Class != TokenClassNumericVariable) return false;
  const auto *variable = static_cast<const VariableRecord *>(slot.CachedRecord);
  if (!variable || variable->isArray) return false;
  const DataObject *own = variable->dataObject;
  if (own && !own->link && !own->refIndex && own->dataPtr && own->count >= 1 && WholeAt(own, 1, value)) return true;
  int32_t index;
  const DataObject *last = ScalarStorage(variable, index);
  if (!last) return false;
  if (WholeAt(last, index, value)) return true;
  ExtendedValue x;
  return NumberLoadAt(last, index, x) && WholeOf(x, value);
}

// ElementStep for the typed whole-number runs: the element that the whole
// subscript in value names, as a whole number of W; false where ElementStep
// gives no number or one that is not such a whole number.
template <typename W> [[gnu::always_inline]] inline bool TypedWholeElement(int32_t position, W &value) {
  TokenRecord &slot = TokenSlotPeek(position);
  if (!SlotRecordCurrent(slot) || slot.Class != TokenClassNumericVariable) return false;
  const auto *variable = static_cast<const VariableRecord *>(slot.CachedRecord);
  if (!variable || !variable->isArray || !variable->dimensioned) return false;
  const DataObject *object = variable->dataObject;
  if (variable->dims == 1 && object && !object->link && !object->refIndex && object->dataPtr && value >= 1 &&
      value <= object->count && (BoundCheckMode != 482 || value <= variable->sizes[0])) {
    W element;
    if (WholeAt(object, static_cast<int32_t>(value), element)) {
      value = element;
      return true;
    }
  }
  ExtendedValue x = static_cast<ExtendedValue>(value);
  return ElementStep(position, x) && WholeOf(x, value);
}

// LoadTypedWhole and TypedWholeElement for a typed program whose stamp stands
// and whose reads all found storage of their own of the type T (a whole type
// or Extended; see
// KeptTypedState): the slot's record, its data object and the bytes, as
// KeptLoad reads a Long. A DWord or Quad beyond 32 bits and an Extended
// value that is no whole number of 32 bits (as WholeOf takes it) give way, as the 32-bit
// typed run does; so does an element out of bounds (that run then
// decides). The sanitizer build makes the full read first and compares.
template <typename T> [[gnu::always_inline]] inline bool KeptWholeOf(T v, int32_t &value) {
  if constexpr (sizeof(T) == 4 && static_cast<T>(-1) > 0) {
    if (v > static_cast<T>(INT32_MAX)) return false;
  }
  value = static_cast<int32_t>(v);
  return true;
}
[[gnu::cold, gnu::noinline]] void KeptTypedReadCheck(int32_t position, bool element, int32_t subscript, bool keptDone,
                                                     int32_t keptValue) {
  const TokenRecord &slot = TokenSlotPeek(position);
  if (slot.Kind == TokenClassLocalVariable && slot.CachedScopeSerial != ScopeSerial)
    FastPathCheckFailed("data object stamp", "a kept typed program's local is of another scope");
  int32_t value = subscript;
  const bool done = element ? TypedWholeElement(position, value) : LoadTypedWhole(position, value);
  // An element out of bounds gives way on the kept read alone: the checked run decides then.
  if (!keptDone && element) return;
  if (done != keptDone || (done && value != keptValue))
    FastPathCheckFailed("data object stamp", "a kept typed program reads what its checked read does not give");
}
// The element at of a kept read as a whole number of 32 bits, from its bytes:
// an Extended value is ten bytes in a slot of its own size, a Quad two words.
template <typename T> [[gnu::always_inline]] inline bool KeptWholeAt(const DataObject *object, uint32_t at,
                                                                     int32_t &value) {
  if constexpr (std::is_same_v<T, ExtendedValue>) {
    return ExtendedWholeOf(object->elementData + at * 10u, value);
  } else if constexpr (std::is_same_v<T, double>) {
    return DoubleWholeOf(object->elementData + at * 8u, value);
  } else if constexpr (std::is_same_v<T, float>) {
    return SingleWholeOf(object->elementData + at * 4u, value);
  } else if constexpr (sizeof(T) == 8) {
    return QuadWholeOf(object->elementData + at * 8u, value);
  } else {
    T v;
    memcpy(&v, object->elementData + at * sizeof v, sizeof v);
    return KeptWholeOf(v, value);
  }
}
template <typename T> [[gnu::always_inline]] inline bool KeptTypedLoad(int32_t position, int32_t &value) {
  const auto *variable = static_cast<const VariableRecord *>(TokenSlotPeek(position).CachedRecord);
  const bool done = KeptWholeAt<T>(variable->dataObject, 0, value);
  if constexpr (FastPathChecks) KeptTypedReadCheck(position, false, 0, done, value);
  return done;
}
template <typename T> [[gnu::always_inline]] inline bool KeptTypedElement(int32_t position, int32_t &value) {
  const auto *variable = static_cast<const VariableRecord *>(TokenSlotPeek(position).CachedRecord);
  const DataObject *object = variable->dataObject;
  [[maybe_unused]] const int32_t subscript = value;
  bool done = false;
  if (value >= 1 && value <= object->count && (BoundCheckMode != 482 || value <= variable->sizes[0])) {
    done = KeptWholeAt<T>(object, static_cast<uint32_t>(value) - 1u, value);
  }
  if constexpr (FastPathChecks) KeptTypedReadCheck(position, true, subscript, done, value);
  return done;
}

// LoadNumber and ElementStep for a program on extended values whose stamp
// stands and whose reads all found a numeric scalar or a one-dimensional
// array with storage of its own (see KeptExtendedState): the slot's record,
// its data object and the bytes by the object's type, as NumberLoadAt reads
// them. An element is read so only by a whole subscript within the count and
// the bounds while they are checked, rounded as PlainElementRead rounds it;
// any other subscript takes the checked read, which decides as the token
// path does. The sanitizer build compares every kept read with the checked one.
[[gnu::cold, gnu::noinline]] void KeptNumberReadCheck(int32_t position, bool element, ExtendedValue subscript,
                                                      const ExtendedValue &keptValue) {
  const TokenRecord &slot = TokenSlotPeek(position);
  if (slot.Kind == TokenClassLocalVariable && slot.CachedScopeSerial != ScopeSerial)
    FastPathCheckFailed("data object stamp", "a kept program's local is of another scope");
  ExtendedValue value = subscript;
  if (!(element ? ElementStep(position, value) : LoadNumber(position, value)) || !SameBits(value, keptValue))
    FastPathCheckFailed("data object stamp", "a kept program reads what its checked read does not give");
}
[[gnu::always_inline]] inline bool KeptNumberLoad(int32_t position, ExtendedValue &value) {
  const auto *variable = static_cast<const VariableRecord *>(TokenSlotPeek(position).CachedRecord);
  const DataObject *object = variable->dataObject;
  // The types kept programs mostly read, before the switch over all of them.
  if (object->typeCode == TypeCodeDouble) {
    double v;
    memcpy(&v, object->elementData, sizeof v);
    value = v;
  } else if (object->typeCode == TypeCodeSingle) {
    float v;
    memcpy(&v, object->elementData, sizeof v);
    value = v;
  } else if (!NumberLoadAt(object, 1, value)) {
    return false;
  }
  if constexpr (FastPathChecks) KeptNumberReadCheck(position, false, 0, value);
  return true;
}
[[gnu::always_inline]] inline bool KeptNumberElement(int32_t position, ExtendedValue &value) {
  const auto *variable = static_cast<const VariableRecord *>(TokenSlotPeek(position).CachedRecord);
  const DataObject *object = variable->dataObject;
  const ExtendedValue subscript = value;
  int32_t index;
  if (!(subscript >= 1 && subscript <= object->count) || (BoundCheckMode == 482 && !(subscript <= variable->sizes[0])) ||
      !WholeSubscript(subscript, index))
    return ElementStepApart(position, value);
  const uint32_t at = static_cast<uint32_t>(index) - 1u;
  // The types kept programs mostly read, before the switch over all of them.
  if (object->typeCode == TypeCodeDouble) {
    double v;
    memcpy(&v, object->elementData + at * sizeof v, sizeof v);
    value = v;
  } else if (object->typeCode == TypeCodeSingle) {
    value = SingleElementValue(object->elementData + at * 4u);
  } else {
    ExtendedValue v;
    if (!NumberLoadAt(object, index, v)) return false;
    if (object->typeCode == TypeCodeCurrency) v = RoundTo4Decimals(v);
    value = v;
  }
  if constexpr (FastPathChecks) KeptNumberReadCheck(position, true, subscript, value);
  return true;
}

// The whole-number steps that may give way: a product that overflows or is a
// negative zero; a quotient that overflows, beyond the operands that are
// certain to divide exactly in extended precision (within 2^31, where the
// extended quotient is never rounded across a whole number), by 0, or a
// negative zero.
template <typename W> [[gnu::always_inline]] inline bool WholeProduct(W &acc, W right) {
  const W left = acc;
  if (__builtin_mul_overflow(left, right, &acc)) return false;
  return acc != 0 || (left >= 0 && right >= 0);
}
template <typename W> [[gnu::always_inline]] inline bool WholeQuotient(W &acc, W right) {
  if (right == 0) return false;
  if constexpr (sizeof(W) == 8) {
    if (acc < -0x80000000LL || acc > 0x80000000LL || right < -0x80000000LL || right > 0x80000000LL) return false;
  } else {
    if (right == -1 && acc == INT32_MIN) return false;
  }
  const W q = acc / right;
  if (q == 0 && (acc < 0 || right < 0)) return false;
  acc = q;
  return true;
}
template <typename W> [[gnu::always_inline]] inline W WholeCompare(int32_t code, W left, W right) {
  return ComparisonHolds(code, left, right) ? -1 : 0;
}

// The steps of the stack machine for each value type. ExtendedSteps is the
// machine on extended values: every operation a program holds. WholeSteps<W>
// runs it on integers of W (32 or 64 bits), for programs whose operands are
// Long values and whole constants. Every whole step is exact in both forms
// (an extended value holds every integer of 64 bits), so the value is the
// extended machine's bit for bit as long as no step overflows and none makes a
// negative zero (a product, quotient or remainder of 0 with a negative
// operand, the negation of 0): those, a Double operand and anything the
// extended machine would refuse make a whole step give way (false), and the
// wider run or the extended machine decides. The control word is the
// engine's own (round to nearest) whenever engine code runs, so a difference
// of equal values is +0 in both. A step that gives way may have written the
// value; it is not used then.
struct ExtendedSteps {
  using Value = ExtendedValue;
  // Whether the machine takes the short shapes apart (else only ShapeLoadConst).
  static constexpr bool AllShortShapes = false;
  // Whether the machine runs a short program's kept state (NarrowSteps only).
  static constexpr bool KeepsShort = false;
  static constexpr bool HasTarget = true;
  static constexpr bool Has(uint8_t) { return true; }
  [[gnu::always_inline]] static Value Constant(const ReplayOp &op) { return op.value; }
  [[gnu::always_inline]] static bool Load(int32_t position, Value &value) { return LoadNumber(position, value); }
  [[gnu::always_inline]] static bool Element(int32_t position, Value &value) { return ElementStep(position, value); }
  [[gnu::always_inline]] static bool Elements(int32_t position, const Value *firsts, int32_t n, Value &value) {
    return ElementsStep(position, firsts, n, value);
  }
  [[gnu::always_inline]] static bool Member(const ReplayOp &op, Value &value) { return MemberNumber(op, value); }
  [[gnu::always_inline]] static bool MemberOf(const ReplayOp &op, Value subscript, Value &value) {
    return MemberOfElement(op, subscript, value);
  }
  [[gnu::always_inline]] static bool Add(Value &acc, Value right) { acc = acc + right; return true; }
  [[gnu::always_inline]] static bool Subtract(Value &acc, Value right) { acc = acc - right; return true; }
  [[gnu::always_inline]] static bool Multiply(Value &acc, Value right) { acc = acc * right; return true; }
  [[gnu::always_inline]] static bool Divide(Value &acc, Value right) {
    if (IsZeroOrNaN(right)) return false;
    acc = acc / right;
    return true;
  }
  [[gnu::always_inline]] static bool IntDivide(Value &acc, Value right) {
    if (IntegerDivisorIsZero(right)) return false;
    acc = IntegerQuotient(acc, right);
    return true;
  }
  [[gnu::always_inline]] static bool Power(Value &acc, Value right) { acc = PowerValue(acc, right); return true; }
  // In line, so that a condition over Single, Double or Extended operands
  // (an IF's test of a variable against a constant) pays no call and no
  // passing of its operands through memory.
  [[gnu::always_inline]] static Value Compare(int32_t code, Value left, Value right) {
    return CompareValuesInLine(code, left, right);
  }
  [[gnu::always_inline]] static Value And(Value left, Value right) { return AndValues(left, right); }
  [[gnu::always_inline]] static Value Or(Value left, Value right) { return OrValues(left, right); }
  [[gnu::always_inline]] static Value Xor(Value left, Value right) { return XorValues(left, right); }
  [[gnu::always_inline]] static bool Negate(Value &acc) { acc = -acc; return true; }
  [[gnu::always_inline]] static Value Range(Value x, Value lower, Value upper) { return RangeValue(x, lower, upper); }
  [[gnu::always_inline]] static Value Not(Value x) { return NotValue(x); }
  [[gnu::always_inline]] static bool Cast(Value &acc, int32_t type) { acc = CastValue(acc, type); return true; }
  // A pure keyword's arguments are the entries below the top and the top itself.
  [[gnu::always_inline]] static bool CallKeyword(const PureKeyword &pure, Value *stack, int32_t &top, Value &acc) {
    stack[top] = acc;
    top += 1 - pure.argumentCount;
    acc = pure.compute(&stack[top]);
    return true;
  }
  // Mod of two small whole numbers is taken here, as ModOf takes it.
  [[gnu::always_inline]] static bool Keyword(const PureKeyword &pure, Value *stack, int32_t &top, Value &acc) {
    if (pure.compute == ModOf && SmallWholeRemainder(stack[top - 1], acc, acc)) {
      top -= 1;
      return true;
    }
    return CallKeyword(pure, stack, top, acc);
  }
};
template <typename W> struct WholeSteps {
  using Value = W;
  static constexpr bool AllShortShapes = true;
  static constexpr bool KeepsShort = false;
  static constexpr bool HasTarget = false;
  // The binary operations without a whole form (see HasWholeForm).
  static constexpr bool Has(uint8_t code) { return code != ReplayDivide && code != ReplayPower; }
  [[gnu::always_inline]] static Value Constant(const ReplayOp &op) { return op.rightOperand; }
  [[gnu::always_inline]] static bool Load(int32_t position, Value &value) { return LoadWhole(position, value); }
  [[gnu::always_inline]] static bool Element(int32_t position, Value &value) { return WholeElement(position, value); }
  [[gnu::always_inline]] static bool Add(Value &acc, Value right) { return !__builtin_add_overflow(acc, right, &acc); }
  [[gnu::always_inline]] static bool Subtract(Value &acc, Value right) {
    return !__builtin_sub_overflow(acc, right, &acc);
  }
  [[gnu::always_inline]] static bool Multiply(Value &acc, Value right) { return WholeProduct(acc, right); }
  [[gnu::always_inline]] static bool Divide(Value &, Value) { return false; }
  [[gnu::always_inline]] static bool IntDivide(Value &acc, Value right) { return WholeQuotient(acc, right); }
  [[gnu::always_inline]] static bool Power(Value &, Value) { return false; }
  [[gnu::always_inline]] static Value Compare(int32_t code, Value left, Value right) {
    return WholeCompare(code, left, right);
  }
  [[gnu::always_inline]] static Value And(Value left, Value right) { return left & right; }
  [[gnu::always_inline]] static Value Or(Value left, Value right) { return left | right; }
  [[gnu::always_inline]] static Value Xor(Value left, Value right) { return left ^ right; }
  [[gnu::always_inline]] static bool Negate(Value &acc) { return acc != 0 && !__builtin_sub_overflow(W{0}, acc, &acc); }
  [[gnu::always_inline]] static Value Range(Value x, Value lower, Value upper) { return x >= lower && x <= upper ? 1 : 0; }
  [[gnu::always_inline]] static Value Not(Value x) { return x == 0 ? -1 : 0; }
  [[gnu::always_inline]] static bool Cast(Value &, int32_t) { return false; }
  // Mod, the one keyword with a whole form: the remainder has the dividend's
  // sign, and a divisor of 0 is the value.
  [[gnu::always_inline]] static bool Keyword(const PureKeyword &, Value *stack, int32_t &top, Value &acc) {
    const W a = stack[--top], b = acc;
    if (b == 0) {
      acc = 0;
      return true;
    }
    const W r = b == -1 ? 0 : a % b;
    if (r == 0 && a < 0) return false;
    acc = r;
    return true;
  }
};

// WholeSteps<int32_t> for a program whose stamp stands (see KeptLoad).
struct KeptWholeSteps : WholeSteps<int32_t> {
  [[gnu::always_inline]] static bool Load(int32_t position, int32_t &value) { return KeptLoad(position, value); }
  [[gnu::always_inline]] static bool Element(int32_t position, int32_t &value) { return KeptElement(position, value); }
};

// WholeSteps<int32_t> for RunProgram's narrow run in line: a short program
// kept under the stamp runs its kept state (RunKeptShort).
struct NarrowSteps : WholeSteps<int32_t> {
  static constexpr bool KeepsShort = true;
};

// WholeSteps with the operands of every numeric type: those whose value is
// whole are read as whole numbers, by the extended machine's reads.
template <typename W> struct TypedWholeSteps : WholeSteps<W> {
  [[gnu::always_inline]] static bool Load(int32_t position, W &value) { return LoadTypedWhole(position, value); }
  [[gnu::always_inline]] static bool Element(int32_t position, W &value) { return TypedWholeElement(position, value); }
};

// TypedWholeSteps<int32_t> for a kept typed program of the whole type T.
template <typename T> struct KeptTypedSteps : WholeSteps<int32_t> {
  [[gnu::always_inline]] static bool Load(int32_t position, int32_t &value) { return KeptTypedLoad<T>(position, value); }
  [[gnu::always_inline]] static bool Element(int32_t position, int32_t &value) {
    return KeptTypedElement<T>(position, value);
  }
};

// ExtendedSteps for a program whose stamp stands (see KeptNumberLoad). Its
// keywords are called as they are: Mod taken in line here costs the kept
// run's other keywords more than it saves.
struct KeptExtendedSteps : ExtendedSteps {
  [[gnu::always_inline]] static bool Keyword(const PureKeyword &pure, Value *stack, int32_t &top, Value &acc) {
    return CallKeyword(pure, stack, top, acc);
  }
  [[gnu::always_inline]] static bool Load(int32_t position, Value &value) { return KeptNumberLoad(position, value); }
  [[gnu::always_inline]] static bool Element(int32_t position, Value &value) {
    return KeptNumberElement(position, value);
  }
};

// A short program's one or two steps on the machine S, as RunMachine's loop
// would take them (the extended machine takes ShapeLoadConst alone): shape is
// the program's kind plus Base, the bits of the kept state it is run under.
template <typename S, int32_t Base>
[[gnu::always_inline]] inline bool RunShortShape(const ExprReplayProgram &program, int32_t shape,
                                                 typename S::Value &out) {
  using V = typename S::Value;
  const ReplayOp *ops = program.ops();
  V left, right;
  if (shape == Base + ShapeLoadConst) {
    if (!S::Load(ops[0].operand, left)) return false;
    const V constant = S::Constant(ops[1]);
    bool sound = true;
    switch (ops[1].code) {
      case ReplayAdd | FusedConst: sound = S::Add(left, constant); break;
      case ReplaySubtract | FusedConst: sound = S::Subtract(left, constant); break;
      default: left = S::Compare(ops[1].operand, left, constant); break;
    }
    out = left;
    return sound;
  }
  if constexpr (S::AllShortShapes) {
    if (ops[0].code == ReplayLoad) {
      if (!S::Load(ops[0].operand, left)) return false;
    } else if (!S::Load(ops[0].rightOperand, left) || !S::Element(ops[0].operand, left)) {
      return false;
    }
    if (shape == Base + ShapeOneElement) {
      out = left;
      return true;
    }
    const uint8_t code = ops[1].code;
    if (code & FusedLoad) {
      if (!S::Load(ops[1].rightOperand, right)) return false;
    } else {
      right = S::Constant(ops[1]);
    }
    bool sound = true;
    switch (code & ~(FusedConst | FusedLoad)) {
      case ReplayAdd: sound = S::Add(left, right); break;
      case ReplaySubtract: sound = S::Subtract(left, right); break;
      default: left = S::Compare(ops[1].operand, left, right); break;
    }
    out = left;
    return sound;
  }
  return false;
}

// RunProgram's narrow run of a short program. One kept under the stamp (see
// ExprReplayProgram::shape) reads without the checks while the stamp stands;
// otherwise, or where a kept read gives way, the run with every check
// decides: one that gives its value stamps the program anew (after
// StampMissLimit such runs it is kept no longer), one that gives way takes
// its keeping away, and the wider runs decide as for every WholeNarrow
// program. Nothing here calls out, so that the entry's registers stay as
// they are for the programs that never come here.
[[gnu::always_inline]] inline bool RunNarrowShort(ExprReplayProgram &program, int32_t &out) {
  // An unkept ShapeLoadConst (the common short program between calls, whose
  // stamp never stands) is told apart first, as the plain run tells it.
  const int32_t shape = program.shape;
  if (shape == ShapeLoadConst) return RunShortShape<WholeSteps<int32_t>, 0>(program, ShapeLoadConst, out);
  if (shape <= ShapeOneElement) return RunShortShape<WholeSteps<int32_t>, 0>(program, shape, out);
  if (program.stamp == DataObjectStamp && program.stampScope == ScopeSerial &&
      RunShortShape<KeptWholeSteps, ShapeKeptLong>(program, shape, out))
    return true;
  if (!RunShortShape<WholeSteps<int32_t>, ShapeKeptLong>(program, shape, out)) {
    program.shape = shape & ShapeKindMask;
    return false;
  }
  program.stamp = DataObjectStamp;
  program.stampScope = ScopeSerial;
  if (++program.stampMisses == StampMissLimit) program.shape = shape & ShapeKindMask;
  return true;
}

// The value of a recorded operation sequence on the machine S; false where
// the token path would raise an error or meet something the program did not
// see (or, for a whole run, where a step gives way). The top of the stack is
// kept in acc; stack[0] is a spare bottom entry the first push fills, so
// that pushes need no test of an empty stack. incoming is the value a
// ReplayTarget loads (extended machine only).
template <typename S>
[[gnu::always_inline]] inline bool RunMachine(const ExprReplayProgram &program, const ExtendedValue &incoming,
                                              typename S::Value &out) {
  using V = typename S::Value;
  if (S::AllShortShapes ? program.shape != ShapeGeneral : program.shape == ShapeLoadConst) [[unlikely]] {
    // The program's own record, which only its runs rewrite.
    if constexpr (S::KeepsShort) return RunNarrowShort(const_cast<ExprReplayProgram &>(program), out);
    return RunShortShape<S, 0>(program, program.shape, out);
  }
  V stack[StackLimit + 1];
  V acc = 0, right;
  int32_t top = 0;
  const ReplayOp *op = program.ops();
  const ReplayOp *end = op + program.runCount;
  for (; op != end; ++op) {
    switch (op->code) {
// A binary operation in its three forms: the right operand on the stack, a
// fused constant, a fused variable.
// An operation the machine has no form of gives way before it reads anything.
#define QV_BINARY(CODE, STEP)                            \
  case CODE:                                             \
    if (!S::Has(CODE)) return false;                     \
    right = acc;                                         \
    acc = stack[--top];                                  \
    STEP;                                                \
    break;                                               \
  case CODE | FusedConst:                                \
    if (!S::Has(CODE)) return false;                     \
    right = S::Constant(*op);                            \
    STEP;                                                \
    break;                                               \
  case CODE | FusedLoad:                                 \
    if (!S::Has(CODE)) return false;                     \
    if (!S::Load(op->rightOperand, right)) return false; \
    STEP;                                                \
    break;
      QV_BINARY(ReplayAdd, if (!S::Add(acc, right)) return false)
      QV_BINARY(ReplaySubtract, if (!S::Subtract(acc, right)) return false)
      QV_BINARY(ReplayMultiply, if (!S::Multiply(acc, right)) return false)
      QV_BINARY(ReplayDivide, if (!S::Divide(acc, right)) return false)
      QV_BINARY(ReplayIntDivide, if (!S::IntDivide(acc, right)) return false)
      QV_BINARY(ReplayPower, if (!S::Power(acc, right)) return false)
      QV_BINARY(ReplayCompare, acc = S::Compare(op->operand, acc, right))
      QV_BINARY(ReplayAnd, acc = S::And(acc, right))
      QV_BINARY(ReplayOr, acc = S::Or(acc, right))
      QV_BINARY(ReplayXor, acc = S::Xor(acc, right))
#undef QV_BINARY
      case ReplayConst:
        if (op->aux && EmptyAtomIsError) return false;
        stack[top++] = acc;
        acc = S::Constant(*op);
        break;
      case ReplayTarget:
        if constexpr (S::HasTarget) {
          if (op->aux && EmptyAtomIsError) return false;
          stack[top++] = acc;
          acc = incoming;
          break;
        } else {
          return false;
        }
      case ReplayLoad: {
        V value;
        if (!S::Load(op->operand, value)) return false;
        stack[top++] = acc;
        acc = value;
        break;
      }
      case ReplayElement:
        // The subscript on the stack becomes the element it names.
        if (!S::Element(op->operand, acc)) return false;
        break;
      case ReplayElement | FusedLoad: {
        // The subscript is a variable fused into the element's read.
        V subscript;
        if (!S::Load(op->rightOperand, subscript)) return false;
        stack[top++] = acc;
        acc = subscript;
        if (!S::Element(op->operand, acc)) return false;
        break;
      }
      // Elements of several dimensions and members run on extended values
      // only: their steps in the whole-number machines' loop cost every
      // program those machines run.
      case ReplayElements:
        if constexpr (S::HasTarget) {
          // The subscripts on the stack, the last in acc, become the element they name.
          top -= op->aux - 1;
          if (!S::Elements(op->operand, &stack[top], op->aux, acc)) return false;
          break;
        } else {
          return false;
        }
      case ReplayMember:
        if constexpr (S::HasTarget) {
          V value;
          if (!S::Member(*op, value)) return false;
          stack[top++] = acc;
          acc = value;
          break;
        } else {
          return false;
        }
      case ReplayMemberElement:
        if constexpr (S::HasTarget) {
          // The subscript on the stack becomes the member of the element it names.
          V value;
          if (!S::MemberOf(*op, acc, value)) return false;
          acc = value;
          break;
        } else {
          return false;
        }
      case ReplayTextLength: {
        uint32_t length;
        if (!TextLength(op->operand, op->rightOperand, length)) return false;
        stack[top++] = acc;
        acc = static_cast<V>(length);
        break;
      }
      case ReplayNegate:
        if (!S::Negate(acc)) return false;
        break;
      case ReplayRange: {
        const V upper = acc, lower = stack[--top], x = stack[--top];
        acc = S::Range(x, lower, upper);
        break;
      }
      case ReplayNot: acc = S::Not(acc); break;
      case ReplayCast:
        if (!S::Cast(acc, op->aux)) return false;
        break;
      case ReplayKeyword: {
        // The word must still be the built-in one: a module may register
        // another handler under its name.
        const TokenRecord &slot = TokenSlotPeek(op->operand);
        const PureKeyword &pure = PureKeywords[op->aux];
        const KeywordRecord *keyword = slot.KeywordRef;
        if (slot.ReturnKind != ReturnKindNumber || !keyword || keyword->Handler != pure.handler ||
            keyword->CallingType != CallingTypeDynString || keyword->ReturnSubtype != ReturnKindNumber)
          return false;
        if (!S::Keyword(pure, stack, top, acc)) return false;
        break;
      }
      default: return false;
    }
  }
  out = acc;
  return true;
}

[[gnu::always_inline]] inline bool Compute(const ExprReplayProgram &program, const ExtendedValue &incoming,
                                           ExtendedValue &out) {
  return RunMachine<ExtendedSteps>(program, incoming, out);
}
template <typename W>
[[gnu::always_inline]] inline bool ComputeWhole(const ExprReplayProgram &program, W &out) {
  static constexpr ExtendedValue noTarget = 0;
  return RunMachine<WholeSteps<W>>(program, noTarget, out);
}
[[gnu::always_inline]] inline bool ComputeKept(const ExprReplayProgram &program, int32_t &out) {
  static constexpr ExtendedValue noTarget = 0;
  return RunMachine<KeptWholeSteps>(program, noTarget, out);
}
// RunProgram's 32-bit run of a WholeNarrow program, short kept ones included.
[[gnu::always_inline]] inline bool ComputeNarrow(const ExprReplayProgram &program, int32_t &out) {
  static constexpr ExtendedValue noTarget = 0;
  return RunMachine<NarrowSteps>(program, noTarget, out);
}


// Whether the typed whole-number runs are worth their conversions for a
// program, judged once when it is verified: an operand the extended machine
// reads out of line (Byte, Integer, Word, Dword, Quad, Extended, also through
// a by-reference chain) read twice or more, or read once beside a step that
// costs the extended machine a library call (Mod, "\"). Single and Double
// operands, which the extended machine loads in line, pay only beside two
// such steps or more (with fewer, the steps on extended values, whose Mod of
// small whole numbers is taken in line, cost less than reading them as whole
// numbers: measured). A program that only adds and compares one
// such read, a Long parameter by reference or only Currency operands runs
// faster on extended values.
// Read by the checked typed runs they cost more than the extended machine's
// reads: they pay only while every read is kept (floatsKept, and
// KeptTypedState), and such a program goes to extended values once it is
// kept no longer (see keptShort).
enum : int32_t { PaysNot = 0, PaysAlways = 1, PaysBesideLibrary = 2 };
bool KeptFloatState(const ExprReplayProgram &program);
int32_t OperandPaysWhole(int32_t position) {
  if (position < 0 || position >= TokenCacheSlots) return PaysNot;
  const TokenRecord &slot = TokenSlotPeek(position);
  if (slot.Class != TokenClassNumericVariable) return PaysNot;
  const auto *variable = static_cast<const VariableRecord *>(slot.CachedRecord);
  const DataObject *object = variable ? variable->dataObject : nullptr;
  if (!object) return PaysNot;
  while (object->link) object = object->link;
  switch (object->typeCode) {
    case TypeCodeByte:
    case TypeCodeInteger:
    case TypeCodeWord:
    case TypeCodeDWord:
    case TypeCodeQuad:
    case TypeCodeExtended: return PaysAlways;
    case TypeCodeSingle:
    case TypeCodeDouble: return PaysBesideLibrary;
    default: return PaysNot;
  }
}
bool TypedWholePays(const ExprReplayProgram &program, bool floatsKept) {
  const ReplayOp *ops = program.ops();
  int32_t reads = 0, floats = 0, libraries = 0;
  const auto count = [&reads, &floats](int32_t position) {
    const int32_t pays = OperandPaysWhole(position);
    reads += pays == PaysAlways;
    floats += pays == PaysBesideLibrary;
  };
  for (int32_t i = 0; i < program.runCount; ++i) {
    const ReplayOp &op = ops[i];
    const uint8_t code = op.code & ~(FusedConst | FusedLoad);
    if (code == ReplayIntDivide || (code == ReplayKeyword && PureKeywords[op.aux].compute == ModOf)) ++libraries;
    if (code == ReplayLoad || code == ReplayElement) count(op.operand);
    if (op.code & FusedLoad) count(op.rightOperand);
  }
  if (reads >= 2 || (reads == 1 && libraries >= 1)) return true;
  return floatsKept && floats >= 1 && libraries >= 2 && ExprReplayStampEnabled && KeptFloatState(program);
}
int32_t KeptTypedState(const ExprReplayProgram &program);
// The same for the 32-bit typed run, where a short program (see
// ExprReplayProgram::shape) whose reads may be kept (see KeptTypedState) on
// a whole type pays with one read as well: kept from its first run on, it
// takes its one or two steps by its type's own run (KeptTypedRun), which
// costs less than the extended machine's read. Extended reads stay on the
// extended machine, which loads them as they are (measured).
bool TypedNarrowPays(const ExprReplayProgram &program) {
  if (TypedWholePays(program, true)) return true;
  if (program.shape == ShapeGeneral || !ExprReplayStampEnabled) return false;
  const int32_t state = KeptTypedState(program);
  return state != WholeTypedNarrow && state != WholeKeptExtended && state != WholeKeptSingle &&
         state != WholeKeptDouble;
}

// Whether a Long program is worth its kept run (see ExprReplayProgram::stamp),
// judged once when it is verified: two reads of variables or more. Its run is
// out of line, which a program of one read pays more for than the checks of
// that read cost.
bool KeptPays(const ExprReplayProgram &program) {
  const ReplayOp *ops = program.ops();
  int32_t reads = 0;
  for (int32_t i = 0; i < program.runCount; ++i) {
    const uint8_t code = ops[i].code & ~(FusedConst | FusedLoad);
    if (code == ReplayLoad || code == ReplayElement) ++reads;
    if (ops[i].code & FusedLoad) ++reads;
  }
  return reads >= 2;
}

// The data object a kept read at the slot may take: a numeric scalar's, or a
// dimensioned one-dimensional array's for an element, of storage of its own
// (no link, no reference index); null for any other read.
const DataObject *KeptStorageAt(int32_t position, bool element) {
  if (position < 0 || position >= TokenCacheSlots) return nullptr;
  const TokenRecord &slot = TokenSlotPeek(position);
  if (slot.Class != TokenClassNumericVariable) return nullptr;
  const auto *variable = static_cast<const VariableRecord *>(slot.CachedRecord);
  if (!variable || variable->isArray != element || (element && (!variable->dimensioned || variable->dims != 1)))
    return nullptr;
  const DataObject *object = variable->dataObject;
  if (!object || object->link || object->refIndex || !object->dataPtr || object->count < 1) return nullptr;
  return object;
}

// Whether takes(position, element) accepts every variable the program reads.
template <typename Takes> bool EveryReadTakes(const ExprReplayProgram &program, const Takes &takes) {
  const ReplayOp *ops = program.ops();
  for (int32_t i = 0; i < program.runCount; ++i) {
    const ReplayOp &op = ops[i];
    const uint8_t code = op.code & ~(FusedConst | FusedLoad);
    if ((code == ReplayLoad || code == ReplayElement) && !takes(op.operand, code == ReplayElement)) return false;
    if ((op.code & FusedLoad) && !takes(op.rightOperand, false)) return false;
  }
  return true;
}

// The kept state of a typed program (see KeptTypedLoad): the whole type that
// every read takes from storage of its own (a scalar, or an element of one
// dimension), as its checked run just found it; WholeTypedNarrow where the
// reads differ in type, take a by-reference chain or another type.
int32_t KeptTypedState(const ExprReplayProgram &program) {
  uint8_t type = 0;
  const auto takes = [&type](int32_t position, bool element) {
    const DataObject *object = KeptStorageAt(position, element);
    if (!object) return false;
    if (type && object->typeCode != type) return false;
    type = object->typeCode;
    return true;
  };
  if (!EveryReadTakes(program, takes)) return WholeTypedNarrow;
  switch (type) {
    case TypeCodeByte: return WholeKeptByte;
    case TypeCodeInteger: return WholeKeptInteger;
    case TypeCodeWord: return WholeKeptWord;
    case TypeCodeDWord: return WholeKeptDWord;
    case TypeCodeQuad: return WholeKeptQuad;
    case TypeCodeExtended: return WholeKeptExtended;
    case TypeCodeSingle: return WholeKeptSingle;
    case TypeCodeDouble: return WholeKeptDouble;
    default: return WholeTypedNarrow;
  }
}

bool KeptFloatState(const ExprReplayProgram &program) {
  const int32_t state = KeptTypedState(program);
  return state == WholeKeptSingle || state == WholeKeptDouble;
}

// The typed whole-number runs, out of line: the Long runs above stay as they are.
template <typename W> [[gnu::always_inline]] inline bool ComputeTypedWhole(const ExprReplayProgram &program, W &out) {
  static constexpr ExtendedValue noTarget = 0;
  return RunMachine<TypedWholeSteps<W>>(program, noTarget, out);
}

// The whole-number runs that RunProgram does not take in line: a Long
// program's 64-bit run once its 32-bit one overflowed, and every run of a
// program with operands of other types (32 bits, then 64 once that gave
// way). The program keeps the width that gave its value. Here, out of line,
// so that a Long program's run in line tests nothing of the typed ones.
// The typed 32-bit run alone, for the verification.
[[gnu::noinline]] bool ComputeTypedNarrow(const ExprReplayProgram &program, int32_t &out) {
  return ComputeTypedWhole(program, out);
}
[[gnu::noinline]] bool ComputeTyped(ExprReplayProgram &program, int64_t &out);
[[gnu::noinline]] bool ComputeKeptTyped(ExprReplayProgram &program, int64_t &out);
[[gnu::noinline, gnu::regparm(2)]] bool ComputeWide(ExprReplayProgram &program, int64_t &out) {
  if (program.whole >= WholeTypedNarrow) {
    // A kept typed program straight to its run: ComputeTyped would only pass it on.
    if (program.whole >= WholeKeptByte && ExprReplayTypedWholeEnabled) return ComputeKeptTyped(program, out);
    return ComputeTyped(program, out);
  }
  if (program.whole == WholeKept) {
    int32_t narrow;
    bool done;
    if (program.stamp == DataObjectStamp && program.stampScope == ScopeSerial) [[likely]] {
      done = ComputeKept(program, narrow);
    } else {
      // The run with every check; a run that gives its value stamps the program.
      done = ComputeWhole(program, narrow);
      if (done) {
        program.stamp = DataObjectStamp;
        program.stampScope = ScopeSerial;
        if (++program.stampMisses == StampMissLimit) program.whole = WholeNarrow;
      }
    }
    if (done) {
      out = narrow;
      return true;
    }
    // A 32-bit step gave way: on as a WholeNarrow program goes on.
    program.whole = WholeNarrow;
  }
  if (!ComputeWhole<int64_t>(program, out)) return false;
  program.whole = WholeWide;
  return true;
}
[[gnu::noinline]] bool ComputeTyped(ExprReplayProgram &program, int64_t &out) {
  if (!ExprReplayTypedWholeEnabled) return false;
  if (program.whole == WholeTypedNarrow) {
    int32_t narrow;
    if (ComputeTypedWhole(program, narrow)) {
      out = narrow;
      return true;
    }
  } else if (program.whole >= WholeKeptByte) [[unlikely]] {
    return ComputeKeptTyped(program, out);
  }
  if (!ComputeTypedWhole(program, out)) return false;
  program.whole = WholeTypedWide;
  return true;
}
// What a kept typed program does where its kept run did not give the value
// (kept: the stamp stood, and a kept step gave way) or its stamp moved: the
// run with every check, which stamps the program with the type its reads
// find now. A run that gives way goes on as a WholeTypedNarrow program goes
// on. A program kept only for being short or for its Single and Double
// reads (keptShort) goes to extended values instead once it is kept no
// longer: its checked typed run costs more than the extended machine's. (Its reads' records are not looked at
// here: where the stamp moved, a slot may still name a record since freed.)
[[gnu::noinline]] bool KeptTypedRest(ExprReplayProgram &program, int64_t &out, bool kept) {
  int32_t narrow;
  const int32_t unkept = program.keptShort ? WholeNone : WholeTypedNarrow;
  SetWhole(program, unkept);
  if (!kept && ComputeTypedWhole(program, narrow)) {
    program.stamp = DataObjectStamp;
    program.stampScope = ScopeSerial;
    if (++program.stampMisses < StampMissLimit) SetWhole(program, KeptTypedState(program));
    out = narrow;
    return true;
  }
  // The extended machine takes a short program from here on (RunGivenWay).
  if (unkept == WholeNone) return false;
  // The kept run gave way: the checked 32-bit run, then 64 bits.
  if (kept && ComputeTypedWhole(program, narrow)) {
    out = narrow;
    return true;
  }
  if (!ComputeTypedWhole(program, out)) return false;
  SetWhole(program, WholeTypedWide);
  return true;
}

// A kept typed program's run of the whole type T (see WideRunOf): its short
// shapes and its loop without the checks while its stamp stands.
template <typename T> [[gnu::noinline, gnu::regparm(2)]] bool KeptTypedRun(ExprReplayProgram &program, int64_t &out) {
  if (!ExprReplayTypedWholeEnabled) return false;
  const bool kept = program.stamp == DataObjectStamp && program.stampScope == ScopeSerial;
  if (kept) [[likely]] {
    static constexpr ExtendedValue noTarget = 0;
    int32_t narrow;
    if (RunMachine<KeptTypedSteps<T>>(program, noTarget, narrow)) [[likely]] {
      out = narrow;
      return true;
    }
  }
  return KeptTypedRest(program, out, kept);
}

// A kept typed program's run by its state, for the runs that find it in
// ComputeWide or ComputeTyped rather than by its own call.
[[gnu::noinline]] bool ComputeKeptTyped(ExprReplayProgram &program, int64_t &out) {
  return WideRunOf(program.whole)(program, out);
}

// The run RunProgram calls for a program in the state whole.
WideRun WideRunOf(int32_t whole) {
  switch (whole) {
    case WholeKeptByte: return KeptTypedRun<uint8_t>;
    case WholeKeptInteger: return KeptTypedRun<int16_t>;
    case WholeKeptWord: return KeptTypedRun<uint16_t>;
    case WholeKeptDWord: return KeptTypedRun<uint32_t>;
    case WholeKeptQuad: return KeptTypedRun<int64_t>;
    case WholeKeptExtended: return KeptTypedRun<ExtendedValue>;
    case WholeKeptSingle: return KeptTypedRun<float>;
    case WholeKeptDouble: return KeptTypedRun<double>;
    default: return ComputeWide;
  }
}
void SetWhole(ExprReplayProgram &program, int32_t whole) {
  program.whole = whole;
  program.wideRun = WideRunOf(whole);
}

// Whether a program on extended values may keep its reads (see
// KeptNumberLoad), judged at every stamp from the records its checked run
// just read: every variable it reads is a numeric scalar or a dimensioned
// one-dimensional numeric array of storage of its own (no link, no reference
// index), and their checks outweigh the kept run's call. A by-reference parameter or any other
// read keeps the checks. Elements of several dimensions, members and text
// lengths keep their own checked steps in the kept run.
bool KeptExtendedState(const ExprReplayProgram &program) {
  int32_t checks = 0;
  const auto takes = [&checks](int32_t position, bool element) {
    if (position < 0 || position >= TokenCacheSlots) return false;
    TokenRecord &slot = TokenSlotPeek(position);
    if (slot.Kind == TokenClassLocalVariable && !LocalCacheFresh(&slot)) return false;
    const DataObject *object = KeptStorageAt(position, element);
    if (!object) return false;
    ExtendedValue probe;
    if (!NumberLoadAt(object, 1, probe)) return false;
    // The checked read takes a Long, Double or Single scalar in line, the
    // other scalars out of line; an element's checks cost about two of the former.
    const uint8_t type = object->typeCode;
    checks += element ? 2 : type == TypeCodeLong || type == TypeCodeDouble || type == TypeCodeSingle ? 1 : 3;
    return true;
  };
  if (!EveryReadTakes(program, takes)) return false;
  // The kept run is out of line: its call costs about what the checks of
  // three reads taken in line cost (measured).
  return checks >= 3;
}

// Compute out of line, for the kept run's checked one, so that the kept
// machine's loop keeps its registers.
[[gnu::noinline]] bool ComputeApart(const ExprReplayProgram &program, const ExtendedValue &incoming,
                                    ExtendedValue &out) {
  return Compute(program, incoming, out);
}

// A kept program's run on extended values; where the stamp moved, the run
// with every check, which stamps the program anew when it gives the value
// and its reads may still be kept.
[[gnu::always_inline]] inline bool ComputeKeptExtended(ExprReplayProgram &program, const ExtendedValue &incoming,
                                                         ExtendedValue &out) {
  if (program.stamp == DataObjectStamp && program.stampScope == ScopeSerial) [[likely]]
    return RunMachine<KeptExtendedSteps>(program, incoming, out);
  if (!ComputeApart(program, incoming, out)) return false;
  program.stamp = DataObjectStamp;
  program.stampScope = ScopeSerial;
  if (++program.stampMisses == StampMissLimit || !KeptExtendedState(program)) program.extendedKept = 0;
  return true;
}

// The token globals as the token path leaves them: the last keyword and the
// last variable read before the token after the expression, then that token
// read and given back.
// A single atom ends as its last read left the globals, the cursor behind it.
[[gnu::always_inline]] inline void Finish(const ExprReplayProgram &program) {
  if (program.lastVariableSlot >= 0)
    TokenVariable = static_cast<VariableRecord *>(TokenSlotPeek(program.lastVariableSlot).CachedRecord);
  if (program.lastKeywordSlot >= 0) TokenKeyword = TokenSlotPeek(program.lastKeywordSlot).KeywordRef;
  if (program.atomEnd >= 0) {
    // Mostly the ")" of a call or an element, loaded as the reader loads a
    // delimiter.
    const int32_t position = program.atomLastRead;
    TokenRecord *slot = &TokenSlotPeek(position);
    if (slot->Kind == TokenClassDelimiter) {
      (void)TokenSlotLoadAs(TokenClassDelimiter, slot);
      TokenStartPosition = position;
      TokenPointer = slot;
    } else {
      SourcePosition = position;
      InlineGetToken();
    }
    SourcePosition = program.atomEnd;
    return;
  }
  // The common final token, a line end, ")" or ",", loaded as the reader
  // loads a delimiter and given back at once.
  const int32_t position = program.finalStart;
  TokenRecord *slot = &TokenSlotPeek(position);
  if (slot->Kind == TokenClassDelimiter) {
    (void)TokenSlotLoadAs(TokenClassDelimiter, slot);
    TokenStartPosition = position;
    TokenPointer = slot;
    SourcePosition = position;
    return;
  }
  // A keyword (THEN, TO): as the reader loads one.
  if (slot->Kind == TokenClassKeyword) {
    (void)TokenSlotLoadAs(TokenClassKeyword, slot);
    TokenStartPosition = position;
    TokenPointer = slot;
    SourcePosition = position;
    return;
  }
  SourcePosition = position;
  InlineGetToken();
  SourcePosition = TokenStartPosition;
}

// The tokens from the expression's first to the one after it, as the reader
// met them: only operators, numbers, keywords and variables may stand there.
// Notes the last keyword and variable; false on anything else.
bool WalkTokens(int32_t start, int32_t finalStart, ExprReplayProgram &program, int32_t &variables,
                int32_t &lastCode) {
  int32_t position = start;
  variables = 0;
  lastCode = -1;
  for (int32_t steps = 0; position != finalStart; ++steps) {
    if (steps == WalkLimit || position < 0 || position >= TokenCacheSlots) return false;
    int32_t at = TokenSlotFrom(position);
    if (at < 0 || at == finalStart) return at == finalStart;
    const TokenRecord &slot = TokenSlotPeek(at);
    switch (slot.Kind) {
      case TokenClassDelimiter:
      case TokenClassRelational:
      case TokenClassNumberLiteral: break;
      case TokenClassKeyword: program.lastKeywordSlot = at; break;
      case TokenClassUdtElement:
        // A member's name: its read leaves the member's record, which its
        // slot keeps in the slot behind it.
        program.lastVariableSlot = slot.NextPosition;
        break;
      case TokenClassGlobalVariable:
      case TokenClassLocalVariable:
        program.lastVariableSlot = at;
        ++variables;
        break;
      default: return false;
    }
    lastCode = slot.Kind == TokenClassDelimiter ? slot.Code : -1;
    if (slot.NextPosition <= at) return false;
    position = slot.NextPosition;
  }
  return true;
}

// A constant (not an empty operand, whose test must stay) or a variable
// pushed right before a binary operation is that operation's right operand:
// it becomes part of it. Gives the count of operations left.
int32_t FuseRightOperands(ReplayOp *ops, int32_t count) {
  int32_t n = 0;
  for (int32_t i = 0; i < count; ++i) {
    ReplayOp op = ops[i];
    op.right = RightOnStack;
    if (op.code == ReplayElement && n > 0 && ops[n - 1].code == ReplayLoad) {
      // An element by a variable subscript: the variable is read by the element's step.
      op.code = ReplayElement | FusedLoad;
      op.rightOperand = ops[n - 1].operand;
      ops[n - 1] = op;
      continue;
    }
    if (ReplayIsBinary(op.code) && n > 0) {
      const ReplayOp &leaf = ops[n - 1];
      if (leaf.code == ReplayConst && !leaf.aux) {
        op.right = RightConst;
        op.value = leaf.value;
        op.rightOperand = leaf.rightOperand;
      } else if (leaf.code == ReplayLoad) {
        op.right = RightLoad;
        op.rightOperand = leaf.operand;
      }
      if (op.right != RightOnStack) {
        op.code = static_cast<uint8_t>(op.code | op.right << 5);
        ops[n - 1] = op;
        continue;
      }
    }
    ops[n++] = op;
  }
  return n;
}

// Makes the program of a recording that ended cleanly; null when it cannot
// be trusted to repeat the token path.
ExprReplayProgram *BuildProgram(const ReplayMark &mark, const ExtendedValue &target) {
  const int32_t count = RecordedCount - mark.opStart;
  if (count <= 0 || count > ProgramOpLimit) return nullptr;
  // Of the single atoms only a pure keyword's call and an element are worth
  // a program: the memo reads any other directly.
  const bool single = TokenSlotPeek(mark.memo).ExprSingleAtom;
  const uint8_t lastOp = RecordedOps[RecordedCount - 1].code;
  if (single && lastOp != ReplayKeyword && lastOp != ReplayElement && lastOp != ReplayElements &&
      lastOp != ReplayTextLength)
    return nullptr;
  const size_t bytes = sizeof(ExprReplayProgram) + static_cast<size_t>(count) * sizeof(ReplayOp);
  if (LiveBytes + bytes > LiveBytesLimit) return nullptr;
  auto *program = static_cast<ExprReplayProgram *>(malloc(bytes));
  if (!program) return nullptr;
  program->opCount = count;
  program->finalStart = TokenStartPosition;
  program->lastKeywordSlot = -1;
  program->lastVariableSlot = -1;
  program->nestingNeeded = EvalNestingGuard::watermark - mark.depthStart;
  program->verified = 0;
  program->depthAllowed = DepthNotVerified;
  program->finalLocalSlot = -1;
  program->atomEnd = single ? AtomNotLearnt : AtomNotSingle;
  program->atomLastRead = -1;
  program->stamp = 0;
  program->stampScope = 0;
  program->stampMisses = 0;
  program->extendedKept = 0;
  program->keptShort = 0;
  ReplayOp *ops = program->ops();
  int32_t height = 0, loads = 0;
  bool sound = true, whole = true;
  for (int32_t i = 0; i < count && sound; ++i) {
    ReplayOp op = RecordedOps[mark.opStart + i];
    if (op.code == ReplayFrameTarget) {
      // The empty operand kept its location's value: the target of this
      // evaluation, or the value a nested argument started from.
      if (op.operand == mark.frameId) {
        op.code = ReplayTarget;
      } else {
        op.code = ReplayConst;
      }
    }
    if (op.code == ReplayConst) {
      if (!WholeConstant(op.value, op.rightOperand)) whole = false;
    } else if (!HasWholeForm(op)) {
      whole = false;
    }
    if (op.code == ReplayLoad || op.code == ReplayElement || op.code == ReplayElements || op.code == ReplayTextLength ||
        (op.code == ReplayMember && op.aux == MemberOfVariable) || op.code == ReplayMemberElement)
      ++loads;
    const int32_t effect = StackEffect(op);
    const int32_t taken = (op.code == ReplayConst || op.code == ReplayTarget || op.code == ReplayLoad ||
                           op.code == ReplayTextLength || op.code == ReplayMember)
                              ? 0
                              : 1 - effect;
    if (height < taken) sound = false;
    height += effect;
    if (height < 1 || height > StackLimit) sound = false;
    ops[i] = op;
  }
  program->runCount = sound ? FuseRightOperands(ops, count) : 0;
  program->shape = ShapeGeneral;
  if (program->runCount == 2 && ops[0].code == ReplayLoad &&
      (ops[1].code == (ReplayAdd | FusedConst) || ops[1].code == (ReplaySubtract | FusedConst) ||
       ops[1].code == (ReplayCompare | FusedConst)))
    program->shape = ShapeLoadConst;
  else if (program->runCount == 2 &&
           (ops[0].code == ReplayLoad || ops[0].code == (ReplayElement | FusedLoad)) &&
           (ops[1].code & (FusedConst | FusedLoad)) &&
           ((ops[1].code & ~(FusedConst | FusedLoad)) == ReplayAdd ||
            (ops[1].code & ~(FusedConst | FusedLoad)) == ReplaySubtract ||
            (ops[1].code & ~(FusedConst | FusedLoad)) == ReplayCompare))
    program->shape = ShapeTwoSteps;
  else if (program->runCount == 1 && ops[0].code == (ReplayElement | FusedLoad))
    program->shape = ShapeOneElement;
  int32_t variables = 0, lastCode = -1;
  sound = sound && height == 1 && SourcePosition == TokenStartPosition &&
          WalkTokens(mark.expressionStart, program->finalStart, *program, variables, lastCode) &&
          variables == loads && (single || FinalTokenPlainSlot(program->finalStart, program->finalLocalSlot));
  // A keyword's arguments written without parentheses reach as far as an
  // expression does: such a call keeps the memo's direct read.
  if (single && lastCode != OpCloseParen) sound = false;
  // The program run now must give what the token path gave, bit for bit.
  // The cursor and token globals are compared at the next evaluation: this
  // one may have scanned tokens for the first time, which later ones do not.
  ExtendedValue value = 0;
  // (A local first scanned in this pass may not count as current yet: the
  // check then waits for the next pass.)
  if (sound && Compute(*program, mark.incoming, value)) sound = SameBits(value, target);
  if (!sound) {
    free(program);
    return nullptr;
  }
  SetWhole(*program, whole ? WholeNarrow : WholeNone);
  LiveBytes += bytes;
  return program;
}

}  // namespace

void ReplayEmit(uint8_t code, uint8_t aux, int32_t operand) {
  ReplayOp op{};
  op.code = code;
  op.aux = aux;
  op.operand = operand;
  Append(op);
}

void ReplayEmitTextLength(int32_t keywordSlot, int32_t variableSlot) {
  ReplayOp op{};
  op.code = ReplayTextLength;
  op.operand = keywordSlot;
  op.rightOperand = variableSlot;
  Append(op);
}

void ReplayEmitMember(int32_t variableSlot, int32_t pathStart, bool ofElement) {
  ReplayOp op{};
  op.code = ofElement ? ReplayMemberElement : ReplayMember;
  op.aux = variableSlot < 0 ? MemberOfWithRow : MemberOfVariable;
  op.operand = variableSlot < 0 ? 0 : variableSlot;
  op.rightOperand = pathStart;
  Append(op);
}

void ReplayEmitConst(ExtendedValue value) {
  if (!ReplayRecording) return;
  ReplayOp op{};
  op.code = ReplayConst;
  op.value = value;
  Append(op);
}

void ReplayEmitEmpty(bool atLineEnd) {
  if (!ReplayRecording) return;
  ReplayOp op{};
  op.aux = atLineEnd ? 1 : 0;
  const Frame *frame = FrameCount ? &Frames[FrameCount - 1] : nullptr;
  if (!frame || frame->generation != Generation) {
    ReplayTaint();
    return;
  }
  if (frame->baseDepth == RecordedDepth) {
    // Nothing on the stack of this evaluation yet: the operand is its first,
    // and its location is the evaluation's own target.
    op.code = ReplayFrameTarget;
    op.operand = frame->id;
    op.value = frame->incoming;
  } else {
    op.code = ReplayConst;
    op.value = 0;  // a right operand's location starts at 0
  }
  Append(op);
}

void ReplayTaint() {
  if (!ReplayRecording) return;
  ReplayRecording = 0;
  ++Generation;
}

int32_t ReplayRecordedDepth() { return RecordedDepth; }

void ReplayBegin(ReplayMark &mark, int32_t memo, const ExtendedValue &target) {
  mark.memo = -1;
  mark.framed = false;
  mark.incoming = target;
  mark.expressionStart = TokenStartPosition;
  const bool record = memo >= 0 && ExprReplayEnabled && !AbortFlag;
  if (!record && !ReplayRecording) return;
  if (FrameCount == FrameLimit) {
    ReplayTaint();
    return;
  }
  if (record) {
    if (!ReplayRecording) {
      // No recording under way: the buffer starts afresh.
      RecordedCount = 0;
      RecordedDepth = 0;
    }
    mark.memo = memo;
    mark.opStart = RecordedCount;
    mark.generation = Generation;
    mark.savedWatermark = EvalNestingGuard::watermark;
    mark.depthStart = EvalNestingGuard::depth;
    EvalNestingGuard::watermark = EvalNestingGuard::depth;
    ++ReplayRecording;
  }
  Frame &frame = Frames[FrameCount++];
  frame.baseDepth = RecordedDepth;
  frame.id = NextFrameId++;
  frame.generation = Generation;
  frame.incoming = target;
  mark.frameId = frame.id;
  mark.framed = true;
}

void ReplayEnd(ReplayMark &mark, const ExtendedValue &target) {
  if (!mark.framed) return;
  const Frame frame = Frames[--FrameCount];
  // Every evaluation leaves exactly one value.
  if (ReplayRecording && frame.generation == Generation && RecordedDepth != frame.baseDepth + 1) ReplayTaint();
  if (mark.memo < 0) return;
  const bool alive = mark.generation == Generation;
  ExprReplayProgram *program = nullptr;
  // A single atom takes the memo's fast path: it needs no program.
  if (alive && !AbortFlag) program = BuildProgram(mark, target);
  if (alive) --ReplayRecording;
  // The outer recordings' nesting counts this one's.
  if (mark.savedWatermark > EvalNestingGuard::watermark) EvalNestingGuard::watermark = mark.savedWatermark;
  TokenRecord &slot = TokenArray[mark.memo];
  SlotRelease(slot);
  // A single atom without a program keeps the memo's direct read, which
  // looks at nothing else when the slot holds no program.
  slot.ExprReplay = program ? program : slot.ExprSingleAtom ? nullptr : &NeverMark;
}

ExprReplayProgram *ReplayProgramOf(int32_t memo) {
  ExprReplayProgram *program = TokenSlotPeek(memo).ExprReplay;
  return program == &NeverMark ? nullptr : program;
}

bool ReplayVerifiable(const ExprReplayProgram &program) { return !program.verified && !ReplayRecording; }

void ReplayVerify(int32_t memo, const ExtendedValue &incoming, const ExtendedValue &target) {
  ExprReplayProgram *program = ReplayProgramOf(memo);
  if (!program || AbortFlag || !ExprReplayEnabled) return;
  if (EvalNestingGuard::depth + program->nestingNeeded > EvalNestingLimit || !FinalTokenPlain(*program)) return;
  ExtendedValue value = 0;
  if (!Compute(*program, incoming, value)) return;  // not this time; perhaps the next
  bool same = SameBits(value, target);
  if (same && program->atomEnd == AtomNotLearnt) {
    // The single atom's token path ends right behind it, after its last read.
    program->atomEnd = SourcePosition;
    program->atomLastRead = TokenStartPosition;
    same = SourcePosition == program->finalStart && TokenStartPosition >= 0 &&
           TokenStartPosition < TokenCacheSlots && FinalTokenPlainSlot(TokenStartPosition, program->finalLocalSlot);
  }
  if (same) {
    const int32_t code = TokenCode, tokenClass = TokenClass, start = TokenStartPosition, position = SourcePosition;
    TokenRecord *pointer = TokenPointer;
    VariableRecord *variable = TokenVariable;
    KeywordRecord *keyword = TokenKeyword;
    Finish(*program);
    same = code == TokenCode && tokenClass == TokenClass && start == TokenStartPosition &&
           position == SourcePosition && pointer == TokenPointer && variable == TokenVariable &&
           keyword == TokenKeyword;
    TokenCode = code;
    TokenClass = tokenClass;
    TokenStartPosition = start;
    SourcePosition = position;
    TokenPointer = pointer;
    TokenVariable = variable;
    TokenKeyword = keyword;
  }
  // The whole-number runs must agree with Compute as well, or they are not
  // tried: the Long runs first, then those that take every numeric type, on
  // 32 bits, then on 64.
  if (same && program->whole == WholeNarrow) {
    int32_t narrow = 0;
    if (!ComputeWhole(*program, narrow) || !SameBits(static_cast<ExtendedValue>(narrow), target))
      SetWhole(*program, ExprReplayTypedWholeEnabled && TypedNarrowPays(*program) ? WholeTypedNarrow : WholeWide);
  }
  if (same && program->whole == WholeTypedNarrow) {
    int32_t narrow = 0;
    if (!ComputeTypedNarrow(*program, narrow) || !SameBits(static_cast<ExtendedValue>(narrow), target))
      SetWhole(*program, WholeWide);
  }
  if (same && program->whole == WholeWide) {
    int64_t wide = 0;
    if (!ComputeWide(*program, wide) || !SameBits(static_cast<ExtendedValue>(wide), target))
      SetWhole(*program, ExprReplayTypedWholeEnabled && TypedWholePays(*program, false) ? WholeTypedWide : WholeNone);
  }
  if (same && program->whole == WholeTypedWide) {
    int64_t wide = 0;
    if (!ComputeWide(*program, wide) || !SameBits(static_cast<ExtendedValue>(wide), target))
      SetWhole(*program, WholeNone);
  }
  if (same) {
    program->verified = 1;
    program->depthAllowed = EvalNestingLimit - program->nestingNeeded;
    // Each kept program is stamped by its first run with the checks.
    const bool isShort = program->shape != ShapeGeneral;
    if (program->whole == WholeNarrow && ExprReplayStampEnabled && (isShort || KeptPays(*program))) {
      // A short one stays on the narrow run in line, kept in its shape.
      if (isShort) program->shape |= ShapeKeptLong;
      else SetWhole(*program, WholeKept);
      program->stamp = DataObjectStamp - 1;
      program->stampScope = ScopeSerial;
    } else if (program->whole == WholeTypedNarrow && ExprReplayStampEnabled && (isShort || KeptPays(*program)) &&
               KeptTypedState(*program) != WholeTypedNarrow) {
      SetWhole(*program, WholeKeptInteger);  // any kept state: the first run stamps it with its own
      program->keptShort = !TypedWholePays(*program, false);
      program->stamp = DataObjectStamp - 1;
      program->stampScope = ScopeSerial;
    } else if (program->whole == WholeNone && ExprReplayStampEnabled && KeptExtendedState(*program)) {
      program->extendedKept = 1;
      program->stamp = DataObjectStamp - 1;
      program->stampScope = ScopeSerial;
    }
    return;
  }
  TokenRecord &slot = TokenArray[memo];
  SlotRelease(slot);
  slot.ExprReplay = slot.ExprSingleAtom ? nullptr : &NeverMark;
}

namespace {

// The sanitizer build checks that the run a program calls is the one its
// state names: a state written without SetWhole would leave it stale.
[[gnu::cold, gnu::noinline]] void WideRunCheck(const ExprReplayProgram &program) {
  if (program.wideRun != WideRunOf(program.whole))
    FastPathCheckFailed("typed kept run", "a program's run is not the one its whole-number state names");
}

// RunProgram's end on extended values, out of line, for a program whose
// whole-number runs gave way: Compute takes what they gave way on (a Double,
// an overflow, a negative zero), and later runs go to Compute at once.
[[gnu::noinline]] int32_t RunGivenWay(ExprReplayProgram &program, ExtendedValue &target) {
  ExtendedValue value;
  if (!Compute(program, target, value)) return 0;
  SetWhole(program, WholeNone);
  if (!FinalTokenPlain(program)) return 0;
  target = value;
  Finish(program);
  return 1;
}
// The same for a program on extended values whose reads are kept.
[[gnu::noinline]] int32_t RunKeptExtended(ExprReplayProgram &program, ExtendedValue &target) {
  ExtendedValue value;
  if (!ComputeKeptExtended(program, target, value) || !FinalTokenPlain(program)) return 0;
  target = value;
  Finish(program);
  return 1;
}

// ReplayRun's work: 2 when the whole-number run gave the value (whole holds
// it too), 1 when Compute did, 0 when the token path must run.
[[gnu::always_inline]] inline int32_t RunProgram(ExprReplayProgram &program, ExtendedValue &target, int64_t &whole) {
  // While recording, nested evaluations take the token path, which emits.
  // An unverified program allows no depth.
  if (EvalNestingGuard::depth > program.depthAllowed || AbortFlag || ReplayRecording || !ExprReplayEnabled) return 0;
  // The final token is served only once the value stands: its read is then
  // certain to come.
  if (program.whole && ExprReplayWholeEnabled) {
    if (program.whole == WholeNarrow) {
      int32_t narrow;
      if (ComputeNarrow(program, narrow)) {
        if (!FinalTokenPlain(program)) return 0;
        whole = narrow;
        target = static_cast<ExtendedValue>(narrow);
        Finish(program);
        return 2;
      }
    }
    // A 32-bit step overflowed where 64 bits did not (later runs take 64 bits
    // at once), or the typed runs gave the value.
    if constexpr (FastPathChecks) WideRunCheck(program);
    if (program.wideRun(program, whole)) {
      if (!FinalTokenPlain(program)) return 0;
      target = static_cast<ExtendedValue>(whole);
      Finish(program);
      return 2;
    }
    return RunGivenWay(program, target);
  }
  if (program.extendedKept) [[unlikely]] return RunKeptExtended(program, target);
  ExtendedValue value;
  if (!Compute(program, target, value)) return 0;
  if (!FinalTokenPlain(program)) return 0;
  target = value;
  Finish(program);
  return 1;
}

}  // namespace

bool ReplayRun(ExprReplayProgram &program, ExtendedValue &target) {
  int64_t whole;
  return RunProgram(program, target, whole) != 0;
}

int32_t ReplayRunWhole(ExprReplayProgram &program, ExtendedValue &target, int64_t &whole) {
  return RunProgram(program, target, whole);
}

namespace {

// The expression whose first token's read begins at position, as QuickOperand
// and QuickAssignedValue describe it. The memo slot is the one behind the
// first token, as the memoised entry point finds it.
[[gnu::always_inline]] inline int32_t QuickOperandAt(int32_t position, ExtendedValue &value, int64_t &whole) {
  TokenRecord *first = TokenSlotOf(position);
  // A token not scanned yet (Kind 0) points at slot 0 and is refused by both
  // ways below, before anything of that slot is used.
  // The switches are read where their memos are used: RunProgram reads
  // ExprReplayEnabled, and a single atom is marked only while AtomMemoEnabled.
  const TokenRecord &memo = TokenSlotPeek(first->NextPosition);
  // A program stands only where an evaluation began (ExprSeen): the memo's
  // fields are set and emptied together.
  if (ExprReplayProgram *program = memo.ExprReplay) {
    // The first token's read sets nothing that the program's end does not
    // set again: a delimiter (not the "[" of a value list), a number, a
    // keyword, a global or a local current in this scope (its frame slot
    // refreshes it as the read would).
    switch (first->Kind) {
      case TokenClassDelimiter:
        if (first->Code == OpOpenSquare) return 0;
        break;
      case TokenClassRelational:
      case TokenClassNumberLiteral:
      case TokenClassKeyword:
      case TokenClassGlobalVariable: break;
      case TokenClassLocalVariable:
        if (!LocalCacheFresh(first)) return 0;
        break;
      default: return 0;
    }
    return RunProgram(*program, value, whole);
  }
  // A single atom the memo reads directly: a number or a numeric scalar,
  // ended as their read by InlineGetToken ends.
  if (!memo.ExprSeen || !memo.ExprSingleAtom || ReplayRecording) return 0;
  int32_t found = 1;
  switch (first->Kind) {
    case TokenClassNumberLiteral:
      value = first->LiteralValue;
      TokenClass = TokenClassNumberLiteral;
      TokenCode = TokenClassUnknown;
      break;
    case TokenClassLocalVariable:
      if (!LocalCacheFresh(first)) return 0;
      [[fallthrough]];
    case TokenClassGlobalVariable: {
      if (first->Class != TokenClassNumericVariable) return 0;
      auto *variable = static_cast<VariableRecord *>(first->CachedRecord);
      if (!variable || variable->isArray) return 0;
      const DataObject *object = variable->dataObject;
      if (object && !object->link && !object->refIndex && object->dataPtr && object->count >= 1 &&
          object->typeCode == TypeCodeLong) {
        int32_t v;
        memcpy(&v, object->elementData, sizeof v);
        whole = v;
        value = v;
        found = 2;
      } else if (!ScalarNumberRead(value, variable)) {
        return 0;
      }
      TokenCode = first->Kind;
      TokenClass = TokenClassNumericVariable;
      TokenVariable = variable;
      break;
    }
    default: return 0;
  }
  TokenStartPosition = position;
  TokenPointer = first;
  SourcePosition = first->NextPosition;
  return found;
}

}  // namespace

int32_t QuickOperand(ExtendedValue &value, int64_t &whole) { return QuickOperandAt(SourcePosition, value, whole); }

int32_t QuickAssignedValue(ExtendedValue &value, int64_t &whole) {
  const TokenRecord *slot = TokenSlotOf(SourcePosition);
  if ((slot->Kind != TokenClassRelational && slot->Kind != TokenClassDelimiter) || slot->Code != OpAssign) return 0;
  return QuickOperandAt(slot->NextPosition, value, whole);
}

void ExprReplayRelease(int32_t from, int32_t to) {
  if (!TokenArray) return;
  if (from < 0) from = 0;
  for (int32_t i = from; i < to; ++i)
    if (TokenSlotPeek(i).ExprReplay) SlotRelease(TokenSlotPeek(i));
}
