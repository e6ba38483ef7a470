// The Variant assignment statement: v = number [As type], v = text, v = w (a
// copy of another Variant), v = w() (a whole Variant array as one Variant
// holding a safe array), and value lists into consecutive elements of an
// array. Also the two rules that turn an evaluated value into a Variant,
// shared with argument binding and the Variant members of user-defined types.
#include "data/data.h"

#include "core/run_error.h"
#include "engine/keywords.h"
#include "engine/tokens.h"
#include "eval/eval.h"

#include <string.h>

namespace {

// The keyword ids of the type names that may follow As: Byte, Integer
// (Boolean, Int16), Word, DWord, Long, Quad, Single, Double, Currency, Extended.
enum : int32_t {
  IdByte = 1, IdInteger = 2, IdWord = 3, IdDWord = 4, IdLong = 5, IdQuad = 6, IdSingle = 7, IdDouble = 8,
  IdCurrency = 9, IdExtended = 10
};

// The type a number takes without As, from the VARTYPE of the Variant the right
// side began with (0: none).
int32_t TypeIdOfReported(uint8_t reportedType) {
  switch (reportedType) {
    case VT_I1: case VT_UI1: return IdByte;
    case VT_INT: case VT_I2: case VT_BOOL: return IdInteger;
    case VT_UINT: case VT_UI2: return IdWord;
    case VT_UI4: return IdDWord;
    case VT_I4: return IdLong;
    case VT_UI8: case VT_I8: return IdQuad;
    case VT_R4: return IdSingle;
    case VT_CY: return IdCurrency;
    default: return IdDouble;
  }
}

// The type ids 1 to 9 are the type codes; the value is stored as a
// compound operator stores it (Integer and Long saturate, Single and Currency
// are not rounded to decimals first). Extended goes into a Double.
void StoreTyped(QvVariant &variant, ExtendedValue value, int32_t typeId) {
  static const uint16_t VariantTypes[] = {VT_R8, VT_UI1, VT_I2, VT_UI2, VT_UI4, VT_I4, VT_I8, VT_R4, VT_R8, VT_CY};
  if (typeId < IdByte || typeId > IdCurrency) typeId = IdDouble;
  variant.vt = VariantTypes[typeId];
  NumberStoreTyped(reinterpret_cast<uint8_t *>(&variant.u), static_cast<uint8_t>(typeId), value,
                   StoreRule::Saturating);
}

// The element a store reaches; error 0 for storage at address 0.
DataObject *StoreTarget(VariableRecord *variable, int32_t &index) {
  DataObject *last = ElementTarget(variable->dataObject, index);
  if (ElementExists(last, index)) return last;
  if (last && !last->dataPtr) RaiseRunTimeError(ErrRunTime, NoMemoryText);
  else RaiseRunTimeError(ErrSubscriptOutOfRange, "");
  return nullptr;
}

// Moves the work Variant into the element (the element's old content is
// released); the work Variant is left empty either way.
void StoreWork(VariableRecord *variable, int32_t index, QvVariant &work) {
  if (DataObject *last = StoreTarget(variable, index)) {
    ElementStoreVariantRaw(last, &work, index);
    VariantInit(&work);
  } else {
    VariantClear(&work);
  }
}

// v = w(): a Variant holding a new safe array of copies of w's elements along
// its first dimension.
void StoreWholeArray(VariableRecord *target, int32_t index, VariableRecord *source) {
  if (!source->dimensioned) {
    RaiseRunTimeError(ErrVariableNotDimensioned, "");
    return;
  }
  int32_t first = 1;
  DataObject *from = ElementTarget(source->dataObject, first);
  if (!from || !from->dataPtr || from->typeCode != TypeCodeVariant) {
    RaiseRunTimeError(ErrRunTime, NoMemoryText);
    return;
  }
  const int32_t size = from->dimSizes[0] > 0 ? from->dimSizes[0] : from->count;
  QvSafeArray *array = SafeArrayCreateVector(VT_VARIANT, 1, static_cast<uint32_t>(size));
  if (!array) {
    RaiseCaughtOutOfMemory();
    return;
  }
  QvVariant work;
  VariantInit(&work);
  work.vt = VT_ARRAY | VT_VARIANT;
  work.u.parray = array;
  for (int32_t i = 1; i <= size; ++i) {
    QvVariant element;
    memcpy(&element, from->elementData + static_cast<uint32_t>(i - 1) * sizeof(QvVariant), sizeof element);
    QvVariant copy;
    VariantInit(&copy);
    if (VariantCopyInd(&copy, &element) == VariantOutOfMemory) {
      VariantClear(&work);
      RaiseCaughtOutOfMemory();
      return;
    }
    memcpy(SafeArrayElement(array, i), &copy, sizeof copy);
  }
  StoreWork(target, index, work);
}

// v = w for a scalar w: a copy of w's Variant, whatever it holds.
void StoreCopy(VariableRecord *target, int32_t index, VariableRecord *source) {
  int32_t from = 1;
  DataObject *last = ElementTarget(source->dataObject, from);
  QvVariant work;
  VariantInit(&work);
  if (ElementExists(last, from)) ElementLoadVariant(last, work, from);
  if (AbortFlag) {
    VariantClear(&work);
    return;
  }
  StoreWork(target, index, work);
}

enum class Step { Stored, Complete, Failed };

// One value of the right side into element index.
Step AssignValue(VariableRecord *variable, int32_t index) {
  const int32_t start = SourcePosition;
  uint8_t variantMark = 0, reportedType = 0;
  int32_t mainType = DetermineTypeEx(variantMark, reportedType);
  if (AbortFlag) return Step::Failed;
  if (variantMark) {
    InlineGetToken();
    VariableRecord *source = TokenVariable;
    if (TokenClass == TokenClassVariantVariable && source) {
      if (!source->isArray) {
        StoreCopy(variable, index, source);
        return AbortFlag ? Step::Failed : Step::Complete;
      }
      if (TokenTakeIfCode(OpOpenParen) && TokenTakeIfCode(OpCloseParen)) {
        StoreWholeArray(variable, index, source);
        return AbortFlag ? Step::Failed : Step::Complete;
      }
      // An element of a Variant array, or the array without parentheses, is
      // read as a string expression: its text is stored.
      mainType = MainTypeString;
    }
    // A right side whose Variant stands behind a sign or a parenthesis is
    // evaluated as the expression it is.
    SourcePosition = start;
  }
  QvVariant work;
  VariantInit(&work);
  if (mainType == MainTypeNumber) {
    ExtendedValue value = 0;
    Quorvelin_ParseNumber(&value);
    if (AbortFlag) return Step::Failed;
    VariantFromNumber(work, value, reportedType);
  } else if (mainType == MainTypeString) {
    DynString text = nullptr;
    ParseStringText(text);
    if (!AbortFlag) VariantFromString(work, DynStrView(text));
    DynStrFree(text);
  } else {
    // Neither a number nor a text: nothing to store, and the element keeps its value.
    RaiseRunTimeError(ErrAssignmentTypeNotSupported, "");
  }
  if (AbortFlag) {
    VariantClear(&work);
    return Step::Failed;
  }
  StoreWork(variable, index, work);
  return AbortFlag ? Step::Failed : Step::Stored;
}

}  // namespace

void VariantFromNumber(QvVariant &variant, ExtendedValue value, uint8_t reportedType) {
  VariantClear(&variant);
  VariantInit(&variant);
  int32_t typeId = TypeIdOfReported(reportedType);
  if (Quorvelin_GetKeywordSpeficic_Single(1, 1, KeywordIdAs) == KeywordIdAs) {
    typeId = Quorvelin_GetKeywordSpeficic(0, 0, IdByte, IdInteger, IdInteger, IdWord, IdDWord, IdLong, IdQuad,
                                          IdDouble, IdExtended, IdSingle, IdCurrency, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                          0, 0, 0, 0, 0);
    if (AbortFlag || typeId == 0) return;
  }
  StoreTyped(variant, value, typeId);
}

void VariantFromString(QvVariant &variant, std::string_view text) {
  VariantClear(&variant);
  VariantInit(&variant);
  variant.vt = VT_BSTR;
  // The port's Variant strings hold the engine's byte text; the empty text is
  // the null string. A copy memory cannot hold raises error 0.
  variant.u.bstrVal = TextCopy(text);
}

void AssignVariantVariable() {
  VariableRecord *variable = TokenVariable;
  if (!variable || AbortFlag) return;
  int32_t index = 1;
  if (variable->isArray && !StatementArrayIndex(variable, 0, index)) return;
  // Only "=" assigns a Variant: a compound operator, or an arithmetic one
  // written apart from the "=", is refused rather than half applied.
  InlineGetToken();
  if (AbortFlag) return;
  if (TokenCode != OpAssign) {
    RaiseRunTimeError(ErrEqualSignExpected, "");
    return;
  }
  for (;;) {
    if (AssignValue(variable, index) != Step::Stored) return;
    if (!variable->isArray || !Quorvelin_CheckComma_Optional()) return;
    int32_t next = index;
    DataObject *last = ElementTarget(variable->dataObject, next);
    if (!last || index >= last->count) {
      RaiseRunTimeError(ErrSubscriptOutOfRange, "");
      return;
    }
    ++index;
  }
}
