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

// Small blocks come from runs that grow geometrically: a hundred thousand of
// them live at once take a handful of blocks of the C library, each keeps its
// exact size, a freed one is handed out again zero-filled, and no address
// inside a block or a run passes for a block. The sanitizers get every block
// from the C library instead.
TEST(PlatformHeap, SmallBlocksShareRunsThatGrowGeometrically) {
  static PlatformHeap *heap = PlatformHeapCreate();
  const uint32_t sizes[] = {1, 8, 9, 24, 100, 216, 256};
  std::vector<unsigned char *> blocks;
  for (uint32_t k = 0; k < 100000; k++) {
    const uint32_t size = sizes[k % 7];
    auto *block = static_cast<unsigned char *>(PlatformHeapAlloc(heap, size));
    ASSERT_NE(block, nullptr);
    for (uint32_t i = 0; i < size; i++) ASSERT_EQ(block[i], 0) << k;
    memset(block, 0xA5, size);
    blocks.push_back(block);
  }
  EXPECT_EQ(PlatformHeapBlockCount(heap), 100000u);
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_LE(PlatformHeapSystemBlocks(heap), 7u * 12) << "a few runs per size, not a block per block";
  EXPECT_FALSE(PlatformHeapKnows(heap, blocks[3] + 8));
  EXPECT_FALSE(PlatformHeapFree(heap, blocks[3] + 8));
#endif
  for (uint32_t k = 0; k < blocks.size(); k++) ASSERT_EQ(PlatformHeapSize(heap, blocks[k]), sizes[k % 7]) << k;
  // Every other block freed, then asked for again: the same blocks, emptied.
  const size_t before = PlatformHeapSystemBlocks(heap);
  for (uint32_t k = 0; k < blocks.size(); k += 2) ASSERT_TRUE(PlatformHeapFree(heap, blocks[k])) << k;
  for (uint32_t k = 0; k < blocks.size(); k += 2) {
    EXPECT_FALSE(PlatformHeapKnows(heap, blocks[k])) << k;
    EXPECT_FALSE(PlatformHeapFree(heap, blocks[k])) << "freed twice " << k;
  }
  for (uint32_t k = 0; k < blocks.size(); k += 2) {
    const uint32_t size = sizes[k % 7];
    auto *block = static_cast<unsigned char *>(PlatformHeapAlloc(heap, size));
    ASSERT_NE(block, nullptr);
    for (uint32_t i = 0; i < size; i++) ASSERT_EQ(block[i], 0) << k;
    blocks[k] = block;
  }
#if !defined(__SANITIZE_ADDRESS__)
  EXPECT_EQ(PlatformHeapSystemBlocks(heap), before) << "the freed blocks served the new ones";
#endif
  (void)before;
  // Resized within and past a block's class: bytes kept, the growth zero.
  auto *grown = static_cast<unsigned char *>(PlatformHeapResize(heap, blocks[1], 12, false));
  ASSERT_NE(grown, nullptr);
  EXPECT_EQ(PlatformHeapSize(heap, grown), 12u);
  for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(grown[i], 0xA5);
  for (uint32_t i = 8; i < 12; i++) EXPECT_EQ(grown[i], 0);
  auto *large = static_cast<unsigned char *>(PlatformHeapResize(heap, grown, 4000, true));
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(PlatformHeapSize(heap, large), 4000u);
  for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(large[i], 0xA5);
  for (uint32_t i = 8; i < 4000; i++) ASSERT_EQ(large[i], 0);
  blocks[1] = large;
  auto *small = static_cast<unsigned char *>(PlatformHeapResize(heap, blocks[4], 0, false));
  ASSERT_NE(small, nullptr);
  EXPECT_EQ(PlatformHeapSize(heap, small), 0u);
  EXPECT_TRUE(PlatformHeapKnows(heap, small));
  blocks[4] = small;
  for (unsigned char *block : blocks) ASSERT_TRUE(PlatformHeapFree(heap, block));
  EXPECT_EQ(PlatformHeapBlockCount(heap), 0u);
}

// A block's run is looked for among the runs found last before the search;
// those are kept by their place in the run table, which new runs shift.
// Blocks asked about right after the runs they were found in moved must still
// be told apart from their neighbours' bytes, and freed once only.
TEST(PlatformHeap, BlocksAreFoundAfterNewRunsShiftTheTable) {
  static PlatformHeap *heap = PlatformHeapCreate();
  std::vector<std::pair<unsigned char *, uint32_t>> blocks;
  const uint32_t sizes[] = {16, 200, 40, 8, 136};
  for (uint32_t round = 0; round < 12; round++) {
    for (uint32_t k = 0; k < (32u << (round / 2)); k++) {
      const uint32_t size = sizes[(round + k) % 5];
      auto *block = static_cast<unsigned char *>(PlatformHeapAlloc(heap, size));
      ASSERT_NE(block, nullptr);
      blocks.emplace_back(block, size);
    }
    // Every block asked about after each round of new runs, the oldest first.
    for (size_t k = 0; k < blocks.size(); k += 97) {
      EXPECT_EQ(PlatformHeapSize(heap, blocks[k].first), blocks[k].second) << round << " " << k;
#if !defined(__SANITIZE_ADDRESS__)
      EXPECT_FALSE(PlatformHeapKnows(heap, blocks[k].first + 8)) << round << " " << k;
#endif
    }
  }
  for (size_t k = blocks.size(); k-- > 0;) {
    ASSERT_TRUE(PlatformHeapFree(heap, blocks[k].first)) << k;
    ASSERT_FALSE(PlatformHeapFree(heap, blocks[k].first)) << "freed twice " << k;
  }
  EXPECT_EQ(PlatformHeapBlockCount(heap), 0u);
}

// The run of a small block is first guessed from the stretch of addresses it
// lies in: guesses left by blocks of other classes, by runs added since and
// by blocks freed and handed out again never make a block unknown, another
// address known, or a block freed twice. Blocks of six classes are made in
// turn, so that their runs lie side by side and share stretches, and are
// asked about and freed in a scattered order.
TEST(PlatformHeap, BlocksAreFoundWhateverTheGuessedRunsHold) {
  static PlatformHeap *heap = PlatformHeapCreate();
  const uint32_t sizes[] = {12, 24, 56, 104, 160, 248};
  std::vector<std::pair<unsigned char *, uint32_t>> blocks;
  const size_t count = 60000;
  for (size_t k = 0; k < count; k++) {
    const uint32_t size = sizes[k % 6];
    auto *block = static_cast<unsigned char *>(PlatformHeapAlloc(heap, size));
    ASSERT_NE(block, nullptr);
    memset(block, 0xA5, size);
    blocks.emplace_back(block, size);
  }
  // 7919 is prime to count: every block once, far from its neighbours.
  for (size_t step = 0; step < count; step++) {
    const size_t k = step * 7919 % count;
    auto &[block, size] = blocks[k];
    ASSERT_EQ(PlatformHeapSize(heap, block), size) << k;
#if !defined(__SANITIZE_ADDRESS__)
    ASSERT_FALSE(PlatformHeapKnows(heap, block + 8)) << k;
#endif
    ASSERT_TRUE(PlatformHeapFree(heap, block)) << k;
    ASSERT_FALSE(PlatformHeapFree(heap, block)) << "freed twice " << k;
    // Every third block freed is handed out again at once, zero-filled.
    if (step % 3 == 0) {
      auto *again = static_cast<unsigned char *>(PlatformHeapAlloc(heap, size));
      ASSERT_NE(again, nullptr);
      for (uint32_t i = 0; i < size; i++) ASSERT_EQ(again[i], 0) << k << " " << i;
      ASSERT_EQ(PlatformHeapSize(heap, again), size);
      block = again;
    } else {
      block = nullptr;
    }
  }
  for (auto &[block, size] : blocks) {
    if (!block) continue;
    ASSERT_EQ(PlatformHeapSize(heap, block), size);
    ASSERT_TRUE(PlatformHeapFree(heap, block));
  }
  EXPECT_EQ(PlatformHeapBlockCount(heap), 0u);
}

// Blocks of a megabyte and more grow and shrink through a table of steps,
// roomy or not, across that size both ways: each keeps the bytes it had up
// to the smaller of its sizes and reads zero past them, including bytes a
// shrink dropped and a later growth took back. A refusal made to order
// leaves the block as it was.
TEST(PlatformHeap, LargeBlocksKeepTheirBytesAndGrowZeroFilled) {
  static PlatformHeap *heap = PlatformHeapCreate();
  struct Step {
    uint32_t size;
    bool roomy;
  };
  const Step steps[] = {
      {600u << 10, false},  // the first size: below a megabyte
      {1536u << 10, false}, // past it
      {3u << 20, true},     {1300u << 10, false},  // a shrink kept in place
      {2900u << 10, true},  // grown back within its room
      {9u << 20, true},     {9u << 20, false},    {100u << 10, false},  // moved down
      {5u << 20, false},
  };
  auto fill = [](unsigned char *block, uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; i += 61) block[i] = static_cast<unsigned char>(i % 251 + 1);
  };
  auto *block = static_cast<unsigned char *>(PlatformHeapAlloc(heap, steps[0].size));
  ASSERT_NE(block, nullptr);
  fill(block, 0, steps[0].size);
  uint32_t size = steps[0].size;
  for (size_t k = 1; k < sizeof steps / sizeof steps[0]; ++k) {
    const uint32_t next = steps[k].size;
    auto *resized = static_cast<unsigned char *>(PlatformHeapResize(heap, block, next, steps[k].roomy));
    ASSERT_NE(resized, nullptr) << k;
    ASSERT_EQ(PlatformHeapSize(heap, resized), next) << k;
    ASSERT_TRUE(PlatformHeapKnows(heap, resized)) << k;
    if (resized != block) EXPECT_FALSE(PlatformHeapKnows(heap, block)) << k;
    const uint32_t kept = size < next ? size : next;
    for (uint32_t i = 0; i < kept; ++i)
      ASSERT_EQ(resized[i], i % 61 == 0 ? i % 251 + 1 : 0) << "step " << k << " byte " << i;
    for (uint32_t i = kept; i < next; ++i) ASSERT_EQ(resized[i], 0) << "step " << k << " byte " << i;
    block = resized;
    size = next;
    fill(block, 0, size);
  }
  // Refused: the block stands as it was, with its bytes. A roomy growth
  // refused tries again without the room, and gets its size.
  PlatformHeapFailCountdown = 1;
  EXPECT_EQ(PlatformHeapResize(heap, block, 12u << 20, false), nullptr);
  PlatformHeapFailCountdown = 0;
  ASSERT_TRUE(PlatformHeapKnows(heap, block));
  ASSERT_EQ(PlatformHeapSize(heap, block), size);
  for (uint32_t i = 0; i < size; i += 61) ASSERT_EQ(block[i], i % 251 + 1) << i;
  PlatformHeapFailCountdown = 1;
  auto *retried = static_cast<unsigned char *>(PlatformHeapResize(heap, block, 6u << 20, true));
  PlatformHeapFailCountdown = 0;
  ASSERT_NE(retried, nullptr);
  ASSERT_EQ(PlatformHeapSize(heap, retried), 6u << 20);
  for (uint32_t i = 0; i < size; i += 61) ASSERT_EQ(retried[i], i % 251 + 1) << i;
  for (uint32_t i = size; i < (6u << 20); ++i) ASSERT_EQ(retried[i], 0) << i;
  block = retried;
  EXPECT_TRUE(PlatformHeapFree(heap, block));
  EXPECT_FALSE(PlatformHeapKnows(heap, block));
  EXPECT_EQ(PlatformHeapBlockCount(heap), 0u);
}
