// User-defined type definitions: the Type and Union blocks, the dictionary of
// types, and the types that modules hand in as text during the pre-parse.
// A block is laid out in plain vectors first; the type's own tables and the
// storage of its static elements are made only when the type is stored, so a
// block that fails or repeats an existing type leaves nothing behind.
#include "data/data.h"

#include "core/run_error.h"
#include "engine/lifecycle.h"
#include "engine/loader.h"
#include "engine/keyword_ids.h"
#include "engine/tokens.h"
#include "resources/messages.h"
#include "eval/eval.h"
#include "flow/flow.h"
#include "lib/text/text.h"

#include <string.h>

#include <string>
#include <vector>

std::vector<std::string> ModuleUdtQueue;

namespace {

constexpr int32_t ElementBuckets = 3253;
constexpr int64_t LargestSize = 2147483647;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The text of the token just read: the kept text of an unresolved name, else
// the characters of its slot (names are upper-cased in the text by the scanner).
std::string_view CurrentTokenName() {
  if (!TokenPointer) return {};
  const int32_t start = static_cast<int32_t>(TokenPointer - TokenArray);
  if (start >= 0 && start < TokenCacheSlots && TokenSlotText(start)) return DynStrView(TokenSlotText(start));
  int32_t length = TokenPointer->TextLength, end = TokenPointer->NextPosition;
  if (length <= 0 || length > end) return {};
  return Trim({SourceText + (end - length), static_cast<size_t>(length)});
}

// The bytes of an element, adjusted for the block's alignment: a size below
// the alignment grows to it; any other grows by its remainder (so with 4, 7
// becomes 10): the layout that offsets and whole-record texts depend on.
int64_t Aligned(int64_t bytes, int32_t alignment) {
  if (alignment == 0) return bytes;
  if (bytes < alignment) return alignment;
  return bytes + bytes % alignment;
}

int64_t ItemCount(const VariableRecord &element) {
  int64_t count = 1;
  for (int k = 0; k < element.dims; ++k) count *= element.sizes[k];
  return count;
}

// The block being read.
struct Definition {
  UdtRecord record{};
  std::vector<VariableRecord> elements;   // declaration order, static ones included
  std::string name;                       // the key: cut to 64, upper case
  UdtRecord *existing = nullptr;          // a second definition of this type
  int32_t alignment = 0;
  int64_t position = 1;
  int64_t size = 0;
};

bool NameTaken(const Definition &definition, const char *name) {
  for (const VariableRecord &element : definition.elements)
    if (strcmp(element.name, name) == 0) return true;
  return false;
}

// Places an element of `bytes` (already aligned); false after error 400 for a
// record larger than the storage can hold.
bool Place(Definition &definition, VariableRecord &element, int64_t bytes, bool overlay) {
  if (bytes > LargestSize || definition.position + bytes > LargestSize + 1) {
    RaiseRunTimeError(ErrSubscriptOutOfRange, "The user-defined type is larger than 2147483647 bytes");
    return false;
  }
  element.totalBytes = static_cast<int32_t>(bytes);
  if (overlay) {
    element.bytePosition = 1;
    if (bytes > definition.size) definition.size = bytes;
    return true;
  }
  element.bytePosition = static_cast<int32_t>(definition.position);
  definition.position += bytes;
  definition.size += bytes;
  return true;
}

// The flags an element gives its type: dynamic strings and Variants held in
// the buffer, directly or inside a type held by value, so that the release of
// a buffer knows to walk it.
void TakeFlags(UdtRecord &record, const VariableRecord &element) {
  if (element.mainType == MainTypeString && element.typeCode == TypeCodeUdtString) record.hasDynamicStrings = 1;
  if (element.mainType == MainTypeVariant) record.hasVariants = 1;
  if (element.udt) {
    record.hasNestedUdt = 1;
    if (element.udt->hasDynamicStrings) record.hasDynamicStrings = 1;
    if (element.udt->hasVariants && element.mainType == MainTypeUdt) record.hasVariants = 1;
  }
  if (element.mainType == MainTypeUdt) record.hasNestedUdt = 1;
}

// A line holding only a type's name: that type's instance elements, in order,
// each placed after the previous one (in a union too, so that they keep their
// layout relative to each other). False after an error.
bool Inherit(Definition &definition, UdtRecord *source) {
  const int32_t count = source->instanceElementCount;
  for (int32_t k = 1; k <= count; ++k) {
    auto *from = reinterpret_cast<VariableRecord *>(
        static_cast<uintptr_t>(DataObjectGetDword(source->elementList, k)));
    if (!from) continue;
    if (NameTaken(definition, from->name)) {
      RaiseRunTimeError(ErrTypeInheritedElementDuplicated, "");
      return false;
    }
    VariableRecord element{};
    memcpy(element.name, from->name, sizeof element.name);
    element.mainType = from->mainType;
    element.typeCode = from->typeCode;
    element.isArray = from->isArray;
    element.dims = from->dims;
    element.dimensioned = from->dimensioned;
    memcpy(element.sizes, from->sizes, sizeof element.sizes);
    element.hasFixedSize = from->hasFixedSize;
    element.fixedSize = from->fixedSize;
    element.elementSize = from->elementSize;
    element.udt = from->udt;
    const int64_t items = ItemCount(element);
    int64_t itemBytes;
    if (element.mainType == MainTypeUdt && element.typeCode == TypeCodeUdtString) {
      itemBytes = 4;   // a pointer to its own type: an address, whatever fixedSize says
    } else if (element.mainType == MainTypeUdt) {
      itemBytes = element.fixedSize;
    } else if (element.mainType == MainTypeVariant) {
      itemBytes = 16;
    } else if ((element.mainType == MainTypeString || element.mainType == MainTypeGuid) && element.hasFixedSize) {
      itemBytes = element.fixedSize;
    } else {
      itemBytes = TypeCodeSize(element.typeCode);
    }
    TakeFlags(definition.record, element);
    if (!Place(definition, element, Aligned(itemBytes * items, definition.alignment), false)) return false;
    definition.elements.push_back(element);
  }
  return true;
}

// The sizes of an element array: up to three, each rounded; "(" without a
// size is refused. False after an error.
bool ReadSizes(VariableRecord &element) {
  if (!Quorvelin_CheckOpenParens(1, 1)) return true;
  element.isArray = 1;
  if (Quorvelin_CheckCloseParens_Optional()) {
    RaiseRunTimeError(ErrTypeArrayNotDimensioned, "");
    return false;
  }
  int count = 0;
  while (count < 3 && !AbortFlag) {
    ExtendedValue value = 0;
    Quorvelin_ParseNumber(&value);
    if (AbortFlag) return false;
    int32_t size = RoundToInt32(value);
    // A size that rounds below 0 (or does not fit) counts as 0: no item.
    element.sizes[count++] = size < 0 ? 0 : size;
    if (!Quorvelin_CheckComma_Optional()) break;
  }
  if (AbortFlag) return false;
  if (!Quorvelin_CheckCloseParens_Mandatory()) return false;
  element.dims = static_cast<uint8_t>(count);
  element.dimensioned = 1;
  return true;
}

// One element line, the current token being its first. False when the block
// must end (an error).
bool ReadElement(Definition &definition, bool isUnion) {
  VariableRecord element{};
  if (TokenCode == KeywordIdStatic && TokenClass == TokenClassKeyword) {
    element.isStaticElement = 1;
    TokenGetNext();
    if (AbortFlag) return false;
  }
  NameFieldStore(element.name, CurrentTokenName());
  if (NameTaken(definition, element.name)) {
    RaiseRunTimeError(ErrTypeElementDuplicated, "");
    return false;
  }
  if (MainTypeOf(TokenCode) == MainTypeUdt && TokenClass == TokenClassUdt && TokenUdt) {
    UdtRecord *source = TokenUdt;
    const int32_t afterName = SourcePosition;
    TokenGetNext();
    if (AbortFlag) return false;
    if (TokenCode == TokenCodeEndOfLine) return Inherit(definition, source);
    TokenPutBack(afterName);
  }

  if (!ReadSizes(element)) return false;

  TokenGetNext();
  if (AbortFlag) return false;
  if (TokenCode != KeywordIdAs) {
    RaiseRunTimeError(ErrTypeElementAsMissing, "");
    return false;
  }
  TokenGetNext();
  if (AbortFlag) return false;
  const int32_t typeId = TokenCode;
  const uint8_t kind = MainTypeOf(typeId);
  int64_t itemBytes = 0;
  bool selfPointer = false;
  switch (kind) {
    case MainTypeNumber:
      element.mainType = MainTypeNumber;
      element.typeCode = TypeCodeNormalize(typeId);
      TokenGetNext();
      if (AbortFlag) return false;
      if (TokenCode == KeywordIdPtr) element.typeCode = TypeCodeDWord;
      else TokenPutBack(0);
      itemBytes = TypeCodeSize(element.typeCode);
      break;
    case MainTypeString: {
      element.mainType = MainTypeString;
      element.typeCode = TypeCodeNormalize(typeId);
      TokenGetNext();
      if (AbortFlag) return false;
      if (TokenCode == OpMultiply) {
        ExtendedValue value = 0;
        Quorvelin_ParseNumber(&value);
        if (AbortFlag) return false;
        int32_t length = RoundToInt32(value);
        if (length > 0) {
          element.hasFixedSize = 1;
          element.fixedSize = length;
        }
      } else if (TokenCode == KeywordIdPtr) {
        element.mainType = MainTypeNumber;
        element.typeCode = TypeCodeDWord;
      } else if (!element.isStaticElement) {
        if (isUnion) {
          RaiseRunTimeError(ErrUnionDynamicString, "");
          return false;
        }
        element.typeCode = TypeCodeUdtString;
      }
      TokenGetNext();
      if (AbortFlag) return false;
      if (TokenCode == KeywordIdOptional) {
        ExtendedValue value = 0;
        Quorvelin_ParseNumber(&value);
        if (AbortFlag) return false;
        element.readOptions = static_cast<uint32_t>(RoundToInt32(value));
      } else {
        TokenPutBack(0);
      }
      itemBytes = element.hasFixedSize ? element.fixedSize : TypeCodeSize(element.typeCode);
      break;
    }
    case MainTypeGuid:
      element.mainType = element.typeCode = TypeCodeGuid;
      element.hasFixedSize = 1;
      element.fixedSize = 16;
      itemBytes = 16;
      break;
    case MainTypeVariant:
      element.mainType = element.typeCode = TypeCodeVariant;
      itemBytes = 16;
      break;
    case MainTypeUdt:
      if (TokenClass != TokenClassUdt || !TokenUdt) {
        RaiseRunTimeError(ErrTypeBaseNotDefined, "");
        return false;
      }
      element.udt = TokenUdt;
      TokenGetNext();
      if (AbortFlag) return false;
      if (TokenCode == KeywordIdPtr) {
        element.mainType = MainTypeNumber;
        element.typeCode = TypeCodeDWord;
        itemBytes = 4;
      } else {
        TokenPutBack(0);
        element.mainType = element.typeCode = TypeCodeUdt;
        element.fixedSize = element.udt->sizeInBytes;
        itemBytes = element.fixedSize;
      }
      break;
    default: {
      // Only the block's own name followed by Ptr names no type and is
      // accepted; its record learns the type's address once the type is stored.
      const bool ownName = kind == MainTypeNone && StrUpperCopy(CurrentTokenName().substr(0, 64)) == definition.name;
      if (ownName && TokenPeekCode() == KeywordIdPtr) {
        TokenGetNext();
        element.mainType = MainTypeUdt;
        element.typeCode = TypeCodeUdtString;
        itemBytes = 4;
        selfPointer = true;
        break;
      }
      RaiseRunTimeError(ErrTypeBaseNotDefined, "");
      return false;
    }
  }
  if (AbortFlag) return false;
  element.elementSize = element.fixedSize;
  TakeFlags(definition.record, element);
  if (selfPointer) definition.record.hasNestedUdt = 1;
  const int64_t bytes = Aligned(itemBytes * ItemCount(element), definition.alignment);
  if (element.isStaticElement) {
    if (bytes > LargestSize) {
      RaiseRunTimeError(ErrSubscriptOutOfRange, "The user-defined type is larger than 2147483647 bytes");
      return false;
    }
    element.totalBytes = static_cast<int32_t>(bytes);
  } else if (!Place(definition, element, bytes, isUnion)) {
    return false;
  }
  definition.elements.push_back(element);
  return true;
}

// Skips a Rem line to its end.
void SkipRemLine() {
  uint8_t noLookup = NoIdentifierLookup;
  NoIdentifierLookup = 1;
  while (TokenCode != TokenCodeEndOfLine && TokenCode != TokenCodeEndOfFile && !AbortFlag) TokenGetNext();
  NoIdentifierLookup = noLookup;
}

// A pointer to the block's own type, declared in this block: the only element
// without a type record until the type is stored (inherited ones keep theirs).
bool SelfPointer(const VariableRecord &element) {
  return element.mainType == MainTypeUdt && element.typeCode == TypeCodeUdtString && !element.udt;
}

std::string NumberText(int64_t value) { return (value < 0 ? "" : " ") + std::to_string(value); }

// Stores a new type: its element tables, the storage of its static elements,
// and the type's own address in the pointers to it that it declares.
void StoreType(Definition &definition) {
  if (!UdtDictionary) return;
  UdtRecord &record = definition.record;
  int32_t instanceCount = 0, staticCount = 0;
  for (const VariableRecord &element : definition.elements) {
    if (element.isStaticElement) ++staticCount;
    else ++instanceCount;
  }
  NameFieldStore(record.name, definition.name);
  record.instanceElementCount = instanceCount;
  record.staticElementCount = staticCount;
  record.hasStaticElements = staticCount > 0;
  record.elementList = DataObjectNew(0, 0, TypeCodeLong, 0, instanceCount, 0, 0, 0);
  record.staticDictionary = staticCount > 0 ? HashCreate(ElementBuckets, 0) : nullptr;
  record.elementDictionary = HashCreate(ElementBuckets, 0);
  UdtRecord *stored = UdtAdd(record);
  std::vector<VariableRecord *> selfPointers;
  int32_t listed = 0;
  for (VariableRecord &element : definition.elements) {
    std::string_view key = Trim(element.name);
    uint8_t kind = HashEntryRecord;
    if (element.isStaticElement) {
      // A static element of a user-defined type holds one whole instance.
      const int32_t itemSize = element.mainType == MainTypeUdt && element.udt ? element.udt->sizeInBytes : 0;
      element.dataObject = DataObjectCreate(0, 0, element.typeCode, itemSize, element.sizes[0], element.sizes[1],
                                            element.sizes[2], 0);
      auto *copy = static_cast<VariableRecord *>(
          HashSet(record.staticDictionary, &kind, key, &element, sizeof element, 0));
      if (copy && SelfPointer(element)) selfPointers.push_back(copy);
      continue;
    }
    auto *copy = static_cast<VariableRecord *>(
        HashSet(record.elementDictionary, &kind, key, &element, sizeof element, 0));
    DataObjectSetDword(record.elementList, ++listed, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(copy)));
    if (copy && SelfPointer(element)) selfPointers.push_back(copy);
  }
  for (VariableRecord *copy : selfPointers) copy->udt = stored;
}

}  // namespace

UdtRecord *UdtAdd(UdtRecord &record) {
  std::string_view name(record.name, strnlen(record.name, sizeof record.name));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  std::string key = StrUpperCopy(name);
  if (key.empty() || !UdtDictionary) return nullptr;
  uint8_t kind = HashEntryRecord;
  return static_cast<UdtRecord *>(HashSet(UdtDictionary, &kind, key, &record, sizeof record, 0));
}

void Type() {
  const bool isUnion = TokenCode == KeywordIdUnion;
  const uint8_t keywordsOnly = KeywordsOnlyLookup;
  AllowUnknownIdentifiers = 1;
  KeywordsOnlyLookup = 0;
  Definition definition;
  definition.record.isUnion = isUnion;

  auto finish = [&] {
    AllowUnknownIdentifiers = 0;
    KeywordsOnlyLookup = keywordsOnly;
  };

  TokenGetNext();
  if (AbortFlag) return finish();
  if (TokenClass == TokenClassUnknown && TokenCode == TokenClassUnknown) {
    definition.name = StrUpperCopy(CurrentTokenName().substr(0, 64));
    // A name cut to 64 characters may find a type that its full text did not.
    if (UdtDictionary) definition.existing = static_cast<UdtRecord *>(HashFind(UdtDictionary, definition.name, 0));
  } else if (TokenClass == TokenClassUdt && TokenUdt) {
    definition.existing = TokenUdt;
    definition.name.assign(TokenUdt->name, strnlen(TokenUdt->name, sizeof TokenUdt->name));
  } else {
    RaiseRunTimeError(ErrTypeNameDefined, "");
    return finish();
  }

  TokenGetNext();
  if (AbortFlag) return finish();
  if (TokenClass == TokenClassKeyword &&
      (TokenCode == TypeCodeByte || TokenCode == TypeCodeWord || TokenCode == TypeCodeDWord))
    definition.alignment = TokenCode == TypeCodeByte ? 1 : TokenCode == TypeCodeWord ? 2 : 4;
  SkipEmptyLines();

  // The first line is always read as an element line: End right after the
  // header is an element name without As.
  do {
    if (TokenCode == KeywordIdRem && TokenClass == TokenClassKeyword) {
      SkipRemLine();
    } else if (!ReadElement(definition, isUnion)) {
      return finish();
    }
    while (TokenPeekCode() == TokenCodeEndOfLine && !AbortFlag) TokenGetNext();
    TokenGetNext();
  } while (!AbortFlag && TokenCode != KeywordIdEnd);
  if (AbortFlag) return finish();

  AllowUnknownIdentifiers = 0;
  TokenGetNext();
  if (AbortFlag) return finish();
  if (isUnion ? TokenCode != KeywordIdUnion : TokenCode != KeywordIdType) {
    RaiseRunTimeError(isUnion ? ErrUnionWithoutEnd : ErrTypeWithoutEnd, "");
    return finish();
  }

  const int64_t size = Aligned(definition.size, definition.alignment);
  if (size > LargestSize) {
    RaiseRunTimeError(ErrSubscriptOutOfRange, "The user-defined type is larger than 2147483647 bytes");
    return finish();
  }
  definition.record.sizeInBytes = static_cast<int32_t>(size);
  if (UdtRecord *existing = definition.existing) {
    if (existing->sizeInBytes != definition.record.sizeInBytes) {
      std::string text(existing->name, strnlen(existing->name, sizeof existing->name));
      text += ": an UDT with the same name is already declared. This is acceptable only if both UDT are of the "
              "same size. In this case size of the current UDT is different from size of the already stored UDT. "
              "Size are:";
      text += NumberText(definition.record.sizeInBytes) + " (current) and" + NumberText(existing->sizeInBytes) +
              " (already stored)";
      RaiseRunTimeError(ErrTypeNameDefined, text);
    }
    return finish();
  }
  StoreType(definition);
  finish();
}

ExtendedValue TypeNumeric() {
  Type();
  return 0;
}

void UdtDictionaryRelease() {
  if (!UdtDictionary) return;
  // A member path memo names the types' records.
  MemberPathMemoRelease(0, INT32_MAX);
  const int32_t count = HashCount(UdtDictionary);
  std::vector<void *> types(static_cast<size_t>(count) + 1);
  const int32_t listed = HashListValues(UdtDictionary, types.data());
  // The strings and Variants that static instances of a type hold (a parameter
  // of the type may have been given one) go first, while every type that their
  // release walks is still whole.
  for (int32_t i = 0; i < listed; ++i) {
    auto *record = static_cast<UdtRecord *>(types[static_cast<size_t>(i)]);
    HashTable *statics = record->staticDictionary;
    if (!statics) continue;
    std::vector<void *> elements(static_cast<size_t>(HashCount(statics)) + 1);
    const int32_t n = HashListValues(statics, elements.data());
    for (int32_t k = 0; k < n; ++k) {
      const auto *element = static_cast<VariableRecord *>(elements[static_cast<size_t>(k)]);
      if (element->mainType == MainTypeUdt && element->typeCode != TypeCodeUdtString && element->udt)
        UdtReleaseObjectStrings(element->udt, element->dataObject);
    }
  }
  for (int32_t i = 0; i < listed; ++i) {
    auto *record = static_cast<UdtRecord *>(types[static_cast<size_t>(i)]);
    if (HashTable *statics = record->staticDictionary) {
      std::vector<void *> elements(static_cast<size_t>(HashCount(statics)) + 1);
      const int32_t n = HashListValues(statics, elements.data());
      for (int32_t k = 0; k < n; ++k) DataObjectFree(static_cast<VariableRecord *>(elements[static_cast<size_t>(k)])->dataObject);
      HashDestroy(statics);
    }
    HashDestroy(record->elementDictionary);
    DataObjectFree(record->elementList);
  }
  HashDestroy(UdtDictionary);
  UdtDictionary = nullptr;
}

namespace {

// Runs the queued definitions from the first scratch area.
int32_t ModuleUdtQueueRun() {
  std::string join;
  for (size_t i = 0; i < ModuleUdtQueue.size(); ++i) {
    if (i) join += "\r\n";
    join += ModuleUdtQueue[i];
  }
  ModuleUdtQueue.clear();
  if (join.empty()) return 0;
  const int32_t start = ScratchAreaStart[0], size = ScratchAreaSize[0];
  if (join.size() > static_cast<size_t>(size) || start <= 0 || !SourceText ||
      static_cast<int64_t>(start) + size > static_cast<int64_t>(DynStrLen(SourceText)) ||
      static_cast<int64_t>(start) + size > TokenCacheSlots) {
    RaiseRunTimeError(ErrInternalModuleUdtBuffer, "");
    return 1;
  }
  TokenSlotsClear(start, size);
  memcpy(SourceText + start, join.data(), join.size());
  SourceTextPtr = SourceText;
  PreParse(start);
  SourcePosition = TokenStartPosition = start;
  while (!AbortFlag) {
    AllowUnknownIdentifiers = 1;
    TokenGetNext();
    AllowUnknownIdentifiers = 0;
    if (AbortFlag || TokenCode == TokenCodeEndOfFile) break;
    if (TokenClass == TokenClassKeyword && TokenCode == KeywordIdType) {
      Type();
    } else if (TokenClass == TokenClassDelimiter && TokenCode != TokenCodeEndOfLine && TokenCode != OpColon) {
      RaiseRunTimeError(ErrInvalidDelimiter, "");
    }
  }
  memset(SourceText + start, 0, static_cast<size_t>(size));
  TokenSlotsClear(start, size);
  SourcePosition = TokenStartPosition = 0;
  return AbortFlag ? 1 : 0;
}

}  // namespace

QV_API int32_t QV_STDCALL Quorvelin_AddUdt(DynString text) try {
  if (AbortFlag) return 0;
  if (!PreParseActive) return ModuleUdtQueueRun();
  std::string upper = StrUpperCopy(DynStrView(text));
  size_t found = upper.find("TYPE ");
  if (found == std::string::npos) return 0;
  std::string_view after = std::string_view(upper).substr(found + 5, 66);
  size_t begin = after.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return 0;
  after.remove_prefix(begin);
  std::string_view name = after.substr(0, after.find_first_of(" \t\r\n"));
  if (name.empty()) return 0;
  if (PreParseTypeNames) {
    std::string key(name);
    uint8_t kind = HashEntryText;
    HashSet(PreParseTypeNames, &kind, key, key.c_str(), static_cast<uint32_t>(key.size() + 1),
            HashText31N(key.data(), static_cast<uint32_t>(key.size())));
  }
  ModuleUdtQueue.push_back(SpacesCollapseText(DynStrView(text)));
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}
