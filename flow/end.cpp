// END IF, END SELECT, END WITH and END FUNCTION in the main flow, and the two
// closing operations the executor and the scans share with it.
#include "flow/flow_internal.h"

#include "data/data.h"
#include "engine/tokens.h"

void WithStackPop() {
  if (WithLevel >= 1 && WithLevel <= WithStackLevels && WithStack) {
    WithStack[WithLevel - 1] = 0;
    WithStack[WithLevel - 1 + WithStackLevels] = 0;
    WithStackRowLevel[WithLevel - 1] = 0;
  }
  WithLevel -= 1;
  if (WithLevel < 0) RaiseRunTimeError(ErrWithBlock, "");
}

void CheckSelectLevel() {
  if (SelectLevel < 0) RaiseRunTimeError(ErrRunTime, "END SELECT");
}

// Taken into the main flow's memoised pass by the link-time optimiser (a
// build without it keeps the call, hence the silenced warning).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
[[gnu::always_inline]] void End() {
  ReadWordOrDelimiter();
  switch (TokenCode) {
    case KeywordIdIf:
      IfLevel -= 1;
      break;
    case KeywordIdSelect:
      SelectLevel -= 1;
      CheckSelectLevel();
      break;
    case KeywordIdWith:
      WithStackPop();
      break;
    case KeywordIdFunction:
    case KeywordIdSub:
      break;   // reached by the main flow, e.g. after EXIT FUNCTION outside a function
    default:
      RaiseRunTimeError(ErrEndStatement, "");
      break;
  }
}
#pragma GCC diagnostic pop
