// numeric.h: the numeric keyword library's face to the rest of the engine: the
// arithmetic routines every part shares (decimal rounding, text to number,
// remainder, root, power, logarithm, exponential) and the keyword handlers.
#pragma once

#include "engine/keywords.h"

#include <stdint.h>

#include <string_view>

// ---- Special values (lib/numeric/float_classes.cpp) ----
// The quiet NaN with the sign bit set: what the x87 unit gives for an invalid
// operation, and what the routines below return where they make a NaN.
ExtendedValue DefaultQuietNaN();
// The 80-bit value of a significand (integer bit included) and the sign and
// exponent field; the padding bytes beyond the ten are 0.
ExtendedValue ExtendedFromFields(uint64_t significand, uint16_t signExponent);
// Subnormal: exponent field 0 with a non-zero significand.
bool IsZeroOrSubnormal(ExtendedValue x);
bool IsNaNOrInfinity(ExtendedValue x);  // the integer bit set, as the unit makes them
// A non-zero exponent with the integer bit clear (unnormal, pseudo-infinity,
// pseudo-NaN): no arithmetic makes one, but raw memory can hold one.
bool IsUnsupportedPattern(ExtendedValue x);

// ---- Trigonometry (lib/numeric/trig.cpp) ----
// Radians. Below 2^63 these are the x87 operations; from 2^63 on the argument
// is first reduced exactly modulo 2 pi, so huge arguments give the true values.
// An infinity or a NaN gives the default NaN.
ExtendedValue SineCore(ExtendedValue x);
ExtendedValue CosineCore(ExtendedValue x);
ExtendedValue TangentCore(ExtendedValue x);     // sine / cosine, the cosine never tested
ExtendedValue ArcTangentCore(ExtendedValue x);  // -pi/2 .. pi/2

// ---- Roots and powers (lib/numeric/power.cpp) ----
// A negative argument and a NaN come back unchanged (Sqr(-4) = -4); else the
// correctly rounded square root (-0 gives -0).
ExtendedValue GuardedSquareRoot(ExtendedValue x);
// x to the power y: Pow and the evaluator's "^" operator. A negative or NaN base
// takes y rounded to a whole number first; y zero or NaN gives 1; 0 to a
// negative power gives the default NaN; whole exponents below 2^16 in magnitude
// go by repeated squaring (exact where the operands allow), the rest through
// ExponentialCore and GuardedLogarithm with their special values.
ExtendedValue PowerCore(ExtendedValue x, ExtendedValue y);
ExtendedValue Square(ExtendedValue x);   // x * x, one rounding
ExtendedValue Cube(ExtendedValue x);     // (x * x) * x, two roundings

// ---- Logarithms (lib/numeric/logarithm.cpp) ----
// factor * log2(x) for a positive normal x; +0 for zero, negative, infinite,
// NaN and subnormal arguments (Log(0) = 0, no error).
ExtendedValue GuardedLogarithm(ExtendedValue x, ExtendedValue factor);
ExtendedValue LogFactorE();    // ln 2: GuardedLogarithm(x, LogFactorE()) is the natural logarithm
ExtendedValue LogFactorTen();  // log10 2
// The logarithm of value to base: GuardedLogarithm(value, 1) / GuardedLogarithm(base, 1);
// a base whose logarithm is 0 gives an infinity or the default NaN.
ExtendedValue LogarithmToBase(ExtendedValue base, ExtendedValue value);

// ---- Exponentials (lib/numeric/exponential.cpp) ----
enum class ExponentialBase : uint8_t { E, Two, Ten };
// base to the power x. NaN and infinities give +0, zero and subnormals exactly 1;
// a power of two of 32768 or more in magnitude gives +0 whatever the sign.
ExtendedValue ExponentialCore(ExtendedValue x, ExponentialBase base);

// ---- Rounding and remainder (lib/numeric/rounding.cpp) ----
// x rounded at digits decimal places, ties to even on the rounded product
// x * 10^digits. A count outside 0 to 17 (negative included) means 18.
ExtendedValue RoundDecimal(ExtendedValue x, int32_t digits);
// A number used as a count of decimal places: rounded to nearest, ties to even,
// as a 64-bit integer (outside the range: the most negative one), low 32 bits.
int32_t DigitCountOf(ExtendedValue x);
// a - b * trunc(a / b), exactly: the sign of a. b zero or NaN gives b itself
// (Mod by 0 is 0); an infinite a gives the default NaN.
ExtendedValue TruncatedRemainder(ExtendedValue a, ExtendedValue b);
// TruncatedRemainder of two whole numbers within the Long range, b not 0, on
// integers: the remainder of whole numbers is exact in both forms, and a zero
// takes the sign of a as fmodl gives it. False, r untouched, for any other
// operands. The range tests come first, so that no NaN or value out of range
// reaches the conversion (which would raise the invalid-operation flag); the
// conversion rounds by the control word, and a value that it changed is no
// whole number.
[[gnu::always_inline]] inline bool WholeRemainder(ExtendedValue a, ExtendedValue b, ExtendedValue &r) {
  if (!(a >= -2147483648.0L && a <= 2147483647.0L && b >= -2147483648.0L && b <= 2147483647.0L)) return false;
  int32_t ia, ib;
  __asm__("fistpl %0" : "=m"(ia) : "t"(a) : "st");
  __asm__("fistpl %0" : "=m"(ib) : "t"(b) : "st");
  if (ib == 0 || static_cast<ExtendedValue>(ia) != a || static_cast<ExtendedValue>(ib) != b) return false;
  const int32_t m = ib == -1 ? 0 : ia % ib;
  r = m != 0 ? static_cast<ExtendedValue>(m) : (__builtin_signbit(a) ? -0.0L : 0.0L);
  return true;
}
// WholeRemainder for operands of magnitude below 2^31, with one range test
// of each magnitude (false for a NaN) before its conversion: the same r where
// it gives one, false (r untouched) for -2^31 as for every pair that
// WholeRemainder refuses.
[[gnu::always_inline]] inline bool SmallWholeRemainder(ExtendedValue a, ExtendedValue b, ExtendedValue &r) {
  if (!(__builtin_fabsl(a) < 2147483648.0L && __builtin_fabsl(b) < 2147483648.0L)) return false;
  int32_t ia, ib;
  __asm__("fistl %0" : "=m"(ia) : "t"(a));
  __asm__("fistl %0" : "=m"(ib) : "t"(b));
  if (ib == 0 || static_cast<ExtendedValue>(ia) != a || static_cast<ExtendedValue>(ib) != b) return false;
  const int32_t m = ib == -1 ? 0 : ia % ib;
  r = m != 0 ? static_cast<ExtendedValue>(m) : (__builtin_signbit(a) ? -0.0L : 0.0L);
  return true;
}
// The percentage a * 100 / b at digits decimal places; 0 unless b is above 0.
ExtendedValue Percentage(ExtendedValue a, ExtendedValue b, int32_t digits);
// The distance of (x1, y1) and (x2, y2), without scaling against overflow.
ExtendedValue Distance(ExtendedValue x1, ExtendedValue y1, ExtendedValue x2, ExtendedValue y2);

// ---- Text to number (lib/numeric/text_number.cpp) ----
// The number written at the start of text, read up to the first character that
// cannot continue it: leading blanks, TAB, CR and LF skipped; a decimal number
// (18 significant digits, exponent letters E and D) or, after "&", a radix
// literal (&H, &O, &Q, &B, "&" alone octal) with its type suffix. No number
// gives 0; never an error.
ExtendedValue TextToNumber(std::string_view text);

// ---- Keyword handlers (lib/numeric/handlers.cpp) ----
// Each reads its own arguments at SourcePosition and leaves the cursor behind
// them; after an error it still gives a value, which callers discard. Sin to
// Exp10 here are one-argument handlers: optional "(", one memoised numeric
// argument (empty: +0), ")" required when "(" was taken (error 20).
ExtendedValue Sin();
ExtendedValue Cos();
ExtendedValue Tan();
ExtendedValue Atn();
ExtendedValue Sqr();
ExtendedValue Pow2();
ExtendedValue Pow3();
ExtendedValue Log();
ExtendedValue Log2();
ExtendedValue Log10();
ExtendedValue Exp();
ExtendedValue Exp2();
ExtendedValue Exp10();
ExtendedValue Pow();    // Pow(x, y), parentheses optional; no comma: error 21 and 0
ExtendedValue LogB();   // LogB(base, value)
ExtendedValue Val();    // Val(text [, digits])
ExtendedValue Mod();    // Mod(a, b)
ExtendedValue Round();  // Round(x, digits)
ExtendedValue On();     // 1; reads nothing
ExtendedValue Off();    // 0; reads nothing
ExtendedValue Dist();   // Dist(x1, y1, x2, y2)
ExtendedValue Pct();    // Pct(a, b [, digits]); "(" and ")" mandatory

// ---- The one-argument frame (lib/numeric/handlers.cpp) ----
// Optional "(", one memoised numeric argument (empty: +0), ")" required when
// "(" was taken (error 20); the argument is given back even after an error.
ExtendedValue OneArgument();

// ---- Integer parts, sign and absolute value (lib/numeric/integer_parts.cpp) ----
// The engine's x87 control word: 64-bit significand, round to nearest, every
// exception masked. Code that changes the word loads this one afterwards.
inline constexpr uint16_t StandardControlWord = 0x037F;
uint16_t ControlWordNow();
void ControlWordLoad(uint16_t word);
// The 80-bit value rounded to a whole number toward zero, +infinity or
// -infinity: no range limit, a zero result keeps the argument's sign, NaNs
// come back quiet and unsupported patterns give the default NaN. Each leaves
// the standard control word in force, whatever was in force before.
ExtendedValue TruncateToWhole(ExtendedValue x);
ExtendedValue CeilingToWhole(ExtendedValue x);
ExtendedValue FloorToWhole(ExtendedValue x);
// x - TruncateToWhole(x): +0 for whole numbers, a NaN for infinities.
ExtendedValue FractionOf(ExtendedValue x);
ExtendedValue AbsoluteValue(ExtendedValue x);  // the sign bit cleared, nothing else
ExtendedValue SignOf(ExtendedValue x);         // -1, +0 or 1; a NaN gives -1
ExtendedValue Abs();
ExtendedValue Sgn();
ExtendedValue Fix();
ExtendedValue Ceil();
ExtendedValue Frac();
ExtendedValue Int();

// ---- Bit functions (lib/numeric/bit_functions.cpp) ----
// Keyword(value, bit), parentheses optional: both rounded to nearest (ties to
// even) as 64-bit integers, the bit number's low 32 bits used. A bit number
// outside 0 to 63 reads as 0 and changes nothing.
ExtendedValue Bit();         // Bit and Bit_Get: 1 or 0
ExtendedValue Bit_Set();
ExtendedValue Bit_ReSet();
ExtendedValue Bit_Toggle();

// ---- Random numbers (lib/numeric/random.cpp) ----
// The process's one generator: a 32-bit linear congruential step. Set to all
// ones when the library is loaded and never reset, so a second run in the
// same process continues the sequence of the first.
struct RandomStateRecord {
  uint32_t Seed;
  int32_t LastDraw;  // Seed >> 1 after every step
};
extern RandomStateRecord RandomState;
// Seed := the bit pattern of the value as a Single (ties to even); LastDraw kept.
void RandomSetSeed(ExtendedValue value);
void RandomStep();
ExtendedValue RandomGetLast();   // LastDraw * 2^-31, no step
ExtendedValue RandomGetNext();   // a step, then RandomGetLast
// x > 0 steps, x < 0 seeds with x and steps, 0 and NaN give the last value.
ExtendedValue RandomGetByArgument(ExtendedValue x);
// One step, then an integer between the bounds inclusive, in either order.
int32_t RandomGetRange(int32_t a, int32_t b);
// The seconds since local midnight, milliseconds included, as Randomize
// without an argument seeds with them.
ExtendedValue RandomTimeOfDaySeed();
void Randomize();
ExtendedValue Rnd();    // Rnd, Rnd(x), Rnd(a, b)
ExtendedValue Rndf();   // Rndf, Rndf(min, max [, decimals])

// ---- Variable update keywords (lib/numeric/variable_update.cpp) ----
// Assign [(] value, variable [)]: element 1 of the numeric variable takes the
// value, which is given back unconverted. Incr and Decr target: a numeric
// variable, an element of a numeric array, or a member of a user-defined-type
// variable, changed in its own type (integers wrap within their width). A
// constant target raises 254 on every pass and changes nothing.
ExtendedValue Assign();
void Incr();
void Decr();

// ---- Byte images, colours, parts, shifts, choices, ranges, bits, counters ----
// (lib/numeric/byte_images.cpp, bits.cpp, shift.cpp, aggregates.cpp,
// ranges.cpp, counters.cpp.) Integer arguments are taken in the 64-bit view:
// rounded to nearest, ties to even, anything outside the signed 64-bit range
// the most negative value; narrower widths take its low bits.
// CVBYT(text [, offset]) to CVWRD: "(" and ")" mandatory; the image at the
// 1-based offset, zero bytes beyond the text's end.
ExtendedValue CvByt();
ExtendedValue CvCur();
ExtendedValue CvCux();
ExtendedValue CvD();
ExtendedValue CvDwd();
ExtendedValue CvE();
ExtendedValue CvI();
ExtendedValue CvL();
ExtendedValue CvQ();
ExtendedValue CvS();
ExtendedValue CvWrd();
// Rgb and Bgr: one number exchanges bytes 0 and 2; two or three compose a
// colour from components clamped to 0..255. IsOdd and IsEven give 1 or 0.
ExtendedValue Rgb();
ExtendedValue Bgr();
ExtendedValue IsOdd();
ExtendedValue IsEven();
// Word and byte parts; "(" and ")" mandatory. LO(type, x) and HI(type, x)
// choose the width by the type token's code (1 to 5; others give 0).
ExtendedValue LoWrd();
ExtendedValue HiWrd();
ExtendedValue LoInt();
ExtendedValue HiInt();
ExtendedValue Lo();
ExtendedValue Hi();
ExtendedValue MakDwr();
ExtendedValue MakLng();
ExtendedValue MakWrd();
ExtendedValue MakInt();
// SHIFT [SIGNED] LEFT|RIGHT variable, n: the element shifted as a 64-bit
// integer and stored back in its own type; the result is the 64-bit value.
// A constant is no variable here (error 254), on every pass.
ExtendedValue Shift();
// The 64-bit shifts: a count of 64 or more shifts every bit out (the
// arithmetic right shift then leaves copies of the sign).
int64_t ShiftLeft64(int64_t value, uint32_t count);
int64_t ShiftRightLogical64(int64_t value, uint32_t count);
int64_t ShiftRightArithmetic64(int64_t value, uint32_t count);
// Aggregates over comma lists of any length, and the choices. IIf evaluates
// only the argument it gives; without "(" its last argument ends with the
// statement.
ExtendedValue Max();
ExtendedValue Min();
ExtendedValue Sum();
ExtendedValue In();
ExtendedValue Choose();
ExtendedValue IIf();
ExtendedValue IsTrue();
ExtendedValue IsFalse();
ExtendedValue All();
ExtendedValue Some();
// Range tests, cycles and primality.
ExtendedValue Between();
ExtendedValue Inside();
ExtendedValue Outside();
ExtendedValue MinMax();
ExtendedValue CollisionCtoc();
ExtendedValue CycleNext();
ExtendedValue CyclePrev();
ExtendedValue IsPrime();
// 1 for a prime; 0 below 2 and for anything not a finite whole number.
int32_t IsPrimeNumber(ExtendedValue n);
// Bitwise operations, sign change and type wrapping.
ExtendedValue NotB();
ExtendedValue AndB();
ExtendedValue OrB();
ExtendedValue Chs();
ExtendedValue SetN();
// x brought into the type of a type keyword id (1 to 10); 0 or another id
// leaves x as it is.
ExtendedValue WrapToType(ExtendedValue x, int32_t typeId);
// Counters: the monotonic performance counter (nanoseconds), its frequency,
// the milliseconds since start-up (unsigned 32-bit), the time-stamp counter.
ExtendedValue QueryPerformanceCounter();
ExtendedValue QueryPerformanceFrequency();
ExtendedValue GetTickCount();
ExtendedValue Tix();
ExtendedValue TixEnd();

// ---- Pure keywords (lib/numeric/pure_keywords.cpp) ----
// The built-in numeric keywords whose value is a function of a fixed count of
// numeric arguments alone, each read by the memoised readers. The handler and
// the expression replay both compute through the entry's function, so the two
// cannot give different values.
using PureCompute = ExtendedValue (*)(const ExtendedValue *arguments);
struct PureKeyword {
  KeywordHandler handler;
  uint8_t argumentCount;
  PureCompute compute;
};
extern const PureKeyword PureKeywords[];
// The entry of a handler, or null for any other.
const PureKeyword *PureKeywordOf(KeywordHandler handler);
// The compute functions the handlers share with the replay.
ExtendedValue SinOf(const ExtendedValue *a);
ExtendedValue CosOf(const ExtendedValue *a);
ExtendedValue TanOf(const ExtendedValue *a);
ExtendedValue AtnOf(const ExtendedValue *a);
ExtendedValue SqrOf(const ExtendedValue *a);
ExtendedValue Pow2Of(const ExtendedValue *a);
ExtendedValue Pow3Of(const ExtendedValue *a);
ExtendedValue LogOf(const ExtendedValue *a);
ExtendedValue Log2Of(const ExtendedValue *a);
ExtendedValue Log10Of(const ExtendedValue *a);
ExtendedValue ExpOf(const ExtendedValue *a);
ExtendedValue Exp2Of(const ExtendedValue *a);
ExtendedValue Exp10Of(const ExtendedValue *a);
ExtendedValue AbsOf(const ExtendedValue *a);
ExtendedValue SgnOf(const ExtendedValue *a);
ExtendedValue FixOf(const ExtendedValue *a);
ExtendedValue CeilOf(const ExtendedValue *a);
ExtendedValue FracOf(const ExtendedValue *a);
ExtendedValue IntOf(const ExtendedValue *a);
ExtendedValue PowOf(const ExtendedValue *a);    // x, y
ExtendedValue LogBOf(const ExtendedValue *a);   // base, value
ExtendedValue ModOf(const ExtendedValue *a);    // a, b
ExtendedValue RoundOf(const ExtendedValue *a);  // x, digits
ExtendedValue DistOf(const ExtendedValue *a);   // x1, y1, x2, y2
ExtendedValue OnOf(const ExtendedValue *a);
ExtendedValue OffOf(const ExtendedValue *a);
ExtendedValue BitOf(const ExtendedValue *a);        // value, bit number
ExtendedValue BitSetOf(const ExtendedValue *a);
ExtendedValue BitResetOf(const ExtendedValue *a);
ExtendedValue BitToggleOf(const ExtendedValue *a);
