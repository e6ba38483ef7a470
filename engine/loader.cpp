// loader.cpp: reads the main script and every file it includes into SourceText,
// the one text the scanner works on, and records where each of its lines came
// from. Directives are handled here; every other line passes through unchanged.
#include "core/run_error.h"
#include "engine/lifecycle.h"
#include "engine/loader.h"
#include "engine/tokens.h"
#include "resources/messages.h"

#include <new>

// The load runs in two passes under LoadScript. LoadSourceFile stores lines in lines, rawLines and
// SourceLineTable, three tables that share the index LoadedLineIndex, and calls itself through
// HandleDirective and IncludeFiles, so an included file's lines land where its directive stood.
// JoinStoredLines then turns the stored lines into one text with as many line ends as keep its
// numbering in step with SourceLineTable. The tables are globals that the main call resets and
// nested calls extend, so a load has to begin with a call that has isMain set. Errors travel
// through AbortFlag, which is tested before a file is opened and again before SourceText is
// replaced.
DynString SourceText = nullptr;
char *SourceTextPtr = nullptr;
int32_t SourceTextEnd = 0;
int32_t ScratchAreaStart[2] = {0, 0};
int32_t ScratchAreaSize[2] = {40000, 40000};
std::vector<SourceLineEntry> SourceLineTable;
std::vector<std::string> IncludedFiles;
std::vector<std::string> IncludeFolders;
DynString LoadedLinesText = nullptr;
int32_t LoadedLineIndex = 1;
uint8_t MainScriptObfuscated = 0;
int32_t ScriptVersionMajor = 0, ScriptVersionMinor = 0, ScriptVersionRevision = 0,
        ScriptVersionBuild = 0;
DynString ScriptVersionText = nullptr;

namespace {

constexpr std::string_view kBlanks = " \t";
constexpr std::string_view kBlanksAndQuotes = " \t\"";
// Distance in characters between the end of the program and the first scratch area.
constexpr int32_t kGapLength = 100;
// A file that includes itself (or a ring of files without ONCE) would recurse
// without end; no sound script nests includes this deep.
constexpr int32_t kMaxIncludeDepth = 128;
// Number of LoadSourceFile calls now reading lines. DepthGuard keeps it, and a main load sets it
// back to 0.
int32_t IncludeDepth = 0;

// Virtual-key numbers of the chord that dumps a loaded script beside it.
constexpr int32_t kKeyShift = 0x10, kKeyControl = 0x11, kKeyLeftWindows = 0x5B;

// The result is a view into s, so it lives no longer than the text behind it. A text made up of
// trimmed characters alone gives an empty view.
std::string_view Trim(std::string_view s, std::string_view chars) {
  size_t first = s.find_first_not_of(chars);
  if (first == std::string_view::npos) return {};
  size_t last = s.find_last_not_of(chars);
  return s.substr(first, last - first + 1);
}

std::string_view TrimRight(std::string_view s, std::string_view chars) {
  size_t last = s.find_last_not_of(chars);
  return last == std::string_view::npos ? std::string_view{} : s.substr(0, last + 1);
}

// Changes a to z and no other byte, so the bytes of UTF-8 letters outside ASCII are compared
// exactly as written.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char &c : out) c = UpperAscii(c);
  return out;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (UpperAscii(s[i]) != UpperAscii(prefix[i])) return false;
  return true;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

size_t FindNoCase(std::string_view s, std::string_view what) {
  // A search text longer than s is ruled out first; the loop bound below is written as a sum
  // because a subtraction of unsigned sizes could wrap.
  if (what.size() > s.size()) return std::string_view::npos;
  for (size_t i = 0; i + what.size() <= s.size(); ++i)
    if (StartsWithNoCase(s.substr(i), what)) return i;
  return std::string_view::npos;
}

// The text from a 0-based offset; "" when the line is shorter.
std::string_view From(std::string_view s, size_t offset) {
  // substr throws std::out_of_range for an offset past the end, which a bare directive would
  // cause: "#MINVERSION" has 11 characters and is read from offset 12.
  return offset < s.size() ? s.substr(offset) : std::string_view{};
}

std::string_view CutBeforeApostrophe(std::string_view s) {
  size_t at = s.find('\'');
  return at == std::string_view::npos ? s : s.substr(0, at);
}

void ReplaceFirstNoCase(std::string &s, std::string_view what, std::string_view by) {
  size_t at = FindNoCase(s, what);
  if (at != std::string::npos) s.replace(at, what.size(), by);
}

// Splits at every one of the separator characters; neighbouring separators
// give empty fields between them.
std::vector<std::string_view> SplitAtAny(std::string_view s, std::string_view separators) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  // The loop runs one step past the last character so that the final field is stored too. "1.2,"
  // gives "1", "2" and "", and an empty text gives one empty field.
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || separators.find(s[i]) != std::string_view::npos) {
      fields.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return fields;
}

void VersionValues(std::string_view text, long double out[4]) {
  std::vector<std::string_view> fields = SplitAtAny(text, ",.");
  // Fields after the fourth are ignored; "2.5" becomes 2, 5, 0, 0.
  for (size_t i = 0; i < 4; ++i) out[i] = i < fields.size() ? VersionFieldValue(fields[i]) : 0;
}

std::string ScriptFolder() {
  DynString folder = ElementLoadString(ScriptPathList, 1);
  // DynStrView only looks into folder, so the characters are copied before the string is freed.
  std::string out(DynStrView(folder));
  DynStrFree(folder);
  return out;
}

bool KeyChordDown() {
  return PlatformKeyIsDown(kKeyShift) && PlatformKeyIsDown(kKeyControl) &&
         PlatformKeyIsDown(kKeyLeftWindows);
}

void StoreLine(int32_t fileIndex, int32_t fileLine, std::string line, std::string_view raw,
               std::vector<std::string> &lines, std::vector<std::string> &rawLines) {
  // The slot must exist already: LoadSourceFile grows the three tables by a file's full line count
  // before it stores the first line. Writing all three at one index is what lets a line number
  // lead back to its file.
  size_t at = static_cast<size_t>(LoadedLineIndex);
  lines[at] = std::move(line);
  rawLines[at] = raw;
  SourceLineTable[at] = {fileIndex, fileLine};
  ++LoadedLineIndex;
}

// A name without folder part is looked for beside the main script, in the
// host's "Inc/" folder and in the #INCLUDEDIR folders, in that order.
std::string LocateInclude(const std::string &folder, const std::string &name) {
  // folder is one string handed by reference through every nesting level and filled in only while
  // empty. Once set it stays the same, so names inside an included file are resolved against that
  // folder and not against the folder of the including file.
  if (PathDirectory(name).empty()) {
    std::string candidate = folder + name;
    if (FileExists(candidate)) return candidate;
    candidate = AppDirectory() + "Inc/" + name;
    if (FileExists(candidate)) return candidate;
    // Element 0 is a placeholder, so the search starts at 1; with no #INCLUDEDIR the vector is
    // empty and the loop does not run.
    for (size_t i = 1; i < IncludeFolders.size(); ++i) {
      candidate = IncludeFolders[i] + name;
      if (FileExists(candidate)) return candidate;
    }
    // A name found nowhere goes back as written, and LoadSourceFile then tests it again and
    // reports it under the name the script used.
    return name;
  }
  if (PathIsRelative(name)) return ResolveRelativePath(folder, name);
  return name;
}

void IncludeFiles(std::string &folder, const IncludeRequest &request,
                  std::vector<std::string> &lines, std::vector<std::string> &rawLines) {
  std::string name = LocateInclude(folder, request.name);
  int32_t once = request.once ? 1 : 0;
  if (name.find_first_of("*?") == std::string::npos) {
    LoadSourceFile(folder, name, 0, 0, once, lines, rawLines);
    return;
  }
  // Every match is loaded as if it were included on its own, in listing order.
  std::string directory = PathDirectory(name);
  DataObject *list = DataObjectCreateSimple(TypeCodeString, 1, 0, 0);
  if (!list) return;
  int32_t count = FileSearchList(directory, name.substr(directory.size()), list);
  // The names are copied out and the list is freed before the first file loads, because each load
  // can come back here for its own includes. A count of 0 loads nothing, whereas a plain name that
  // is missing ends in error 80.
  std::vector<std::string> found;
  for (int32_t i = 1; i <= count; ++i) {
    DynString file = ElementLoadString(list, i);
    found.emplace_back(DynStrView(file));
    DynStrFree(file);
  }
  DataObjectFree(list);
  for (const std::string &file : found)
    if (!file.empty()) LoadSourceFile(folder, directory + file, 0, 0, once, lines, rawLines);
}

void CheckMinVersion(std::string_view line) {
  // Offset 12 skips the 11 characters of "#MINVERSION" and the separator after them.
  std::string_view requested = Trim(From(line, 12), " ");
  std::string found = EngineVersionText();
  if (VersionCompare(requested, found) > 0)
    RaiseRunTimeError(820, "Requested: " + std::string(requested) + " - Found:" + found);
}

std::string ScriptVersionStatement(std::string_view line) {
  std::string_view text = Trim(From(line, 12), " ");
  DynStrAssign(&ScriptVersionText, text);
  int32_t parts[4];
  ScriptVersionFields(text, parts);
  ScriptVersionMajor = parts[0];
  ScriptVersionMinor = parts[1];
  ScriptVersionRevision = parts[2];
  ScriptVersionBuild = parts[3];
  return "App_SetScriptVersion(" + std::to_string(parts[0]) + ", " + std::to_string(parts[1]) +
         ", " + std::to_string(parts[2]) + ", " + std::to_string(parts[3]) + ")";
}

// Handles a directive line; false when the line is to be stored (possibly
// rewritten), true when it stores nothing.
bool HandleDirective(std::string &line, std::string &folder, std::vector<std::string> &lines,
                     std::vector<std::string> &rawLines) {
  switch (LoaderDirectiveOf(line)) {
    case DirectiveIncludeDir: {
      std::string dir = ParseIncludeDirArgument(line, AppDirectory(), ScriptFolder());
      if (PathIsRelative(dir)) dir = ResolveRelativePath(folder, dir);
      // Puts the placeholder in element 0 before the first folder, since LocateInclude reads from
      // index 1.
      if (IncludeFolders.empty()) IncludeFolders.emplace_back();
      IncludeFolders.push_back(dir);
      return true;
    }
    case DirectiveInclude: {
      IncludeRequest request = ParseIncludeArgument(line, AppDirectory(), ScriptFolder());
      if (!request.loadsNothing) IncludeFiles(folder, request, lines, rawLines);
      return true;
    }
    // Accepted and dropped: the line has no effect on how the text is read.
    case DirectiveCodePage:
      return true;
    case DirectiveMinVersion:
      CheckMinVersion(line);
      return true;
    case DirectiveScriptVersion:
      // The directive becomes an ordinary call that is stored in its place, so the version is also
      // set when the script runs. rawLines still receives the line as it was read.
      line = ScriptVersionStatement(line);
      return false;
    case DirectiveNone:
      break;
  }
  return false;
}

DynString NewDynString(std::string_view text) {
  DynString s = DynStrFromView(text);
  if (!s) RaiseRunTimeError(0, "Out of memory");
  return s;
}

}  // namespace

bool IsPackedScriptText(std::string_view text) {
  // The size is tested first so that the fixed positions exist. The third byte is not examined and
  // may hold any value.
  return text.size() >= 4 && text[0] == 'Q' && text[1] == 'V' && text[3] == 0;
}

std::vector<std::string_view> SplitSourceLines(std::string_view text) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    // The test against start keeps the look-back inside the current line, and also keeps it from
    // reading before the text when the first character is a LF. The parts are views, so text has
    // to outlive them.
    size_t end = i > start && text[i - 1] == '\r' ? i - 1 : i;
    parts.push_back(text.substr(start, end - start));
    start = i + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

bool StripComments(bool &inString, bool &inBlockComment, std::string &line) {
  // Shortcut for lines that cannot change either state. Inside a block comment the whole line
  // goes; otherwise it is left exactly as it is, without trimming.
  if (line.find_first_of("'\"") == std::string::npos && line.find("/*") == std::string::npos &&
      line.find("*/") == std::string::npos) {
    if (inBlockComment) line.clear();
    return inString;
  }
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (c == '"' && !inBlockComment) {
      // A doubled quote inside a string flips the state twice and so leaves the string open, as it
      // should be.
      inString = !inString;
      continue;
    }
    if (inString) continue;
    char next = i + 1 < line.size() ? line[i + 1] : 0;
    if (c == '/' && next == '*' && !inBlockComment) {
      inBlockComment = true;
      line[i] = line[i + 1] = ' ';
      ++i;
    } else if (c == '*' && next == '/' && inBlockComment) {
      inBlockComment = false;
      line[i] = line[i + 1] = ' ';
      ++i;
    } else if (c == '\'' && !inBlockComment) {
      // Everything from the apostrophe on is dropped. The state returned is false here, because an
      // apostrophe inside a string never gets this far.
      line = std::string(Trim(std::string_view(line).substr(0, i), kBlanks));
      return inString;
    } else if (inBlockComment) {
      line[i] = ' ';
    }
  }
  line = std::string(Trim(line, kBlanks));
  return inString;
}

std::string JoinStoredLines(const std::vector<std::string> &lines) {
  static constexpr std::string_view kJoiners = ",(&.+-*/<=>\\|";
  std::string program;
  // One pair of states runs through the whole program, across file borders, where LoadSourceFile
  // starts a new pair for each file. A line that ends inside an open string is not joined,
  // whatever its last character is.
  bool inString = false, inBlockComment = false;
  int32_t joined = 0;
  for (size_t i = 1; i < lines.size(); ++i) {
    std::string line = lines[i];
    StripComments(inString, inBlockComment, line);
    line = std::string(Trim(line, kBlanks));
    char last = line.empty() ? 0 : line.back();
    if (!inString && last == '_') {
      // The underscore is only a mark and is removed; the characters in kJoiners belong to the
      // statement and stay.
      line.pop_back();
      program += line;
      ++joined;
    } else if (!inString && last != 0 && kJoiners.find(last) != std::string_view::npos) {
      program += line;
      ++joined;
    } else {
      program += line;
      program += "\r\n";
      for (; joined > 0; --joined) program += "\r\n";
    }
  }
  return program;
}

LoaderDirective LoaderDirectiveOf(std::string_view line) {
  // A quote ends the word as well, so #INCLUDE"a.inc" needs no blank. The whole word is compared,
  // which keeps #INCLUDEDIR apart from #INCLUDE; an unknown word gives DirectiveNone and its line
  // is stored.
  size_t end = line.find_first_of(kBlanksAndQuotes);
  std::string word = Upper(line.substr(0, end == std::string_view::npos ? line.size() : end));
  if (word == "#INCLUDEDIR") return DirectiveIncludeDir;
  if (word == "#INCLUDE") return DirectiveInclude;
  if (word == "#CODEPAGE") return DirectiveCodePage;
  if (word == "#MINVERSION") return DirectiveMinVersion;
  if (word == "#SCRIPTVERSION") return DirectiveScriptVersion;
  return DirectiveNone;
}

std::string ExpandIncludePath(std::string_view path, std::string_view appDirectory,
                              std::string_view scriptFolder) {
  std::string out(path);
  ReplaceFirstNoCase(out, "%APP_PATH%", appDirectory);
  ReplaceFirstNoCase(out, "%APP_INCLUDEPATH%", std::string(appDirectory) + "Inc/");
  ReplaceFirstNoCase(out, "%APP_SOURCEPATH%", scriptFolder);
  // Runs after the macros are replaced, so backslashes in the inserted folders are converted too.
  for (char &c : out)
    if (c == '\\') c = '/';
  std::string single;
  single.reserve(out.size());
  for (size_t i = 0; i < out.size(); ++i) {
    single += out[i];
    // Skips one slash after the one just copied, so slashes shrink pair by pair: "a//b" becomes
    // "a/b" and "a////b" becomes "a//b".
    if (out[i] == '/' && i + 1 < out.size() && out[i + 1] == '/') ++i;
  }
  return single;
}

IncludeRequest ParseIncludeArgument(std::string_view line, std::string_view appDirectory,
                                    std::string_view scriptFolder) {
  IncludeRequest request{false, false, {}};
  // Offset 8 is the length of "#INCLUDE" with no separator counted, so a quote placed directly
  // after the word is still part of the argument.
  std::string_view argument = CutBeforeApostrophe(From(line, 8));
  std::string word = Upper(Trim(argument, " "));
  if (EndsWith(word, "COMMENT") || EndsWith(word, "COMMENTS")) {
    request.loadsNothing = true;
    return request;
  }
  std::string name =
      ExpandIncludePath(Trim(argument, kBlanksAndQuotes), appDirectory, scriptFolder);
  // The outer quotes are gone by now, so ONCE is removed and the rest trimmed again. The argument
  // ONCE "lib.inc" is first cut to ONCE "lib.inc without its last quote, and the second trim
  // leaves lib.inc.
  if (StartsWithNoCase(name, "ONCE")) {
    request.once = true;
    name = std::string(Trim(std::string_view(name).substr(4), kBlanksAndQuotes));
  }
  request.name = std::move(name);
  return request;
}

std::string ParseIncludeDirArgument(std::string_view line, std::string_view appDirectory,
                                    std::string_view scriptFolder) {
  std::string_view argument = Trim(CutBeforeApostrophe(From(line, 11)), kBlanksAndQuotes);
  std::string dir = ExpandIncludePath(argument, appDirectory, scriptFolder);
  // LocateInclude appends the file name directly, so the folder has to end in a slash. The empty
  // case is tested first because back() on an empty string is undefined.
  if (dir.empty() || dir.back() != '/') dir += '/';
  return dir;
}

long double VersionFieldValue(std::string_view field) {
  long double value = 0;
  int significant = 0, scale = 0;
  for (char c : field) {
    if (c < '0' || c > '9') break;
    // Leading zeros do not count as significant, because value is still 0 after them. Digits past
    // the eighteenth only raise the scale: a field of 1 followed by 19 zeros is read as 1 with 17
    // zeros, then multiplied by 10 twice.
    if (significant < 18) {
      value = value * 10 + (c - '0');
      if (value != 0) ++significant;
    } else {
      ++scale;
    }
  }
  for (; scale > 0; --scale) value *= 10;
  return value;
}

int32_t VersionCompare(std::string_view a, std::string_view b) {
  long double x[4], y[4];
  VersionValues(a, x);
  VersionValues(b, y);
  for (int i = 0; i < 4; ++i) {
    long double p = RoundHalfEven(x[i]), q = RoundHalfEven(y[i]);
    // The first differing field decides. Fields are compared as numbers, so "1.10" is greater than
    // "1.9".
    if (p != q) return p > q ? 1 : -1;
  }
  return 0;
}

std::string EngineVersionText() {
  return std::to_string(EngineVersion[0]) + "." + std::to_string(EngineVersion[1]) + "." +
         std::to_string(EngineVersion[2]) + "." + std::to_string(EngineVersion[3]);
}

void ScriptVersionFields(std::string_view text, int32_t parts[4]) {
  std::vector<std::string_view> fields = SplitAtAny(text, ",. ");
  for (size_t i = 0; i < 4; ++i)
    parts[i] = i + 1 < fields.size() ? RoundToInt32(VersionFieldValue(fields[i + 1])) : 0;
}

int32_t IsAlreadyIncluded(std::string_view name) {
  std::string wanted = Upper(name);
  // Starting at 1 leaves 0 free to mean not found. Paths are compared as spelled, so two spellings
  // of the same file count as different files.
  for (size_t i = 1; i < IncludedFiles.size(); ++i)
    if (Upper(IncludedFiles[i]) == wanted) return static_cast<int32_t>(i);
  return 0;
}

void LoadSourceFile(std::string &folder, std::string_view source, int32_t isText, int32_t isMain,
                    int32_t once, std::vector<std::string> &lines,
                    std::vector<std::string> &rawLines) {
  if (AbortFlag) return;
  if (folder.empty() && !isText) folder = PathSplit(source, 2);
  // Must come before this file gets its own entry below, or it would find itself. The test depends
  // on this request alone: a file loaded earlier without ONCE is skipped when a later line asks
  // for it with ONCE.
  if (once && IsAlreadyIncluded(source) > 0) return;
  if (isMain) IncludeDepth = 0;
  // The main script enters at depth 0, so a chain of 128 files, the main script included, is
  // allowed and the next one is refused.
  if (IncludeDepth >= kMaxIncludeDepth) {
    RaiseRunTimeError(0, "Includes nested more than " + std::to_string(kMaxIncludeDepth) +
                             " deep at " + std::string(source));
    return;
  }

  if (isMain) IncludedFiles.assign(2, std::string());
  else IncludedFiles.emplace_back();
  // Taken now because nested includes append to IncludedFiles, after which the last entry is
  // another file.
  int32_t fileIndex = static_cast<int32_t>(IncludedFiles.size() - 1);

  std::string text;
  if (!isText) {
    IncludedFiles.back() = source;
    if (!FileExists(source)) {
      RaiseRunTimeError(80, source);
      return;
    }
    text = FileLoadText(source);
  } else {
    text = source;
  }
  if (!isText || (isMain && isText == QV_SOURCE_FROM_STDIN)) {
    // Editors that save UTF-8 may put a byte-order mark first; it is no part
    // of the program.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    // A first line "#!..." names the program that runs an executable script.
    // It is no part of the program either, but it stays line 1, so that
    // reports give the lines as the file numbers them.
    if (text.compare(0, 2, "#!") == 0) text.erase(0, text.find_first_of("\r\n"));
  }

  // A packed file with a plain-script extension is never unpacked and loads
  // as it stands; a packed file of a packed kind, or a packed text, is
  // unpacked, and one that cannot be stops the load.
  bool packed = IsPackedScriptText(text);
  MainScriptObfuscated = packed ? 1 : 0;
  if (packed) {
    std::string trimmedName(Trim(source, " "));
    std::string extension = FileExtension(trimmedName);
    // A text has no extension to judge by and counts as kind 3.
    int32_t kind = isText ? 3 : IsScriptFileName(extension);
    if (kind == 3 || kind == 4) {
      if (ZLibLoad() == 0) {
        RaiseRunTimeError(12000, "Quorvelin was not able to load " + std::string(ZLibFileName) + " library.");
        return;
      }
      int32_t result = ScriptDecode(text, kind, static_cast<uint32_t>(text.size()), 0);
      // The library is released before the result is looked at, so a failed decode gives it back
      // too.
      ZLibUnload();
      if (result != 0) {
        RaiseRunTimeError(12000, "Decript Error code: " + std::to_string(result));
        return;
      }
    }
  }

  // A plain script file is dumped beside itself on the key chord; a packed
  // text stays hidden, and a script given as text has no file to go beside.
  if (!packed && !isText && KeyChordDown()) FileSaveText(std::string(source) + ".txt", text);

  std::vector<std::string_view> parts = SplitSourceLines(text);
  size_t n = parts.size();
  if (isMain) {
    lines.assign(n + 1, std::string());
    rawLines.assign(n + 1, std::string());
    SourceLineTable.assign(n + 1, SourceLineEntry{0, 0});
    LoadedLineIndex = 1;
  } else {
    // Reserves a slot for every line, though directives that store nothing use none. A main script
    // of 10 lines with one include of 5 lines has 15 slots and fills 14; the last keeps file index
    // 0 and becomes an empty line at the end.
    lines.resize(lines.size() + n);
    rawLines.resize(rawLines.size() + n);
    SourceLineTable.resize(SourceLineTable.size() + n, SourceLineEntry{0, 0});
  }

  struct DepthGuard {
    // A guard object lowers the count on every way out, also when a std::bad_alloc passes through
    // on its way to LoadScript.
    DepthGuard() { ++IncludeDepth; }
    ~DepthGuard() { --IncludeDepth; }
  } depth;
  // Fresh states for each file, so a comment or string left open in an included file does not
  // swallow the rest of the including one in this pass.
  bool inString = false, inBlockComment = false;
  for (size_t i = 0; i < n; ++i) {
    std::string_view part = parts[i];
    std::string line(part);
    // Leading blanks go so that an indented directive has its "#" in first place; a line that
    // begins inside an open string keeps them here.
    if (!part.empty() && (part[0] == ' ' || part[0] == '\t'))
      line = std::string(inString ? TrimRight(part, kBlanks) : Trim(part, kBlanks));
    // Has to run before the directive test: it empties lines inside a block comment, so a
    // commented-out #INCLUDE loads nothing. It also updates inString, so a "#" line that leaves a
    // string open is stored as text.
    StripComments(inString, inBlockComment, line);
    if (!line.empty() && line[0] == '#' && !inString &&
        HandleDirective(line, folder, lines, rawLines))
      continue;
    StoreLine(fileIndex, static_cast<int32_t>(i + 1), std::move(line), part, lines, rawLines);
  }
}

int32_t LoadScript(std::string_view source, int32_t isText) {
  try {
    // SourceText, its pointer and its length start out as a matching empty set, which is what
    // remains if the load stops early.
    DynStrFree(SourceText);
    SourceText = DynStrAlloc(nullptr, 0);
    SourceTextPtr = SourceText;
    SourceTextEnd = 0;
    IncludeFolders.clear();

    std::string folder;
    if (!isText) {
      // Only one regular file is a script: a folder or a pattern would load as
      // an empty program and seem to run.
      if (source.find_first_of("*?") != std::string_view::npos ||
          PlatformFileKindOf(source) != PlatformRegularFile) {
        RaiseRunTimeError(ErrBadFileName, source);
        return ErrBadFileName;
      }
      folder = PathSplit(source, 2);
    } else {
      folder = ScriptFolder();
    }

    std::vector<std::string> lines, rawLines;
    LoadSourceFile(folder, source, isText, 1, 0, lines, rawLines);
    // An aborted load returns 0 as well, so the result alone does not tell a caller that a program
    // was loaded; AbortFlag does.
    if (AbortFlag) return 0;

    std::string program = JoinStoredLines(lines);
    // The scanner takes a NUL for the end of the text, so one in the program
    // would silently cut off the rest of it.
    size_t nul = program.find('\0');
    std::string raw;
    for (size_t i = 1; i < rawLines.size(); ++i) {
      if (i > 1) raw += "\r\n";
      raw += rawLines[i];
    }

    // Added up in 64 bits so that the sum cannot wrap before it is checked. The limit below keeps
    // the total and the scratch offsets within int32_t.
    uint64_t total = static_cast<uint64_t>(program.size()) + kGapLength +
                     static_cast<uint64_t>(ScratchAreaSize[0]) + ScratchAreaSize[1];
    if (ScratchAreaSize[0] < 0 || ScratchAreaSize[1] < 0 || total > 0x7FFFFFF0u) {
      RaiseRunTimeError(0, "Out of memory");
      return 0;
    }
    DynString text = DynStrAlloc(nullptr, static_cast<uint32_t>(total));
    // An empty raw text is kept as a null pointer without a call, so that null from NewDynString
    // can stand for failure in the test below.
    DynString rawText = raw.empty() ? nullptr : NewDynString(raw);
    if (!text || (!raw.empty() && !rawText)) {
      DynStrFree(text);
      DynStrFree(rawText);
      RaiseRunTimeError(0, "Out of memory");
      return 0;
    }
    MemCopy(text, program.data(), static_cast<uint32_t>(program.size()));
    // With a program of 500 characters and both sizes 40000, the areas start at offsets 600 and
    // 40600 and the total is 80600.
    ScratchAreaStart[0] = static_cast<int32_t>(program.size()) + kGapLength;
    ScratchAreaStart[1] = ScratchAreaStart[0] + ScratchAreaSize[0];

    // The old text is freed only once both new strings exist. SourceTextPtr has to follow at once,
    // since it pointed into the freed string.
    DynStrFree(SourceText);
    SourceText = text;
    SourceTextPtr = SourceText;
    SourceTextEnd = static_cast<int32_t>(total);
    DynStrFree(LoadedLinesText);
    LoadedLinesText = rawText;
    if (nul != std::string::npos) {
      // Reported at the NUL's own line, before anything runs.
      TokenCode = 0;
      // The offset was found in program, which is copied to the start of SourceText, so it is
      // valid there only after the new text is in place.
      SourcePosition = static_cast<int32_t>(nul);
      RaiseRunTimeError(ErrUnsupportedChar, "NUL character (code 0) in the script text");
    }
    return 0;
  } catch (const std::bad_alloc &) {
    RaiseRunTimeError(0, "Out of memory");
    return 0;
  }
}
