// Data objects: creation, the subscript-to-index mapping, redimension and
// release. Sizes are checked before anything is allocated, so a request that
// cannot be met raises error 0 and leaves an existing object exactly as it was.
#include "core/core.h"
#include "core/run_error.h"

#include <string.h>

#include <unordered_map>
#include <vector>

uint32_t DataObjectSize = sizeof(DataObject);
uint32_t DataObjectStamp = 1;
void (*GraphicsObjectDelete)(uint32_t handle) = nullptr;

void DataObjectModuleInit() { DataObjectSize = sizeof(DataObject); }

static void RaiseOutOfMemory() { RaiseRunTimeError(ErrRunTime, "Out of memory"); }

// Storage placed inside the block of another object (DataObjectFollow): the
// view, the object whose block holds its bytes, and where they lie in it.
namespace {
struct FollowingView {
  DataObject *view;
  DataObject *source;
  uint32_t offset;
  uint32_t bytes;
};
std::vector<FollowingView> FollowingViews;
// Where each view's entry stands and how many views each source has: every
// release and redimension while views exist asks whether its object is a
// source, and a parameter passed on down a recursion looks up the view it
// stands on, each in constant time however many views there are.
std::unordered_map<const DataObject *, size_t> EntryOfView;
std::unordered_map<const DataObject *, uint32_t> ViewsOfSource;

uint32_t BlockBytes(const DataObject *object) {
  return static_cast<uint32_t>(object->elementSize) * static_cast<uint32_t>(object->count);
}

// The entry at index goes, the last one taking its place.
void EntryRemove(size_t index) {
  const FollowingView entry = FollowingViews[index];
  EntryOfView.erase(entry.view);
  if (auto counted = ViewsOfSource.find(entry.source); counted != ViewsOfSource.end() && --counted->second == 0)
    ViewsOfSource.erase(counted);
  if (index + 1 != FollowingViews.size()) {
    FollowingViews[index] = FollowingViews.back();
    EntryOfView.find(FollowingViews[index].view)->second = index;
  }
  FollowingViews.pop_back();
}

// What a view stood for is gone: it goes on with zeroed bytes of its own.
void ViewTakesOwnBlock(DataObject *view, uint32_t bytes) {
  static uint8_t fallback[64];
  DataObjectStampBump();
  auto *own = static_cast<uint8_t *>(EngineHeapAlloc(bytes ? bytes : 1));
  if (!own) {
    RaiseOutOfMemory();
    // The run stops; until then the view stays on bytes that exist.
    memset(fallback, 0, sizeof fallback);
    view->count = 1;
    if (view->elementSize > static_cast<int32_t>(sizeof fallback)) view->elementSize = sizeof fallback;
    view->dataPtr = view->elementData = fallback;
    return;
  }
  view->isAt = 0;
  view->dataPtr = view->elementData = own;
}

// The views on source's block follow it to where it lies now, or take blocks
// of their own when their bytes are no longer in it (gone: the block is freed).
void ViewsFollow(DataObject *source, bool gone) {
  if (!ViewsOfSource.contains(source)) return;
  const uint32_t have = gone || !source->dataPtr ? 0 : BlockBytes(source);
  for (size_t i = 0; i < FollowingViews.size();) {
    FollowingView &entry = FollowingViews[i];
    if (entry.source != source) {
      ++i;
      continue;
    }
    if (entry.offset + entry.bytes <= have) {
      entry.view->dataPtr = entry.view->elementData = source->dataPtr + entry.offset;
      ++i;
      continue;
    }
    ViewTakesOwnBlock(entry.view, entry.bytes);
    EntryRemove(i);
  }
}

// A view given up: its entry goes; views placed on it as a source went to
// its own source when they were made.
void ViewForget(const DataObject *view) {
  if (auto found = EntryOfView.find(view); found != EntryOfView.end()) EntryRemove(found->second);
}
}  // namespace

void DataObjectFollow(DataObject *view, DataObject *source) {
  if (!view || !source || !view->isAt || !view->dataPtr || !source->dataPtr) return;
  uint32_t offset = 0;
  const uint32_t bytes = BlockBytes(view);
  const uintptr_t at = reinterpret_cast<uintptr_t>(view->dataPtr), base = reinterpret_cast<uintptr_t>(source->dataPtr);
  if (at < base || at - base + bytes > BlockBytes(source)) return;
  offset = static_cast<uint32_t>(at - base);
  if (source->isAt) {
    // Memory placed at an address is followed only when it is itself a view.
    const auto under = EntryOfView.find(source);
    if (under == EntryOfView.end()) return;
    offset += FollowingViews[under->second].offset;
    source = FollowingViews[under->second].source;
  }
  ViewForget(view);
  // Room first, so that a failure (thrown) leaves the tables as they were.
  ReserveMore(FollowingViews, 1);
  const auto placed = EntryOfView.emplace(view, FollowingViews.size()).first;
  try {
    ++ViewsOfSource[source];
  } catch (...) {
    EntryOfView.erase(placed);
    throw;
  }
  FollowingViews.push_back({view, source, offset, bytes});
}

void DataObjectBlockMoved(DataObject *object) {
  if (!object || FollowingViews.empty()) return;
  // A view placed somewhere else stands for those bytes now.
  if (object->isAt) ViewForget(object);
  else ViewsFollow(object, false);
}

// Multiplies a running element count, remembering once it left the 32-bit range
// (both factors then fit 32 bits, so the product cannot overflow 64).
static void CountTimes(int64_t &count, int32_t factor) {
  if (count > INT32_MAX || count < INT32_MIN) return;
  count *= factor;
}

static bool CountFits(int64_t count) { return count >= 1 && count <= INT32_MAX; }

static bool ByteSizeFits(int32_t elementSize, int64_t count) {
  return elementSize >= 0 && count >= 0 && static_cast<int64_t>(elementSize) * count <= INT32_MAX;
}

static uint8_t *ElementAt(const DataObject *object, int32_t index) {
  return object->dataPtr + (static_cast<uint32_t>(index) - 1u) * static_cast<uint32_t>(object->elementSize);
}

void *DataObjectGetDataPtr(const DataObject *object) { return object->dataPtr; }

uint32_t DataObjectGetTotalBytes(const DataObject *object) {
  uint32_t data = object->isAt || !object->dataPtr ? 0 : EngineHeapSize(object->dataPtr);
  return data + EngineHeapSize(object);
}

uint8_t DataObjectGetTypeCode(const DataObject *object) { return object->typeCode; }
uint32_t DataObjectGetFixedSizeFlag(const DataObject *object) { return object->fixedSize; }
int32_t DataObjectGetElementSize(const DataObject *object) { return object->elementSize; }
uint32_t DataObjectGetDimCount(const DataObject *object) { return object->dimCount; }
int32_t DataObjectGetCount(const DataObject *object) { return object->count; }

// Nothing is checked against the count; the arithmetic wraps as 32-bit signed
// arithmetic does on the machine (done unsigned, so it is defined in C++).
int32_t ArrayLinearIndex(const DataObject *object, int32_t i1, int32_t i2, int32_t i3, int32_t i4) {
  if (i2 == 0) return i1;
  uint32_t d1 = static_cast<uint32_t>(object->dimSizes[0]);
  uint32_t d2 = static_cast<uint32_t>(object->dimSizes[1]);
  uint32_t d3 = static_cast<uint32_t>(object->dimSizes[2]);
  uint32_t rest = static_cast<uint32_t>(i2) - 1u;
  if (i3 != 0) {
    uint32_t upper = static_cast<uint32_t>(i3) - 1u;
    if (i4 != 0) upper += (static_cast<uint32_t>(i4) - 1u) * d3;
    rest += upper * d2;
  }
  return static_cast<int32_t>(static_cast<uint32_t>(i1) + rest * d1);
}

// What the three creators compute from the sizes they are given.
struct DataObjectShape {
  int64_t count = 1;
  uint8_t dimCount = 1;
  int32_t sizes[4] = {0, 0, 0, 0};
};

// Every size counts (0 taken as 1) and is stored as given.
static DataObjectShape ShapeOfAll(const int32_t (&d)[4]) {
  DataObjectShape shape;
  for (int k = 0; k < 4; ++k) {
    shape.sizes[k] = d[k];
    CountTimes(shape.count, d[k] ? d[k] : 1);
    if (k > 0 && d[k]) ++shape.dimCount;
  }
  return shape;
}

// Only the run of non-zero sizes after d1 adds dimensions; the rest is dropped.
static DataObjectShape ShapeOfRun(const int32_t (&d)[4], int dims) {
  DataObjectShape shape;
  shape.sizes[0] = d[0];
  if (d[0]) CountTimes(shape.count, d[0]);
  for (int k = 1; k < dims && d[k]; ++k) {
    shape.sizes[k] = d[k];
    if (d[0]) CountTimes(shape.count, d[k]);
    ++shape.dimCount;
  }
  return shape;
}

// A new zero-filled descriptor of the type, its lower bounds 1; null, the
// error raised, when the heap has no block for it.
static DataObject *DescriptorNew(uint8_t typeCode) {
  DataObjectStampBump();
  auto *object = static_cast<DataObject *>(EngineHeapAlloc(DataObjectSize));
  if (!object) {
    RaiseOutOfMemory();
    return nullptr;
  }
  object->typeCode = typeCode;
  for (int k = 0; k < 4; ++k) object->lowerBounds[k] = 1;
  return object;
}

static DataObject *DataObjectMake(uint8_t atFlag, uint32_t atAddress, uint8_t typeCode, int32_t elementSize,
                                  const DataObjectShape &shape) {
  DataObject *object = DescriptorNew(typeCode);
  if (!object) return nullptr;
  if (elementSize != 0) {
    object->elementSize = elementSize;
    object->fixedSize = 1;
  } else {
    object->elementSize = TypeCodeSize(typeCode);
  }

  bool fits = CountFits(shape.count) && ByteSizeFits(object->elementSize, shape.count);
  if (fits) {
    object->count = static_cast<int32_t>(shape.count);
    object->dimCount = shape.dimCount;
    memcpy(object->dimSizes, shape.sizes, sizeof object->dimSizes);
  } else {
    object->count = 1;
    object->dimCount = 1;
    if (object->elementSize < 0) object->elementSize = 0;
  }
  if (atFlag) {
    object->isAt = 1;
    object->dataPtr = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(atAddress));
  } else {
    uint32_t bytes = static_cast<uint32_t>(object->elementSize) * static_cast<uint32_t>(object->count);
    object->dataPtr = static_cast<uint8_t *>(EngineHeapAlloc(bytes));
    if (!object->dataPtr && fits) {
      // Fall back to one zero-filled element of the requested type.
      fits = false;
      object->count = 1;
      object->dimCount = 1;
      memset(object->dimSizes, 0, sizeof object->dimSizes);
      object->dataPtr = static_cast<uint8_t *>(EngineHeapAlloc(static_cast<uint32_t>(object->elementSize)));
    }
    if (!object->dataPtr) {
      RaiseOutOfMemory();
      EngineHeapFree(object);
      return nullptr;
    }
  }
  if (!fits) RaiseOutOfMemory();
  object->elementData = object->dataPtr;
  return object;
}

DataObject *DataObjectNew(uint8_t atFlag, uint32_t atAddress, uint8_t typeCode, int32_t elementSize,
                          int32_t d1, int32_t d2, int32_t d3, int32_t d4) {
  return DataObjectMake(atFlag, atAddress, typeCode, elementSize, ShapeOfAll({d1, d2, d3, d4}));
}

DataObject *DataObjectCreate(uint8_t atFlag, uint32_t atAddress, uint8_t typeCode, int32_t elementSize,
                             int32_t d1, int32_t d2, int32_t d3, int32_t d4) {
  return DataObjectMake(atFlag, atAddress, typeCode, elementSize, ShapeOfRun({d1, d2, d3, d4}, 4));
}

// DataObjectCreate(0, 0, typeCode, 0, 0, 0, 0, 0) without the shape's
// arithmetic, for the storage of every new scalar a call makes: the same
// descriptor, the same blocks, the same errors (a failed data block is asked
// for once more, as the general creator asks for one element).
DataObject *DataObjectScalarCreate(uint8_t typeCode) {
  const int32_t size = TypeCodeSize(typeCode);
  if (size <= 0) return DataObjectCreate(0, 0, typeCode, 0, 0, 0, 0, 0);
  DataObject *object = DescriptorNew(typeCode);
  if (!object) return nullptr;
  // The rest of the zero-filled block is what a scalar holds there.
  object->elementSize = size;
  object->count = 1;
  object->dimCount = 1;
  uint8_t *data = static_cast<uint8_t *>(EngineHeapAlloc(static_cast<uint32_t>(size)));
  if (!data) {
    data = static_cast<uint8_t *>(EngineHeapAlloc(static_cast<uint32_t>(size)));
    RaiseOutOfMemory();
    if (!data) {
      EngineHeapFree(object);
      return nullptr;
    }
  }
  object->dataPtr = data;
  object->elementData = data;
  return object;
}

DataObject *DataObjectCreateSimple(uint8_t typeCode, int32_t d1, int32_t d2, int32_t d3) {
  return DataObjectMake(0, 0, typeCode, 0, ShapeOfRun({d1, d2, d3, 0}, 3));
}

// The types whose one-element storage a released call level hands on.
static bool ScalarReusable(uint8_t typeCode) {
  return (typeCode >= TypeCodeByte && typeCode <= TypeCodeExtended) || typeCode == TypeCodeString;
}

bool DataObjectScalarPlain(const DataObject *object) {
  if (!object || object->isAt || object->fixedSize || object->count != 1 || object->dimCount != 1 ||
      object->dimSizes[0] != 0 || !object->dataPtr || !ScalarReusable(object->typeCode))
    return false;
  // Ref may have given the variable a block of another size.
  const uint32_t size = TypeCodeSize(object->typeCode);
  return static_cast<uint32_t>(object->elementSize) == size && EngineHeapSize(object->dataPtr) == size;
}

bool DataObjectScalarEmpty(DataObject *object) {
  if (!DataObjectScalarPlain(object)) return false;
  const uint32_t size = TypeCodeSize(object->typeCode);
  if (object->typeCode == TypeCodeString) {
    DynString text;
    memcpy(&text, object->dataPtr, sizeof text);
    DynStrFree(text);
  }
  memset(object->dataPtr, 0, size);
  return true;
}

void DataObjectScalarRenew(DataObject *object, uint8_t typeCode) {
  uint8_t *data = object->dataPtr;
  DataObjectStampBump();
  // Every field written by a store of its own: cheaper than clearing the
  // descriptor first, and a call renews one per parameter.
  const int32_t size = TypeCodeSize(typeCode);
  object->link = nullptr;
  object->refIndex = 0;
  object->typeCode = typeCode;
  object->fixedSize = 0;
  object->elementSize = size;
  object->count = 1;
  object->dimCount = 1;
  for (int k = 0; k < 4; ++k) object->lowerBounds[k] = 1;
  for (int k = 0; k < 4; ++k) object->dimSizes[k] = 0;
  object->isAt = 0;
  object->lastIndex = 0;
  object->dataPtr = object->elementData = data;
  // The scalar sizes as constants, so that no call of memset is made for them.
  switch (size) {
    case 1: memset(data, 0, 1); break;
    case 2: memset(data, 0, 2); break;
    case 4: memset(data, 0, 4); break;
    case 8: memset(data, 0, 8); break;
    case 10: memset(data, 0, 10); break;
    default: memset(data, 0, static_cast<uint32_t>(size)); break;
  }
}

// Releases one element's string (dynamic String and Asciiz handles).
static void ReleaseHandle(uint8_t *element) {
  DynString text;
  memcpy(&text, element, sizeof text);
  if (!text) return;
  DynStrFree(text);
  memset(element, 0, sizeof text);
}

// Variant elements may lie at any address the script gave: work on an aligned copy.
static void ClearVariantAt(uint8_t *element) {
  QvVariant variant;
  memcpy(&variant, element, sizeof variant);
  VariantClear(&variant);
  memcpy(element, &variant, sizeof variant);
}

void DataObjectReleaseElements(DataObject *object, uint8_t preserve, int32_t newCount) {
  if (!object || !object->dataPtr) return;
  int64_t first = preserve ? static_cast<int64_t>(newCount) + 1 : 1;
  if (first < 1) first = 1;
  uint8_t code = object->typeCode;
  for (int64_t i = first; i <= object->count; ++i) {
    int32_t index = static_cast<int32_t>(i);
    if (code >= TypeCodeByte && code <= TypeCodeExtended) {
      uint32_t size = TypeCodeSize(code);
      memset(object->dataPtr + (static_cast<uint32_t>(index) - 1u) * size, 0, size);
      continue;
    }
    uint8_t *element = ElementAt(object, index);
    switch (code) {
      case TypeCodeAsciiz: case TypeCodeString:
        if (object->fixedSize) memset(element, ' ', static_cast<uint32_t>(object->elementSize));
        else ReleaseHandle(element);
        break;
      case TypeCodeVariant: ClearVariantAt(element); break;
      case TypeCodeUdt: memset(element, 0, static_cast<uint32_t>(object->elementSize)); break;
      default: return;  // Guid and the rest keep their bytes
    }
  }
}

void DataObjectRedim(DataObject *object, uint8_t preserve, int32_t d1, int32_t d2, int32_t d3, int32_t d4,
                     uint32_t atAddress) {
  if (!object) return;
  if (d1 == 0) d1 = 1;
  int64_t count = d1;
  if (d2 > 0) {
    CountTimes(count, d2);
    CountTimes(count, d3 ? d3 : 1);
    CountTimes(count, d4 ? d4 : 1);
  }
  if (!CountFits(count) || !ByteSizeFits(object->elementSize, count)) {
    RaiseOutOfMemory();
    return;
  }
  DataObjectStampBump();
  uint8_t *fresh = nullptr;
  uint32_t bytes = static_cast<uint32_t>(object->elementSize) * static_cast<uint32_t>(count);
  // Preserve resizes the block itself, which keeps room for growth, so that an
  // array grown by a few elements at a time is not copied whole each time.
  const bool resize = preserve && !object->isAt && object->dataPtr && EngineHeapKnows(object->dataPtr);
  const uint32_t oldBytes = resize ? EngineHeapSize(object->dataPtr) : 0;
  if (resize) {
    // A growth is had before anything changes, so a failure changes nothing.
    if (bytes > oldBytes) {
      fresh = static_cast<uint8_t *>(EngineHeapResize(object->dataPtr, bytes));
      if (!fresh) {
        RaiseOutOfMemory();
        return;
      }
      object->dataPtr = object->elementData = fresh;
    }
  } else if (!object->isAt) {
    // The new block is had before anything changes, so a failure changes nothing.
    fresh = static_cast<uint8_t *>(EngineHeapAlloc(bytes));
    if (!fresh) {
      RaiseOutOfMemory();
      return;
    }
  }
  const int32_t sizes[4] = {d1, d2, d3, d4};
  object->dimCount = 1;
  for (int k = 0; k < 4; ++k) {
    object->lowerBounds[k] = 1;
    object->dimSizes[k] = sizes[k];
    if (k > 0 && sizes[k]) ++object->dimCount;
  }
  DataObjectReleaseElements(object, preserve, static_cast<int32_t>(count));
  object->count = static_cast<int32_t>(count);
  if (object->isAt) {
    if (atAddress) object->dataPtr = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(atAddress));
  } else if (resize) {
    // A shrink cannot fail: the block at worst keeps its bytes.
    if (bytes < oldBytes)
      if (void *kept = EngineHeapResize(object->dataPtr, bytes)) object->dataPtr = static_cast<uint8_t *>(kept);
  } else {
    if (object->dataPtr) {
      uint32_t oldBytes = EngineHeapSize(object->dataPtr);
      MemCopy(fresh, object->dataPtr, oldBytes < bytes ? oldBytes : bytes);
      EngineHeapFree(object->dataPtr);
    }
    object->dataPtr = fresh;
  }
  object->elementData = object->dataPtr;
  if (!FollowingViews.empty()) ViewsFollow(object, false);
}

void DataObjectFree(DataObject *object) {
  if (!object) return;
  DataObjectStampBump();
  if (!FollowingViews.empty()) [[unlikely]] {
    if (object->isAt) ViewForget(object);
    else ViewsFollow(object, true);
  }
  if (!object->isAt && object->typeCode > TypeCodeNumber && object->count > 0 && object->dataPtr) {
    uint8_t code = object->typeCode;
    bool handles = !object->fixedSize && (code == TypeCodeAsciiz || code == TypeCodeString || code == TypeCodeUdt);
    for (int64_t i = 1; i <= object->count && (handles || code == TypeCodeVariant); ++i) {
      uint8_t *element = ElementAt(object, static_cast<int32_t>(i));
      if (handles) ReleaseHandle(element);
      else ClearVariantAt(element);
    }
  }
  if (!object->isAt) EngineHeapFree(object->dataPtr);
  EngineHeapFree(object);
}

int32_t DataObjectFreeGdiHandles(DataObject *object) {
  if (!object) return 0;
  if ((object->typeCode == TypeCodeDWord || object->typeCode == TypeCodeLong) && object->count > 0 &&
      object->dataPtr) {
    for (int64_t i = 0; i < object->count; ++i) {
      uint32_t handle;
      memcpy(&handle, object->dataPtr + static_cast<uint32_t>(i) * 4u, 4);
      if (handle && GraphicsObjectDelete) GraphicsObjectDelete(handle);
    }
  }
  if (object->dataPtr && !object->isAt) EngineHeapFree(object->dataPtr);
  EngineHeapFree(object);
  return 0;
}

void DataObjectSetDword(DataObject *object, int32_t n, uint32_t value) {
  memcpy(object->elementData + (static_cast<uint32_t>(n) - 1u) * 4u, &value, 4);
}

uint32_t DataObjectGetDword(const DataObject *object, int32_t n) {
  uint32_t value;
  memcpy(&value, object->elementData + (static_cast<uint32_t>(n) - 1u) * 4u, 4);
  return value;
}
