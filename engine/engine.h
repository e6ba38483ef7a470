// engine.h: the interpreter core's whole face, for the files that use every
// part of it (the statement executor, a module's declarations, the unit
// tests' fixtures); every other file includes the parts it uses.
#pragma once

#include "core/core.h"
#include "core/run_error.h"
#include "data/data.h"
#include "engine/error_report.h"
#include "engine/keywords.h"
#include "engine/lifecycle.h"
#include "engine/loader.h"
#include "engine/tokens.h"
#include "resources/messages.h"
