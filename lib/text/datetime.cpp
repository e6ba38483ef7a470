// Date, time and timers: the local date and time as text, the seconds since
// local midnight, the wait, and the microsecond timer on the performance
// counter. The clock reads go through the platform layer, whose local time a
// test can fix.
#include "lib/text/text.h"

#include "eval/eval.h"
#include "platform/platform.h"

#include <math.h>
#include <stdio.h>

int64_t HiResTimerFrequency = 0, HiResTimerStamp = 0;

namespace {

std::string Digits(unsigned value, int width) {
  char buffer[16];
  snprintf(buffer, sizeof buffer, "%0*u", width, value);
  return buffer;
}

// The counter now, in microseconds, rounded to nearest (ties to even).
int64_t MicrosecondsNow() {
  ExtendedValue counts = static_cast<ExtendedValue>(static_cast<int64_t>(PlatformPerfCounter()));
  return RoundToInt64(counts * 1000000.0L / static_cast<ExtendedValue>(HiResTimerFrequency));
}

}  // namespace

std::string DateText(const PlatformLocalTime &t, ExtendedValue format) {
  std::string yyyy = Digits(t.year, 4), mm = Digits(t.month, 2), dd = Digits(t.day, 2);
  if (format == 1) return yyyy + "/" + mm + "/" + dd;
  if (format == 2) return dd + "/" + mm + "/" + yyyy;
  return mm + "-" + dd + "-" + yyyy;
}

std::string TimeText(const PlatformLocalTime &t) {
  return Digits(t.hour, 2) + ":" + Digits(t.minute, 2) + ":" + Digits(t.second, 2);
}

DynString DateDollar() {
  ExtendedValue format = 0;
  if (Quorvelin_CheckOpenParens_Optional()) {
    Quorvelin_ParseNumber(&format);
    if (!Quorvelin_CheckCloseParens_Mandatory()) return nullptr;
  }
  return TextCopy(DateText(PlatformLocalTimeNow(), format));
}

DynString TimeDollar() { return TextCopy(TimeText(PlatformLocalTimeNow())); }

DynString DateTimeDollar() {
  if (Quorvelin_CheckOpenParens_Optional() && !Quorvelin_CheckCloseParens_Mandatory()) return nullptr;
  PlatformLocalTime t = PlatformLocalTimeNow();
  return TextCopy(DateText(t, 1).replace(4, 1, "-").replace(7, 1, "-") + " " + TimeText(t));
}

ExtendedValue Timer() {
  PlatformLocalTime t = PlatformLocalTimeNow();
  int32_t ms = t.hour * 3600000 + t.minute * 60000 + t.second * 1000 + t.milliseconds;
  return static_cast<ExtendedValue>(ms) / 1000.0L;
}

uint32_t SleepMilliseconds(ExtendedValue ms) {
  int64_t whole = RoundToInt64(ms);
  // The indefinite value of a NaN or an out-of-range time is below 0 too.
  return whole < 0 ? 0 : static_cast<uint32_t>(static_cast<uint64_t>(whole));
}

ExtendedValue Sleep() {
  bool opened = Quorvelin_CheckOpenParens_Optional();
  ExtendedValue ms = 0;
  Quorvelin_ParseNumber(&ms);
  if (opened && !Quorvelin_CheckCloseParens_Mandatory()) return ms;
  if (AbortFlag) return ms;
  PlatformSleepMs(SleepMilliseconds(ms));
  return ms;
}

ExtendedValue HiResTimerInit() {
  HiResTimerFrequency = static_cast<int64_t>(PlatformPerfFrequency());
  if (HiResTimerFrequency == 0) return 0;
  HiResTimerStamp = MicrosecondsNow();
  return 1;
}

ExtendedValue HiResTimerGet() {
  if (HiResTimerFrequency == 0) return 0;
  HiResTimerStamp = MicrosecondsNow();
  return static_cast<ExtendedValue>(HiResTimerStamp);
}

ExtendedValue HiResTimerDelta() {
  if (HiResTimerFrequency == 0) return 0;
  int64_t now = MicrosecondsNow();
  // Wrapping difference: the stamps are the script's to compare.
  int64_t delta = static_cast<int64_t>(static_cast<uint64_t>(now) - static_cast<uint64_t>(HiResTimerStamp));
  HiResTimerStamp = now;
  return static_cast<ExtendedValue>(delta);
}
