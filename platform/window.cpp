// Real windows: the platform layer's side of the window back end. The back end
// (libOstrafelWindow.so, beside the engine) holds everything that links GTK; it
// is loaded here on the first window that window mode needs, and the engine's
// clock, timers and message queue are handed to its loops.
#include "platform/platform.h"
#include "platform/window/window_backend.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

bool WindowMode = false;
bool BackendTried = false;
const QvWindowBackend *Backend = nullptr;

// ---- The clock ----
int VirtualTime = -1;  // -1: not yet read from the environment
uint32_t VirtualNow = 0;

bool ClockIsVirtual() {
  if (VirtualTime < 0) {
    const char *v = getenv("QV_VIRTUAL_TIME");
    VirtualTime = v && *v ? 1 : 0;
  }
  return VirtualTime == 1;
}

void AdvanceClock(uint32_t ms) {
  if (ClockIsVirtual()) VirtualNow += ms;
}

// ---- Timers ----
struct Timer {
  uint32_t id, periodMs, due;
  PlatformTimerProcedure procedure;
  uint64_t serial;  // timers due at the same moment run in the order they were set
};
std::vector<Timer> Timers;
uint64_t TimerSerial = 0;

Timer *FindTimer(uint32_t id) {
  for (Timer &t : Timers)
    if (t.id == id) return &t;
  return nullptr;
}

// Ticks on a wrapping 32-bit clock: negative while the moment is still ahead.
int32_t Since(uint32_t now, uint32_t moment) { return static_cast<int32_t>(now - moment); }

int32_t ServeTimers() {
  uint32_t now = PlatformClockMs();
  // A procedure may set or kill timers: each one due now is looked up again
  // before it runs, and runs at most once per call.
  for (;;) {
    const Timer *next = nullptr;
    for (const Timer &t : Timers)
      if (Since(now, t.due) >= 0 && (!next || Since(t.due, next->due) < 0 ||
                                     (t.due == next->due && t.serial < next->serial)))
        next = &t;
    if (!next) break;
    Timer *t = FindTimer(next->id);
    // A late timer does not catch up: its next tick is one period from now.
    t->due = now + t->periodMs;
    if (t->due == now) t->due = now + 1;
    uint32_t id = t->id;
    PlatformTimerProcedure procedure = t->procedure;
    procedure(0, 0x113, id, now);
  }
  int32_t wait = -1;
  for (const Timer &t : Timers) {
    int32_t ahead = -Since(now, t.due);
    if (ahead < 0) ahead = 0;
    if (wait < 0 || ahead < wait) wait = ahead;
  }
  return wait;
}

// The messages that wait now, quit aside, each to its window's procedure; the
// ones those procedures post wait for the next round.
void ServeMessages() {
  uint32_t count = PlatformMessagesWaiting;
  PlatformMessage m;
  while (count-- > 0 && PlatformPeekMessage(&m, 0, 0, 0, false) && m.message != PlatformMessageQuit) {
    PlatformPeekMessage(&m, 0, 0, 0, true);
    PlatformDispatchMessage(m);
  }
}

int32_t QuitWaiting() { return PlatformPeekMessage(nullptr, 0, PlatformMessageQuit, PlatformMessageQuit, false); }

uint32_t ClockMs() { return PlatformClockMs(); }

const QvWindowHost Host = {ClockMs, 0, AdvanceClock, ServeTimers, ServeMessages, QuitWaiting};
QvWindowHost HostCopy;

void SayNoWindows(const std::string &why) {
  std::string line = "quorvelin: --window: " + why + "; the dialogs use the console\n";
  ssize_t n = write(STDERR_FILENO, line.data(), line.size());
  (void)n;
}

// The back end when window mode has a display and GTK starts; tried once.
const QvWindowBackend *LoadBackend() {
  if (!WindowMode) return nullptr;
  if (BackendTried) return Backend;
  BackendTried = true;
  const char *display = getenv("DISPLAY");
  if (!display || !*display) {
    SayNoWindows("no display (DISPLAY is not set)");
    return nullptr;
  }
  Dl_info self{};
  std::string path = "libOstrafelWindow.so";
  if (dladdr(reinterpret_cast<void *>(&PlatformSetWindowMode), &self) && self.dli_fname) {
    std::string engine = self.dli_fname;
    size_t slash = engine.rfind('/');
    if (slash != std::string::npos) path = engine.substr(0, slash + 1) + path;
  }
  void *library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    const char *error = dlerror();
    SayNoWindows(std::string("the window back end does not load (") + (error ? error : path) + ")");
    return nullptr;
  }
  auto open = reinterpret_cast<QvWindowBackendOpenFn>(dlsym(library, "QvWindowBackendOpen"));
  HostCopy = Host;
  HostCopy.virtualClock = ClockIsVirtual() ? 1 : 0;
  char why[256] = "";
  const QvWindowBackend *backend = open ? open(&HostCopy, why, sizeof why) : nullptr;
  if (!backend || backend->version != QV_WINDOW_BACKEND_VERSION) {
    // GTK stays loaded: a toolkit that has started cannot be taken out again.
    SayNoWindows(why[0] ? why : "the window back end does not start");
    return nullptr;
  }
  Backend = backend;
  return Backend;
}

int32_t IconOfStyle(uint32_t style) {
  switch ((style >> 4) & 0xF) {
    case 1: return QvIconStop;
    case 2: return QvIconQuestion;
    case 3: return QvIconExclamation;
    case 4: return QvIconInformation;
    default: return QvIconNone;
  }
}

}  // namespace

void PlatformSetWindowMode(bool on) { WindowMode = on; }

uint32_t PlatformClockMs() { return ClockIsVirtual() ? VirtualNow : PlatformTickCount(); }

void PlatformTimerSet(uint32_t timerId, uint32_t periodMs, PlatformTimerProcedure procedure) {
  if (timerId == 0 || !procedure) return;
  if (periodMs == 0) periodMs = 1;
  Timer t = {timerId, periodMs, PlatformClockMs() + periodMs, procedure, ++TimerSerial};
  if (Timer *old = FindTimer(timerId)) *old = t;
  else Timers.push_back(t);
}

void PlatformTimerKill(uint32_t timerId) {
  for (size_t i = 0; i < Timers.size(); ++i)
    if (Timers[i].id == timerId) {
      Timers.erase(Timers.begin() + static_cast<ptrdiff_t>(i));
      return;
    }
}

void PlatformDialogSetTitle(uint32_t window, std::string_view title) {
  if (Backend && window) Backend->setTitle(window, PlatformUtf8From1252(title).c_str());
}

// The characters of the bytes 0x80 to 0x9F of Windows-1252; the five it leaves
// undefined stand for the control characters of their number.
const uint16_t Utf8High1252[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                   0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                                   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                   0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

std::string PlatformUtf8From1252(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (unsigned char c : text) {
    uint32_t u = c >= 0x80 && c < 0xA0 ? Utf8High1252[c - 0x80] : c;
    if (u < 0x80) {
      out.push_back(static_cast<char>(u));
    } else if (u < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (u >> 6)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (u >> 12)));
      out.push_back(static_cast<char>(0x80 | ((u >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (u & 0x3F)));
    }
  }
  return out;
}

std::string Platform1252FromUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0, n = text.size();
  while (i < n) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    // A malformed sequence becomes one "?" for its longest well-formed start,
    // as a decoder that replaces what it cannot read does.
    size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    uint32_t u = length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
    size_t k = 1;
    for (; k < length && i + k < n; ++k) {
      unsigned char d = static_cast<unsigned char>(text[i + k]);
      unsigned char low = 0x80, high = 0xBF;
      if (k == 1) {
        if (c == 0xE0) low = 0xA0;
        else if (c == 0xED) high = 0x9F;  // no surrogates
        else if (c == 0xF0) low = 0x90;
        else if (c == 0xF4) high = 0x8F;
      }
      if (d < low || d > high) break;
      u = (u << 6) | (d & 0x3F);
    }
    i += k;
    if (length == 0 || k < length) {
      out.push_back('?');
      continue;
    }
    char byte = '?';
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      byte = static_cast<char>(u);
    } else {
      for (int b = 0; b < 32; ++b)
        if (Utf8High1252[b] == u) byte = static_cast<char>(0x80 + b);
    }
    out.push_back(byte);
  }
  return out;
}

bool PlatformWindowInputBox(std::string_view title, std::string_view prompt, std::string_view defaultText,
                            bool password, std::string *answer, bool *ok) {
  if (PlatformInputAnswerHook) return false;
  const QvWindowBackend *backend = LoadBackend();
  if (!backend) return false;
  std::string titleText = PlatformUtf8From1252(title), promptText = PlatformUtf8From1252(prompt),
              defaultUtf8 = PlatformUtf8From1252(defaultText);
  QvInputBoxRequest request = {titleText.c_str(), promptText.c_str(), defaultUtf8.c_str(), password ? 1 : 0};
  const char *typed = "";
  *ok = backend->inputBox(&request, &typed) != 0;
  answer->assign(*ok && typed ? Platform1252FromUtf8(typed) : std::string());
  return true;
}

bool PlatformWindowMessageBox(std::string_view title, std::string_view text, uint32_t style, uint32_t window,
                              const PlatformDialogButton *buttons, int32_t buttonCount, int32_t *answer) {
  if (PlatformDialogAnswerHook || buttonCount <= 0) return false;
  const QvWindowBackend *backend = LoadBackend();
  if (!backend) return false;
  std::vector<std::string> labels;
  std::vector<QvWindowButton> shown;
  labels.reserve(static_cast<size_t>(buttonCount));
  int32_t cancel = 0;
  for (int32_t i = 0; i < buttonCount; ++i) {
    labels.push_back(PlatformUtf8From1252(buttons[i].name));
    if (buttons[i].answer == 2) cancel = 2;
  }
  for (int32_t i = 0; i < buttonCount; ++i) shown.push_back({buttons[i].answer, labels[static_cast<size_t>(i)].c_str()});
  // Esc and the close box: Cancel where the box has one, OK on a box that has
  // only OK, nothing on the boxes whose every button is a choice.
  if (!cancel && buttonCount == 1) cancel = buttons[0].answer;
  int32_t defaultButton = static_cast<int32_t>((style >> 8) & 0xF);
  if (defaultButton >= buttonCount) defaultButton = 0;
  std::string titleText = PlatformUtf8From1252(title), bodyText = PlatformUtf8From1252(text);
  QvMessageBoxRequest request = {window,         titleText.c_str(),   bodyText.c_str(),
                                 shown.data(),   buttonCount,         defaultButton,
                                 IconOfStyle(style), cancel,          (style & 0x41000) != 0};
  *answer = backend->messageBox(&request);
  return true;
}

static_assert(int32_t{PlatformControlStatic} == int32_t{QvControlStatic} &&
              int32_t{PlatformControlEdit} == int32_t{QvControlEdit} &&
              int32_t{PlatformControlPicture} == int32_t{QvControlPicture} &&
              int32_t{PlatformControlButton} == int32_t{QvControlButton} &&
              uint32_t{PlatformColourDefault} == uint32_t{QvColourDefault});

bool PlatformWindowDialog(const PlatformDialogWindow &window, int32_t *answer) {
  if (PlatformDialogAnswerHook) return false;
  const QvWindowBackend *backend = LoadBackend();
  if (!backend) return false;
  std::vector<std::string> texts;
  texts.reserve(window.controls.size() * 2);
  for (const PlatformControl &c : window.controls) {
    texts.push_back(PlatformUtf8From1252(c.text));
    texts.push_back(PlatformUtf8From1252(c.fontFace));
  }
  std::vector<QvWindowControl> controls;
  controls.reserve(window.controls.size());
  for (size_t i = 0; i < window.controls.size(); ++i) {
    const PlatformControl &c = window.controls[i];
    controls.push_back({c.id, c.kind, c.x, c.y, c.width, c.height, texts[2 * i].c_str(), c.textColour, c.backColour,
                        c.multiLine, c.rightAligned, c.isDefault, c.verticalScroll, c.sunkenEdge, texts[2 * i + 1].c_str(),
                        c.fontPoints});
  }
  std::string title = PlatformUtf8From1252(window.caption);
  QvDialogWindowRequest request = {title.c_str(), window.width, window.height, controls.data(),
                                   static_cast<int32_t>(controls.size())};
  *answer = backend->dialogWindow(&request);
  return true;
}

bool PlatformClockIsVirtual() { return ClockIsVirtual(); }

bool PlatformWindowAlertArea(int32_t area[4]) {
  if (PlatformDialogAnswerHook) return false;
  const QvWindowBackend *backend = LoadBackend();
  if (!backend) return false;
  backend->workArea(area);
  return true;
}

bool PlatformWindowAlert(const PlatformAlertWindow &alert) {
  if (!Backend) return false;
  std::string titleText = PlatformUtf8From1252(alert.title), bodyText = PlatformUtf8From1252(alert.text);
  QvAlertRequest request = {alert.window, titleText.c_str(), bodyText.c_str(), alert.x,   alert.y,
                            alert.width,  alert.height,      alert.context,   alert.clicked, alert.closeAsked};
  return Backend->alert(&request) != 0;
}

void PlatformWindowAlertPlace(uint32_t window, int32_t x, int32_t y, int32_t width, int32_t height) {
  if (Backend) Backend->alertPlace(window, x, y, width, height);
}

void PlatformWindowAlertEnd(uint32_t window) {
  if (Backend) Backend->alertEnd(window);
}
