// Whole-array engines of the data object: sorting (by value, by bytes, as file
// names), the unique list of a text array, scanning for a relation, summing a
// stretch and transposing a square matrix. None of them raises a run-time
// error: a case they do not serve leaves the arrays as they are.
#include "core/core.h"

#include "lib/numeric/numeric.h"
#include "lib/text/text.h"
#include "core/run_error.h"

#include <string.h>

#include <string>
#include <string_view>
#include <vector>

namespace {


// size: the stored bytes, fewer than sizeof(T) for an Extended (10 of 12).
template <typename T>
T LoadAt(const uint8_t *at, uint32_t size = sizeof(T)) {
  T value{};
  memcpy(&value, at, size);
  return value;
}

std::string_view HandleText(const uint8_t *slot) { return DynStrView(LoadAt<DynString>(slot)); }

void SwapBytes(uint8_t *a, uint8_t *b, uint32_t size) {
  for (uint32_t k = 0; k < size; ++k) {
    uint8_t held = a[k];
    a[k] = b[k];
    b[k] = held;
  }
}

// Byte order: unsigned bytes over the common length, then the shorter first.
int CompareBytes(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  int c = n ? memcmp(a.data(), b.data(), n) : 0;
  if (c) return c;
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Only the ASCII letters a to z are folded, on both sides.
inline uint8_t FoldAscii(uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<uint8_t>(c - 32) : c; }

int CompareUpper(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t k = 0; k < n; ++k) {
    uint8_t x = FoldAscii(static_cast<uint8_t>(a[k])), y = FoldAscii(static_cast<uint8_t>(b[k]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The in-place quicksort. Its steps fix where ties end up; the smaller part is
// sorted by recursion and the larger one by the loop, so the depth stays
// logarithmic while every part is partitioned exactly as the recursive form
// would partition it.
template <typename List>
void QuickSortRange(List &list, int32_t lo, int32_t hi, bool descending) {
  while (lo < hi) {
    auto pivot = list.Get(lo + (hi - lo) / 2);
    int32_t i = lo, j = hi;
    while (i <= j) {
      if (!descending) {
        while (list.Less(list.Get(i), pivot) && i < hi) ++i;
        while (list.Less(pivot, list.Get(j)) && j > lo) --j;
      } else {
        while (list.Less(pivot, list.Get(i)) && i < hi) ++i;
        while (list.Less(list.Get(j), pivot) && j > lo) --j;
      }
      if (i < j) list.Swap(i, j);
      if (i <= j) {
        ++i;
        --j;
      }
    }
    // Parts lo..j and i..hi; both are sorted, the smaller first.
    if (j - lo < hi - i) {
      if (lo < j) QuickSortRange(list, lo, j, descending);
      lo = i;
    } else {
      if (i < hi) QuickSortRange(list, i, hi, descending);
      hi = j;
    }
  }
}

template <typename T>
struct NumberList {
  uint8_t *data;
  uint32_t size;
  T Get(int32_t i) const { return LoadAt<T>(data + static_cast<uint32_t>(i - 1) * size, size); }
  static bool Less(const T &a, const T &b) { return a < b; }
  void Swap(int32_t i, int32_t j) {
    SwapBytes(data + static_cast<uint32_t>(i - 1) * size, data + static_cast<uint32_t>(j - 1) * size, size);
  }
};

// Elements held as dynamic strings: swapping moves the 4-byte handles only.
struct TextList {
  uint8_t *data;
  uint32_t size;
  bool upper;  // upper-case collation, ties broken by the exact bytes
  std::string_view Get(int32_t i) const { return HandleText(data + static_cast<uint32_t>(i - 1) * size); }
  bool Less(std::string_view a, std::string_view b) const {
    if (!upper) return CompareBytes(a, b) < 0;
    int c = CompareUpper(a, b);
    return c ? c < 0 : CompareBytes(a, b) < 0;
  }
  void Swap(int32_t i, int32_t j) {
    SwapBytes(data + static_cast<uint32_t>(i - 1) * size, data + static_cast<uint32_t>(j - 1) * size, size);
  }
};

// File-name keys, with the array's handles as the companion list.
struct KeyList {
  std::vector<std::string> &keys;
  uint8_t *data;
  uint32_t size;
  std::string_view Get(int32_t i) const { return keys[static_cast<size_t>(i - 1)]; }
  static bool Less(std::string_view a, std::string_view b) { return CompareBytes(a, b) < 0; }
  void Swap(int32_t i, int32_t j) {
    keys[static_cast<size_t>(i - 1)].swap(keys[static_cast<size_t>(j - 1)]);
    SwapBytes(data + static_cast<uint32_t>(i - 1) * size, data + static_cast<uint32_t>(j - 1) * size, size);
  }
};

template <typename T>
void SortNumbers(DataObject *last, int32_t first, int32_t lastIndex, bool descending) {
  NumberList<T> list{last->dataPtr, TypeCodeSize(last->typeCode)};
  QuickSortRange(list, first, lastIndex, descending);
}

void SortNumberElements(DataObject *last, int32_t first, int32_t lastIndex, bool descending) {
  switch (last->typeCode) {
    case TypeCodeByte: SortNumbers<uint8_t>(last, first, lastIndex, descending); break;
    case TypeCodeInteger: SortNumbers<int16_t>(last, first, lastIndex, descending); break;
    case TypeCodeWord: SortNumbers<uint16_t>(last, first, lastIndex, descending); break;
    case TypeCodeDWord: SortNumbers<uint32_t>(last, first, lastIndex, descending); break;
    case TypeCodeLong: SortNumbers<int32_t>(last, first, lastIndex, descending); break;
    case TypeCodeQuad:
    case TypeCodeCurrency: SortNumbers<int64_t>(last, first, lastIndex, descending); break;
    case TypeCodeSingle: SortNumbers<float>(last, first, lastIndex, descending); break;
    case TypeCodeDouble: SortNumbers<double>(last, first, lastIndex, descending); break;
    case TypeCodeExtended: SortNumbers<long double>(last, first, lastIndex, descending); break;
    default: break;
  }
}

// The text of a dynamic element as it is read: an Asciiz without its final zero.
std::string_view ElementText(const DataObject *last, int32_t index) {
  std::string_view text = HandleText(DataObjectElementBytes(const_cast<DataObject *>(last), index));
  if (last->typeCode == TypeCodeAsciiz && !text.empty() && text.back() == '\0') text.remove_suffix(1);
  return text;
}

void AppendZeros(std::string &out, int64_t count) {
  if (count > 0) out.append(static_cast<size_t>(count), '\0');
}

// Stem length, stem, tail length, tail and extension, so that a shorter stem
// and then a shorter number come first.
std::string FileNameKey(std::string_view s) {
  std::string_view base = s, extension;
  size_t dot = s.rfind('.');
  if (dot != std::string_view::npos) {
    base = s.substr(0, dot);
    extension = s.substr(dot + 1);
  }
  size_t stemLength = base.size();
  while (stemLength > 0 && (base[stemLength - 1] == '.' || (base[stemLength - 1] >= '0' && base[stemLength - 1] <= '9')))
    --stemLength;
  std::string_view stem = base.substr(0, stemLength), tail = base.substr(stemLength);
  std::string key;
  key.reserve(256 + 32 + s.size() + 1);
  AppendZeros(key, 256 - static_cast<int64_t>(stem.size()));
  key.append(stem);
  AppendZeros(key, 32 - static_cast<int64_t>(tail.size()));
  key.append(tail);
  if (!extension.empty()) {
    key.push_back('.');
    key.append(extension);
  }
  return key;
}

bool HeldAsDynamicText(const DataObject *last) {
  return !last->fixedSize &&
         (last->typeCode == TypeCodeAsciiz || last->typeCode == TypeCodeString || last->typeCode == TypeCodeUdt);
}

// The relation between a comparison's sign and the relation code.
bool RelationHolds(int c, int32_t relation) {
  switch (relation) {
    case ArrayRelationEqual: return c == 0;
    case 2: return c < 0;
    case 3: return c > 0;
    case 4: return c <= 0;
    case 5: return c >= 0;
    case 6: return c != 0;
    default: return false;  // the range test, and any other code, finds nothing
  }
}

template <typename T>
int32_t ScanNumbers(DataObject *last, int32_t from, int32_t count, int32_t relation, T value) {
  const uint32_t size = TypeCodeSize(last->typeCode);
  for (int32_t i = from; i < from + count; ++i) {
    T e = LoadAt<T>(last->dataPtr + static_cast<uint32_t>(i - 1) * size, size);
    int c = e < value ? -1 : value < e ? 1 : 0;
    if (e != e || value != value) c = 2;  // a NaN is neither equal nor ordered
    if (c == 2 ? relation == 6 : RelationHolds(c, relation)) return i - from + 1;
  }
  return 0;
}

int32_t ScanNumberElements(DataObject *last, int32_t from, int32_t count, int32_t relation, ExtendedValue value) {
  const int64_t whole = RoundToInt64(value);
  switch (last->typeCode) {
    case TypeCodeByte: return ScanNumbers<uint8_t>(last, from, count, relation, static_cast<uint8_t>(whole));
    case TypeCodeInteger: return ScanNumbers<int16_t>(last, from, count, relation, static_cast<int16_t>(whole));
    case TypeCodeWord: return ScanNumbers<uint16_t>(last, from, count, relation, static_cast<uint16_t>(whole));
    case TypeCodeDWord: return ScanNumbers<uint32_t>(last, from, count, relation, static_cast<uint32_t>(whole));
    case TypeCodeLong: return ScanNumbers<int32_t>(last, from, count, relation, static_cast<int32_t>(whole));
    case TypeCodeQuad: return ScanNumbers<int64_t>(last, from, count, relation, whole);
    case TypeCodeCurrency: return ScanNumbers<int64_t>(last, from, count, relation, RoundToInt64(value * 10000));
    case TypeCodeSingle: return ScanNumbers<float>(last, from, count, relation, ToSingle(value));
    case TypeCodeDouble: return ScanNumbers<double>(last, from, count, relation, ToDouble(value));
    case TypeCodeExtended: return ScanNumbers<long double>(last, from, count, relation, value);
    default: return 0;
  }
}

// Fixed-size elements: only "=", the values tried one after the other. A value
// matches the element bytes start..start+L-1 with its own first L bytes, and
// only when that range lies within the element and the value supplies L bytes.
int32_t ScanFixedElements(DataObject *last, int32_t from, int32_t count, int32_t collateUpper, int32_t relation,
                          const std::vector<std::string> &texts, int32_t byteStart, int32_t byteLength) {
  if (relation != ArrayRelationEqual) return 0;
  const int64_t size = last->elementSize;
  const int64_t start = byteStart > 0 ? byteStart : 1;
  for (const std::string &text : texts) {
    const int64_t length = byteLength > 0 ? byteLength : static_cast<int64_t>(text.size());
    if (start - 1 + length > size || length > static_cast<int64_t>(text.size())) continue;
    std::string wanted = text.substr(0, static_cast<size_t>(length));
    if (collateUpper == 1)
      for (char &c : wanted) c = static_cast<char>(AnsiUpperTable[static_cast<uint8_t>(c)]);
    for (int32_t i = from; i < from + count; ++i) {
      const uint8_t *bytes = DataObjectElementBytes(last, i) + (start - 1);
      bool same = true;
      for (int64_t k = 0; k < length && same; ++k) {
        uint8_t b = bytes[k];
        if (collateUpper == 1) b = AnsiUpperTable[b];
        same = b == static_cast<uint8_t>(wanted[static_cast<size_t>(k)]);
      }
      if (same) return i;
    }
  }
  return 0;
}

}  // namespace

void ArraySortEngine(DataObject *dataObject, int64_t from, int64_t count, int32_t order, int32_t natural) {
  DataObject *last = DataObjectLast(dataObject);
  if (!last || !last->dataPtr) return;
  const int32_t n = last->count;
  int32_t first = 1, lastIndex = n;
  const int32_t stretchFrom = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(from)));
  const int32_t stretchCount = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(count)));
  if (stretchCount > 0) {
    if (stretchFrom < 1 || stretchFrom > n || static_cast<int64_t>(stretchFrom) + stretchCount - 1 > n) return;
    first = stretchFrom;
    lastIndex = stretchFrom + stretchCount - 1;
  }
  const uint8_t code = last->typeCode;
  if (TypeCodeIsNumber(code)) {
    if (order < 0 || order > 2) return;
    SortNumberElements(last, first, lastIndex, order == 2);
    return;
  }
  // Fixed-length texts and records held in place are not string handles: they
  // are left as they are.
  if (!HeldAsDynamicText(last)) return;
  if (stretchCount > 0 || !natural) {
    if (order < 0 || order > 2) return;
    TextList list{last->dataPtr, static_cast<uint32_t>(last->elementSize), false};
    QuickSortRange(list, first, lastIndex, order == 2);
    return;
  }
  std::vector<std::string> keys;
  keys.reserve(static_cast<size_t>(n));
  for (int32_t i = 1; i <= n; ++i) keys.push_back(FileNameKey(ElementText(last, i)));
  if (order < 0 || order > 2) return;
  KeyList list{keys, last->dataPtr, static_cast<uint32_t>(last->elementSize)};
  QuickSortRange(list, 1, n, order == 2);
}

void ArrayUniqueEngine(DataObject *source, DataObject *destination, DataObject *counts, int32_t order) {
  DataObject *src = DataObjectLast(source), *dst = DataObjectLast(destination), *cnt = DataObjectLast(counts);
  if (!src || !dst || !src->dataPtr) return;
  // Writing text handles into storage not made for them, or reading a source
  // that was just redimensioned, has no sound result: nothing is done.
  if (!HeldAsDynamicText(src) || !HeldAsDynamicText(dst)) return;
  if (src == dst || src == cnt || dst == cnt) return;
  const int32_t n = src->count;
  // Storage placed at address 0 has no elements to write.
  if (!dst->dataPtr || (cnt && !cnt->dataPtr)) return;
  DataObjectRedim(dst, 0, n, 0, 0, 0, 0);
  if (AbortFlag || dst->count != n) return;
  if (cnt) {
    DataObjectRedim(cnt, 0, n, 0, 0, 0, 0);
    if (AbortFlag || cnt->count != n) return;
  }
  TextList list{src->dataPtr, static_cast<uint32_t>(src->elementSize), true};
  QuickSortRange(list, 1, n, order == 0 || order == 1 ? false : true);
  const bool storeCounts = cnt && TypeCodeIsNumber(cnt->typeCode);
  int32_t k = 0, run = 0;
  for (int32_t i = 1; i <= n; ++i) {
    ++run;
    if (i < n && list.Get(i) == list.Get(i + 1)) continue;
    ++k;
    ElementStoreString(dst, ElementText(src, i), k);
    if (storeCounts) ElementStoreNumberAt(cnt, run, k);
    run = 0;
  }
  DataObjectRedim(dst, 1, k, 0, 0, 0, 0);
  if (cnt) DataObjectRedim(cnt, 1, k, 0, 0, 0, 0);
}

int32_t ArrayScanEngine(DataObject *dataObject, int32_t from, int32_t count, int32_t collateUpper, int32_t relation,
                        ExtendedValue value, const std::vector<std::string> &texts, int32_t byteStart,
                        int32_t byteLength) {
  DataObject *last = DataObjectLast(dataObject);
  if (!last || !last->dataPtr) return 0;
  const int32_t n = last->count;
  if (from == 0) from = 1;
  if (count == 0) count = n;
  if (static_cast<int64_t>(from) + count - 1 > n) count = static_cast<int32_t>(static_cast<int64_t>(n) - from + 1);
  if (from < 1 || from > n || count < 1) return 0;
  const uint8_t code = last->typeCode;
  if ((code == TypeCodeString || code == TypeCodeUdt) && last->fixedSize)
    return ScanFixedElements(last, from, count, collateUpper, relation, texts, byteStart, byteLength);
  if ((code == TypeCodeString || code == TypeCodeUdt) && !last->fixedSize) {
    if (texts.empty()) return 0;
    const std::string_view t = texts.front();
    for (int32_t i = from; i < from + count; ++i) {
      std::string_view e = ElementText(last, i);
      int c = collateUpper == 1 ? CompareUpper(e, t) : CompareBytes(e, t);
      if (RelationHolds(c, relation)) return i - from + 1;
    }
    return 0;
  }
  if (TypeCodeIsNumber(code)) return ScanNumberElements(last, from, count, relation, value);
  return 0;
}

ExtendedValue ArraySumEngine(DataObject *dataObject, int32_t from, int32_t lastIndex) {
  DataObject *last = DataObjectLast(dataObject);
  if (!last || !last->dataPtr) return 0;
  const int32_t n = last->count;
  if (from < 1) from = 1;
  if (from > n) from = n;
  if (lastIndex < 1 || lastIndex > n) lastIndex = n;
  if (from > lastIndex) lastIndex = from;
  ExtendedValue sum = 0;
  const uint8_t code = last->typeCode;
  if (code == TypeCodeAsciiz || code == TypeCodeString) {
    for (int32_t i = from; i <= lastIndex; ++i) {
      DynString text = ElementGetString(last, i);
      sum += TextToNumber(DynStrView(text));
      DynStrFree(text);
    }
  } else if (TypeCodeIsNumber(code)) {
    for (int32_t i = from; i <= lastIndex; ++i) sum += ElementGetNumber(last, i);
  }
  return sum;
}

void ArrayTransposeEngine(DataObject *dataObject) {
  DataObject *last = DataObjectLast(dataObject);
  if (!last || !last->dataPtr) return;
  const int32_t d = last->dimSizes[0];
  if (last->dimCount != 2 || d < 1 || last->dimSizes[1] != d) return;
  // Currency is left out on purpose: only the plain numeric codes are swapped.
  if (!TypeCodeIsNumber(last->typeCode) || last->typeCode == TypeCodeCurrency) return;
  const uint32_t size = TypeCodeSize(last->typeCode);
  for (int32_t r = 1; r <= d; ++r)
    for (int32_t c = r + 1; c <= d; ++c) SwapBytes(DataObjectElementBytes(last, r + (c - 1) * d), DataObjectElementBytes(last, c + (r - 1) * d), size);
}
