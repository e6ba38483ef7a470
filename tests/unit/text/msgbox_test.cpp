// MsgBox and the message box with time-out, through the console box's answer
// hook: what the box shows, the answers, time-out ticks, countdown titles,
// nested boxes and quit messages the host posts while a box is open.
#include "tests/unit/text/text_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The Windows WM_TIMER message number; Tick passes it on as the message argument of the timer
// procedure.
enum : uint32_t { WmTimer = 0x113 };

// The hook's own copy of one box. The strings are copied out of the PlatformDialog, so a test can
// read them after the box has closed.
struct Shown {
  std::string title, text;
  std::vector<std::string> buttons;
  int32_t timeoutMs;
};

// Boxes in the order they opened: Hook appends before it runs the box's loop, so an outer box
// stands before the one nested in it.
std::vector<Shown> ShownBoxes;
// What the loop of the box at each nesting depth does while it is open; its
// result is the button pressed.
std::function<int32_t()> Loops[2];
// Another name for the first slot, for tests that open one box at a time; assigning to either
// changes both.
std::function<int32_t()> &WhileOpen = Loops[0];
int OpenDepth = 0;

// Stands in for the user. It records the box, runs the loop set for its nesting depth and returns
// that loop's result as the pressed button. With no loop set it presses the first button.
int32_t Hook(const PlatformDialog &d) {
  // The error report's window is no message box: answered, not recorded.
  if (d.kind != PlatformDialogMessageBox) return d.buttonCount > 0 ? d.buttons[0].answer : 0;
  Shown s{std::string(d.title), std::string(d.text), {}, d.timeoutMs};
  for (int i = 0; i < d.buttonCount; ++i) s.buttons.emplace_back(d.buttons[i].name);
  ShownBoxes.push_back(s);
  // The slot is chosen before OpenDepth goes up, so a first box gets Loops[0] and a box opened
  // from inside its loop gets Loops[1]. Deeper boxes share Loops[1], which keeps the index inside
  // the array.
  const std::function<int32_t()> &loop = Loops[OpenDepth < 2 ? OpenDepth : 1];
  ++OpenDepth;
  int32_t answer = loop ? loop() : d.buttons[0].answer;
  --OpenDepth;
  return answer;
}

// Calls the timer procedure directly, as if the timer had fired. The tests therefore decide how
// many ticks arrive and never wait for real time.
void Tick(uint32_t timer) { MsgBoxTimeoutTimerProc(0, WmTimer, timer, 0); }

// Looks only at quit messages and leaves one it finds in the queue, so a test can ask repeatedly
// and has to clear the queue itself.
bool QuitPending(uint32_t *exitCode = nullptr) {
  PlatformMessage m{};
  bool pending = PlatformPeekMessage(&m, 0, PlatformMessageQuit, PlatformMessageQuit, false);
  if (exitCode) *exitCode = m.wParam;
  return pending;
}

class MessageBoxTest : public TextKeywordTest {
 protected:
  PlatformDialogHook savedHook = nullptr;  // the test run's default answers
  // The present hook must be saved before Hook replaces it; the other way round, TearDown would
  // put Hook back and later tests would lose their default answers.
  void SetUp() override {
    TextKeywordTest::SetUp();
    savedHook = PlatformDialogAnswerHook;
    ShownBoxes.clear();
    Loops[0] = Loops[1] = nullptr;
    OpenDepth = 0;
    PlatformMessageQueueClear();
    PlatformDialogAnswerHook = Hook;
  }
  // The loops are dropped because their lambdas may refer to locals of a test body that has
  // already ended. Clearing the queue keeps a posted quit message from reaching the next test.
  void TearDown() override {
    PlatformDialogAnswerHook = savedHook;
    Loops[0] = Loops[1] = nullptr;
    PlatformMessageQueueClear();
    TextKeywordTest::TearDown();
  }
};

// An empty or absent title becomes "Quorvelin". The raw strings hold a backslash and an n as two
// characters: the text turns them into CR LF, while the title keeps them. Style 36 is 32 + 4, and
// the 4 selects Yes and No.
TEST_F(MessageBoxTest, PlainBoxes) {
  struct Case {
    const char *args;
    int32_t answer;  // what the hook presses; 0: the default
    ExtendedValue want;
    const char *title, *text, *buttons;
    int32_t error;
  } cases[] = {
      {R"(0, "Hi")", 0, 1, "Quorvelin", "Hi", "OK", 0},
      {R"((0, "a\nb", 0, "x\ny"))", 0, 1, "x\\ny", "a\r\nb", "OK", 0},
      {R"((0, "Sure?", 36, ""))", 7, 7, "Quorvelin", "Sure?", "Yes No", 0},
      {R"((0, "t", 3, "T"))", 2, 2, "T", "t", "Yes No Cancel", 0},
      {R"((12345, "owned", 1))", 0, 1, "Quorvelin", "owned", "OK Cancel", 0},
      {R"((0, "no time-out", 0, "T", -1))", 0, 1, "T", "no time-out", "OK", 0},
      {R"((0, "%tab%x"))", 0, 1, "Quorvelin", "\tx", "OK", 0},
  };
  for (const Case &c : cases) {
    ShownBoxes.clear();
    int32_t answer = c.answer;
    // Rows with answer 0 leave the slot empty, so Hook presses the first button; that is how the
    // OK rows come to expect 1.
    WhileOpen = answer ? std::function<int32_t()>([answer] { return answer; }) : nullptr;
    EXPECT_EQ(Number(MsgBox, c.args), c.want) << c.args;
    EXPECT_EQ(LastErrorCode, c.error) << c.args;
    ASSERT_EQ(ShownBoxes.size(), 1u) << c.args;
    EXPECT_EQ(ShownBoxes[0].title, c.title) << c.args;
    EXPECT_EQ(ShownBoxes[0].text, c.text) << c.args;
    std::string buttons;
    for (const std::string &b : ShownBoxes[0].buttons) buttons += (buttons.empty() ? "" : " ") + b;
    EXPECT_EQ(buttons, c.buttons) << c.args;
    // This also covers the row that passes -1: a negative time-out reaches the platform as 0, the
    // same as none.
    EXPECT_EQ(ShownBoxes[0].timeoutMs, 0) << c.args;
  }
}

// The arguments are checked to the closing parenthesis before a box opens, so a syntax error costs
// the user no box. The result is then 0, which is none of the button numbers used here.
TEST_F(MessageBoxTest, WrongSyntaxShowsNothing) {
  const struct {
    const char *args;
    int32_t error;
  } cases[] = {{"(0)", 21}, {R"((0, "x")", 20}, {R"((0, "x", 0, "T", 1000)", 20}};
  for (const auto &c : cases) {
    ShownBoxes.clear();
    EXPECT_EQ(Number(MsgBox, c.args), 0) << c.args;
    EXPECT_EQ(LastErrorCode, c.error) << c.args;
    EXPECT_TRUE(ShownBoxes.empty()) << c.args;
  }
}

TEST_F(MessageBoxTest, DefaultAnswerIsTheTimeOutWhenOneIsSet) {
  PlatformDialogAnswerHook = savedHook;  // the answers a box gives without a terminal
  EXPECT_EQ(Number(MsgBox, R"((0, "x", 0, "T", 3000))"), 32000);
  EXPECT_EQ(Number(MsgBox, R"((0, "x", 1))"), 1);
  EXPECT_FALSE(QuitPending());
}

// The tick marks the box as timed out and posts a quit message to end its loop. The loop still
// returns button 1, yet the caller gets 32000, so the time-out outranks the button. Afterwards the
// quit message is gone and no box state is left.
TEST_F(MessageBoxTest, TimeOutTickClosesTheBoxWith32000) {
  WhileOpen = [] {
    Tick(MsgBoxTimeoutInnermost()->timeoutTimer);
    EXPECT_TRUE(QuitPending()) << "the box's loop ends on the quit message";
    return 1;
  };
  EXPECT_EQ(Number(MsgBox, R"((0, "x", 0, "T", 3000))"), 32000);
  EXPECT_EQ(ShownBoxes.at(0).timeoutMs, 3000);
  EXPECT_FALSE(QuitPending()) << "the time-out's own quit message is taken back";
  EXPECT_EQ(MsgBoxTimeoutInnermost(), nullptr);
}

// Style 4 shows Yes and No, and 6 is Yes. No timer ticks here, so the button comes back unchanged
// and no quit message is posted.
TEST_F(MessageBoxTest, AButtonBeforeTheTimeOut) {
  WhileOpen = [] { return 6; };
  EXPECT_EQ(MsgBoxTimeout(0, "x", "T", 4, 2000, 0, ""), 6);
  EXPECT_FALSE(QuitPending());
}

// Each countdown tick takes one step off the time left and appends the seconds to the title. With
// 5000 ms and steps of 1000 the first tick shows 4. With 10000 and 1500 it shows 8500 ms, which
// the picture "0.0" writes as 8.5.
TEST_F(MessageBoxTest, CountdownRewritesTheTitle) {
  std::vector<std::string> titles;
  WhileOpen = [&titles] {
    // The state has to be fetched inside the loop: it exists only while the box is open, and the
    // innermost pointer is null again after the call.
    const MsgBoxTimeoutState *box = MsgBoxTimeoutInnermost();
    for (int i = 0; i < 4; ++i) {
      Tick(box->countdownTimer);
      titles.push_back(box->title);
    }
    Tick(box->timeoutTimer);
    Tick(box->countdownTimer);  // after the time-out: nothing changes
    titles.push_back(box->title);
    return 1;
  };
  EXPECT_EQ(Number(MsgBox, R"((0, "x", 0, "Note - ", 5000, 1000, "0"))"), 32000);
  const std::vector<std::string> want = {"Note - 4", "Note - 3", "Note - 2", "Note - 1", "Note - 1"};
  EXPECT_EQ(titles, want);
  titles.clear();
  WhileOpen = [&titles] {
    const MsgBoxTimeoutState *box = MsgBoxTimeoutInnermost();
    Tick(box->countdownTimer);
    titles.push_back(box->title);
    return 1;
  };
  EXPECT_EQ(MsgBoxTimeout(0, "x", "T", 0, 10000, 1500, "0.0"), 1);
  EXPECT_EQ(titles, std::vector<std::string>{"T8.5"});
}

// The outer box goes 9, 8, 7 over three ticks, the middle one arriving while the inner box is
// open. The inner box goes from 2 seconds to 1 and then times out. A tick is thus matched to its
// box by timer id and not by which box is innermost.
TEST_F(MessageBoxTest, NestedBoxesKeepTheirOwnStateAndTitles) {
  std::string outerTitleSeenInside, innerTitle, outerTitleAfter;
  int32_t innerResult = 0;
  uint32_t outerCountdown = 0, outerWindow = 0;
  // A callback inside the outer box's loop opens a second box.
  Loops[1] = [&] {
    const MsgBoxTimeoutState *inner = MsgBoxTimeoutInnermost();
    EXPECT_NE(inner->boxWindow, outerWindow);
    Tick(inner->countdownTimer);  // inner: 1
    Tick(outerCountdown);         // the outer box's timer still serves the outer box: 8
    innerTitle = inner->title;
    outerTitleSeenInside = inner->outer->title;
    Tick(inner->timeoutTimer);
    return 1;
  };
  Loops[0] = [&] {
    const MsgBoxTimeoutState *outer = MsgBoxTimeoutInnermost();
    // The ids are kept in locals of the test because, once the inner box is open,
    // MsgBoxTimeoutInnermost returns the inner state.
    outerCountdown = outer->countdownTimer;
    outerWindow = outer->boxWindow;
    Tick(outerCountdown);  // outer: 9
    // This call returns only after Loops[1] has run to its end, so the checks below see the state
    // after the inner time-out.
    innerResult = MsgBoxTimeout(0, "inner", "In ", 0, 2000, 1000, "0");
    EXPECT_FALSE(QuitPending()) << "the inner time-out took its quit message back";
    Tick(outerCountdown);  // 7: elapsed went on, not reset by the inner box
    outerTitleAfter = outer->title;
    return 2;
  };
  EXPECT_EQ(MsgBoxTimeout(0, "outer", "Out ", 1, 10000, 1000, "0"), 2) << "no time-out for the outer box";
  EXPECT_EQ(innerResult, 32000);
  EXPECT_EQ(innerTitle, "In 1");
  EXPECT_EQ(outerTitleSeenInside, "Out 8");
  EXPECT_EQ(outerTitleAfter, "Out 7");
  EXPECT_EQ(MsgBoxTimeoutInnermost(), nullptr);
}

// A timer id that belongs to no open box must be ignored, also when no box is open. The title is
// still the bare "T" because the seconds are added by the first countdown tick and not on opening.
TEST_F(MessageBoxTest, TicksOfTimersNoBoxOwnsChangeNothing) {
  WhileOpen = [] {
    const MsgBoxTimeoutState *box = MsgBoxTimeoutInnermost();
    Tick(box->countdownTimer + 1000);
    Tick(0);
    EXPECT_EQ(box->title, "T");
    EXPECT_FALSE(box->timedOut);
    EXPECT_FALSE(QuitPending());
    return 1;
  };
  EXPECT_EQ(MsgBoxTimeout(0, "x", "T", 0, 5000, 1000, "0"), 1);
  Tick(1);  // no box open at all
  EXPECT_FALSE(QuitPending());
}

// The exit code tells the messages apart: 7 and 3 come from the host. A box may take back only the
// quit message its own time-out posted, otherwise the host would miss its request to end.
TEST_F(MessageBoxTest, AQuitMessageOfTheHostStaysQueued) {
  uint32_t code = 0;
  WhileOpen = [] {
    PlatformPostQuitMessage(7);
    return 1;
  };
  EXPECT_EQ(MsgBoxTimeout(0, "x", "T", 0, 5000, 0, ""), 1);
  EXPECT_TRUE(QuitPending(&code));
  EXPECT_EQ(code, 7u);
  PlatformMessageQueueClear();
  // The host's quit message comes first, then the time-out: the box reports the
  // time-out and the host's message is still there for the host.
  WhileOpen = [] {
    PlatformPostQuitMessage(7);
    Tick(MsgBoxTimeoutInnermost()->timeoutTimer);
    return 1;
  };
  EXPECT_EQ(MsgBoxTimeout(0, "x", "T", 0, 5000, 0, ""), 32000);
  EXPECT_TRUE(QuitPending(&code));
  EXPECT_EQ(code, 7u);
  PlatformMessageQueueClear();
  WhileOpen = [] {
    PlatformPostQuitMessage(3);
    return 1;
  };
  EXPECT_EQ(Number(MsgBox, R"((0, "x"))"), 1) << "a box without time-out";
  EXPECT_TRUE(QuitPending(&code));
  EXPECT_EQ(code, 3u);
}

}  // namespace
