/*
 * Checks how keywords are registered, replaced, looked up and added by modules. Each test starts
 * with an empty dictionary and adds its own words, either with KeywordRegister or through the
 * LoadSymbol exports, then reads the stored records back with Find. The exports number their words
 * from ModuleKeywordCounter, which SetUp does not reset but saves in base, so expected ids are
 * written relative to that value.
 */
#include "engine/engine.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

// The tests compare the addresses of these two and do not call them.
ExtendedValue NumberA() { return 1; }
ExtendedValue NumberB() { return 2; }

class KeywordRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    AbortFlag = 0;
    ASSERT_TRUE(KeywordDictionaryCreate());
    base = ModuleKeywordCounter;
  }
  void TearDown() override {
    KeywordDictionaryDestroy();
    // The strings handed to the exports still belong to the fixture, so an export must not free
    // them.
    for (DynString s : owned) DynStrFree(s);
    AbortFlag = 0;
    TokenKeyword = nullptr;
  }
  // The key is used as given, without folding case, so a test can tell that "LEFT$" is filed and
  // "Left$" is not.
  const KeywordRecord *Find(std::string_view key) {
    return static_cast<KeywordRecord *>(HashFind(KeywordDictionary, key, 0));
  }
  DynString Dyn(std::string_view text) {
    DynString s = DynStrFromView(text);
    owned.push_back(s);
    return s;
  }
  int32_t base = 0;
  std::vector<DynString> owned;
};

// An address that is stored but not called; what matters is that it is not zero.
const uint32_t SomeHandler = 0x1234;

TEST_F(KeywordRegistry, RegisterStoresTheRecord) {
  ASSERT_TRUE(KeywordRegister("Left$", 246, 30, AsKeywordHandler(NumberA), 0x1FF, 0, "a", "b"));
  const KeywordRecord *r = Find("LEFT$");
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->Name, "LEFT$");
  EXPECT_EQ(DynStrView(r->DisplayName), "Left$");
  EXPECT_EQ(r->Id, 246);
  EXPECT_EQ(r->ReturnKind, 30);
  EXPECT_EQ(r->ReturnSubtype, 30);
  EXPECT_EQ(r->Handler, AsKeywordHandler(NumberA));
  EXPECT_EQ(r->Flag, 0xFF) << "low byte of the flag";
  EXPECT_EQ(r->CallingType, 1) << "calling type 0 is stored as 1";
  EXPECT_EQ(DynStrView(r->FirstSyntax), "a");
  EXPECT_EQ(DynStrView(r->SecondSyntax), "b");
  EXPECT_EQ(Find("Left$"), nullptr) << "keys are upper-cased";
  EXPECT_FALSE(KeywordRegister("", 1, 0, nullptr, 0, 0, {}, {}));
  EXPECT_EQ(HashCount(KeywordDictionary), 1);
}

TEST_F(KeywordRegistry, ReturnTypeGivesKindAndSubtype) {
  // 0, 20 and 30 serve as both kind and subtype, 1 to 10 become kind 20 with the number kept as
  // subtype, and the other values tried give 0 for both. 276 is 256 + 20, so cutting the value to
  // a byte before the choice would mistake it for 20.
  struct Row { int32_t returnType; uint8_t kind, subtype; } rows[] = {
      {0, 0, 0},  {20, 20, 20}, {30, 30, 30}, {1, 20, 1},  {5, 20, 5},  {10, 20, 10},
      {11, 0, 0}, {25, 0, 0},   {-1, 0, 0},   {60, 0, 0},  {276, 0, 0},
  };
  for (const Row &row : rows) {
    KeywordRegister("K", 1, row.returnType, nullptr, 0, 0, {}, {});
    const KeywordRecord *r = Find("K");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->ReturnKind, row.kind) << "return type " << row.returnType;
    EXPECT_EQ(r->ReturnSubtype, row.subtype) << "return type " << row.returnType;
  }
}

TEST_F(KeywordRegistry, ReplacementKeepsTheRecordAddress) {
  KeywordRegister("Shift", 230, 0, nullptr, 0, 0, {}, {});
  const KeywordRecord *first = Find("SHIFT");
  KeywordRegister("SHIFT", 230, 20, AsKeywordHandler(NumberB), 0, 0, "x", {});
  EXPECT_EQ(Find("SHIFT"), first) << "token slots may have cached the address";
  EXPECT_EQ(first->ReturnKind, 20);
  EXPECT_EQ(first->Handler, AsKeywordHandler(NumberB));
  EXPECT_EQ(DynStrView(first->DisplayName), "SHIFT");
  EXPECT_EQ(DynStrView(first->FirstSyntax), "x");
  EXPECT_EQ(HashCount(KeywordDictionary), 1);
}

TEST_F(KeywordRegistry, LongNamesKeepTheirWholeKey) {
  std::string name(70, 'a');
  // The changed letter lies past the 64 characters that Name holds, so finding the record under
  // the full key shows that only Name is shortened.
  name[69] = 'z';
  KeywordRegister(name, 5, 0, nullptr, 0, 0, {}, {});
  std::string key(70, 'A');
  key[69] = 'Z';
  const KeywordRecord *r = Find(key);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(strlen(r->Name), 64u);
  EXPECT_EQ(std::string(r->Name), key.substr(0, 64));
  EXPECT_EQ(DynStrView(r->DisplayName), name);
}

// Whatever its length, a name is filed under its whole upper-cased key, and a
// second registration of it replaces the first in place.
TEST_F(KeywordRegistry, NamesOfAnyLengthAreFiledAndReplacedUnderTheirWholeKey) {
  // The lengths sit on both sides of 64, the limit of Name, and of 96, with 1 and 300 as the
  // extremes. All differ, so the seven keys stay apart and the final count is 7 although each name
  // is registered twice.
  for (size_t length : {1u, 64u, 65u, 95u, 96u, 97u, 300u}) {
    SCOPED_TRACE(length);
    std::string name(length, 'q');
    name.back() = 'e';
    const std::string key = std::string(length - 1, 'Q') + "E";
    ASSERT_TRUE(KeywordRegister(name, 7, 20, nullptr, 0, 0, "first", {}));
    const KeywordRecord *r = Find(key);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(std::string(r->Name), key.substr(0, 64));
    EXPECT_EQ(DynStrView(r->DisplayName), name);
    if (length > 1) {
      EXPECT_EQ(Find(key.substr(0, length - 1)), nullptr) << "no shorter key";
    }
    // The name ends at its first NUL, so "cut" is dropped and this reaches the same key as before.
    // The null first syntax text below shows that a replacement clears what it does not supply.
    ASSERT_TRUE(KeywordRegister(name + std::string(1, '\0') + "cut", 8, 0, nullptr, 0, 0, {}, "second"));
    EXPECT_EQ(Find(key), r) << "replaced in place";
    EXPECT_EQ(r->Id, 8);
    EXPECT_EQ(r->FirstSyntax, nullptr);
    EXPECT_EQ(DynStrView(r->SecondSyntax), "second");
  }
  EXPECT_EQ(HashCount(KeywordDictionary), 7);
}

TEST_F(KeywordRegistry, OnlyAToZAreUpperCased) {
  // Other letters stay as written, as the token scanner leaves them in a script.
  KeywordRegister("caf\xe9_x", 7, 0, nullptr, 0, 0, {}, {});
  // Byte E9 would become C9 if folded as Latin-1. In these literals the underscore also ends the
  // hex escape; a letter from a to f there would be read as part of it.
  EXPECT_NE(Find("CAF\xe9_X"), nullptr);
  EXPECT_EQ(Find("CAF\xc9_X"), nullptr);
}

TEST_F(KeywordRegistry, LookupSetsTheTokenGlobals) {
  KeywordRegister("Sin", 529, 20, AsKeywordHandler(NumberA), 0, 0, {}, {});
  EXPECT_EQ(KeywordLookup("SIN"), 529);
  EXPECT_EQ(TokenKeyword, Find("SIN"));
  EXPECT_EQ(TokenClass, TokenClassKeyword);
  EXPECT_EQ(KeywordLookup("sin"), TokenClassUnknown) << "the caller upper-cases";
  EXPECT_EQ(TokenKeyword, nullptr);
  EXPECT_EQ(TokenClass, TokenClassUnknown);
  // TearDown destroys the dictionary again, so KeywordDictionaryDestroy has to cope with there
  // being none.
  KeywordDictionaryDestroy();
  EXPECT_EQ(KeywordDictionary, nullptr);
  EXPECT_EQ(KeywordLookup("SIN"), TokenClassUnknown) << "after the dictionary is gone";
  EXPECT_FALSE(KeywordRegister("Sin", 529, 20, nullptr, 0, 0, {}, {}));
}

TEST_F(KeywordRegistry, LoadSymbolTrimsCountsAndRefusesTakenNames) {
  // An id is 10000 plus the counter after it has been raised: with base 0 the first word gets
  // 10001, the refused one leaves the counter at 1, and the forced overwrite takes 10002.
  EXPECT_EQ(Quorvelin_LoadSymbol(Dyn("  MyWord  "), 20, SomeHandler, 0), 10001 + base);
  const KeywordRecord *r = Find("MYWORD");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(DynStrView(r->DisplayName), "MyWord");
  EXPECT_EQ(r->CallingType, 1);
  EXPECT_EQ(Quorvelin_LoadSymbol(Dyn("myword"), 20, SomeHandler, 0), -2);
  EXPECT_EQ(ModuleKeywordCounter, base + 1) << "a refused name consumes no id";
  EXPECT_EQ(Quorvelin_LoadSymbol(Dyn("MyWord"), 20, SomeHandler, 1), 10002 + base);
  EXPECT_EQ(Find("MYWORD"), r) << "a forced overwrite replaces the record in place";
  EXPECT_EQ(r->Id, 10002 + base);
}

TEST_F(KeywordRegistry, LoadSymbolCutsTheNameAtItsFirstNul) {
  DynString name = Dyn(std::string_view("ab\0cd", 5));
  EXPECT_EQ(Quorvelin_LoadSymbol(name, 0, SomeHandler, 0), 10001 + base);
  EXPECT_NE(Find("AB"), nullptr);
  EXPECT_EQ(HashCount(KeywordDictionary), 1);
}

TEST_F(KeywordRegistry, RefusalCodes) {
  KeywordRegister("#DEFAULT", 142, 20, nullptr, 0, 0, {}, {});
  // The rows fix the order of the checks. A name that is empty after trimming gives -1 even with
  // no handler. A taken name gives -2 before its characters are looked at, so "#DEFAULT" is -2
  // unforced, but with force that check is passed over and the # gives -4. A zero handler gives
  // -3.
  struct Row { const char *name; uint32_t handler; int32_t force, expected; } rows[] = {
      {"", SomeHandler, 0, -1},          {"   ", SomeHandler, 1, -1},       {"Word", 0, 0, -3},
      {"", 0, 0, -1},                    {"#DEFAULT", SomeHandler, 0, -2},  {"#default", SomeHandler, 1, -4},
      {"a%b", SomeHandler, 0, -4},       {"a.b", SomeHandler, 0, -4},       {"a b", SomeHandler, 0, -4},
      {"a\tb", SomeHandler, 0, -4},      {"say\"", SomeHandler, 0, -4},     {"x\\y", SomeHandler, 0, -4},
  };
  for (const Row &row : rows) {
    EXPECT_EQ(Quorvelin_LoadSymbol(Dyn(row.name), 20, row.handler, row.force), row.expected) << row.name;
  }
  EXPECT_EQ(ModuleKeywordCounter, base);
  EXPECT_EQ(Quorvelin_LoadSymbol(Dyn("Name$_9"), 30, SomeHandler, 0), base + 10001) << "$ _ digits allowed";
  EXPECT_EQ(AbortFlag, 0) << "the exports raise no error";
}

TEST_F(KeywordRegistry, EachExportStoresItsCallingTypeAndDisplayName) {
  // The lambdas capture nothing and so convert to one plain function pointer type, which lets a
  // single loop drive all three exports.
  struct Row { const char *name; int32_t (*zeroText)(const char *, int32_t, uint32_t, int32_t); uint8_t callingType; }
  rows[] = {
      {"Fb_Word", [](const char *n, int32_t t, uint32_t h, int32_t f) { return Quorvelin_LoadSymbol_FB(n, t, h, f); }, 1},
      {"Cdecl_Word", [](const char *n, int32_t t, uint32_t h, int32_t f) { return _Quorvelin_LoadSymbol(n, t, h, f); }, 2},
      {"Delphi_Word", [](const char *n, int32_t t, uint32_t h, int32_t f) { return Quorvelin_LoadSymbol_Delphi(n, t, h, f); }, 3},
  };
  for (const Row &row : rows) {
    std::string padded = std::string(" ") + row.name + " ";
    int32_t id = row.zeroText(padded.c_str(), 5, 0x80000000u, 0);
    EXPECT_EQ(id, ModuleKeywordCounter + 10000) << row.name;
    std::string key = row.name;
    for (char &c : key) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    const KeywordRecord *r = Find(key);
    ASSERT_NE(r, nullptr) << row.name;
    EXPECT_EQ(r->CallingType, row.callingType) << row.name;
    EXPECT_EQ(DynStrView(r->DisplayName), key) << row.name << ": listed upper-cased";
    EXPECT_EQ(r->ReturnKind, 20) << row.name;
    EXPECT_EQ(r->ReturnSubtype, 5) << row.name;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(r->Handler), 0x80000000u) << row.name << ": upper-half addresses are accepted";
    EXPECT_EQ(row.zeroText(nullptr, 0, SomeHandler, 0), -1) << row.name;
    // These refusals register nothing, so "Other" stays free for the next row.
    EXPECT_EQ(row.zeroText("Other", 0, 0, 0), -3) << row.name;
  }
}

TEST_F(KeywordRegistry, LoadSymbolEXKeepsTheSyntaxTexts) {
  int32_t id = Quorvelin_LoadSymbolEX(Dyn("Ex_Word"), 25, SomeHandler, 0, Dyn("Ex_Word(n)"), Dyn("doubles n"));
  EXPECT_EQ(id, base + 10001);
  const KeywordRecord *r = Find("EX_WORD");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(DynStrView(r->DisplayName), "Ex_Word");
  EXPECT_EQ(DynStrView(r->FirstSyntax), "Ex_Word(n)");
  EXPECT_EQ(DynStrView(r->SecondSyntax), "doubles n");
  EXPECT_EQ(r->ReturnKind, 0) << "return type 25 registers a statement";
  EXPECT_EQ(r->CallingType, 1);
}

}  // namespace
