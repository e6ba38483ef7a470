// Equates: the %/$ statement with its pairs and types, the built-in table,
// and the exports that add equates and variables and list the stack.
#include "data_fixture.h"

namespace {

// Defines constants in three ways, by % and $ statements, by the start-up table and by the add
// exports, and checks the records they leave at level 1. Statement tests go through Run; export
// tests call the function directly and release the strings they pass in and get back. The built-in
// constants exist only after DataModelStartUp, so tests that read them call it first. The last
// test turns to variables and lists them level by level.
class Equates : public DataTest {
 protected:
  VariableRecord *Global(std::string_view name) {
    return static_cast<VariableRecord *>(HashFind(frames[1].variableDictionary, name, 0));
  }
  // The view points into the string, so the copy has to be made before the release. The argument
  // is used up: pass only a result the caller owns.
  static std::string Taken(DynString text) {
    std::string value(DynStrView(text));
    DynStrFree(text);
    return value;
  }
};

struct NumericEquateCase {
  const char *name;
  std::string_view text;
  const char *equate;
  uint8_t typeCode;
  ExtendedValue value;
};

TEST_F(Equates, NumericStatements) {
  // A value halfway between two whole numbers goes to the even one, so 1.5 and 2.5 both become 2.
  // Narrow types keep the low bits: 300 - 256 = 44 in a Byte, and -1 becomes 65535 in a Word.
  const NumericEquateCase cases[] = {
      {"Long", "%A = 1", "%A", TypeCodeLong, 1},
      {"1.5 to Long", "%A = 1.5", "%A", TypeCodeLong, 2},
      {"2.5 to Long", "%B = 2.5", "%B", TypeCodeLong, 2},
      {"As Extended", "%C = 2.5 As Extended", "%C", TypeCodeExtended, 2.5L},
      {"As Byte", "%D = 300 As Byte", "%D", TypeCodeByte, 44},
      {"As Word", "%W = -1 As Word", "%W", TypeCodeWord, 65535},
  };
  for (const NumericEquateCase &c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    Run(c.text);
    EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
    VariableRecord *record = Global(c.equate);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->isConst);
    EXPECT_EQ(record->typeCode, c.typeCode);
    EXPECT_EQ(ElementGetNumber(record->dataObject, 1), c.value);
  }
}

TEST_F(Equates, DefinedGloballyFromAFunction) {
  Enter(2);
  Run("%A = 1");
  Leave();
  ASSERT_TRUE(Global("%A"));
  EXPECT_EQ(Number("%A"), 1);
}

TEST_F(Equates, Pairs) {
  // One name with two signs gives two constants: the first value goes to the sign written, the
  // second to the other. The closing As applies to the numeric one, here %F.
  Run("%E = 7, \"seven\"\n$F = \"three\", 3 As Word");
  EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
  EXPECT_EQ(Number("%E"), 7);
  EXPECT_EQ(Text("$E"), "seven");
  EXPECT_EQ(Text("$F"), "three");
  EXPECT_EQ(Global("%F")->typeCode, TypeCodeWord);
  EXPECT_EQ(Number("%F"), 3);
}

TEST_F(Equates, OtherTypes) {
  Run("%G = 5 As String\n%H = 5 As Variant\n%I = 5 As Guid");
  EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
  EXPECT_EQ(Global("%G")->mainType, MainTypeString);
  EXPECT_EQ(Text("%G"), "");
  QvVariant value;
  VariantInit(&value);
  ElementLoadVariant(Global("%H")->dataObject, value, 1);
  EXPECT_EQ(value.vt, 5);
  EXPECT_EQ(value.u.r8, 5.0);
  VariantClear(&value);
  EXPECT_EQ(Global("%I")->mainType, MainTypeGuid);
}

TEST_F(Equates, Refusals) {
  UdtRecord point{};
  strcpy(point.name, "POINT");
  const struct {
    const char *name;
    std::string_view text;
    int32_t error;
    // What has to exist and what must not after the error. Earlier work is not undone: $K is made
    // before the type Foo is refused, and stays.
    std::vector<const char *> defined, undefined;
  } cases[] = {
      {"no equal sign", "%I 5", 4, {}, {"%I"}},
      {"no such type", "%J = 5 As Foo", 36, {}, {"%J"}},
      {"a type's name", "%J = 5 As Point", 36, {}, {"%J"}},
      {"string form keeps its first", "$K = \"k\", 5 As Foo", 36, {"$K"}, {"%K"}},
      {"assignment to a stored value", "%M = 2.5\n%M = 2.5", 136, {"%M"}, {}},
      {"second name exists", "%L = 1\n$L = \"l\", 2", 135, {"%L", "$L"}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    uint8_t kind = HashEntryRecord;
    HashSet(UdtDictionary, &kind, "POINT", &point, sizeof point, 0);
    Run(c.text);
    EXPECT_EQ(LastErrorCode, c.error);
    for (const char *name : c.defined) EXPECT_TRUE(Global(name)) << name;
    for (const char *name : c.undefined) EXPECT_FALSE(Global(name)) << name;
  }
  EXPECT_EQ(Number("%L"), 1);  // the last row: its first constant is not replaced
}

TEST_F(Equates, ConstantsFoldIntoLiterals) {
  Run("%N = 10\nDim x As Long\nx = %N\nx += %N");
  EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
  EXPECT_EQ(Number("x"), 20);
}

TEST_F(Equates, BuiltInTable) {
  EXPECT_EQ(BuiltInEquateCount, 484);
  EXPECT_EQ(HashCount(frames[1].variableDictionary), 0);
  DataModelStartUp();
  EXPECT_EQ(HashCount(frames[1].variableDictionary), 482);  // two colours come twice
  // %MAXDWORD is a DWord because 4294967295 does not fit a signed Long. %E_INVALIDARG is a Long,
  // so hexadecimal 80070057 reads as 2147942487 - 4294967296 = -2147024809.
  const struct {
    const char *name;
    uint8_t typeCode;
    ExtendedValue value;
  } numbers[] = {
      {"%TRUE", TypeCodeLong, 1},          {"TRUE", TypeCodeLong, 1},
      {"NULL", TypeCodeLong, 0},           {"%E_INVALIDARG", TypeCodeLong, -2147024809.0L},
      {"%MINLONG", TypeCodeLong, -2147483648.0L},
      {"%MAXDWORD", TypeCodeDWord, 4294967295.0L},
      {"M_ZERO", TypeCodeExtended, 0},     {"%APP_TIMER_LOAD", TypeCodeLong, 652},
      {"%RGB_LIGHTSALMON", TypeCodeLong, 8036607}, {"%RGB_BLACK", TypeCodeLong, 0},
      {"%VK_PACKET", TypeCodeLong, 231},
  };
  for (const auto &n : numbers) {
    SCOPED_TRACE(n.name);
    VariableRecord *record = Global(n.name);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->isConst);
    EXPECT_EQ(record->typeCode, n.typeCode);
    EXPECT_EQ(ElementGetNumber(record->dataObject, 1), n.value);
  }
  const struct {
    const char *name;
    // A std::string, because a C string would end at the zero byte of $NUL and lose it.
    std::string text;
  } texts[] = {{"$CRLF", "\r\n"}, {"CRLF", "\r\n"}, {"$TAB", "\t"}, {"$DQ", "\""},
               {"$NUL", std::string(1, '\0')}, {"$ESC", "\x1b"}, {"$SPC", " "}};
  for (const auto &t : texts) {
    SCOPED_TRACE(t.name);
    ASSERT_TRUE(Global(t.name));
    EXPECT_EQ(Global(t.name)->mainType, MainTypeString);
    EXPECT_EQ(Text(t.name), t.text);
  }
  // The exact 80-bit patterns: significand, then sign and exponent.
  const struct {
    const char *name;
    uint64_t significand;
  } bits[] = {{"M_PI", 0xC90FDAA22168BDE9ull}, {"M_E", 0xADF85458A2BB465Dull}};
  for (const auto &b : bits) {
    SCOPED_TRACE(b.name);
    ASSERT_TRUE(Global(b.name));
    const uint8_t *data = Global(b.name)->dataObject->dataPtr;
    uint64_t significand;
    uint16_t exponent;
    memcpy(&significand, data, 8);
    memcpy(&exponent, data + 8, 2);
    EXPECT_EQ(significand, b.significand);
    // Both values lie between 2 and 4: 0x4000 is the exponent bias 16383 plus 1, with the sign bit
    // clear.
    EXPECT_EQ(exponent, 0x4000);
  }
}

TEST_F(Equates, BuiltInsReadInScripts) {
  DataModelStartUp();
  Run("Dim x As Extended\nx = %TRUE\nx += M_Pi\nDim s As String\ns = $CRLF");
  EXPECT_EQ(AbortFlag, 0) << LastErrorCode;
  // The significand has 63 fraction bits and the exponent is 1, which gives the factor 2^-62; the
  // constant is therefore pi exactly as stored.
  EXPECT_EQ(Number("x"), 1 + 0xC90FDAA22168BDE9p-62L);
  EXPECT_EQ(Text("s"), "\r\n");
}

TEST_F(Equates, AddEquateTypes) {
  const struct {
    const char *name;
    std::string_view equate;
    ExtendedValue number;
    int32_t type, result;
    const char *key;
    uint8_t typeCode;
  } cases[] = {
      {"% decides", "%X", 2.5L, 10, 1, "%X", TypeCodeLong},
      {"type 10 without sign", "X", 2.5L, 10, 1, "X", TypeCodeExtended},
      {"type 20", "Y", 2.5L, 20, 1, "Y", TypeCodeLong},
      {"type 30", "Z", 0, 30, 1, "Z", TypeCodeString},
      {"$ decides", "$W", 7, 20, 1, "$W", TypeCodeString},
      {"trimmed and upper-cased", "  mixed\xe9 ", 1, 20, 1, "MIXED\xc9", TypeCodeLong},
      {"type 25", "Q", 1, 25, 0, "Q", 0},
  };
  // A leading % or $ outweighs the type argument; without one, 10, 20 and 30 give Extended, Long
  // and String, and 25 is refused. There is no Fresh between rows, since the checks after the loop
  // still read X and %X, two separate constants.
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    DynString name = DynStrFromView(c.equate);
    DynString value = DynStrFromView("v");
    EXPECT_EQ(Quorvelin_AddEquate(name, value, c.number, c.type), c.result);
    DynStrFree(name);
    DynStrFree(value);
    VariableRecord *record = Global(c.key);
    if (!c.result) {
      EXPECT_FALSE(record);
      continue;
    }
    ASSERT_TRUE(record);
    EXPECT_EQ(record->typeCode, c.typeCode);
    EXPECT_TRUE(record->isConst);
  }
  EXPECT_EQ(Number("X"), 2.5L);
  EXPECT_EQ(Number("%X"), 2);
  EXPECT_EQ(_Quorvelin_AddEquate("%BIG", "", 4000000000u, 0), 1);
  // 4000000000 is past the largest Long and wraps to -294967296 instead of being refused.
  EXPECT_EQ(Number("%BIG"), 4000000000.0L - 4294967296.0L);
}

// A record keeps 64 characters of a name: a longer one is trimmed, upper-cased
// and filed under its first 64, and a name that differs only after them is
// the same constant.
TEST_F(Equates, AddEquateFilesALongNameUnderItsFirst64Characters) {
  // The sign, 62 letters and the accented one make 64 characters once the blanks are off, so
  // "tail" is what gets cut.
  const std::string name = "  %" + std::string(62, 'n') + "\xe9tail ";
  const std::string key = "%" + std::string(62, 'N') + "\xc9";
  DynString first = DynStrFromView(name);
  DynString other = DynStrFromView("%" + std::string(62, 'n') + "\xe9" + "other");
  EXPECT_EQ(Quorvelin_AddEquate(first, nullptr, 5, 0), 1);
  ASSERT_TRUE(Global(key));
  EXPECT_EQ(Number(key), 5);
  // Adding again replaces the value, 5 by 6, unlike the statements that are refused when their
  // constant exists.
  EXPECT_EQ(Quorvelin_AddEquate(other, nullptr, 6, 0), 1);
  EXPECT_EQ(Number(key), 6);
  EXPECT_FALSE(Global(key + "TAIL"));
  DynStrFree(first);
  DynStrFree(other);
}

// One only when the constant is there to be found: a module's unload entry
// runs after the globals are released, and a store can run out of memory.
TEST_F(Equates, AddEquateAnswersOneOnlyForWhatItRegistered) {
  DynString name = DynStrFromView("%LATE");
  DynString value = nullptr;

  ReleaseLevel(1);  // as the release does before the unload entries
  // Counted after the release and before the two calls, so storage made but not filed would show
  // as a higher count.
  const size_t blocks = PlatformHeapBlockCount(EngineHeap);
  EXPECT_EQ(Quorvelin_AddEquate(name, value, 1, 20), 0);
  EXPECT_EQ(_Quorvelin_AddEquate("$LATE", "text", 0, 30), 0);
  EXPECT_EQ(PlatformHeapBlockCount(EngineHeap), blocks) << "no storage filed nowhere";
  // The released level needs a new dictionary before Global can look in it and a later call can
  // file anything.
  frames[1].variableDictionary = HashCreate(11, 0);
  EXPECT_FALSE(Global("%LATE"));
  EXPECT_FALSE(Global("$LATE"));

  StackFrame *saved = StackFrames;
  StackFrames = nullptr;  // no levels at all
  EXPECT_EQ(Quorvelin_AddEquate(name, value, 1, 20), 0);
  StackFrames = saved;

  // Makes the next heap allocation fail; setting 0 turns that off and has to come before the call
  // that is expected to succeed.
  PlatformHeapFailCountdown = 1;  // the constant's storage cannot be had
  EXPECT_EQ(Quorvelin_AddEquate(name, value, 1, 20), 0);
  PlatformHeapFailCountdown = 0;
  EXPECT_FALSE(Global("%LATE"));

  AbortFlag = 0;
  EXPECT_EQ(Quorvelin_AddEquate(name, value, 1, 20), 1);
  EXPECT_EQ(Number("%LATE"), 1);
  DynStrFree(name);
}

TEST_F(Equates, AddVariableAndTheLists) {
  DynString text = DynStrFromView("hello");
  DynString none = nullptr;
  // AddVariable keeps the leading blank that AddEquate would trim, so the variable is found as "
  // SPACED", while the list shows the name without it.
  DynString name = DynStrFromView(" spaced");
  EXPECT_EQ(Quorvelin_AddVariable(name, text, 0, 30, 0, 0, 0, 0, 0), 1);
  DynStrFree(name);
  name = DynStrFromView("beta");
  EXPECT_EQ(Quorvelin_AddVariable(name, none, 42, 6, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(Quorvelin_AddVariable(name, none, 42, 20, 0, 0, 0, 0, 0), 0);
  DynStrFree(name);
  DynStrFree(text);
  EXPECT_EQ(Text(" SPACED"), "hello");
  EXPECT_EQ(Number("BETA"), 42);
  EXPECT_FALSE(Global("BETA")->isConst);
  Run("%C = 1\nDim alpha");
  DynString separator = DynStrFromView(",");
  // Without a separator the names are joined by CR LF. They come in alphabetical order, not as
  // they were added, and the constant %C is left out.
  EXPECT_EQ(Taken(Quorvelin_VariableGetList(1, nullptr)), "ALPHA\r\nBETA\r\nSPACED");
  // Level 0 means the running level: the globals here, and Y, Z after Enter(3). A level that is
  // not on the stack gives an empty list.
  EXPECT_EQ(Taken(Quorvelin_VariableGetList(0, separator)), "ALPHA,BETA,SPACED");
  EXPECT_EQ(Taken(Quorvelin_VariableGetList(7, separator)), "");
  EXPECT_EQ(Taken(Quorvelin_VariableGetList(-1, separator)), "");
  EXPECT_EQ(Taken(Quorvelin_StackGetList(nullptr)), "GLOBAL");
  Enter(2);
  Enter(3);
  Run("Local y\nStatic z");
  EXPECT_EQ(Quorvelin_StackGetCurrent(), 3);
  EXPECT_EQ(Taken(Quorvelin_StackGetList(separator)), "GLOBAL,F2,F3");
  EXPECT_EQ(Taken(Quorvelin_VariableGetList(0, separator)), "Y,Z");
  DynStrFree(separator);
}

}  // namespace
