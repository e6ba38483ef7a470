// The process heap is the C library's malloc heap: modules allocate result blocks
// there with malloc, and the engine asks their size before it reads them and
// releases them with free.
#include "platform/platform.h"

#include <malloc.h>
#include <stdlib.h>

void *PlatformProcessHeapAlloc(uint32_t size) { return malloc(size ? size : 1); }

uint32_t PlatformProcessHeapSize(const void *block) {
  if (!block) return 0;
  return static_cast<uint32_t>(malloc_usable_size(const_cast<void *>(block)));
}

void PlatformProcessHeapFree(void *block) { free(block); }
