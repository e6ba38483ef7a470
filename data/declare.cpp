// The declaration statements: Dim, Local, Global, Static, Const, As and the
// type names share one handler, which reads groups of names with their type,
// sizes, fixed length, address and initial values and creates each variable.
#include "data/data.h"

#include "engine/engine.h"
#include "eval/eval.h"
#include "procs/procs.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

enum : int32_t {
  KwDim = 403, KwGlobal = 406, KwLocal = 407, KwStatic = 408, KwAs = 409, KwValue = 410, KwResource = 412,
  KwConst = 413, KwAt = 401, KwPtr = 167
};
enum : int32_t {
  ErrorCloseParens = 20, ErrorTypeNotDefined = 36, ErrorKeywordMisplaced = 85, ErrorDeclaredAsFunction = 144,
  ErrorDuplicatedLocal = 145, ErrorDuplicatedGeneric = 146, ErrorSubscriptRange = 400
};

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

// Passes over the rest of the line without looking names up.
void SkipStatement() {
  AllowUnknownIdentifiers = 1;
  NoIdentifierLookup = 1;
  do {
    TokenGetNext();
  } while (TokenCode != TokenCodeEndOfLine && TokenCode != TokenCodeEndOfFile && !AbortFlag);
  AllowUnknownIdentifiers = 0;
  NoIdentifierLookup = 0;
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
    RaiseRunTimeError(ErrorSubscriptRange, "");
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
};

// Steps 10 to 19: the type, options and values after a group's names, and the
// creation of its records. False when the statement must end (an error).
bool CompleteGroup(Statement &statement, Group &group) {
  if (group.mainType == 0) {
    if (TokenClass == TokenClassKeyword && TokenCode == KwAs) {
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
    ParseArithmeticNumber(fixedSize);
    if (AbortFlag) return false;
    TokenGetNext();
    if (AbortFlag) return false;
  }
  uint8_t isResource = 0;
  if (TokenClass == TokenClassKeyword && TokenCode == KwResource) {
    isResource = 1;
    TokenGetNext();
    if (AbortFlag) return false;
  }
  uint8_t isAt = 0;
  uint32_t atAddress = 0;
  if (TokenClass == TokenClassKeyword && TokenCode == KwAt) {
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
  } else if (TokenClass == TokenClassKeyword && TokenCode == KwPtr) {
    isAt = 1;
  } else {
    TokenPutBack(TokenStartPosition);
  }
  if (group.mainType == 0) {
    RaiseRunTimeError(ErrorTypeNotDefined, "");
    return false;
  }
  const uint8_t typeCode = TypeCodeNormalize(group.typeId);

  TokenGetNext();
  if (AbortFlag) return false;
  bool valuesGiven = false;
  if (TokenCode == OpAssign) {
    valuesGiven = true;
  } else if (TokenClass == TokenClassKeyword && TokenCode == KwValue) {
    valuesGiven = true;
    TokenTakeIfCode(OpAssign);
  }
  if (valuesGiven) {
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
    if (!StorageFits(record)) {
      RaiseRunTimeError(ErrorSubscriptRange, "");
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
  if (!(unknown || code == TokenClassGlobalVariable || code == TokenClassLocalDeclaration)) {
    if (code == TokenClassLocalVariable) RaiseRunTimeError(ErrorDuplicatedLocal, "");
    else if (code == TokenClassFunction) RaiseRunTimeError(ErrorDeclaredAsFunction, "");
    else RaiseRunTimeError(ErrorDuplicatedGeneric, "");
    return false;
  }
  // A function that needed no level of its own runs on its caller's level 1;
  // its GLOBAL of an existing global still declares nothing.
  const bool inFunctionBody = StackLevel > 1 || (StackFrames && StackFrames[StackLevel].functionRecord);
  if (code == TokenClassGlobalVariable && !(statement.global && inFunctionBody) && StackLevel <= 1) {
    RaiseRunTimeError(ErrorDuplicatedGeneric, "");
    return false;
  }
  TokenRecord *slot = TokenPointer;
  const int32_t position = static_cast<int32_t>(slot - TokenArray);
  // The dictionary key is the text kept for the declaring token.
  if (!TokenTextArray[position]) DynStrAssign(&TokenTextArray[position], SlotText(slot));
  if (StackLevel > 1 && !statement.global && !statement.isStatic && code != TokenClassLocalDeclaration &&
      slot->Kind != TokenClassLocalDeclaration) {
    // Later runs read the name as a declaration, never as the variable the
    // previous run made or a global of the same name.
    slot->Kind = slot->Code = slot->Class = static_cast<int16_t>(TokenClassLocalDeclaration);
    slot->TextStart = position;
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

void MarkStaticCompleted(const Statement &statement) {
  if (!statement.isStatic || AbortFlag || StackLevel <= 1 || !StackFrames) return;
  CompletedStaticStatements.emplace(StackFrames[StackLevel].functionRecord, statement.start);
}

}  // namespace

void DeclarationStateReset() {
  CompletedStaticStatements.clear();
  std::vector<VariableRecord>().swap(SpareRecords);
}

void Dim() {
  if (AbortFlag) return;
  Statement statement;
  statement.start = TokenStartPosition;
  if (TokenClass == TokenClassKeyword && TokenCode == KwAs) {
    ReadAllowingUnknown();
    if (AbortFlag) return;
  }
  Group group;
  RecordsLoan loan(group);
  if (TokenClass == TokenClassKeyword) {
    switch (TokenCode) {
      case KwDim:
      case KwLocal: break;
      case KwGlobal: statement.global = true; break;
      case KwConst: statement.isConst = true; break;
      case KwStatic:
        if (StackLevel > 1) statement.isStatic = true;
        else statement.global = true;
        break;
      default: TakeType(group, TokenCode); break;
    }
  } else if (TokenCode == TypeCodeUdt || TokenCode == TypeCodeObject) {
    TakeType(group, TokenCode);
  }
  if (statement.isStatic && StackFrames &&
      CompletedStaticStatements.count({StackFrames[StackLevel].functionRecord, statement.start})) {
    SkipStatement();
    return;
  }

  for (;;) {  // one group
    bool endsStatement = false;
    for (;;) {  // one name
      ReadAllowingUnknown();
      while (!AbortFlag && TokenCode == TokenCodeEndOfLine) ReadAllowingUnknown();
      if (AbortFlag) return;
      if (TokenClass == TokenClassKeyword) {
        if (TokenCode == KwAs && group.mainType == 0) {
          TokenGetNext();
          if (AbortFlag) return;
          TakeType(group, TokenCode);
          if (group.mainType == 0) {
            RaiseRunTimeError(ErrorTypeNotDefined, "");
            return;
          }
          ReadAllowingUnknown();
          while (!AbortFlag && TokenCode == TokenCodeEndOfLine) ReadAllowingUnknown();
          if (AbortFlag) return;
        } else if (TokenCode == KwAs) {
          TokenPutBack(TokenStartPosition);  // that As begins a statement of its own
          endsStatement = true;
          break;
        } else {
          RaiseRunTimeError(ErrorKeywordMisplaced, "");
          return;
        }
      }
      if (!AcceptName(statement, group)) return;
      if (!ReadSizes(group.records.back())) return;
      TokenGetNext();
      if (AbortFlag) return;
      if (TokenCode != OpComma) break;
    }
    if (!group.records.empty() && !CompleteGroup(statement, group)) return;
    if (endsStatement || !AcceptComma(0)) break;
    group.Reset();
  }
  MarkStaticCompleted(statement);
}
