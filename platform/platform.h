// platform.h: the only face of Linux to the engine. Everything the engine takes
// from its operating system (memory, dynamic strings, Variants, files, time,
// libraries, the message queue and the console dialogs) comes through here.
#pragma once

#include "quorvelin.h"

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

// ---- Dynamic strings (platform/dynstr.cpp) ----
// Layout: uint32 length, the bytes, a NUL. Null is the empty string.
DynString DynStrAlloc(const char *text, uint32_t length);     // copy of length bytes (text may be null: zeros)
DynString DynStrFromView(std::string_view text);
void DynStrFree(DynString text);                              // null is accepted
inline uint32_t DynStrLen(const char *text) {
  return text ? *reinterpret_cast<const uint32_t *>(text - 4) : 0;
}
inline std::string_view DynStrView(const char *text) { return {text ? text : "", DynStrLen(text)}; }
// Replaces *slot by a copy of text, releasing the old value.
void DynStrAssign(DynString *slot, std::string_view text);

// ---- Private heaps (platform/heap.cpp) ----
// A heap hands out zero-filled blocks of exactly the size asked (a 0-byte block
// still has an address of its own) and knows every live block, so the size of an
// address it did not hand out reads 0 and freeing one does nothing.
struct PlatformHeap;
PlatformHeap *PlatformHeapCreate();
void *PlatformHeapAlloc(PlatformHeap *heap, uint32_t size);   // null when it cannot
bool PlatformHeapFree(PlatformHeap *heap, void *block);       // false for an unknown block
bool PlatformHeapKnows(const PlatformHeap *heap, const void *block);
uint32_t PlatformHeapSize(const PlatformHeap *heap, const void *block);  // 0 when unknown
size_t PlatformHeapBlockCount(const PlatformHeap *heap);
// Test hook: when set to n > 0, the n-th allocation from now (any heap) fails.
extern int32_t PlatformHeapFailCountdown;

// ---- Variants (platform/variant.cpp) ----
// (declarations follow)


// ---- Files, folders and paths (platform/files.cpp) ----
// (declarations follow)


// ---- Time and process facts (platform/system.cpp) ----
// (declarations follow)


// ---- Message queue and console dialogs (platform/ui.cpp) ----
// (declarations follow)


// ---- Libraries (platform/library.cpp) ----
// (declarations follow)



// ---- The engine's own image and the native stack (platform/process.cpp) ----
uint32_t PlatformEngineLoadAddress();      // where the engine library is mapped
uint32_t PlatformNativeStackRemaining();   // bytes of the calling thread's stack still free
