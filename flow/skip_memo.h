// The memo of the IF and SELECT forward scans. A scan whose every read meets a
// slot that keeps its meaning once filled records, in the slot where it began,
// where its last read began and where its last read of a variable began. A
// later scan from there replays just those two reads: the cursor and every
// token global end as the full scan leaves them, and the caller sets the block
// level that the stop token gives. A scan that read local variables keeps the
// list of them too: their reads depend on the call, so the replay reads each
// again as the full scan would, or gives way to it; only a parameter read in
// the body of its own call is left to its next read, which gives the same
// record then. Private to the control-flow folder.
#pragma once

#include "engine/fast_paths.h"
#include "engine/keywords.h"
#include "engine/tokens.h"
#include "flow/flow.h"
#include "flow/flow_internal.h"

#include <type_traits>
#include <vector>

// Which scan a slot's memo belongs to (TokenRecord::SkipMemoKind), with
// SkipMemoReadsLocals added when it lists reads of locals (SkipMemoLocals),
// so that a memo without any is told by the one comparison of its kind.
enum : uint8_t {
  SkipMemoIfBranch = 1, SkipMemoElse = 2, SkipMemoCaseNext = 3, SkipMemoCaseEnd = 4, SkipMemoLineRest = 5,
  SkipMemoReadsLocals = 0x80
};

// The lists of the local variables memoised scans read, one after another:
// each is start, count, then the count slots, start being the slot of the
// memo that names it, so that a list never stands for another slot's scan.
// Element 0 is no list's. Emptied with the SELECT tables (SelectTablesRelease).
extern std::vector<int32_t> SkipMemoLocalReads;
// Added to a listed slot that reads a parameter of the function it belongs
// to: a call's parameters hold their records from its binding to its end, so
// a later read of one in the same scope gives what a refresh by the scan
// would have given, and a replay in the body of a call of that function may
// leave its cache to that read.
inline constexpr int32_t SkipMemoParameterRead = int32_t{1} << 30;
// Added to the last entry when it is the scan's last read of a variable:
// the replay serves that one itself when it reads its record. A memo whose
// list holds nothing else is not marked SkipMemoReadsLocals.
inline constexpr int32_t SkipMemoReadByReplay = int32_t{1} << 29;
inline constexpr int32_t SkipMemoEntryFlags = SkipMemoParameterRead | SkipMemoReadByReplay;
// Whether the local slot at position reads a parameter of its function.
bool SkipMemoReadsParameter(int32_t position);
// The switches SkipMemoEnabled and CaseItemsMemoEnabled: engine/fast_paths.h.

// Files the count local slots of a memo made at start and gives the index of
// its list: held when that is an equal list of start already, else a new
// one; 0 when no list can be kept.
int32_t SkipMemoLocalsFile(int32_t start, int32_t held, const int32_t *locals, int32_t count);
// Whether each local slot of the list at index, start's, reads now as the
// full scan would read it: still a local's slot, and its cache one of the
// current scope or refreshed from the frame slot as the read refreshes it
// (TokenVariable and TokenClass may change; the replay sets both). False, with
// both as they were, when one cannot be served so: the scan then runs in full
// and reads them itself.
bool SkipMemoLocalsServe(int32_t start, int32_t index);

// A local of a list that the in-line refresh refuses, served as its read
// serves it; the token globals that serve sets are given back at once.
[[gnu::noinline]] bool SkipMemoServeInFull(TokenRecord *slot);
// SkipMemoLocalsServe in line, for the replays: the list's checks and
// refreshes without a call, the full serve of an entry apart. Without
// setsGlobals TokenVariable and TokenClass are left alone: a replay sets both
// itself when it is made (serving its last variable read itself), and a scan
// in full that follows a replay refused reads the listed locals again; a
// parameter's entry is then passed in the body of a call of its function.
template <bool setsGlobals>
[[gnu::always_inline]] inline bool SkipMemoLocalsServeInLine(int32_t start, int32_t index) {
  const int32_t *const table = SkipMemoLocalReads.data();
  const uint32_t size = static_cast<uint32_t>(SkipMemoLocalReads.size());
  // The list's start and count lie in the table, and its count slots too.
  if (index <= 0 || static_cast<uint32_t>(index) + 2 > size) return false;
  const int32_t *at = table + index;
  const int32_t count = at[1];
  if (at[0] != start || count <= 0 || static_cast<uint32_t>(count) > size - static_cast<uint32_t>(index) - 2)
    return false;
  at += 2;
  const int32_t *end = at + count;
  if (!setsGlobals && (end[-1] & SkipMemoReadByReplay) && --end == at) return true;
  const int32_t serial = ScopeSerial;
  // What TokenSlotRefresh reads of the level, read once for the list: a
  // level without an owner refreshes nothing in line.
  const StackFrame *const frame = SlotServeFrame();
  const FunctionRecord *owner = nullptr;
  VariableRecord *const *records = nullptr;
  uint32_t used = 0;
  // The function whose parameters' entries are passed: that of the running
  // call when names resolve in its own level (its arguments are bound).
  const FunctionRecord *bound = nullptr;
  if (frame) {
    owner = frame->slotsOwner;
    records = frame->slotRecords;
    used = static_cast<uint32_t>(frame->slotsUsed);
    if (!setsGlobals && frame == StackFrames + StackLevel && frame->functionRecord == owner) bound = owner;
  }
  // The last local served: its record and class are what the reads leave.
  const TokenRecord *served = nullptr;
  do {
    const int32_t entry = *at;
    const uint32_t position = static_cast<uint32_t>(entry & ~SkipMemoEntryFlags);
    if (position >= static_cast<uint32_t>(TokenCacheSlots)) return false;
    TokenRecord *const slot = TokenArray + position;
    if (slot->Kind != TokenClassLocalVariable) return false;
    if (slot->CachedScopeSerial == serial) {
      if constexpr (FastPathChecks) LocalCacheCheck(slot);
      continue;
    }
    if ((entry & SkipMemoParameterRead) && bound && slot->SlotFunction == bound) continue;
    served = slot;
    // TokenSlotRefresh with the level's fields read above.
    const uint32_t number = static_cast<uint32_t>(slot->SlotNumber);
    if (owner && owner == slot->SlotFunction && number < used) {
      VariableRecord *const found = records[number];
      if (found && !found->link) {
        const int16_t tokenClass = LocalClassOfMainType.of[found->mainType];
        if (tokenClass) {
          slot->CachedRecord = found;
          slot->CachedScopeSerial = serial;
          slot->Class = tokenClass;
          continue;
        }
      }
    }
    if (!SkipMemoServeInFull(slot)) return false;
  } while (++at != end);
  if (setsGlobals && served) {
    TokenVariable = static_cast<VariableRecord *>(served->CachedRecord);
    TokenClass = served->Class;
  }
  return true;
}


// SkipMemoLocalsServeInLine<false> apart, for the replays.
[[gnu::noinline]] bool SkipMemoLocalsServeForReplay(int32_t start, int32_t index);

// Watches the reads of one scan. Anything whose re-read may change later
// (names not resolved, "." paths that retype the name behind them,
// declarations that retype the names they declare, type and class names, and
// slots not scanned yet) makes the scan one that is not recorded. Locals are
// listed, for the replay to read them again.
struct SkipRecorder {
  static constexpr int32_t LocalsHeld = 64;
  int32_t start;
  bool replayable = true;
  int32_t lastVariable = 0;   // no scan begins at 0, so 0 is "none"
  int32_t lastKeyword = 0;
  int32_t localCount = 0;
  int32_t locals[LocalsHeld];

  SkipRecorder() : start(SourcePosition) {}

  [[gnu::always_inline]] void Look() {
    if (!replayable) return;
    const int32_t position = SourcePosition;
    const TokenRecord *slot = TokenSlotOf(position);
    switch (slot->Kind) {
      case TokenClassDelimiter:
        if (slot->Code == OpPoint) replayable = false;
        return;
      case TokenClassRelational:
      case TokenClassStringLiteral:
      case TokenClassNumberLiteral:
      case TokenClassFunction:
        return;
      case TokenClassKeyword:
        if (!slot->KeywordRef || slot->KeywordRef->Handler == &Dim) replayable = false;
        lastKeyword = position;
        return;
      case TokenClassGlobalVariable:
        lastVariable = position;
        return;
      case TokenClassLocalVariable: {
        // A token put back and read again is listed once.
        const int32_t at = static_cast<int32_t>(slot - TokenArray);
        if (localCount == 0 || locals[localCount - 1] != at) {
          if (localCount == LocalsHeld || at >= SkipMemoReadByReplay) {
            replayable = false;
            return;
          }
          locals[localCount++] = at;
        }
        lastVariable = position;
        return;
      }
      default:
        replayable = false;
        return;
    }
  }
  [[gnu::always_inline]] void Read() {
    Look();
    InlineGetToken();
  }
  // The code of the next token, read and put back.
  [[gnu::always_inline]] int32_t Peek() {
    const int32_t position = SourcePosition;
    Read();
    SourcePosition = position;
    return TokenCode;
  }
  // SkipToEndOfLine with the reads watched.
  int32_t ToEndOfLine(int32_t last) {
    while (TokenCode != TokenCodeEndOfLine && TokenCode != TokenCodeEndOfFile && !AbortFlag) {
      last = TokenCode;
      Look();
      TokenGetNext();
    }
    return last;
  }
  // After a scan that ended at its stop token (the token just read): the memo
  // of the scan's start slot, unless that slot holds another scan's memo.
  void Store(uint8_t kind) const {
    if (!replayable || AbortFlag || !SkipMemoEnabled) return;
    TokenMemo &key = TokenMemoFor(TokenArray[start]);
    if (key.SkipMemoKind != 0 && (key.SkipMemoKind & ~SkipMemoReadsLocals) != kind) return;
    int32_t list = 0;
    // A local read last is the list's last entry: the replay serves it
    // itself, as the list would have served it, to read its record.
    const int32_t last = lastVariable != 0 ? static_cast<int32_t>(TokenSlotOf(lastVariable) - TokenArray) : 0;
    bool serves = false;
    if (localCount != 0) {
      int32_t listed[LocalsHeld];
      for (int32_t i = 0; i < localCount; ++i)
        listed[i] = SkipMemoReadsParameter(locals[i]) ? locals[i] | SkipMemoParameterRead : locals[i];
      serves = localCount > 1 || locals[0] != last;
      if (locals[localCount - 1] == last) listed[localCount - 1] = last | SkipMemoReadByReplay;
      list = SkipMemoLocalsFile(start, key.SkipMemoLocals, listed, localCount);
      if (list == 0) {
        // An older memo here may list other reads: its kind alone is
        // dropped, not the scan part (ScanMemoClear), which holds the other
        // scans' targets and the list index the next filing offers again.
        key.SkipMemoKind = 0;
        return;
      }
    }
    key.SkipMemoKind = serves ? kind | SkipMemoReadsLocals : kind;
    key.SkipMemoStop = TokenStartPosition;
    key.SkipMemoVariable = lastVariable;
    key.SkipMemoKeyword = lastKeyword;
    key.SkipMemoLocals = list;
  }
};

// What a scan leaves and its replay must leave alike: the cursor, every token
// global, the scan switches, the block levels and the error state.
struct ScanEnd {
  int32_t source, start, code, tokenClass, ifLevel, selectLevel;
  const TokenRecord *pointer;
  const void *variable, *keyword, *udt, *classRecord, *function;
  uint8_t abort, allowUnknown, noLookup;

  static ScanEnd Now() {
    return {SourcePosition, TokenStartPosition, TokenCode, TokenClass, IfLevel, SelectLevel, TokenPointer,
            TokenVariable, TokenKeyword, TokenUdt, TokenClassRecord, TokenFunction, AbortFlag,
            AllowUnknownIdentifiers, NoIdentifierLookup};
  }
  // The state a scan began in, for the check to scan again from there. The
  // records the globals named are the engine's own, so only their addresses
  // are put back.
  void Restore() const {
    SourcePosition = source;
    TokenStartPosition = start;
    TokenCode = code;
    TokenClass = tokenClass;
    IfLevel = ifLevel;
    SelectLevel = selectLevel;
    TokenPointer = const_cast<TokenRecord *>(pointer);
    TokenVariable = static_cast<VariableRecord *>(const_cast<void *>(variable));
    TokenKeyword = static_cast<KeywordRecord *>(const_cast<void *>(keyword));
    TokenUdt = static_cast<UdtRecord *>(const_cast<void *>(udt));
    TokenClassRecord = static_cast<ClassRecord *>(const_cast<void *>(classRecord));
    TokenFunction = static_cast<FunctionRecord *>(const_cast<void *>(function));
    AbortFlag = abort;
    AllowUnknownIdentifiers = allowUnknown;
    NoIdentifierLookup = noLookup;
  }
  bool operator==(const ScanEnd &) const = default;
};

// The skip memo's rule, checked in the sanitizer build after a replay: the
// scan in full from where the replay began (before), made as the caller makes
// it without the memo (full), ends exactly where the replay ended. Nothing is
// filed by that scan; a difference ends the process.
// Where the scan began, kept only where it is checked: nothing otherwise.
struct ScanUnchecked {};
template <bool Checked = FastPathChecks>
[[gnu::always_inline]] inline std::conditional_t<Checked, ScanEnd, ScanUnchecked> ScanBegins() {
  if constexpr (Checked) return ScanEnd::Now();
  else return {};
}
using ScanStart = decltype(ScanBegins());

template <typename Start, typename Full>
[[gnu::always_inline]] inline void SkipMemoCheck(const Start &before, Full full) {
  if constexpr (std::is_same_v<Start, ScanEnd>) {
    const ScanEnd replayed = ScanEnd::Now();
    before.Restore();
    const uint8_t enabled = SkipMemoEnabled;
    SkipMemoEnabled = 0;
    full();
    SkipMemoEnabled = enabled;
    if (!(ScanEnd::Now() == replayed))
      FastPathCheckFailed("skip memo", "a replayed scan does not end where the scan in full ends");
  } else {
    (void)before;
    (void)full;
  }
}

// Whether the slot of a memo's last variable read still reads as it did: a
// global's, or a local's whose cache is of the current scope or served now as
// its read serves it (the memo's list of locals, served first, holds it, but
// may have left a parameter's cache to its reads).
[[gnu::always_inline]] inline bool SkipMemoVariableHolds(TokenRecord *variable) {
  if (variable->Kind == TokenClassGlobalVariable) return true;
  if (variable->Kind != TokenClassLocalVariable) return false;
  return LocalCacheFresh(variable) || SkipMemoServeInFull(variable);
}

// The replay of the memo of kind at the cursor, for a stop token whose code
// stops(code) accepts. False when there is none (the scan then runs in full),
// nothing changed but the caches of locals refreshed as any read of them now
// refreshes them; true with the stop token just read. The reads of locals are
// served as the full scan would serve them (a parameter's in its own call left
// to its next read), then the last read of a variable and the stop are made as
// InlineGetToken makes them; of the variable read only TokenVariable outlives
// the stop's.
template <bool servesInLine = false, typename Stops>
[[gnu::always_inline]] inline bool SkipMemoReplay(uint8_t kind, Stops stops) {
  if (AbortFlag || TokenCode == TokenCodeEndOfFile) return false;
  const int32_t start = SourcePosition;
  const TokenMemo &key = TokenMemoOf(TokenSlotPeek(start));
  const uint8_t memo = key.SkipMemoKind;
  if (memo != kind && memo != (kind | SkipMemoReadsLocals)) return false;
  const int32_t stopAt = key.SkipMemoStop, variableAt = key.SkipMemoVariable;
  TokenRecord *stop = TokenSlotOf(stopAt);
  if (stop->Kind != TokenClassKeyword || !stops(stop->Code)) return false;
  if (memo != kind && !(servesInLine ? SkipMemoLocalsServeInLine<false>(start, key.SkipMemoLocals)
                                     : SkipMemoLocalsServeForReplay(start, key.SkipMemoLocals)))
    return false;
  if (variableAt != 0) {
    TokenRecord *variable = TokenSlotOf(variableAt);
    if (!SkipMemoVariableHolds(variable)) return false;
    TokenVariable = static_cast<VariableRecord *>(variable->CachedRecord);
  }
  (void)TokenSlotLoadAs(TokenClassKeyword, stop);
  TokenStartPosition = stopAt;
  TokenPointer = stop;
  SourcePosition = stop->NextPosition;
  return true;
}

// The replay of a SkipMemoLineRest memo at the cursor: the reads up to the
// line end, whose token globals are those of its last reads of a variable, a
// keyword and the line end. False when there is none, nothing changed but
// the caches of locals, as for SkipMemoReplay; the slots it names are checked
// to hold what they held. A local it serves is found, so no read of it could
// have raised an error, whichever lookup switches the full reads had.
[[gnu::always_inline]] inline bool LineRestMemoReplay() {
  if (AbortFlag) return false;
  const int32_t start = SourcePosition;
  const TokenMemo &key = TokenMemoOf(TokenSlotPeek(start));
  const uint8_t memo = key.SkipMemoKind;
  if (memo != SkipMemoLineRest && memo != (SkipMemoLineRest | SkipMemoReadsLocals)) return false;
  const int32_t stopAt = key.SkipMemoStop, variableAt = key.SkipMemoVariable, keywordAt = key.SkipMemoKeyword;
  TokenRecord *stop = TokenSlotOf(stopAt);
  if (stop->Kind != TokenClassDelimiter || stop->Code != TokenCodeEndOfLine) return false;
  const TokenRecord *keyword = keywordAt != 0 ? TokenSlotOf(keywordAt) : nullptr;
  if (keyword && keyword->Kind != TokenClassKeyword) return false;
  if (memo != SkipMemoLineRest && !SkipMemoLocalsServeForReplay(start, key.SkipMemoLocals)) return false;
  TokenRecord *variable = variableAt != 0 ? TokenSlotOf(variableAt) : nullptr;
  if (variable && !SkipMemoVariableHolds(variable)) return false;
  if (variable) TokenVariable = static_cast<VariableRecord *>(variable->CachedRecord);
  if (keyword) TokenKeyword = keyword->KeywordRef;
  (void)TokenSlotLoadAs(TokenClassDelimiter, stop);
  TokenStartPosition = stopAt;
  TokenPointer = stop;
  SourcePosition = stop->NextPosition;
  return true;
}
