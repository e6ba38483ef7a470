// data.h: the data model's face to the rest of the engine: the variable
// record, the stack levels with their variable dictionaries, and the lookups
// through which the token scanner turns a name into a variable or a type.
#pragma once

#include "core/core.h"

#include <stdint.h>

#include <string_view>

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
  int32_t nameTextIndex;       // position of the declaring token (its TokenTextArray entry is the key)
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

// The entry of one stack level; level 1 is the global scope.
struct StackFrame {
  FunctionRecord *functionRecord;   // null at level 1
  HashTable *variableDictionary;    // null once the level is released
  int16_t bindingArguments;         // the call's arguments are being bound
  int16_t argumentsPassed;
  int32_t argumentScopeLevel;       // the level argument expressions see while binding
};

extern StackFrame *StackFrames;     // indexed by level from 1 to StackFramesUpper
extern int32_t StackFramesUpper;
extern int32_t StackLevel;
extern int32_t ScopeSerial;         // changes with every level made or released
extern HashTable *UdtDictionary;    // 1009 buckets

// ---- Name resolution (data/resolve.cpp) ----
// Finds the variable a name means at the current level (hash 0: computed from
// the name), follows its reference links and sets TokenVariable, and
// TokenClass by its main type. TokenClassGlobalVariable, TokenClassLocalVariable
// or, when nothing is found (TokenVariable null, TokenClass kept),
// TokenClassUnknown.
int32_t VariableResolve(std::string_view name, uint32_t hash);
// A user-defined type's name: 60 with TokenUdt and TokenClass set, else
// TokenClassUnknown with TokenUdt null.
int32_t UdtLookup(std::string_view name);
