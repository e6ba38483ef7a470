// run_error.h: the run's error state and the raiser that every layer calls.
// Only the declarations live down here; the raiser itself (engine/error.cpp)
// reports through the engine, which is why it stays there. The codes it
// raises are named beside their messages.
#pragma once

#include "platform/platform.h"
#include "resources/messages.h"

#include <stdint.h>

#include <string_view>

extern uint8_t AbortFlag;        // set by the first error (and Stop); cleared only by Quorvelin_Init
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
