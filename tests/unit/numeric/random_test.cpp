// The random generator's exact sequences from the state the library starts
// with and from seeds, the range and argument rules, and the Randomize, Rnd
// and Rndf handlers with their errors: after an error nothing is drawn or
// seeded. Each test starts from the load-time state and puts the process's
// state back afterwards.
#include "tests/unit/parseapi/argument_fixture.h"

#include "tests/unit/engine/engine_fixture.h"

#include "platform/platform.h"

#include <math.h>

namespace {

// The state is global to the process, so earlier tests may have moved it. Fixtures load this value
// to make the expected sequences hold in any test order.
constexpr RandomStateRecord LoadTimeState = {0xFFFFFFFFu, -1};

// Turns a 31-bit draw into its fraction of 2^31, which is below 1 for every draw. The last draw of
// -1 becomes -2^-31.
long double Unit(int64_t draw) { return ldexpl(static_cast<long double>(draw), -31); }

// Saves the process-wide state, starts each test from the load-time one, and restores the saved
// state afterwards.
class RandomGenerator : public ::testing::Test {
 protected:
  RandomStateRecord kept{};
  void SetUp() override {
    kept = RandomState;
    RandomState = LoadTimeState;
  }
  void TearDown() override { RandomState = kept; }
};

// Each draw is the new seed shifted right by one bit: F7F77BFC is 4160191484, and half of that is
// 2080095742. Checking seed and draw apart shows which of the two went wrong.
TEST_F(RandomGenerator, SequenceFromTheLoadTimeState) {
  EXPECT_EQ(RandomGetLast(), -Unit(1)) << "before the first step";
  const struct {
    uint32_t seed;
    int32_t draw;
  } steps[] = {{0xF7F77BFCu, 2080095742}, {0x33A35BEDu, 433171958}, {0x84FEFFA2u, 1115652049}};
  for (const auto &step : steps) {
    EXPECT_EQ(RandomGetNext(), Unit(step.draw));
    EXPECT_EQ(RandomState.Seed, step.seed);
    EXPECT_EQ(RandomState.LastDraw, step.draw);
  }
}

// The first draw is about 0.9686 of the range, so 1 + floor(0.9686 * 6) = 6. The second, about
// 0.2017, gives 1 + 1 = 2.
TEST_F(RandomGenerator, DiceFromTheLoadTimeState) {
  const int32_t expected[] = {6, 2, 4, 1, 6, 1};
  for (int32_t value : expected) EXPECT_EQ(RandomGetRange(1, 6), value);
}

// The seed is the bit pattern of the argument as a Single, not its numeric value. That is why 1
// seeds with 3F800000.
TEST_F(RandomGenerator, Seeds) {
  RandomSetSeed(0);
  EXPECT_EQ(RandomState.LastDraw, -1) << "seeding keeps the last draw";
  // From seed 0 the next state is 1, and its lowest bit is shifted out, so the draw is 0.
  EXPECT_EQ(RandomGetNext(), 0);
  EXPECT_EQ(RandomGetNext(), Unit(67387907));
  RandomSetSeed(1);
  EXPECT_EQ(RandomState.Seed, 0x3F800000u);
  EXPECT_EQ(RandomGetNext(), 0.240234375L);
  for (long double before : {0.0L, 5.0L}) {
    RandomSetSeed(before);
    // A negative argument seeds with its own pattern before drawing, so the result cannot depend
    // on the seed set just above.
    EXPECT_EQ(RandomGetByArgument(-1), 0.740234375L) << "whatever came before";
  }
  // 2^24 + 1 needs 25 significant bits and a Single has 24, so it rounds to 2^24.
  RandomSetSeed(0x1p24L + 1);
  const uint32_t odd = RandomState.Seed;
  RandomSetSeed(0x1p24L);
  EXPECT_EQ(RandomState.Seed, odd) << "single precision does not tell them apart";
  RandomSetSeed(43200.5L);
  EXPECT_EQ(RandomState.Seed, 0x4728C080u);
  RandomSetSeed(DefaultQuietNaN());
  EXPECT_EQ(RandomState.Seed, 0xFFC00000u) << "a NaN seeds with its single pattern";
  RandomSetSeed(HUGE_VALL);
  EXPECT_EQ(RandomState.Seed, 0x7F800000u);
  RandomSetSeed(1e300L);
  EXPECT_EQ(RandomState.Seed, 0x7F800000u) << "beyond the Single range: infinity";
}

// Zero, negative zero and a NaN repeat the last draw without a step, while a positive argument
// draws as usual and its size plays no part.
TEST_F(RandomGenerator, ArgumentRule) {
  // One step first, so that the last draw is a real one and not the load-time -1.
  RandomGetNext();
  const long double last = RandomGetLast();
  const RandomStateRecord before = RandomState;
  for (long double x : {0.0L, -0.0L, DefaultQuietNaN()}) {
    EXPECT_EQ(RandomGetByArgument(x), last);
    EXPECT_EQ(RandomState.Seed, before.Seed) << "no step";
  }
  RandomStateRecord copy = RandomState;
  const long double bare = RandomGetNext();
  // Winds the generator back, so both calls start from the same seed and can be compared.
  RandomState = copy;
  EXPECT_EQ(RandomGetByArgument(5), bare) << "a positive argument is a bare draw";
}

// Bounds may come in either order, and a step is taken even when only one result is possible.
TEST_F(RandomGenerator, Ranges) {
  RandomStateRecord copy = RandomState;
  const int32_t forward = RandomGetRange(1, 6);
  RandomState = copy;
  EXPECT_EQ(RandomGetRange(6, 1), forward) << "the order of the bounds does not matter";
  copy = RandomState;
  EXPECT_EQ(RandomGetRange(3, 3), 3);
  EXPECT_NE(RandomState.Seed, copy.Seed) << "a one-value range still steps";
  for (int n = 0; n < 200; ++n) {
    const int32_t r = RandomGetRange(INT32_MIN, INT32_MAX);
    // The full range has 2^32 values, a width that no 32-bit integer can hold. The result is -2^31
    // + draw * 2^-31 * 2^32, which is 2 * draw - 2^31.
    EXPECT_EQ(static_cast<int64_t>(r), 2 * static_cast<int64_t>(RandomState.LastDraw) - 2147483648LL);
    const int32_t small = RandomGetRange(-3, 2);
    EXPECT_TRUE(small >= -3 && small <= 2) << small;
  }
}

// The seed is the number of seconds since midnight, milliseconds included: 12 * 3600 + 0.5 =
// 43200.5.
TEST_F(RandomGenerator, TimeOfDaySeed) {
  static const PlatformLocalTime noon = {2026, 12, 0, 27, 12, 0, 0, 500};
  // The platform keeps only a pointer, so the time must outlive this statement, hence static.
  PlatformLocalTimeFixed = &noon;
  EXPECT_EQ(RandomTimeOfDaySeed(), 43200.5L);
  RandomSetSeed(RandomTimeOfDaySeed());
  EXPECT_EQ(RandomState.Seed, 0x4728C080u);
  static const PlatformLocalTime late = {2026, 12, 0, 27, 23, 59, 59, 999};
  PlatformLocalTimeFixed = &late;
  // Written as one division of whole milliseconds, the expected value is rounded once, and
  // equality is exact.
  EXPECT_EQ(RandomTimeOfDaySeed(), 86399999 / 1000.0L);
  // This fixture's TearDown restores the generator only, so the fixed clock has to be released
  // here.
  PlatformLocalTimeFixed = nullptr;
}

// The handlers on argument texts: value, error, cursor and what they did to
// the generator (stepped, seeded).
class RandomKeywords : public ArgumentTest {
 protected:
  RandomStateRecord kept{};
  void SetUp() override {
    ArgumentTest::SetUp();
    kept = RandomState;
    RandomState = LoadTimeState;
  }
  // The fixed clock is cleared here because the Randomize test sets it and does not reset it
  // itself.
  void TearDown() override {
    RandomState = kept;
    PlatformLocalTimeFixed = nullptr;
    ArgumentTest::TearDown();
  }
};

TEST_F(RandomKeywords, RndAndRndf) {
  using Handler = ExtendedValue (*)();
  struct Row {
    const char *name;
    Handler handler;
    const char *arguments;
    RandomStateRecord start;
    long double expected;   // NAN: only its range is checked
    long double low, high;  // the range of a draw
    int32_t error;
    const char *cursorAt;   // null: the line end
    bool steps;
  };
  // The second state has a last draw that differs from the load-time -1, so a repeated draw can be
  // recognised as 12345 * 2^-31.
  const RandomStateRecord fresh = LoadTimeState, zero = {0, 12345};
  const Row rows[] = {
      {"Rnd", Rnd, "", fresh, Unit(2080095742), 0, 1, 0, nullptr, true},
      {"Rnd", Rnd, " 5", fresh, Unit(2080095742), 0, 1, 0, " 5", true},
      {"Rnd", Rnd, "(0)", fresh, -Unit(1), 0, 0, 0, nullptr, false},
      {"Rnd", Rnd, "(-0)", zero, Unit(12345), 0, 0, 0, nullptr, false},
      {"Rnd", Rnd, "()", zero, Unit(12345), 0, 0, 0, nullptr, false},
      {"Rnd", Rnd, "(5)", fresh, Unit(2080095742), 0, 1, 0, nullptr, true},
      {"Rnd", Rnd, "(-1)", zero, 0.740234375L, 0, 1, 0, nullptr, true},
      {"Rnd", Rnd, "(1, 6) + 1", fresh, 6, 1, 6, 0, " + 1", true},
      {"Rnd", Rnd, "(6, 1)", fresh, 6, 1, 6, 0, nullptr, true},
      {"Rnd", Rnd, "(3, 3)", zero, 3, 3, 3, 0, nullptr, true},
      {"Rnd", Rnd, "(2.5, 3.5)", zero, NAN, 2, 4, 0, nullptr, true},
      {"Rnd", Rnd, "(4294967301, 5)", zero, 5, 5, 5, 0, nullptr, true},
      {"Rnd", Rnd, "(2 ^ 63, 0)", zero, 0, 0, 0, 0, nullptr, true},
      {"Rnd", Rnd, "(Pow(0, -1), 0)", zero, 0, 0, 0, 0, nullptr, true},
      {"Rnd", Rnd, "(1, 2, 3)", fresh, 0, 0, 0, 20, ", 3)", false},
      {"Rnd", Rnd, "(1", fresh, 0, 0, 0, 20, nullptr, false},
      {"Rnd", Rnd, "(-1, 2", zero, 0, 0, 0, 20, nullptr, false},
      {"Rndf", Rndf, "", fresh, Unit(2080095742), 0, 1, 0, nullptr, true},
      {"Rndf", Rndf, "(10, 20)", zero, NAN, 10, 20, 0, nullptr, true},
      {"Rndf", Rndf, "(20, 10)", zero, NAN, 10, 20, 0, nullptr, true},
      {"Rndf", Rndf, "(0, 1, 2)", fresh, 0.97L, 0, 1, 0, nullptr, true},
      {"Rndf", Rndf, "(0, 1, 2.5)", fresh, 0.97L, 0, 1, 0, nullptr, true},
      {"Rndf", Rndf, "(0, 100, 0)", fresh, 97, 0, 100, 0, nullptr, true},
      {"Rndf", Rndf, "(5)", fresh, 0, 0, 0, 21, ")", false},
      {"Rndf", Rndf, "()", fresh, 0, 0, 0, 21, ")", false},
      {"Rndf", Rndf, "(0, 1", fresh, 0, 0, 0, 20, nullptr, false},
      {"Rndf", Rndf, "(0, 1, 2", fresh, 0, 0, 0, 20, nullptr, false},
  };
  for (const Row &row : rows) {
    const std::string name = std::string(row.name) + " " + row.arguments;
    AbortFlag = 0;
    LastErrorCode = 0;
    // Every row sets its own state, so rows can be added or moved without changing the results of
    // others.
    RandomState = row.start;
    Load(row.arguments);
    const long double got = row.handler();
    if (isnan(row.expected)) {
      EXPECT_TRUE(got >= row.low && got <= row.high) << name << ": " << static_cast<double>(got);
    } else {
      EXPECT_EQ(got, row.expected) << name;
    }
    EXPECT_EQ(LastErrorCode, row.error) << name;
    EXPECT_EQ(SourcePosition, row.cursorAt ? At(row.cursorAt) : LineEnd()) << name << " cursor";
    // A step always changes the seed: the multiplier is odd, so no state leads to itself. Equal
    // seeds therefore prove that nothing was drawn.
    EXPECT_EQ(RandomState.Seed != row.start.Seed, row.steps) << name << " stepped";
  }
}

// The seed whose next step gives the state next: (next - 1) times the
// inverse of the multiplier, modulo 2^32.
uint32_t SeedBefore(uint32_t next) { return (next - 1u) * 0xD94FA8CDu; }

// Sets the seed one step before a chosen state to reach draws that are too rare to wait for. Both
// FFFFFFFE and FFFFFFFF shift down to the largest draw, and both 0 and 1 to a zero draw.
TEST_F(RandomKeywords, RndfAtTheEndsOfTheDraws) {
  const long double largest = Unit(2147483647);  // 1 - 2^-31
  const struct {
    const char *arguments;
    uint32_t next;
    long double expected;
  } rows[] = {
      {"(10, 20)", 0xFFFFFFFEu, 10 * largest + 10},   // below 20
      {"(20, 10)", 0xFFFFFFFEu, -10 * largest + 20},  // above 10
      {"(0, 1, 2)", 0xFFFFFFFFu, 1},                  // rounding reaches max
      {"(10, 20)", 1u, 10},                           // a zero draw gives min
      {"(20, 10)", 0u, 20},
  };
  for (const auto &row : rows) {
    RandomState = {SeedBefore(row.next), 0};
    Load(row.arguments);
    const long double got = Rndf();
    // Confirms the inverse multiplier too: if SeedBefore were wrong, the value below would be
    // tested on some other draw.
    EXPECT_EQ(RandomState.Seed, row.next) << row.arguments;
    EXPECT_EQ(got, row.expected) << row.arguments;
  }
  // Guards the table itself: the expected values must lie strictly inside the range and not have
  // been rounded onto the bound.
  EXPECT_LT(10 * largest + 10, 20);
  EXPECT_GT(-10 * largest + 20, 10);
}

// Without parentheses the seed comes from the clock and text that follows is left unread, while
// empty parentheses seed with 0. The rows with an error must keep the old seed.
TEST_F(RandomKeywords, Randomize) {
  static const PlatformLocalTime noon = {2026, 12, 0, 27, 12, 0, 0, 500};
  PlatformLocalTimeFixed = &noon;
  const struct {
    const char *arguments;
    uint32_t seed;
    int32_t error;
    const char *cursorAt;
  } rows[] = {
      {"", 0x4728C080u, 0, nullptr},
      {" 5", 0x4728C080u, 0, " 5"},
      {"(0)", 0, 0, nullptr},
      {"()", 0, 0, nullptr},
      {"(1)", 0x3F800000u, 0, nullptr},
      {"(-1)", 0xBF800000u, 0, nullptr},
      {"(1", 0x12345678u, 20, nullptr},
      {"(1, 2)", 0x12345678u, 20, ", 2)"},
  };
  for (const auto &row : rows) {
    AbortFlag = 0;
    LastErrorCode = 0;
    // Recognisable values, so an untouched seed shows on errors and the last draw can be seen to
    // survive seeding.
    RandomState = {0x12345678u, 77};
    Load(row.arguments);
    Randomize();
    EXPECT_EQ(RandomState.Seed, row.seed) << "Randomize" << row.arguments;
    EXPECT_EQ(RandomState.LastDraw, 77) << "Randomize" << row.arguments;
    EXPECT_EQ(LastErrorCode, row.error) << "Randomize" << row.arguments;
    EXPECT_EQ(SourcePosition, row.cursorAt ? At(row.cursorAt) : LineEnd()) << "Randomize" << row.arguments;
  }
}

// The state belongs to the process, not to a run: a second run goes on
// where the first stopped, and Quorvelin_Init resets nothing.
class RandomAcrossRuns : public EngineTest {
 protected:
  RandomStateRecord kept{};
  void SetUp() override {
    // Saved before the engine starts and restored after it stops, so a change made to the state by
    // either step would not leak into other tests.
    kept = RandomState;
    EngineTest::SetUp();
  }
  void TearDown() override {
    EngineTest::TearDown();
    RandomState = kept;
  }
};

// Two runs of two draws and one draw must give the first three states of the load-time sequence.
TEST_F(RandomAcrossRuns, ASecondRunContinuesTheSequence) {
  RandomState = LoadTimeState;
  LastErrorCode = 0;
  RunScriptText("Dim a As Double\r\na = Rnd\r\na = Rnd\r\n");
  EXPECT_EQ(RandomState.Seed, 0x33A35BEDu);
  // The base class versions are called by name. The fixture's own SetUp would overwrite kept with
  // the state in the middle of the test, and its TearDown would put the old state back too early.
  EngineTest::TearDown();
  EngineTest::SetUp();
  EXPECT_EQ(RandomState.Seed, 0x33A35BEDu) << "Quorvelin_Init keeps the state";
  RunScriptText("Dim a As Double\r\na = Rnd\r\n");
  EXPECT_EQ(RandomState.Seed, 0x84FEFFA2u);
  EXPECT_EQ(RandomState.LastDraw, 1115652049);
  EXPECT_EQ(LastErrorCode, 0);
}

}  // namespace
