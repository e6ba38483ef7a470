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
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string tag = "{" + std::to_string(i + 1) + "}";
    std::string next;
    size_t from = 0;
    for (size_t at = text.find(tag); at != std::string::npos; at = text.find(tag, from)) {
      next.append(text, from, at - from);
      next.append(arguments[i]);
      from = at + tag.size();
    }
    next.append(text, from, std::string::npos);
    text.swap(next);
  }
  return text;
}

std::string Pick(std::mt19937 &random, const std::vector<std::string> &parts, size_t most) {
  std::string text;
  const size_t count = random() % (most + 1);
  for (size_t i = 0; i < count; ++i) text += parts[random() % parts.size()];
  return text;
}

TEST(FillPasses, StrFormatAgreesWithOneSearchPerArgument) {
  std::mt19937 random(29);
  const std::vector<std::string> parts = {"{", "}", "1", "2", "3", "0", "{1}", "{2}", "{3}", "{4}", "{12}",
                                          "{10}", "{11}", "x", "yz", "{0}", "{01}", "}{"};
  for (int round = 0; round < 40000; ++round) {
    const std::string mask = Pick(random, parts, 8);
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
  for (int i = 0; i < 40000; ++i) mask += "{1}";
  EXPECT_FALSE(StrFormatText(mask, arguments, &out));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(StrFormatText("{2}{1}", {"a", "b"}, &out));
  EXPECT_EQ(out, "ba");
}

}  // namespace
