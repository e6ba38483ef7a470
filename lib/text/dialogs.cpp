// The input box and the alert. The platform layer shows the input box (a
// window in window mode on a display); the alert is a console stand-in; its
// window steps (growing out of the work area's corner, the time-out, shrinking
// away) are a pure function over a state record of each call, so an alert
// opened while another is open leaves the outer one's state alone.
#include "lib/text/text_internal.h"

using namespace textlib;

namespace {

// The console has no screen; the alert's steps run on a work area of this size.
constexpr int32_t ConsoleWorkWidth = 1024, ConsoleWorkHeight = 768;

int32_t SecondsSinceMidnight() { return RoundToInt32(Timer()); }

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
