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
// Indices 1 to 32 at the start; Select grows both when blocks nest deeper.
inline std::vector<SelectRecord> SelectRecords(SelectStackSize + 1);
inline std::vector<DynString> SelectStrings(SelectStackSize + 1, nullptr);

inline int32_t ForLevel = 0, DoLevel = 0, IfLevel = 0, WhileLevel = 0, SelectLevel = 0;
// Loop back edges pump one message while non-zero; Run sets it, DoEvents changes it.
inline int32_t DoEventsEnabled = 0;


// ---- Statement skippers and Rem (flow/skip.cpp) ----
// Rem: the rest of the line is a comment (a ":" does not end it).
void Rem();
// Passes the IIf argument that starts at position and leaves its closing
// ",", ")", ":" or line end to be read next; the stop is memoised in the
// slot's SkipTarget.
void SkipToArgumentEnd(int32_t position);
// Reads tokens until one is not a line end; that one is current.
void SkipEmptyLines();
// Reads on until the current token is a line end, ":" (both consumed) or the
// end of the text.
void SkipToEndOfStatement();
// Reads at least one token, up to and including the line end (or up to the
// end of the text), without looking names up; both lookup switches are left
// cleared.
void SkipRestOfLine();
// Reads every token from start to the end of the text once with keyword-only
// lookup, so that the forward scans recognise the keywords of text no pass has
// read (text appended at run time); other names stay unresolved. The cursor
// ends back at start. stepRawText: RawText blocks are linked over as the
// pre-parse links them, so that no scan reads their lines as code.
void CacheKeywordsFrom(int32_t start, bool stepRawText = false);

// ---- Loop block scanners (flow/scanners.cpp) ----
// Each passes text without looking names up and keeps the levels of the
// blocks it passes in step; the end of the text raises the block's error.
void SkipWhileBlock();              // stops behind the matching WEND
void SkipDoBlock(int32_t fromDo);   // behind the line of the matching LOOP; not 1: DoLevel - 1
void SkipToLoop();                  // stops behind the matching LOOP keyword
void SkipForBlock(int32_t pop);     // pop: behind NEXT (and its line), ForLevel - 1; 0: before NEXT
// Whether the NEXT whose keyword ends at position is followed by anything but
// its line end (the memo of the slot there, else the text itself).
bool NextIsFollowed(int32_t position);

// ---- WHILE and WEND (flow/while.cpp) ----
void While();
void Wend();
// Takes at most one waiting message and dispatches it; a quit message is
// posted again so that it stays pending for the host. With none waiting, one
// pending event of the window back end is dispatched instead.
void PumpOneMessage();

// ---- DO, LOOP, REPEAT and UNTIL (flow/do.cpp) ----
void Do();
void Loop();
void Repeat();
void Until();
ExtendedValue GetDoLoopLevel();

// ---- FOR and NEXT (flow/for.cpp) ----
void For();
void Next();

// ---- IF statements (flow/if.cpp) ----
void If();
void HashIf();   // #IF
void Else();     // Else, #Else, ElseIf, #ElseIf
void EndIf();
// Passes the untaken branch of a block IF; 1 when it stopped behind an ELSEIF.
uint8_t SkipIfBranch();

// ---- Exit, Iterate and Nop (flow/exit.cpp) ----
void Exit();
void Iterate();
void Nop();

// ---- End statement (flow/end.cpp) ----
void End();
void WithStackPop();
// Raises error 0 "END SELECT" once SelectLevel has gone below 0.
void CheckSelectLevel();

// ---- SELECT CASE (flow/select.cpp) ----
void Select();
DynString SelectExpression();
void Case();
void SkipToEndSelect();
void SkipToNextCase();
// Frees the kept string values and gives both tables their first size back,
// and drops the lists the IF and SELECT scan memos keep (for the engine's
// start-up and release).
void SelectTablesRelease();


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


// ---- RawText blocks (flow/raw_text.cpp) ----
// With the cursor just behind a RawText keyword: skips the rest of its
// statement, reads the block up to End RawText (error 180 when the text ends
// first) and gives its lines from LoadedLinesText, each followed by CR LF.
// The cursor is left behind the closing RawText.
DynString RawTextBlockRead();
// The same read for the passes that only step over a block.
void RawTextBlockStep();
// SkipToEndOfLine for the passes: a RawText block on the line is stepped over.
int32_t SkipToEndOfLineOverRawText(int32_t defaultCode);
DynString RawText();
