// procs.h: the procedures' face to the rest of the engine: the function
// record, the dictionaries of functions and classes, and the lookups through
// which the token scanner turns a name into a function or a class.
#pragma once

#include "core/core.h"

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

struct ClassRecord;
struct StackFrame;
struct VariableRecord;

// ---- Function records, function and class dictionaries (procs/lookup.cpp) ----
struct ParameterDescriptor {
  int32_t nameIndex;            // position of the parameter's name token (its TokenTextArray entry)
  uint8_t nameLength;           // low 8 bits of the name's length
  uint32_t nameHash;            // HashText31 of the upper-case name
  uint8_t mainType;             // 20, 30, 40, 50, 60 or 90
  uint8_t subtype;              // type code as TypeCodeNormalize gives it
  uint8_t arrayFlag;            // written with "()"
  uint8_t numericFlag;          // script functions: main type 20
  uint8_t passing;              // 1 by reference, 2 by value; script calls take all but 2 as by reference
  int32_t pointerFlag;          // declared functions: "Ptr" after the type
  uint8_t optionalFlag;
  uint8_t callValue[20];        // declared functions only
  ExtendedValue defaultValue;   // script functions: the value of a left-out argument
};

inline constexpr int32_t FunctionParameterLimit = 32;
enum : int32_t { PassingByReference = 1, PassingByValue = 2 };
// The kind of a record: the keyword id of FUNCTION (150) or SUB (151), for
// script headers and declared functions alike; class members 0.
enum : int32_t { FunctionKindFunction = 150, FunctionKindSub = 151 };

// One record for script functions, declared outside functions and class
// members; the stored copy never moves, token slots and frames hold it.
// Fields keep their order; the record is not packed (modules reach it only
// through the accessors, never by offsets).
struct FunctionRecord {
  char name[65];                // upper case for script and declared functions; cut to 64
  int32_t kind;                 // see FunctionKind*
  int32_t activeCalls;          // calls started and not yet returned normally
  uint8_t callbackFlag;         // written with the CallBack prefix
  uint8_t hasLibrary;           // declared with Lib or Import
  uint8_t isScript;             // a script FUNCTION or SUB
  uint8_t addressLater;         // declared without Lib: address given later
  uint8_t classMemberFlag;
  ClassRecord *classRecord;
  char libraryName[260];
  char alias[65];
  uint32_t moduleHandle;
  uint32_t procedureAddress;
  int32_t callingConvention;    // 180 CDECL, 181 BDECL, 182 SDECL, 183 STDCALL, 0 none
  uint8_t returnMainType;       // 20, 30, 40, 50, 60, 90; 0 for a declared SUB
  uint8_t returnSubtype;        // the result's type code
  int32_t headerPosition;
  int32_t bodyStart;            // where the header ends: a call runs the body from here
  int32_t bodyEnd;              // the END that closes the body
  int32_t afterEnd;             // behind END FUNCTION or END SUB
  uint8_t parameterCount;       // 0 to FunctionParameterLimit
  ParameterDescriptor parameters[32];
  int32_t levelVariableCount;   // variables of the level at the end of the first completed call
  uint8_t SizingKnown;          // a call has completed (or the body called its own function)
  int16_t localsEstimate;       // 0: later levels start with 11 buckets
  int16_t localsHashSize;
  uint8_t hasStatics;
  HashTable *staticsDictionary; // 11 buckets, made at the first STATIC declaration
  uint32_t callbackParameters[10];   // CBHNDL .. CBNMID of the last callback call
  uint8_t sizingLearned;        // the sizing fields hold what a completed call of its own level counted
  uint8_t bodyDeclares;         // 0 not looked at yet, 1 the body declares nothing, 2 it may declare
  // Frame slots (data/frame_slots.cpp): the numbers given to the names filed in
  // this function's levels, each once.
  HashTable *slotTable;         // name -> slot number; made at the first filing
  int32_t slotCount;
  VariableRecord **staticSlots; // the statics by the same numbers
  int32_t staticSlotCapacity;
  // Retained levels (data/scopes.cpp): what a released level of this function
  // kept for its next call at the same depth, by depth; entries made as needed.
  struct RetainedLevel **retainedLevels;
  int32_t retainedCapacity;
  // Declared functions (procs/declared.cpp): the state their calls keep, made
  // at the first call and owned by that file's table, and the number of the
  // table's filling it belongs to (a copy of a record from before the table
  // was emptied names a state no longer there).
  void *declaredKept;
  uint32_t declaredKeptFilling;
};

extern HashTable *FunctionDictionary;   // 3079 buckets
extern HashTable *ClassDictionary;      // 1009 buckets

// A function's name: TokenClassFunction with TokenFunction and TokenClass set,
// else TokenClassUnknown with TokenFunction null.
int32_t FunctionLookup(std::string_view name);
// A script class's name: 90 with TokenClassRecord and TokenClass
// (TokenClassScriptClass) set, else TokenClassUnknown with TokenClassRecord null.
int32_t ClassFind(std::string_view name);
// ---- Library dictionary and the call stack (made by the start-up) ----
inline HashTable *LibraryDictionary = nullptr;    // 3049 buckets

inline int32_t CallDepth = 0;
inline int32_t CallStackCapacity = 0;
inline DataObject *StringResultStack = nullptr;     // String
// Made by the start-up at their first size and no longer grown: a call keeps
// its number result and the position to go on at in its own frame
// (procs/execute.cpp).
inline DataObject *ReturnPositionStack = nullptr;   // Long
inline DataObject *NumberResultStack = nullptr;     // Extended

// ---- Function table and introspection (procs/table.cpp) ----
// Stores a copy of the record under the name (trailing blanks removed); the
// address of the stored copy, or null for an empty name. Callers add a name
// only once, so stored records never move.
FunctionRecord *FunctionDictionaryAdd(std::string_view name, const FunctionRecord &record);
// The record whose address is handle when the dictionary holds it (filed
// through FunctionDictionaryAdd), else null; in constant time.
FunctionRecord *FunctionRecordOfHandle(uintptr_t handle);
// For the dictionary's end: the handles filed so far are no longer looked up.
void FunctionHandlesForget();
// The record named by the next tokens (a function name, or a string
// expression naming one, optionally followed by "()"); null after error 133,
// or 134 when mustBeCallback and the function is no CALLBACK.
FunctionRecord *FunctionParseAndGetPtr(int32_t mustBeCallback);
// Keyword handlers.
ExtendedValue Function_Exists();
ExtendedValue Function_GetPtr();
ExtendedValue Function_NParams();
ExtendedValue Function_CParams();
DynString Function_Name();
ExtendedValue Function_GetStackLevel();

// ---- Script function execution (procs/execute.cpp) ----
// Runs one call of a script function whose name was just read (cursor right
// behind it); function null: the record cached in TokenPointer's slot. With
// argumentsGiven the arguments come from argumentValues (argumentCount
// doubles) and no token is read for them. Writes resultNumber for a numeric
// function and resultString (old string released) for a string one; either
// may be null. A record that is no script function goes to the declared call.
void FunctionExecute(ExtendedValue *resultNumber, DynString *resultString, FunctionRecord *function,
                     uint8_t argumentsGiven, int32_t argumentCount, const double *argumentValues);
// FunctionExecute's call of a script function (record not null, is-script
// set) whose arguments are read from the token stream: the entry of the
// calls written in expressions, which have told the other kinds apart.
void ScriptCallWritten(FunctionRecord *function, ExtendedValue *resultNumber, DynString *resultString);
// The call of a module or of the start-up by record; isCallback makes the
// ten callback variables from cb. Refuses records that are no script function.
void FunctionExecuteByPtr(ExtendedValue *resultNumber, DynString *resultString, FunctionRecord *function,
                          uint8_t isCallback, const uint32_t cb[10], uint8_t argumentsGiven,
                          int32_t argumentCount, const double *argumentValues);
// Entries in the variable dictionary of a level (0 when released).
int32_t StackLevelVariableCount(int32_t level);
// The result statements of a running body write into the running call's
// result: a number into its frame, a text into its slot of StringResultStack.
void CallResultStoreNumber(const ExtendedValue &value);
void CallResultStoreString(std::string_view text);
// The same with a text of the caller's, taken over when it can be (text is null then).
void CallResultTakeString(DynString &text);
// The frame whose function the introspection keywords report on: the current
// level's, or while it binds its arguments that of its argument scope level.
// Null at level 1.
StackFrame *FunctionReportFrame();

// ---- Argument binding (procs/binding.cpp) ----
// Binds the arguments of a call to parameter variables of the level just made
// (StackLevel, binding flag 1). Returns false when the call must end at once:
// an error before a parameter, or error 21 between arguments. With
// argumentsGiven no token is read: parameter i takes value i when it is a
// numeric by-value parameter within the count; all others are left out.
bool FunctionBindArguments(FunctionRecord *function, uint8_t argumentsGiven, int32_t argumentCount,
                           const double *argumentValues, uint8_t skipObjects);

// ---- Classes and objects (procs/class_registry.cpp, procs/objects.cpp) ----
// One record per registered class; the copy stored in ClassDictionary is the
// class's identity and never moves (modules, variables and token slots hold it).
struct ClassRecord {
  char name[65];                 // as registered last, cut to 64
  HashTable *methods;            // 2579 buckets, made at the first method
  HashTable *properties;         // 2579 buckets, made at the first property
  uint32_t handler;              // 0: none; else every member access goes to it
  FunctionRecord *constructor;   // the methods named _CREATE, _DESTROY, _SET, _GET
  FunctionRecord *destructor;
  FunctionRecord *setMember;     // recorded only
  FunctionRecord *getMember;     // recorded only
};
enum : int32_t { ClassMemberBuckets = 2579 };
enum : uint8_t { CallContextExpression = 1, CallContextStatement = 2 };

// The stored class, or null for an empty key. A name already registered
// keeps its stored record (members and special fields) and takes the new
// name text and handler.
ClassRecord *ClassAddCore(const ClassRecord &record);
// The stored member record, or null. A name already present takes the new
// record's fields in place, so its address stays valid.
FunctionRecord *ClassAddMethodCore(ClassRecord *classRecord, FunctionRecord *memberRecord);
FunctionRecord *ClassAddPropertyCore(ClassRecord *classRecord, FunctionRecord *memberRecord);
// name: already upper-cased; null when absent (also without a dictionary).
FunctionRecord *ClassMethodFind(const ClassRecord *classRecord, std::string_view name);
FunctionRecord *ClassPropertyFind(const ClassRecord *classRecord, std::string_view name);
// Releases the member dictionaries of every class, then the class dictionary.
void ClassDictionaryRelease();

// What follows an object variable whose token was just read: subscripts, then
// "= New Class" or "." and a member. Result kind 20 (numberSlot holds the
// value), 30 (stringSlot holds it, owned by its holder) or 0.
int32_t ClassObjectMemberCall(uint8_t callContext, VariableRecord *variable, DynString *stringSlot,
                              ExtendedValue *numberSlot);
ExtendedValue ClassObjectConstruct(ClassRecord *classRecord, VariableRecord *variable, int32_t elementIndex);
// Runs the destructor for every element of a constructed variable; the
// release of a variable's storage calls it first.
ExtendedValue ClassObjectDestroy(ClassRecord *classRecord, const VariableRecord *variable);
// The address of the element named at the cursor (0 after error 70).
uint32_t ClassObjectAddress(VariableRecord *variable);

// Whether a class of this key (upper case) is registered.
bool ClassRegistered(std::string_view key);
// The built-in classes, registered at the end of the start-up; a second call
// in the same engine session does nothing.
void TimerClassRegister();
void DateTimeClassRegister();
int32_t IsLeapYear(int32_t year);
int32_t DaysInMonth(int32_t month, int32_t year);

// ---- Outside procedures: native calls, Declare, libraries, Call ----
// (procs/native_call.cpp, procs/declared.cpp, procs/libraries.cpp, procs/call.cpp)
enum class NativeResultForm { None, Int32, Int64, Single, Double, Extended };
struct NativeResult {
  uint64_t integer = 0;   // Int32 zero-extended, Int64 as EDX:EAX
  long double extended = 0;
  double real = 0;
  float single = 0;
};
// Calls the procedure with count 32-bit argument words (in memory order,
// first word at the lowest address), stdcall or cdecl; the stack is as before
// the call whichever convention the procedure really has.
void NativeCall(uint32_t procedure, bool stdcallConvention, const uint32_t *words, unsigned count,
                NativeResultForm form, NativeResult &result);
// The same call through an interface kept by the caller (made or prepared
// again when null or made for another number of words, form or convention),
// without heap work; beyond NativeKeptWordLimit words it is NativeCall.
// places[i] is the address of words[i], laid out once by the caller.
struct NativeInterface;
inline constexpr unsigned NativeKeptWordLimit = 4u * FunctionParameterLimit;
void NativeCallKept(NativeInterface *&kept, uint32_t procedure, bool stdcallConvention, const uint32_t *words,
                    void *const *places, unsigned count, NativeResultForm form, NativeResult &result);
void NativeInterfaceFree(NativeInterface *kept);
// The call through an interface a NativeCallKept call prepared without an
// error, with the number of words it was prepared for at places.
void NativeCallThrough(NativeInterface &kept, uint32_t procedure, void *const *places, NativeResult &result);
// Rounded half to even; the low 32 bits of its two's complement (0 for values
// beyond 64 bits).
uint32_t RoundedLow32(ExtendedValue value);
int64_t RoundedInt64(ExtendedValue value);   // INT64_MIN beyond the range

// #DEFAULT DECLARE CHECKMISSING / CHECKDUPLICATES: only 1 switches a check on.
inline int32_t DefaultCheckMissing = 0;
inline int32_t DefaultCheckDuplicates = 0;

ExtendedValue Declare();   // keyword handler: the stored record's address, or 0
// 0 the library loads and exports the alias, 3 it does not export it (error
// 121 only with checkMissing 1), 4 no library (error 120).
int32_t DeclareResolve(const FunctionRecord &record, int32_t checkMissing);
// A call of a declared function whose name was just read: reads the
// arguments, calls, delivers the results (either pointer may be null).
void DeclaredFunctionCall(ExtendedValue *numResult, DynString *strResult, FunctionRecord *record);
// The native call with this call's own call values (one 20-byte value per
// parameter); the 32-bit result for integer and string returns, else 0.
ExtendedValue DeclaredFunctionInvoke(FunctionRecord *record, const uint8_t (*callValues)[20],
                                     ExtendedValue *numResult);
// What the declared functions keep for their calls (interface, text
// buffers) is given back; for the function dictionary's end.
void DeclaredCallsRelease();
// How many declared functions keep such a state now.
size_t DeclaredCallsKeptCount();

// Library files in search order for a declared library text, and for
// Library_Exists; folders end in "/".
std::vector<std::string> DeclaredLibraryCandidates(std::string_view name, std::string_view scriptFolder,
                                                   std::string_view appFolder, std::string_view systemFolder,
                                                   std::string_view windowsFolder);
std::vector<std::string> LibraryExistsCandidates(std::string_view name, std::string_view scriptFolder,
                                                 std::string_view appFolder, std::string_view systemFolder,
                                                 std::string_view windowsFolder);
// Test hook: when set, library candidates are handed to it instead of the loader.
inline uint32_t (*LibraryLoaderHook)(std::string_view path) = nullptr;
uint32_t LibraryLoad(std::string_view name);        // the first candidate that loads, or 0
uint32_t LibraryHandleGet(std::string_view text);   // cached by the whole text
DynString Library_Exists();
DynString APP_GetModuleFullPath();

void DeclareQueueReset();   // the module declarations' queue; by the release

ExtendedValue Call();   // Call and Call_IfExists
// The target after To receives the number or the text by its type.
void StoreCallResult(DynString stringResult, ExtendedValue numberResult);
