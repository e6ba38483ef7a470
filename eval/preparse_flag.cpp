// The pre-parse flag that the keyword registry reads, defined here until the
// statement dispatcher that owns it is in the tree.
#include "engine/engine.h"

uint8_t PreParseActive = 0;
