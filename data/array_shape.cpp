// The shape and contents of existing arrays: UBound and LBound, ReDim, Reset
// and the module export that redimensions by record. The data object does the
// storage work; here the statements are read and checked, and the record's
// sizes are kept equal to the data object's, for the subscript range test
// trusts them.
#include "data/data.h"

#include "core/run_error.h"
#include "engine/tokens.h"
#include "resources/messages.h"
#include "eval/eval.h"

#include <math.h>

namespace {

enum : int32_t { KwPreserve = 405, KwAs = 409, KwAt = 401 };

bool IsVariableToken() {
  return (TokenCode == TokenClassGlobalVariable || TokenCode == TokenClassLocalVariable) && TokenVariable;
}

VariableRecord *FollowLinks(VariableRecord *record) {
  for (int hops = 0; record && record->link && hops < 4096; ++hops) record = record->link;
  return record;
}

void ReadTokenAllowingUnknown() {
  const uint8_t saved = AllowUnknownIdentifiers;
  AllowUnknownIdentifiers = 1;
  InlineGetToken();
  AllowUnknownIdentifiers = saved;
}

// The bound a UBound or LBound dimension argument names: dimension 0 means
// 1, anything outside 1 to 4 (a NaN too) names none (0), the rest rounds to
// the nearest dimension, ties to even (2.5 reads 2, 3.5 reads 4).
int32_t DimensionNumber(ExtendedValue value) {
  if (value == 0) return 1;
  if (!(value >= 1 && value <= 4)) return 0;
  const int32_t d = RoundToInt32(value);
  return d >= 1 && d <= 4 ? d : 0;
}

ExtendedValue ArrayBound(bool upper) {
  const bool opened = Quorvelin_CheckOpenParens_Optional() != 0;
  ReadTokenAllowingUnknown();
  if (AbortFlag) return 0;
  if (!IsVariableToken()) {
    RaiseRunTimeError(ErrNotAVariable, "");
    return 0;
  }
  VariableRecord *record = FollowLinks(TokenVariable);
  if (!record->isArray) {
    RaiseRunTimeError(ErrArrayExpected, "");
    return 0;
  }
  ExtendedValue dimension = 0;
  if (TokenTakeIfCode(OpOpenParen)) {
    Quorvelin_ParseNumber(&dimension);
    if (AbortFlag || !Quorvelin_CheckCloseParens_Mandatory()) return 0;
  } else if (TokenTakeIfCode(OpComma)) {
    Quorvelin_ParseNumber(&dimension);
    if (AbortFlag) return 0;
  }
  ExtendedValue result = 0;
  const DataObject *object = record->dataObject;
  if (record->dimensioned && object) {
    const int32_t d = DimensionNumber(dimension);
    if (d) result = upper ? object->dimSizes[d - 1] : object->lowerBounds[d - 1];
  }
  if (opened && !ExpectCloseParens(0)) return 0;
  return result;
}

// A size as read: rounded, ties to even; one below 0 (or a NaN) counts as 0,
// one of 2^31 or more is refused with error 400.
bool RoundedSize(ExtendedValue value, int32_t &size) {
  if (RoundHalfEven(value) >= 0x1p31L) {
    RaiseRunTimeError(ErrSubscriptOutOfRange, "");
    return false;
  }
  size = RoundToInt32(value);
  if (size < 0) size = 0;
  return true;
}

// Releases the strings and Variants held by instances first .. first + count - 1
// of a record array, through a view of just those instances.
void ReleaseInstances(const VariableRecord *record, DataObject *object, int32_t first, int32_t count) {
  if (record->mainType != MainTypeUdt || !record->udt || !object || count <= 0) return;
  DataObject view = *object;
  view.link = nullptr;
  view.count = count;
  view.dataPtr = view.elementData =
      object->dataPtr + static_cast<uint32_t>(first - 1) * static_cast<uint32_t>(object->elementSize);
  UdtReleaseObjectStrings(record->udt, &view);
}

// The redimension both ReDim and the export end in. sizes are 0 or above; a
// count or byte size beyond 2147483647 raises 400 with nothing changed. The
// record's sizes follow the data object's (a first size of 0 makes one
// element, so it is stored as 1). False after an error.
bool RedimApply(VariableRecord *record, uint8_t preserve, const int32_t (&sizes)[3], uint32_t address) {
  DataObject *object = record->dataObject;
  if (!object) return false;
  const int32_t d1 = sizes[0] == 0 ? 1 : sizes[0];
  int64_t count = d1;
  if (sizes[1] > 0) count *= static_cast<int64_t>(sizes[1]) * (sizes[2] > 0 ? sizes[2] : 1);
  if (count > INT32_MAX || count * (object->elementSize > 0 ? object->elementSize : 0) > INT32_MAX) {
    RaiseRunTimeError(ErrSubscriptOutOfRange, "");
    return false;
  }
  // The instances the data object is about to drop give up what they hold.
  const int32_t kept = preserve ? static_cast<int32_t>(count < object->count ? count : object->count) : 0;
  ReleaseInstances(record, object, kept + 1, object->count - kept);
  DataObjectRedim(object, preserve, d1, sizes[1], sizes[2], 0, address);
  if (AbortFlag) return false;
  record->sizes[0] = d1;
  record->sizes[1] = sizes[1];
  record->sizes[2] = sizes[2];
  if (record->isAt && address) record->atAddress = address;
  return true;
}

void ReDimStatement() {
  InlineGetToken();
  if (AbortFlag) return;
  uint8_t preserve = 0;
  if (TokenClass == TokenClassKeyword && TokenCode == KwPreserve) {
    preserve = 1;
    InlineGetToken();
    if (AbortFlag) return;
  }
  if (!IsVariableToken()) {
    RaiseRunTimeError(ErrVariableExpected, "");
    return;
  }
  VariableRecord *record = TokenVariable;
  if (!record->isArray) {
    RaiseRunTimeError(ErrArrayExpected, "");
    return;
  }
  if (record->isAt) {
    if (preserve) {
      RaiseRunTimeError(ErrRedimPreserveAbsolute, "");
      return;
    }
    preserve = 1;  // its memory is not the engine's to clear
  }
  if (!TokenTakeIfCode(OpOpenParen)) {
    if (!RedimApply(record, preserve, {1, 0, 0}, 0)) return;
    record->dimensioned = 0;
    record->dims = 1;
    return;
  }
  int32_t sizes[3] = {0, 0, 0};
  int32_t count = 0;
  for (;;) {
    ExtendedValue value = 0;
    Quorvelin_ParseNumber(&value);
    if (AbortFlag || !RoundedSize(value, sizes[count])) return;
    ++count;
    const bool comma = Quorvelin_CheckComma_Optional() != 0;
    if (!comma || count == 3 || AbortFlag) break;
  }
  if (AbortFlag || !Quorvelin_CheckCloseParens_Mandatory()) return;
  if (TokenAccept(KwAs, 1)) {
    TokenGetNext();
    if (AbortFlag) return;
    if (MainTypeOf(TokenCode) != record->mainType || TypeCodeNormalize(TokenCode) != record->typeCode) {
      RaiseRunTimeError(ErrRedimTypeDiffers, "");
      return;
    }
  }
  uint32_t address = 0;
  if (record->isAt && TokenAccept(KwAt, 1)) {
    ExtendedValue value = 0;
    Quorvelin_ParseNumber(&value);
    if (AbortFlag) return;
    address = static_cast<uint32_t>(static_cast<uint64_t>(RoundToInt64(value)));
  }
  if (AbortFlag || !RedimApply(record, preserve, sizes, address)) return;
  record->dimensioned = 1;
  record->dims = static_cast<uint8_t>(count);
}

// Resets one element (index above 0) or every element (0) of the storage a
// record's reads reach; records give up their strings and Variants first.
void ResetStorage(VariableRecord *record, int32_t index) {
  int32_t target = index == 0 ? 1 : index;
  DataObject *last = ElementTarget(record->dataObject, target);
  if (!last || !last->dataPtr) return;
  // A by-reference scalar stands for one element of its caller's storage.
  if (record->dataObject->refIndex) index = target;
  if (index == 0) ReleaseInstances(record, last, 1, last->count);
  else if (index <= last->count) ReleaseInstances(record, last, index, 1);
  ElementReset(last, index, 0, 0, 0);
}

}  // namespace

ExtendedValue UBound() { return ArrayBound(true); }
ExtendedValue LBound() { return ArrayBound(false); }

void ReDim() {
  if (AbortFlag) return;
  // An undefined name anywhere in the statement comes back as such, so that
  // the array position reports 254 rather than the reader's own error.
  const uint8_t saved = AllowUnknownIdentifiers;
  AllowUnknownIdentifiers = 1;
  ReDimStatement();
  AllowUnknownIdentifiers = saved;
}

void Reset() {
  if (AbortFlag) return;
  do {
    InlineGetToken();
    if (AbortFlag) return;
    if (!IsVariableToken()) {
      RaiseRunTimeError(ErrVariableExpected, "");
      return;
    }
    VariableRecord *record = TokenVariable;
    int32_t index = 1;
    if (record->isArray) {
      index = ElementIndexInStatement(record, 1, 1);
      if (AbortFlag) return;
    }
    ResetStorage(record, index);
  } while (!AbortFlag && Quorvelin_CheckComma_Optional());
}

QV_API int32_t QV_STDCALL Quorvelin_VariableRedim(void *recordPointer, int32_t preserve, int32_t size1,
                                                  int32_t size2, int32_t size3) try {
  if (static_cast<int64_t>(size1) + size2 + size3 <= 0) {
    RaiseRunTimeError(0, "Sum of dimension's elements equal zero");
    return 0;
  }
  VariableRecord *record = FollowLinks(static_cast<VariableRecord *>(recordPointer));
  if (!record) {
    RaiseRunTimeError(ErrVariableExpected, "");
    return 0;
  }
  if (!record->isArray) {
    RaiseRunTimeError(ErrArrayExpected, "");
    return 0;
  }
  const int32_t sizes[3] = {size1 < 0 ? 0 : size1, size2 < 0 ? 0 : size2, size3 < 0 ? 0 : size3};
  // Memory placed at an address is never the engine's to clear.
  const uint8_t keep = preserve || record->isAt ? 1 : 0;
  if (!RedimApply(record, keep, sizes, 0)) return 0;
  record->dimensioned = 1;
  record->dims = sizes[2] > 0 ? 3 : sizes[1] > 0 ? 2 : sizes[0] > 0 ? 1 : 0;
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}
