// The alert's window steps as a pure function of its state record, the alert
// and the input box through the console answer hooks, and an alert opened
// while another is open.
#include "tests/unit/text/text_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The work area ends at 1000 across and 700 down. The window is 300 wide and keeps 2 free on the
// right, hence x = 1000 - 2 - 300 = 698.
TEST(AlertSteps, GrowsOutOfTheCornerThenStops) {
  AlertState s;
  AlertBegin(&s, 0, 1000, 700, 100);
  EXPECT_EQ(s.x, 698);
  EXPECT_EQ(s.y, 700) << "just below the work area";
  // The top edge ends at 700 - 3 - 149 = 548, which is 152 above its start, or 38 steps of 4.
  for (int tick = 1; tick <= 38; ++tick) AlertTick(&s, 100);
  EXPECT_EQ(s.width, 300);
  EXPECT_EQ(s.windowHeight, 149);
  EXPECT_EQ(s.y + s.windowHeight, 700 - 3) << "bottom edge";
  EXPECT_EQ(s.x + s.width, 1000 - 2) << "right edge";
  EXPECT_EQ(s.height, 150) << "growth stops at 150";
  // One more tick at full size must leave position and height as they are.
  AlertState before = s;
  AlertTick(&s, 100);
  EXPECT_EQ(s.y, before.y);
  EXPECT_EQ(s.windowHeight, before.windowHeight);
  EXPECT_EQ(s.ended, 0) << "without a time-out it stays";
  EXPECT_EQ(s.result, 0);
}

TEST(AlertSteps, AClickWhileGrowingShrinksFromTheCurrentHeight) {
  AlertState s;
  AlertBegin(&s, 0, 1000, 700, 100);
  for (int tick = 0; tick < 10; ++tick) AlertTick(&s, 100);
  // Taken in mid-growth, so the checks below show that shrinking starts from this height and not
  // from the full 150.
  int32_t y = s.y, height = s.height;
  AlertClick(&s);
  EXPECT_EQ(s.result, AlertClicked);
  AlertTick(&s, 100);
  EXPECT_EQ(s.y, y + 4);
  // The window is drawn with the height from before the step; the 4 come off the height for the
  // next tick.
  EXPECT_EQ(s.windowHeight, height);
  EXPECT_EQ(s.height, height - 4);
  // Starts at 1 for the tick already made. The limit of 100 makes a window that never ends fail
  // the test instead of hanging it.
  int ticks = 1;
  while (!s.ended && ticks < 100) AlertTick(&s, 100), ++ticks;
  EXPECT_EQ(s.ended, 1);
  EXPECT_LE(s.height, 10);
  EXPECT_EQ(s.result, AlertClicked) << "a later close command keeps the click";
}

// The time-out must be exceeded, not just reached: 103 - 100 is 3 and stays open, 104 - 100 is 4
// and closes. After midnight the tick time 2 lies below the start 86399, so the difference says
// nothing about the time passed.
TEST(AlertSteps, TimeOutCloseCommandAndMidnight) {
  struct Case {
    int32_t timeout, startTime, tickTime;
    int32_t wantResult;
  };
  const Case cases[] = {
      {3, 100, 103, 0},               // not yet more than 3 seconds
      {3, 100, 104, AlertTimedOut},
      {0, 100, 99999, 0},              // no time-out
      {3, 86399, 2, 0},                // midnight passed: the start time begins again
  };
  for (const Case &c : cases) {
    AlertState s;
    AlertBegin(&s, c.timeout, 1000, 700, c.startTime);
    AlertTick(&s, c.tickTime);
    EXPECT_EQ(s.result, c.wantResult) << c.timeout << " " << c.startTime << " " << c.tickTime;
    // A time-out starts the closing in the same tick that sets the result.
    EXPECT_EQ(s.closing, c.wantResult != 0 ? 1 : 0);
  }
  AlertState s;
  AlertBegin(&s, 0, 1000, 700, 5);
  // No click or time-out has set a result before, so the close command's own result is recorded.
  AlertTellClose(&s);
  EXPECT_EQ(s.result, AlertClosed);
}

// The answer hooks are globals, so the ones found are saved and restored around each test.
class DialogTest : public TextKeywordTest {
 protected:
  PlatformDialogHook savedDialogHook = nullptr;
  PlatformInputHook savedInputHook = nullptr;
  void SetUp() override {
    TextKeywordTest::SetUp();
    savedDialogHook = PlatformDialogAnswerHook;
    savedInputHook = PlatformInputAnswerHook;
  }
  void TearDown() override {
    PlatformDialogAnswerHook = savedDialogHook;
    PlatformInputAnswerHook = savedInputHook;
    TextKeywordTest::TearDown();
  }
};

// DialogHook is a plain function that passes each dialog on to this object, which lets a test's
// lambda capture its locals. It must be set before an alert is shown, as calling an empty
// std::function throws.
std::function<int32_t(const PlatformDialog &)> WhileOpen;
int32_t DialogHook(const PlatformDialog &d) { return WhileOpen(d); }

TEST_F(DialogTest, AnAlertOpenedInsideAnotherLeavesTheOuterOnesResult) {
  PlatformDialogAnswerHook = DialogHook;
  int32_t inner = 0;
  // The inner AlertShow enters this lambda again while the outer call is still running, and the
  // title tells the two apart. The outer alert must return its own click although the inner one
  // has timed out in the meantime.
  WhileOpen = [&](const PlatformDialog &d) -> int32_t {
    if (d.title == "outer") {
      // A callback running inside the outer alert opens one that times out.
      inner = AlertShow("inner", "text", 2);
      return AlertClicked;
    }
    return PlatformAnswerTimedOut;
  };
  EXPECT_EQ(AlertShow("outer", "text", 0), AlertClicked);
  EXPECT_EQ(inner, AlertTimedOut);
  // The lambda holds references to this test's locals, so it is dropped before they go out of
  // scope.
  WhileOpen = nullptr;
}

TEST_F(DialogTest, AlertArgumentsAndAnswers) {
  PlatformDialogAnswerHook = DialogHook;
  std::string shownTitle, shownText;
  int32_t shownTimeout = -1;
  WhileOpen = [&](const PlatformDialog &d) -> int32_t {
    shownTitle = d.title;
    shownText = d.text;
    shownTimeout = d.timeoutMs;
    // The script gives seconds and the hook receives milliseconds, so 3 arrives as 3000. Without a
    // time-out the answer is 99, which the alert must report as AlertClosed.
    return d.timeoutMs > 0 ? PlatformAnswerTimedOut : 99;  // 99: closed some other way
  };
  EXPECT_EQ(Number(Alert, "(\"T\", \"body\", 3)"), AlertTimedOut);
  EXPECT_EQ(shownTitle, "T");
  EXPECT_EQ(shownText, "body");
  EXPECT_EQ(shownTimeout, 3000);
  EXPECT_EQ(Number(Alert, "(\"T\", \"body\")"), AlertClosed);
  struct Case { const char *args; int32_t error; };
  const Case errors[] = {{"\"T\", \"body\"", 19}, {"(\"T\")", 21}, {"(\"T\", \"body\"", 20}};
  for (const Case &c : errors) {
    shownTitle.clear();
    AbortFlag = 0;
    LastErrorCode = 0;
    EXPECT_EQ(Number(Alert, c.args), 0) << c.args;
    EXPECT_EQ(LastErrorCode, c.error) << c.args;
    // An error report may come through this same hook and set the title, so the check is for "T"
    // and not for an empty title.
    EXPECT_NE(shownTitle, "T") << "no alert shown after an error (the error report may be)";
  }
  AbortFlag = 0;
  WhileOpen = nullptr;
}

struct InputSeen {
  std::string prompt, defaultText;
  bool password;
};
InputSeen Seen;
std::string Typed;
bool TypedOk;
bool InputHook(std::string_view prompt, std::string_view defaultText, bool password, std::string *answer) {
  Seen = {std::string(prompt), std::string(defaultText), password};
  // With nothing typed the answer is left untouched, which is how OK at once comes to return the
  // default text.
  if (TypedOk && !Typed.empty()) *answer = Typed;
  return TypedOk;
}

TEST_F(DialogTest, InputBoxArgumentsAndAnswers) {
  PlatformInputAnswerHook = InputHook;
  TypedOk = true;
  Typed = "abc";
  EXPECT_EQ(Text(InputBoxDollar, "(\"Name?\")"), "abc");
  EXPECT_EQ(Seen.prompt, "Name?");
  EXPECT_EQ(Seen.defaultText, "");
  EXPECT_FALSE(Seen.password);
  Typed = "";
  // A leading number and comma before the prompt are accepted, and the final 1 asks for password
  // input.
  EXPECT_EQ(Text(InputBoxDollar, "(0, \"Name?\", \"Title\", \"dflt\", 1)"), "dflt") << "OK at once";
  EXPECT_TRUE(Seen.password);
  EXPECT_EQ(Text(InputBoxDollar, "\"Name?\", \"\", \"d\""), "d") << "no parentheses";
  TypedOk = false;
  // Cancel must win over both the typed text and the default, so both are non-empty here.
  Typed = "typed";
  EXPECT_EQ(Text(InputBoxDollar, "(\"Name?\", \"T\", \"dflt\")"), "") << "Cancel";
  // Cleared so that a prompt left from the calls above can't pass for one shown after the error.
  Seen = {};
  EXPECT_EQ(Text(InputBoxDollar, "(5 \"Name?\")"), "");
  EXPECT_EQ(LastErrorCode, 21);
  EXPECT_EQ(Seen.prompt, "") << "nothing shown after an error";
  AbortFlag = 0;
  EXPECT_EQ(Text(InputBoxDollar, "(\"Name?\""), "");
  EXPECT_EQ(LastErrorCode, 20);
  AbortFlag = 0;
}

}  // namespace
