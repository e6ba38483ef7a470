// Blocks of raw memory for scripts, from the engine's own heap. The keywords
// keep the set of blocks they handed out and act only on those: the heap also
// holds every data object, so a stale or stray script address that happens to
// start engine data must never free or resize it.
#include "lib/text/text_internal.h"

#include <unordered_set>

namespace {

std::unordered_set<const void *> ScriptBlocks;

void *BlockAt(ExtendedValue x) {
  return reinterpret_cast<void *>(static_cast<uintptr_t>(static_cast<uint32_t>(RoundToInt64(x))));
}

// A block's address as a script sees it: the 32-bit value read as signed.
ExtendedValue AddressResult(const void *block) {
  return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block)));
}

bool IsScriptBlock(const void *block) { return block && ScriptBlocks.count(block); }

// Records a new block; when the set cannot grow the block goes back at once
// and error 0 is raised. Gives the block or null.
void *Keep(void *block) {
  if (!block) return nullptr;
  try {
    ScriptBlocks.insert(block);
  } catch (...) {
    EngineHeapFree(block);
    RaiseRunTimeError(ErrRunTime, "Out of memory");
    return nullptr;
  }
  return block;
}

void Release(void *block) {
  ScriptBlocks.erase(block);
  EngineHeapFree(block);
}

}  // namespace

ExtendedValue HeapAlloc() {
  ExtendedValue size = Quorvelin_Parse1Number();
  if (AbortFlag) return 0;
  uint32_t bytes = static_cast<uint32_t>(RoundToInt64(size));
  if (bytes == 0) return 0;
  return AddressResult(Keep(EngineHeapAlloc(bytes)));
}

ExtendedValue HeapRealloc() {
  ExtendedValue blockArgument = 0, sizeArgument = 0;
  Quorvelin_Parse2Numbers(&blockArgument, &sizeArgument);
  if (AbortFlag) return 0;
  void *block = BlockAt(blockArgument);
  uint32_t newSize = static_cast<uint32_t>(RoundToInt64(sizeArgument));
  if (!block || newSize == 0 || !IsScriptBlock(block)) return 0;
  uint32_t oldSize = EngineHeapSize(block);
  if (oldSize == 0) {
    Release(block);
    return 0;
  }
  void *fresh = Keep(EngineHeapAlloc(newSize));
  if (!fresh) return 0;  // the old block stays as it was
  MemCopy(fresh, block, oldSize < newSize ? oldSize : newSize);
  Release(block);
  return AddressResult(fresh);
}

ExtendedValue HeapAllocByStr() {
  DynString text = Quorvelin_Parse1String();
  void *block = AbortFlag ? nullptr : Keep(EngineHeapAllocString(text));
  DynStrFree(text);
  return AddressResult(block);
}

ExtendedValue HeapSize() {
  void *block = BlockAt(Quorvelin_Parse1Number());
  if (AbortFlag || !IsScriptBlock(block)) return 0;
  return EngineHeapSize(block);
}

bool HeapBlockIsUnowned(const void *block) { return IsScriptBlock(block); }

void HeapBlockHandOver(const void *block) { ScriptBlocks.erase(block); }

ExtendedValue HeapFree() {
  void *block = BlockAt(Quorvelin_Parse1Number());
  if (!AbortFlag && IsScriptBlock(block)) Release(block);
  return 0;
}
