// Private heaps: each block is its own zero-filled allocation from the C
// library, so the sanitizers see its exact bounds. The heap keeps its live
// blocks and their sizes in an open-addressing table, which is how it answers
// size queries and refuses to free addresses it never handed out. A block that
// PlatformHeapResize gave room to grow has more bytes than its size: the room
// is invisible to every size query and, under the address sanitizer, poisoned.
#include "platform/platform.h"

#include <stdlib.h>
#include <string.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define HEAP_POISON(address, count) ASAN_POISON_MEMORY_REGION(address, count)
#define HEAP_UNPOISON(address, count) ASAN_UNPOISON_MEMORY_REGION(address, count)
#else
#define HEAP_POISON(address, count) ((void)(address), (void)(count))
#define HEAP_UNPOISON(address, count) ((void)(address), (void)(count))
#endif

namespace {

struct LiveBlock {
  const void *address;  // null marks a free slot
  uint32_t size;
  uint32_t capacity;  // bytes the block really has: at least size
};

// Outside the sanitizer builds small freed blocks are kept per size and handed
// out again (zero-filled), which spares the C library's bookkeeping on every
// call frame; the sanitizers instead get every block fresh from the C library.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t KeptSizeLimit = 0;
#else
constexpr uint32_t KeptSizeLimit = 256;
#endif
constexpr uint32_t KeptPerSize = 64;
constexpr uint32_t KeptClasses = KeptSizeLimit / 4 + 1;
// A block shrunk in place to under a quarter of its bytes moves to one that
// fits, so that memory comes back; small blocks are not worth the move.
constexpr uint32_t ShrinkFloor = 256;
constexpr uint32_t SizeLimit = 0x7FFFFFFFu;

}  // namespace

struct PlatformHeap {
  LiveBlock *slots = nullptr;
  uint32_t capacity = 0;  // a power of two, or 0 before the first block
  uint32_t count = 0;
  // Freed blocks kept for reuse, by size rounded up to 4 bytes.
  void **kept[KeptClasses > 0 ? KeptClasses : 1] = {};
  uint32_t keptCount[KeptClasses > 0 ? KeptClasses : 1] = {};
};

int32_t PlatformHeapFailCountdown = 0;

namespace {

uint32_t SlotOf(const void *address, uint32_t mask) {
  uint32_t bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
  return ((bits >> 3) * 2654435761u) & mask;
}

// The slot holding address, or -1.
int64_t FindSlot(const PlatformHeap *heap, const void *address) {
  if (heap->capacity == 0) return -1;
  uint32_t mask = heap->capacity - 1;
  for (uint32_t at = SlotOf(address, mask);; at = (at + 1) & mask) {
    const void *here = heap->slots[at].address;
    if (here == address) return at;
    if (!here) return -1;
  }
}

void PlaceSlot(LiveBlock *slots, uint32_t mask, LiveBlock entry) {
  uint32_t at = SlotOf(entry.address, mask);
  while (slots[at].address) at = (at + 1) & mask;
  slots[at] = entry;
}

// Room for one more entry at a load of at most one half.
bool ReserveSlot(PlatformHeap *heap) {
  if (heap->count + 1 <= heap->capacity / 2) return true;
  if (heap->capacity > 0x20000000u) return false;
  uint32_t capacity = heap->capacity ? heap->capacity * 2 : 64;
  auto *slots = static_cast<LiveBlock *>(calloc(capacity, sizeof(LiveBlock)));
  if (!slots) return false;
  for (uint32_t k = 0; k < heap->capacity; k++)
    if (heap->slots[k].address) PlaceSlot(slots, capacity - 1, heap->slots[k]);
  free(heap->slots);
  heap->slots = slots;
  heap->capacity = capacity;
  return true;
}

// Linear probing's deletion: later entries of the run move back into the hole.
void RemoveSlot(PlatformHeap *heap, uint32_t hole) {
  uint32_t mask = heap->capacity - 1;
  uint32_t at = hole;
  for (;;) {
    at = (at + 1) & mask;
    const void *here = heap->slots[at].address;
    if (!here) break;
    uint32_t home = SlotOf(here, mask);
    // The entry may fill the hole when its home is not within (hole, at].
    bool stays = hole <= at ? (hole < home && home <= at) : (hole < home || home <= at);
    if (stays) continue;
    heap->slots[hole] = heap->slots[at];
    hole = at;
  }
  heap->slots[hole] = LiveBlock{nullptr, 0, 0};
  heap->count--;
}

uint32_t KeptClass(uint32_t size) { return (size + 3) / 4; }

void *TakeKept(PlatformHeap *heap, uint32_t size) {
  if (size == 0 || size > KeptSizeLimit) return nullptr;
  uint32_t cls = KeptClass(size);
  if (heap->keptCount[cls] == 0) return nullptr;
  void *block = heap->kept[cls][--heap->keptCount[cls]];
  memset(block, 0, size);
  return block;
}

// A freed block goes to the class its bytes serve in full.
bool Keep(PlatformHeap *heap, void *block, uint32_t capacity) {
  if (capacity < 4 || capacity > KeptSizeLimit) return false;
  uint32_t cls = capacity / 4;
  if (!heap->kept[cls]) {
    heap->kept[cls] = static_cast<void **>(calloc(KeptPerSize, sizeof(void *)));
    if (!heap->kept[cls]) return false;
  }
  if (heap->keptCount[cls] >= KeptPerSize) return false;
  heap->kept[cls][heap->keptCount[cls]++] = block;
  return true;
}

// A zero-filled block of size bytes with room for room (at least size).
void *AllocBlock(PlatformHeap *heap, uint32_t size, uint32_t room) {
  if (!heap || size > SizeLimit) return nullptr;
  if (PlatformHeapFailCountdown > 0 && --PlatformHeapFailCountdown == 0) return nullptr;
  if (!ReserveSlot(heap)) return nullptr;
  void *block = room == size ? TakeKept(heap, size) : nullptr;
  // Kept blocks are rounded up to their class, so every size of a class fits.
  uint32_t capacity = size == 0 ? 0 : size <= KeptSizeLimit && room == size ? KeptClass(size) * 4 : room;
  if (!block) block = calloc(capacity == 0 ? 1 : capacity, 1);
  if (!block) return nullptr;
  if (capacity > size) HEAP_POISON(static_cast<char *>(block) + size, capacity - size);
  PlaceSlot(heap->slots, heap->capacity - 1, LiveBlock{block, size, capacity});
  heap->count++;
  return block;
}

}  // namespace

PlatformHeap *PlatformHeapCreate() { return new PlatformHeap; }

void *PlatformHeapAlloc(PlatformHeap *heap, uint32_t size) { return AllocBlock(heap, size, size); }

bool PlatformHeapFree(PlatformHeap *heap, void *block) {
  if (!heap || !block) return false;
  int64_t at = FindSlot(heap, block);
  if (at < 0) return false;
  uint32_t capacity = heap->slots[at].capacity;
  RemoveSlot(heap, static_cast<uint32_t>(at));
  HEAP_UNPOISON(block, capacity);
  if (!Keep(heap, block, capacity)) free(block);
  return true;
}

void *PlatformHeapResize(PlatformHeap *heap, void *block, uint32_t newSize, bool roomy) {
  if (!heap || !block || newSize > SizeLimit) return nullptr;
  int64_t at = FindSlot(heap, block);
  if (at < 0) return nullptr;
  const uint32_t size = heap->slots[at].size, capacity = heap->slots[at].capacity;
  char *bytes = static_cast<char *>(block);
  const bool shrinks = newSize <= size;
  if (newSize <= capacity && (newSize >= capacity / 4 || capacity <= ShrinkFloor)) {
    if (shrinks) {
      HEAP_POISON(bytes + newSize, size - newSize);
    } else {
      HEAP_UNPOISON(bytes + size, newSize - size);
      memset(bytes + size, 0, newSize - size);
    }
    heap->slots[at].size = newSize;
    return block;
  }
  // Room for growth in proportion to what the block had, so that growing by
  // small steps costs amortised time linear in the final size.
  uint32_t room = newSize;
  if (roomy && !shrinks) {
    uint64_t grown = static_cast<uint64_t>(capacity) + capacity / 2;
    if (grown > SizeLimit) grown = SizeLimit;
    if (grown > room) room = static_cast<uint32_t>(grown);
  }
  void *fresh = AllocBlock(heap, newSize, room);
  if (!fresh && room > newSize) fresh = AllocBlock(heap, newSize, newSize);
  if (!fresh) {
    if (!shrinks) return nullptr;
    // No block that fits: the shrink is made in place after all.
    at = FindSlot(heap, block);
    HEAP_POISON(bytes + newSize, size - newSize);
    heap->slots[at].size = newSize;
    return block;
  }
  memcpy(fresh, block, shrinks ? newSize : size);
  PlatformHeapFree(heap, block);
  return fresh;
}

bool PlatformHeapKnows(const PlatformHeap *heap, const void *block) {
  return heap && block && FindSlot(heap, block) >= 0;
}

uint32_t PlatformHeapSize(const PlatformHeap *heap, const void *block) {
  if (!heap || !block) return 0;
  int64_t at = FindSlot(heap, block);
  return at < 0 ? 0 : heap->slots[at].size;
}

size_t PlatformHeapBlockCount(const PlatformHeap *heap) { return heap ? heap->count : 0; }
