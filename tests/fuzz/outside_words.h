// The fuzz target's skip list: which script texts it does not run, because
// they reach outside the process or wait on purpose. Shared with its test.
#pragma once

#include <iterator>
#include <string>
#include <string_view>

namespace fuzzfilter {

// Words of statements that reach outside the process (files, modules, native
// code, raw memory) or wait on purpose (Sleep; Beep, which pauses after every
// beep; IsPrime, whose trial division of a large prime runs for seconds by
// design). A script that holds one as a word of its code, in any letter case,
// is not run: what it does is not the engine's fault, and a fuzzer must not
// write or delete files where it runs. A word ending in "*" stands for every
// word it begins.
inline constexpr std::string_view OutsideWords[] = {
    "save_file", "load_file", "log_write", "#include*", "uses", "module", "kill",
    "declare", "import", "peek", "poke", "memory_*", "heap_*", "mc_*", "strptrlen", "replace_fast", "sleep",
    "app_mutexcreate", "app_mutexclose", "isprime", "beep",
    "setat",  // moves a variable to whatever address it is given
    "at",     // Dim ... At places a variable at whatever address it is given
    "call", "call_ifexists", "nocall", "callback",  // Call DWord runs the code at any address; Call "name" any keyword by name
    "library_exists",  // loads the libraries it finds, and so runs their start-up code
};

// Code takes text as code here: with it, words in strings and comments count too.
inline constexpr std::string_view TextAsCodeWords[] = {"executecode"};

inline bool IsWordByte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '#';
}

inline bool WordIsOneOf(std::string_view word, const std::string_view *list, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    std::string_view w = list[i];
    bool prefix = !w.empty() && w.back() == '*';
    if (prefix) w.remove_suffix(1);
    if (prefix ? word.substr(0, w.size()) == w : word == w) return true;
  }
  return false;
}

// The code of a script as the loader leaves it: strings (their bodies become
// '"', so that nothing joins across them), "'" comments and /* */ comments
// gone, each line trimmed and a line ending in "_" joined to the next one with
// the "_" dropped, as the loader does (which can make one word of two halves).
// False when a string runs on past a line end (or a lone CR), where the
// loader's view and the scanner's may part: then the whole text is searched.
inline bool CodeOf(std::string_view text, std::string *code) {
  bool inBlockComment = false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    size_t lineEnd = end > start && text[end - 1] == '\r' ? end - 1 : end;
    std::string line;
    bool inString = false;
    for (size_t i = start; i < lineEnd; ++i) {
      char c = text[i];
      char next = i + 1 < lineEnd ? text[i + 1] : 0;
      if (c == '\r' && inString) return false;  // a lone CR may end a string for the scanner
      if (c == '"' && !inBlockComment) {
        inString = !inString;
        line.push_back('"');
      } else if (inString) {
        line.push_back('"');
      } else if (c == '/' && next == '*' && !inBlockComment) {
        inBlockComment = true;
        line += "  ";
        ++i;
      } else if (c == '*' && next == '/' && inBlockComment) {
        inBlockComment = false;
        line += "  ";
        ++i;
      } else if (inBlockComment) {
        line.push_back(' ');
      } else if (c == '\'') {
        break;
      } else {
        line.push_back(c);
      }
    }
    if (inString) return false;
    size_t first = line.find_first_not_of(" \t"), last = line.find_last_not_of(" \t");
    line = first == std::string::npos ? std::string() : line.substr(first, last - first + 1);
    if (!line.empty() && line.back() == '_') {
      line.pop_back();
      *code += line;
    } else {
      *code += line;
      code->push_back('\n');
    }
    start = end + 1;
  }
  return true;
}

// Calls found(word) for each whole word of text, lower-cased; a word "rem" at
// the start of a statement makes the rest of the statement a comment when
// skipRem is set (up to ":" or the line end, whichever comes first, which is
// never more than the engine skips).
template <typename Found>
inline bool AnyWord(std::string_view text, bool skipRem, Found found) {
  bool statementStart = true;
  for (size_t i = 0; i < text.size();) {
    if (!IsWordByte(text[i])) {
      if (text[i] == '\n' || text[i] == ':') statementStart = true;
      else if (text[i] != ' ' && text[i] != '\t') statementStart = false;
      ++i;
      continue;
    }
    size_t end = i;
    std::string word;
    for (; end < text.size() && IsWordByte(text[end]); ++end) {
      char c = text[end];
      word.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
    }
    if (skipRem && statementStart && word == "rem") {
      size_t stop = text.find_first_of(":\n", end);
      i = stop == std::string_view::npos ? text.size() : stop;
      continue;
    }
    if (found(word)) return true;
    statementStart = false;
    i = end;
  }
  return false;
}

inline bool ReachesOutside(std::string_view text) {
  auto outside = [](const std::string &w) { return WordIsOneOf(w, OutsideWords, std::size(OutsideWords)); };
  std::string code;
  if (CodeOf(text, &code)) {
    if (AnyWord(code, true, outside)) return true;
    auto textAsCode = [](const std::string &w) {
      return WordIsOneOf(w, TextAsCodeWords, std::size(TextAsCodeWords));
    };
    if (!AnyWord(code, true, textAsCode)) return false;
  }
  return AnyWord(text, false, outside);
}

}  // namespace fuzzfilter
