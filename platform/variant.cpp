// The port's VARIANT: a 16-byte record with the VT code first. Only a VT_BSTR
// owns anything (one of the engine's dynamic strings); references, interface
// pointers and arrays are plain 32-bit values here, copied as they are.
#include "platform/platform.h"

#include <string.h>

static_assert(sizeof(QvVariant) == 16, "a VARIANT is 16 bytes");
static_assert(offsetof(QvVariant, u) == 8, "the value of a VARIANT starts at byte 8");

void VariantInit(QvVariant *variant) {
  if (variant) memset(variant, 0, sizeof *variant);
}

int32_t VariantClear(QvVariant *variant) {
  if (!variant) return VariantOk;
  if (variant->vt == VT_BSTR) {
    DynStrFree(variant->u.bstrVal);
    variant->u.bstrVal = nullptr;
  }
  variant->vt = VT_EMPTY;
  return VariantOk;
}

int32_t VariantCopy(QvVariant *destination, const QvVariant *source) {
  if (!destination || !source || destination == source) return VariantOk;
  VariantClear(destination);
  QvVariant copy;
  memcpy(&copy, source, sizeof copy);  // VT_DECIMAL uses the reserved words too
  if (copy.vt == VT_BSTR && copy.u.bstrVal) {
    copy.u.bstrVal = DynStrAlloc(source->u.bstrVal, DynStrLen(source->u.bstrVal));
    if (!copy.u.bstrVal) return VariantOutOfMemory;
  }
  memcpy(destination, &copy, sizeof copy);
  return VariantOk;
}
