// The declaration memo: a declaration run again in a later call (or pass)
// files what its last full run parsed. Each case runs the same calls twice,
// with the memo and without, and compares after every step the records of
// the level in dictionary order, the cursor globals and the error.
#include "data_fixture.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

// Plays one script twice, once with the declaration memo and once with every declaration parsed in
// full, and expects the same history from both. Play rebuilds the engine, sets the memo switch and
// follows a plan of steps that enter levels, run lines and leave again. After the statements of a
// run and after each step it writes the cursor globals and the level's records into a string, and
// the test compares the two lists entry by entry. The switch and the size of POINT are shared
// state that Play puts back at the end.
class DeclarationMemoTest : public DataTest {
 protected:
  // The record as filed in UdtDictionary, so that a step can change the type's size in the middle
  // of a plan. SetUp finds it anew after each Fresh.
  UdtRecord *point = nullptr;
  void *timer = nullptr;

  void SetUp() override {
    DataTest::SetUp();
    DeclarationMemoEnabled = 1;
    UdtRecord type{};
    strcpy(type.name, "POINT");
    type.sizeInBytes = 8;
    uint8_t kind = HashEntryRecord;
    point = static_cast<UdtRecord *>(HashSet(UdtDictionary, &kind, "POINT", &type, sizeof type, 0));
    timer = AddOpaque(ClassDictionary, "CTIMER");
  }
  void TearDown() override {
    DeclarationMemoEnabled = 1;
    DataTest::TearDown();
  }

  static std::string Name(const VariableRecord *record) {
    return record ? std::string(VariableKey(*record)) : "-";
  }

  // Everything a later statement or report can see of the cursor.
  std::string Cursor() const {
    // Pointers are written as names, or as an offset into TokenArray, because the addresses
    // themselves may differ between the two runs.
    std::ostringstream out;
    out << "pos " << SourcePosition << " start " << TokenStartPosition << " code " << TokenCode << " class "
        << TokenClass << " slot " << (TokenPointer ? TokenPointer - TokenArray : -1) << " kw "
        << (TokenKeyword ? TokenKeyword->Name : "-") << " udt " << (TokenUdt ? TokenUdt->name : "-") << " cls "
        << (TokenClassRecord == timer ? "timer" : TokenClassRecord ? "?" : "-") << " var " << Name(TokenVariable)
        << " fn " << (TokenFunction ? TokenFunction->name : "-") << " text '" << DynStrView(CurrentTokenText)
        << "' saved " << SavedTokenPosition << " line " << ScanLineCounter << " unknown "
        << int{AllowUnknownIdentifiers} << " abort " << int{AbortFlag} << " error " << LastErrorCode;
    return out.str();
  }

  // The records of a dictionary in its own order, storage included.
  static std::string Records(HashTable *table) {
    // Taking the dictionary's own order means that records filed in another order also count as a
    // difference. Class and link appear as set or not, since their addresses cannot be compared
    // between runs.
    std::ostringstream out;
    const int32_t count = HashCount(table);
    // The extra entry keeps the buffer from being empty when the dictionary holds nothing.
    std::vector<void *> values(static_cast<size_t>(count) + 1);
    const int32_t listed = HashListValues(table, values.data());
    for (int32_t i = 0; i < listed; ++i) {
      const auto &r = *static_cast<VariableRecord *>(values[i]);
      out << "\n  " << Name(&r) << " main " << int{r.mainType} << " type " << int{r.typeCode} << " array "
          << int{r.isArray} << " const " << int{r.isConst} << " fixed " << int{r.hasFixedSize} << "/" << r.fixedSize
          << " resource " << int{r.isResource} << " dims " << int{r.dims} << "/" << int{r.dimensioned} << " sizes "
          << r.sizes[0] << "," << r.sizes[1] << "," << r.sizes[2] << " at " << int{r.isAt} << "/" << r.atAddress
          << " token " << r.nameTextIndex << " hash " << r.nameHash << " udt " << (r.udt ? r.udt->name : "-")
          << " class " << (r.classRecord ? "set" : "-") << " link " << (r.link ? "set" : "-");
      if (const DataObject *object = r.dataObject) {
        out << " storage " << DataObjectGetCount(object) << "x" << DataObjectGetElementSize(object) << " type "
            << int{DataObjectGetTypeCode(object)} << " dims " << int{object->dimCount};
        // A variable placed with At is not read, since its address comes from the script and is 0
        // in some cases.
        if (r.mainType == MainTypeNumber && !r.isAt) out << " first " << ElementGetNumber(r.dataObject, 1);
      } else {
        out << " no storage";
      }
    }
    return out.str();
  }

  // Position of the first character of a line counted from 0. The text must have that line, as the
  // search stops at line ends alone.
  int32_t LineStart(int32_t line) const {
    int32_t position = 0;
    for (int32_t k = 0; k < line; ++k)
      while (SourceText[position++] != '\n') {
      }
    return position;
  }

  // Runs the steps of a plan over the text, which ends with a line end as a
  // function body does: "E2" enters level 2, "L" leaves the level, "R1" runs
  // from line 1 to the end, "O1" runs one statement of line 1, "U" makes the
  // type POINT 500 MB large. What every statement and step left is noted.
  std::vector<std::string> Play(std::string_view body, std::string_view plan, bool memo, bool *ready = nullptr) {
    Fresh();
    // Has to follow Fresh, because SetUp switches the memo on.
    DeclarationMemoEnabled = memo ? 1 : 0;
    const std::string text = std::string(body) + "\n";
    Load(text);
    std::vector<std::string> seen;
    std::istringstream steps{std::string(plan)};
    // An error ends the plan, but the step that raised it is still noted, so both runs must fail
    // at the same step with the same state.
    for (std::string step; steps >> step && !AbortFlag;) {
      const int32_t arg = step.size() > 1 ? std::stoi(step.substr(1)) : 0;
      switch (step[0]) {
        case 'E': Enter(arg); break;
        case 'L': Leave(); break;
        case 'U': point->sizeInBytes = 500000000; break;
        case 'R':
        case 'O':
          // Going back to the same position is what makes a declaration run again, as a later call
          // or loop pass would.
          SourcePosition = TokenStartPosition = LineStart(arg);
          // For O the last condition ends the loop after one statement, which leaves just the
          // entry after the switch. For R each completed statement gets an entry of its own.
          while (ExecuteStatement() && !AbortFlag && step[0] == 'R')
            seen.push_back(step + " statement: " + Cursor() + Records(frames[StackLevel].variableDictionary));
          break;
        default: ADD_FAILURE() << "step " << step;
      }
      seen.push_back(step + ": " + Cursor() + Records(frames[StackLevel].variableDictionary));
    }
    if (ready) {
      *ready = false;
      // Tries every position of the text, so one written statement anywhere is enough. This has to
      // be read before the next Fresh rebuilds the engine.
      for (int32_t p = 0; p < static_cast<int32_t>(text.size()); ++p) *ready = *ready || DeclarationMemoReady(p);
    }
    DeclarationMemoEnabled = 1;
    point->sizeInBytes = 8;
    return seen;
  }
};

struct MemoCase {
  const char *name;
  std::string_view text;
  std::string_view plan;
  bool written;  // some statement of the text is written down by the end
};

// The level is left between runs, so the same declarations meet a new, empty dictionary on each of
// the four calls.
constexpr std::string_view FourCalls = "E2 R0 L E2 R0 L E2 R0 L E2 R0 L";

TEST_F(DeclarationMemoTest, BothPathsLeaveTheSameRecordsCursorAndErrors) {
  // Plans with O0 ahead of E2 run the first line once at level 1 and then only the function's
  // lines. The duplicate cases repeat a declaration that succeeds and add the clashing line in a
  // later call, so the error must also come up once the memo is in use. In the last row U follows
  // three good calls: five elements of 500000000 bytes make 2500000000, more than a signed 32-bit
  // size can hold.
  const MemoCase cases[] = {
      {"several groups of one name", "Local a As Long, b As Long, c As Long, d As Long, e As Long\na = 3", FourCalls,
       true},
      {"names without a type", "Dim a, b, c\nLocal n As Long\nn = 2", FourCalls, true},
      {"arrays of constant sizes", "Local m(3, 4) As Double, v(10) As Long, w() As Long, z(0) As Byte", FourCalls,
       true},
      {"sizes of literal arithmetic", "Local m(2 * 3 + 1, 4 - 1) As Long", FourCalls, true},
      {"array of a variable size", "Dim g As Long = 3\nLocal k(g) As Long, j As Long",
       "O0 E2 R1 L E2 R1 L E2 R1 L E2 R1 L", false},
      {"strings and fixed strings",
       "Local s As String, f As String * 12, t As String * 3 + 4, z As Asciiz * 8, u As Guid", FourCalls, true},
      {"user-defined types", "Local p As Point, q(2) As Point\nAs Point r", FourCalls, true},
      {"variants", "Local v As Variant, w As Variant, x", FourCalls, true},
      {"an object variable", "Local t As cTimer, n As Long", FourCalls, true},
      {"Ptr, Resource and a constant", "Local p As Long Ptr, r As Long Resource\nConst c", FourCalls, true},
      {"the type first", "Long a, b\nAs Long c, d\nDim As String e", FourCalls, true},
      {"names on the next lines", "Dim As Long\n a,\n b", FourCalls, true},
      {"an As that begins the next statement", "Dim As Long a, As String b", FourCalls, true},
      {"statements on one line", "Local a As Long: Local b As String: a = 4", FourCalls, true},
      {"initial values", "Local a As Long = 4\nLocal s As String = \"x\", t As String", FourCalls, false},
      {"an address", "Local a As Long At 0", FourCalls, false},
      {"initial values after written groups", "Local a As Long, s As String, n As Long = 7, 8\nn = n + a", FourCalls,
       true},
      {"a variable size after a written group", "Dim g As Long = 3\nLocal i As Long, k(g) As Long, j As Long",
       "O0 E2 R1 L E2 R1 L E2 R1 L E2 R1 L", true},
      {"an address after a written group", "Local a As Long, p As Long At 0, q As Long", FourCalls, true},
      {"Static beside Local", "Static n As Long\nLocal k As Long\nn = n + 1", FourCalls, true},
      {"Global in a function", "Global h As Long\nLocal k As Long", FourCalls, true},
      {"a pass of a loop", "Local x As Long, y(2) As String\nx = 5", "E2 R0 R0 R0 R0 R0 L", true},
      {"recursion", "Local a As Long, s As String\na = 1", "E2 R0 E3 R0 E4 R0 L L L E2 R0 E3 R0 L R0 E3 R0 L L",
       true},
      {"a duplicate only in a later call", "Local q As Long, p As Long\nLocal p As Long",
       "E2 O0 L E2 O0 L E2 O0 L E2 R0 L", true},
      {"a name declared again in a later call", "Local p As Long\nLocal q As Long, p As String",
       "E2 O1 L E2 O1 L E2 O1 L E2 R0 L E2 R0 L", true},
      {"a name declared twice in one statement", "Local a As Long, a As String", FourCalls, false},
      {"a type not defined", "Local k As Long, a As Nothing", FourCalls, false},
      {"a size too large", "Local a(100000, 100000) As Long", FourCalls, false},
      {"a type grown too large for its array", "Local n As Long, p(5) As Point, q As Long",
       "E2 R0 L E2 R0 L E2 R0 L U E2 R0 L", true},
  };
  for (const MemoCase &c : cases) {
    SCOPED_TRACE(c.name);
    bool ready = false;
    const std::vector<std::string> slow = Play(c.text, c.plan, false);
    const std::vector<std::string> fast = Play(c.text, c.plan, true, &ready);
    // Checked apart from the entries, since the loop below stops at the shorter list and would
    // miss steps that one run lacks.
    EXPECT_EQ(fast.size(), slow.size());
    for (size_t i = 0; i < fast.size() && i < slow.size(); ++i) EXPECT_EQ(fast[i], slow[i]) << "step " << i;
    // Equal histories would prove little if the memo had not been filled, so each case also states
    // whether it should have been.
    EXPECT_EQ(ready, c.written);
  }
}

}  // namespace
