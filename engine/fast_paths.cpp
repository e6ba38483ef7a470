// The fast paths' switches and their one setting for the whole engine.
#include "engine/fast_paths.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// Defines the process-wide flags as plain globals that start at 1, so the fast paths are on before
// any function here runs. The environment reader can only turn them off, and does so through the
// common setter. The failure reporter stands apart: it reads no switch and ends the process.
uint8_t StatementMemoEnabled = 1;
uint8_t AtomMemoEnabled = 1;
int32_t CallOperandsInLine = 1;
uint8_t TypeMemoEnabled = 1;
uint8_t ExprReplayEnabled = 1;
uint8_t ExprReplayWholeEnabled = 1;
uint8_t ExprReplayTypedWholeEnabled = 1;
uint8_t ExprReplayStampEnabled = 1;
uint8_t TextBorrowEnabled = 1;
uint8_t TextComparisonInOneStep = 1;
uint8_t TextJoinInOneBlock = 1;
uint8_t AppendInPlaceEnabled = 1;
uint8_t FrameSlotsEnabled = 1;
uint8_t KeptLevelsEnabled = 1;
uint8_t CallerLevelEnabled = 1;
uint8_t DeclarationMemoEnabled = 1;
uint8_t SkipMemoEnabled = 1;
uint8_t CaseItemsMemoEnabled = 1;
uint8_t ScanTargetMemoEnabled = 1;
uint8_t DeclaredCallsKept = 1;
uint8_t UsingRoomsKept = 1;
uint8_t MemberPathMemoEnabled = 1;
uint8_t MemberReplayEnabled = 1;

void FastPathsSetAll(uint8_t on) {
  // This list is kept by hand: a new byte switch left out of it and of the assignments below would
  // stay at 1 under "off".
  uint8_t *const switches[] = {&StatementMemoEnabled,  &ExprReplayEnabled,       &ExprReplayWholeEnabled,
                               &TextBorrowEnabled,     &TextComparisonInOneStep, &TextJoinInOneBlock,
                               &AppendInPlaceEnabled,  &FrameSlotsEnabled,       &KeptLevelsEnabled,
                               &DeclarationMemoEnabled,  &SkipMemoEnabled,
                               &CaseItemsMemoEnabled,  &ScanTargetMemoEnabled,   &AtomMemoEnabled,
                               &TypeMemoEnabled,        &MemberPathMemoEnabled, &MemberReplayEnabled,
                               &ExprReplayTypedWholeEnabled, &ExprReplayStampEnabled};
  // Any nonzero argument is stored as 1, so 4 gives 1.
  for (uint8_t *s : switches) *s = on ? 1 : 0;
  DeclaredCallsKept = on ? 1 : 0;
  UsingRoomsKept = on ? 1 : 0;
  // Being an int32_t, this one cannot go in the array of uint8_t pointers.
  CallOperandsInLine = on ? 1 : 0;
}

void FastPathsFromEnvironment() {
  // getenv gives null when the variable is unset, hence the test before strcmp. The match is
  // exact: "OFF" or "0" changes nothing.
  const char *setting = getenv("QV_FAST_PATHS");
  if (setting && strcmp(setting, "off") == 0) FastPathsSetAll(0);
}

void FastPathCheckFailed(const char *shortcut, const char *what) {
  fprintf(stderr, "fast path check failed: %s: %s\n", shortcut, what);
  // abort need not flush stdio buffers, so the message is pushed out first.
  fflush(stderr);
  abort();
}
