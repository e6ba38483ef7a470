// Dynamic strings in the byte-string layout that crosses to modules: a 32-bit
// length word, the bytes, then two NULs (one for byte text, one spare so a
// reader of 16-bit text also stops). Null is the empty string.
#include "platform/platform.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Outside the sanitizer builds freed short strings are kept by block size and
// handed out again, sparing the C library on every variable a call creates;
// the sanitizers get every block fresh. A string may only shrink in place, so
// a block kept by its current length is never smaller than that length needs.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t KeptLengthLimit = 0;
#else
constexpr uint32_t KeptLengthLimit = 58;
#endif
constexpr uint32_t KeptPerClass = 64;
constexpr uint32_t KeptClasses = (KeptLengthLimit + 6 + 7) / 8 + 1;

char *KeptBlocks[KeptClasses][KeptPerClass];
uint32_t KeptCounts[KeptClasses];

uint32_t BlockClass(uint32_t length) { return (length + 6 + 7) / 8; }

}  // namespace

DynString DynStrAlloc(const char *text, uint32_t length) {
  if (length > 0x7FFFFFF0u) return nullptr;
  char *block = nullptr;
  if (KeptLengthLimit > 0 && length <= KeptLengthLimit) {
    uint32_t cls = BlockClass(length);
    if (KeptCounts[cls] > 0) block = KeptBlocks[cls][--KeptCounts[cls]];
    else block = static_cast<char *>(malloc(cls * 8));
  } else {
    block = static_cast<char *>(malloc(static_cast<size_t>(length) + 6));
  }
  if (!block) return nullptr;
  memcpy(block, &length, 4);
  if (text) memcpy(block + 4, text, length);
  else memset(block + 4, 0, length);
  block[4 + length] = 0;
  block[5 + length] = 0;
  return block + 4;
}

DynString DynStrFromView(std::string_view text) {
  return DynStrAlloc(text.data(), static_cast<uint32_t>(text.size()));
}

void DynStrFree(DynString text) {
  if (!text) return;
  uint32_t length = DynStrLen(text);
  if (KeptLengthLimit > 0 && length <= KeptLengthLimit) {
    uint32_t cls = BlockClass(length);
    if (KeptCounts[cls] < KeptPerClass) {
      KeptBlocks[cls][KeptCounts[cls]++] = text - 4;
      return;
    }
  }
  free(text - 4);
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
