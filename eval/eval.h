// eval.h: the expression evaluator's face to the rest of the engine: the
// numeric levels down to the atom, the memoised numeric entry points, string
// expressions, and the type probe that tells numeric from string ahead.
#pragma once

#include "engine/fast_paths.h"
#include "engine/tokens.h"

#include <stdint.h>

#include <string_view>

// Every level is entered with the expression's first token already read and
// returns with the token that follows the expression read as well; callers
// give that token back with SourcePosition = TokenStartPosition. An operand
// that yields no value (an empty atom) leaves the result location unwritten;
// an operator that cannot begin an operand ("*", "/", "\", "^", Or, XOR, And),
// met where an operand should stand, is a missing operand worth 0, and the
// level above then takes that operator once.
// operatorSeen is only ever set to 1 (an operator, a sign, parentheses, a
// power, a cast or a string operand); 0 after a whole evaluation marks a
// single atom.

// ---- Numeric levels (eval/numeric.cpp) ----
void NumExprOrXor(ExtendedValue &result, uint8_t &operatorSeen);
void NumExprAndNot(ExtendedValue &result, uint8_t &operatorSeen);
void NumExprRelation(ExtendedValue &result, uint8_t &operatorSeen);
void NumExprAdditive(ExtendedValue &result, uint8_t &operatorSeen);
void NumExprTerm(ExtendedValue &result, uint8_t &operatorSeen);
void NumExprFactor(ExtendedValue &result, uint8_t &operatorSeen);
// The same levels for callers that hold pointers.
inline void NumExprOrXor(ExtendedValue *result, uint8_t *operatorSeen) { NumExprOrXor(*result, *operatorSeen); }
inline void NumExprAndNot(ExtendedValue *result, uint8_t *operatorSeen) { NumExprAndNot(*result, *operatorSeen); }
inline void NumExprRelation(ExtendedValue *result, uint8_t *operatorSeen) {
  NumExprRelation(*result, *operatorSeen);
}
inline void NumExprAdditive(ExtendedValue *result, uint8_t *operatorSeen) {
  NumExprAdditive(*result, *operatorSeen);
}
// x ^ y as "^" computes it: the numeric library's PowerCore, which the Pow
// keyword uses too; pure, raises nothing.
ExtendedValue PowerOf(ExtendedValue x, ExtendedValue y);
// Both rounded to nearest (ties to even), divided, truncated toward zero.
ExtendedValue IntegerQuotient(ExtendedValue x, ExtendedValue y);

// ---- Numeric atom and text values (eval/atom.cpp) ----
void NumericAtom(ExtendedValue &result, uint8_t &operatorSeen);
// The number a text stands for ("&H", "&B", "&O" radix forms, decimals with
// an exponent); the rest of the text after the number is ignored. Pure: the
// numeric library's TextToNumber, the engine's one such conversion.
ExtendedValue TextNumericValue(std::string_view text);
// The integer nearest to x * 10^n (ties to even) divided by 10^n, n capped at
// 18: the numeric library's RoundDecimal.
ExtendedValue RoundToDecimals(ExtendedValue x, int32_t n);
// Target of string-valued operands inside numeric expressions; read only
// right after the call that filled it.
extern DynString AtomScratchString;

// ---- Numeric entry point and evaluation memo (eval/memo.cpp) ----
// While non-zero, an empty numeric operand at the end of a line raises error 31.
extern int32_t EmptyAtomIsError;
// The memoised one-argument fast path. Statement form: the argument starts at
// the cursor. Handler form: the argument may stand in one pair of parentheses
// (error 20 without the closing one). The cursor ends on the first token not
// consumed; an empty argument leaves target as it was.
enum InlineArgumentForm : uint8_t { InlineStatementForm = 0, InlineHandlerForm = 1 };
void InlineAtomArgument(ExtendedValue &target, InlineArgumentForm form = InlineStatementForm);
// The statement form for a caller whose quick operand at this cursor has
// just given nothing (a subscript's QuickOperand, QuickAssignedValue behind
// the "=" just read): the same evaluation without offering the expression to
// it a second time.
void InlineAtomArgumentAfterQuick(ExtendedValue &target);
// Quorvelin_ParseNumber for the engine's own handlers: the same memoised
// evaluation with its stops after an error, without the export's guards.
void ParseNumberInPlace(ExtendedValue &target);
// The same, telling how the value was found: 2 when a whole-number run gave
// it (whole then holds it too), 1 by another quick way, 0 by the evaluation.
int32_t ParseNumberInPlaceWhole(ExtendedValue &target, int64_t &whole);
// Its two steps, for a caller that takes them in its own frame (each step's
// out-of-memory caught as it catches it, and nothing more run after it): the
// quick ways (eval/replay.cpp), of which 0 means none served and nothing was
// read or changed; then the memoised evaluation.
int32_t QuickOperand(ExtendedValue &value, int64_t &whole);
void ParseNumberAfterQuick(ExtendedValue &target);
// Their switches, ExprReplayEnabled and ExprReplayWholeEnabled: engine/fast_paths.h.

// ---- String expressions (eval/string_expr.cpp) ----
// Operands joined by "+", "&" or "." and at most one comparison. The text goes
// into slot (its old string released); the result is the comparison's truth
// value, else the text's numeric value (0 with noVal).
ExtendedValue StringExpression(DynString &slot, uint8_t &operatorSeen, int32_t noVal);
inline ExtendedValue StringExpression(DynString *slot, uint8_t *operatorSeen, int32_t noVal) {
  return StringExpression(*slot, *operatorSeen, noVal);
}
// Quorvelin_ParseString for callers that drop the numeric value: the text's
// value is not worked out.
void ParseStringText(DynString &slot);
// One operand at the current token as a new string the caller releases; unless
// noLookahead, the token after it is read for the caller's operator test.
DynString StringPrimitive(int32_t noLookahead);
// Byte-wise order of two texts: negative, 0 or positive.
int32_t TextCompare(std::string_view left, std::string_view right);
// A string expression's text read without a copy where it can be: a single
// literal or String variable or element is borrowed (view lies in its
// storage), anything else is built in owned, which the item releases. A
// borrowed view is valid only while no code runs, so an evaluation that may
// run code (a call, a subscript) first makes every item on the chain from its
// keep argument own its text.
struct TextItem {
  std::string_view view;
  DynString owned = nullptr;
  TextItem *next = nullptr;  // the next item to keep on the chain
  bool filled = false;       // false when the evaluation gave nothing at all
  TextItem() = default;
  TextItem(const TextItem &) = delete;
  TextItem &operator=(const TextItem &) = delete;
  ~TextItem() {
    if (owned) DynStrFree(owned);
  }
};
// Its switches, TextBorrowEnabled, TextComparisonInOneStep and TextJoinInOneBlock:
// engine/fast_paths.h.
// Every item on the chain from keep gets a text of its own.
void TextItemsOwn(TextItem *keep);
// StringExpression into an item.
ExtendedValue StringExpression(TextItem &item, uint8_t &operatorSeen, int32_t noVal = 1);
// ParseStringText into an item: the same evaluation, cursor and errors.
void ParseStringItem(TextItem &item, TextItem *keep);
// StringArgumentInto (parseapi.h) into an item.
void StringArgumentItem(TextItem &item, TextItem *keep);
// The item's text into slot (its old string released) as StringExpression
// leaves it there; an item never filled leaves slot as it was.
void TextItemStore(DynString &slot, TextItem &item);
// Quorvelin_ParseString's value for a string operand of a numeric expression,
// whose text nobody keeps.
ExtendedValue StringOperandValue();
// A numeric expression at a seen memo slot whose first token, just read, is
// a text compared with a literal or String scalar and nothing more: its truth
// value decided in one step, ending as the full evaluation ends. False,
// nothing changed, when it is no such comparison or a recording is under way.
bool TextComparisonOperandRead(ExtendedValue &value);
// Its first test in line: only a text's first token can begin one.
[[gnu::always_inline]] inline bool TextComparisonOperand(ExtendedValue &value) {
  const int32_t tokenClass = TokenClass;
  return (tokenClass == TokenClassStringLiteral || tokenClass == TokenClassStringVariable ||
          tokenClass == TokenClassGuidVariable) &&
         TextComparisonOperandRead(value);
}

// ---- Type probing (eval/typeprobe.cpp) ----
// As Quorvelin_DetermineType; a Variant operand also sets variantMark to 50 and,
// for numeric content, numericType to its VARTYPE's low byte. Callers clear
// both first; the cursor is left where it was.
int32_t DetermineTypeEx(uint8_t &variantMark, uint8_t &numericType);
inline int32_t DetermineTypeEx(uint8_t *variantMark, uint8_t *numericType) {
  return DetermineTypeEx(*variantMark, *numericType);
}

// ---- Variant values (eval/assign_variant.cpp) ----
// A number as a Variant. An optional "As type" right behind the value (line
// ends passed over) chooses the VARTYPE: Byte VT_UI1, Integer/Boolean/Int16
// VT_I2, Word VT_UI2, DWord VT_UI4, Long VT_I4, Quad VT_I8, Single VT_R4,
// Double and Extended VT_R8, Currency VT_CY; another keyword raises 76, any
// other token 77 (the Variant then stays empty). Without As the VARTYPE follows
// reportedType, the type DetermineTypeEx reported for a Variant operand at the
// start of the right side (0: none, giving VT_R8). Integer conversions round
// to nearest, ties to even; a value that does not fit gives the lowest value of
// the signed types and the low bits of the 64-bit form for the unsigned ones.
// The Variant's old content is released first.
void VariantFromNumber(QvVariant &variant, ExtendedValue value, uint8_t reportedType);
// A text as a VT_BSTR Variant (the engine's byte text); old content released.
void VariantFromString(QvVariant &variant, std::string_view text);
