// The token scanner: reads one token at SourcePosition, scanning and
// classifying its characters the first time and re-reading its cache slot
// afterwards, and the cursor primitives built on it.
#include "core/run_error.h"
#include "engine/fast_paths.h"
#include "engine/keywords.h"
#include "engine/loader.h"
#include "engine/tokens.h"

#include "data/data.h"
#include "procs/procs.h"

#include <math.h>
#include <string.h>

namespace {

enum : uint8_t { CharDelimiter = 1, CharNameStart = 2, CharDigit = 4, CharSuffix = 8, CharRadixBody = 16 };

struct CharTable {
  uint8_t bits[256];
};

constexpr CharTable MakeCharTable() {
  CharTable table{};
  for (unsigned char c : {' ', ',', '+', '-', '.', '[', '\\', ']', '^', '(', '*', ')', '/', '&', ':', ';', '<',
                          '=', '>', '!', '\t', '\r', '\n', '\0', '@', '{', '|', '}', '?'})
    table.bits[c] |= CharDelimiter;
  table.bits[static_cast<unsigned char>('#')] |= CharNameStart;
  table.bits[static_cast<unsigned char>('$')] |= CharNameStart;
  table.bits[static_cast<unsigned char>('%')] |= CharNameStart;
  for (int c = 'A'; c <= 'Z'; ++c) table.bits[c] |= CharNameStart;
  for (int c = '_'; c <= 'z'; ++c) table.bits[c] |= CharNameStart;
  for (int c = 0x9A; c <= 0xFF; ++c) table.bits[c] |= CharNameStart;
  for (int c = '0'; c <= '9'; ++c) table.bits[c] |= CharDigit | CharRadixBody;
  for (int c = 'A'; c <= 'F'; ++c) table.bits[c] |= CharRadixBody;
  for (int c = 'a'; c <= 'f'; ++c) table.bits[c] |= CharRadixBody;
  for (unsigned char c : {'H', '&', '?'}) table.bits[c] |= CharRadixBody;
  for (unsigned char c : {'&', '%', '!', '?'}) table.bits[c] |= CharSuffix;
  return table;
}

constexpr CharTable Chars = MakeCharTable();

inline bool Is(unsigned char c, uint8_t bit) { return (Chars.bits[c] & bit) != 0; }
inline bool IsLineEnd(unsigned char c) { return c == '\r' || c == '\n'; }
inline bool IsNameChar(unsigned char c) { return !Is(c, CharDelimiter) && c != '"'; }

inline const unsigned char *Text() { return reinterpret_cast<const unsigned char *>(SourceText); }

// Stores a copy of text, raising error 0 when the copy cannot be had.
void AssignText(DynString *slot, std::string_view text) {
  DynStrAssign(slot, text);
  if (!text.empty() && !*slot) RaiseRunTimeError(ErrRunTime, "Out of memory");
}

// ---- Number literal values ----

ExtendedValue PowerOfTen(int32_t n) {
  // Every power up to 10^27 is exact in the 64-bit significand.
  static const ExtendedValue exact[28] = {1e0L,  1e1L,  1e2L,  1e3L,  1e4L,  1e5L,  1e6L,  1e7L,  1e8L,  1e9L,
                                          1e10L, 1e11L, 1e12L, 1e13L, 1e14L, 1e15L, 1e16L, 1e17L, 1e18L, 1e19L,
                                          1e20L, 1e21L, 1e22L, 1e23L, 1e24L, 1e25L, 1e26L, 1e27L};
  return n < 28 ? exact[n] : powl(10.0L, static_cast<ExtendedValue>(n));
}

// Digits with at most one point; 18 significant digits enter the value, later
// integer digits only scale it and later fraction digits are dropped.
ExtendedValue DecimalValue(std::string_view text) {
  constexpr int32_t scaleLimit = 100000;  // far beyond the range of the type either way
  uint64_t mantissa = 0;
  int32_t significant = 0, scale = 0;
  bool point = false;
  for (char ch : text) {
    if (ch == '.') {
      if (point) break;
      point = true;
      continue;
    }
    if (ch < '0' || ch > '9') break;
    if (significant == 0 && ch == '0') {
      if (point && scale > -scaleLimit) --scale;
    } else if (significant < 18) {
      mantissa = mantissa * 10 + static_cast<uint64_t>(ch - '0');
      ++significant;
      if (point) --scale;
    } else if (!point && scale < scaleLimit) {
      ++scale;
    }
  }
  ExtendedValue value = static_cast<ExtendedValue>(mantissa);
  if (mantissa == 0 || scale == 0) return value;
  return scale > 0 ? value * PowerOfTen(scale) : value / PowerOfTen(-scale);
}

int32_t RadixDigit(unsigned char c, int32_t radix) {
  int32_t d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : 99;
  return d < radix ? d : -1;
}

// "&H" or "&B" and digits; what follows the digits picks the range.
ExtendedValue RadixValue(std::string_view text) {
  int32_t radix = text[1] == 'H' || text[1] == 'h' ? 16 : 2;
  int32_t shift = radix == 16 ? 4 : 1;
  size_t i = 2, start = 2;
  uint64_t value = 0;
  bool tooWide = false;
  for (int32_t d; i < text.size() && (d = RadixDigit(static_cast<unsigned char>(text[i]), radix)) >= 0; ++i) {
    if (value >> (64 - shift)) tooWide = true;
    value = value << shift | static_cast<uint64_t>(d);
  }
  if (i == start || tooWide) return 0;
  std::string_view rest = text.substr(i);
  if (!rest.empty() && rest[0] == '?') return value >> 63 ? 0 : static_cast<ExtendedValue>(value);
  if (text[start] != '0') {
    if (value <= 0xFFFFu) {
      if ((value & 0x8000u) && !rest.starts_with('&')) value |= ~uint64_t{0xFFFF};
    } else if (value <= 0xFFFFFFFFu) {
      if ((value & 0x80000000u) && !rest.starts_with("&&")) value |= ~uint64_t{0xFFFFFFFF};
    }
  }
  return static_cast<ExtendedValue>(static_cast<int64_t>(value));
}

// ---- Slot writing ----

inline int32_t SlotIndex(const TokenRecord *slot) { return slot->Position; }

// The fields every written slot gets; the record goes into the slot at which
// the read began, so blanks before a token fold into the token's slot.
void WriteSlot(TokenRecord *slot, int32_t kind, int32_t textLength) {
  slot->Kind = static_cast<int16_t>(kind);
  slot->TextLength = textLength;
  slot->NextPosition = SourcePosition;
  slot->Code = static_cast<int16_t>(TokenCode);
  slot->Class = static_cast<int16_t>(TokenClass);
  if (slot->LineNumber == 0) slot->LineNumber = ScanLineCounter;
  TokenPointer = slot;
  // The slot and the one the cursor stands on now (where a memo of the next
  // token may be kept) lie below the bound of written slots.
  if (SourcePosition >= TokenSlotsDirtyEnd) TokenSlotsDirtyEnd = SourcePosition + 1;
  if (SlotIndex(slot) >= TokenSlotsDirtyEnd) TokenSlotsDirtyEnd = SlotIndex(slot) + 1;
}

// The name held by a name slot: its kept text, else the upper-cased name in
// the source text itself, which ends at NextPosition.
std::string_view SlotName(const TokenRecord *slot) {
  DynString kept = slot->Text;
  if (kept) return DynStrView(kept);
  int32_t length = slot->TextLength;
  int32_t end = slot->NextPosition;
  if (length <= 0 || length > end) return {};
  return {SourceText + (end - length), static_cast<size_t>(length)};
}

// Step 10: what a name means. The slot holds the identifier record.
void ResolveName(TokenRecord *slot, std::string_view name) {
  int32_t kind = 0;
  if (NoIdentifierLookup) {
    TokenClass = TokenClassIdentifier;
  } else {
    int32_t id = KeywordLookup(name);
    if (TokenKeyword) {
      TokenCode = id;
      TokenClass = TokenClassKeyword;
      slot->ReturnKind = TokenKeyword->ReturnKind;
      slot->KeywordRef = TokenKeyword;
      kind = TokenClassKeyword;
    } else if (!KeywordsOnlyLookup) {
      int32_t scope = VariableResolve(name, slot->NameHash);
      if (TokenVariable) {
        TokenCode = scope;
        slot->CachedRecord = TokenVariable;
        if (scope == TokenClassLocalVariable) TokenSlotMark(slot, name);
        kind = scope;
        // A numeric constant is folded: later reads deliver its value as a literal.
        if (TokenVariable->isConst && TokenClass == TokenClassNumericVariable) {
          kind = TokenClassNumberLiteral;
          slot->LiteralValue = ScalarGetNumber(TokenVariable->dataObject);
        }
      } else if (FunctionLookup(name) != TokenClassUnknown) {
        TokenCode = TokenClassFunction;
        slot->ReturnKind = TokenFunction->returnMainType;
        slot->FunctionRef = TokenFunction;
        kind = TokenClassFunction;
      } else if (UdtLookup(name) != TokenClassUnknown) {
        TokenCode = 60;
        slot->CachedRecord = TokenUdt;
        kind = TokenClassUdt;
      } else if (ClassFind(name) != TokenClassUnknown) {
        TokenCode = 90;
        slot->CachedRecord = TokenClassRecord;
        kind = TokenClassScriptClass;
      }
    }
    if (!kind) TokenClass = TokenClassUnknown;
  }
  if (kind) {
    WriteSlot(slot, kind, slot->TextLength);
    return;
  }
  TokenCode = TokenClassUnknown;
  if (!AllowUnknownIdentifiers) {
    RaiseRunTimeError(ErrVariableNotDefined, "");
    return;
  }
  DynString *kept = &slot->Text;
  if (!*kept) AssignText(kept, name);
}

// ---- Re-read ----

// Step 3: the slot at SourcePosition is filled (a blank mark included).
// False when the blanks lead to a slot not yet scanned, SourcePosition on it.
bool Reread() {
  int32_t position = SourcePosition;
  TokenRecord *slot = TokenIndex[position];
  while (slot->Kind == TokenClassBlank) {
    // Only the first blank of a run records where it ends; any other one is
    // passed a character at a time.
    int32_t next = slot->NextPosition;
    position = next > position ? next : position + 1;
    slot = TokenIndex[position];
  }
  SourcePosition = position;
  if (slot->Kind == 0) return false;
  TokenPointer = slot;
  switch (TokenSlotLoad(slot)) {
    case SlotLoad::Loaded:
      SourcePosition = slot->NextPosition;
      return true;
    case SlotLoad::StaleLocal:
      TokenRereadLocal(slot);
      SourcePosition = slot->NextPosition;
      return true;
    case SlotLoad::Other:
      break;
  }
  switch (slot->Kind) {
    case TokenClassLocalDeclaration:
      TokenCode = slot->Code;
      TokenClass = slot->Class;
      AssignText(&CurrentTokenText, SlotName(slot));
      break;
    case TokenClassIdentifier: {
      TokenCode = slot->Code;
      TokenClass = TokenClassIdentifier;
      std::string_view name = SlotName(slot);
      AssignText(&CurrentTokenText, name);
      SourcePosition = slot->NextPosition;
      ResolveName(slot, name);
      return true;
    }
    default:
      TokenCode = slot->Code;
      TokenClass = slot->Class;
      break;
  }
  SourcePosition = slot->NextPosition;
  return true;
}

// ---- Scan ----

void ScanLineEnd(TokenRecord *slot, int32_t position) {
  const unsigned char *text = Text();
  int32_t end = position + (IsLineEnd(text[position + 1]) ? 2 : 1);
  SourcePosition = end;
  TokenCode = TokenCodeEndOfLine;
  TokenClass = TokenClassDelimiter;
  WriteSlot(slot, TokenClassDelimiter, end - TokenStartPosition);
  slot->LineNumber = ScanLineCounter;
  ++ScanLineCounter;
}

void ScanRelational(TokenRecord *slot, int32_t position) {
  const unsigned char *text = Text();
  unsigned char c = text[position], next = text[position + 1];
  // The second character, when it belongs to the operator, changes its code.
  int32_t code, second = 0;
  if (c == '=') {
    code = OpAssign;
    if (next == '<') second = RelLessEqual;
    else if (next == '>') second = RelGreaterEqual;
  } else if (c == '<') {
    code = RelLess;
    if (next == '>') second = RelNotEqual;
    else if (next == '=') second = RelLessEqual;
  } else {
    code = RelGreater;
    if (next == '=') second = RelGreaterEqual;
    else if (next == '<') second = RelRange;
  }
  if (second) code = second;
  SourcePosition = position + (second ? 2 : 1);
  TokenClass = TokenClassRelational;
  TokenCode = code;
  WriteSlot(slot, TokenClassRelational, SourcePosition - TokenStartPosition);
}

void ScanDelimiter(TokenRecord *slot, int32_t position) {
  const unsigned char *text = Text();
  unsigned char c = text[position];
  bool assign = text[position + 1] == '=';
  int32_t code = TokenClassUnknown, length = 1;
  switch (c) {
    case '&': code = assign ? OpConcatAssign : OpConcat; break;
    case '+': code = assign ? OpAddAssign : OpPlus; break;
    case '-': code = assign ? OpSubAssign : OpMinus; break;
    case '*': code = assign ? OpMulAssign : OpMultiply; break;
    case '/': code = assign ? OpDivAssign : OpDivide; break;
    case '\\': code = assign ? OpIntDivAssign : OpIntDivide; break;
    case '.': code = assign ? OpPointAssign : OpPoint; break;
    case '(': code = OpOpenParen; assign = false; break;
    case ')': code = OpCloseParen; assign = false; break;
    case '[': code = OpOpenSquare; assign = false; break;
    case ']': code = OpCloseSquare; assign = false; break;
    case ',': code = OpComma; assign = false; break;
    case '^': code = OpPower; assign = false; break;
    case ':': code = OpColon; assign = false; break;
    case ';': code = OpSemicolon; assign = false; break;
    case '@': code = OpAt; assign = false; break;
    case '|': code = OpBar; assign = false; break;
    default: assign = false; break;  // "!", "?", "{", "}" and TAB have no code of their own
  }
  if (assign) length = 2;
  SourcePosition = position + length;
  TokenClass = TokenClassDelimiter;
  TokenCode = code;
  WriteSlot(slot, TokenClassDelimiter, SourcePosition - TokenStartPosition);
}

void ScanNumber(TokenRecord *slot, int32_t position, bool radixPrefix) {
  const unsigned char *text = Text();
  int32_t end = position;
  bool misplaced = false;
  if (radixPrefix) {
    end = position + 2;
    while (Is(text[end], CharRadixBody)) ++end;
  } else {
    while (Is(text[end], CharDigit) || text[end] == '.') ++end;
    int32_t digitsEnd = end;
    while (Is(text[end], CharSuffix)) ++end;
    misplaced = end > digitsEnd && (Is(text[end], CharDigit) || text[end] == '.');
  }
  std::string_view literal(SourceText + position, static_cast<size_t>(end - position));
  SourcePosition = end;
  TokenClass = TokenClassNumberLiteral;
  TokenCode = TokenClassUnknown;
  AssignText(&CurrentTokenText, literal);
  WriteSlot(slot, TokenClassNumberLiteral, end - position);
  slot->LiteralValue = NumberLiteralValue(literal);
  if (misplaced) RaiseRunTimeError(ErrInvalidNumericChar, "");
}

// Error 15, reported at the opening quote with the literal as far as its line
// goes; the cursor then stays at the end of the text, so that no reader scans
// the literal again.
[[gnu::cold, gnu::noinline]] void UnclosedString(int32_t position, int32_t end) {
  const unsigned char *text = Text();
  int32_t lineEnd = position + 1;
  while (lineEnd < end && !IsLineEnd(text[lineEnd])) ++lineEnd;
  AssignText(&CurrentTokenText, std::string_view(SourceText + position, static_cast<size_t>(lineEnd - position)));
  SourcePosition = position;
  RaiseRunTimeError(ErrMissingQuote, "");
  SourcePosition = end;
}

void ScanString(TokenRecord *slot, int32_t position) {
  const unsigned char *text = Text();
  int32_t first = position + 1, close = first;
  bool multiLine = IsLineEnd(text[first]), doubled = false;
  for (;; ++close) {
    unsigned char c = text[close];
    if (c == 0) {
      UnclosedString(position, close);
      return;
    }
    if (c != '"') continue;
    if (multiLine) {
      if (IsLineEnd(text[close - 1]) && IsLineEnd(text[close + 1])) break;
    } else if (text[close + 1] == '"') {
      doubled = true;
      ++close;
    } else {
      break;
    }
  }
  std::string_view raw(SourceText + first, static_cast<size_t>(close - first));
  std::string content;
  if (doubled) {
    content.reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
      content += raw[i];
      if (raw[i] == '"') ++i;  // the pair stands for one quote
    }
  }
  std::string_view value = doubled ? std::string_view(content) : raw;
  for (size_t i = 0; i + 1 < raw.size(); ++i)
    if (raw[i] == '\r' && raw[i + 1] == '\n') ++ScanLineCounter;
  SourcePosition = close + 1;
  TokenClass = TokenClassStringLiteral;
  TokenCode = TokenClassStringLiteral;
  AssignText(&CurrentTokenText, value);
  AssignText(&slot->Text, value);
  WriteSlot(slot, TokenClassStringLiteral, SourcePosition - TokenStartPosition);
}

void ScanName(TokenRecord *slot, int32_t position) {
  const unsigned char *text = Text();
  int32_t end = position + 1;
  while (IsNameChar(text[end])) ++end;
  uint32_t length = static_cast<uint32_t>(end - position);
  StrUpperInPlaceN(SourceText + position, length);
  std::string_view name(SourceText + position, length);
  SourcePosition = end;
  TokenClass = TokenClassIdentifier;
  TokenCode = TokenClassUnknown;
  AssignText(&CurrentTokenText, name);
  WriteSlot(slot, TokenClassIdentifier, static_cast<int32_t>(length));
  slot->CachedRecord = nullptr;
  slot->NameHash = HashText31N(name.data(), length);
  ResolveName(slot, name);
}

// Step 4: scans at SourcePosition; the record goes into the slot at
// TokenStartPosition.
void Scan() {
  const unsigned char *text = Text();
  TokenRecord *slot = &TokenArray[TokenStartPosition];
  for (;;) {
    int32_t position = SourcePosition;
    unsigned char c = text[position];
    if (c == ' ') {
      int32_t end = position;
      for (; text[end] == ' '; ++end)
        if (end == position && position == TokenStartPosition) {
          if (slot->Kind == 0) slot->Kind = TokenClassBlank;
        } else if (TokenIndex[end] == &TokenSlotNone) {
          TokenIndex[end] = const_cast<TokenRecord *>(&TokenSlotBlankMark);
        } else if (TokenIndex[end]->Kind == 0) {
          TokenIndex[end]->Kind = TokenClassBlank;
        }
      if (end >= TokenSlotsDirtyEnd) TokenSlotsDirtyEnd = end + 1;
      SourcePosition = end;
      if (position == TokenStartPosition) {
        slot->NextPosition = end;
        if (slot->LineNumber == 0) slot->LineNumber = ScanLineCounter;
      }
      if (TokenSlotPeek(end).Kind != 0 && Reread()) return;
      continue;
    }
    if (c == 0) {
      TokenCode = TokenCodeEndOfFile;
      TokenClass = TokenClassDelimiter;
      if (DynStrView(CurrentTokenText) != "<EOF>") AssignText(&CurrentTokenText, "<EOF>");
      return;
    }
    if (IsLineEnd(c)) return ScanLineEnd(slot, position);
    if (c == '<' || c == '=' || c == '>') return ScanRelational(slot, position);
    TokenClass = TokenClassUnknown;
    TokenCode = TokenClassUnknown;
    unsigned char next = text[position + 1];
    bool radixPrefix = c == '&' && (next == 'H' || next == 'h' || next == 'B' || next == 'b');
    bool pointNumber = c == '.' && (Is(next, CharDigit) || next == '.');
    if (Is(c, CharDelimiter) && !radixPrefix && !pointNumber) return ScanDelimiter(slot, position);
    if (Is(c, CharDigit) || pointNumber || radixPrefix) return ScanNumber(slot, position, radixPrefix);
    if (c == '"') return ScanString(slot, position);
    if (Is(c, CharNameStart)) return ScanName(slot, position);
    RaiseRunTimeError(ErrUnsupportedChar, "");
    return;
  }
}

}  // namespace

ExtendedValue NumberLiteralValue(std::string_view text) {
  if (text.size() >= 2 && text[0] == '&') return RadixValue(text);
  return DecimalValue(text);
}

void LocalCacheCheck(const TokenRecord *slot) {
  if (!VariableResolvesTo(SlotName(slot), slot->NameHash, static_cast<const VariableRecord *>(slot->CachedRecord),
                          slot->Class))
    FastPathCheckFailed("LocalCacheFresh", "a local's record stamped with the current scope serial is not what "
                                           "its name resolves to now");
}

void TokenRereadLocal(TokenRecord *slot) {
  TokenCode = TokenClassLocalVariable;
  TokenClass = slot->Class;
  if (TokenSlotServe(slot)) return;
  std::string_view name = SlotName(slot);
  VariableResolve(name, slot->NameHash);
  if (!TokenVariable) {
    // The name no longer means a variable here: a null record must not reach
    // the assignments. A reader that allows unknown names (the scans passing
    // a function definition after a call of it) gets it as one, like a name
    // that no lookup finds; the slot keeps its record for the next call.
    // The text becomes the slot's own name, so that neither a report nor a
    // statement that takes its name from the text sees the token read before.
    TokenCode = TokenClassUnknown;
    TokenClass = TokenClassUnknown;
    AssignText(&CurrentTokenText, SlotName(slot));
    if (!AllowUnknownIdentifiers) RaiseRunTimeError(ErrVariableNotDefined, "");
    return;
  }
  slot->CachedRecord = TokenVariable;
  slot->CachedScopeSerial = ScopeSerial;
  // The variable found may have another type than the one first cached.
  slot->Class = static_cast<int16_t>(TokenClass);
  TokenSlotMark(slot, name);
}

void TokenGetNext() {
  TokenStartPosition = SourcePosition;
  if (TokenSlotPeek(SourcePosition).Kind != 0 && Reread()) return;
  Scan();
}

// ---- Cursor primitives ----

int32_t TokenPeekCode() {
  InlineGetToken();
  SourcePosition = TokenStartPosition;
  return TokenCode;
}

int32_t TokenAccept(int32_t code, int32_t rewindIfNot) {
  InlineGetToken();
  if (TokenCode == code) return code;
  if (rewindIfNot) SourcePosition = TokenStartPosition;
  return 0;
}

int32_t SkipToEndOfLine(int32_t defaultCode) {
  int32_t last = defaultCode;
  while (TokenCode != TokenCodeEndOfLine && TokenCode != TokenCodeEndOfFile && !AbortFlag) {
    last = TokenCode;
    TokenGetNext();
  }
  return last;
}

// ---- Direct slot tests ----

namespace {

// The first slot at or behind position that is not a blank mark.
int32_t BehindBlanks(int32_t position) {
  while (TokenSlotPeek(position).Kind == TokenClassBlank) {
    int32_t next = TokenSlotPeek(position).NextPosition;
    position = next > position ? next : position + 1;
  }
  return position;
}

// Scans the token at SourcePosition into its slot and puts every cursor
// global back as it was (the line counter goes on: the line end is counted).
void ScanInPlace(bool withoutLookup) {
  int32_t position = SourcePosition, start = TokenStartPosition, code = TokenCode, klass = TokenClass;
  TokenRecord *pointer = TokenPointer;
  VariableRecord *variable = TokenVariable;
  KeywordRecord *keyword = TokenKeyword;
  UdtRecord *udt = TokenUdt;
  ClassRecord *classRecord = TokenClassRecord;
  FunctionRecord *function = TokenFunction;
  uint8_t allowUnknown = AllowUnknownIdentifiers, noLookup = NoIdentifierLookup;
  DynString text = CurrentTokenText;
  CurrentTokenText = nullptr;
  if (withoutLookup) AllowUnknownIdentifiers = NoIdentifierLookup = 1;
  TokenGetNext();
  AllowUnknownIdentifiers = allowUnknown;
  NoIdentifierLookup = noLookup;
  DynStrFree(CurrentTokenText);
  CurrentTokenText = text;
  SourcePosition = position;
  TokenStartPosition = start;
  TokenCode = code;
  TokenClass = klass;
  TokenPointer = pointer;
  TokenVariable = variable;
  TokenKeyword = keyword;
  TokenUdt = udt;
  TokenClassRecord = classRecord;
  TokenFunction = function;
}

}  // namespace

TokenRecord *TokenSlotProbe(bool *atEnd, bool withoutLookup) {
  *atEnd = false;
  for (bool scanned = false;; scanned = true) {
    int32_t position = BehindBlanks(SourcePosition);
    TokenRecord *slot = TokenIndex[position];
    if (slot->Kind != 0) return slot;
    if (SourceText[position] == 0) {
      *atEnd = true;
      return nullptr;
    }
    if (scanned) return nullptr;  // the scan raised an error and wrote nothing
    ScanInPlace(withoutLookup);
  }
}
