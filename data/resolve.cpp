// Name resolution for the token scanner: which variable or type a name means
// at the current stack level. Keys are upper-case already; a hit is followed
// along its reference links to the record it stands for.
#include "data/data.h"

#include "engine/engine.h"
#include "procs/procs.h"

// A chain of reference links is made by function entry, one link per level;
// the bound only keeps a damaged chain from looping.
static VariableRecord *FollowLinks(VariableRecord *record) {
  for (int hops = 0; record && record->link && hops < 4096; ++hops) record = record->link;
  return record;
}

static VariableRecord *FindIn(HashTable *table, std::string_view name, uint32_t hash) {
  if (!table) return nullptr;
  return static_cast<VariableRecord *>(HashFind(table, name, hash));
}

static HashTable *LevelDictionary(int32_t level) {
  if (!StackFrames || level < 1 || level > StackFramesUpper) return nullptr;
  return StackFrames[level].variableDictionary;
}

static VariableRecord *FindInStatics(int32_t level, std::string_view name, uint32_t hash) {
  if (!StackFrames || level < 1 || level > StackFramesUpper) return nullptr;
  FunctionRecord *function = StackFrames[level].functionRecord;
  if (!function || !function->hasStatics) return nullptr;
  return FindIn(function->staticsDictionary, name, hash);
}

int32_t VariableResolve(std::string_view name, uint32_t hash) {
  if (hash == 0) hash = HashText31N(name.data(), static_cast<uint32_t>(name.size()));
  VariableRecord *found = nullptr;
  int32_t result = TokenClassUnknown;
  if (StackLevel > 1 && StackFrames && StackLevel <= StackFramesUpper) {
    const StackFrame &frame = StackFrames[StackLevel];
    // While a call's arguments are bound, its expressions see the caller's level.
    int32_t level = frame.bindingArguments ? frame.argumentScopeLevel : StackLevel;
    if (level != 1) {
      found = FindIn(LevelDictionary(level), name, hash);
      if (!found) found = FindInStatics(level, name, hash);
      if (found) result = TokenClassLocalVariable;
    }
  }
  if (!found) {
    found = FindIn(LevelDictionary(1), name, hash);
    if (found) result = TokenClassGlobalVariable;
  }
  found = FollowLinks(found);
  TokenVariable = found;
  if (!found) return TokenClassUnknown;
  switch (found->mainType) {
    case 20: TokenClass = TokenClassNumericVariable; break;
    case 30: TokenClass = TokenClassStringVariable; break;
    case 40: TokenClass = TokenClassGuidVariable; break;
    case 50: TokenClass = TokenClassVariantVariable; break;
    case 60: TokenClass = TokenClassUdt; break;
    case 90: TokenClass = TokenClassObjectVariable; break;
    default: break;
  }
  return result;
}

int32_t UdtLookup(std::string_view name) {
  TokenUdt = UdtDictionary ? static_cast<UdtRecord *>(HashFind(UdtDictionary, name, 0)) : nullptr;
  TokenClass = TokenUdt ? TokenClassUdt : TokenClassUnknown;
  return TokenUdt ? 60 : TokenClassUnknown;
}

VariableRecord *VariableFind(std::string_view name) {
  VariableRecord *found = FindIn(LevelDictionary(StackLevel), name, 0);
  if (!found && StackLevel > 1) {
    found = FindInStatics(StackLevel, name, 0);
    const StackFrame *frame = StackFrames && StackLevel <= StackFramesUpper ? &StackFrames[StackLevel] : nullptr;
    if (!found && frame && frame->bindingArguments) {
      found = FindIn(LevelDictionary(frame->argumentScopeLevel), name, 0);
      if (!found && frame->argumentScopeLevel > 1) found = FindInStatics(frame->argumentScopeLevel, name, 0);
    }
    if (!found) found = FindIn(LevelDictionary(1), name, 0);
  }
  return FollowLinks(found);
}
