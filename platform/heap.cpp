// Private heaps: each block is its own allocation from the C library, so the
// sanitizers see its exact bounds; the heap keeps a table of its live blocks
// with their sizes, which is how it answers size queries and refuses to free
// addresses it never handed out.
#include "platform/platform.h"

#include <stdlib.h>

#include <unordered_map>

struct PlatformHeap {
  std::unordered_map<const void *, uint32_t> blocks;
};

int32_t PlatformHeapFailCountdown = 0;

PlatformHeap *PlatformHeapCreate() { return new PlatformHeap; }

void *PlatformHeapAlloc(PlatformHeap *heap, uint32_t size) {
  if (!heap || size > 0x7FFFFFFFu) return nullptr;
  if (PlatformHeapFailCountdown > 0 && --PlatformHeapFailCountdown == 0) return nullptr;
  void *block = calloc(size ? size : 1, 1);
  if (!block) return nullptr;
  try {
    heap->blocks.emplace(block, size);
  } catch (...) {
    free(block);
    return nullptr;
  }
  return block;
}

bool PlatformHeapFree(PlatformHeap *heap, void *block) {
  if (!heap || !block) return false;
  auto it = heap->blocks.find(block);
  if (it == heap->blocks.end()) return false;
  heap->blocks.erase(it);
  free(block);
  return true;
}

bool PlatformHeapKnows(const PlatformHeap *heap, const void *block) {
  return heap && block && heap->blocks.count(block) != 0;
}

uint32_t PlatformHeapSize(const PlatformHeap *heap, const void *block) {
  if (!heap || !block) return 0;
  auto it = heap->blocks.find(block);
  return it == heap->blocks.end() ? 0 : it->second;
}

size_t PlatformHeapBlockCount(const PlatformHeap *heap) { return heap ? heap->blocks.size() : 0; }
