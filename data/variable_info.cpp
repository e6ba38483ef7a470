// The variable inspection keywords: VARIABLE_GetInfo shows a variable's
// bookkeeping and its first elements in message boxes; #DEF (also %DEF,
// VARIABLE_Exists, VARIABLE_Exist) tells whether a name is defined.
#include "data/data.h"

#include "core/run_error.h"
#include "engine/tokens.h"
#include "eval/eval.h"
#include "lib/text/text.h"

#include <stdint.h>
#include <string.h>

#include <string>

namespace {

// Both keywords read their operand at the cursor and judge it by the token globals that
// TokenGetNext leaves behind. VariableGetInfo takes a variable, a comma and a count, then
// VariableDumpText builds the report texts and shows them in message boxes. VariableExists reads
// one name with unknown identifiers allowed and answers 1 or 0.
enum : int32_t { ErrorExpectedComma = 21 };

// OK button, task-modal, set-foreground; no owner and no caption.
constexpr uint32_t DumpBoxStyle = 0x12000;

bool IsVariableToken() {
  // The token code alone is not enough: TokenVariable is tested too, so callers may use the record
  // without a null check.
  return (TokenCode == TokenClassGlobalVariable || TokenCode == TokenClassLocalVariable) && TokenVariable;
}

std::string NumberText(ExtendedValue x) { return NumberToText(x, 15, false); }

void AddLine(std::string &text, const char *label, ExtendedValue value) {
  text += label;
  text += NumberText(value);
  text += "\r\n";
}

std::string_view TrimmedName(const VariableRecord *record) {
  // The name sits in a fixed-size field, and strnlen stops at its end if the name fills it and
  // leaves no room for a terminator.
  std::string_view name(record->name, strnlen(record->name, sizeof record->name));
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

}  // namespace

// The record must not be null, but its data object may be; the lines that depend on the object
// then show 0.
std::string VariableInfoText(const VariableRecord *record) {
  const DataObject *object = record->dataObject;
  std::string text = "VarName:       ";
  text += TrimmedName(record);
  text += "\r\n";
  AddLine(text, "VarMainType:   ", record->mainType);
  AddLine(text, "VarSubType:    ", record->typeCode);
  AddLine(text, "VarIsConst:    ", record->isConst);
  AddLine(text, "VarIsArray:    ", record->isArray);
  AddLine(text, "VarNumberOfDim:", record->dims);
  AddLine(text, "VarArrayIsDim: ", record->dimensioned);
  AddLine(text, "VarDim1:       ", record->sizes[0]);
  AddLine(text, "VarDim2:       ", record->sizes[1]);
  AddLine(text, "VarDim3:       ", record->sizes[2]);
  // This is the address of the data object, not of the elements it manages.
  AddLine(text, "VarArrayPtr:   ", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object)));
  AddLine(text, "VarTotalSize:  ", object ? DataObjectGetTotalBytes(object) : 0);
  AddLine(text, "TotalDims:     ", object ? object->dimCount : 0);
  AddLine(text, "TotalElemets:  ", object ? object->count : 0);
  text += "-------------  \r\n";
  static const char *const lowerLabels[4] = {"lBound 1       ", "lBound 2       ", "lBound 3       ",
                                             "lBound 4       "};
  static const char *const upperLabels[4] = {"uBound 1       ", "uBound 2       ", "uBound 3       ",
                                             "uBound 4       "};
  for (int k = 0; k < 4; ++k) AddLine(text, lowerLabels[k], object ? object->lowerBounds[k] : 0);
  for (int k = 0; k < 4; ++k) AddLine(text, upperLabels[k], object ? object->dimSizes[k] : 0);
  return text;
}

std::string VariableElementsText(const VariableRecord *record, int64_t count) {
  std::string text;
  // Only numbers and strings can be listed; for other kinds the result is empty.
  if (record->mainType != MainTypeNumber && record->mainType != MainTypeString) return text;
  int32_t first = 1;
  // Links are followed once, before the loop, and the loop then counts through the object reached.
  // Its count, not that of the record's own object, limits the list.
  DataObject *last = ElementTarget(record->dataObject, first);
  if (!last || !last->dataPtr) return text;
  // The smaller of the two, so asking for 10 elements of an array of 3 lists 3. The comparison is
  // made in 64 bits because the requested count may exceed 32.
  const int64_t shown = count < last->count ? count : last->count;
  for (int32_t i = 1; i <= shown; ++i) {
    text += NumberText(i);
    text += ":";
    if (record->mainType == MainTypeNumber) {
      text += NumberText(ElementGetNumber(last, i));
    } else {
      DynString value = ElementLoadString(last, i);
      text += DynStrView(value);
      // The loaded string belongs to this loop and is freed on each pass, after its characters
      // have been appended.
      DynStrFree(value);
    }
    text += "\r\n";
  }
  return text;
}

ExtendedValue VariableDumpText(VariableRecord *record, int64_t count) {
  PlatformMessageBox(PlatformDefaultCaption, VariableInfoText(record), DumpBoxStyle, 0);
  // A count of 0 or less shows the bookkeeping box alone.
  if (count > 0) PlatformMessageBox(PlatformDefaultCaption, VariableElementsText(record, count), DumpBoxStyle, 0);
  return 0;
}

ExtendedValue VariableGetInfo() {
  TokenGetNext();
  // Anything other than a variable ends the keyword with 0 and raises no error here.
  if (AbortFlag || !IsVariableToken()) return 0;
  // Kept now, because reading the comma and the count moves on to other tokens and can replace
  // TokenVariable.
  VariableRecord *record = TokenVariable;
  if (!TokenTakeIfCode(OpComma)) {
    RaiseRunTimeError(ErrorExpectedComma, "");
    return 0;
  }
  ExtendedValue count = 0;
  Quorvelin_ParseNumber(&count);
  if (AbortFlag) return 0;
  return VariableDumpText(record, RoundToInt64(count));
}

ExtendedValue VariableExists() {
  // The former setting is saved and put back, not simply cleared, in case it was already on. With
  // it on, an undefined name can be read and answered with 0.
  const uint8_t saved = AllowUnknownIdentifiers;
  AllowUnknownIdentifiers = 1;
  // The flag must already be set here: without a parenthesis, this test looks at the name itself.
  const bool opened = TokenTakeIfCode(OpOpenParen);
  TokenGetNext();
  AllowUnknownIdentifiers = saved;
  // Constants and equates count whether the reader gives them as variables or
  // as literals holding their value.
  const bool defined = IsVariableToken() || TokenClass == TokenClassNumberLiteral ||
                       TokenClass == TokenClassStringLiteral;
  // The closing parenthesis is required only if one was opened. The answer was worked out
  // beforehand, since taking this token can change the token globals it rests on.
  if (opened && !AbortFlag && !TokenTakeIfCode(OpCloseParen)) RaiseRunTimeError(20, "");
  return defined ? 1 : 0;
}
