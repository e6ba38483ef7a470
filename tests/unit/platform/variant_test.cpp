#include "platform/platform.h"

#include <gtest/gtest.h>

#include <string.h>

TEST(Variant, RecordLayout) {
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
  EXPECT_NE(copy.u.bstrVal, source.u.bstrVal);
  EXPECT_EQ(DynStrView(copy.u.bstrVal), "text");
  EXPECT_EQ(VariantCopy(&copy, &copy), VariantOk);  // onto itself: nothing happens
  EXPECT_EQ(DynStrView(copy.u.bstrVal), "text");
  VariantClear(&source);
  EXPECT_EQ(source.vt, VT_EMPTY);
  EXPECT_EQ(source.u.bstrVal, nullptr);
  // Copying over a string releases it first.
  QvVariant number;
  VariantInit(&number);
  number.vt = VT_R8;
  number.u.r8 = 2.5;
  EXPECT_EQ(VariantCopy(&copy, &number), VariantOk);
  EXPECT_EQ(copy.vt, VT_R8);
  EXPECT_EQ(copy.u.r8, 2.5);
}

TEST(Variant, NonOwningTypesCopyTheirBytes) {
  QvVariant source, copy;
  memset(&source, 0xA5, sizeof source);
  source.vt = VT_DECIMAL;  // uses the reserved words too
  VariantInit(&copy);
  VariantCopy(&copy, &source);
  EXPECT_EQ(memcmp(&copy, &source, 16), 0);
  source.vt = VT_BSTR | VT_BYREF;  // a reference owns nothing
  VariantCopy(&copy, &source);
  EXPECT_EQ(memcmp(&copy, &source, 16), 0);
  VariantClear(&copy);
  EXPECT_EQ(copy.vt, VT_EMPTY);
  EXPECT_EQ(VariantClear(nullptr), VariantOk);
}
