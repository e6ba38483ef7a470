// A module of our own for the tests: keywords of every registration form and
// result form, whose handlers read their arguments with the engine's exported
// parsers, and load and unload entries that say when they run.
#include "quorvelin.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

int32_t LoadCount = 0;

void WriteLine(const char *text, size_t length) {
  // Straight to the descriptor, so the lines interleave with the engine's output.
  if (length) (void)!write(1, text, length);
  (void)!write(1, "\n", 1);
}

uint32_t Address(void *handler) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handler)); }

// TM_Print text: a statement.
void TmPrint() {
  DynString text = Quorvelin_Parse1String();
  if (Quorvelin_ErrorFlag() == 0) WriteLine(text, SysStringByteLen(text));
  SysFreeString(text);
}

// TM_PrintNumber value: a statement; the value in the shortest exact form.
void TmPrintNumber() {
  ExtendedValue value = Quorvelin_Parse1Number();
  if (Quorvelin_ErrorFlag() != 0) return;
  char buffer[64];
  int n = snprintf(buffer, sizeof buffer, "%.18Lg", value);
  WriteLine(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

// TM_Add(a, b): a number.
ExtendedValue TmAdd() {
  ExtendedValue a = 0, b = 0;
  Quorvelin_Parse2Numbers(&a, &b);
  return a + b;
}

// TM_Repeat$(text, count): a dynamic string the engine takes over.
DynString TmRepeat() {
  DynString text = nullptr;
  ExtendedValue count = 0;
  Quorvelin_Parse1StringXNumbers(1, 1, &text, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr);
  uint32_t length = SysStringByteLen(text);
  int32_t times = count > 0 && count < 1000 ? static_cast<int32_t>(count) : 0;
  DynString result = SysAllocStringByteLen(nullptr, length * static_cast<uint32_t>(times));
  for (int32_t i = 0; i < times; ++i) memcpy(result + i * length, text, length);
  SysFreeString(text);
  return result;
}

// TM_Heap$(text): the text in a process-heap block (4 bytes, length, text)
// that the engine copies and frees.
void *TmHeap() {
  DynString text = Quorvelin_Parse1String();
  uint32_t length = SysStringByteLen(text);
  char *block = static_cast<char *>(malloc(8 + length + 1));
  if (!block) {
    SysFreeString(text);
    return nullptr;
  }
  memset(block, 0, 4);
  memcpy(block + 4, &length, 4);
  if (length) memcpy(block + 8, text, length);
  block[8 + length] = '\0';
  SysFreeString(text);
  return block;
}

// TM_Zero$: zero-terminated text that stays the module's.
const char *TmZero() { return "zero-terminated"; }

// TM_LoadCount: how often the load entry ran.
ExtendedValue TmLoadCount() { return LoadCount; }

// TM_Nums2Str a, b, text and TM_Nums3Str a, b, c, text: statements that show
// what the numbers-and-string parsers delivered, also after an error: the
// numbers, the text with its length, and the parser's result. Storage the
// parser leaves alone keeps its preset: -1 and a text longer than the results.
void ShowNumbersAndString(int count) {
  ExtendedValue v[3] = {-1, -1, -1};
  DynString text = SysAllocStringByteLen("preset, longer than results", 27);
  ExtendedValue result = count == 2 ? Quorvelin_Parse2Numbers1String(&v[0], &v[1], &text)
                                    : Quorvelin_Parse3Numbers1String(&v[0], &v[1], &v[2], &text);
  char buffer[200];
  int n = snprintf(buffer, sizeof buffer, "%.18Lg %.18Lg", v[0], v[1]);
  if (count == 3) n += snprintf(buffer + n, sizeof buffer - n, " %.18Lg", v[2]);
  uint32_t length = SysStringByteLen(text);
  n += snprintf(buffer + n, sizeof buffer - n, " [%.*s] %u result %.18Lg", static_cast<int>(length > 80 ? 80 : length),
                text ? text : "", length, result);
  WriteLine(buffer, n > 0 ? static_cast<size_t>(n) : 0);
  SysFreeString(text);
}
void TmNums2Str() { ShowNumbersAndString(2); }
void TmNums3Str() { ShowNumbersAndString(3); }
// ---- The class TM_Counter: a numbered counter per element ----
// Each object says when it is made and when it goes, so scripts can show the
// order of constructors and destructors.
struct Counter {
  int32_t id;
  int32_t value;
};
int32_t CounterSerial = 0;

Counter *CounterAt(uint32_t element) {
  Counter *counter = nullptr;
  if (element) memcpy(&counter, reinterpret_cast<void *>(static_cast<uintptr_t>(element)), 4);
  return counter;
}

void WriteNumbered(const char *text, int32_t number) {
  char buffer[64];
  int n = snprintf(buffer, sizeof buffer, "%s %d", text, static_cast<int>(number));
  WriteLine(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

ExtendedValue QV_STDCALL CounterCreate(uint32_t element) {
  if (!element) return 0;
  Counter *old = CounterAt(element);
  if (old) WriteNumbered("TM_Counter replaces", old->id);
  delete old;
  Counter *counter = new Counter{++CounterSerial, 0};
  memcpy(reinterpret_cast<void *>(static_cast<uintptr_t>(element)), &counter, 4);
  WriteNumbered("TM_Counter create", counter->id);
  return counter->id;
}

// Registered with a string result: the engine must call it and release the text.
DynString QV_STDCALL CounterDestroy(uint32_t element) {
  Counter *counter = CounterAt(element);
  if (!counter) {
    WriteLine("TM_Counter destroy empty", 24);
    return nullptr;
  }
  WriteNumbered("TM_Counter destroy", counter->id);
  delete counter;
  memset(reinterpret_cast<void *>(static_cast<uintptr_t>(element)), 0, 4);
  return SysAllocStringByteLen("destroyed", 9);
}

// Add n: the new value.
int32_t QV_STDCALL CounterAdd(uint32_t element) {
  ExtendedValue n = Quorvelin_Parse1Number();
  Counter *counter = CounterAt(element);
  if (!counter || Quorvelin_ErrorFlag()) return 0;
  counter->value += static_cast<int32_t>(n);
  return counter->value;
}

DynString QV_STDCALL CounterName(uint32_t element) {
  Counter *counter = CounterAt(element);
  char buffer[32];
  int n = snprintf(buffer, sizeof buffer, "counter %d", counter ? static_cast<int>(counter->id) : 0);
  return SysAllocStringByteLen(buffer, n > 0 ? static_cast<uint32_t>(n) : 0);
}

// Value: read in an expression; "Value = n" as a statement sets it.
ExtendedValue QV_STDCALL CounterValue(uint32_t element, uint32_t callContext) {
  Counter *counter = CounterAt(element);
  if (!counter) return 0;
  if (callContext == 2 && Quorvelin_CheckEqual_Mandatory()) {
    ExtendedValue n = Quorvelin_Parse1Number();
    if (!Quorvelin_ErrorFlag()) counter->value = static_cast<int32_t>(n);
  }
  return counter->value;
}

// Distance(a, b): the address of b's object slot less a's, both read with
// the engine's object argument reader.
int32_t QV_STDCALL CounterDistance(uint32_t element) {
  int32_t opened = Quorvelin_CheckOpenParens_Optional();
  ExtendedValue a = Quorvelin_ParseClass();
  Quorvelin_CheckComma_Mandatory();
  ExtendedValue b = Quorvelin_ParseClass();
  if (opened) Quorvelin_CheckCloseParens_Mandatory();
  return static_cast<int32_t>(static_cast<int64_t>(b) - static_cast<int64_t>(a));
}

void AddMember(void *cls, const char *name, int32_t type, void *procedure, bool method) {
  DynString text = SysAllocStringByteLen(name, static_cast<uint32_t>(strlen(name)));
  if (method) Quorvelin_Class_AddMethod(cls, text, type, Address(procedure));
  else Quorvelin_Class_AddProperty(cls, text, type, Address(procedure));
  SysFreeString(text);
}

// ---- Variable references and information ----
// Keywords that hand what the engine's variable exports gave back to the
// script: addresses and indexes as results, the other outputs as one line.

void WriteFormatted(const char *format, ...) __attribute__((format(printf, 1, 2)));
void WriteFormatted(const char *format, ...) {
  char buffer[256];
  va_list arguments;
  va_start(arguments, format);
  int n = vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  WriteLine(buffer, n > 0 ? static_cast<size_t>(n) : 0);
}

// What an untouched output shows.
constexpr int32_t Untouched = -7;

// TM_ParseVariant operand: the Variant element's address or the literal.
ExtendedValue TmParseVariant() { return Quorvelin_ParseVariant(); }

// TM_ParsePtr operand.
ExtendedValue TmParsePtr() { return _Quorvelin_ParsePtr(); }

// TM_VariableParse reference: prints the result and what the record slot
// holds (the record's main type, or the type code a path reached); gives
// the element index (the address for a user-defined type).
ExtendedValue TmVariableParse() {
  void *record = nullptr;
  int32_t index = Untouched;
  int32_t result = Quorvelin_VariableParse(&record, &index);
  if (Quorvelin_ErrorFlag() != 0) return index;
  uint32_t slot = Address(record);
  int32_t mainType = Untouched, typeCode = Untouched, isArray = Untouched;
  if (result > 0) WriteFormatted("result %d type %u", result, slot);
  else if (Quorvelin_VariableGetInfoPtr(record, &mainType, &typeCode, &isArray))
    WriteFormatted("result %d main %d type %d array %d", result, mainType, typeCode, isArray);
  return result > 0 ? static_cast<ExtendedValue>(static_cast<uint32_t>(index)) : index;
}

// TM_ParseInfo variable: the name, types and count; gives the data pointer.
ExtendedValue TmParseInfo() {
  DynString name = nullptr;
  void *record = nullptr;
  int32_t mainType = Untouched, typeCode = Untouched, count = Untouched;
  uint32_t data = 0;
  Quorvelin_VariableParseAndGetInfo(&name, &record, &mainType, &typeCode, &data, &count);
  WriteFormatted("%.*s main %d type %d count %d", static_cast<int>(SysStringByteLen(name)), name ? name : "",
                 mainType, typeCode, count);
  SysFreeString(name);
  return data;
}

// TM_VariableInfo reference: the storage fields; gives the data pointer.
ExtendedValue TmVariableInfo() {
  void *record = nullptr;
  int32_t mainType = Untouched, typeCode = Untouched, fixed = Untouched, count = Untouched, size = Untouched,
          index = Untouched;
  uint32_t data = 0;
  Quorvelin_ParseVariableInfo(&record, &mainType, &typeCode, &fixed, &count, &size, &data, &index);
  WriteFormatted("record %s main %d type %d fixed %d count %d size %d index %d", record ? "set" : "none",
                 mainType, typeCode, fixed, count, size, index);
  return data;
}

// TM_PtrTo operand: prints the kind; gives the slot (an address unsigned).
ExtendedValue TmPtrTo() {
  int32_t slot = Untouched;
  int32_t kind = Quorvelin_ParsePtrToSomething(&slot);
  WriteFormatted("kind %d", kind);
  return kind == 1 ? static_cast<ExtendedValue>(static_cast<uint32_t>(slot)) : slot;
}

// TM_Lookup name: what the name exports say about it, on one line.
void TmLookup() {
  DynString name = Quorvelin_Parse1String();
  if (Quorvelin_ErrorFlag() != 0) {
    SysFreeString(name);
    return;
  }
  int32_t mainType = Untouched, typeCode = Untouched, isArray = Untouched;
  void *record = Quorvelin_VariableGetInfo(name, &mainType, &typeCode, &isArray);
  int32_t level = Quorvelin_StackGetCurrent();
  int32_t counts[3];
  void *found[3];
  const int32_t levels[3] = {0, 1, level + 1};
  for (int k = 0; k < 3; ++k) {
    int32_t m = Untouched, t = Untouched, a = Untouched;
    uint32_t data = 0;
    counts[k] = Untouched;
    found[k] = Quorvelin_VariableGetInfoEX(name, &m, &t, &a, &data, &counts[k], levels[k]);
  }
  WriteFormatted("exists %d info %s %d %d %d isarray %d elements %d ptr %s ex0 %s %d ex1 %s %d exabove %s %d",
                 Quorvelin_VariableExists(name), record ? "set" : "none", mainType, typeCode, isArray,
                 Quorvelin_VariableIsArray(name), Quorvelin_ArrayGetElements(name),
                 Quorvelin_ArrayGetPtr(name) ? "set" : "none", found[0] ? "set" : "none", counts[0],
                 found[1] ? "set" : "none", counts[1], found[2] ? "set" : "none", counts[2]);
  SysFreeString(name);
}

// Reads "name, number" into the caller's storage.
bool ParseNameNumber(DynString *name, ExtendedValue *number) {
  Quorvelin_Parse1StringXNumbers(1, 1, name, number, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr);
  return Quorvelin_ErrorFlag() == 0;
}

void *RecordOf(DynString name) {
  int32_t m, t, a;
  return Quorvelin_VariableGetInfo(name, &m, &t, &a);
}

// TM_GetNum(name, index).
ExtendedValue TmGetNum() {
  DynString name = nullptr;
  ExtendedValue index = 0;
  ExtendedValue value = ParseNameNumber(&name, &index)
                            ? Quorvelin_VariableGetValueNum(name, static_cast<int32_t>(index)) : 0;
  SysFreeString(name);
  return value;
}

// TM_ArrayInfo(name, code): the item of the variable's data object (code -1:
// of a null data object).
ExtendedValue TmArrayInfo() {
  DynString name = nullptr;
  ExtendedValue code = 0;
  ExtendedValue value = 0;
  if (ParseNameNumber(&name, &code)) {
    void *object = code == -1 ? nullptr : Quorvelin_VariablePtrToDirectPtr(RecordOf(name));
    value = Quorvelin_ArrayGetInfo(object, code == -1 ? 1 : static_cast<int32_t>(code));
  }
  SysFreeString(name);
  return value;
}

// TM_DataPtr(name): the data pointer through the record.
ExtendedValue TmDataPtr() {
  DynString name = Quorvelin_Parse1String();
  ExtendedValue value = Quorvelin_ErrorFlag() == 0 ? Quorvelin_DirectPtrToDataPtr(RecordOf(name)) : 0;
  SysFreeString(name);
  return value;
}

// TM_SetNum name, number and TM_SetStr name, text: the change by name.
void TmSetNum() {
  DynString name = nullptr;
  ExtendedValue number = 0;
  if (ParseNameNumber(&name, &number)) Quorvelin_ChangeVariableNumber(name, number);
  SysFreeString(name);
}

void TmSetStr() {
  DynString name = nullptr, text = nullptr;
  Quorvelin_ParseStr(&name);
  if (Quorvelin_ErrorFlag() == 0 && Quorvelin_CheckComma(0, 0)) Quorvelin_ParseStr(&text);
  if (Quorvelin_ErrorFlag() == 0) Quorvelin_ChangeVariableString(name, text);
  SysFreeString(name);
  SysFreeString(text);
}

// TM_SetDirect name, index, number: into an element by record.
// TM_SetStrDirect name, index, text: the same for a text.
// TM_Store typeCode, address, number: at a raw address.
void TmSetDirect() {
  DynString name = nullptr;
  ExtendedValue index = 0, number = 0;
  Quorvelin_Parse1StringXNumbers(2, 2, &name, &index, &number, nullptr, nullptr, nullptr, nullptr, nullptr,
                                 nullptr, nullptr, nullptr);
  if (Quorvelin_ErrorFlag() == 0)
    Quorvelin_ChangeVariableNumberDirect(Address(RecordOf(name)), static_cast<uint32_t>(index), number);
  SysFreeString(name);
}

void TmSetStrDirect() {
  DynString name = nullptr, text = nullptr;
  int32_t index = 0;
  Quorvelin_ParseStr(&name);
  if (Quorvelin_ErrorFlag() == 0 && Quorvelin_CheckComma(0, 0)) Quorvelin_ParseLong(&index);
  if (Quorvelin_ErrorFlag() == 0 && Quorvelin_CheckComma(0, 0)) Quorvelin_ParseStr(&text);
  if (Quorvelin_ErrorFlag() == 0) Quorvelin_ChangeVariableStringDirect(RecordOf(name), index, text);
  SysFreeString(name);
  SysFreeString(text);
}

void TmStore() {
  ExtendedValue type = 0, address = 0, number = 0;
  Quorvelin_Parse3Numbers(&type, &address, &number);
  if (Quorvelin_ErrorFlag() == 0)
    Quorvelin_ChangeVariableNumberDirect(static_cast<uint32_t>(type), static_cast<uint32_t>(address), number);
}

// TM_SetUdt "name", index, text: the text's bytes into instance index of the
// user-defined-type variable of that name, through the whole-buffer export.
void TmSetUdt() {
  DynString name = nullptr, text = nullptr;
  int32_t index = 0;
  Quorvelin_ParseStr(&name);
  if (Quorvelin_ErrorFlag() == 0 && Quorvelin_CheckComma(0, 0)) Quorvelin_ParseLong(&index);
  if (Quorvelin_ErrorFlag() == 0 && Quorvelin_CheckComma(0, 0)) Quorvelin_ParseStr(&text);
  if (Quorvelin_ErrorFlag() == 0) Quorvelin_ChangeVariableUDTDirect(RecordOf(name), index, text);
  SysFreeString(name);
  SysFreeString(text);
}

// TM_DeclareAgain: the declaration call of a module outside the pre-parse,
// which runs every declaration the modules queued once more.
void TmDeclareAgain() {
  DynString none = nullptr;
  Quorvelin_DeclareFunction(none, 0);
}

struct Registration {
  const char *name;
  int32_t returnType;
  void *handler;
};
const Registration VariableKeywords[] = {
    {"TM_ParseVariant", 20, reinterpret_cast<void *>(&TmParseVariant)},
    {"TM_ParsePtr", 20, reinterpret_cast<void *>(&TmParsePtr)},
    {"TM_VariableParse", 20, reinterpret_cast<void *>(&TmVariableParse)},
    {"TM_ParseInfo", 20, reinterpret_cast<void *>(&TmParseInfo)},
    {"TM_VariableInfo", 20, reinterpret_cast<void *>(&TmVariableInfo)},
    {"TM_PtrTo", 20, reinterpret_cast<void *>(&TmPtrTo)},
    {"TM_Lookup", 0, reinterpret_cast<void *>(&TmLookup)},
    {"TM_GetNum", 20, reinterpret_cast<void *>(&TmGetNum)},
    {"TM_ArrayInfo", 20, reinterpret_cast<void *>(&TmArrayInfo)},
    {"TM_DataPtr", 20, reinterpret_cast<void *>(&TmDataPtr)},
    {"TM_SetNum", 0, reinterpret_cast<void *>(&TmSetNum)},
    {"TM_SetStr", 0, reinterpret_cast<void *>(&TmSetStr)},
    {"TM_SetDirect", 0, reinterpret_cast<void *>(&TmSetDirect)},
    {"TM_SetStrDirect", 0, reinterpret_cast<void *>(&TmSetStrDirect)},
    {"TM_Store", 0, reinterpret_cast<void *>(&TmStore)},
    {"TM_SetUdt", 0, reinterpret_cast<void *>(&TmSetUdt)},
    {"TM_DeclareAgain", 0, reinterpret_cast<void *>(&TmDeclareAgain)},
};

// Procedures the module declares for the script: a cdecl one at its own
// address, with an empty pair of parentheses and a Ptr return type that only a
// line read whole finds.
int32_t TmTwice(int32_t n) { return 2 * n; }
uint32_t TmFirst(const int32_t *elements) { return Address(const_cast<int32_t *>(elements)); }

void DeclareLine(const char *text, uint32_t address) {
  DynString line = SysAllocStringByteLen(text, static_cast<uint32_t>(strlen(text)));
  Quorvelin_DeclareFunction(line, address);
  SysFreeString(line);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void QV_STDCALL LoadLocalSymbols(DynString folder) {
  (void)folder;
  ++LoadCount;
  DynString name = SysAllocStringByteLen("TM_Print", 8);
  Quorvelin_LoadSymbol(name, 0, Address(reinterpret_cast<void *>(&TmPrint)), 0);
  SysFreeString(name);
  name = SysAllocStringByteLen("TM_PrintNumber", 14);
  Quorvelin_LoadSymbol(name, 0, Address(reinterpret_cast<void *>(&TmPrintNumber)), 0);
  SysFreeString(name);
  name = SysAllocStringByteLen("TM_Add", 6);
  Quorvelin_LoadSymbol(name, 20, Address(reinterpret_cast<void *>(&TmAdd)), 0);
  SysFreeString(name);
  name = SysAllocStringByteLen("TM_Repeat$", 10);
  DynString first = SysAllocStringByteLen("TM_Repeat$(text, count)", 23);
  Quorvelin_LoadSymbolEX(name, 30, Address(reinterpret_cast<void *>(&TmRepeat)), 0, first, nullptr);
  SysFreeString(first);
  SysFreeString(name);
  _Quorvelin_LoadSymbol("TM_Heap$", 30, Address(reinterpret_cast<void *>(&TmHeap)), 0);
  Quorvelin_LoadSymbol_Delphi("TM_Zero$", 30, Address(reinterpret_cast<void *>(&TmZero)), 0);
  Quorvelin_LoadSymbol_FB("TM_LoadCount", 20, Address(reinterpret_cast<void *>(&TmLoadCount)), 0);
  for (const Registration &row : VariableKeywords)
    Quorvelin_LoadSymbol_FB(row.name, row.returnType, Address(row.handler), 0);
  Quorvelin_LoadSymbol_FB("TM_Nums2Str", 0, Address(reinterpret_cast<void *>(&TmNums2Str)), 0);
  Quorvelin_LoadSymbol_FB("TM_Nums3Str", 0, Address(reinterpret_cast<void *>(&TmNums3Str)), 0);
  // A type of the module's own, defined when the pre-parse that loads it ends.
  static const char point[] = "Type TM_Point\r\n  x As Long\r\n  y As Long\r\nEnd Type";
  DynString type = SysAllocStringByteLen(point, sizeof point - 1);
  Quorvelin_AddUdt(type);
  SysFreeString(type);
  // The one without an address comes first: a run of the queue that fails
  // reports the first line, and an address is another on every run.
  DeclareLine("Declare Function TM_Abs Lib \"libc.so.6\" Alias \"abs\" (ByVal n As Long) As Long", 0);
  DeclareLine("  Declare Function TM_Twice CDECL (ByVal n As Long) As Long  ", Address(reinterpret_cast<void *>(&TmTwice)));
  DeclareLine("Declare Function TM_First CDECL (a() As Long) As Long Ptr", Address(reinterpret_cast<void *>(&TmFirst)));
  DeclareLine("   ", 0);
  DynString className = SysAllocStringByteLen("TM_Counter", 10);
  void *counterClass = Quorvelin_Class_Add(className, 0);
  SysFreeString(className);
  AddMember(counterClass, "_Create", 20, reinterpret_cast<void *>(&CounterCreate), true);
  AddMember(counterClass, "_Destroy", 30, reinterpret_cast<void *>(&CounterDestroy), true);
  AddMember(counterClass, "Add", 5, reinterpret_cast<void *>(&CounterAdd), true);
  AddMember(counterClass, "Name", 30, reinterpret_cast<void *>(&CounterName), true);
  AddMember(counterClass, "Distance", 5, reinterpret_cast<void *>(&CounterDistance), true);
  AddMember(counterClass, "Value", 20, reinterpret_cast<void *>(&CounterValue), false);
}

extern "C" __attribute__((visibility("default"))) void QV_STDCALL UnLoadLocalSymbols(void) {
  static const char text[] = "TestMod unloaded";
  WriteLine(text, sizeof text - 1);
}
