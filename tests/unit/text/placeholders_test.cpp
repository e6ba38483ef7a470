// Placeholders in messages and log lines, the date picture and the blank
// squeezer, with the clock pinned.
#include "core/core.h"
#include "lib/text/text.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

// Fixes the local time for as long as the object lives. The destructor sets the pointer to null
// instead of an earlier value, so two of these must not be nested.
struct PinnedClock {
  PlatformLocalTime value;
  // The pointer must go to the member and not to the parameter v, which is gone once the
  // constructor returns.
  explicit PinnedClock(PlatformLocalTime v) : value(v) { PlatformLocalTimeFixed = &value; }
  ~PinnedClock() { PlatformLocalTimeFixed = nullptr; }
};

// The fields run year, month, weekday with Sunday as 0, then day. The casts are needed because a
// braced list does not allow narrowing from int.
PlatformLocalTime At(int hour, int minute, int second, int ms) {
  // 3 February 2026, a Tuesday.
  return {2026, 2, 2, 3, static_cast<uint16_t>(hour), static_cast<uint16_t>(minute),
          static_cast<uint16_t>(second), static_cast<uint16_t>(ms)};
}

// 10:05:07 is 36000 + 300 + 7 = 36307 seconds into the day; the 250 ms round away.
const PlatformLocalTime Morning = At(10, 5, 7, 250);

// Opened in binary so that the CR LF endings arrive as written. A file that cannot be opened reads
// as empty text.
std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A fresh folder for one test, removed with its contents at the end of the scope. mkdtemp writes
// the final name into its argument, so the pattern has to be a writable array.
struct TempDir {
  std::string path;
  TempDir() {
    char pattern[] = "/tmp/qvplaceholdersXXXXXX";
    path = mkdtemp(pattern);
  }
  ~TempDir() { (void)!system(("rm -rf " + path).c_str()); }
};

}  // namespace

// Names must match in case and need both percent signs. In "%t%t%" the first placeholder uses up
// the middle percent sign, so "t%" is left as plain text.
TEST(ExpandPlaceholders, ReplacesEachPlaceholder) {
  PinnedClock clock(Morning);
  struct Row {
    const char *name, *text, *expected;
  } rows[] = {
      {"no percent", "plain text", "plain text"},
      {"backslash n", "a\\nb", "a\r\nb"},
      {"backslash n without percent", "\\n\\n", "\r\n\r\n"},
      {"lone percents", "%%", "%%"},
      {"unclosed tab", "%tab", "%tab"},
      {"case counts", "%TAB%%Dq%", "%TAB%%Dq%"},
      {"tab then quote", "%tab%%dq%", "\t\""},
      {"seconds of the day", "%tm%", "36,307"},
      {"clock", "%t%", "10:05:07"},
      {"date", "%d%", "03-02-2026"},
      {"bar line break", "x%|%y", "x\r\ny"},
      {"year", "%YYYY%", "2026"},
      {"no overlap", "%t%t%", "10:05:07t%"},
      {"mixed", "[%d% %t%]\\n%dq%ok%dq%", "[03-02-2026 10:05:07]\r\n\"ok\""},
  };
  for (const Row &r : rows) EXPECT_EQ(ExpandPlaceholders(r.text), r.expected) << r.name;
}

// Milliseconds count before rounding, and a half goes to the even second: 36307.5 and 36308.5 both
// give 36,308. The last millisecond of the day, 86399.999, rounds up to 86,400, one more than any
// whole second of the day.
TEST(ExpandPlaceholders, SecondsOfTheDayRoundHalfToEvenAndGroup) {
  struct Row {
    const char *name;
    int32_t hour, minute, second, ms;
    const char *expected;
  } rows[] = {
      {"midnight", 0, 0, 0, 0, "0"},
      {"just under a second", 0, 0, 0, 499, "0"},
      {"half to even, down", 0, 0, 0, 500, "0"},
      {"half to even, up", 0, 0, 1, 500, "2"},
      {"three digits", 0, 16, 39, 0, "999"},
      {"first group", 0, 16, 40, 0, "1,000"},
      {"odd half goes up", 10, 5, 7, 500, "36,308"},
      {"even half stays", 10, 5, 8, 500, "36,308"},
      {"end of day", 23, 59, 59, 999, "86,400"},
  };
  for (const Row &r : rows) {
    PinnedClock clock(At(r.hour, r.minute, r.second, r.ms));
    EXPECT_EQ(ExpandPlaceholders("%tm%"), r.expected) << r.name;
  }
}

// The real names differ between machines, so the expansion is compared with the functions that
// supply them. The search for a NUL makes sure that no terminator was counted into the name.
TEST(ExpandPlaceholders, NamesOfUserAndMachine) {
  std::string user = ExpandPlaceholders("%UN%"), machine = ExpandPlaceholders("%CN%");
  EXPECT_EQ(user, GetUserNameText());
  EXPECT_EQ(machine, GetComputerNameText());
  EXPECT_FALSE(user.empty());
  EXPECT_EQ(user.find('\0'), std::string::npos);
  EXPECT_EQ(ExpandPlaceholders("%un%"), "%un%");
}

// Text in single quotes is copied as it stands, and a doubled quote gives one quote. A result that
// is too long comes back empty, not cut short.
TEST(FormatDateDMY, Pictures) {
  PinnedClock clock(Morning);
  struct Row {
    const char *picture, *expected;
  } rows[] = {
      {"dd-MM-yyyy", "03-02-2026"},
      {"d/M/yy", "3/2/26"},
      {"y", "26"},
      {"ddd d MMM", "Tue 3 Feb"},
      {"dddd, MMMM dd", "Tuesday, February 03"},
      {"'day' dd", "day 03"},
      {"dd''MM", "03'02"},
      {"", ""},
      {"dddd dddd dddd dddd", "Tuesday Tuesday Tuesday Tuesday"},  // 31 bytes and the NUL fit
      {"dddd dddd dddd dddd.", ""},                               // 32 do not
  };
  for (const Row &r : rows) EXPECT_EQ(FormatDateDMY(r.picture), r.expected) << r.picture;
}

// The text is put into the picture and its own placeholders are expanded as well: "%t%" and the
// backslash n inside the third text both take effect. A picture without %text% drops the text, and
// each call ends its line with CR LF.
TEST(LogFileAppendLine, AppendsExpandedLines) {
  PinnedClock clock(Morning);
  TempDir dir;
  std::string file = dir.path + "/app.log";
  EXPECT_EQ(LogFileAppendLine(file, "%d% %t% %text%", "something happened"), 0);
  EXPECT_EQ(LogFileAppendLine(file, "no text here", "dropped"), 0);
  EXPECT_EQ(LogFileAppendLine(file, "[%text%]", "at %t%\\nnext"), 0);
  EXPECT_EQ(ReadFile(file),
            "03-02-2026 10:05:07 something happened\r\n"
            "no text here\r\n"
            "[at 10:05:07\r\nnext]\r\n");
}

// The result is 0 here just as after a successful write, so a caller cannot learn of the loss from
// it. The last check shows that missing folders are not created.
TEST(LogFileAppendLine, UnwritableFileLosesTheLineQuietly) {
  TempDir dir;
  EXPECT_EQ(LogFileAppendLine(dir.path + "/missing/folder/app.log", "%text%", "x"), 0);
  EXPECT_EQ(LogFileAppendLine("", "%text%", "x"), 0);
  EXPECT_NE(access((dir.path + "/missing").c_str(), F_OK), 0);
}

TEST(LogFileAppendLine, AcceptsBackslashSeparators) {
  TempDir dir;
  std::string windowsStyle = dir.path + "\\win.log";
  LogFileAppendLine(windowsStyle, "%text%", "line");
  EXPECT_EQ(ReadFile(dir.path + "/win.log"), "line\r\n");
}

// Blanks at both ends go and inner runs shrink to one. A tab counts as an ordinary character, so
// the blanks on either side of it are squeezed separately and a tab at the end stays.
TEST(SpacesCollapse, SqueezesBlanksOnly) {
  struct Row {
    const char *name, *text, *expected;
  } rows[] = {
      {"runs and ends", "   a    b  ", "a b"},
      {"only blanks", "     ", ""},
      {"empty", "", ""},
      {"tabs stay", " a \t  b\t", "a \t b\t"},
      {"nothing to do", "a b", "a b"},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(SpacesCollapseText(r.text), r.expected) << r.name;
    DynString variable = DynStrFromView(r.text);
    // This form returns the squeezed text and also leaves it in the variable, so both are checked.
    EXPECT_EQ(SpacesCollapse(&variable), r.expected) << r.name;
    EXPECT_EQ(DynStrView(variable), r.expected) << r.name << " (variable)";
    // The variable may be null for an empty text, and then there is no terminator to look at.
    if (variable) {
      EXPECT_EQ(variable[DynStrLen(variable)], 0) << r.name;
    }
    DynStrFree(variable);
  }
  // A null string and a null pointer to a string are both accepted and give empty text.
  DynString empty = nullptr;
  EXPECT_EQ(SpacesCollapse(&empty), "");
  EXPECT_EQ(SpacesCollapse(nullptr), "");
}
