// Call and Call_IfExists: a function named in the text or by a string known
// only at run time, a keyword named by a string, or machine code at an
// address; the result may be stored after To.
#include "procs/procs.h"

#include "data/data.h"
#include "core/run_error.h"
#include "engine/keywords.h"
#include "engine/tokens.h"
#include "platform/platform.h"

#include <string>
#include <vector>

namespace {

// Only isScript picks the way. Both ways fill the same number and text pair, which Call later
// offers to StoreCallResult.
void CallRecord(FunctionRecord *function, ExtendedValue *number, DynString *text) {
  if (function->isScript)
    FunctionExecute(number, text, function, 0, 0, nullptr);
  else
    DeclaredFunctionCall(number, text, function);
}

// A digit string is taken only as the handle of a record the dictionary
// holds: text from outside must not pick an arbitrary address to call through.
FunctionRecord *StoredRecordOf(std::string_view digits) {
  // Ten digits is the length of 4294967295, the largest 32-bit value. The limit also keeps the sum
  // below from overflowing its 64 bits.
  if (digits.empty() || digits.size() > 10) return nullptr;
  uint64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return nullptr;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  // Ten digits can still be too large: 4294967296 passes the length test and is refused here.
  if (value == 0 || value > UINT32_MAX) return nullptr;
  return FunctionRecordOfHandle(static_cast<uintptr_t>(value));
}

// Empty text gives false, so in CallByText an empty name takes the lookup by name and not the one
// by handle.
bool AllDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Reads on to the end of the line, any To clause included. Both switches are cleared even when an
// error ends the loop early.
void SkipLine() {
  AllowUnknownIdentifiers = 1;
  NoIdentifierLookup = 1;
  while (TokenCode != TokenCodeEndOfLine && TokenCode != TokenCodeEndOfFile && !AbortFlag) TokenGetNext();
  AllowUnknownIdentifiers = 0;
  NoIdentifierLookup = 0;
}

// Step 3: a string that names a record, a function or a keyword. Gives the
// handler's own value.
ExtendedValue CallByText(bool ifExists, int32_t start, ExtendedValue &number, DynString &text) {
  // Call has already read the first token to learn its class. Going back to start lets the string
  // expression be parsed from its beginning.
  SourcePosition = start;
  DynString name = nullptr;
  Quorvelin_ParseString(&name);
  if (AbortFlag) {
    DynStrFree(name);
    return 0;
  }
  // Becomes 1 once the text has named a record, function or keyword, whatever came of running it.
  // It stays 0 when nothing was found.
  ExtendedValue own = 0;
  const bool digits = AllDigits(DynStrView(name));
  FunctionRecord *stored = digits ? StoredRecordOf(DynStrView(name)) : nullptr;
  // A digit string without a stored record is not tried as a name; it goes straight to the
  // not-found handling below.
  if (stored) {
    FunctionExecute(&number, &text, stored, 0, 0, nullptr);
    own = 1;
  } else if (!digits) {
    // The name itself is changed, so the not-found error below reports it in upper case too.
    if (DynStrLen(name)) StrUpperInPlace(name);
    const std::string upper(DynStrView(name));
    // Lookups leave their find in TokenFunction or TokenKeyword. Functions come first, so a
    // function hides a keyword of the same name.
    if (FunctionLookup(upper) == TokenClassFunction && TokenFunction) {
      CallRecord(TokenFunction, &number, &text);
      own = 1;
    } else if (KeywordLookup(upper) != TokenClassUnknown && TokenKeyword) {
      KeywordRecord *keyword = TokenKeyword;
      if (keyword->ReturnKind == MainTypeNumber) {
        CallNumericKeyword(keyword, &number);
      } else if (keyword->ReturnKind == MainTypeString) {
        DynString result = CallStringKeyword();
        // text takes over the keyword's string, so what it held before is freed first. Call frees
        // the new one at its end.
        DynStrFree(text);
        text = result;
      } else if (!keyword->Handler) {
        RaiseRunTimeError(ErrKeywordMisplacedSeeInfo, "");
      } else if (keyword->CallingType >= 1 && keyword->CallingType <= 3) {
        keyword->Handler();
      }
      own = 1;
    }
  }
  // With AbortFlag set, an error already raised is not followed by a second one about a missing
  // function.
  if (!own && !AbortFlag) {
    if (ifExists)
      SkipLine();
    else
      RaiseRunTimeError(ErrCallFunctionNotFound, DynStrView(name));
  }
  DynStrFree(name);
  return own;
}

// Judges by the first token alone. TokenClassKeyword is not accepted, so Call's own keyword branch
// deals with such a token.
bool StartsTextOperand() {
  return TokenClass == TokenClassStringLiteral || TokenClass == TokenClassStringVariable ||
         TokenClass == TokenClassNumericVariable || TokenClass == TokenClassGuidVariable ||
         TokenClass == TokenClassUdt;
}

}  // namespace

// The value returned comes from CallByText alone: a function named directly or machine code at an
// address gives 0. The called target's result goes only to the variable after To.
ExtendedValue Call() {
  if (AbortFlag) return 0;
  // Must be taken before TokenGetNext below, which replaces TokenCode.
  const bool ifExists = TokenCode == KeywordIdCallIfExists;
  const int32_t start = SourcePosition;
  ExtendedValue number = 0, own = 0;
  DynString text = nullptr;
  TokenGetNext();
  if (TokenCode == TokenClassFunction && TokenPointer && TokenPointer->FunctionRef) {
    FunctionRecord *function = TokenPointer->FunctionRef;
    const int16_t returnKind = TokenPointer->ReturnKind;
    // Only a declared function of kind KeywordIdFunction must return a number or string. Script
    // functions and other kinds pass with any return kind.
    if (returnKind != MainTypeNumber && returnKind != MainTypeString && function->kind == KeywordIdFunction &&
        !function->isScript)
      RaiseRunTimeError(ErrInternalReturnMainType, "");
    else
      CallRecord(function, &number, &text);
  } else if (StartsTextOperand()) {
    own = CallByText(ifExists, start, number, text);
  } else if (TokenClass == TokenClassKeyword) {
    if (TokenCode != TypeCodeDWord) {  // CALL DWord address: a type name's id is its type code
      RaiseRunTimeError(ErrCallUnsupported, "");
    } else {
      ExtendedValue value = 0;
      Quorvelin_ParseNumber(&value);
      // An error while parsing gives address 0, and address 0 is never called.
      const uint32_t address = AbortFlag ? 0 : RoundedLow32(value);
      if (address) {
        NativeResult r;
        NativeCall(address, false, nullptr, 0, NativeResultForm::Int32, r);
        // Widened as unsigned: a native result of -1 is stored as 4294967295.
        number = static_cast<uint32_t>(r.integer);
      }
    }
  } else {
    RaiseRunTimeError(ErrCallUnsupported, "");
    return 0;
  }
  // To is optional. Without it the cursor returns to the start of the current token, which is then
  // read again by what follows.
  if (!AbortFlag) {
    if (TokenNextIs(KeywordIdTo))
      StoreCallResult(text, number);
    else
      SourcePosition = TokenStartPosition;
  }
  DynStrFree(text);
  return own;
}

// The target's type decides which of the two results is stored; the other is ignored. The string
// stays the caller's to free.
void StoreCallResult(DynString stringResult, ExtendedValue numberResult) {
  if (AbortFlag) return;
  // The previous setting is put back afterwards, not simply cleared, so a caller that had it on
  // keeps it.
  const uint8_t saved = AllowUnknownIdentifiers;
  AllowUnknownIdentifiers = 1;
  TokenGetNext();
  AllowUnknownIdentifiers = saved;
  if (TokenClass != TokenClassNumericVariable && TokenClass != TokenClassStringVariable &&
      TokenClass != TokenClassUdt) {
    RaiseRunTimeError(ErrVariableExpected, "");
    return;
  }
  VariableRecord *variable = TokenVariable;
  if (!variable) return;
  int32_t index = 1;
  // A scalar keeps index 1. For an array the subscripts are read here, and nothing is stored if
  // that fails.
  if (variable->isArray && !StatementArrayIndex(variable, 0, index)) return;
  if (variable->mainType == MainTypeUdt) {
    // The whole instance takes the bytes of the text; one element behind a
    // "." takes the result of its own kind. Only one element level is read.
    UdtReadPathToken();
    if (AbortFlag) return;
    VariableRecord *member = nullptr;
    int32_t memberIndex = 1;
    if (TokenCode == OpPoint) {
      // A parameter bound to a whole array only links to the caller's variable (BindUdt) and has
      // no udt of its own, so the type is taken from the end of the chain.
      const VariableRecord *base = variable;
      while (base->link) base = base->link;
      member = UdtMemberAfterPoint(base->udt, memberIndex);
      if (!member) return;
    } else {
      // Any token but "." belongs to whatever follows the target.
      TokenPutBack(0);
    }
    // Tested only after the path has been read, so the cursor is past the target even when a
    // constant keeps its value. No error is raised for it.
    if (variable->isConst) return;
    if (!member)
      UdtElementChangeNumeric(variable, index, nullptr, 0, 0, stringResult);
    else if (member->mainType == MainTypeNumber)
      UdtElementChangeNumeric(variable, index, member, memberIndex, numberResult, nullptr);
    else if (member->mainType == MainTypeString)
      UdtElementChangeNumeric(variable, index, member, memberIndex, 0, stringResult);
    return;
  }
  if (variable->isConst) return;
  if (variable->mainType == MainTypeNumber)
    VariableSetElementNumber(numberResult, variable, index);
  else if (variable->mainType == MainTypeString)
    VariableSetElementString(DynStrView(stringResult), variable, index);
}
