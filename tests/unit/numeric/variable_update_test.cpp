// Assign, Incr and Decr in whole runs, one row per program: the error it
// stopped with (0: none) and the values its variables hold afterwards, so that
// a row with an error also shows what was, or was not, stored before it.
#include "tests/unit/engine/engine_fixture.h"

#include "data/data.h"
#include "lib/numeric/numeric.h"

#include <math.h>

#include <string>
#include <vector>

namespace {

struct Held {
  const char *variable;  // upper case
  int32_t index;         // 1-based linear element
  long double value;
};

struct UpdateCase {
  const char *name;
  const char *program;  // lines joined with "|"
  int32_t error;
  std::vector<Held> held;
};

// GoogleTest finds this by argument-dependent lookup and shows the row's name instead of its raw
// bytes, so it must stay in the namespace of UpdateCase.
void PrintTo(const UpdateCase &c, std::ostream *os) { *os << c.name; }

// Turns "Dim b As Byte|Decr b" into two lines, each ended by CR LF. Every "|" is replaced, also
// inside a quoted string, so a program in the tables cannot contain that character itself.
std::string Lines(std::string_view joined) {
  std::string text;
  for (char c : joined) text += c == '|' ? std::string("\r\n") : std::string(1, c);
  return text + "\r\n";
}

// The program after the lines in front (declarations the rows share).
void RunCase(const UpdateCase &c, std::string_view front) {
  // Cleared first, so that a row expecting 0 cannot fail on an error left by an earlier run.
  LastErrorCode = 0;
  // The front text is joined without a separator, so when it is not empty it must end with "|".
  RunScriptText(Lines(std::string(front) + c.program));
  EXPECT_EQ(LastErrorCode, c.error) << c.name;
  for (const Held &h : c.held) {
    VariableRecord *record = VariableFind(h.variable);
    // A fatal check, because the next line reads through the pointer. It leaves RunCase at once,
    // and the remaining values of the row are not compared.
    ASSERT_NE(record, nullptr) << c.name << ": " << h.variable;
    // The comparison is exact, so the expected value must already be rounded the way the
    // variable's type rounds it; AsDouble and AsSingle do that for the tables.
    EXPECT_EQ(ElementGetNumber(record->dataObject, h.index), h.value)
        << c.name << ": " << h.variable << "(" << h.index << ")";
  }
}

// Each table row becomes a test of its own with a new fixture object, so rows do not build on one
// another.
class UpdateTest : public EngineTest, public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(UpdateTest, Runs) { RunCase(GetParam(), ""); }

const long double Lowest64 = -0x1p63L;
// Exact only because long double has a 64-bit significand here; as a double, 2^63 - 1 would round
// up to 2^63.
const long double Highest64 = 0x1p63L - 1;

// The volatile store forces the value into 64 bits, where an x87 register could keep the extra
// precision. The rows for 0.1 + 1 use it twice: once for 0.1 as stored in the variable, once for
// the sum as stored back.
long double AsDouble(long double x) {
  volatile double d = static_cast<double>(x);
  return d;
}
// The same for 32 bits: 0.1 is first cut to a 24-bit significand, and the sum with 1 is then
// rounded again.
long double AsSingle(long double x) {
  volatile float f = static_cast<float>(x);
  return f;
}

// Integer types wrap: Byte 255 + 1 gives 256 - 256 = 0. Quad does so only upwards; -2^63 - 1 stays
// at -2^63. Its limits are built from bits: toggling bit 63 of -1 gives 2^63 - 1, and setting bit
// 63 of 0 gives -2^63. In the floating types a tie goes to the even neighbour: 2^53 + 1 lies
// halfway between 2^53 and 2^53 + 2 and falls back, while 2^53 + 3 rises to 2^53 + 4.
const UpdateCase WrapCases[] = {
    {"Long up and down", "Dim x As Long, y As Long|x = 5 : y = 5|Incr x|Decr y", 0, {{"X", 1, 6}, {"Y", 1, 4}}},
    {"Byte 255 + 1", "Dim b As Byte|b = 255|Incr b", 0, {{"B", 1, 0}}},
    {"Byte 0 - 1", "Dim b As Byte|Decr b", 0, {{"B", 1, 255}}},
    {"Integer 32767 + 1", "Dim i As Integer|i = 32767|Incr i", 0, {{"I", 1, -32768}}},
    {"Integer -32768 - 1", "Dim i As Integer|i = -32768|Decr i", 0, {{"I", 1, 32767}}},
    {"Word 65535 + 1", "Dim w As Word|w = 65535|Incr w", 0, {{"W", 1, 0}}},
    {"DWord 0 - 1", "Dim d As DWord|Decr d", 0, {{"D", 1, 4294967295.0L}}},
    {"Long 2147483647 + 1", "Dim x As Long|x = 2147483647|Incr x", 0, {{"X", 1, -2147483648.0L}}},
    {"Long -2147483648 - 1", "Dim x As Long|x = -2147483647 - 1|Decr x", 0, {{"X", 1, 2147483647}}},
    {"Quad 2^63 - 1 + 1", "Dim q As Quad|q = Bit_Toggle(-1, 63)|Incr q", 0, {{"Q", 1, Lowest64}}},
    {"Quad 2^63 - 2 + 1", "Dim q As Quad|q = Bit_ReSet(Bit_Toggle(-1, 63), 0)|Incr q", 0, {{"Q", 1, Highest64}}},
    {"Quad -2^63 - 1 stays", "Dim q As Quad|q = Bit_Set(0, 63)|Decr q", 0, {{"Q", 1, Lowest64}}},
    {"Double 0.1 + 1", "Dim d As Double|d = 0.1|Incr d", 0, {{"D", 1, AsDouble(AsDouble(0.1L) + 1)}}},
    {"Double 2^53 + 1 ties to even", "Dim d As Double|d = 2 ^ 53|Incr d", 0, {{"D", 1, 0x1p53L}}},
    {"Double 2^53 + 2 + 1 ties to even", "Dim d As Double|d = 2 ^ 53 + 2|Incr d", 0, {{"D", 1, 0x1p53L + 4}}},
    {"Single 2^24 + 1 ties to even", "Dim s As Single|s = 2 ^ 24|Incr s", 0, {{"S", 1, 0x1p24L}}},
    {"Single 0.1 + 1", "Dim s As Single|s = 0.1|Incr s", 0, {{"S", 1, AsSingle(AsSingle(0.1L) + 1)}}},
    {"Currency", "Dim c As Currency|c = 1.2345|Decr c", 0, {{"C", 1, 0.2345L}}},
    {"Extended 2^64 + 1 ties to even", "Dim e As Extended|e = 2 ^ 64|Incr e", 0, {{"E", 1, 0x1p64L}}},
    {"Extended 0.5 - 1", "Dim e As Extended|e = 0.5|Decr e", 0, {{"E", 1, -0.5L}}},
};
// The three suites of UpdateTest share one set of tests, so each needs a prefix of its own.
INSTANTIATE_TEST_SUITE_P(Wrapping, UpdateTest, ::testing::ValuesIn(WrapCases));

// Neighbouring elements are listed too, to show that only the target changed. Elements are counted
// with the first subscript running fastest: in m(2, 3), the element m(1, 2) is 1 + (2 - 1) * 2 = 3
// and m(2, 3) is 2 + (3 - 1) * 2 = 6. Assign returns the number before conversion: with 2.7 and a
// Long, x holds 3 but y gets 2.7. A Byte takes 300 as 300 - 256 = 44. The loop row runs four times
// with a net gain of one each, which also covers statements already cached by the first pass.
const UpdateCase TargetCases[] = {
    {"an element only", "Dim a(5) As Long|a(3) = 7|Incr a(3)", 0, {{"A", 2, 0}, {"A", 3, 8}, {"A", 4, 0}}},
    {"an element of two dimensions", "Dim m(2, 3) As Integer|Incr m(2, 3)|Decr m(1, 2)", 0,
     {{"M", 6, 1}, {"M", 3, -1}, {"M", 1, 0}}},
    {"a computed subscript", "Dim a(5) As Long, k As Long|k = 2|Incr a(k + 1)", 0, {{"A", 3, 1}, {"K", 1, 2}}},
    {"again and again from the cache", "Dim x As Long, i As Long|For i = 1 To 4|Incr x|Decr x|Incr x|Next", 0,
     {{"X", 1, 4}}},
    {"a by-reference parameter", "Sub Bump(ByRef p As Long)|Incr p|End Sub|Dim x As Long|x = 1|Bump(x)|Bump x", 0,
     {{"X", 1, 3}}},
    {"an element passed by reference",
     "Sub Down(ByRef p As Long)|Decr p|End Sub|Dim a(4) As Long|a(2) = 10|Down(a(2))", 0,
     {{"A", 2, 9}, {"A", 1, 0}}},
    {"a by-reference array", "Sub Up(ByRef arr() As Byte)|Incr arr(2)|End Sub|Dim a(3) As Byte|a(2) = 255|Up(a)", 0,
     {{"A", 2, 0}}},
    {"Assign gives back the value unconverted", "Dim x As Long, y As Extended|y = Assign(2.7, x)", 0,
     {{"X", 1, 3}, {"Y", 1, 2.7L}}},
    {"Assign without parentheses", "Dim y As Double|Assign 5, y", 0, {{"Y", 1, 5}}},
    {"Assign inside an expression", "Dim x As Long, y As Long|x = Assign(3, y) + 1", 0, {{"X", 1, 4}, {"Y", 1, 3}}},
    {"Assign converts to the type", "Dim b As Byte|Assign(300, b)", 0, {{"B", 1, 44}}},
    {"Assign to an array's first element", "Dim a(3) As Long|Assign(7, a)", 0, {{"A", 1, 7}, {"A", 2, 0}}},
    {"Assign to a by-reference parameter", "Sub Set9(ByRef p As Long)|Assign(9, p)|End Sub|Dim x As Long|Set9(x)", 0,
     {{"X", 1, 9}}},
};
INSTANTIATE_TEST_SUITE_P(Targets, UpdateTest, ::testing::ValuesIn(TargetCases));

const UpdateCase ErrorCases[] = {
    {"Incr of a literal", "Incr 5", ErrVariableExpected, {}},
    {"Incr of a string", "Dim s As String|Incr s", ErrVariableExpected, {}},
    {"Incr of a Variant", "Dim v As Variant|v = 1|Incr v", ErrVariableExpected, {}},
    {"Incr of nothing", "Incr", ErrVariableExpected, {}},
    {"Incr of a constant on the first pass", "Const k As Long = 5|Incr k", ErrVariableExpected, {{"K", 1, 5}}},
    {"Decr of a constant in a loop", "Const k As Long = 5|Dim i As Long|For i = 1 To 3|Decr k|Next",
     ErrVariableExpected, {{"K", 1, 5}, {"I", 1, 1}}},
    {"Incr of an array without sizes", "Dim a() As Long|Incr a(3)", ErrVariableNotDimensioned, {}},
    {"Incr of an array without subscripts", "Dim a(3) As Long|Incr a", ErrOpenParensExpected, {{"A", 1, 0}}},
    {"Incr of an element out of range", "Dim a(10) As Long|a(10) = 4|Incr a(99)", ErrSubscriptOutOfRange,
     {{"A", 10, 4}}},
    {"Incr of an element with too many subscripts", "Dim a(3) As Long|Incr a(1, 2)", ErrCloseParensExpected,
     {{"A", 1, 0}}},
    {"Assign to a string", "Dim s As String|Assign(5, s)", ErrVariableExpected, {}},
    {"Assign to a literal", "Dim x As Long|x = Assign(5, 6)", ErrVariableExpected, {{"X", 1, 0}}},
    {"Assign without a variable", "Dim x As Long|x = Assign(5)", ErrCommaExpected, {{"X", 1, 0}}},
    {"Assign to a constant", "Const k As Long = 5|Assign(6, k)", ErrVariableExpected, {{"K", 1, 5}}},
    {"Assign to a constant in a loop", "Const k As Long = 5|Dim i As Long|For i = 1 To 2|Assign(6, k)|Next",
     ErrVariableExpected, {{"K", 1, 5}, {"I", 1, 1}}},
    {"Assign to an element stores nothing", "Dim a(3) As Long|a(1) = 1|Assign(7, a(3))", ErrCloseParensExpected,
     {{"A", 1, 1}, {"A", 3, 0}}},
    {"Assign to an element without parentheses", "Dim a(3) As Long|Assign 7, a (3)", ErrCloseParensExpected,
     {{"A", 1, 0}}},
    {"Assign without its closing parenthesis stores first", "Dim y As Long|Assign(5, y", ErrCloseParensExpected,
     {{"Y", 1, 5}}},
};
INSTANTIATE_TEST_SUITE_P(Errors, UpdateTest, ::testing::ValuesIn(ErrorCases));

// The text ends with "|", so each row's program begins on a line of its own. RunCase can look up
// plain variables only, not members; x, y and z are Extended, which holds each Byte, Integer,
// Long, Single or Double member exactly.
constexpr const char *UdtTypes =
    "Type Inner|  a As Long|End Type|"
    "Type T|  count As Long|  items(3) As Byte|  tag As String * 4|  small As Integer|  big As Long|"
    "  s As Single|  d As Double|  inner As Inner|  v As Variant|  Static total As Long|End Type|"
    "Dim u As T, many(3) As T, x As Extended, y As Extended, z As Extended|";

// Members of user-defined types, the programs behind those declarations; the
// values are copied into plain variables at the end of each program.
const UpdateCase UdtCases[] = {
    {"a member up and down", "u.count = 5|Incr u.count|x = u.count|Decr u.count|Decr u.count|y = u.count", 0,
     {{"X", 1, 6}, {"Y", 1, 4}}},
    {"a member again from the cache", "Dim i As Long|For i = 1 To 3|Incr u.count|Next|x = u.count", 0, {{"X", 1, 3}}},
    {"an item of a member of an element",
     "Incr many(2).items(3)|Incr many(2).items(3)|x = many(2).items(3)|y = many(1).items(3)|z = many(2).items(2)", 0,
     {{"X", 1, 2}, {"Y", 1, 0}, {"Z", 1, 0}}},
    {"a Byte member wraps", "u.items(1) = 255|Incr u.items(1)|x = u.items(1)", 0, {{"X", 1, 0}}},
    {"an Integer member stops at its lowest value", "u.small = -32768|Decr u.small|x = u.small", 0,
     {{"X", 1, -32768}}},
    {"a Long member beyond its range", "u.big = 2147483647|Incr u.big|x = u.big", 0, {{"X", 1, -2147483648.0L}}},
    {"Single and Double members", "u.s = 2.5|Incr u.s|x = u.s|u.d = 0.1|Incr u.d|y = u.d", 0,
     {{"X", 1, 3.5L}, {"Y", 1, AsDouble(AsDouble(0.1L) + 1)}}},
    {"a static member", "Incr u.total|Incr many(3).total|x = u.total", 0, {{"X", 1, 2}}},
    {"a member of a by-reference parameter", "Sub Up(ByRef p As T)|Incr p.count|End Sub|Up(u)|Up u|x = u.count", 0,
     {{"X", 1, 2}}},
};

// Rows with an empty list check the error code alone. That a refused member keeps its content is
// the concern of UdtMemberRefused below.
const UpdateCase UdtErrorCases[] = {
    {"no member", "Incr u", ErrUdtElementNotFound, {}},
    {"a member the type does not have", "u.count = 1|Incr u.nosuch", ErrUdtElementNotFound, {}},
    {"a text member", "u.tag = \"abcd\"|Incr u.tag", ErrVariableExpected, {}},
    {"a member of a user-defined type", "Incr u.inner", ErrVariableExpected, {}},
    {"a Variant member", "Incr u.v", ErrVariableExpected, {}},
    {"an array member without subscripts", "Incr u.items", ErrOpenParensExpected, {}},
    {"an array member out of range", "Incr u.items(9)", ErrSubscriptOutOfRange, {}},
    {"an array of the type without subscripts", "Incr many.count", ErrOpenParensExpected, {}},
    {"Assign to a variable of the type", "x = Assign(5, u)", ErrVariableExpected, {{"X", 1, 0}}},
    {"an array of the type without sizes", "Dim w() As T|Incr w(1).count", ErrVariableNotDimensioned, {}},
};

// A separate suite, because a TEST_P runs for every table attached to its suite: under UpdateTest
// these rows would run without the declarations they need. Deriving takes over the fixture and its
// parameter, not the test defined there.
class UdtUpdateTest : public UpdateTest {};

TEST_P(UdtUpdateTest, Runs) { RunCase(GetParam(), UdtTypes); }
// Members do not follow plain variables in every case: an Integer member at -32768 stays there on
// Decr, where a plain Integer wraps to 32767. A static member is shared by all instances, so one
// Incr through u and one through many(3) add up to 2.
INSTANTIATE_TEST_SUITE_P(UdtMembers, UdtUpdateTest, ::testing::ValuesIn(UdtCases));
INSTANTIATE_TEST_SUITE_P(UdtErrors, UdtUpdateTest, ::testing::ValuesIn(UdtErrorCases));

// A refused member keeps its bytes: a text member is not blanked, a nested
// one raises no internal error.
class UdtMemberRefused : public EngineTest {};

// Reads the raw bytes of the instance instead of running more script, since the program stops at
// the refused statement.
TEST_F(UdtMemberRefused, TheMemberKeepsItsBytes) {
  for (const char *statement : {"Incr u.tag", "Decr u.inner"}) {
    LastErrorCode = 0;
    // Both members are filled before the refused statement, as a blanked text could not be told
    // from one that was never set.
    RunScriptText(Lines(std::string(UdtTypes) + "u.tag = \"abcd\"|u.inner.a = 7|" + statement));
    EXPECT_EQ(LastErrorCode, ErrVariableExpected) << statement;
    VariableRecord *u = VariableFind("U");
    ASSERT_NE(u, nullptr);
    // The type's dictionary holds the layout of the member, not its value, and is searched by the
    // upper-case name.
    VariableRecord *tag = UdtElementLookup(u->udt->elementDictionary, "TAG");
    ASSERT_NE(tag, nullptr);
    const uint8_t *instance = u->dataObject->elementData;
    // bytePosition counts from 1, so a member at position 1 starts at offset 0 of the instance.
    // The length is given explicitly because a String * 4 member fills its four bytes and need not
    // end in a NUL.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(instance + tag->bytePosition - 1), 4), "abcd") << statement;
    // GoogleTest calls these once per test, but each statement needs a fresh engine. The order
    // leaves the fixture set up after the last statement, ready for the framework's own TearDown.
    // The pointers taken above must not be used past this point.
    TearDown();
    SetUp();
  }
}

}  // namespace
