// Begin Const and Begin ControlID: blocks of global constants, numbered from a
// counter unless given a value. Each entry becomes a constant exactly as an
// equate does; the counter belongs to one run of the block.
#include "data/data.h"

#include "core/run_error.h"
#include "engine/tokens.h"
#include "resources/messages.h"
#include "eval/eval.h"
#include "flow/flow.h"

#include <string.h>

#include <algorithm>

namespace {

enum : int32_t { KwAs = 409, KwConst = 413, KwControlId = 415, KwEnd = 186 };

bool GlobalExists(const VariableRecord &record) {
  if (!StackFrames || StackFramesUpper < 1) return false;
  return HashFind(StackFrames[1].variableDictionary, VariableKey(record), 0) != nullptr;
}

// The optional "As type" of a numeric entry; false after error 36. A
// user-defined type or a class makes no constant.
bool ReadEntryType(VariableRecord &record) {
  if (!TokenAccept(KwAs, 1)) return !AbortFlag;
  TokenGetNext();
  if (AbortFlag) return false;
  const uint8_t mainType = MainTypeOf(TokenCode);
  if (mainType == MainTypeNone || mainType == MainTypeUdt || mainType == MainTypeObject) {
    RaiseRunTimeError(ErrDimTypeNotDefined, "");
    return false;
  }
  record.mainType = mainType;
  record.typeCode = TypeCodeNormalize(TokenCode);
  return true;
}

void CreateConstant(VariableRecord &record, std::string_view text, const ExtendedValue &number) {
  DynString initial = TextCopy(text);
  if (!AbortFlag) VariableAddCore(record, initial, number, 1, 0);
  DynStrFree(initial);
}

// The first token of the next entry, passing one separating comma and any
// line ends; undefined names come back as such.
void ReadEntryToken() {
  AllowUnknownIdentifiers = 1;
  TokenGetNext();
  if (!AbortFlag && TokenCode == OpComma) TokenGetNext();
  if (!AbortFlag && TokenCode == TokenCodeEndOfLine) SkipEmptyLines();
  AllowUnknownIdentifiers = 0;
}

enum class EntryKind : uint8_t { None, Number, Text };

void BeginBlock() {
  TokenGetNext();
  if (AbortFlag) return;
  const int32_t blockKind = TokenClass == TokenClassKeyword ? TokenCode : 0;
  if (blockKind != KwConst && blockKind != KwControlId) {
    RaiseRunTimeError(ErrBeginUnsupported, "");
    return;
  }
  ExtendedValue counter = 0;
  if (blockKind == KwControlId) counter = 1024;
  else if (Quorvelin_CheckComma_Optional()) Quorvelin_ParseNumber(&counter);
  if (AbortFlag) return;

  EntryKind lastKind = EntryKind::None;
  for (;;) {
    ReadEntryToken();
    if (AbortFlag) return;
    if (TokenClass == TokenClassKeyword && TokenCode == KwEnd) break;
    VariableRecord record{};
    record.isConst = 1;
    NameFieldStore(record.name, DynStrView(CurrentTokenText));
    // A number (or a numeric constant already folded into one) names nothing,
    // and the token's class alone does not prove a name new.
    if (TokenCode != TokenClassUnknown || TokenClass == TokenClassNumberLiteral || GlobalExists(record)) {
      RaiseRunTimeError(ErrEquateDefined, "");
      return;
    }
    // An entry without a sign takes the kind of the last signed entry.
    EntryKind kind = lastKind;
    if (record.name[0] == '$') kind = EntryKind::Text;
    else if (record.name[0] == '%') kind = EntryKind::Number;
    if (record.name[0] == '$' || record.name[0] == '%') lastKind = kind;

    if (kind == EntryKind::Text) {
      record.mainType = record.typeCode = MainTypeString;
      // Without "=" the entry defines nothing, and the token after it is the
      // next entry's (or End).
      AllowUnknownIdentifiers = 1;
      const bool valued = TokenAccept(OpAssign, 1) != 0;
      AllowUnknownIdentifiers = 0;
      if (AbortFlag) return;
      if (valued) {
        DynString text = nullptr;
        ParseStringText(text);
        if (!AbortFlag) CreateConstant(record, DynStrView(text), 0);
        DynStrFree(text);
      }
    } else if (kind == EntryKind::Number) {
      AllowUnknownIdentifiers = 1;
      record.mainType = MainTypeNumber;
      record.typeCode = TypeCodeLong;
      ExtendedValue value = counter;
      if (TokenAccept(OpAssign, 1)) {
        Quorvelin_ParseNumber(&value);
        if (AbortFlag) break;
      }
      counter = value + 1;
      if (!ReadEntryType(record)) break;
      CreateConstant(record, "", value);
    }
    if (AbortFlag) break;
  }
  AllowUnknownIdentifiers = 0;
  if (AbortFlag) return;
  if (!TokenAccept(blockKind, 1)) RaiseRunTimeError(ErrBeginConstWithoutEnd, "");
}

}  // namespace

void Begin() {
  if (AbortFlag) return;
  BeginBlock();
  AllowUnknownIdentifiers = 0;
}
