// The native stack a thread has, as the reserve check of script calls reads
// it: on threads whose stack the caller gave (a host's large one, a module's
// small one) and on the process's first thread.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>

namespace {

struct Seen {
  bool known;
  uintptr_t low, high, frame;
  uint32_t remaining;
};

void *Look(void *argument) {
  Seen &seen = *static_cast<Seen *>(argument);
  seen.known = PlatformThreadStackBounds(&seen.low, &seen.high);
  seen.frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
  seen.remaining = PlatformNativeStackRemaining();
  return nullptr;
}

// Runs Look on a thread of a stack of bytes at a place of the test's own.
Seen OnStackOf(size_t bytes, void **at) {
  *at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  Seen seen{};
  if (*at == MAP_FAILED) return seen;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, *at, bytes);
  pthread_t thread;
  if (pthread_create(&thread, &attr, Look, &seen) == 0) pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  munmap(*at, bytes);
  return seen;
}

}  // namespace

TEST(StackBounds, AThreadSeesTheStackItWasGivenWhateverItsSize) {
  const size_t sizes[] = {size_t{1} << 20, size_t{256} << 20};
  for (size_t bytes : sizes) {
    void *at = nullptr;
    const Seen seen = OnStackOf(bytes, &at);
    ASSERT_NE(at, MAP_FAILED);
    ASSERT_TRUE(seen.known) << bytes;
    EXPECT_EQ(seen.low, reinterpret_cast<uintptr_t>(at)) << bytes;
    EXPECT_EQ(seen.high, reinterpret_cast<uintptr_t>(at) + bytes) << bytes;
    // What is left is the room below the frame: all but what the thread used.
    EXPECT_LE(seen.remaining, seen.frame - seen.low) << bytes;
    EXPECT_GT(seen.remaining, bytes - (size_t{64} << 10)) << bytes;
  }
}

TEST(StackBounds, TheFirstThreadAndEveryOtherHaveTheirOwn) {
  Seen here{};
  Look(&here);
  ASSERT_TRUE(here.known);
  EXPECT_LT(here.low, here.frame);
  EXPECT_GE(here.high, here.frame);
  EXPECT_GT(here.remaining, 0u);
  EXPECT_LE(here.remaining, here.frame - here.low);
  // A thread made afterwards reads its own bounds, not those this thread kept.
  void *at = nullptr;
  const Seen other = OnStackOf(size_t{2} << 20, &at);
  ASSERT_TRUE(other.known);
  EXPECT_EQ(other.low, reinterpret_cast<uintptr_t>(at));
  EXPECT_LE(other.remaining, size_t{2} << 20);
  EXPECT_GT(PlatformNativeStackRemaining(), here.remaining - (uint32_t{64} << 10));
}
