// Dialogs in the unit tests never wait for a person at a terminal: unless a
// test scripts them, they give the answer a dialog gives without a terminal.
#include "platform/platform.h"

#include <gtest/gtest.h>

namespace {

int32_t DefaultAnswer(const PlatformDialog &d) {
  if (d.timeoutMs > 0) return PlatformAnswerTimedOut;
  return d.buttonCount > 0 ? d.buttons[0].answer : 0;
}

const bool Installed = (PlatformDialogAnswerHook = DefaultAnswer, true);

}  // namespace

TEST(DialogAnswers, TestsNeverWaitForATerminal) {
  EXPECT_TRUE(Installed);
  ASSERT_NE(PlatformDialogAnswerHook, nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(PlatformMessageBox("t", "x", 3, 0), 6);
  EXPECT_EQ(PlatformMessageBox("t", "x", 3, 10), PlatformAnswerTimedOut);
  testing::internal::GetCapturedStdout();
}
