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


// ---- Message placeholders, log lines, user and machine names (core/placeholders.cpp) ----
// (declarations follow)

