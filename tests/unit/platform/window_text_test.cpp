// Texts for the window toolkit: Windows-1252 bytes as UTF-8.
#include "platform/platform.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  std::string_view in, out;
};

TEST(WindowText, Utf8From1252) {
  const Case cases[] = {
      {"", ""},
      {"plain ASCII\r\n\t", "plain ASCII\r\n\t"},
      {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
      {"\x80", "\xE2\x82\xAC"},                  // euro sign
      {"\x85\x99", "\xE2\x80\xA6\xE2\x84\xA2"},  // ellipsis, trade mark
      {"\x8A\x9F", "\xC5\xA0\xC5\xB8"},          // S and Y with marks
      {"\x83", "\xC6\x92"},
      // The bytes 1252 leaves undefined stay the control characters of their number.
      {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"},
      {"\xA0\xE9\xFF", "\xC2\xA0\xC3\xA9\xC3\xBF"},  // Latin-1 range
      {"caf\xE9 \x80 5", "caf\xC3\xA9 \xE2\x82\xAC 5"},
  };
  for (const Case &c : cases) EXPECT_EQ(PlatformUtf8From1252(c.in), c.out) << c.in;
}

TEST(WindowText, EveryByteIsValidUtf8) {
  std::string all;
  for (int b = 1; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::string out = PlatformUtf8From1252(all);
  size_t chars = 0;
  for (size_t i = 0; i < out.size(); ++chars) {
    unsigned char c = static_cast<unsigned char>(out[i]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 0;
    ASSERT_NE(len, 0u) << i;
    for (size_t k = 1; k < len; ++k) ASSERT_EQ(static_cast<unsigned char>(out[i + k]) >> 6, 2u) << i;
    i += len;
  }
  EXPECT_EQ(chars, 255u);
}

}  // namespace

namespace {

TEST(WindowText, Utf8To1252) {
  const Case cases[] = {
      {"", ""},
      {"plain ASCII\r\n\t", "plain ASCII\r\n\t"},
      {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
      {"caf\xC3\xA9", "caf\xE9"},
      {"\xC2\xA0\xC3\xBF", "\xA0\xFF"},                // Latin-1 range
      {"\xE2\x82\xAC \xE2\x84\xA2", "\x80 \x99"},      // euro sign, trade mark
      {"\xC6\x92\xC5\xB8\xC5\xBD", "\x83\x9F\x8E"},    // f with hook, Y and Z with marks
      {"\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", "\x81\x8D\x8F\x90\x9D"},
      // Characters 1252 lacks: among them the control characters whose
      // numbers 1252 gives to other characters.
      {"\xCE\xA9", "?"},                                // omega
      {"\xC2\x80\xC2\x95", "??"},
      {"\xE2\x82\xAD", "?"},                            // the sign after the euro
      {"a\xF0\x9F\x98\x80" "b", "a?b"},                 // beyond 16 bits: one "?"
      // Malformed: one "?" for each longest well-formed start.
      {"\x80", "?"},
      {"\xE2\x82x", "?x"},
      {"a\xE2\x82", "a?"},
      {"\xC0\x80", "??"},                               // overlong
      {"\xED\xA0\x80", "???"},                          // a surrogate
      {"\xF5\x80", "??"},
      {"\xC3", "?"},
  };
  for (const Case &c : cases) EXPECT_EQ(Platform1252FromUtf8(c.in), c.out) << c.in;
}

TEST(WindowText, EveryByteComesBack) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  EXPECT_EQ(Platform1252FromUtf8(PlatformUtf8From1252(all)), all);
}

}  // namespace
