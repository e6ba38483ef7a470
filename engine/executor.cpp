// The statement dispatcher: reads the first token of each statement from the
// token cache, reports new lines to an installed trace hook and dispatches on
// the token's class. The main flow and function bodies share one dispatcher.
#include "engine/engine.h"
#include "engine/fast_paths.h"

#include "data/data.h"
#include "eval/eval.h"
#include "flow/flow.h"
#include "flow/flow_internal.h"
#include "procs/procs.h"

#include <cstring>
#include <iterator>

TraceHandlerFunction TraceHandler = nullptr;
int32_t TraceCurrentLine = 0, TracePreviousLine = 0, TraceLastResult = 0;

namespace {

// What a statement did to its loop.
enum class Flow { Next, EndLoop };

// Takes one waiting message of the platform queue. A quit request is removed
// but remembered, so that the hold loop of the trace step can post it again.
void PumpOneMessage(bool *quitSeen, int32_t *quitCode) {
  PlatformMessage message;
  if (!PlatformPeekMessage(&message, 0, 0, 0, true)) return;
  if (message.message == PlatformMessageQuit) {
    *quitSeen = true;
    *quitCode = static_cast<int32_t>(message.wParam);
    return;
  }
  PlatformDispatchMessage(message);
}

// True when line number `line` of SourceText (pieces between CR LF pairs, the
// first being line 1) holds nothing but blanks.
bool SourceLineIsBlank(int32_t line) {
  std::string_view text = DynStrView(SourceText);
  size_t start = 0;
  for (int32_t n = 1; n < line; ++n) {
    size_t crlf = text.find("\r\n", start);
    if (crlf == std::string_view::npos) return true;   // no such piece
    start = crlf + 2;
  }
  size_t end = text.find("\r\n", start);
  if (end == std::string_view::npos) end = text.size();
  for (size_t i = start; i < end; ++i)
    if (text[i] != ' ') return false;
  return true;
}

void CallStatementHandler(const KeywordRecord *keyword) try {
  if (keyword->CallingType < 1 || keyword->CallingType > 3) return;
  keyword->Handler();
} catch (...) {
  RaiseCaughtOutOfMemory();
}

// A keyword statement of either loop (the words a body handles itself have
// been taken out before). Returns EndLoop for Stop.
Flow KeywordStatement() {
  KeywordRecord *keyword = TokenKeyword;
  switch (TokenPointer->ReturnKind) {
    case 0:
      if (TokenCode == KeywordIdStop) {
        AbortFlag = 1;
        return Flow::EndLoop;
      }
      if (!keyword->Handler) {
        RaiseRunTimeError(ErrKeywordMisplacedSeeInfo, "");
        break;
      }
      CallStatementHandler(keyword);
      break;
    case 20: {
      if (!keyword->Handler) {
        RaiseRunTimeError(ErrInternalNumberWithoutCode, "");
        break;
      }
      if (keyword->CallingType == 1 && keyword->ReturnSubtype == 20) {
        (void)reinterpret_cast<NumberHandler>(keyword->Handler)();
      } else {
        ExtendedValue scratch = 0;
        CallNumericKeyword(keyword, &scratch);
      }
      break;
    }
    case 30:
      if (TokenCode == KeywordIdMid) {
        AssignMidStatement();
        break;
      }
      if (!keyword->Handler) {
        RaiseRunTimeError(ErrInternalStringWithoutCode, "");
        break;
      }
      DynStrFree(CallStringKeyword());
      break;
    default:
      break;
  }
  return Flow::Next;
}

// A statement that begins with a delimiter: line ends and separators are
// skipped, the end of the text ends the loop, "." starts a With member statement.
Flow DelimiterStatement() {
  switch (TokenCode) {
    case TokenCodeEndOfLine:
    case OpColon:
    case OpSemicolon:
      return Flow::Next;
    case TokenCodeEndOfFile:
      return Flow::EndLoop;
    case OpPoint:
      // WithLevel is the count of the scans too, and a run may leave it
      // below 0 for the next one: only a level the stack holds is read.
      if (WithLevel >= 1 && WithLevel <= WithStackLevels && WithStack && WithStack[WithLevel - 1] != 0)
        WithMemberStatement();
      // Outside a With block the "." is consumed and the rest of the line is
      // read as the next statement.
      return Flow::Next;
    default:
      RaiseRunTimeError(ErrInvalidDelimiter, "");
      return Flow::Next;
  }
}

// The statements whose class both loops dispatch alike.
Flow CommonStatement() {
  switch (TokenClass) {
    case TokenClassKeyword:
      return KeywordStatement();
    case TokenClassDelimiter:
      return DelimiterStatement();
    case TokenClassNumericVariable:
      AssignNumericVariable(TokenVariable);
      return Flow::Next;
    case TokenClassStringVariable:
    case TokenClassGuidVariable:
      AssignStringVariable(TokenVariable);
      return Flow::Next;
    case TokenClassVariantVariable:
      AssignVariantVariable();
      return Flow::Next;
    case TokenClassObjectVariable: {
      DynString text = nullptr;
      ExtendedValue number = 0;
      ClassObjectMemberCall(CallContextStatement, TokenVariable, &text, &number);
      DynStrFree(text);
      return Flow::Next;
    }
    case TokenClassUdt:
      // A type name at the start of a statement is no assignment target.
      if (TokenCode == 60) {
        RaiseRunTimeError(ErrUnknownKeyword, "");
      } else {
        AssignUdtVariable(TokenVariable, 0, 0);
      }
      return Flow::Next;
    case TokenClassUnknown: {
      // The first read allows unknown names for the equate statement; a local
      // cached by an earlier call that this call has not declared is a
      // variable that is not defined, as it is inside an expression.
      if (TokenPointer->Kind == TokenClassLocalVariable) {
        RaiseRunTimeError(ErrVariableNotDefined, "");
        return Flow::Next;
      }
      std::string_view name = DynStrView(CurrentTokenText);
      if (!name.empty() && (name[0] == '$' || name[0] == '%')) {
        EquateStatement();
      } else {
        RaiseRunTimeError(ErrUnknownKeyword, "");
      }
      return Flow::Next;
    }
    default:
      RaiseRunTimeError(ErrUnknownKeyword, "");
      return Flow::Next;
  }
}

// The host's statement budget ran out: a silent stop, kept at 1 so that
// whatever still runs stops at its next statement too.
[[gnu::noinline, gnu::cold]] bool StatementBudgetSpent() {
  StatementBudget = 1;
  AbortFlag = 1;
  return false;
}

// What a statement start's slot was found to begin, kept in its StatementMemo so
// that later passes dispatch at once. Only slots that keep their meaning once
// filled are memoised (a retyped slot changes its Kind, which the memo is
// checked against); every other statement takes the full dispatch each time.
enum : uint8_t {
  StatementMemoNone = 0,
  StatementMemoSeparator,   // line end, ":" or ";"
  StatementMemoKeyword,     // a statement keyword run by its handler in both loops
  StatementMemoNumeric,     // a numeric global variable: its assignment
  StatementMemoString,      // a string or GUID global variable: its assignment
  StatementMemoKeywordRead, // any other keyword: read at once, dispatched in full
  StatementMemoLocal,       // a local variable: read as InlineGetToken reads it, dispatched by its class
  StatementMemoFunction,    // a function name: its call
  // Statement keywords whose record ran the named flow handler when the memo
  // was made: as StatementMemoKeyword, the handler run in line while the
  // record still names it (InLineKeyword: IF and ELSE in both loops, CASE
  // and SELECT in the main flow).
  StatementMemoIf,
  StatementMemoElse,        // ELSE and ELSEIF
  StatementMemoCase,
  StatementMemoSelect,
  // END whose record ran End: as StatementMemoKeywordRead in a body, which
  // runs its END lines itself; in line in the main flow as above.
  StatementMemoEnd,
};
// The result of ReadStatementStart that ends the loop.
constexpr int32_t StatementStartStop = -1;

// The memo of a statement keyword other than END by the handler its record
// names now.
uint8_t InLineMemoOf(const KeywordRecord *keyword) {
  if (!keyword) return StatementMemoKeyword;
  const KeywordHandler handler = keyword->Handler;
  if (handler == &If) return StatementMemoIf;
  if (handler == &Else) return StatementMemoElse;
  if (handler == &Case) return StatementMemoCase;
  if (handler == &Select) return StatementMemoSelect;
  return StatementMemoKeyword;
}

// The memo of a slot just read as a statement start. Keywords that a body
// handles itself, Stop, and keywords that return a value keep the full
// dispatch; only their read is memoised.
uint8_t StatementMemoOf(const TokenRecord *slot) {
  switch (slot->Kind) {
    case TokenClassDelimiter:
      return slot->Code == TokenCodeEndOfLine || slot->Code == OpColon || slot->Code == OpSemicolon
                 ? StatementMemoSeparator
                 : StatementMemoNone;
    case TokenClassKeyword:
      if (slot->ReturnKind != ReturnKindStatement) return StatementMemoKeywordRead;
      switch (slot->Code) {
        case KeywordIdEnd:
          return slot->KeywordRef && slot->KeywordRef->Handler == &End ? StatementMemoEnd : StatementMemoKeywordRead;
        case KeywordIdStop:
        case KeywordIdFunction:
        case KeywordIdSub:
        case KeywordIdReturn:
          return StatementMemoKeywordRead;
        default:
          return InLineMemoOf(slot->KeywordRef);
      }
    case TokenClassGlobalVariable:
      if (slot->Class == TokenClassNumericVariable) return StatementMemoNumeric;
      if (slot->Class == TokenClassStringVariable || slot->Class == TokenClassGuidVariable) return StatementMemoString;
      return StatementMemoNone;
    case TokenClassLocalVariable:
      return StatementMemoLocal;
    case TokenClassFunction:
      return StatementMemoFunction;
    default:
      return StatementMemoNone;
  }
}

// The slot kind each memo was made for.
constexpr int16_t MemoSlotKind[] = {0,
                                    TokenClassDelimiter,
                                    TokenClassKeyword,
                                    TokenClassGlobalVariable,
                                    TokenClassGlobalVariable,
                                    TokenClassKeyword,
                                    TokenClassLocalVariable,
                                    TokenClassFunction,
                                    TokenClassKeyword,
                                    TokenClassKeyword,
                                    TokenClassKeyword,
                                    TokenClassKeyword,
                                    TokenClassKeyword};
static_assert(std::size(MemoSlotKind) == StatementMemoEnd + 1);

// The reads of a memoised statement start, each the slot reader's load of a
// slot of the kind its memo checked: the token globals, the cursor, and
// unknown names refused again.
[[gnu::always_inline]] inline void EnterStatementSlot(int32_t position, TokenRecord *slot) {
  TokenStartPosition = position;
  TokenPointer = slot;
  SourcePosition = slot->NextPosition;
  AllowUnknownIdentifiers = 0;
}
template <int32_t Kind>
[[gnu::always_inline]] inline void ReadStartOfKind(int32_t position, TokenRecord *slot) {
  (void)TokenSlotLoadAs(Kind, slot);
  EnterStatementSlot(position, slot);
}
[[gnu::always_inline]] inline void ReadSeparatorStart(int32_t position, TokenRecord *slot) {
  ReadStartOfKind<TokenClassDelimiter>(position, slot);
}
[[gnu::always_inline]] inline void ReadKeywordStart(int32_t position, TokenRecord *slot) {
  ReadStartOfKind<TokenClassKeyword>(position, slot);
}
[[gnu::always_inline]] inline void ReadGlobalStart(int32_t position, TokenRecord *slot) {
  ReadStartOfKind<TokenClassGlobalVariable>(position, slot);
}
[[gnu::always_inline]] inline void ReadFunctionStart(int32_t position, TokenRecord *slot) {
  ReadStartOfKind<TokenClassFunction>(position, slot);
}
// A local cached at an earlier scope that its frame slot cannot refresh is
// resolved again with unknown names allowed, as the first read of a
// statement allows them.
[[gnu::always_inline]] inline void ReadLocalStart(int32_t position, TokenRecord *slot) {
  if (TokenSlotLoadAs(TokenClassLocalVariable, slot) == SlotLoad::StaleLocal) {
    TokenStartPosition = position;
    TokenPointer = slot;
    AllowUnknownIdentifiers = 1;
    TokenRereadLocal(slot);
    SourcePosition = slot->NextPosition;
    AllowUnknownIdentifiers = 0;
    return;
  }
  EnterStatementSlot(position, slot);
}

// Whether statement starts may be read from their memo at once: no budget to
// count, no trace hook to call and no error standing, all read at once.
// Otherwise ReadStatementStart takes them. The record is read from memory on
// every pass, so a condition raised by a handler that ran in the statement
// before (a timer's, the trace hook's, a module's) is seen at the next one.
[[gnu::always_inline]] inline bool StatementStartsUnwatched() {
  static_assert(sizeof(StatementWatchRecord) == 2 * sizeof(uint32_t));
  uint32_t words[2];
  std::memcpy(words, &StatementWatch, sizeof words);
  return (words[0] | words[1]) == 0;
}

// Steps 1 and 2 of a pass: the statement's first token and the trace step.
// Gives StatementStartStop when the loop must end, else the statement's memo
// (StatementMemoNone: the full dispatch decides). A slot with a valid memo is
// read here as InlineGetToken reads it, without its tests of the kind; a
// local is read by InlineGetToken itself.
[[gnu::always_inline]] inline int32_t ReadStatementStart() {
  int32_t position = SourcePosition;
  TokenRecord *slot = TokenSlotOf(position);
  uint32_t memo = slot->StatementMemo;
  if (memo != StatementMemoNone && memo != StatementMemoLocal && slot->Kind == MemoSlotKind[memo]) {
    switch (memo) {
      case StatementMemoSeparator:
        ReadSeparatorStart(position, slot);
        break;
      case StatementMemoKeyword:
      case StatementMemoKeywordRead:
      case StatementMemoIf:
      case StatementMemoElse:
      case StatementMemoCase:
      case StatementMemoSelect:
      case StatementMemoEnd:
        ReadKeywordStart(position, slot);
        break;
      case StatementMemoFunction:
        ReadFunctionStart(position, slot);
        break;
      default:
        ReadGlobalStart(position, slot);
        break;
    }
  } else {
    AllowUnknownIdentifiers = 1;
    InlineGetToken();
    AllowUnknownIdentifiers = 0;
    // Only a read that delivered this very slot describes it: the end of the
    // text and a failed scan leave TokenPointer at an earlier token.
    // With StatementMemoEnabled off no memo is filed: every start then
    // misses the memo routes and takes this full read and dispatch.
    memo = StatementMemoNone;
    if (TokenPointer == slot && StatementMemoEnabled) {
      memo = StatementMemoOf(slot);
      slot->StatementMemo = static_cast<uint8_t>(memo);
    }
  }
  if (StatementBudget != 0 && --StatementBudget == 0) [[unlikely]] {
    StatementBudgetSpent();
    return StatementStartStop;
  }
  // The trace hook may move the cursor: its statements take the full dispatch.
  if (TraceInstalled == 1 && TraceHandler && !PreParseActive) [[unlikely]]
    return TraceNewLine() ? StatementMemoNone : StatementStartStop;
  return static_cast<int32_t>(memo);
}

// The statement keyword of a StatementMemoKeyword slot, as KeywordStatement
// runs it (the record's handler is looked at afresh: a module may replace it).
[[gnu::always_inline]] inline void MemoKeywordStatement() {
  const KeywordRecord *keyword = TokenKeyword;
  if (!keyword->Handler) [[unlikely]] {
    RaiseRunTimeError(ErrKeywordMisplacedSeeInfo, "");
    return;
  }
  if (keyword->CallingType < 1 || keyword->CallingType > 3) return;
  // As in CallStatementHandler: what the handler throws ends this statement only.
  try {
    keyword->Handler();
  } catch (...) {
    RaiseCaughtOutOfMemory();
  }
}

// A statement that is a call: both results are dropped. The declared-call
// path is reached through the same entry.
void CallAndDropResults(FunctionRecord *function) {
  ExtendedValue number = 0;
  DynString text = nullptr;
  FunctionExecute(&number, &text, function, 0, 0, nullptr);
  DynStrFree(text);
}

// Function calls in the main flow go by the record's flags.
void MainFunctionCall() {
  FunctionRecord *function = TokenPointer->FunctionRef;
  if (!function) return;
  if (function->isScript || function->hasLibrary || function->addressLater) CallAndDropResults(function);
}

// A text result, apart so that the number's store, run on every call of a
// numeric function, saves no registers for it.
[[gnu::noinline]] void StoreBodyText() {
  DynString text = nullptr;
  ParseStringText(text);
  if (!AbortFlag) CallResultTakeString(text);
  DynStrFree(text);
}

// FUNCTION = value, RETURN value and the running function's own name: the
// value that follows is the running call's result.
void StoreBodyResult(int16_t returnKind) {
  if (returnKind == ReturnKindNumber) {
    ExtendedValue value = 0;
    InlineAtomArgument(value);
    if (!AbortFlag) CallResultStoreNumber(value);
  } else if (returnKind == ReturnKindString) {
    StoreBodyText();
  }
}

// Whether the token behind the cursor is a line end, looked at without a read.
bool NextSlotIsLineEnd() {
  bool atEnd = false;
  const TokenRecord *slot = TokenSlotAt(&atEnd);
  return slot && slot->Code == TokenCodeEndOfLine;
}

// In line in the body loop: it runs a body's END and FUNCTION = lines on every call.
[[gnu::always_inline]] inline Flow BodyKeywordStatement(int16_t returnKind) {
  switch (TokenCode) {
    case KeywordIdFunction:
    case KeywordIdSub:
      // The slot behind the word is examined without a read.
      if (!TokenSkipIfCode(OpAssign)) {
        RaiseRunTimeError(ErrEqualSignExpected, "");
        return Flow::Next;
      }
      StoreBodyResult(returnKind);
      return Flow::Next;
    case KeywordIdReturn:
      if (!NextSlotIsLineEnd()) StoreBodyResult(returnKind);
      // The next pass reads the body's END line and ends the call there.
      if (!AbortFlag) SkipToEndFunction();
      return Flow::Next;
    default:
      break;
  }
  if (TokenPointer->ReturnKind == 0) {
    if (TokenCode == KeywordIdStop) {
      AbortFlag = 1;
      return Flow::EndLoop;
    }
    if (TokenCode == KeywordIdEnd) {
      ReadWordOrDelimiter();
      switch (TokenCode) {
        case KeywordIdFunction:
        case KeywordIdSub:
          return Flow::EndLoop;
        case KeywordIdIf:
          IfLevel -= 1;
          break;
        case KeywordIdSelect:
          SelectLevel -= 1;
          CheckSelectLevel();
          break;
        case KeywordIdWith:
          WithStackPop();
          break;
        default:
          break;   // any other word is consumed
      }
      return Flow::Next;
    }
  }
  return KeywordStatement();
}

void BodyFunctionCall(FunctionRecord *running, int16_t returnKind) {
  FunctionRecord *function = TokenPointer->FunctionRef;
  if (function && function == running) {
    if (TokenNextIs(OpAssign)) {
      StoreBodyResult(returnKind);
      return;
    }
    SourcePosition = TokenStartPosition;
    running->SizingKnown = 1;
  }
  int32_t kind = TokenPointer->ReturnKind;
  if (kind != 20 && kind != 30 && function && function->kind == FunctionKindFunction) {
    RaiseRunTimeError(ErrInternalReturnMainType, "");
    return;
  }
  // As in the main flow, a record that is neither a script function nor a
  // declared one calls nothing.
  if (function && (function->isScript || function->hasLibrary || function->addressLater))
    CallAndDropResults(function);
}

// The reduced dispatcher of an executed text: keywords run as in the loops,
// line ends and separators are skipped, every other token is passed over.
// 1 when a statement left AbortFlag set; Stop sets it and gives 0.
ExtendedValue ExecutedTextLoop() {
  for (;;) {
    AllowUnknownIdentifiers = 1;
    TokenGetNext();
    AllowUnknownIdentifiers = 0;
    if (!StatementStartsUnwatched()) [[unlikely]] {
      if (AbortFlag) return 1;
      if (StatementBudget != 0 && --StatementBudget == 0) {
        StatementBudgetSpent();
        return 1;
      }
    }
    if (TokenClass == TokenClassKeyword) {
      if (KeywordStatement() == Flow::EndLoop) return 0;
    } else if (TokenClass == TokenClassDelimiter) {
      switch (TokenCode) {
        case TokenCodeEndOfLine:
        case OpColon:
        case OpSemicolon:
          break;
        case TokenCodeEndOfFile:
          return 0;
        default:
          RaiseRunTimeError(ErrInvalidDelimiter, "");
          break;
      }
    }
    if (AbortFlag) return 1;
  }
}

}  // namespace

bool TraceNewLine() {
  if (TraceInstalled != 1 || !TraceHandler || PreParseActive) return true;
  int32_t line = TokenSlotPeek(TokenStartPosition).LineNumber;
  if (line == 0) return true;
  TraceCurrentLine = line;
  if (TraceCurrentLine == TracePreviousLine) return true;
  if (TraceLastResult == TraceAbort || AbortFlag || SourceLineIsBlank(TraceCurrentLine)) {
    TracePreviousLine = TraceCurrentLine;
    return true;
  }
  bool quitSeen = false;
  int32_t quitCode = 0;
  do {
    TraceLastResult = TraceHandler(TraceLastResult, TracePreviousLine, TraceCurrentLine);
    PumpOneMessage(&quitSeen, &quitCode);
  } while (TraceLastResult == TraceHold && TokenCode != TokenCodeEndOfFile && !AbortFlag);
  // A quit request taken while the hook held the line is the host's: give it back.
  if (quitSeen) PlatformPostQuitMessage(quitCode);
  if (TraceLastResult == TraceAbort) {
    RaiseRunTimeError(ErrTraceAborted, "");
    return false;
  }
  TracePreviousLine = TraceCurrentLine;
  return true;
}

// A handler that leaves the cursor at a statement it would run itself next
// (a CASE behind one that did not match) runs it at once when the loop's
// memoised pass would read that start and call that handler: the starts
// unwatched, the slot memoised as a statement keyword of that code, its
// record still naming the handler. The start is read here as that pass
// reads it; the loop's test for an error after a statement is the caller's.
namespace {

// Whether the loop's memoised pass would run the start in slot by handler:
// memoised as a statement keyword of that code, its record naming handler.
[[gnu::always_inline]] inline bool ChainedStartRuns(const TokenRecord *slot, int32_t code, void (*handler)()) {
  const uint8_t memo = slot->StatementMemo;
  if ((memo != StatementMemoKeyword && memo != StatementMemoCase) || slot->Kind != TokenClassKeyword ||
      slot->Code != code)
    return false;
  const KeywordRecord *keyword = slot->KeywordRef;
  return keyword && keyword->Handler == handler && keyword->CallingType >= 1 && keyword->CallingType <= 3;
}

}  // namespace

bool ChainedStatementStart(int32_t code, void (*handler)()) {
  if (!StatementStartsUnwatched()) return false;
  const int32_t position = SourcePosition;
  TokenRecord *slot = TokenSlotOf(position);
  if (!ChainedStartRuns(slot, code, handler)) return false;
  ReadKeywordStart(position, slot);
  return true;
}

// The start a scan has just read and given back: its read set the globals
// the pass's read of it sets, so only the cursor goes behind it.
bool ChainedStatementRead(int32_t code, void (*handler)()) {
  if (!StatementStartsUnwatched()) return false;
  TokenRecord *slot = TokenPointer;
  if (!ChainedStartRuns(slot, code, handler)) return false;
  SourcePosition = slot->NextPosition;
  AllowUnknownIdentifiers = 0;
  return true;
}

// The start behind the separators at the cursor, as the memoised pass takes
// it: the separators are passed unread, since the read of that start sets
// again every global their reads set.
bool ChainedStatementBehindSeparators(int32_t code, void (*handler)()) {
  if (!StatementStartsUnwatched()) return false;
  int32_t position = SourcePosition;
  TokenRecord *slot = TokenSlotOf(position);
  if (slot->StatementMemo != StatementMemoSeparator || slot->Kind != TokenClassDelimiter) return false;
  do {
    position = slot->NextPosition;
    slot = TokenSlotOf(position);
  } while (slot->StatementMemo == StatementMemoSeparator && slot->Kind == TokenClassDelimiter);
  if (!ChainedStartRuns(slot, code, handler)) return false;
  ReadKeywordStart(position, slot);
  return true;
}

// A statement whose start memo names its kind runs here; false leaves the
// others to the full dispatch of the loop.
[[gnu::always_inline]] static inline bool RunMemoisedStatement(int32_t memo) {
  if (memo == StatementMemoKeyword || (memo >= StatementMemoIf && memo <= StatementMemoSelect)) MemoKeywordStatement();
  else if (memo == StatementMemoNumeric) AssignNumericVariable(TokenVariable);
  else if (memo == StatementMemoString) AssignStringVariable(TokenVariable);
  else if (memo != StatementMemoSeparator) return false;
  return true;
}

// The full dispatch of each loop by the class of the statement's first token.
[[gnu::always_inline]] static inline Flow MainDispatch() {
  if (TokenClass == TokenClassFunction) {
    MainFunctionCall();
    return Flow::Next;
  }
  return CommonStatement();
}
[[gnu::always_inline]] static inline Flow BodyDispatch(FunctionRecord *function, int16_t returnKind) {
  if (TokenClass == TokenClassKeyword) return BodyKeywordStatement(returnKind);
  if (TokenClass == TokenClassFunction) {
    BodyFunctionCall(function, returnKind);
    return Flow::Next;
  }
  return CommonStatement();
}

// What a statement read from its memo left its loop to do. Missed: the
// statement at SourcePosition has no memo, or one made for another kind, and
// the loop's checked pass takes it (separators before it have been passed).
enum class MemoRun { Missed, Next, End };

// What differs between the two statement loops, and nothing else. The main
// flow runs a statement and then ends on an error it left; a body reads the
// next statement start and ends on an error left by the statement before,
// before anything of that start runs, and runs its END, FUNCTION = and
// RETURN lines and the calls of its own name itself.
struct MainRoute {
  [[gnu::always_inline]] static constexpr bool EndsBeforeRun() { return false; }
  [[gnu::always_inline]] static MemoRun After(Flow flow) { return flow == Flow::EndLoop || AbortFlag ? MemoRun::End : MemoRun::Next; }
  // A memoised pass leaves its error to the watch test of the next one,
  // which AbortFlag is part of: the loop ends there, before any read.
  static constexpr bool EndsAtWatchedError = true;
  // CASE, SELECT and END run in line (IF and ELSE do in both loops).
  static constexpr bool InlinesKeywords = true;
  [[gnu::always_inline]] static MemoRun AfterMemo(Flow flow) { return flow == Flow::EndLoop ? MemoRun::End : MemoRun::Next; }
  // A statement word (no result) other than Stop runs as KeywordStatement
  // would run it: END and the other words memoised for the bodies' sake.
  [[gnu::always_inline]] Flow Keyword() const {
    if (TokenPointer->ReturnKind != 0 || TokenCode == KeywordIdStop) return KeywordStatement();
    MemoKeywordStatement();
    return Flow::Next;
  }
  [[gnu::always_inline]] void Call() const { MainFunctionCall(); }
  [[gnu::always_inline]] Flow Dispatch() const { return MainDispatch(); }
};
struct BodyRoute {
  FunctionRecord *function;
  int16_t returnKind;
  [[gnu::always_inline]] static bool EndsBeforeRun() { return AbortFlag != 0; }
  [[gnu::always_inline]] static MemoRun After(Flow flow) { return flow == Flow::EndLoop ? MemoRun::End : MemoRun::Next; }
  // An error left by a statement ends the body at the next start's read.
  static constexpr bool EndsAtWatchedError = false;
  // CASE and SELECT call their handlers, so that the calls' code stays small.
  static constexpr bool InlinesKeywords = false;
  [[gnu::always_inline]] static MemoRun AfterMemo(Flow flow) { return After(flow); }
  [[gnu::always_inline]] Flow Keyword() const { return BodyKeywordStatement(returnKind); }
  [[gnu::always_inline]] void Call() const { BodyFunctionCall(function, returnKind); }
  [[gnu::always_inline]] Flow Dispatch() const { return BodyDispatch(function, returnKind); }
};

// A statement that begins with a local variable: the assignments of the
// classes CommonStatement gives them; false for every other class.
[[gnu::always_inline]] static inline bool RunLocalStatement() {
  if (TokenClass == TokenClassNumericVariable) {
    AssignNumericVariable(TokenVariable);
    return true;
  }
  if (TokenClass == TokenClassStringVariable || TokenClass == TokenClassGuidVariable) {
    AssignStringVariable(TokenVariable);
    return true;
  }
  return false;
}

// The slot behind a separator, as a pass begins at it.
[[gnu::always_inline]] static inline TokenRecord *SlotBehind(TokenRecord *separator, int32_t &position) {
  position = separator->NextPosition;
  return TokenSlotOf(position);
}

// The separators passed from SourcePosition up to slot, read as their passes
// read them (only the last one's globals outlive the others). Nothing when
// the slot at SourcePosition is slot itself.
[[gnu::noinline]] static void ReadSeparatorsBefore(const TokenRecord *slot) {
  int32_t position = SourcePosition;
  TokenRecord *separator = TokenSlotOf(position);
  if (separator == slot) return;
  for (;;) {
    const int32_t behind = separator->NextPosition;
    TokenRecord *next = TokenSlotOf(behind);
    if (next == slot) break;
    position = behind;
    separator = next;
  }
  ReadSeparatorStart(position, separator);
}

// The routes to a statement's handler, and what each is for:
// - MemoStatement<Route>: a start whose memo holds, read from it and run at
//   once while the starts are unwatched (no budget, no trace hook);
// - ReadStatementStart + RunMemoisedStatement: the checked pass, which counts
//   the budget, calls the trace hook, and makes or uses the memo;
// - Route::Dispatch, then CommonStatement: the full dispatch by the class of
//   the start, for whatever no memo runs (CommonStatement is what both loops
//   share; each loop's Dispatch takes first what it runs apart);
// - ExecutedTextLoop: an executed text, whose reduced dispatcher reads every
//   start in full and runs only keywords and separators.

// A statement keyword of an in-line memo: its flow handler runs in line
// while the record still names it (as MemoKeywordStatement would call it),
// IF and ELSE (branch) in both loops, the other words in the main flow only;
// a body's other words, and a record that names another handler now, take
// MemoKeywordStatement.
template <typename Route, void (*Handler)(), bool Branch = false>
[[gnu::always_inline]] static inline void InLineKeyword() {
  const KeywordRecord *keyword = TokenKeyword;
  if ((Branch || Route::InlinesKeywords) && keyword->Handler == Handler && keyword->CallingType >= 1 &&
      keyword->CallingType <= 3) {
    try {
      Handler();
    } catch (...) {
      RaiseCaughtOutOfMemory();
    }
  } else {
    MemoKeywordStatement();
  }
}

// One pass for a memoised start while the starts are unwatched, doing what
// ReadStatementStart and the full pass would do (the passes of the
// separators before it included). No error stands when it begins, and none
// can arise before the statement runs but by the re-read of a local: the
// test of a body's loop for an error left by the statement before is made
// only there (a pass that begins with an error standing is the checked one).
// A separator's pass reads it alone and the next pass begins at once: every global that read sets is set again by the
// read of the start behind it, so the separators passed are read only when
// no memoised start behind them is read here, and then only the last one
// (a separator reached with an error standing is read and ends the loop).
template <typename Route>
[[gnu::always_inline]] static inline MemoRun MemoStatement(int32_t position, TokenRecord *slot, const Route &route) {
  Flow flow = Flow::Next;
  // Nearly every start lies behind a line end: separators are passed before
  // the dispatch on the memo of what follows them.
  if (slot->StatementMemo == StatementMemoSeparator && slot->Kind == TokenClassDelimiter) {
    slot = SlotBehind(slot, position);
    // Blank lines and runs of ":" are rare.
    while (slot->StatementMemo == StatementMemoSeparator && slot->Kind == TokenClassDelimiter) [[unlikely]]
      slot = SlotBehind(slot, position);
  }
  switch (slot->StatementMemo) {
    case StatementMemoKeyword:
      if (slot->Kind != TokenClassKeyword) goto missed;
      ReadKeywordStart(position, slot);
      MemoKeywordStatement();
      return route.AfterMemo(flow);
    case StatementMemoIf:
      if (slot->Kind != TokenClassKeyword) goto missed;
      ReadKeywordStart(position, slot);
      InLineKeyword<Route, &If, true>();
      return route.AfterMemo(flow);
    case StatementMemoElse:
      if (slot->Kind != TokenClassKeyword) goto missed;
      ReadKeywordStart(position, slot);
      InLineKeyword<Route, &Else, true>();
      return route.AfterMemo(flow);
    case StatementMemoCase:
      if (slot->Kind != TokenClassKeyword) goto missed;
      ReadKeywordStart(position, slot);
      InLineKeyword<Route, &Case>();
      return route.AfterMemo(flow);
    case StatementMemoSelect:
      if (slot->Kind != TokenClassKeyword) goto missed;
      ReadKeywordStart(position, slot);
      InLineKeyword<Route, &Select>();
      return route.AfterMemo(flow);
    case StatementMemoEnd:
      if (slot->Kind != TokenClassKeyword) goto missed;
      ReadKeywordStart(position, slot);
      if constexpr (Route::InlinesKeywords) InLineKeyword<Route, &End>();
      else flow = route.Keyword();
      return route.AfterMemo(flow);
    case StatementMemoNumeric:
      if (slot->Kind != TokenClassGlobalVariable) goto missed;
      ReadGlobalStart(position, slot);
      AssignNumericVariable(TokenVariable);
      return route.AfterMemo(flow);
    case StatementMemoString:
      if (slot->Kind != TokenClassGlobalVariable) goto missed;
      ReadGlobalStart(position, slot);
      AssignStringVariable(TokenVariable);
      return route.AfterMemo(flow);
    case StatementMemoKeywordRead:
      if (slot->Kind != TokenClassKeyword) goto missed;
      ReadKeywordStart(position, slot);
      flow = route.Keyword();
      return route.AfterMemo(flow);
    case StatementMemoLocal:
      if (slot->Kind != TokenClassLocalVariable) goto missed;
      // The re-read of a local that its frame slot cannot refresh may look
      // at the cursor: the separators before it are read first.
      if (!LocalCacheFresh(slot)) [[unlikely]] ReadSeparatorsBefore(slot);
      ReadLocalStart(position, slot);
      if (route.EndsBeforeRun()) return MemoRun::End;
      if (!RunLocalStatement()) flow = route.Dispatch();
      return route.AfterMemo(flow);
    case StatementMemoFunction:
      if (slot->Kind != TokenClassFunction) goto missed;
      ReadFunctionStart(position, slot);
      route.Call();
      return route.AfterMemo(flow);
    default:
      goto missed;
  }
missed:
  ReadSeparatorsBefore(slot);
  return MemoRun::Missed;
}

// The passes of a loop until it ends: true when the budget or the trace hook
// ended it, false when a statement or an error did. Memoised passes follow one
// another while the starts stay unwatched; an error a statement left makes the
// next start watched, and the main flow ends there, before anything is read.
// A pass begun with an error standing otherwise is the checked one, which ends
// the loop as the memoised pass did.
template <typename Route>
[[gnu::always_inline]] static inline bool StatementPasses(const Route &route) {
  for (;;) {
    if (StatementStartsUnwatched()) [[likely]] {
      MemoRun run;
      do {
        const int32_t position = SourcePosition;
        run = MemoStatement(position, TokenSlotOf(position), route);
      } while (run == MemoRun::Next && StatementStartsUnwatched());
      if (run == MemoRun::End) return false;
      if (run == MemoRun::Next && Route::EndsAtWatchedError && AbortFlag) return false;
    }
    int32_t memo = ReadStatementStart();
    if (memo == StatementStartStop) return true;
    if (route.EndsBeforeRun()) return false;
    Flow flow = Flow::Next;
    if (!RunMemoisedStatement(memo)) flow = route.Dispatch();
    if (route.After(flow) == MemoRun::End) return false;
  }
}

// The try blocks of the two loops are entered once per run and per call, not
// per statement: what a statement throws ends its loop with error 0.
bool MainStatementLoop() try {
  return StatementPasses(MainRoute{});
} catch (...) {
  return CaughtOutOfMemory(false);
}

// Taken into both kinds of call by the link-time optimiser (a build without
// it keeps the call, hence the silenced warning).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] void ExecuteBody(FunctionRecord *function, int16_t returnKind) try {
  // Every script call nests here on the native stack: refuse a call that
  // would leave too little of it instead of overflowing.
  if (PlatformNativeStackRemaining() < ExecuteBodyStackReserve) {
    RaiseRunTimeError(ErrRunTime, "Call stack overflow");
    return;
  }
  (void)StatementPasses(BodyRoute{function, returnKind});
} catch (...) {
  RaiseCaughtOutOfMemory();
}
#pragma GCC diagnostic pop

ExtendedValue ExecuteCode() {
  DynString argument = Quorvelin_Parse1String();
  std::string_view text = DynStrView(argument);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty() || AbortFlag || !TokenArray) {
    DynStrFree(argument);
    return 0;
  }
  // A text may execute another text: each level nests on the native stack.
  if (PlatformNativeStackRemaining() < ExecuteBodyStackReserve) {
    DynStrFree(argument);
    RaiseRunTimeError(ErrRunTime, "Call stack overflow");
    return 1;
  }
  const uint32_t append = DynStrLen(SourceText);
  const int32_t slots = TokenCacheSlots;
  const int32_t savedSource = SourcePosition, savedStart = TokenStartPosition;
  const ProgramTextLeave leave(savedSource, ScratchAreaStart[0]);
  // Every line of a script ends in a line end; the text's last line gets one
  // too, so that a statement that looks for the end of its line (Loop, Next,
  // a block's closing words) finds it at the end of the text as well.
  const bool closeLine = text.back() != '\r' && text.back() != '\n';
  if (append + static_cast<uint64_t>(text.size()) > INT32_MAX - 203 || !DynStrAppendAt(&SourceText, append, text) ||
      (closeLine && !DynStrAppendAt(&SourceText, DynStrLen(SourceText), "\r\n"))) {
    (void)DynStrResize(&SourceText, append);
    SourceTextPtr = SourceText;
    DynStrFree(argument);
    RaiseRunTimeError(ErrRunTime, "Out of memory");
    return 1;
  }
  DynStrFree(argument);
  SourceTextPtr = SourceText;
  const int32_t start = static_cast<int32_t>(append), end = static_cast<int32_t>(DynStrLen(SourceText));
  // The loaded program had its TABs made blanks; the executed text gets the same.
  for (int32_t i = start; i < end; ++i)
    if (SourceText[i] == '\t') SourceText[i] = ' ';
  ExtendedValue result = 1;
  if (end + 201 <= TokenCacheSlots || TokenCacheResize(end)) {
    TokenSlotsClear(start, TokenCacheSlots);
    try {
      // Read once as the pre-parse reads a script, so that the block scans
      // (a false IF, an unmatched CASE, an EXIT) find every keyword ahead of
      // them, and an unclosed RawText block is reported before the text runs.
      CacheKeywordsFrom(start, true);
      SourcePosition = TokenStartPosition = start;
      if (!AbortFlag) result = ExecutedTextLoop();
    } catch (...) {
      RaiseCaughtOutOfMemory();
      result = 1;
    }
  }
  // A text executed inside this one cached its tokens from this text's end on:
  // left there, they would be read as this text's last token when the caller
  // scans this end again. Every slot from the append point on is emptied.
  TokenSlotsClear(start, TokenCacheSlots);
  if (TokenCacheSlots != slots) (void)TokenCacheResize(slots - 201);
  (void)DynStrResize(&SourceText, append);
  SourceTextPtr = SourceText;
  SourcePosition = savedSource;
  TokenStartPosition = savedStart;
  // The text's last slot is gone: the token pointer names the caller's.
  TokenPointer = &TokenArray[savedStart];
  return result;
}
