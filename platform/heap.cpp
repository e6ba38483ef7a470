// Private heaps of zero-filled blocks. Outside the sanitizer builds a small
// block is cut from a run of blocks of its size class that the heap took from
// the C library in one piece, each run twice as large as the last of its
// class, and a freed one waits on its class's list for the next request: a
// call level's dictionary, records and cells cost no block of the C library
// once the runs have room, at any depth of a recursion, and no entry in the
// table below. Every other block (all of them in the sanitizer builds, so that
// the sanitizers see its exact bounds) is its own allocation from the C
// library; the heap keeps those live blocks and their sizes in an
// open-addressing table. Either way the heap answers size queries and refuses
// to free addresses it never handed out. A block that
// PlatformHeapResize gave room to grow has more bytes than its size: the room
// is invisible to every size query and, under the address sanitizer, poisoned.
#include "platform/platform.h"

#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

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

// A block shrunk in place to under a quarter of its bytes moves to one that
// fits, so that memory comes back; small blocks are not worth the move.
constexpr uint32_t ShrinkFloor = 256;
constexpr uint32_t SizeLimit = 0x7FFFFFFFu;

// Small blocks (see the top): each is its size word, a word for the list of
// free blocks, then its bytes, the capacity of its class rounded up to 8, so
// that the bytes are aligned to 8 as the C library's are. The size word holds
// the size plus one; 0 in a part of a run not yet cut, FreeMark in a free
// block, whose second word is the next free block of its class. The first run of a class has room for RunFirst blocks;
// runs grow to at most RunBytesLimit.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t SmallSizeLimit = 0;
#else
constexpr uint32_t SmallSizeLimit = 256;
#endif
constexpr uint32_t SmallClasses = SmallSizeLimit / 8 + 1;
constexpr uint32_t FreeMark = 0xFFFFFFFFu;
constexpr uint32_t RunFirst = 32;
constexpr uint32_t RunBytesLimit = 8u << 20;
constexpr uint32_t SmallHeader = 8;
// Blocks of at least this many bytes are pages of their own, outside the
// sanitizer builds: growing one moves its pages instead of copying them, so
// a table that grows with a recursion's depth (its levels' frames) touches
// only what it holds, not every copy it was grown through.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t MappedFloor = 0;
#else
constexpr uint32_t MappedFloor = 1u << 20;
#endif
constexpr uint32_t PageBytes = 4096;
constexpr bool MappedCapacity(uint32_t capacity) { return MappedFloor != 0 && capacity >= MappedFloor; }
constexpr uint32_t PagesOf(uint32_t bytes) { return (bytes + PageBytes - 1) & ~(PageBytes - 1); }
constexpr uint32_t SmallClassOf(uint32_t size) { return (size + 7) / 8; }
constexpr uint32_t SmallStride(uint32_t cls) { return SmallHeader + cls * 8; }

struct SmallRun {
  char *start, *end;
  uint32_t stride;  // the two words and the capacity of its blocks
};

struct SmallClass {
  char *freeFirst = nullptr;               // a free block's size word
  char *next = nullptr, *limit = nullptr;  // the newest run's uncut part
  uint32_t runBlocks = 0;
};

}  // namespace

struct PlatformHeap {
  LiveBlock *slots = nullptr;
  uint32_t capacity = 0;  // a power of two, or 0 before the first block
  uint32_t count = 0;
  // The small blocks: by class, and the runs by address.
  SmallClass small[SmallClasses > 0 ? SmallClasses : 1];
  SmallRun *runs = nullptr;
  uint32_t runCount = 0, runCapacity = 0;
  // The runs the last searches found, tried before the search: a free seldom
  // leaves the few runs the blocks of the moment come from. Only guesses,
  // each taken after its range check; any index below runCount will do.
  mutable uint32_t recentRuns[4] = {};
  mutable uint32_t recentNext = 0;
  // And before those, the run last found for a block of the same 16 KB of
  // addresses (RunHintOf): a run of the larger sizes covers such a stretch
  // whole, so that the blocks of a deep recursion, spread over many runs,
  // mostly find theirs at the first guess. Guesses as above.
  mutable uint32_t runHints[256] = {};
  uint32_t smallCount = 0;  // live small blocks
};

int32_t PlatformHeapFailCountdown = 0;

namespace {

// The high bits of the product, which every bit of the address stirs: the low
// bits alone depend only on the address's low bits, so that blocks the C
// library lays out at even strides would crowd into long runs once the heap
// holds millions of them (a deep recursion).
uint32_t SlotOf(const void *address, uint32_t mask) {
  uint32_t bits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address));
  const uint32_t product = (bits >> 3) * 2654435761u;
  return static_cast<uint32_t>(static_cast<uint64_t>(product) >> (32 - __builtin_ctz(mask + 1))) & mask;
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

uint32_t &RunHintOf(const PlatformHeap *heap, const void *address) {
  // Stirred by every higher bit, so that the runs of several classes, each a
  // multiple of 4 MB apart, do not share their hints.
  const uint32_t stretch = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(address)) >> 14;
  return heap->runHints[(stretch * 2654435761u) >> 24];
}

// The run that holds address, or null.
const SmallRun *RunOf(const PlatformHeap *heap, const void *address) {
  const char *at = static_cast<const char *>(address);
  uint32_t &hint = RunHintOf(heap, address);
  if (hint < heap->runCount) {
    const SmallRun &run = heap->runs[hint];
    if (at >= run.start && at < run.end) return &run;
  }
  for (uint32_t k : heap->recentRuns) {
    if (k >= heap->runCount) continue;
    const SmallRun &run = heap->runs[k];
    if (at >= run.start && at < run.end) {
      hint = k;
      return &run;
    }
  }
  uint32_t low = 0, high = heap->runCount;
  while (low < high) {
    const uint32_t mid = (low + high) / 2;
    const SmallRun &run = heap->runs[mid];
    if (at < run.start) high = mid;
    else if (at >= run.end) low = mid + 1;
    else {
      heap->recentRuns[heap->recentNext++ & 3] = mid;
      hint = mid;
      return &run;
    }
  }
  return nullptr;
}

// The size word of the live small block at address within run (its class's
// capacity in *capacity), or null when address is not one. The caller found
// the run, once: its search is the larger part of a small block's free.
uint32_t *SmallBlockWord(const SmallRun *run, const void *address, uint32_t *capacity) {
  const uint32_t offset = static_cast<uint32_t>(static_cast<const char *>(address) - run->start);
  if (offset % run->stride != SmallHeader) return nullptr;
  auto *word = reinterpret_cast<uint32_t *>(run->start + offset - SmallHeader);
  if (*word == 0 || *word == FreeMark) return nullptr;
  *capacity = run->stride - SmallHeader;
  return word;
}

// A new run for class cls, twice the blocks of its last; false without memory.
bool AddRun(PlatformHeap *heap, uint32_t cls) {
  SmallClass &c = heap->small[cls];
  const uint32_t stride = SmallStride(cls);
  uint32_t blocks = c.runBlocks ? c.runBlocks * 2 : RunFirst;
  if (static_cast<uint64_t>(blocks) * stride > RunBytesLimit) blocks = RunBytesLimit / stride;
  if (heap->runCount == heap->runCapacity) {
    const uint32_t capacity = heap->runCapacity ? heap->runCapacity * 2 : 16;
    auto *runs = static_cast<SmallRun *>(realloc(heap->runs, capacity * sizeof(SmallRun)));
    if (!runs) return false;
    heap->runs = runs;
    heap->runCapacity = capacity;
  }
  auto *start = static_cast<char *>(calloc(blocks, stride));
  if (!start) return false;
  uint32_t at = heap->runCount;
  while (at > 0 && heap->runs[at - 1].start > start) --at;
  memmove(heap->runs + at + 1, heap->runs + at, (heap->runCount - at) * sizeof(SmallRun));
  heap->runs[at] = SmallRun{start, start + static_cast<size_t>(blocks) * stride, stride};
  heap->runCount++;
  c.next = start;
  c.limit = start + static_cast<size_t>(blocks) * stride;
  c.runBlocks = blocks;
  return true;
}

void *AllocSmall(PlatformHeap *heap, uint32_t size) {
  const uint32_t cls = SmallClassOf(size);
  SmallClass &c = heap->small[cls];
  char *word = c.freeFirst;
  if (word) {
    memcpy(&c.freeFirst, word + 4, sizeof(char *));
    memset(word + SmallHeader, 0, SmallStride(cls) - SmallHeader);
  } else {
    if (c.next == c.limit && !AddRun(heap, cls)) return nullptr;
    word = c.next;
    c.next += SmallStride(cls);
  }
  const uint32_t mark = size + 1;
  memcpy(word, &mark, 4);
  heap->smallCount++;
  return word + SmallHeader;
}

// Back on the list of its run's class.
void FreeSmall(PlatformHeap *heap, uint32_t *word, uint32_t capacity) {
  SmallClass &c = heap->small[SmallClassOf(capacity)];
  *word = FreeMark;
  memcpy(word + 1, &c.freeFirst, sizeof(char *));
  c.freeFirst = reinterpret_cast<char *>(word);
  heap->smallCount--;
}

void *AllocBlock(PlatformHeap *heap, uint32_t size, uint32_t room);

// PlatformHeapResize of a small block.
void *ResizeSmall(PlatformHeap *heap, uint32_t *word, uint32_t capacity, uint32_t newSize, bool roomy) {
  char *bytes = reinterpret_cast<char *>(word) + SmallHeader;
  const uint32_t size = *word - 1;
  const bool shrinks = newSize <= size;
  if (newSize <= capacity) {
    if (!shrinks) memset(bytes + size, 0, newSize - size);
    *word = newSize + 1;
    return bytes;
  }
  uint32_t room = newSize;
  if (roomy) room = newSize > capacity + capacity / 2 ? newSize : capacity + capacity / 2;
  void *fresh = AllocBlock(heap, newSize, room);
  if (!fresh && room > newSize) fresh = AllocBlock(heap, newSize, newSize);
  if (!fresh) return nullptr;
  memcpy(fresh, bytes, size);
  FreeSmall(heap, word, capacity);
  return fresh;
}

// A zero-filled block of size bytes with room for room (at least size).
void *AllocBlock(PlatformHeap *heap, uint32_t size, uint32_t room) {
  if (!heap || size > SizeLimit) return nullptr;
  if (PlatformHeapFailCountdown > 0 && --PlatformHeapFailCountdown == 0) return nullptr;
  if (size > 0 && size <= SmallSizeLimit && room == size) return AllocSmall(heap, size);
  if (!ReserveSlot(heap)) return nullptr;
  uint32_t capacity = size == 0 ? 0 : room;
  void *block = nullptr;
  if (MappedCapacity(capacity)) {
    if (capacity > SizeLimit - PageBytes) return nullptr;
    // Fresh anonymous pages are zero.
    capacity = PagesOf(capacity);
    block = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) return nullptr;
  } else {
    block = calloc(capacity == 0 ? 1 : capacity, 1);
  }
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
  if (const SmallRun *run = heap->runCount ? RunOf(heap, block) : nullptr) {
    uint32_t capacity = 0;
    uint32_t *word = SmallBlockWord(run, block, &capacity);
    if (!word) return false;
    FreeSmall(heap, word, capacity);
    return true;
  }
  int64_t at = FindSlot(heap, block);
  if (at < 0) return false;
  uint32_t capacity = heap->slots[at].capacity;
  RemoveSlot(heap, static_cast<uint32_t>(at));
  HEAP_UNPOISON(block, capacity);
  if (MappedCapacity(capacity)) munmap(block, capacity);
  else free(block);
  return true;
}

void *PlatformHeapResize(PlatformHeap *heap, void *block, uint32_t newSize, bool roomy) {
  if (!heap || !block || newSize > SizeLimit) return nullptr;
  if (const SmallRun *run = heap->runCount ? RunOf(heap, block) : nullptr) {
    uint32_t capacity = 0;
    uint32_t *word = SmallBlockWord(run, block, &capacity);
    return word ? ResizeSmall(heap, word, capacity, newSize, roomy) : nullptr;
  }
  int64_t at = FindSlot(heap, block);
  if (at < 0) return nullptr;
  const uint32_t size = heap->slots[at].size, capacity = heap->slots[at].capacity;
  char *bytes = static_cast<char *>(block);
  const bool shrinks = newSize <= size;
  if (newSize <= capacity && (newSize >= capacity / 4 || capacity <= ShrinkFloor)) {
    if (shrinks) {
      if (MappedCapacity(capacity)) memset(bytes + newSize, 0, size - newSize);
      HEAP_POISON(bytes + newSize, size - newSize);
    } else {
      HEAP_UNPOISON(bytes + size, newSize - size);
      // Pages of its own are zero past their size (see below), and
      // clearing them would take pages the block may never use.
      if (!MappedCapacity(capacity)) memset(bytes + size, 0, newSize - size);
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
  // Pages of its own that grow: moved with what they hold. The bytes past
  // its size are zero already (a shrink clears what it drops), and so are
  // the new pages.
  if (!shrinks && MappedCapacity(capacity) && room <= SizeLimit - PageBytes) {
    // A refusal made to order counts this as the block it stands for, and
    // is followed, as there, by a try without the room.
    if (PlatformHeapFailCountdown > 0 && --PlatformHeapFailCountdown == 0) {
      if (room == newSize) return nullptr;
      room = newSize;
    }
    const uint32_t pages = PagesOf(room);
    void *moved = mremap(block, capacity, pages, MREMAP_MAYMOVE);
    if (moved != MAP_FAILED) {
      RemoveSlot(heap, static_cast<uint32_t>(at));
      PlaceSlot(heap->slots, heap->capacity - 1, LiveBlock{moved, newSize, pages});
      heap->count++;
      return moved;
    }
  }
  void *fresh = AllocBlock(heap, newSize, room);
  if (!fresh && room > newSize) fresh = AllocBlock(heap, newSize, newSize);
  if (!fresh) {
    if (!shrinks) return nullptr;
    // No block that fits: the shrink is made in place after all.
    at = FindSlot(heap, block);
    if (MappedCapacity(capacity)) memset(bytes + newSize, 0, size - newSize);
    HEAP_POISON(bytes + newSize, size - newSize);
    heap->slots[at].size = newSize;
    return block;
  }
  memcpy(fresh, block, shrinks ? newSize : size);
  PlatformHeapFree(heap, block);
  return fresh;
}

bool PlatformHeapKnows(const PlatformHeap *heap, const void *block) {
  if (!heap || !block) return false;
  uint32_t capacity = 0;
  if (const SmallRun *run = heap->runCount ? RunOf(heap, block) : nullptr)
    return SmallBlockWord(run, block, &capacity) != nullptr;
  return FindSlot(heap, block) >= 0;
}

uint32_t PlatformHeapSize(const PlatformHeap *heap, const void *block) {
  if (!heap || !block) return 0;
  if (const SmallRun *run = heap->runCount ? RunOf(heap, block) : nullptr) {
    uint32_t capacity = 0;
    const uint32_t *word = SmallBlockWord(run, block, &capacity);
    return word ? *word - 1 : 0;
  }
  int64_t at = FindSlot(heap, block);
  return at < 0 ? 0 : heap->slots[at].size;
}

size_t PlatformHeapBlockCount(const PlatformHeap *heap) { return heap ? heap->count + heap->smallCount : 0; }

size_t PlatformHeapSystemBlocks(const PlatformHeap *heap) { return heap ? heap->count + heap->runCount : 0; }
