// Facts about the program a script runs in: the host's and the script's
// folders and names, the script version, the engine's timing stamps, the
// entry-point function, the return code and the token reader's last text.
// The state belongs to the engine's start-up and run; these keywords only
// read and set it.
#include "lib/text/text_internal.h"

#include "procs/procs.h"
#include "engine/keywords.h"
#include "engine/lifecycle.h"
#include "engine/loader.h"
#include "engine/tokens.h"

#include <string.h>

using namespace textlib;

namespace {

std::string ListText(int32_t index) {
  DynString text = ElementLoadString(ScriptPathList, index);
  std::string s(DynStrView(text));
  DynStrFree(text);
  return s;
}

// A number in parentheses, both required (errors 19 and 20).
bool ParenthesisedValue(ExtendedValue *value) {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return false;
  Quorvelin_ParseNumber(value);
  if (AbortFlag) return false;
  return Quorvelin_CheckCloseParens_Mandatory() != 0;
}

}  // namespace

DynString AppPath() { return Result(AppDirectory()); }
DynString AppName() { return Result(AppFileName()); }
DynString AppSourcePath() { return Result(ListText(1)); }
DynString AppSourceName() { return Result(PathSplit(ListText(2), 4)); }
DynString AppSourceFullName() { return Result(ListText(2)); }
DynString AppIncludePath() { return Result(AppDirectory() + "Inc/"); }

DynString AppSourceVersion() {
  ExtendedValue part = 0;
  if (!ParenthesisedValue(&part)) return nullptr;
  int32_t numbers[4] = {ScriptVersionMajor, ScriptVersionMinor, ScriptVersionRevision, ScriptVersionBuild};
  if (part == 0)
    return Result(std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." +
                  std::to_string(numbers[2]) + "." + std::to_string(numbers[3]));
  for (int i = 0; i < 4; ++i)
    if (part == static_cast<ExtendedValue>(2 << i)) return Result(std::to_string(numbers[i]));
  return nullptr;
}

DynString AppSetScriptVersion() {
  ScriptVersionMajor = ScriptVersionMinor = ScriptVersionRevision = ScriptVersionBuild = 0;
  ExtendedValue v[4] = {0, 0, 0, 0};
  ExtendedValue count = Quorvelin_ParseXNumbers(1, 4, &v[0], &v[1], &v[2], &v[3], nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr);
  if (AbortFlag) return nullptr;
  int32_t *fields[4] = {&ScriptVersionMajor, &ScriptVersionMinor, &ScriptVersionRevision, &ScriptVersionBuild};
  for (int i = 0; i < 4 && i < count; ++i) *fields[i] = RoundToInt32(v[i]);
  return Result(std::to_string(ScriptVersionMajor) + "." + std::to_string(ScriptVersionMinor) + "." +
                std::to_string(ScriptVersionRevision) + "." + std::to_string(ScriptVersionBuild));
}

ExtendedValue AppTimer() {
  ExtendedValue selector = 0;
  if (!ParenthesisedValue(&selector)) return 0;
  switch (RoundToInt32(selector)) {
    case 651: return InitTime;
    case 652: return LoadTime;
    case 653: return PreParseTime;
    case 654:
      // One clock for both ends: the time so far while the main code runs,
      // its whole duration once it has ended.
      return RunStartTimeIsDuration ? RunStartTime : PerfTimerSeconds() - RunStartTime;
    default: return 0;
  }
}

ExtendedValue AppCounter() {
  ExtendedValue selector = 0;
  (void)ParenthesisedValue(&selector);
  return 0;
}

DynString AppGetEntryPoint() { return Result(DynStrView(EntryPointName)); }

ExtendedValue AppSetEntryPoint() {
  int32_t open = Quorvelin_CheckOpenParens_Optional();
  auto *function = static_cast<FunctionRecord *>(Quorvelin_FunctionParseAndGetPtr(0));
  if (AbortFlag || !function) return 0;
  if (open && !Quorvelin_CheckCloseParens_Mandatory()) return 0;
  std::string_view name(function->name, strnlen(function->name, sizeof function->name));
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string upper(name);
  for (char &c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  DynStrAssign(&EntryPointName, upper);
  return 1;
}

ExtendedValue AppSetReturnCode() {
  ExtendedValue n = Quorvelin_Parse1Number();
  if (AbortFlag) return 0;
  int64_t whole = RoundToInt64(n);
  ScriptReturnCode = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(whole)));
  return ScriptReturnCode;
}

DynString EngineGetCurrentToken() { return Result(DynStrView(CurrentTokenText)); }
