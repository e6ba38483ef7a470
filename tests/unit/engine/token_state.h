// The engine state a unit test needs before it can read tokens: stack levels
// with their variable dictionaries, the name tables, and one line of text in a
// fresh token cache as the loader leaves it. Shared by the token, evaluator and
// argument-parser fixtures.
#pragma once

#include "data/data.h"
#include "engine/engine.h"
#include "procs/procs.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

// frames[1..levels] get dictionaries (level 1 the global size); the name tables
// are made and every lookup switch is cleared.
inline void TestNameTablesCreate(StackFrame *frames, int levels) {
  for (int level = 1; level <= levels; ++level)
    frames[level].variableDictionary = HashCreate(level == 1 ? 10093 : 11, 0);
  StackFrames = frames;
  StackFramesUpper = levels;
  StackLevel = 1;
  ScopeSerial = 1;
  UdtDictionary = HashCreate(1009, 0);
  FunctionDictionary = HashCreate(3079, 0);
  ClassDictionary = HashCreate(1009, 0);
  AllowUnknownIdentifiers = 1;
  KeywordsOnlyLookup = 0;
  NoIdentifierLookup = 0;
}

// Frees the text, the cache, the dictionaries and the keywords, and forgets
// every record the cursor globals still point at.
inline void TestNameTablesDestroy(StackFrame *frames, int levels) {
  TokenCacheFree();
  DynStrFree(SourceText);
  SourceText = nullptr;
  DynStrAssign(&CurrentTokenText, "");
  for (int level = 1; level <= levels; ++level) HashDestroy(frames[level].variableDictionary);
  StackLevelsKeptRelease();
  StackFrames = nullptr;
  StackFramesUpper = 0;
  HashDestroy(UdtDictionary);
  HashDestroy(FunctionDictionary);
  HashDestroy(ClassDictionary);
  UdtDictionary = FunctionDictionary = ClassDictionary = nullptr;
  KeywordDictionaryDestroy();
  TokenVariable = nullptr;
  TokenKeyword = nullptr;
  TokenUdt = nullptr;
  TokenClassRecord = nullptr;
  TokenFunction = nullptr;
}

// Back to the start of the text; the cache and its memo stay.
inline void TestCursorRestart() {
  SourcePosition = TokenStartPosition = SavedTokenPosition = 0;
  TokenCode = TokenClass = 0;
  AbortFlag = 0;
  LastErrorCode = 0;
}

// The text as one line ending in CR LF, then the NUL tail, in a fresh cache.
inline void TestLoadLine(std::string_view text) {
  std::string full(text);
  full += "\r\n";
  full.append(100, '\0');
  DynStrFree(SourceText);
  SourceText = DynStrFromView(full);
  ASSERT_TRUE(TokenCacheSize(static_cast<int32_t>(full.size())));
  TestCursorRestart();
  ScanLineCounter = 1;
}
