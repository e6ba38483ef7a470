// The built-in class cTimer: a stopwatch on the platform's monotonic counter,
// with a name, a description and a list of intermediate times. Every member is
// a method whose procedure takes the element's address, reads its own
// arguments and works on the timer object whose handle the slot holds.
#include "procs/procs.h"

#include "core/run_error.h"
#include "lib/text/text.h"
#include "platform/platform.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

// Measures elapsed time as differences between readings of a performance counter and converts them
// to a unit only when a result is asked for. TimerClassRegister files the class, its methods and
// the unit constants. TimerCreate puts a new timer into the element's slot, and the other
// procedures fetch it from there with TimerAt. TimerStart sets the origin and empties the lists;
// the stop and elapsed procedures each append an entry, which the intermediate procedures read
// back by index. TimerDestroy frees the timer and clears the slot.
struct TimerObject {
  // Counts per second, read once at creation. CountsIn returns 0 while this is 0 instead of
  // dividing by it.
  uint64_t frequency = 0;
  uint64_t startCount = 0;
  // Used only while the timer is not running, as the end of the measured span.
  uint64_t stopCount = 0;
  std::string name;
  std::string description;
  // Raw counts rather than converted times, so an entry can be read later in any unit. Both lists
  // grow only through AddTime, which keeps their indexes in step.
  std::vector<ExtendedValue> times;        // elapsed counts, oldest first
  std::vector<std::string> descriptions;   // one per time
  uint8_t running = 0;
};

// The values scripts pass as the unit argument, through the constants registered below. CountsIn
// also takes 0, the value of an omitted argument, as seconds.
enum : int32_t { UnitSeconds = 50, UnitMilliSeconds = 70, UnitMicroSeconds = 90 };


// Null when the element address is 0 or its slot holds no timer; callers test for both at once.
TimerObject *TimerAt(uint32_t element) {
  if (!element) return nullptr;
  uint32_t handle;
  memcpy(&handle, reinterpret_cast<const void *>(static_cast<uintptr_t>(element)), 4);
  return reinterpret_cast<TimerObject *>(static_cast<uintptr_t>(handle));
}

void SlotStore(uint32_t element, TimerObject *timer) {
  const uint32_t handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(timer));
  memcpy(reinterpret_cast<void *>(static_cast<uintptr_t>(element)), &handle, 4);
}

// With a frequency of 10000000, a count of 25000000 gives 2.5 seconds, 2500 milliseconds or
// 2500000 microseconds. An unknown unit gives 0.
ExtendedValue CountsIn(const TimerObject &timer, ExtendedValue counts, int32_t unit) {
  if (timer.frequency == 0) return 0;
  const ExtendedValue frequency = static_cast<ExtendedValue>(timer.frequency);
  switch (unit) {
    case 0:
    case UnitSeconds: return counts / frequency;
    case UnitMilliSeconds: return counts * 1000 / frequency;
    case UnitMicroSeconds: return counts * 1000000 / frequency;
    default: return 0;
  }
}

// The unsigned difference is read as signed, so an end before the start gives a small negative
// number: from 5 to 3 is -2, not a huge count.
ExtendedValue CountsBetween(uint64_t from, uint64_t to) {
  return static_cast<ExtendedValue>(static_cast<int64_t>(to - from));
}

int32_t AddTime(TimerObject &timer, ExtendedValue counts, std::string_view text) {
  timer.times.push_back(counts);
  timer.descriptions.emplace_back(text);
  return static_cast<int32_t>(timer.times.size());
}

// A running timer is measured up to now. A stopped one always ends at stopCount, so asking again
// gives the same counts.
ExtendedValue ElapsedCounts(const TimerObject &timer) {
  return timer.running ? CountsBetween(timer.startCount, PlatformPerfCounter())
                       : CountsBetween(timer.startCount, timer.stopCount);
}

// The entry of a 1-based index, -1 the last one; null for anything else.
template <typename T>
const T *Entry(const std::vector<T> &list, int32_t index) {
  // With three entries, index 3 gives the last one and so does -1, while 0 and 4 give null.
  if (list.empty()) return nullptr;
  if (index == -1) return &list.back();
  if (index >= 1 && static_cast<size_t>(index) <= list.size()) return &list[static_cast<size_t>(index - 1)];
  return nullptr;
}

// Takes over the dynamic string: the bytes are copied out first, then the string is freed, so the
// caller must not use it again.
std::string TakeText(DynString text) {
  std::string copy(DynStrView(text));
  DynStrFree(text);
  return copy;
}

// An optional "(" text ")", read as a string expression; "" without "(".
std::string OptionalParenthesisedText() {
  if (!Quorvelin_CheckOpenParens_Optional()) return {};
  DynString text = nullptr;
  Quorvelin_ParseString(&text);
  Quorvelin_CheckCloseParens_Mandatory();
  return TakeText(text);
}

int32_t ReadInt32() {
  ExtendedValue value = 0;
  Quorvelin_ParseNumber(&value);
  return RoundToInt32(value);
}

// "(" number ["," ...] ")": the optional first number, the second read by
// the caller's reader when a comma follows.
template <typename Second>
int32_t OptionalNumberList(Second second) {
  // Without a parenthesis nothing more is read and the result is 0, which means seconds where it
  // is a unit and no entry where it is an index.
  if (!Quorvelin_CheckOpenParens_Optional()) return 0;
  int32_t first = ReadInt32();
  if (Quorvelin_CheckComma_Optional()) second();
  Quorvelin_CheckCloseParens_Mandatory();
  return first;
}

// ---- The member procedures ----

QV_STDCALL ExtendedValue TimerCreate(uint32_t element) try {
  if (!element) return 0;
  delete TimerAt(element);
  // Cleared before the new allocation; if that fails, the slot must not keep the address of the
  // timer just deleted.
  SlotStore(element, nullptr);
  auto *timer = new TimerObject;
  timer->frequency = PlatformPerfFrequency();
  timer->startCount = PlatformPerfCounter();
  // Read straight after the start count, so that a timer that was never started has a tiny, valid
  // span.
  timer->stopCount = PlatformPerfCounter();
  // Stored before the name is read, so that the slot already owns the timer if reading the
  // argument fails.
  SlotStore(element, timer);
  timer->name = OptionalParenthesisedText();
  return 0;
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}

QV_STDCALL int32_t TimerDestroy(uint32_t element) try {
  TimerObject *timer = TimerAt(element);
  if (!timer) return 0;
  delete timer;
  SlotStore(element, nullptr);
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_STDCALL ExtendedValue TimerStart(uint32_t element) try {
  TimerObject *timer = TimerAt(element);
  // Read before the timer is tested, so that the argument is consumed even when the slot is empty.
  std::string text = OptionalParenthesisedText();
  if (!timer) return 0;
  timer->startCount = PlatformPerfCounter();
  timer->description = std::move(text);
  timer->running = 1;
  // A new start discards the entries of the earlier run; the name and the frequency stay.
  timer->times.clear();
  timer->descriptions.clear();
  return static_cast<ExtendedValue>(static_cast<int64_t>(timer->startCount));
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}

// Also appends the measured span, without a description. Stopping twice moves stopCount forward
// and adds a second entry, both measured from the same start.
QV_STDCALL ExtendedValue TimerStop(uint32_t element) try {
  TimerObject *timer = TimerAt(element);
  if (!timer) return 0;
  timer->stopCount = PlatformPerfCounter();
  timer->running = 0;
  ExtendedValue counts = CountsBetween(timer->startCount, timer->stopCount);
  AddTime(*timer, counts, "");
  return counts;
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}

QV_STDCALL DynString TimerGetName(uint32_t element) try {
  TimerObject *timer = TimerAt(element);
  return timer ? TextCopy(timer->name) : nullptr;
} catch (...) {
  return CaughtOutOfMemory<DynString>(nullptr);
}

QV_STDCALL DynString TimerSetName(uint32_t element) try {
  std::string text = TakeText(Quorvelin_Parse1String());
  TimerObject *timer = TimerAt(element);
  if (!timer) return nullptr;
  // The old name is copied out before the move overwrites it, because it is the method's result.
  DynString previous = TextCopy(timer->name);
  timer->name = std::move(text);
  return previous;
} catch (...) {
  return CaughtOutOfMemory<DynString>(nullptr);
}

QV_STDCALL DynString TimerGetDescription(uint32_t element) try {
  TimerObject *timer = TimerAt(element);
  return timer ? TextCopy(timer->description) : nullptr;
} catch (...) {
  return CaughtOutOfMemory<DynString>(nullptr);
}

QV_STDCALL DynString TimerSetDescription(uint32_t element) try {
  std::string text = TakeText(Quorvelin_Parse1String());
  TimerObject *timer = TimerAt(element);
  if (!timer) return nullptr;
  DynString previous = TextCopy(timer->description);
  timer->description = std::move(text);
  return previous;
} catch (...) {
  return CaughtOutOfMemory<DynString>(nullptr);
}

// Reading the elapsed time also records it with the optional text, so each successful call
// lengthens the lists by one.
QV_STDCALL ExtendedValue TimerElapsed(uint32_t element) try {
  std::string text;
  int32_t unit = OptionalNumberList([&text] {
    DynString read = nullptr;
    Quorvelin_ParseString(&read);
    text = TakeText(read);
  });
  TimerObject *timer = TimerAt(element);
  if (!timer) return 0;
  ExtendedValue counts = ElapsedCounts(*timer);
  AddTime(*timer, counts, text);
  return CountsIn(*timer, counts, unit);
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}

QV_STDCALL DynString TimerElapsedToString(uint32_t element) try {
  std::string mask;
  // The first argument is the unit and the optional second one the mask for FormatText; without it
  // the mask is empty.
  int32_t unit = OptionalNumberList([&mask] { mask = TakeText(Quorvelin_Parse1String()); });
  TimerObject *timer = TimerAt(element);
  if (!timer) return nullptr;
  ExtendedValue counts = ElapsedCounts(*timer);
  AddTime(*timer, counts, "");
  return TextCopy(FormatText(CountsIn(*timer, counts, unit), mask));
} catch (...) {
  return CaughtOutOfMemory<DynString>(nullptr);
}

QV_STDCALL int32_t TimerIntermediateCount(uint32_t element) try {
  TimerObject *timer = TimerAt(element);
  return timer ? static_cast<int32_t>(timer->times.size()) : 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

QV_STDCALL ExtendedValue TimerIntermediateGet(uint32_t element) try {
  int32_t unit = 0;
  // Here the first number is the index and the second the unit, unlike in TimerElapsed. Leaving
  // the index out gives 0, which matches no entry, so the result is 0.
  int32_t index = OptionalNumberList([&unit] { unit = ReadInt32(); });
  TimerObject *timer = TimerAt(element);
  if (!timer) return 0;
  const ExtendedValue *counts = Entry(timer->times, index);
  if (!counts) return 0;
  return CountsIn(*timer, static_cast<ExtendedValue>(RoundToInt64(*counts)), unit);
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}

QV_STDCALL DynString TimerIntermediateGetDescription(uint32_t element) try {
  int32_t index = OptionalNumberList([] { ReadInt32(); });   // the second number is not used
  TimerObject *timer = TimerAt(element);
  if (!timer) return nullptr;
  const std::string *text = Entry(timer->descriptions, index);
  return text ? TextCopy(*text) : nullptr;
} catch (...) {
  return CaughtOutOfMemory<DynString>(nullptr);
}

template <typename Procedure>
uint32_t Address(Procedure procedure) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(procedure));
}

// The return type must agree with what the procedure returns: those registered with 30 return a
// DynString, those with 10 an ExtendedValue.
void AddMethod(void *timerClass, std::string_view name, int32_t returnType, uint32_t procedure) {
  DynString text = TextCopy(name);
  Quorvelin_Class_AddMethod(timerClass, text, returnType, procedure);
  DynStrFree(text);
}

void AddUnit(std::string_view name, int32_t value) {
  DynString text = TextCopy(name);
  Quorvelin_AddEquate(text, nullptr, value, 20);
  DynStrFree(text);
}

}  // namespace

void TimerClassRegister() {
  if (ClassRegistered("CTIMER")) return;
  DynString name = TextCopy("cTimer");
  // Handler 0: this class has no handler that reads member names itself, so each member needs a
  // method record of its own.
  void *timerClass = Quorvelin_Class_Add(name, 0);
  DynStrFree(name);
  if (!timerClass) return;
  AddMethod(timerClass, "_Create", 5, Address(&TimerCreate));
  AddMethod(timerClass, "_Destroy", 5, Address(&TimerDestroy));
  AddMethod(timerClass, "Start", 10, Address(&TimerStart));
  AddMethod(timerClass, "Stop", 10, Address(&TimerStop));
  AddMethod(timerClass, "GetName", 30, Address(&TimerGetName));
  AddMethod(timerClass, "SetName", 30, Address(&TimerSetName));
  AddMethod(timerClass, "GetDescription", 30, Address(&TimerGetDescription));
  AddMethod(timerClass, "SetDescription", 30, Address(&TimerSetDescription));
  AddMethod(timerClass, "Elapsed", 10, Address(&TimerElapsed));
  AddMethod(timerClass, "ElapsedToString", 30, Address(&TimerElapsedToString));
  AddMethod(timerClass, "Intermediate_Count", 5, Address(&TimerIntermediateCount));
  AddMethod(timerClass, "Intermediate_Get", 10, Address(&TimerIntermediateGet));
  AddMethod(timerClass, "Intermediate_GetDescription", 30, Address(&TimerIntermediateGetDescription));
  // Registered so that scripts can name the units; the values must stay those that CountsIn tests.
  AddUnit("%cTimer_Seconds", UnitSeconds);
  AddUnit("%cTimer_MilliSeconds", UnitMilliSeconds);
  AddUnit("%cTimer_MicroSeconds", UnitMicroSeconds);
}
