// The private heap's table of live blocks under churn: many blocks live at
// once, freed in an order that exercises the table's removals, reused sizes.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

TEST(PlatformHeap, ManyLiveBlocksKeepTheirSizesThroughRemovals) {
  // Heaps live as long as the process, as the engine's own do.
  static PlatformHeap *heap = PlatformHeapCreate();
  std::vector<unsigned char *> blocks;
  for (uint32_t k = 0; k < 3000; k++) {
    auto *b = static_cast<unsigned char *>(PlatformHeapAlloc(heap, k % 300));
    ASSERT_NE(b, nullptr) << k;
    memset(b, 0x5A, k % 300);
    blocks.push_back(b);
  }
  EXPECT_EQ(PlatformHeapBlockCount(heap), 3000u);
  // Free every third block, then check the rest are still known exactly.
  for (uint32_t k = 0; k < blocks.size(); k += 3) ASSERT_TRUE(PlatformHeapFree(heap, blocks[k])) << k;
  for (uint32_t k = 0; k < blocks.size(); k++) {
    if (k % 3 == 0) continue;
    ASSERT_TRUE(PlatformHeapKnows(heap, blocks[k])) << k;
    ASSERT_EQ(PlatformHeapSize(heap, blocks[k]), k % 300) << k;
  }
  EXPECT_EQ(PlatformHeapBlockCount(heap), 2000u);
  // New blocks of the freed sizes come back zero-filled and exactly sized.
  for (uint32_t k = 0; k < blocks.size(); k += 3) {
    auto *b = static_cast<unsigned char *>(PlatformHeapAlloc(heap, k % 300));
    ASSERT_NE(b, nullptr) << k;
    ASSERT_EQ(PlatformHeapSize(heap, b), k % 300) << k;
    for (uint32_t i = 0; i < k % 300; i++) ASSERT_EQ(b[i], 0) << k << " byte " << i;
    blocks[k] = b;
  }
  for (uint32_t k = 0; k < blocks.size(); k++) ASSERT_TRUE(PlatformHeapFree(heap, blocks[k])) << k;
  EXPECT_EQ(PlatformHeapBlockCount(heap), 0u);
  for (uint32_t k = 0; k < blocks.size(); k += 97) {
    EXPECT_FALSE(PlatformHeapKnows(heap, blocks[k])) << k;
    EXPECT_EQ(PlatformHeapSize(heap, blocks[k]), 0u) << k;
    EXPECT_FALSE(PlatformHeapFree(heap, blocks[k])) << k;
  }
}

TEST(PlatformHeap, BlocksOfAnotherHeapAreUnknown) {
  static PlatformHeap *a = PlatformHeapCreate(), *b = PlatformHeapCreate();
  void *block = PlatformHeapAlloc(a, 24);
  ASSERT_NE(block, nullptr);
  EXPECT_FALSE(PlatformHeapKnows(b, block));
  EXPECT_EQ(PlatformHeapSize(b, block), 0u);
  EXPECT_FALSE(PlatformHeapFree(b, block));
  EXPECT_EQ(PlatformHeapSize(a, block), 24u);
  EXPECT_TRUE(PlatformHeapFree(a, block));
  char local[8];
  EXPECT_FALSE(PlatformHeapFree(a, local));
  EXPECT_FALSE(PlatformHeapFree(a, static_cast<char *>(block) + 1));
}
