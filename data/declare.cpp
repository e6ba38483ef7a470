// The declaration statements: Dim, Local, Global, Static, Const, As and the
// type names share one handler, which reads groups of names with their type,
// sizes, fixed length, address and initial values and creates each variable.
// A declaration in a function body runs on every call: the memo at its first
// token lets later runs file the records its last full run parsed and leave
// the cursor globals as its reads left them, without reading it again.
#include "data/data.h"

#include "core/run_error.h"
#include "engine/keywords.h"
#include "engine/loader.h"
#include "engine/tokens.h"
#include "eval/eval.h"
#include "flow/flow.h"
#include "procs/procs.h"

#include <string.h>

#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

uint32_t DeclarationRetakenScalars = 0;

namespace {

// STATIC statements that have completed once, per function: later runs skip
// them so that the statics keep their values.
std::set<std::pair<const FunctionRecord *, int32_t>> CompletedStaticStatements;

// The name of the token just read, as the scanner upper-cased it in the text.
std::string_view SlotText(const TokenRecord *slot) {
  int32_t length = slot->TextLength, end = slot->NextPosition;
  if (length <= 0 || length > end) return {};
  return {SourceText + (end - length), static_cast<size_t>(length)};
}

// Reads a token with undefined names allowed.
void ReadAllowingUnknown() {
  uint8_t saved = AllowUnknownIdentifiers;
  AllowUnknownIdentifiers = 1;
  TokenGetNext();
  AllowUnknownIdentifiers = saved;
}

// A number, optionally in parentheses.
void ParseOneNumber(ExtendedValue &value) {
  if (AcceptOpenParens(0)) {
    Quorvelin_ParseNumber(&value);
    if (!AbortFlag) ExpectCloseParens(0);
    return;
  }
  Quorvelin_ParseNumber(&value);
}

// A fixed length or an address: an arithmetic expression that ends before a
// relation, so that the "=" after it begins the initial values.
void ParseArithmeticNumber(ExtendedValue &value) {
  InlineGetToken();
  uint8_t operatorSeen = 0;
  NumExprAdditive(value, operatorSeen);
  SourcePosition = TokenStartPosition;
}

// ---- The declaration memo ----
// A group is written down when every token it reads is a keyword, a name it
// declares (a slot already made a declaration), a delimiter, a number literal
// or a type or class name, so that nothing it reads can mean anything else on
// a later run; sizes and fixed lengths only of literals; no initial values
// and no At address. What a run of such groups does is fixed: the same
// records filed group by group, each group with the cursor its reads left
// before the filing. Only what a read of the group's own tokens sets is set
// again, so a destructor run by a replaced record's release leaves the same
// traces on both paths. The groups from the first one of another kind on are
// read in full on every run, from the comma before them. A cleared slot takes
// its memo with it.

// The cursor globals the reads of one group leave before its records are
// filed: the positions and the token as they are, and the slots whose reads
// set the keyword, type, class and text globals (-1: none of that kind read).
struct MemoCursor {
  int32_t sourcePosition, tokenStart, tokenCode, tokenClass, pointerSlot;
  int32_t keywordSlot, udtSlot, classSlot, nameSlot;
};

struct MemoGroup {
  MemoCursor cursor;
  int32_t firstRecord, recordCount;
};

struct DeclarationMemo {
  int32_t entryCode = 0;        // the statement's first token (a keyword)
  int32_t failedRuns = 0;       // full runs that could not be written down
  bool ready = false;
  bool resumes = false;         // groups after the written ones are read in full
  bool isConst = false;
  int32_t busy = 0;             // replays under way (a destructor may run one)
  bool released = false;        // its slot was cleared while it was busy
  std::vector<VariableRecord> records;  // as filed, without storage
  std::vector<MemoGroup> groups;
  // What the cursors of all groups leave, set one after another: the last
  // group's positions and token, the last slot of each kind read, and the
  // last name; when the names differ in length each is set in turn, as the
  // text's room may change on the way.
  MemoCursor last{};
  bool namesOfOneLength = false;
  int32_t plainScalars = 0;  // the records from the first that are plain scalars
  std::vector<RetakeHint> entryHints;  // per record, for a level in retake mode
  uint32_t firstTemplate = 0;  // the records' numbers in StackLevelRetakeDeclareScalars, from this one
  // Every record a plain scalar, numbered, the names of one length, nothing
  // read after the groups: a level in retake mode may take all at once.
  bool allScalars = false;
};

// The next number for a memo's records: every memo made in the session gets
// numbers of its own, so that no record of a freed one is taken for them.
uint32_t NextTemplateNumber = 1;

// Full runs after which a statement that could not be written down is left
// to the full path for good.
constexpr int32_t MemoRunLimit = 3;

// By the position at which the statement's first read begins.
std::vector<DeclarationMemo *> Memos;

// A run being written down: the globals as the statement found them, and the
// slot of the last group's last read.
struct Recording {
  DeclarationMemo draft;
  bool failed = false, never = false;
  int32_t group = 0;       // the group being read
  int32_t fullFrom = -1;   // the first group that must be read in full, -1 none yet
  int32_t segmentEnd = 0;
  VariableRecord *variable = nullptr;
  FunctionRecord *function = nullptr;
  KeywordRecord *keyword = nullptr;
  UdtRecord *udt = nullptr;
  ClassRecord *classRecord = nullptr;
  int32_t savedPosition = 0, lineCounter = 0;
  uint8_t allowUnknown = 0, keywordsOnly = 0, noLookup = 0;

  void Fail(bool forGood) {
    failed = true;
    never = never || forGood;
  }
  // The group being read cannot be written down: it and the rest are read in full.
  void ReadInFull() {
    if (fullFrom < 0) fullFrom = group;
  }
  bool Noting() const { return !failed && fullFrom < 0; }
};

// The slot a read at position reaches past blanks.
int32_t PastBlanks(int32_t position) {
  while (position < TokenCacheSlots && TokenSlotPeek(position).Kind == TokenClassBlank) {
    int32_t next = TokenSlotPeek(position).NextPosition;
    position = next > position ? next : position + 1;
  }
  return position;
}

// The text a read of a declaration slot gives CurrentTokenText.
[[gnu::always_inline]] inline std::string_view DeclaredName(int32_t slot) {
  if (DynString kept = TokenSlotText(slot)) return DynStrView(kept);
  return SlotText(&TokenArray[slot]);
}

// A size or fixed length read from `from` up to `to`: written down only when
// it is literals and punctuation, which give the same number on every run.
void NoteConstantRange(Recording *recording, int32_t from, int32_t to) {
  if (!recording) return;
  for (int32_t p = PastBlanks(from); p < to; p = PastBlanks(p)) {
    const TokenRecord &slot = TokenSlotPeek(p);
    if ((slot.Kind != TokenClassNumberLiteral && slot.Kind != TokenClassDelimiter &&
         slot.Kind != TokenClassRelational) ||
        slot.NextPosition <= p) {
      recording->ReadInFull();
      return;
    }
    p = slot.NextPosition;
  }
}

// The cursor of a group about to be filed, from the slots read since the last
// group (or the statement's first token): false when the run cannot stand
// for later ones. What the reads of those slots give is checked against the
// globals as they are, so a first run whose scans left other traces (or a
// read of another kind) is not written down.
bool NoteGroupCursor(Recording &recording, MemoCursor &cursor) {
  cursor.sourcePosition = SourcePosition;
  cursor.tokenStart = TokenStartPosition;
  cursor.tokenCode = TokenCode;
  cursor.tokenClass = TokenClass;
  cursor.pointerSlot = TokenPointer ? static_cast<int32_t>(TokenPointer - TokenArray) : -1;
  cursor.keywordSlot = cursor.udtSlot = cursor.classSlot = cursor.nameSlot = -1;
  const int32_t last = cursor.pointerSlot;
  if (last <= recording.segmentEnd || last >= TokenCacheSlots || TokenSlotPeek(last).Kind != TokenClassDelimiter) {
    recording.ReadInFull();
    return false;
  }
  for (int32_t p = PastBlanks(TokenSlotPeek(recording.segmentEnd).NextPosition);; p = PastBlanks(p)) {
    if (p > last) {
      recording.ReadInFull();
      return false;
    }
    const TokenRecord &slot = TokenSlotPeek(p);
    switch (slot.Kind) {
      case TokenClassKeyword: cursor.keywordSlot = p; break;
      case TokenClassLocalDeclaration: cursor.nameSlot = p; break;
      case TokenClassUdt: cursor.udtSlot = p; break;
      case TokenClassScriptClass: cursor.classSlot = p; break;
      case TokenClassDelimiter:
      case TokenClassRelational:
      case TokenClassNumberLiteral: break;
      default: recording.ReadInFull(); return false;
    }
    if (p == last) break;
    if (slot.NextPosition <= p) {
      recording.ReadInFull();
      return false;
    }
    p = slot.NextPosition;
  }
  recording.segmentEnd = last;
  if (cursor.nameSlot < 0) {
    recording.ReadInFull();
    return false;
  }
  if (cursor.keywordSlot >= 0) recording.keyword = TokenSlotPeek(cursor.keywordSlot).KeywordRef;
  if (cursor.udtSlot >= 0) recording.udt = static_cast<UdtRecord *>(TokenSlotPeek(cursor.udtSlot).CachedRecord);
  if (cursor.classSlot >= 0)
    recording.classRecord = static_cast<ClassRecord *>(TokenSlotPeek(cursor.classSlot).CachedRecord);
  const bool same = TokenKeyword == recording.keyword && TokenUdt == recording.udt &&
                    TokenClassRecord == recording.classRecord && TokenVariable == recording.variable &&
                    TokenFunction == recording.function && SavedTokenPosition == recording.savedPosition &&
                    ScanLineCounter == recording.lineCounter && AllowUnknownIdentifiers == recording.allowUnknown &&
                    KeywordsOnlyLookup == recording.keywordsOnly && NoIdentifierLookup == recording.noLookup &&
                    DynStrView(CurrentTokenText) == DeclaredName(cursor.nameSlot);
  if (!same) recording.Fail(false);
  return same;
}

// CurrentTokenText made this text, in place when the length is the same
// (names are short: up to 8 bytes are moved without a call).
[[gnu::always_inline]] inline void SetTokenText(std::string_view text) {
  const size_t n = text.size();
  if (CurrentTokenText && n && DynStrLen(CurrentTokenText) == n) {
    char *to = CurrentTokenText;
    const char *from = text.data();
    if (n <= 3) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    } else if (n <= 8) {
      uint32_t head, tail;
      memcpy(&head, from, 4);
      memcpy(&tail, from + n - 4, 4);
      memcpy(to, &head, 4);
      memcpy(to + n - 4, &tail, 4);
    } else {
      memcpy(to, from, n);
    }
    return;
  }
  DynStrAssign(&CurrentTokenText, text);
  if (!text.empty() && !CurrentTokenText) RaiseRunTimeError(ErrRunTime, "Out of memory");
}

void MemoFree(DeclarationMemo *memo) {
  if (!memo) return;
  if (memo->busy) memo->released = true;
  else delete memo;
}

struct Group {
  int32_t typeId = 0;
  uint8_t mainType = 0;
  UdtRecord *udt = nullptr;
  ClassRecord *classRecord = nullptr;
  std::vector<VariableRecord> records;
  std::vector<ExtendedValue> numbers;
  std::vector<std::string> strings;
  bool bracketed = false;

  // Ready for the next group of the statement, the room of its lists kept.
  void Reset() {
    typeId = 0;
    mainType = 0;
    udt = nullptr;
    classRecord = nullptr;
    records.clear();
    numbers.clear();
    strings.clear();
    bracketed = false;
  }
};

// The record list of the last statement that ended, lent to the next one so
// that a declaration in a called function allocates no list on each call. A
// declaration inside an expression of another finds it lent and makes its own.
std::vector<VariableRecord> SpareRecords;

struct RecordsLoan {
  Group &group;
  explicit RecordsLoan(Group &borrower) : group(borrower) {
    group.records.swap(SpareRecords);
    group.records.clear();
  }
  ~RecordsLoan() {
    if (group.records.capacity() > SpareRecords.capacity()) {
      group.records.clear();
      group.records.swap(SpareRecords);
    }
  }
  RecordsLoan(const RecordsLoan &) = delete;
  RecordsLoan &operator=(const RecordsLoan &) = delete;
};

void TakeType(Group &group, int32_t code) {
  group.typeId = code;
  group.mainType = MainTypeOf(code);
  group.udt = code == TypeCodeUdt ? TokenUdt : nullptr;
  group.classRecord = code == TypeCodeObject ? TokenClassRecord : nullptr;
}

// A size read from the text, rounded; false (error 400) for one of 2^31 or
// more, which rounded to 32 bits would be the indefinite value and so pass
// for a size below 0.
bool RoundSize(ExtendedValue value, int32_t &size) {
  if (RoundHalfEven(value) >= 0x1p31L) {
    RaiseRunTimeError(ErrSubscriptOutOfRange, "");
    return false;
  }
  size = RoundToInt32(value);
  return true;
}

// Element bytes of a record, for the size limit of its storage.
int64_t ElementBytes(const VariableRecord &record) {
  if (record.mainType == MainTypeUdt) return record.udt ? record.udt->sizeInBytes : 0;
  if (record.hasFixedSize) return record.fixedSize;
  return TypeCodeSize(record.typeCode);
}

bool StorageFits(const VariableRecord &record) {
  int64_t count = 1;
  if (record.dimensioned)
    for (int k = 0; k < record.dims; ++k) count *= record.sizes[k];
  return count <= INT32_MAX && count * ElementBytes(record) <= INT32_MAX;
}

// Step 18 of a value list: element i takes value i; a two-dimensional numeric
// array given a bracketed list takes it row by row.
void StoreValueList(const Group &group, VariableRecord &record) {
  if (record.isAt && record.atAddress == 0) return;  // a Ptr variable has no memory to write
  const int32_t count = DataObjectGetCount(record.dataObject);
  const bool rows = record.mainType == MainTypeNumber && group.bracketed && record.dataObject &&
                    record.dataObject->dimCount == 2;
  const int64_t step = rows ? record.dataObject->dimSizes[0] : 1;
  int64_t k = 0;
  for (int32_t i = 1; i <= count && !AbortFlag; ++i) {
    k = i == 1 ? 1 : k + step;
    if (k > count) k -= count - 1;
    const int32_t index = static_cast<int32_t>(k);
    if (record.mainType == MainTypeNumber) {
      ExtendedValue value = static_cast<size_t>(i) <= group.numbers.size() ? group.numbers[i - 1] : 0;
      VariableSetElementNumber(value, &record, index);
    } else {
      std::string_view text;
      if (static_cast<size_t>(i) <= group.strings.size()) text = group.strings[i - 1];
      VariableSetElementString(text, &record, index);
    }
  }
}

struct Statement {
  bool global = false, isStatic = false, isConst = false;
  int32_t start = 0;
  Recording *recording = nullptr;  // this run is being written down
};

// Steps 10 to 19: the type, options and values after a group's names, and the
// creation of its records. False when the statement must end (an error).
bool CompleteGroup(Statement &statement, Group &group) {
  if (group.mainType == 0) {
    if (TokenClass == TokenClassKeyword && TokenCode == KeywordIdAs) {
      ReadAllowingUnknown();
      if (AbortFlag) return false;
      TakeType(group, TokenCode);
      TokenGetNext();
    } else {
      TokenPutBack(TokenStartPosition);
      TakeType(group, statement.isConst ? TypeCodeLong : TypeCodeVariant);
      TokenGetNext();
    }
    if (AbortFlag) return false;
  }
  ExtendedValue fixedSize = 0;
  if (group.mainType == MainTypeString && TokenCode == OpMultiply) {
    const int32_t from = SourcePosition;
    ParseArithmeticNumber(fixedSize);
    if (AbortFlag) return false;
    NoteConstantRange(statement.recording, from, SourcePosition);
    TokenGetNext();
    if (AbortFlag) return false;
  }
  uint8_t isResource = 0;
  if (TokenClass == TokenClassKeyword && TokenCode == KeywordIdResource) {
    isResource = 1;
    TokenGetNext();
    if (AbortFlag) return false;
  }
  uint8_t isAt = 0;
  uint32_t atAddress = 0;
  if (TokenClass == TokenClassKeyword && TokenCode == KeywordIdAt) {
    ExtendedValue address = 0;
    if (AcceptOpenParens(0)) {
      Quorvelin_ParseNumber(&address);
      if (!AbortFlag) ExpectCloseParens(0);
    } else {
      ParseArithmeticNumber(address);
    }
    if (AbortFlag) return false;
    isAt = 1;
    atAddress = static_cast<uint32_t>(RoundToInt64(address));
    if (statement.recording) statement.recording->ReadInFull();
  } else if (TokenClass == TokenClassKeyword && TokenCode == KeywordIdPtr) {
    isAt = 1;
  } else {
    TokenPutBack(TokenStartPosition);
  }
  if (group.mainType == 0) {
    RaiseRunTimeError(ErrDimTypeNotDefined, "");
    return false;
  }
  const uint8_t typeCode = TypeCodeNormalize(group.typeId);

  TokenGetNext();
  if (AbortFlag) return false;
  bool valuesGiven = false;
  if (TokenCode == OpAssign) {
    valuesGiven = true;
  } else if (TokenClass == TokenClassKeyword && TokenCode == KeywordIdValue) {
    valuesGiven = true;
    TokenTakeIfCode(OpAssign);
  }
  if (valuesGiven) {
    if (statement.recording) statement.recording->ReadInFull();
    group.bracketed = TokenTakeIfCode(OpOpenSquare);
    auto readNumber = [&] {
      ExtendedValue value = 0;
      Quorvelin_ParseNumber(&value);
      group.numbers.push_back(value);
    };
    auto readString = [&] {
      DynString text = nullptr;
      ParseStringText(text);
      group.strings.emplace_back(DynStrView(text));
      DynStrFree(text);
    };
    if (group.mainType == MainTypeNumber) {
      do readNumber();
      while (!AbortFlag && AcceptComma(0));
    } else if (group.mainType == MainTypeString || group.mainType == MainTypeGuid) {
      do readString();
      while (!AbortFlag && AcceptComma(0));
    } else if (group.mainType == MainTypeVariant) {
      if (Quorvelin_DetermineType() == MainTypeString) readString();
      else readNumber();
    }
    if (AbortFlag) return false;
  } else {
    TokenPutBack(TokenStartPosition);
  }
  const bool isList = group.numbers.size() > 1 || group.strings.size() > 1;

  int32_t size = 0;
  if (group.mainType == MainTypeString && !RoundSize(fixedSize, size)) return false;
  if (group.mainType == MainTypeGuid) size = 16;
  if (size < 0 || size == INT32_MIN) size = 0;  // a length of 0 or below: a dynamic string

  // No initial text reads as an empty one.
  DynString firstString = group.strings.empty() ? nullptr : DynStrFromView(group.strings[0]);
  const ExtendedValue firstNumber = group.numbers.empty() ? 0 : group.numbers[0];
  Recording *recording = statement.recording;
  if (recording && recording->Noting()) {
    MemoGroup noted{};
    if (NoteGroupCursor(*recording, noted.cursor)) {
      noted.firstRecord = static_cast<int32_t>(recording->draft.records.size());
      noted.recordCount = static_cast<int32_t>(group.records.size());
      recording->draft.groups.push_back(noted);
    }
  }
  for (VariableRecord &record : group.records) {
    record.isAt = isAt;
    record.atAddress = atAddress;
    record.mainType = group.mainType;
    record.typeCode = typeCode;
    if (group.mainType == MainTypeNumber) record.isResource = isResource;
    if (size > 0) {
      record.hasFixedSize = 1;
      record.fixedSize = size;
    }
    if (group.mainType == MainTypeUdt) record.udt = group.udt;
    if (group.mainType == MainTypeObject) record.classRecord = group.classRecord;
    if (record.skipCreate) continue;
    if (recording && recording->Noting()) recording->draft.records.push_back(record);
    if (!StorageFits(record)) {
      RaiseRunTimeError(ErrSubscriptOutOfRange, "");
      break;
    }
    if (statement.global) VariableAddCore(record, firstString, firstNumber, 1, 0);
    else VariableAddCore(record, firstString, firstNumber, StackLevel, statement.isStatic);
    if (AbortFlag) break;
    if (isList) StoreValueList(group, record);
    if (AbortFlag) break;
  }
  DynStrFree(firstString);
  if (AbortFlag) return false;
  if (group.bracketed && !CheckSquareCloseParens()) return false;
  return true;
}

// Step 7: the name token, checked and given its record; false on an error.
bool AcceptName(Statement &statement, Group &group) {
  const int32_t code = TokenCode;
  const bool unknown = code == TokenClassUnknown && TokenClass == TokenClassUnknown;
  // A name read as anything but a declaration reads otherwise next time.
  if (statement.recording && code != TokenClassLocalDeclaration) statement.recording->Fail(false);
  if (!(unknown || code == TokenClassGlobalVariable || code == TokenClassLocalDeclaration)) {
    if (code == TokenClassLocalVariable) RaiseRunTimeError(ErrDuplicatedLocal, "");
    else if (code == TokenClassFunction) RaiseRunTimeError(ErrVariableIsFunction, "");
    else RaiseRunTimeError(ErrDuplicatedGeneric, "");
    return false;
  }
  // A function that needed no level of its own runs on its caller's level 1;
  // its GLOBAL of an existing global still declares nothing.
  const bool inFunctionBody = StackLevel > 1 || (StackFrames && StackFrames[StackLevel].functionRecord);
  if (code == TokenClassGlobalVariable && !(statement.global && inFunctionBody) && StackLevel <= 1) {
    RaiseRunTimeError(ErrDuplicatedGeneric, "");
    return false;
  }
  TokenRecord *slot = TokenPointer;
  const int32_t position = static_cast<int32_t>(slot - TokenArray);
  // The dictionary key is the text kept for the declaring token.
  if (!TokenSlotText(position)) DynStrAssign(&TokenTextArray[position], SlotText(slot));
  if (StackLevel > 1 && !statement.global && !statement.isStatic && code != TokenClassLocalDeclaration &&
      slot->Kind != TokenClassLocalDeclaration) {
    // Later runs read the name as a declaration, never as the variable the
    // previous run made or a global of the same name.
    // A folded constant's value lies where a name keeps its scope serial and frame slot.
    if (slot->Kind == TokenClassNumberLiteral) {
      slot->CachedScopeSerial = 0;
      FrameSlotMemoClear(*slot);
    }
    DataObjectStampBump();
    slot->Kind = slot->Code = slot->Class = static_cast<int16_t>(TokenClassLocalDeclaration);
    slot->CachedRecord = nullptr;
    if (slot->NextPosition < TokenCacheSlots) {
      TokenRecord &next = TokenArray[slot->NextPosition];
      if (next.Kind == TokenClassUdtElement || next.Kind == TokenClassClassMethod ||
          next.Kind == TokenClassClassProperty)
        next.CachedRecord = nullptr;
    }
  }
  // Made in place in the list: a fresh (all-zero) record.
  VariableRecord &record = group.records.emplace_back();
  record.isConst = statement.isConst;
  record.nameHash = slot->NameHash;
  if (code == TokenClassGlobalVariable && statement.global) record.skipCreate = 1;
  else record.nameTextIndex = position;
  return true;
}

// Step 8: "(" sizes ")" after a name.
bool ReadSizes(VariableRecord &record) {
  record.dimensioned = 0;
  if (!AcceptOpenParens(0)) return true;
  record.isArray = 1;
  if (Quorvelin_CheckCloseParens_Optional()) return true;
  int32_t count = 0;
  for (;;) {
    ExtendedValue value = 0;
    ParseOneNumber(value);
    if (AbortFlag) return false;
    int32_t size = 0;
    if (!RoundSize(value, size)) return false;
    record.sizes[count++] = size < 0 ? 0 : size;  // INT32_MIN (a NaN) counts as 0 too
    const bool comma = Quorvelin_CheckComma_Optional();
    if (!comma || count == 3) break;
  }
  if (!Quorvelin_CheckCloseParens_Mandatory()) return false;
  bool allNonZero = true;
  for (int k = 0; k < count; ++k) allNonZero = allNonZero && record.sizes[k] != 0;
  if (allNonZero) {
    record.dims = static_cast<uint8_t>(count);
    record.dimensioned = 1;
  } else {
    record.sizes[0] = record.sizes[1] = record.sizes[2] = 0;
  }
  return true;
}

// Steps 6 to 19 for every group from the cursor on: false after an error.
bool ReadGroups(Statement &statement, Group &group) {
  for (;;) {  // one group
    bool endsStatement = false;
    for (;;) {  // one name
      ReadAllowingUnknown();
      while (!AbortFlag && TokenCode == TokenCodeEndOfLine) ReadAllowingUnknown();
      if (AbortFlag) return false;
      if (TokenClass == TokenClassKeyword) {
        if (TokenCode == KeywordIdAs && group.mainType == 0) {
          TokenGetNext();
          if (AbortFlag) return false;
          TakeType(group, TokenCode);
          if (group.mainType == 0) {
            RaiseRunTimeError(ErrDimTypeNotDefined, "");
            return false;
          }
          ReadAllowingUnknown();
          while (!AbortFlag && TokenCode == TokenCodeEndOfLine) ReadAllowingUnknown();
          if (AbortFlag) return false;
        } else if (TokenCode == KeywordIdAs) {
          TokenPutBack(TokenStartPosition);  // that As begins a statement of its own
          endsStatement = true;
          break;
        } else {
          RaiseRunTimeError(ErrKeywordMisplaced, "");
          return false;
        }
      }
      if (!AcceptName(statement, group)) return false;
      const int32_t sizesFrom = SourcePosition;
      if (!ReadSizes(group.records.back())) return false;
      NoteConstantRange(statement.recording, sizesFrom, SourcePosition);
      TokenGetNext();
      if (AbortFlag) return false;
      if (TokenCode != OpComma) break;
    }
    if (!group.records.empty() && !CompleteGroup(statement, group)) return false;
    if (endsStatement || !AcceptComma(0)) break;
    group.Reset();
    if (statement.recording) ++statement.recording->group;
  }
  return true;
}

void MarkStaticCompleted(const Statement &statement) {
  if (!statement.isStatic || AbortFlag || StackLevel <= 1 || !StackFrames) return;
  CompletedStaticStatements.emplace(StackFrames[StackLevel].functionRecord, statement.start);
}

DeclarationMemo *MemoAt(int32_t start) {
  return start >= 0 && static_cast<size_t>(start) < Memos.size() ? Memos[static_cast<size_t>(start)] : nullptr;
}

// A full run worth writing down: a function's declaration begun by a keyword,
// at a statement that is not written down yet nor left to the full path.
bool RecordsThisRun(const DeclarationMemo *memo) {
  return DeclarationMemoEnabled && StackLevel > 1 && TokenClass == TokenClassKeyword && TokenPointer &&
         (!memo || (!memo->ready && memo->failedRuns < MemoRunLimit));
}

void StartRecording(Recording &recording) {
  recording.draft.entryCode = TokenCode;
  recording.segmentEnd = static_cast<int32_t>(TokenPointer - TokenArray);
  recording.variable = TokenVariable;
  recording.function = TokenFunction;
  recording.keyword = TokenKeyword;
  recording.udt = TokenUdt;
  recording.classRecord = TokenClassRecord;
  recording.savedPosition = SavedTokenPosition;
  recording.lineCounter = ScanLineCounter;
  recording.allowUnknown = AllowUnknownIdentifiers;
  recording.keywordsOnly = KeywordsOnlyLookup;
  recording.noLookup = NoIdentifierLookup;
}

// The end of a recorded run that raised no error: the statement's memo made
// ready, or one more run counted that could not be written down. Nothing is
// read after the last group's filing unless it changes the cursor, which
// makes the run one that is not written down.
void FinishRecording(int32_t start, Recording &recording) {
  if (AbortFlag || start < 0 || start >= TokenCacheSlots) return;
  if (!recording.failed) {
    const MemoCursor *last = recording.draft.groups.empty() ? nullptr : &recording.draft.groups.back().cursor;
    const int32_t pointer = TokenPointer ? static_cast<int32_t>(TokenPointer - TokenArray) : -1;
    if (!last || recording.fullFrom == 0) recording.Fail(true);
    else if (recording.fullFrom < 0 && (last->sourcePosition != SourcePosition || last->tokenStart != TokenStartPosition ||
             last->tokenCode != TokenCode || last->tokenClass != TokenClass || last->pointerSlot != pointer ||
             ScanLineCounter != recording.lineCounter || DynStrView(CurrentTokenText) != DeclaredName(last->nameSlot)))
      recording.Fail(false);
  }
  if (Memos.size() <= static_cast<size_t>(start)) Memos.resize(static_cast<size_t>(start) + 1, nullptr);
  DeclarationMemo *&memo = Memos[static_cast<size_t>(start)];
  if (!memo) memo = new DeclarationMemo;
  if (memo->ready) return;  // a run inside this one (a destructor's) wrote it down first
  if (recording.failed) {
    memo->failedRuns = recording.never ? MemoRunLimit : memo->failedRuns + 1;
    return;
  }
  memo->entryCode = recording.draft.entryCode;
  memo->resumes = recording.fullFrom > 0;
  memo->isConst = recording.draft.isConst;
  memo->records = std::move(recording.draft.records);
  memo->groups = std::move(recording.draft.groups);
  memo->entryHints.assign(memo->records.size(), RetakeHint{nullptr, -1, -1});
  // (Past the last number the records go unnumbered: 0.)
  const uint32_t numbers = static_cast<uint32_t>(memo->records.size());
  memo->firstTemplate = numbers <= UINT32_MAX - NextTemplateNumber ? NextTemplateNumber : 0;
  NextTemplateNumber += memo->firstTemplate ? numbers : 0;
  memo->plainScalars = 0;
  while (static_cast<size_t>(memo->plainScalars) < memo->records.size() &&
         VariableIsPlainScalar(memo->records[static_cast<size_t>(memo->plainScalars)]))
    ++memo->plainScalars;
  MemoCursor &last = memo->last;
  last = memo->groups.back().cursor;
  memo->namesOfOneLength = true;
  const size_t nameLength = DeclaredName(last.nameSlot).size();
  for (const MemoGroup &group : memo->groups) {
    const MemoCursor &cursor = group.cursor;
    if (cursor.keywordSlot >= 0) last.keywordSlot = cursor.keywordSlot;
    if (cursor.udtSlot >= 0) last.udtSlot = cursor.udtSlot;
    if (cursor.classSlot >= 0) last.classSlot = cursor.classSlot;
    memo->namesOfOneLength = memo->namesOfOneLength && DeclaredName(cursor.nameSlot).size() == nameLength;
  }
  memo->allScalars = memo->namesOfOneLength && !memo->resumes && memo->firstTemplate &&
                     static_cast<size_t>(memo->plainScalars) == memo->records.size();
  memo->ready = true;
}

// The cursor globals a group's reads leave; the name text set unless told not to.
[[gnu::always_inline]] inline void SetCursor(const MemoCursor &cursor, bool withName) {
  SourcePosition = cursor.sourcePosition;
  TokenStartPosition = cursor.tokenStart;
  TokenCode = cursor.tokenCode;
  TokenClass = cursor.tokenClass;
  TokenPointer = &TokenArray[cursor.pointerSlot];
  if (cursor.keywordSlot >= 0) TokenKeyword = TokenSlotPeek(cursor.keywordSlot).KeywordRef;
  if (cursor.udtSlot >= 0) TokenUdt = static_cast<UdtRecord *>(TokenSlotPeek(cursor.udtSlot).CachedRecord);
  if (cursor.classSlot >= 0) TokenClassRecord = static_cast<ClassRecord *>(TokenSlotPeek(cursor.classSlot).CachedRecord);
  if (withName) SetTokenText(DeclaredName(cursor.nameSlot));
}

// A later run of a written-down statement: each group's cursor, then its
// records filed as the full run files them (the size check included, for a
// type's size may have changed), stopping at the first error; then the groups
// read in full, from the comma before them. In a level that retakes its last
// call's records, scalars are filed straight into them, reading no global:
// after the first group's cursor is set, those of every group when the names
// are of one length (the later names are then set in place, with no
// allocation that could fail in between), else those of the first group.
// When all went so, the other groups' cursors are set at once; else the
// groups are set and filed as usual from the first, their records from the
// first one left.
void Replay(DeclarationMemo &memo, int32_t start) {
  const int32_t count = static_cast<int32_t>(memo.records.size());
  // The first group's cursor, as the first filing finds it, when setting its
  // name may allocate (and fail, which ends the statement before anything is
  // filed); else nothing reads it before the last group's is set.
  const std::string_view firstName = DeclaredName(memo.groups.front().cursor.nameSlot);
  const bool inPlace = CurrentTokenText && !firstName.empty() && DynStrLen(CurrentTokenText) == firstName.size();
  int32_t quick = count;
  bool retaken = false;
  if (inPlace && memo.allScalars) {
    // Every record a scalar, nothing read after the groups: when all are
    // retaken, the last group's cursor is all that is left, and nothing reads
    // the memo once its name is set.
    quick = StackLevelRetakeDeclareScalars(memo.records.data(), count, memo.entryHints.data(), memo.firstTemplate);
    DeclarationRetakenScalars += static_cast<uint32_t>(quick);
    if (quick == count) {
      SetCursor(memo.last, true);
      return;
    }
    retaken = true;
  }
  ++memo.busy;
  const DynString noText = nullptr;
  const ExtendedValue noNumber = 0;
  if (!inPlace || !memo.namesOfOneLength) SetCursor(memo.groups.front().cursor, true);
  if (!AbortFlag && !retaken) {
    int32_t reach = memo.namesOfOneLength ? count : memo.groups.front().recordCount;
    if (reach > memo.plainScalars) reach = memo.plainScalars;
    quick = StackLevelRetakeDeclareScalars(memo.records.data(), reach, memo.entryHints.data(), memo.firstTemplate);
    DeclarationRetakenScalars += static_cast<uint32_t>(quick);
    if (quick == count) SetCursor(memo.last, true);
  }
  for (size_t g = 0; quick < count && g < memo.groups.size(); ++g) {
    const MemoGroup &group = memo.groups[g];
    SetCursor(group.cursor, true);
    if (AbortFlag) break;
    const int32_t end = group.firstRecord + group.recordCount;
    for (int32_t i = group.firstRecord > quick ? group.firstRecord : quick; i < end; ++i) {
      // The stored record is the template: its storage is the filing's own.
      VariableRecord &record = memo.records[static_cast<size_t>(i)];
      if ((record.dimensioned || record.mainType == MainTypeUdt) && !StorageFits(record)) {
        RaiseRunTimeError(ErrSubscriptOutOfRange, "");
        break;
      }
      VariableAddCore(record, noText, noNumber, StackLevel, 0);
      record.dataObject = nullptr;
      if (AbortFlag) break;
    }
    if (AbortFlag) break;
  }
  const bool resumes = memo.resumes, isConst = memo.isConst;
  --memo.busy;
  if (memo.released && memo.busy == 0) delete &memo;
  if (!resumes || AbortFlag || !AcceptComma(0)) return;
  Statement statement;
  statement.start = start;
  statement.isConst = isConst;
  Group group;
  RecordsLoan loan(group);
  ReadGroups(statement, group);
}

}  // namespace

void DeclarationStateReset() {
  CompletedStaticStatements.clear();
  DeclarationRetakenScalars = 0;
  std::vector<VariableRecord>().swap(SpareRecords);
  for (DeclarationMemo *memo : Memos) MemoFree(memo);
  std::vector<DeclarationMemo *>().swap(Memos);
}

bool DeclarationMemoReady(int32_t start) {
  const DeclarationMemo *memo = MemoAt(start);
  return memo && memo->ready;
}

void DeclarationMemoRelease(int32_t from, int32_t to) {
  if (from < 0) from = 0;
  if (to <= from) return;
  if (static_cast<size_t>(to) > Memos.size()) to = static_cast<int32_t>(Memos.size());
  for (int32_t i = from; i < to; ++i) {
    MemoFree(Memos[static_cast<size_t>(i)]);
    Memos[static_cast<size_t>(i)] = nullptr;
  }
}

void Dim() {
  if (AbortFlag) return;
  const int32_t start = TokenStartPosition;
  DeclarationMemo *memo = MemoAt(start);
  if (memo && memo->ready && DeclarationMemoEnabled && StackLevel > 1 && TokenClass == TokenClassKeyword &&
      TokenCode == memo->entryCode) {
    Replay(*memo, start);
    return;
  }
  Statement statement;
  statement.start = start;
  std::optional<Recording> recording;
  if (RecordsThisRun(memo)) {
    recording.emplace();
    StartRecording(*recording);
    statement.recording = &*recording;
  }
  if (TokenClass == TokenClassKeyword && TokenCode == KeywordIdAs) {
    ReadAllowingUnknown();
    if (AbortFlag) return;
  }
  Group group;
  RecordsLoan loan(group);
  if (TokenClass == TokenClassKeyword) {
    switch (TokenCode) {
      case KeywordIdDim:
      case KeywordIdLocal: break;
      case KeywordIdGlobal: statement.global = true; break;
      case KeywordIdConst: statement.isConst = true; break;
      case KeywordIdStatic:
        if (StackLevel > 1) statement.isStatic = true;
        else statement.global = true;
        break;
      default: TakeType(group, TokenCode); break;
    }
  } else if (TokenCode == TypeCodeUdt || TokenCode == TypeCodeObject) {
    TakeType(group, TokenCode);
  }
  // GLOBAL and STATIC statements file into other scopes, once.
  if (recording && (statement.global || statement.isStatic)) recording->Fail(true);
  if (recording) recording->draft.isConst = statement.isConst;
  if (statement.isStatic && StackFrames &&
      CompletedStaticStatements.count({StackFrames[StackLevel].functionRecord, statement.start})) {
    SkipRestOfLine();
    if (recording) FinishRecording(statement.start, *recording);
    return;
  }

  if (!ReadGroups(statement, group)) return;
  MarkStaticCompleted(statement);
  if (recording) FinishRecording(statement.start, *recording);
}
