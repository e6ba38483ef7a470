// String, Guid and Variant element access. A text element has one of four
// storage forms (dynamic or fixed, String or Asciiz) with its own padding,
// cutting and terminating rules; a Guid takes 16 bytes through the same calls.
#include "core/core.h"
#include "core/run_error.h"

#include <string.h>

namespace {

enum class TextForm { None, DynamicString, DynamicAsciiz, FixedString, FixedAsciiz, Guid };

DataObject *LastOf(DataObject *object) {
  while (object->link) object = object->link;
  return object;
}

TextForm FormOf(const DataObject *last) {
  switch (last->typeCode) {
    case TypeCodeString: return last->fixedSize ? TextForm::FixedString : TextForm::DynamicString;
    case TypeCodeAsciiz: return last->fixedSize ? TextForm::FixedAsciiz : TextForm::DynamicAsciiz;
    case TypeCodeGuid: return TextForm::Guid;
    default: return TextForm::None;
  }
}

bool IsDynamic(TextForm form) { return form == TextForm::DynamicString || form == TextForm::DynamicAsciiz; }

uint32_t FieldSize(const DataObject *last) {
  return last->elementSize > 0 ? static_cast<uint32_t>(last->elementSize) : 0;
}

uint8_t *ElementOf(const DataObject *last, int32_t index) {
  return last->dataPtr + (static_cast<uint32_t>(index) - 1u) * static_cast<uint32_t>(last->elementSize);
}

// The subscripted forms remember the index they chose in the last object.
int32_t ChooseIndex(DataObject *last, int32_t i1, int32_t i2, int32_t i3, int32_t i4) {
  int32_t index = i2 == 0 ? i1 : ArrayLinearIndex(last, i1, i2, i3, i4);
  last->lastIndex = index;
  return index;
}

DynString HandleOf(const uint8_t *element) {
  DynString text;
  memcpy(&text, element, sizeof text);
  return text;
}

void SetHandle(uint8_t *element, DynString text) { memcpy(element, &text, sizeof text); }

void RaiseOutOfMemory() { RaiseRunTimeError(0, "Out of memory"); }

// A new dynamic string of length bytes for the caller to write, or false
// (error 0 raised).
bool NewString(uint64_t length, DynString &out) {
  out = nullptr;
  if (length == 0) return true;
  if (length <= 0x7FFFFFF0u) out = DynStrAllocRaw(static_cast<uint32_t>(length));
  if (!out) RaiseOutOfMemory();
  return out != nullptr;
}

bool CopyOf(std::string_view text, DynString &out) {
  if (!NewString(text.size(), out)) return false;
  if (out) memcpy(out, text.data(), text.size());
  return true;
}

// The value that a read gives, as a view into the element's own storage.
std::string_view TextOf(const DataObject *last, const uint8_t *element, TextForm form) {
  const char *bytes = reinterpret_cast<const char *>(element);
  switch (form) {
    case TextForm::DynamicString: return DynStrView(HandleOf(element));
    case TextForm::DynamicAsciiz: {
      std::string_view text = DynStrView(HandleOf(element));
      if (!text.empty()) text.remove_suffix(1);
      return text;
    }
    case TextForm::FixedString: case TextForm::Guid: return {bytes, FieldSize(last)};
    case TextForm::FixedAsciiz: {
      uint32_t room = FieldSize(last) ? FieldSize(last) - 1 : 0;
      const void *zero = memchr(bytes, 0, room);
      return {bytes, zero ? static_cast<size_t>(static_cast<const char *>(zero) - bytes) : room};
    }
    case TextForm::None: break;
  }
  return {};
}

std::string_view UpToZero(std::string_view text) {
  size_t zero = text.find('\0');
  return zero == std::string_view::npos ? text : text.substr(0, zero);
}

// Left-justified in a field of blanks; a longer text is cut. The text may lie
// inside the field itself, hence memmove.
void PutPadded(uint8_t *field, uint32_t size, std::string_view text) {
  uint32_t n = text.size() < size ? static_cast<uint32_t>(text.size()) : size;
  if (n) memmove(field, text.data(), n);   // an empty text may have no data at all
  memset(field + n, ' ', size - n);
}

// The text up to its first zero byte, cut to size - 1 bytes, then a zero byte;
// what follows that zero byte keeps its old contents.
void PutAsciiz(uint8_t *field, uint32_t size, std::string_view text) {
  if (size == 0) return;
  text = UpToZero(text);
  uint32_t n = text.size() < size - 1 ? static_cast<uint32_t>(text.size()) : size - 1;
  if (n) memmove(field, text.data(), n);
  field[n] = 0;
}

// Replaces a handle's text, over the old bytes when its block has room: a text
// taken from the element itself stays valid, and a failure keeps it.
void ReplaceHandle(uint8_t *element, std::string_view text, bool zeroAfter) {
  DynString handle = HandleOf(element);
  if (!DynStrStore(&handle, text, zeroAfter ? 1 : 0)) {
    RaiseOutOfMemory();
    return;
  }
  SetHandle(element, handle);
}

void StoreText(DataObject *last, int32_t index, std::string_view text) {
  TextForm form = FormOf(last);
  if (form == TextForm::None) return;
  uint8_t *element = ElementOf(last, index);
  switch (form) {
    case TextForm::FixedString: PutPadded(element, FieldSize(last), text); break;
    case TextForm::FixedAsciiz: PutAsciiz(element, FieldSize(last), text); break;
    case TextForm::Guid:
      if (text.empty()) memset(element, 0, FieldSize(last));
      else PutPadded(element, FieldSize(last), text);
      break;
    case TextForm::DynamicString: ReplaceHandle(element, text, false); break;
    case TextForm::DynamicAsciiz: ReplaceHandle(element, text, true); break;
    case TextForm::None: break;
  }
}

// The element's own string made its first keep bytes followed by the text (and
// a zero byte for Asciiz), grown in place: a run of appends copies each byte a
// bounded number of times. A failure keeps the element as it was.
void AppendToHandle(uint8_t *element, uint32_t keep, std::string_view text, bool zeroAfter) {
  DynString handle = HandleOf(element);
  if (!DynStrAppendAt(&handle, keep, text, zeroAfter ? 1 : 0)) {
    RaiseOutOfMemory();
    return;
  }
  SetHandle(element, handle);
}

// Variant elements may lie at any address the script gave: they are read and
// written through aligned copies.
QvVariant VariantAt(const uint8_t *element) {
  QvVariant variant;
  memcpy(&variant, element, sizeof variant);
  return variant;
}

// Cleared, then every byte after the first four set to zero.
void ClearVariantElement(uint8_t *element) {
  QvVariant variant = VariantAt(element);
  VariantClear(&variant);
  memcpy(element, &variant, sizeof variant);
  memset(element + 4, 0, sizeof variant - 4);
}

uint8_t *VariantElement(DataObject *object, int32_t i1, int32_t i2, int32_t i3, int32_t i4) {
  if (!object) return nullptr;
  DataObject *last = LastOf(object);
  if (last->typeCode != TypeCodeVariant) return nullptr;
  return ElementOf(last, ChooseIndex(last, i1, i2, i3, i4));
}

uint32_t AddressOf(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace

void ElementSetString(DataObject *object, std::string_view text, int32_t i1, int32_t i2, int32_t i3, int32_t i4) {
  if (!object) return;
  DataObject *last = LastOf(object);
  StoreText(last, ChooseIndex(last, i1, i2, i3, i4), text);
}

void ElementStoreString(DataObject *object, std::string_view text, int32_t index) {
  if (object) StoreText(LastOf(object), index, text);
}

void ElementAppendString(DataObject *object, std::string_view text, int32_t index) {
  if (!object) return;
  DataObject *last = LastOf(object);
  TextForm form = FormOf(last);
  if (form != TextForm::FixedAsciiz && !IsDynamic(form)) return;  // fixed String, Guid: unchanged
  uint8_t *element = ElementOf(last, index);
  std::string_view current = TextOf(last, element, form);
  if (form == TextForm::FixedAsciiz) {
    // The current text followed by the new one, stored by the fixed rule: only
    // the part beyond the current text has to be written.
    uint32_t size = FieldSize(last);
    if (size == 0) return;
    uint32_t at = static_cast<uint32_t>(current.size());
    PutAsciiz(element + at, size - at, text);
    return;
  }
  AppendToHandle(element, static_cast<uint32_t>(current.size()), text, form == TextForm::DynamicAsciiz);
}

void ElementStoreStringTaken(DataObject *object, DynString &text, int32_t index) {
  if (!object) return;
  DataObject *last = LastOf(object);
  if (FormOf(last) != TextForm::DynamicString || DynStrLen(text) == 0) {
    StoreText(last, index, DynStrView(text));
    return;
  }
  uint8_t *element = ElementOf(last, index);
  if (HandleOf(element) != text) {
    DynStrFree(HandleOf(element));
    DynStrTrim(&text);
  }
  SetHandle(element, text);
  text = nullptr;
}

std::string_view ElementViewString(DataObject *object, int32_t index) {
  if (!object) return {};
  DataObject *last = LastOf(object);
  TextForm form = FormOf(last);
  return form == TextForm::None ? std::string_view() : TextOf(last, ElementOf(last, index), form);
}

DynString ElementGetString(DataObject *object, int32_t i1, int32_t i2, int32_t i3, int32_t i4) {
  if (!object) return nullptr;
  DataObject *last = LastOf(object);
  int32_t index = ChooseIndex(last, i1, i2, i3, i4);
  TextForm form = FormOf(last);
  DynString result = nullptr;
  if (form != TextForm::None) CopyOf(TextOf(last, ElementOf(last, index), form), result);
  return result;
}

DynString ElementLoadString(DataObject *object, int32_t index) {
  if (!object) return nullptr;
  DataObject *last = LastOf(object);
  TextForm form = FormOf(last);
  DynString result = nullptr;
  if (form != TextForm::None) CopyOf(TextOf(last, ElementOf(last, index), form), result);
  return result;
}

void ElementTakeString(DynString &destination, DataObject *object, int32_t clearFlag, int32_t i1, int32_t i2,
                       int32_t i3, int32_t i4) {
  if (!object) return;
  DataObject *last = LastOf(object);
  int32_t index = ChooseIndex(last, i1, i2, i3, i4);
  TextForm form = FormOf(last);
  if (form == TextForm::None) return;
  uint8_t *element = ElementOf(last, index);
  if (reinterpret_cast<uint8_t *>(&destination) == element) return;  // already its own value
  bool clear = clearFlag != 0 && IsDynamic(form);
  if (clear && form == TextForm::DynamicString) {
    // The handle itself moves: no text is copied.
    DynString held = HandleOf(element);
    SetHandle(element, nullptr);
    if (held != destination) DynStrFree(destination);
    destination = held;
    return;
  }
  DynString value;
  if (!CopyOf(TextOf(last, element, form), value)) return;
  DynStrFree(destination);
  destination = value;
  if (clear) {
    DynStrFree(HandleOf(element));
    SetHandle(element, nullptr);
  }
}

DynString ScalarGetString(DataObject *object) { return ElementLoadString(object, 1); }

void ScalarLoadString(DataObject *object, DynString &destination) {
  if (!object) return;
  DataObject *last = LastOf(object);
  TextForm form = FormOf(last);
  if (form == TextForm::None) return;
  uint8_t *element = ElementOf(last, 1);
  if (reinterpret_cast<uint8_t *>(&destination) == element) return;  // already its own value
  DynString value;
  if (!CopyOf(TextOf(last, element, form), value)) return;
  DynStrFree(destination);
  destination = value;
}

void ElementFillString(DataObject *object, std::string_view text) {
  if (!object) return;
  for (int64_t i = 1; i <= object->count; ++i) ElementStoreString(object, text, static_cast<int32_t>(i));
}

void ElementSwapStrings(DataObject *object, int32_t index1, int32_t index2) {
  if (!object || index1 == index2) return;
  DataObject *last = LastOf(object);
  TextForm form = FormOf(last);
  if (form == TextForm::None) return;
  uint8_t *a = ElementOf(last, index1), *b = ElementOf(last, index2);
  uint32_t size = IsDynamic(form) ? 4 : FieldSize(last);
  for (uint32_t k = 0; k < size; ++k) {
    uint8_t held = a[k];
    a[k] = b[k];
    b[k] = held;
  }
}

void ElementStoreVariant(DataObject *object, const QvVariant &source, int32_t i1, int32_t i2, int32_t i3,
                         int32_t i4) {
  uint8_t *element = VariantElement(object, i1, i2, i3, i4);
  if (!element || element == reinterpret_cast<const uint8_t *>(&source)) return;
  ClearVariantElement(element);
  QvVariant copy = VariantAt(element);
  if (VariantCopy(&copy, &source) != VariantOk) RaiseOutOfMemory();  // the element stays empty
  memcpy(element, &copy, sizeof copy);
}

void ElementStoreVariantRaw(DataObject *object, const void *source, int32_t i1, int32_t i2, int32_t i3,
                            int32_t i4) {
  uint8_t *element = VariantElement(object, i1, i2, i3, i4);
  if (!element || !source || element == source) return;
  ClearVariantElement(element);
  memcpy(element, source, sizeof(QvVariant));
}

void ElementLoadVariant(DataObject *object, QvVariant &destination, int32_t i1, int32_t i2, int32_t i3,
                        int32_t i4) {
  uint8_t *element = VariantElement(object, i1, i2, i3, i4);
  if (!element || element == reinterpret_cast<uint8_t *>(&destination)) return;
  QvVariant value = VariantAt(element);
  if (VariantCopy(&destination, &value) != VariantOk) RaiseOutOfMemory();
}

// The type a copy of the element would have: copying never changes it.
uint32_t ElementVariantType(DataObject *object, int32_t i1, int32_t i2, int32_t i3, int32_t i4) {
  uint8_t *element = VariantElement(object, i1, i2, i3, i4);
  if (!element) return 0;
  uint16_t vt;
  memcpy(&vt, element, sizeof vt);
  return vt;
}

DynString VariantTypeName(DataObject *object, int32_t i1, int32_t i2, int32_t i3, int32_t i4) {
  struct Name { uint16_t vt; const char *text; };
  static const Name names[] = {
      {0, "%VT_EMPTY"}, {1, "%VT_NULL"}, {2, "%VT_I2"}, {3, "%VT_I4"}, {4, "%VT_R4"}, {5, "%VT_R8"},
      {6, "%VT_CY"}, {7, "%VT_DATE"}, {8, "%VT_BSTR"}, {9, "%VT_DISPATCH"}, {10, "%VT_ERROR"},
      {11, "%VT_BOOL"}, {12, "%VT_VARIANT"}, {13, "%VT_UNKNOWN"}, {16, "%VT_I1"}, {17, "%VT_UI1"},
      {18, "%VT_UI2"}, {19, "%VT_UI4"}, {20, "%VT_I8"}, {21, "%VT_UI8"}, {22, "%VT_INT"}, {23, "%VT_UINT"},
      {24, "%VT_VOID"}, {25, "%VT_HRESULT"}, {26, "%VT_PTR"}, {27, "%VT_SAFEARRAY"}, {28, "%VT_CARRAY"},
      {29, "%VT_USERDEFINED"}, {30, "%VT_LPSTR"}, {31, "%VT_LPWSTR"}, {36, "%VT_RECORD"},
      {64, "%VT_FILETIME"}, {65, "%VT_BLOB"}, {66, "%VT_STREAM"}, {67, "%VT_STORAGE"},
      {68, "%VT_STREAMED_OBJECT"}, {69, "%VT_STORED_OBJECT"}, {70, "%VT_BLOB_OBJECT"}, {71, "%VT_CF"},
      {72, "%VT_CLSID"}, {4096, "%VT_VECTOR"}, {8192, "%VT_ARRAY"}, {16384, "%VT_BYREF"},
  };
  if (!VariantElement(object, i1, i2, i3, i4)) return nullptr;
  uint32_t vt = ElementVariantType(object, i1, i2, i3, i4);
  DynString result = nullptr;
  for (const Name &name : names)
    if (name.vt == vt) CopyOf(name.text, result);
  return result;
}

void ElementFillVariant(DataObject *object, const QvVariant &source) {
  if (!object) return;
  for (int64_t i = 1; i <= object->count; ++i) ElementStoreVariant(object, source, static_cast<int32_t>(i));
}

uint32_t ElementDataAddress(DataObject *object, int32_t i1, int32_t i2, int32_t i3, int32_t i4) {
  if (!object) return 0;
  DataObject *last = LastOf(object);
  return AddressOf(ElementOf(last, ChooseIndex(last, i1, i2, i3, i4)));
}

uint32_t ElementAddressAt(DataObject *object, int32_t index) {
  if (!object) return 0;
  return AddressOf(ElementOf(LastOf(object), index));
}
