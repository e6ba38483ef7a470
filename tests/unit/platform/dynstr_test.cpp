#include "platform/platform.h"

#include <gtest/gtest.h>

#include <malloc.h>
#include <string.h>

#include <string>
#include <vector>

TEST(DynStr, LayoutHasLengthBeforeAndNulAfter) {
  DynString s = DynStrAlloc("abc", 3);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(*reinterpret_cast<uint32_t *>(s - 4), 3u);
  EXPECT_EQ(s[3], 0);
  EXPECT_EQ(DynStrView(s), "abc");
  DynStrFree(s);
}

TEST(DynStr, NullIsTheEmptyString) {
  EXPECT_EQ(DynStrLen(nullptr), 0u);
  EXPECT_EQ(DynStrView(nullptr), "");
  DynStrFree(nullptr);
  DynString slot = nullptr;
  DynStrAssign(&slot, "xy");
  EXPECT_EQ(DynStrView(slot), "xy");
  DynStrAssign(&slot, "");
  EXPECT_EQ(slot, nullptr);
}

TEST(DynStr, EmbeddedNulsAreKept) {
  DynString s = DynStrAlloc("a\0b", 3);
  EXPECT_EQ(DynStrLen(s), 3u);
  EXPECT_EQ(s[1], 0);
  EXPECT_EQ(s[2], 'b');
  DynStrFree(s);
}

// Freed blocks may be handed out again: every length, after frees of longer,
// shorter and in-place shortened strings, gets its bytes and both NULs.
TEST(DynStr, ReusedBlocksHoldEveryLength) {
  std::vector<DynString> freed;
  for (uint32_t n = 0; n < 80; n++) freed.push_back(DynStrAlloc(nullptr, n));
  // Shorten a few in place, as code that collapses a string's spaces does.
  for (uint32_t n = 70; n < 80; n++) {
    uint32_t shorter = n - 65;
    memcpy(freed[n] - 4, &shorter, 4);
  }
  for (DynString s : freed) DynStrFree(s);
  std::string pattern(100, 'q');
  for (uint32_t n = 0; n < 80; n++) {
    DynString s = DynStrAlloc(pattern.data(), n);
    ASSERT_NE(s, nullptr) << n;
    ASSERT_EQ(DynStrLen(s), n) << n;
    ASSERT_EQ(std::string_view(s, n), std::string_view(pattern.data(), n)) << n;
    ASSERT_EQ(s[n], 0) << n;
    ASSERT_EQ(s[n + 1], 0) << n;
    DynString zeros = DynStrAlloc(nullptr, n);
    for (uint32_t i = 0; i < n + 2; i++) ASSERT_EQ(zeros[i], 0) << n << " byte " << i;
    DynStrFree(zeros);
    DynStrFree(s);
  }
}

// Resizing keeps the bytes up to the new length and writes both NULs; length 0
// leaves null.
TEST(DynStr, ResizeKeepsTheBytes) {
  DynString s = nullptr;
  ASSERT_TRUE(DynStrResize(&s, 3));
  memcpy(s, "abc", 3);
  for (uint32_t length : {5u, 70u, 200u, 3000u, 2u}) {
    ASSERT_TRUE(DynStrResize(&s, length)) << length;
    ASSERT_EQ(DynStrLen(s), length);
    EXPECT_EQ(std::string_view(s, 2), "ab") << length;
    EXPECT_EQ(s[length], 0) << length;
    EXPECT_EQ(s[length + 1], 0) << length;
  }
  ASSERT_TRUE(DynStrResize(&s, 0));
  EXPECT_EQ(s, nullptr);
  EXPECT_FALSE(DynStrResize(&s, 0x7FFFFFF1u));
  EXPECT_EQ(s, nullptr);
}

struct AppendAtRow {
  const char *name;
  std::string start;
  uint32_t at;
  std::string text;
  uint32_t zeros;
  std::string result;
};

TEST(DynStr, AppendAtCutsAppendsAndEndsInZeros) {
  using namespace std::string_literals;
  const AppendAtRow rows[] = {
      {"to null", "", 0, "xy", 0, "xy"},
      {"at the end", "abc", 3, "de", 0, "abcde"},
      {"past the end is the end", "abc", 9, "d", 0, "abcd"},
      {"cut first", "abcdef", 2, "XY", 0, "abXY"},
      {"zeros after", "ab", 2, "c", 2, "abc\0\0"s},
      {"only zeros", "", 0, "", 1, "\0"s},
  };
  for (const AppendAtRow &row : rows) {
    DynString s = row.start.empty() ? nullptr : DynStrFromView(row.start);
    ASSERT_TRUE(DynStrAppendAt(&s, row.at, row.text, row.zeros)) << row.name;
    EXPECT_EQ(DynStrView(s), row.result) << row.name;
    if (s) {
      EXPECT_EQ(s[DynStrLen(s)], 0) << row.name;
    }
    DynStrFree(s);
  }
  DynString s = DynStrFromView("keep");
  EXPECT_FALSE(DynStrAppendAt(&s, 4, std::string_view(s, 1), 0x7FFFFFF0u)) << "past the limit";
  EXPECT_EQ(DynStrView(s), "keep");
  DynStrFree(s);
}

// The appended text may be the string itself, which moves as it grows.
TEST(DynStr, AppendingAStringToItself) {
  DynString s = DynStrFromView("ab");
  std::string expected = "ab";
  for (int k = 0; k < 12; k++) {
    ASSERT_TRUE(DynStrAppend(&s, DynStrView(s).substr(k % 2)));
    expected += expected.substr(k % 2);
  }
  EXPECT_EQ(DynStrView(s), expected);
  DynStrFree(s);
}

// Appends grow the block with spare room: 10,000 one-byte appends move the text
// a few dozen times, not once per append; short strings grown and freed are
// handed out again with their NULs.
TEST(DynStr, AppendsGrowInPlace) {
  DynString s = nullptr;
  int moves = 0;
  for (int k = 0; k < 10000; k++) {
    const char *before = s;
    ASSERT_TRUE(DynStrAppend(&s, "x"));
    if (s != before) moves++;
  }
  EXPECT_EQ(SysStringByteLen(s), 10000u) << "what a module reads";
  EXPECT_EQ(std::string_view(s, 10000), std::string(10000, 'x'));
  EXPECT_EQ(s[10000], 0);
  EXPECT_EQ(s[10001], 0);
  EXPECT_LT(moves, 40);
  DynStrFree(s);
  std::vector<DynString> grown;
  for (uint32_t n = 0; n < 64; n++) {
    DynString t = nullptr;
    for (uint32_t k = 0; k < n; k++) ASSERT_TRUE(DynStrAppend(&t, "g"));
    grown.push_back(t);
  }
  for (DynString t : grown) DynStrFree(t);
  std::string pattern(64, 'q');
  for (uint32_t n = 1; n < 64; n++) {
    DynString t = DynStrAlloc(pattern.data(), n);
    ASSERT_EQ(std::string_view(t, n), std::string_view(pattern.data(), n)) << n;
    ASSERT_EQ(t[n], 0) << n;
    ASSERT_EQ(t[n + 1], 0) << n;
    DynStrFree(t);
  }
}

// A store writes the text (which may be the string itself or a part of it)
// and its zeros over the old bytes when the block has room, else into a new
// block; every result has its length, its bytes and both NULs.
TEST(DynStr, StoreOverTheOldBytesOrInANewBlock) {
  struct Row {
    uint32_t from;     // length of the string stored into
    uint32_t length;   // of the text stored
    int32_t inside;    // offset of the text in the string itself, -1: a text of its own
    uint32_t zeros;
  };
  const Row rows[] = {
      {0, 0, -1, 0},    {0, 5, -1, 0},      {5, 0, -1, 0},     {5, 5, -1, 0},     {5, 3, -1, 1},
      {3, 5, -1, 0},    {10, 2, -1, 0},     {58, 59, -1, 0},   {59, 58, -1, 0},   {200, 150, -1, 0},
      {200, 90, -1, 0}, {1018, 1019, -1, 0}, {1019, 1018, -1, 0}, {2000, 1500, -1, 2}, {3000, 10, -1, 0},
      {8, 8, 0, 0},     {8, 4, 4, 0},       {8, 4, 2, 1},      {300, 200, 100, 0}, {300, 100, 0, 0},
      {1100, 1000, 50, 1},
  };
  std::string pattern;
  for (int i = 0; i < 4000; i++) pattern.push_back(static_cast<char>('a' + i % 23));
  for (const Row &r : rows) {
    DynString s = r.from ? DynStrAlloc(pattern.data() + 7, r.from) : nullptr;
    std::string expected = r.inside >= 0 ? std::string(DynStrView(s).substr(r.inside, r.length))
                                         : pattern.substr(0, r.length);
    std::string_view text = r.inside >= 0 ? std::string_view(s + r.inside, r.length)
                                          : std::string_view(pattern).substr(0, r.length);
    expected.append(r.zeros, '\0');
    ASSERT_TRUE(DynStrStore(&s, text, r.zeros)) << r.from << " " << r.length;
    EXPECT_EQ(DynStrView(s), expected) << r.from << " " << r.length;
    if (expected.empty()) {
      EXPECT_EQ(s, nullptr) << r.from;
    } else {
      EXPECT_EQ(s[expected.size()], 0) << r.from << " " << r.length;
      EXPECT_EQ(s[expected.size() + 1], 0) << r.from << " " << r.length;
    }
    DynStrFree(s);
  }
  DynString s = DynStrAlloc("abc", 3);
  EXPECT_FALSE(DynStrStore(&s, std::string_view("x", 1), 0x7FFFFFF0u)) << "past the length limit";
  EXPECT_EQ(DynStrView(s), "abc") << "a failed store keeps the string";
  DynStrFree(s);
}

// Blocks of every length up to and past the largest kept size, freed and
// handed out again, hold their bytes and both NULs.
TEST(DynStr, KeptBlocksUpToALinesLength) {
  std::string pattern(1100, 'w');
  std::vector<DynString> freed;
  for (uint32_t n = 900; n < 1100; n += 3) freed.push_back(DynStrAlloc(pattern.data(), n));
  for (DynString s : freed) DynStrFree(s);
  for (uint32_t n = 900; n < 1100; n++) {
    DynString s = DynStrAlloc(nullptr, n);
    ASSERT_EQ(DynStrLen(s), n);
    for (uint32_t i = 0; i < n + 2; i++) ASSERT_EQ(s[i], 0) << n << " byte " << i;
    ASSERT_TRUE(DynStrStore(&s, std::string_view(pattern.data(), n - n % 7)));
    ASSERT_EQ(DynStrView(s), std::string_view(pattern.data(), n - n % 7));
    DynStrFree(s);
  }
}

// A text built by appends keeps spare room for more; kept as a value it gives
// the room back and keeps its bytes. Short texts and tight blocks stay as they are.
TEST(DynStr, TrimGivesBackTheRoomOfAppends) {
  DynString s = nullptr;
  std::string expected;
  for (int i = 0; i < 4000; ++i) {
    std::string piece = "piece" + std::to_string(i) + ";";
    ASSERT_TRUE(DynStrAppend(&s, piece));
    expected += piece;
  }
  ASSERT_GT(malloc_usable_size(s - 4), expected.size() + 6 + 4096);
  DynStrTrim(&s);
  EXPECT_EQ(DynStrView(s), expected);
  EXPECT_EQ(s[expected.size()], 0);
  EXPECT_EQ(s[expected.size() + 1], 0);
  EXPECT_LT(malloc_usable_size(s - 4), expected.size() + 6 + 4096);
  const char *before = s;
  DynStrTrim(&s);  // nothing more to give back
  EXPECT_EQ(s, before);
  DynStrFree(s);

  DynString shortText = DynStrFromView("abc");
  DynStrTrim(&shortText);
  EXPECT_EQ(DynStrView(shortText), "abc");
  DynStrFree(shortText);
  DynString none = nullptr;
  DynStrTrim(&none);
  EXPECT_EQ(none, nullptr);
}

// Every length up to past the in-line limit, moved between blocks and within
// one block forwards and backwards by every shift up to the length: the bytes
// arrive as memmove moves them and nothing around them is touched.
TEST(DynStr, MovedBytesOfEveryLengthAndOverlap) {
  for (uint32_t n = 0; n <= 20; ++n) {
    for (int32_t shift = -static_cast<int32_t>(n) - 1; shift <= static_cast<int32_t>(n) + 1; ++shift) {
      char block[80], expected[80];
      for (int i = 0; i < 80; ++i) block[i] = expected[i] = static_cast<char>('A' + i % 50);
      const int32_t from = 24, to = from + shift;
      memmove(expected + to, expected + from, n);
      DynStrMoveBytes(block + to, block + from, n);
      ASSERT_EQ(std::string_view(block, 80), std::string_view(expected, 80)) << n << " by " << shift;
    }
  }
}
