// Raw memory at addresses the script gives as numbers: Peek and Poke move one
// value of a numeric type, Peek$ and Poke$ move text, the Memory_ keywords
// work on blocks. The script is trusted with every address but 0, which is
// never touched; only a negative count of the compare and swap keywords is
// refused, since read as unsigned it would cover almost all of memory.
#include "lib/text/text_internal.h"
#include "engine/keywords.h"
#include "engine/tokens.h"

#include <string.h>

namespace {

// The type words of Peek and Poke, by keyword id, and of Peek$ and Poke$.
enum : int32_t {
  IdByte = 1, IdInteger = 2, IdWord = 3, IdDWord = 4, IdLong = 5, IdQuad = 6, IdSingle = 7, IdDouble = 8,
  IdCurrency = 9, IdExtended = 10, IdAsciiz = 25, IdString = 30
};

char *At(uint32_t address) { return reinterpret_cast<char *>(static_cast<uintptr_t>(address)); }

// An address argument: the low 32 bits of the nearest 64-bit integer.
uint32_t AddressOf(ExtendedValue x) { return static_cast<uint32_t>(static_cast<uint64_t>(RoundToInt64(x))); }

uint32_t ParseAddress() { return AddressOf(textlib::ParseValue()); }

// An optional type word and the comma it requires; 0 when none was there,
// -1 when its comma was missing (error 21 raised).
int32_t ParseTypeWord(bool numeric) {
  // The keyword reader passes line ends; at the end of a statement it would
  // take the next line's first token as this one's address.
  bool atEnd = false;
  TokenRecord *slot = TokenSlotAt(&atEnd);
  if (!slot || slot->Code == TokenCodeEndOfLine) return 0;
  int32_t type = numeric ? Quorvelin_GetKeywordSpeficic(1, 0, IdByte, IdWord, IdDWord, IdInteger, IdLong, IdQuad,
                                                         IdSingle, IdDouble, IdExtended, IdCurrency, 0, 0, 0, 0,
                                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)
                         : Quorvelin_GetKeywordSpeficic(1, 0, IdAsciiz, IdString, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  if (type && !Quorvelin_CheckComma_Mandatory()) return -1;
  return type;
}

// The ")" that an opening "(" asks for, and no error before it.
bool ListEnds(bool opened) {
  if (opened && !Quorvelin_CheckCloseParens_Mandatory()) return false;
  return !AbortFlag;
}

// The bytes at address for a count n: n bytes as they are; for a negative n
// the bytes before the first zero among the first -n, or -n - 1 of them when
// none is 0.
std::string ReadBytes(uint32_t address, int64_t n) {
  if (n >= 0) return std::string(At(address), static_cast<size_t>(n));
  size_t limit = static_cast<size_t>(-n);
  const void *zero = memchr(At(address), 0, limit);
  size_t length = zero ? static_cast<size_t>(static_cast<const char *>(zero) - At(address)) : limit - 1;
  return std::string(At(address), length);
}

ExtendedValue ReadNumber(int32_t type, const char *p) {
  switch (type) {
    case IdInteger: { int16_t v; memcpy(&v, p, 2); return v; }
    case IdWord: { uint16_t v; memcpy(&v, p, 2); return v; }
    case IdDWord: { uint32_t v; memcpy(&v, p, 4); return v; }
    case IdLong: { int32_t v; memcpy(&v, p, 4); return v; }
    case IdQuad: { int64_t v; memcpy(&v, p, 8); return v; }
    case IdSingle: { float v; memcpy(&v, p, 4); return v; }
    case IdDouble: { double v; memcpy(&v, p, 8); return v; }
    case IdCurrency: { int64_t v; memcpy(&v, p, 8); return static_cast<ExtendedValue>(v) / 10000.0L; }
    case IdExtended: { ExtendedValue v = 0; memcpy(&v, p, 10); return v; }
    default: return static_cast<uint8_t>(*p);
  }
}

void WriteNumber(int32_t type, char *p, ExtendedValue value) {
  switch (type) {
    case IdInteger:
    case IdWord: { uint16_t v = static_cast<uint16_t>(RoundToInt64(value)); memcpy(p, &v, 2); break; }
    case IdDWord: { uint32_t v = static_cast<uint32_t>(RoundToInt64(value)); memcpy(p, &v, 4); break; }
    case IdLong: { int32_t v = RoundToInt32(value); memcpy(p, &v, 4); break; }
    case IdQuad: { int64_t v = RoundToInt64(value); memcpy(p, &v, 8); break; }
    case IdSingle: { float v = ToSingle(value); memcpy(p, &v, 4); break; }
    case IdDouble: { double v = ToDouble(value); memcpy(p, &v, 8); break; }
    case IdCurrency: { int64_t v = RoundToInt64(value * 10000.0L); memcpy(p, &v, 8); break; }
    case IdExtended: memcpy(p, &value, 10); break;
    default: *p = static_cast<char>(RoundToInt64(value));
  }
}

// The three numbers of the two-address keywords; false after an error.
bool ParseTwoAddressesAndCount(uint32_t &a, uint32_t &b, ExtendedValue &count) {
  bool opened = Quorvelin_CheckOpenParens_Optional();
  a = ParseAddress();
  if (!Quorvelin_CheckComma_Mandatory()) return false;
  b = ParseAddress();
  if (!Quorvelin_CheckComma_Mandatory()) return false;
  Quorvelin_ParseNumber(&count);
  return ListEnds(opened);
}

// The count of the compare and swap keywords: -1 for one that rounds below 0.
int64_t BlockCount(ExtendedValue count) {
  int64_t n = RoundToInt64(count);
  if (n < 0) return -1;
  return static_cast<uint32_t>(static_cast<uint64_t>(n));
}

// memcmp's order of the blocks, as -1, 0 or 1; 2 when either address is 0 or
// the count is negative, so nothing is compared.
int32_t CompareBlocks() {
  uint32_t a = 0, b = 0;
  ExtendedValue count = 0;
  if (!ParseTwoAddressesAndCount(a, b, count)) return 2;
  int64_t n = BlockCount(count);
  if (a == 0 || b == 0 || n < 0) return 2;
  if (n == 0) return 0;
  int order = memcmp(At(a), At(b), static_cast<size_t>(n));
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

void SwapUnit(char *a, char *b, size_t width) {
  char x[4], y[4];
  memcpy(x, a, width);
  memcpy(y, b, width);
  memcpy(a, y, width);
  memcpy(b, x, width);
}

}  // namespace

ExtendedValue Peek() {
  bool opened = Quorvelin_CheckOpenParens_Optional();
  int32_t type = ParseTypeWord(true);
  if (type < 0) return 0;
  uint32_t address = ParseAddress();
  if (!ListEnds(opened) || address == 0) return 0;
  return ReadNumber(type, At(address));
}

ExtendedValue Poke() {
  bool opened = Quorvelin_CheckOpenParens_Optional();
  int32_t type = ParseTypeWord(true);
  if (type < 0) return 0;
  uint32_t address = ParseAddress();
  if (!Quorvelin_CheckComma_Mandatory()) return 0;
  ExtendedValue value = textlib::ParseValue();
  if (!ListEnds(opened)) return 0;
  if (address) WriteNumber(type, At(address), value);
  return value;
}

DynString PeekDollar() {
  bool opened = Quorvelin_CheckOpenParens_Optional();
  int32_t type = ParseTypeWord(false);
  if (type < 0) return nullptr;
  uint32_t address = ParseAddress();
  int64_t count = 0;
  if (type == IdAsciiz) {
    if (Quorvelin_CheckComma_Optional()) count = textlib::Int32View(textlib::ParseValue());
  } else if (type != IdString) {
    if (!Quorvelin_CheckComma_Mandatory()) return nullptr;
    count = textlib::Int32View(textlib::ParseValue());
  }
  if (!ListEnds(opened) || address == 0) return nullptr;
  if (type == IdString) {
    DynString handle;
    memcpy(&handle, At(address), 4);
    return textlib::Result(DynStrView(handle));
  }
  // Asciiz with a limit m reads as a count of -m does; without one, or with
  // 0, every byte up to the first zero.
  if (type == IdAsciiz) return textlib::Result(count ? ReadBytes(address, -count) : std::string(At(address)));
  return textlib::Result(ReadBytes(address, count));
}

DynString PokeDollar() {
  bool opened = Quorvelin_CheckOpenParens_Optional();
  int32_t type = ParseTypeWord(false);
  if (type < 0) return nullptr;
  uint32_t address = ParseAddress();
  if (!Quorvelin_CheckComma_Mandatory()) return nullptr;
  DynString text = nullptr;
  Quorvelin_ParseString(&text);
  if (!ListEnds(opened)) {
    DynStrFree(text);
    return nullptr;
  }
  std::string_view bytes = DynStrView(text);
  if (address && type == IdString) {
    // The slot holds a dynamic string handle (or 0), which gives way to a copy.
    DynString copy = bytes.empty() ? nullptr : DynStrFromView(bytes);
    if (!bytes.empty() && !copy) {
      RaiseRunTimeError(0, "Out of memory");
      DynStrFree(text);
      return nullptr;
    }
    DynString old;
    memcpy(&old, At(address), 4);
    DynStrFree(old);
    memcpy(At(address), &copy, 4);
  } else if (address && type == IdAsciiz) {
    size_t zero = bytes.find('\0');
    if (zero != std::string_view::npos) memcpy(At(address), bytes.data(), zero + 1);
    else if (!bytes.empty()) {
      memcpy(At(address), bytes.data(), bytes.size());
      At(address)[bytes.size()] = 0;
    }
  } else if (address && !bytes.empty()) {
    memcpy(At(address), bytes.data(), bytes.size());
  }
  return text;
}

DynString MemoryGet() {
  bool opened = Quorvelin_CheckOpenParens_Optional();
  uint32_t address = ParseAddress();
  if (!Quorvelin_CheckComma_Mandatory()) return nullptr;
  int64_t count = textlib::Int32View(textlib::ParseValue());
  if (!ListEnds(opened) || address == 0) return nullptr;
  return textlib::Result(ReadBytes(address, count));
}

DynString MemorySet() {
  bool opened = Quorvelin_CheckOpenParens_Optional();
  uint32_t address = ParseAddress();
  if (!Quorvelin_CheckComma_Mandatory()) return nullptr;
  DynString text = nullptr;
  Quorvelin_ParseString(&text);
  int64_t length = DynStrLen(text), count = length;
  if (Quorvelin_CheckComma_Optional()) count = textlib::Int32View(textlib::ParseValue());
  if (!ListEnds(opened) || address == 0) {
    DynStrFree(text);
    return nullptr;
  }
  // A count from -L to -1 drops that many bytes from the end; one beyond
  // either end of that range keeps the whole text.
  int64_t kept = count >= length || count < -length ? length : count >= 0 ? count : length + count;
  if (kept) memcpy(At(address), text, static_cast<size_t>(kept));
  if (kept == length) return text;
  DynString cut = textlib::Result(std::string_view(text, static_cast<size_t>(kept)));
  DynStrFree(text);
  return cut;
}

ExtendedValue MemoryCopy() {
  bool opened = Quorvelin_CheckOpenParens_Optional();
  uint32_t source = ParseAddress();
  if (!Quorvelin_CheckComma_Mandatory()) return 0;
  uint32_t destination = ParseAddress();
  if (!Quorvelin_CheckComma_Mandatory()) return 0;
  int64_t count = textlib::Int32View(textlib::ParseValue());
  if (!ListEnds(opened) || source == 0 || destination == 0) return 0;
  // Read whole before anything is written, so overlapping ranges copy as
  // through a buffer of their own.
  std::string bytes = ReadBytes(source, count);
  if (!bytes.empty()) memcpy(At(destination), bytes.data(), bytes.size());
  return 0;
}

ExtendedValue MemoryCompare() {
  int32_t order = CompareBlocks();
  return order == 2 ? 0 : order;
}

ExtendedValue MemoryDiffers() {
  int32_t order = CompareBlocks();
  return order == -1 || order == 1 ? 1 : 0;
}

ExtendedValue MemoryIsEqual() { return CompareBlocks() == 0 ? 1 : 0; }

ExtendedValue MemorySwap() {
  uint32_t a = 0, b = 0;
  ExtendedValue count = 0;
  if (!ParseTwoAddressesAndCount(a, b, count)) return 0;
  int64_t n = BlockCount(count);
  if (a == 0 || b == 0 || a == b || n <= 0) return 0;
  // 4-byte units, then the 0 to 3 bytes left; upward, except when b lies
  // inside a's range above it, where the exchange runs from the end downward.
  char *pa = At(a), *pb = At(b);
  size_t size = static_cast<size_t>(n), rest = size % 4;
  if (a < b && static_cast<uint64_t>(a) + size > b) {
    for (size_t at = size; at >= rest + 4; at -= 4) SwapUnit(pa + at - 4, pb + at - 4, 4);
    for (size_t at = rest; at > 0; --at) SwapUnit(pa + at - 1, pb + at - 1, 1);
  } else {
    size_t at = 0;
    for (; at + 4 <= size; at += 4) SwapUnit(pa + at, pb + at, 4);
    for (; at < size; ++at) SwapUnit(pa + at, pb + at, 1);
  }
  return 0;
}
