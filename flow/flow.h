// flow.h: the control-flow statements' face to the rest of the engine: the
// nesting levels and the fixed stores of the loops and of Select, which the
// start-up makes and the block statements, scans and executor share.
#pragma once

#include "core/core.h"

#include <stdint.h>

#include <vector>

// ---- Nesting stores and levels (made by the start-up) ----
// The stores live from Quorvelin_Init for the life of the engine; the block
// statements that fill them are built with their own handlers.
inline constexpr int32_t DoStackTop = 25;          // DoStack holds indices 0 to 25
inline constexpr int32_t WhileStackSize = 64;
inline constexpr int32_t ForRecordCount = 64;
inline constexpr int32_t ForRecordSize = 78;       // bytes per element of ForRecords
inline constexpr int32_t SelectStackSize = 32;

inline int32_t DoStack[DoStackTop + 1];
inline DataObject *ForRecords = nullptr;           // 64 elements of type 60, 78 bytes each
inline DataObject *WhileStackBlock = nullptr;      // Long, 64 elements
inline int32_t *WhileStack = nullptr;              // the block's elements: level n at WhileStack[n - 1]

// One open SELECT block.
struct SelectRecord {
  int32_t ValueType;        // 20 number, 30 string
  ExtendedValue NumericValue;
  int32_t StringIndex;
  int32_t Matched;
};
inline SelectRecord SelectRecords[SelectStackSize + 1];   // indices 1 to 32
inline DynString SelectStrings[SelectStackSize + 1];      // indices 1 to 32

inline int32_t ForLevel = 0, DoLevel = 0, IfLevel = 0, WhileLevel = 0, SelectLevel = 0;
// Loop back edges pump one message while non-zero; Run sets it, DoEvents changes it.
inline int32_t DoEventsEnabled = 0;


// ---- Function-body scanning (flow/function_scan.cpp) ----
struct BlockCounterRecord;
// From the cursor inside a function body to the END FUNCTION or END SUB that
// closes it. typeNames non-null (the pre-parse's type names) selects the
// checking scan: blocks are counted into the last record of blockCounters and
// paired on blockStates, TYPE names are added, a nested header is error 38.
// Returns the position of that END (0 and error 38 when there is none); the
// cursor then stands behind the FUNCTION or SUB word that follows it.
int32_t SkipFunctionBody(HashTable *typeNames, std::vector<BlockCounterRecord> *blockCounters,
                         std::vector<int32_t> *blockStates);
// Handler of CallBack, Function and Sub met by the running flow: passes the
// whole definition.
void CallBack();
// Leaving a function early: moves the cursor to just before the END of its
// closing END FUNCTION or END SUB and brings the nesting levels back to what
// they were when the function was entered.
void SkipToEndFunction();

// (until the block scanners land: their declarations, identical to theirs)
void SkipEmptyLines();
void SkipToEndOfStatement();
void SkipForBlock(int32_t pop);
void WithStackPop();
