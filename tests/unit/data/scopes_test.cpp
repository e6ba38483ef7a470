// Creating variables: storage by main type, by-reference links, statics,
// parameters, replacement in place with the old storage released, and the
// release of a level.
#include "data_fixture.h"

#include "flow/flow.h"

namespace {

// Creates variables at a chosen level and checks what storage they get, what they share and when
// it is released. A test describes a variable with Record and passes it to an add function, which
// puts the new storage into the record's dataObject as well as into the table entry. Enter and
// Leave open and release a deeper level. Storage of a released level may be kept for later
// variables until StackLevelsKeptRelease, so the reuse tests call that first to start with nothing
// kept.
class Scopes : public DataTest {
 protected:
  VariableRecord Record(std::string_view name, uint8_t mainType, uint8_t typeCode, int32_t fixedSize = 0) {
    VariableRecord record{};
    // The record is zeroed beforehand, so the name ends in a zero byte as long as it is shorter
    // than the field.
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
  // The pointer must be taken before the second add, which overwrites this same entry and so loses
  // the old dataObject.
  DataObject *old = stored->dataObject;
  DynString text = DynStrFromView("new");
  VariableRecord second = Record("V", MainTypeString, TypeCodeString);
  VariableAddCore(second, text, 0, 1, 0);
  DynStrFree(text);
  EXPECT_EQ(Find("V"), stored);
  EXPECT_EQ(stored->mainType, MainTypeString);
  EXPECT_EQ(Text("V"), "new");
  // The old pointer serves as an address to ask about and is not read, since its storage is gone.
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
  // The replaced storage belongs to level 1, the level of the variable, so it goes with that level
  // and not with the level from which the replacement was made.
  StackLevelRelease(1);
  EXPECT_FALSE(EngineHeapKnows(old));
}

TEST_F(Scopes, ReleasingALevelDropsTheBlocksOpenedOnIt) {
  ForLevel = WhileLevel = DoLevel = SelectLevel = 2;
  Enter(2);
  // The snapshot holds 2 for each counter. Leaving takes the lower of the current and the saved
  // count: 4 and 3 fall back to 2, while 1 is not raised.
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
  // The counters are globals, so they are reset for the tests that follow.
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
  // The linking variable is released while the array still exists. The release does not free the
  // array, which belongs to the test and is freed next.
  StackLevelRelease(1);
  DataObjectFree(array);
}

TEST_F(Scopes, StaticsGoToTheFunction) {
  Enter(2);
  VariableRecord record = Record("S", MainTypeNumber, TypeCodeLong);
  // The last argument of 1 sends the record to the function's static table in place of the level's
  // table. It also sets hasStatics, without which VariableResolve does not search the statics.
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
  // Each row receives the same text, number and empty Variant, and its storage takes the one that
  // suits its type: N becomes 4 and S becomes abc. G has 16 bytes, so abc is followed by 13
  // blanks.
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
    // The caller's record and the stored entry must share one data object, or a caller that goes
    // on using its record would work on different storage from the script.
    EXPECT_EQ(stored->dataObject, record.dataObject);
  }
  DynStrFree(text);
  EXPECT_EQ(Number("N"), 4);
  EXPECT_EQ(Text("S"), "abc");
  EXPECT_EQ(Text("G"), "abc" + std::string(13, ' '));
  EXPECT_EQ(StackFrameGetInfo(1, 2), 0);
  frames[2].bindingArguments = -1;
  // The value of bindingArguments comes back unchanged, sign included. Level 99 lies outside the
  // frames and gives 0.
  EXPECT_EQ(StackFrameGetInfo(1, 2), -1);
  EXPECT_EQ(StackFrameGetInfo(2, 2), 0);
  EXPECT_EQ(StackFrameGetInfo(1, 99), 0);
}

TEST_F(Scopes, AddVariableAtAnAddressKeepsTheMemory) {
  // The memory is static, so it outlives the test body while the variable still points to it. Its
  // address is passed as a 32-bit number and so has to fit in 32 bits.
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
  // The script's assignment reaches the C++ variable itself, which shows that the script variable
  // has no copy of its own.
  EXPECT_EQ(memory, 77);
}

}  // namespace

// A released level hands the storage of its scalar numbers and dynamic strings
// to the scalars made next, each renewed to what a new one would be; every
// other kind of storage is freed with the level as before.
TEST_F(Scopes, ScalarsOfAReleasedLevelGiveTheirStorageToTheNextCall) {
  StackLevelsKeptRelease();
  Enter(2);
  DynString text = DynStrFromView("left behind");
  const ExtendedValue seven = 7;
  VariableRecord number = Record("N", MainTypeNumber, TypeCodeLong);
  VariableAddCore(number, nullptr, seven, 2, 0);
  VariableRecord string = Record("S", MainTypeString, TypeCodeString);
  VariableAddCore(string, text, 0, 2, 0);
  // These are the kinds that must not be kept: an array, a fixed string, a Variant and a Guid. A
  // size above 0 makes the row an array, which applies to ARR alone.
  struct Freed {
    const char *name;
    uint8_t mainType, typeCode;
    int32_t fixedSize, size;
  } freed[] = {{"ARR", MainTypeNumber, TypeCodeLong, 0, 3}, {"FIX", MainTypeString, TypeCodeString, 8, 0},
               {"VAR", MainTypeVariant, TypeCodeVariant, 0, 0}, {"GID", MainTypeGuid, TypeCodeGuid, 16, 0}};
  std::vector<DataObject *> others;
  for (const Freed &f : freed) {
    VariableRecord record = Record(f.name, f.mainType, f.typeCode, f.fixedSize);
    record.sizes[0] = f.size;
    record.isArray = f.size > 0;
    VariableAddCore(record, text, 0, 2, 0);
    // The pointers are saved now because the table entries are gone after Leave.
    others.push_back(record.dataObject);
  }
  DynStrFree(text);
  Leave();
  EXPECT_TRUE(EngineHeapKnows(number.dataObject)) << "kept for the next call";
  EXPECT_TRUE(EngineHeapKnows(string.dataObject));
  for (size_t i = 0; i < others.size(); ++i) EXPECT_FALSE(EngineHeapKnows(others[i])) << freed[i].name;

  // The next call's scalars of those sizes: a 4-byte Single and a String
  // take the two cells, as new as DataObjectCreate would make them.
  Enter(2);
  VariableRecord single = Record("X", MainTypeNumber, TypeCodeSingle);
  VariableAddCore(single, nullptr, 0, 2, 0);
  VariableRecord other = Record("T", MainTypeString, TypeCodeString);
  VariableAddCore(other, nullptr, 0, 2, 0);
  // Long, Single and a string handle each take 4 bytes here, so either kept cell can serve either
  // variable. The test does not depend on the order in which they are handed out.
  EXPECT_TRUE(single.dataObject == number.dataObject || single.dataObject == string.dataObject);
  EXPECT_TRUE(other.dataObject == number.dataObject || other.dataObject == string.dataObject);
  for (VariableRecord *record : {&single, &other}) {
    // A new object of the same type is the model for the comparison, so a remnant of the old use,
    // such as the 7 or the old text handle, would show up as a difference.
    DataObject *fresh = DataObjectCreate(0, 0, record->typeCode, 0, 0, 0, 0, 0);
    DataObject *cell = record->dataObject;
    EXPECT_EQ(memcmp(fresh->dataPtr, cell->dataPtr, TypeCodeSize(record->typeCode)), 0);
    // Every field as a new one has it.
    EXPECT_EQ(cell->link, fresh->link);
    EXPECT_EQ(cell->refIndex, fresh->refIndex);
    EXPECT_EQ(cell->typeCode, fresh->typeCode);
    EXPECT_EQ(cell->fixedSize, fresh->fixedSize);
    EXPECT_EQ(cell->elementSize, fresh->elementSize);
    EXPECT_EQ(cell->count, fresh->count);
    EXPECT_EQ(cell->dimCount, fresh->dimCount);
    EXPECT_EQ(cell->isAt, fresh->isAt);
    EXPECT_EQ(cell->lastIndex, fresh->lastIndex);
    // This pointer is compared with the cell's own dataPtr, since the fresh object has its block
    // at another address.
    EXPECT_EQ(cell->elementData, cell->dataPtr);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(cell->lowerBounds[k], fresh->lowerBounds[k]);
      EXPECT_EQ(cell->dimSizes[k], fresh->dimSizes[k]);
    }
    EXPECT_EQ(DataObjectGetTotalBytes(fresh), DataObjectGetTotalBytes(cell));
    DataObjectFree(fresh);
  }
  EXPECT_EQ(Number("X"), 0);
  EXPECT_EQ(Text("T"), "");
  Leave();
  StackLevelsKeptRelease();
  EXPECT_FALSE(EngineHeapKnows(number.dataObject)) << "the end of the session frees what is kept";
  EXPECT_FALSE(EngineHeapKnows(string.dataObject));
}

// Storage that Ref gave another block, and a by-reference scalar, are handed
// on only when their block is the size of their type.
TEST_F(Scopes, OnlyStorageOfItsTypesSizeIsHandedOn) {
  StackLevelsKeptRelease();
  Enter(2);
  VariableRecord grown = Record("G", MainTypeNumber, TypeCodeLong);
  VariableAddCore(grown, nullptr, 0, 2, 0);
  void *block = EngineHeapAlloc(64);
  EngineHeapFree(grown.dataObject->dataPtr);
  // Both pointers must move to the 64-byte block, because the old 4-byte block has just been
  // freed. The block no longer has the size of a Long, so neither it nor its object is kept.
  grown.dataObject->dataPtr = grown.dataObject->elementData = static_cast<uint8_t *>(block);
  VariableRecord caller = Record("C", MainTypeNumber, TypeCodeLong);
  // The target lives at level 1, so it survives the release of level 2 and can be checked
  // afterwards.
  VariableAddCore(caller, nullptr, 0, 1, 0);
  VariableRecord linked = Record("L", MainTypeNumber, TypeCodeLong);
  linked.byRefDataObject = caller.dataObject;
  linked.byRefIndex = 1;
  VariableAddCore(linked, nullptr, 0, 2, 0);
  Leave();
  EXPECT_FALSE(EngineHeapKnows(grown.dataObject));
  EXPECT_FALSE(EngineHeapKnows(block));
  ASSERT_TRUE(EngineHeapKnows(linked.dataObject));
  Enter(2);
  VariableRecord next = Record("N", MainTypeNumber, TypeCodeLong);
  VariableAddCore(next, nullptr, 0, 2, 0);
  // The grown object was freed, so the linked one is the only cell left to hand out. Its link must
  // be cleared, or storing into N would change C.
  EXPECT_EQ(next.dataObject, linked.dataObject);
  EXPECT_EQ(next.dataObject->link, nullptr) << "no longer standing for the caller's storage";
  EXPECT_EQ(next.dataObject->refIndex, 0);
  EXPECT_TRUE(EngineHeapKnows(caller.dataObject));
  Leave();
  StackLevelsKeptRelease();
}

// A released level keeps its emptied dictionary for the next level made at
// that depth, which finds none of the old names.
TEST_F(Scopes, ALevelMadeAgainTakesTheKeptDictionary) {
  Enter(2);
  VariableRecord record = Record("OLD", MainTypeNumber, TypeCodeLong);
  VariableAddCore(record, nullptr, 0, 2, 0);
  HashTable *table = frames[2].variableDictionary;
  // The release moves the table from variableDictionary to keptDictionary, so the level looks
  // empty although its table still exists.
  ReleaseLevel(2);
  EXPECT_EQ(frames[2].variableDictionary, nullptr) << "the level reads as released";
  EXPECT_EQ(frames[2].keptDictionary, table);
  HashTable *again = StackLevelDictionary(2, 5);
  EXPECT_EQ(again, table);
  EXPECT_EQ(frames[2].keptDictionary, nullptr);
  EXPECT_EQ(HashCount(again), 0);
  EXPECT_EQ(HashFind(again, "OLD", 0), nullptr);
  // StackLevelDictionary hands the table over without putting it into the frame. The caller has to
  // store it, or the next release would not find it.
  frames[2].variableDictionary = again;
  ReleaseLevel(2);
  // A request for 12 buckets is more than the kept table offers, so that table is given up. The
  // result is not compared with the old address, which a new table could happen to receive.
  HashTable *bigger = StackLevelDictionary(2, 12);
  EXPECT_NE(bigger, nullptr) << "more buckets than kept: a new table";
  EXPECT_EQ(frames[2].keptDictionary, nullptr);
  frames[2].variableDictionary = bigger;
}
