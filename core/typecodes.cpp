// Type codes and main types: pure lookups on the keyword ids of the type names.
// Declarations pass a token's keyword id straight in, so every function accepts
// any value and answers 0 for what is no type.
#include "core/core.h"

uint8_t TypeCodeSize(uint8_t typeCode) {
  switch (typeCode) {
    case TypeCodeByte: return 1;
    case TypeCodeInteger: case TypeCodeWord: return 2;
    case TypeCodeDWord: case TypeCodeLong: case TypeCodeSingle: return 4;
    case TypeCodeQuad: case TypeCodeDouble: case TypeCodeCurrency: return 8;
    case TypeCodeExtended: return 10;  // the x87 bytes only, not sizeof(long double)
    case TypeCodeGuid: case TypeCodeVariant: return 16;
    // Handles, and codes whose storage always carries its size explicitly.
    case TypeCodeAsciiz: case TypeCodeString: case TypeCodeUdt: case TypeCodeUdtString:
    case TypeCodeReserved: case TypeCodeObject: return 4;
    default: return 0;  // Number (never stored as such) and non-codes
  }
}

// The number range is a range, not a list: 11 to 19 are numbers too here.
uint8_t MainTypeOf(int32_t code) {
  if (code >= 1 && code <= 20) return MainTypeNumber;
  switch (code) {
    case TypeCodeAsciiz: case TypeCodeString: return MainTypeString;
    case TypeCodeGuid: case TypeCodeVariant: case TypeCodeUdt: case TypeCodeUdtString:
    case TypeCodeObject: return static_cast<uint8_t>(code);
    default: return MainTypeNone;
  }
}

uint8_t TypeCodeNormalize(int32_t code) {
  if (code >= 1 && code <= 10) return static_cast<uint8_t>(code);
  switch (code) {
    case TypeCodeNumber: return TypeCodeExtended;
    case TypeCodeAsciiz: case TypeCodeString: case TypeCodeGuid: case TypeCodeVariant:
    case TypeCodeUdt: case TypeCodeUdtString: case TypeCodeObject: return static_cast<uint8_t>(code);
    default: return 0;
  }
}
