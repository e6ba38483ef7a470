// The variable-count numeric parsers: between a minimum and a maximum of
// numbers, alone or behind a string, with the count of positions read as the
// result. A missing mandatory first number is an error, never a stale value.
#include "parseapi/parseapi.h"
#include "engine/tokens.h"

namespace {

enum : int32_t { ErrorCloseParensMissing = 20, ErrorCommaExpected = 21, ErrorTokenNotValidHere = 77 };

// Steps common to all three once the first number is read: the further
// numbers, the count limits and the closing parenthesis.
ExtendedValue FinishList(int32_t count, int32_t minimum, int32_t maximum, ExtendedValue *const *targets,
                         int32_t capacity, bool opened) {
  // Callers pass 1 once the first number is stored, or 0 when the list ended before it; with 0 no
  // comma is looked for and the limits below decide the outcome.
  if (count >= 1) {
    // The loop runs to capacity, not to maximum, so surplus numbers are still read and stored
    // before they are rejected: with maximum 2, "1,2,3" writes targets[2], reaches count 3 and
    // then raises error 77.
    for (int32_t i = 2; i <= capacity; i++) {
      if (!AcceptComma(0)) break;
      // A null target skips the read, but its position still counts.
      if (targets[i - 1]) Quorvelin_ParseNumber(targets[i - 1]);
      count = i;
      if (AbortFlag) break;
    }
  }
  // Both limit failures return 0 before the ")" is looked for, whereas a missing ")" raises error
  // 20 and still returns the count.
  if (count < minimum) {
    RaiseRunTimeError(ErrorCommaExpected, "");
    return 0;
  }
  if (count > maximum) {
    RaiseRunTimeError(ErrorTokenNotValidHere, "");
    return 0;
  }
  if (opened && !TokenTakeIfCode(OpCloseParen)) RaiseRunTimeError(ErrorCloseParensMissing, "");
  return count;
}

ExtendedValue ParseNumberRange(int32_t minimum, int32_t maximum, ExtendedValue *const *targets, int32_t capacity) {
  bool opened = TokenTakeIfCode(OpOpenParen);
  // Zero and negative minimums all select the optional list, which may be empty.
  if (minimum < 1) minimum = 0;
  int32_t next = TokenPeekCode();
  if (minimum == 0) {
    // An empty list leaves the targets untouched. A leading comma also ends it: ",5" gives 0 with
    // the comma unread, and "(,5" raises error 20.
    if (IsListEnd(next)) {
      if (opened && !TokenTakeIfCode(OpCloseParen)) RaiseRunTimeError(ErrorCloseParensMissing, "");
      return 0;
    }
    InlineAtomArgument(*targets[0]);
  } else {
    // The end of the line goes to the read, which raises error 31 for it.
    if (next != TokenCodeEndOfLine && IsListEnd(next)) return FinishList(0, minimum, maximum, targets, capacity, opened);
    // The flag covers the first number only; the previous value is put back before the later ones
    // are read.
    int32_t outer = EmptyAtomIsError;
    EmptyAtomIsError = 1;
    InlineAtomArgument(*targets[0]);
    EmptyAtomIsError = outer;
  }
  // Stopping here keeps the limit and parenthesis checks from raising a further error over the
  // first one.
  if (AbortFlag) return 0;
  return FinishList(1, minimum, maximum, targets, capacity, opened);
}

}  // namespace

QV_API ExtendedValue QV_STDCALL Quorvelin_ParseXNumbers(int32_t minimum, int32_t maximum, ExtendedValue *p1,
                                                        ExtendedValue *p2, ExtendedValue *p3, ExtendedValue *p4,
                                                        ExtendedValue *p5, ExtendedValue *p6, ExtendedValue *p7,
                                                        ExtendedValue *p8, ExtendedValue *p9, ExtendedValue *p10) try {
  // The capacity passed below must equal the length of this array, and p1 must not be null, since
  // the first read has no null test.
  ExtendedValue *targets[] = {p1, p2, p3, p4, p5, p6, p7, p8, p9, p10};
  return ParseNumberRange(minimum, maximum, targets, 10);
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}

QV_API ExtendedValue QV_STDCALL Quorvelin_ParseXNumbersExt(
    int32_t minimum, int32_t maximum, ExtendedValue *p1, ExtendedValue *p2, ExtendedValue *p3, ExtendedValue *p4,
    ExtendedValue *p5, ExtendedValue *p6, ExtendedValue *p7, ExtendedValue *p8, ExtendedValue *p9,
    ExtendedValue *p10, ExtendedValue *p11, ExtendedValue *p12, ExtendedValue *p13, ExtendedValue *p14,
    ExtendedValue *p15) try {
  ExtendedValue *targets[] = {p1, p2, p3, p4, p5, p6, p7, p8, p9, p10, p11, p12, p13, p14, p15};
  return ParseNumberRange(minimum, maximum, targets, 15);
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}

QV_API ExtendedValue QV_STDCALL Quorvelin_Parse1StringXNumbers(int32_t minimum, int32_t maximum, DynString *text,
                                                               ExtendedValue *p1, ExtendedValue *p2,
                                                               ExtendedValue *p3, ExtendedValue *p4,
                                                               ExtendedValue *p5, ExtendedValue *p6,
                                                               ExtendedValue *p7, ExtendedValue *p8,
                                                               ExtendedValue *p9, ExtendedValue *p10) try {
  ExtendedValue *targets[] = {p1, p2, p3, p4, p5, p6, p7, p8, p9, p10};
  bool opened = TokenTakeIfCode(OpOpenParen);
  Quorvelin_ParseStr(text);
  Quorvelin_CheckComma_Mandatory();
  // One test covers a failed string and a missing comma; the numbers are then left untouched.
  if (AbortFlag) return 0;
  // After the mandatory comma a number must follow, so a minimum of 0 does not make the list
  // optional here.
  if (minimum < 1) minimum = 1;
  // Unlike in ParseNumberRange, the end of the line gives error 21 here too.
  if (IsListEnd(TokenPeekCode())) return FinishList(0, minimum, maximum, targets, 10, opened);
  InlineAtomArgument(*targets[0]);
  return FinishList(1, minimum, maximum, targets, 10, opened);
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}
