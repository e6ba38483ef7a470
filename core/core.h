// core.h: the foundation's face to the rest of the engine: the two private
// heaps and byte primitives, the hash dictionary, type codes, the data object
// with its element access, and the text, path and file utilities.
#pragma once

#include "platform/platform.h"

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <string_view>

// ---- Heaps and byte primitives ----
void *EngineHeapAlloc(uint32_t size);
void *EngineHeapAllocString(const char *text);  // text: a dynamic string
uint32_t EngineHeapSize(const void *block);
void *EngineHeapRealloc(void *block, uint32_t newSize);  // null on failure: the old block stays
void EngineHeapFree(void *block);        // an address the heap does not know is left alone
bool EngineHeapKnows(const void *block);
extern PlatformHeap *EngineHeap, *DictionaryHeap;
void *DictionaryHeapAlloc(uint32_t size);
void DictionaryHeapFree(void *block);

void MemCopy(void *destination, const void *source, uint32_t count);
void MemFill(void *destination, uint32_t count, int byteValue);
char *StrUpperInPlace(char *text);               // text: a dynamic string
uint32_t StrByteLength(const char *text);         // text: a dynamic string
char *StrUpperInPlaceN(char *text, uint32_t count);

// ---- Hash dictionary (core/hash.cpp) ----
// Separately chained, bucket count fixed at creation, keys compared byte for
// byte (callers upper-case names first), record bytes copied into the entry and
// handed out by address. Entries are added or replaced, never removed one by one.
struct HashTable;
struct DataObject;
enum : uint8_t { HashEntryRecord = 60, HashEntryText = 30 };
HashTable *HashCreate(int32_t bucketCount, int32_t foldKeys);   // null (error 0 raised) when out of memory
void HashDestroy(HashTable *table);                              // null is accepted
int32_t HashCount(const HashTable *table);
uint32_t HashText31(const char *zText);                          // up to the first NUL
uint32_t HashText31N(const char *text, uint32_t length);         // over exactly length bytes
// key: the text up to its first NUL (or its whole length when it holds none).
// Returns the address of the stored value bytes; null for a null table or when out of memory.
void *HashSet(HashTable *table, uint8_t *kind, std::string_view key, const void *value,
              uint32_t valueLength, uint32_t hash);
void *HashFind(HashTable *table, std::string_view key, uint32_t hash);  // null when absent
int32_t HashListKeys(HashTable *table, DataObject *keys, int32_t sortFlag);
int32_t HashListValues(HashTable *table, void **buffer);

// ---- Type codes and main types (core/typecodes.cpp) ----
// (declarations follow)


// ---- Data object (core/dataobject.cpp) ----
// (declarations follow)


// ---- Numeric element access (core/element_number.cpp) ----
// (declarations follow)


// ---- String and Variant element access (core/element_string.cpp) ----
// (declarations follow)


// ---- Files, paths, folders and the timer (core/files.cpp) ----
// (declarations follow)


// ---- Message placeholders, log lines, user and machine names (core/placeholders.cpp) ----
// Replaces "\n" (backslash, n) by CR LF; when the text then holds a "%", also
// %tab% %dq% %tm% %t% %d% %|% %YYYY% %CN% %UN%, in that order, each everywhere.
std::string ExpandPlaceholders(std::string_view text);
// Appends the expanded template, its "%text%" replaced by text (expanded too),
// and CR LF to the file. Always 0: a file that cannot be written loses the line.
int32_t LogFileAppendLine(std::string_view fileName, std::string_view lineTemplate, std::string_view text);
// Today's local date written with a date picture (d dd ddd dddd M MM MMM MMMM
// y yy yyyy, 'quoted' literals, anything else as it stands); "" when the result
// does not fit 31 bytes.
std::string FormatDateDMY(std::string_view picture);
std::string GetUserNameText();      // "" when unknown
std::string GetComputerNameText();  // "" when unknown
// Every run of blanks made one blank, none at either end; the variable holds
// the result afterwards too (changed in place: it never grows).
std::string SpacesCollapse(DynString *text);
std::string SpacesCollapseText(std::string_view text);

