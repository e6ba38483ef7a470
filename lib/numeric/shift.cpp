// SHIFT [SIGNED] LEFT|RIGHT variable, n: the bits of a numeric variable or of
// one array element shifted in place. The shift works on the value as a
// signed 64-bit integer whatever the variable's type; the store then narrows
// it to that type, while the handler gives back the 64-bit result.
#include "lib/numeric/numeric.h"

#include "data/data.h"
#include "eval/eval.h"
#include "engine/tokens.h"

namespace {

enum : int32_t { KeywordIdLeft = 231, KeywordIdRight = 232, KeywordIdSigned = 233 };

// The direction words, read with unknown names allowed so that any other word
// is the "not a valid token here" error rather than an undefined name.
int32_t DirectionWord() {
  uint8_t allow = AllowUnknownIdentifiers;
  AllowUnknownIdentifiers = 1;
  TokenGetNext();
  AllowUnknownIdentifiers = allow;
  return AbortFlag ? 0 : TokenCode;
}

}  // namespace

int64_t ShiftLeft64(int64_t value, uint32_t count) {
  return count >= 64 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(value) << count);
}

int64_t ShiftRightLogical64(int64_t value, uint32_t count) {
  return count >= 64 ? 0 : static_cast<int64_t>(static_cast<uint64_t>(value) >> count);
}

int64_t ShiftRightArithmetic64(int64_t value, uint32_t count) {
  if (count >= 64) return value < 0 ? -1 : 0;
  // Arithmetic on the unsigned form, so no signed shift is left to the compiler.
  uint64_t bits = static_cast<uint64_t>(value) >> count;
  if (value < 0 && count > 0) bits |= ~(~uint64_t{0} >> count);
  return static_cast<int64_t>(bits);
}

ExtendedValue Shift() {
  int32_t word = DirectionWord();
  bool isSigned = word == KeywordIdSigned;
  if (isSigned) word = DirectionWord();
  if (AbortFlag) return 0;
  if (word != KeywordIdLeft && word != KeywordIdRight) {
    RaiseRunTimeError(ErrTokenNotExpected, "");
    return 0;
  }
  InlineGetToken();
  if (AbortFlag) return 0;
  // A constant is read as a variable the first time and as its folded value
  // afterwards; either way it is no variable to shift.
  VariableRecord *record = TokenVariable;
  if (TokenClass != TokenClassNumericVariable || !record || record->isConst) {
    RaiseRunTimeError(ErrVariableExpected, "");
    return 0;
  }
  int32_t index = 1;
  if (record->isArray) {
    if (!record->dimensioned) {
      RaiseRunTimeError(ErrVariableNotDimensioned, "");
      return 0;
    }
    index = ElementIndexInStatement(record, 0, 0);
    if (AbortFlag) return 0;
  }
  int64_t value = RoundToInt64(Quorvelin_GetVariableNumberDirect(record, index));
  if (!Quorvelin_CheckComma_Mandatory()) return 0;
  ExtendedValue n = 0;
  Quorvelin_ParseNumber(&n);
  if (AbortFlag) return 0;
  uint32_t count = static_cast<uint32_t>(static_cast<uint64_t>(RoundToInt64(n)));
  int64_t shifted = word == KeywordIdLeft ? ShiftLeft64(value, count)
                    : isSigned            ? ShiftRightArithmetic64(value, count)
                                          : ShiftRightLogical64(value, count);
  ExtendedValue result = static_cast<ExtendedValue>(shifted);
  DynString noName = nullptr;
  VariableChangeByName(noName, MainTypeNumber, noName, result, record, 0, index);
  return result;
}
