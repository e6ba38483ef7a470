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
