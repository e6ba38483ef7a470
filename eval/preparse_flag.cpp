// The pre-parse flag that the keyword registry reads, defined here until the
// statement dispatcher that owns it is in the tree; weak, so the dispatcher's
// own definition takes its place.
#include "engine/engine.h"

__attribute__((weak)) uint8_t PreParseActive = 0;
