// Writes docs/keywords.md from the engine's own tables of built-in keywords
// and equates, so that the reference cannot drift from the registrations:
// keyword_reference FILE writes FILE, keyword_reference --check FILE fails
// when FILE differs from what would be written.
#include "engine/engine.h"
#include "lib/text/text.h"

#include <stdio.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string KindText(uint8_t kind) {
  switch (kind) {
    case 0: return "0 statement";
    case 20: return "20 number";
    case 30: return "30 string";
    default: return std::to_string(kind);
  }
}

// The tables hold no syntax text for built-in keywords; what a row does say
// is whether the word runs (a handler) and what it gives back, and so how it
// may stand in a script.
std::string UseText(const KeywordTableRow &row) {
  const std::string name = std::string("`") + row.Name + " ...`";
  if (!row.Handler) return "no handler: read where a statement or the engine meets it";
  switch (row.ReturnKind) {
    case 0: return name + " statement";
    case 20: return name + " statement, or a number in an expression";
    case 30: return name + " statement, or a string in an expression";
    default: return "";
  }
}

// Markdown cells: a "|" would end the cell.
std::string Cell(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '|') out += "\\|";
    else out += c;
  }
  return out;
}

std::string EquateType(const EquateTableRow &row) {
  if (row.name[0] == '$') return "String";
  if (row.name[0] == '%') return row.typeCode == TypeCodeDWord ? "DWord" : "Long";
  switch (row.type) {
    case 10: return "Ext";
    case 20: return "Long";
    case 30: return "String";
    default: return "";
  }
}

// A text shown as the script would write it: quoted runs and Chr$ codes.
std::string TextValue(std::string_view text) {
  if (text.empty()) return "\"\"";
  std::string out, run;
  auto flush = [&] {
    if (run.empty()) return;
    if (!out.empty()) out += " + ";
    out += "\"" + run + "\"";
    run.clear();
  };
  for (unsigned char c : text) {
    if (c >= 32 && c != '"' && c < 127) {
      run += static_cast<char>(c);
      continue;
    }
    flush();
    if (!out.empty()) out += " + ";
    out += "Chr$(" + std::to_string(c) + ")";
  }
  flush();
  return out;
}

std::string EquateValue(const EquateTableRow &row) {
  if (EquateType(row) == "String") return TextValue(row.text);
  return NumberToText(row.number, 18, false);
}

std::string Reference() {
  std::ostringstream out;
  out << "# Keywords and equates\n\n"
         "Generated from the engine's tables of built-in keywords and equates by\n"
         "`tests/reference/keyword_reference.cpp`; do not edit by hand. After a change\n"
         "to the tables, run `cmake --build build --target keywords_doc`; the test\n"
         "`reference/keywords` fails while this file is stale.\n\n"
         "Rows stand in registration order. Names are found in any letter case. A\n"
         "name registered twice keeps its later row. The engine's tables carry no\n"
         "syntax text for built-in keywords, so the column *use* gives what a row\n"
         "says: a keyword without handler is a word that another statement, or the\n"
         "engine itself (`Stop`, `#MINVERSION`), reads where it stands; a statement\n"
         "(kind 0) runs on its own; a keyword of kind 20 or 30 runs as a statement\n"
         "too, or gives its number or string in an expression.\n\n"
         "## Keywords (" << KeywordTableRowCount << " rows)\n\n"
         "| # | keyword | id | kind | use |\n"
         "|---|---|---|---|---|\n";
  for (int32_t i = 0; i < KeywordTableRowCount; ++i) {
    const KeywordTableRow &row = KeywordTable[i];
    out << "| " << i + 1 << " | `" << Cell(row.Name) << "` | " << row.Id << " | " << KindText(row.ReturnKind)
        << " | " << Cell(UseText(row)) << " |\n";
  }
  out << "\n## Equates (" << BuiltInEquateCount << " rows)\n\n"
         "Constants of the global level: a name beginning with `$` is a String, one\n"
         "beginning with `%` a number.\n\n"
         "| # | equate | type | value |\n"
         "|---|---|---|---|\n";
  for (int32_t i = 0; i < BuiltInEquateCount; ++i) {
    const EquateTableRow &row = EquateTable[i];
    out << "| " << i + 1 << " | `" << Cell(row.name) << "` | " << EquateType(row) << " | "
        << Cell(EquateValue(row)) << " |\n";
  }
  return out.str();
}

}  // namespace

int main(int argc, char **argv) {
  const bool check = argc == 3 && std::string(argv[1]) == "--check";
  if (argc != 2 && !check) {
    fprintf(stderr, "usage: keyword_reference [--check] FILE\n");
    return 2;
  }
  const char *path = argv[argc - 1];
  const std::string text = Reference();
  if (check) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream stored;
    stored << in.rdbuf();
    if (in && stored.str() == text) return 0;
    fprintf(stderr,
            "%s is stale: it does not match the engine's keyword and equate tables.\n"
            "Regenerate it with: cmake --build build --target keywords_doc\n",
            path);
    return 1;
  }
  std::ofstream outFile(path, std::ios::binary);
  outFile << text;
  return outFile.good() ? 0 : 1;
}
