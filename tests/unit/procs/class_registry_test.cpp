// The class registry on its own: keys, refusals, the return-type rule, the
// special members and what a second registration under a known name keeps.
#include "engine/engine.h"
#include "procs/procs.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The dictionary is a global, so each test gets a new one and releases it afterwards. Classes
// registered in one test are unknown to the next, and record pointers are used only within their
// own test.
class ClassRegistry : public ::testing::Test {
 protected:
  void SetUp() override { ClassDictionary = HashCreate(1009, 0); }
  void TearDown() override { ClassDictionaryRelease(); }

  // The text is freed right after the call, so the registry has to keep a copy of the name for the
  // later name checks to hold.
  static void *Add(const std::string &name, uint32_t handler = 0) {
    DynString text = DynStrFromView(name);
    void *result = Quorvelin_Class_Add(text, handler);
    DynStrFree(text);
    return result;
  }
  // One helper for both kinds of member: method chooses between the two calls. The default address
  // is only a recognisable value that the return-type test looks for in the record.
  static FunctionRecord *Member(void *cls, const std::string &name, int32_t type, bool method = true,
                                uint32_t address = 0x1234) {
    DynString text = DynStrFromView(name);
    void *result = method ? Quorvelin_Class_AddMethod(cls, text, type, address)
                          : Quorvelin_Class_AddProperty(cls, text, type, address);
    DynStrFree(text);
    return static_cast<FunctionRecord *>(result);
  }
};

TEST_F(ClassRegistry, EmptyAndBlankNamesAreRefused) {
  EXPECT_EQ(Add(""), nullptr);
  EXPECT_EQ(Add("   "), nullptr);
  // A refused name must not leave an entry behind either.
  EXPECT_EQ(HashCount(ClassDictionary), 0);
  void *cls = Add("MyClass");
  ASSERT_NE(cls, nullptr);
  EXPECT_EQ(Member(nullptr, "m", 5), nullptr);
  EXPECT_EQ(Member(cls, "", 5), nullptr);
  EXPECT_EQ(Member(cls, "   ", 5), nullptr);
  EXPECT_EQ(Member(cls, "  ", 5, false), nullptr);
}

TEST_F(ClassRegistry, NamesAreKeyedWithoutTrailingBlanksInAnyCase) {
  void *cls = Add("MyClass");
  for (const char *name : {"MYCLASS", "myclass"}) {
    // The lookup takes the name in upper case, gives 90 for a known class and leaves its record in
    // TokenClassRecord.
    EXPECT_EQ(ClassFind(StrUpperCopy(name)), 90) << name;
    EXPECT_EQ(TokenClassRecord, cls) << name;
  }
  // The trailing blanks are cut from the key only; the stored name keeps them, as the next check
  // shows.
  EXPECT_EQ(Add("myclass  "), cls) << "the same key";
  EXPECT_STREQ(static_cast<ClassRecord *>(cls)->name, "myclass  ") << "the name of the last registration";
  EXPECT_EQ(ClassFind("OTHER"), TokenClassUnknown);
}

TEST_F(ClassRegistry, ReturnTypeRule) {
  void *cls = Add("C");
  // A type of 20 gives main type 20 with subtype 10. The smaller ones, 1, 5 and 19, become the
  // subtype under main type 20, while 0 and 30 stand for both fields. Only the low byte is stored:
  // 0x15A ends up as 0x5A twice.
  struct Case {
    int32_t argument;
    uint8_t mainType, subtype;
  } cases[] = {{20, 20, 10}, {5, 20, 5}, {1, 20, 1}, {19, 20, 19}, {30, 30, 30}, {0, 0, 0}, {0x15A, 0x5A, 0x5A}};
  int n = 0;
  for (const Case &c : cases) {
    // A new name for each case, M0 to M6, so that no case writes over the record of another.
    FunctionRecord *record = Member(cls, "M" + std::to_string(n++), c.argument);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->returnMainType, c.mainType) << c.argument;
    EXPECT_EQ(record->returnSubtype, c.subtype) << c.argument;
    EXPECT_EQ(record->classMemberFlag, 1);
    EXPECT_EQ(record->classRecord, cls);
    EXPECT_EQ(record->procedureAddress, 0x1234u);
  }
}

TEST_F(ClassRegistry, SpecialMembersAreMethodsOnly) {
  auto *cls = static_cast<ClassRecord *>(Add("C"));
  // The property is registered first, while the destructor field is still null, so the check below
  // can show that it left the field alone.
  FunctionRecord *property = Member(cls, "_destroy", 20, false);
  EXPECT_EQ(property, ClassPropertyFind(cls, "_DESTROY"));
  EXPECT_EQ(cls->destructor, nullptr) << "a property fills no special field";
  // Letter case and trailing blanks do not matter for recognising a special name.
  FunctionRecord *create = Member(cls, "_create  ", 20);
  EXPECT_EQ(cls->constructor, create);
  // EXPECT_EQ takes its operands by reference, so the field is read after the call has filled it.
  EXPECT_EQ(Member(cls, "_Destroy", 0), cls->destructor);
  EXPECT_EQ(Member(cls, "_SET", 0), cls->setMember);
  EXPECT_EQ(Member(cls, "_get", 0), cls->getMember);
  EXPECT_STREQ(create->name, "_create  ") << "stored as passed";
}

TEST_F(ClassRegistry, LongNamesAreCutTo64Characters) {
  void *cls = Add("C");
  std::string name(70, 'a');
  FunctionRecord *record = Member(cls, name, 5);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(std::string(record->name), std::string(64, 'a'));
  // The key is cut like the stored name, so 64 letters find a member registered with 70.
  EXPECT_EQ(ClassMethodFind(static_cast<ClassRecord *>(cls), std::string(64, 'A')), record);
}

// A class starts without member dictionaries, and a lookup has to cope with that. Adding the
// method X lets method lookups succeed but leaves property lookups empty.
TEST_F(ClassRegistry, LookupsWithoutADictionaryAnswerAbsent) {
  auto *cls = static_cast<ClassRecord *>(Add("C"));
  EXPECT_EQ(ClassMethodFind(cls, "X"), nullptr);
  EXPECT_EQ(ClassPropertyFind(cls, "X"), nullptr);
  Member(cls, "X", 5);
  EXPECT_NE(ClassMethodFind(cls, "X"), nullptr);
  EXPECT_EQ(ClassPropertyFind(cls, "X"), nullptr) << "methods but no properties";
}

// A second registration writes into what is stored: addresses held by
// variables and token slots stay valid.
TEST_F(ClassRegistry, RegisteringAgainKeepsAddressesAndMembers) {
  // The pointers taken here are compared again after each repeated registration. The handler goes
  // from 0x10 to 0x20 within the same record.
  auto *cls = static_cast<ClassRecord *>(Add("Keep", 0x10));
  FunctionRecord *create = Member(cls, "_Create", 20);
  FunctionRecord *method = Member(cls, "Go", 5);
  EXPECT_EQ(Add("KEEP", 0x20), cls);
  EXPECT_EQ(cls->handler, 0x20u);
  EXPECT_EQ(cls->constructor, create);
  EXPECT_EQ(ClassMethodFind(cls, "GO"), method);
  // Type, address and spelling of the name are all replaced, but the record stays where it was, so
  // method can still be read below.
  EXPECT_EQ(Member(cls, "go", 30, true, 0x5678), method);
  EXPECT_EQ(method->returnMainType, 30);
  EXPECT_EQ(method->procedureAddress, 0x5678u);
  EXPECT_STREQ(method->name, "go");
  // Registering a special member again must not make the constructor field point elsewhere.
  EXPECT_EQ(Member(cls, "_CREATE", 5), create);
  EXPECT_EQ(cls->constructor, create);
}

}  // namespace
