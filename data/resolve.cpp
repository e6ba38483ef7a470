// Name resolution for the token scanner: which variable or type a name means
// at the current stack level. Keys are upper-case already; a hit is followed
// along its reference links to the record it stands for. A local read again in
// a later call is served from its level's slots when it has one there.
#include "data/data.h"

#include "engine/tokens.h"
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

static HashTable *LevelDictionary(int32_t level) { return StackLevelVariables(level); }

static VariableRecord *FindInStatics(int32_t level, std::string_view name, uint32_t hash) {
  if (!StackFrames || level < 1 || level > StackFramesUpper) return nullptr;
  FunctionRecord *function = StackFrames[level].functionRecord;
  if (!function || !function->hasStatics) return nullptr;
  return FindIn(function->staticsDictionary, name, hash);
}

// TokenClass by the main type of the record found; others leave it as it was.
[[gnu::always_inline]] static inline void SetClassByMainType(const VariableRecord *found) {
  switch (found->mainType) {
    case 20: TokenClass = TokenClassNumericVariable; break;
    case 30: TokenClass = TokenClassStringVariable; break;
    case 40: TokenClass = TokenClassGuidVariable; break;
    case 50: TokenClass = TokenClassVariantVariable; break;
    case 60: TokenClass = TokenClassUdt; break;
    case 90: TokenClass = TokenClassObjectVariable; break;
    default: break;
  }
}

// The record the last VariableResolve found in a call level's own dictionary
// or in its function's statics (before its links), else null: only such a
// find can mark a token's slot.
static VariableRecord *FoundInLevel = nullptr;
static VariableRecord *FoundInStatics = nullptr;

int32_t VariableResolve(std::string_view name, uint32_t hash) {
  if (hash == 0) hash = HashText31N(name.data(), static_cast<uint32_t>(name.size()));
  VariableRecord *found = nullptr;
  FoundInLevel = FoundInStatics = nullptr;
  int32_t result = TokenClassUnknown;
  if (StackLevel > 1 && StackFrames && StackLevel <= StackFramesUpper) {
    const StackFrame &frame = StackFrames[StackLevel];
    // While a call's arguments are bound, its expressions see the caller's level.
    int32_t level = frame.bindingArguments ? frame.argumentScopeLevel : StackLevel;
    if (level != 1) {
      found = FoundInLevel = StackLevelFind(level, name, hash);
      if (!found) found = FoundInStatics = FindInStatics(level, name, hash);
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
  SetClassByMainType(found);
  return result;
}

bool VariableResolvesTo(std::string_view name, uint32_t hash, const VariableRecord *record, int32_t tokenClass) {
  VariableRecord *const variable = TokenVariable, *const inLevel = FoundInLevel, *const inStatics = FoundInStatics;
  const int32_t heldClass = TokenClass;
  TokenClass = tokenClass;
  if (hash == 0) hash = HashText31N(name.data(), static_cast<uint32_t>(name.size()));
  VariableResolve(name, hash);
  // A local's slot that found the global of its name keeps it for the call
  // even once a local of that name is made later in it: its first read
  // decided, as every read of the slot decides from its stamp.
  const bool same = (TokenVariable == record && TokenClass == tokenClass) ||
                    (record && record == FollowLinks(FindIn(LevelDictionary(1), name, hash)));
  TokenVariable = variable;
  TokenClass = heldClass;
  FoundInLevel = inLevel;
  FoundInStatics = inStatics;
  return same;
}

// The level whose dictionary VariableResolve looks in first, when it is one of
// a call (not the globals): the current one, or the caller's while the
// current call's arguments are bound.
[[gnu::always_inline]] static inline const StackFrame *ResolutionFrame() {
  if (StackLevel <= 1 || !StackFrames || StackLevel > StackFramesUpper) return nullptr;
  const StackFrame *frame = &StackFrames[StackLevel];
  if (frame->bindingArguments) {
    const int32_t level = frame->argumentScopeLevel;
    if (level <= 1 || level > StackFramesUpper) return nullptr;
    frame = &StackFrames[level];
  }
  return frame;
}

// In line in the token read of a local and in the replay's check of one: the
// link-time optimiser inlines it into both callers, which the compiler cannot
// know when it compiles this file alone.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] bool TokenSlotServe(TokenRecord *slot) {
  const StackFrame *frame = ResolutionFrame();
  if (!frame || !frame->slotsOwner || frame->slotsOwner != slot->SlotFunction) return false;
  VariableRecord *found = nullptr;
  if (slot->SlotNumber >= 0) {
    const uint32_t number = static_cast<uint32_t>(slot->SlotNumber);
    if (number >= static_cast<uint32_t>(frame->slotsUsed)) return false;
    found = frame->slotRecords[number];
  } else {
    // A static: the level's own record of the name would come first.
    const FunctionRecord *function = frame->functionRecord;
    const int32_t number = -2 - slot->SlotNumber;
    if (function != frame->slotsOwner || !function->hasStatics || number < 0 ||
        number >= function->staticSlotCapacity || (number < frame->slotsUsed && frame->slotRecords[number]))
      return false;
    found = function->staticSlots[number];
  }
  if (!found) return false;
  // The dictionary holds this record under the token's name, so the lookup
  // would have stopped at it: the rest is what VariableResolve does.
  if (found->link) found = FollowLinks(found);
  TokenVariable = found;
  SetClassByMainType(found);
  slot->CachedRecord = found;
  slot->CachedScopeSerial = ScopeSerial;
  slot->Class = static_cast<int16_t>(TokenClass);
  return true;
}
#pragma GCC diagnostic pop

void TokenSlotMark(TokenRecord *slot, std::string_view name) {
  // A name found in the globals has no slot: nothing to look up.
  if (!FoundInLevel && !FoundInStatics) return;
  const StackFrame *frame = ResolutionFrame();
  if (!frame || !frame->slotsOwner) return;
  FunctionRecord *owner = frame->slotsOwner;
  const int32_t number = FrameSlotNumber(owner, name, slot->NameHash);
  if (number < 0) return;
  if (FoundInLevel) {
    if (number >= frame->slotsUsed || frame->slotRecords[number] != FoundInLevel) return;
    slot->SlotFunction = owner;
    slot->SlotNumber = number;
    return;
  }
  if (frame->functionRecord != owner || number >= owner->staticSlotCapacity ||
      owner->staticSlots[number] != FoundInStatics)
    return;
  slot->SlotFunction = owner;
  slot->SlotNumber = -2 - number;
}

int32_t UdtLookup(std::string_view name) {
  TokenUdt = UdtDictionary ? static_cast<UdtRecord *>(HashFind(UdtDictionary, name, 0)) : nullptr;
  TokenClass = TokenUdt ? TokenClassUdt : TokenClassUnknown;
  return TokenUdt ? 60 : TokenClassUnknown;
}

VariableRecord *VariableFind(std::string_view name) {
  VariableRecord *found = StackLevelFind(StackLevel, name, 0);
  if (!found && StackLevel > 1) {
    found = FindInStatics(StackLevel, name, 0);
    const StackFrame *frame = StackFrames && StackLevel <= StackFramesUpper ? &StackFrames[StackLevel] : nullptr;
    if (!found && frame && frame->bindingArguments) {
      found = StackLevelFind(frame->argumentScopeLevel, name, 0);
      if (!found && frame->argumentScopeLevel > 1) found = FindInStatics(frame->argumentScopeLevel, name, 0);
    }
    if (!found) found = FindIn(LevelDictionary(1), name, 0);
  }
  return FollowLinks(found);
}
