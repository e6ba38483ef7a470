/*
 * Checks who owns the strings and arrays in variant records when these are copied, cleared or read
 * through references. VariantCopy duplicates an owned string or array in full but copies a
 * by-reference value as bare bytes, while VariantCopyInd follows the reference and gives the
 * destination a value of its own. Both release what the destination held, so a record has to be
 * initialised before it is copied into. Text and ArrayOf build owning values for the tests, and
 * each owner is cleared once when its test is done with it.
 */
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string.h>

TEST(Variant, RecordLayout) {
  // The tests below rely on this size: they compare whole records over 16 bytes and expect array
  // elements of 16.
  EXPECT_EQ(sizeof(QvVariant), 16u);
  EXPECT_EQ(offsetof(QvVariant, u), 8u);
}

TEST(Variant, CopyDuplicatesText) {
  QvVariant source, copy;
  VariantInit(&source);
  VariantInit(&copy);
  source.vt = VT_BSTR;
  source.u.bstrVal = DynStrFromView("text");
  EXPECT_EQ(VariantCopy(&copy, &source), VariantOk);
  EXPECT_EQ(copy.vt, VT_BSTR);
  // Different pointers show that the text was duplicated; with a shared one, releasing both
  // records would free the same string twice.
  EXPECT_NE(copy.u.bstrVal, source.u.bstrVal);
  EXPECT_EQ(DynStrView(copy.u.bstrVal), "text");
  EXPECT_EQ(VariantCopy(&copy, &copy), VariantOk);  // onto itself: nothing happens
  EXPECT_EQ(DynStrView(copy.u.bstrVal), "text");
  VariantClear(&source);
  EXPECT_EQ(source.vt, VT_EMPTY);
  EXPECT_EQ(source.u.bstrVal, nullptr);
  // Copying over a string releases it first.
  QvVariant number;
  // The number owns nothing, so once it has replaced the string in copy there is nothing left to
  // clear at the end.
  VariantInit(&number);
  number.vt = VT_R8;
  number.u.r8 = 2.5;
  EXPECT_EQ(VariantCopy(&copy, &number), VariantOk);
  EXPECT_EQ(copy.vt, VT_R8);
  EXPECT_EQ(copy.u.r8, 2.5);
}

TEST(Variant, NonOwningTypesCopyTheirBytes) {
  QvVariant source, copy;
  // A nonzero pattern in every byte lets the comparison notice a copy that moves only the type and
  // the value and skips the words between them.
  memset(&source, 0xA5, sizeof source);
  source.vt = VT_DECIMAL;  // uses the reserved words too
  VariantInit(&copy);
  VariantCopy(&copy, &source);
  EXPECT_EQ(memcmp(&copy, &source, 16), 0);
  // The pointer field still holds the fill pattern, so neither the copy nor the clear below may
  // follow or free it.
  source.vt = VT_BSTR | VT_BYREF;  // a reference owns nothing
  VariantCopy(&copy, &source);
  EXPECT_EQ(memcmp(&copy, &source, 16), 0);
  VariantClear(&copy);
  EXPECT_EQ(copy.vt, VT_EMPTY);
  EXPECT_EQ(VariantClear(nullptr), VariantOk);
}

namespace {

// The string's ownership passes to the caller with the returned record, and the caller has to
// clear it once.
QvVariant Text(const char *text) {
  QvVariant v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.u.bstrVal = DynStrFromView(text);
  return v;
}

// A Variant holding a new array of count Variants: texts "a", "b", ... in the odd
// positions, the position as VT_I4 in the even ones.
QvVariant ArrayOf(uint32_t count) {
  QvVariant v;
  VariantInit(&v);
  v.vt = VT_ARRAY | VT_VARIANT;
  v.u.parray = SafeArrayCreateVector(VT_VARIANT, 1, count);
  // Counts from 1 to match the lower bound given to the array.
  for (uint32_t i = 1; i <= count; ++i) {
    auto *item = static_cast<QvVariant *>(SafeArrayElement(v.u.parray, static_cast<int32_t>(i)));
    if (i % 2) {
      // The letter follows the position: 1 gives "a" and 3 gives "c", with the number 2 between
      // them. The plain assignment below hands the new string to the element, which was empty
      // until then.
      const char text[2] = {static_cast<char>('a' + i - 1), 0};
      *item = Text(text);
    } else {
      item->vt = VT_I4;
      item->u.i4 = static_cast<int32_t>(i);
    }
  }
  return v;
}

}  // namespace

TEST(SafeArray, CreatedEmptyAndBounded) {
  QvSafeArray *array = SafeArrayCreateVector(VT_VARIANT, 1, 3);
  ASSERT_NE(array, nullptr);
  EXPECT_EQ(array->dims, 1);
  EXPECT_EQ(array->elementSize, 16u);
  EXPECT_EQ(array->count, 3u);
  EXPECT_EQ(array->lowerBound, 1);
  // With lower bound 1 and 3 elements the valid positions are 1 to 3, so 0 and 4 are the nearest
  // ones outside.
  EXPECT_EQ(SafeArrayElement(array, 0), nullptr);
  EXPECT_EQ(SafeArrayElement(array, 4), nullptr);
  for (int32_t i = 1; i <= 3; ++i) EXPECT_EQ(static_cast<QvVariant *>(SafeArrayElement(array, i))->vt, VT_EMPTY);
  EXPECT_EQ(SafeArrayDestroy(array), VariantOk);
  QvSafeArray *none = SafeArrayCreateVector(VT_VARIANT, 1, 0);  // an array of no elements
  ASSERT_NE(none, nullptr);
  // The array record exists even without elements and still has to be destroyed.
  EXPECT_EQ(none->data, nullptr);
  SafeArrayDestroy(none);
  EXPECT_EQ(SafeArrayCreateVector(VT_I4, 1, 2), nullptr) << "only Variant and string elements";
  // 0x7FFFFFFF elements of 16 bytes make 0x7FFFFFFF0 bytes. Cut to 32 bits that would be
  // 0xFFFFFFF0, so the size must be checked before it is narrowed.
  EXPECT_EQ(SafeArrayCreateVector(VT_VARIANT, 1, 0x7FFFFFFF), nullptr) << "more than the address space";
  EXPECT_EQ(SafeArrayDestroy(nullptr), VariantOk);
}

// Each array below is freed exactly once by its owner: the leak checker of the
// sanitizer build sees any element or array left behind, and a double free.
TEST(SafeArray, ClearFreesAndCopyIsDeep) {
  QvVariant a = ArrayOf(3);
  QvVariant b;
  VariantInit(&b);
  ASSERT_EQ(VariantCopy(&b, &a), VariantOk);
  ASSERT_EQ(b.vt, VT_ARRAY | VT_VARIANT);
  ASSERT_NE(b.u.parray, a.u.parray);
  auto *fromA = static_cast<QvVariant *>(SafeArrayElement(a.u.parray, 1));
  auto *fromB = static_cast<QvVariant *>(SafeArrayElement(b.u.parray, 1));
  // The array pointers differ already; this checks one level further down, that the element
  // strings are separate too.
  EXPECT_NE(fromA->u.bstrVal, fromB->u.bstrVal);
  EXPECT_EQ(DynStrView(fromB->u.bstrVal), "a");
  EXPECT_EQ(static_cast<QvVariant *>(SafeArrayElement(b.u.parray, 2))->u.i4, 2);
  VariantClear(&a);  // the copy lives on
  EXPECT_EQ(a.vt, VT_EMPTY);
  EXPECT_EQ(DynStrView(static_cast<QvVariant *>(SafeArrayElement(b.u.parray, 3))->u.bstrVal), "c");
  // An array inside an array is copied and freed with it.
  QvVariant outer = ArrayOf(2);
  // Position 2 holds a number, which owns nothing, and now receives an array of its own.
  auto *slot = static_cast<QvVariant *>(SafeArrayElement(outer.u.parray, 2));
  ASSERT_EQ(VariantCopy(slot, &b), VariantOk);
  QvVariant outerCopy;
  VariantInit(&outerCopy);
  // After this the content of b exists three times: in b, in position 2 of outer and in position 2
  // of outerCopy. That is why each holder is cleared separately at the end.
  ASSERT_EQ(VariantCopy(&outerCopy, &outer), VariantOk);
  auto *inner = static_cast<QvVariant *>(SafeArrayElement(outerCopy.u.parray, 2));
  EXPECT_EQ(inner->vt, VT_ARRAY | VT_VARIANT);
  EXPECT_NE(inner->u.parray, b.u.parray);
  // Copying over an array frees the old one first.
  ASSERT_EQ(VariantCopy(&outerCopy, &b), VariantOk);
  VariantClear(&outerCopy);
  VariantClear(&outer);
  VariantClear(&b);
}

TEST(SafeArray, CopyFromInsideItsOwnArray) {
  // The source lies in the array the destination is about to release.
  QvVariant holder = ArrayOf(3);
  auto *third = static_cast<QvVariant *>(SafeArrayElement(holder.u.parray, 3));
  // The source has to be duplicated before the old array goes, or the copy would read freed
  // memory. After the call third points into the released array and must not be used.
  ASSERT_EQ(VariantCopy(&holder, third), VariantOk);
  EXPECT_EQ(holder.vt, VT_BSTR);
  EXPECT_EQ(DynStrView(holder.u.bstrVal), "c");
  VariantClear(&holder);
}

TEST(SafeArray, ReferenceCopySharesIndirectCopyOwns) {
  QvVariant a = ArrayOf(2);
  QvVariant reference;
  VariantInit(&reference);
  reference.vt = VT_ARRAY | VT_VARIANT | VT_BYREF;
  // The reference holds the address of the array pointer in a, not of the array itself.
  reference.u.byref = &a.u.parray;
  QvVariant shared;
  VariantInit(&shared);
  ASSERT_EQ(VariantCopy(&shared, &reference), VariantOk);
  EXPECT_EQ(shared.vt, VT_ARRAY | VT_VARIANT | VT_BYREF);
  EXPECT_EQ(shared.u.byref, &a.u.parray);
  VariantClear(&shared);  // frees nothing: a owns the array
  QvVariant owned;
  VariantInit(&owned);
  // Unlike the plain copy above, this drops VT_BYREF and makes a second array, which owned has to
  // free itself.
  ASSERT_EQ(VariantCopyInd(&owned, &reference), VariantOk);
  EXPECT_EQ(owned.vt, VT_ARRAY | VT_VARIANT);
  EXPECT_NE(owned.u.parray, a.u.parray);
  EXPECT_EQ(owned.u.parray->count, 2u);
  VariantClear(&owned);
  VariantClear(&a);
}

TEST(Variant, CopyIndFollowsReferences) {
  int32_t number = -5;
  double real = 2.25;
  DynString text = DynStrFromView("held");
  QvVariant inner = Text("inside");
  // The target is the address of a variable of the type named by vt; for VT_BSTR that is the
  // address of the string pointer, not of the characters.
  struct Row {
    uint16_t vt;
    void *target;
  };
  const Row rows[] = {{VT_I4, &number}, {VT_R8, &real}, {VT_BSTR, &text}, {VT_VARIANT, &inner}};
  for (const Row &r : rows) {
    QvVariant reference, copy;
    VariantInit(&reference);
    VariantInit(&copy);
    reference.vt = r.vt | VT_BYREF;
    reference.u.byref = r.target;
    ASSERT_EQ(VariantCopyInd(&copy, &reference), VariantOk) << r.vt;
    switch (r.vt) {
      case VT_I4: EXPECT_EQ(copy.vt, VT_I4); EXPECT_EQ(copy.u.i4, -5); break;
      case VT_R8: EXPECT_EQ(copy.vt, VT_R8); EXPECT_EQ(copy.u.r8, 2.25); break;
      case VT_BSTR:
        EXPECT_EQ(copy.vt, VT_BSTR);
        EXPECT_NE(copy.u.bstrVal, text);
        EXPECT_EQ(DynStrView(copy.u.bstrVal), "held");
        break;
      // A reference to a variant yields the type of the variant it points at, so the result is
      // VT_BSTR and not VT_VARIANT.
      default:
        EXPECT_EQ(copy.vt, VT_BSTR);
        EXPECT_EQ(DynStrView(copy.u.bstrVal), "inside");
        break;
    }
    VariantClear(&copy);
  }
  // The copy starts with a string so that the failing call has something to release.
  QvVariant broken, copy = Text("before");
  VariantInit(&broken);
  broken.vt = VT_I4 | VT_BYREF;  // a null reference
  EXPECT_EQ(VariantCopyInd(&copy, &broken), VariantInvalidArgument);
  EXPECT_EQ(copy.vt, VT_EMPTY) << "released on failure";
  // The target is valid this time, so the refusal comes from the type alone.
  broken.vt = VT_RECORD | VT_BYREF;
  broken.u.byref = &number;
  EXPECT_EQ(VariantCopyInd(&copy, &broken), VariantInvalidArgument);
  QvVariant plain = Text("plain");
  EXPECT_EQ(VariantCopyInd(&copy, &plain), VariantOk) << "no reference: a plain copy";
  EXPECT_EQ(DynStrView(copy.u.bstrVal), "plain");
  VariantClear(&copy);
  VariantClear(&plain);
  // References own nothing, so the variables they pointed at are still the test's to free.
  VariantClear(&inner);
  DynStrFree(text);
}
