// The dictionaries of script and declared functions and of script classes,
// and the two lookups the token scanner makes in them. The start-up makes
// the dictionaries; the pre-parse pass and Declare fill the first.
#include "procs/procs.h"

#include "engine/tokens.h"

HashTable *FunctionDictionary = nullptr;
HashTable *ClassDictionary = nullptr;

int32_t FunctionLookup(std::string_view name) {
  TokenFunction =
      FunctionDictionary ? static_cast<FunctionRecord *>(HashFind(FunctionDictionary, name, 0)) : nullptr;
  TokenClass = TokenFunction ? TokenClassFunction : TokenClassUnknown;
  return TokenFunction ? TokenClassFunction : TokenClassUnknown;
}

int32_t ClassFind(std::string_view name) {
  TokenClassRecord =
      ClassDictionary ? static_cast<ClassRecord *>(HashFind(ClassDictionary, name, 0)) : nullptr;
  TokenClass = TokenClassRecord ? TokenClassScriptClass : TokenClassUnknown;
  return TokenClassRecord ? 90 : TokenClassUnknown;
}
