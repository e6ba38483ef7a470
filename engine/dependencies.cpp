// The dependency list for the outside bundler: what the script needs (modules,
// included files, bundled files) and its bundle options, as INI text beside the
// main script. The bundler reads the fixed texts byte for byte, spelling and all.
#include "engine/lifecycle.h"
#include "engine/loader.h"

#include "core/core.h"
#include "platform/platform.h"

#include <stdio.h>
#include <string.h>

#include <string>

namespace {

std::string ListText(DataObject *list, int32_t index) {
  DynString element = ElementLoadString(list, index);
  std::string text(DynStrView(element));
  DynStrFree(element);
  return text;
}

std::string Trimmed(std::string_view text) {
  size_t b = text.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return std::string(text.substr(b, text.find_last_not_of(' ') - b + 1));
}

void Line(std::string &text, std::string_view line) {
  text += line;
  text += "\r\n";
}

std::string Upper(std::string_view text) {
  std::string upper(text);
  StrUpperInPlaceN(upper.data(), static_cast<uint32_t>(upper.size()));
  return upper;
}

// A module that needs a library of its own beside it: the remote-access
// module and the 3-D module, whichever extension they were loaded with.
std::string SiblingLibrary(const std::string &path, std::string_view marker, std::string_view sibling) {
  std::string upper = Upper(path);
  for (std::string_view extension : {std::string_view("DLL"), std::string_view("SO")}) {
    std::string wanted = std::string(marker) + std::string(extension);
    size_t at = upper.find(wanted);
    if (at == std::string::npos) continue;
    std::string own = path.substr(at + marker.size(), extension.size());
    for (char &c : own) c = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
    return PathSplit(path, 2) + std::string(sibling) + "." + own;
  }
  return {};
}

// Windows-style names ("\\server\x", "C:\x") stay as written, as do absolute
// names; a bare name goes into the script folder, a relative one is resolved
// against it.
std::string BundleFileName(const std::string &name, const std::string &scriptFolder) {
  if (name.size() >= 2 && name[0] == '\\' && name[1] == '\\') return name;
  if (name.size() >= 2 && name[1] == ':' && name.find('\\') != std::string::npos) return name;
  if (!name.empty() && name[0] == '/') return name;
  if (PathSplit(name, 2).empty()) return scriptFolder + name;
  if (PathIsRelative(name) == 1) return ResolveRelativePath(scriptFolder, name);
  return name;
}

}  // namespace

std::string DependencyListText() {
  std::string text;
  std::string scriptFolder = ListText(ScriptPathList, 1), scriptFile = ListText(ScriptPathList, 2);
  PlatformLocalTime now = PlatformLocalTimeNow();
  char stamp[40];
  snprintf(stamp, sizeof stamp, "%02u-%02u-%04u %02u:%02u:%02u", now.month, now.day, now.year, now.hour,
           now.minute, now.second);

  Line(text, "[Info]");
  Line(text, "Description=Dependancy file for Parcelwick automatic dependancy discover");
  Line(text, "ScriptFile=" + scriptFile);
  Line(text, std::string("DateTime=") + stamp);
  Line(text, "Name=" + ListText(BundleInfoList, 1));
  static const char *const options[] = {"ObfuscateMainScript", "CompressAllFiles", "AskBeforeExtract",
                                        "DeleteAfterRun",      "ActivateVerboseMode", "ActivateIsolation"};
  for (int32_t i = 0; i < 6; ++i) Line(text, std::string(options[i]) + "=" + ListText(BundleInfoList, 10 + i));
  static const char *const versionKeys[] = {"FileVersion",     "ProductVersion",  "StringInfo",      "Comments",
                                            "CompanyName",     "FileDescription", "FileVersion",     "InternalName",
                                            "LegalCopyright",  "LegalTrademarks", "OriginalFilename", "PrivateBuild",
                                            "ProductName",     "ProductVersion",  "SpecialBuild"};
  for (const char *key : versionKeys) Line(text, std::string(key) + "=");

  // A cleared entry (a module whose load entry refused) has no path and
  // writes no line: the keys run without gaps over the lines written.
  Line(text, "[Modules]");
  int32_t key = 0;
  for (const ModuleEntry &entry : ModuleTable) {
    std::string path = Trimmed(std::string_view(entry.path, strnlen(entry.path, sizeof entry.path)));
    if (path.empty()) continue;
    Line(text, std::to_string(++key) + "=" + path);
    std::string sibling = SiblingLibrary(path, "QUORVELIN_RAS.", "Dolmrig");
    if (!sibling.empty()) Line(text, std::to_string(++key) + "=" + sibling);
    sibling = SiblingLibrary(path, "QUORVELIN_IRRLICHT.", "Irrlicht");
    if (!sibling.empty()) Line(text, std::to_string(++key) + "=" + sibling);
  }
  Line(text, "Items=" + std::to_string(key));

  Line(text, "[Includes]");
  // IncludedFiles[1] is the main script; the others follow in loading order.
  size_t includes = IncludedFiles.size() > 2 ? IncludedFiles.size() - 2 : 0;
  Line(text, "Items=" + std::to_string(includes));
  for (size_t j = 2; j < IncludedFiles.size(); ++j)
    Line(text, std::to_string(j - 1) + "=" + Trimmed(IncludedFiles[j]));

  Line(text, "[Files]");
  int32_t files = 0;
  for (int32_t i = 1; i <= 256; ++i) {
    std::string name = ListText(BundleFileList, i);
    if (name.empty()) break;
    Line(text, std::to_string(++files) + "=" + BundleFileName(name, scriptFolder));
  }
  Line(text, "Items=" + std::to_string(files));
  return text;
}

void DependencyListWrite() {
  // Whether the file could be written is not looked at: the run ends either way.
  (void)FileSaveText(ListText(ScriptPathList, 2) + ".sdep", DependencyListText());
}
