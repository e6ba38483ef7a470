// Declarations in levels that retake what the last call of their function at
// that depth kept: a replayed declaration files its scalars straight into the
// kept records. Each case runs the same calls with the declaration memo and
// without it (every declaration then read in full), and compares after every
// step the cursor globals and the level's records by slot, as its tokens see
// them, without asking for the level by name (which would end the retaking).
#include "data_fixture.h"

#include <sstream>
#include <string>
#include <vector>

namespace {

// Plays calls of one function at several depths, with the declaration memo and without, and checks
// that records taken over from an earlier call look as if they had been declared in full. A K step
// takes up what the depth kept or starts an empty dictionary, statements then run, and X notes the
// slots and releases the level. After each step the cursor and the slots go into a string, and the
// two histories are compared. A count of scalars filed straight into kept records shows whether
// the quick path was used at all.
class DeclarationRetakeTest : public DataTest {
 protected:
  void SetUp() override {
    // Empties the frames of what an earlier test or row left in them. It has to come before
    // DataTest::SetUp, which fills in their function records.
    for (StackFrame &frame : frames) frame = StackFrame{};
    DataTest::SetUp();
    DeclarationMemoEnabled = 1;
    UdtRecord type{};
    strcpy(type.name, "POINT");
    type.sizeInBytes = 8;
    uint8_t kind = HashEntryRecord;
    HashSet(UdtDictionary, &kind, "POINT", &type, sizeof type, 0);
  }
  void TearDown() override {
    DeclarationMemoEnabled = 1;
    // A level that was left may still keep records, so releasing the levels is not enough. The
    // slots are let go first, while the engine state from DataTest still stands.
    FrameSlotsRelease();
    DataTest::TearDown();
  }

  // Every cursor global a later statement or an error report can see.
  static std::string Cursor() {
    std::ostringstream out;
    // The token is given as an offset into TokenArray, because its address may differ between the
    // runs.
    out << "pos " << SourcePosition << " start " << TokenStartPosition << " code " << TokenCode << " class "
        << TokenClass << " slot " << (TokenPointer ? TokenPointer - TokenArray : -1) << " kw "
        << (TokenKeyword ? TokenKeyword->Name : "-") << " udt " << (TokenUdt ? TokenUdt->name : "-") << " text '"
        << DynStrView(CurrentTokenText) << "' saved " << SavedTokenPosition << " line " << ScanLineCounter
        << " abort " << int{AbortFlag} << " error " << LastErrorCode;
    return out.str();
  }

  static void Describe(std::ostringstream &out, const VariableRecord &r) {
    out << VariableKey(r) << " main " << int{r.mainType} << " type " << int{r.typeCode} << " array "
        << int{r.isArray} << " dims " << int{r.dims} << "/" << int{r.dimensioned} << " sizes " << r.sizes[0]
        << " token " << r.nameTextIndex << " hash " << r.nameHash << " udt " << (r.udt ? r.udt->name : "-")
        << " link " << (r.link ? "set" : "-");
    const DataObject *object = r.dataObject;
    // A record can be filed without storage; what follows reads the data object.
    if (!object) {
      out << " no storage";
      return;
    }
    out << " storage " << DataObjectGetCount(object) << "x" << DataObjectGetElementSize(object) << " type "
        << int{DataObjectGetTypeCode(object)} << " last " << object->lastIndex << " link "
        << (object->link ? "set" : "-");
    if (r.mainType == MainTypeNumber && !r.isArray) out << " value " << ElementGetNumber(r.dataObject, 1);
    // For a plain String the block holds the text's handle. It is copied out with memcpy and only
    // viewed, so the variable goes on owning the text and nothing is freed here.
    if (r.mainType == MainTypeString && !r.isArray && r.typeCode == TypeCodeString) {
      DynString text = nullptr;
      memcpy(&text, object->dataPtr, sizeof text);
      out << " text '" << DynStrView(text) << "'";
    }
  }

  // The level's records by slot (whether each is the record the level's last
  // call had in that slot, too), how many it holds, and its mode.
  std::string Level(std::vector<VariableRecord *> &before) {
    std::ostringstream out;
    // Reads the slots directly. Asking for the variables by name would end the retaking that is
    // being tested.
    const StackFrame &frame = frames[StackLevel];
    out << " retaking " << int{frame.retakeMode} << " held " << StackLevelHeldCount(StackLevel);
    for (int32_t slot = 0; slot < frame.slotsUsed; ++slot) {
      VariableRecord *record = frame.slotRecords[slot];
      out << "\n  " << slot << ": ";
      if (!record) {
        out << "-";
        continue;
      }
      // Addresses differ between runs, but whether a slot has the record it had in the level's
      // last call must agree. Slots beyond those of the last call get no word.
      if (static_cast<size_t>(slot) < before.size()) out << (before[slot] == record ? "same " : "other ");
      Describe(out, *record);
    }
    return out.str();
  }

  // The line counts from 0 and must exist in the text, since the search has no other end.
  static int32_t LineStart(int32_t line) {
    int32_t position = 0;
    for (int32_t k = 0; k < line; ++k)
      while (SourceText[position++] != '\n') {
      }
    return position;
  }

  // Steps: "K2" enters level 2 as a call of the one function does (taking up
  // what it kept at that depth), "X" leaves the level (which keeps what it
  // may), "R1" runs from line 1 to the end, "O1" one statement of line 1, "V"
  // asks for the level's variables by name and lists them, "B1" gives the
  // record in slot 1 a new zeroed block as Ref does.
  std::vector<std::string> Play(std::string_view body, std::string_view plan, bool memo, uint32_t *quick) {
    Fresh();
    // Set after Fresh, which turns the memo on through SetUp.
    DeclarationMemoEnabled = memo ? 1 : 0;
    Load(std::string(body) + "\n");
    std::vector<std::string> seen;
    // Indexed by level, so the five entries cover levels up to 4. The pointers may be stale after
    // a release and serve for comparison alone.
    std::vector<std::vector<VariableRecord *>> lastSlots(5);
    // The level's last call gave a block or held a Resource number.
    std::vector<bool> released(5);
    std::istringstream steps{std::string(plan)};
    for (std::string step; steps >> step && !AbortFlag;) {
      const int32_t arg = step.size() > 1 ? std::stoi(step.substr(1)) : 0;
      std::string extra;
      switch (step[0]) {
        case 'K': {
          // The level still has an empty dictionary from the set-up or the last X, which gives way
          // to the kept one or a new one.
          HashDestroy(frames[arg].variableDictionary);
          frames[arg].variableDictionary = nullptr;
          // Every depth runs as the same function, in place of the separate ones DataTest assigns,
          // so that recursion keeps and retakes records of one function at levels 2, 3 and 4.
          frames[arg].functionRecord = &functions[2];
          FrameSlotsOwn(arg, &functions[2]);
          // Null means that nothing can be taken up, and the level then starts with an empty
          // dictionary.
          HashTable *kept = StackLevelRetake(arg, &functions[2], 11);
          // Storage given another block and Resource handles are released, on both paths.
          if (kept && released[arg]) ADD_FAILURE() << step << ": kept after a block or a Resource";
          // Cleared after the check above, so the flag speaks of the last call there and the new
          // call starts without a mark.
          released[arg] = false;
          frames[arg].variableDictionary = kept ? kept : StackLevelDictionary(arg, 11);
          StackLevel = arg;
          ++ScopeSerial;
          break;
        }
        case 'X': {
          const StackFrame &frame = frames[StackLevel];
          // Copied before the release, which may change the frame's slots.
          lastSlots[StackLevel].assign(frame.slotRecords, frame.slotRecords + frame.slotsUsed);
          for (const VariableRecord *record : lastSlots[StackLevel])
            if (record && record->isResource) released[StackLevel] = true;
          StackLevelRelease(StackLevel);
          frames[StackLevel].variableDictionary = HashCreate(11, 0);
          --StackLevel;
          ++ScopeSerial;
          break;
        }
        case 'V': {
          // From here on the level has to answer by name. The entry written after the switch
          // therefore shows its mode after the request, with the listing at the end.
          HashTable *table = StackLevelVariables(StackLevel);
          std::vector<void *> values(static_cast<size_t>(HashCount(table)) + 1);
          const int32_t listed = HashListValues(table, values.data());
          std::ostringstream out;
          for (int32_t i = 0; i < listed; ++i) {
            out << "\n  by name ";
            Describe(out, *static_cast<VariableRecord *>(values[i]));
          }
          extra = out.str();
          break;
        }
        case 'B': {
          const StackFrame &frame = frames[StackLevel];
          // A slot the level does not use gives null and is reported as a mistake in the plan.
          VariableRecord *record = arg < frame.slotsUsed ? frame.slotRecords[arg] : nullptr;
          DataObject *cell = record ? record->dataObject : nullptr;
          if (!cell) {
            ADD_FAILURE() << "no storage in slot " << arg;
            break;
          }
          auto *block = static_cast<uint8_t *>(EngineHeapAlloc(static_cast<uint32_t>(cell->elementSize)));
          memset(block, 0, static_cast<size_t>(cell->elementSize));
          // The elements go before their block: the block holds the handles of any texts, which
          // could not be released once it is freed.
          DataObjectReleaseElements(cell, 0, 0);
          EngineHeapFree(cell->dataPtr);
          // Both pointers must move to the new block, or one would still lead to the freed memory.
          cell->dataPtr = cell->elementData = block;
          // The next K at this depth must then find nothing kept.
          released[StackLevel] = true;
          break;
        }
        case 'R':
        case 'O':
          SourcePosition = TokenStartPosition = LineStart(arg);
          // O stops after one statement and leaves its entry to the line after the switch, while R
          // notes the state between statements as well.
          while (ExecuteStatement() && !AbortFlag && step[0] == 'R')
            seen.push_back(step + " statement: " + Cursor() + Level(lastSlots[StackLevel]));
          break;
        default: ADD_FAILURE() << "step " << step;
      }
      seen.push_back(step + ": " + Cursor() + Level(lastSlots[StackLevel]) + extra);
      // On both paths no two records of the level share storage.
      const StackFrame &frame = frames[StackLevel];
      // With j below i, each pair of slots is compared once. Two variables on one block would
      // change together and be released twice.
      for (int32_t i = 0; i < frame.slotsUsed; ++i)
        for (int32_t j = 0; j < i; ++j)
          if (frame.slotRecords[i] && frame.slotRecords[j] && frame.slotRecords[i]->dataObject &&
              frame.slotRecords[i]->dataObject == frame.slotRecords[j]->dataObject)
            ADD_FAILURE() << step << ": slots " << j << " and " << i << " share storage";
    }
    *quick = DeclarationRetakenScalars;
    DeclarationMemoEnabled = 1;
    return seen;
  }
};

struct RetakeCase {
  const char *name;
  std::string_view text;
  std::string_view plan;
  bool quick;  // some scalar is filed straight into a kept record
};

// From the second call on, the level may take up records that the call before it kept.
constexpr std::string_view FourCalls = "K2 R0 X K2 R0 X K2 R0 X K2 R0 X";

TEST_F(DeclarationRetakeTest, ScalarsFiledIntoKeptRecordsAsTheFullPathFilesThem) {
  // One array, type or variant within a statement keeps its scalars off the quick path, but a
  // Static in a statement of its own does not hinder the Local beside it. Retaken records must
  // look new: a = a + 5 has to end at 5 in each call, where a value left over would give 10. Rows
  // that switch between O0 and O1 change which names or types a call declares, so a kept record
  // may no longer fit. Plans with K3 before the last X of level 2 put a deeper call between its
  // statements.
  const RetakeCase cases[] = {
      {"five numbers, changed in every call", "Local a As Long, b As Long, c As Long, d As Long, e As Long\n"
       "a = 3\ne = a + 4\nc = e * 2", FourCalls, true},
      {"every numeric type", "Local b As Byte, i As Integer, w As Word, q As Quad, s As Single, d As Double, "
       "c As Currency, x As Extended\nb = 7\ni = -3\nq = 5\ns = 1.5\nd = 2.25\nc = 4.5\nx = 9.75", FourCalls, true},
      {"texts, emptied for every call", "Local s As String, t As String\ns = \"abc\"\nt = s", FourCalls, true},
      {"several names in one group", "Long a, b, c\nDim As String e, f\na = 1\ne = \"x\"", FourCalls, true},
      {"names of several lengths", "Local a As Long, longer As String, bb As Double\nlonger = \"q\"\na = 2",
       FourCalls, true},
      {"two statements", "Local a As Long\nLocal b As String, c As Long\na = 1\nb = \"t\"", FourCalls, true},
      {"statements on one line", "Local a As Long: Local b As String: a = 4", FourCalls, true},
      {"an array among them", "Local n As Long, v(3) As Long, s As String\nn = 2", FourCalls, false},
      {"a type among them", "Local n As Long, p As Point\nn = 2", FourCalls, false},
      {"a variant among them", "Local n As Long, v As Variant\nn = 2", FourCalls, false},
      {"initial values", "Local a As Long = 4\nLocal b As Long\nb = a", FourCalls, true},
      {"a value list after scalars", "Local a As Long, s As String, n As Long = 7\nn = n + a", FourCalls, true},
      {"a static beside them", "Static n As Long\nLocal k As Long\nn = n + 1\nk = n", FourCalls, true},
      {"declared on some calls only", "Local a As Long\nLocal b As String\na = 1",
       "K2 O0 O1 X K2 O0 X K2 O0 O1 X K2 O0 O1 X K2 O0 X K2 O0 O1 X", true},
      {"a name of another type on some calls", "Local p As Long\nLocal p As String",
       "K2 O0 X K2 O0 X K2 O1 X K2 O1 X K2 O0 X K2 O0 X", true},
      {"another type for the second of two names of one length", "Local a As Long, b As String\n"
       "Local a As Long, b As Double", "K2 O0 X K2 O0 X K2 O1 X K2 O1 X K2 O0 X", true},
      {"another type for the second of two names of several lengths", "Local a As Long, longer As String\n"
       "Local a As Long, longer As Double", "K2 O0 X K2 O0 X K2 O1 X K2 O1 X K2 O0 X", true},
      {"an array declared on some calls only", "Local n As Long, m As Long\nLocal v(2) As Long\nn = 1",
       "K2 O0 X K2 O0 O1 X K2 O0 X K2 O0 X K2 O0 O1 O2 X K2 R0 X", true},
      {"a duplicate only in a later call", "Local q As Long, p As Long\nLocal p As Long",
       "K2 O0 X K2 O0 X K2 O0 X K2 R0 X", true},
      {"listed by name between two declarations", "Local a As Long, b As String\na = 5\nLocal c As Long\nc = a",
       "K2 R0 X K2 O0 O1 V O2 O3 X K2 O0 V O1 O2 O3 X K2 R0 V X K2 R0 X", true},
      {"recursion", "Local a As Long, s As String\na = a + 1\ns = \"d\"",
       "K2 R0 K3 R0 K4 R0 X X X K2 R0 K3 R0 K4 R0 X X X K2 R0 K3 R0 X R0 X", true},
      {"a deeper call between", "Local a As Long, b As Long\na = 1", "K2 O0 K3 R0 X O1 X K2 O0 K3 R0 X O1 X K2 R0 X",
       true},
      {"values and texts left by the last call", "Local a As Long, s As String, x As Extended, b As Byte\n"
       "a = a + 5\ns = s & \"t\"\nx = x + 1.5\nb = b + 1", FourCalls, true},
      {"a block given on some calls, after a text kept", "Local s As String, a As Long, t As String\n"
       "s = \"k\"\na = a + 3\nt = s\nLocal u As Long, v As String",
       "K2 O0 O1 O2 O3 X K2 O0 O1 O2 O3 X K2 O0 O1 O2 O3 B1 X K2 R0 X K2 O0 O1 O2 O3 X K2 O0 O1 O2 O3 B2 X K2 R0 X",
       true},
      {"the same name declared by another statement between", "Local a As Long, s As String\n"
       "Local a As Long, s As String", "K2 O0 X K2 O0 X K2 O0 X K2 O1 X K2 O0 X K2 O0 X K2 O1 X K2 O1 X", true},
      {"another statement's local first on some calls", "Local q As Long\nLocal a As Long, s As String",
       "K2 O1 X K2 O1 X K2 O0 O1 X K2 O1 X K2 O1 X", true},
      {"a Resource number of a kept name on some calls", "Local h As Long, s As String\n"
       "Local h As Long Resource, s As String", "K2 O0 X K2 O0 X K2 O1 X K2 O0 X K2 O0 X K2 O1 X K2 O1 X K2 O0 X",
       true},
      {"declared again in the same call", "Local a As Long, s As String\na = a + 2\ns = s & \"r\"",
       "K2 R0 X K2 R0 X K2 R0 O0 O1 O2 X K2 R0 X K2 R0 X", true},
      {"a later name no longer kept", "Local a As Long, b As Long\nLocal a As Long\na = a + 1\nb = b + 2",
       "K2 O0 O2 O3 X K2 O1 O2 V X K2 O0 O2 O3 X K2 O0 O2 O3 X K2 O1 O2 X K2 O0 O3 X", true},
      {"a later name of another type on the last call", "Local a As Long, b As Long, c As Long\n"
       "Local a As Long, b As String\na = a + 1\nc = c + 3",
       "K2 O0 O2 X K2 O0 O2 O3 X K2 O1 O2 X K2 O0 O2 O3 X K2 O0 O2 O3 X", true},
  };
  for (const RetakeCase &c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t slowQuick = 0, fastQuick = 0;
    const std::vector<std::string> slow = Play(c.text, c.plan, false, &slowQuick);
    const std::vector<std::string> fast = Play(c.text, c.plan, true, &fastQuick);
    // A run that stops early has fewer entries, which the loop over the common length would not
    // show.
    EXPECT_EQ(fast.size(), slow.size());
    for (size_t i = 0; i < fast.size() && i < slow.size(); ++i) EXPECT_EQ(fast[i], slow[i]) << "step " << i;
    // With the memo off, no scalar may take the quick path, or the run would be no independent
    // measure.
    EXPECT_EQ(slowQuick, 0u);
    // Without this, a case could pass merely because the memo run had also gone the full way.
    EXPECT_EQ(fastQuick != 0, c.quick);
  }
}

}  // namespace
