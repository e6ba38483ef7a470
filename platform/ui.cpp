// The user interface of the Linux port: an in-process window message queue and
// console stand-ins for the dialogs. A dialog prints what it shows to standard
// output and takes its answer from a test hook, from a terminal, or by default.
#include "platform/platform.h"

#include <poll.h>
#include <termios.h>
#include <stdio.h>
#include <unistd.h>

#include <deque>
#include <map>
#include <string>

// Carries window messages and dialogs for a process that may have no window. Posted messages wait
// in one queue until a peek takes them, and the pump hands them to the procedure registered for
// their window; the quit request is a flag beside that queue. Each dialog is offered first to the
// window back end, and when that declines, it is printed on the console and answered by the hook,
// the terminal or a default. Any code that changes the queue or the quit flag has to call
// CountWaiting afterwards, because the two public counters are derived from them.
uint32_t PlatformMessagesWaiting = 0;
// Joins the waiting count and the window bit in one word: zero means no queued message, no quit
// and no window back end marked.
uint32_t PlatformPumpPending = 0;

namespace {

std::deque<PlatformMessage> MessageQueue;
std::map<uint32_t, PlatformWindowProcedure> WindowProcedures;
bool QuitPending = false;
int32_t QuitExitCode = 0;

// Kept after every change of the queue or the quit flag.
void CountWaiting() {
  // A pending quit counts as one message: three queued messages and a quit give 4.
  PlatformMessagesWaiting = static_cast<uint32_t>(MessageQueue.size()) + (QuitPending ? 1 : 0);
  // The top bit stands for the window back end, set once it is loaded.
  PlatformPumpPending = PlatformMessagesWaiting | (PlatformPumpPending & PlatformPumpWindowBit);
}

// Window 0 accepts messages of every window, and a range of 0 to 0 accepts every number. Otherwise
// both ends belong to the range: 10 to 20 takes 10 and 20 but not 21.
bool MessageMatches(const PlatformMessage &m, uint32_t window, uint32_t first, uint32_t last) {
  if (window && m.window != window) return false;
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

// Only A to Z change, so bytes of UTF-8 letters are compared exactly.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Returns a view into the caller's text, which must outlive it. The carriage return is cut only at
// the end: " yes \r" becomes "yes".
std::string_view TrimLine(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// Reads one line from a terminal on standard input. 0: a line, 1: end of
// input, 2: the time-out ran out first (timeoutMs > 0 only).
int ReadTerminalLine(std::string *line, int32_t timeoutMs) {
  line->clear();
  for (;;) {
    // The time-out starts anew before each byte, so it bounds the wait for the next byte and not
    // for the whole line. A failed poll is reported as end of input.
    if (timeoutMs > 0) {
      pollfd p = {STDIN_FILENO, POLLIN, 0};
      int r = poll(&p, 1, timeoutMs);
      if (r == 0) return 2;
      if (r < 0) return 1;
    }
    char c;
    // Read byte by byte, so nothing after the newline is consumed and the next call finds it.
    ssize_t n = read(STDIN_FILENO, &c, 1);
    // Text cut off by the end of input still counts as a line; the call after it reports the end.
    if (n <= 0) return line->empty() ? 1 : 0;
    if (c == '\n') return 0;
    line->push_back(c);
  }
}

// The button that an answer typed on the terminal names: its number in the
// list, its name or the start of its name (letter case ignored); -1 for none.
int ButtonFromTyped(const PlatformDialog &d, std::string_view typed) {
  // A bare Enter takes the first button, so the caller must have at least one and must put the
  // default first.
  if (typed.empty()) return 0;
  // Two digits at most keep stoi within range. With Yes and No, "2" gives index 1, while "0" and
  // "3" give -1 and are not tried as names.
  if (typed.size() <= 2 && typed.find_first_not_of("0123456789") == std::string_view::npos) {
    int n = std::stoi(std::string(typed));
    return n >= 1 && n <= d.buttonCount ? n - 1 : -1;
  }
  // The first match in list order wins: among Cancel, Try Again and Continue, "c" picks Cancel and
  // "co" picks Continue.
  for (int i = 0; i < d.buttonCount; ++i) {
    std::string_view name = d.buttons[i].name;
    if (typed.size() > name.size()) continue;
    bool same = true;
    for (size_t k = 0; k < typed.size() && same; ++k) same = LowerAscii(typed[k]) == LowerAscii(name[k]);
    if (same) return i;
  }
  return -1;
}

struct ButtonSet {
  const PlatformDialogButton *buttons;
  int32_t count;
};

// Only the low four bits choose the buttons: style 0x24 gives 4, thus Yes and No with the answers
// 6 and 7. Unlisted values get a lone OK. The tables are static because the result points into
// them after the return.
ButtonSet MessageBoxButtons(uint32_t style) {
  static const PlatformDialogButton ok[] = {{1, "OK"}};
  static const PlatformDialogButton okCancel[] = {{1, "OK"}, {2, "Cancel"}};
  static const PlatformDialogButton abortRetryIgnore[] = {{3, "Abort"}, {4, "Retry"}, {5, "Ignore"}};
  static const PlatformDialogButton yesNoCancel[] = {{6, "Yes"}, {7, "No"}, {2, "Cancel"}};
  static const PlatformDialogButton yesNo[] = {{6, "Yes"}, {7, "No"}};
  static const PlatformDialogButton retryCancel[] = {{4, "Retry"}, {2, "Cancel"}};
  static const PlatformDialogButton cancelTryContinue[] = {{2, "Cancel"}, {10, "Try Again"}, {11, "Continue"}};
  switch (style & 0xF) {
    case 1: return {okCancel, 2};
    case 2: return {abortRetryIgnore, 3};
    case 3: return {yesNoCancel, 3};
    case 4: return {yesNo, 2};
    case 5: return {retryCancel, 2};
    case 6: return {cancelTryContinue, 3};
    default: return {ok, 1};
  }
}

}  // namespace

void PlatformPostMessage(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) {
  MessageQueue.push_back({window, message, wParam, lParam});
  CountWaiting();
}

// The quit is not queued, so an unfiltered peek delivers it after all posted messages. A second
// call before that replaces the exit code.
void PlatformPostQuitMessage(int32_t exitCode) {
  QuitPending = true;
  QuitExitCode = exitCode;
  CountWaiting();
}

// Takes the oldest message that matches. A null message pointer only asks whether there is one,
// and without remove the message stays for the next peek.
bool PlatformPeekMessage(PlatformMessage *message, uint32_t window, uint32_t first, uint32_t last,
                         bool remove) {
  for (auto it = MessageQueue.begin(); it != MessageQueue.end(); ++it) {
    if (!MessageMatches(*it, window, first, last)) continue;
    if (message) *message = *it;
    if (remove) {
      // The erase invalidates the iterator; the return below keeps the loop from using it again.
      MessageQueue.erase(it);
      CountWaiting();
    }
    return true;
  }
  PlatformMessage quit = {0, PlatformMessageQuit, static_cast<uint32_t>(QuitExitCode), 0};
  // Tested with window 0, so a caller's window filter does not hold back the quit, though its
  // message range still can.
  if (QuitPending && MessageMatches(quit, 0, first, last)) {
    if (message) *message = quit;
    if (remove) {
      QuitPending = false;
      CountWaiting();
    }
    return true;
  }
  return false;
}

int32_t PlatformDispatchMessage(const PlatformMessage &message) {
  auto it = WindowProcedures.find(message.window);
  if (it == WindowProcedures.end() || !it->second) return 0;
  return it->second(message.window, message.message, message.wParam, message.lParam);
}

// Returns true only for the quit. The queue goes before window events, which get a turn only when
// it is empty and no quit is pending.
bool PlatformPumpOne(bool everyCall, bool *taken) {
  PlatformMessage message;
  if (!PlatformPeekMessage(&message, 0, 0, 0, true)) {
    *taken = PlatformPumpWindowEvent(everyCall);
    return false;
  }
  *taken = true;
  if (message.message == PlatformMessageQuit) {
    // The peek has removed the quit, so it is posted again with the same exit code for any loop
    // around this one to see.
    PlatformPostQuitMessage(static_cast<int32_t>(message.wParam));
    return true;
  }
  PlatformDispatchMessage(message);
  return false;
}

void PlatformSetWindowProcedure(uint32_t window, PlatformWindowProcedure procedure) {
  if (procedure) WindowProcedures[window] = procedure;
  else WindowProcedures.erase(window);
}

// Registered window procedures stay, and so does the window bit of PlatformPumpPending.
void PlatformMessageQueueClear() {
  MessageQueue.clear();
  QuitPending = false;
  QuitExitCode = 0;
  CountWaiting();
}

void PlatformConsoleWrite(std::string_view bytes) {
  // The write below bypasses stdio, so text still buffered there must go out first to keep the
  // order.
  fflush(stdout);
  while (!bytes.empty()) {
    ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n <= 0) return;  // a console that cannot be written loses the text, as the report allows
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void PlatformDiagnosticWrite(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  std::string_view bytes = text;
  while (!bytes.empty()) {
    ssize_t n = write(STDERR_FILENO, bytes.data(), bytes.size());
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

PlatformDialogHook PlatformDialogAnswerHook = nullptr;

int32_t PlatformDialogShow(const PlatformDialog &dialog) {
  std::string shown;
  if (!dialog.title.empty()) shown.append(dialog.title).push_back('\n');
  shown.append(dialog.text);
  if (shown.empty() || shown.back() != '\n') shown.push_back('\n');
  PlatformConsoleWrite(shown);
  // With a time-out the fallback is the timed-out answer, otherwise the first button's: Yes and No
  // without a time-out give 6.
  int32_t fallback = dialog.timeoutMs > 0 ? PlatformAnswerTimedOut
                     : dialog.buttonCount > 0 ? dialog.buttons[0].answer : 0;
  if (PlatformDialogAnswerHook) return PlatformDialogAnswerHook(dialog);
  // Without a terminal the fallback is returned at once, even when a time-out was asked for.
  if (!isatty(STDIN_FILENO) || dialog.buttonCount <= 0) return fallback;
  std::string prompt;
  for (int i = 0; i < dialog.buttonCount; ++i) {
    prompt += i ? " " : "";
    prompt += "[" + std::to_string(i + 1) + " " + std::string(dialog.buttons[i].name) + "]";
  }
  prompt += "? ";
  // An answer that names no button brings the prompt again, with a fresh time-out.
  for (;;) {
    PlatformConsoleWrite(prompt);
    std::string line;
    int r = ReadTerminalLine(&line, dialog.timeoutMs);
    if (r == 2) return PlatformAnswerTimedOut;
    if (r == 1) return fallback;
    int b = ButtonFromTyped(dialog, TrimLine(line));
    if (b >= 0) return dialog.buttons[b].answer;
  }
}

int32_t PlatformMessageBox(std::string_view title, std::string_view text, uint32_t style,
                           int32_t timeoutMs, uint32_t window) {
  ButtonSet set = MessageBoxButtons(style);
  int32_t answer;
  if (PlatformWindowMessageBox(title, text, style, window, set.buttons, set.count, &answer)) return answer;
  PlatformDialog d = {PlatformDialogMessageBox, title, text, set.buttons, set.count, timeoutMs};
  return PlatformDialogShow(d);
}

std::string PlatformDialogWindowText(const PlatformDialogWindow &window) {
  // Controls in reading order: by top edge, then by left edge, keeping the
  // creation order among equals.
  std::multimap<std::pair<int32_t, int32_t>, const PlatformControl *> order;
  // The key is top edge before left edge, and a multimap keeps equal keys in insertion order. The
  // pointers refer into window.controls, which must not change meanwhile.
  for (const PlatformControl &c : window.controls) order.insert({{c.y, c.x}, &c});
  std::string out;
  int32_t lineTop = 0;
  bool lineOpen = false;
  for (const auto &entry : order) {
    const PlatformControl &c = *entry.second;
    std::string piece;
    if (c.kind == PlatformControlButton) piece = "[" + c.text + "]";
    else if (c.kind != PlatformControlPicture) piece = c.text;
    if (piece.empty()) continue;
    // Only an equal top edge joins a line: a label and an OK button both at y 20 read "Name [OK]",
    // while a button at y 21 starts a new line.
    if (lineOpen && c.y == lineTop) {
      out.push_back(' ');
    } else {
      if (lineOpen) out.push_back('\n');
      lineOpen = true;
      lineTop = c.y;
    }
    out += piece;
  }
  if (lineOpen) out.push_back('\n');
  return out;
}

int32_t PlatformDialogWindowRun(const PlatformDialogWindow &window) {
  int32_t shown;
  if (PlatformWindowDialog(window, &shown)) return shown;
  std::vector<PlatformDialogButton> buttons;
  for (const PlatformControl &c : window.controls)
    if (c.kind == PlatformControlButton) {
      PlatformDialogButton b = {c.id, c.text};
      // The default goes to the front because an empty answer and the fallback both take the first
      // button.
      if (c.isDefault) buttons.insert(buttons.begin(), b);
      else buttons.push_back(b);
    }
  std::string body = PlatformDialogWindowText(window);
  // The record only views the caption and body, so body has to live until the dialog returns.
  PlatformDialog d = {PlatformDialogWindowForm, window.caption, body, buttons.data(),
                      static_cast<int32_t>(buttons.size()), 0};
  int32_t answer = PlatformDialogShow(d);
  // A form without buttons gives 2, the number Cancel has in the message boxes.
  return buttons.empty() ? 2 : answer;
}

// ---- The input box ----
PlatformInputHook PlatformInputAnswerHook = nullptr;

bool PlatformInputBox(std::string_view title, std::string_view prompt, std::string_view defaultText,
                      bool password, std::string *answer) {
  bool ok = false;
  if (PlatformWindowInputBox(title, prompt, defaultText, password, answer, &ok)) return ok;
  std::string shown;
  if (!title.empty()) shown.append(title).push_back('\n');
  shown.append(prompt);
  if (shown.empty() || shown.back() != '\n') shown.push_back('\n');
  // A password field's text is never shown, its default neither.
  if (!password && !defaultText.empty()) shown.append("[").append(defaultText).append("]\n");
  PlatformConsoleWrite(shown);
  // Set before the hook and the terminal test, so the default text stands unless one of them
  // replaces it.
  answer->assign(defaultText);
  if (PlatformInputAnswerHook) return PlatformInputAnswerHook(prompt, defaultText, password, answer);
  if (!isatty(STDIN_FILENO)) return true;  // no one to ask: OK with the default text
  PlatformConsoleWrite("> ");
  termios saved{};
  // Echo is turned off only if the current settings could be read, since they are needed to
  // restore it.
  bool quiet = password && tcgetattr(STDIN_FILENO, &saved) == 0;
  if (quiet) {
    termios silent = saved;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  }
  std::string line;
  int r = ReadTerminalLine(&line, 0);
  if (quiet) {
    // Restored before any return, or the terminal would stay silent. The user's Enter was not
    // echoed, hence the newline.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    PlatformConsoleWrite("\n");
  }
  if (r != 0) {
    answer->clear();  // end of input: Cancel
    return false;
  }
  // Only a carriage return is dropped; blanks belong to the answer here. An empty line keeps the
  // default text.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (!line.empty()) answer->assign(line);
  return true;
}
