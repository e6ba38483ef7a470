// The native stack a thread has, as the reserve check of script calls reads
// it: on threads whose stack the caller gave (a host's large one, a module's
// small one) and on the process's first thread.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/mman.h>

#include <vector>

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

namespace {

struct Descent {
  uintptr_t low, high;
  uint32_t stop;  // the depth, as what is left, at which the descent turns back
  uint32_t least;
  bool steady;    // every level saw less left than the one above it
};

[[gnu::noinline]] void DescendFrom(Descent &d, uint32_t above) {
  volatile char room[1024];
  room[0] = 1;
  const uint32_t left = PlatformNativeStackRemaining();
  if (left >= above) d.steady = false;
  if (left < d.least) d.least = left;
  if (left > d.stop) DescendFrom(d, left);
  room[1] = room[0];
}

void *Descend(void *argument) {
  Descent &d = *static_cast<Descent *>(argument);
  PlatformThreadStackBounds(&d.low, &d.high);
  DescendFrom(d, UINT32_MAX);
  return nullptr;
}

}  // namespace

// A thread that goes deep on a large stack of its own sees what is left fall
// level by level to its turning point, and finds the stack below where it
// went already taken a stretch ahead, pages it never wrote; none of that in
// the first megabyte, which a shallow thread alone uses.
TEST(StackBounds, ADeepThreadHasTheStackAheadOfItTaken) {
  const size_t bytes = size_t{16} << 20;
  void *at = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(at, MAP_FAILED);
  Descent d{0, 0, static_cast<uint32_t>(bytes - (size_t{13} << 18)), UINT32_MAX, true};  // turns 3.25 MB down
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstack(&attr, at, bytes);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, Descend, &d), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
  EXPECT_TRUE(d.steady);
  EXPECT_LE(d.least, d.stop);
  EXPECT_GT(d.least, d.stop - (uint32_t{8} << 10));
  ASSERT_EQ(d.high, reinterpret_cast<uintptr_t>(at) + bytes);
  // Resident: the pages from 3.9 MB to 3.5 MB below the top, never written.
  const size_t page = 4096, from = bytes - (size_t{39} << 20) / 10, to = bytes - (size_t{7} << 19);
  const size_t start = from & ~(page - 1);
  std::vector<unsigned char> resident((to - start) / page);
  ASSERT_EQ(mincore(static_cast<char *>(at) + start, to - start, resident.data()), 0);
  size_t count = 0;
  for (unsigned char r : resident) count += r & 1;
  EXPECT_EQ(count, resident.size());
  munmap(at, bytes);
}
