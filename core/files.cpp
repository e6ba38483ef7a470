// Path texts, whole-file load and save, file listings, the program's folders and
// the timer behind the engine's timing stamps. Paths are read with "\" and "/"
// alike and produced with "/"; the disk work itself is the platform layer's.
#include "core/core.h"

#include <errno.h>
#include <math.h>

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Gives npos when there is no separator; every caller tests for that before using the position.
size_t LastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

bool StartsWithSeparator(std::string_view path) { return !path.empty() && IsSeparator(path[0]); }

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// ".\" or "..\" (either separator) at the start of path.
bool StartsWithDots(std::string_view path, size_t dots) {
  // At least one character must follow the dots, so a bare "." or ".." does not match and
  // path[dots] below is in range.
  if (path.size() <= dots) return false;
  for (size_t i = 0; i < dots; ++i)
    if (path[i] != '.') return false;
  return IsSeparator(path[dots]);
}

// Strips spaces only, not tabs. The result is a view into the caller's text and lives no longer
// than that text.
std::string_view TrimBlanks(std::string_view text) {
  size_t start = text.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(' ');
  return text.substr(start, end - start + 1);
}

// A base that names a root ("/", "C:/", "//server/share/") keeps it when ".."
// would climb above it, as the file systems do.
bool IsRooted(std::string_view path) {
  return StartsWithSeparator(path) || (path.size() >= 2 && path[1] == ':');
}

// The folder ends in a ".." step (or is empty or "."): stripping its last
// component would not go up.
bool EndsWithDotDot(std::string_view folder) {
  while (!folder.empty() && IsSeparator(folder.back())) folder.remove_suffix(1);
  // The character before the dots must be a separator: "a/../" ends in a step up, while a folder
  // named "a.." does not.
  return folder == ".." || (folder.size() >= 3 && folder.substr(folder.size() - 2) == ".." &&
                            IsSeparator(folder[folder.size() - 3]));
}

// True also for "/", which is empty once its separators are gone, so the caller has to rule out
// rooted folders first.
bool ClimbsNoFurther(std::string_view folder) {
  std::string_view f = folder;
  while (!f.empty() && IsSeparator(f.back())) f.remove_suffix(1);
  return f.empty() || f == "." || EndsWithDotDot(folder);
}

// The platform is asked once, on the first call; the returned reference stays good until the
// program ends.
const std::string &HostExecutablePath() {
  static const std::string path = PlatformHostExecutablePath();
  return path;
}

long double TimeOfDaySeconds() {
  PlatformLocalTime t = PlatformLocalTimeNow();
  return t.hour * 3600.0L + t.minute * 60.0L + t.second + t.milliseconds / 1000.0L;
}

// Rounds to decimals places, ties to the even neighbour (the x87 default mode).
long double RoundDecimals(long double value, int decimals) {
  long double scale = powl(10.0L, decimals);
  return nearbyintl(value * scale) / scale;
}

}  // namespace

// The first call ties the performance counter to the local time of day, and later calls add the
// counter to that fixed offset. The result therefore runs on past 86400 at midnight and does not
// follow later clock changes. Without a counter, each call returns the time of day itself, which
// starts again from 0 at midnight.
double PerfTimerSeconds() {
  static bool started = false, hasCounter = false;
  static int decimals = 2;
  static long double frequency = 0, offset = 0;
  if (!started) {
    started = true;
    uint64_t f = PlatformPerfFrequency();
    if (f > 0) {
      hasCounter = true;
      frequency = static_cast<long double>(f);
      // The smallest whole number not below log10(f), at most 18.
      decimals = 0;
      // A frequency of 10,000,000 gives 7 decimals, and 3,000,000 also gives 7. The cap ends the
      // loop at 10^18, before power could overflow 64 bits.
      for (uint64_t power = 1; power < f && decimals < 18; power *= 10) ++decimals;
      long double t = RoundDecimals(PlatformPerfCounter() / frequency, decimals);
      // Chosen so that offset + t is the time of day at this moment; t is rounded first, as in the
      // later calls, so that all stamps share one base.
      offset = TimeOfDaySeconds() - t;
      return static_cast<double>(offset + t);
    }
  }
  if (!hasCounter) return static_cast<double>(RoundDecimals(TimeOfDaySeconds(), 2));
  return static_cast<double>(offset + RoundDecimals(PlatformPerfCounter() / frequency, decimals));
}

int32_t FileExists(std::string_view name) {
  if (name.empty()) return 0;
  std::string pattern(name);
  char last = pattern.back();
  if (IsSeparator(last) || last == ':') pattern += "*.*";
  return PlatformFileFind(pattern, nullptr) ? 1 : 0;
}

// An empty result does not tell a refused name from an empty file.
std::string FileLoadText(std::string_view name) {
  std::string content;
  if (name.empty() || HasWildcard(name)) return content;
  PlatformFileRead(name, &content);
  return content;
}

int32_t FileSaveText(std::string_view name, std::string_view text) {
  if (HasWildcard(name)) return EINVAL;  // a pattern names no one file
  return PlatformFileReplace(name, text);
}

// For "C:/a.b/file.tar.gz" the parts picked by code, before normalizing, are: 0 the whole path, 1
// "C:/a.b/file.tar", 2 "C:/a.b/", 3 "C:/", 4 "file.tar.gz", 5 "file", 6 "gz". Other codes and
// blank paths give an empty text.
std::string PathSplit(std::string_view path, int32_t code) {
  std::string_view p = TrimBlanks(path);
  if (p.empty()) return {};
  size_t separator = LastSeparator(p);
  size_t dot = p.rfind('.');
  // A dot in a folder name starts no extension: "a.b/file" has none.
  bool dotInName = dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator);
  std::string_view name = separator == std::string_view::npos ? p : p.substr(separator + 1);
  std::string_view part;
  std::string root;
  switch (code) {
    case 0: part = p; break;
    case 1: part = dotInName ? p.substr(0, dot) : p; break;
    case 2: part = separator == std::string_view::npos ? std::string_view() : p.substr(0, separator + 1); break;
    case 3:
      if (p.size() >= 2 && IsSeparator(p[0]) && IsSeparator(p[1])) {
        // Server and share: the third and fourth separated fields.
        std::string_view fields[2];
        std::string_view rest = p.substr(2);
        // Once the separators run out, rest becomes empty, so a missing share gives an empty field
        // instead of an out-of-range substr.
        for (auto &field : fields) {
          size_t end = rest.find_first_of("\\/");
          field = rest.substr(0, end);
          rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        }
        root = "//";
        root.append(fields[0]).append("/").append(fields[1]).append("/");
        return root;
      }
      part = IsSeparator(p[0]) ? p.substr(0, 1) : p.substr(0, 3);
      break;
    case 4: part = name; break;
    // Cuts at the first dot, unlike code 1, which drops only what follows the last one.
    case 5: part = name.substr(0, name.find('.')); break;
    case 6: part = dotInName ? p.substr(dot + 1) : std::string_view(); break;
    default: return {};
  }
  return PlatformPathNormalize(part);
}

std::string PathDirectory(std::string_view path) {
  size_t separator = LastSeparator(path);
  if (separator == std::string_view::npos) return {};
  return PlatformPathNormalize(path.substr(0, separator + 1));
}

std::string PathAddBackslash(std::string_view path) {
  std::string result = PlatformPathNormalize(path);
  // An empty path stays empty; adding "/" would turn "no folder" into the root.
  if (!result.empty() && result.back() != '/') result += '/';
  return result;
}

// One trailing separator is ignored, so "a/b/" and "a/b" both give "a/". With nothing above, as
// for "a", "C:/" or "/", the result is empty, and ResolveRelativePath relies on that.
std::string PathStripLastComponent(std::string_view path) {
  std::string_view p = path;
  if (!p.empty() && IsSeparator(p.back())) p.remove_suffix(1);
  size_t separator = LastSeparator(p);
  if (separator == std::string_view::npos) return {};
  return PlatformPathNormalize(p.substr(0, separator + 1));
}

// The order of the tests matters: "//server/x" must be caught before the single leading separator,
// and "C:/x" before the final search for any separator. A bare name such as "file.txt" gives 0.
int32_t PathIsRelative(std::string_view path) {
  if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) return 0;
  if (StartsWithSeparator(path)) return 1;
  if (StartsWithDots(path, 1) || StartsWithDots(path, 2)) return 1;
  if (path.size() >= 2 && path[1] == ':') return 0;
  return LastSeparator(path) != std::string_view::npos ? 1 : 0;
}

// Each leading "../" of path takes one component off base: "C:/a/b/" with "../../x" goes through
// "C:/a/" and "C:/" to "C:/x".
std::string ResolveRelativePath(std::string_view base, std::string_view path) {
  std::string result;
  if (StartsWithSeparator(path)) {
    // From the root of the base's drive; a base without a drive has "/" as its root.
    if (base.size() >= 2 && base[1] == ':') result.assign(base.substr(0, 2));
    result.append(path);
    return PlatformPathNormalize(result);
  }
  if (StartsWithDots(path, 1)) {
    result = PathAddBackslash(base);
    result.append(path.substr(2));
    return PlatformPathNormalize(result);
  }
  std::string folder(base);
  while (StartsWithDots(path, 2)) {
    // A relative base ("./", "../a/") has no root to stop at: once nothing is
    // left to strip, the step is kept, so "./" + "../x" stays "../x".
    if (!IsRooted(folder) && ClimbsNoFurther(folder)) {
      // An empty or "." folder is replaced by the step, whereas "../" keeps its own and grows to
      // "../../".
      if (!EndsWithDotDot(folder)) folder.clear();
      folder.append("../");
    } else {
      std::string parent = PathStripLastComponent(folder);
      // An empty parent is accepted only for a relative folder: "a/" becomes empty, while "C:/"
      // stays as it is.
      if (!parent.empty() || !IsRooted(folder)) folder = parent;
    }
    path.remove_prefix(3);
  }
  // An empty folder gets no separator here, so "a/" with "../x" gives "x" and not "/x".
  result = PathAddBackslash(folder);
  result.append(path);
  return PlatformPathNormalize(result);
}

std::string AppDirectory() {
  std::string folder = PathDirectory(HostExecutablePath());
  // A host path without a real folder part says nothing about the location, so the current folder
  // stands in.
  if (folder.empty() || folder == "./") return PlatformCurrentFolder();
  return folder;
}

std::string AppFileName() {
  const std::string &path = HostExecutablePath();
  size_t separator = LastSeparator(path);
  return separator == std::string::npos ? path : path.substr(separator + 1);
}

std::string GetSystemDirectoryText() {
  // Stops at one character so that a lone "/" survives.
  std::string folder = PlatformSystemLibraryFolder();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

std::string GetWindowsDirectoryText() {
  std::string parent = PathStripLastComponent(GetSystemDirectoryText());
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  return parent.empty() ? std::string("/") : parent;
}

// Meant for a name without folders: the last dot counts wherever it stands. The extension comes
// back without its dot, the form IsScriptFileName compares.
std::string FileExtension(std::string_view name) {
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot + 1));
}

// Returns the 1-based place in kinds, ignoring case, so "qvscptx" gives 3 and 0 is left to mean no
// match.
int32_t IsScriptFileName(std::string_view extension) {
  static const char *const kinds[] = {"QVSCPT", "QVSCPTC", "QVSCPTX", "QVSCPTCX"};
  std::string upper(extension);
  StrUpperInPlaceN(upper.data(), static_cast<uint32_t>(upper.size()));
  for (int32_t i = 0; i < 4; ++i)
    if (upper == kinds[i]) return i + 1;
  return 0;
}

// Returns the number of names stored from element 1 on. When the search fails, it returns 0 before
// list is touched, so the old contents remain.
int32_t FileSearchList(std::string_view folder, std::string_view pattern, DataObject *list) {
  if (folder.empty() || !list) return 0;
  size_t end = folder.find_last_not_of(" \\/");
  // Trailing blanks and separators go before a single "/" is added; a folder of "/" is trimmed to
  // nothing and so becomes "/" again.
  std::string path(end == std::string_view::npos ? std::string_view() : folder.substr(0, end + 1));
  path += '/';
  path.append(pattern);
  std::vector<std::string> names;
  if (!PlatformFileFind(path, &names)) return 0;
  // Keeps the cast to int32_t below from overflowing.
  if (names.size() > 0x7FFFFFFFu) return 0;
  int32_t count = static_cast<int32_t>(names.size());
  while (list->link) list = list->link;  // the array a by-reference parameter stands for
  DataObjectRedim(list, 0, count, 0, 0, 0, 0);
  if (DataObjectGetCount(list) != count) return 0;  // out of memory, already raised
  for (int32_t i = 0; i < count; ++i) ElementStoreString(list, names[static_cast<size_t>(i)], i + 1);
  return count;
}
