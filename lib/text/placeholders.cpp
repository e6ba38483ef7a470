// Placeholders that messages, the error report and log lines may hold (line
// break, tab, quote, clock, date, year, machine and user name), filled in at
// the moment of use; and the blank squeezer behind TrimFull$ and its kin.
#include "core/core.h"
#include "lib/text/text.h"

#include <stdio.h>
#include <string.h>

namespace {

// Text runs through a fixed chain of whole-string replacements, each working on what the steps
// before it left, so a mark brought in by one step can still be filled by a later one. The log
// writer runs that chain twice, around the insertion of its text, and appends the result to a
// file. Dates come from a small picture interpreter that the chain also uses. The blank squeezer
// stands apart and either returns a new string or also rewrites a variable in place.
constexpr uint32_t NameCapacity = 100;  // the name buffers hold 99 bytes and a NUL
constexpr size_t DateCapacity = 32;

// Every occurrence, scanning left to right without overlap.
void ReplaceAll(std::string &text, std::string_view what, std::string_view with) {
  // The searched text must not be empty: an empty one is found again at the same place and the
  // loop below would never advance.
  size_t at = text.find(what);
  if (at == std::string::npos) return;
  std::string out;
  out.reserve(text.size());
  size_t from = 0;
  for (; at != std::string::npos; at = text.find(what, from)) {
    out.append(text, from, at - from);
    out.append(with);
    from = at + what.size();
  }
  out.append(text, from, std::string::npos);
  text.swap(out);
}

// The digits are a minimum width, not a limit: 7 with 2 digits gives "07", but 2024 with 2 digits
// stays "2024". Keep the width below 16, because snprintf returns the length it wanted, and the
// append would then read past the buffer.
void AppendPadded(std::string &out, int32_t value, int digits) {
  char buffer[16];
  int n = snprintf(buffer, sizeof buffer, "%0*d", digits, value);
  if (n > 0) out.append(buffer, static_cast<size_t>(n));
}

std::string ClockText(const PlatformLocalTime &now) {
  std::string out;
  AppendPadded(out, now.hour, 2);
  out.push_back(':');
  AppendPadded(out, now.minute, 2);
  out.push_back(':');
  AppendPadded(out, now.second, 2);
  return out;
}

const char *const DayNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char *const MonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                  "July",    "August",   "September", "October", "November", "December"};

}  // namespace

// Walks the picture in runs of one repeated character, where the length of the run picks the form.
// On 5 March, "d 'of' MMMM" gives "5 of March".
std::string FormatDateDMY(std::string_view picture) {
  PlatformLocalTime now = PlatformLocalTimeNow();
  // Both values index the name tables below, so one out of range falls back to Sunday or January.
  int32_t weekday = now.dayOfWeek < 7 ? now.dayOfWeek : 0;
  int32_t month = now.month >= 1 && now.month <= 12 ? now.month : 1;
  std::string out;
  size_t i = 0;
  while (i < picture.size()) {
    char c = picture[i];
    size_t run = 1;
    while (i + run < picture.size() && picture[i + run] == c) ++run;
    if (c == '\'') {
      // A quoted literal; two quotes in a row stand for one quote.
      size_t end = picture.find('\'', i + 1);
      // A literal without its closing quote runs to the end of the picture; i then lands past the
      // end and the loop stops.
      if (end == std::string_view::npos) end = picture.size();
      if (end == i + 1) out.push_back('\'');
      else out.append(picture.substr(i + 1, end - i - 1));
      i = end + 1;
      continue;
    }
    if (c == 'd') {
      if (run == 1) AppendPadded(out, now.day, 1);
      else if (run == 2) AppendPadded(out, now.day, 2);
      else if (run == 3) out.append(DayNames[weekday], 3);
      else out.append(DayNames[weekday]);
    } else if (c == 'M') {
      if (run == 1) AppendPadded(out, month, 1);
      else if (run == 2) AppendPadded(out, month, 2);
      else if (run == 3) out.append(MonthNames[month - 1], 3);
      else out.append(MonthNames[month - 1]);
    } else if (c == 'y') {
      // For 2005 one y gives "5", two give "05", and three or more give "2005".
      if (run == 1) AppendPadded(out, now.year % 100, 1);
      else if (run == 2) AppendPadded(out, now.year % 100, 2);
      else AppendPadded(out, now.year, 4);
    } else {
      // Separators and unknown letters are copied, the whole run at once.
      out.append(run, c);
    }
    i += run;
  }
  // At most 31 characters are returned; a longer result becomes empty rather than a cut date.
  return out.size() < DateCapacity ? out : std::string();
}

std::string GetUserNameText() { return PlatformUserName(NameCapacity); }

std::string GetComputerNameText() { return PlatformComputerName(NameCapacity); }

std::string ExpandPlaceholders(std::string_view text) {
  std::string out(text);
  // Done ahead of the percent test, so text without a percent sign still gets its line breaks.
  ReplaceAll(out, "\\n", "\r\n");
  if (out.find('%') == std::string::npos) return out;
  ReplaceAll(out, "%tab%", "\t");
  ReplaceAll(out, "%dq%", "\"");
  // Each kind reads the clock (or the system) afresh, and only when it occurs.
  if (out.find("%tm%") != std::string::npos) {
    PlatformLocalTime now = PlatformLocalTimeNow();
    // Milliseconds since midnight: 01:02:03.500 gives 3723500, which is formatted as 3723.5
    // seconds.
    int64_t ms = ((now.hour * 60LL + now.minute) * 60 + now.second) * 1000 + now.milliseconds;
    ReplaceAll(out, "%tm%", MaskFormat(static_cast<ExtendedValue>(ms) / 1000, "#,"));
  }
  if (out.find("%t%") != std::string::npos) ReplaceAll(out, "%t%", ClockText(PlatformLocalTimeNow()));
  if (out.find("%d%") != std::string::npos) ReplaceAll(out, "%d%", FormatDateDMY("dd-MM-yyyy"));
  ReplaceAll(out, "%|%", "\r\n");
  if (out.find("%YYYY%") != std::string::npos) {
    std::string year;
    AppendPadded(year, PlatformLocalTimeNow().year, 4);
    ReplaceAll(out, "%YYYY%", year);
  }
  if (out.find("%CN%") != std::string::npos) ReplaceAll(out, "%CN%", GetComputerNameText());
  if (out.find("%UN%") != std::string::npos) ReplaceAll(out, "%UN%", GetUserNameText());
  return out;
}

int32_t LogFileAppendLine(std::string_view fileName, std::string_view lineTemplate, std::string_view text) {
  std::string line = ExpandPlaceholders(lineTemplate);
  ReplaceAll(line, "%text%", text);
  // The second pass fills placeholders that came in with the text; the first leaves %text% alone,
  // as the chain does not know it.
  line = ExpandPlaceholders(line);
  line += "\r\n";
  PlatformFileAppend(fileName, line);
  return 0;
}

std::string SpacesCollapseText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != ' ' || (!out.empty() && out.back() != ' ')) out.push_back(c);
  // The loop never stores two blanks in a row, so one pop is enough: "  a   b " ends as "a b".
  // Tabs are kept as they are.
  if (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string SpacesCollapse(DynString *text) {
  if (!text) return "";
  std::string out = SpacesCollapseText(DynStrView(*text));
  if (*text) {
    // Never longer than before, so the variable's own block takes it.
    memcpy(*text, out.data(), out.size());
    uint32_t length = static_cast<uint32_t>(out.size());
    // The length sits in the four bytes ahead of the text and must change with it; the variable
    // keeps its handle.
    memcpy(*text - 4, &length, 4);
    (*text)[length] = 0;
    (*text)[length + 1] = 0;
  }
  return out;
}
