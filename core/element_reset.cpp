// The byte size that SizeOf reports and the reset of elements to their empty
// value: data object services that need no number or text formatting. None
// of them raises a run-time error.
#include "core/core.h"

#include <string.h>

int32_t DataObjectByteSize(const DataObject *dataObject, int32_t spare, int32_t elementOnly) {
  (void)spare;
  if (!dataObject) return 0;
  const uint8_t code = dataObject->typeCode;
  const bool sized = TypeCodeIsNumber(code) || code == TypeCodeAsciiz || code == TypeCodeString ||
                     code == TypeCodeGuid || code == TypeCodeVariant || code == TypeCodeUdt ||
                     code == TypeCodeObject;
  if (!sized) return 0;
  if (elementOnly) return dataObject->elementSize;
  return static_cast<int32_t>(static_cast<uint32_t>(dataObject->elementSize) *
                              static_cast<uint32_t>(dataObject->count));
}

void ElementReset(DataObject *dataObject, int32_t i1, int32_t i2, int32_t i3, int32_t i4) {
  DataObject *last = DataObjectLast(dataObject);
  if (!last || !last->dataPtr) return;
  const int32_t index = i2 == 0 ? i1 : ArrayLinearIndex(last, i1, i2, i3, i4);
  int32_t first = index, final = index;
  if (index == 0) {
    first = 1;
    final = last->count;
  }
  // An index that names no element resets nothing.
  if (first < 1 || final > last->count) return;
  const uint32_t size = static_cast<uint32_t>(last->elementSize);
  for (int32_t i = first; i <= final; ++i) {
    uint8_t *element = DataObjectElementBytes(last, i);
    switch (last->typeCode) {
      case TypeCodeString:
      case TypeCodeAsciiz:
        if (last->fixedSize) {
          memset(element, last->typeCode == TypeCodeString ? ' ' : 0, size);
        } else {
          DynString text;
          memcpy(&text, element, sizeof text);
          DynStrFree(text);
          memset(element, 0, sizeof text);
        }
        break;
      case TypeCodeVariant: {
        QvVariant variant;
        memcpy(&variant, element, sizeof variant);
        VariantClear(&variant);
        memset(element, 0, sizeof variant);
        break;
      }
      case TypeCodeUdt:
        memset(element, 0, size);
        break;
      default:
        if (TypeCodeIsNumber(last->typeCode)) memset(element, 0, size);
        break;  // Guid, objects and the rest keep their bytes
    }
  }
}
