#include "platform/platform.h"

#include <gtest/gtest.h>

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
