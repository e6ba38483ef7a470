// Aggregates and choices: Max, Min, Sum and In over comma lists of any
// length, Choose, IIf, IsTrue, IsFalse, All and Some. Every value of a list is
// evaluated, left to right, even once the result is decided; only IIf leaves
// an argument unevaluated, passing it with the argument skip.
#include "lib/numeric/numeric.h"

#include "eval/eval.h"
#include "flow/flow.h"
#include "engine/tokens.h"

#include <math.h>

namespace {

// Reads "(" list ")" and folds each value into the running value; 0 after a
// missing "(" or ")".
template <typename Fold>
ExtendedValue ParenthesisedList(Fold fold) {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return 0;
  ExtendedValue running = 0;
  Quorvelin_ParseNumber(&running);
  while (Quorvelin_CheckComma_Optional()) {
    ExtendedValue v = 0;
    Quorvelin_ParseNumber(&v);
    fold(running, v);
  }
  if (!Quorvelin_CheckCloseParens_Mandatory()) return 0;
  return running;
}

// An optional "(", a list, ")" when "(" was there; each value goes to take.
template <typename Take>
void OptionalParenthesisedList(Take take) {
  bool opened = Quorvelin_CheckOpenParens_Optional();
  do {
    ExtendedValue v = 0;
    Quorvelin_ParseNumber(&v);
    take(v);
  } while (Quorvelin_CheckComma_Optional());
  if (opened) Quorvelin_CheckCloseParens_Mandatory();
}

ExtendedValue OptionalParenthesisedOne() {
  bool opened = Quorvelin_CheckOpenParens_Optional();
  ExtendedValue x = 0;
  Quorvelin_ParseNumber(&x);
  if (opened) Quorvelin_CheckCloseParens_Mandatory();
  return x;
}

}  // namespace

ExtendedValue Max() {
  // Among equal values the later one wins: Max(0, -0) is -0.
  return ParenthesisedList([](ExtendedValue &running, ExtendedValue v) {
    if (v >= running) running = v;
  });
}

ExtendedValue Min() {
  // Among equal values the earlier one stays: Min(0, -0) is +0.
  return ParenthesisedList([](ExtendedValue &running, ExtendedValue v) {
    if (v < running) running = v;
  });
}

ExtendedValue Sum() {
  return ParenthesisedList([](ExtendedValue &running, ExtendedValue v) { running += v; });
}

ExtendedValue In() {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return 0;
  ExtendedValue x = 0;
  Quorvelin_ParseNumber(&x);
  uint64_t position = 0, found = 0;
  while (Quorvelin_CheckComma_Optional()) {
    ExtendedValue v = 0;
    Quorvelin_ParseNumber(&v);
    ++position;
    if (found == 0 && v == x) found = position;
  }
  if (!Quorvelin_CheckCloseParens_Mandatory()) return 0;
  return static_cast<ExtendedValue>(found);
}

ExtendedValue Choose() {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return 0;
  ExtendedValue index = 0;
  Quorvelin_ParseNumber(&index);
  if (!Quorvelin_CheckComma_Mandatory()) return 0;
  // Only the value at the rounded index is kept; whether the index lies
  // within the list is known once the list is read.
  ExtendedValue wanted = RoundHalfEven(index);
  ExtendedValue chosen = 0, count = 0;
  do {
    ExtendedValue v = 0;
    Quorvelin_ParseNumber(&v);
    count += 1;
    if (count == wanted) chosen = v;
  } while (Quorvelin_CheckComma_Optional());
  if (!Quorvelin_CheckCloseParens_Mandatory()) return 0;
  return index > 0 && index <= count ? chosen : 0;
}

ExtendedValue IIf() {
  bool opened = Quorvelin_CheckOpenParens_Optional();
  ExtendedValue condition = 0, result = 0;
  Quorvelin_ParseNumber(&condition);
  if (Quorvelin_CheckComma_Mandatory()) {
    if (condition != 0) {
      Quorvelin_ParseNumber(&result);
      // The skip also stops at the end of the statement, so that without "("
      // the last argument ends with the line or a ":".
      if (Quorvelin_CheckComma_Mandatory()) SkipToArgumentEnd(SourcePosition);
    } else {
      SkipToArgumentEnd(SourcePosition);
      if (Quorvelin_CheckComma_Mandatory()) Quorvelin_ParseNumber(&result);
    }
  }
  if (opened) Quorvelin_CheckCloseParens_Mandatory();
  return result;
}

ExtendedValue IsTrue() { return OptionalParenthesisedOne() != 0 ? -1 : 0; }
ExtendedValue IsFalse() { return OptionalParenthesisedOne() == 0 ? -1 : 0; }

ExtendedValue All() {
  ExtendedValue result = 1;
  OptionalParenthesisedList([&result](ExtendedValue v) {
    if (v == 0) result = 0;
  });
  return result;
}

ExtendedValue Some() {
  ExtendedValue result = 0;
  OptionalParenthesisedList([&result](ExtendedValue v) {
    if (v != 0) result = 1;
  });
  return result;
}
