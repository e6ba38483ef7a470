// Small keywords around the script: the message pump switch, the beep, the
// error number stand-ins, the clipboard, an engine counter, the key state
// and named mutexes for telling a second running instance.
#include "lib/text/text_internal.h"

#include "flow/flow.h"

#include <string.h>

using namespace textlib;

namespace {

// Keyword handlers that read their own arguments from the script, stop early when parsing aborts
// or a required parenthesis is missing, and then act through the platform layer. The two counters
// here carry state from one call to the next, for the message pump and the key query; the other
// handlers keep none in this file.
int32_t DoEventsCounter = 0;
int32_t KeyStatLastKey = 0;

}  // namespace

// The optional argument sets the switch, any nonzero value meaning 1, and the same call still goes
// on to pump.
void DoEvents() {
  if (Quorvelin_CheckOpenParens_Optional()) {
    ExtendedValue mode = ParseValue();
    if (AbortFlag || !Quorvelin_CheckCloseParens_Mandatory()) return;
    DoEventsEnabled = mode == 0 ? 0 : 1;
  }
  bool taken = false;
  if (PlatformPumpOne(true, &taken)) return;
  if (DoEventsEnabled != 1) return;
  // Calls one to three leave here; the fourth resets the counter, pumps a second time and sleeps 1
  // ms if nothing was taken.
  if (++DoEventsCounter < 4) return;
  DoEventsCounter = 0;
  (void)PlatformPumpOne(true, &taken);
  if (!taken) PlatformSleepMs(1);
}

void Beep() {
  ExtendedValue count = 0, pauseMs = 0;
  if (Quorvelin_CheckOpenParens_Optional()) {
    count = ParseValue();
    if (AbortFlag) return;
    if (Quorvelin_CheckComma_Optional()) {
      pauseMs = ParseValue();
      if (AbortFlag) return;
    }
    if (!Quorvelin_CheckCloseParens_Mandatory()) return;
  }
  // Only a count of 0 or less becomes 1, so a count that rounds to 0 beeps never.
  if (count <= 0) count = 1;
  if (pauseMs <= 0) pauseMs = 1;
  int64_t times = RoundToInt64(count);
  uint32_t pause = SleepMilliseconds(pauseMs);
  // The pause follows the last beep too, so a count of 3 pauses three times.
  for (int64_t i = 0; i < times; ++i) {
    PlatformBeep();
    PlatformSleepMs(pause);
  }
}

ExtendedValue Err() { return 0; }
ExtendedValue ErrClear() { return 0; }

DynString ClipBoardGetText() {
  std::string text;
  if (!PlatformClipboardGetText(&text)) return nullptr;
  size_t end = text.find('\0');
  if (end != std::string::npos) text.resize(end);
  if (text.size() > 33554432) text.resize(33554432);
  return Result(text);
}

ExtendedValue ClipBoardSetText() {
  DynString text = Quorvelin_Parse1String();
  if (!AbortFlag) {
    std::string_view view = DynStrView(text);
    view = view.substr(0, std::min<size_t>(strnlen(view.data(), view.size()), 33554432));
    (void)PlatformClipboardSetText(view);
  }
  // Freed only now because view points into this string; an aborted parse reaches this line as
  // well.
  DynStrFree(text);
  return 0;
}

ExtendedValue InternalInfo() {
  DynString text = Quorvelin_Parse1String();
  std::string_view name = DynStrView(text);
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  // An own copy, since name is a view into the string freed next.
  std::string upper(name);
  DynStrFree(text);
  if (AbortFlag) return 0;
  for (char &c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return upper == "FOR_NESTLEVEL" ? ForLevel : 0;
}

// The lowest key code held wins. Holding 65 gives 65, then 0; releasing it stores 0, so pressing
// it again gives 65 once more.
ExtendedValue KeyStat() {
  bool down[256];
  PlatformKeysDown(down);
  int32_t candidate = 0;
  for (int32_t key = 1; key <= 255 && candidate == 0; ++key)
    if (down[key]) candidate = key;
  // A held key is told once; 0 until another key, or none, has been seen.
  if (candidate == KeyStatLastKey) return 0;
  KeyStatLastKey = candidate;
  return candidate;
}

ExtendedValue AppMutexCreate() {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return 0;
  std::string name = ParseText();
  if (AbortFlag || !Quorvelin_CheckCloseParens_Mandatory()) return 0;
  // The name ends at its first NUL or after 254 bytes, whichever comes first.
  name.resize(strnlen(name.data(), std::min<size_t>(name.size(), 254)));
  return PlatformMutexCreate(name);
}

ExtendedValue AppMutexClose() {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return 0;
  ExtendedValue handle = ParseValue();
  if (AbortFlag || !Quorvelin_CheckCloseParens_Mandatory()) return 0;
  if (handle != 0) PlatformMutexClose(static_cast<uint32_t>(Int32View(handle)));
  return 0;
}
