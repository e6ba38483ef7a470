// SELECT CASE: Select computes the value once and opens a level holding it;
// each CASE compares it with its items, and the branches not taken are passed
// by two forward scans that count nested blocks on SelectLevel itself; a scan
// that can be replayed is memoised in the slot where it begins (flow/skip_memo.h).
#include "flow/skip_memo.h"

#include "eval/eval.h"
#include "lib/text/text.h"
#include "engine/loader.h"
#include "engine/keyword_ids.h"
#include "engine/tokens.h"

#include <exception>
#include <new>
#include <string>

namespace {

// Makes room for level n in both tables, contents kept. False (error 0
// raised) when memory runs out.
bool SelectTablesHold(int32_t n) {
  if (n < static_cast<int32_t>(SelectRecords.size())) return true;
  try {
    size_t size = static_cast<size_t>(n) + SelectStackSize;
    SelectRecords.resize(size);
    SelectStrings.resize(size, nullptr);
  } catch (const std::bad_alloc &) {
    RaiseRunTimeError(ErrRunTime, "Out of memory");
    return false;
  }
  return true;
}

// After SELECT: CASE opens a nested block; after END: SELECT closes one, and
// the end of a running body stops the scan. Anything else is given back to be
// read again.
void PairStep(int32_t code, SkipRecorder &reads) {
  if (code == KeywordIdEnd && ScanLeavesBody(TokenStartPosition)) {
    RaiseRunTimeError(ErrSelectWithoutEnd, "");
    return;
  }
  int32_t position = SourcePosition;
  reads.Read();
  if (code == KeywordIdSelect && TokenCode == KeywordIdCase) SelectLevel += 1;
  else if (code == KeywordIdEnd && TokenCode == KeywordIdSelect) SelectLevel -= 1;
  else SourcePosition = position;
}

// The tokens at which the two scans stop: the SELECT of END SELECT, and for
// the scan to the next CASE that CASE.
constexpr auto EndSelectStop = [](int32_t code) { return code == KeywordIdSelect; };
constexpr auto NextCaseStop = [](int32_t code) { return code == KeywordIdSelect || code == KeywordIdCase; };

bool Compare(int32_t op, int c) {
  switch (op) {
    case OpAssign: return c == 0;
    case RelNotEqual: return c != 0;
    case RelLess: return c < 0;
    case RelLessEqual: return c <= 0;
    case RelGreater: return c > 0;
    case RelGreaterEqual: return c >= 0;
    default: return false;   // the range test has no meaning as an item
  }
}

// -1, 0 or 1 for numbers; 2 when a NaN leaves them unordered.
int NumberOrder(ExtendedValue a, ExtendedValue b) {
  if (a < b) return -1;
  if (a > b) return 1;
  if (a == b) return 0;
  return 2;
}

bool NumberItemMatches(int32_t op, bool range, ExtendedValue s, ExtendedValue v, ExtendedValue h) {
  if (op) {
    int c = NumberOrder(s, v);
    return c != 2 && Compare(op, c);
  }
  if (range) return v <= s && s <= h;
  return s == v;
}

bool TextItemMatches(int32_t op, bool range, std::string_view s, std::string_view v, std::string_view h) {
  if (op) return Compare(op, TextCompare(s, v));
  if (range) return TextCompare(v, s) <= 0 && TextCompare(s, h) <= 0;
  return s == v;  // byte-wise, as TextCompare orders them
}

// The items after a matching one: passed up to the ":" or line end that ends
// them, which is left to be read next.
void PassRemainingItems() {
  AllowUnknownIdentifiers = 1;
  NoIdentifierLookup = 1;
  while (!AbortFlag) {
    InlineGetToken();
    if (TokenCode == OpColon || TokenCode == TokenCodeEndOfLine || TokenCode == TokenCodeEndOfFile) {
      SourcePosition = TokenStartPosition;
      break;
    }
  }
  NoIdentifierLookup = 0;
  AllowUnknownIdentifiers = 0;
}

// The two scans read in full, kept apart from their memoised replays.
[[gnu::noinline]] void ScanToEndSelect(int32_t start) {
  SkipRecorder reads;
  while (SelectLevel >= start && !AbortFlag && TokenCode != TokenCodeEndOfFile) {
    reads.Read();
    if (TokenCode == KeywordIdSelect || TokenCode == KeywordIdEnd) PairStep(TokenCode, reads);
  }
  if (SelectLevel < start && TokenCode == KeywordIdSelect) reads.Store(SkipMemoCaseEnd);
}

// True when it stopped at a CASE of the block, which is left to be read next.
[[gnu::noinline]] bool ScanToNextCase(int32_t start) {
  SkipRecorder reads;
  bool found = false;
  while (!found && SelectLevel >= start && !AbortFlag && TokenCode != TokenCodeEndOfFile) {
    reads.Read();
    if (TokenCode == KeywordIdSelect || TokenCode == KeywordIdEnd) {
      PairStep(TokenCode, reads);
    } else if (TokenCode == KeywordIdCase && SelectLevel == start) {
      SourcePosition = TokenStartPosition;
      found = true;
    }
  }
  if (found || (SelectLevel < start && TokenCode == KeywordIdSelect)) reads.Store(SkipMemoCaseNext);
  return found;
}

// The CASE memo: a CASE whose items are all number literals (or, under a
// text value, all string literals), each perhaps behind a relational operator
// or followed by To and a second literal, read the same on every pass. Its
// list is kept in a side table once a pass read every item, and a later pass
// compares the SELECT value with the list and ends as the full read ends:
// every item read, the last To among them the last keyword, the ":" or line
// end behind them read and given back. A text literal is read from its slot
// on each pass, as the full read borrows it.
struct CaseItem {
  ExtendedValue low, high;
  int32_t op;
  uint8_t range;
  int32_t lowText, highText;   // text items: the slots of their literals
};
struct CaseMemo {
  int32_t start;     // where the items begin (behind the CASE keyword)
  int32_t first;     // the first item in CaseMemoItems
  int32_t count;
  int32_t end;       // where the read of the ":" or line end behind them begins
  int32_t keyword;   // the slot of the last To; -1 none
  uint8_t text;      // items of string literals, for a text value
};
// Element 0 is no CASE's. Bounded like the scans' side table.
std::vector<CaseMemo> CaseMemos;
std::vector<CaseItem> CaseMemoItems;
constexpr size_t CaseMemoItemsLimit = size_t{1} << 20;
constexpr int32_t CaseItemsHeld = 16;

// The slot of a number literal (with text, of a string literal) at position,
// its value in value or its slot in text, and its successor's position in
// next; null for anything else.
const TokenRecord *LiteralAt(int32_t position, bool textual, ExtendedValue &value, int32_t &text,
                             int32_t &next) {
  const TokenRecord *slot = TokenSlotOf(position);
  const int32_t at = static_cast<int32_t>(slot - TokenArray);
  if (slot->Kind != (textual ? TokenClassStringLiteral : TokenClassNumberLiteral) || slot->NextPosition <= at)
    return nullptr;
  if (textual) text = at;
  else value = slot->LiteralValue;
  next = slot->NextPosition;
  return slot;
}

// The items from start to end taken from the tokens (a literal's value is
// the value its read gives): false unless the tokens there are literals,
// relational operators, To and commas only, the list ending at end.
bool CaseItemsFromTokens(int32_t start, int32_t end, bool textual, CaseItem *items, int32_t &count,
                         int32_t &keyword) {
  int32_t position = start;
  count = 0;
  keyword = -1;
  for (;;) {
    if (count == CaseItemsHeld) return false;
    CaseItem &item = items[count++];
    const TokenRecord *slot = TokenSlotOf(position);
    item.op = 0;
    item.range = 0;
    item.low = 0;
    item.high = 0;
    item.lowText = 0;
    item.highText = 0;
    if (slot->Kind == TokenClassRelational) {
      item.op = slot->Code;
      if (slot->NextPosition <= static_cast<int32_t>(slot - TokenArray)) return false;
      position = slot->NextPosition;
      slot = TokenSlotOf(position);
    }
    if (!LiteralAt(position, textual, item.low, item.lowText, position)) return false;
    slot = TokenSlotOf(position);
    if (slot->Kind == TokenClassKeyword && slot->Code == KeywordIdTo) {
      item.range = 1;
      keyword = static_cast<int32_t>(slot - TokenArray);
      if (slot->NextPosition <= keyword ||
          !LiteralAt(slot->NextPosition, textual, item.high, item.highText, position))
        return false;
      slot = TokenSlotOf(position);
    }
    if (slot->Kind != TokenClassDelimiter) return false;
    if (slot->Code == OpComma) {
      if (slot->NextPosition <= static_cast<int32_t>(slot - TokenArray)) return false;
      position = slot->NextPosition;
      continue;
    }
    if (position != end || (slot->Code != TokenCodeEndOfLine && slot->Code != OpColon)) return false;
    return true;
  }
}

// The memo of the CASE whose items begin at start, or null.
[[gnu::always_inline]] inline const CaseMemo *CaseMemoAt(int32_t start) {
  const int32_t index = TokenMemoOf(*TokenSlotOf(start)).CaseItemsMemo;
  // The index is tested against the table's length in bytes, which needs no
  // division by the record's size: the table holds at most one memo per item
  // (CaseMemoItemsLimit), so the product stays far within 32 bits.
  static_assert(CaseMemoItemsLimit * sizeof(CaseMemo) < (size_t{1} << 31));
  const size_t bytes = reinterpret_cast<const char *>(CaseMemos.data() + CaseMemos.size()) -
                       reinterpret_cast<const char *>(CaseMemos.data());
  if (index <= 0 || static_cast<size_t>(index) * sizeof(CaseMemo) >= bytes) return nullptr;
  const CaseMemo *memo = CaseMemos.data() + index;
  return memo->start == start ? memo : nullptr;
}

// Files the items a pass read (as numbers, or with textual as texts) from
// start to end when they are literals; nothing without room, nor over a
// memo of the other kind that a value of changing type left there.
[[gnu::noinline, gnu::cold]] void CaseMemoFile(int32_t start, int32_t end, bool textual) {
  TokenMemo &key = TokenMemoFor(*TokenSlotOf(start));
  if (key.CaseItemsMemo < 0 || CaseMemoAt(start)) return;
  CaseItem items[CaseItemsHeld];
  int32_t count = 0, keyword = -1;
  if (!CaseItemsFromTokens(start, end, textual, items, count, keyword)) {
    key.CaseItemsMemo = -1;   // items that are no literals stay so: not tried again
    return;
  }
  if (CaseMemoItems.size() + static_cast<size_t>(count) > CaseMemoItemsLimit) return;
  try {
    ReserveMore(CaseMemoItems, static_cast<size_t>(count), CaseMemoItemsLimit);
    if (CaseMemos.empty()) CaseMemos.push_back(CaseMemo{});
    ReserveMore(CaseMemos, 1);
  } catch (const std::exception &) {
    return;   // a memo is only a saving: without room the items are read in full
  }
  CaseMemo memo;
  memo.start = start;
  memo.first = static_cast<int32_t>(CaseMemoItems.size());
  memo.count = count;
  memo.end = end;
  memo.keyword = keyword;
  memo.text = textual ? 1 : 0;
  CaseMemoItems.insert(CaseMemoItems.end(), items, items + count);
  key.CaseItemsMemo = static_cast<int32_t>(CaseMemos.size());
  CaseMemos.push_back(memo);
}

// The text of a memoised item's literal; false when its slot holds none or
// the full read would not take it as the single atom it memoised there
// (which it reads without a nesting guard).
[[gnu::always_inline]] inline bool LiteralText(int32_t slot, std::string_view &text) {
  const TokenRecord &literal = TokenSlotPeek(slot);
  if (literal.Kind != TokenClassStringLiteral) return false;
  const TokenRecord &memo = TokenSlotPeek(literal.NextPosition);
  if (!memo.ExprSeen || !memo.ExprSingleAtom) return false;
  text = DynStrView(TokenSlotText(slot));
  return true;
}

// The first of the memo's text items that the value s matches (-1 none);
// false when a literal is gone from its slot.
bool TextItemsMatch(const CaseMemo &memo, std::string_view s, int32_t &matchedAt) {
  const CaseItem *item = CaseMemoItems.data() + memo.first;
  for (int32_t i = 0; i < memo.count; ++i, ++item) {
    std::string_view low, high;
    if (!LiteralText(item->lowText, low) || (item->range && !LiteralText(item->highText, high))) return false;
    // A plain item is the equality of byte runs, tested here without a call.
    if (!item->op && !item->range ? s == low : TextItemMatches(item->op, item->range, s, low, high)) {
      matchedAt = i;
      return true;
    }
  }
  return true;
}

// A CASE served by its memo, from its items' start, up to the skip to the
// next CASE when nothing matched: false, nothing read, when it has none of
// the value's kind.
[[gnu::always_inline]] inline bool CaseMemoReplay(SelectRecord &record, int32_t itemsStart) {
  const CaseMemo *memo = CaseMemoAt(itemsStart);
  if (!memo) return false;
  int32_t matchedAt = -1;
  if (record.ValueType == MainTypeString) {
    if (!memo->text) return false;
    const int32_t index = record.StringIndex;
    if (index < 1 || index >= static_cast<int32_t>(SelectStrings.size())) return false;
    if (!TextItemsMatch(*memo, DynStrView(SelectStrings[static_cast<size_t>(index)]), matchedAt)) return false;
  } else {
    if (memo->text) return false;
    const ExtendedValue s = record.NumericValue;
    const CaseItem *item = CaseMemoItems.data() + memo->first;
    for (int32_t i = 0; i < memo->count; ++i, ++item) {
      if (NumberItemMatches(item->op, item->range, s, item->low, item->high)) {
        matchedAt = i;
        break;
      }
    }
  }
  if (matchedAt >= 0) {
    record.Matched = 1;
    if (matchedAt + 1 < memo->count) {
      // As the pass over the items after the matching one leaves them.
      NoIdentifierLookup = 0;
      AllowUnknownIdentifiers = 0;
    }
  }
  if (memo->keyword >= 0) TokenKeyword = TokenSlotPeek(memo->keyword).KeywordRef;
  // The ":" or line end behind the items, loaded as the reader loads a
  // delimiter, and given back.
  const int32_t end = memo->end;
  TokenRecord *const delimiter = TokenSlotOf(end);
  if (delimiter->Kind == TokenClassDelimiter) [[likely]] {
    (void)TokenSlotLoadAs(TokenClassDelimiter, delimiter);
    TokenStartPosition = end;
    TokenPointer = delimiter;
    SourcePosition = end;
    return true;
  }
  SourcePosition = end;
  InlineGetToken();
  SourcePosition = TokenStartPosition;
  return true;
}

// The kept string values go at the latest when the process ends, should the
// engine's release not have freed them.
struct SelectStringsAtExit {
  ~SelectStringsAtExit() {
    for (DynString &text : SelectStrings) {
      DynStrFree(text);
      text = nullptr;
    }
  }
} StringsAtExit;

}  // namespace

void SelectTablesRelease() {
  std::vector<int32_t>().swap(SkipMemoLocalReads);
  std::vector<CaseMemo>().swap(CaseMemos);
  std::vector<CaseItem>().swap(CaseMemoItems);
  for (DynString &text : SelectStrings) {
    DynStrFree(text);
    text = nullptr;
  }
  SelectRecords.assign(SelectStackSize + 1, SelectRecord{});
  SelectStrings.assign(SelectStackSize + 1, nullptr);
}

void Select() {
  TokenStartPosition = SourcePosition;
  ReadWordOrDelimiter();
  if (TokenCode != KeywordIdCase) {
    RaiseRunTimeError(ErrCaseExpected, "");
    return;
  }
  // The probe's answer remembered where it begins is read there at once.
  const int32_t cached = TokenArray && SourceText ? TokenMemoOf(TokenSlotPeek(SourcePosition)).ExprTypeCache : 0;
  int32_t type = cached ? cached : Quorvelin_DetermineType();
  // The forward scans count the closing words they pass, so text that closes
  // more blocks than it opens can leave a level below 0 (for SELECT, WHILE,
  // FOR and DO alike): below 0 no block is open, as at 0, and an opener never
  // indexes below its table.
  if (SelectLevel < 0) SelectLevel = 0;
  SelectLevel += 1;
  int32_t n = SelectLevel;
  if (!SelectTablesHold(n)) return;
  if (type == MainTypeString) {
    TextItem text;
    ParseStringItem(text, nullptr);
    SelectRecord &record = SelectRecords[n];
    record.StringIndex = n;
    record.ValueType = MainTypeString;
    record.Matched = 0;
    // The value is written where the last one at this level lies.
    if (text.filled) {
      TextItemStore(SelectStrings[n], text);
    } else {
      DynStrFree(SelectStrings[n]);
      SelectStrings[n] = nullptr;
    }
  } else if (type == MainTypeNumber) {
    ExtendedValue value = 0;
    InlineAtomArgument(value);
    SelectRecord &record = SelectRecords[n];
    record.StringIndex = n;
    record.ValueType = MainTypeNumber;
    record.Matched = 0;
    record.NumericValue = value;
  } else {
    RaiseRunTimeError(ErrSelectExpressionExpected, "");
    return;
  }
  // The first CASE behind the line end runs at once when the loop's
  // memoised pass would run it next, as a CASE runs the one after it.
  if (ChainedStatementBehindSeparators(KeywordIdCase, &Case)) Case();
}

DynString SelectExpression() {
  int32_t n = SelectLevel;
  if (n <= 0 || n >= static_cast<int32_t>(SelectRecords.size())) return nullptr;
  const SelectRecord &record = SelectRecords[n];
  if (record.ValueType == MainTypeString) {
    int32_t index = record.StringIndex;
    if (index < 1 || index >= static_cast<int32_t>(SelectStrings.size())) return nullptr;
    return TextCopy(DynStrView(SelectStrings[index]));
  }
  if (record.ValueType == MainTypeNumber) return DynStrFromView(NumberToText(record.NumericValue, 15, false));
  return nullptr;
}

namespace {

// The items of the CASE at level n read in full, the memo of them filed when
// memos allows; false when the CASE is CASE ELSE.
[[gnu::always_inline]] inline bool CaseItemsRead(int32_t n, int32_t itemsStart, bool memos) {
  // The first item's first token, read for the look at ELSE. The first pass
  // of the loop below reads it again; a slot whose read leaves the same
  // globals however often it is read is not read twice.
  const TokenRecord *first = TokenSlotOf(SourcePosition);
  bool rereadSame = first->Kind == TokenClassRelational || first->Kind == TokenClassNumberLiteral ||
                    first->Kind == TokenClassStringLiteral || first->Kind == TokenClassDelimiter ||
                    first->Kind == TokenClassKeyword || first->Kind == TokenClassGlobalVariable;
  InlineGetToken();
  if (TokenCode == KeywordIdElse) return false;
  SourcePosition = TokenStartPosition;
  int32_t type = SelectRecords[n].ValueType;
  ExtendedValue s = 0;
  // The value is read where it is kept; an item that may run code copies it first.
  TextItem sText;
  if (type == MainTypeNumber) {
    s = SelectRecords[n].NumericValue;
  } else if (type == MainTypeString) {
    sText.view = DynStrView(SelectStrings[SelectRecords[n].StringIndex]);
  } else {
    RaiseRunTimeError(ErrSelectExpressionExpected, "");
  }
  bool matched = false, more = true;
  while (!AbortFlag && !matched && more) {
    int32_t op = 0;
    bool range = false;
    more = false;
    if (rereadSame) {
      rereadSame = false;
      SourcePosition = first->NextPosition;
    } else {
      InlineGetToken();
    }
    if (TokenClass == TokenClassRelational) op = TokenCode;
    else SourcePosition = TokenStartPosition;
    ExtendedValue v = 0, h = 0;
    TextItem vText, hText;
    vText.next = &sText;
    if (type == MainTypeNumber) InlineAtomArgument(v);
    else ParseStringItem(vText, &sText);
    InlineGetToken();
    if (TokenCode == OpComma) {
      more = true;
    } else if (TokenCode == KeywordIdTo) {
      range = true;
      if (type == MainTypeNumber) ParseNumberInPlace(h);
      else ParseStringItem(hText, &vText);
      InlineGetToken();
      if (TokenCode == OpComma) more = true;
      else SourcePosition = TokenStartPosition;
    } else {
      SourcePosition = TokenStartPosition;
    }
    if (!AbortFlag) {
      matched = type == MainTypeNumber
                    ? NumberItemMatches(op, range, s, v, h)
                    : TextItemMatches(op, range, sText.view, vText.view, hText.view);
    }
    if (matched) {
      SelectRecords[n].Matched = 1;
      if (more) PassRemainingItems();
    }
  }
  // Every item read (none passed behind a match): the list can be filed.
  if (memos && !AbortFlag && !(matched && more)) CaseMemoFile(itemsStart, SourcePosition, type == MainTypeString);
  return true;
}

}  // namespace

namespace {

bool NextCaseFound();
bool NextCaseChained();

}  // namespace

namespace {

// Whether the items of a CASE under record can be memoised or replayed.
[[gnu::always_inline]] inline bool CaseMemosFor(const SelectRecord &record) {
  return CaseItemsMemoEnabled && (record.ValueType == MainTypeNumber || record.ValueType == MainTypeString);
}

// The CASEs of an unmatched SELECT at level n from the cursor on, each
// behind one that did not match taken at once (see Case).
[[gnu::noinline]] void UnmatchedCases(int32_t n, SelectRecord *record) {
  bool memos = CaseMemosFor(*record);
  for (;;) {
    const int32_t itemsStart = SourcePosition;
    if (!(memos && CaseMemoReplay(*record, itemsStart))) {
      if (!CaseItemsRead(n, itemsStart, memos)) return;
      // The items may have run code that grew the tables.
      record = &SelectRecords[static_cast<size_t>(n)];
      memos = CaseMemosFor(*record);
    }
    if (record->Matched) return;
    if (!NextCaseChained()) return;
  }
}

}  // namespace

// A CASE that does not match passes its branch to the next CASE of the block,
// which the statement loop would read and run next: it runs here at once
// when the loop's memoised pass would run it (ChainedStatementStart). That
// CASE is of the same level and its record still unmatched (the skip counts
// the levels it passes, and runs nothing), so only its items are read. The
// test of the level and the skip behind a matched branch are taken into the
// main flow's memoised pass and into Select by the link-time optimiser (a
// build without it keeps the call, hence the silenced warning).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] void Case() {
  const int32_t n = SelectLevel;
  if (n <= 0 || n >= static_cast<int32_t>(SelectRecords.size())) {
    RaiseRunTimeError(ErrRunTime, "CASE without SELECT");
    return;
  }
  SelectRecord *record = &SelectRecords[static_cast<size_t>(n)];
  if (record->Matched == 1) {
    SkipToEndSelect();
    return;
  }
  UnmatchedCases(n, record);
}
#pragma GCC diagnostic pop

// Taken into Case, and so into the main flow's memoised pass, by the
// link-time optimiser (a build without it keeps the call, hence the silenced
// warning).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] void SkipToEndSelect() {
  AllowUnknownIdentifiers = 1;
  NoIdentifierLookup = 1;
  int32_t start = SelectLevel;
  const ScanStart before = ScanBegins();
  if (SkipMemoReplay(SkipMemoCaseEnd, EndSelectStop)) {
    SelectLevel = start - 1;
    SkipMemoCheck(before, [&] { ScanToEndSelect(start); });
  } else {
    ScanToEndSelect(start);
  }
  CheckSelectLevel();
  NoIdentifierLookup = 0;
  AllowUnknownIdentifiers = 0;
}
#pragma GCC diagnostic pop

void SkipToNextCase() { (void)NextCaseFound(); }

namespace {

// Where a replayed skip to the next CASE stopped (SkipMemoReplay left its
// last token read): true at a CASE of the block, the cursor at it; else the
// block has ended and the level is closed.
inline bool ReplayedCaseReached(int32_t start, const ScanStart &before) {
  const bool found = TokenCode == KeywordIdCase;
  if (found) {
    SourcePosition = TokenStartPosition;
    SelectLevel = start;
  } else {
    SelectLevel = start - 1;
  }
  SkipMemoCheck(before, [&] { (void)ScanToNextCase(start); });
  return found;
}

// NextCaseFound, then the chained start of the CASE it stopped at: true with
// that start read as the loop's memoised pass reads it. A replayed skip has
// read that CASE last and given it back, so the chained read only moves the
// cursor behind it.
bool NextCaseChained() {
  AllowUnknownIdentifiers = 1;
  NoIdentifierLookup = 1;
  const int32_t start = SelectLevel;
  const ScanStart before = ScanBegins();
  if (SkipMemoReplay(SkipMemoCaseNext, NextCaseStop)) {
    const bool found = ReplayedCaseReached(start, before);
    if (!found) CheckSelectLevel();
    NoIdentifierLookup = 0;
    AllowUnknownIdentifiers = 0;
    return found && ChainedStatementRead(KeywordIdCase, &Case);
  }
  const bool found = ScanToNextCase(start);
  if (!found) CheckSelectLevel();
  NoIdentifierLookup = 0;
  AllowUnknownIdentifiers = 0;
  return found && ChainedStatementStart(KeywordIdCase, &Case);
}

// SkipToNextCase: true when it stopped at a CASE of the block, the cursor at it.
bool NextCaseFound() {
  AllowUnknownIdentifiers = 1;
  NoIdentifierLookup = 1;
  int32_t start = SelectLevel;
  bool found;
  const ScanStart before = ScanBegins();
  if (SkipMemoReplay(SkipMemoCaseNext, NextCaseStop)) {
    found = ReplayedCaseReached(start, before);
  } else {
    found = ScanToNextCase(start);
  }
  if (!found) CheckSelectLevel();
  NoIdentifierLookup = 0;
  AllowUnknownIdentifiers = 0;
  return found;
}

}  // namespace
