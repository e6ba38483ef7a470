// Shared set-up for the token tests: a source text with its NUL tail and a
// fresh token cache, the dictionaries the scanner looks names up in, and a
// snapshot of every cursor global for comparisons.
#pragma once

#include "data/data.h"
#include "engine/engine.h"
#include "procs/procs.h"
#include "token_state.h"

#include <gtest/gtest.h>

#include <string.h>

#include <ostream>
#include <string>
#include <string_view>

// Puts the scanner's globals into a known state for each test and lets two moments of them be
// compared. SetUp fills the keyword dictionary, then builds the name tables over the test's own
// frames. A test must call Load before it touches a slot, because Load sizes the cache; the Add
// helpers put names into the tables that SetUp made. TearDown frees tables, text and cache and
// clears the cursor, since those globals outlive the test object.
struct CursorState {
  int32_t sourcePosition, tokenStartPosition, tokenCode, tokenClass;
  int32_t tokenSlot;  // index of TokenPointer's slot, -1 for none
  VariableRecord *tokenVariable;
  KeywordRecord *tokenKeyword;
  UdtRecord *tokenUdt;
  ClassRecord *tokenClassRecord;
  FunctionRecord *tokenFunction;
  std::string currentTokenText;
  int32_t scanLineCounter;
  int32_t lastErrorCode;

  static CursorState Take() {
    // The pointer difference holds only while TokenPointer points into the current TokenArray.
    // Keeping an index instead of the address lets snapshots taken over two separate caches
    // compare equal.
    int32_t slot = TokenPointer ? static_cast<int32_t>(TokenPointer - TokenArray) : -1;
    // The values must stand in the order of the fields: several neighbours are int32_t, so a
    // swapped pair would still compile.
    return {SourcePosition, TokenStartPosition, TokenCode, TokenClass, slot, TokenVariable,
            TokenKeyword, TokenUdt, TokenClassRecord, TokenFunction, std::string(DynStrView(CurrentTokenText)),
            ScanLineCounter, LastErrorCode};
  }
  // Record pointers are compared by address, so two records with the same contents still make the
  // snapshots differ.
  bool operator==(const CursorState &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const CursorState &s) {
  return out << "{pos " << s.sourcePosition << " start " << s.tokenStartPosition << " code " << s.tokenCode
             << " class " << s.tokenClass << " slot " << s.tokenSlot << " var " << s.tokenVariable << " kw "
             << s.tokenKeyword << " udt " << s.tokenUdt << " cls " << s.tokenClassRecord << " fn "
             << s.tokenFunction << " text '" << s.currentTokenText << "' line " << s.scanLineCounter << " err "
             << s.lastErrorCode << "}";
}

// Keyword ids used by the tests (any ids below 10000 would do).
enum : int32_t { IdPrint = 300, IdSin = 301, IdTo = 302, IdLeft = 303 };

class TokenTest : public ::testing::Test {
 protected:
  // Levels count from 1, so frames[0] gets no dictionary and AddVariable takes levels 1 to 4.
  // StackFrames points here from SetUp to TearDown.
  StackFrame frames[5] = {};

  void SetUp() override {
    AbortFlag = 0;
    LastErrorCode = 0;
    ASSERT_TRUE(KeywordDictionaryCreate());
    KeywordRegister("Print", IdPrint, 0, nullptr, 0, 1, "", "");
    KeywordRegister("Sin", IdSin, 20, nullptr, 0, 1, "", "");
    KeywordRegister("To", IdTo, 0, nullptr, 0, 1, "", "");
    KeywordRegister("Left$", IdLeft, 30, nullptr, 0, 1, "", "");
    TestNameTablesCreate(frames, 4);
  }

  void TearDown() override {
    TestNameTablesDestroy(frames, 4);
    TokenPointer = nullptr;
    SourcePosition = TokenStartPosition = SavedTokenPosition = 0;
    TokenCode = TokenClass = 0;
    AllowUnknownIdentifiers = KeywordsOnlyLookup = NoIdentifierLookup = 0;
    StackLevel = 1;
    ScopeSerial = 0;
    ScanLineCounter = 1;
    AbortFlag = 0;
  }

  // The text followed by a NUL tail, as the loader leaves it, and a fresh cache.
  void Load(std::string_view text) {
    std::string full(text);
    // For "abc" the length becomes 103, and the cache then has 304 slots.
    full.append(100, '\0');
    DynStrFree(SourceText);
    SourceText = DynStrFromView(full);
    ASSERT_TRUE(TokenCacheSize(static_cast<int32_t>(full.size())));
    // AbortFlag and LastErrorCode are not touched here, so an error raised under an earlier text
    // stays set.
    SourcePosition = TokenStartPosition = SavedTokenPosition = 0;
    TokenCode = TokenClass = 0;
    ScanLineCounter = 1;
    DynStrAssign(&CurrentTokenText, "");
  }

  std::string_view Source(int32_t from, int32_t count) { return {SourceText + from, static_cast<size_t>(count)}; }
  TokenRecord &Slot(int32_t position) { return TokenArray[position]; }
  std::string_view Kept(int32_t position) { return DynStrView(TokenTextArray[position]); }

  VariableRecord *AddVariable(int32_t level, std::string_view name, uint8_t mainType, bool isConst = false,
                              DataObject *object = nullptr) {
    VariableRecord record{};
    record.mainType = mainType;
    record.isConst = isConst;
    record.dataObject = object;
    uint8_t kind = HashEntryRecord;
    return static_cast<VariableRecord *>(
        HashSet(frames[level].variableDictionary, &kind, name, &record, sizeof record, 0));
  }

  FunctionRecord *AddFunction(std::string_view name, uint8_t returnMainType) {
    static FunctionRecord record;
    // The record is static, so it is emptied first; otherwise fields set by an earlier call would
    // carry over.
    record = FunctionRecord{};
    record.returnMainType = returnMainType;
    record.isScript = 1;
    uint8_t kind = HashEntryRecord;
    return static_cast<FunctionRecord *>(HashSet(FunctionDictionary, &kind, name, &record, sizeof record, 0));
  }

  // Type and class records are opaque to the scanner: any bytes will do.
  void *AddOpaque(HashTable *table, std::string_view name) {
    // The first byte is 1 and the other 93 are zero.
    char bytes[94] = {1};
    uint8_t kind = HashEntryRecord;
    return HashSet(table, &kind, name, bytes, sizeof bytes, 0);
  }
};
