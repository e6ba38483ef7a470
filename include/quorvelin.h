/* quorvelin.h: the public face of the Ostrafel engine for hosts and modules.
 * The engine includes it too, so the exported functions cannot drift from
 * what hosts and modules see. 32-bit x86 only: addresses, handles and
 * dynamic strings cross the interface as 32-bit values. */
#ifndef QUORVELIN_H
#define QUORVELIN_H

#include <stdint.h>

#ifdef __cplusplus
#define QV_EXTERN_C extern "C"
#else
#define QV_EXTERN_C extern
#endif

/* Callee pops (the default of every export) and caller pops (the exports
 * whose names begin with an underscore). */
#define QV_STDCALL __attribute__((stdcall))
#define QV_CDECL __attribute__((cdecl))

#if defined(QV_BUILDING_ENGINE)
#define QV_API QV_EXTERN_C __attribute__((visibility("default")))
#else
#define QV_API QV_EXTERN_C
#endif

/* The one numeric type of the language: x87 80-bit extended. */
typedef long double ExtendedValue;

/* A dynamic string: a pointer to the first byte of the text, with the 32-bit
 * byte length in the four bytes before it and a NUL after it. The null
 * pointer is the empty string. */
typedef char *DynString;

/* Dynamic strings are made and released by the engine; modules use these. */
QV_API DynString QV_STDCALL SysAllocStringByteLen(const char *text, uint32_t length);
QV_API void QV_STDCALL SysFreeString(DynString text);
QV_API uint32_t QV_STDCALL SysStringByteLen(DynString text);

/* A one-dimensional safe array of the port, held by a Variant of type
 * VT_ARRAY | element type. features: 0x0800 elements are Variants, 0x0100
 * dynamic strings; the Variant that holds the array owns it. */
typedef struct QvSafeArray {
  uint16_t dims;          /* always 1 */
  uint16_t features;
  uint32_t elementSize;
  uint32_t locks;         /* the port never locks: always 0 */
  void *data;             /* count elements of elementSize bytes; null when count is 0 */
  uint32_t count;
  int32_t lowerBound;
} QvSafeArray;

/* A Variant: 16 bytes, VT code first. */
typedef struct QvVariant {
  uint16_t vt;
  uint16_t reserved1, reserved2, reserved3;
  union {
    int8_t i1; uint8_t ui1; int16_t i2; uint16_t ui2; int32_t i4; uint32_t ui4;
    int64_t i8; uint64_t ui8; float r4; double r8; int64_t cy; double date;
    int16_t boolVal; int32_t scode; DynString bstrVal; void *byref; QvSafeArray *parray; uint32_t raw[2];
  } u;
} QvVariant;

/* ---- Host entry points ---- */
QV_API int32_t QV_STDCALL Quorvelin_Init(uint32_t hostWindow, uint32_t hostInstance, DynString initText);
/* sourceIsText: 0 for a file name, any other value for the script text. The
 * value QV_SOURCE_FROM_STDIN marks a text the host read from standard input:
 * its folder is the current folder (not the host's), and a byte-order mark
 * and a first line "#!..." are skipped as in a file. */
#define QV_SOURCE_FROM_STDIN 2
QV_API int32_t QV_STDCALL Quorvelin_Run(int32_t reserved, DynString scriptSource, int32_t sourceIsText,
                                        int32_t useHostFolder, int32_t loadTraceModule, int32_t writeErrorLog,
                                        int32_t makeEncodedCopy, int32_t runMode, int32_t writeDependencies);
QV_API int32_t QV_STDCALL Quorvelin_Release(int32_t reserved);
QV_API int32_t QV_STDCALL Quorvelin_ScriptIsObfuscated(void);
QV_API DynString QV_STDCALL Quorvelin_GetRunTimeInfo(DynString name);

/* ---- Error interface ---- */
QV_API int32_t QV_STDCALL Quorvelin_GetLastError(void);
QV_API int32_t QV_STDCALL Quorvelin_ErrorFlag(void);


// ---- Keyword registration ----
/* A module adds a keyword from its load entry. handler: the address of a function
 * without arguments that parses its own arguments with the exported parsers.
 * returnType: 0 a statement, 20 a number (returned as an x87 long double),
 * 30 a string, or a type code 1 to 10 for a number of that type (1 Byte,
 * 2 Integer, 3 Word, 4 DWord, 5 Long and an integer return register; 6 Quad,
 * 7 Single, 8 Double, 9 Currency, 10 Extended on the x87 stack top).
 * A string handler returns, by the function that registered it:
 *   Quorvelin_LoadSymbol, _EX, _FB: a DynString, which the engine takes over;
 *   _Quorvelin_LoadSymbol: a block from malloc (4 bytes not read, a 32-bit
 *     length, the text), which the engine copies and frees;
 *   Quorvelin_LoadSymbol_Delphi: zero-terminated text, copied, never freed.
 * forceOverWrite non-zero replaces a keyword of the same name.
 * Result: the new keyword id (10001 upwards), -1 empty name, -2 name taken,
 * -3 handler 0, -4 a character not allowed in a name. The name is trimmed of
 * blanks and compared without letter case; the _FB, underscore and _Delphi
 * forms take zero-terminated text and list the name upper-cased. */
QV_API int32_t QV_STDCALL Quorvelin_LoadSymbol(DynString name, int32_t returnType, uint32_t handler,
                                               int32_t forceOverWrite);
QV_API int32_t QV_STDCALL Quorvelin_LoadSymbolEX(DynString name, int32_t returnType, uint32_t handler,
                                                 int32_t forceOverWrite, DynString firstSyntax,
                                                 DynString secondSyntax);
QV_API int32_t QV_STDCALL Quorvelin_LoadSymbol_FB(const char *name, int32_t returnType, uint32_t handler,
                                                  int32_t forceOverWrite);
QV_API int32_t QV_CDECL _Quorvelin_LoadSymbol(const char *name, int32_t returnType, uint32_t handler,
                                              int32_t forceOverWrite);
QV_API int32_t QV_STDCALL Quorvelin_LoadSymbol_Delphi(const char *name, int32_t returnType, uint32_t handler,
                                                      int32_t forceOverWrite);


// ---- Token and delimiter interface ----
/* Module keyword handlers read their arguments through these. A check's
 * optional argument, when non-zero, makes a missing token no error (result
 * 0); rewind, when non-zero, gives a token that did not match back. A found
 * token is consumed and gives 1. The _Mandatory and _Optional forms test the
 * token at the cursor without reading it; the underscore forms are the older
 * caller-pops ones. */
QV_API int32_t QV_STDCALL Quorvelin_CheckOpenParens(int32_t optional, int32_t rewind);
QV_API int32_t QV_STDCALL Quorvelin_CheckCloseParens(int32_t optional, int32_t rewind);  /* passes line ends */
QV_API int32_t QV_STDCALL Quorvelin_CheckComma(int32_t optional, int32_t rewind);
QV_API int32_t QV_CDECL _Quorvelin_CheckOpenParens(int32_t optional, int32_t rewind);
QV_API int32_t QV_CDECL _Quorvelin_CheckCloseParens(int32_t optional, int32_t rewind);
QV_API int32_t QV_CDECL _Quorvelin_CheckComma(int32_t optional, int32_t rewind);
QV_API int32_t QV_STDCALL Quorvelin_CheckOpenParens_Mandatory(void);
QV_API int32_t QV_STDCALL Quorvelin_CheckOpenParens_Optional(void);
QV_API int32_t QV_STDCALL Quorvelin_CheckCloseParens_Mandatory(void);
QV_API int32_t QV_STDCALL Quorvelin_CheckCloseParens_Optional(void);
QV_API int32_t QV_STDCALL Quorvelin_CheckComma_Mandatory(void);
QV_API int32_t QV_STDCALL Quorvelin_CheckComma_Optional(void);
QV_API int32_t QV_STDCALL Quorvelin_CheckSemicolon_Mandatory(void);
QV_API int32_t QV_STDCALL Quorvelin_CheckSemicolon_Optional(void);
QV_API int32_t QV_STDCALL Quorvelin_CheckPoint_Mandatory(void);
QV_API int32_t QV_STDCALL Quorvelin_CheckPoint_Optional(void);
QV_API int32_t QV_STDCALL Quorvelin_CheckEqual_Mandatory(void);
QV_API int32_t QV_STDCALL Quorvelin_CheckEqual_Optional(void);
/* Any assignment operator (= += -= *= /= \= &= .=): its code, else 0. */
QV_API int32_t QV_STDCALL Quorvelin_CheckEqualType_Mandatory(void);
QV_API int32_t QV_STDCALL Quorvelin_CheckPlus_Optional(void);
QV_API int32_t QV_STDCALL Quorvelin_CheckMinus_Optional(void);
QV_API int32_t QV_STDCALL Quorvelin_CheckMult_Optional(void);
QV_API int32_t QV_STDCALL Quorvelin_CheckDiv_Optional(void);   /* "/" or "\" */
QV_API int32_t QV_STDCALL Quorvelin_CheckEOL_Optional(void);

/* Reads the next token and gives its code; restore non-zero gives it back. */
QV_API int32_t QV_STDCALL Quorvelin_GetToken(int32_t restore);
QV_API int32_t QV_STDCALL Quorvelin_TokenGetCurrentID(void);
/* The text of a string literal or an unresolved name read next; "" otherwise. */
QV_API DynString QV_STDCALL Quorvelin_GetTokenName(int32_t restore);
/* The next token's source text, passed over without a lookup. */
QV_API DynString QV_STDCALL Quorvelin_GetUnknownToken(int32_t restore);
/* The keyword id of a name (any letter case), 0 when it is no keyword. */
QV_API int32_t QV_STDCALL Quorvelin_GetTokenID(DynString name);
/* The cursor goes to position, or back to the last token's start when it is
 * not above 0; gives the new cursor. */
QV_API int32_t QV_STDCALL Quorvelin_PutBack(int32_t position);


// ---- More error interface ----
/* 1 when no error (nor Stop) has stopped the run, else 0. */
QV_API int32_t QV_STDCALL Quorvelin_ErrorFree(void);
/* -1 once any error of the process has been reported, else 0. */
QV_API int32_t QV_STDCALL Quorvelin_ErrorUserConfirmed(void);
/* Raises a run-time error with an additional text; only the first error of a
 * run has an effect. Always 0. */
QV_API int32_t QV_STDCALL Quorvelin_RunTimeError(int32_t code, DynString additionalText);
/* Flag 1: stops the run silently (no report, the last error code unchanged);
 * any other flag: raises the error with an empty additional text. Always 0. */
QV_API int32_t QV_CDECL _Quorvelin_RunTimeError(int32_t code, int32_t flag);


// ---- Equates, variables and stack lists ----
/* Global equates and variables for the start-up and modules. A name beginning
 * with "$" makes a string, "%" a Long; otherwise type 30 a string, 20 a Long,
 * 10 an Extended. Results: 1 created, 0 type not accepted. */
QV_API int32_t QV_STDCALL Quorvelin_AddEquate(DynString name, DynString value, ExtendedValue number, int32_t type);
QV_API int32_t QV_CDECL _Quorvelin_AddEquate(const char *name, const char *value, uint32_t number, int32_t type);
/* type 30 a string, 1 to 10 a number of that type code; a non-zero address
 * places the variable there. The last four arguments are not read. */
QV_API int32_t QV_STDCALL Quorvelin_AddVariable(DynString name, DynString value, ExtendedValue number, int32_t type,
                                                uint32_t address, int32_t unused1, int32_t unused2, int32_t unused3,
                                                int32_t unused4);
/* Sorted names of a level's variables (0: the current level); "" separator: CR LF. */
QV_API DynString QV_STDCALL Quorvelin_VariableGetList(int32_t level, DynString separator);
QV_API int32_t QV_STDCALL Quorvelin_StackGetCurrent(void);
QV_API DynString QV_STDCALL Quorvelin_StackGetList(DynString separator);
/* The exact number in an element of a variable (record as handed out by the engine). */
QV_API ExtendedValue QV_STDCALL Quorvelin_GetVariableNumberDirect(void *record, int32_t index);
/* Reads the next token (line ends passed over): the id when it is one of the
 * keywords given (unused ids 0), else 0 with the token given back, and error
 * 76 or 77 unless optional. rewind has no effect. */
QV_API int32_t QV_STDCALL Quorvelin_GetKeywordSpeficic(int32_t optional, int32_t rewind, int32_t id1, int32_t id2,
    int32_t id3, int32_t id4, int32_t id5, int32_t id6, int32_t id7, int32_t id8, int32_t id9, int32_t id10,
    int32_t id11, int32_t id12, int32_t id13, int32_t id14, int32_t id15, int32_t id16, int32_t id17, int32_t id18,
    int32_t id19, int32_t id20, int32_t id21, int32_t id22, int32_t id23, int32_t id24, int32_t id25);
QV_API int32_t QV_STDCALL Quorvelin_GetKeywordSpeficic_Single(int32_t optional, int32_t rewind, int32_t id);


// ---- User-defined types ----
/* A module's load entry hands in a TYPE ... END TYPE text while the pre-parse
 * runs: the name after "TYPE " may then be used in function headers, and the
 * definition runs when the pre-parse ends (the engine makes that call itself,
 * with an empty text). Called at any other time it defines nothing new.
 * Result: 1 when an error stopped the run while queued texts ran, else 0. */
QV_API int32_t QV_STDCALL Quorvelin_AddUdt(DynString text);
/* The first bytes of instance index (0 taken as 1) of a variable of a
 * user-defined type (a record the engine handed out) receive the bytes of
 * text, never more than one instance holds; the rest stays. An instance the
 * variable does not have raises error 400. Always 0. */
QV_API int32_t QV_STDCALL Quorvelin_ChangeVariableUDTDirect(void *record, int32_t index, DynString text);

/* ---- Declarations from modules ----
 * A module's load entry hands in the text of a whole DECLARE line and an
 * address, appended as an AT clause (0: none, the library clause resolves
 * it). Lines are queued while the pre-parse runs and declared when it ends;
 * every later call runs the whole queue again. Result: 1 when an error stopped
 * the run of the queue, else 0. */
QV_API int32_t QV_STDCALL Quorvelin_DeclareFunction(DynString text, uint32_t address);

/* ---- Classes ----
 * A class: its name (cut to 64 characters; keyed without trailing blanks, any
 * letter case) and an optional class handler, a stdcall procedure (element
 * address, call context, number slot, string slot, chained flag) returning the
 * result kind (20 number slot, 30 string slot, 0 nothing) that then serves
 * every member access itself. The result is the class handle, 0 for an empty
 * or blank name; a name registered before keeps its handle and its members.
 * Methods are stdcall procedures (element address), properties (element
 * address, call context). returnType 1 to 19: a number of that type code, 20
 * an ExtendedValue, 30 a dynamic string the engine takes over. The methods
 * named _Create and _Destroy are the constructor (returns an ExtendedValue)
 * and the destructor. The result is the member record, 0 when refused. */
QV_API void *QV_STDCALL Quorvelin_Class_Add(DynString name, uint32_t handler);
QV_API void *QV_STDCALL Quorvelin_Class_AddMethod(void *classRecord, DynString name, int32_t returnType,
                                                  uint32_t procAddress);
QV_API void *QV_STDCALL Quorvelin_Class_AddProperty(void *classRecord, DynString name, int32_t returnType,
                                                    uint32_t procAddress);
/* One argument that names an object variable (an element of an array with its
 * subscripts): the address of its object slot as a signed 32-bit number, 0
 * after error 4 for anything else. Parentheses are the caller's. */
QV_API ExtendedValue QV_STDCALL Quorvelin_ParseClass(void);

// ---- Expression parsing ----
/* A keyword handler reads its arguments with these. Each reads the
 * expression's first token itself and leaves the cursor on the first token
 * it did not consume (a "," between arguments is the module's to take).
 * Errors set the error flag; what was evaluated until then is delivered. */
/* The full numeric value; an empty expression leaves *result unwritten. */
QV_API void QV_STDCALL Quorvelin_ParseNumber(ExtendedValue *result);
/* The value rounded to nearest (ties to even) through a 64-bit integer, its
 * low 32 or 16 bits; a value that fits no 64-bit integer gives 0. */
QV_API void QV_STDCALL Quorvelin_ParseDWord(uint32_t *result);
QV_API void QV_STDCALL Quorvelin_ParseWord(uint16_t *result);
/* Rounded to a 32-bit integer; outside its range -2147483648. */
QV_API void QV_STDCALL Quorvelin_ParseLong(int32_t *result);
/* As Quorvelin_ParseLong, but an absent argument and exactly -1 both store 0
 * and give 0; any other value gives 1. */
QV_API int32_t QV_STDCALL Quorvelin_ParseLong_Optional(int32_t *result);
QV_API void QV_STDCALL Quorvelin_ParseDouble(double *result);
QV_API double QV_CDECL _Quorvelin_ParseDouble(void);
QV_API uint32_t QV_CDECL _Quorvelin_ParseDWord(void);
/* A string expression into *slot (its old string released); the result is
 * the truth value (-1 or 0) of its comparison, else the text's number. */
QV_API ExtendedValue QV_STDCALL Quorvelin_ParseString(DynString *slot);
/* The text in a new block that the module keeps: the bytes 00 00 01 AA, the
 * 32-bit length, the text, a zero byte. */
QV_API void *QV_CDECL _Quorvelin_ParseString(void);
/* A non-empty text: *out receives the text of a new block (the 32-bit length
 * before it, a zero byte after it); an empty one leaves *out alone. Always 0. */
QV_API int32_t QV_STDCALL Quorvelin_ParseString_Delphi(char **out);
/* The main type of the expression ahead (20 number, 30 string, 0 unknown),
 * without consuming it. */
QV_API int32_t QV_STDCALL Quorvelin_DetermineType(void);


// ---- Argument parsers ----
/* A keyword handler reads its whole argument list with one of these, right
 * after its keyword: an optional "(" (then ")" is required, error 20), the
 * arguments separated by commas (a missing one: error 21). Numbers are
 * evaluated as Quorvelin_ParseNumber does; an empty one leaves its storage
 * unwritten. Whether the list was good is told by the error flag, never by
 * the result; the parsers run to their end after an error. */
/* One number: its value (0 when empty). */
QV_API ExtendedValue QV_STDCALL Quorvelin_Parse1Number(void);
/* Two to seven numbers into the caller's storage, in order; always 0. */
QV_API ExtendedValue QV_STDCALL Quorvelin_Parse2Numbers(ExtendedValue *a, ExtendedValue *b);
QV_API ExtendedValue QV_STDCALL Quorvelin_Parse3Numbers(ExtendedValue *a, ExtendedValue *b, ExtendedValue *c);
QV_API ExtendedValue QV_STDCALL Quorvelin_Parse4Numbers(ExtendedValue *a, ExtendedValue *b, ExtendedValue *c,
                                                        ExtendedValue *d);
QV_API ExtendedValue QV_STDCALL Quorvelin_Parse5Numbers(ExtendedValue *a, ExtendedValue *b, ExtendedValue *c,
                                                        ExtendedValue *d, ExtendedValue *e);
QV_API ExtendedValue QV_STDCALL Quorvelin_Parse6Numbers(ExtendedValue *a, ExtendedValue *b, ExtendedValue *c,
                                                        ExtendedValue *d, ExtendedValue *e, ExtendedValue *f);
QV_API ExtendedValue QV_STDCALL Quorvelin_Parse7Numbers(ExtendedValue *a, ExtendedValue *b, ExtendedValue *c,
                                                        ExtendedValue *d, ExtendedValue *e, ExtendedValue *f,
                                                        ExtendedValue *g);
/* Two or three numbers, then a string into *s (a valid string or null, its
 * old string released); a missing comma leaves the rest unread. Always 0. */
QV_API ExtendedValue QV_STDCALL Quorvelin_Parse2Numbers1String(ExtendedValue *a, ExtendedValue *b, DynString *s);
QV_API ExtendedValue QV_STDCALL Quorvelin_Parse3Numbers1String(ExtendedValue *a, ExtendedValue *b, ExtendedValue *c,
                                                              DynString *s);
/* Between minimum and maximum numbers (up to 10, or 15 for the Ext form);
 * the result is the count of positions read. With minimum 0 an empty list
 * gives 0; fewer than minimum: error 21 and 0; more than maximum: error 77
 * and 0. Destination 1 must be valid; a null later destination counts its
 * position without reading it. */
QV_API ExtendedValue QV_STDCALL Quorvelin_ParseXNumbers(int32_t minimum, int32_t maximum, ExtendedValue *p1,
                                                        ExtendedValue *p2, ExtendedValue *p3, ExtendedValue *p4,
                                                        ExtendedValue *p5, ExtendedValue *p6, ExtendedValue *p7,
                                                        ExtendedValue *p8, ExtendedValue *p9, ExtendedValue *p10);
QV_API ExtendedValue QV_STDCALL Quorvelin_ParseXNumbersExt(
    int32_t minimum, int32_t maximum, ExtendedValue *p1, ExtendedValue *p2, ExtendedValue *p3, ExtendedValue *p4,
    ExtendedValue *p5, ExtendedValue *p6, ExtendedValue *p7, ExtendedValue *p8, ExtendedValue *p9,
    ExtendedValue *p10, ExtendedValue *p11, ExtendedValue *p12, ExtendedValue *p13, ExtendedValue *p14,
    ExtendedValue *p15);
/* A string into *text, a comma, then one to ten numbers as above (at least
 * one); the result counts the numbers. */
QV_API ExtendedValue QV_STDCALL Quorvelin_Parse1StringXNumbers(int32_t minimum, int32_t maximum, DynString *text,
                                                               ExtendedValue *p1, ExtendedValue *p2,
                                                               ExtendedValue *p3, ExtendedValue *p4,
                                                               ExtendedValue *p5, ExtendedValue *p6,
                                                               ExtendedValue *p7, ExtendedValue *p8,
                                                               ExtendedValue *p9, ExtendedValue *p10);
/* One string expression into *slot (a valid string or null; its old string
 * is released), for its text only; "(" has no meaning of its own here. */
QV_API void QV_STDCALL Quorvelin_ParseStr(DynString *slot);
/* One string argument, parentheses optional: a new string the caller releases
 * (also after an error). */
QV_API DynString QV_STDCALL Quorvelin_Parse1String(void);
/* Three string arguments into three slots; always 0. */
QV_API ExtendedValue QV_STDCALL Quorvelin_Parse3String(DynString *first, DynString *second, DynString *third);


// ---- Script functions for modules ----
/* A function is handed out as the address of its record, valid until
 * Quorvelin_Release. Names are looked up in upper case. */
/* 1 when the name, exactly as given, is a function's name; else 0. */
QV_API int32_t QV_STDCALL Quorvelin_FunctionExists(DynString name);
/* The record of the function (the name is upper-cased in place), or 0. */
QV_API void *QV_STDCALL Quorvelin_FunctionGetPtr(DynString name);
/* Fields of a record; 0 (an empty string) for a null record. */
QV_API int32_t QV_STDCALL Quorvelin_FunctionIsCallBack(void *record);
QV_API int32_t QV_STDCALL Quorvelin_FunctionGetNumberOfParams(void *record);
QV_API int32_t QV_STDCALL Quorvelin_FunctionGetReturnMainType(void *record);
QV_API DynString QV_STDCALL Quorvelin_FunctionGetName(void *record);
/* The function named by the next tokens (its name, or a string expression
 * naming it, optionally followed by "()"), or 0 after an error. */
QV_API void *QV_STDCALL Quorvelin_FunctionParseAndGetPtr(int32_t mustBeCallback);
/* Calls a script function by name; its arguments, if any, are read from the
 * token stream at the cursor. Results may be 0 (not delivered). Always 0. */
QV_API int32_t QV_STDCALL Quorvelin_FunctionSimpleCall(DynString name, ExtendedValue *numResult, DynString *strResult);
/* Calls a script function by record with every argument left out; with
 * isCallback the ten values become CBHNDL .. CBNMID. Always 0. */
QV_API int32_t QV_STDCALL Quorvelin_FunctionSimpleCall_ByPtr(void *record, ExtendedValue *numResult,
                                                             DynString *strResult, int32_t isCallback,
                                                             uint32_t cb1, uint32_t cb2, uint32_t cb3, uint32_t cb4,
                                                             uint32_t cb5, uint32_t cb6, uint32_t cb7, uint32_t cb8,
                                                             uint32_t cb9, uint32_t cb10);
/* Calls a script function with argCount numbers for its numeric by-value
 * parameters (argCount 0 or no array: nothing is called). Always 0. */
QV_API int32_t QV_STDCALL Quorvelin_FunctionCall_ByPtr(void *record, int32_t argCount, const double *args,
                                                       double *numResult, DynString *strResult);
/* Inside a callback call: code 100, 110, .. 190 gives CBHNDL .. CBNMID. *error
 * receives -10 at the global level, -20 outside a CALLBACK function, -30 for
 * another code. */
QV_API uint32_t QV_STDCALL Quorvelin_FunctionGetCBParam(int32_t code, int32_t *error);


// ---- Variable references and variable information ----
/* A keyword handler reads a variable reference at the cursor with these.
 * Records are handed out as addresses valid while the variable exists; an
 * element index is 1-based linear, first subscript fastest; an element
 * address points at the element's stored bytes (a dynamic string's handle, a
 * dynamic Asciiz's text, a Variant's 16 bytes, a record's first byte). A
 * token that is not accepted raises 254 (255 for the Variant reader) and
 * writes nothing; an array without sizes raises 70 where subscripts are read.
 * The module tests the error flag after each call. */
/* A Variant variable (subscripts optional) or a number literal: the element
 * address, or the literal rounded through a 64-bit integer, its low 32 bits. */
QV_API uint32_t QV_STDCALL Quorvelin_ParseVariant(void);
QV_API uint32_t QV_CDECL _Quorvelin_ParseVariant(void);
/* A numeric, string, Variant or user-defined-type variable (subscripts
 * required; a path after a record stays unread) or a number literal. */
QV_API uint32_t QV_CDECL _Quorvelin_ParsePtr(void);
/* Any variable: *record and *elementIndex (subscripts required; an array
 * without sizes gives 1; a Variant or Guid leaves the index alone); result 0.
 * A user-defined type is read with its element path: *record receives the
 * type code reached (60 for a record), *elementIndex its address, the result
 * its size in bytes. */
QV_API int32_t QV_STDCALL Quorvelin_VariableParse(void **record, int32_t *elementIndex);
/* Any variable, nothing after its name read: *record. Always 0. */
QV_API int32_t QV_STDCALL Quorvelin_VariableParsePtr(void **record);
/* Any variable, nothing after its name read; *name (upper-cased token text)
 * is written even when no variable stood there. Always 0. */
QV_API int32_t QV_STDCALL Quorvelin_VariableParseAndGetInfo(DynString *name, void **record, int32_t *mainType,
                                                            int32_t *typeCode, uint32_t *dataPtr, int32_t *count);
/* Any variable with optional subscripts: record, types, the explicit-size
 * flag, element count and size, data pointer and element index. Always 0. */
QV_API int32_t QV_STDCALL Quorvelin_ParseVariableInfo(void **record, int32_t *mainType, int32_t *typeCode,
                                                      int32_t *explicitSize, int32_t *count, int32_t *elementSize,
                                                      uint32_t *dataPtr, int32_t *elementIndex);
/* One operand into *slot: 1 a variable reference (its element address, or
 * the address a record's path reaches), 2 "ByVal" and a numeric expression,
 * 3 any other numeric expression (values rounded to a 32-bit integer,
 * -2147483648 outside its range); 0 when an error left *slot unwritten. An
 * object variable raises 254. */
QV_API int32_t QV_STDCALL Quorvelin_ParsePtrToSomething(int32_t *slot);

/* Variables by name (upper-cased on a copy) or by record. An unknown name or
 * a null record gives 0 and writes nothing; no error is raised. An element
 * index given with a record and outside 1 to the element count reads 0 and
 * writes nothing (a by-reference parameter stands for its caller's element
 * whatever the index). */
QV_API int32_t QV_STDCALL Quorvelin_VariableExists(DynString name);
QV_API void *QV_STDCALL Quorvelin_VariableGetInfo(DynString name, int32_t *mainType, int32_t *typeCode,
                                                  int32_t *isArray);
/* A numeric variable's element (an index below 1 reads element 1); else 0. */
QV_API ExtendedValue QV_STDCALL Quorvelin_VariableGetValueNum(DynString name, int32_t index);
QV_API void *QV_STDCALL Quorvelin_VariableGetInfoPtr(void *record, int32_t *mainType, int32_t *typeCode,
                                                     int32_t *isArray);
/* level above 0: searched as from that stack level; above the current level:
 * 0, nothing written. */
QV_API void *QV_STDCALL Quorvelin_VariableGetInfoEX(DynString name, int32_t *mainType, int32_t *typeCode,
                                                    int32_t *isArray, uint32_t *dataPtr, int32_t *count,
                                                    int32_t level);
QV_API int32_t QV_STDCALL Quorvelin_VariableIsArray(DynString name);
/* Gives the array variable of record (a null record raises 254, a scalar 71)
 * the sizes given (below 0 counts 0; their sum must be above 0, else error 0),
 * keeping its elements by linear position when preserve is non-zero, as an
 * array placed at an address always does. Always 0. */
QV_API int32_t QV_STDCALL Quorvelin_VariableRedim(void *record, int32_t preserve, int32_t size1, int32_t size2,
                                                  int32_t size3);
/* The current level's variables, then (when the name is not there) the
 * global ones; an array's element count or data pointer, else 0. */
QV_API int32_t QV_STDCALL Quorvelin_ArrayGetElements(DynString name);
QV_API uint32_t QV_STDCALL Quorvelin_ArrayGetPtr(DynString name);
/* One item of a data object: 1 count, 2 element size, 3 dimensions, 4 heap
 * bytes, 10 type code, 15 explicit-size flag, 30 data pointer, 91 to 93
 * dimension sizes, other codes above 0 give 0; null or a code up to 0: -1. */
QV_API int32_t QV_STDCALL Quorvelin_ArrayGetInfo(void *dataObject, int32_t infoCode);
QV_API void *QV_STDCALL Quorvelin_VariablePtrToDirectPtr(void *record);
/* Takes a record (not a data object): its data pointer. */
QV_API uint32_t QV_STDCALL Quorvelin_DirectPtrToDataPtr(void *record);
/* A string variable receives the text, a numeric one 0. Always 0. */
QV_API int32_t QV_STDCALL Quorvelin_ChangeVariableStringDirect(void *record, int32_t index, DynString text);
/* target 1 to 10: a type code, and the number is stored at the address in
 * that form; any other non-zero target is a record and the number goes into
 * its element, converted. Always 0. */
QV_API int32_t QV_STDCALL Quorvelin_ChangeVariableNumberDirect(uint32_t target, uint32_t indexOrAddress,
                                                               ExtendedValue number);
/* Element 1 of the variable (constants too); a kind that does not match
 * leaves it unchanged. */
QV_API void QV_STDCALL Quorvelin_ChangeVariableString(DynString name, DynString text);
QV_API void QV_STDCALL Quorvelin_ChangeVariableNumber(DynString name, ExtendedValue number);


// ---- Trace interface for a debugger module ----
/* Installs the hook the executor calls on every new source line: a function
 * (lastResult, previousLine, currentLine) -> result, stdcall. 200 when handler
 * is 0, 201 when a hook is installed already (it stays), else 0. A hook stays
 * for the life of the process. */
QV_API int32_t QV_STDCALL Quorvelin_ITrace_InstallHandle(uint32_t handler);
/* 1 and nothing written while the main script was loaded packed; else 0
 * after: what 1 writes the address of the engine's variable holding the
 * loaded lines text to the 32-bit integer at valueAddress, 10 the stack
 * level, 20 the If level; 30 replaces the dynamic string at textAddress by a
 * copy of the main script's file name. An address of 0 is not written to;
 * reserved1 and reserved2 are not read. */
QV_API int32_t QV_STDCALL Quorvelin_ITrace_GetValue(int32_t what, int32_t reserved1, uint32_t valueAddress,
                                                    int32_t reserved2, uint32_t textAddress);


#endif
