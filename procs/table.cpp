// The function table as scripts and modules see it: adding records, finding
// a function by name or by the tokens that name it, reading a record's
// fields, and the keywords that report on the running function.
#include "procs/procs.h"

#include "data/data.h"
#include "core/run_error.h"
#include "engine/tokens.h"
#include "eval/eval.h"

#include <string.h>

#include <exception>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The name under which each record was filed, by the record's address: a
// handle given as digits is checked in constant time, and only when the
// dictionary still holds that record under that name (an address of an
// earlier session's table is refused). Partial once memory ran out while
// filing; the dictionary is then walked instead.
std::unordered_map<uintptr_t, std::string> FunctionHandleNames;
// Once set, it stays set until FunctionHandlesForget, since a single missing entry already makes a
// failed search of the map inconclusive.
bool FunctionHandlesPartial = false;

enum : int32_t { ErrorExpectedFunctionName = 133, ErrorExpectedCallback = 134 };

// Changes only the bytes a to z, whatever the locale; all other bytes stay as they are. Script and
// declared functions are stored in upper case, so a name from script text goes through here before
// it is looked up.
std::string UpperAscii(std::string_view text) {
  std::string s(text);
  for (char &c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// Removes blanks only, not tabs. The result is a view into the caller's text and lives no longer
// than that; text of nothing but blanks gives an empty view.
std::string_view Trim(std::string_view text) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  size_t e = text.find_last_not_of(' ');
  return text.substr(b, e - b + 1);
}

// The length is bounded by the field, so a name that fills all 65 bytes without a terminator is
// not read past its end.
std::string_view RecordName(const FunctionRecord &record) {
  return {record.name, strnlen(record.name, sizeof record.name)};
}

// The key must already be in upper case: nothing is folded or trimmed here.
FunctionRecord *FindStored(std::string_view upperName) {
  if (!FunctionDictionary) return nullptr;
  return static_cast<FunctionRecord *>(HashFind(FunctionDictionary, upperName, 0));
}

}  // namespace

FunctionRecord *FunctionDictionaryAdd(std::string_view name, const FunctionRecord &record) {
  // Leading blanks stay part of the key. For "FOO  " end is 2, and the key becomes the first 3
  // characters.
  size_t end = name.find_last_not_of(' ');
  if (end == std::string_view::npos || !FunctionDictionary) return nullptr;
  uint8_t kind = HashEntryRecord;
  const std::string_view key = name.substr(0, end + 1);
  auto *stored = static_cast<FunctionRecord *>(HashSet(FunctionDictionary, &kind, key, &record, sizeof record, 0));
  if (stored) {
    // The record is already in the dictionary at this point, so running out of memory here must
    // not fail the add. Only the quick handle check is lost, and the flag sends later checks to
    // the walk.
    try {
      FunctionHandleNames[reinterpret_cast<uintptr_t>(stored)].assign(key);
    } catch (const std::exception &) {
      FunctionHandlesPartial = true;
    }
  }
  return stored;
}

FunctionRecord *FunctionRecordOfHandle(uintptr_t handle) {
  if (!FunctionDictionary || handle == 0) return nullptr;
  if (FunctionHandlesPartial) {
    std::vector<void *> records;
    try {
      // The extra element keeps the buffer non-empty even when the dictionary holds no records.
      records.resize(static_cast<size_t>(HashCount(FunctionDictionary)) + 1);
    } catch (const std::exception &) {
      return nullptr;
    }
    const int32_t count = HashListValues(FunctionDictionary, records.data());
    for (int32_t i = 0; i < count; ++i)
      if (reinterpret_cast<uintptr_t>(records[i]) == handle) return static_cast<FunctionRecord *>(records[i]);
    return nullptr;
  }
  const auto named = FunctionHandleNames.find(handle);
  if (named == FunctionHandleNames.end()) return nullptr;
  // The handle is only compared, never dereferenced, until the dictionary confirms it. A name that
  // now leads to another record, or to none, gives null.
  void *held = HashFind(FunctionDictionary, named->second, 0);
  return reinterpret_cast<uintptr_t>(held) == handle ? static_cast<FunctionRecord *>(held) : nullptr;
}

void FunctionHandlesForget() {
  FunctionHandleNames.clear();
  FunctionHandlesPartial = false;
}

FunctionRecord *FunctionParseAndGetPtr(int32_t mustBeCallback) {
  if (AbortFlag) return nullptr;
  const int32_t remembered = SourcePosition;
  TokenGetNext();
  FunctionRecord *record = nullptr;
  switch (TokenClass) {
    case TokenClassFunction:
      record = TokenPointer->FunctionRef;
      break;
    case TokenClassStringLiteral:
    case TokenClassStringVariable:
    case TokenClassGuidVariable:
    case TokenClassUdt:
    case TokenClassKeyword: {
      // The token just read is only the start of a string expression, so the cursor goes back and
      // the expression is evaluated from its beginning.
      TokenPutBack(remembered);
      DynString text = nullptr;
      ParseStringText(text);
      std::string name = UpperAscii(DynStrView(text));
      DynStrFree(text);
      // An error inside the expression has already been raised; leaving here keeps 133 from being
      // raised on top of it. The text is freed first, so this exit does not leak it.
      if (AbortFlag) return nullptr;
      if (FunctionLookup(name) != TokenClassFunction) {
        RaiseRunTimeError(ErrorExpectedFunctionName, "");
        return nullptr;
      }
      // FunctionLookup left the record it found in TokenFunction.
      record = TokenFunction;
      break;
    }
    default:
      RaiseRunTimeError(ErrorExpectedFunctionName, "");
      return nullptr;
  }
  // The parentheses are optional, but an opened one must close at once: no arguments are accepted
  // here.
  if (TokenTakeIfCode(OpOpenParen) && !Quorvelin_CheckCloseParens_Mandatory()) return nullptr;
  if (mustBeCallback && record && !record->callbackFlag) {
    RaiseRunTimeError(ErrorExpectedCallback, "");
    return nullptr;
  }
  return record;
}

ExtendedValue Function_Exists() {
  if (!Quorvelin_CheckOpenParens(0, 0)) return 0;
  DynString text = nullptr;
  ParseStringText(text);
  std::string name = UpperAscii(DynStrView(text));
  DynStrFree(text);
  if (!Quorvelin_CheckCloseParens(0, 0)) return 0;
  return FindStored(name) ? 1 : 0;
}

// Takes a bare function name or a string expression, like FunctionParseAndGetPtr, but an unknown
// name yields 0 instead of error 133.
ExtendedValue Function_GetPtr() {
  const int32_t open = Quorvelin_CheckOpenParens_Optional();
  const int32_t remembered = SourcePosition;
  TokenGetNext();
  const FunctionRecord *record = nullptr;
  if (TokenClass == TokenClassFunction) {
    record = TokenPointer->FunctionRef;
  } else {
    TokenPutBack(remembered);
    DynString text = nullptr;
    ParseStringText(text);
    std::string name = UpperAscii(DynStrView(text));
    DynStrFree(text);
    record = FindStored(name);
  }
  if (open) Quorvelin_CheckCloseParens_Mandatory();
  // Going through the unsigned integer type keeps a high address positive: 0x80000000 becomes
  // 2147483648.
  return static_cast<ExtendedValue>(reinterpret_cast<uintptr_t>(record));
}

ExtendedValue Function_NParams() {
  const StackFrame *frame = FunctionReportFrame();
  return frame && frame->functionRecord ? frame->functionRecord->parameterCount : 0;
}

// This count comes from the frame and so belongs to one call, while Function_NParams reads the
// record that all calls of the function share.
ExtendedValue Function_CParams() {
  const StackFrame *frame = FunctionReportFrame();
  return frame ? frame->argumentsPassed : 0;
}

DynString Function_Name() {
  const StackFrame *frame = FunctionReportFrame();
  if (!frame || !frame->functionRecord) return DynStrFromView("");
  return DynStrFromView(Trim(RecordName(*frame->functionRecord)));
}

// Reads StackLevel itself rather than the reported frame, so while arguments are being bound it
// already counts the level just made for the call.
ExtendedValue Function_GetStackLevel() { return StackLevel; }

QV_API int32_t QV_STDCALL Quorvelin_FunctionExists(DynString name) try {
  return FunctionDictionary && HashFind(FunctionDictionary, DynStrView(name), 0) ? 1 : 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

// The name is upper-cased in the caller's own string, which stays changed afterwards. The handler
// around the whole body keeps C++ exceptions from crossing into the calling module.
QV_API void *QV_STDCALL Quorvelin_FunctionGetPtr(DynString name) try {
  if (DynStrLen(name)) StrUpperInPlace(name);
  return FindStored(DynStrView(name));
} catch (...) {
  return CaughtOutOfMemory<void *>(nullptr);
}

// Like the other accessors below, this casts the handle without looking it up; only null is
// caught. Callers must pass an address obtained from the function table.
QV_API int32_t QV_STDCALL Quorvelin_FunctionIsCallBack(void *record) {
  return record ? static_cast<FunctionRecord *>(record)->callbackFlag : 0;
}

QV_API int32_t QV_STDCALL Quorvelin_FunctionGetNumberOfParams(void *record) {
  return record ? static_cast<FunctionRecord *>(record)->parameterCount : 0;
}

QV_API int32_t QV_STDCALL Quorvelin_FunctionGetReturnMainType(void *record) {
  return record ? static_cast<FunctionRecord *>(record)->returnMainType : 0;
}

// A null record gives an empty string, whereas running out of memory gives a null one.
QV_API DynString QV_STDCALL Quorvelin_FunctionGetName(void *record) try {
  if (!record) return DynStrFromView("");
  return DynStrFromView(RecordName(*static_cast<FunctionRecord *>(record)));
} catch (...) {
  return CaughtOutOfMemory<DynString>(nullptr);
}

QV_API void *QV_STDCALL Quorvelin_FunctionParseAndGetPtr(int32_t mustBeCallback) try {
  return FunctionParseAndGetPtr(mustBeCallback);
} catch (...) {
  return CaughtOutOfMemory<void *>(nullptr);
}
