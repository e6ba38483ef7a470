// procs.h: the procedures' face to the rest of the engine: the dictionaries of
// script functions, classes and the libraries of declared functions, and the
// call stack that the start-up makes and script calls push.
#pragma once

#include "core/core.h"

#include <stdint.h>

// ---- Library dictionary and the call stack (made by the start-up) ----
inline HashTable *LibraryDictionary = nullptr;    // 3049 buckets

inline int32_t CallDepth = 0;
inline int32_t CallStackCapacity = 0;
inline DataObject *ReturnPositionStack = nullptr;   // Long
inline DataObject *StringResultStack = nullptr;     // String
inline DataObject *NumberResultStack = nullptr;     // Extended
