// Outside libraries: the candidate files a library text names, the cache of
// loaded libraries keyed by the whole text, and the two keywords that find a
// library or a module file for a script.
#include "procs/procs.h"

#include "data/data.h"
#include "core/run_error.h"
#include "engine/lifecycle.h"
#include "platform/platform.h"

#include <string>
#include <vector>

namespace {

constexpr int32_t KeepLoaded = 1;
constexpr std::string_view ModulePrefix = "Quorvelin_";

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

bool HasFolderPart(std::string_view name) {
  return name.find('\\') != std::string_view::npos || name.find('/') != std::string_view::npos;
}

// The base name and the file names a library text stands for, in the order
// they are tried in each folder. A text whose part after the first "." is "so"
// or begins with "so." is a Linux file name and is kept whole; otherwise the
// text after a second "." is dropped, no extension means "DLL", and "X.DLL"
// is tried as "X.so" first.
struct LibraryFileNames {
  std::string base;
  std::vector<std::string> files;
};

LibraryFileNames SplitLibraryName(std::string_view name) {
  LibraryFileNames out;
  name = Trim(name);
  const size_t dot = name.find('.');
  out.base = std::string(Trim(name.substr(0, dot)));
  std::string_view rest = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  const std::string upperRest = StrUpperCopy(rest);
  if (upperRest == "SO" || upperRest.rfind("SO.", 0) == 0) {
    out.files.emplace_back(name);
    return out;
  }
  std::string extension(Trim(rest.substr(0, rest.find('.'))));
  if (extension.empty()) extension = "DLL";
  if (StrUpperCopy(extension) == "DLL") out.files.push_back(out.base + ".so");
  out.files.push_back(out.base + "." + extension);
  return out;
}

std::string ScriptFolderText() {
  if (!ScriptPathList) return {};
  DynString folder = ElementLoadString(ScriptPathList, 1);
  std::string out(DynStrView(folder));
  DynStrFree(folder);
  return out;
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder;
}

std::string SystemFolder() { return WithSlash(PlatformSystemLibraryFolder()); }
std::string WindowsFolder() {
  std::string system = PlatformSystemLibraryFolder();
  return WithSlash(PathSplit(system, 2));
}

// Folders in search order: the script's (subfolders named after the library
// Bin, Lib, Mod) or the host's (Lib, Bin, Mod).
void AddFolders(std::vector<std::string> &out, const std::string &folder, const std::string &base,
                bool scriptOrder) {
  out.push_back(folder);
  out.push_back(folder + "Lib/");
  out.push_back(folder + "Bin/");
  out.push_back(folder + "Mod/");
  const char *order[3] = {"Lib/", "Bin/", "Mod/"};
  if (scriptOrder) std::swap(order[0], order[1]);
  for (const char *sub : order) out.push_back(folder + sub + base + "/");
}

std::vector<std::string> Expand(const std::vector<std::string> &folders, const LibraryFileNames &names) {
  std::vector<std::string> out;
  for (const std::string &folder : folders)
    for (const std::string &file : names.files) out.push_back(folder + file);
  return out;
}

uint32_t LoadCandidate(const std::string &path) {
  return LibraryLoaderHook ? LibraryLoaderHook(path) : PlatformLibraryLoad(path);
}

struct LibraryCacheEntry {
  char name[260];
  uint32_t moduleHandle;
};

}  // namespace

std::vector<std::string> DeclaredLibraryCandidates(std::string_view name, std::string_view scriptFolder,
                                                   std::string_view appFolder, std::string_view systemFolder,
                                                   std::string_view windowsFolder) {
  name = Trim(name);
  if (HasFolderPart(name)) return {std::string(name)};
  LibraryFileNames names = SplitLibraryName(name);
  std::vector<std::string> folders;
  AddFolders(folders, std::string(scriptFolder), names.base, true);
  AddFolders(folders, std::string(appFolder), names.base, false);
  // The process's current folder is no candidate: a file placed wherever the
  // script happens to run must not get its code run.
  folders.emplace_back(systemFolder);
  folders.emplace_back(windowsFolder);
  return Expand(folders, names);
}

std::vector<std::string> LibraryExistsCandidates(std::string_view name, std::string_view scriptFolder,
                                                 std::string_view appFolder, std::string_view systemFolder,
                                                 std::string_view windowsFolder) {
  LibraryFileNames names = SplitLibraryName(name);
  std::vector<std::string> folders;
  AddFolders(folders, std::string(appFolder), names.base, false);
  folders.emplace_back(systemFolder);
  folders.emplace_back(windowsFolder);
  AddFolders(folders, std::string(scriptFolder), names.base, true);
  return Expand(folders, names);
}

uint32_t LibraryLoad(std::string_view name) {
  for (const std::string &path :
       DeclaredLibraryCandidates(name, ScriptFolderText(), AppDirectory(), SystemFolder(), WindowsFolder())) {
    uint32_t handle = LoadCandidate(path);
    if (handle) return handle;
  }
  return 0;
}

uint32_t LibraryHandleGet(std::string_view text) {
  if (text.size() >= sizeof(LibraryCacheEntry::name)) text = text.substr(0, sizeof(LibraryCacheEntry::name) - 1);
  if (auto *found = static_cast<LibraryCacheEntry *>(HashFind(LibraryDictionary, text, 0))) return found->moduleHandle;
  uint32_t handle = LibraryLoad(text);
  if (handle && LibraryDictionary) {
    LibraryCacheEntry entry{};
    text.copy(entry.name, text.size());
    entry.moduleHandle = handle;
    uint8_t kind = HashEntryRecord;
    HashSet(LibraryDictionary, &kind, text, &entry, sizeof entry, 0);
  }
  return handle;
}

DynString Library_Exists() {
  if (!Quorvelin_CheckOpenParens(0, 0)) return nullptr;
  DynString name = nullptr;
  Quorvelin_ParseString(&name);
  ExtendedValue keep = 0;
  if (!AbortFlag && Quorvelin_CheckComma(1, 1)) Quorvelin_ParseNumber(&keep);
  if (!AbortFlag) Quorvelin_CheckCloseParens(0, 0);
  std::string found;
  if (!AbortFlag) {
    for (const std::string &path : LibraryExistsCandidates(Trim(DynStrView(name)), ScriptFolderText(),
                                                           AppDirectory(), SystemFolder(), WindowsFolder())) {
      uint32_t handle = LoadCandidate(path);
      if (!handle) continue;
      if (keep != KeepLoaded && !LibraryLoaderHook) PlatformLibraryFree(handle);
      found = PlatformPathResolve(path);
      break;
    }
  }
  DynStrFree(name);
  return found.empty() ? nullptr : DynStrFromView(found);
}

DynString APP_GetModuleFullPath() {
  const int32_t opened = Quorvelin_CheckOpenParens(1, 1);
  DynString name = nullptr;
  Quorvelin_ParseString(&name);
  if (!AbortFlag && opened) Quorvelin_CheckCloseParens(0, 0);
  std::string found;
  if (!AbortFlag) {
    std::string module(Trim(DynStrView(name)));
    if (StrUpperCopy(module.substr(0, ModulePrefix.size())) != StrUpperCopy(ModulePrefix))
      module.insert(0, ModulePrefix);
    LibraryFileNames names = SplitLibraryName(module);
    std::vector<std::string> folders;
    AddFolders(folders, AppDirectory(), names.base, false);
    AddFolders(folders, ScriptFolderText(), names.base, true);
    for (const std::string &path : Expand(folders, names)) {
      std::string resolved = PlatformPathResolve(path);
      if (PlatformFileKindOf(resolved) == PlatformRegularFile) {
        found = resolved;
        break;
      }
    }
  }
  DynStrFree(name);
  return found.empty() ? nullptr : DynStrFromView(found);
}
