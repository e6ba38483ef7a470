// IF, #IF, ELSEIF, ELSE and ENDIF, run where they stand in the token stream: a
// true branch just goes on, an untaken one is passed by a forward scan that
// counts IF nesting in IfLevel. A scan that can be replayed is memoised in the
// slot where it begins (flow/skip_memo.h), so a loop pays for it once.
#include "flow/skip_memo.h"

#include "eval/eval.h"
#include "engine/loader.h"
#include "engine/keyword_ids.h"
#include "engine/tokens.h"

#include <algorithm>
#include <exception>

std::vector<int32_t> SkipMemoLocalReads;

namespace {
// Bounds the side table: a text that keeps changing under its memos cannot
// make it grow without end (a scan that finds it full is not memoised).
constexpr size_t SkipMemoLocalReadsLimit = size_t{1} << 20;

}  // namespace

// The list sets the token globals from its last served slot when it is
// served whole and asked to.
bool SkipMemoServeInFull(TokenRecord *slot) {
  VariableRecord *const variable = TokenVariable;
  const int32_t tokenClass = TokenClass;
  // As the read of a local whose cache is of another scope begins.
  TokenClass = slot->Class;
  const bool served = TokenSlotServe(slot);
  TokenVariable = variable;
  TokenClass = tokenClass;
  return served;
}

int32_t SkipMemoLocalsFile(int32_t start, int32_t held, const int32_t *locals, int32_t count) {
  std::vector<int32_t> &table = SkipMemoLocalReads;
  const size_t size = table.size();
  if (held > 0 && static_cast<size_t>(held) + 2 + static_cast<size_t>(count) <= size && table[held] == start &&
      table[held + 1] == count && std::equal(locals, locals + count, table.begin() + held + 2))
    return held;
  if (size + static_cast<size_t>(count) + 3 > SkipMemoLocalReadsLimit) return 0;
  try {
    ReserveMore(table, static_cast<size_t>(count) + 3, SkipMemoLocalReadsLimit);
  } catch (const std::exception &) {
    return 0;   // a memo is only a saving: without room the scan runs in full
  }
  if (table.empty()) table.push_back(0);
  const int32_t index = static_cast<int32_t>(table.size());
  table.push_back(start);
  table.push_back(count);
  table.insert(table.end(), locals, locals + count);
  return index;
}

bool SkipMemoReadsParameter(int32_t position) {
  if (position <= 0 || position >= TokenCacheSlots || position >= SkipMemoReadByReplay) return false;
  const TokenRecord &slot = TokenSlotPeek(position);
  const FunctionRecord *function = slot.SlotFunction;
  if (slot.Kind != TokenClassLocalVariable || !function || slot.SlotNumber < 0) return false;
  // The parameter's own name token holds the number its name has.
  for (int32_t i = 0; i < function->parameterCount; ++i) {
    const int32_t at = function->parameters[i].nameIndex;
    if (at > 0 && at < TokenCacheSlots && TokenSlotPeek(at).SlotFunction == function &&
        TokenSlotPeek(at).SlotNumber == slot.SlotNumber)
      return true;
  }
  return false;
}

bool SkipMemoLocalsServe(int32_t start, int32_t index) { return SkipMemoLocalsServeInLine<true>(start, index); }

bool SkipMemoLocalsServeForReplay(int32_t start, int32_t index) {
  return SkipMemoLocalsServeInLine<false>(start, index);
}

namespace {

void ScanSwitchesOn() {
  AllowUnknownIdentifiers = 1;
  NoIdentifierLookup = 1;
}
void ScanSwitchesOff() {
  NoIdentifierLookup = 0;
  AllowUnknownIdentifiers = 0;
}

// A nested IF met by a scan: its line is passed whole, and it opens a block
// only when THEN ends that line.
void PassNestedIf(SkipRecorder &reads) {
  if (reads.ToEndOfLine(0) == KeywordIdThen) IfLevel += 1;
}

// The tokens at which the scans of this file stop.
constexpr auto IfBranchStop = [](int32_t code) { return code == KeywordIdElse || code == KeywordIdElseIf || code == KeywordIdEndIf || code == KeywordIdIf; };
constexpr auto ElseStop = [](int32_t code) { return code == KeywordIdEndIf || code == KeywordIdIf; };

[[gnu::noinline]] uint8_t ScanIfBranch(int32_t start);

// SkipRestOfLine with its reads watched, memoised where it began when they
// can be replayed.
[[gnu::noinline]] void ScanLineRest() {
  SkipRecorder reads;
  ScanSwitchesOn();
  while (!AbortFlag) {
    reads.Read();
    if (TokenCode == TokenCodeEndOfLine || TokenCode == TokenCodeEndOfFile) break;
  }
  ScanSwitchesOff();
  if (TokenCode == TokenCodeEndOfLine) reads.Store(SkipMemoLineRest);
}

// TokenSkipIfCode(KeywordIdThen) with its test of a scanned slot in line: the
// cursor stands at THEN on every pass of an IF.
[[gnu::always_inline]] inline bool ThenFollows() {
  const int32_t position = SourcePosition;
  const TokenRecord *slot = &TokenSlotPeek(position);
  if (slot->Kind == 0 || slot->Kind == TokenClassBlank) [[unlikely]] return TokenSkipIfCode(KeywordIdThen);
  TokenStartPosition = position;
  if (slot->Code != KeywordIdThen) return false;
  SourcePosition = slot->NextPosition;
  return true;
}

// The IF and #IF statements; hash: the #IF rules (no THEN). Each handler has
// its own copy, so that IF runs without a call to a shared one.
[[gnu::always_inline]] inline void IfStatement(bool hash) {
  for (;;) {
    if (AbortFlag) return;
    IfLevel += 1;
    ExtendedValue value = 0;
    InlineAtomArgument(value);
    if (!hash && !ThenFollows()) {
      RaiseRunTimeError(ErrThenExpected, "");
      return;
    }
    if (ConditionHolds(value)) return;
    bool block;
    if (hash) {
      block = TokenNextIs(TokenCodeEndOfLine);
    } else if (const TokenRecord *next = TokenSlotOf(SourcePosition);
               next->Kind == TokenClassDelimiter && next->Code == TokenCodeEndOfLine) {
      // A block IF whose line end is read already. The replay of the skip
      // behind it sets every global that read sets, so the read is made
      // only for the skip in full.
      const int32_t lineEnd = SourcePosition, start = IfLevel;
      const ScanStart before = ScanBegins();
      SourcePosition = next->NextPosition;
      if (SkipMemoReplay(SkipMemoIfBranch, IfBranchStop)) {
        ScanSwitchesOff();   // as the skip leaves them
        IfLevel = TokenCode == KeywordIdElse ? start + 1 : start - 1;
        SkipMemoCheck(before, [&] {
          InlineGetToken();
          ScanSwitchesOn();
          ScanIfBranch(start);
          ScanSwitchesOff();
        });
        if (TokenCode != KeywordIdElseIf) return;
        continue;
      }
      SourcePosition = lineEnd;
      InlineGetToken();
      block = true;
    } else {
      // A memo here was made by the skip of this line's rest: the look at
      // the next token is one of that skip's reads.
      const ScanStart before = ScanBegins();
      if (LineRestMemoReplay()) {
        ScanSwitchesOff();
        IfLevel -= 1;
        SkipMemoCheck(before, [] {
          (void)PeekCode();
          ScanLineRest();
          IfLevel -= 1;
        });
        return;
      }
      block = PeekCode() == TokenCodeEndOfLine;
      if (block) InlineGetToken();
    }
    if (!block) {
      // A single-line IF: the rest of the line goes, any ELSE on it included.
      if (hash) SkipRestOfLine();
      else ScanLineRest();
      IfLevel -= 1;
      return;
    }
    if (!SkipIfBranch()) return;
  }
}

// Whether the line of the token that starts at position holds an IF or #IF
// keyword before it: an ELSE there belongs to a single-line IF that was true.
// scanned tells whether every token before it on the line was scanned, so
// that the answer holds for every later pass.
bool SingleLineIfBefore(int32_t position, bool &scanned) {
  const char *text = SourceText;
  int32_t start = position;
  while (start > 0 && text[start - 1] != '\n') --start;
  scanned = true;
  for (int32_t at = start; at < position;) {
    const TokenRecord &slot = TokenSlotPeek(at);
    if (slot.Kind == TokenClassKeyword && (slot.Code == KeywordIdIf || slot.Code == KeywordIdHashIf)) return true;
    if (slot.Kind != 0 && slot.NextPosition > at) {
      at = slot.NextPosition;
    } else {
      scanned = false;
      at += 1;
    }
  }
  return false;
}

// The scans of SkipIfBranch and Else read in full, kept apart from their
// memoised replays. ScanIfBranch gives 1 when it stopped behind an ELSEIF.
[[gnu::noinline]] uint8_t ScanIfBranch(int32_t start) {
  int32_t previous = 0;
  uint8_t result = 0;
  SkipRecorder reads;
  bool stop = false;
  while (!stop && IfLevel >= start && !AbortFlag && TokenCode != TokenCodeEndOfFile) {
    reads.Read();
    switch (TokenCode) {
      case KeywordIdElse:
        if (previous != KeywordIdCase && IfLevel == start) {
          IfLevel += 1;
          stop = true;
        }
        break;
      case KeywordIdElseIf:
        if (IfLevel == start) {
          IfLevel -= 1;
          result = 1;
          stop = true;
        }
        break;
      case KeywordIdEndIf:
        IfLevel -= 1;
        break;
      case KeywordIdEnd: {
        int32_t at = TokenStartPosition;
        if (reads.Peek() == KeywordIdIf) {
          IfLevel -= 1;
          reads.Read();
        } else if (ScanLeavesBody(at)) {
          RaiseRunTimeError(ErrIfWithoutEndIf, "");
        }
        break;
      }
      case KeywordIdIf:
        PassNestedIf(reads);
        break;
      case KeywordIdHashIf:
        IfLevel += 1;
        break;
      case TokenCodeEndOfFile:
        RaiseRunTimeError(ErrIfWithoutEndIf, "");
        break;
      default:
        break;
    }
    previous = TokenCode;
  }
  if ((stop || IfLevel < start) && TokenCode != TokenCodeEndOfFile) reads.Store(SkipMemoIfBranch);
  return result;
}

[[gnu::noinline]] void ScanElse(int32_t start, bool memoised) {
  SkipRecorder reads;
  while (IfLevel >= start && !AbortFlag && TokenCode != TokenCodeEndOfFile) {
    reads.Read();
    switch (TokenCode) {
      case KeywordIdEndIf:
        IfLevel -= 1;
        break;
      case KeywordIdEnd:
        if (ScanLeavesBody(TokenStartPosition)) {
          RaiseRunTimeError(ErrIfWithoutEndIf, "");
          break;
        }
        reads.Read();
        if (TokenCode == KeywordIdIf) IfLevel -= 1;
        else SourcePosition = TokenStartPosition;
        break;
      case KeywordIdIf:
        PassNestedIf(reads);
        break;
      case KeywordIdHashIf:
        IfLevel += 1;
        break;
      default:
        break;
    }
  }
  if (memoised && IfLevel < start && TokenCode != TokenCodeEndOfFile) reads.Store(SkipMemoElse);
}

}  // namespace

// Taken into the main flow's memoised pass by the link-time optimiser (a
// build without it keeps the call, hence the silenced warning).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] void If() { IfStatement(false); }
#pragma GCC diagnostic pop

void HashIf() { IfStatement(true); }

uint8_t SkipIfBranch() {
  ScanSwitchesOn();
  int32_t start = IfLevel;
  uint8_t result = 0;
  const ScanStart before = ScanBegins();
  if (SkipMemoReplay(SkipMemoIfBranch, IfBranchStop)) {
    // The levels the scan ends with: one up after ELSE, one down after
    // ELSEIF or the block's end.
    if (TokenCode == KeywordIdElse) {
      IfLevel = start + 1;
    } else {
      IfLevel = start - 1;
      result = TokenCode == KeywordIdElseIf;
    }
    ScanSwitchesOff();
    SkipMemoCheck(before, [&] {
      ScanIfBranch(start);
      ScanSwitchesOff();
    });
    return result;
  }
  result = ScanIfBranch(start);
  ScanSwitchesOff();
  return result;
}

// Taken into the main flow's memoised pass by the link-time optimiser (a
// build without it keeps the call, hence the silenced warning).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] void Else() {
  int32_t keyword = TokenCode;
  // A memo of the scan behind it is made only on a pass that found no IF
  // before it on its line, every token there scanned: the keywords of a line
  // keep their slots, so that answer holds while the memo does.
  const uint8_t memo = TokenMemoOf(TokenSlotPeek(SourcePosition)).SkipMemoKind & ~SkipMemoReadsLocals;
  bool scanned = true;
  if (memo != SkipMemoElse && SingleLineIfBefore(TokenStartPosition, scanned)) {
    // The ELSE part of a true single-line IF: only the rest of its line goes.
    SkipRestOfLine();
    return;
  }
  ScanSwitchesOn();
  if (keyword == KeywordIdElse) IfLevel += 1;
  int32_t start = IfLevel;
  const ScanStart before = ScanBegins();
  if (SkipMemoReplay<true>(SkipMemoElse, ElseStop)) {
    IfLevel = start - 1;
    ScanSwitchesOff();
    SkipMemoCheck(before, [&] {
      ScanElse(start, scanned);
      ScanSwitchesOff();
    });
    return;
  }
  ScanElse(start, scanned);
  ScanSwitchesOff();
}
#pragma GCC diagnostic pop

void EndIf() {
  IfLevel -= 1;
  if (IfLevel < 0) RaiseRunTimeError(ErrEndIfWithoutIf, "");
}
