// The system keywords that scripts cannot show alone: the message pump and a
// quit message the host posted, the clipboard when a text cannot be stored,
// the key state, and named mutexes held by another process.
#include "tests/unit/text/text_fixture.h"

#include "flow/flow.h"

#include <gtest/gtest.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

int Dispatched = 0;
int32_t CountingWindow(uint32_t, uint32_t, uint32_t, uint32_t) { return ++Dispatched; }

class SystemKeywordTest : public TextKeywordTest {
 protected:
  void SetUp() override {
    TextKeywordTest::SetUp();
    // The process's own clipboard and keyboard: a desktop's stay out of these.
    unsetenv("DISPLAY");
    PlatformMessageQueueClear();
    Dispatched = 0;
  }
  void TearDown() override {
    PlatformMessageQueueClear();
    PlatformSetWindowProcedure(77, nullptr);
    PlatformClipboardClear();
    PlatformClipboardFailCountdown = 0;
    for (int key = 0; key < 256; ++key) PlatformKeySetDown(key, false);
    TextKeywordTest::TearDown();
  }
  void RunDoEvents(std::string_view args) {
    Load(args);
    DoEvents();
  }
};

TEST_F(SystemKeywordTest, DoEventsSetsThePumpSwitchOnlyWithAMode) {
  struct Case { const char *args; int32_t before, after; };
  const Case cases[] = {{"(0)", 1, 0}, {"", 0, 0}, {"(2)", 0, 1}, {"(-0.5)", 0, 1}, {"", 1, 1}};
  for (const Case &c : cases) {
    DoEventsEnabled = c.before;
    RunDoEvents(c.args);
    EXPECT_FALSE(AbortFlag) << c.args;
    EXPECT_EQ(DoEventsEnabled, c.after) << "DoEvents" << c.args;
  }
  RunDoEvents("(1");
  EXPECT_EQ(LastErrorCode, 20);
}

TEST_F(SystemKeywordTest, DoEventsDispatchesOneMessageAndKeepsTheHostsQuit) {
  PlatformSetWindowProcedure(77, CountingWindow);
  PlatformPostMessage(77, 0x400, 0, 0);
  PlatformPostMessage(77, 0x400, 0, 0);
  DoEventsEnabled = 0;
  RunDoEvents("");
  EXPECT_EQ(Dispatched, 1);
  // A quit message taken by any call, the pumping second take included, is
  // put back with its exit code; nothing behind it is taken in that call.
  DoEventsEnabled = 1;
  PlatformPostQuitMessage(5);
  for (int call = 0; call < 8; ++call) {
    RunDoEvents("");
    PlatformMessage m{};
    ASSERT_TRUE(PlatformPeekMessage(&m, 0, PlatformMessageQuit, PlatformMessageQuit, false)) << "call " << call;
    EXPECT_EQ(m.wParam, 5u);
  }
  EXPECT_EQ(Dispatched, 2) << "the message waiting before the quit is dispatched once";
}

TEST_F(SystemKeywordTest, TheClipboardKeepsItsTextWhenANewOneCannotBeStored) {
  EXPECT_EQ(Text(ClipBoardGetText, ""), "") << "an empty clipboard";
  EXPECT_EQ(Number(ClipBoardSetText, "(\"first\")"), 0);
  EXPECT_EQ(Text(ClipBoardGetText, ""), "first");
  PlatformClipboardFailCountdown = 1;
  EXPECT_EQ(Number(ClipBoardSetText, "\"second\""), 0);
  EXPECT_FALSE(AbortFlag) << "a clipboard that takes nothing raises no error";
  EXPECT_EQ(Text(ClipBoardGetText, ""), "first");
}

TEST_F(SystemKeywordTest, KeyStatTellsAHeldKeyOnceAndTheLowestCodeFirst) {
  EXPECT_EQ(Number(KeyStat, ""), 0);
  PlatformKeySetDown(65, true);
  EXPECT_EQ(Number(KeyStat, ""), 65);
  EXPECT_EQ(Number(KeyStat, ""), 0) << "still held";
  PlatformKeySetDown(16, true);
  EXPECT_EQ(Number(KeyStat, ""), 16) << "several down: the lowest code";
  PlatformKeySetDown(16, false);
  EXPECT_EQ(Number(KeyStat, ""), 65) << "another key was seen in between";
  PlatformKeySetDown(65, false);
  EXPECT_EQ(Number(KeyStat, ""), 0);
  PlatformKeySetDown(65, true);
  EXPECT_EQ(Number(KeyStat, ""), 65) << "pressed again after no key";
}

// Names longer than a socket address holds are told apart by all their bytes
// (up to the 254 kept), and one long name is still one mutex.
TEST_F(SystemKeywordTest, LongMutexNamesAreMutexesOfTheirOwn) {
  const std::string shared(120, 'm');
  struct Row {
    const char *what;
    std::string first, second;
    bool same;
  } rows[] = {
      {"a shared 120-byte prefix", shared + "-one", shared + "-two", false},
      {"the same long name", shared + "-one", shared + "-one", true},
      {"differing in the 254th byte", std::string(253, 'k') + "a", std::string(253, 'k') + "b", false},
      {"differing past the 254th byte", std::string(254, 'p') + "a", std::string(254, 'p') + "b", true},
      {"the longest name that fits and one byte more", std::string(91, 'f'), std::string(92, 'f'), false},
  };
  for (const Row &r : rows) {
    ExtendedValue first = Number(AppMutexCreate, "(\"" + r.first + "\")");
    ExtendedValue second = Number(AppMutexCreate, "(\"" + r.second + "\")");
    EXPECT_NE(first, 0) << r.what;
    if (r.same)
      EXPECT_EQ(second, 0) << r.what << ": held already";
    else
      EXPECT_NE(second, 0) << r.what << ": a mutex of its own";
    for (ExtendedValue h : {first, second})
      if (h != 0) Number(AppMutexClose, "(" + std::to_string(static_cast<uint32_t>(h)) + ")");
  }
  // A name that fits keeps its socket name: another process binding that name
  // holds the mutex.
  const std::string fits(91, 'g');
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = "Quorvelin.Mutex." + fits;
  memcpy(address.sun_path + 1, path.data(), path.size());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr *>(&address),
                 static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + path.size())),
            0);
  EXPECT_EQ(Number(AppMutexCreate, "(\"" + fits + "\")"), 0) << "the socket name of a name that fits";
  close(fd);
}

TEST_F(SystemKeywordTest, AMutexHeldByAnotherProcessCannotBeCreated) {
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char c = PlatformMutexCreate("system-keyword-test") != 0 ? 'y' : 'n';
    if (write(ready[1], &c, 1) != 1) _exit(2);
    if (read(release[0], &c, 1) < 0) _exit(2);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, 'y');
  EXPECT_EQ(Number(AppMutexCreate, "(\"system-keyword-test\")"), 0) << "held by the child";
  EXPECT_NE(Number(AppMutexCreate, "(\"another-name\")"), 0);
  c = 'x';
  ASSERT_EQ(write(release[1], &c, 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  // The lock went with the process that held it.
  ExtendedValue handle = Number(AppMutexCreate, "(\"system-keyword-test\")");
  EXPECT_NE(handle, 0);
  EXPECT_EQ(Number(AppMutexClose, "(" + std::to_string(static_cast<uint32_t>(handle)) + ")"), 0);
  EXPECT_NE(Number(AppMutexCreate, "(\"system-keyword-test\")"), 0) << "free again after the close";
  EXPECT_EQ(Number(AppMutexClose, "(12345)"), 0) << "a handle never given out closes nothing";
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
}

}  // namespace
