// Elements of variables of user-defined types: the one path walker that finds
// the place a path such as b(2).corner(2).py names, the readers and writers of
// such places, the assignment statement that begins with a variable of such a
// type, and the release of the strings and Variants that instances hold.
// Instance bytes carry no alignment of their own, so every item is read and
// written with memcpy.
#include "data/data.h"

#include "core/run_error.h"
#include "engine/fast_paths.h"
#include "engine/loader.h"
#include "engine/tokens.h"
#include "resources/messages.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "lib/text/text.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

int64_t ItemCount(const VariableRecord &element) {
  int64_t count = 1;
  for (int k = 0; k < element.dims; ++k) count *= element.sizes[k];
  return count;
}

bool IsPointerToType(const VariableRecord &element) {
  return element.mainType == MainTypeUdt && element.typeCode == TypeCodeUdtString;
}

bool IsNestedByValue(const VariableRecord &element) {
  return element.mainType == MainTypeUdt && element.typeCode != TypeCodeUdtString;
}

// The bytes of one item of an instance element.
int32_t ItemBytes(const VariableRecord &element) {
  if (IsPointerToType(element)) return 4;
  switch (element.mainType) {
    case MainTypeNumber: return TypeCodeSize(element.typeCode);
    case MainTypeString: return element.typeCode == TypeCodeUdtString ? 4 : element.fixedSize;
    case MainTypeGuid: return 16;
    case MainTypeVariant: return 16;
    case MainTypeUdt: return element.elementSize;
    default: return 0;
  }
}

// Calls visit(isVariant, item, otherItem) for every dynamic-string handle and
// Variant of an instance, in element arrays and nested instances too; other
// (null when there is none) is the instance the same items are taken from.
template <class Visit>
void ForEachHandle(const UdtRecord *type, uint8_t *base, const uint8_t *other, Visit &visit) {
  if (!type || !base || !(type->hasDynamicStrings || type->hasVariants) || !type->elementList) return;
  for (int32_t k = 1; k <= type->instanceElementCount; ++k) {
    auto *element = reinterpret_cast<VariableRecord *>(
        static_cast<uintptr_t>(DataObjectGetDword(type->elementList, k)));
    if (!element || element->isStaticElement || element->bytePosition < 1) continue;
    const bool isString = element->mainType == MainTypeString && element->typeCode == TypeCodeUdtString;
    const bool isVariant = element->mainType == MainTypeVariant;
    const bool nested = IsNestedByValue(*element) && element->udt &&
                        (element->udt->hasDynamicStrings || element->udt->hasVariants);
    if (!isString && !isVariant && !nested) continue;
    const int64_t items = ItemCount(*element);
    const int32_t bytes = ItemBytes(*element);
    for (int64_t s = 0; s < items; ++s) {
      const int64_t at = element->bytePosition - 1 + s * bytes;
      const uint8_t *from = other ? other + at : nullptr;
      if (nested) ForEachHandle(element->udt, base + at, from, visit);
      else visit(isVariant, base + at, from);
    }
  }
}

// The name of the token just read (an element name after "."): its kept
// text, else its characters in the source, which end at its next position.
std::string_view ReadName() {
  if (!TokenPointer) return {};
  const int32_t start = static_cast<int32_t>(TokenPointer - TokenArray);
  if (start >= 0 && start < TokenCacheSlots && TokenSlotText(start)) return DynStrView(TokenSlotText(start));
  int32_t length = TokenPointer->TextLength, end = TokenPointer->NextPosition;
  if (length <= 0 || length > end) return {};
  std::string_view name(SourceText + (end - length), static_cast<size_t>(length));
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

// The element record cached for the name just read, when it was looked up in
// type: a parameter of a type may be given instances of other types, and an
// element of one type must never be used on the bytes of another.
VariableRecord *CachedElementOf(const UdtRecord *type) {
  if (TokenCode != TokenClassUdtElement || !TokenVariable || !TokenPointer) return nullptr;
  return TokenPointer->CachedRecord == type ? TokenVariable : nullptr;
}

// The name's slot read as the element name of type from now on: retyped, the
// type in its own cached-record field, the element in the slot behind it.
void CacheElementName(TokenRecord *slot, UdtRecord *type, VariableRecord *element) {
  slot->Kind = slot->Code = slot->Class = static_cast<int16_t>(TokenClassUdtElement);
  slot->CachedRecord = type;
  slot->NextPosition = SourcePosition;
  TokenSlotOwn(SourcePosition).CachedRecord = element;
}

// The element record the name after "." names in type, looked up once per
// source position and type: the name's slot is retyped and the slot behind it
// keeps the record. A cached record lost to a later scan of that slot, or
// looked up in another type, is looked up again.
VariableRecord *ReadElementName(UdtRecord *type) {
  const uint8_t allowUnknown = AllowUnknownIdentifiers, noLookup = NoIdentifierLookup;
  AllowUnknownIdentifiers = NoIdentifierLookup = 1;
  InlineGetToken();
  AllowUnknownIdentifiers = allowUnknown;
  NoIdentifierLookup = noLookup;
  if (AbortFlag) return nullptr;
  if (VariableRecord *cached = CachedElementOf(type)) return cached;
  std::string key = StrUpperCopy(ReadName());
  VariableRecord *element = UdtElementLookup(type ? type->elementDictionary : nullptr, key);
  if (!element) element = UdtElementLookup(type ? type->staticDictionary : nullptr, key);
  TokenRecord *slot = TokenPointer;
  if (slot && !key.empty() && SourcePosition < TokenCacheSlots) CacheElementName(slot, type, element);
  if (!element) RaiseRunTimeError(ErrUdtElementNotFound, key);
  return element;
}

// A "." right at the cursor (no blank before it) continues the path; it is
// consumed. Anything else is left unread.
bool TakePathPoint() {
  const int32_t position = SourcePosition;
  if (!SourceText || position < 0 || position >= TokenCacheSlots || SourceText[position] != '.') return false;
  InlineGetToken();
  if (TokenCode == OpPoint) return true;
  SourcePosition = position;
  return false;
}

// A Single and a Currency read as their 6 and 4 decimals; a dynamic string's
// handle stands where a DWord would.
ExtendedValue ReadNumberAt(uint8_t typeCode, const uint8_t *at) {
  ExtendedValue v = 0;
  if (!NumberLoadTyped(at, typeCode == TypeCodeUdtString ? static_cast<uint8_t>(TypeCodeDWord) : typeCode, v)) return 0;
  if (typeCode == TypeCodeSingle) return RoundTo6Decimals(v);
  if (typeCode == TypeCodeCurrency) return RoundTo4Decimals(v);
  return v;
}

void WriteNumberAt(uint8_t typeCode, uint8_t *at, ExtendedValue x) {
  NumberStoreTyped(at, typeCode == TypeCodeUdtString ? static_cast<uint8_t>(TypeCodeDWord) : typeCode, x,
                   StoreRule::Item);
}

DynString LoadHandle(const uint8_t *at) {
  DynString handle;
  memcpy(&handle, at, sizeof handle);
  return handle;
}

void StoreHandle(uint8_t *at, DynString handle) { memcpy(at, &handle, sizeof handle); }

// The readOptions of a fixed text: the first trimming bit set, then the first
// case bit set.
std::string ApplyReadOptions(std::string text, uint32_t options) {
  auto blank = [](char c) { return c == ' '; };
  if (options & 16) {
    size_t a = 0, b = text.size();
    while (a < b && blank(text[a])) ++a;
    while (b > a && blank(text[b - 1])) --b;
    text = text.substr(a, b - a);
  } else if (options & 32) {
    size_t a = 0;
    while (a < text.size() && blank(text[a])) ++a;
    text.erase(0, a);
  } else if (options & 64) {
    while (!text.empty() && blank(text.back())) text.pop_back();
  }
  if (options & 128) text = AnsiUpper(text);
  else if (options & 256) text = AnsiLower(text);
  else if (options & 512) text = AnsiMixedCase(text);
  return text;
}

std::string ReadTextAt(const VariableRecord &element, const uint8_t *at) {
  const char *bytes = reinterpret_cast<const char *>(at);
  switch (element.typeCode) {
    case TypeCodeUdtString: return std::string(DynStrView(LoadHandle(at)));
    case TypeCodeAsciiz: {
      const size_t n = element.fixedSize > 0 ? static_cast<size_t>(element.fixedSize - 1) : 0;
      return std::string(bytes, strnlen(bytes, n));
    }
    default: {
      std::string text(bytes, static_cast<size_t>(element.mainType == MainTypeGuid ? 16 : element.fixedSize));
      return ApplyReadOptions(std::move(text), element.readOptions);
    }
  }
}

// The last whole instance read as a text: an assignment whose text is that
// operand alone, read last and unchanged, copies its strings and Variants too.
struct InstanceRead {
  const UdtRecord *type;
  const uint8_t *instance;
  int32_t end;  // the cursor after the operand: nothing may run after it
};
InstanceRead LastInstanceRead{};

// The instance bytes of a whole instance.
std::string InstanceText(const UdtPlace &place) {
  if (!place.instance || !place.type) return {};
  LastInstanceRead = {place.type, place.instance, SourcePosition};
  return std::string(reinterpret_cast<const char *>(place.instance), static_cast<size_t>(place.type->sizeInBytes));
}

// Bytes from a text cannot stand for the handles of dynamic strings and
// Variants: a raw write into an instance leaves those (in nested instances
// too) as they were, so no handle is ever forged, shared or lost.
void KeepHandles(const UdtRecord *type, uint8_t *base, const uint8_t *saved) {
  auto keep = [](bool isVariant, uint8_t *item, const uint8_t *from) { memcpy(item, from, isVariant ? 16 : 4); };
  ForEachHandle(type, base, saved, keep);
}

// The handles of source's dynamic strings and Variants (nested instances
// too) copied into base's as new strings and Variants, base's old ones released.
void CopyHandles(const UdtRecord *type, uint8_t *base, const uint8_t *source) {
  auto copy = [](bool isVariant, uint8_t *item, const uint8_t *from) {
    if (isVariant) {
      QvVariant target, value;
      memcpy(&target, item, sizeof target);
      memcpy(&value, from, sizeof value);
      VariantCopy(&target, &value);
      memcpy(item, &target, sizeof target);
    } else {
      DynString handle = LoadHandle(item);
      DynStrAssign(&handle, DynStrView(LoadHandle(from)));
      StoreHandle(item, handle);
    }
  };
  ForEachHandle(type, base, source, copy);
}

// The first bytes of an instance from a text (never more than the type's
// size), its handles kept.
void WriteInstanceBytes(const UdtRecord *type, uint8_t *instance, std::string_view bytes) {
  const size_t size = static_cast<size_t>(type->sizeInBytes);
  const size_t n = bytes.size() < size ? bytes.size() : size;
  if (!(type->hasDynamicStrings || type->hasVariants)) {
    memcpy(instance, bytes.data(), n);
    return;
  }
  const std::string saved(reinterpret_cast<const char *>(instance), size);
  memcpy(instance, bytes.data(), n);
  KeepHandles(type, instance, reinterpret_cast<const uint8_t *>(saved.data()));
}

// The address of item s of a static element's own storage, or null.
uint8_t *StaticItem(const VariableRecord &element, int32_t s) {
  int32_t index = s;
  DataObject *last = ElementTarget(element.dataObject, index);
  if (!ElementExists(last, index)) return nullptr;
  return last->elementData + static_cast<uint32_t>(index - 1) * static_cast<uint32_t>(last->elementSize);
}

}  // namespace

// ---- Member path memos ----
//
// A path read from an instance of a type depends on nothing but the text from
// its first "." and that type, as long as no element of it is an array (its
// subscripts are expressions) or a static element (its own storage), and no
// pointer: it ends at the same element, at the same distance from the
// instance, with the cursor and token globals of its last name's read. Types
// keep their records and layout until the run's types are released, so such
// a memo is stale only when the slots of its text are emptied (the text may
// change there) or the types go. The instance itself is found afresh by
// every walk: a ReDim, an Erase or a new binding of the variable cannot
// touch what a memo keeps.
namespace {

struct MemberPathMemo {
  int32_t start;             // the slot of the path's first "."; -1 for an empty cell
  UdtRecord *type;           // the type of the instance the path is read from
  UdtRecord *lastType;       // the type the last name was looked up in
  VariableRecord *element;   // the element the path ends at; null at a nested instance
  VariableRecord *member;    // the last element named
  int32_t instanceOffset;    // from the first instance to the last one
  int32_t itemOffset;        // from the last instance to the element's bytes
  int32_t end;               // SourcePosition after the path
  int32_t tokenStart;        // TokenStartPosition of the last name's read
  int32_t tokenSlot;         // its TokenPointer
  int32_t tokenClass;        // its TokenClass
  uint8_t verified;          // a later plain walk was seen to end as this one did
};

// Open addressing on the start position; the cells grow by doubling.
std::vector<MemberPathMemo> PathMemos;
size_t PathMemoCount = 0;
int32_t PathMemoLowest = INT32_MAX, PathMemoHighest = -1;

// Bounds the table: a text that keeps changing under its memos cannot make
// it grow without end (a walk that finds it full files nothing).
constexpr size_t PathMemoLimit = size_t{1} << 20;

MemberPathMemo EmptyPathMemo() {
  MemberPathMemo cell{};
  cell.start = -1;
  return cell;
}

size_t PathMemoHash(int32_t start, size_t mask) {
  return (static_cast<uint32_t>(start) * 2654435761u) & mask;
}

MemberPathMemo *PathMemoFind(int32_t start) {
  if (PathMemos.empty()) return nullptr;
  const size_t mask = PathMemos.size() - 1;
  for (size_t i = PathMemoHash(start, mask);; i = (i + 1) & mask) {
    MemberPathMemo &cell = PathMemos[i];
    if (cell.start == start) return &cell;
    if (cell.start < 0) return nullptr;
  }
}

MemberPathMemo *PathMemoCell(int32_t start) {
  if (MemberPathMemo *cell = PathMemoFind(start)) return cell;
  if (PathMemoCount >= PathMemoLimit) return nullptr;
  if ((PathMemoCount + 1) * 2 > PathMemos.size()) {
    std::vector<MemberPathMemo> old;
    old.swap(PathMemos);
    PathMemos.assign(old.empty() ? 64 : old.size() * 2, EmptyPathMemo());
    const size_t mask = PathMemos.size() - 1;
    for (const MemberPathMemo &memo : old) {
      if (memo.start < 0) continue;
      size_t i = PathMemoHash(memo.start, mask);
      while (PathMemos[i].start >= 0) i = (i + 1) & mask;
      PathMemos[i] = memo;
    }
  }
  const size_t mask = PathMemos.size() - 1;
  size_t i = PathMemoHash(start, mask);
  while (PathMemos[i].start >= 0) i = (i + 1) & mask;
  PathMemos[i] = EmptyPathMemo();
  PathMemos[i].start = start;
  ++PathMemoCount;
  if (start < PathMemoLowest) PathMemoLowest = start;
  if (start > PathMemoHighest) PathMemoHighest = start;
  return &PathMemos[i];
}

// What a walk from an instance found, for its memo.
struct WalkTrace {
  bool memoable = true;
  int32_t instanceOffset = 0;
  int32_t itemOffset = 0;
  UdtRecord *lastType = nullptr;
};

// The cursor and token globals a walk left, as its memo keeps them.
void TakeEnd(MemberPathMemo &memo) {
  memo.end = SourcePosition;
  memo.tokenStart = TokenStartPosition;
  memo.tokenSlot = TokenPointer ? static_cast<int32_t>(TokenPointer - TokenArray) : -1;
  memo.tokenClass = TokenClass;
}

bool SameEnd(const MemberPathMemo &memo, const UdtPlace &place, const WalkTrace &trace) {
  return memo.lastType == trace.lastType && memo.element == place.element && memo.member == place.member &&
         memo.instanceOffset == trace.instanceOffset && memo.itemOffset == trace.itemOffset &&
         memo.end == SourcePosition && memo.tokenStart == TokenStartPosition &&
         memo.tokenSlot == (TokenPointer ? static_cast<int32_t>(TokenPointer - TokenArray) : -1) &&
         memo.tokenClass == TokenClass && TokenCode == TokenClassUdtElement && TokenVariable == place.member;
}

// A plain walk that ended well files its memo, or finds the memo it filed
// before confirmed.
void PathMemoFile(int32_t start, UdtRecord *type, const UdtPlace &place, const WalkTrace &trace) {
  if (!trace.memoable || !place.nested || !place.member || !trace.lastType) return;
  if (TokenCode != TokenClassUdtElement || TokenVariable != place.member || !TokenPointer) return;
  MemberPathMemo *memo = PathMemoCell(start);
  if (!memo) return;
  if (memo->type == type && !memo->verified && SameEnd(*memo, place, trace)) {
    memo->verified = 1;
    return;
  }
  *memo = MemberPathMemo{start, type, trace.lastType, place.element, place.member, trace.instanceOffset,
                         trace.itemOffset, 0, 0, 0, 0, 0};
  TakeEnd(*memo);
}

// The memo of the path at start for type, when a walk would end as it says:
// its last name's slot still reads as that element of that type.
const MemberPathMemo *PathMemoServed(int32_t start, const UdtRecord *type) {
  const MemberPathMemo *memo = PathMemoFind(start);
  if (!memo || !memo->verified || memo->type != type) return nullptr;
  if (memo->tokenSlot < 0 || memo->tokenSlot >= TokenCacheSlots || memo->end >= TokenCacheSlots) return nullptr;
  const TokenRecord &name = TokenSlotPeek(memo->tokenSlot);
  if (name.Kind != TokenClassUdtElement || name.CachedRecord != memo->lastType || name.NextPosition != memo->end ||
      name.Class != memo->tokenClass || TokenSlotPeek(memo->end).CachedRecord != memo->member)
    return nullptr;
  return memo;
}

void PathMemoServe(const MemberPathMemo &memo, UdtPlace &place, uint8_t *instance) {
  uint8_t *last = instance + memo.instanceOffset;
  place.nested = 1;
  place.wholeMember = 0;
  place.member = memo.member;
  place.element = memo.element;
  place.item = 1;
  if (memo.element) {
    place.type = memo.lastType;
    place.instance = last;
    place.address = last + memo.itemOffset;
    place.offset += memo.instanceOffset + memo.itemOffset;
  } else {
    place.type = memo.member->udt;
    place.instance = last;
    place.address = last;
    place.offset += memo.instanceOffset;
  }
  SourcePosition = memo.end;
  TokenStartPosition = memo.tokenStart;
  TokenPointer = TokenArray + memo.tokenSlot;
  TokenCode = TokenClassUdtElement;
  TokenClass = memo.tokenClass;
  TokenVariable = memo.member;
}

bool PlainWalkMembers(UdtPlace &place, uint8_t *instance, UdtRecord *type, uint8_t stopAtStatic,
                      uint8_t wholeMembers, WalkTrace &trace);

// The sanitizer build walks the path afresh beside every served memo.
void CheckServedMemo(const MemberPathMemo &memo, const UdtPlace &before, uint8_t *instance, UdtRecord *type,
                     uint8_t stopAtStatic, uint8_t wholeMembers) {
  UdtPlace plain = before;
  WalkTrace trace;
  if (!PlainWalkMembers(plain, instance, type, stopAtStatic, wholeMembers, trace) || AbortFlag)
    FastPathCheckFailed("MemberPathMemo", "a fresh walk of the path failed");
  UdtPlace served = before;
  if (!SameEnd(memo, plain, trace)) FastPathCheckFailed("MemberPathMemo", "a fresh walk ends elsewhere");
  PathMemoServe(memo, served, instance);
  if (served.type != plain.type || served.instance != plain.instance || served.element != plain.element ||
      served.address != plain.address || served.item != plain.item || served.offset != plain.offset ||
      served.nested != plain.nested || served.member != plain.member || served.wholeMember != plain.wholeMember)
    FastPathCheckFailed("MemberPathMemo", "the served place is not the walked one");
}

bool WalkMembers(UdtPlace &place, uint8_t *instance, UdtRecord *type, uint8_t stopAtStatic, uint8_t wholeMembers) {
  const int32_t start = SourcePosition;
  // A walk begun after an error fails at its first name.
  if (MemberPathMemoEnabled && !PathMemos.empty() && !AbortFlag) {
    if (const MemberPathMemo *memo = PathMemoServed(start, type)) {
      if constexpr (FastPathChecks) CheckServedMemo(*memo, place, instance, type, stopAtStatic, wholeMembers);
      PathMemoServe(*memo, place, instance);
      return true;
    }
  }
  WalkTrace trace;
  if (!PlainWalkMembers(place, instance, type, stopAtStatic, wholeMembers, trace)) return false;
  if (MemberPathMemoEnabled && !AbortFlag) PathMemoFile(start, type, place, trace);
  return true;
}

bool PlainWalkMembers(UdtPlace &place, uint8_t *instance, UdtRecord *type, uint8_t stopAtStatic,
                      uint8_t wholeMembers, WalkTrace &trace) {
  uint8_t *const first = instance;
  for (;;) {
    place.type = type;
    place.instance = instance;
    place.element = nullptr;
    if (!TakePathPoint()) {
      // The whole instance; a "." that was read as something else leaves
      // globals of its own.
      if (SourceText && SourcePosition < TokenCacheSlots && SourceText[SourcePosition] == '.') trace.memoable = false;
      trace.instanceOffset = static_cast<int32_t>(instance - first);
      return true;
    }
    place.nested = 1;
    trace.lastType = type;
    VariableRecord *element = ReadElementName(type);
    if (!element) return false;
    int32_t s = 1;
    place.wholeMember = 0;
    if (element->isArray) {
      trace.memoable = false;
      s = ElementIndexInStatement(element, wholeMembers, wholeMembers);
      if (AbortFlag) return false;
      if (s == 0 && wholeMembers) {
        // The whole member array: its place is that of its first item.
        place.wholeMember = 1;
        s = 1;
      } else if (s < 1 || s > ItemCount(*element)) {
        RaiseRunTimeError(ErrSubscriptOutOfRange, "");
        return false;
      }
    }
    place.element = element;
    place.member = element;
    place.item = s;
    if (element->isStaticElement) {
      trace.memoable = false;
      place.address = nullptr;
      if (!IsNestedByValue(*element) || stopAtStatic) return true;
      instance = StaticItem(*element, s);
      if (!instance) {
        RaiseRunTimeError(ErrSubscriptOutOfRange, "");
        return false;
      }
      place.offset = 0;
      type = element->udt;
      continue;
    }
    const int32_t itemOffset = element->bytePosition - 1 + (s - 1) * ItemBytes(*element);
    place.address = instance + itemOffset;
    if (IsNestedByValue(*element)) {
      instance = place.address;
      place.offset += itemOffset;
      type = element->udt;
      continue;
    }
    place.offset += itemOffset;
    trace.instanceOffset = static_cast<int32_t>(instance - first);
    trace.itemOffset = itemOffset;
    // A pointer holds an address that nothing here can vouch for: no path
    // leads through it.
    if (IsPointerToType(*element)) {
      trace.memoable = false;
      if (SourceText && SourcePosition < TokenCacheSlots && SourceText[SourcePosition] == '.') {
        RaiseRunTimeError(ErrUdtElementNotFound,
                          std::string_view(element->name, strnlen(element->name, sizeof element->name)));
        return false;
      }
    }
    return true;
  }
}

// The sanitizer build walks the path afresh beside every member read that a
// replayed program takes from a kept path: it must end at the same element
// and bytes. The walk reads tokens, so the cursor and globals are put back.
void CheckKeptMember(int32_t start, uint8_t *instance, UdtRecord *type, const VariableRecord *element,
                     const uint8_t *at) {
  const int32_t position = SourcePosition, tokenStart = TokenStartPosition, code = TokenCode, tokenClass = TokenClass;
  TokenRecord *pointer = TokenPointer;
  VariableRecord *variable = TokenVariable;
  KeywordRecord *keyword = TokenKeyword;
  SourcePosition = start;
  UdtPlace place{};
  WalkTrace trace;
  const bool walked = PlainWalkMembers(place, instance, type, 0, 0, trace) && !AbortFlag;
  if (!walked) FastPathCheckFailed("MemberReplay", "a fresh walk of the path failed");
  if (place.element != element || place.address != at)
    FastPathCheckFailed("MemberReplay", "a fresh walk ends at another member");
  SourcePosition = position;
  TokenStartPosition = tokenStart;
  TokenCode = code;
  TokenClass = tokenClass;
  TokenPointer = pointer;
  TokenVariable = variable;
  TokenKeyword = keyword;
}

// The numeric item a kept member path names, in the instance the plain walk
// starts from: the variable's link chain followed, its instance elementIndex
// (0 taken as 1) found as UdtPathWalk finds it, the memo served for that
// instance's type as WalkMembers serves it. Null where the walk must decide.
[[gnu::always_inline]] inline uint8_t *KeptMemberItem(VariableRecord *record, int32_t elementIndex, int32_t start,
                                                     uint8_t &typeCode) {
  if (!MemberPathMemoEnabled || PathMemos.empty() || !record) return nullptr;
  while (record->link) record = record->link;
  int32_t index = elementIndex < 1 ? 1 : elementIndex;
  DataObject *last = ElementTarget(record->dataObject, index);
  if (!ElementExists(last, index)) return nullptr;
  uint8_t *instance =
      last->elementData + static_cast<uint32_t>(index - 1) * static_cast<uint32_t>(last->elementSize);
  const MemberPathMemo *memo = PathMemoServed(start, record->udt);
  if (!memo) return nullptr;
  const VariableRecord *element = memo->element;
  if (!element || element->mainType != MainTypeNumber || element->isArray || element->isStaticElement)
    return nullptr;
  uint8_t *at = instance + memo->instanceOffset + memo->itemOffset;
  if constexpr (FastPathChecks) CheckKeptMember(start, instance, record->udt, element, at);
  typeCode = element->typeCode;
  return at;
}

}  // namespace

bool UdtPlaceIsPlainNumber(const UdtPlace &place) {
  const VariableRecord *element = place.element;
  return element && element->mainType == MainTypeNumber && !element->isArray && !element->isStaticElement &&
         place.address;
}

bool KeptMemberNumber(VariableRecord *record, int32_t elementIndex, int32_t start, ExtendedValue &value) {
  uint8_t typeCode = 0;
  const uint8_t *at = KeptMemberItem(record, elementIndex, start, typeCode);
  if (!at) return false;
  value = ReadNumberAt(typeCode, at);
  return true;
}

int32_t MemberPathMemosVerified() {
  int32_t count = 0;
  for (const MemberPathMemo &memo : PathMemos) count += memo.start >= 0 && memo.verified;
  return count;
}

void MemberPathMemoRelease(int32_t from, int32_t to) {
  if (PathMemoCount == 0 || to <= PathMemoLowest || from > PathMemoHighest) return;
  std::vector<MemberPathMemo> kept;
  for (const MemberPathMemo &memo : PathMemos)
    if (memo.start >= 0 && (memo.start < from || memo.start >= to)) kept.push_back(memo);
  std::vector<MemberPathMemo>().swap(PathMemos);
  PathMemoCount = 0;
  PathMemoLowest = INT32_MAX;
  PathMemoHighest = -1;
  for (const MemberPathMemo &memo : kept)
    if (MemberPathMemo *cell = PathMemoCell(memo.start)) *cell = memo;
}

VariableRecord *UdtElementLookup(HashTable *dictionary, std::string_view name) {
  if (!dictionary || name.empty()) return nullptr;
  return static_cast<VariableRecord *>(HashFind(dictionary, name, 0));
}

bool UdtPathWalk(uint32_t baseAddress, uint8_t indexGiven, int32_t byteOffset, VariableRecord *record,
                 int32_t elementIndex, UdtPlace &place, uint8_t stopAtStatic, uint8_t wholeMembers) {
  place = UdtPlace{};
  if (!record) return false;
  while (record->link) record = record->link;
  uint8_t *instance = nullptr;
  if (baseAddress) {
    instance = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(baseAddress)) + byteOffset;
  } else {
    if (!indexGiven) {
      if (record->isArray) {
        if (!record->dimensioned) {
          RaiseRunTimeError(ErrVariableNotDimensioned, "");
          return false;
        }
        elementIndex = ElementIndexInStatement(record, 0, 0);
      } else {
        elementIndex = 1;
      }
      if (AbortFlag) return false;
    }
    int32_t index = elementIndex < 1 ? 1 : elementIndex;
    DataObject *last = ElementTarget(record->dataObject, index);
    if (!ElementExists(last, index)) {
      RaiseRunTimeError(ErrSubscriptOutOfRange, "");
      return false;
    }
    instance = last->elementData + static_cast<uint32_t>(index - 1) * static_cast<uint32_t>(last->elementSize) +
               byteOffset;
    place.elementIndex = elementIndex < 1 ? 1 : elementIndex;
  }
  place.variable = record;
  place.offset = byteOffset;
  place.pathStart = SourcePosition;
  return WalkMembers(place, instance, record->udt, stopAtStatic, wholeMembers);
}

int32_t UdtPlaceValue(const UdtPlace &place, ExtendedValue &number, DynString &text) {
  const VariableRecord *element = place.element;
  if (!element) {
    DynStrAssign(&text, InstanceText(place));
    return MainTypeString;
  }
  if (element->isStaticElement) {
    switch (element->mainType) {
      case MainTypeNumber:
        number = ElementGetNumber(element->dataObject, place.item);
        return MainTypeNumber;
      case MainTypeString:
      case MainTypeGuid: {
        DynString value = ElementGetString(element->dataObject, place.item);
        DynStrAssign(&text, DynStrView(value));
        DynStrFree(value);
        return MainTypeString;
      }
      case MainTypeVariant: {
        if (ElementVariantType(element->dataObject, place.item) == VT_BSTR) {
          DynString value = VariantElementText(element->dataObject, place.item);
          DynStrAssign(&text, DynStrView(value));
          DynStrFree(value);
          return MainTypeString;
        }
        number = VariantElementNumber(element->dataObject, place.item);
        return MainTypeNumber;
      }
      case MainTypeUdt:
        if (const uint8_t *at = StaticItem(*element, place.item)) {
          if (IsPointerToType(*element)) {
            number = ReadNumberAt(TypeCodeDWord, at);
            return MainTypeNumber;
          }
          DynStrAssign(&text, {reinterpret_cast<const char *>(at), static_cast<size_t>(element->elementSize)});
          return MainTypeString;
        }
        return 0;
      default:
        return 0;
    }
  }
  const uint8_t *at = place.address;
  if (!at) return 0;
  if (IsPointerToType(*element)) {
    number = ReadNumberAt(TypeCodeDWord, at);
    return MainTypeNumber;
  }
  switch (element->mainType) {
    case MainTypeNumber:
      number = ReadNumberAt(element->typeCode, at);
      return MainTypeNumber;
    case MainTypeString:
    case MainTypeGuid:
      DynStrAssign(&text, ReadTextAt(*element, at));
      return MainTypeString;
    case MainTypeVariant: {
      QvVariant view;
      memcpy(&view, at, sizeof view);
      if (view.vt == VT_BSTR) {
        DynString value = VariantValueText(view);
        DynStrAssign(&text, DynStrView(value));
        DynStrFree(value);
        return MainTypeString;
      }
      number = VariantValueNumber(view);
      return MainTypeNumber;
    }
    default:
      return 0;
  }
}

int32_t UdtPlaceMainType(const UdtPlace &place, bool &changes) {
  changes = false;
  const VariableRecord *element = place.element;
  if (!element) return MainTypeString;
  if (IsPointerToType(*element)) return MainTypeNumber;
  switch (element->mainType) {
    case MainTypeNumber: return MainTypeNumber;
    case MainTypeString: case MainTypeGuid: case MainTypeUdt: return MainTypeString;
    case MainTypeVariant: {
      changes = true;
      QvVariant view;
      VariantInit(&view);
      if (element->isStaticElement) {
        return ElementVariantType(element->dataObject, place.item) == VT_BSTR ? MainTypeString : MainTypeNumber;
      }
      if (place.address) memcpy(&view, place.address, sizeof view);
      return view.vt == VT_BSTR ? MainTypeString : MainTypeNumber;
    }
    default: return 0;
  }
}

int32_t UdtElementParse(uint32_t baseAddress, uint8_t indexGiven, int32_t byteOffset, VariableRecord *record,
                        int32_t elementIndex, ExtendedValue &numberResult, DynString &stringResult) {
  UdtPlace place;
  if (!UdtPathWalk(baseAddress, indexGiven, byteOffset, record, elementIndex, place, 0)) return 0;
  return UdtPlaceValue(place, numberResult, stringResult);
}

int32_t UdtElementLocate(uint32_t baseAddress, uint8_t indexGiven, int32_t byteOffset, VariableRecord *record,
                          int32_t elementIndex) {
  UdtPlace place;
  if (!UdtPathWalk(baseAddress, indexGiven, byteOffset, record, elementIndex, place, 1)) return 0;
  if (!place.element) {
    // No element named, or the path stops at a nested instance.
    InlineGetToken();
    std::string text(ReadName());
    TokenPutBack(0);
    RaiseRunTimeError(ErrUdtElementNotFound, text);
    return 0;
  }
  int32_t start = byteOffset;
  if (baseAddress) start = static_cast<int32_t>(baseAddress) + byteOffset;
  else if (!indexGiven && place.type && place.variable && place.variable->udt)
    start = (place.elementIndex - 1) * place.variable->udt->sizeInBytes + byteOffset;
  return start + (place.offset - byteOffset);
}

// ---- Stores ----

namespace {

bool IsAppend(int32_t op) { return op == OpAddAssign || op == OpConcatAssign || op == OpPointAssign; }

// The right-hand value combined with the item's current value by op.
bool Combine(int32_t op, ExtendedValue current, ExtendedValue &value) {
  switch (op) {
    case OpAssign: return true;
    case OpAddAssign: value = current + value; return true;
    case OpSubAssign: value = current - value; return true;
    case OpMulAssign: value = current * value; return true;
    case OpDivAssign:
      if (value == 0) {
        RaiseRunTimeError(ErrDivisionByZero, "");
        return false;
      }
      value = current / value;
      return true;
    case OpIntDivAssign: {
      const ExtendedValue divisor = RoundHalfEven(value);
      if (divisor == 0) {
        RaiseRunTimeError(ErrDivisionByZero, "");
        return false;
      }
      value = truncl(RoundHalfEven(current) / divisor);
      return true;
    }
    default:
      RaiseRunTimeError(ErrAssignmentTypeNotSupported, "");
      return false;
  }
}

void StoreFixedText(uint8_t *at, std::string_view text, int32_t n, char pad) {
  const size_t size = static_cast<size_t>(n);
  const size_t taken = text.size() < size ? text.size() : size;
  memcpy(at, text.data(), taken);
  memset(at + taken, pad, size - taken);
}

void StoreAsciiz(uint8_t *at, std::string_view text, int32_t n, bool keepTail) {
  if (n < 1) return;
  const size_t room = static_cast<size_t>(n - 1);
  if (text.size() > room) text = text.substr(0, room);
  memcpy(at, text.data(), text.size());
  if (keepTail) at[text.size()] = 0;
  else memset(at + text.size(), 0, static_cast<size_t>(n) - text.size());
}

// A numeric item of an instance or the pointer to the own type.
void StoreNumberItem(const VariableRecord &element, uint8_t *at, int32_t op, ExtendedValue value) {
  const uint8_t typeCode = IsPointerToType(element) ? static_cast<uint8_t>(TypeCodeDWord) : element.typeCode;
  ExtendedValue current = op == OpAssign ? 0 : ReadNumberAt(typeCode, at);
  if (!Combine(op, current, value)) return;
  WriteNumberAt(typeCode, at, value);
}

void StoreStaticNumber(const VariableRecord &element, int32_t s, int32_t op, ExtendedValue value) {
  DataObject *object = element.dataObject;
  int32_t index = s;
  DataObject *last = ElementTarget(object, index);
  if (!ElementExists(last, index)) return;
  switch (op) {
    case OpAssign: ElementStoreNumber(object, value, s); return;
    case OpAddAssign:
    case OpSubAssign: {
      if (last->typeCode == TypeCodeSingle) value = RoundTo6Decimals(value);
      else if (last->typeCode == TypeCodeCurrency) value = RoundTo4Decimals(value);
      ExtendedValue current = ElementGetNumber(object, s);
      value = op == OpAddAssign ? current + value : current - value;
      uint8_t *at = last->elementData + static_cast<uint32_t>(index - 1) * static_cast<uint32_t>(last->elementSize);
      if (last->typeCode == TypeCodeSingle) {
        float v = ToSingle(value);
        memcpy(at, &v, 4);
      } else {
        WriteNumberAt(last->typeCode, at, value);
      }
      return;
    }
    case OpMulAssign: ElementMultiplyNumberAt(object, value, s); return;
    case OpDivAssign:
      if (value == 0) {
        RaiseRunTimeError(ErrDivisionByZero, "");
        return;
      }
      ElementDivideNumberAt(object, value, s);
      return;
    case OpIntDivAssign:
      if (RoundHalfEven(value) == 0) {
        RaiseRunTimeError(ErrDivisionByZero, "");
        return;
      }
      ElementIntDivideNumberAt(object, value, s);
      return;
    default:
      RaiseRunTimeError(ErrAssignmentTypeNotSupported, "");
      return;
  }
}

void StoreTextItem(const VariableRecord &element, uint8_t *at, int32_t op, std::string_view text) {
  const bool append = IsAppend(op);
  switch (element.typeCode) {
    case TypeCodeUdtString: {
      if (op != OpAssign && !append) break;
      DynString handle = LoadHandle(at);
      if (op == OpAssign) DynStrAssign(&handle, text);
      else DynStrAppend(&handle, text);
      StoreHandle(at, handle);
      return;
    }
    case TypeCodeAsciiz:
      if (op == OpAssign) {
        StoreAsciiz(at, text, element.fixedSize, false);
        return;
      }
      if (append) {
        const char *bytes = reinterpret_cast<const char *>(at);
        std::string joined(bytes, strnlen(bytes, static_cast<size_t>(element.fixedSize)));
        joined += text;
        StoreAsciiz(at, joined, element.fixedSize, true);
        return;
      }
      break;
    default:
      if (op == OpAssign) {
        StoreFixedText(at, text, element.mainType == MainTypeGuid ? 16 : element.fixedSize, ' ');
        return;
      }
      break;
  }
  RaiseRunTimeError(ErrAssignmentTypeNotSupported, "");
}

// The next value of the statement as a Variant; false after an error.
bool ReadVariantValue(QvVariant &work) {
  uint8_t variantMark = 0, numericType = 0;
  const int32_t kind = DetermineTypeEx(variantMark, numericType);
  if (AbortFlag) return false;
  if (kind == MainTypeNumber) {
    ExtendedValue value = 0;
    Quorvelin_ParseNumber(&value);
    if (AbortFlag) return false;
    VariantFromNumber(work, value, numericType);
    return !AbortFlag;
  }
  if (kind == MainTypeString) {
    DynString text = nullptr;
    ParseStringText(text);
    if (!AbortFlag) VariantFromString(work, DynStrView(text));
    DynStrFree(text);
    return !AbortFlag;
  }
  RaiseRunTimeError(ErrAssignmentTypeNotSupported, "");
  return false;
}

// One value of the statement stored into item s of the element at place.
void StoreOneValue(const VariableRecord &element, uint8_t *at, int32_t s, int32_t op) {
  if (element.mainType == MainTypeNumber || IsPointerToType(element)) {
    ExtendedValue value = 0;
    InlineAtomArgument(value, InlineStatementForm);
    if (AbortFlag) return;
    if (element.isStaticElement) StoreStaticNumber(element, s, op, value);
    else StoreNumberItem(element, at, op, value);
    return;
  }
  if (element.mainType == MainTypeString || element.mainType == MainTypeGuid) {
    DynString text = nullptr;
    ParseStringText(text);
    if (!AbortFlag) {
      if (element.isStaticElement) {
        if (op == OpAssign) ElementStoreString(element.dataObject, DynStrView(text), s);
        else if (IsAppend(op)) ElementAppendString(element.dataObject, DynStrView(text), s);
        else RaiseRunTimeError(ErrAssignmentTypeNotSupported, "");
      } else {
        StoreTextItem(element, at, op, DynStrView(text));
      }
    }
    DynStrFree(text);
    return;
  }
  if (element.mainType == MainTypeVariant) {
    QvVariant work;
    VariantInit(&work);
    if (ReadVariantValue(work)) VariantUdtElementAssignAt(at, work, op);
    VariantClear(&work);
    return;
  }
  RaiseRunTimeError(ErrAssignmentTypeNotSupported, "");
}

}  // namespace

void VariantUdtElementAssignAt(uint8_t *at, const QvVariant &source, int32_t op) {
  if (!at) return;
  QvVariant item;
  memcpy(&item, at, sizeof item);
  if (source.vt == VT_BSTR) {
    if (op == OpAssign) {
      VariantClear(&item);
      VariantCopy(&item, &source);
    } else if (op == OpAddAssign || op == OpConcatAssign) {
      DynString left = VariantValueText(item);
      std::string joined(DynStrView(left));
      DynStrFree(left);
      joined += DynStrView(source.u.bstrVal);
      VariantFromString(item, joined);
    } else {
      RaiseRunTimeError(ErrAssignmentTypeNotSupported, "String assignment for VariantUDT element");
      return;
    }
  } else if (op == OpAssign) {
    VariantClear(&item);
    VariantCopy(&item, &source);
  } else if (op >= OpAddAssign && op <= OpIntDivAssign) {
    ExtendedValue value = VariantValueNumber(source);
    if (!Combine(op, VariantValueNumber(item), value)) return;
    VariantClear(&item);
    VariantInit(&item);
    item.vt = VT_R8;
    item.u.r8 = ToDouble(value);
  } else {
    RaiseRunTimeError(ErrAssignmentTypeNotSupported, "Numeric assignment for VariantUDT element");
    return;
  }
  memcpy(at, &item, sizeof item);
}

void AssignUdtVariable(VariableRecord *record, int32_t elementIndex, uint8_t indexGiven) {
  UdtPlace place;
  if (!UdtPathWalk(0, indexGiven, 0, record, elementIndex, place, 1)) return;
  const VariableRecord *element = place.element;
  // A static Variant or instance of a type has no store of its own here.
  if (element && element->isStaticElement &&
      (element->mainType == MainTypeVariant || element->mainType == MainTypeUdt)) {
    RaiseRunTimeError(ErrAssignmentTypeNotSupported, "");
    return;
  }
  // A "=" into a plain numeric item whose expression is a single plain
  // operand or has a verified program: its value is found without the reads
  // of the "=" and of the operand, ending with the globals they leave, and
  // stored as the item's store stores it.
  if (MemberReplayEnabled && UdtPlaceIsPlainNumber(place)) {
    ExtendedValue value = 0;
    int64_t whole = 0;
    if (QuickAssignedValue(value, whole)) {
      StoreNumberItem(*element, place.address, OpAssign, value);
      return;
    }
  }
  InlineGetToken();
  if (AbortFlag) return;
  const int32_t op = TokenCode;
  if (TokenClass != TokenClassDelimiter && TokenClass != TokenClassRelational) {
    RaiseRunTimeError(ErrUdtAssignment, "");
    return;
  }
  if (op < OpAssign || op > OpPointAssign) {
    RaiseRunTimeError(ErrUdtAssignment, "");
    return;
  }
  if (!element) {
    // Every operator acts as "=" on a whole instance.
    if (!place.nested && place.variable && place.variable->isAt) {
      ExtendedValue value = 0;
      Quorvelin_ParseNumber(&value);
      if (!AbortFlag) DataObjectSetAt(place.variable->dataObject, static_cast<uint32_t>(RoundToInt64(value)));
      return;
    }
    DynString text = nullptr;
    LastInstanceRead = {};
    ParseStringText(text);
    const InstanceRead source = LastInstanceRead;
    LastInstanceRead = {};
    if (!AbortFlag && place.instance && place.type) {
      std::string_view bytes = DynStrView(text);
      const int32_t size = place.type->sizeInBytes;
      // Another instance of the same type, whole and unchanged: a copy of it,
      // its strings and Variants duplicated.
      if (source.type == place.type && source.instance && source.instance != place.instance &&
          source.end == SourcePosition &&
          bytes.size() == static_cast<size_t>(size) && memcmp(source.instance, bytes.data(), bytes.size()) == 0) {
        WriteInstanceBytes(place.type, place.instance, bytes);
        CopyHandles(place.type, place.instance, source.instance);
        DynStrFree(text);
        return;
      }
      if (!place.nested) {
        WriteInstanceBytes(place.type, place.instance, bytes);
      } else {
        std::string padded(bytes.substr(0, static_cast<size_t>(size)));
        padded.resize(static_cast<size_t>(size), ' ');
        WriteInstanceBytes(place.type, place.instance, padded);
      }
    }
    DynStrFree(text);
    return;
  }
  const int64_t count = ItemCount(*element);
  const int32_t itemBytes = ItemBytes(*element);
  int32_t s = place.item;
  uint8_t *at = place.address;
  for (;;) {
    StoreOneValue(*element, at, s, op);
    if (AbortFlag || !element->isArray) return;
    if (!TokenNextIs(OpComma)) {
      TokenPutBack(0);
      return;
    }
    if (s + 1 > count) {
      RaiseRunTimeError(ErrSubscriptOutOfRange, "");
      return;
    }
    ++s;
    if (at) at += itemBytes;
  }
}

// ---- Elements by record: the stores and reads of Incr, Decr, Assign and modules ----

namespace {

// Instance elementIndex (0 taken as 1) of a variable of a user-defined type;
// null, with error 400 when the variable has no such instance.
uint8_t *RecordInstance(VariableRecord *variable, int32_t elementIndex) {
  while (variable->link) variable = variable->link;
  if (variable->mainType != MainTypeUdt || !variable->udt) return nullptr;
  int32_t index = elementIndex < 1 ? 1 : elementIndex;
  DataObject *last = ElementTarget(variable->dataObject, index);
  if (!ElementExists(last, index)) {
    RaiseRunTimeError(ErrSubscriptOutOfRange, "");
    return nullptr;
  }
  return last->elementData + static_cast<uint32_t>(index - 1) * static_cast<uint32_t>(last->elementSize);
}

// Item subIndex (0 taken as 1) of an instance element; null, with error 400,
// when the element has no such item or the item would not lie inside an
// instance of the variable's type.
uint8_t *RecordItem(const VariableRecord *variable, uint8_t *instance, const VariableRecord &element,
                    int32_t subIndex) {
  while (variable->link) variable = variable->link;
  const int32_t s = subIndex < 1 ? 1 : subIndex;
  const int64_t bytes = ItemBytes(element);
  const int64_t start = element.bytePosition - 1 + (s - 1) * bytes;
  if (s > ItemCount(element) || element.bytePosition < 1 || start + bytes > variable->udt->sizeInBytes) {
    RaiseRunTimeError(ErrSubscriptOutOfRange, "");
    return nullptr;
  }
  return instance + start;
}

}  // namespace

ExtendedValue UdtElementGetNumber(VariableRecord *variableRecord, int32_t elementIndex, VariableRecord *elementRecord,
                                  int32_t subIndex) {
  if (!variableRecord || !elementRecord || elementRecord->mainType != MainTypeNumber) return 0;
  const int32_t s = subIndex < 1 ? 1 : subIndex;
  if (elementRecord->isStaticElement) {
    if (!StaticItem(*elementRecord, s)) return 0;
    return ElementGetNumber(elementRecord->dataObject, s);
  }
  uint8_t *instance = RecordInstance(variableRecord, elementIndex);
  if (!instance) return 0;
  const uint8_t *at = RecordItem(variableRecord, instance, *elementRecord, s);
  return at ? ReadNumberAt(elementRecord->typeCode, at) : 0;
}

ExtendedValue UdtElementIncrement(VariableRecord *variableRecord, int32_t elementIndex, VariableRecord *elementRecord,
                                  int32_t subIndex) {
  return UdtElementGetNumber(variableRecord, elementIndex, elementRecord, subIndex);
}

int32_t UdtElementChangeNumeric(VariableRecord *variableRecord, int32_t elementIndex, VariableRecord *elementRecord,
                                int32_t subIndex, ExtendedValue value, DynString text) {
  if (!variableRecord) return 0;
  if (elementRecord && elementRecord->mainType == MainTypeUdt) {
    RaiseRunTimeError(ErrRunTime, "Error in UDT_ElementChange. Please report code UDTCW8000");
    return 0;
  }
  const std::string_view bytes = DynStrView(text);
  const int32_t s = subIndex < 1 ? 1 : subIndex;
  if (elementRecord && elementRecord->isStaticElement) {
    if (!StaticItem(*elementRecord, s)) return 0;
    if (elementRecord->mainType == MainTypeNumber) ElementStoreNumber(elementRecord->dataObject, value, s);
    else if (elementRecord->mainType == MainTypeString) ElementStoreString(elementRecord->dataObject, bytes, s);
    return 0;
  }
  uint8_t *instance = RecordInstance(variableRecord, elementIndex);
  if (!instance) return 0;
  if (!elementRecord) {
    VariableRecord *variable = variableRecord;
    while (variable->link) variable = variable->link;
    WriteInstanceBytes(variable->udt, instance, bytes);
    return 0;
  }
  if (elementRecord->mainType != MainTypeNumber && elementRecord->mainType != MainTypeString) return 0;
  uint8_t *at = RecordItem(variableRecord, instance, *elementRecord, s);
  if (!at) return 0;
  if (elementRecord->mainType == MainTypeNumber) {
    WriteNumberAt(elementRecord->typeCode, at, value);
    return 0;
  }
  switch (elementRecord->typeCode) {
    case TypeCodeUdtString: {
      DynString handle = LoadHandle(at);
      DynStrAssign(&handle, bytes);
      StoreHandle(at, handle);
      break;
    }
    case TypeCodeAsciiz: StoreAsciiz(at, bytes, elementRecord->fixedSize, false); break;
    default: StoreFixedText(at, bytes, elementRecord->fixedSize, ' '); break;
  }
  return 0;
}

QV_API int32_t QV_STDCALL Quorvelin_ChangeVariableUDTDirect(void *variableRecord, int32_t elementIndex,
                                                            DynString text) try {
  if (variableRecord)
    UdtElementChangeNumeric(static_cast<VariableRecord *>(variableRecord), elementIndex, nullptr, 0, 0, text);
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

// ---- The text of an instance for UDT_ElementsData_Join ----

std::string UdtInstanceJoinText(const UdtRecord *type, const uint8_t *instance, std::string_view separator) {
  std::string text;
  if (!type || !instance || !type->elementList) return text;
  for (int32_t k = 1; k <= type->instanceElementCount; ++k) {
    const auto *element = reinterpret_cast<const VariableRecord *>(
        static_cast<uintptr_t>(DataObjectGetDword(type->elementList, k)));
    if (k > 1) text += separator;
    if (!element || element->isStaticElement) continue;
    const uint8_t *first = instance + element->bytePosition - 1;
    if (element->mainType == MainTypeNumber || IsPointerToType(*element)) {
      // Every item; a Currency exactly as stored, a self pointer as a DWord.
      const uint8_t typeCode = IsPointerToType(*element) ? static_cast<uint8_t>(TypeCodeDWord) : element->typeCode;
      const int32_t bytes = ItemBytes(*element);
      const int64_t items = ItemCount(*element);
      for (int64_t s = 0; s < items; ++s) {
        if (s > 0) text += separator;
        ExtendedValue value;
        if (typeCode == TypeCodeCurrency) {
          int64_t scaled;
          memcpy(&scaled, first + s * bytes, 8);
          value = static_cast<ExtendedValue>(scaled) / 10000;
        } else {
          value = ReadNumberAt(typeCode, first + s * bytes);
        }
        text += NumberToText(value, 15, false);
      }
    } else if (element->mainType == MainTypeString) {
      // The first item only, without its readOptions.
      const char *bytes = reinterpret_cast<const char *>(first);
      if (element->typeCode == TypeCodeUdtString) text += DynStrView(LoadHandle(first));
      else if (element->typeCode == TypeCodeAsciiz)
        text.append(bytes, strnlen(bytes, element->fixedSize > 0 ? static_cast<size_t>(element->fixedSize - 1) : 0));
      else text.append(bytes, static_cast<size_t>(element->fixedSize > 0 ? element->fixedSize : 0));
    }
  }
  return text;
}

// ---- Release ----

namespace {

void ReleaseInstance(const UdtRecord *type, uint8_t *base) {
  auto release = [](bool isVariant, uint8_t *item, const uint8_t *) {
    if (isVariant) {
      QvVariant value;
      memcpy(&value, item, sizeof value);
      VariantClear(&value);
      memcpy(item, &value, sizeof value);
    } else {
      DynStrFree(LoadHandle(item));
      StoreHandle(item, nullptr);
    }
  };
  ForEachHandle(type, base, nullptr, release);
}

}  // namespace

void UdtReleaseStrings(const VariableRecord &record) {
  // Storage placed at an address holds nothing of the record's own, unless
  // it took bytes of its own when what it stood for went (DataObjectFollow).
  if (record.link || record.mainType != MainTypeUdt) return;
  if (record.isAt && (!record.dataObject || record.dataObject->isAt)) return;
  UdtReleaseObjectStrings(record.udt, record.dataObject);
}

void UdtReleaseObjectStrings(const UdtRecord *type, DataObject *object) {
  if (!type || !object || object->isAt || object->link || !object->elementData) return;
  if (!(type->hasDynamicStrings || type->hasVariants)) return;
  for (int32_t i = 0; i < object->count; ++i)
    ReleaseInstance(type, object->elementData + static_cast<uint32_t>(i) * static_cast<uint32_t>(object->elementSize));
}

// ---- Addresses ----

uint32_t VariableAddressResolve(VariableRecord *variable, int32_t subscriptsOptional, VariableRecord **outRecord,
                                int32_t *outSize, int32_t *outMainType, int32_t *outTypeCode,
                                int32_t *outElementIndex) {
  if (!variable) return 0;
  VariableRecord *record = variable;
  while (record->link) record = record->link;
  const uint8_t whole = subscriptsOptional ? 1 : 0;
  int32_t index = 1;
  if (record->isArray) {
    if (!record->dimensioned) {
      RaiseRunTimeError(ErrVariableNotDimensioned, "");
      return 0;
    }
    index = ElementIndexInStatement(record, whole, whole);
    if (AbortFlag) return 0;
    if (outElementIndex) *outElementIndex = index;
  } else if (outElementIndex) {
    *outElementIndex = 0;
  }
  int32_t target = index < 1 ? 1 : index;
  DataObject *last = ElementTarget(record->dataObject, target);
  const int32_t typeSize = record->udt ? record->udt->sizeInBytes : 0;
  if (outMainType) *outMainType = MainTypeUdt;
  if (outTypeCode) *outTypeCode = TypeCodeUdt;
  if (outRecord) *outRecord = record;
  if (outSize) {
    if (!outElementIndex) *outSize = typeSize;
    else if (*outElementIndex == 0) *outSize = static_cast<int32_t>(static_cast<uint32_t>(last ? last->count : 1) *
                                                                     static_cast<uint32_t>(typeSize));
    else *outSize = last ? last->elementSize : typeSize;
  }
  const uint32_t address = last ? ElementDataAddress(last, target) : 0;
  // The whole array names no element to walk into.
  if (index == 0) return address;
  // A path only adds offsets, so storage at address 0 (a Ptr variable not
  // yet given an address) is walked from a stand-in base that is taken off
  // again: its members lie at their offsets from 0, and no byte is touched.
  constexpr uint32_t StandInBase = 0x10000;
  const uint32_t base = address ? address : StandInBase;
  // Past a static element the walk is in that element's own storage.
  auto placed = [address, typeSize](uint32_t at) {
    return address || at < StandInBase || at - StandInBase >= static_cast<uint32_t>(typeSize) ? at
                                                                                            : at - StandInBase;
  };
  UdtPlace place;
  if (!UdtPathWalk(base, 1, 0, record, target, place, 0, whole)) return 0;
  if (!place.nested) return address;
  if (outElementIndex) *outElementIndex = 0;
  VariableRecord *element = place.element;
  if (!element) {
    // The path ends at a nested instance (or at all of a nested array).
    if (outRecord) *outRecord = place.member;
    if (outSize) {
      *outSize = place.wholeMember && place.member ? place.member->totalBytes
                                                   : (place.type ? place.type->sizeInBytes : 0);
    }
    return placed(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(place.instance)));
  }
  if (outRecord) *outRecord = element;
  if (outMainType) *outMainType = element->mainType;
  if (outTypeCode) *outTypeCode = element->typeCode;
  if (outSize) {
    const int32_t item = ItemBytes(*element);
    *outSize = !place.wholeMember ? item
               : element->isStaticElement ? static_cast<int32_t>(ItemCount(*element) * item)
                                          : element->totalBytes;
  }
  if (element->isStaticElement)
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(StaticItem(*element, place.item)));
  return placed(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(place.address)));
}

// ---- Element names after a "." read by keyword handlers ----
namespace {

// The name of the token just read: its kept text, else its characters in the
// source, which end at its next position (a slot the pre-parse resolved to
// something else still holds the name there).
std::string_view MemberNameJustRead() {
  if (!TokenPointer) return {};
  const int32_t start = static_cast<int32_t>(TokenPointer - TokenArray);
  if (start >= 0 && start < TokenCacheSlots && TokenSlotText(start)) return DynStrView(TokenSlotText(start));
  const int32_t length = TokenPointer->TextLength, end = TokenPointer->NextPosition;
  if (length <= 0 || length > end) return {};
  std::string_view name(SourceText + (end - length), static_cast<size_t>(length));
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

}  // namespace

// A token of a member path: no name is looked up as a variable.
void UdtReadPathToken() {
  const uint8_t allowUnknown = AllowUnknownIdentifiers, noLookup = NoIdentifierLookup;
  AllowUnknownIdentifiers = NoIdentifierLookup = 1;
  TokenGetNext();
  AllowUnknownIdentifiers = allowUnknown;
  NoIdentifierLookup = noLookup;
}

// The name is looked up once per place: its slot is retyped and the slot
// behind it keeps the record, so later passes take it from the cache.
VariableRecord *UdtMemberAfterPoint(UdtRecord *type, int32_t &memberIndex) {
  UdtReadPathToken();
  if (AbortFlag) return nullptr;
  VariableRecord *member = CachedElementOf(type);
  if (!member) {
    const std::string key = StrUpperCopy(MemberNameJustRead());
    member = UdtElementLookup(type ? type->elementDictionary : nullptr, key);
    if (!member) member = UdtElementLookup(type ? type->staticDictionary : nullptr, key);
    if (!member) {
      RaiseRunTimeError(ErrUdtElementNotFound, "");
      return nullptr;
    }
    TokenRecord *slot = TokenPointer;
    if (slot && SourcePosition < TokenCacheSlots) CacheElementName(slot, type, member);
  }
  memberIndex = 1;
  if (member->isArray) {
    memberIndex = ElementIndexInStatement(member, 0, 0);
    if (AbortFlag) return nullptr;
  }
  return member;
}

