// data.h: the data model's face to the rest of the engine: stack levels and
// their variable dictionaries, the dictionary of user-defined types and the
// With stack, which the start-up makes and the executor reads.
#pragma once

#include "core/core.h"

#include <stdint.h>

// ---- Record size and the With stack (made by the start-up) ----

inline int32_t VariableRecordSize = 0;   // 151 once the engine has started

inline constexpr int32_t WithStackLevels = 25;
inline DataObject *WithStackBlock = nullptr;   // Long, 25 by 2 elements
// The block's elements: level n's VariableRecord at WithStack[n - 1], its
// element index at WithStack[n - 1 + WithStackLevels].
inline int32_t *WithStack = nullptr;
inline int32_t WithLevel = 0;                  // open With blocks; the start-up leaves it alone
