// The in-process message queue and the console stand-ins of dialogs.
#include "platform/platform.h"

#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Filled by Record, which is a plain function and so has nowhere of its own to keep what it is
// given; CleanQueue empties it before each queue test.
std::vector<PlatformMessage> Delivered;
// The 7 differs from the 0 that dispatch gives for a window without procedure, so a test can tell
// that the result came from here.
int32_t Record(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam) {
  Delivered.push_back({window, message, wParam, lParam});
  return 7;
}

// The queue is shared by the whole process, so it is emptied on the way in and again on the way
// out, even when an ASSERT leaves the test early. A window procedure is not handled here: the test
// that sets one takes it off itself.
struct CleanQueue {
  CleanQueue() {
    PlatformMessageQueueClear();
    Delivered.clear();
  }
  ~CleanQueue() { PlatformMessageQueueClear(); }
};

std::vector<std::string> Seen;
int32_t Answer = 0;
// Flattens the dialog into one line of title, text, button names and timeout, so that a test
// compares one string, as in "Ask|Go on?|Yes,No|500". The reply is whatever the test put into
// Answer beforehand.
int32_t Scripted(const PlatformDialog &d) {
  std::string buttons;
  for (int i = 0; i < d.buttonCount; ++i) buttons += std::string(i ? "," : "") + std::string(d.buttons[i].name);
  Seen.push_back(std::string(d.title) + "|" + std::string(d.text) + "|" + buttons + "|" +
                 std::to_string(d.timeoutMs));
  return Answer;
}

}  // namespace

TEST(MessageQueue, PostedMessagesComeInOrderAndDispatchToTheirWindow) {
  CleanQueue q;
  // Only window 5 gets a procedure; window 6 stays without one for the second dispatch below.
  PlatformSetWindowProcedure(5, Record);
  PlatformPostMessage(5, 0x111, 1, 2);
  PlatformPostMessage(6, 0x112, 3, 4);
  PlatformMessage m = {};
  // A last argument of false leaves the message queued, which is why the next peek, with true,
  // meets the same one again.
  ASSERT_TRUE(PlatformPeekMessage(&m, 0, 0, 0, false));
  EXPECT_EQ(m.message, 0x111u);
  ASSERT_TRUE(PlatformPeekMessage(&m, 0, 0, 0, true));
  EXPECT_EQ(PlatformDispatchMessage(m), 7);
  ASSERT_EQ(Delivered.size(), 1u);
  EXPECT_EQ(Delivered[0].wParam, 1u);
  ASSERT_TRUE(PlatformPeekMessage(&m, 0, 0, 0, true));
  EXPECT_EQ(m.window, 6u);
  EXPECT_EQ(PlatformDispatchMessage(m), 0);  // a window without procedure
  EXPECT_FALSE(PlatformPeekMessage(&m, 0, 0, 0, true));
  // Takes Record off again, so that a later message to window 5 does not end up in Delivered.
  PlatformSetWindowProcedure(5, nullptr);
}

TEST(MessageQueue, FiltersByWindowAndRange) {
  CleanQueue q;
  PlatformPostMessage(1, 10, 0, 0);
  PlatformPostMessage(2, 20, 0, 0);
  PlatformPostMessage(1, 30, 0, 0);
  PlatformMessage m = {};
  // A range of 0 to 0 sets no limit on the message number. Only the window counts here, and 20 is
  // taken from the middle of the queue.
  ASSERT_TRUE(PlatformPeekMessage(&m, 2, 0, 0, true));
  EXPECT_EQ(m.message, 20u);
  // Window 0 matches every window. Of the two messages left, 10 and 30, only 30 lies within 25 to
  // 35.
  ASSERT_TRUE(PlatformPeekMessage(&m, 0, 25, 35, true));
  EXPECT_EQ(m.message, 30u);
  EXPECT_FALSE(PlatformPeekMessage(&m, 0, 25, 35, true));
  // Message 10 was passed over by the filtered peeks but not dropped.
  ASSERT_TRUE(PlatformPeekMessage(&m, 1, 0, 0, true));
  EXPECT_EQ(m.message, 10u);
}

TEST(MessageQueue, QuitComesOnceAfterEverythingElse) {
  CleanQueue q;
  // One quit is posted before the ordinary message and one after it. The ordinary message still
  // comes first, and the later exit code, 4, replaces the 3.
  PlatformPostQuitMessage(3);
  PlatformPostMessage(1, 10, 0, 0);
  PlatformPostQuitMessage(4);
  PlatformMessage m = {};
  ASSERT_TRUE(PlatformPeekMessage(&m, 0, 0, 0, true));
  EXPECT_EQ(m.message, 10u);
  // A range that names just the quit message finds it. It is only looked at, so the unfiltered
  // peek that follows can still take it.
  ASSERT_TRUE(PlatformPeekMessage(&m, 0, PlatformMessageQuit, PlatformMessageQuit, false));
  EXPECT_EQ(m.wParam, 4u);
  ASSERT_TRUE(PlatformPeekMessage(&m, 0, 0, 0, true));
  EXPECT_EQ(m.message, PlatformMessageQuit);
  EXPECT_FALSE(PlatformPeekMessage(&m, 0, 0, 0, true));
}

// The count the loops look at before they peek follows every change of the
// queue: a peek that finds a message always has a count above 0.
TEST(MessageQueue, TheWaitingCountFollowsEveryChange) {
  CleanQueue q;
  PlatformMessage m = {};
  // Each step starts from the queue the one before it left, so the order of the rows matters. The
  // number is the count after the change: the second quit keeps it at 3, because a pending quit
  // counts once.
  struct Step {
    const char *name;
    void (*change)();
    uint32_t waiting;
  } steps[] = {
      {"cleared", [] {}, 0},
      {"one posted", [] { PlatformPostMessage(1, 10, 0, 0); }, 1},
      {"two posted", [] { PlatformPostMessage(2, 20, 0, 0); }, 2},
      {"a quit", [] { PlatformPostQuitMessage(1); }, 3},
      {"a second quit is one", [] { PlatformPostQuitMessage(2); }, 3},
      {"looked at", [] { (void)PlatformPeekMessage(nullptr, 0, 0, 0, false); }, 3},
      {"a filter that finds nothing", [] { (void)PlatformPeekMessage(nullptr, 9, 100, 200, true); }, 3},
      {"the second taken by its window", [] { (void)PlatformPeekMessage(nullptr, 2, 0, 0, true); }, 2},
      {"the quit looked at", [] { (void)PlatformPeekMessage(nullptr, 0, PlatformMessageQuit, PlatformMessageQuit, false); }, 2},
      {"the first taken", [] { (void)PlatformPeekMessage(nullptr, 0, 0, 0, true); }, 1},
      {"the quit taken", [] { (void)PlatformPeekMessage(nullptr, 0, 0, 0, true); }, 0},
      {"nothing left to take", [] { (void)PlatformPeekMessage(nullptr, 0, 0, 0, true); }, 0},
      {"posted again", [] { PlatformPostMessage(1, 10, 0, 0); PlatformPostQuitMessage(0); }, 2},
      {"cleared again", [] { PlatformMessageQueueClear(); }, 0},
  };
  for (const Step &step : steps) {
    step.change();
    EXPECT_EQ(PlatformMessagesWaiting, step.waiting) << step.name;
    // Without a window back end the loops' pump word is that count alone.
    EXPECT_EQ(PlatformPumpPending, step.waiting) << step.name;
    // Peeks without removing, so that the check does not disturb the count the next step builds
    // on.
    EXPECT_EQ(PlatformPeekMessage(&m, 0, 0, 0, false), step.waiting != 0) << step.name;
  }
}

// Saves the hook before replacing it and puts it back at the end of the scope, so a scripted
// answer cannot leak into other tests.
struct HookSwap {
  PlatformDialogHook previous;
  explicit HookSwap(PlatformDialogHook hook) : previous(PlatformDialogAnswerHook) { PlatformDialogAnswerHook = hook; }
  ~HookSwap() { PlatformDialogAnswerHook = previous; }
};

TEST(MessageBox, ButtonsByStyleAndDefaultAnswers) {
  if (isatty(STDIN_FILENO)) GTEST_SKIP() << "the answers would be read from the terminal";
  // With no hook the message box has to come up with the default answer itself.
  HookSwap none(nullptr);
  // Style 4 appears twice to show what the timeout changes: with 0 the answer is 6, with 2000 it
  // is 32000.
  struct Row {
    uint32_t style;
    int32_t timeout, expected;
  } rows[] = {{0, 0, 1}, {1, 0, 1}, {2, 0, 3}, {3, 0, 6}, {4, 0, 6}, {5, 0, 4}, {6, 0, 2}, {4, 2000, 32000}};
  for (const Row &r : rows) {
    // The capture ends before the expectations run, so a failure report does not get mixed into
    // the compared text.
    testing::internal::CaptureStdout();
    int32_t answer = PlatformMessageBox("Title", "Text", r.style, r.timeout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(answer, r.expected) << "style " << r.style << " timeout " << r.timeout;
    EXPECT_EQ(out, "Title\nText\n") << "style " << r.style;
  }
}

TEST(MessageBox, HookScriptsTheAnswerAndSeesTheDialog) {
  Seen.clear();
  // Style 4 answers 6 by default, as the table above shows, so a 7 can only come from the hook.
  Answer = 7;
  HookSwap scripted(Scripted);
  testing::internal::CaptureStdout();
  int32_t answer = PlatformMessageBox("Ask", "Go on?", 4, 500);
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(answer, 7);
  // The dialog is printed even when a hook gives the answer.
  EXPECT_EQ(out, "Ask\nGo on?\n");
  ASSERT_EQ(Seen.size(), 1u);
  EXPECT_EQ(Seen[0], "Ask|Go on?|Yes,No|500");
}

// An empty title prints no blank line, and a text that already ends in a line break gets no second
// one.
TEST(MessageBox, EmptyTitleAndTextEndingInLineBreak) {
  testing::internal::CaptureStdout();
  PlatformMessageBox("", "line\r\n", 0, 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "line\r\n");
}

TEST(DialogWindow, RendersRowsAndGivesTheDefaultButton) {
  PlatformDialogWindow w;
  w.caption = "Cap";
  w.width = 100;
  w.height = 50;
  auto control = [](int32_t id, int32_t kind, int32_t x, int32_t y, const char *text, bool isDefault) {
    PlatformControl c = {};
    c.id = id;
    c.kind = kind;
    c.x = x;
    c.y = y;
    c.text = text;
    c.isDefault = isDefault;
    return c;
  };
  // The controls are added out of screen order on purpose: the text follows their places. At y 10
  // the label at x 5 comes before the edit field at x 30, and the picture is left out; the empty
  // static at y 20 gives no line; at y 40 OK at x 20 precedes Cancel at x 60.
  w.controls.push_back(control(2, PlatformControlButton, 60, 40, "Cancel", false));
  w.controls.push_back(control(10, PlatformControlEdit, 30, 10, "value", false));
  w.controls.push_back(control(11, PlatformControlStatic, 5, 10, "label:", false));
  w.controls.push_back(control(12, PlatformControlPicture, 80, 10, "LOGO", false));
  w.controls.push_back(control(13, PlatformControlStatic, 5, 20, "", false));
  w.controls.push_back(control(1, PlatformControlButton, 20, 40, "OK", true));
  EXPECT_EQ(PlatformDialogWindowText(w), "label: value\n[OK] [Cancel]\n");
  testing::internal::CaptureStdout();
  // The result is 1, the id of the control marked as default, although it was added last.
  EXPECT_EQ(PlatformDialogWindowRun(w), 1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Cap\nlabel: value\n[OK] [Cancel]\n");
}
