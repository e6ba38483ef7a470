// The engine's two private heaps (one for data objects and script blocks, one
// for dictionaries), created on first use and never destroyed, and the byte
// primitives every part of the engine uses.
#include "core/core.h"

#include <string.h>

PlatformHeap *EngineHeap = nullptr;
PlatformHeap *DictionaryHeap = nullptr;

static PlatformHeap *EngineHeapGet() {
  if (!EngineHeap) EngineHeap = PlatformHeapCreate();
  return EngineHeap;
}

static PlatformHeap *DictionaryHeapGet() {
  if (!DictionaryHeap) DictionaryHeap = PlatformHeapCreate();
  return DictionaryHeap;
}

void *EngineHeapAlloc(uint32_t size) { return PlatformHeapAlloc(EngineHeapGet(), size); }

void *EngineHeapAllocString(const char *text) {
  uint32_t n = DynStrLen(text);
  void *block = EngineHeapAlloc(n);
  if (block && n) memcpy(block, text, n);
  return block;
}

uint32_t EngineHeapSize(const void *block) {
  if (!block) return 0;
  return PlatformHeapSize(EngineHeap, block);
}

void EngineHeapFree(void *block) { PlatformHeapFree(EngineHeap, block); }

// A block of size 0 (or one the heap does not know) is freed, and the request is
// then served by a fresh block: growing an empty block must not lose it.
void *EngineHeapRealloc(void *block, uint32_t newSize) {
  if (!block) return newSize ? EngineHeapAlloc(newSize) : nullptr;
  uint32_t oldSize = EngineHeapSize(block);
  if (oldSize == 0) {
    EngineHeapFree(block);
    return newSize ? EngineHeapAlloc(newSize) : nullptr;
  }
  void *fresh = EngineHeapAlloc(newSize);
  if (!fresh) return nullptr;  // the old block stays as it was
  MemCopy(fresh, block, oldSize < newSize ? oldSize : newSize);
  EngineHeapFree(block);
  return fresh;
}

void *EngineHeapResize(void *block, uint32_t newSize) { return PlatformHeapResize(EngineHeap, block, newSize, true); }

bool EngineHeapKnows(const void *block) { return PlatformHeapKnows(EngineHeap, block); }

void *DictionaryHeapAlloc(uint32_t size) { return PlatformHeapAlloc(DictionaryHeapGet(), size); }

void DictionaryHeapFree(void *block) { PlatformHeapFree(DictionaryHeap, block); }

void MemCopy(void *destination, const void *source, uint32_t count) {
  if (count == 0 || destination == source) return;
  memmove(destination, source, count);
}

void MemFill(void *destination, uint32_t count, int byteValue) {
  if (count) memset(destination, byteValue & 0xFF, count);
}

char *StrUpperInPlaceN(char *text, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 'a' && c <= 'z') text[i] = static_cast<char>(c - 32);
  }
  return text;
}

std::string StrUpperCopy(std::string_view text) {
  std::string out(text);
  StrUpperInPlaceN(out.data(), static_cast<uint32_t>(out.size()));
  return out;
}

void NameFieldStore(char (&field)[65], std::string_view name) {
  size_t n = name.size() < 64 ? name.size() : 64;
  memcpy(field, name.data(), n);
  field[n] = '\0';
}

char *StrUpperInPlace(char *text) {
  if (text) StrUpperInPlaceN(text, DynStrLen(text));
  return text;
}

uint32_t StrByteLength(const char *text) { return DynStrLen(text); }
