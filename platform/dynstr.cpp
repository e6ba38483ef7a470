// Dynamic strings in the byte-string layout that crosses to modules: a 32-bit
// length word, the bytes, then two NULs (one for byte text, one spare so a
// reader of 16-bit text also stops). Null is the empty string. A string that
// is appended to grows in its own block, which keeps spare room for the next
// appends; the C library tells how large a block really is.
#include "platform/platform.h"

#include <malloc.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Outside the sanitizer builds freed strings up to a line's length are kept by
// block size and handed out again, sparing the C library on every variable a
// call creates and every copy of a line of text; the sanitizers get every
// block fresh. A string only grows in place within its block's size, so a
// block kept by its current length is never smaller than that length needs
// (the limit plus 6 is a multiple of 8, so a larger block cut down to it
// still fills its class). Fewer blocks are kept of the larger sizes, so that
// what is kept stays within half a megabyte.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t KeptLengthLimit = 0;
#else
constexpr uint32_t KeptLengthLimit = 1018;
#endif
constexpr uint32_t KeptPerClass = 64;
constexpr uint32_t KeptClasses = (KeptLengthLimit + 6 + 7) / 8 + 1;
static_assert(KeptLengthLimit == 0 || (KeptLengthLimit + 6) % 8 == 0, "a limit block must fill its class");

char *KeptBlocks[KeptClasses][KeptPerClass];
uint32_t KeptCounts[KeptClasses];

// Blocks of up to 64 bytes: 64 of each size; larger ones: 8.
uint32_t KeptLimitOf(uint32_t cls) { return cls <= 8 ? KeptPerClass : 8; }

constexpr uint32_t LengthLimit = 0x7FFFFFF0u;

uint32_t BlockClass(uint32_t length) { return (length + 6 + 7) / 8; }

// The bytes a block must have to hold a string of this length: a kept block is
// handed out again by its length's class, so it must fill that class.
size_t BytesNeeded(uint32_t length) {
  if (KeptLengthLimit > 0 && length <= KeptLengthLimit) return BlockClass(length) * 8;
  return static_cast<size_t>(length) + 6;
}

void SetLength(char *block, uint32_t length) {
  memcpy(block, &length, 4);
  block[4 + length] = 0;
  block[5 + length] = 0;
}

}  // namespace

DynString DynStrAllocRaw(uint32_t length) {
  if (length > LengthLimit) return nullptr;
  char *block = nullptr;
  if (KeptLengthLimit > 0 && length <= KeptLengthLimit) {
    uint32_t cls = BlockClass(length);
    if (KeptCounts[cls] > 0) block = KeptBlocks[cls][--KeptCounts[cls]];
    else block = static_cast<char *>(malloc(cls * 8));
  } else {
    block = static_cast<char *>(malloc(static_cast<size_t>(length) + 6));
  }
  if (!block) return nullptr;
  SetLength(block, length);
  return block + 4;
}

DynString DynStrAlloc(const char *text, uint32_t length) {
  DynString made = DynStrAllocRaw(length);
  if (!made) return nullptr;
  if (text) DynStrMoveBytes(made, text, length);
  else memset(made, 0, length);
  return made;
}

DynString DynStrFromView(std::string_view text) {
  return DynStrAlloc(text.data(), static_cast<uint32_t>(text.size()));
}

void DynStrRelease(DynString text) {
  uint32_t length = DynStrLen(text);
  if (KeptLengthLimit > 0 && length <= KeptLengthLimit) {
    uint32_t cls = BlockClass(length);
    if (KeptCounts[cls] < KeptLimitOf(cls)) {
      KeptBlocks[cls][KeptCounts[cls]++] = text - 4;
      return;
    }
  }
  free(text - 4);
}

bool DynStrResize(DynString *slot, uint32_t length) {
  if (length > LengthLimit) return false;
  if (length == 0) {
    DynStrFree(*slot);
    *slot = nullptr;
    return true;
  }
  if (!*slot) {
    *slot = DynStrAllocRaw(length);
    return *slot != nullptr;
  }
  char *block = *slot - 4;
  size_t needed = BytesNeeded(length);
  if (malloc_usable_size(block) < needed) {
    // Half as much again as asked, rounded up to the C library's 16-byte
    // blocks (less their 4-byte header), so that a run of appends moves the
    // text a logarithmic number of times.
    size_t room = needed + length / 2;
    if (room > static_cast<size_t>(LengthLimit) + 6) room = static_cast<size_t>(LengthLimit) + 6;
    room = ((room + 4 + 15) & ~static_cast<size_t>(15)) - 4;
    char *grown = static_cast<char *>(realloc(block, room));
    if (!grown) {
      grown = static_cast<char *>(realloc(block, needed));
      if (!grown) return false;
    }
    block = grown;
  }
  SetLength(block, length);
  *slot = block + 4;
  return true;
}

bool DynStrAppendAt(DynString *slot, uint32_t at, std::string_view text, uint32_t zeros) {
  uint32_t length = DynStrLen(*slot);
  if (at > length) at = length;
  if (text.size() > LengthLimit || zeros > LengthLimit - text.size() ||
      at > LengthLimit - text.size() - zeros)
    return false;
  // The text may be part of the string itself, which the resize can move.
  const char *start = *slot;
  bool inside = start && text.data() >= start && text.data() < start + length;
  size_t offset = inside ? static_cast<size_t>(text.data() - start) : 0;
  uint32_t n = static_cast<uint32_t>(text.size());
  if (!DynStrResize(slot, at + n + zeros)) return false;
  if (n) memmove(*slot + at, inside ? *slot + offset : text.data(), n);
  if (zeros) memset(*slot + at + n, 0, zeros);
  return true;
}

namespace {

// A block holding a string of length current can take one of length without
// moving: a kept-size block fills its length's class, and a larger one is
// reused only for a text at least half as long, so that a long block is not
// kept alive for a short text.
bool RoomInPlace(uint32_t current, uint32_t length) {
  if (KeptLengthLimit > 0 && current <= KeptLengthLimit) return BytesNeeded(length) <= BlockClass(current) * 8;
  return length <= current && length >= current / 2;
}

}  // namespace

bool DynStrStore(DynString *slot, std::string_view text, uint32_t zeros) {
  if (text.size() > LengthLimit || zeros > LengthLimit - text.size()) return false;
  uint32_t n = static_cast<uint32_t>(text.size());
  uint32_t length = n + zeros;
  if (length == 0) {
    DynStrFree(*slot);
    *slot = nullptr;
    return true;
  }
  if (*slot && RoomInPlace(DynStrLen(*slot), length)) {
    // The text may be the string itself or a part of it.
    DynStrMoveBytes(*slot, text.data(), n);
    if (zeros) memset(*slot + n, 0, zeros);
    SetLength(*slot - 4, length);
    return true;
  }
  DynString fresh = DynStrAllocRaw(length);
  if (!fresh) return false;
  DynStrMoveBytes(fresh, text.data(), n);
  if (zeros) memset(fresh + n, 0, zeros);
  DynStrFree(*slot);
  *slot = fresh;
  return true;
}

void DynStrTrim(DynString *slot) {
  uint32_t length = DynStrLen(*slot);
  if (!*slot || (KeptLengthLimit > 0 && length <= KeptLengthLimit)) return;
  char *block = *slot - 4;
  size_t needed = BytesNeeded(length);
  // A little slack is not worth a call; a failed shrink keeps the block.
  if (malloc_usable_size(block) - needed < 4096 + needed / 8) return;
  if (char *trimmed = static_cast<char *>(realloc(block, needed))) *slot = trimmed + 4;
}

void DynStrAssign(DynString *slot, std::string_view text) {
  DynString fresh = text.empty() ? nullptr : DynStrFromView(text);
  DynStrFree(*slot);
  *slot = fresh;
}

QV_API DynString QV_STDCALL SysAllocStringByteLen(const char *text, uint32_t length) {
  return DynStrAlloc(text, length);
}

QV_API void QV_STDCALL SysFreeString(DynString text) { DynStrFree(text); }

QV_API uint32_t QV_STDCALL SysStringByteLen(DynString text) { return DynStrLen(text); }
