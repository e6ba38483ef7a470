// The process's random generator and its keywords Randomize, Rnd and Rndf.
// The generator is a 32-bit linear congruential step whose draws keep 31 bits;
// its state is set once when the library is loaded and belongs to no run, so
// a second run in the same process goes on where the first one stopped.
#include "lib/numeric/numeric.h"

#include "eval/eval.h"
#include "platform/platform.h"

#include <math.h>
#include <string.h>

RandomStateRecord RandomState = {0xFFFFFFFFu, -1};

namespace {

constexpr uint32_t RandomMultiplier = 0x08088405u;

// A bound of Rnd(a, b): the nearest 64-bit integer (ties to even; out of
// range, infinities and NaN the most negative one), of which the low 32 bits.
int32_t BoundOf(ExtendedValue x) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(RoundToInt64(x))));
}

}  // namespace

void RandomSetSeed(ExtendedValue value) {
  const float single = ToSingle(value);
  memcpy(&RandomState.Seed, &single, sizeof single);
}

void RandomStep() {
  RandomState.Seed = RandomState.Seed * RandomMultiplier + 1u;
  RandomState.LastDraw = static_cast<int32_t>(RandomState.Seed >> 1);
}

ExtendedValue RandomGetLast() { return ldexpl(static_cast<ExtendedValue>(RandomState.LastDraw), -31); }

ExtendedValue RandomGetNext() {
  RandomStep();
  return RandomGetLast();
}

ExtendedValue RandomGetByArgument(ExtendedValue x) {
  if (x > 0.0L) return RandomGetNext();
  if (x < 0.0L) {
    RandomSetSeed(x);
    return RandomGetNext();
  }
  return RandomGetLast();  // a zero of either sign, or a NaN
}

int32_t RandomGetRange(int32_t a, int32_t b) {
  const int64_t lo = a < b ? a : b, hi = a < b ? b : a;
  const int64_t span = hi - lo + 1;  // up to 2^32
  RandomStep();
  // u has 31 significant bits and span at most 33, so the product and the sum
  // are exact in the 64-bit significand; only the floor rounds.
  const ExtendedValue scaled = RandomGetLast() * static_cast<ExtendedValue>(span) + static_cast<ExtendedValue>(lo);
  return static_cast<int32_t>(static_cast<int64_t>(FloorToWhole(scaled)));
}

ExtendedValue RandomTimeOfDaySeed() {
  const PlatformLocalTime now = PlatformLocalTimeNow();
  const int32_t milliseconds = now.hour * 3600000 + now.minute * 60000 + now.second * 1000 + now.milliseconds;
  return static_cast<ExtendedValue>(milliseconds) / 1000.0L;
}

void Randomize() {
  if (!Quorvelin_CheckOpenParens_Optional()) {
    RandomSetSeed(RandomTimeOfDaySeed());
    return;
  }
  ExtendedValue seed = 0;
  Quorvelin_ParseNumber(&seed);
  if (!Quorvelin_CheckCloseParens_Mandatory()) return;
  RandomSetSeed(seed);
}

// Without "(" Rnd reads nothing, not even an argument that follows. Each
// argument has the memoised read of its own position, so Rnd(1, 6) costs no
// full evaluation after its first run.
ExtendedValue Rnd() {
  if (!Quorvelin_CheckOpenParens_Optional()) return RandomGetNext();
  ExtendedValue first = 0, second = 0;
  InlineAtomArgument(first);
  const bool range = Quorvelin_CheckComma_Optional();
  if (range) InlineAtomArgument(second);
  // A missing ")" (a third argument included) draws nothing and seeds nothing.
  if (!Quorvelin_CheckCloseParens_Mandatory()) return 0;
  if (!range) return RandomGetByArgument(first);
  return RandomGetRange(BoundOf(first), BoundOf(second));
}

ExtendedValue Rndf() {
  if (!Quorvelin_CheckOpenParens_Optional()) return RandomGetNext();
  ExtendedValue low = 0, high = 0, decimals = 0;
  Quorvelin_ParseNumber(&low);
  if (!Quorvelin_CheckComma_Mandatory()) return 0;
  Quorvelin_ParseNumber(&high);
  const bool rounded = Quorvelin_CheckComma_Optional();
  if (rounded) Quorvelin_ParseNumber(&decimals);
  if (!Quorvelin_CheckCloseParens_Mandatory()) return 0;
  const ExtendedValue width = high - low;
  const ExtendedValue u = RandomGetNext();
  const ExtendedValue r = width * u + low;
  return rounded ? RoundDecimal(r, DigitCountOf(decimals)) : r;
}
