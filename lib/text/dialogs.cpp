// The input box and the alert. The platform layer shows the input box (a
// window in window mode on a display). The alert's window steps (growing out
// of the work area's corner, the time-out, shrinking away) are a pure function
// over a state record of each call, so an alert opened while another is open
// leaves the outer one's state alone. In window mode the steps move a real
// window from a timer on the engine's clock; otherwise a console stand-in
// answers.
#include "lib/text/text_internal.h"
#include "engine/keywords.h"

using namespace textlib;

namespace {

// The console has no screen; the alert's steps run on a work area of this size.
constexpr int32_t ConsoleWorkWidth = 1024, ConsoleWorkHeight = 768;

int32_t SecondsSinceMidnight() { return RoundToInt32(Timer()); }

// ---- The alert as a window ----
constexpr int64_t DayMs = 86400000;
constexpr int32_t AlertTickMs = 5;

// One open alert window; the ones opened inside it link to it.
struct AlertRun {
  AlertState state;
  uint32_t id;         // names both its window and its timer
  uint32_t clock0;     // the engine's clock when it started ...
  int64_t day0;        // ... and the time of day then, in milliseconds
  int32_t periodMs;    // of its timer now; 0 when stopped
  AlertRun *outer;
};
AlertRun *OpenAlerts = nullptr;
uint32_t NextAlertId = 0xA1E70000;

// The time of day follows the engine's clock from the alert's start, so that
// on virtual time the time-out passes with the clock (whose day then begins
// at its 0).
int64_t AlertDayMs(const AlertRun &a) {
  return (a.day0 + static_cast<uint32_t>(PlatformClockMs() - a.clock0)) % DayMs;
}
int32_t DaySeconds(int64_t ms) { return RoundToInt32(static_cast<ExtendedValue>(ms) / 1000); }

int32_t AlertTimerProc(uint32_t, uint32_t, uint32_t timerId, uint32_t);

void AlertTimerPeriod(AlertRun *a, int32_t periodMs) {
  if (periodMs == a->periodMs) return;
  a->periodMs = periodMs;
  if (periodMs > 0) PlatformTimerSet(a->id, static_cast<uint32_t>(periodMs), AlertTimerProc);
  else PlatformTimerKill(a->id);
}

// Once the window stands still a tick changes nothing until the time-out is
// due (or the day ends, which starts its count again), and without a
// time-out nothing but a click or a close request can: the timer sleeps until
// then, and a loop on virtual time goes there at once.
void AlertPlanTimer(AlertRun *a, int64_t day) {
  const AlertState &s = a->state;
  if (s.closing != 0 || s.height < 150) return AlertTimerPeriod(a, AlertTickMs);
  if (s.timeout <= 0) return AlertTimerPeriod(a, 0);
  // The first millisecond at which the rounded second exceeds start + timeout.
  int64_t due = (static_cast<int64_t>(s.startTime) + s.timeout + 1) * 1000 - 499;
  int64_t wait = due < DayMs ? due - day : DayMs - day;
  if (wait < AlertTickMs) wait = AlertTickMs;
  if (wait > INT32_MAX) wait = INT32_MAX;
  AlertTimerPeriod(a, static_cast<int32_t>(wait));
}

int32_t AlertTimerProc(uint32_t, uint32_t, uint32_t timerId, uint32_t) {
  AlertRun *a = OpenAlerts;
  while (a && a->id != timerId) a = a->outer;
  if (!a || a->state.ended) return 0;
  int64_t day = AlertDayMs(*a);
  AlertState before = a->state;
  AlertTick(&a->state, DaySeconds(day));
  const AlertState &s = a->state;
  if (s.x != before.x || s.y != before.y || s.width != before.width || s.windowHeight != before.windowHeight)
    PlatformWindowAlertPlace(a->id, s.x, s.y, s.width, s.windowHeight);
  if (s.ended) {
    AlertTimerPeriod(a, 0);
    PlatformWindowAlertEnd(a->id);
    return 0;
  }
  AlertPlanTimer(a, day);
  return 0;
}

void AlertWindowClicked(void *context) {
  AlertRun *a = static_cast<AlertRun *>(context);
  AlertClick(&a->state);
  AlertTimerPeriod(a, AlertTickMs);
}

void AlertWindowCloseAsked(void *context) {
  AlertRun *a = static_cast<AlertRun *>(context);
  AlertTellClose(&a->state);
  AlertTimerPeriod(a, AlertTickMs);
}

int32_t AlertWindowShow(std::string_view title, std::string_view text, int32_t timeout, const int32_t area[4]) {
  AlertRun run{};
  if (++NextAlertId == 0) NextAlertId = 0xA1E70000;
  run.id = NextAlertId;
  run.clock0 = PlatformClockMs();
  run.day0 = PlatformClockIsVirtual() ? 0 : RoundToInt64(Timer() * 1000) % DayMs;
  // The corner of the work area wherever it lies on the screen.
  AlertBegin(&run.state, timeout, area[0] + area[2], area[1] + area[3], DaySeconds(run.day0));
  run.outer = OpenAlerts;
  OpenAlerts = &run;
  AlertTimerPeriod(&run, AlertTickMs);
  PlatformAlertWindow window = {run.id,          title,        text, run.state.x, run.state.y, run.state.width,
                                run.state.windowHeight, &run, AlertWindowClicked, AlertWindowCloseAsked};
  PlatformWindowAlert(window);
  AlertTimerPeriod(&run, 0);
  OpenAlerts = run.outer;
  return run.state.result;
}

}  // namespace

DynString InputBoxDollar() {
  int32_t open = Quorvelin_CheckOpenParens_Optional();
  if (AbortFlag) return nullptr;
  if (Quorvelin_DetermineType() == MainTypeNumber) {
    (void)ParseValue();  // the owner window: the console box has none
    if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return nullptr;
  }
  std::string prompt = ParseText();
  if (AbortFlag) return nullptr;
  std::string title = "Quorvelin", defaultText;
  ExtendedValue password = 0;
  for (int argument = 0; argument < 3 && Quorvelin_CheckComma_Optional(); ++argument) {
    switch (argument) {
      case 0: title = ParseText(); break;
      case 1: defaultText = ParseText(); break;
      case 2: password = ParseValue(); break;
    }
    if (AbortFlag) return nullptr;
  }
  if (open && !Quorvelin_CheckCloseParens_Mandatory()) return nullptr;
  if (AbortFlag) return nullptr;
  std::string answer;
  if (!PlatformInputBox(title, prompt, defaultText, password != 0, &answer)) return nullptr;
  return Result(answer);
}

void AlertBegin(AlertState *s, int32_t timeout, int32_t workWidth, int32_t workHeight, int32_t now) {
  *s = AlertState{};
  s->timeout = timeout;
  s->startTime = now;
  s->x = workWidth - 302;
  s->y = workHeight;
  s->width = 100;
  s->windowHeight = 10;
  s->height = 1;
}

void AlertClick(AlertState *s) {
  s->result = AlertClicked;
  AlertTellClose(s);
}

void AlertTellClose(AlertState *s) {
  if (s->result == 0) s->result = AlertClosed;
  s->closing = 1;
}

void AlertTick(AlertState *s, int32_t now) {
  if (s->ended) return;
  if (now < s->startTime) s->startTime = now;  // midnight has passed
  if (s->timeout > 0 && now - s->startTime > s->timeout) {
    if (s->result == 0) s->result = AlertTimedOut;
    AlertTellClose(s);
  }
  if (s->height < 150 && s->closing == 0) {
    s->y -= 4;
    s->width = 300;
    s->windowHeight = s->height;
    s->height = s->height + 4 > 150 ? 150 : s->height + 4;
  } else if (s->closing == 1) {
    if (s->height > 10) {
      s->y += 4;
      s->width = 300;
      s->windowHeight = s->height;
      s->height -= 4;
    }
    if (s->height <= 10) s->ended = 1;
  }
}

int32_t AlertShow(std::string_view title, std::string_view text, int32_t timeout) {
  int32_t area[4];
  if (PlatformWindowAlertArea(area)) return AlertWindowShow(title, text, timeout, area);
  AlertState state;
  int32_t now = SecondsSinceMidnight();
  AlertBegin(&state, timeout, ConsoleWorkWidth, ConsoleWorkHeight, now);
  static const PlatformDialogButton click[] = {{AlertClicked, "OK"}};
  int64_t timeoutMs = timeout > 0 ? static_cast<int64_t>(timeout) * 1000 : 0;
  PlatformDialog dialog = {PlatformDialogMessageBox, title, text, click, 1,
                           static_cast<int32_t>(timeoutMs > INT32_MAX ? INT32_MAX : timeoutMs)};
  int32_t answer = PlatformDialogShow(dialog);
  if (answer == AlertClicked) AlertClick(&state);
  else if (answer == PlatformAnswerTimedOut && timeout > 0) AlertTick(&state, now + timeout + 1);
  else AlertTellClose(&state);
  // The window shrinks away before the keyword returns; at most one tick per
  // 4 pixels of height.
  for (int tick = 0; tick < 80 && !state.ended; ++tick) AlertTick(&state, now);
  return state.result;
}

ExtendedValue Alert() {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return 0;
  std::string title = ParseText();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return 0;
  std::string text = ParseText();
  if (AbortFlag) return 0;
  int32_t timeout = 0;
  if (Quorvelin_CheckComma_Optional()) {
    timeout = Int32View(ParseValue());
    if (AbortFlag) return 0;
  }
  if (!Quorvelin_CheckCloseParens_Mandatory()) return 0;
  return AlertShow(title, text, timeout);
}
