// The port's VARIANT: a 16-byte record with the VT code first. A VT_BSTR owns
// one of the engine's dynamic strings and a VT_ARRAY one safe array (its
// elements included); references, interface pointers and every other type are
// plain values, copied as they are.
#include "platform/platform.h"

#include <stdlib.h>
#include <string.h>

// Copies and frees variants and the one-dimensional arrays they may own. The type code alone
// decides ownership, and the two halves call each other: clearing a variant destroys its array,
// which clears each variant element, and copying nests the same way. A copy is completed in a
// local record before the destination is cleared, then its bytes are moved over. If a copy fails,
// the destination is left empty.
static_assert(sizeof(QvVariant) == 16, "a VARIANT is 16 bytes");
static_assert(offsetof(QvVariant, u) == 8, "the value of a VARIANT starts at byte 8");

namespace {

// Tells what the elements of an array are; destroying and copying go by these bits, not by a type
// code.
enum : uint16_t { FeatureStrings = 0x0100, FeatureVariants = 0x0800 };

// A Variant that owns an array (not a reference to one).
bool OwnsArray(uint16_t vt) { return (vt & VT_ARRAY) && !(vt & VT_BYREF); }

// The bytes a VT_BYREF pointer of this base type points at; 0 when unknown.
uint32_t ReferencedSize(uint16_t base) {
  switch (base) {
    case VT_I1: case VT_UI1: return 1;
    case VT_I2: case VT_UI2: case VT_BOOL: return 2;
    // Pointer kinds count four bytes, the width of an address in a 32-bit process.
    case VT_I4: case VT_UI4: case VT_R4: case VT_INT: case VT_UINT: case VT_ERROR: case VT_HRESULT:
    case VT_DISPATCH: case VT_UNKNOWN: case VT_PTR: case VT_LPSTR: case VT_LPWSTR: return 4;
    case VT_R8: case VT_CY: case VT_DATE: case VT_I8: case VT_UI8: case VT_FILETIME: return 8;
    default: return 0;
  }
}

}  // namespace

// Frees nothing, so it suits raw memory; a variant that already holds a value needs VariantClear.
// All zero bytes mean VT_EMPTY.
void VariantInit(QvVariant *variant) {
  if (variant) memset(variant, 0, sizeof *variant);
}

int32_t VariantClear(QvVariant *variant) {
  if (!variant) return VariantOk;
  // An exact comparison: a string by reference has VT_BYREF set as well and stays with its owner.
  if (variant->vt == VT_BSTR) {
    DynStrFree(variant->u.bstrVal);
    variant->u.bstrVal = nullptr;
  } else if (OwnsArray(variant->vt)) {
    SafeArrayDestroy(variant->u.parray);
    variant->u.parray = nullptr;
  }
  variant->vt = VT_EMPTY;
  return VariantOk;
}

int32_t VariantCopy(QvVariant *destination, const QvVariant *source) {
  if (!destination || !source || destination == source) return VariantOk;
  QvVariant copy;
  memcpy(&copy, source, sizeof copy);  // VT_DECIMAL uses the reserved words too
  // A null string or array pointer is copied as null, without an allocation.
  if (copy.vt == VT_BSTR && copy.u.bstrVal) {
    copy.u.bstrVal = DynStrAlloc(source->u.bstrVal, DynStrLen(source->u.bstrVal));
    if (!copy.u.bstrVal) {
      VariantClear(destination);
      return VariantOutOfMemory;
    }
  } else if (OwnsArray(copy.vt) && copy.u.parray) {
    int32_t result = SafeArrayCopy(source->u.parray, &copy.u.parray);
    if (result != VariantOk) {
      VariantClear(destination);
      return result;
    }
  }
  // The copy is made before the old content goes: the source may lie inside it
  // (an element of the destination's own array).
  VariantClear(destination);
  // This hands the new string or array to the destination. The local has no destructor, so nothing
  // is freed twice.
  memcpy(destination, &copy, sizeof copy);
  return VariantOk;
}

int32_t VariantCopyInd(QvVariant *destination, const QvVariant *source) {
  if (!destination || !source || destination == source) return VariantOk;
  if (!(source->vt & VT_BYREF)) return VariantCopy(destination, source);
  // For example 0x4008, a string by reference, becomes 8, VT_BSTR.
  const uint16_t base = source->vt & static_cast<uint16_t>(~VT_BYREF);
  const void *target = source->u.byref;
  QvVariant value;
  VariantInit(&value);
  value.vt = base;
  int32_t result = VariantOk;
  if (!target) {
    result = VariantInvalidArgument;
  } else if (base == VT_VARIANT) {
    QvVariant referenced;
    memcpy(&referenced, target, sizeof referenced);
    // One level only: a reference inside stays a reference.
    result = VariantCopy(&value, &referenced);
  } else if (base & VT_ARRAY) {
    QvSafeArray *array;
    // The reference leads to a variable that holds the array pointer, not to the array itself. A
    // null there gives an array variant with a null pointer.
    memcpy(&array, target, sizeof array);
    value.u.parray = nullptr;
    if (array) result = SafeArrayCopy(array, &value.u.parray);
  } else if (base == VT_BSTR) {
    DynString text;
    memcpy(&text, target, sizeof text);
    value.u.bstrVal = text ? DynStrAlloc(text, DynStrLen(text)) : nullptr;
    if (text && !value.u.bstrVal) result = VariantOutOfMemory;
  } else if (base == VT_DECIMAL) {
    // A decimal fills the whole record, including the bytes of the type code, so the code is set
    // again afterwards.
    memcpy(&value, target, sizeof value);
    value.vt = VT_DECIMAL;
  } else if (uint32_t size = ReferencedSize(base)) {
    // The bytes beyond size stay zero from VariantInit: a VT_I2 fills two of the eight value
    // bytes.
    memcpy(&value.u, target, size);
  } else {
    result = VariantInvalidArgument;
  }
  // Every failing branch leaves value owning nothing, so only the destination has to be cleared.
  if (result != VariantOk) {
    VariantClear(destination);
    return result;
  }
  // Cleared only now, since the reference may point into the destination's own content.
  VariantClear(destination);
  memcpy(destination, &value, sizeof value);
  return VariantOk;
}

// Makes arrays of variants or strings only; any other element type gives null, as does a failed
// allocation.
QvSafeArray *SafeArrayCreateVector(uint16_t elementVt, int32_t lowerBound, uint32_t count) {
  uint16_t features;
  uint32_t size;
  if (elementVt == VT_VARIANT) {
    features = FeatureVariants;
    size = sizeof(QvVariant);
  } else if (elementVt == VT_BSTR) {
    features = FeatureStrings;
    size = sizeof(DynString);
  } else {
    return nullptr;
  }
  // Keeps the byte size within 0x7FFFFFFF: for 16-byte variants at most 134217727 elements.
  if (count > 0x7FFFFFFFu / size) return nullptr;
  auto *array = static_cast<QvSafeArray *>(calloc(1, sizeof(QvSafeArray)));
  if (!array) return nullptr;
  array->dims = 1;
  array->features = features;
  array->elementSize = size;
  array->lowerBound = lowerBound;
  if (count) {
    // Zeroed elements are empty variants or null strings, so the array can be destroyed at any
    // stage of filling. With count 0, data stays null.
    array->data = calloc(count, size);
    if (!array->data) {
      free(array);
      return nullptr;
    }
    array->count = count;
  }
  return array;
}

int32_t SafeArrayDestroy(QvSafeArray *array) {
  if (!array) return VariantOk;
  auto *bytes = static_cast<uint8_t *>(array->data);
  for (uint32_t i = 0; bytes && i < array->count; ++i) {
    uint8_t *element = bytes + static_cast<size_t>(i) * array->elementSize;
    if (array->features & FeatureVariants) {
      // The element is cleared through a local copy; its own bytes need no update, as the block is
      // freed below.
      QvVariant variant;
      memcpy(&variant, element, sizeof variant);
      VariantClear(&variant);
    } else if (array->features & FeatureStrings) {
      DynString text;
      memcpy(&text, element, sizeof text);
      DynStrFree(text);
    }
  }
  free(array->data);
  free(array);
  return VariantOk;
}

int32_t SafeArrayCopy(const QvSafeArray *source, QvSafeArray **copy) {
  if (!copy) return VariantInvalidArgument;
  *copy = nullptr;
  if (!source) return VariantInvalidArgument;
  // An array without the variant bit is treated as one of strings.
  const uint16_t elementVt = source->features & FeatureVariants ? VT_VARIANT : VT_BSTR;
  QvSafeArray *made = SafeArrayCreateVector(elementVt, source->lowerBound, source->count);
  if (!made) return VariantOutOfMemory;
  const auto *from = static_cast<const uint8_t *>(source->data);
  auto *to = static_cast<uint8_t *>(made->data);
  for (uint32_t i = 0; i < source->count; ++i) {
    const size_t offset = static_cast<size_t>(i) * made->elementSize;
    if (elementVt == VT_VARIANT) {
      QvVariant element, copied;
      memcpy(&element, from + offset, sizeof element);
      VariantInit(&copied);
      if (VariantCopy(&copied, &element) != VariantOk) {
        // Elements not reached yet are still zero, so this frees just the copies made so far. A
        // nested failure of any kind is reported as out of memory.
        SafeArrayDestroy(made);
        return VariantOutOfMemory;
      }
      memcpy(to + offset, &copied, sizeof copied);
    } else {
      DynString text;
      memcpy(&text, from + offset, sizeof text);
      DynString copied = text ? DynStrAlloc(text, DynStrLen(text)) : nullptr;
      if (text && !copied) {
        SafeArrayDestroy(made);
        return VariantOutOfMemory;
      }
      memcpy(to + offset, &copied, sizeof copied);
    }
  }
  *copy = made;
  return VariantOk;
}

void *SafeArrayElement(QvSafeArray *array, int32_t position) {
  if (!array || !array->data) return nullptr;
  // Widened to 64 bits so the subtraction cannot overflow. With lower bound 1 and count 3,
  // position 3 gives offset 2, while positions 0 and 4 give null.
  const int64_t offset = static_cast<int64_t>(position) - array->lowerBound;
  if (offset < 0 || offset >= array->count) return nullptr;
  return static_cast<uint8_t *>(array->data) + static_cast<size_t>(offset) * array->elementSize;
}
