/*
 * Checks that Alias gives an existing keyword a second name during the pre-parse pass and merely
 * steps over the line at run time. Each test loads a text, lets the scanner read the first word
 * and then calls the handler, which reads the rest itself. Scanner and handler share global state,
 * so the dictionary must be filled before the first token is read, and the teardown resets the
 * switches. Success shows as a new dictionary record, refusal as an unchanged count.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The Alias statement reads its words through the token scanner: a source text
// with its NUL tail, a fresh token cache and the built-in keywords.
class AliasStatement : public ::testing::Test {
 protected:
  void SetUp() override {
    AbortFlag = 0;
    LastErrorCode = 0;
    ASSERT_TRUE(KeywordDictionaryCreate());
    KeywordTableRegister();
  }
  void TearDown() override {
    TokenCacheFree();
    DynStrFree(SourceText);
    // Start frees whatever SourceText holds, so a stale pointer here would be freed twice.
    SourceText = nullptr;
    DynStrAssign(&CurrentTokenText, "");
    KeywordDictionaryDestroy();
    // It may point at a record of the dictionary just destroyed.
    TokenKeyword = nullptr;
    PreParseActive = 0;
    KeywordsOnlyLookup = 0;
    AllowUnknownIdentifiers = 0;
    NoIdentifierLookup = 0;
    AbortFlag = 0;
  }
  // Loads the text and reads its first word, Alias, as the pre-parse pass or the
  // executor would before they call the handler.
  void Start(std::string_view text, bool preParse) {
    std::string full(text);
    full.append(100, '\0');
    DynStrFree(SourceText);
    SourceText = DynStrFromView(full);
    ASSERT_TRUE(TokenCacheSize(static_cast<int32_t>(full.size())));
    SourcePosition = TokenStartPosition = 0;
    ScanLineCounter = 1;
    PreParseActive = preParse;
    KeywordsOnlyLookup = preParse;
    AllowUnknownIdentifiers = 1;
    TokenGetNext();
    ASSERT_EQ(TokenCode, 172);
    // At run time unknown names are refused again once Alias is read, so the handler has to get
    // past the new name by itself.
    if (!preParse) AllowUnknownIdentifiers = 0;
  }
  // Keys are given in upper case: the alias written Sinus is found as SINUS.
  const KeywordRecord *Find(std::string_view key) {
    return static_cast<KeywordRecord *>(HashFind(KeywordDictionary, key, 0));
  }
};

TEST_F(AliasStatement, PreParseRegistersTheNewNameAsTheSameKeyword) {
  // A stub with a known result, so the call through the alias can be told from any other handler.
  KeywordRegister("Sin", 529, 20, AsKeywordHandler(+[]() -> ExtendedValue { return 0.5L; }), 0, 0, {}, {});
  Start("Alias Sin As Sinus\r\nSinus\r\n", true);
  EXPECT_EQ(Alias(), 0);
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(AllowUnknownIdentifiers, 1) << "the flag is restored";
  const KeywordRecord *sinus = Find("SINUS");
  const KeywordRecord *sin = Find("SIN");
  ASSERT_NE(sinus, nullptr);
  EXPECT_EQ(sinus->Id, 529);
  EXPECT_EQ(sinus->ReturnKind, 20);
  EXPECT_EQ(sinus->ReturnSubtype, 20);
  EXPECT_EQ(sinus->Handler, sin->Handler);
  EXPECT_EQ(sinus->CallingType, 1);
  EXPECT_EQ(DynStrView(sinus->DisplayName), "SINUS");
  EXPECT_EQ(sinus->FirstSyntax, nullptr);
  // The new name is a keyword from here on: the next line reads it as one.
  TokenGetNext();
  TokenGetNext();
  EXPECT_EQ(TokenClass, TokenClassKeyword);
  EXPECT_EQ(TokenKeyword, sinus);
  ExtendedValue value = 0;
  CallNumericKeyword(sinus, &value);
  EXPECT_EQ(value, 0.5L);
}

TEST_F(AliasStatement, KeepsTheReturnSubtypeAndCallingTypeOfAModuleKeyword) {
  // The address is a dummy: the alias copies the record and nothing here calls it. Subtype 5
  // differs from kind 20, so a copy that mixed them up would show.
  int32_t id = _Quorvelin_LoadSymbol("ModWord", 5, 0x1234, 0);
  ASSERT_GT(id, 10000);
  Start("Alias ModWord As Other\r\n", true);
  Alias();
  const KeywordRecord *other = Find("OTHER");
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->Id, id);
  EXPECT_EQ(other->ReturnKind, 20);
  EXPECT_EQ(other->ReturnSubtype, 5);
  EXPECT_EQ(other->CallingType, 2);
}

TEST_F(AliasStatement, Refusals) {
  // 161 is a missing As, 162 a word after As that cannot be a new name: a keyword, a number, a
  // sign, a string or the line end.
  struct Row { const char *text; int32_t error; } rows[] = {
      {"Alias Sin As Cos\r\n", 162},   {"Alias Sin To Sinus\r\n", 161}, {"Alias Sin\r\n", 161},
      {"Alias Sin As\r\n", 162},       {"Alias Sin As 12\r\n", 162},    {"Alias Sin As !\r\n", 162},
      {"Alias Sin As \"s\"\r\n", 162},
  };
  for (const Row &row : rows) {
    AbortFlag = 0;
    LastErrorCode = 0;
    int32_t before = HashCount(KeywordDictionary);
    // Fetched beforehand because a record overwritten in place would not change the count.
    const KeywordRecord *as = Find("AS");
    Start(row.text, true);
    Alias();
    EXPECT_EQ(LastErrorCode, row.error) << row.text;
    EXPECT_EQ(HashCount(KeywordDictionary), before) << row.text;
    EXPECT_EQ(as->Id, 409) << row.text << ": As keeps its own record";
  }
}

TEST_F(AliasStatement, WithoutAKeywordTheStatementIsIgnored) {
  int32_t before = HashCount(KeywordDictionary);
  Start("Alias 12 As y\r\n", true);
  Alias();
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(HashCount(KeywordDictionary), before);
  EXPECT_EQ(Find("Y"), nullptr);
}

TEST_F(AliasStatement, AtRunTimeTheLineIsPassedOver) {
  int32_t before = HashCount(KeywordDictionary);
  Start("Alias Sin As Sinus\r\nStop\r\n", false);
  Alias();
  EXPECT_EQ(AbortFlag, 0) << "the unknown new name raises nothing";
  EXPECT_EQ(TokenCode, TokenCodeEndOfLine);
  EXPECT_EQ(HashCount(KeywordDictionary), before) << "nothing is registered at run time";
  EXPECT_EQ(AllowUnknownIdentifiers, 0);
  EXPECT_EQ(NoIdentifierLookup, 0);
  TokenGetNext();
  EXPECT_EQ(TokenCode, 187) << "the cursor is behind the line's end";

  // Without a line end the skipping must stop at the text's NUL tail.
  Start("Alias Sin As Sinus", false);
  Alias();
  EXPECT_EQ(TokenCode, TokenCodeEndOfFile) << "the last line of the text";
}

}  // namespace
