// run_error.h: the run's error state and the raiser that every layer calls.
// Only the declarations live down here; the raiser itself (engine/error.cpp)
// reports through the engine, which is why it stays there. The codes it
// raises are named beside their messages.
#pragma once

#include "platform/platform.h"
#include "resources/messages.h"

#include <stdint.h>

#include <string_view>

// What a statement loop must look at before its next statement, kept side
// by side so that the loops test all of it with one read of the record
// (nonzero when any of it wants a look) instead of one test each. Each
// field is the condition's own storage, reached by its name below and in
// engine/lifecycle.h, so whatever sets or clears a condition, from wherever,
// keeps the record true to it. The spare bytes stay 0.
struct StatementWatchRecord {
  uint32_t budget;   // StatementBudget
  uint8_t abort;     // AbortFlag
  uint8_t trace;     // TraceInstalled
  uint8_t spare[2];
};
extern StatementWatchRecord StatementWatch;
// Set by the first error (and Stop); cleared only by Quorvelin_Init.
inline constexpr uint8_t &AbortFlag = StatementWatch.abort;
extern int32_t LastErrorCode;    // 999999 for an error raised with code 0; never cleared
// The first error of a run wins: sets AbortFlag, records the code and reports;
// every later raise returns at once.
void RaiseRunTimeError(int32_t code, std::string_view additional);
// The same raise for an error that stands at the token the cursor is at,
// which a slot test looked at without reading it: the report names that token.
void RaiseRunTimeErrorAtNext(int32_t code, std::string_view additional);

// Engine code grows std::string and std::vector on a script's behalf, and that
// growth throws (bad_alloc, length_error) when memory runs out; no other
// exception arises in the engine. None may leave it: the places where control
// enters the engine (the exports, the handler calls, the statement loops)
// catch it in a function-try-block or a try around the loop, which costs nothing
// while nothing throws, and turn it into error 0 "Out of memory", as a heap
// block that cannot be had. The run then unwinds by AbortFlag as usual.
void RaiseCaughtOutOfMemory() noexcept;
template <typename Result>
inline Result CaughtOutOfMemory(Result fallback) noexcept {
  RaiseCaughtOutOfMemory();
  return fallback;
}
// A new dynamic string holding text: null for the empty text, and null with
// error 0 raised when memory cannot hold the copy (never the empty text in silence).
DynString TextCopy(std::string_view text);
