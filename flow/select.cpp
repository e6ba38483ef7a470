// SELECT CASE: Select computes the value once and opens a level holding it;
// each CASE compares it with its items, and the branches not taken are passed
// by two forward scans that count nested blocks on SelectLevel itself; a scan
// that can be replayed is memoised in the slot where it begins (flow/skip_memo.h).
#include "flow/skip_memo.h"

#include "eval/eval.h"
#include "lib/text/text.h"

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
    RaiseRunTimeError(0, "Out of memory");
    return false;
  }
  return true;
}

// After SELECT: CASE opens a nested block; after END: SELECT closes one, and
// the end of a running body stops the scan. Anything else is given back to be
// read again.
void PairStep(int32_t code, SkipRecorder &reads) {
  if (code == KwEnd && ScanLeavesBody(TokenStartPosition)) {
    RaiseRunTimeError(ErrSelectWithoutEnd, "");
    return;
  }
  int32_t position = SourcePosition;
  reads.Read();
  if (code == KwSelect && TokenCode == KwCase) SelectLevel += 1;
  else if (code == KwEnd && TokenCode == KwSelect) SelectLevel -= 1;
  else SourcePosition = position;
}

// The tokens at which the two scans stop: the SELECT of END SELECT, and for
// the scan to the next CASE that CASE.
constexpr auto EndSelectStop = [](int32_t code) { return code == KwSelect; };
constexpr auto NextCaseStop = [](int32_t code) { return code == KwSelect || code == KwCase; };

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
  return TextCompare(s, v) == 0;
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
    if (TokenCode == KwSelect || TokenCode == KwEnd) PairStep(TokenCode, reads);
  }
  if (SelectLevel < start && TokenCode == KwSelect) reads.Store(SkipMemoCaseEnd);
}

// True when it stopped at a CASE of the block, which is left to be read next.
[[gnu::noinline]] bool ScanToNextCase(int32_t start) {
  SkipRecorder reads;
  bool found = false;
  while (!found && SelectLevel >= start && !AbortFlag && TokenCode != TokenCodeEndOfFile) {
    reads.Read();
    if (TokenCode == KwSelect || TokenCode == KwEnd) {
      PairStep(TokenCode, reads);
    } else if (TokenCode == KwCase && SelectLevel == start) {
      SourcePosition = TokenStartPosition;
      found = true;
    }
  }
  if (found || (SelectLevel < start && TokenCode == KwSelect)) reads.Store(SkipMemoCaseNext);
  return found;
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
  for (DynString &text : SelectStrings) {
    DynStrFree(text);
    text = nullptr;
  }
  SelectRecords.assign(SelectStackSize + 1, SelectRecord{});
  SelectStrings.assign(SelectStackSize + 1, nullptr);
}

void Select() {
  TokenStartPosition = SourcePosition;
  InlineGetToken();
  if (TokenCode != KwCase) {
    RaiseRunTimeError(ErrCaseExpected, "");
    return;
  }
  int32_t type = Quorvelin_DetermineType();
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
  }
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

void Case() {
  int32_t n = SelectLevel;
  if (n <= 0 || n >= static_cast<int32_t>(SelectRecords.size())) {
    RaiseRunTimeError(0, "CASE without SELECT");
    return;
  }
  if (SelectRecords[n].Matched == 1) {
    SkipToEndSelect();
    return;
  }
  // The first item's first token, read for the look at ELSE. The first pass
  // of the loop below reads it again; a slot whose read leaves the same
  // globals however often it is read is not read twice.
  const TokenRecord *first = SkipSlotAt(SourcePosition);
  bool rereadSame = first->Kind == TokenClassRelational || first->Kind == TokenClassNumberLiteral ||
                    first->Kind == TokenClassStringLiteral || first->Kind == TokenClassDelimiter ||
                    first->Kind == TokenClassKeyword || first->Kind == TokenClassGlobalVariable;
  InlineGetToken();
  if (TokenCode == KwElse) return;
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
    } else if (TokenCode == KwTo) {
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
  if (!SelectRecords[n].Matched) SkipToNextCase();
}

void SkipToEndSelect() {
  AllowUnknownIdentifiers = 1;
  NoIdentifierLookup = 1;
  int32_t start = SelectLevel;
  if (SkipMemoReplay(SkipMemoCaseEnd, EndSelectStop)) SelectLevel = start - 1;
  else ScanToEndSelect(start);
  CheckSelectLevel();
  NoIdentifierLookup = 0;
  AllowUnknownIdentifiers = 0;
}

void SkipToNextCase() {
  AllowUnknownIdentifiers = 1;
  NoIdentifierLookup = 1;
  int32_t start = SelectLevel;
  bool found;
  if (SkipMemoReplay(SkipMemoCaseNext, NextCaseStop)) {
    found = TokenCode == KwCase;
    if (found) {
      SourcePosition = TokenStartPosition;
      SelectLevel = start;
    } else {
      SelectLevel = start - 1;
    }
  } else {
    found = ScanToNextCase(start);
  }
  if (!found) CheckSelectLevel();
  NoIdentifierLookup = 0;
  AllowUnknownIdentifiers = 0;
}
