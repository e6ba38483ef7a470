// The readers of variable references on an object variable, which no script
// statement can make yet: no address is handed out for it.
#include "../eval/eval_fixture.h"

#include "lib/text/text.h"

namespace {

class ObjectReferenceTest : public EvalTest {
 protected:
  void SetUp() override {
    EvalTest::SetUp();
    // An object variable whose data object is created with zeros for everything but its type code.
    object = AddVariable("O", MainTypeObject, TypeCodeObject,
                         Keep(DataObjectCreate(0, 0, TypeCodeObject, 0, 0, 0, 0, 0)));
  }
  VariableRecord *object = nullptr;
};

}  // namespace

TEST_F(ObjectReferenceTest, ReferenceToAnythingRefusesIt) {
  Load("O");
  // A marker value: finding -7 afterwards shows that the refused call wrote nothing to the slot.
  int32_t slot = -7;
  EXPECT_EQ(Quorvelin_ParsePtrToSomething(&slot), 0);
  EXPECT_EQ(slot, -7);
  EXPECT_EQ(LastErrorCode, 254);
}

TEST_F(ObjectReferenceTest, AddressExportsRefuseItAndTheReferenceReaderNamesIt) {
  Load("O");
  EXPECT_EQ(_Quorvelin_ParsePtr(), 0u);
  EXPECT_EQ(LastErrorCode, 254);
  AbortFlag = 0;
  // Clears the 254 of the first reader, which would otherwise fail the check for 0 below.
  LastErrorCode = 0;
  Load("O");
  void *record = nullptr;
  int32_t index = -7;
  EXPECT_EQ(Quorvelin_VariableParse(&record, &index), 0);
  EXPECT_EQ(record, object);
  // The index is written even though the variable is no array: a single variable counts as element
  // 1.
  EXPECT_EQ(index, 1);
  EXPECT_EQ(LastErrorCode, 0);
}

TEST_F(ObjectReferenceTest, VarPtrGivesZeroAndSizeOfRaises254) {
  Load("(O)");
  EXPECT_EQ(VarPtr(), 0);
  EXPECT_EQ(LastErrorCode, 0);
  Load("O");
  EXPECT_EQ(StrPtr(), 0);
  EXPECT_EQ(LastErrorCode, 0);
  Load("O");
  // Comes last because it is the one that raises an error; the two calls before it must leave the
  // code at 0.
  EXPECT_EQ(SizeOf(), 0);
  EXPECT_EQ(LastErrorCode, 254);
}
