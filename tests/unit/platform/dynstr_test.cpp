#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

TEST(DynStr, LayoutHasLengthBeforeAndNulAfter) {
  DynString s = DynStrAlloc("abc", 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(*reinterpret_cast<uint32_t *>(s - 4), 3u);
  EXPECT_EQ(s[3], 0);
  EXPECT_EQ(DynStrView(s), "abc");
  DynStrFree(s);
}

TEST(DynStr, NullIsTheEmptyString) {
  EXPECT_EQ(DynStrLen(nullptr), 0u);
  EXPECT_EQ(DynStrView(nullptr), "");
  DynStrFree(nullptr);
  DynString slot = nullptr;
  DynStrAssign(&slot, "xy");
  EXPECT_EQ(DynStrView(slot), "xy");
  DynStrAssign(&slot, "");
  EXPECT_EQ(slot, nullptr);
}

TEST(DynStr, EmbeddedNulsAreKept) {
  DynString s = DynStrAlloc("a\0b", 3);
  EXPECT_EQ(DynStrLen(s), 3u);
  EXPECT_EQ(s[1], 0);
  EXPECT_EQ(s[2], 'b');
  DynStrFree(s);
}

// Freed blocks may be handed out again: every length, after frees of longer,
// shorter and in-place shortened strings, gets its bytes and both NULs.
TEST(DynStr, ReusedBlocksHoldEveryLength) {
  std::vector<DynString> freed;
  for (uint32_t n = 0; n < 80; n++) freed.push_back(DynStrAlloc(nullptr, n));
  // Shorten a few in place, as code that collapses a string's spaces does.
  for (uint32_t n = 70; n < 80; n++) {
    uint32_t shorter = n - 65;
    memcpy(freed[n] - 4, &shorter, 4);
  }
  for (DynString s : freed) DynStrFree(s);
  std::string pattern(100, 'q');
  for (uint32_t n = 0; n < 80; n++) {
    DynString s = DynStrAlloc(pattern.data(), n);
    ASSERT_NE(s, nullptr) << n;
    ASSERT_EQ(DynStrLen(s), n) << n;
    ASSERT_EQ(std::string_view(s, n), std::string_view(pattern.data(), n)) << n;
    ASSERT_EQ(s[n], 0) << n;
    ASSERT_EQ(s[n + 1], 0) << n;
    DynString zeros = DynStrAlloc(nullptr, n);
    for (uint32_t i = 0; i < n + 2; i++) ASSERT_EQ(zeros[i], 0) << n << " byte " << i;
    DynStrFree(zeros);
    DynStrFree(s);
  }
}
