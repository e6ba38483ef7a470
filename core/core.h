// core.h: the foundation's face to the rest of the engine: the two private
// heaps and byte primitives, the hash dictionary, type codes, the data object
// with its element access, and the path and file utilities.
#pragma once

#include "platform/platform.h"

#include <math.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

// ---- Heaps and byte primitives ----
void *EngineHeapAlloc(uint32_t size);
void *EngineHeapAllocString(const char *text);  // text: a dynamic string
uint32_t EngineHeapSize(const void *block);
void *EngineHeapRealloc(void *block, uint32_t newSize);  // null on failure: the old block stays
// A known block to newSize bytes, its bytes kept and the new ones zero, in place
// when it has room, else moved to a block with room to grow by half as much
// again (null on failure or for an unknown block: the block stays as it was).
// The room is invisible: EngineHeapSize gives newSize.
void *EngineHeapResize(void *block, uint32_t newSize);
void EngineHeapFree(void *block);        // an address the heap does not know is left alone
bool EngineHeapKnows(const void *block);
extern PlatformHeap *EngineHeap, *DictionaryHeap;
void *DictionaryHeapAlloc(uint32_t size);
void DictionaryHeapFree(void *block);

// Room for extra more elements at the end of v, the capacity at least doubled
// when it must grow (up to most, where a table stops growing): an exact
// reserve per addition would copy the whole vector each time. Throws as
// reserve does, before anything changes.
template <class Vector> void ReserveMore(Vector &v, size_t extra, size_t most = SIZE_MAX) {
  const size_t need = v.size() + extra;
  if (need <= v.capacity()) return;
  size_t grown = v.capacity() > most / 2 ? most : 2 * v.capacity();
  if (grown < need) grown = need;
  v.reserve(grown);
}

void MemCopy(void *destination, const void *source, uint32_t count);
void MemFill(void *destination, uint32_t count, int byteValue);
char *StrUpperInPlace(char *text);               // text: a dynamic string
uint32_t StrByteLength(const char *text);         // text: a dynamic string
char *StrUpperInPlaceN(char *text, uint32_t count);
std::string StrUpperCopy(std::string_view text);
// A name into a record's 65-byte field: at most 64 bytes, then a NUL.
void NameFieldStore(char (&field)[65], std::string_view name);

// ---- Hash dictionary (core/hash.cpp) ----
// Separately chained, keys compared byte for byte (callers upper-case names
// first), record bytes copied into the entry and handed out by address. Entries
// are added or replaced, never removed one by one. A table whose chains grow
// long moves its entries (never their values) to more buckets, yet lists them
// in the order that the bucket count it was made or taken up with gives.
struct HashTable;
struct DataObject;
enum : uint8_t { HashEntryRecord = 60, HashEntryText = 30 };
HashTable *HashCreate(int32_t bucketCount, int32_t foldKeys);   // null (error 0 raised) when out of memory
void HashDestroy(HashTable *table);                              // null is accepted
// Removes every entry (their addresses are then invalid) but keeps the nodes,
// with their key and value buffers, for the entries filed next. Null is accepted.
void HashEmpty(HashTable *table);
// An emptied table taken up again as a fresh one of bucketCount buckets (0
// taken as 1): false, nothing changed, when it holds entries or has fewer
// buckets (those it was created with, or grew to).
bool HashReuse(HashTable *table, int32_t bucketCount);
// Files again the emptied entry whose value buffer is value (its key and
// bytes as they are), behind the last entry of its bucket as a new key is
// filed; value when done, null when no emptied entry has that buffer.
void *HashRefileEmptied(HashTable *table, void *value, uint32_t hash);
int32_t HashCount(const HashTable *table);
uint32_t HashText31(const char *zText);                          // up to the first NUL
uint32_t HashText31N(const char *text, uint32_t length);         // over exactly length bytes
// key: the text up to its first NUL (or its whole length when it holds none).
// Returns the address of the stored value bytes; null for a null table or when out of memory.
void *HashSet(HashTable *table, uint8_t *kind, std::string_view key, const void *value,
              uint32_t valueLength, uint32_t hash);
void *HashFind(HashTable *table, std::string_view key, uint32_t hash);  // null when absent
// HashSet for a key that is not yet filed, in one walk of its bucket: when the
// key is present nothing is written, *present gets its value and null is returned.
void *HashAdd(HashTable *table, uint8_t *kind, std::string_view key, const void *value,
              uint32_t valueLength, uint32_t hash, void **present);
// Fills keys (a dynamic-string array, redimensioned to the count) in bucket and
// chain order, or in descending byte order when sortFlag is non-zero; with no key
// the elements are emptied and the bounds kept. Null table or array: 0, untouched.
int32_t HashListKeys(HashTable *table, DataObject *keys, int32_t sortFlag);
int32_t HashListValues(HashTable *table, void **buffer);

// ---- Type codes and main types (core/typecodes.cpp) ----
// Type codes are the keyword ids of the type names; 20 (Number) is stored as 10.
enum : uint8_t {
  TypeCodeByte = 1, TypeCodeInteger = 2, TypeCodeWord = 3, TypeCodeDWord = 4, TypeCodeLong = 5,
  TypeCodeQuad = 6, TypeCodeSingle = 7, TypeCodeDouble = 8, TypeCodeCurrency = 9,
  TypeCodeExtended = 10, TypeCodeNumber = 20, TypeCodeAsciiz = 25, TypeCodeString = 30,
  TypeCodeGuid = 40, TypeCodeVariant = 50, TypeCodeUdt = 60, TypeCodeUdtString = 70,
  TypeCodeReserved = 80, TypeCodeObject = 90
};
enum : uint8_t {
  MainTypeNone = 0, MainTypeNumber = 20, MainTypeString = 30, MainTypeGuid = 40,
  MainTypeVariant = 50, MainTypeUdt = 60, MainTypeUdtString = 70, MainTypeObject = 90
};
uint8_t TypeCodeSize(uint8_t typeCode);      // element size; 0 for 20 and for non-codes
uint8_t MainTypeOf(int32_t code);            // 20 for all of 1..20; 0: not a type name
uint8_t TypeCodeNormalize(int32_t code);     // 20 becomes 10; non-codes become 0


// ---- Data object (core/dataobject.cpp) ----
// Bumped by everything that can change what a variable's read finds behind
// its token slot: a data object made, freed, redimensioned, renewed, linked
// or re-pointed, a record's storage or shape replaced, a slot scanned or
// cleared again. With ScopeSerial (levels and calls) it tells a replayed
// program that the storages its reads checked are still the ones they
// checked, so that it reads them without the tests (eval/replay.cpp).
extern uint32_t DataObjectStamp;
inline void DataObjectStampBump() { ++DataObjectStamp; }
// The storage descriptor behind every variable and engine table. Elements are
// numbered from 1, first subscript fastest; element i lies (i - 1) element sizes
// after dataPtr. Creators and DataObjectRedim raise error 0 "Out of memory" when
// a size does not fit or the heap fails (a creator then gives one zeroed element,
// a redimension leaves the object as it was).
struct DataObject {
  uint8_t *dataPtr;        // element 1: an EngineHeap block, or the given address
  DataObject *link;        // the object this one stands for (by-reference parameter)
  int32_t refIndex;        // element of the linked object it stands for; 0 none
  uint8_t typeCode;
  uint8_t fixedSize;       // 1 when the creator gave the element size
  int32_t elementSize;
  int32_t count;           // at least 1
  uint8_t dimCount;        // 1 to 4
  int32_t lowerBounds[4];  // always 1
  int32_t dimSizes[4];     // unused dimensions 0; a scalar has dimSizes[0] == 0
  uint8_t isAt;            // memory not owned: never allocated, grown or freed here
  int32_t lastIndex;       // working field of the subscripted string accessors
  uint8_t *elementData;    // always equal to dataPtr
};
extern uint32_t DataObjectSize;  // bytes of one descriptor block
void DataObjectModuleInit();
void *DataObjectGetDataPtr(const DataObject *object);
uint32_t DataObjectGetTotalBytes(const DataObject *object);  // data block + descriptor block
uint8_t DataObjectGetTypeCode(const DataObject *object);
uint32_t DataObjectGetFixedSizeFlag(const DataObject *object);
int32_t DataObjectGetElementSize(const DataObject *object);
uint32_t DataObjectGetDimCount(const DataObject *object);
int32_t DataObjectGetCount(const DataObject *object);
// Subscripts 1-based, 0 = no subscript there; with i2 == 0 the result is i1.
int32_t ArrayLinearIndex(const DataObject *object, int32_t i1, int32_t i2, int32_t i3, int32_t i4);
// Count d1*d2*d3*d4 (each 0 taken as 1); sizes stored as given.
DataObject *DataObjectNew(uint8_t atFlag, uint32_t atAddress, uint8_t typeCode, int32_t elementSize,
                          int32_t d1, int32_t d2, int32_t d3, int32_t d4);
// Count and dimensions from the run of non-zero sizes that starts at d1.
DataObject *DataObjectCreate(uint8_t atFlag, uint32_t atAddress, uint8_t typeCode, int32_t elementSize,
                             int32_t d1, int32_t d2, int32_t d3, int32_t d4);
DataObject *DataObjectCreateSimple(uint8_t typeCode, int32_t d1, int32_t d2, int32_t d3);
// Resets elements newCount+1..count (preserve) or 1..count (no preserve).
void DataObjectReleaseElements(DataObject *object, uint8_t preserve, int32_t newCount);
// atAddress: the new address of an object at an address (0 keeps the old one).
void DataObjectRedim(DataObject *object, uint8_t preserve, int32_t d1, int32_t d2, int32_t d3, int32_t d4,
                     uint32_t atAddress);
void DataObjectFree(DataObject *object);                 // null is accepted
// Storage placed at an address inside source's block (a parameter standing
// for part of the caller's data) follows that block: when a redimension or a
// new block moves it the view moves along, and when its bytes are no longer
// there (the block shrank or was freed) the view takes zeroed bytes of its
// own. A source that is itself placed at an address is followed only when it
// is such a view. The view's release ends the following.
void DataObjectFollow(DataObject *view, DataObject *source);

// The object that holds an array's elements: the last of its chain of views.
inline DataObject *DataObjectLast(DataObject *object) {
  while (object && object->link) object = object->link;
  return object;
}
inline bool TypeCodeIsNumber(uint8_t code) { return code >= TypeCodeByte && code <= TypeCodeExtended; }
// The bytes of element index (from 1) of the object that holds the elements.
inline uint8_t *DataObjectElementBytes(DataObject *last, int32_t index) {
  return last->dataPtr + static_cast<uint32_t>(index - 1) * static_cast<uint32_t>(last->elementSize);
}
// Called when something other than a redimension gave object a new block.
void DataObjectBlockMoved(DataObject *object);
// Empties the storage of a scalar for reuse (a string it holds is released):
// true only for one element of a number type or a dynamic String in a block of
// exactly its size, not placed at an address (a by-reference link it has is
// simply dropped by the renewal); otherwise false and nothing is done.
bool DataObjectScalarEmpty(DataObject *object);
// The test of DataObjectScalarEmpty alone: nothing is changed.
DataObject *DataObjectScalarCreate(uint8_t typeCode);  // DataObjectCreate of one element of typeCode
bool DataObjectScalarPlain(const DataObject *object);
// An emptied scalar made exactly what DataObjectCreate(0, 0, typeCode, 0, 0,
// 0, 0, 0) gives; typeCode's element has the size of the emptied one's.
void DataObjectScalarRenew(DataObject *object, uint8_t typeCode);
int32_t DataObjectFreeGdiHandles(DataObject *object);    // always 0; null is accepted
// Deletes one graphics-object handle held by a Resource variable; null (the
// default) when this port has no graphics objects to delete.
extern void (*GraphicsObjectDelete)(uint32_t handle);
void DataObjectSetDword(DataObject *object, int32_t n, uint32_t value);  // n-th 32-bit slot, 1-based
uint32_t DataObjectGetDword(const DataObject *object, int32_t n);


// ---- Number conversions (core/element_number.cpp) ----
// The language's conversions of an ExtendedValue. Rounding is to nearest, ties
// to even. An integer conversion whose value is a NaN, an infinity or does not
// fit gives the integer-indefinite value: the most negative value of the width
// (whose low 8, 16 and 32 bits are 0). Never convert with a plain cast instead.
inline ExtendedValue RoundHalfEven(ExtendedValue x) { return rintl(x); }  // stays extended
// The x87 integer stores round by the control word, as rintl does, and store
// the integer-indefinite value for a NaN, an infinity or a rounding that does
// not fit the width: one instruction each. A C++ cast would truncate, which
// without fisttp means loading another control word around the store and the
// engine's own again after it, a serialising pair at every conversion.
[[gnu::always_inline]] inline int64_t RoundToInt64(ExtendedValue x) {
  int64_t n;
  __asm__("fistpll %0" : "=m"(n) : "t"(x) : "st");
  return n;
}
[[gnu::always_inline]] inline int32_t RoundToInt32(ExtendedValue x) {
  int32_t n;
  __asm__("fistpl %0" : "=m"(n) : "t"(x) : "st");
  return n;
}
[[gnu::always_inline]] inline int16_t RoundToInt16(ExtendedValue x) {
  int16_t n;
  __asm__("fistps %0" : "=m"(n) : "t"(x) : "st");
  return n;
}
// Toward zero, with the same indefinite value. The rounding r lies on the far
// side of x from zero at most by one, so one step toward zero corrects it;
// the step is taken on the stored integer, where it also turns the
// indefinite value of an r of 2^63 (for an x just below it) into the largest
// one. Below -2^63 no value lies within one of it, so the indefinite value
// there is never stepped. 32 bits go through the 64-bit result, as an x just
// beyond -2^31 rounds to a value that does not fit although its truncation
// does.
[[gnu::always_inline]] inline int64_t TruncToInt64(ExtendedValue x) {
  const ExtendedValue r = rintl(x);
  const uint64_t n = static_cast<uint64_t>(RoundToInt64(r));
  const uint64_t down = x >= 0 && r > x;
  const uint64_t up = x < 0 && r < x;
  return static_cast<int64_t>(n - down + up);
}
[[gnu::always_inline]] inline int32_t TruncToInt32(ExtendedValue x) {
  const int64_t t = TruncToInt64(x);
  return t >= INT32_MIN && t <= INT32_MAX ? static_cast<int32_t>(t) : INT32_MIN;
}
// x rounded to 6 or 4 decimals in extended precision: rint(x * 10^n) / 10^n.
inline ExtendedValue RoundTo6Decimals(ExtendedValue x) { return rintl(x * 1e6L) / 1e6L; }
inline ExtendedValue RoundTo4Decimals(ExtendedValue x) { return rintl(x * 1e4L) / 1e4L; }
// The ten bytes of an Extended number read and written as the x87 loads and
// stores them, one instruction each; the 80-bit format goes through the
// register unchanged (no conversion, NaNs not quieted), so the bytes are
// those a copy gives, and nothing past the ten is touched.
[[gnu::always_inline]] inline ExtendedValue LoadExtended(const uint8_t *p) {
  ExtendedValue v;
  __asm__("fldt %1" : "=t"(v) : "m"(*reinterpret_cast<const uint8_t(*)[10]>(p)));
  return v;
}
[[gnu::always_inline]] inline void StoreExtended(uint8_t *p, ExtendedValue v) {
  __asm__("fstpt %0" : "=m"(*reinterpret_cast<uint8_t(*)[10]>(p)) : "t"(v) : "st");
}
// The nearest float and double (overflow gives an infinity, NaN stays NaN). The
// result has been stored in that type, so no excess x87 precision survives.
float ToSingle(ExtendedValue x);
double ToDouble(ExtendedValue x);
// The same roundings stored straight into the element's bytes: the x87 store
// of the type rounds to nearest and overflows to an infinity as ToSingle and
// ToDouble define it, and nothing reads the stored value back.
[[gnu::always_inline]] inline void StoreSingle(uint8_t *p, ExtendedValue x) {
  __asm__("fstps %0" : "=m"(*reinterpret_cast<uint8_t(*)[4]>(p)) : "t"(x) : "st");
}
[[gnu::always_inline]] inline void StoreDouble(uint8_t *p, ExtendedValue x) {
  __asm__("fstpl %0" : "=m"(*reinterpret_cast<uint8_t(*)[8]>(p)) : "t"(x) : "st");
}

// ---- Numeric element access (core/element_number.cpp) ----
// How a value becomes a number of a type code: the one store every caller
// uses. Byte, Word, DWord and Quad always keep the low bits of the 64-bit
// rounding; the rules differ in three points only, one bit each:
//   StoreRoundsDecimals     Single and Currency are rounded to 6 and 4
//                           decimals first
//   StoreIntegerIndefinite  an Integer out of range takes the indefinite value
//                           (else the low 16 bits of the 64-bit rounding)
//   StoreLongIndefinite     the same for a Long (else the low 32 bits)
// and each caller's rule is named:
//   Plain       assignments and fills: decimals; Integer and Long wrap
//   Exact       increments, a single element filled, numbers bound to
//               parameters: no decimals; Integer and Long wrap
//   Saturating  the compound operators and typed Variants: no decimals;
//               Integer and Long indefinite
//   Item        items of instances of user-defined types: decimals; Integer
//               and Long indefinite
//   Address     a module's store at a raw address: decimals; Integer wraps,
//               Long indefinite
// NumberStoreTyped writes the type's bytes at at; a type code that holds no
// number writes nothing.
// NumberLoadTyped reads the exact value of the type's bytes at at; false, out
// untouched, for a type code that holds no number.
bool NumberLoadTyped(const uint8_t *at, uint8_t typeCode, ExtendedValue &out);
enum StoreRuleBits : uint8_t { StoreRoundsDecimals = 1, StoreIntegerIndefinite = 2, StoreLongIndefinite = 4 };
enum class StoreRule : uint8_t {
  Plain = StoreRoundsDecimals,
  Exact = 0,
  Saturating = StoreIntegerIndefinite | StoreLongIndefinite,
  Item = StoreRoundsDecimals | StoreIntegerIndefinite | StoreLongIndefinite,
  Address = StoreRoundsDecimals | StoreLongIndefinite,
};
void NumberStoreTyped(uint8_t *at, uint8_t typeCode, ExtendedValue value, StoreRule rule);
// Every accessor follows the link chain to its last object and uses that
// object's type code and storage; a null data object does nothing (or gives 0).
// No index is checked against the count: callers pass valid indexes.
// Index choice: ElementGetNumber, ElementLoadNumber, ElementAddress,
// ElementStoreNumber and ElementAddNumber use the first object's reference
// index when it is non-zero; otherwise (and for ElementStrPtr) i1 when i2 is 0,
// else ArrayLinearIndex of the last object.
void ElementStoreNumber(DataObject *object, const ExtendedValue &value, int32_t i1, int32_t i2 = 0,
                        int32_t i3 = 0, int32_t i4 = 0);
void ElementStoreNumberAt(DataObject *object, const ExtendedValue &value, int32_t index);
void ElementMultiplyNumberAt(DataObject *object, const ExtendedValue &value, int32_t index);
void ElementDivideNumberAt(DataObject *object, const ExtendedValue &value, int32_t index);
// Raises error 3 (element unchanged) when the divisor rounds to 0.
void ElementIntDivideNumberAt(DataObject *object, const ExtendedValue &value, int32_t index);
void ElementAddNumber(DataObject *object, const ExtendedValue &value, int32_t i1, int32_t i2 = 0,
                      int32_t i3 = 0, int32_t i4 = 0);
// Raw value: a Single exactly, a Currency as c / 10000; 0 for other type codes.
ExtendedValue ElementGetNumber(DataObject *object, int32_t i1, int32_t i2 = 0, int32_t i3 = 0,
                               int32_t i4 = 0);
// Single rounded to 6 decimals, Currency to 4; other type codes leave result.
void ElementLoadNumber(ExtendedValue &result, DataObject *object, int32_t i1, int32_t i2 = 0,
                       int32_t i3 = 0, int32_t i4 = 0);
ExtendedValue ScalarGetNumber(DataObject *object);                  // raw, element 1
void ScalarLoadNumber(DataObject *object, ExtendedValue &result);   // raw, element 1
void ElementFillNumber(DataObject *object, const ExtendedValue &value);
void ElementSwapNumbers(DataObject *object, int32_t index1, int32_t index2);
// Script-visible addresses (VarPtr, StrPtr, SetAt, GetAt), 0 for a null object.
uint32_t ElementAddress(DataObject *object, int32_t i1, int32_t i2 = 0, int32_t i3 = 0, int32_t i4 = 0);
uint32_t ElementStrPtr(DataObject *object, int32_t i1, int32_t i2 = 0, int32_t i3 = 0, int32_t i4 = 0);
uint32_t DataObjectSetAt(DataObject *object, uint32_t address);  // previous address; 0: not at an address
uint32_t DataObjectGetAt(DataObject *object);
extern const char EmptyZeroText[2];  // the text address of every empty string


// ---- String and Variant element access (core/element_string.cpp) ----
// Text elements: dynamic String (30) and Asciiz (25, the text plus one zero
// byte) own a dynamic string; with an explicit size they are fixed fields
// (String padded with blanks, Asciiz zero-terminated); a Guid is 16 raw bytes.
// Links are followed to the last object (never the reference index); the
// subscripted forms record the chosen index in that object's lastIndex. A null
// data object does nothing. Result strings belong to the caller.
void ElementSetString(DataObject *object, std::string_view text, int32_t i1, int32_t i2 = 0,
                      int32_t i3 = 0, int32_t i4 = 0);
void ElementStoreString(DataObject *object, std::string_view text, int32_t index);
void ElementAppendString(DataObject *object, std::string_view text, int32_t index);
DynString ElementGetString(DataObject *object, int32_t i1, int32_t i2 = 0, int32_t i3 = 0,
                           int32_t i4 = 0);
DynString ElementLoadString(DataObject *object, int32_t index);
// A dynamic String element takes text itself (text is left null); any other
// form stores a copy and leaves text to its caller.
void ElementStoreStringTaken(DataObject *object, DynString &text, int32_t index);
// The value ElementLoadString copies, as a view of the element's own storage:
// valid until the element is next written or its storage released.
std::string_view ElementViewString(DataObject *object, int32_t index);
// The element's value into destination (its old string released); with clearFlag
// a dynamic element is emptied afterwards. Other type codes leave destination.
void ElementTakeString(DynString &destination, DataObject *object, int32_t clearFlag, int32_t i1,
                       int32_t i2 = 0, int32_t i3 = 0, int32_t i4 = 0);
DynString ScalarGetString(DataObject *object);
void ScalarLoadString(DataObject *object, DynString &destination);
void ElementFillString(DataObject *object, std::string_view text);
void ElementSwapStrings(DataObject *object, int32_t index1, int32_t index2);
void ElementStoreVariant(DataObject *object, const QvVariant &source, int32_t i1, int32_t i2 = 0,
                         int32_t i3 = 0, int32_t i4 = 0);
// Moves the 16 bytes at source into the element: ownership moves, nothing is copied.
void ElementStoreVariantRaw(DataObject *object, const void *source, int32_t i1, int32_t i2 = 0,
                            int32_t i3 = 0, int32_t i4 = 0);
void ElementLoadVariant(DataObject *object, QvVariant &destination, int32_t i1, int32_t i2 = 0,
                        int32_t i3 = 0, int32_t i4 = 0);
uint32_t ElementVariantType(DataObject *object, int32_t i1, int32_t i2 = 0, int32_t i3 = 0,
                            int32_t i4 = 0);
DynString VariantTypeName(DataObject *object, int32_t i1, int32_t i2 = 0, int32_t i3 = 0,
                          int32_t i4 = 0);  // "%VT_I4" ...; "" for combined or unknown types
void ElementFillVariant(DataObject *object, const QvVariant &source);
uint32_t ElementDataAddress(DataObject *object, int32_t i1, int32_t i2 = 0, int32_t i3 = 0,
                            int32_t i4 = 0);
uint32_t ElementAddressAt(DataObject *object, int32_t index);

// ---- Byte size and element reset (core/element_reset.cpp) ----
// The element size, or element size times count; 0 for the codes that have
// no storage of their own (20, 70, 80). spare is not read.
int32_t DataObjectByteSize(const DataObject *dataObject, int32_t spare, int32_t elementOnly);
// Back to the empty value: one element (i2 0: i1 is linear, else subscripts),
// or every element for index 0. An index outside the elements does nothing.
// A record of a user-defined type becomes zero bytes: its caller releases the
// strings and Variants the instance holds first, for only it knows the type.
void ElementReset(DataObject *dataObject, int32_t i1, int32_t i2, int32_t i3, int32_t i4);


// ---- Files, paths, folders and the timer (core/files.cpp) ----
// Paths read may use "\\" or "/"; paths produced use "/", and folders end in "/"
// (except the two system folders, which callers extend with "/" + name). None of
// these raises a run-time error.
double PerfTimerSeconds();                         // seconds since local midnight at the first call, then monotonic
int32_t FileExists(std::string_view name);         // 1 when a regular file matches (wildcards * and ? allowed), else 0
std::string FileLoadText(std::string_view name);   // the bytes unchanged; "" when missing or unreadable
// Afterwards the file holds exactly text, or (on failure) its old content.
// Returns 0, or the file layer's error number.
int32_t FileSaveText(std::string_view name, std::string_view text);
// The files in folder matching pattern (no folders), 1-based in list, sorted by
// upper-cased name; 0 (list untouched) when folder is "" or nothing matches.
int32_t FileSearchList(std::string_view folder, std::string_view pattern, DataObject *list);
std::string PathSplit(std::string_view path, int32_t code);  // 0 path, 1 without extension, 2 folder, 3 root, 4 name, 5 name to first ".", 6 extension
std::string PathDirectory(std::string_view path);            // up to and including the last separator; "" when none
std::string PathAddBackslash(std::string_view path);         // "/" appended unless it ends in a separator; "" stays ""
std::string PathStripLastComponent(std::string_view path);   // parent folder ending in "/"; "" when none
int32_t PathIsRelative(std::string_view path);
std::string ResolveRelativePath(std::string_view base, std::string_view path);
std::string AppDirectory();               // the host executable's folder, ending in "/"
std::string AppFileName();                // the host executable's file name, without folder
std::string GetWindowsDirectoryText();    // stand-in: the parent of the system library folder, no trailing "/"
std::string GetSystemDirectoryText();     // stand-in: the folder of the C library, no trailing "/"
std::string FileExtension(std::string_view name);  // after the last "." of the whole name; "" when none
int32_t IsScriptFileName(std::string_view extension);  // QVSCPT 1, QVSCPTC 2, QVSCPTX 3, QVSCPTCX 4, else 0
