// The string assignment and the Mid$ statement: element kinds, appending,
// constants, value lists, and characters replaced in place.
#include "data_fixture.h"

namespace {

// Runs short scripts that assign text and compares the stored bytes with the expected ones. Table
// rows begin with Fresh, so no variable of an earlier row is left. Run then executes the script,
// Text reads a variable or one array element by linear index, and AbortFlag and LastErrorCode show
// whether a statement was refused. The contents are checked after a refusal too, because values
// stored before the error remain.
class StringAssignment : public DataTest {};

struct StoreCase {
  const char *name;
  std::string_view text;
  std::string expected;  // the bytes of s
};

TEST_F(StringAssignment, ElementKinds) {
  // A String * 5 uses all five bytes, while an Asciiz * 5 gives one to its closing zero and holds
  // four characters: ab plus xyz becomes abxy. The fixed string is already full with ab and three
  // blanks, so += changes nothing. A Guid takes 16 bytes of the text as they are, hence the cut
  // after the sixteenth character of the braced form.
  const StoreCase cases[] = {
      {"append +=", "Dim s As String\ns = \"abc\"\ns += \"def\"", "abcdef"},
      {"append &=", "Dim s As String\ns = \"abc\"\ns &= \"def\"", "abcdef"},
      {"append .=", "Dim s As String\ns = \"abc\"\ns .= \"def\"", "abcdef"},
      {"fixed cuts", "Dim s As String * 5\ns = \"abcdefg\"", "abcde"},
      {"fixed pads", "Dim s As String * 5\ns = \"ab\"", "ab   "},
      {"fixed ignores append", "Dim s As String * 5\ns = \"ab\"\ns += \"cd\"", "ab   "},
      {"Asciiz cuts", "Dim s As Asciiz * 5\ns = \"abcdefg\"", "abcd"},
      {"Asciiz appends", "Dim s As Asciiz * 5\ns = \"ab\"\ns += \"xy\"", "abxy"},
      {"Asciiz append cut", "Dim s As Asciiz * 5\ns = \"ab\"\ns += \"xyz\"", "abxy"},
      {"dynamic Asciiz", "Dim s As Asciiz\ns = \"ab\"\ns += \"cd\"", "abcd"},
      {"Guid empty", "Dim s As Guid\ns = \"x\"\ns = \"\"", std::string(16, '\0')},
      {"Guid pads", "Dim s As Guid\ns = \"abc\"", "abc" + std::string(13, ' ')},
      {"Guid text is not converted", "Dim s As Guid\ns = \"{00000000-0000-0000-0000-000000000000}\"",
       "{00000000-0000-0"},
  };
  for (const StoreCase &c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Run(c.text);
    EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
    EXPECT_EQ(Text("s"), c.expected);
  }
}

TEST_F(StringAssignment, ConstantsCompareTheirText) {
  // A constant that exists is compared with the new text and not stored again. Even += compares
  // the right side alone, so abc is accepted and the value does not become abcabc.
  Run("$S = \"abc\"\n$S = \"abc\"\n$S += \"abc\"");
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(Text("$S"), "abc");
  Fresh();
  // The comparison respects case, so ABC counts as a different value and is refused.
  Run("$S = \"abc\"\n$S = \"ABC\"");
  EXPECT_EQ(LastErrorCode, 136);
}

struct ListCase {
  const char *name;
  std::string_view text;
  int32_t error;
  std::vector<std::string> elements;  // of a, by linear index
};

TEST_F(StringAssignment, ValueLists) {
  // Values are stored as they are read, so those before an error stay: a(3) keeps x although y has
  // no element. The first index varies fastest in memory, yet a list moves along the last one. In
  // a(2, 3) the values go to (1, 1), (1, 2) and (1, 3), which are linear elements 1, 3 and 5.
  const ListCase cases[] = {
      {"bare name is element 1", "Dim a(3) As String\na = \"x\"", 0, {"x", "", ""}},
      {"() is element 1", "Dim a(3) As String\na() = \"x\"", 0, {"x", "", ""}},
      {"list", "Dim a(3) As String\na(2) = \"x\", \"y\"", 0, {"", "x", "y"}},
      {"parenthesised", "Dim a(3) As String\na(1) = (\"x\", \"y\")", 0, {"x", "y", ""}},
      {"parenthesis not closed", "Dim a(3) As String\na(1) = (\"x\", \"y\"\n", 20, {"x", "y", ""}},
      {"past the end", "Dim a(3) As String\na(3) = \"x\", \"y\"", 400, {"", "", "x"}},
      {"two dimensions along rows", "Dim a(2, 3) As String\na(1, 1) = \"x\", \"y\", \"z\"", 0,
       {"x", "", "y", "", "z", ""}},
      {"not dimensioned", "Dim a() As String\na(1) = \"x\"", 70, {""}},
      {"bare & is no operator", "Dim a(3) As String\na & \"x\"", 110, {"", "", ""}},
  };
  for (const ListCase &c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Run(c.text);
    EXPECT_EQ(LastErrorCode, c.error);
    for (size_t i = 0; i < c.elements.size(); ++i)
      EXPECT_EQ(Text("a", static_cast<int32_t>(i + 1)), c.elements[i]) << "element " << i + 1;
  }
}

TEST_F(StringAssignment, ScalarLeavesTheCommaToTheExecutor) {
  Run("Dim s As String\ns = \"x\", \"y\"");
  EXPECT_EQ(LastErrorCode, 252);
  // The first value is stored before the comma is refused, so the error does not undo it.
  EXPECT_EQ(Text("s"), "x");
}

TEST_F(StringAssignment, StoresThroughAByReferenceElement) {
  Run("Dim arr(3) As String");
  DataObject *array = Find("arr")->dataObject;
  VariableRecord param{};
  param.mainType = MainTypeString;
  param.typeCode = TypeCodeString;
  param.dataObject = DataObjectCreate(0, 0, TypeCodeString, 0, 0, 0, 0, 0);
  // This builds by hand what a by-reference parameter looks like: R has a data object of its own,
  // but the link sends reads and writes to element 2 of arr.
  param.dataObject->link = array;
  param.dataObject->refIndex = 2;
  uint8_t kind = HashEntryRecord;
  ASSERT_TRUE(HashSet(frames[1].variableDictionary, &kind, "R", &param, sizeof param, 0));
  Load("r = \"ab\"\nr += \"cd\"\nMid$(r, 1) = \"X\"");
  Execute();
  EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
  // The element goes from ab to abcd by appending, then Mid$ replaces its first character.
  EXPECT_EQ(Text("arr", 2), "Xbcd");
  EXPECT_EQ(Text("arr", 1), "");
}

struct MidCase {
  const char *name;
  std::string_view statement;
  std::string expected;
};

TEST_F(StringAssignment, MidReplacesInPlace) {
  // The number of characters replaced is limited by the new text, the length given and the room
  // left, so the string never grows: from position 5 of 6, XYZ loses its Z. A negative start
  // counts from the end, -1 being the last character. Starts of 0, 7 and -7 hit no character and
  // change nothing, without an error.
  const MidCase cases[] = {
      {"from 2", "Mid$(s, 2) = \"XY\"", "aXYdef"},
      {"from 2, one", "Mid$(s, 2, 1) = \"XY\"", "aXcdef"},
      {"near the end", "Mid$(s, 5) = \"XYZ\"", "abcdXY"},
      {"last by -1", "Mid$(s, -1) = \"Z\"", "abcdeZ"},
      {"start 0", "Mid$(s, 0) = \"Z\"", "abcdef"},
      {"start past the end", "Mid$(s, 7) = \"Z\"", "abcdef"},
      {"start before the start", "Mid$(s, -7) = \"Z\"", "abcdef"},
      {"length from the end", "Mid$(s, 2, -1) = \"XXXXXXXX\"", "aXXXXX"},
      {"length below 0", "Mid$(s, 2, -7) = \"X\"", "abcdef"},
  };
  for (const MidCase &c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Run("Dim s As String\ns = \"abcdef\"\n" + std::string(c.statement));
    EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
    EXPECT_EQ(Text("s"), c.expected);
  }
}

TEST_F(StringAssignment, MidOnOtherElements) {
  // f holds abc and three blanks, so XYZ fits from position 4 and W is dropped. For a(2) the
  // length allows two characters, but J supplies one. Mid$ on the number n is passed over without
  // an error.
  Run("Dim f As String * 6\nf = \"abc\"\nMid$(f, 4) = \"XYZW\"\nDim a(2) As String\na(2) = \"hello\"\n"
      "Mid$(a(2), 1, 2) = \"J\"\nDim n As Long\nn = 5\nMid$(n, 1) = \"9\"");
  EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
  EXPECT_EQ(Text("f"), "abcXYZ");
  EXPECT_EQ(Text("a", 2), "Jello");
  EXPECT_EQ(Number("n"), 5);
}

TEST_F(StringAssignment, MidRefusals) {
  const struct {
    const char *name;
    std::string_view statement;
    int32_t error;
  } cases[] = {
      {"compound operator", "Mid$(s, 1) += \"x\"", 4},
      {"no parenthesis", "Mid$ s, 1) = \"x\"", 19},
      {"not a variable", "Mid$(5, 1) = \"x\"", 5},
      {"no comma", "Mid$(s) = \"x\"", 21},
      {"no closing parenthesis", "Mid$(s, 1 = \"x\"", 20},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Run("Dim s As String\ns = \"abc\"\n" + std::string(c.statement));
    EXPECT_EQ(LastErrorCode, c.error);
    // The refusals come before any character is replaced, so the text must be whole.
    EXPECT_EQ(Text("s"), "abc");
  }
}

}  // namespace
