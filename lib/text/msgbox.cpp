// The MsgBox keyword and the message box with time-out behind it. Each open
// box keeps its state in its own record, linked to the box open before it, so
// boxes opened from callbacks inside a box leave the outer box alone.
#include "lib/text/text_internal.h"

using namespace textlib;

namespace {

MsgBoxTimeoutState *Innermost = nullptr;
uint32_t NextTimerId = 0x4D42;      // identifiers never 0 and never shared by two timers
uint32_t NextBoxWindow = 0x4D420000;

uint32_t NewTimerId() {
  if (++NextTimerId == 0) ++NextTimerId;
  return NextTimerId;
}

MsgBoxTimeoutState *BoxOwningTimer(uint32_t timerId) {
  for (MsgBoxTimeoutState *box = Innermost; box; box = box->outer)
    if (timerId != 0 && (box->timeoutTimer == timerId || box->countdownTimer == timerId)) return box;
  return nullptr;
}

}  // namespace

const MsgBoxTimeoutState *MsgBoxTimeoutInnermost() { return Innermost; }

int32_t MsgBoxTimeout(uint32_t owner, std::string_view text, std::string_view caption, uint32_t style,
                      int32_t timeoutMs, int32_t intervalMs, std::string_view countdownMask) {
  MsgBoxTimeoutState box{};
  if (timeoutMs > 0) {
    box.timeoutTimer = NewTimerId();
    box.timeoutMs = timeoutMs;
    if (intervalMs > 0) {
      box.countdownTimer = NewTimerId();
      box.intervalMs = intervalMs;
    }
  }
  // The box's window is the one this call opens, known from the start; no
  // other window's title is ever touched.
  box.boxWindow = ++NextBoxWindow;
  box.caption.assign(caption);
  box.countdownMask.assign(countdownMask);
  box.title.assign(caption);
  box.outer = Innermost;
  Innermost = &box;
  // The timers run in the loop of a box shown as a window; the console's box
  // keeps its own time-out.
  if (box.timeoutTimer) PlatformTimerSet(box.timeoutTimer, static_cast<uint32_t>(timeoutMs), MsgBoxTimeoutTimerProc);
  if (box.countdownTimer) PlatformTimerSet(box.countdownTimer, static_cast<uint32_t>(intervalMs), MsgBoxTimeoutTimerProc);
  int32_t answer = PlatformMessageBox(caption, text, style, timeoutMs > 0 ? timeoutMs : 0, box.boxWindow);
  PlatformTimerKill(box.timeoutTimer);
  PlatformTimerKill(box.countdownTimer);
  Innermost = box.outer;
  if (box.timedOut) {
    answer = PlatformAnswerTimedOut;
    // Only the quit message of the time-out tick is taken back; one that the
    // host posted stays queued for it.
    if (box.postedQuit) {
      PlatformMessage quit;
      PlatformPeekMessage(&quit, 0, PlatformMessageQuit, PlatformMessageQuit, true);
    }
  }
  return answer;
}

int32_t MsgBoxTimeoutTimerProc(uint32_t window, uint32_t message, uint32_t timerId, uint32_t time) {
  MsgBoxTimeoutState *box = BoxOwningTimer(timerId);
  if (!box) return 0;
  if (timerId == box->timeoutTimer) {
    if (box->timedOut) return 0;
    box->timedOut = true;
    box->postedQuit = !PlatformPeekMessage(nullptr, 0, PlatformMessageQuit, PlatformMessageQuit, false);
    if (box->postedQuit) PlatformPostQuitMessage(0);
    return 0;
  }
  if (box->timedOut) return 0;
  // Elapsed time in 64 bits: a long-open box with a short interval must not wrap.
  int64_t elapsed = static_cast<int64_t>(box->elapsedMs) + box->intervalMs;
  box->elapsedMs = elapsed > INT32_MAX ? INT32_MAX : static_cast<int32_t>(elapsed);
  ExtendedValue remaining = (static_cast<ExtendedValue>(box->timeoutMs) - box->elapsedMs) / 1000;
  box->title = box->caption + MaskFormat(remaining, box->countdownMask);
  PlatformDialogSetTitle(box->boxWindow, box->title);
  return 0;
}

ExtendedValue MsgBox() {
  int32_t open = Quorvelin_CheckOpenParens_Optional();
  ExtendedValue hWnd = ParseValue();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return 0;
  std::string text = ParseText();
  if (AbortFlag) return 0;
  ExtendedValue style = 0, timeoutMs = 0, countdownMs = 0;
  std::string title, countdownMask;
  for (int argument = 0; argument < 5 && Quorvelin_CheckComma_Optional(); ++argument) {
    switch (argument) {
      case 0: style = ParseValue(); break;
      case 1: title = ParseText(); break;
      case 2: timeoutMs = ParseValue(); break;
      case 3: countdownMs = ParseValue(); break;
      case 4: countdownMask = ParseText(); break;
    }
    if (AbortFlag) return 0;
  }
  if (open && !Quorvelin_CheckCloseParens_Mandatory()) return 0;
  if (title.empty()) title = "Quorvelin";
  uint32_t window = static_cast<uint32_t>(Int32View(hWnd));
  uint32_t bits = static_cast<uint32_t>(Int32View(style));
  if (window != 0) bits |= 0x2000;  // task-modal
  std::string shown = ExpandPlaceholders(text);
  if (timeoutMs == 0) return PlatformMessageBox(title, shown, bits, 0);
  return MsgBoxTimeout(window, shown, title, bits, Int32View(timeoutMs), Int32View(countdownMs), countdownMask);
}
