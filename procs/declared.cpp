// Declared outside procedures: the Declare statement, resolution of library
// and procedure, the marshalling of each argument into the bytes the outside
// code expects, the native call and the conversion of what it returns.
// Every call marshals into call values of its own, so a declared function
// called inside an argument of itself cannot overwrite its caller's values.
#include "procs/procs.h"

#include "data/data.h"
#include "core/run_error.h"
#include "engine/fast_paths.h"
#include "engine/keywords.h"
#include "engine/loader.h"
#include "engine/tokens.h"
#include "eval/eval.h"
#include "eval/eval_internal.h"
#include "lib/text/text.h"
#include "platform/platform.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

enum : int32_t { ResolveOk = 0, ResolveNoProcedure = 3, ResolveNoLibrary = 4 };

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// The text of the token just read, as the scanner upper-cased it in the text.
std::string_view TokenText() {
  const TokenRecord *slot = TokenPointer;
  if (slot && TokenCode != TokenCodeEndOfFile) {
    const int32_t length = slot->TextLength, end = slot->NextPosition;
    if (length > 0 && length <= end) return {SourceText + (end - length), static_cast<size_t>(length)};
  }
  return DynStrView(CurrentTokenText);
}

std::string_view Field(const char *text, size_t capacity) { return {text, strnlen(text, capacity)}; }

void CopyField(char *field, size_t capacity, std::string_view text) {
  size_t n = text.size() < capacity - 1 ? text.size() : capacity - 1;
  memcpy(field, text.data(), n);
  field[n] = 0;
}

// Passes over the rest of the line without looking names up.
void SkipRestOfLine() {
  AllowUnknownIdentifiers = 1;
  NoIdentifierLookup = 1;
  while (TokenCode != TokenCodeEndOfLine && TokenCode != TokenCodeEndOfFile && !AbortFlag) TokenGetNext();
  NoIdentifierLookup = 0;
  AllowUnknownIdentifiers = 1;
}

// Whether the next token on the same line is the keyword; consumed when it is.
// The line end is never passed over, so that the statement still ends there.
bool TakeKeyword(int32_t id) {
  const int32_t start = SourcePosition;
  TokenGetNext();
  if (TokenClass == TokenClassKeyword && TokenCode == id) return true;
  SourcePosition = start;
  return false;
}

uint32_t Address(uintptr_t pointer) { return static_cast<uint32_t>(pointer); }
template <typename T> uint32_t AddressOf(T *pointer) { return Address(reinterpret_cast<uintptr_t>(pointer)); }

// The procedure address of an At clause or of DECLARE SET ADDRESS.
void ReadProcedureAddress(FunctionRecord *record) {
  ExtendedValue value = 0;
  Quorvelin_ParseNumber(&value);
  if (!AbortFlag) record->procedureAddress = RoundedLow32(value);
}

// One parameter of the list (steps 7.1 to 7.6); false after an error.
bool ReadParameter(ParameterDescriptor &d, bool &optional) {
  TokenGetNext();
  if (TokenCode == KeywordIdOptional) {
    optional = true;
    TokenGetNext();
  }
  d.optionalFlag = optional;
  bool byRefWritten = false;
  d.passing = PassingByReference;
  if (TokenCode == KeywordIdByRef) {
    byRefWritten = true;
    TokenGetNext();
  } else if (TokenCode == KeywordIdByVal) {
    d.passing = PassingByValue;
    TokenGetNext();
  }
  if (TokenCode == KeywordIdAs) {
    TokenGetNext();
  } else if (!MainTypeOf(TokenCode)) {
    if (Quorvelin_CheckOpenParens_Optional()) {
      if (!Quorvelin_CheckCloseParens_Mandatory()) return false;
      d.arrayFlag = 1;
    }
    TokenGetNext();
    if (TokenCode == KeywordIdAs) TokenGetNext();
  }
  if (AbortFlag) return false;
  const uint8_t mainType = MainTypeOf(TokenCode);
  if (!mainType) {
    RaiseRunTimeError(ErrUndefinedVariableType, TokenText());
    return false;
  }
  d.mainType = mainType;
  d.subtype = TypeCodeNormalize(TokenCode);
  if (TakeKeyword(KeywordIdPtr)) {
    if (byRefWritten) {
      RaiseRunTimeError(ErrByRefPointer, "");
      return false;
    }
    d.pointerFlag = 1;
    d.passing = PassingByValue;
  }
  return !AbortFlag;
}

ExtendedValue DeclareSetAddress() {
  TokenGetNext();
  if (TokenCode != KeywordIdAddress && TokenCode != KeywordIdAt) {
    RaiseRunTimeError(ErrTokenNotExpected, TokenText());
    return 0;
  }
  TokenGetNext();
  FunctionRecord *record = TokenCode == TokenClassFunction && TokenPointer ? TokenPointer->FunctionRef : nullptr;
  if (!record) {
    RaiseRunTimeError(ErrTokenNotExpected, TokenText());
    return 0;
  }
  if (!Quorvelin_CheckComma_Mandatory()) return 0;
  ReadProcedureAddress(record);
  return 0;
}

ExtendedValue DeclareStatement() {
  TokenGetNext();
  if (TokenCode == KeywordIdSet) return DeclareSetAddress();
  if (TokenCode != KeywordIdFunction && TokenCode != KeywordIdSub) {
    RaiseRunTimeError(ErrSubOrFunctionExpected, TokenText());
    return 0;
  }
  FunctionRecord record{};
  record.kind = TokenCode;

  TokenGetNext();
  if (TokenCode == TokenClassFunction) {
    if (DefaultCheckDuplicates == 1) RaiseRunTimeError(ErrFunctionNameDuplicated, TokenText());
    SkipRestOfLine();
    return 0;
  }
  if (TokenCode != TokenClassUnknown) {
    const bool variable = TokenClass == TokenClassNumericVariable || TokenClass == TokenClassStringVariable;
    RaiseRunTimeError(variable ? ErrFunctionNameIsVariable : ErrFunctionNameReserved, TokenText());
    return 0;
  }
  const std::string name(TokenText());
  CopyField(record.name, sizeof record.name, name);

  TokenGetNext();
  if (TokenCode >= KeywordIdCdecl && TokenCode <= KeywordIdStdcall) {
    record.callingConvention = TokenCode;
    TokenGetNext();
  }
  if (TokenCode == KeywordIdLib || TokenCode == KeywordIdImport) {
    record.hasLibrary = 1;
    DynString text = nullptr;
    Quorvelin_ParseString(&text);
    CopyField(record.libraryName, sizeof record.libraryName, DynStrView(text));
    if (!AbortFlag && TokenPeekCode() == KeywordIdAlias) {
      TokenGetNext();
      Quorvelin_ParseString(&text);
      CopyField(record.alias, sizeof record.alias, DynStrView(text));
    } else {
      CopyField(record.alias, sizeof record.alias, name);
    }
    DynStrFree(text);
    if (AbortFlag) return 0;
    if (DeclareResolve(record, DefaultCheckMissing) != ResolveOk) {
      SkipRestOfLine();
      return 0;
    }
  } else {
    SourcePosition = TokenStartPosition;
    record.addressLater = 1;
  }

  if (Quorvelin_CheckOpenParens(1, 1) && !Quorvelin_CheckCloseParens(1, 1)) {
    bool optional = false;
    do {
      if (record.parameterCount == FunctionParameterLimit) {
        RaiseRunTimeError(ErrNotSupported, name);
        return 0;
      }
      if (!ReadParameter(record.parameters[record.parameterCount++], optional)) return 0;
    } while (Quorvelin_CheckComma_Optional() && !AbortFlag);
    if (AbortFlag || !Quorvelin_CheckCloseParens(0, 0)) return 0;
  }
  if (AbortFlag) return 0;

  if (record.kind == KeywordIdFunction) {
    TokenGetNext();
    if (TokenCode == KeywordIdAs) {
      TokenGetNext();
      record.returnMainType = MainTypeOf(TokenCode);
      record.returnSubtype = TypeCodeNormalize(TokenCode);
      if (!record.returnMainType) {
        RaiseRunTimeError(ErrInvalidDataType, "");
        return 0;
      }
      if (TokenNextIs(KeywordIdPtr)) {
        record.returnMainType = MainTypeNumber;
        record.returnSubtype = TypeCodeDWord;
      } else {
        SourcePosition = TokenStartPosition;
      }
    } else {
      TokenPutBack(0);
      record.returnMainType = MainTypeNumber;
      record.returnSubtype = TypeCodeLong;
    }
  }
  if (TakeKeyword(KeywordIdAt)) ReadProcedureAddress(&record);
  if (AbortFlag) return 0;
  FunctionRecord *stored = FunctionDictionaryAdd(record.name, record);
  return static_cast<ExtendedValue>(AddressOf(stored));
}

// ---- Marshalling ----

struct CallFrame {
  uint8_t values[FunctionParameterLimit][20] = {};
  DynString texts[FunctionParameterLimit] = {};
  QvVariant variants[FunctionParameterLimit] = {};
  ~CallFrame() {
    for (DynString &text : texts) DynStrFree(text);
    for (QvVariant &variant : variants) VariantClear(&variant);
  }
};

void StoreWord(uint8_t *value, uint32_t word) { memcpy(value, &word, 4); }

// The conversion of a number into a subtype, written from value[0].
void StoreConverted(uint8_t *value, uint8_t subtype, ExtendedValue number) {
  switch (subtype) {
    case TypeCodeByte: value[0] = static_cast<uint8_t>(RoundedLow32(number)); break;
    case TypeCodeInteger:
    case TypeCodeWord: {
      uint16_t v = static_cast<uint16_t>(RoundedLow32(number));
      memcpy(value, &v, 2);
      break;
    }
    case TypeCodeDWord:
    case TypeCodeLong: StoreWord(value, RoundedLow32(number)); break;
    case TypeCodeQuad: {
      int64_t v = RoundedInt64(number);
      memcpy(value, &v, 8);
      break;
    }
    case TypeCodeSingle: {
      float v = static_cast<float>(rintl(number * 1e6L) / 1e6L);
      memcpy(value, &v, 4);
      break;
    }
    case TypeCodeDouble: {
      double v = static_cast<double>(number);
      memcpy(value, &v, 8);
      break;
    }
    case TypeCodeCurrency: {
      int64_t v = RoundedInt64(rintl(number * 10000.0L));
      memcpy(value, &v, 8);
      break;
    }
    default: memcpy(value, &number, 10); break;
  }
}

uint32_t ParseRoundedWord() {
  ExtendedValue number = 0;
  Quorvelin_ParseNumber(&number);
  return RoundedLow32(number);
}

// The element address a reference names, its first token already read; 0
// raises 300.
uint32_t ReferenceAddressAtToken() {
  int32_t slot = 0;
  const int32_t form = PtrToSomethingAtToken(&slot);
  if (AbortFlag) return 0;
  if (form != 1 || slot == 0) {
    RaiseRunTimeError(ErrByRefParameterExpected, "");
    return 0;
  }
  return static_cast<uint32_t>(slot);
}

// ReferenceAddressAtToken for a numeric scalar, the reference reader's
// steps for it without the call: a variable that is no array names its one
// element, which reads no subscript.
inline uint32_t ScalarReferenceAtToken() try {
  VariableRecord *variable = TokenVariable;
  if ((TokenCode != TokenClassGlobalVariable && TokenCode != TokenClassLocalVariable) || !variable ||
      variable->isArray)
    return ReferenceAddressAtToken();
  // The element 1 of storage of its own is where the storage begins.
  DataObject *object = variable->dataObject;
  const uint32_t address = object && !object->link && !object->refIndex && object->typeCode != TypeCodeAsciiz
                               ? AddressOf(object->dataPtr)
                               : ElementAddress(object, 1);
  if (AbortFlag) return 0;
  if (address == 0) RaiseRunTimeError(ErrByRefParameterExpected, "");
  return address;
} catch (...) {
  return CaughtOutOfMemory<uint32_t>(0);
}

uint32_t UdtAddress(VariableRecord *variable) {
  return VariableAddressResolve(variable, 0, nullptr, nullptr, nullptr, nullptr, nullptr);
}

bool IsVariableClass(int32_t tokenClass) {
  return tokenClass == TokenClassNumericVariable || tokenClass == TokenClassStringVariable ||
         tokenClass == TokenClassGuidVariable;
}

// Text into the temporary with a NUL appended; the address of its text.
uint32_t AsciizTemporary(DynString &text) {
  Quorvelin_ParseString(&text);
  if (AbortFlag) return 0;
  DynStrAppendAt(&text, DynStrLen(text), std::string_view("\0", 1));
  return AddressOf(text);
}

// Whether the token just read is a numeric scalar (or an element of one)
// given by reference: the reference reader takes its address.
inline bool NumericReferenceAtToken(const ParameterDescriptor &d) {
  return TokenCode != KeywordIdByVal && TokenCode != KeywordIdByCopy && TokenClass == TokenClassNumericVariable &&
         !d.arrayFlag;
}

// A number by reference, its first token already read.
void MarshalNumberReferenceAtToken(const ParameterDescriptor &d, uint8_t *value) {
  if (TokenCode == KeywordIdByVal) {
    StoreWord(value, ParseRoundedWord());
  } else if (TokenCode == KeywordIdByCopy) {
    ExtendedValue number = 0;
    Quorvelin_ParseNumber(&number);
    if (AbortFlag) return;
    StoreConverted(value + 10, d.subtype, number);
    StoreWord(value, AddressOf(value + 10));
  } else if (TokenClass == TokenClassKeyword) {
    RaiseRunTimeError(ErrByRefParameterExpected, "");
  } else if (TokenClass == TokenClassNumericVariable && d.arrayFlag) {
    StoreWord(value, ElementAddress(TokenVariable->dataObject, 1));
  } else if ((TokenClass == TokenClassStringVariable || TokenClass == TokenClassGuidVariable) && d.arrayFlag) {
    StoreWord(value, ElementStrPtr(TokenVariable->dataObject, 1));
  } else if (IsVariableClass(TokenClass)) {
    // The reference reader takes the variable from the token just read, as
    // it would read it again.
    StoreWord(value, AbortFlag ? 0 : ReferenceAddressAtToken());
  } else if (TokenClass == TokenClassUdt) {
    StoreWord(value, UdtAddress(TokenVariable));
  } else {
    RaiseRunTimeError(ErrByRefParameterExpected, "");
  }
}

void MarshalNumber(const ParameterDescriptor &d, uint8_t *value) {
  if (d.passing == PassingByValue) {
    ExtendedValue number = 0;
    Quorvelin_ParseNumber(&number);
    if (!AbortFlag) StoreConverted(value, d.subtype, number);
    return;
  }
  TokenGetNext();
  MarshalNumberReferenceAtToken(d, value);
}

bool StartsStringOperand() {
  return TokenClass == TokenClassKeyword || TokenClass == TokenClassStringLiteral ||
         TokenClass == TokenClassFunction || TokenClass == TokenClassNumericVariable ||
         TokenClass == TokenClassNumberLiteral;
}

void MarshalAsciiz(const ParameterDescriptor &d, uint8_t *value, DynString &text) {
  if (d.passing == PassingByValue) {
    StoreWord(value, AsciizTemporary(text));
    return;
  }
  TokenGetNext();
  if (TokenCode == KeywordIdByVal) {
    StoreWord(value, ParseRoundedWord());
  } else if (TokenCode == KeywordIdByCopy) {
    Quorvelin_ParseString(&text);
    StoreWord(value, AddressOf(&text));
  } else if (TokenClass == TokenClassStringVariable || TokenClass == TokenClassGuidVariable) {
    uint32_t address = ElementStrPtr(TokenVariable->dataObject, 1);
    // An empty string has no text of its own: the outside code gets an empty
    // zero-terminated text rather than a null address.
    if (!address) {
      DynStrAppendAt(&text, 0, std::string_view("\0", 1));
      address = AddressOf(text);
    }
    StoreWord(value, address);
  } else if (TokenClass == TokenClassUdt) {
    StoreWord(value, UdtAddress(TokenVariable));
  } else if (StartsStringOperand()) {
    TokenPutBack(0);
    StoreWord(value, AsciizTemporary(text));
  } else {
    RaiseRunTimeError(ErrPrimitiveStrExpectedString, "");
  }
}

// An empty text by value: a length of 0 and a NUL, readable both as an OLE
// string and as a C text, where an empty dynamic string has no address.
struct EmptyText {
  uint32_t length;
  char text[4];
};
constexpr EmptyText EmptyTextBlock = {0, {0, 0, 0, 0}};

void MarshalString(const ParameterDescriptor &d, uint8_t *value, DynString &text) {
  if (d.passing == PassingByValue) {
    Quorvelin_ParseString(&text);
    StoreWord(value, text ? AddressOf(text) : AddressOf(EmptyTextBlock.text));
    return;
  }
  TokenGetNext();
  if (TokenCode == KeywordIdByVal) {
    StoreWord(value, ParseRoundedWord());
  } else if (TokenCode == KeywordIdByCopy) {
    Quorvelin_ParseString(&text);
    StoreWord(value, AddressOf(&text));
  } else if (TokenClass == TokenClassKeyword || TokenClass == TokenClassStringLiteral ||
             TokenClass == TokenClassFunction) {
    TokenPutBack(0);
    Quorvelin_ParseString(&text);
    StoreWord(value, AddressOf(&text));
  } else if (IsVariableClass(TokenClass)) {
    StoreWord(value, ElementAddress(TokenVariable->dataObject, 1));
  } else {
    RaiseRunTimeError(ErrByRefParameterExpected, "");
  }
}

void MarshalUdt(uint8_t *value, DynString &text) {
  TokenGetNext();
  if (TokenClass == TokenClassUdt) {
    StoreWord(value, UdtAddress(TokenVariable));
  } else if (TokenCode == KeywordIdByVal) {
    StoreWord(value, ParseRoundedWord());
  } else if (TokenCode == KeywordIdByCopy) {
    Quorvelin_ParseString(&text);
    StoreWord(value, AddressOf(&text));
  } else {
    // Any other operand, a keyword function among them, is an address given
    // as a number.
    TokenPutBack(0);
    StoreWord(value, ParseRoundedWord());
  }
}

void MarshalVariant(const ParameterDescriptor &d, uint8_t *value, DynString &text, QvVariant &variant) {
  if (d.passing != PassingByValue) {
    TokenGetNext();
    if (TokenClass == TokenClassVariantVariable)
      StoreWord(value, ElementAddress(TokenVariable->dataObject, 1));
    else
      RaiseRunTimeError(ErrByRefParameterExpected, "");
    return;
  }
  // Whatever the argument, the call value points at the temporary: without a
  // value stored it stays empty and sixteen zero bytes are passed.
  StoreWord(value, AddressOf(&variant));
  const int32_t start = SourcePosition;
  TokenGetNext();
  if (TokenClass == TokenClassVariantVariable) {
    const auto *source = reinterpret_cast<const QvVariant *>(
        static_cast<uintptr_t>(ElementAddress(TokenVariable->dataObject, 1)));
    if (source) VariantCopy(&variant, source);
    return;
  }
  SourcePosition = start;
  uint8_t variantMark = 0, numericType = 0;
  const int32_t type = DetermineTypeEx(variantMark, numericType);
  if (type == MainTypeNumber) {
    const uint32_t word = ParseRoundedWord();
    VariantClear(&variant);
    variant.vt = VT_I4;
    variant.u.ui4 = word;
  } else if (type == MainTypeString) {
    Quorvelin_ParseString(&text);
    if (AbortFlag) return;
    // Outside code reads the text of a Variant as UTF-16.
    const std::string wide = AnsiToWideText(DynStrView(text), 0);
    VariantClear(&variant);
    variant.vt = VT_BSTR;
    variant.u.bstrVal = DynStrFromView(wide);
  }
}

void MarshalArgument(const ParameterDescriptor &d, uint8_t *value, DynString &text, QvVariant &variant) {
  if (d.pointerFlag) {
    StoreWord(value, ParseRoundedWord());
    return;
  }
  switch (d.mainType) {
    case MainTypeNumber: MarshalNumber(d, value); break;
    case MainTypeString:
    case MainTypeGuid:
      if (d.subtype == TypeCodeAsciiz)
        MarshalAsciiz(d, value, text);
      else
        MarshalString(d, value, text);
      break;
    case MainTypeUdt: MarshalUdt(value, text); break;
    case MainTypeVariant: MarshalVariant(d, value, text, variant); break;
    default: break;
  }
}

// ---- Invocation ----

uint32_t Word(const uint8_t *value, int offset = 0) {
  uint32_t word;
  memcpy(&word, value + offset, 4);
  return word;
}

// The words of one parameter's call value, by the width table, into words;
// their number (at most four).
[[gnu::always_inline]] inline unsigned ParameterWordsInto(const ParameterDescriptor &d, const uint8_t *v,
                                                          uint32_t *words) {
  if (d.pointerFlag) {
    words[0] = Word(v);
    return 1;
  }
  switch (d.mainType) {
    case MainTypeNumber:
      if (d.passing != PassingByValue) {
        words[0] = Word(v);
        return 1;
      }
      switch (d.subtype) {
        case TypeCodeByte: words[0] = v[0]; return 1;
        case TypeCodeInteger: {
          int16_t w;
          memcpy(&w, v, 2);
          words[0] = static_cast<uint32_t>(static_cast<int32_t>(w));
          return 1;
        }
        case TypeCodeWord: words[0] = static_cast<uint32_t>(v[0] | (v[1] << 8)); return 1;
        case TypeCodeQuad:
        case TypeCodeDouble:
        case TypeCodeCurrency:
          words[0] = Word(v);
          words[1] = Word(v, 4);
          return 2;
        case TypeCodeExtended:
          words[0] = Word(v);
          words[1] = Word(v, 4);
          words[2] = Word(v, 8);
          return 3;
        default: words[0] = Word(v); return 1;
      }
    case MainTypeString:
    case MainTypeGuid:
    case MainTypeUdt: words[0] = Word(v); return 1;
    case MainTypeVariant:
      if (d.passing != PassingByValue) {
        words[0] = Word(v);
        return 1;
      } else {
        const auto *variant = reinterpret_cast<const uint8_t *>(static_cast<uintptr_t>(Word(v)));
        for (int k = 0; k < 4; ++k) words[k] = variant ? Word(variant, 4 * k) : 0;
        return 4;
      }
    default: return 0;
  }
}

// A number by value straight into its words: the words StoreConverted and
// ParameterWordsInto make of it from a zeroed call value.
[[gnu::always_inline]] inline unsigned NumberWordsInto(const ParameterDescriptor &d, ExtendedValue number,
                                                       uint32_t *words) {
  switch (d.subtype) {
    case TypeCodeDWord:
    case TypeCodeLong: words[0] = RoundedLow32(number); return 1;
    case TypeCodeDouble: {
      const double v = static_cast<double>(number);
      memcpy(words, &v, 8);
      return 2;
    }
    case TypeCodeQuad: {
      const int64_t v = RoundedInt64(number);
      memcpy(words, &v, 8);
      return 2;
    }
    default: {
      uint8_t value[20] = {};
      StoreConverted(value, d.subtype, number);
      return ParameterWordsInto(d, value, words);
    }
  }
}

// The words of every parameter in memory order into words (room for
// NativeKeptWordLimit); their number.
[[gnu::always_inline]] inline unsigned ArgumentWordsInto(const FunctionRecord *record, const uint8_t (*values)[20],
                                                         uint32_t *words) {
  unsigned n = 0;
  for (int i = 0; i < record->parameterCount; ++i) n += ParameterWordsInto(record->parameters[i], values[i], words + n);
  return n;
}

std::vector<uint32_t> ArgumentWords(const FunctionRecord *record, const uint8_t (*values)[20]) {
  std::vector<uint32_t> words(NativeKeptWordLimit);
  words.resize(ArgumentWordsInto(record, values, words.data()));
  return words;
}

// The form of the result into form; false when the declared result type is
// none a call can return.
[[gnu::always_inline]] inline bool ResultFormChecked(const FunctionRecord *record, NativeResultForm &form) {
  if (record->kind != KeywordIdFunction) {
    form = NativeResultForm::None;
    return true;
  }
  if (record->returnMainType == MainTypeString) {
    form = NativeResultForm::Int32;
    return true;
  }
  if (record->returnMainType != MainTypeNumber) return false;
  switch (record->returnSubtype) {
    case TypeCodeByte: case TypeCodeInteger: case TypeCodeWord: case TypeCodeDWord: case TypeCodeLong:
      form = NativeResultForm::Int32;
      return true;
    case TypeCodeQuad: case TypeCodeCurrency: form = NativeResultForm::Int64; return true;
    case TypeCodeSingle: form = NativeResultForm::Single; return true;
    case TypeCodeDouble: form = NativeResultForm::Double; return true;
    case TypeCodeExtended: form = NativeResultForm::Extended; return true;
    default: return false;
  }
}

// Step 2 of the invocation: the library and the procedure, once per record.
[[gnu::noinline]] bool ResolveNow(FunctionRecord *record) {
  const std::string_view library = Field(record->libraryName, sizeof record->libraryName);
  if (record->moduleHandle == 0) {
    record->moduleHandle = LibraryHandleGet(library);
    if (record->moduleHandle == 0) {
      RaiseRunTimeError(ErrDeclaredLibraryNotFound, "LibName: " + std::string(Trim(library)));
      return false;
    }
  }
  if (record->procedureAddress == 0) {
    const std::string_view alias = Field(record->alias, sizeof record->alias);
    record->procedureAddress = PlatformLibrarySymbol(record->moduleHandle, alias);
    if (record->procedureAddress == 0) {
      RaiseRunTimeError(ErrDeclaredFunctionNotFound,
                        "LibName: " + std::string(Trim(library)) + " - Alias: " + std::string(Trim(alias)));
      return false;
    }
  }
  return true;
}

[[gnu::always_inline]] inline bool Resolve(FunctionRecord *record) {
  return !record->hasLibrary || (record->moduleHandle != 0 && record->procedureAddress != 0) || ResolveNow(record);
}

void TakeStringResult(const FunctionRecord *record, uint32_t address, DynString *strResult) {
  if (address == 0) return;
  const char *text = reinterpret_cast<const char *>(static_cast<uintptr_t>(address));
  if (record->returnSubtype == TypeCodeAsciiz) {
    // A zero-terminated text belongs to the outside code: copied, never freed.
    const size_t length = strlen(text);
    if (length && strResult) DynStrAssign(strResult, {text, length});
    return;
  }
  const uint32_t length = DynStrLen(text);
  if (length && strResult) DynStrAssign(strResult, {text, length});
  SysFreeString(const_cast<char *>(text));
}


// ---- The kept state of a declaration's calls ----

// A buffer a text passed by value is copied into, laid out as a dynamic
// string (length word, bytes, NUL) so that the outside code finds the same
// bytes as in a temporary of its own; capacity counts the bytes after the
// length word.
struct TextRoom {
  char *block = nullptr;
  uint32_t capacity = 0;
  void Release() {
    free(block);
    block = nullptr;
    capacity = 0;
  }
};

// How a parameter's argument reaches its words, decided by its descriptor
// alone: a number by value of the types most calls pass, any other number by
// value, a text by value into its kept buffer, a number by reference, and
// every other form through a call value of its own.
enum ArgumentRoute : uint8_t {
  RouteWord,       // Long, DWord by value: one word
  RouteDouble,     // Double by value: two words
  RouteQuad,       // Quad by value: two words
  RouteNumber,     // any other number by value
  RouteAsciiz,     // Asciiz by value
  RouteString,     // String (or Guid) by value
  RouteReference,  // a number by reference
  RouteOther,
};

// What a declaration decides for each of its calls: the routes of its
// arguments and the form of its result. Worked out from the record when the
// state is linked to it; nothing else writes these fields of a filed record.
struct KeptPlan {
  uint8_t routes[FunctionParameterLimit] = {};
  int32_t count = 0;           // the parameters
  uint32_t optionalAfter = 0;  // bit i: the parameter after parameter i is optional
  NativeResultForm form = NativeResultForm::None;
  bool formValid = false;   // the declared result is one a call can return
  bool function = false;    // a FUNCTION: its result is stored
  bool textResult = false;  // a FUNCTION returning a text
  bool currency = false;    // a Currency result, scaled
  bool stdcallConvention = false;
  bool operator==(const KeptPlan &) const = default;
};

// What a declared function keeps from one call to the next: its call
// interface, its argument words with their places and, per parameter, the
// buffer a text passed by value is copied into, grown as needed and written
// again by each call. One call uses it at a time: a call that starts while
// another holds it (the function in an argument of itself, or called back by
// the outside code it called) marshals into values of its own, as every call
// does without it. It holds nothing a change of the record could make wrong:
// the interface is checked against the call's words, form and convention,
// the words and buffers are rewritten.
struct KeptCall {
  const FunctionRecord *record = nullptr;
  NativeInterface *native = nullptr;
  KeptPlan plan;
  // The number of words native was last prepared for with the plan's form
  // and convention; none (above every count) until a call prepared it.
  unsigned preparedWords = ~0u;
  TextRoom rooms[FunctionParameterLimit];
  // The argument words of the call in progress, and their addresses as the
  // call interface takes them.
  uint32_t words[NativeKeptWordLimit];
  void *places[NativeKeptWordLimit];
  // The call values and temporaries of the parameters the call in progress
  // marshals as a call of its own does (KeptFrame::others says which).
  uint8_t values[FunctionParameterLimit][20];
  DynString texts[FunctionParameterLimit];
  QvVariant variants[FunctionParameterLimit];
  bool busy = false;
  KeptCall() {
    for (unsigned i = 0; i < NativeKeptWordLimit; ++i) places[i] = &words[i];
  }
  KeptCall(const KeptCall &) = delete;
  KeptCall &operator=(const KeptCall &) = delete;
  ~KeptCall() {
    NativeInterfaceFree(native);
    for (TextRoom &room : rooms) room.Release();
  }
};

std::unordered_map<const FunctionRecord *, std::unique_ptr<KeptCall>> KeptCalls;
// Counted up whenever the table is emptied; never 0, which a new record has.
uint32_t KeptCallsFilling = 1;

// A kept buffer longer than this is given back after the call, so that one
// long text does not stay held by the declaration.
constexpr uint32_t KeptTextLimit = 1u << 16;
// The longest text a dynamic string holds, as for the temporaries.
constexpr uint32_t KeptTextLengthLimit = 0x7FFFFFF0u;

ArgumentRoute RouteOf(const ParameterDescriptor &d) {
  if (d.pointerFlag) return RouteOther;
  if (d.passing == PassingByValue) {
    if (d.mainType == MainTypeNumber) {
      switch (d.subtype) {
        case TypeCodeDWord:
        case TypeCodeLong: return RouteWord;
        case TypeCodeDouble: return RouteDouble;
        case TypeCodeQuad: return RouteQuad;
        default: return RouteNumber;
      }
    }
    if (d.mainType == MainTypeString || d.mainType == MainTypeGuid)
      return d.subtype == TypeCodeAsciiz ? RouteAsciiz : RouteString;
  }
  return d.mainType == MainTypeNumber ? RouteReference : RouteOther;
}

KeptPlan PlanOf(const FunctionRecord *record) {
  KeptPlan plan;
  plan.count = record->parameterCount;
  for (int i = 0; i < record->parameterCount; ++i) {
    plan.routes[i] = RouteOf(record->parameters[i]);
    if (i + 1 < record->parameterCount && record->parameters[i + 1].optionalFlag) plan.optionalAfter |= 1u << i;
  }
  plan.formValid = ResultFormChecked(record, plan.form);
  plan.function = record->kind == KeywordIdFunction;
  plan.textResult = plan.function && record->returnMainType == MainTypeString;
  plan.currency = record->returnSubtype == TypeCodeCurrency;
  plan.stdcallConvention = record->callingConvention == KeywordIdStdcall;
  return plan;
}

// The record points at its state, which names the record back: a record
// copied from another, or filed anew over it, finds its own in the table.
// The table frees its states only when it is emptied, so a pointer of the
// current filling is always a live state.
KeptCall *KeptCallOf(FunctionRecord *record) {
  if (record->declaredKeptFilling == KeptCallsFilling) [[likely]] {
    auto *kept = static_cast<KeptCall *>(record->declaredKept);
    if (kept->record == record) [[likely]] return kept;
  }
  try {
    std::unique_ptr<KeptCall> &slot = KeptCalls[record];
    if (!slot) slot = std::make_unique<KeptCall>();
    slot->record = record;
    slot->plan = PlanOf(record);
    slot->preparedWords = ~0u;
    record->declaredKept = slot.get();
    record->declaredKeptFilling = KeptCallsFilling;
    return slot.get();
  } catch (...) {
    return nullptr;  // the call marshals into values of its own
  }
}

// The text argument at the cursor into the kept buffer with zeros NULs after
// it: the same bytes, length word and NUL included, as the temporary a call
// of its own parses into (for an Asciiz, its NUL appended). Its address, or 0
// after an error. An empty text without zeros is no block at all (empty).
[[gnu::always_inline]] inline uint32_t KeptTextArgument(TextRoom &room, uint32_t zeros, uint32_t empty) {
  TextItem item;
  try {
    ParseStringItem(item, nullptr);
  } catch (...) {
    return CaughtOutOfMemory<uint32_t>(0);
  }
  if (AbortFlag) return 0;
  const std::string_view text = item.filled ? item.view : std::string_view();
  const uint32_t n = static_cast<uint32_t>(text.size());
  if (n == 0 && zeros == 0) return empty;
  if (text.size() > KeptTextLengthLimit - zeros) {
    RaiseRunTimeError(ErrRunTime, "Out of memory");
    return 0;
  }
  const uint32_t length = n + zeros;
  if (room.capacity < length + 1) [[unlikely]] {
    // Half as much again as asked, so that texts growing call by call move
    // a logarithmic number of times.
    const uint32_t grown = length + 1 + (length >> 1);
    room.Release();
    room.block = static_cast<char *>(malloc(static_cast<size_t>(grown) + 4));
    if (!room.block) {
      RaiseRunTimeError(ErrRunTime, "Out of memory");
      return 0;
    }
    room.capacity = grown;
  }
  char *bytes = room.block + 4;
  memcpy(room.block, &length, 4);
  DynStrMoveBytes(bytes, text.data(), n);  // short texts, what most arguments are, without a call
  for (uint32_t k = 0; k <= zeros; ++k) bytes[n + k] = 0;  // the NULs asked for and the string's own
  return AddressOf(bytes);
}

// ParseNumberInPlaceWhole's steps with its QuickOperand in the caller's
// frame: the same value, cursor and errors (running out of memory inside
// raises the same error and ends the argument).
[[gnu::always_inline]] inline int32_t NumberArgument(ExtendedValue &number, int64_t &whole) {
  int32_t quick;
  try {
    quick = QuickOperand(number, whole);
  } catch (...) {
    RaiseCaughtOutOfMemory();
    return 0;
  }
  if (!quick) ParseNumberAfterQuick(number);
  return quick;
}

// The call values, temporaries and Variants of one call on the kept path,
// given back however the call ends. A parameter's temporaries are made only
// when its argument is marshalled by MarshalArgument (others, a bit per
// parameter); the texts by value go to the kept buffers, and those grown
// past the kept length are given back after the call (longRooms).
struct KeptFrame {
  KeptCall &kept;
  uint32_t others = 0, longRooms = 0;
  explicit KeptFrame(KeptCall &k) : kept(k) { kept.busy = true; }
  KeptFrame(const KeptFrame &) = delete;
  KeptFrame &operator=(const KeptFrame &) = delete;
  ~KeptFrame() {
    for (uint32_t left = others; left; left &= left - 1) {
      const int i = __builtin_ctz(left);
      if (kept.texts[i]) DynStrFree(kept.texts[i]);
      if (kept.variants[i].vt != VT_EMPTY) VariantClear(&kept.variants[i]);
    }
    for (uint32_t left = longRooms; left; left &= left - 1) kept.rooms[__builtin_ctz(left)].Release();
    kept.busy = false;
  }
  // The argument of parameter i at the cursor into the kept words from
  // words on, by its route; the number of words written (none after an
  // error). A number by value goes straight into its words: the conversion
  // of the call value the plain path makes, a whole value from the replayed
  // programs as it is.
  [[gnu::always_inline]] unsigned Marshal(uint8_t route, const ParameterDescriptor &d, int i, uint32_t *words) {
    ExtendedValue number = 0;
    int64_t whole;
    switch (route) {
      case RouteWord: {
        const int32_t quick = NumberArgument(number, whole);
        if (AbortFlag) return 0;
        words[0] = quick == 2 ? static_cast<uint32_t>(whole) : RoundedLow32(number);
        return 1;
      }
      case RouteDouble: {
        NumberArgument(number, whole);
        if (AbortFlag) return 0;
        const double v = static_cast<double>(number);
        memcpy(words, &v, 8);
        return 2;
      }
      case RouteQuad: {
        const int32_t quick = NumberArgument(number, whole);
        if (AbortFlag) return 0;
        const int64_t v = quick == 2 ? whole : RoundedInt64(number);
        memcpy(words, &v, 8);
        return 2;
      }
      case RouteNumber:
        NumberArgument(number, whole);
        if (AbortFlag) return 0;
        return NumberWordsInto(d, number, words);
      case RouteAsciiz:
      case RouteString: {
        TextRoom &room = kept.rooms[i];
        if (route == RouteAsciiz)
          words[0] = KeptTextArgument(room, 1, 0);
        else
          words[0] = KeptTextArgument(room, 0, AddressOf(EmptyTextBlock.text));
        if (room.capacity > KeptTextLimit) [[unlikely]] longRooms |= 1u << i;
        return 1;
      }
      case RouteReference:
        // A variable by reference is its address and nothing else: no call
        // value, no temporaries.
        InlineGetToken();
        if (NumericReferenceAtToken(d)) {
          words[0] = AbortFlag ? 0 : ScalarReferenceAtToken();
          return AbortFlag ? 0 : 1;
        }
        return ThroughCallValue(d, i, words, [&](uint8_t *value) { MarshalNumberReferenceAtToken(d, value); });
      default:
        return ThroughCallValue(d, i, words,
                                [&](uint8_t *value) { MarshalArgument(d, value, kept.texts[i], kept.variants[i]); });
    }
  }
  // The argument of parameter i marshalled by marshal(value) into a call
  // value of its own, then its words.
  template <class M> unsigned ThroughCallValue(const ParameterDescriptor &d, int i, uint32_t *words, M marshal) {
    uint8_t *value = kept.values[i];
    memset(value, 0, sizeof kept.values[i]);
    others |= 1u << i;
    kept.texts[i] = nullptr;
    memset(&kept.variants[i], 0, sizeof kept.variants[i]);  // VT_EMPTY, as VariantInit makes it
    marshal(value);
    if (AbortFlag) return 0;
    // Its words may point into the call value itself (ByCopy) or at the
    // temporaries of the state, which live until the call has returned.
    return ParameterWordsInto(d, value, words);
  }
};

}  // namespace

uint32_t RoundedLow32(ExtendedValue value) { return static_cast<uint32_t>(RoundedInt64(value)); }

int64_t RoundedInt64(ExtendedValue value) {
  const ExtendedValue r = rintl(value);
  if (!(r >= -0x1p63L && r < 0x1p63L)) return INT64_MIN;
  return static_cast<int64_t>(r);
}

ExtendedValue Declare() {
  AllowUnknownIdentifiers = 1;
  ExtendedValue result = AbortFlag ? 0 : DeclareStatement();
  AllowUnknownIdentifiers = 0;
  NoIdentifierLookup = 0;
  return result;
}

int32_t DeclareResolve(const FunctionRecord &record, int32_t checkMissing) {
  const std::string_view library = Field(record.libraryName, sizeof record.libraryName);
  const uint32_t handle = LibraryHandleGet(library);
  if (handle == 0) {
    RaiseRunTimeError(ErrDeclaredLibraryNotFound, "LibName_: " + std::string(Trim(library)));
    return ResolveNoLibrary;
  }
  const std::string_view alias = Trim(Field(record.alias, sizeof record.alias));
  if (PlatformLibrarySymbol(handle, alias) == 0) {
    if (checkMissing == 1)
      RaiseRunTimeError(ErrDeclaredFunctionNotFound,
                        "LibName: " + std::string(Trim(library)) + " - Alias: " + std::string(alias));
    return ResolveNoProcedure;
  }
  return ResolveOk;
}

namespace {

// The invocation with the call values; with kept given, through the kept
// interface with the keptCount words already in place.
[[gnu::always_inline]] inline ExtendedValue InvokeNative(FunctionRecord *record, const uint8_t (*callValues)[20],
                                                        ExtendedValue *numResult, KeptCall *kept,
                                                        unsigned keptCount = 0) {
  if (AbortFlag) return 0;
  NativeResultForm form;
  if (!ResultFormChecked(record, form)) {
    RaiseRunTimeError(ErrInvalidDataType, Field(record->name, sizeof record->name));
    return 0;
  }
  if (!Resolve(record)) return 0;
  if (record->procedureAddress == 0) {
    RaiseRunTimeError(ErrDeclaredFunctionNoAddress, "");
    return 0;
  }
  const bool stdcallConvention = record->callingConvention == KeywordIdStdcall;
  NativeResult r;
  if (kept) {
    NativeCallKept(kept->native, record->procedureAddress, stdcallConvention, kept->words, kept->places, keptCount,
                   form, r);
  } else {
    const std::vector<uint32_t> words = ArgumentWords(record, callValues);
    NativeCall(record->procedureAddress, stdcallConvention, words.data(), static_cast<unsigned>(words.size()),
               form, r);
  }
  if (AbortFlag || form == NativeResultForm::None) return 0;
  ExtendedValue number = 0, returned = 0;
  switch (form) {
    case NativeResultForm::Int32:
      number = returned = static_cast<int32_t>(static_cast<uint32_t>(r.integer));
      break;
    case NativeResultForm::Int64:
      number = static_cast<ExtendedValue>(static_cast<int64_t>(r.integer));
      if (record->returnSubtype == TypeCodeCurrency) number /= 10000;
      break;
    case NativeResultForm::Single: { volatile float v = r.single; number = v; break; }
    case NativeResultForm::Double: { volatile double v = r.real; number = v; break; }
    default: number = r.extended; break;
  }
  if (numResult) *numResult = number;
  return returned;
}

// The arguments at the cursor, each by marshal(i); false after an error.
template <class Marshal>
bool MarshalArguments(const FunctionRecord *record, Marshal marshal) {
  const bool parenthesised = TokenSkipIfCode(OpOpenParen);
  const int count = record->parameterCount;
  for (int i = 0; i < count; ++i) {
    marshal(i);
    if (AbortFlag) return false;
    if (i + 1 == count) break;
    if (record->parameters[i + 1].optionalFlag) {
      if (!Quorvelin_CheckComma_Optional()) break;
    } else if (!TokenSkipIfCode(OpComma)) {
      RaiseRunTimeError(ErrCommaExpected, "");
      return false;
    }
  }
  if (parenthesised && !TokenSkipIfCode(OpCloseParen)) {
    RaiseRunTimeError(ErrCloseParensExpected, "");
    return false;
  }
  return !AbortFlag;
}

[[gnu::always_inline]] inline void CallWithValues(ExtendedValue *numResult, DynString *strResult, FunctionRecord *record,
                    const uint8_t (*values)[20], KeptCall *kept, unsigned keptCount = 0) {
  // Only a function's result is stored, and only once the call succeeded.
  const bool function = record->kind == KeywordIdFunction;
  const ExtendedValue returned = InvokeNative(record, values, function ? numResult : nullptr, kept, keptCount);
  if (AbortFlag) return;
  if (function && record->returnMainType == MainTypeString)
    TakeStringResult(record, static_cast<uint32_t>(static_cast<int32_t>(returned)), strResult);
}

// The kept call: the arguments by the plan's routes straight into the kept
// words, the checks and the result of InvokeNative and CallWithValues in
// their order, by what the plan decided.
void KeptCallRun(KeptCall &kept, FunctionRecord *record, ExtendedValue *numResult, DynString *strResult) {
  if constexpr (FastPathChecks) {
    if (!(kept.plan == PlanOf(record)))
      FastPathCheckFailed("DeclaredCallsKept", "a declaration's plan is not what its record gives now");
  }
  KeptFrame frame(kept);
  const KeptPlan &plan = kept.plan;
  const int count = plan.count;
  // MarshalArguments' steps, with the optional parameters taken from the plan.
  const bool parenthesised = TokenSkipIfCode(OpOpenParen);
  int reached = 0;
  unsigned words = 0;
  while (reached < count) {
    words += frame.Marshal(plan.routes[reached], record->parameters[reached], reached, kept.words + words);
    if (AbortFlag) return;
    if (++reached == count) break;
    if (plan.optionalAfter & (1u << (reached - 1))) {
      if (!Quorvelin_CheckComma_Optional()) break;
    } else if (!TokenSkipIfCode(OpComma)) {
      RaiseRunTimeError(ErrCommaExpected, "");
      return;
    }
  }
  if (parenthesised && !TokenSkipIfCode(OpCloseParen)) {
    RaiseRunTimeError(ErrCloseParensExpected, "");
    return;
  }
  if (AbortFlag) return;
  // The parameters left out get the words of zero bytes, as in values of
  // their own.
  static constexpr uint8_t zeros[20] = {};
  for (int i = reached; i < count; ++i) words += ParameterWordsInto(record->parameters[i], zeros, kept.words + words);
  if (!plan.formValid) {
    RaiseRunTimeError(ErrInvalidDataType, Field(record->name, sizeof record->name));
    return;
  }
  // Resolved once a procedure address stands (with its library's handle
  // when it has one): Resolve's steps are taken only until then.
  if (record->procedureAddress == 0 || (record->hasLibrary && record->moduleHandle == 0)) [[unlikely]] {
    if (!Resolve(record)) return;
    if (record->procedureAddress == 0) {
      RaiseRunTimeError(ErrDeclaredFunctionNoAddress, "");
      return;
    }
  }
  NativeResultRoom room;
  ExtendedValue number;
  if (words == kept.preparedWords) [[likely]] {
    NativeCallThrough(*kept.native, record->procedureAddress, kept.places, room);
    if (AbortFlag) return;
    switch (plan.form) {
      case NativeResultForm::None: return;
      case NativeResultForm::Int32: {
        const int32_t returned = static_cast<int32_t>(room.integer32);
        if (numResult) *numResult = returned;
        if (plan.textResult) TakeStringResult(record, static_cast<uint32_t>(returned), strResult);
        return;
      }
      case NativeResultForm::Int64:
        number = static_cast<ExtendedValue>(room.integer64);
        if (plan.currency) number /= 10000;
        break;
      case NativeResultForm::Single: number = room.single; break;
      case NativeResultForm::Double: number = room.real; break;
      default: number = room.extended; break;
    }
    if (numResult) *numResult = number;
    return;
  }
  NativeResult r;
  NativeCallKept(kept.native, record->procedureAddress, plan.stdcallConvention, kept.words, kept.places, words,
                 plan.form, r);
  if (!AbortFlag && words <= NativeKeptWordLimit) kept.preparedWords = words;
  if (AbortFlag || plan.form == NativeResultForm::None) return;
  switch (plan.form) {
    case NativeResultForm::Int32: {
      const int32_t returned = static_cast<int32_t>(static_cast<uint32_t>(r.integer));
      if (numResult) *numResult = returned;
      if (plan.textResult) TakeStringResult(record, static_cast<uint32_t>(returned), strResult);
      return;
    }
    case NativeResultForm::Int64:
      number = static_cast<ExtendedValue>(static_cast<int64_t>(r.integer));
      if (plan.currency) number /= 10000;
      break;
    case NativeResultForm::Single: { volatile float v = r.single; number = v; break; }
    case NativeResultForm::Double: { volatile double v = r.real; number = v; break; }
    default: number = r.extended; break;
  }
  if (numResult) *numResult = number;
}

}  // namespace

ExtendedValue DeclaredFunctionInvoke(FunctionRecord *record, const uint8_t (*callValues)[20],
                                     ExtendedValue *numResult) {
  return InvokeNative(record, callValues, numResult, nullptr);
}

void DeclaredFunctionCall(ExtendedValue *numResult, DynString *strResult, FunctionRecord *record) {
  if (AbortFlag || !record) return;
  if (record->procedureAddress == 0 && record->addressLater) {
    RaiseRunTimeError(ErrDeclaredFunctionNoAddress, "");
    return;
  }
  if (DeclaredCallsKept) {
    if (KeptCall *kept = KeptCallOf(record); kept && !kept->busy) {
      KeptCallRun(*kept, record, numResult, strResult);
      return;
    }
  }
  CallFrame frame;
  if (!MarshalArguments(record, [&](int i) {
        MarshalArgument(record->parameters[i], frame.values[i], frame.texts[i], frame.variants[i]);
      }))
    return;
  CallWithValues(numResult, strResult, record, frame.values, nullptr);
}

void DeclaredCallsRelease() {
  KeptCalls.clear();
  if (++KeptCallsFilling == 0) KeptCallsFilling = 1;
}

size_t DeclaredCallsKeptCount() { return KeptCalls.size(); }
