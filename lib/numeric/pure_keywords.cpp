// The pure numeric keywords: each value as a function of the argument values,
// the one computation that both the handler and the expression replay run.
#include "lib/numeric/numeric.h"
#include "engine/keywords.h"

// Adapters give the numeric cores one common signature, an array of argument values in and one
// value out, so a caller can run any of them through a function pointer. PureKeywords ties each
// keyword handler to its adapter and to the number of array elements that adapter may read, and
// PureKeywordOf finds the entry from the handler. The handlers parse their arguments and then call
// the same adapters directly. No state is kept here, so the adapters may run in any order.
ExtendedValue SinOf(const ExtendedValue *a) { return SineCore(a[0]); }
ExtendedValue CosOf(const ExtendedValue *a) { return CosineCore(a[0]); }
ExtendedValue TanOf(const ExtendedValue *a) { return TangentCore(a[0]); }
ExtendedValue AtnOf(const ExtendedValue *a) { return ArcTangentCore(a[0]); }
ExtendedValue SqrOf(const ExtendedValue *a) { return GuardedSquareRoot(a[0]); }
ExtendedValue Pow2Of(const ExtendedValue *a) { return Square(a[0]); }
ExtendedValue Pow3Of(const ExtendedValue *a) { return Cube(a[0]); }
ExtendedValue LogOf(const ExtendedValue *a) { return GuardedLogarithm(a[0], LogFactorE()); }
ExtendedValue Log2Of(const ExtendedValue *a) { return GuardedLogarithm(a[0], 1.0L); }
ExtendedValue Log10Of(const ExtendedValue *a) { return GuardedLogarithm(a[0], LogFactorTen()); }
ExtendedValue ExpOf(const ExtendedValue *a) { return ExponentialCore(a[0], ExponentialBase::E); }
ExtendedValue Exp2Of(const ExtendedValue *a) { return ExponentialCore(a[0], ExponentialBase::Two); }
ExtendedValue Exp10Of(const ExtendedValue *a) { return ExponentialCore(a[0], ExponentialBase::Ten); }
ExtendedValue AbsOf(const ExtendedValue *a) { return AbsoluteValue(a[0]); }
ExtendedValue SgnOf(const ExtendedValue *a) { return SignOf(a[0]); }
ExtendedValue FixOf(const ExtendedValue *a) { return TruncateToWhole(a[0]); }
ExtendedValue CeilOf(const ExtendedValue *a) { return CeilingToWhole(a[0]); }
ExtendedValue FracOf(const ExtendedValue *a) { return FractionOf(a[0]); }
ExtendedValue IntOf(const ExtendedValue *a) { return FloorToWhole(a[0]); }
ExtendedValue PowOf(const ExtendedValue *a) { return PowerCore(a[0], a[1]); }
ExtendedValue LogBOf(const ExtendedValue *a) { return LogarithmToBase(a[0], a[1]); }
ExtendedValue ModOf(const ExtendedValue *a) {
  ExtendedValue r;
  return WholeRemainder(a[0], a[1], r) ? r : TruncatedRemainder(a[0], a[1]);
}
ExtendedValue RoundOf(const ExtendedValue *a) { return RoundDecimal(a[0], DigitCountOf(a[1])); }
ExtendedValue DistOf(const ExtendedValue *a) { return Distance(a[0], a[1], a[2], a[3]); }
// The argument pointer is never read, so On and Off may pass null.
ExtendedValue OnOf(const ExtendedValue *) { return 1; }
ExtendedValue OffOf(const ExtendedValue *) { return 0; }

namespace {

// A bit number outside 0 to 63 names no bit: it reads as 0 and changes nothing.
uint64_t BitMask(ExtendedValue bitNumber) {
  // The unsigned casts keep the low 32 bits, so 2^32 + 3 selects bit 3.
  const int32_t n = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(RoundToInt64(bitNumber))));
  // The range test comes before the shift because shifting a 64-bit value by 64 or more, or by a
  // negative count, is undefined.
  return n >= 0 && n <= 63 ? uint64_t{1} << n : 0;
}
uint64_t BitsOf(ExtendedValue value) { return static_cast<uint64_t>(RoundToInt64(value)); }

}  // namespace

ExtendedValue BitOf(const ExtendedValue *a) {
  return static_cast<ExtendedValue>(static_cast<int64_t>((BitsOf(a[0]) & BitMask(a[1])) != 0));
}
ExtendedValue BitSetOf(const ExtendedValue *a) {
  // The signed cast makes bit 63 the sign: setting it in 0 gives -2^63. The 64-bit significand
  // holds the result exactly.
  return static_cast<ExtendedValue>(static_cast<int64_t>(BitsOf(a[0]) | BitMask(a[1])));
}
ExtendedValue BitResetOf(const ExtendedValue *a) {
  // An empty mask inverts to all ones, so the integer stays whole. With value 13 and bit 2, 1101
  // becomes 1001, which is 9.
  return static_cast<ExtendedValue>(static_cast<int64_t>(BitsOf(a[0]) & ~BitMask(a[1])));
}
ExtendedValue BitToggleOf(const ExtendedValue *a) {
  return static_cast<ExtendedValue>(static_cast<int64_t>(BitsOf(a[0]) ^ BitMask(a[1])));
}

// Each count must cover the elements its compute function reads. The null handler ends the search,
// so new entries go before it.
const PureKeyword PureKeywords[] = {
    {AsKeywordHandler(Sin), 1, SinOf},      {AsKeywordHandler(Cos), 1, CosOf},
    {AsKeywordHandler(Tan), 1, TanOf},      {AsKeywordHandler(Atn), 1, AtnOf},
    {AsKeywordHandler(Sqr), 1, SqrOf},      {AsKeywordHandler(Pow2), 1, Pow2Of},
    {AsKeywordHandler(Pow3), 1, Pow3Of},    {AsKeywordHandler(Log), 1, LogOf},
    {AsKeywordHandler(Log2), 1, Log2Of},    {AsKeywordHandler(Log10), 1, Log10Of},
    {AsKeywordHandler(Exp), 1, ExpOf},      {AsKeywordHandler(Exp2), 1, Exp2Of},
    {AsKeywordHandler(Exp10), 1, Exp10Of},  {AsKeywordHandler(Abs), 1, AbsOf},
    {AsKeywordHandler(Sgn), 1, SgnOf},      {AsKeywordHandler(Fix), 1, FixOf},
    {AsKeywordHandler(Ceil), 1, CeilOf},    {AsKeywordHandler(Frac), 1, FracOf},
    {AsKeywordHandler(Int), 1, IntOf},      {AsKeywordHandler(Pow), 2, PowOf},
    {AsKeywordHandler(LogB), 2, LogBOf},    {AsKeywordHandler(Mod), 2, ModOf},
    {AsKeywordHandler(Round), 2, RoundOf},  {AsKeywordHandler(Dist), 4, DistOf},
    {AsKeywordHandler(On), 0, OnOf},        {AsKeywordHandler(Off), 0, OffOf},
    {AsKeywordHandler(Bit), 2, BitOf},      {AsKeywordHandler(Bit_Set), 2, BitSetOf},
    {AsKeywordHandler(Bit_ReSet), 2, BitResetOf}, {AsKeywordHandler(Bit_Toggle), 2, BitToggleOf},
    {nullptr, 0, nullptr},
};

// The result points into the static table, so the caller must not free it.
const PureKeyword *PureKeywordOf(KeywordHandler handler) {
  if (!handler) return nullptr;
  for (const PureKeyword *entry = PureKeywords; entry->handler; ++entry)
    if (entry->handler == handler) return entry;
  return nullptr;
}
