#include "core/core.h"

#include <gtest/gtest.h>

#include <string.h>

#include <algorithm>
#include <vector>

TEST(EngineHeap, BlocksAreZeroFilledAndExactlySized) {
  auto *a = static_cast<unsigned char *>(EngineHeapAlloc(100));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(EngineHeapSize(a), 100u);
  memset(a, 0xAB, 100);
  EngineHeapFree(a);
  auto *b = static_cast<unsigned char *>(EngineHeapAlloc(100));
  for (int i = 0; i < 100; ++i) ASSERT_EQ(b[i], 0) << i;
  EngineHeapFree(b);
}

TEST(EngineHeap, ZeroByteBlocksHaveDistinctAddresses) {
  void *a = EngineHeapAlloc(0), *b = EngineHeapAlloc(0);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(EngineHeapSize(a), 0u);
  EXPECT_TRUE(EngineHeapKnows(a));
  EngineHeapFree(a);
  EngineHeapFree(b);
  EXPECT_FALSE(EngineHeapKnows(a));
}

TEST(EngineHeap, UnknownAddressesAreLeftAlone) {
  char local[16];
  EXPECT_EQ(EngineHeapSize(nullptr), 0u);
  EXPECT_EQ(EngineHeapSize(local), 0u);
  EngineHeapFree(local);  // must not touch it
  void *a = EngineHeapAlloc(8);
  EngineHeapFree(a);
  EngineHeapFree(a);  // a second free of the same block does nothing
}

TEST(EngineHeap, AllocStringCopiesWithoutTerminator) {
  DynString s = DynStrAlloc("abc", 3);
  auto *b = static_cast<char *>(EngineHeapAllocString(s));
  EXPECT_EQ(EngineHeapSize(b), 3u);
  EXPECT_EQ(memcmp(b, "abc", 3), 0);
  EngineHeapFree(b);
  void *e = EngineHeapAllocString(nullptr);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(EngineHeapSize(e), 0u);
  EngineHeapFree(e);
  DynStrFree(s);
}

TEST(EngineHeap, ReallocRules) {
  EXPECT_EQ(EngineHeapRealloc(nullptr, 0), nullptr);
  auto *n = static_cast<unsigned char *>(EngineHeapRealloc(nullptr, 16));
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(EngineHeapSize(n), 16u);
  EngineHeapFree(n);

  auto *a = static_cast<unsigned char *>(EngineHeapAlloc(8));
  for (int i = 0; i < 8; ++i) a[i] = static_cast<unsigned char>(i + 1);
  auto *g = static_cast<unsigned char *>(EngineHeapRealloc(a, 16));
  ASSERT_NE(g, nullptr);
  EXPECT_FALSE(EngineHeapKnows(a));
  for (int i = 0; i < 8; ++i) EXPECT_EQ(g[i], i + 1);
  for (int i = 8; i < 16; ++i) EXPECT_EQ(g[i], 0);
  auto *s = static_cast<unsigned char *>(EngineHeapRealloc(g, 4));
  EXPECT_EQ(EngineHeapSize(s), 4u);
  EXPECT_EQ(s[3], 4);
  // A non-empty block shrunk to 0 is a new 0-byte block, not null.
  void *z = EngineHeapRealloc(s, 0);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(EngineHeapSize(z), 0u);
  // Growing a 0-byte block gives a fresh zero-filled block instead of losing it.
  auto *r = static_cast<unsigned char *>(EngineHeapRealloc(z, 12));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(EngineHeapSize(r), 12u);
  EXPECT_EQ(r[11], 0);
  EXPECT_EQ(EngineHeapRealloc(EngineHeapAlloc(0), 0), nullptr);
  EngineHeapFree(r);
}

TEST(EngineHeap, FailedGrowthKeepsTheOldBlock) {
  auto *a = static_cast<unsigned char *>(EngineHeapAlloc(4));
  a[0] = 7;
  PlatformHeapFailCountdown = 1;
  EXPECT_EQ(EngineHeapRealloc(a, 64), nullptr);
  EXPECT_TRUE(EngineHeapKnows(a));
  EXPECT_EQ(a[0], 7);
  EngineHeapFree(a);
}

TEST(BytePrimitives, MemCopyOverlapsAndUpperCasing) {
  char buf[16] = "0123456789ABCDE";
  MemCopy(buf + 3, buf, 10);
  EXPECT_EQ(std::string(buf, 15), "0120123456789DE");

  char raw[] = "abc_XYZ\xE4";
  DynString s = DynStrAlloc(raw, 8);
  StrUpperInPlace(s);
  EXPECT_EQ(DynStrView(s), std::string_view("ABC_XYZ\xE4", 8));
  DynStrFree(s);
  EXPECT_EQ(StrUpperInPlace(nullptr), nullptr);
  char abc[] = "abc";
  StrUpperInPlaceN(abc, 2);
  EXPECT_STREQ(abc, "ABc");
  char fill[4] = {1, 2, 3, 4};
  MemFill(fill, 3, 0x1FF);
  EXPECT_EQ(static_cast<unsigned char>(fill[2]), 0xFF);
  EXPECT_EQ(fill[3], 4);
}

// Resizing: a block grows in place while it has room (a moved block gets room
// in proportion to what it had), shrinks in place unless to under a quarter of
// a large block, and its size always reads exactly what was asked; the bytes
// past the kept ones read zero, even where a larger size had written before.
TEST(EngineHeap, ResizeKeepsRoomThatNoSizeShows) {
  auto *a = static_cast<unsigned char *>(EngineHeapAlloc(1000));
  ASSERT_NE(a, nullptr);
  for (int i = 0; i < 1000; ++i) a[i] = static_cast<unsigned char>(i % 251 + 1);
  auto *g = static_cast<unsigned char *>(EngineHeapResize(a, 1004));
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(EngineHeapSize(g), 1004u);
  EXPECT_EQ(g[999], 999 % 251 + 1);
  EXPECT_EQ(g[1003], 0);
  // The move gave room: the next steps stay where they are.
  int moves = 0;
  unsigned char *at = g;
  for (uint32_t size = 1008; size <= 1400; size += 4) {
    auto *next = static_cast<unsigned char *>(EngineHeapResize(at, size));
    ASSERT_NE(next, nullptr);
    if (next != at) ++moves;
    at = next;
    ASSERT_EQ(EngineHeapSize(at), size);
    at[size - 1] = 0xEE;
  }
  EXPECT_EQ(moves, 0) << "1004 bytes moved to a block of room for 1500";
  // Shrunk in place, then grown again: the bytes past the shrink read zero.
  auto *s = static_cast<unsigned char *>(EngineHeapResize(at, 500));
  EXPECT_EQ(s, at);
  EXPECT_EQ(EngineHeapSize(s), 500u);
  auto *r = static_cast<unsigned char *>(EngineHeapResize(s, 1400));
  EXPECT_EQ(r, s);
  for (int i = 500; i < 1400; ++i) ASSERT_EQ(r[i], 0) << i;
  EXPECT_EQ(r[499], 499 % 251 + 1);
  // Shrunk to under a quarter of a large block, it moves to one that fits.
  auto *small = static_cast<unsigned char *>(EngineHeapResize(r, 100));
  ASSERT_NE(small, nullptr);
  EXPECT_NE(small, r);
  EXPECT_FALSE(EngineHeapKnows(r));
  EXPECT_EQ(EngineHeapSize(small), 100u);
  EXPECT_EQ(small[99], 99 % 251 + 1);
  // A growth that cannot be had leaves the block as it was; a shrink never fails.
  PlatformHeapFailCountdown = 1;
  EXPECT_EQ(EngineHeapResize(small, 100000), nullptr);
  PlatformHeapFailCountdown = 0;
  EXPECT_TRUE(EngineHeapKnows(small));
  EXPECT_EQ(EngineHeapSize(small), 100u);
  auto *big = static_cast<unsigned char *>(EngineHeapResize(small, 100000));
  ASSERT_NE(big, nullptr);
  PlatformHeapFailCountdown = 1;
  auto *shrunk = static_cast<unsigned char *>(EngineHeapResize(big, 10));
  PlatformHeapFailCountdown = 0;
  EXPECT_EQ(shrunk, big) << "no block for the move: shrunk in place";
  EXPECT_EQ(EngineHeapSize(shrunk), 10u);
  EXPECT_EQ(shrunk[9], 10);
  // Unknown addresses and sizes beyond the heap's limit are refused.
  char local[8];
  EXPECT_EQ(EngineHeapResize(local, 4), nullptr);
  EXPECT_EQ(EngineHeapResize(nullptr, 4), nullptr);
  EXPECT_EQ(EngineHeapResize(shrunk, 0x80000000u), nullptr);
  // A 0-byte result keeps a block of its own.
  void *zero = EngineHeapResize(shrunk, 0);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(EngineHeapSize(zero), 0u);
  auto *again = static_cast<unsigned char *>(EngineHeapResize(zero, 12));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again[11], 0);
  EngineHeapFree(again);
  // Realloc and Free take a block with room as any other.
  auto *roomy = static_cast<unsigned char *>(EngineHeapResize(EngineHeapAlloc(300), 301));
  roomy[300] = 5;
  auto *copied = static_cast<unsigned char *>(EngineHeapRealloc(roomy, 302));
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(EngineHeapSize(copied), 302u);
  EXPECT_EQ(copied[300], 5);
  EXPECT_EQ(copied[301], 0);
  EngineHeapFree(copied);
}

// Tables filed one entry at a time must not be copied whole on every filing.
TEST(BytePrimitives, ReserveMoreGrowsGeometricallyUpToItsLimit) {
  struct Row {
    size_t extra, most, count;   // filings of extra entries each, the table's limit
    size_t maxGrowths;
  };
  const Row rows[] = {{1, SIZE_MAX, 100000, 20}, {7, SIZE_MAX, 20000, 20}, {1, 1000, 1000, 12}, {3, 100, 33, 8}};
  for (const Row &row : rows) {
    std::vector<int> v;
    size_t growths = 0;
    for (size_t i = 0; i < row.count; ++i) {
      const size_t before = v.capacity();
      ReserveMore(v, row.extra, row.most);
      if (v.capacity() != before) ++growths;
      ASSERT_GE(v.capacity(), v.size() + row.extra);
      ASSERT_LE(v.capacity(), std::max(row.most, v.size() + row.extra)) << "extra " << row.extra;
      v.insert(v.end(), row.extra, 0);
    }
    EXPECT_LE(growths, row.maxGrowths) << "extra " << row.extra << ", limit " << row.most;
  }
}
