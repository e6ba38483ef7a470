// tokens.h: the token cache, its slot record and codes, and the cursor globals
// every reader shares, with the in-line reads and slot tests of the hot paths
// (they serve a local from its frame slot, hence data.h).
#pragma once

#include "core/core.h"
#include "core/run_error.h"
#include "data/data.h"
#include "engine/fast_paths.h"

#include <stdint.h>

#include <string_view>

// ---- Token record, codes and cursor (engine/token.cpp, engine/scanner.cpp) ----
// The token cache has one slot per character offset of SourceText: the first
// read at an offset scans and fills the slot, every later read re-reads it.
// Positions are always character offsets, never token numbers.
struct VariableRecord;
struct KeywordRecord;
struct UdtRecord;
struct ClassRecord;
struct FunctionRecord;

// SourceText belongs to the loader (engine/loader.cpp, engine/loader.h).
extern DynString SourceText;

// Token classes: the values of a slot's Kind and of TokenClass.
enum : int32_t {
  TokenClassScriptClass = 700,
  TokenClassBlank = 0x3f3,
  TokenClassDelimiter = 0x3f4,
  TokenClassNumberLiteral = 0x3f5,
  TokenClassKeyword = 0x3f6,
  TokenClassRelational = 0x3f7,
  TokenClassGlobalVariable = 0x3f8,
  TokenClassLocalVariable = 0x3f9,
  TokenClassIdentifier = 0x3fb,
  TokenClassStringLiteral = 0x3fc,
  TokenClassUnknown = 0x3fe,
  TokenClassNumericVariable = 0x3ff,
  TokenClassStringVariable = 0x400,
  TokenClassFunction = 0x401,
  TokenClassUdt = 0x402,
  TokenClassUdtElement = 0x403,
  TokenClassVariantVariable = 0x404,
  TokenClassGuidVariable = 0x405,
  TokenClassLocalDeclaration = 0x406,
  TokenClassObjectVariable = 0x407,
  TokenClassClassMethod = 0x408,
  TokenClassClassProperty = 0x409,
};

enum : int32_t { TokenCodeEndOfLine = 0x3e9, TokenCodeEndOfFile = 0x3ea };

// Codes of delimiter tokens; "=" is delivered as a relational token but its
// code OpAssign opens the closed range of assignment codes 0x5f0 to 0x5f7.
enum : int32_t {
  OpOpenParen = 0x5dd,
  OpCloseParen = 0x5de,
  OpPlus = 0x5df,
  OpMinus = 0x5e0,
  OpMultiply = 0x5e1,
  OpDivide = 0x5e2,
  OpIntDivide = 0x5e3,
  OpPower = 0x5e4,
  OpComma = 0x5e5,
  OpConcat = 0x5e6,
  OpColon = 0x5e7,
  OpSemicolon = 0x5e8,
  OpPoint = 0x5e9,
  OpAt = 0x5ea,
  OpOpenSquare = 0x5eb,
  OpCloseSquare = 0x5ec,
  OpAssign = 0x5f0,
  OpAddAssign = 0x5f1,
  OpSubAssign = 0x5f2,
  OpMulAssign = 0x5f3,
  OpDivAssign = 0x5f4,
  OpIntDivAssign = 0x5f5,
  OpConcatAssign = 0x5f6,
  OpPointAssign = 0x5f7,
  OpBar = 472,  // "|": the keyword id of Or, so the Or level of the evaluator takes it
};

// Codes of relational tokens ("=" is OpAssign: assignment or equality by context).
enum : int32_t {
  RelLess = 2,
  RelGreater = 3,
  RelLessEqual = 4,
  RelGreaterEqual = 5,
  RelNotEqual = 6,
  RelRange = 7,
};

// What a string assignment's operator slot remembers about s = s + rest: not
// decided yet, rest is appended where s lies, or the value is built apart.
enum : uint8_t { AppendMemoUnknown = 0, AppendMemoInPlace = 1, AppendMemoCopy = 2 };

// One slot of the token cache. Only the slot at which a read begins holds a
// record (blanks before a token fold into the token's slot). A slot holds
// the token a read of it delivers and, beside it, the memos that the hot
// reads test (the statement loop's and the evaluator's); the memos that only
// some positions have and only rarer paths read (the block scanners', the
// CASE memo's, a string assignment's and the type probe's) lie in the slot's
// memo record, apart from the slots, so that a large text costs little more
// per character than its tokens. Each part is all 0 in a fresh slot and
// emptied by its own clear function (below the cache's functions).

// What the scanner filled and a read of the slot delivers. The slot's own
// position, where its text begins, is its index. A keyword's record and a
// function name's share their place, and so do a number's value and what
// only a name has (a local's scope serial and its frame slot): a slot is of
// one kind at a time.
struct TokenSlotRead {
  int16_t Kind;                // 0: not scanned; TokenClassBlank; else the kind of the record
  int16_t ReturnKind;          // keyword: its return kind; function name: its return main type
  int32_t LineNumber;          // line of the first scan (line ends: always their own line)
  int32_t TextLength;          // names and numbers: their text; others: NextPosition - the slot's index
  int32_t NextPosition;        // where the next read begins
  int16_t Code;                // delivered in TokenCode (except for number literals)
  int16_t Class;               // delivered in TokenClass (except for number literals)
  void *CachedRecord;          // variable, type or class record; retyped names: in the following slot
  union {
    KeywordRecord *KeywordRef;    // keywords only
    FunctionRecord *FunctionRef;  // function names only: read it where the slot is known to be one
  };
  uint32_t NameHash;           // HashText31 of an identifier's upper-cased name
  union {
    ExtendedValue LiteralValue;  // number literal or folded numeric constant
    struct {
      int32_t CachedScopeSerial;  // ScopeSerial at which a local's CachedRecord was resolved
      // Frame slots (data/frame_slots.cpp): the slot this name has in a
      // function's numbering, so that a local read again in a later call of
      // that function is served from the level's slot array (or the
      // function's statics by number) instead of a dictionary. SlotNumber
      // n >= 0: the level's slot n; -2 - n: the static with number n.
      FunctionRecord *SlotFunction;
      int32_t SlotNumber;
    };
  };
};

// The statement loop's memo (engine/executor.cpp): what a statement whose
// first token lies here is, a StatementMemo value.
struct TokenStatementMemo {
  uint8_t StatementMemo;
};

// The evaluator's memos (eval/): on an expression's memo slot (the one behind
// its first token), what its evaluations found and the program later ones
// replay; on an atom's slot, what it was seen to be. Packed behind the
// statement memo's byte, so that the program's field falls on a 4-byte
// offset in TokenRecord.
struct [[gnu::packed]] TokenExprMemo {
  uint8_t ExprSeen;
  uint8_t ExprSingleAtom;
  uint8_t AtomKindCache;
  // The replay memo: the program later evaluations run (owned by the
  // evaluator), or its mark that none is made.
  struct ExprReplayProgram *ExprReplay;
};

// The evaluator's rarer memos, in the memo record: on the operator of a
// string assignment, an AppendMemo value; on an expression's first slot, the
// type the probe found.
struct TokenExprMemoApart {
  uint8_t AppendMemo;
  int32_t ExprTypeCache;
};

// The memo of a CASE whose items are number literals (flow/select.cpp), on
// the slot of its first item's first token: where its list of items lies in
// the CASE memos' side table; 0 none, -1 items that are no literals.
struct TokenCaseMemo {
  int32_t CaseItemsMemo;
};

// The block scanners' memos (flow/): where a skip or a scan that begins here
// ends, and what the pre-parse noted for the scans.
struct TokenScanMemo {
  int32_t SkipTarget;          // the end of a skip to the line's end or a block's (flow/skip.cpp)
  int32_t WhileExitTarget;     // behind the Wend of a While (flow/while.cpp)
  // The memos of the IF and SELECT skips (flow/skip_memo.h, flow/if.cpp,
  // flow/select.cpp): which skip SkipMemoKind names, where its last read
  // begins, where its last read of a global variable (0 none) and, for the
  // skip of a single-line IF's rest, of a keyword begins (0 none), and where
  // the list of its reads of local variables begins in the skips' side table
  // (0 none).
  int32_t SkipMemoStop;
  int32_t SkipMemoVariable;
  int32_t SkipMemoKeyword;
  int32_t SkipMemoLocals;
  uint8_t SkipMemoKind;        // 0 none
  uint8_t NextHasVariable;     // the pre-parse saw a variable on the line behind this token
};

// A slot's memo record.
struct TokenMemo : TokenExprMemoApart, TokenCaseMemo, TokenScanMemo {};

// Where a slot's memo record lies: its distance from TokenMemoNone, the
// record of every slot that has none, so that a read of a memo needs no test
// (a fresh, zero-filled slot reads the empty record).
struct TokenMemoLink {
  uint32_t MemoLink;
};

struct TokenRecord : TokenSlotRead, TokenStatementMemo, TokenExprMemo, TokenMemoLink {
  // The text of a string literal or of a name left unresolved (the slot's
  // own copy, freed when the slot is cleared); null for every other slot.
  DynString Text;
  // The offset the slot stands for; -1 in the shared read-only slots below.
  int32_t Position;
};

// The memo records live in blocks that never move, so that growing the cache
// (which moves the slots) or adding records keeps every link valid; a record
// goes back to the pool when its slot is emptied. TokenMemoNone is never
// written (it lies in read-only memory).
extern const TokenMemo TokenMemoNone;
[[gnu::always_inline]] inline const TokenMemo &TokenMemoOf(const TokenRecord &slot) {
  return *reinterpret_cast<const TokenMemo *>(reinterpret_cast<uintptr_t>(&TokenMemoNone) + slot.MemoLink);
}
// The slot's record for writing, made (all 0) when it has none. Out of
// memory, a scratch record that keeps nothing is given: a lost memo only
// leaves the plain path to run again.
TokenMemo &TokenMemoMake(TokenRecord &slot);
[[gnu::always_inline]] inline TokenMemo &TokenMemoFor(TokenRecord &slot) {
  if (slot.MemoLink == 0) [[unlikely]] return TokenMemoMake(slot);
  return const_cast<TokenMemo &>(TokenMemoOf(slot));
}
// Memo records in use (the tests' count of what the pool holds).
int32_t TokenMemoRecordsInUse();

// The cache: TokenCacheSlots offsets (the text's length plus 201, so that
// every offset up to length + 200 has one), each with the slot a read that
// begins there takes. Most offsets (the inside of a token, a blank run behind
// its first blank) are never where a read begins: they share one of two
// read-only slots, the empty one (not scanned yet) and the blank mark, so a
// large text costs a pointer per character and a record per token. Records
// live in blocks that never move: growing the cache moves only the index.
// A record is made for an offset the first time something writes its slot.
extern TokenRecord **TokenIndex;
extern int32_t TokenCacheSlots;
extern const TokenRecord TokenSlotNone;       // every field 0
extern const TokenRecord TokenSlotBlankMark;  // a blank inside a run: Kind only
// The offset's own record, made (a copy of the shared slot it had) when it
// has none. Out of memory, error 0 is raised and a scratch record that keeps
// nothing is given.
TokenRecord &TokenSlotMake(int32_t position);
// The slot of an offset for reading: a shared slot must never be written.
[[gnu::always_inline]] inline TokenRecord &TokenSlotPeek(int32_t position) { return *TokenIndex[position]; }
// The slot of an offset for writing.
[[gnu::always_inline]] inline TokenRecord &TokenSlotOwn(int32_t position) {
  TokenRecord *slot = TokenIndex[position];
  if (slot->Position < 0) [[unlikely]] return TokenSlotMake(position);
  return *slot;
}
// TokenArray[position] is the offset's own slot (TokenSlotOwn), slot -
// TokenArray its offset, as when the slots lay in one array.
struct TokenSlotTable {
  [[gnu::always_inline]] TokenRecord &operator[](int32_t position) const { return TokenSlotOwn(position); }
  explicit operator bool() const { return TokenIndex != nullptr; }
};
inline constexpr TokenSlotTable TokenArray{};
[[gnu::always_inline]] inline int32_t operator-(const TokenRecord *slot, TokenSlotTable) { return slot->Position; }
[[gnu::always_inline]] inline TokenRecord *operator+(TokenSlotTable, int32_t position) { return &TokenSlotOwn(position); }
// The kept text of an offset's slot (null: none), for reading; for writing,
// TokenTextArray[position] is the place in the offset's own slot.
[[gnu::always_inline]] inline DynString TokenSlotText(int32_t position) { return TokenSlotPeek(position).Text; }
struct TokenTextTable {
  [[gnu::always_inline]] DynString &operator[](int32_t position) const { return TokenSlotOwn(position).Text; }
  explicit operator bool() const { return TokenIndex != nullptr; }
};
inline constexpr TokenTextTable TokenTextArray{};
// Records in use (the tests' count of what the text has cost).
int32_t TokenSlotRecordsInUse();
// Makes both arrays afresh, zero-filled, for a text of this length (the NUL
// tail counted); the old ones are released. False (error 0 raised, the old
// arrays kept) when out of memory or the length is out of range.
bool TokenCacheSize(int32_t length);
// Grows or shrinks both arrays to a text of this length, keeping the slots
// that remain; new slots are empty. False (error 0 raised, nothing changed)
// when out of memory or out of range.
bool TokenCacheResize(int32_t length);
// Empties count slots from start (within the cache) and frees their kept
// texts, so that whatever is read there next is scanned afresh.
void TokenSlotsClear(int32_t start, int32_t count);
void TokenCacheFree();
// Every slot from this index on is empty; whatever writes a slot that the
// scanner did not write first must lie below it (engine/token.cpp).
extern int32_t TokenSlotsDirtyEnd;
// Frees the replay programs of the slots from..to-1 and empties their field
// (eval/replay.cpp); the cache calls it wherever slots are emptied.
void ExprReplayRelease(int32_t from, int32_t to);
// The same for the declaration memos of statements that begin there (data/declare.cpp).
void DeclarationMemoRelease(int32_t from, int32_t to);
// The same for the member path memos of paths that begin there (data/udt_access.cpp).
void MemberPathMemoRelease(int32_t from, int32_t to);

// Gives the slot's memo record back to the pool and unlinks it.
void TokenMemoRelease(TokenRecord &slot);

// The clear functions of a slot's memo parts, and of the whole slot; every
// place that empties a part goes through its function. The evaluator's part
// frees its replay program. A slot without a memo record has the record's
// parts empty already.
inline void StatementMemoClear(TokenRecord &slot) { static_cast<TokenStatementMemo &>(slot) = {}; }
inline void ExprMemoClear(TokenRecord &slot) {
  if (slot.ExprReplay) {
    ExprReplayRelease(slot.Position, slot.Position + 1);
  }
  static_cast<TokenExprMemo &>(slot) = {};
  if (slot.MemoLink) static_cast<TokenExprMemoApart &>(TokenMemoFor(slot)) = {};
}
inline void ScanMemoClear(TokenRecord &slot) {
  if (slot.MemoLink) static_cast<TokenScanMemo &>(TokenMemoFor(slot)) = {};
}
inline void FrameSlotMemoClear(TokenRecord &slot) {
  slot.SlotFunction = nullptr;
  slot.SlotNumber = 0;
}
inline void CaseMemoClear(TokenRecord &slot) {
  if (slot.MemoLink) static_cast<TokenCaseMemo &>(TokenMemoFor(slot)) = {};
}
inline void TokenSlotEmpty(TokenRecord &slot) {
  ExprMemoClear(slot);
  StatementMemoClear(slot);
  if (slot.MemoLink) TokenMemoRelease(slot);
  static_cast<TokenSlotRead &>(slot) = {};
}


// Cursor state shared by every reader.
extern int32_t SourcePosition;       // where the next read begins
extern int32_t TokenStartPosition;   // where the last read began
extern int32_t SavedTokenPosition;
extern int32_t TokenCode, TokenClass;
extern TokenRecord *TokenPointer;    // slot of the last token read
extern VariableRecord *TokenVariable;
extern KeywordRecord *TokenKeyword;
extern UdtRecord *TokenUdt;
extern ClassRecord *TokenClassRecord;
extern FunctionRecord *TokenFunction;
extern DynString CurrentTokenText;   // "<EOF>" at the end of the text
extern int32_t ScanLineCounter;      // line given to tokens at their first scan
extern uint8_t AllowUnknownIdentifiers, KeywordsOnlyLookup, NoIdentifierLookup;

// Reads one token at SourcePosition (scanning it into its slot the first
// time), sets the cursor globals and moves SourcePosition behind it.
void TokenGetNext();
// Re-resolves a local-variable slot whose cached record predates ScopeSerial
// (error 30 when the name no longer means a variable, unless unknown names
// are allowed).
void TokenRereadLocal(TokenRecord *slot);

// A local read in a scope newer than its cached record is refreshed in line
// when the level names resolve in holds a record for it at the token's slot
// number: SlotServeFrame gives that level (the caller's while arguments are
// bound; null out of range), TokenSlotRefresh fills the slot's cache with
// what TokenSlotServe would give (record, class, serial) and leaves the token
// globals alone. It refuses, with nothing changed, whatever TokenSlotServe
// has more to do for: another function's level, an empty or unused slot, a
// static, a record standing for another one, a main type that keeps the
// token's class.
inline constexpr struct LocalClassTable {
  int16_t of[256];
  constexpr LocalClassTable() : of{} {
    of[MainTypeNumber] = TokenClassNumericVariable;
    of[MainTypeString] = TokenClassStringVariable;
    of[MainTypeGuid] = TokenClassGuidVariable;
    of[MainTypeVariant] = TokenClassVariantVariable;
    of[MainTypeUdt] = TokenClassUdt;
    of[MainTypeObject] = TokenClassObjectVariable;
  }
} LocalClassOfMainType{};
[[gnu::always_inline]] inline const StackFrame *SlotServeFrame() {
  if (static_cast<uint32_t>(StackLevel) > static_cast<uint32_t>(StackFramesUpper)) [[unlikely]]
    return nullptr;
  const StackFrame *frame = StackFrames + StackLevel;
  return frame->bindingArguments ? StackFrames + frame->argumentScopeLevel : frame;
}
[[gnu::always_inline]] inline bool TokenSlotRefresh(const StackFrame *frame, TokenRecord *slot) {
  const FunctionRecord *owner = frame->slotsOwner;
  const uint32_t number = static_cast<uint32_t>(slot->SlotNumber);
  if (!owner || owner != slot->SlotFunction || number >= static_cast<uint32_t>(frame->slotsUsed)) return false;
  VariableRecord *found = frame->slotRecords[number];
  if (!found || found->link) return false;
  const int16_t tokenClass = LocalClassOfMainType.of[found->mainType];
  if (!tokenClass) return false;
  slot->CachedRecord = found;
  slot->CachedScopeSerial = ScopeSerial;
  slot->Class = tokenClass;
  return true;
}
// The rule behind a local's scope serial: a cached record stamped with the
// current ScopeSerial is what resolving its name gives now, with its class;
// nothing files, replaces or retypes a level's record without a new serial.
// The sanitizer build checks it at every read that trusts the stamp.
void LocalCacheCheck(const TokenRecord *slot);
[[gnu::always_inline]] inline bool LocalCacheStamped(const TokenRecord *slot) {
  if (slot->CachedScopeSerial != ScopeSerial) return false;
  if constexpr (FastPathChecks) LocalCacheCheck(slot);
  return true;
}
// A local's cached record is of the current scope, or its frame slot has
// just refreshed it.
[[gnu::always_inline]] inline bool LocalCacheFresh(TokenRecord *slot) {
  if (LocalCacheStamped(slot)) return true;
  const StackFrame *frame = SlotServeFrame();
  return frame && TokenSlotRefresh(frame, slot);
}

// ---- The token-slot reader ----
// Every place that gives the token globals from a filled slot without the
// scanner (the re-read, the in-line read, the statement memos, the replays'
// endings) goes through these, so that what a read of a slot sets is written
// once.

// The slot a read that begins at position takes: a blank run's first slot
// leads to the token behind it.
[[gnu::always_inline]] inline TokenRecord *TokenSlotOf(int32_t position) {
  TokenRecord *slot = TokenIndex[position];
  if (slot->Kind == TokenClassBlank) slot = TokenIndex[slot->NextPosition];
  return slot;
}

// What TokenSlotLoad made of a slot.
enum class SlotLoad : uint8_t {
  Loaded,      // the globals hold the token (the cursor is the caller's)
  StaleLocal,  // a local whose cached record is of another scope: nothing changed
  Other,       // empty, blank-run, identifier, declaration or another kind: nothing changed
};

// Loads a slot of the given kind (slot->Kind, or the kind a memo has checked
// it to have, so that the switch folds away) into TokenClass, TokenCode and
// the record global of its kind, as a re-read of it sets them. The cursor
// (TokenStartPosition, TokenPointer, SourcePosition) is left to the caller.
[[gnu::always_inline]] inline SlotLoad TokenSlotLoadAs(int32_t kind, TokenRecord *slot) {
  switch (kind) {
    case TokenClassDelimiter:
    case TokenClassRelational:
    case TokenClassStringLiteral:
      TokenClass = kind;
      TokenCode = slot->Code;
      return SlotLoad::Loaded;
    case TokenClassKeyword:
      TokenClass = TokenClassKeyword;
      TokenCode = slot->Code;
      TokenKeyword = slot->KeywordRef;
      return SlotLoad::Loaded;
    case TokenClassNumberLiteral:
      TokenClass = TokenClassNumberLiteral;
      TokenCode = TokenClassUnknown;
      return SlotLoad::Loaded;
    case TokenClassGlobalVariable:
      TokenCode = TokenClassGlobalVariable;
      TokenClass = slot->Class;
      TokenVariable = static_cast<VariableRecord *>(slot->CachedRecord);
      return SlotLoad::Loaded;
    case TokenClassLocalVariable:
      if (!LocalCacheFresh(slot)) return SlotLoad::StaleLocal;
      TokenCode = TokenClassLocalVariable;
      TokenClass = slot->Class;
      TokenVariable = static_cast<VariableRecord *>(slot->CachedRecord);
      return SlotLoad::Loaded;
    case TokenClassFunction:
      TokenClass = TokenClassFunction;
      TokenCode = TokenClassFunction;
      return SlotLoad::Loaded;
    case TokenClassUdt:
      TokenClass = TokenClassUdt;
      TokenCode = slot->Code;
      TokenUdt = static_cast<UdtRecord *>(slot->CachedRecord);
      return SlotLoad::Loaded;
    case TokenClassUdtElement:
    case TokenClassClassMethod:
    case TokenClassClassProperty:
      TokenCode = kind;
      TokenClass = slot->Class;
      TokenVariable = static_cast<VariableRecord *>(TokenSlotPeek(slot->NextPosition).CachedRecord);
      return SlotLoad::Loaded;
    default:
      // A class name lies apart from the other kinds: tested here, it keeps
      // the switch one table without a test before it.
      if (kind == TokenClassScriptClass) {
        TokenClass = TokenClassScriptClass;
        TokenCode = slot->Code;
        TokenClassRecord = static_cast<ClassRecord *>(slot->CachedRecord);
        return SlotLoad::Loaded;
      }
      return SlotLoad::Other;
  }
}
[[gnu::always_inline]] inline SlotLoad TokenSlotLoad(TokenRecord *slot) { return TokenSlotLoadAs(slot->Kind, slot); }

// Whether the reader loads a slot of this kind (a local perhaps only after
// its re-read): every kind TokenSlotLoadAs gives no SlotLoad::Other for.
constexpr bool TokenSlotKindLoads(int32_t kind) {
  switch (kind) {
    case TokenClassDelimiter:
    case TokenClassRelational:
    case TokenClassStringLiteral:
    case TokenClassKeyword:
    case TokenClassNumberLiteral:
    case TokenClassGlobalVariable:
    case TokenClassLocalVariable:
    case TokenClassFunction:
    case TokenClassUdt:
    case TokenClassUdtElement:
    case TokenClassClassMethod:
    case TokenClassClassProperty:
    case TokenClassScriptClass: return true;
    default: return false;
  }
}

// Whether the reader loads slot from the slot alone, whatever was read
// before it (a local only while its cached record is of the current scope).
[[gnu::always_inline]] inline bool TokenSlotLoadsAlone(const TokenRecord *slot) {
  switch (slot->Kind) {
    case TokenClassDelimiter:
    case TokenClassRelational:
    case TokenClassStringLiteral:
    case TokenClassKeyword:
    case TokenClassNumberLiteral:
    case TokenClassGlobalVariable: return true;
    case TokenClassLocalVariable: return LocalCacheStamped(slot);
    default: return false;
  }
}

// The re-read of TokenGetNext for the common kinds, placed in line at every
// read site; everything else goes to TokenGetNext with nothing changed, so
// both give exactly the same cursor state.
[[gnu::always_inline]] inline void InlineGetToken() {
  int32_t position = SourcePosition;
  TokenRecord *slot = TokenSlotOf(position);
  switch (TokenSlotLoad(slot)) {
    case SlotLoad::Loaded:
      break;
    case SlotLoad::StaleLocal:
      TokenStartPosition = position;
      TokenPointer = slot;
      TokenRereadLocal(slot);
      SourcePosition = slot->NextPosition;
      return;
    case SlotLoad::Other:
      // Empty, blank-run and identifier slots, and declarations (they copy their name).
      TokenGetNext();
      return;
  }
  TokenStartPosition = position;
  TokenPointer = slot;
  SourcePosition = slot->NextPosition;
}

// Cursor primitives.
int32_t TokenPeekCode();                                // the next token's code; nothing consumed
int32_t TokenAccept(int32_t code, int32_t rewindIfNot); // code when the next token has it, else 0
int32_t SkipToEndOfLine(int32_t defaultCode);           // code of the last token before the line end
inline void TokenPutBack(int32_t position) {
  SourcePosition = position > 0 ? position : TokenStartPosition;
}

// The direct slot tests look at the slot at SourcePosition without a read.
// A slot not yet scanned (or a blank run) is scanned first with the cursor
// kept; at the end of the text the slot stands for TokenCodeEndOfFile and
// nothing moves; a scan that fails leaves the test failing.
// TokenSlotAt gives the slot holding the token at SourcePosition, or null
// (atEnd set at the end of the text). withoutLookup scans a name without any
// lookup and without error 30.
TokenRecord *TokenSlotProbe(bool *atEnd, bool withoutLookup = false);
inline TokenRecord *TokenSlotAt(bool *atEnd) {
  TokenRecord *slot = TokenIndex[SourcePosition];
  if (slot->Kind != 0 && slot->Kind != TokenClassBlank) return slot;
  return TokenSlotProbe(atEnd);
}
inline int32_t TokenSkipIfCode(int32_t code) {
  bool atEnd = false;
  TokenStartPosition = SourcePosition;
  TokenRecord *slot = TokenSlotAt(&atEnd);
  if (!slot) return atEnd && code == TokenCodeEndOfFile;
  if (slot->Code != code) return 0;
  SourcePosition = slot->NextPosition;
  return 1;
}
inline int32_t TokenNextIs(int32_t code) {
  bool atEnd = false;
  TokenStartPosition = SourcePosition;
  TokenRecord *slot = TokenSlotAt(&atEnd);
  if (!slot) return atEnd && code == TokenCodeEndOfFile;
  SourcePosition = slot->NextPosition;
  return slot->Code == code;
}
inline int32_t TokenNextIsNot(int32_t code) {
  bool atEnd = false;
  TokenStartPosition = SourcePosition;
  TokenRecord *slot = TokenSlotAt(&atEnd);
  if (!slot) return atEnd && code != TokenCodeEndOfFile;
  SourcePosition = slot->NextPosition;
  return slot->Code != code;
}

// Value of a number literal's text (radix prefixes and suffixes included).
ExtendedValue NumberLiteralValue(std::string_view text);


// ---- Delimiter checks and token interface (engine/token_api.cpp) ----
// Consumes the token at SourcePosition when it has this code (1), else 0;
// no other cursor global changes. Tested on the slot without a read.
inline int32_t TokenTakeIfCode(int32_t code) {
  bool atEnd = false;
  TokenRecord *slot = TokenSlotAt(&atEnd);
  if (!slot || slot->Code != code) return 0;
  SourcePosition = slot->NextPosition;
  return 1;
}
// TokenTakeIfCode with its test of a scanned slot always in line, for the
// punctuation that statements and subscripts meet on every pass.
[[gnu::always_inline]] inline int32_t TokenTakeIfCodeInline(int32_t code) {
  const TokenRecord *slot = TokenIndex[SourcePosition];
  if (slot->Kind == 0 || slot->Kind == TokenClassBlank) [[unlikely]] return TokenTakeIfCode(code);
  if (slot->Code != code) return 0;
  SourcePosition = slot->NextPosition;
  return 1;
}
// The built-in handlers' checks: "(" or "," taken when there (1), else the
// default with nothing consumed; ")" and "]" required (errors 20 and 22).
inline int32_t AcceptOpenParens(int32_t defaultResult) {
  return TokenTakeIfCode(OpOpenParen) ? 1 : defaultResult;
}
inline int32_t AcceptComma(int32_t defaultResult) {
  return TokenTakeIfCode(OpComma) ? 1 : defaultResult;
}
inline int32_t ExpectCloseParens(int32_t defaultResult) {
  if (TokenTakeIfCode(OpCloseParen)) return 1;
  RaiseRunTimeErrorAtNext(ErrCloseParensExpected, "");
  return defaultResult;
}
inline int32_t CheckSquareCloseParens() {
  if (TokenTakeIfCode(OpCloseSquare)) return 1;
  RaiseRunTimeErrorAtNext(ErrSquareCloseParensExpected, "");
  return 0;
}
