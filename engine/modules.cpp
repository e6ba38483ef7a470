// Extension modules: the table of loaded module libraries, the search along
// the script's, the host's and the engine's folders, the load and unload
// entries a module exports, and the Uses and Module statements that load them.
#include "core/run_error.h"
#include "engine/keywords.h"
#include "engine/lifecycle.h"
#include "engine/tokens.h"
#include "eval/eval.h"

#include <string.h>

#include <string>

std::vector<ModuleEntry> ModuleTable(1);

namespace {

// The files of this run whose failure to load was written already: a
// top-level Uses runs twice, and a script may ask again in a loop.
std::vector<std::string> ReportedFailures;

// A module file that is there but does not load is no error for the script;
// its author is told why, once per file.
void ReportLoadFailure(const std::string &failure) {
  for (const std::string &seen : ReportedFailures)
    if (seen == failure) return;
  ReportedFailures.push_back(failure);
  PlatformDiagnosticWrite("Module not loaded: " + failure);
}

// The four families of entries, in the order they are looked up.
struct EntryNames {
  const char *load;
  const char *unload;
};
constexpr EntryNames ModuleEntryNames[5] = {
    {nullptr, nullptr},
    {"LoadLocalSymbols", "UnLoadLocalSymbols"},
    {"_LoadLocalSymbols", "_UnLoadLocalSymbols"},
    {"LoadLocalSymbols_Delphi", "UnLoadLocalSymbols_Delphi"},
    {"LoadLocalSymbols_EBasic", "UnLoadLocalSymbols_EBasic"},
};

using LoadWithDynString = void(QV_STDCALL *)(DynString folder);
using LoadWithBufferCdecl = void(QV_CDECL *)(char *folder);
using LoadWithBufferStdcall = void(QV_STDCALL *)(char *folder);
using UnloadStdcall = void(QV_STDCALL *)();
using UnloadCdecl = void(QV_CDECL *)();

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string UpperTrimmed(std::string_view text) {
  std::string out(TrimBlanks(text));
  StrUpperInPlaceN(out.data(), static_cast<uint32_t>(out.size()));
  return out;
}

// Copies text into a fixed zero-terminated field, cut to fit.
template <size_t N>
void StoreField(char (&field)[N], std::string_view text) {
  size_t n = text.size() < N - 1 ? text.size() : N - 1;
  memcpy(field, text.data(), n);
  field[n] = '\0';
}

template <typename Function>
Function EntryAt(uint32_t address) {
  return reinterpret_cast<Function>(static_cast<uintptr_t>(address));
}

// Calls a load entry with the module's folder in the form its kind takes.
// The kind-4 entry gets what kind 1 gets.
void CallLoadEntry(uint8_t kind, uint32_t address, std::string_view folder) {
  if (kind == 1 || kind == 4) {
    DynString text = DynStrFromView(folder);
    if (!text && !folder.empty()) {
      RaiseRunTimeError(0, "Out of memory");
      return;
    }
    EntryAt<LoadWithDynString>(address)(text);
    DynStrFree(text);
    return;
  }
  char buffer[256] = {};
  size_t n = folder.size() < 255 ? folder.size() : 255;
  memcpy(buffer, folder.data(), n);
  if (kind == 2) {
    EntryAt<LoadWithBufferCdecl>(address)(buffer);
  } else {
    EntryAt<LoadWithBufferStdcall>(address)(buffer);
  }
}

std::string ScriptFolder() {
  if (!ScriptPathList) return {};
  DynString folder = ElementLoadString(ScriptPathList, 1);
  std::string out(DynStrView(folder));
  DynStrFree(folder);
  return out;
}

}  // namespace

int32_t ModuleIsLoaded(std::string_view name, uint32_t *moduleHandle) {
  std::string wanted(name);
  StrUpperInPlaceN(wanted.data(), static_cast<uint32_t>(wanted.size()));
  for (const ModuleEntry &entry : ModuleTable) {
    std::string_view stored(entry.shortName, strnlen(entry.shortName, sizeof entry.shortName));
    if (UpperTrimmed(stored) != wanted) continue;
    if (moduleHandle) *moduleHandle = entry.moduleHandle;
    return 1;
  }
  return 0;
}

void ModuleTableReset() {
  ModuleTable.assign(1, ModuleEntry{});
  ReportedFailures.clear();
}

std::vector<ModuleCandidate> ModuleCandidatePaths(std::string_view scriptFolder, std::string_view hostFolder,
                                                  std::string_view engineFolder, std::string_view library) {
  const std::string l(library), x = ".so";
  const std::string s(scriptFolder), a(hostFolder), e(engineFolder);
  return {
      {1, s + l + x},
      {2, s + "Lib/" + l + x},
      {3, s + "Bin/" + l + x},
      {4, s + "Mod/" + l + x},
      {5, s + "Bin/" + l + "/" + l + x},
      {6, s + "Lib/" + l + "/" + l + x},
      {7, s + "Mod/" + l + "/" + l + x},
      {11, a + l + x},
      {12, a + "Lib/" + l + x},
      {13, a + "Bin/" + l + x},
      {14, a + "Mod/" + l + x},
      {15, a + "Lib/" + l + "/" + l + x},
      {16, a + "Bin/" + l + "/" + l + x},
      {17, a + "Mod/" + l + "/" + l + x},
      {20, e + "Lib/" + l + x},
  };
}

ExtendedValue ModuleLoad(std::string_view prefix, std::string_view name) {
  name = TrimBlanks(name);
  std::string library, shortName;
  if (StrUpperCopy(name.substr(0, prefix.size())) == StrUpperCopy(prefix)) {
    library = name;
    shortName = name.substr(prefix.size());
  } else {
    library = std::string(prefix) + std::string(name);
    shortName = name;
  }
  if (ModuleIsLoaded(shortName, nullptr)) return -3;

  // The engine's own folder is the folder of the file its code came from.
  std::string engineFolder = PathSplit(PlatformEngineLibraryPath(), 2);
  uint32_t handle = 0;
  int32_t number = 0;
  std::string path;
  for (const ModuleCandidate &candidate :
       ModuleCandidatePaths(ScriptFolder(), AppDirectory(), engineFolder, library)) {
    std::string failure;
    handle = PlatformLibraryLoad(candidate.path, &failure);
    if (!failure.empty()) ReportLoadFailure(failure);
    if (handle) {
      number = candidate.number;
      path = PlatformPathResolve(candidate.path);
      break;
    }
  }
  if (!handle) return -1;

  if (ModuleTable.empty() || ModuleTable.back().moduleHandle != 0) ModuleTable.emplace_back();
  size_t index = ModuleTable.size() - 1;
  {
    ModuleEntry &entry = ModuleTable[index];
    entry = ModuleEntry{};
    StoreField(entry.path, path);
    entry.moduleHandle = handle;
    entry.inUse = 1;
    StoreField(entry.libraryName, library);
    StoreField(entry.extension, "so");
    StoreField(entry.shortName, shortName);
    for (uint8_t kind = 1; kind <= 4 && !entry.loadEntry; ++kind) {
      entry.loadEntry = PlatformLibrarySymbol(handle, ModuleEntryNames[kind].load);
      if (entry.loadEntry) entry.entryKind = kind;
    }
    if (!entry.loadEntry) {
      PlatformLibraryFree(handle);
      entry = ModuleEntry{};
      return -2;
    }
  }
  // The entry is read by value: a module that loads another module from its
  // load entry may grow the table under it.
  ModuleEntry loaded = ModuleTable[index];
  CallLoadEntry(loaded.entryKind, loaded.loadEntry, PathSplit(path, 2));
  return number;
}

ExtendedValue Uses() {
  std::string_view prefix = TokenCode == KeywordIdModule ? std::string_view() : std::string_view("Quorvelin_");
  int32_t parenthesised = Quorvelin_CheckOpenParens(1, 1);
  ExtendedValue result = 0;
  do {
    DynString name = nullptr;
    ParseStringText(name);
    if (AbortFlag) {
      DynStrFree(name);
      return 0;
    }
    result = ModuleLoad(prefix, DynStrView(name));
    DynStrFree(name);
  } while (!AbortFlag && Quorvelin_CheckComma(1, 1));
  if (parenthesised && !AbortFlag) Quorvelin_CheckCloseParens(0, 0);
  return result;
}

void ModulesUnload() {
  // By index: an unload entry may call back into the engine.
  for (size_t i = 0; i < ModuleTable.size(); ++i) {
    ModuleEntry entry = ModuleTable[i];
    if (entry.moduleHandle == 0) continue;
    if (entry.entryKind >= 1 && entry.entryKind <= 4) {
      uint32_t address = PlatformLibrarySymbol(entry.moduleHandle, ModuleEntryNames[entry.entryKind].unload);
      if (address) {
        if (entry.entryKind == 2) {
          EntryAt<UnloadCdecl>(address)();
        } else {
          EntryAt<UnloadStdcall>(address)();
        }
      }
    }
    PlatformLibraryFree(entry.moduleHandle);
  }
  ModuleTableReset();
}
