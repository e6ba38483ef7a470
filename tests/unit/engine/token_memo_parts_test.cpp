// The memo parts of a token slot: each part's clear function empties that
// part and nothing else, the parts and the token fill the record without a
// gap between them, and emptying a slot empties every part.
#include "token_fixture.h"

#include <string.h>

#include <vector>

namespace {

struct Part {
  const char *name;
  size_t offset, size;
  void (*clear)(TokenRecord &);
};

template <typename P>
Part PartOf(const char *name, void (*clear)(TokenRecord &)) {
  TokenRecord record{};
  const char *base = reinterpret_cast<const char *>(&record);
  const char *part = reinterpret_cast<const char *>(static_cast<P *>(&record));
  return {name, static_cast<size_t>(part - base), sizeof(P), clear};
}

std::vector<Part> MemoParts() {
  return {
      PartOf<TokenStatementMemo>("statement", StatementMemoClear),
      PartOf<TokenExprMemo>("expression", ExprMemoClear),
      PartOf<TokenScanMemo>("scan", ScanMemoClear),
      PartOf<TokenFrameSlotMemo>("frame slot", FrameSlotMemoClear),
      PartOf<TokenCaseMemo>("case", CaseMemoClear),
  };
}

// Every byte set, the replay program excepted: a clear would free it.
void Fill(TokenRecord &record) {
  memset(&record, 0xab, sizeof record);
  record.ExprReplay = nullptr;
}

TEST(TokenMemoParts, EachClearEmptiesItsOwnPartOnly) {
  for (const Part &part : MemoParts()) {
    TokenRecord record;
    Fill(record);
    TokenRecord before = record;
    part.clear(record);
    const auto *bytes = reinterpret_cast<const unsigned char *>(&record);
    const auto *old = reinterpret_cast<const unsigned char *>(&before);
    for (size_t i = 0; i < sizeof record; ++i) {
      const bool inside = i >= part.offset && i < part.offset + part.size;
      ASSERT_EQ(bytes[i], inside ? 0 : old[i]) << part.name << " byte " << i;
    }
  }
}

TEST(TokenMemoParts, PartsAndTokenFillTheRecord) {
  std::vector<Part> parts = MemoParts();
  parts.push_back(PartOf<TokenSlotRead>("token", nullptr));
  std::vector<int> owners(sizeof(TokenRecord), 0);
  size_t total = 0;
  for (const Part &part : parts) {
    total += part.size;
    for (size_t i = part.offset; i < part.offset + part.size; ++i) owners[i] += 1;
  }
  for (size_t i = 0; i < owners.size(); ++i) EXPECT_EQ(owners[i], 1) << "byte " << i;
  EXPECT_EQ(total, sizeof(TokenRecord));
}

class TokenMemoSlots : public TokenTest {};

TEST_F(TokenMemoSlots, EmptiedSlotsHoldNoMemo) {
  Load("a = 1\r\nb = 2\r\n");
  while (TokenCode != TokenCodeEndOfFile && !AbortFlag) TokenGetNext();
  for (int32_t at : {0, 2, 7}) {
    TokenRecord &slot = Slot(at);
    slot.StatementMemo = 3;
    slot.ExprSeen = 1;
    slot.ExprTypeCache = 5;
    slot.SkipTarget = 9;
    slot.SkipMemoKind = 2;
    slot.NextHasVariable = 1;
    slot.SlotNumber = 4;
    slot.CaseItemsMemo = -1;
  }
  TokenSlotsClear(0, TokenCacheSlots);
  const TokenRecord empty{};
  for (int32_t i = 0; i < TokenCacheSlots; ++i) ASSERT_EQ(memcmp(&Slot(i), &empty, sizeof empty), 0) << i;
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
