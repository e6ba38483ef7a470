// core.h: the foundation's face to the rest of the engine: the two private
// heaps and byte primitives, the hash dictionary, type codes, the data object
// with its element access, and the text, path and file utilities.
#pragma once

#include "platform/platform.h"

#include <stddef.h>
#include <stdint.h>

// ---- Heaps and byte primitives ----
void *EngineHeapAlloc(uint32_t size);
void *EngineHeapAllocString(const char *text);  // text: a dynamic string
uint32_t EngineHeapSize(const void *block);
void *EngineHeapRealloc(void *block, uint32_t newSize);  // null on failure: the old block stays
void EngineHeapFree(void *block);        // an address the heap does not know is left alone
bool EngineHeapKnows(const void *block);
extern PlatformHeap *EngineHeap, *DictionaryHeap;
void *DictionaryHeapAlloc(uint32_t size);
void DictionaryHeapFree(void *block);

void MemCopy(void *destination, const void *source, uint32_t count);
void MemFill(void *destination, uint32_t count, int byteValue);
char *StrUpperInPlace(char *text);               // text: a dynamic string
uint32_t StrByteLength(const char *text);         // text: a dynamic string
char *StrUpperInPlaceN(char *text, uint32_t count);
