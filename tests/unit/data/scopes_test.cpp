// Creating variables: storage by main type, by-reference links, statics,
// parameters, replacement in place with the old storage released, and the
// release of a level.
#include "data_fixture.h"

#include "flow/flow.h"

namespace {

class Scopes : public DataTest {
 protected:
  VariableRecord Record(std::string_view name, uint8_t mainType, uint8_t typeCode, int32_t fixedSize = 0) {
    VariableRecord record{};
    memcpy(record.name, name.data(), name.size());
    record.mainType = mainType;
    record.typeCode = typeCode;
    if (fixedSize) {
      record.hasFixedSize = 1;
      record.fixedSize = fixedSize;
    }
    return record;
  }
};

TEST_F(Scopes, ReplacingARecordKeepsItsAddressAndReleasesTheOldStorage) {
  VariableRecord first = Record("V", MainTypeNumber, TypeCodeLong);
  const ExtendedValue seven = 7;
  VariableAddCore(first, nullptr, seven, 1, 0);
  VariableRecord *stored = Find("V");
  ASSERT_TRUE(stored);
  DataObject *old = stored->dataObject;
  DynString text = DynStrFromView("new");
  VariableRecord second = Record("V", MainTypeString, TypeCodeString);
  VariableAddCore(second, text, 0, 1, 0);
  DynStrFree(text);
  EXPECT_EQ(Find("V"), stored);
  EXPECT_EQ(stored->mainType, MainTypeString);
  EXPECT_EQ(Text("V"), "new");
  EXPECT_FALSE(EngineHeapKnows(old));
}

TEST_F(Scopes, AGlobalReplacedFromADeeperLevelWaitsForItsLevel) {
  VariableRecord first = Record("G", MainTypeNumber, TypeCodeLong);
  VariableAddCore(first, nullptr, 0, 1, 0);
  DataObject *old = first.dataObject;
  Enter(2);
  VariableRecord second = Record("G", MainTypeNumber, TypeCodeLong);
  VariableAddCore(second, nullptr, 0, 1, 0);
  EXPECT_TRUE(EngineHeapKnows(old));  // a by-reference parameter here may still use it
  Leave();
  EXPECT_TRUE(EngineHeapKnows(old));
  StackLevelRelease(1);
  EXPECT_FALSE(EngineHeapKnows(old));
}

TEST_F(Scopes, ReleasingALevelDropsTheBlocksOpenedOnIt) {
  ForLevel = WhileLevel = DoLevel = SelectLevel = 2;
  Enter(2);
  frames[2].blocksAtEntry = BlockLevelsNow();
  ForLevel = 4;       // two loops the body left open
  WhileLevel = 3;
  DoLevel = 1;        // below the entry: stays
  SelectLevel = 2;
  Leave();
  EXPECT_EQ(ForLevel, 2);
  EXPECT_EQ(WhileLevel, 2);
  EXPECT_EQ(DoLevel, 1);
  EXPECT_EQ(SelectLevel, 2);
  ForLevel = WhileLevel = DoLevel = SelectLevel = 0;
}

TEST_F(Scopes, ByReferenceScalarsLinkToTheCallersElement) {
  DataObject *array = DataObjectCreate(0, 0, TypeCodeLong, 0, 4, 0, 0, 0);
  VariableRecord record = Record("P", MainTypeNumber, TypeCodeLong);
  record.byRefDataObject = array;
  record.byRefIndex = 3;
  const ExtendedValue five = 5;
  VariableAddCore(record, nullptr, five, 1, 0);
  EXPECT_EQ(record.dataObject->link, array);
  EXPECT_EQ(record.dataObject->refIndex, 3);
  EXPECT_EQ(ElementGetNumber(array, 3), 0);  // no initial value through the link
  StackLevelRelease(1);
  DataObjectFree(array);
}

TEST_F(Scopes, StaticsGoToTheFunction) {
  Enter(2);
  VariableRecord record = Record("S", MainTypeNumber, TypeCodeLong);
  VariableAddCore(record, nullptr, 0, 2, 1);
  EXPECT_TRUE(functions[2].hasStatics);
  ASSERT_TRUE(functions[2].staticsDictionary);
  EXPECT_TRUE(HashFind(functions[2].staticsDictionary, "S", 0));
  EXPECT_FALSE(HashFind(frames[2].variableDictionary, "S", 0));
}

TEST_F(Scopes, ParametersOfEveryKindGetStorage) {
  Enter(2);
  QvVariant empty;
  VariantInit(&empty);
  DynString text = DynStrFromView("abc");
  const ExtendedValue number = 4;
  const struct {
    const char *name;
    uint8_t mainType, typeCode;
    int32_t fixedSize;
  } cases[] = {{"N", 20, 5, 0}, {"S", 30, 30, 0}, {"G", 40, 40, 16}, {"O", 90, 90, 0}, {"V", 50, 50, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    VariableRecord record = Record(c.name, c.mainType, c.typeCode, c.fixedSize);
    record.nameTextIndex = 0;
    VariableAddLocal(record, text, number, empty, 0);
    EXPECT_TRUE(record.dataObject);
    VariableRecord *stored = static_cast<VariableRecord *>(HashFind(frames[2].variableDictionary, c.name, 0));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->dataObject, record.dataObject);
  }
  DynStrFree(text);
  EXPECT_EQ(Number("N"), 4);
  EXPECT_EQ(Text("S"), "abc");
  EXPECT_EQ(Text("G"), "abc" + std::string(13, ' '));
  EXPECT_EQ(StackFrameGetInfo(1, 2), 0);
  frames[2].bindingArguments = -1;
  EXPECT_EQ(StackFrameGetInfo(1, 2), -1);
  EXPECT_EQ(StackFrameGetInfo(2, 2), 0);
  EXPECT_EQ(StackFrameGetInfo(1, 99), 0);
}

TEST_F(Scopes, AddVariableAtAnAddressKeepsTheMemory) {
  static int32_t memory = 1234;
  DynString name = DynStrFromView("Placed");
  DynString value = nullptr;
  EXPECT_EQ(Quorvelin_AddVariable(name, value, 99, 5, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&memory)),
                                  0, 0, 0, 0),
            1);
  DynStrFree(name);
  EXPECT_EQ(memory, 1234);
  EXPECT_EQ(Number("PLACED"), 1234);
  Run("placed = 77");
  EXPECT_EQ(memory, 77);
}

}  // namespace
