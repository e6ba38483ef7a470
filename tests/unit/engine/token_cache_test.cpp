// Sizing the token cache: one slot per offset of the text plus 200, grown
// and shrunk in place for appended text, refused when it cannot be had.
#include "token_fixture.h"

namespace {

class TokenCache : public TokenTest {};

TEST_F(TokenCache, SizedToTheTextPlus200) {
  Load("a \"s\"");
  EXPECT_EQ(TokenCacheSlots, 105 + 201);
  for (int32_t i = 0; i < TokenCacheSlots; ++i) ASSERT_EQ(Slot(i).Kind, 0) << i;
}

TEST_F(TokenCache, ResizeKeepsTheSlotsThatRemain) {
  Load("a \"s\"");
  TokenGetNext();
  TokenGetNext();
  ASSERT_EQ(Kept(1), "s");
  ASSERT_TRUE(TokenCacheResize(1000));
  EXPECT_EQ(TokenCacheSlots, 1201);
  EXPECT_EQ(Slot(0).Kind, TokenClassIdentifier);
  EXPECT_EQ(Kept(1), "s");
  EXPECT_EQ(TokenPointer, &Slot(1));
  for (int32_t i = 306; i < TokenCacheSlots; ++i) ASSERT_EQ(Slot(i).Kind, 0) << i;
  // Shrinking releases the texts of the slots that go.
  ASSERT_TRUE(TokenCacheResize(0));
  EXPECT_EQ(TokenCacheSlots, 201);
  EXPECT_EQ(Kept(1), "s");
}

TEST_F(TokenCache, OutOfRangeLengthsAreRefused) {
  Load("abc");
  TokenGetNext();
  EXPECT_FALSE(TokenCacheSize(-1));
  EXPECT_EQ(LastErrorCode, 999999);
  AbortFlag = 0;
  EXPECT_FALSE(TokenCacheResize(INT32_MAX));
  EXPECT_FALSE(TokenCacheSize(INT32_MAX - 100));
  // The cache is as it was.
  EXPECT_EQ(TokenCacheSlots, 103 + 201);
  EXPECT_EQ(Slot(0).Kind, TokenClassIdentifier);
}

// The bound of written slots: every slot from it on is empty, so a clear or a
// copy stops there; a clear that reaches it lowers it to its start.
TEST_F(TokenCache, WrittenSlotsLieBelowTheBound) {
  // A token stands in the slot where the blanks before it begin: the literal
  // in slot 1, the last name in slot 7.
  Load("a   \"s\" b");
  EXPECT_EQ(TokenSlotsDirtyEnd, 0);
  do TokenGetNext();
  while (TokenCode != TokenCodeEndOfFile);
  EXPECT_EQ(TokenSlotsDirtyEnd, 10);  // the cursor's slot behind the last name counts
  for (int32_t i = 10; i < TokenCacheSlots; ++i) ASSERT_EQ(TokenSlotPeek(i).Kind, 0) << i;
  // Growing copies what lies below the bound; the rest is empty.
  ASSERT_TRUE(TokenCacheResize(5000));
  EXPECT_EQ(Kept(1), "s");
  EXPECT_EQ(Slot(7).Kind, TokenClassIdentifier);
  // A clear inside the written part leaves the bound; one that reaches it
  // empties the slots and lowers it to its start.
  TokenSlotsClear(0, 1);
  EXPECT_EQ(TokenSlotsDirtyEnd, 10);
  EXPECT_EQ(TokenSlotPeek(0).Kind, 0);
  TokenSlotsClear(1, TokenCacheSlots);
  EXPECT_EQ(TokenSlotsDirtyEnd, 1);
  EXPECT_EQ(Kept(1), "");
  for (int32_t i = 1; i < 10; ++i) ASSERT_EQ(TokenSlotPeek(i).Kind, 0) << i;
  // Read again from there, the slots are scanned afresh.
  SourcePosition = 1;
  TokenGetNext();
  EXPECT_EQ(TokenClass, TokenClassStringLiteral);
  EXPECT_EQ(Kept(1), "s");
  EXPECT_EQ(TokenSlotsDirtyEnd, 8);
  ASSERT_TRUE(TokenCacheResize(0));
  EXPECT_EQ(Kept(1), "s");
}

}  // namespace
