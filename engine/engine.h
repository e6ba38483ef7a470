// engine.h: the interpreter core's face to the rest of the engine: the error
// state and raiser, the token cache with its cursor globals, the keyword
// registry, the loader's source text and line tables, and the lifecycle globals.
#pragma once

#include "core/core.h"

#include <stdint.h>

#include <string_view>

// ---- Run-time errors (engine/error.cpp) ----
extern uint8_t AbortFlag;        // set by the first error (and Stop); cleared only by Quorvelin_Init
extern int32_t LastErrorCode;    // 999999 for an error raised with code 0; never cleared
// The first error of a run wins: sets AbortFlag, records the code and reports;
// every later raise returns at once.
void RaiseRunTimeError(int32_t code, std::string_view additional);

// ---- Message table and error report (engine/error.cpp, engine/error_report.cpp) ----
// (declarations follow)


// ---- Token record, codes and cursor (engine/token.cpp, engine/scanner.cpp) ----
// (declarations follow)


// ---- Delimiter checks and token interface (engine/token_api.cpp) ----
// (declarations follow)


// ---- Keyword registry, built-in table and handler callers (engine/keywords.cpp) ----
// (declarations follow)


// ---- Script loader and preprocessor (engine/loader.cpp) ----
// (declarations follow)


// ---- Statement dispatcher and executor (engine/executor.cpp) ----
// (declarations follow)


// ---- Host entry points and lifecycle (engine/lifecycle.cpp) ----
// (declarations follow)

