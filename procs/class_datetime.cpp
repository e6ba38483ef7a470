// The built-in class cDateTime: one calendar date and time of day per object,
// served by a class handler that reads the member name itself. Dates convert
// to and from seconds since 0000/01/01 00:00:00 of the proleptic Gregorian
// calendar, in which year 0 is a leap year.
#include "procs/procs.h"

#include "core/run_error.h"
#include "engine/tokens.h"
#include "lib/text/text.h"
#include "platform/platform.h"
#include "resources/messages.h"

#include <math.h>
#include <string.h>

#include <string>
#include <unordered_set>

namespace {

// Keeps a calendar date and time as eight separate numbers and lets a program read, change, print
// and convert them. DateTimeClassRegister files the class with one handler and two lifetime
// procedures. DateTimeCreate allocates the object, lists it in LiveObjects and writes its address
// into the element's slot; DateTimeDestroy undoes this. For a member, Serve calls ServeOne, which
// reads the name from the source, finds the object through the slot and LiveObjects, and puts the
// result into the number or text slot. Creation must come first, since a slot whose handle is not
// listed raises an error.
struct DateTimeObject {
  ExtendedValue year = 0, month = 0, day = 0, dayOfWeek = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

enum : int32_t { KindNone = 0, KindNumber = 20, KindString = 30 };
constexpr ExtendedValue SecondsPerDay = 86400;
// 400 years of the calendar: 146097 days; each such span begins with a leap year.
constexpr ExtendedValue SecondsPer400Years = 146097.0L * 86400;

// The objects made by _Create: a slot's handle is used as one only when listed.
std::unordered_set<const DateTimeObject *> LiveObjects;

// The slot is four bytes at a 32-bit address, read with memcpy so that no alignment is assumed.
// Address 0 gives handle 0, which ObjectOf turns into null.
uint32_t SlotHandle(uint32_t element) {
  if (!element) return 0;
  uint32_t handle;
  memcpy(&handle, reinterpret_cast<const void *>(static_cast<uintptr_t>(element)), 4);
  return handle;
}

// The address is looked up before anything reads through it, so a handle that is not listed comes
// back as null without being dereferenced.
DateTimeObject *ObjectOf(uint32_t handle) {
  auto *object = reinterpret_cast<DateTimeObject *>(static_cast<uintptr_t>(handle));
  return handle && LiveObjects.count(object) ? object : nullptr;
}

// The element must not be 0; that test is left to the create and destroy procedures.
void SlotStore(uint32_t element, uint32_t handle) {
  memcpy(reinterpret_cast<void *>(static_cast<uintptr_t>(element)), &handle, 4);
}

// Rounds down, so 2024.9 gives 2024. A value outside the int32 range, or a NaN, which fails the
// comparisons, becomes INT32_MIN, because the cast would be undefined for it.
int32_t WholeInt32(ExtendedValue x) {
  ExtendedValue whole = floorl(x);
  return whole >= -0x1p31L && whole < 0x1p31L ? static_cast<int32_t>(whole) : INT32_MIN;
}

// One reading of the clock fills all eight fields, so they belong to the same moment. No other
// function works out a new dayOfWeek: the conversions and the property table leave it alone.
void FillNow(DateTimeObject &object) {
  const PlatformLocalTime now = PlatformLocalTimeNow();
  object.year = now.year;
  object.month = now.month;
  object.dayOfWeek = now.dayOfWeek;
  object.day = now.day;
  object.hour = now.hour;
  object.minute = now.minute;
  object.second = now.second;
  object.millisecond = now.milliseconds;
}

std::string ObjectText(const DateTimeObject &o) {
  std::string text = MaskFormat(o.year, "0000");
  text += '/';
  text += MaskFormat(o.month, "00");
  text += '/';
  text += MaskFormat(o.day, "00");
  text += ' ';
  text += MaskFormat(o.hour, "00");
  text += ':';
  text += MaskFormat(o.minute, "00");
  text += ':';
  text += MaskFormat(o.second, "00");
  text += '.';
  text += NumberToText(o.millisecond, 15, false);
  return text;
}

// Leap years among 0 .. year - 1 (year 0 counts: it is one).
ExtendedValue LeapYearsBefore(ExtendedValue year) {
  if (year < 1) return 0;
  // For year 2000 last is 1999, giving 499 - 19 + 4 + 1 = 485. The final 1 is year 0, which the
  // three quotients do not count.
  const ExtendedValue last = year - 1;
  return floorl(last / 4) - floorl(last / 100) + floorl(last / 400) + 1;
}

// Adds up whole days before the date, then the time of day. For 2000/03/01 the months give 31 + 29
// = 60 days and the years 365 * 2000 + 485 = 730485, so the total is 730545 days. The day is not
// limited to its month: January 32 counts the same as February 1.
ExtendedValue DateToSeconds(const DateTimeObject &o) {
  const ExtendedValue year = floorl(o.year), month = floorl(o.month), day = floorl(o.day);
  ExtendedValue total = (day - 1) * SecondsPerDay;
  const int32_t yearNumber = WholeInt32(year);
  for (int32_t m = 1; m < month && m <= 12; ++m) total += DaysInMonth(m, yearNumber) * SecondsPerDay;
  // Every year before this one, 365 or 366 days: in closed form, so that a
  // year far out of range costs no loop.
  if (year >= 1) total += (365 * year + LeapYearsBefore(year)) * SecondsPerDay;
  // The time fields are not rounded, so a fraction of a second is kept. Milliseconds and the day
  // of week take no part in the count.
  return total + o.second + 60 * o.minute + 3600 * o.hour;
}

// The reverse of DateToSeconds: takes off whole 400-year spans, then years, then months, and
// splits what is left into day and time. With 31622400 seconds, year 0 uses up its 366 days and
// the result is 0001/01/01 00:00:00. The millisecond and dayOfWeek fields are not written.
void SecondsToDate(DateTimeObject &o, ExtendedValue s) {
  // A count before the epoch names no date: the object stays as it is.
  if (!(s >= 0)) return;
  // Whole spans go first so that the loop below has fewer than 400 years to walk, however large
  // the count is.
  ExtendedValue spans = floorl(s / SecondsPer400Years);
  ExtendedValue year = 400 * spans;
  s -= spans * SecondsPer400Years;
  for (int32_t guard = 0; guard < 401; ++guard) {
    // The leap rule repeats every 400 years, so the remainder gives the same answer as the year
    // itself and stays within int32.
    const ExtendedValue length = (IsLeapYear(WholeInt32(fmodl(year, 400))) ? 366 : 365) * SecondsPerDay;
    if (!(s >= length)) break;
    s -= length;
    year += 1;
  }
  const int32_t leapTest = WholeInt32(fmodl(year, 400));
  int32_t month = 1;
  while (month < 12 && s >= DaysInMonth(month, leapTest) * SecondsPerDay) {
    s -= DaysInMonth(month, leapTest) * SecondsPerDay;
    ++month;
  }
  o.year = year;
  o.month = month;
  o.day = 1 + floorl(s / SecondsPerDay);
  s = fmodl(s, SecondsPerDay);
  o.hour = floorl(s / 3600);
  s = fmodl(s, 3600);
  o.minute = floorl(s / 60);
  o.second = fmodl(s, 60);
}

// A null slot means that no text is wanted. The new text is built before the old one is freed, so
// running out of memory while building it leaves the slot with its old text.
void StoreText(DynString *slot, const DateTimeObject &object) {
  if (!slot) return;
  DynString text = TextCopy(ObjectText(object));
  DynStrFree(*slot);
  *slot = text;
}

void StoreNumber(ExtendedValue *slot, ExtendedValue value) {
  if (slot) *slot = value;
}

// One writable property: its upper-case name, the field it stands for, and the inclusive limits
// for the number a statement gives.
struct PropertyRow {
  const char *name;
  ExtendedValue DateTimeObject::*field;
  ExtendedValue low, high;
};

constexpr PropertyRow Properties[] = {
    {"YEAR", &DateTimeObject::year, 0, 9999},          {"MONTH", &DateTimeObject::month, 1, 12},
    {"DAY", &DateTimeObject::day, 1, 31},              {"HOUR", &DateTimeObject::hour, 0, 24},
    {"MINUTE", &DateTimeObject::minute, 0, 59},        {"SECOND", &DateTimeObject::second, 0, 59},
    {"MILLISECOND", &DateTimeObject::millisecond, 0, 999},
};

// Reads the operator, then the number, and leaves the field alone if either raises an error. The
// sum itself is not limited: a DAY of 30 with 5 added becomes 35, because 5 lies within 1 to 31.
void PropertyStatement(DateTimeObject &object, const PropertyRow &row) {
  const int32_t op = Quorvelin_CheckEqualType_Mandatory();
  if (!Quorvelin_ErrorFree()) return;
  const ExtendedValue number = Quorvelin_Parse1Number();
  if (!Quorvelin_ErrorFree()) return;
  // A value outside the range is ignored: the range applies to the number read.
  if (!(number >= row.low && number <= row.high)) return;
  ExtendedValue &field = object.*row.field;
  if (op == OpAssign) field = number;
  else if (op == OpAddAssign) field += number;
  else if (op == OpSubAssign) field -= number;
}

// COPY [(] object [)]: the date and time of another cDateTime object.
void CopyFrom(DateTimeObject &object) {
  const int32_t opened = Quorvelin_CheckOpenParens_Optional();
  // The parsed value is the address of the other object's slot, not the object; its handle is read
  // and checked below like that of the target.
  const uint32_t address = static_cast<uint32_t>(RoundToInt64(Quorvelin_ParseClass()));
  if (opened && Quorvelin_ErrorFree()) Quorvelin_CheckCloseParens_Mandatory();
  if (!Quorvelin_ErrorFree() || !address) return;
  const uint32_t handle = SlotHandle(address);
  if (!handle) {
    RaiseRunTimeError(ErrClassNotInitialized, "");
    return;
  }
  const DateTimeObject *source = ObjectOf(handle);
  if (!source) {
    RaiseRunTimeError(ErrClassVariableExpected, "cDateTime");
    return;
  }
  // The assignment below overwrites the whole structure, so the target's own day of week is saved
  // here and put back after it.
  const ExtendedValue dayOfWeek = object.dayOfWeek;
  object = *source;
  object.dayOfWeek = dayOfWeek;
}

// One member of a chain and its arguments. The result kind; an error that
// ends the member also ends the chain (ended set).
int32_t ServeOne(uint32_t element, uint8_t callContext, ExtendedValue *numberSlot, DynString *stringSlot,
                 bool chained, bool &ended) {
  // Set before anything can fail, so that the return for a missing object stops the chain; cleared
  // once the object is found.
  ended = true;
  DynString read = Quorvelin_GetUnknownToken(0);
  const std::string name = StrUpperCopy(DynStrView(read));
  DynStrFree(read);
  DateTimeObject *object = ObjectOf(SlotHandle(element));
  if (!object) {
    RaiseRunTimeError(ErrClassNotInitialized, "");
    return KindNone;
  }
  // Members that test this flag still read their arguments and report their kind when chained, but
  // change neither object nor slot. COPY, DAYOFWEEK and the table properties do not test it.
  const bool act = !chained;
  ended = false;
  if (name == "ISLEAPYEAR") {
    if (act && Quorvelin_ErrorFree()) StoreNumber(numberSlot, IsLeapYear(WholeInt32(object->year)));
    return KindNumber;
  }
  if (name == "NOW") {
    if (act && Quorvelin_ErrorFree()) {
      FillNow(*object);
      StoreText(stringSlot, *object);
    }
    return KindString;
  }
  if (name == "TOSTRING") {
    if (act && Quorvelin_ErrorFree()) StoreText(stringSlot, *object);
    return KindString;
  }
  if (name == "DATETOSECONDS") {
    if (act && Quorvelin_ErrorFree()) StoreNumber(numberSlot, DateToSeconds(*object));
    return KindNumber;
  }
  if (name == "SECONDSTODATE") {
    // Read even when the member will not act, so that the cursor moves past the argument.
    const ExtendedValue seconds = Quorvelin_Parse1Number();
    if (act && Quorvelin_ErrorFree()) {
      SecondsToDate(*object, seconds);
      StoreText(stringSlot, *object);
    }
    return KindString;
  }
  if (name == "COPY") {
    if (Quorvelin_ErrorFree()) {
      CopyFrom(*object);
      if (Quorvelin_ErrorFree()) StoreText(stringSlot, *object);
    }
    return KindString;
  }
  if (name == "DAYOFWEEK") {
    if (callContext == CallContextStatement) {
      RaiseRunTimeError(ErrReadOnlyProperty, "<cdateTime>.DayOfWeek");
      ended = true;
      return KindNumber;
    }
    StoreNumber(numberSlot, object->dayOfWeek);
    return KindNumber;
  }
  for (const PropertyRow &row : Properties) {
    if (name != row.name) continue;
    // In a statement the property is the target of an assignment; in any other context its value
    // is read.
    if (callContext == CallContextStatement) PropertyStatement(*object, row);
    else StoreNumber(numberSlot, object->*row.field);
    return KindNumber;
  }
  RaiseRunTimeError(ErrMemberNotFound, "");
  ended = true;
  return KindNone;
}

// The member after "." and, while a "." follows, the next ones of the chain,
// each on the same object and slots; the result kind of the last.
int32_t Serve(uint32_t element, uint8_t callContext, ExtendedValue *numberSlot, DynString *stringSlot) {
  bool ended = false;
  int32_t kind = ServeOne(element, callContext, numberSlot, stringSlot, false, ended);
  while (!ended && Quorvelin_CheckPoint_Optional())
    kind = ServeOne(element, callContext, numberSlot, stringSlot, true, ended);
  return kind;
}

// The member call always passes the chained flag 0; the chain is served here.
QV_STDCALL int32_t DateTimeClassHandler(uint32_t element, uint32_t callContext, uint32_t numberSlot,
                                        uint32_t stringSlot, uint32_t) try {
  // The slots arrive as 32-bit addresses. An address of 0 becomes a null pointer, which
  // StoreNumber and StoreText pass over.
  return Serve(element, static_cast<uint8_t>(callContext),
               reinterpret_cast<ExtendedValue *>(static_cast<uintptr_t>(numberSlot)),
               reinterpret_cast<DynString *>(static_cast<uintptr_t>(stringSlot)));
} catch (...) {
  return CaughtOutOfMemory<int32_t>(KindNone);
}

// The slot is cleared even when its handle is not listed; only a listed object is deleted.
void ObjectRelease(uint32_t element) {
  if (DateTimeObject *object = ObjectOf(SlotHandle(element))) {
    LiveObjects.erase(object);
    delete object;
  }
  SlotStore(element, 0);
}

// An object already in the slot is released first, so creating again replaces it.
QV_STDCALL ExtendedValue DateTimeCreate(uint32_t element) try {
  if (!element) return 0;
  if (SlotHandle(element)) ObjectRelease(element);
  auto *object = new DateTimeObject;
  LiveObjects.insert(object);
  FillNow(*object);
  // Written last, so that a creation cut short by lack of memory leaves the handle at 0.
  SlotStore(element, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object)));
  return 0;
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}

QV_STDCALL ExtendedValue DateTimeDestroy(uint32_t element) try {
  if (element && SlotHandle(element)) ObjectRelease(element);
  return 0;
} catch (...) {
  return CaughtOutOfMemory<ExtendedValue>(0);
}

template <typename Procedure>
uint32_t Address(Procedure procedure) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(procedure));
}

void AddMethod(void *dateClass, std::string_view name, uint32_t procedure) {
  DynString text = TextCopy(name);
  // Type 20 is registered as an extended number, matching what both lifetime procedures return.
  // The name is copied into the member record, so the temporary can be freed afterwards.
  Quorvelin_Class_AddMethod(dateClass, text, 20, procedure);
  DynStrFree(text);
}

}  // namespace

// Year 2000 gives 1 through the 400 rule, while 1900 divides by 100 but not by 400 and gives 0.
int32_t IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0 ? 1 : 0; }

// The year matters only for February. A month outside 1 to 12 has 0 days.
int32_t DaysInMonth(int32_t month, int32_t year) {
  switch (month) {
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    case 4: case 6: case 9: case 11: return 30;
    case 2: return IsLeapYear(year) ? 29 : 28;
    default: return 0;
  }
}

// A second call finds the class and does nothing. The key is given in upper case because that is
// how NameKey files classes.
void DateTimeClassRegister() {
  if (ClassRegistered("CDATETIME")) return;
  DynString name = TextCopy("cDateTime");
  void *dateClass = Quorvelin_Class_Add(name, Address(&DateTimeClassHandler));
  DynStrFree(name);
  if (!dateClass) return;
  AddMethod(dateClass, "_Create", Address(&DateTimeCreate));
  AddMethod(dateClass, "_Destroy", Address(&DateTimeDestroy));
}
