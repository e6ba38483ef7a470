// StrFormat$ and Using$ against the plain form of their rules, one whole pass
// over the text per argument or value, on many generated masks and values
// made of the characters those rules give meaning to: the results must agree
// byte for byte.
#include "lib/text/text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// One search of the whole text per argument, on behind each insertion.
std::string PlainStrFormat(std::string text, const std::vector<std::string> &arguments) {
  // Arguments are applied in ascending order, each to the result of the one before. Text inserted
  // for {1} can therefore supply a {2} that the next pass fills: mask "{1}" with "{2}" and "b"
  // becomes "{2}", then "b". The reverse doesn't happen, since the pass for {1} is over by the
  // time {2} is inserted.
  for (size_t i = 0; i < arguments.size(); ++i) {
    // The closing brace is part of the tag, so the search for {1} doesn't stop at {12}, and {01}
    // matches no argument.
    const std::string tag = "{" + std::to_string(i + 1) + "}";
    std::string next;
    size_t from = 0;
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, from)) {
      next.append(text, from, at - from);
      next.append(arguments[i]);
      // Searching resumes behind the tag in the old text while the insertion goes to next, so an
      // argument that contains its own tag can't loop.
      from = at + tag.size();
    }
    // Copies the tail behind the last match, or the whole text when the tag didn't occur.
    next.append(text, from, std::string::npos);
    text.swap(next);
  }
  return text;
}

std::string Pick(std::mt19937 &random, const std::vector<std::string> &parts, size_t most) {
  std::string text;
  // The count runs from 0 to most inclusive, so empty masks and empty arguments are drawn too.
  const size_t count = random() % (most + 1);
  for (size_t i = 0; i < count; ++i) text += parts[random() % parts.size()];
  return text;
}

TEST(FillPasses, StrFormatAgreesWithOneSearchPerArgument) {
  // The fixed seed makes each run draw the same cases, so a failure can be repeated. Adding or
  // removing a draw changes every case after it.
  std::mt19937 random(29);
  const std::vector<std::string> parts = {"{", "}", "1", "2", "3", "0", "{1}", "{2}", "{3}", "{4}", "{12}",
                                          "{10}", "{11}", "x", "yz", "{0}", "{01}", "}{"};
  for (int round = 0; round < 40000; ++round) {
    const std::string mask = Pick(random, parts, 8);
    // Up to 12 arguments, enough to give the two-digit tags a value; with fewer, tags such as {12}
    // have no argument and must stay in the result as they are.
    std::vector<std::string> arguments(random() % 13);
    for (std::string &argument : arguments) argument = Pick(random, parts, 3);
    std::string out;
    ASSERT_TRUE(StrFormatText(mask, arguments, &out));
    std::string shown = "mask '" + mask + "', arguments";
    for (const std::string &argument : arguments) shown += " '" + argument + "'";
    ASSERT_EQ(out, PlainStrFormat(mask, arguments)) << shown;
  }
}

TEST(FillPasses, StrFormatRefusesAResultTooLongBeforeBuildingIt) {
  std::string out = "kept?";
  const std::vector<std::string> arguments = {std::string(1 << 16, 'y'), "{1}"};
  std::string mask;
  // The mask is only 120,000 bytes, but 40,000 insertions of 65,536 bytes would make
  // 2,621,440,000, more than a signed 32-bit length can hold. The refusal must also clear the old
  // content of out.
  for (int i = 0; i < 40000; ++i) mask += "{1}";
  EXPECT_FALSE(StrFormatText(mask, arguments, &out));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(StrFormatText("{2}{1}", {"a", "b"}, &out));
  EXPECT_EQ(out, "ba");
}

// Many values into one mask, each value's pass made over the whole text.
TEST(FillPasses, UsingAgreesWithOnePassOverTheWholeTextPerValue) {
  std::mt19937 random(116);
  const std::vector<std::string> maskParts = {
      "#", "##", "###.##", ".", ",", ",.", ",,", "+", "-", "*", "**", "*x", "$", "$$", "^", "^^^", "^^^^", "_",
      "__", "_#", "_&", "&", "!", "\\", "\\ \\", "\\  \\", " ", "a", "bc", "[", "]", "E"};
  const std::vector<std::string> textParts = {"", "a", "bc", "&", "!", "#", ",", "_", "*", "$", ".", "+", " ", "\\", "^"};
  const ExtendedValue numbers[] = {0, 5, -5, 12.5, -0.004, 1234567, 0.5, 1.5, -1234.5, 1e20, 0.000123, 999.995};
  for (int round = 0; round < 30000; ++round) {
    const std::string mask = Pick(random, maskParts, 10);
    // plain is rewritten in place by a full pass for each value, while the filler carries its
    // state from value to value. Both must receive the same values in the same order.
    std::string plain = mask;
    UsingFiller filler(mask);
    std::string shown = "mask '" + mask + "', values";
    const int values = static_cast<int>(random() % 9);
    for (int v = 0; v < values; ++v) {
      // The kind of value is drawn without looking at the mask, so numbers meet text fields, texts
      // meet number fields, and values arrive when no field is left.
      if (random() % 2) {
        const ExtendedValue x = numbers[random() % (sizeof numbers / sizeof numbers[0])];
        shown += " " + std::to_string(static_cast<double>(x));
        UsingPlaceNumber(plain, x);
        filler.PlaceNumber(x);
      } else {
        const std::string text = Pick(random, textParts, 3);
        shown += " '" + text + "'";
        UsingPlaceText(plain, text);
        filler.PlaceText(text);
      }
      // Comparing after each value shows the first one that differs, and also that reading Text()
      // midway doesn't disturb later placements.
      ASSERT_EQ(filler.Text(), plain) << shown;
    }
  }
}

TEST(FillPasses, UsingOverLongTextsAndManyFields) {
  struct Row {
    std::string mask;
    int values;
  } rows[] = {{std::string(3000, 'a') + " ##", 3}, {"+" + std::string(2000, 'b') + "^ & & &", 6},
              {std::string(500, '&') + std::string(500, '#'), 1200}, {std::string(700, '_') + "#&", 5}};
  for (const Row &row : rows) {
    std::string plain = row.mask;
    UsingFiller filler(row.mask);
    for (int v = 0; v < row.values; ++v) {
      // The values go round in threes: "#,", a number, "&x". The texts bring mask characters of
      // their own into the text that later values are placed in.
      if (v % 3 == 1) {
        UsingPlaceNumber(plain, v * 1.5);
        filler.PlaceNumber(v * 1.5);
      } else {
        const std::string text = v % 3 ? "&x" : "#,";
        UsingPlaceText(plain, text);
        filler.PlaceText(text);
      }
    }
    EXPECT_EQ(filler.Text(), plain) << row.mask.substr(0, 20);
  }
}

// A filler working in buffers lent from one filling to the next, whatever
// the fillings before left in them (longer and shorter texts, one beyond the
// length a lent buffer is kept for), gives what a filler of its own gives.
TEST(FillPasses, LentBuffersFillAsBuffersOfTheirOwn) {
  std::mt19937 random(7);
  const std::vector<std::string> maskParts = {"#", "##.##", ",", "+", "**", "$$", "^^^^", "_", "&", "!",
                                              "\\  \\", " ", "abc", std::string(40, '-')};
  const ExtendedValue numbers[] = {0, -5, 12.5, 1234567, 0.5, 1e20, 999.995, 123456789.987654321L};
  // Declared outside the loop so that each lent filler starts with whatever the rounds before left
  // in the three buffers.
  std::string textRoom, outRoom, digitsRoom;
  for (int round = 0; round < 5000; ++round) {
    std::string mask = Pick(random, maskParts, 12);
    // The long mask comes early, so thousands of ordinary rounds follow it on the same buffers.
    if (round == 100) mask = std::string(70000, 'x') + "#" + mask;
    UsingFiller own(mask);
    UsingFiller lent(mask, textRoom, outRoom, digitsRoom);
    const int values = static_cast<int>(random() % 7);
    for (int v = 0; v < values; ++v) {
      if (random() % 2) {
        const ExtendedValue x = numbers[random() % (sizeof numbers / sizeof numbers[0])];
        own.PlaceNumber(x);
        lent.PlaceNumber(x);
      } else {
        const std::string text = Pick(random, maskParts, 2);
        own.PlaceText(text);
        lent.PlaceText(text);
      }
    }
    ASSERT_EQ(lent.Text(), own.Text()) << "mask '" << mask.substr(0, 60) << "'";
    DynString result = lent.TextResult();
    // Compared with the other filler's text, so the check doesn't rely on what the lent one still
    // holds after giving its result. The DynString belongs to the test, which frees it.
    ASSERT_EQ(std::string(DynStrView(result)), own.Text());
    DynStrFree(result);
  }
  EXPECT_LE(textRoom.capacity(), size_t{1} << 17) << "a long text's buffer is not kept";
}

}  // namespace
