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

/* A Variant: 16 bytes, VT code first. */
typedef struct QvVariant {
  uint16_t vt;
  uint16_t reserved1, reserved2, reserved3;
  union {
    int8_t i1; uint8_t ui1; int16_t i2; uint16_t ui2; int32_t i4; uint32_t ui4;
    int64_t i8; uint64_t ui8; float r4; double r8; int64_t cy; double date;
    int16_t boolVal; int32_t scode; DynString bstrVal; void *byref; uint32_t raw[2];
  } u;
} QvVariant;

/* ---- Host entry points ---- */
QV_API int32_t QV_STDCALL Quorvelin_Init(uint32_t hostWindow, uint32_t hostInstance, DynString initText);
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
// (declarations follow)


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
// (declarations follow)


#endif
