// engine.h: the interpreter core's face to the rest of the engine: the error
// state and raiser, the token cache with its cursor globals, the keyword
// registry, the loader's source text and line tables, and the lifecycle globals.
#pragma once

#include "core/core.h"
#include "data/data.h"
#include "resources/messages.h"

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

// ---- Run-time errors (engine/error.cpp) ----
extern uint8_t AbortFlag;        // set by the first error (and Stop); cleared only by Quorvelin_Init
extern int32_t LastErrorCode;    // 999999 for an error raised with code 0; never cleared
// The first error of a run wins: sets AbortFlag, records the code and reports;
// every later raise returns at once.
void RaiseRunTimeError(int32_t code, std::string_view additional);
// The same raise for an error that stands at the token the cursor is at,
// which a slot test looked at without reading it: the report names that token.
void RaiseRunTimeErrorAtNext(int32_t code, std::string_view additional);
// Where the run stood in the program when it went on in a text behind it (an
// executed text, a module's declarations), -1 while it has not: a report of
// an error there gives that line. ProgramTextLeave keeps it for one stay.
extern int32_t ProgramLeftAt;
struct ProgramTextLeave {
  int32_t outer = ProgramLeftAt;
  explicit ProgramTextLeave(int32_t position, int32_t programEnd) {
    if (outer < 0 || position < programEnd) ProgramLeftAt = position;
  }
  ~ProgramTextLeave() { ProgramLeftAt = outer; }
  ProgramTextLeave(const ProgramTextLeave &) = delete;
  ProgramTextLeave &operator=(const ProgramTextLeave &) = delete;
};

// Engine code grows std::string and std::vector on a script's behalf, and that
// growth throws (bad_alloc, length_error) when memory runs out; no other
// exception arises in the engine. None may leave it: the places where control
// enters the engine (the exports, the handler calls, the statement loops)
// catch it in a function-try-block or a try around the loop, which costs nothing
// while nothing throws, and turn it into error 0 "Out of memory", as a heap
// block that cannot be had. The run then unwinds by AbortFlag as usual.
void RaiseCaughtOutOfMemory() noexcept;
template <typename Result>
inline Result CaughtOutOfMemory(Result fallback) noexcept {
  RaiseCaughtOutOfMemory();
  return fallback;
}
// A new dynamic string holding text: null for the empty text, and null with
// error 0 raised when memory cannot hold the copy (never the empty text in silence).
DynString TextCopy(std::string_view text);

// ---- Message table and error report (engine/error.cpp, engine/error_report.cpp) ----
// The report's content: eight rows of a label and a value. The raiser fills
// the values, the report the labels and the values of rows 3 (code) and 4
// (description).
enum : int32_t {
  ErrorRowMainScript = 1, ErrorRowIncludedScript, ErrorRowCode, ErrorRowDescription,
  ErrorRowLineNumber, ErrorRowLineCode, ErrorRowToken, ErrorRowAdditional,
  ErrorRowCount = 8
};
struct ErrorItem {
  std::string label, value;
};
struct RunTimeErrorItems {
  ErrorItem rows[ErrorRowCount];  // rows[0] is row 1
  ErrorItem &row(int32_t n) { return rows[n - 1]; }
  const ErrorItem &row(int32_t n) const { return rows[n - 1]; }
};
extern int32_t ErrorUserChoice;  // what the last report gave (always 1); 0 before the first

// The line of SourceText that holds position: 1 + the CR LF pairs before it,
// then brought into 1..lastLine (lastLine when outside). lineText is the piece
// of the text at the uncorrected line count (pieces split at CR LF, NULs of the
// scratch areas dropped), or "" without line text (a packed main script).
struct ErrorSourcePlace {
  int32_t line;
  std::string lineText;
};
ErrorSourcePlace ErrorPlaceFind(std::string_view sourceText, uint32_t position, bool withLineText,
                                int32_t lastLine);

// Shows the report of the first error of a run: console text for runMode 2
// (HTML when isCgi is 1), otherwise the window form, which also writes the log
// file when writeLog is 1. mainScript (element 2 of ScriptPathList) names the
// log. Always 1.
int32_t RunTimeErrorReport(RunTimeErrorItems &items, int32_t code, int32_t runMode, int32_t isCgi,
                           std::string_view folder, int32_t writeLog, std::string_view mainScript);
// The message of a code; "" for a code without one. The table is built into
// the engine, so the folder that would hold the engine library is not needed.
std::string ErrorMessageText(std::string_view folder, int32_t code);
// The report's pieces, each written with one write: the console form.
std::vector<std::string> ErrorReportConsolePieces(const RunTimeErrorItems &items, int32_t isCgi);
// The window form with its controls (ids, places and sizes in dialog units).
PlatformDialogWindow ErrorReportWindow(const RunTimeErrorItems &items, int32_t code);
// The log: its path in the temporary folder and its INI-form content.
std::string ErrorReportLogPath(std::string_view tempFolder, std::string_view mainScript);
std::string ErrorReportLogText(const RunTimeErrorItems &items, const PlatformLocalTime &now);


// ---- Token record, codes and cursor (engine/token.cpp, engine/scanner.cpp) ----
// The token cache has one slot per character offset of SourceText: the first
// read at an offset scans and fills the slot, every later read re-reads it.
// Positions are always character offsets, never token numbers.
struct VariableRecord;
struct KeywordRecord;
struct UdtRecord;
struct ClassRecord;
struct FunctionRecord;

// SourceText belongs to the loader (engine/loader.cpp, declared in its section).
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
// record (blanks before a token fold into the token's slot). A record is the
// token a read of it delivers and, beside it, the memos of the speed layers,
// one part per owner, each all 0 in a fresh slot and emptied by its own
// clear function (below the cache's functions): the statement loop's, the
// evaluator's, the block scanners', the frame slots' and the CASE memo's.

// What the scanner filled and a read of the slot delivers.
struct TokenSlotRead {
  int16_t Kind;                // 0: not scanned; TokenClassBlank; else the kind of the record
  int16_t ReturnKind;          // keyword: its return kind; function name: its return main type
  int32_t LineNumber;          // line of the first scan (line ends: always their own line)
  int32_t TextStart;           // the slot's own index
  int32_t TextLength;          // names and numbers: their text; others: NextPosition - TextStart
  int32_t NextPosition;        // where the next read begins
  int16_t Code;                // delivered in TokenCode (except for number literals)
  int16_t Class;               // delivered in TokenClass (except for number literals)
  void *CachedRecord;          // variable, type or class record; retyped names: in the following slot
  int32_t CachedScopeSerial;   // ScopeSerial at which a local's CachedRecord was resolved
  KeywordRecord *KeywordRef;
  FunctionRecord *FunctionRef;
  ExtendedValue LiteralValue;  // number literal or folded numeric constant
  uint32_t NameHash;           // HashText31 of an identifier's upper-cased name
};

// The evaluator's memos (eval/): on an expression's memo slot (the one behind
// its first token), what its evaluations found and the program later ones
// replay; on an atom's or an assignment's slot, what it was seen to be.
struct TokenExprMemo {
  uint8_t ExprSeen;
  uint8_t ExprSingleAtom;
  uint8_t AtomKindCache;
  uint8_t AppendMemo;          // on the operator of a string assignment: an AppendMemo value
  int32_t ExprTypeCache;
  // The replay memo: the program later evaluations run (owned by the
  // evaluator), or its mark that none is made.
  struct ExprReplayProgram *ExprReplay;
};

// Frame slots (data/frame_slots.cpp): the slot this name has in a function's
// numbering, so that a local read again in a later call of that function is
// served from the level's slot array (or the function's statics by number)
// instead of a dictionary. SlotNumber n >= 0: the level's slot n; -2 - n:
// the static with number n.
struct TokenFrameSlotMemo {
  FunctionRecord *SlotFunction;
  int32_t SlotNumber;
};

// The memo of a CASE whose items are number literals (flow/select.cpp), on
// the slot of its first item's first token: where its list of items lies in
// the CASE memos' side table; 0 none, -1 items that are no literals.
struct TokenCaseMemo {
  int32_t CaseItemsMemo;
};

// The block scanners' memos (flow/): where a skip or a scan that begins here
// ends, and what the pre-parse noted for the scans. Packed so that the
// statement memo's byte fills its tail (its fields still fall on 4-byte
// offsets in TokenRecord).
struct [[gnu::packed]] TokenScanMemo {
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
  uint8_t SkipStoppedAtElseIf;
  uint8_t NextHasVariable;     // the pre-parse saw a variable on the line behind this token
};

// The statement loop's memo (engine/executor.cpp): what a statement whose
// first token lies here is, a StatementMemo value.
struct TokenStatementMemo {
  uint8_t StatementMemo;
};

struct TokenRecord : TokenSlotRead, TokenExprMemo, TokenFrameSlotMemo, TokenCaseMemo, TokenScanMemo,
                     TokenStatementMemo {};

// The cache: TokenCacheSlots slots (the text's length plus 201, so that every
// offset up to length + 200 has one), and beside it the text of string
// literals and of names left unresolved.
extern TokenRecord *TokenArray;
extern DynString *TokenTextArray;
extern int32_t TokenCacheSlots;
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

// The clear functions of a slot's memo parts, and of the whole slot; every
// place that empties a part goes through its function. The evaluator's part
// frees its replay program.
inline void StatementMemoClear(TokenRecord &slot) { static_cast<TokenStatementMemo &>(slot) = {}; }
inline void ExprMemoClear(TokenRecord &slot) {
  if (slot.ExprReplay) {
    const int32_t at = static_cast<int32_t>(&slot - TokenArray);
    ExprReplayRelease(at, at + 1);
  }
  static_cast<TokenExprMemo &>(slot) = {};
}
inline void ScanMemoClear(TokenRecord &slot) { static_cast<TokenScanMemo &>(slot) = {}; }
inline void FrameSlotMemoClear(TokenRecord &slot) { static_cast<TokenFrameSlotMemo &>(slot) = {}; }
inline void CaseMemoClear(TokenRecord &slot) { static_cast<TokenCaseMemo &>(slot) = {}; }
inline void TokenSlotEmpty(TokenRecord &slot) {
  ExprMemoClear(slot);
  StatementMemoClear(slot);
  ScanMemoClear(slot);
  FrameSlotMemoClear(slot);
  CaseMemoClear(slot);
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
// A local's cached record is of the current scope, or its frame slot has
// just refreshed it.
[[gnu::always_inline]] inline bool LocalCacheFresh(TokenRecord *slot) {
  if (slot->CachedScopeSerial == ScopeSerial) return true;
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
  TokenRecord *slot = &TokenArray[position];
  if (slot->Kind == TokenClassBlank) slot = &TokenArray[slot->NextPosition];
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
      TokenVariable = static_cast<VariableRecord *>(TokenArray[slot->NextPosition].CachedRecord);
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
    case TokenClassLocalVariable: return slot->CachedScopeSerial == ScopeSerial;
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
  TokenRecord *slot = &TokenArray[SourcePosition];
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
  const TokenRecord *slot = &TokenArray[SourcePosition];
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
  RaiseRunTimeErrorAtNext(20, "");
  return defaultResult;
}
inline int32_t CheckSquareCloseParens() {
  if (TokenTakeIfCode(OpCloseSquare)) return 1;
  RaiseRunTimeErrorAtNext(22, "");
  return 0;
}


// ---- Keyword registry, built-in table and handler callers (engine/keywords.cpp) ----
// A keyword is a record in KeywordDictionary keyed by its upper-cased name. Its
// handler takes no arguments and reads its own from the token stream; the stored
// address is called through the form that the return kind and calling type fix.
using KeywordHandler = void (*)();            // the stored address; null = no handler
using StatementHandler = void (*)();          // return kind 0
using NumberHandler = ExtendedValue (*)();    // return kind 20 (calling type 1, subtype 20)
using StringHandler = DynString (*)();        // return kind 30 (calling type 1)
template <typename Result>
inline KeywordHandler AsKeywordHandler(Result (*handler)()) {
  return reinterpret_cast<KeywordHandler>(handler);
}

enum : uint8_t { ReturnKindStatement = 0, ReturnKindNumber = 20, ReturnKindString = 30 };
// The form of a string result: 1 a dynamic string the engine takes over; 2 the
// address of a process-heap block (length at +4, text at +8) that the engine
// copies and frees; 3 zero-terminated text that the engine copies only.
enum : uint8_t { CallingTypeDynString = 1, CallingTypeHeapBlock = 2, CallingTypeZeroText = 3 };

struct KeywordRecord {
  char Name[65];            // upper-cased, cut to 64 bytes; the dictionary key keeps the whole name
  DynString DisplayName;    // as registered; owned by the record
  int32_t Id;               // what a token of this keyword carries as TokenCode
  uint8_t ReturnKind;       // 0, 20 or 30
  uint8_t ReturnSubtype;    // the return kind, or the TypeCode 1 to 10 a numeric handler returns
  KeywordHandler Handler;
  uint8_t CallingType;      // 1, 2 or 3
  uint8_t Flag;
  DynString FirstSyntax;    // owned by the record
  DynString SecondSyntax;   // owned by the record
};

enum : int32_t { KeywordDictionaryBuckets = 7049, ModuleKeywordIdBase = 10000 };
extern HashTable *KeywordDictionary;
extern int32_t ModuleKeywordCounter;   // keywords registered by modules; never reset
// Creates an empty KeywordDictionary (an existing one is destroyed first); false
// when out of memory (error 0 raised).
bool KeywordDictionaryCreate();
// Releases every record's texts, destroys the dictionary and leaves the global null.
void KeywordDictionaryDestroy();
// Adds the keyword or replaces the record of the same upper-cased name in place,
// so record addresses cached in token slots stay valid. Returns false when nothing
// was stored (an empty name, or out of memory with error 0 raised).
bool KeywordRegister(std::string_view name, int32_t id, int32_t returnType, KeywordHandler handler,
                     int32_t flag, int32_t callingType, std::string_view firstText,
                     std::string_view secondText);
// name: already upper-cased. Sets TokenKeyword and TokenClass; returns the keyword
// id, or TokenClassUnknown (1022) when the name is no keyword. Raises nothing.
int32_t KeywordLookup(std::string_view name);
ExtendedValue Alias();   // the Alias statement (id 172)

// The built-in vocabulary, registered by the start-up in this order.
struct KeywordTableRow {
  const char *Name;
  int32_t Id;
  uint8_t ReturnKind;
  KeywordHandler Handler;
};
extern const KeywordTableRow KeywordTable[];
extern const int32_t KeywordTableRowCount;   // 508
void KeywordTableRegister();

// Numeric result of any keyword, converted by its calling type and return subtype;
// stores nothing for an unknown form. A handler address 0 raises 922 and calls nothing.
void CallNumericKeyword(const KeywordRecord *keywordRecord, ExtendedValue *result);
// String result of TokenKeyword as a new dynamic string that the caller releases;
// empty without a call while AbortFlag is set. A handler address 0 raises 923.
DynString CallStringKeyword();


// Ids of the built-in words that the engine's own statements and scans
// recognise by id.
enum : int32_t {
  KeywordIdBundle = 145, KeywordIdReturn = 148, KeywordIdCallBack = 149, KeywordIdFunction = 150,
  KeywordIdSub = 151, KeywordIdByRef = 152, KeywordIdByVal = 153, KeywordIdExport = 155, KeywordIdPtr = 167,
  KeywordIdType = 168, KeywordIdUnion = 170, KeywordIdDeclare = 171, KeywordIdAlias = 172,
  KeywordIdOptional = 175, KeywordIdEnd = 186, KeywordIdRawText = 778, KeywordIdStop = 187, KeywordIdExit = 188, KeywordIdDo = 189,
  KeywordIdLoop = 190, KeywordIdRepeat = 192, KeywordIdUntil = 193, KeywordIdSelect = 195, KeywordIdCase = 196,
  KeywordIdOnce = 208, KeywordIdUses = 209, KeywordIdModule = 210, KeywordIdMid = 252, KeywordIdReplace = 270,
  KeywordIdWith = 400, KeywordIdAs = 409, KeywordIdArray = 432, KeywordIdFile = 446, KeywordIdName = 447,
  KeywordIdAnd = 471, KeywordIdOr = 472, KeywordIdNot = 473, KeywordIdXor = 474, KeywordIdOn = 482,
  KeywordIdOff = 483, KeywordIdIf = 753, KeywordIdThen = 754, KeywordIdEndIf = 755, KeywordIdElse = 756,
  KeywordIdFor = 758, KeywordIdNext = 760, KeywordIdWhile = 761, KeywordIdWend = 762, KeywordIdIterate = 764,
  KeywordIdHashIf = 771, KeywordIdOption = 829,
};

// ---- Script loader and preprocessor (engine/loader.cpp) ----
// The program as one text: every stored line followed by CR LF (continued lines
// joined, then one empty filler line per joined line), 100 NULs, and two scratch
// areas of NULs for definitions made at run time. Tables from index 1; element 0
// of each vector is an unused placeholder once a script is loaded.
struct SourceLineEntry {
  int32_t FileIndex;  // into IncludedFiles; 1 is the main script, 0 an unused tail line
  int32_t FileLine;   // line of that file, from 1, directive lines counted
};
extern DynString SourceText;
extern char *SourceTextPtr;          // SourceText's characters, refreshed on every change
extern int32_t SourceTextEnd;        // LEN(SourceText) after loading, scratch areas included
extern int32_t ScratchAreaStart[2];  // [0]: type definitions, [1]: declarations
extern int32_t ScratchAreaSize[2];   // both 40000, set by the start-up
extern std::vector<SourceLineEntry> SourceLineTable;  // index = line number of SourceText
extern std::vector<std::string> IncludedFiles;        // [1] the main script ("" for a text)
extern std::vector<std::string> IncludeFolders;       // #INCLUDEDIR folders, each ending in "/"
extern DynString LoadedLinesText;    // the stored lines as read, joined with CR LF
extern int32_t LoadedLineIndex;      // index the next stored line gets
extern uint8_t MainScriptObfuscated; // 1 when the last file or text loaded was packed
extern int32_t ScriptVersionMajor, ScriptVersionMinor, ScriptVersionRevision, ScriptVersionBuild;
extern DynString ScriptVersionText;  // text of the last #SCRIPTVERSION; freed by the release
// The engine's own version, which #MINVERSION is checked against (shared
// libraries carry no version resource on Linux).
inline constexpr int32_t EngineVersion[4] = {1, 0, 0, 0};

// 0, or 16 when the main script file does not exist (error 16 raised).
int32_t LoadScript(std::string_view source, int32_t isText);
void LoadSourceFile(std::string &folder, std::string_view source, int32_t isText, int32_t isMain,
                    int32_t once, std::vector<std::string> &lines, std::vector<std::string> &rawLines);
// Removes comments from line in place; the states run across lines. Returns inString.
bool StripComments(bool &inString, bool &inBlockComment, std::string &line);
int32_t IsAlreadyIncluded(std::string_view name);  // first equal entry, any letter case, or 0

// The loader's steps on plain text, for its callers and tests.
bool IsPackedScriptText(std::string_view text);
// Splits at CR LF and at a LF without CR; a final line end leaves an empty last part.
std::vector<std::string_view> SplitSourceLines(std::string_view text);
// The second pass: comments stripped across lines, lines trimmed and joined.
std::string JoinStoredLines(const std::vector<std::string> &lines);
enum LoaderDirective : int32_t {
  DirectiveNone, DirectiveIncludeDir, DirectiveInclude, DirectiveCodePage, DirectiveMinVersion,
  DirectiveScriptVersion
};
LoaderDirective LoaderDirectiveOf(std::string_view line);
// Path macros (first occurrence each, any case) and "\" made "/", "//" made "/".
std::string ExpandIncludePath(std::string_view path, std::string_view appDirectory,
                              std::string_view scriptFolder);
struct IncludeRequest {
  bool loadsNothing;  // the argument ends with COMMENT or COMMENTS
  bool once;
  std::string name;
};
IncludeRequest ParseIncludeArgument(std::string_view line, std::string_view appDirectory,
                                    std::string_view scriptFolder);
std::string ParseIncludeDirArgument(std::string_view line, std::string_view appDirectory,
                                    std::string_view scriptFolder);
// Digits from the start of the field (at most 18 significant), 0 when none.
long double VersionFieldValue(std::string_view field);
// -1, 0 or 1 as a is lower than, equal to or greater than b; fields split at
// "," and ".", compared as numbers from the first, missing fields 0.
int32_t VersionCompare(std::string_view a, std::string_view b);
std::string EngineVersionText();
// Fields 2 to 5 of the text split at every ",", "." and blank, rounded.
void ScriptVersionFields(std::string_view text, int32_t parts[4]);


// ---- Statement dispatcher and executor (engine/executor.cpp) ----
struct FunctionRecord;
// Answers of the trace hook with a meaning, and the value Run sends at the end.
enum : int32_t { TraceHold = -990, TraceAbort = -1000, TraceRunEnded = -905 };
typedef int32_t(QV_STDCALL *TraceHandlerFunction)(int32_t lastResult, int32_t previousLine, int32_t currentLine);
extern uint8_t TraceInstalled;
extern TraceHandlerFunction TraceHandler;
extern int32_t TraceCurrentLine, TracePreviousLine, TraceLastResult;
// Runs the main code; true when the trace hook aborted it (Run then skips its end steps).
bool MainStatementLoop();
// Runs a function body from SourcePosition up to its END FUNCTION or END SUB.
void ExecuteBody(FunctionRecord *function, int16_t returnKind);
// The trace step after a statement's first token; false when the hook aborted.
bool TraceNewLine();
// ExecuteCode(text): runs the text appended behind SourceText with the reduced
// dispatcher, in the caller's scope, and removes it again; 1 when a statement
// of it left AbortFlag set.
ExtendedValue ExecuteCode();
// #DEFAULT and the run-time #BUNDLE (engine/defaults.cpp): both give 0.
ExtendedValue DefaultStatement();
ExtendedValue BundleStatement();
// 1 while the pre-parse pass runs: the trace step then calls no hook.
extern uint8_t PreParseActive;
// Statements a run may still begin; 0 is no limit. A host that must bound a
// run (the fuzzing harness) sets it before Quorvelin_Run: when it runs out the
// run stops as Stop stops it, and every later statement start stops again.
extern uint32_t StatementBudget;
// A script call is refused when less native stack than this remains.
inline constexpr uint32_t ExecuteBodyStackReserve = 256 * 1024;


// ---- Host entry points and lifecycle (engine/lifecycle.cpp) ----
// The engine's process-wide state set by the entry points; all zero at load.
extern uint32_t EngineInstanceHandle, HostWindowHandle, HostInstanceHandle;
extern int32_t UseHostFolder, LoadTraceModule, WriteErrorLog, RunMode;
extern uint8_t KeepMessageLoopOnError;      // set by Run's host-folder option, never cleared
extern int32_t DefaultParameterPassing;     // 1 by reference, 2 by value
extern DataObject *ScriptPathList;          // 1: the script folder, 2: the main script's full name
extern DataObject *BundleInfoList, *BundleFileList;
extern DynString EntryPointName;            // the function called after the main code
extern int32_t ScriptReturnCode;
extern double InitTime, LoadTime, PreParseTime, RunStartTime;
extern uint8_t RunStartTimeIsDuration;      // set once Run has put the main code's duration in RunStartTime
extern DynString DigitChars, LetterChars;
inline constexpr int32_t RunModeConsole = 2;
// The library's entry: stores the instance handle; 1 for the reasons 0 to 3.
int32_t LibMain(uint32_t instance, uint32_t reason, uint32_t reserved);
ExtendedValue GetCurrentInstance();         // keyword handler: HostInstanceHandle



// ---- Extension modules (engine/modules.cpp) ----
// One loaded module library; a free entry has module handle 0.
struct ModuleEntry {
  char path[260];         // the full file name it was loaded from
  char libraryName[260];  // prefix and module name, as searched
  char extension[32];
  char shortName[260];    // the module name without the prefix: the key of ModuleIsLoaded
  uint32_t moduleHandle;
  uint32_t loadEntry;
  uint8_t inUse;
  uint8_t entryKind;      // 1 to 4: the family of load and unload entries
};
extern std::vector<ModuleEntry> ModuleTable;  // entry i is ModuleTable[i - 1], in loading order
// 1 when a loaded module has that short name (stored name trimmed, both sides
// upper-cased), its handle then written to *moduleHandle (when not null); else 0.
int32_t ModuleIsLoaded(std::string_view name, uint32_t *moduleHandle);
// The start-up's and the release's table: one free entry.
void ModuleTableReset();
// The places a module library is searched, in order, with their numbers;
// every folder ends in "/".
struct ModuleCandidate {
  int32_t number;
  std::string path;
};
std::vector<ModuleCandidate> ModuleCandidatePaths(std::string_view scriptFolder, std::string_view hostFolder,
                                                  std::string_view engineFolder, std::string_view library);
// Loads the module and calls its load entry: -3 a module of that short name is
// loaded already, -1 found nowhere, -2 no load entry (nothing kept), else the
// number of the candidate path it was loaded from.
ExtendedValue ModuleLoad(std::string_view prefix, std::string_view name);
// Uses and Module: the result of the last name of the list.
ExtendedValue Uses();
// Calls each loaded module's unload entry, frees the libraries in loading
// order and leaves the table with its one free entry.
void ModulesUnload();


// ---- Pre-parse pass (engine/preparse.cpp) ----
// One pass over the whole text before it runs: fills the token cache, loads
// the modules of top-level Uses, registers Alias names and every script
// function, collects type names and #BUNDLE options, and checks the balance of
// the blocks. PreParseActive (executor section) is 1 while it runs.
// The open blocks of one scope: + at an opening statement, - at its closer.
struct BlockCounterRecord {
  char name[65];        // "Global", or the upper-cased function name
  int32_t ifLevel, forLevel, whileLevel, selectLevel, doLevel;
};
// Record 1 is the main level, record 2 the function being read; element 0 unused.
using ScopeBlockLevels = std::vector<BlockCounterRecord>;
// The kinds of the innermost open blocks in opening order; element 0 is the
// bottom entry of state 0, never removed.
enum : int32_t {
  BlockStateBottom = 0, BlockStateIf = 1, BlockStateFor = 2, BlockStateWhile = 3, BlockStateSelect = 4,
  BlockStateDo = 5, BlockStateWith = 6
};
using BlockStateStack = std::vector<int32_t>;
// Names of the TYPE and UNION definitions met so far; only while a pass runs.
extern HashTable *PreParseTypeNames;

// startPosition 0: the pass over the whole text (Run); else the nested pass
// over definitions placed at that offset. Errors leave AbortFlag set.
void PreParse(int32_t startPosition);
// The cursor to the start of the text, unknown names allowed or not.
void TokenizerReset(uint8_t allowUnknown);
void StateLevelPush(BlockStateStack &stack, int32_t state);
// Removes the top entry when it holds expected; otherwise raises the error of
// the block on top (nothing for the bottom entry) and removes nothing.
void StateLevelPop(BlockStateStack &stack, int32_t expected);
// The end-of-scope test of one record: the first of its IF, FOR, WHILE,
// SELECT and DO levels that is not 0 raises its error with the four-line
// text naming the record. False when it raised.
bool BlockLevelsBalanced(const BlockCounterRecord &record);

// ---- Packed scripts: digest, cipher, compression, container, dependency list ----
// MD5 of RFC 1321, as 32 hexadecimal digits with upper-case letters.
struct Md5Context {
  uint32_t state[4];
  uint32_t bitCount[2];  // low word first
  uint8_t block[64];
};
void Md5Init(Md5Context &context);
void Md5Update(Md5Context &context, const void *data, uint32_t length);
void Md5Final(uint8_t digest[16], Md5Context &context);  // the context is zeroed afterwards
std::string Md5DigestHex(Md5Context &context);
std::string Md5HexDigest(std::string_view text);
// RC4 as published, keyed with the bytes of key (not empty); the same call deciphers.
std::string Rc4Cipher(std::string_view data, std::string_view key);
// RC4 keyed with the 32 digest characters of keyText.
std::string Rc4WithDigestKey(std::string_view data, std::string_view keyText);

// The system compression library, loaded only around work on packed scripts.
extern uint32_t ZLibHandle;
extern std::string_view ZLibFileName;  // "libz.so.1" (a test may name a missing one)
uint32_t ZLibLoad();      // the handle, or 0 after its message box
uint32_t ZLibGetProc(std::string_view name);
void ZLibUnload();
std::string LengthPrefixEncode(uint32_t value);
uint32_t LengthPrefixDecode(std::string_view text);
// The 4-byte uncompressed length, then the zlib stream; "" when it cannot.
std::string CompressString(std::string_view text);
// "" when the library lacks uncompress, or the length prefix is more than the
// stream can inflate to, or the buffer cannot be had.
std::string UncompressString(std::string_view compressed);

// What keeps a packed script from plain reading. A container is readable only
// with the values it was written with.
struct PackedScriptSettings {
  uint8_t substitutionPairs[34][2];
  uint8_t shiftAmount;
  // The self-keyed XOR takes pieces of pieceSize bytes once the text is at
  // least minLength long (the last band that fits wins; size 0: one byte).
  struct Band { uint32_t minLength, pieceSize; } sampleBands[4];
  std::string_view runTextPieces[3];
};
extern PackedScriptSettings PackedSettings;

uint32_t Crc32(std::string_view bytes);
void ByteShiftStep(std::string &text, int32_t direction, uint8_t mixByte);
void BitReverseStep(std::string &text);
std::string ScrambleText(std::string_view text);
std::string UnscrambleText(std::string_view text);
std::string ScriptFillerLines(int32_t count);
std::string EncodeRunText();
// 0, or 11 when compression gave nothing; text becomes the container.
int32_t ScriptEncode(std::string &text, int32_t kind);
// 0, or the damage code (2 mark, 3 length, 5 CRC, 6 digest, 8 empty, 9 kind);
// text becomes the script only on success. Reads nothing outside text.
int32_t ScriptDecode(std::string &text, int32_t kind, uint32_t length, uint8_t mixByte);

// The bundler's list, as text and written beside the main script.
std::string DependencyListText();
void DependencyListWrite();
