// data.h: the data model's face to the rest of the engine: the variable
// record, the stack levels with their variable dictionaries, and the lookups
// through which the token scanner turns a name into a variable or a type.
#pragma once

#include "core/core.h"
#include "engine/fast_paths.h"

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

struct FunctionRecord;
struct UdtRecord;
struct ClassRecord;

// ---- Variable records and scopes (data/scopes.cpp) ----
// One record per variable, constant or user-defined-type element. The address
// of the copy stored in a dictionary is the variable's identity: token slots,
// TokenVariable and modules hold it.
struct VariableRecord {
  VariableRecord *link;        // the record this one stands for (arrays passed by reference)
  char name[65];               // upper-case name when keyed by text, else empty
  int32_t nameTextIndex;       // position of the declaring token (its slot's kept text is the key)
  uint32_t nameHash;           // HashText31 of the name; 0 lets the dictionary compute it
  uint8_t mainType;            // 20, 30, 40, 50, 60 or 90
  uint8_t typeCode;
  uint8_t isArray;
  uint8_t isConst;
  uint8_t hasFixedSize;
  int32_t fixedSize;
  uint32_t readOptions;
  uint8_t isResource;
  uint8_t isStaticElement;
  DataObject *byRefDataObject;
  int32_t byRefIndex;
  uint8_t dims;
  uint8_t dimensioned;
  int32_t sizes[3];
  uint8_t isAt;
  uint32_t atAddress;
  DataObject *dataObject;
  int32_t elementIndex;
  UdtRecord *udt;
  int32_t elementSize;
  int32_t bytePosition;
  int32_t totalBytes;
  ClassRecord *classRecord;
  uint8_t isConstructed;
  uint8_t skipCreate;
};

// The open FOR, WHILE, DO and SELECT levels at one moment. A call keeps those
// it was entered with: the blocks its body leaves open go with it, for their
// entries may name its locals.
struct BlockLevels {
  int32_t forLevel, whileLevel, doLevel, selectLevel;
};
BlockLevels BlockLevelsNow();
// Lowers each level that stands above the kept one to it; a lower one stays.
void BlockLevelsDrop(const BlockLevels &kept);

// The entry of one stack level; level 1 is the global scope.
struct StackFrame {
  FunctionRecord *functionRecord;   // null at level 1
  HashTable *variableDictionary;    // null once the level is released
  int16_t bindingArguments;         // the call's arguments are being bound
  int16_t argumentsPassed;
  int32_t argumentScopeLevel;       // the level argument expressions see while binding
  BlockLevels blocksAtEntry;        // dropped back to when the level is released
  // Reuse by the next call at this depth: the dictionary of the released
  // level, emptied, its nodes kept (StackLevelDictionary takes it up).
  HashTable *keptDictionary;
  // Frame slots (data/frame_slots.cpp): the level's records by the slot numbers
  // of slotsOwner. The array stays with the depth and is only grown.
  FunctionRecord *slotsOwner;       // set when the level is made; null at level 1
  VariableRecord **slotRecords;
  int32_t slotCapacity;
  int32_t slotsUsed;                // the slots below it may be filled
  // Retained levels (data/scopes.cpp): a released level that held only its
  // function's parameters and a few scalar locals, each of a plain kind, keeps
  // their records (in its emptied dictionary's nodes) and storage, with its
  // function by depth, for the next call of that function at this depth. That call binds and declares into
  // them and files them by slot only; the dictionary is filled from them
  // (StackLevelVariables) as soon as anything asks for it or files another.
  struct RetainedLevel *retaking;       // what the running level files into, in retake mode
  int32_t pendingCount;                 // retake mode: the records filed so far
  uint8_t retakeMode;                   // the filed records are in the slots only
  uint8_t slotsShared;                  // slotRecords lies in a block of many levels' arrays (data/frame_slots.cpp)
};

extern StackFrame *StackFrames;     // indexed by level from 1 to StackFramesUpper
extern int32_t StackFramesUpper;
extern int32_t StackLevel;
extern int32_t ScopeSerial;         // changes with every level made or released, and as a call's body starts
extern HashTable *UdtDictionary;    // 1009 buckets

// Creates a variable from a filled-in record: makes its storage (dataObject is
// set in the caller's copy too) and stores the record under its key at the
// level, or in the running function's statics. A record replaced under the
// same key has its storage released (at once at the current level, else when
// the holding level is released).
void VariableAddCore(VariableRecord &record, const DynString &initialString, const ExtendedValue &initialNumber,
                     int32_t level, uint8_t isStatic);
// A parameter of the function being entered (level 0: StackLevel).
void VariableAddLocal(VariableRecord &record, const DynString &initialString, const ExtendedValue &initialNumber,
                      const QvVariant &initialVariant, int32_t level);
// what 1: the level's bindingArguments, widened; anything else 0.
int32_t StackFrameGetInfo(int32_t what, int32_t level);
// The dictionary key of a record: its declaring token's text, or its name.
std::string_view VariableKey(const VariableRecord &record);
// Releases what a record owns: Resource handles, strings and Variants of its
// elements, the data object. Records that stand for another (link) own nothing.
void VariableStorageRelease(const VariableRecord &record);
// Releases the storage of records replaced while a deeper level ran, for the
// levels from this one up; the release of a level calls it.
void VariableReleaseDeferred(int32_t level);
// Releases every variable of a level and the level's dictionary (which is
// then null, the emptied table kept for the next call at that depth), and the
// storage that waited for the level; the blocks opened on the level are dropped.
void StackLevelRelease(int32_t level);
// A dictionary of bucketCount buckets for a level being made: the kept one of
// that depth when it has room for them, else a new one (null after error 0).
HashTable *StackLevelDictionary(int32_t level, int32_t bucketCount);
// The storage of a scalar number or dynamic String (other types: a new data
// object), as DataObjectCreate(0, 0, typeCode, 0, 0, 0, 0, 0) makes it: the
// storage of a released level's scalar when one of that size is kept.
DataObject *ScalarStorageCreate(uint8_t typeCode);
// The dictionary of a level, first filled with the parameters a call bound
// into retained records (see StackFrame) when it has not been yet: every
// reader of a call level's variables by name or by listing goes through it.
HashTable *StackLevelVariables(int32_t level);
// The record filed under name in a level's own dictionary (or, in retake
// mode, among what it filed so far), or null; links are not followed.
VariableRecord *StackLevelFind(int32_t level, std::string_view name, uint32_t hash);
// A scalar local declared in a level in retake mode: the storage kept for its
// name, emptied, or null (the level then files by name); and its filing into
// the kept record (false: filed by name).
DataObject *StackLevelRetakeLocalStorage(int32_t level, const VariableRecord &record);
bool StackLevelRetakeFileLocal(const VariableRecord &record, int32_t level);
// A record VariableAddCore gives a scalar's storage, with nothing to link.
bool VariableIsPlainScalar(const VariableRecord &record);
// Where a declared record was found the last time in a level in retake mode:
// its slot in owner's numbering (which never changes a number it gave) and
// its kept entry.
struct RetakeHint {
  FunctionRecord *owner;  // null: not found yet
  int32_t slot;
  int32_t entry;
};
// VariableAddCore of such records (local, without initial values) at
// StackLevel, in order, while the level is in retake mode and both of the
// above would accept each: its kept storage emptied and taken, the record
// (storage set) filed into its kept record. Returns how many from the first
// were filed so; the one after them is left as it was. hints: one per record.
// firstTemplate numbers the records (firstTemplate + i; 0: unnumbered) among
// every template declared so: a record filed from the same template by the
// last call at the depth, and unchanged since, is not copied again.
int32_t StackLevelRetakeDeclareScalars(const VariableRecord *records, int32_t count, RetakeHint *hints,
                                       uint32_t firstTemplate);
// The count of variables a level holds (its dictionary's count, or the
// parameters bound into retained records).
int32_t StackLevelHeldCount(int32_t level);
// As a level of function is made at its depth (level: the one its call has
// just made, its frame there): the dictionary of what a
// released level of function retained there, taken up with bucketCount
// buckets (the level is then in retake mode), or null (function null: never).
HashTable *StackLevelRetake(int32_t level, FunctionRecord *function, int32_t bucketCount);
// Binding parameter index (from 0) of the level made last: the retained
// storage of a scalar of typeCode, emptied as ScalarStorageCreate gives it,
// or null (the level then files by name from now on).
DataObject *StackLevelRetakeStorage(int32_t index, uint8_t typeCode);
// Files parameter index's record into its retained record and its slot;
// false when the level files by name (the record is then filed as usual).
bool StackLevelRetakeFile(const VariableRecord &record, int32_t index);
// Both of the above at once for a scalar number parameter of the level a
// call is binding (StackLevel, a level its call made): its retained
// record, emptied with only its storage (emptied) set, already filed, for the
// binding to fill in; null when either would refuse (nothing is changed then).
// fresh: the record and storage were left by the last call exactly as the
// filling and a renewal make them, and are handed on as they are (the value
// in the storage, and a link by reference, are the binding's to write).
VariableRecord *StackLevelRetakeParameter(int32_t index, uint8_t typeCode, bool &fresh);
// Frees what the functions keep of their released levels (a level still in
// retake mode is filed by name first); the end of a session calls it before
// the function records go.
void RetainedLevelsRelease();
// Frees what the released levels keep for reuse; the end of an engine
// session calls it once every level is released.
void StackLevelsKeptRelease();
// Releases the statics of every function (objects first) and their
// dictionaries; the end of an engine session calls it.
void FunctionStaticsRelease();
// Start-up of the data model for a new engine session: forgets the state of
// the previous one and registers the built-in equates (level 1 must exist).
void DataModelStartUp();

// ---- User-defined type record (data/data.h) ----
// One record per type in UdtDictionary; its stored copy never moves. Elements
// are VariableRecords placed in the instance by bytePosition and totalBytes.
struct UdtRecord {
  char name[65];
  int32_t instanceElementCount;
  int32_t staticElementCount;
  int32_t sizeInBytes;
  uint8_t isUnion;
  uint8_t hasStaticElements;
  uint8_t hasVariants;
  uint8_t hasDynamicStrings;
  uint8_t hasNestedUdt;
  HashTable *elementDictionary;   // 3253 buckets: the instance elements
  DataObject *elementList;        // Long items: the element records in declaration order
  HashTable *staticDictionary;    // 3253 buckets, null when the type has no static element
};
using UdtElementRecord = VariableRecord;

// ---- User-defined type definitions (data/udt.cpp) ----
// Handler of Type (168) and Union (170): reads the block up to End Type or End
// Union and stores the type, unless a type of that name and size exists.
void Type();
// The same for the Type row, which the keyword table registers as numeric.
ExtendedValue TypeNumeric();
// Stores a filled record under its name (trailing blanks removed, upper case);
// the stored copy, or null for an empty name.
UdtRecord *UdtAdd(UdtRecord &record);
// Releases every type with its element tables and static storage, then the
// dictionary itself (UdtDictionary is null afterwards).
void UdtDictionaryRelease();
// Definitions handed in by modules during the pre-parse, run at its end.
extern std::vector<std::string> ModuleUdtQueue;

// ---- Element access of user-defined types (data/udt_access.cpp) ----
// The place an element path names: a whole instance of type (element null),
// or item `item` of element, at address for an instance element (static
// elements live in their own data object).
struct UdtPlace {
  VariableRecord *variable;   // the walk's first record (its link chain followed)
  UdtRecord *type;            // the type of the instance holding the place
  uint8_t *instance;          // that instance's bytes
  VariableRecord *element;
  uint8_t *address;           // the item's bytes; null for a static element
  int32_t item;               // 1-based item of an element array, else 1
  int32_t elementIndex;       // the variable's instance
  int32_t offset;             // bytes from the variable's instance to the place
  uint8_t nested;             // a "." was read
  VariableRecord *member;     // the last element named, also when the walk went on inside it
  uint8_t wholeMember;        // that element is an array named without subscripts (wholeMembers)
  int32_t pathStart;          // where the walk of the "." names began
};
// The element record stored under an upper-case name, or null.
VariableRecord *UdtElementLookup(HashTable *dictionary, std::string_view name);
// Reads the path at the cursor: the variable's subscripts unless indexGiven
// (or a base address is given), then "." names with their subscripts, down
// nested instances, leaving the cursor behind the path. False after an error.
// stopAtStatic: a static element of a user-defined type ends the walk (stores).
// wholeMembers: an element array named without subscripts (or with "()")
// stands for all its items, placed at the first (the sizes and addresses of
// SizeOf and VarPtr).
bool UdtPathWalk(uint32_t baseAddress, uint8_t indexGiven, int32_t byteOffset, VariableRecord *record,
                 int32_t elementIndex, UdtPlace &place, uint8_t stopAtStatic, uint8_t wholeMembers = 0);
// The value at a place: 20 with number, 30 with text (a whole instance gives
// its bytes), 0 for nothing.
int32_t UdtPlaceValue(const UdtPlace &place, ExtendedValue &number, DynString &text);
// The main type a read of the place gives; changes when it may differ on a
// later read (a Variant's content).
int32_t UdtPlaceMainType(const UdtPlace &place, bool &changes);
// A replayed program's member read: the number at the member the kept path
// at start names, in instance elementIndex of record, read as the path's
// walk and UdtPlaceValue would read it; false, nothing read, where that walk
// must run (no verified memo for the instance's type, no such instance, an
// element other than a plain number).
// A plain numeric item of an instance: a number element, no element array,
// no static element (the places KeptMemberNumber reads).
bool UdtPlaceIsPlainNumber(const UdtPlace &place);
bool KeptMemberNumber(VariableRecord *record, int32_t elementIndex, int32_t start, ExtendedValue &value);
// The walk and the read in one: 20, 30, or 0 after an error.
int32_t UdtElementParse(uint32_t baseAddress, uint8_t indexGiven, int32_t byteOffset, VariableRecord *record,
                        int32_t elementIndex, ExtendedValue &numberResult, DynString &stringResult);
// The byte offset of the element a path names from the start of the
// variable's data (a static element: its instance's start); 0 after an error.
// A path must name an element: none, or a nested instance, raises 100.
int32_t UdtElementLocate(uint32_t baseAddress, uint8_t indexGiven, int32_t byteOffset, VariableRecord *record,
                         int32_t elementIndex);
// The statement that begins with a variable of a user-defined type; the cursor
// stands behind the variable (indexGiven: elementIndex names the instance and
// no subscripts follow).
void AssignUdtVariable(VariableRecord *record, int32_t elementIndex, uint8_t indexGiven);
// A Variant item given source by an assignment operator.
void VariantUdtElementAssignAt(uint8_t *at, const QvVariant &source, int32_t op);
// The address of the data a reference to a variable of a user-defined type
// names: the variable's subscripts (subscriptsOptional: optional, and none
// means the whole array), then any element path. The outputs (each may be
// null): the record named last, the size in bytes of what was named (with
// outElementIndex given, of the whole variable or array when no element or
// path is named), its main type and type code (60 for an instance), and the
// variable's element index (0 for a scalar, the whole array, or once a path
// follows). 0 after an error (70, 100, the subscript errors).
// Quorvelin_ParsePtrToSomething once its first token has been read (and no
// error stands): the same result, cursor and errors.
int32_t PtrToSomethingAtToken(int32_t *slot);
uint32_t VariableAddressResolve(VariableRecord *variable, int32_t subscriptsOptional, VariableRecord **outRecord,
                                int32_t *outSize, int32_t *outMainType, int32_t *outTypeCode,
                                int32_t *outElementIndex);
// Releases the dynamic strings and Variants held in every instance of the
// variable, nested instances and every item of element arrays included.
void UdtReleaseStrings(const VariableRecord &record);
void UdtReleaseObjectStrings(const UdtRecord *type, DataObject *object);

// Item subIndex (0 taken as 1) of an instance element (a static one: of its
// own storage) in instance elementIndex (0 taken as 1) of a variable, by record,
// for callers that have resolved the path themselves. An instance or item that
// does not exist raises error 400.
// The value of a numeric element, converted by its type code; 0 for others.
ExtendedValue UdtElementGetNumber(VariableRecord *variableRecord, int32_t elementIndex, VariableRecord *elementRecord,
                                  int32_t subIndex);
// The value Incr and Decr start from: that of UdtElementGetNumber.
ExtendedValue UdtElementIncrement(VariableRecord *variableRecord, int32_t elementIndex, VariableRecord *elementRecord,
                                  int32_t subIndex);
// Stores value into a numeric element, text into a text element (cut or
// padded to a fixed size); a Guid or Variant element is left alone, and an
// element of a user-defined type raises error 0. A null elementRecord: the
// instance's first bytes receive text's bytes (never more than the instance
// holds). A null variableRecord does nothing. Always 0.
int32_t UdtElementChangeNumeric(VariableRecord *variableRecord, int32_t elementIndex, VariableRecord *elementRecord,
                                int32_t subIndex, ExtendedValue value, DynString text);
// For keyword handlers that read one element behind a variable of a
// user-defined type themselves: a token of the path, read with no name looked
// up as a variable; and, with the "." read, the element named next (instance
// or static) with its subscripts in memberIndex (1 for a scalar element). Null
// after an error: 100 for a name the type does not have, or a subscript error.
void UdtReadPathToken();
VariableRecord *UdtMemberAfterPoint(UdtRecord *type, int32_t &memberIndex);
// The values of an instance's elements joined by separator: numbers (every
// item) as decimal text, texts (the first item) as stored, nothing for Guid,
// Variant and nested elements.
std::string UdtInstanceJoinText(const UdtRecord *type, const uint8_t *instance, std::string_view separator);

// ---- Offsets, bytes and joined values of user-defined types (data/udt_layout.cpp) ----
// UDT_ElementsData_Join [(] variable [, separator [, instanceSeparator]] [)]:
// the join of every instance, each followed by instanceSeparator.
DynString UdtElementsDataJoin();
// UDT_ElementOffset [(] path [)] and UDT_ElementByte: where the element lies
// in the variable's data, from 0 and from 1.
ExtendedValue UdtElementOffset();
ExtendedValue UdtElementByte();

// ---- Name resolution (data/resolve.cpp) ----
// Finds the variable a name means at the current level (hash 0: computed from
// the name), follows its reference links and sets TokenVariable, and
// TokenClass by its main type. TokenClassGlobalVariable, TokenClassLocalVariable
// or, when nothing is found (TokenVariable null, TokenClass kept),
// TokenClassUnknown.
int32_t VariableResolve(std::string_view name, uint32_t hash);
// Whether VariableResolve finds record with class tokenClass now, or record
// is the global of that name (a local's slot that found the global keeps it
// for its scope); every global it writes is given back. For the checks of
// the shortcuts that stand for it.
bool VariableResolvesTo(std::string_view name, uint32_t hash, const VariableRecord *record, int32_t tokenClass);
// A user-defined type's name: 60 with TokenUdt and TokenClass set, else
// TokenClassUnknown with TokenUdt null.
int32_t UdtLookup(std::string_view name);
// The variable a module names, without touching the token globals: the level,
// its function's statics, while binding the caller's level and statics, then
// the global level.
VariableRecord *VariableFind(std::string_view name);

// ---- Frame slots (data/frame_slots.cpp, data/resolve.cpp) ----
// Each script function gives every name filed in a level it owns a slot
// number, once; the level keeps the stored records by that number, and a
// token that resolved to one of them keeps (function, number). The level's
// dictionary stays the truth: a slot holds exactly the record stored there
// under its name, or nothing, so whatever a slot serves the dictionary would
// have given too.
struct TokenRecord;
// The level is made for a call of function (its numbering from now on).
void FrameSlotsOwn(int32_t level, FunctionRecord *function);
// A record has just been stored in the level's dictionary, or in the statics
// of the function running at the level.
void FrameSlotFile(int32_t level, VariableRecord *stored);
void FrameSlotFileStatic(int32_t level, VariableRecord *stored);
// The level is released: its slots are emptied and it has no numbering.
void FrameSlotsClear(int32_t level);
// The end of an engine session: every numbering and slot array goes.
void FrameSlotsRelease();
// The number name has in function's numbering, or -1.
int32_t FrameSlotNumber(FunctionRecord *function, std::string_view name, uint32_t hash);
// A local-variable token read in a new scope: when the level names are
// resolved in (the caller's while arguments are bound) uses the token's
// numbering and holds a record at its slot (or, for a static, holds nothing
// there while its function holds the static), TokenVariable and TokenClass
// are set from it as VariableResolve would set them, the slot's cache
// refreshed, and true returned. False leaves everything for VariableResolve.
bool TokenSlotServe(TokenRecord *slot);
// After VariableResolve found name as a local: when the record is the one
// the level (or its function's statics) holds at the name's number, the
// token keeps (function, number).
void TokenSlotMark(TokenRecord *slot, std::string_view name);

// ---- Variable value access (data/values.cpp) ----
// The object and index an element access really reaches: the end of the link
// chain, at the reference index of a by-reference scalar whatever the index.
// Storage placed at address 0 (a Ptr variable not yet given an address) has
// no element to read or write.
inline bool ElementExists(const DataObject *last, int32_t index) {
  return last && last->dataPtr && index >= 1 && index <= last->count;
}
// The error of a store into storage at address 0.
constexpr const char *NoMemoryText = "Variable placed at address 0: it has no memory to store into";
inline DataObject *ElementTarget(DataObject *object, int32_t &index) {
  if (!object) return nullptr;
  if (object->refIndex) index = object->refIndex;
  while (object->link) object = object->link;
  return object;
}
// Reads and writes a variable's elements by record; index is 1-based linear.
// The readers that take subscripts from the token stream raise error 70 for an
// array without sizes and stop at the first error.
void VariableChangeByName(const DynString &name, const int32_t &mainType, const DynString &text,
                          const ExtendedValue &number, VariableRecord *record, int32_t level, int32_t index);
void VariableSetValue(std::string_view text, const ExtendedValue &number, VariableRecord *record, int32_t index);
void VariableSetElementNumber(const ExtendedValue &number, VariableRecord *record, const int32_t &index);
void VariableSetElementString(std::string_view text, VariableRecord *record, const int32_t &index);
DynString VariableGetString();                                    // TokenVariable's value
// TokenVariable's value as VariableGetString reads it, as a view of where it
// is stored (valid until that element is next written).
std::string_view VariableViewString();
DynString VariableGetElementString(VariableRecord *record, int32_t index);
DynString VariableNumberToText(VariableRecord *record);
void VariableGetNumber(VariableRecord *record, ExtendedValue &number);
DynString VariantGetString(VariableRecord *record);               // null record: TokenVariable
ExtendedValue VariantGetNumber(VariableRecord *record);
int32_t VariantGetMainType(int32_t parensOptional);
// The number of a Variant by its VT, and its text (BSTR only).
ExtendedValue VariantNumberOf(const QvVariant &variant);
// A Variant's text (a BSTR's text, a number's with at most 15 digits, else
// null) and number (a text read as a number), as the Variant readers give them.
DynString VariantValueText(const QvVariant &variant);
ExtendedValue VariantValueNumber(const QvVariant &variant);
// The value of the Variant element at a linear index, read in place: its text
// (a BSTR's text, a numeric type's number with at most 15 digits, else "") and
// its number (a text type's text read as a number, else VariantNumberOf).
DynString VariantElementText(DataObject *object, int32_t index);
ExtendedValue VariantElementNumber(DataObject *object, int32_t index);

// ---- Variable references at the cursor (data/variable_parse.cpp) ----
// The variable named next (a global or local variable token, else error 254
// and null); nothing after its name is read.
VariableRecord *VariableParsePtr();
// The variable and the element it names: record is written for every
// variable; a numeric, string, object or user-defined-type variable writes
// elementIndex (the subscripts of a dimensioned array, required; else 1),
// while a Variant or Guid leaves it as it was and its subscripts unread.
void VariableParseRef(VariableRecord *&record, int32_t &elementIndex);

// ---- Variable inspection keywords (data/variable_info.cpp) ----
// VARIABLE_GetInfo variable, count: two message boxes (the second only for a
// count above 0); 0 and nothing shown when no variable follows. The box texts:
// the record's and its data object's fields, and "i:value" lines for the first
// count elements of a numeric or string variable (empty for other kinds).
ExtendedValue VariableGetInfo();
ExtendedValue VariableDumpText(VariableRecord *record, int64_t count);
std::string VariableInfoText(const VariableRecord *record);
std::string VariableElementsText(const VariableRecord *record, int64_t count);
// #DEF [(] name [)]: 1 for a variable, constant, equate or literal, else 0.
ExtendedValue VariableExists();

// ---- Declaration statements (data/declare.cpp) ----
// Handler of Dim, Local, Global, Static, Const, As and every type name.
void Dim();
// Forgets which STATIC statements have completed and every declaration memo
// (a new engine session).
void DeclarationStateReset();
// The declaration memo: a declaration in a function body that ran once in
// full is filed again from what that run parsed, with the cursor it ended at.
// Its switch, DeclarationMemoEnabled: engine/fast_paths.h.
// Whether the statement whose first read begins at start is written down.
bool DeclarationMemoReady(int32_t start);
// The records replayed declarations filed straight into a kept level's
// records since the session began (tests see the quick path taken).
extern uint32_t DeclarationRetakenScalars;

// ---- Equates (data/equates.cpp, data/equate_table.cpp) ----
// The statement that begins with an undefined %name or $name.
void EquateStatement();
// A constant of level 1 keyed by name (upper-case, at most 64 characters);
// replaces a constant or variable of that name. False when nothing was
// registered: no global dictionary (released), or no storage.
bool EquateCreate(std::string_view name, std::string_view text, ExtendedValue number, uint8_t mainType,
                  uint8_t typeCode);
// The engine's built-in equates as data, in registration order.
struct EquateTableRow {
  const char *name;
  std::string_view text;
  ExtendedValue number;
  int32_t type;           // for names without a sign: 10 Extended, 20 Long, 30 string
  uint8_t typeCode = 0;   // a numeric type other than Long for a "%" name
};
extern const EquateTableRow EquateTable[];
// Registers the engine's built-in equates, in table order.
void EquateTableRegister();
// One row of them: a name with a typeCode other than 0 is filed as given (a
// number of that type), any other as Quorvelin_AddEquate files it.
void EquateRegisterBuiltIn(std::string_view name, std::string_view text, ExtendedValue number, int32_t type,
                           uint8_t typeCode);
extern const int32_t BuiltInEquateCount;

// ---- Array shape, Swap and Ref, Begin blocks (data/array_shape.cpp, data/swap_ref.cpp, data/begin.cpp) ----
// UBound [(] array [, dimension | (dimension)] [)]: the size of a dimension
// (LBound: its lower bound, 1); 0 for an array without sizes or a dimension
// outside 1 to 4.
ExtendedValue UBound();
ExtendedValue LBound();
// ReDim [Preserve] array [(sizes)] [As type] [At address]; Reset variable
// [(subscripts)] {, ...}: elements back to their empty value.
void ReDim();
void Reset();
// Swap a, b of two numeric or two string variables or elements; Ref
// variable, address: the variable's data becomes a heap block the script
// took with HEAP_Alloc. Both give 0.
ExtendedValue Swap();
ExtendedValue Ref();
// Begin Const [, start] | Begin ControlID, entries, End Const | End ControlID.
void Begin();

// ---- Array subscripts (eval/subscripts.cpp) ----
// 482 (the id of On): subscripts are range-tested; 483 (Off): not.
extern int32_t BoundCheckMode;
// The linear index of the element whose subscripts follow the array's name; 1
// when no "(" follows; 0 after an error.
int32_t ElementIndexInExpression(VariableRecord *record);
int32_t ElementIndexInStatement(VariableRecord *record, int32_t parensOptional, uint8_t wholeArray);
// The element of an array variable that the statement's subscripts name; false
// after an error (70 for an array without sizes), index then not to be used.
bool StatementArrayIndex(VariableRecord *record, int32_t parensOptional, int32_t &index);
// The range test of one subscript against its dimension's size: false after
// raising error 400 with the text naming the dimension, size and value.
bool SubscriptInRange(int32_t dimension, int32_t size, ExtendedValue value);
std::string SubscriptRangeText(int32_t dimension, int32_t size, ExtendedValue value);

// ---- Numeric and string assignment statements (eval/assign_numeric.cpp, eval/assign_string.cpp) ----
void AssignNumericVariable(VariableRecord *record);
void AssignStringVariable(VariableRecord *record);
// The statement that begins with the Variant variable in TokenVariable
// (eval/assign_variant.cpp); the cursor stands behind its name.
void AssignVariantVariable();
void AssignMidStatement();

// ---- Record size and the With stack (made by the start-up, engine/lifecycle.cpp) ----
inline int32_t VariableRecordSize = 0;   // 151 once the engine has started
inline constexpr int32_t WithStackLevels = 25;
inline DataObject *WithStackBlock = nullptr;   // Long, 25 by 2 elements
// The block's elements: level n's VariableRecord at WithStack[n - 1], its
// element index at WithStack[n - 1 + WithStackLevels].
inline int32_t *WithStack = nullptr;
inline int32_t WithLevel = 0;                  // open With blocks; the start-up sets it to 0

// ---- With blocks (data/with.cpp) ----
// The StackLevel at which each row was opened (also the levels the scans open
// as they pass a With): the release of a level closes the rows it left open.
inline int32_t WithStackRowLevel[WithStackLevels] = {};
// Handler of With: opens a row on a variable of a user-defined type and its
// instance (the subscripts of an array are read once, here).
ExtendedValue With();
// One more open With level, by the statement or by a scan passing one.
void WithLevelRaise();
// Closes the rows opened at level or deeper; error 64 unless the run has
// already ended by an error or Stop.
void WithRowsRelease(int32_t level);
// The innermost row's variable and instance; null when that level has no row.
VariableRecord *WithRowVariable(int32_t &elementIndex);
// The innermost row's variable and instance for a "." at the cursor, which
// is read and given back, so that a path walk starts on it; null without a row.
VariableRecord *WithRowAtPoint(int32_t &elementIndex);
// A "." just read where an operand or a statement begins, with a row open:
// the member path read from that "." (UdtElementParse's result), its main type
// for the probes (changes as UdtPlaceMainType), or the assignment to it.
// pathStart: where the member path's walk began; plainNumber: the place is
// one UdtPlaceIsPlainNumber takes.
int32_t WithMemberValue(ExtendedValue &number, DynString &text, int32_t *pathStart = nullptr,
                        bool *plainNumber = nullptr);
int32_t WithMemberMainType(bool &changes);
void WithMemberStatement();

// ---- The Array statement (data/array_statement.cpp) ----
// Array Sort|Scan|Assign|Fill|Sum|Transpose|Shuffle|Shift|Unique array [(start)]
// [For n] [, clause]: the sum after Sum, the position found after Scan, else 0
// (also after any error, which ends the statement at once).
ExtendedValue Array();
