// The memo parts of a token slot: each part's clear function empties that
// part and nothing else, the parts and the token fill the record without a
// gap between them, and emptying a slot empties every part.
#include "token_fixture.h"

#include <string.h>

#include <vector>

namespace {

struct Range {
  size_t offset, size;
  bool Holds(size_t i) const { return i >= offset && i < offset + size; }
};

template <typename Whole, typename P>
Range RangeOf() {
  Whole record{};
  const char *base = reinterpret_cast<const char *>(&record);
  const char *part = reinterpret_cast<const char *>(static_cast<P *>(&record));
  return {static_cast<size_t>(part - base), sizeof(P)};
}

// A part's bytes in the memo record and in the slot (size 0: none there).
struct Part {
  const char *name;
  Range inRecord, inSlot;
  void (*clear)(TokenRecord &);
};

// The frame slot's fields: a name's, sharing their place with a number's value.
Range FrameSlotInSlot() {
  const TokenRecord record{};
  const char *base = reinterpret_cast<const char *>(&record);
  const size_t from = static_cast<size_t>(reinterpret_cast<const char *>(&record.SlotFunction) - base);
  const size_t to = static_cast<size_t>(reinterpret_cast<const char *>(&record.SlotNumber) - base) + sizeof(int32_t);
  return {from, to - from};
}

std::vector<Part> MemoParts() {
  return {
      {"statement", {0, 0}, RangeOf<TokenRecord, TokenStatementMemo>(), StatementMemoClear},
      {"expression", RangeOf<TokenMemo, TokenExprMemoApart>(), RangeOf<TokenRecord, TokenExprMemo>(), ExprMemoClear},
      {"scan", RangeOf<TokenMemo, TokenScanMemo>(), {0, 0}, ScanMemoClear},
      {"frame slot", {0, 0}, FrameSlotInSlot(), FrameSlotMemoClear},
      {"case", RangeOf<TokenMemo, TokenCaseMemo>(), {0, 0}, CaseMemoClear},
  };
}

// Every memo byte of the slot and of its memo record set, the replay program
// excepted: a clear would free it.
void Fill(TokenRecord &slot) {
  TokenMemo &memo = TokenMemoFor(slot);
  memset(&memo, 0xab, sizeof memo);
  for (const Part &part : MemoParts())
    memset(reinterpret_cast<char *>(&slot) + part.inSlot.offset, 0xcd, part.inSlot.size);
  slot.ExprReplay = nullptr;
}

void ExpectFilled(const std::vector<Range> &ranges, size_t whole) {
  std::vector<int> owners(whole, 0);
  size_t total = 0;
  for (const Range &range : ranges) {
    total += range.size;
    for (size_t i = range.offset; i < range.offset + range.size; ++i) owners[i] += 1;
  }
  for (size_t i = 0; i < owners.size(); ++i) EXPECT_EQ(owners[i], 1) << "byte " << i;
  EXPECT_EQ(total, whole);
}

class TokenMemoSlots : public TokenTest {};

TEST_F(TokenMemoSlots, EachClearEmptiesItsOwnPartOnly) {
  Load("a = 1\r\n");
  for (const Part &part : MemoParts()) {
    TokenRecord &slot = Slot(0);
    Fill(slot);
    const TokenMemo before = TokenMemoOf(slot);
    const TokenRecord slotBefore = slot;
    part.clear(slot);
    const auto *bytes = reinterpret_cast<const unsigned char *>(&TokenMemoOf(slot));
    const auto *old = reinterpret_cast<const unsigned char *>(&before);
    for (size_t i = 0; i < sizeof before; ++i)
      ASSERT_EQ(bytes[i], part.inRecord.Holds(i) ? 0 : old[i]) << part.name << " record byte " << i;
    bytes = reinterpret_cast<const unsigned char *>(&slot);
    old = reinterpret_cast<const unsigned char *>(&slotBefore);
    for (size_t i = 0; i < sizeof slot; ++i)
      ASSERT_EQ(bytes[i], part.inSlot.Holds(i) ? 0 : old[i]) << part.name << " slot byte " << i;
  }
  // A slot without a memo record has every part of it empty: a clear makes none.
  TokenSlotsClear(0, TokenCacheSlots);
  for (const Part &part : MemoParts()) part.clear(Slot(0));
  EXPECT_EQ(Slot(0).MemoLink, 0u);
  EXPECT_EQ(TokenMemoRecordsInUse(), 0);
}

TEST(TokenMemoParts, PartsAndTokenFillTheRecord) {
  // The frame slot lies inside the token's part (where a number keeps its value).
  // Beside the parts, a slot holds its kept text and its own offset.
  const TokenRecord whole{};
  const auto at = [&whole](const void *field) {
    return static_cast<size_t>(static_cast<const char *>(field) - reinterpret_cast<const char *>(&whole));
  };
  std::vector<Range> record, slot{RangeOf<TokenRecord, TokenSlotRead>(), RangeOf<TokenRecord, TokenMemoLink>(),
                                  {at(&whole.Text), sizeof whole.Text}, {at(&whole.Position), sizeof whole.Position}};
  const Range token = RangeOf<TokenRecord, TokenSlotRead>();
  for (const Part &part : MemoParts()) {
    if (part.inRecord.size) record.push_back(part.inRecord);
    if (!part.inSlot.size) continue;
    if (token.Holds(part.inSlot.offset)) EXPECT_TRUE(token.Holds(part.inSlot.offset + part.inSlot.size - 1)) << part.name;
    else slot.push_back(part.inSlot);
  }
  ExpectFilled(record, sizeof(TokenMemo));
  ExpectFilled(slot, sizeof(TokenRecord));
  // What every character of a text costs stays small: a pointer, and a
  // record only where a read begins, with most memos apart.
  EXPECT_LE(sizeof(TokenRecord), 64u);
}

TEST_F(TokenMemoSlots, EmptiedSlotsHoldNoMemo) {
  Load("a = 1\r\nb = 2\r\n");
  while (TokenCode != TokenCodeEndOfFile && !AbortFlag) TokenGetNext();
  for (int32_t at : {0, 2, 7}) {
    Slot(at).StatementMemo = 3;
    Slot(at).ExprSeen = 1;
    Slot(at).SlotNumber = 4;
    TokenMemo &memo = TokenMemoFor(Slot(at));
    memo.ExprTypeCache = 5;
    memo.SkipTarget = 9;
    memo.SkipMemoKind = 2;
    memo.NextHasVariable = 1;
    memo.CaseItemsMemo = -1;
  }
  ASSERT_GE(TokenMemoRecordsInUse(), 3);
  TokenSlotsClear(0, TokenCacheSlots);
  // Every offset reads as the empty slot (its own record's position aside).
  for (int32_t i = 0; i < TokenCacheSlots; ++i)
    ASSERT_EQ(memcmp(&TokenSlotPeek(i), &TokenSlotNone, sizeof(TokenRecord) - sizeof(int32_t)), 0) << i;
  EXPECT_EQ(TokenMemoRecordsInUse(), 0);
}

}  // namespace

// The slot reader: the kinds it says it loads are the kinds its load takes,
// and every kind's load leaves the cursor alone.
class SlotReader : public TokenTest {};

TEST_F(SlotReader, KindsLoadedAreTheKindsTheLoadTakes) {
  Load("a b");
  for (int32_t kind = 0; kind < 0x410; ++kind) {
    TokenRecord &slot = Slot(0);
    slot = TokenRecord{};
    slot.Kind = static_cast<int16_t>(kind);
    slot.Class = TokenClassNumericVariable;
    slot.NextPosition = 2;
    slot.CachedScopeSerial = ScopeSerial;
    SourcePosition = 7;
    TokenStartPosition = 5;
    TokenPointer = nullptr;
    const SlotLoad load = TokenSlotLoad(&slot);
    ASSERT_EQ(TokenSlotKindLoads(kind), load != SlotLoad::Other) << kind;
    ASSERT_EQ(SourcePosition, 7) << kind;
    ASSERT_EQ(TokenStartPosition, 5) << kind;
    ASSERT_EQ(TokenPointer, nullptr) << kind;
  }
  // A local of another scope is no load: its re-read decides.
  Slot(0).Kind = TokenClassLocalVariable;
  Slot(0).CachedScopeSerial = ScopeSerial + 1;
  EXPECT_EQ(TokenSlotLoad(&Slot(0)), SlotLoad::StaleLocal);
}
