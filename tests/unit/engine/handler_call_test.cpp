/*
 * Exercises the calls that run a keyword's handler and turn what it returns into a number or a
 * string. A typical test stores a value in one of the shared variables, wraps the matching Return
 * function as a handler and passes it to Number or Text, which build a record and make the call.
 * Calls then tells whether the handler ran at all. SetUp resets only the abort flag and that
 * counter, so a test has to set the value it wants returned.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <string>

namespace {

int Calls = 0;
long double FloatingValue = 0;
uint32_t IntegerValue = 0;
const char *TextValue = nullptr;
void *BlockValue = nullptr;
// Ownership passes out through the handler: Text frees what the call returns, so a test must
// neither free this string nor return it twice.
DynString StringValue = nullptr;

long double ReturnFloating() { ++Calls; return FloatingValue; }
double ReturnDouble() { ++Calls; return static_cast<double>(FloatingValue); }
uint32_t ReturnInteger() { ++Calls; return IntegerValue; }
const char *ReturnText() { ++Calls; return TextValue; }
void *ReturnBlock() { ++Calls; return BlockValue; }
DynString ReturnString() { ++Calls; return StringValue; }
// A handler called for an unknown subtype hands back nothing: one that returned a
// floating value there would leave it on the x87 stack.
void ReturnNothing() { ++Calls; }

// Every field not set here is zero. Kind 20 marks a numeric keyword; Text passes 30 for a string
// one.
KeywordRecord Record(KeywordHandler handler, uint8_t callingType, uint8_t subtype, uint8_t kind = 20) {
  KeywordRecord record;
  memset(&record, 0, sizeof record);
  record.Handler = handler;
  record.CallingType = callingType;
  record.ReturnSubtype = subtype;
  record.ReturnKind = kind;
  return record;
}

class HandlerCall : public ::testing::Test {
 protected:
  void SetUp() override {
    AbortFlag = 0;
    Calls = 0;
  }
  void TearDown() override {
    AbortFlag = 0;
    TokenKeyword = nullptr;
  }
  // No conversion row expects the start value -12345, so getting it back shows that the call
  // stored nothing.
  ExtendedValue Number(KeywordHandler handler, uint8_t callingType, uint8_t subtype) {
    KeywordRecord record = Record(handler, callingType, subtype);
    ExtendedValue result = -12345;
    CallNumericKeyword(&record, &result);
    return result;
  }
  // CallStringKeyword takes no argument and finds its record through TokenKeyword, which has to be
  // set before the call and cleared before the local record goes out of scope. The text is copied,
  // embedded NULs included, before the returned string is freed.
  std::string Text(KeywordHandler handler, uint8_t callingType) {
    KeywordRecord record = Record(handler, callingType, 30, 30);
    TokenKeyword = &record;
    DynString s = CallStringKeyword();
    std::string text(DynStrView(s));
    DynStrFree(s);
    TokenKeyword = nullptr;
    return text;
  }
};

// The subtype decides how many low bits count and whether they are signed. For 0x00018000, subtype
// 2 takes the low 16 bits, 0x8000, as -32768, while subtype 3 reads them as 32768; subtype 1 keeps
// one byte, so 0x180 gives 0x80, or 128.
TEST_F(HandlerCall, IntegerSubtypesReadTheirWidthOfTheRegister) {
  struct Row { uint8_t subtype; uint32_t bits; ExtendedValue expected; } rows[] = {
      {5, 0xFFFFFFFFu, -1},         {4, 0xFFFFFFFFu, 4294967295.0L}, {1, 0xFFFFFFFFu, 255},
      {2, 0xFFFFFFFFu, -1},         {3, 0xFFFFFFFFu, 65535},         {2, 0x00018000u, -32768},
      {3, 0x00018000u, 32768},      {1, 0x00000180u, 128},           {5, 0x80000000u, -2147483648.0L},
  };
  for (uint8_t callingType = 1; callingType <= 3; ++callingType) {
    for (const Row &row : rows) {
      IntegerValue = row.bits;
      EXPECT_EQ(Number(AsKeywordHandler(ReturnInteger), callingType, row.subtype), row.expected)
          << "subtype " << int(row.subtype) << " bits " << row.bits << " calling type " << int(callingType);
    }
  }
}

TEST_F(HandlerCall, QuadRoundsToNearestEvenAndSaturatesToTheIndefiniteValue) {
  // This is -2^63, which x87 stores for a NaN or a value outside the 64-bit range.
  // 9223372036854775808.0L is one past the largest integer and so becomes it, while
  // 9223372036854775807.0L needs all 64 mantissa bits of an 80-bit long double.
  const ExtendedValue indefinite = -9223372036854775807.0L - 1;
  struct Row { long double value; ExtendedValue expected; } rows[] = {
      {2.5L, 2},   {3.5L, 4},   {-2.5L, -2}, {-3.5L, -4},  {0.4999L, 0},
      {1e30L, indefinite},      {-1e30L, indefinite},      {9223372036854775808.0L, indefinite},
      {-9223372036854775808.0L, indefinite},               {NAN, indefinite},
      {9223372036854775807.0L, 9223372036854775807.0L},
  };
  for (const Row &row : rows) {
    FloatingValue = row.value;
    EXPECT_EQ(Number(AsKeywordHandler(ReturnFloating), 1, 6), row.expected) << "value " << double(row.value);
  }
}

TEST_F(HandlerCall, FloatingSubtypesRoundToTheirPrecision) {
  const long double third = 1.0L / 3.0L;
  // Volatile forces the value through memory, so it is really rounded to 53 bits and not kept
  // wider in a register.
  volatile double thirdDouble = static_cast<double>(third);
  volatile float tenthSingle = 0.1f;
  // Subtype 20 keeps full precision under calling types 1 and 3 but is rounded to double under
  // type 2; subtype 10 keeps it under all three. Subtypes 8 and 9 round to double, 7 to single.
  struct Row { uint8_t callingType, subtype; long double value; ExtendedValue expected; } rows[] = {
      {1, 20, third, third}, {3, 20, third, third}, {2, 20, third, thirdDouble},
      {1, 10, third, third}, {2, 10, third, third}, {3, 10, third, third},
      {1, 8, third, thirdDouble}, {2, 8, third, thirdDouble}, {1, 9, third, thirdDouble},
      {1, 7, 0.1L, tenthSingle},  {3, 7, 0.1L, tenthSingle},
  };
  for (const Row &row : rows) {
    FloatingValue = row.value;
    EXPECT_EQ(Number(AsKeywordHandler(ReturnFloating), row.callingType, row.subtype), row.expected)
        << "calling type " << int(row.callingType) << " subtype " << int(row.subtype);
  }
  // If long double were no wider than double, the rounding rows would pass without any rounding;
  // this rules that out.
  EXPECT_NE(static_cast<long double>(thirdDouble), third);
}

TEST_F(HandlerCall, ADoubleReturningHandlerIsReadFromTheSameFloatingPlace) {
  FloatingValue = 0.1L;
  EXPECT_EQ(Number(AsKeywordHandler(ReturnDouble), 1, 8), static_cast<ExtendedValue>(0.1));
  EXPECT_EQ(Number(AsKeywordHandler(ReturnDouble), 1, 20), static_cast<ExtendedValue>(0.1));
}

TEST_F(HandlerCall, UnknownFormsStoreNothing) {
  FloatingValue = 7;
  EXPECT_EQ(Number(AsKeywordHandler(ReturnFloating), 4, 20), -12345) << "calling type 4";
  EXPECT_EQ(Calls, 0) << "an unknown calling type calls nothing";
  EXPECT_EQ(Number(AsKeywordHandler(ReturnFloating), 0, 20), -12345) << "calling type 0";
  EXPECT_EQ(Calls, 0);
  EXPECT_EQ(Number(AsKeywordHandler(ReturnNothing), 1, 30), -12345) << "subtype 30";
  EXPECT_EQ(Calls, 1) << "an unknown subtype still calls the handler";
}

TEST_F(HandlerCall, MissingNumericHandlerRaises922AndCallsNothing) {
  EXPECT_EQ(Number(nullptr, 1, 20), -12345);
  EXPECT_EQ(AbortFlag, 1);
  EXPECT_EQ(LastErrorCode, 922);
  AbortFlag = 0;
  ExtendedValue result = 5;
  CallNumericKeyword(nullptr, &result);
  EXPECT_EQ(LastErrorCode, 922) << "no record at all";
  EXPECT_EQ(result, 5);
}

TEST_F(HandlerCall, NumericCallIgnoresTheAbortFlag) {
  AbortFlag = 1;
  FloatingValue = 1.5L;
  EXPECT_EQ(Number(AsKeywordHandler(ReturnFloating), 1, 20), 1.5L);
  EXPECT_EQ(Calls, 1);
}

TEST_F(HandlerCall, DynamicStringIsHandedOver) {
  StringValue = DynStrFromView(std::string_view("ab\0c", 4));
  EXPECT_EQ(Text(AsKeywordHandler(ReturnString), 1), std::string("ab\0c", 4));
  StringValue = nullptr;
  EXPECT_EQ(Text(AsKeywordHandler(ReturnString), 1), "");
}

// Layout read by the call: four header bytes, a signed 32-bit length at offset 4, then the text
// from offset 8 with no terminator added. The call under test frees the block, so the caller must
// not.
void *Block(int32_t length, const char *text, uint32_t textBytes) {
  auto *block = static_cast<char *>(PlatformProcessHeapAlloc(8 + textBytes));
  memcpy(block, "\0\0\1\xAA", 4);
  memcpy(block + 4, &length, 4);
  memcpy(block + 8, text, textBytes);
  return block;
}

TEST_F(HandlerCall, HeapBlockTextIsCopiedAndTheBlockFreed) {
  // Every block is freed by the call; the leak checker of the sanitizer build sees any that is not.
  struct Row {
    const char *name;
    // Zero or more is the number of bytes to copy. A negative length gives a room that includes
    // the terminator: -4 yields at most 3 characters, and -6 at most 5 but stops at the NUL after
    // "ab". Either is limited to what the block holds, even INT32_MIN, whose negation does not fit
    // in 32 signed bits.
    int32_t length;
    const char *text;
    uint32_t bytes;
    std::string expected;
    bool withinBlock;
  } rows[] = {
      {"plain length", 3, "abcdef", 6, "abc", true},
      {"zero length", 0, "abc", 3, "", true},
      {"negative, NUL inside", -6, "ab\0def", 6, "ab", true},
      {"negative, no NUL", -4, "abcdef", 6, "abc", true},
      {"length beyond the block", 1000, "abc", 3, "abc", false},
      {"negative beyond the block", -1000, "abc", 3, "abc", false},
      {"most negative length", INT32_MIN, "xyz", 3, "xyz", false},
  };
  for (const Row &row : rows) {
    BlockValue = Block(row.length, row.text, row.bytes);
    // Measured before the call, because the block is gone afterwards.
    uint32_t room = PlatformProcessHeapSize(BlockValue) - 8;
    std::string got = Text(AsKeywordHandler(ReturnBlock), 2);
    // The heap may round a block up: past the text only the limit of the read is defined.
    if (row.withinBlock) {
      EXPECT_EQ(got, row.expected) << row.name;
    } else {
      EXPECT_EQ(got.substr(0, row.expected.size()), row.expected) << row.name;
      EXPECT_LE(got.size(), room) << row.name;
    }
  }
  BlockValue = nullptr;
  EXPECT_EQ(Text(AsKeywordHandler(ReturnBlock), 2), "") << "address 0";
}

TEST_F(HandlerCall, ZeroTerminatedTextIsCopiedNotFreed) {
  static const char text[] = "hello";
  TextValue = text;
  EXPECT_EQ(Text(AsKeywordHandler(ReturnText), 3), "hello");
  EXPECT_STREQ(text, "hello");
  TextValue = nullptr;
  EXPECT_EQ(Text(AsKeywordHandler(ReturnText), 3), "") << "address 0";
  TextValue = "";
  EXPECT_EQ(Text(AsKeywordHandler(ReturnText), 3), "");
}

TEST_F(HandlerCall, StringCallWithUnknownCallingTypeIsEmpty) {
  TextValue = "x";
  EXPECT_EQ(Text(AsKeywordHandler(ReturnText), 7), "");
  EXPECT_EQ(Calls, 0);
}

TEST_F(HandlerCall, StringCallUnderAbortCallsNothing) {
  AbortFlag = 1;
  StringValue = nullptr;
  EXPECT_EQ(Text(AsKeywordHandler(ReturnString), 1), "");
  EXPECT_EQ(Calls, 0);
}

TEST_F(HandlerCall, MissingStringHandlerRaises923) {
  EXPECT_EQ(Text(nullptr, 1), "");
  EXPECT_EQ(LastErrorCode, 923);
  // With the flag up the string call would return empty early, so it is lowered to reach the case
  // of no current keyword.
  AbortFlag = 0;
  TokenKeyword = nullptr;
  DynString s = CallStringKeyword();
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(LastErrorCode, 923) << "no current keyword";
}

}  // namespace
