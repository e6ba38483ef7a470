// procs.h: the procedures' face to the rest of the engine: the function
// record, the dictionaries of functions and classes, and the lookups through
// which the token scanner turns a name into a function or a class.
#pragma once

#include "core/core.h"

#include <stdint.h>

#include <string_view>

struct ClassRecord;

// ---- Function records, function and class dictionaries (procs/lookup.cpp) ----
struct ParameterDescriptor {
  int32_t nameIndex;            // position of the parameter's name token
  uint8_t nameLength;
  uint32_t nameHash;
  uint8_t mainType;
  uint8_t subtype;
  uint8_t arrayFlag;
  uint8_t numericFlag;
  uint8_t passing;              // 1 by reference, 2 by value
  int32_t pointerFlag;
  uint8_t optionalFlag;
  uint8_t callValue[20];
  ExtendedValue defaultValue;
};

// One record for script functions, declared outside functions and class
// members; the stored copy never moves, token slots and frames hold it.
struct FunctionRecord {
  char name[65];
  int32_t kind;                 // 150 FUNCTION, 151 SUB
  int32_t activeCalls;
  uint8_t callbackFlag;
  uint8_t hasLibrary;
  uint8_t isScript;
  uint8_t addressLater;
  uint8_t classMemberFlag;
  ClassRecord *classRecord;
  char libraryName[260];
  char alias[65];
  uint32_t moduleHandle;
  uint32_t procedureAddress;
  int32_t callingConvention;
  uint8_t returnMainType;
  uint8_t returnSubtype;
  int32_t headerPosition;
  int32_t bodyStart;
  int32_t bodyEnd;
  int32_t afterEnd;
  uint8_t parameterCount;
  ParameterDescriptor parameters[32];
  int32_t levelVariableCount;
  uint8_t SizingKnown;
  int16_t localsEstimate;
  int16_t localsHashSize;
  uint8_t hasStatics;
  HashTable *staticsDictionary;
  uint32_t callbackParameters[10];
};

extern HashTable *FunctionDictionary;   // 3079 buckets
extern HashTable *ClassDictionary;      // 1009 buckets

// A function's name: TokenClassFunction with TokenFunction and TokenClass set,
// else TokenClassUnknown with TokenFunction null.
int32_t FunctionLookup(std::string_view name);
// A script class's name: 90 with TokenClassRecord and TokenClass
// (TokenClassScriptClass) set, else TokenClassUnknown with TokenClassRecord null.
int32_t ClassFind(std::string_view name);

// ---- Library dictionary and the call stack (made by the start-up, engine/lifecycle.cpp) ----
inline HashTable *LibraryDictionary = nullptr;    // 3049 buckets
inline int32_t CallDepth = 0;
inline int32_t CallStackCapacity = 0;
inline DataObject *ReturnPositionStack = nullptr;   // Long
inline DataObject *StringResultStack = nullptr;     // String
inline DataObject *NumberResultStack = nullptr;     // Extended
