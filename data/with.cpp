// With blocks: the statement that opens one, the rows it fills, and the
// member paths that begin with "." and name an element of the innermost row's
// instance. The instance is fixed when the block opens; every "." reuses it.
// A row remembers the stack level it was opened at, so that a level released
// with blocks still open closes them instead of leaving a released record.
#include "data/data.h"

#include "core/run_error.h"
#include "engine/loader.h"
#include "engine/tokens.h"
#include "resources/messages.h"
#include "eval/eval.h"
#include "flow/flow.h"

namespace {

// OK button, task-modal, brought to the foreground.
constexpr uint32_t NestingBoxStyle = 0x12000;

int32_t RowAddress(const VariableRecord *record) {
  return static_cast<int32_t>(reinterpret_cast<uintptr_t>(record));
}

// The "." just read becomes the cursor again: a path walk starts on it. The
// read may have begun on blanks in front of it.
void GiveBackPoint() {
  int32_t at = SourcePosition - 1;
  if (at < 0 || SourceText[at] != '.') {
    at = TokenStartPosition;
    while (at < SourcePosition && SourceText[at] != '.') ++at;
  }
  SourcePosition = at;
}

}  // namespace

void WithLevelRaise() {
  WithLevel += 1;
  if (WithLevel >= 1 && WithLevel <= WithStackLevels) WithStackRowLevel[WithLevel - 1] = StackLevel;
}

void WithRowsRelease(int32_t level) {
  bool open = false;
  while (WithStack && WithLevel >= 1 && WithLevel <= WithStackLevels && WithStackRowLevel[WithLevel - 1] >= level) {
    open = true;
    WithStackPop();
  }
  // After an error or Stop the run has ended already; nothing more to tell.
  if (open && !AbortFlag) RaiseRunTimeError(ErrWithBlock, "");
}

VariableRecord *WithRowVariable(int32_t &elementIndex) {
  elementIndex = 0;
  if (WithLevel < 1 || WithLevel > WithStackLevels || !WithStack) return nullptr;
  auto *record = reinterpret_cast<VariableRecord *>(static_cast<uintptr_t>(static_cast<uint32_t>(WithStack[WithLevel - 1])));
  if (record) elementIndex = WithStack[WithLevel - 1 + WithStackLevels];
  return record;
}

ExtendedValue With() {
  InlineGetToken();
  if (AbortFlag) return 0;
  VariableRecord *record = TokenVariable;
  if ((TokenCode != TokenClassGlobalVariable && TokenCode != TokenClassLocalVariable) || TokenClass != TokenClassUdt ||
      !record) {
    RaiseRunTimeError(ErrUdtVariableExpected, "");
    return 0;
  }
  if (!WithStack) return 0;
  if (WithLevel >= WithStackLevels) {
    // No 26th row: the message, then the run stops with the level left at 25.
    PlatformMessageBox(PlatformDefaultCaption, "Runtime error: too many nested WITH clause", NestingBoxStyle, 0);
    RaiseRunTimeError(ErrWithBlock, "");
    return 0;
  }
  WithLevelRaise();
  const int32_t row = WithLevel - 1;
  WithStack[row] = RowAddress(record);
  if (record->isArray) {
    if (!record->dimensioned) {
      RaiseRunTimeError(ErrVariableNotDimensioned, "");
      return 0;
    }
    WithStack[row + WithStackLevels] = ElementIndexInStatement(record, 0, 0);
  } else {
    WithStack[row + WithStackLevels] = 1;
  }
  return 0;
}

VariableRecord *WithRowAtPoint(int32_t &elementIndex) {
  VariableRecord *record = WithRowVariable(elementIndex);
  if (!record) return nullptr;
  InlineGetToken();
  if (AbortFlag) return nullptr;
  GiveBackPoint();
  return record;
}

int32_t WithMemberValue(ExtendedValue &number, DynString &text, int32_t *pathStart, bool *plainNumber) {
  int32_t elementIndex = 0;
  VariableRecord *record = WithRowVariable(elementIndex);
  if (!record) return 0;
  GiveBackPoint();
  if (pathStart) *pathStart = SourcePosition;
  UdtPlace place;
  if (!UdtPathWalk(0, 1, 0, record, elementIndex, place, 0)) return 0;
  if (plainNumber) *plainNumber = UdtPlaceIsPlainNumber(place);
  return UdtPlaceValue(place, number, text);
}

int32_t WithMemberMainType(bool &changes) {
  changes = false;
  int32_t elementIndex = 0;
  VariableRecord *record = WithRowVariable(elementIndex);
  if (!record) return 0;
  GiveBackPoint();
  UdtPlace place;
  if (!UdtPathWalk(0, 1, 0, record, elementIndex, place, 0)) return 0;
  return UdtPlaceMainType(place, changes);
}

void WithMemberStatement() {
  int32_t elementIndex = 0;
  VariableRecord *record = WithRowVariable(elementIndex);
  if (!record) return;
  GiveBackPoint();
  AssignUdtVariable(record, elementIndex, 1);
}
