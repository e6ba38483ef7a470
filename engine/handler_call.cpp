// The two callers of keyword handlers. Handlers of modules written for other
// languages hand back numbers of any width and strings in three forms; these turn
// them into the engine's own: an ExtendedValue and a new dynamic string.
#include "core/run_error.h"
#include "engine/keywords.h"
#include "engine/tokens.h"

#include <math.h>
#include <string.h>

namespace {

using FloatingHandler = long double (*)();   // whatever the handler leaves on the x87 stack top
using IntegerHandler = uint32_t (*)();       // the integer return register
using AddressHandler = const char *(*)();

// x87 keeps excess precision in registers: only a store of the narrower type rounds.
ExtendedValue RoundedToDouble(long double value) {
  volatile double narrow = static_cast<double>(value);
  return narrow;
}

ExtendedValue RoundedToSingle(long double value) {
  volatile float narrow = static_cast<float>(value);
  return narrow;
}

// Nearest 64-bit integer, ties to even; out of range (NaN included) gives the
// integer-indefinite value.
ExtendedValue RoundedToQuad(long double value) {
  if (!(value >= -9223372036854775808.0L && value < 9223372036854775808.0L)) return -9223372036854775807LL - 1;
  long double whole = rintl(value);
  if (!(whole < 9223372036854775808.0L)) return -9223372036854775807LL - 1;
  return static_cast<ExtendedValue>(static_cast<int64_t>(whole));
}

}  // namespace

void CallNumericKeyword(const KeywordRecord *keywordRecord, ExtendedValue *result) try {
  if (!keywordRecord || !keywordRecord->Handler) {
    RaiseRunTimeError(922, "");
    return;
  }
  uint8_t callingType = keywordRecord->CallingType;
  if (callingType < CallingTypeDynString || callingType > CallingTypeZeroText) return;
  KeywordHandler handler = keywordRecord->Handler;
  auto floating = reinterpret_cast<FloatingHandler>(handler);
  auto integer = reinterpret_cast<IntegerHandler>(handler);
  ExtendedValue value;
  switch (keywordRecord->ReturnSubtype) {
    case 20:
      value = floating();
      if (callingType == CallingTypeHeapBlock) value = RoundedToDouble(value);
      break;
    case 10: value = floating(); break;
    case 8:
    case 9: value = RoundedToDouble(floating()); break;   // Currency comes back as a plain floating value
    case 7: value = RoundedToSingle(floating()); break;
    case 6: value = RoundedToQuad(floating()); break;
    case 5: value = static_cast<int32_t>(integer()); break;
    case 4: value = integer(); break;
    case 2: value = static_cast<int16_t>(integer() & 0xFFFFu); break;
    case 3: value = integer() & 0xFFFFu; break;
    case 1: value = integer() & 0xFFu; break;
    default:
      reinterpret_cast<StatementHandler>(handler)();
      return;
  }
  if (result) *result = value;
} catch (...) {
  RaiseCaughtOutOfMemory();
}

// The block of calling type 2: 4 bytes not read, a signed 32-bit length, the text.
// A negative length -n asks for the text up to its first NUL within n bytes. No
// byte beyond the block the heap reports is read, whatever the length says.
static DynString HeapBlockText(const char *block) {
  uint32_t size = PlatformProcessHeapSize(block);
  uint32_t room = size > 8 ? size - 8 : 0;
  int32_t length;
  memcpy(&length, block + 4, 4);
  const char *text = block + 8;
  uint32_t count;
  if (length >= 0) {
    count = static_cast<uint32_t>(length);
    if (count > room) count = room;
  } else {
    uint32_t limit = 0u - static_cast<uint32_t>(length);
    const void *nul = memchr(text, 0, limit < room ? limit : room);
    if (nul) count = static_cast<uint32_t>(static_cast<const char *>(nul) - text);
    else count = limit - 1 < room ? limit - 1 : room;
  }
  DynString copy = count ? DynStrAlloc(text, count) : nullptr;
  if (count && !copy) RaiseRunTimeError(0, "Out of memory");
  if (size > 0) PlatformProcessHeapFree(const_cast<char *>(block));
  return copy;
}

DynString CallStringKeyword() try {
  if (AbortFlag) return nullptr;
  const KeywordRecord *keyword = TokenKeyword;
  if (!keyword || !keyword->Handler) {
    RaiseRunTimeError(923, "");
    return nullptr;
  }
  switch (keyword->CallingType) {
    case CallingTypeDynString:
      // The engine's dynamic strings are the modules' too: taking the handler's
      // string over is its copy and release in one.
      return reinterpret_cast<StringHandler>(keyword->Handler)();
    case CallingTypeHeapBlock: {
      const char *block = reinterpret_cast<AddressHandler>(keyword->Handler)();
      return block ? HeapBlockText(block) : nullptr;
    }
    case CallingTypeZeroText: {
      const char *text = reinterpret_cast<AddressHandler>(keyword->Handler)();
      if (!text) return nullptr;
      size_t length = strlen(text);
      if (length == 0) return nullptr;
      DynString copy = length <= 0x7FFFFFF0u ? DynStrAlloc(text, static_cast<uint32_t>(length)) : nullptr;
      if (!copy) RaiseRunTimeError(0, "Out of memory");
      return copy;
    }
    default:
      return nullptr;
  }
} catch (...) {
  return CaughtOutOfMemory<DynString>(nullptr);
}
