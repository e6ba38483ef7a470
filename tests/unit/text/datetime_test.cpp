// Date and time texts at a local time fixed through the platform hook, the
// seconds since midnight, the milliseconds a Sleep time waits, the argument
// errors, and the microsecond timer's state without a counter.
#include "tests/unit/text/text_fixture.h"

#include "platform/platform.h"

#include <math.h>

#include <limits>

namespace {

class DateTime : public TextKeywordTest {
 protected:
  // The third value is the day of the week counted from Sunday as 0, and the day of the month
  // comes after it. The hook points at this member, so a test changes the time just by assigning
  // to it.
  PlatformLocalTime fixed{};
  void SetUp() override {
    TextKeywordTest::SetUp();
    // 5 March 2024, a Tuesday, at 07:08:09.250.
    fixed = {2024, 3, 2, 5, 7, 8, 9, 250};
    PlatformLocalTimeFixed = &fixed;
  }
  void TearDown() override {
    // The pointer must go before the fixture does, or later tests would read the time from a
    // destroyed object.
    PlatformLocalTimeFixed = nullptr;
    TextKeywordTest::TearDown();
  }
};

// Format 1 puts the year first and 2 the day first; other values fall back to month-day-year. So
// 1.5 matches neither, while 0.5 + 0.5 is exactly 1.
TEST_F(DateTime, TextsAtAFixedLocalTime) {
  EXPECT_EQ(Text(DateDollar, ""), "03-05-2024");
  EXPECT_EQ(Text(DateDollar, "(1)"), "2024/03/05");
  EXPECT_EQ(Text(DateDollar, "(2)"), "05/03/2024");
  EXPECT_EQ(Text(DateDollar, "(3)"), "03-05-2024");
  EXPECT_EQ(Text(DateDollar, "(1.5)"), "03-05-2024") << "the format is compared unrounded";
  EXPECT_EQ(Text(DateDollar, "(0.5 + 0.5)"), "2024/03/05");
  EXPECT_EQ(Text(TimeDollar, ""), "07:08:09");
  EXPECT_EQ(Text(DateTimeDollar, "()"), "2024-03-05 07:08:09");
  EXPECT_EQ(Text(DateTimeDollar, ""), "2024-03-05 07:08:09");
  // 7 * 3600 + 8 * 60 + 9 is 25689, and 250 ms add 0.25, which binary holds exactly.
  EXPECT_EQ(Number(Timer, ""), 25689.25L);
  EXPECT_EQ(LastErrorCode, 0);
}

TEST_F(DateTime, TheEdgesOfTheDay) {
  fixed = {1999, 12, 5, 31, 23, 59, 59, 999};
  EXPECT_EQ(Text(DateTimeDollar, ""), "1999-12-31 23:59:59");
  // The last millisecond of the day: 86399 whole seconds plus 0.999. That fraction has no exact
  // binary form, so the equality also fixes how the sum is rounded.
  EXPECT_EQ(Number(Timer, ""), 86399.999L);
  fixed = {2000, 1, 6, 1, 0, 0, 0, 0};
  EXPECT_EQ(Text(DateDollar, "(2)"), "01/01/2000");
  EXPECT_EQ(Text(TimeDollar, ""), "00:00:00");
  EXPECT_EQ(Number(Timer, ""), 0);
}

// Without a "(" the position must stay at 0, because the caller still has to read the operator
// that follows.
TEST_F(DateTime, ReadNothingBehindThemWhereTheyTakeNoArgument) {
  Load(" + \"x\"");
  DynString t = TimeDollar();
  EXPECT_EQ(DynStrView(t), "07:08:09");
  DynStrFree(t);
  EXPECT_EQ(SourcePosition, 0);
  EXPECT_EQ(Timer(), 25689.25L);
  EXPECT_EQ(SourcePosition, 0);
}

TEST_F(DateTime, ArgumentErrors) {
  struct Row {
    const char *text;
    DynString (*handler)();
    int32_t error;
  } rows[] = {{"(1", DateDollar, 20}, {"(1, 2)", DateDollar, 20}, {"(", DateTimeDollar, 20}, {"(1)", DateTimeDollar, 20}};
  // Load and the handler are called directly here, so the flags are cleared by hand to keep one
  // row's error out of the next. The result is freed after an error too.
  for (const Row &row : rows) {
    Load(row.text);
    DynStrFree(row.handler());
    EXPECT_EQ(LastErrorCode, row.error) << row.text;
    AbortFlag = 0;
    LastErrorCode = 0;
  }
  Load("(5");
  // The missing ")" raises the error, yet the argument already read is still returned.
  EXPECT_EQ(Sleep(), 5);
  EXPECT_EQ(LastErrorCode, 20);
}

// Halves go to the even number, so 0.5 waits 0 and 1.5 waits 2. Above the 32-bit range only the
// low bits count: 2^32 + 5 waits 5. Negative values, NaN and both infinities wait 0.
TEST(SleepMilliseconds, RoundedLowBitsAndNothingBelowZero) {
  const long double nan = std::numeric_limits<long double>::quiet_NaN();
  struct Row {
    long double ms;
    uint32_t wait;
  } rows[] = {
      {100.6L, 101}, {0.5L, 0},   {1.5L, 2},          {2.5L, 2},        {0, 0},
      {-0.5L, 0},    {-0.6L, 0},  {-1, 0},            {-1e30L, 0},      {nan, 0},
      {HUGE_VALL, 0}, {-HUGE_VALL, 0}, {4294967295.0L, 4294967295u}, {4294967296.0L + 5, 5},
  };
  for (const Row &r : rows) EXPECT_EQ(SleepMilliseconds(r.ms), r.wait) << r.ms;
}

// The handler returns the argument as written, although 0.4 rounds to a wait of 0 ms.
TEST_F(DateTime, SleepGivesItsArgumentUnrounded) {
  EXPECT_EQ(Number(Sleep, "(0.4)"), 0.4L);
  EXPECT_EQ(Number(Sleep, "-7.25"), -7.25L);
  EXPECT_EQ(LastErrorCode, 0);
}

TEST(HiResTimer, WithoutAFrequencyNothingChanges) {
  // Both are globals shared with other tests, so they are saved here and put back at the end.
  int64_t frequency = HiResTimerFrequency, stamp = HiResTimerStamp;
  HiResTimerFrequency = 0;
  HiResTimerStamp = 1234;
  EXPECT_EQ(HiResTimerGet(), 0);
  EXPECT_EQ(HiResTimerDelta(), 0);
  EXPECT_EQ(HiResTimerStamp, 1234);
  // Init sets a frequency of 10^9 and a new stamp, which the delta below is measured from.
  EXPECT_EQ(HiResTimerInit(), 1);
  EXPECT_EQ(HiResTimerFrequency, 1000000000);
  int64_t first = HiResTimerStamp;
  ExtendedValue delta = HiResTimerDelta();
  EXPECT_GE(delta, 0);
  // Delta moves the stamp on by exactly what it returned, so successive deltas join without gap or
  // overlap.
  EXPECT_EQ(HiResTimerStamp, first + static_cast<int64_t>(delta));
  HiResTimerFrequency = frequency;
  HiResTimerStamp = stamp;
}

}  // namespace
