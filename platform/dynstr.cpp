// Dynamic strings in the byte-string layout that crosses to modules: a 32-bit
// length word, the bytes, then two NULs (one for byte text, one spare so a
// reader of 16-bit text also stops). Null is the empty string.
#include "platform/platform.h"

#include <stdlib.h>
#include <string.h>

DynString DynStrAlloc(const char *text, uint32_t length) {
  if (length > 0x7FFFFFF0u) return nullptr;
  char *block = static_cast<char *>(malloc(static_cast<size_t>(length) + 6));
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
  if (text) free(text - 4);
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
