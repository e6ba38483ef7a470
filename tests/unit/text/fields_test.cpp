// The field splitter that Parse$, ParseSet$, ParseCount and Grab$ share (and
// the array keywords after them): the fields of each kind of delimiter, one
// field by number, and the rebuilt text of a replaced field.
#include "lib/text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::string Joined(std::string_view text, FieldDelimiter delimiter) {
  std::vector<std::string_view> fields;
  SplitFields(text, delimiter, fields);
  std::string out;
  for (std::string_view f : fields) out += "[" + std::string(f) + "]";
  return out;
}

TEST(FieldSplitter, FieldsOfEachKind) {
  struct Case {
    const char *text, *delimiter;
    bool any;
    const char *want;
  } cases[] = {
      {"", ",", false, "[]"},
      {"a,b,,c,", ",", false, "[a][b][][c][]"},
      {"aaaaa", "aa", false, "[][][a]"},
      {"a::b", "::", false, "[a][b]"},
      {"a;b,c", ",;", true, "[a][b][c]"},
      {";", ",;", true, "[][]"},
      {"a;b", "", true, "[a;b]"},
      {"", "", false, "[]"},
      {"a,", "", false, "[a][]"},
      {"  x , \"a,b\" junk, z", "", false, "[x][a,b][z]"},
      {"\"a,b\",c", "", false, "[a,b][c]"},
      {"\"open, rest", "", false, "[open, rest]"},
      {" \"\" ,x\"y", "", false, "[][x\"y]"},
      {"a , ,b  ", "", false, "[a][][b]"},
  };
  for (const Case &c : cases) EXPECT_EQ(Joined(c.text, {c.delimiter, c.any}), c.want) << c.text << " / " << c.delimiter;
  // Embedded zero bytes are ordinary characters of a field.
  EXPECT_EQ(Joined(std::string_view("a\0,b", 4), {",", false}), std::string("[a\0][b]", 7));
}

TEST(FieldSplitter, CountAndFieldByNumber) {
  EXPECT_EQ(FieldCount("a,b,c", {",", false}), 3);
  EXPECT_EQ(FieldCount("abc", {"", true}), 1);
  struct Case {
    int64_t k;
    const char *want;
  } cases[] = {{1, "a"}, {3, "c"}, {4, ""}, {0, ""}, {-1, "c"}, {-3, "a"}, {-4, ""}, {INT32_MIN, ""}, {INT32_MAX, ""}};
  for (const Case &c : cases) EXPECT_EQ(FieldAt("a,b,c", {",", false}, c.k), c.want) << c.k;
  // Without a delimiter character the text itself, whatever the number.
  EXPECT_EQ(FieldAt("a;b", {"", true}, 0), "a;b");
  EXPECT_EQ(FieldAt("a;b", {"", true}, -7), "a;b");
}

TEST(FieldSplitter, ReplaceRebuildsWithTheSeparator) {
  struct Case {
    const char *text, *delimiter;
    bool any;
    int64_t k;
    const char *field, *want;
  } cases[] = {
      {"a,b,c", ",", false, 2, "X", "a,X,c"},
      {"a,b", ",", false, 4, "d", "a,b,,d"},
      {"a,b", ",", false, 0, "d", "a,b"},
      {"a;b,c", ",;", true, 3, "X", "a,b,X"},
      {"a,b,c", "", false, 2, "x", "axc"},
      {"a\",\"b", "\",\"", false, 3, "c", "\"a\",\"b\",\"c\""},
      {"abc", "", true, 1, "X", "X"},
      {"", "::", false, 3, "z", "::::z"},
  };
  for (const Case &c : cases) {
    std::string out;
    ASSERT_TRUE(FieldReplace(c.text, {c.delimiter, c.any}, c.k, c.field, &out)) << c.text;
    EXPECT_EQ(out, c.want) << c.text << " / " << c.delimiter << " / " << c.k;
  }
  // Empty fields up to a far k are counted before anything is built: a
  // result too long for a string is refused, one of separators alone is not.
  std::string out = "x";
  EXPECT_FALSE(FieldReplace("a,b", {",", false}, INT32_MAX, "d", &out));
  EXPECT_EQ(out, "");
  EXPECT_TRUE(FieldReplace("a,b", {"", false}, INT32_MAX, "d", &out));
  EXPECT_EQ(out, "abd");
}

}  // namespace
