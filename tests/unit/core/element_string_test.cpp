/*
 * Exercises elements that hold strings or Variants, in fixed fields inside the object's block and
 * in dynamic form, where a slot holds a four-byte handle to a separate string. Ownership runs
 * through all of it: strings returned by a load or get belong to the test and are released by
 * Text, while handles read from a slot still belong to the element. Tests often compare handles as
 * well as contents, to tell a moved string from a copied one.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

class ElementString : public ::testing::Test {
 protected:
  void SetUp() override {
    AbortFlag = 0;
    LastErrorCode = 0;
  }
  void TearDown() override {
    for (DataObject *object : made) DataObjectFree(object);
    AbortFlag = 0;
  }
  // Size 0 asks for the dynamic form of a string type; a positive size is the width of a fixed
  // field in bytes.
  DataObject *Make(uint8_t type, int32_t size, int32_t count = 0) {
    made.push_back(DataObjectCreate(0, 0, type, size, count, 0, 0, 0));
    return made.back();
  }
  std::vector<DataObject *> made;
};

// Consumes a string the caller owns. The copy has to come before the free because the view points
// into s. Passing a handle that an element still holds would release that string twice.
std::string Text(DynString s) {
  std::string text(DynStrView(s));
  DynStrFree(s);
  return text;
}

// Returns the whole field with its padding and leftover bytes, which a normal read may hide. It
// suits fixed forms only; for a dynamic one these bytes are the handle.
std::string Bytes(const DataObject *o, int32_t index) {
  return std::string(reinterpret_cast<const char *>(o->dataPtr) + (index - 1) * o->elementSize,
                     static_cast<size_t>(o->elementSize));
}

// The handle is only borrowed, and it goes stale once the element is stored to or appended to.
DynString Handle(const DataObject *o, int32_t index) {
  DynString text;
  memcpy(&text, o->dataPtr + (index - 1) * 4, 4);
  return text;
}

// The Variant owns a new string, so the caller has to clear it or hand its bytes over to an
// element.
QvVariant Bstr(std::string_view text) {
  QvVariant v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.u.bstrVal = DynStrFromView(text);
  return v;
}

}  // namespace

struct StoreRow {
  const char *name;
  uint8_t type;
  int32_t size;  // 0: dynamic
  std::vector<std::string> stores;
  std::string read;
  std::string bytes;  // the whole field of a fixed form; the dynamic string otherwise
};

// A fixed String is cut or padded with spaces. A fixed Asciiz keeps one byte for its zero and
// leaves older bytes behind it: "abcdefg" in five bytes is abcd and a zero, and storing "xy" then
// gives x, y, zero, d, zero. An embedded zero ends an Asciiz text but is ordinary data in a
// String. An empty Guid becomes sixteen zero bytes, not spaces.
TEST_F(ElementString, StoreFormsPadCutAndTerminate) {
  const StoreRow rows[] = {
      {"fixed String short", TypeCodeString, 5, {"ab"}, "ab   ", "ab   "},
      {"fixed String long", TypeCodeString, 5, {"abcdefg"}, "abcde", "abcde"},
      {"fixed String empty", TypeCodeString, 3, {""}, "   ", "   "},
      {"fixed Asciiz long", TypeCodeAsciiz, 5, {"abcdefg"}, "abcd", "abcd\0"s},
      {"fixed Asciiz then short", TypeCodeAsciiz, 5, {"abcdefg", "xy"}, "xy", "xy\0d\0"s},
      {"fixed Asciiz stops at a zero", TypeCodeAsciiz, 6, {"ab\0cd"s}, "ab", "ab\0\0\0\0"s},
      {"fixed Asciiz of one byte", TypeCodeAsciiz, 1, {"abc"}, "", "\0"s},
      {"Guid empty", TypeCodeGuid, 16, {"abc", ""}, std::string(16, '\0'), std::string(16, '\0')},
      {"Guid short", TypeCodeGuid, 16, {"abc"}, "abc" + std::string(13, ' '), "abc" + std::string(13, ' ')},
      {"Guid long", TypeCodeGuid, 16, {std::string(20, 'g')}, std::string(16, 'g'), std::string(16, 'g')},
      {"dynamic String", TypeCodeString, 0, {"first", "a\0b"s}, "a\0b"s, "a\0b"s},
      {"dynamic String empty", TypeCodeString, 0, {"x", ""}, "", ""},
      {"dynamic Asciiz", TypeCodeAsciiz, 0, {"abc"}, "abc", "abc\0"s},
      {"dynamic Asciiz empty", TypeCodeAsciiz, 0, {""}, "", "\0"s},
  };
  for (const StoreRow &row : rows) {
    SCOPED_TRACE(row.name);
    DataObject *o = Make(row.type, row.size, 2);
    for (const std::string &text : row.stores) ElementStoreString(o, text, 2);
    EXPECT_EQ(Text(ElementLoadString(o, 2)), row.read);
    EXPECT_EQ(Text(ElementGetString(o, 2)), row.read);
    if (row.size) EXPECT_EQ(Bytes(o, 2), row.bytes);
    else EXPECT_EQ(DynStrView(Handle(o, 2)), row.bytes);
    // Element 1 was never stored to. An untouched fixed String or Guid reads as zero bytes over
    // its full width, while the other forms read as empty.
    EXPECT_EQ(Text(ElementLoadString(o, 1)), row.size && row.type != TypeCodeAsciiz ? std::string(row.size, '\0') : "");
  }
}

struct AppendRow {
  const char *name;
  uint8_t type;
  int32_t size;
  std::string initial;
  std::vector<std::string> appends;
  std::string read;
};

// A fixed Asciiz is extended from its terminator and takes only what fits: five bytes hold "abcd",
// and a further "e" is dropped. Fixed String and Guid fields are already full with their padding,
// so an append leaves them unchanged.
TEST_F(ElementString, AppendByForm) {
  const AppendRow rows[] = {
      {"fixed Asciiz", TypeCodeAsciiz, 5, "ab", {"cd"}, "abcd"},
      {"fixed Asciiz full", TypeCodeAsciiz, 5, "ab", {"cd", "e"}, "abcd"},
      {"fixed Asciiz cut", TypeCodeAsciiz, 5, "a", {"bcdefgh"}, "abcd"},
      {"fixed Asciiz stops at a zero", TypeCodeAsciiz, 8, "a", {"b\0c"s, "d"}, "abd"},
      {"dynamic String", TypeCodeString, 0, "ab", {"cd", "", "e"}, "abcde"},
      {"dynamic String from empty", TypeCodeString, 0, "", {"xy"}, "xy"},
      {"dynamic Asciiz", TypeCodeAsciiz, 0, "abc", {"def"}, "abcdef"},
      {"fixed String unchanged", TypeCodeString, 4, "ab", {"cd"}, "ab  "},
      {"Guid unchanged", TypeCodeGuid, 16, "g", {"h"}, "g" + std::string(15, ' ')},
  };
  for (const AppendRow &row : rows) {
    SCOPED_TRACE(row.name);
    DataObject *o = Make(row.type, row.size, 1);
    ElementStoreString(o, row.initial, 1);
    for (const std::string &text : row.appends) ElementAppendString(o, text, 1);
    EXPECT_EQ(Text(ElementLoadString(o, 1)), row.read);
  }
  // A dynamic Asciiz counts its zero byte in the string's length. The append has to write over
  // that byte, or the text would end at "abc" for a reader that stops at a zero.
  DataObject *asciiz = Make(TypeCodeAsciiz, 0, 1);
  ElementStoreString(asciiz, "abc", 1);
  ElementAppendString(asciiz, "def", 1);
  EXPECT_EQ(DynStrView(Handle(asciiz, 1)), "abcdef\0"s);  // one zero byte, at the end
}

// A run of appends grows the element's string where it lies: the handle moves
// a few dozen times in 5,000 appends, not on every one, and the text is whole.
TEST_F(ElementString, AppendsGrowTheStringInPlace) {
  for (uint8_t type : {TypeCodeString, TypeCodeAsciiz}) {
    SCOPED_TRACE(type);
    DataObject *o = Make(type, 0, 1);
    int moves = 0;
    for (int k = 0; k < 5000; k++) {
      DynString before = Handle(o, 1);
      ElementAppendString(o, "ab", 1);
      // The first append counts as a move too, from no string to a new one. Staying under 40 on
      // the way to 10,000 characters requires room to be reserved beyond the current text.
      if (Handle(o, 1) != before) moves++;
    }
    EXPECT_LT(moves, 40);
    std::string expected;
    for (int k = 0; k < 5000; k++) expected += "ab";
    EXPECT_EQ(Text(ElementLoadString(o, 1)), expected);
    if (type == TypeCodeAsciiz) { EXPECT_EQ(DynStrView(Handle(o, 1)), expected + "\0"s); }
  }
}

// An append past the longest string raises error 0 and keeps the element; the
// text is refused by its length before a byte of it is read.
TEST_F(ElementString, AppendPastTheLimitRaisesOutOfMemory) {
  for (uint8_t type : {TypeCodeString, TypeCodeAsciiz}) {
    SCOPED_TRACE(type);
    AbortFlag = 0;
    LastErrorCode = 0;
    DataObject *o = Make(type, 0, 1);
    ElementStoreString(o, "ab", 1);
    // The view claims 2147483632 characters but only one byte exists behind it, so any copy of the
    // text or search for a zero in it would run out of bounds.
    static const char piece[1] = {'x'};
    ElementAppendString(o, std::string_view(piece, 0x7FFFFFF0u), 1);
    EXPECT_EQ(AbortFlag, 1);
    // Error 0 is recorded as 999999, which keeps it distinct from the 0 that means no error was
    // set.
    EXPECT_EQ(LastErrorCode, 999999) << "error 0";
    EXPECT_EQ(Text(ElementLoadString(o, 1)), "ab");
  }
}

// Texts taken from the element itself stay valid while it is replaced.
TEST_F(ElementString, StoringAnElementIntoItself) {
  DataObject *o = Make(TypeCodeString, 0, 1);
  ElementStoreString(o, "self", 1);
  // The source view points into the string being extended. If the string were released or moved
  // before the text was copied, the view would dangle.
  ElementAppendString(o, DynStrView(Handle(o, 1)), 1);
  EXPECT_EQ(Text(ElementLoadString(o, 1)), "selfself");
  ElementStoreString(o, DynStrView(Handle(o, 1)).substr(2), 1);
  EXPECT_EQ(Text(ElementLoadString(o, 1)), "lfself");
  DataObject *fixed = Make(TypeCodeString, 6, 1);
  ElementStoreString(fixed, "abcdef", 1);
  // Source and target overlap: bytes 2 to 4 move to 0 to 2. The padding may only be written after
  // the move, since it covers part of the source.
  ElementStoreString(fixed, std::string_view(reinterpret_cast<char *>(fixed->dataPtr) + 2, 3), 1);
  EXPECT_EQ(Bytes(fixed, 1), "cde   ");
}

TEST_F(ElementString, UnassignedAndOtherTypes) {
  DataObject *o = Make(TypeCodeString, 0, 3);
  // A dynamic element that was never assigned gives a null handle, not an allocated empty string.
  EXPECT_EQ(ElementGetString(o, 2), nullptr);
  DataObject *longs = Make(TypeCodeLong, 0, 1);
  ElementStoreString(longs, "abcd", 1);
  EXPECT_EQ(DataObjectGetDword(longs, 1), 0u);
  EXPECT_EQ(ElementLoadString(longs, 1), nullptr);
  // A type without strings must leave the destination alone, so this string is still owned here
  // afterwards and Text can release it.
  DynString kept = DynStrFromView("kept");
  ElementTakeString(kept, longs, 1, 1);
  ScalarLoadString(longs, kept);
  EXPECT_EQ(Text(kept), "kept");
  ElementStoreString(nullptr, "x", 1);
  EXPECT_EQ(ElementGetString(nullptr, 1), nullptr);
}

// The third argument chooses between moving and copying. A move has to empty the slot, because
// otherwise the element and the caller would both release the same string.
TEST_F(ElementString, TakeMovesOrCopies) {
  DataObject *dynamic = Make(TypeCodeString, 0, 2);
  ElementStoreString(dynamic, "result", 2);
  DynString handle = Handle(dynamic, 2);
  DynString out = DynStrFromView("old");
  ElementTakeString(out, dynamic, 1, 2);
  EXPECT_EQ(out, handle);  // the string itself moved
  EXPECT_EQ(Handle(dynamic, 2), nullptr);
  EXPECT_EQ(Text(out), "result");

  // Text has already released the string, so the handle is reset before the next call can release
  // it as the old value.
  out = nullptr;
  ElementStoreString(dynamic, "again", 1);
  ElementTakeString(out, dynamic, 0, 1);
  EXPECT_EQ(Text(out), "again");
  EXPECT_EQ(Text(ElementLoadString(dynamic, 1)), "again");

  DataObject *asciiz = Make(TypeCodeAsciiz, 0, 1);
  ElementStoreString(asciiz, "zt", 1);
  out = nullptr;
  // A moved Asciiz arrives without its terminator: the slot held three bytes, the caller gets
  // "zt".
  ElementTakeString(out, asciiz, 1, 1);
  EXPECT_EQ(Text(out), "zt");
  EXPECT_EQ(Handle(asciiz, 1), nullptr);

  DataObject *fixed = Make(TypeCodeString, 4, 1);
  ElementStoreString(fixed, "fx", 1);
  out = nullptr;
  // A fixed field has no separate string to give away, so a requested move acts as a copy and the
  // field keeps its text.
  ElementTakeString(out, fixed, 1, 1);
  EXPECT_EQ(Text(out), "fx  ");
  EXPECT_EQ(Bytes(fixed, 1), "fx  ");

  out = nullptr;
  ScalarLoadString(fixed, out);
  EXPECT_EQ(Text(out), "fx  ");
  EXPECT_EQ(Text(ScalarGetString(fixed)), "fx  ");
}

// A built text handed to an element: a dynamic String keeps the string
// itself, any other form stores it by its rule and leaves it to the caller.
// Views read what a load copies.
TEST_F(ElementString, StoreTakenAndViews) {
  // The taken field says whether the call keeps the string and sets the caller's variable to null.
  // Only a non-empty text stored in a dynamic String is kept.
  struct Row {
    const char *name;
    uint8_t type;
    int32_t size;
    std::string text, read;
    bool taken;
  };
  const Row rows[] = {
      {"dynamic String", TypeCodeString, 0, "built", "built", true},
      {"dynamic String empty", TypeCodeString, 0, "", "", false},
      {"dynamic Asciiz", TypeCodeAsciiz, 0, "built", "built", false},
      {"fixed String", TypeCodeString, 4, "built", "buil", false},
      {"fixed Asciiz", TypeCodeAsciiz, 4, "ab", "ab", false},
      {"Guid", TypeCodeGuid, 16, "g", "g" + std::string(15, ' '), false},
      {"Long", TypeCodeLong, 0, "x", "", false},
  };
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    DataObject *o = Make(row.type, row.size, 2);
    ElementStoreString(o, "old text", 2);
    DynString text = DynStrAlloc(row.text.data(), static_cast<uint32_t>(row.text.size()));
    // Remembered separately, because the call nulls text when it keeps the string.
    DynString given = text;
    ElementStoreStringTaken(o, text, 2);
    EXPECT_EQ(text == nullptr, row.taken);
    if (row.taken) {
      EXPECT_EQ(Handle(o, 2), given);
    }
    // After a take this variable is null, so only a string that stayed with the caller is
    // released.
    DynStrFree(text);
    EXPECT_EQ(ElementViewString(o, 2), row.read);
    EXPECT_EQ(Text(ElementLoadString(o, 2)), row.read);
    EXPECT_EQ(ElementViewString(o, 1), Text(ElementLoadString(o, 1)));
  }
  EXPECT_EQ(ElementViewString(nullptr, 1), "");
}

TEST_F(ElementString, FillAndSwap) {
  DataObject *dynamic = Make(TypeCodeString, 0, 6);
  ElementFillString(dynamic, "same");
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(Text(ElementLoadString(dynamic, i)), "same") << i;
  EXPECT_NE(Handle(dynamic, 1), Handle(dynamic, 2));  // copies, not one shared string
  ElementStoreString(dynamic, "two", 2);
  ElementStoreString(dynamic, "five", 5);
  DynString two = Handle(dynamic, 2), five = Handle(dynamic, 5);
  // Dynamic elements trade handles, so no text is copied and each string stays at its address.
  ElementSwapStrings(dynamic, 2, 5);
  EXPECT_EQ(Handle(dynamic, 2), five);
  EXPECT_EQ(Handle(dynamic, 5), two);
  EXPECT_EQ(Text(ElementLoadString(dynamic, 2)), "five");

  DataObject *fixed = Make(TypeCodeString, 8, 5);
  ElementStoreString(fixed, "eight-ab", 2);
  ElementStoreString(fixed, "other", 5);
  ElementSwapStrings(fixed, 2, 5);
  EXPECT_EQ(Bytes(fixed, 2), "other   ");
  EXPECT_EQ(Bytes(fixed, 5), "eight-ab");
  // Swapping an element with itself must leave it as it was, here the zero bytes of a field never
  // written.
  ElementSwapStrings(fixed, 3, 3);
  EXPECT_EQ(Bytes(fixed, 3), std::string(8, '\0'));
}

TEST_F(ElementString, SubscriptsAndLinks) {
  DataObject *grid = DataObjectCreate(0, 0, TypeCodeString, 0, 3, 4, 0, 0);
  made.push_back(grid);
  // In this 3 by 4 grid, (2, 3) resolves to 2 + (3 - 1) * 3 = 8, and the call leaves that linear
  // index in lastIndex.
  ElementSetString(grid, "cell", 2, 3);
  EXPECT_EQ(grid->lastIndex, 8);
  EXPECT_EQ(Text(ElementLoadString(grid, 8)), "cell");
  EXPECT_EQ(Text(ElementGetString(grid, 2, 3)), "cell");

  // A linked object stores into the last object of the chain, at the index given.
  DataObject *parameter = DataObjectCreateSimple(TypeCodeString, 0, 0, 0);
  made.push_back(parameter);
  parameter->link = grid;
  // Set to show that a string store ignores it: the text goes to element 1, the index passed, and
  // not to element 8.
  parameter->refIndex = 8;
  ElementStoreString(parameter, "via link", 1);
  EXPECT_EQ(Text(ElementLoadString(grid, 1)), "via link");
  EXPECT_EQ(Handle(parameter, 1), nullptr);
  ElementSetString(parameter, "sub", 1, 2);
  // Subscripts are resolved with the bounds of the linked grid, 1 + (2 - 1) * 3 = 4, and the index
  // is recorded on the grid, too.
  EXPECT_EQ(grid->lastIndex, 4);
  EXPECT_EQ(Text(ElementLoadString(grid, 4)), "sub");
}

TEST_F(ElementString, Addresses) {
  DataObject *fixed = DataObjectCreate(0, 0, TypeCodeString, 6, 3, 2, 0, 0);
  made.push_back(fixed);
  uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fixed->dataPtr));
  // With three rows, (2, 2) is linear index 5, which starts (5 - 1) * 6 = 24 bytes into the block.
  EXPECT_EQ(ElementDataAddress(fixed, 2, 2), base + 4 * 6);
  EXPECT_EQ(fixed->lastIndex, 5);
  EXPECT_EQ(ElementAddressAt(fixed, 6), base + 30);
  DataObject *asciiz = Make(TypeCodeAsciiz, 0, 2);
  uint32_t slots = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(asciiz->dataPtr));
  EXPECT_EQ(ElementDataAddress(asciiz, 2), slots + 4);  // the handle's place, not its text
  EXPECT_EQ(ElementDataAddress(nullptr, 2), 0u);
}

TEST_F(ElementString, VariantStoreCopiesAndReleases) {
  DataObject *o = Make(TypeCodeVariant, 0, 3);
  QvVariant text = Bstr("first");
  ElementStoreVariant(o, text, 2);
  QvVariant stored;
  // Variant elements are 16 bytes wide, so element 2 starts at byte 16. This raw copy shares the
  // element's string and must not be cleared.
  memcpy(&stored, o->dataPtr + 16, 16);
  EXPECT_EQ(stored.vt, VT_BSTR);
  EXPECT_NE(stored.u.bstrVal, text.u.bstrVal);
  EXPECT_EQ(DynStrView(stored.u.bstrVal), "first");

  // The string held before is released (the sanitizer build's leak check sees it).
  QvVariant number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.u.i4 = -7;
  ElementStoreVariant(o, number, 2);
  memcpy(&stored, o->dataPtr + 16, 16);
  EXPECT_EQ(stored.vt, VT_I4);
  EXPECT_EQ(stored.u.i4, -7);
  EXPECT_EQ(ElementVariantType(o, 2), 3u);

  // Starts with a string of its own, which the load has to release before it puts the copy in its
  // place.
  QvVariant out = Bstr("old");
  ElementStoreVariant(o, text, 3);
  ElementLoadVariant(o, out, 3);
  EXPECT_EQ(out.vt, VT_BSTR);
  EXPECT_EQ(DynStrView(out.u.bstrVal), "first");
  VariantClear(&out);
  // Clearing both the source and the loaded copy must not affect element 3, which holds a third
  // string.
  VariantClear(&text);
  memcpy(&stored, o->dataPtr + 32, 16);
  EXPECT_EQ(DynStrView(stored.u.bstrVal), "first");  // independent of the source
}

TEST_F(ElementString, VariantRawStoreMovesOwnership) {
  DataObject *o = Make(TypeCodeVariant, 0, 1);
  QvVariant before = Bstr("before");
  ElementStoreVariant(o, before, 1);
  // The ordinary store made a copy, so the source is cleared here. The raw store below takes over
  // the bytes as they are, and clearing moved afterwards would free the string the element now
  // owns.
  VariantClear(&before);
  uint8_t raw[16];
  QvVariant moved = Bstr("moved");
  memcpy(raw, &moved, 16);
  ElementStoreVariantRaw(o, raw, 1);
  QvVariant stored;
  memcpy(&stored, o->dataPtr, 16);
  EXPECT_EQ(stored.u.bstrVal, moved.u.bstrVal);
  EXPECT_EQ(Text(VariantTypeName(o, 1)), "%VT_BSTR");
}

// Only exact type numbers have a name. Numbers in a gap, such as 14, and combined ones, such as
// 8195 = 8192 + 3, give an empty string.
TEST_F(ElementString, VariantTypeNames) {
  struct Row { uint16_t vt; const char *name; } rows[] = {
      {0, "%VT_EMPTY"},      {3, "%VT_I4"},         {8, "%VT_BSTR"},      {13, "%VT_UNKNOWN"},
      {14, ""},              {15, ""},              {36, "%VT_RECORD"},   {37, ""},
      {72, "%VT_CLSID"},     {4096, "%VT_VECTOR"},  {8192, "%VT_ARRAY"},  {16384, "%VT_BYREF"},
      {8195, ""},            {16387, ""},           {0xFFFF, ""},
  };
  DataObject *o = Make(TypeCodeVariant, 0, 1);
  for (const auto &row : rows) {
    SCOPED_TRACE(row.vt);
    QvVariant v;
    VariantInit(&v);
    v.vt = row.vt;
    ElementStoreVariant(o, v, 1);
    EXPECT_EQ(ElementVariantType(o, 1), row.vt);
    EXPECT_EQ(Text(VariantTypeName(o, 1)), row.name);
  }
  DataObject *longs = Make(TypeCodeLong, 0, 1);
  EXPECT_EQ(ElementVariantType(longs, 1), 0u);
  // An element that is no Variant gives a null handle, unlike an empty Variant, which is named
  // %VT_EMPTY.
  EXPECT_EQ(VariantTypeName(longs, 1), nullptr);
}

TEST_F(ElementString, VariantFillAndRelease) {
  // Created without Make because the test frees it by hand at the end; recording it in made would
  // free it twice.
  DataObject *o = DataObjectCreate(0, 0, TypeCodeVariant, 0, 4, 0, 0, 0);
  QvVariant text = Bstr("fill");
  ElementFillVariant(o, text);
  VariantClear(&text);
  for (int i = 1; i <= 4; ++i) {
    QvVariant out;
    // The load releases what the destination held, so it has to start as a valid empty Variant.
    VariantInit(&out);
    ElementLoadVariant(o, out, i);
    EXPECT_EQ(DynStrView(out.u.bstrVal), "fill");
    VariantClear(&out);
  }
  DataObjectRedim(o, 1, 2, 0, 0, 0, 0);  // elements 3 and 4 are cleared
  DataObjectRedim(o, 1, 4, 0, 0, 0, 0);
  // Shrinking to two elements and growing back must not bring the old contents back, while element
  // 2 keeps its string, type 8.
  EXPECT_EQ(ElementVariantType(o, 3), 0u);
  EXPECT_EQ(ElementVariantType(o, 2), 8u);
  DataObjectFree(o);  // the remaining strings are released
}
