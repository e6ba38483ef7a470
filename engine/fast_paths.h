// The switches of the engine's fast paths, one byte each, all 1 unless a test
// or QV_FAST_PATHS=off wants the plain path. A fast path stands in for a
// plain computation and must leave exactly what that leaves (value, cursor,
// token globals, variables, errors); with its switch at 0 the plain
// computation runs instead, so that both can be compared. Each switch is read
// where its path is taken or its memo filed, and only there.
// docs/fast-paths.md tells for each what makes its memo stale and which
// tests compare it with the plain path.
#pragma once

#include <stdint.h>

// Read on the hottest paths: declared hidden, as they are defined, so that a
// read in another file is one load, not a load of the address first.
#pragma GCC visibility push(hidden)

// ---- The statement loops (engine/executor.cpp) ----
// A statement start's slot remembers what it begins (separator, keyword,
// variable, function), so the loops dispatch it without the full read.
// Read where filed (see AtomMemoEnabled).
extern uint8_t StatementMemoEnabled;

// ---- Expressions (eval/) ----
// An expression's memo slot marks it a single atom once its first evaluation
// applied no operator: later evaluations take the atom at once. Read where
// it is filed, so that the paths that use it pay nothing: memos made before
// the switch went off stay (QV_FAST_PATHS is read before any is made).
extern uint8_t AtomMemoEnabled;
// A later evaluation at a slot without a program reads its levels in line
// and its single atoms by PlainAtom, instead of the levels and the atom step
// in full.
extern int32_t CallOperandsInLine;
// The probed type of an expression and the kind of a UDT operand are kept at
// its slot. Read where it is filed, as AtomMemoEnabled.
extern uint8_t TypeMemoEnabled;
// An expression read once is recorded as a program of its reads, and later
// evaluations run that program instead of the token path.
extern uint8_t ExprReplayEnabled;
// Programs over Long values and whole constants run on whole numbers first
// (and store from them) before extended values.
extern uint8_t ExprReplayWholeEnabled;
// Those whole-number runs take operands of every numeric type as well (a
// Single, Double, Extended or Currency one while its value is whole).
extern uint8_t ExprReplayTypedWholeEnabled;
// A Long program whose reads were checked reads its variables without the
// checks while nothing bumped the data-object stamp and the scope serial
// (read where a program is verified).
extern uint8_t ExprReplayStampEnabled;
// A single literal or String variable or element is read without a copy.
extern uint8_t TextBorrowEnabled;
// A comparison of two plain operands (literals, String scalars) is made in
// one step instead of token by token.
extern uint8_t TextComparisonInOneStep;
// A join of plain operands is copied once into a block of its whole length.
extern uint8_t TextJoinInOneBlock;
// s = s + rest, once found unable to change s while rest is read, appends
// rest where s lies instead of building the value apart.
extern uint8_t AppendInPlaceEnabled;

// ---- Variables and calls (data/, procs/) ----
// A local token remembers its name's number in its function's frame slots:
// a later call serves it from the level's slot array, not the dictionary.
extern uint8_t FrameSlotsEnabled;
// A released level of few plain scalars is kept for the next call of its
// function at that depth, which binds into its records and storage. Read
// where a level is kept (see AtomMemoEnabled).
extern uint8_t KeptLevelsEnabled;
// A declared outside function keeps its call interface and the buffers of
// its texts by value from one call to the next (procs/declared.cpp).
extern uint8_t DeclaredCallsKept;
// Using$ reads its mask and texts without copies and fills in buffers lent
// from one call to the next (lib/text/using.cpp).
extern uint8_t UsingRoomsKept;
// A declaration in a function body that ran once in full is filed again from
// what that run parsed, with the cursor it ended at.
extern uint8_t DeclarationMemoEnabled;

// A member path read from an instance (".x", ".corner.y") without element
// arrays remembers, at the slot of its first ".", the place it ends at in
// its type's instances and the cursor it leaves: later reads from the same
// type take it at once.
extern uint8_t MemberPathMemoEnabled;
// A numeric member read through a kept member path (a record variable's or a
// With row's) joins the replayed programs as one operation, and a "=" into
// such a member takes its value from a replayed program without the reads of
// the "=" and the operand. Read where the program is recorded and where the
// store begins.
extern uint8_t MemberReplayEnabled;

// ---- Block scans (flow/) ----
// An IF, ELSE, CASE or line-rest skip whose reads keep their meaning replays
// only its last reads from the memo of the slot where it began.
extern uint8_t SkipMemoEnabled;
// A CASE whose items are number literals (or plain texts) is matched from
// the memo of its list instead of reading its items.
extern uint8_t CaseItemsMemoEnabled;
// An untaken IIf argument's skip and a false WHILE's exit scan remember
// where they end, so the next one jumps there. Read where filed (see
// AtomMemoEnabled).
extern uint8_t ScanTargetMemoEnabled;

// ---- Defined behaviour, not a fast path; switched only by tests ----
// A function without parameters, statics or declarations whose first call
// left no variable in its level runs its later calls on the caller's level,
// without making one of its own. That is the language's own call, not a
// stand-in for a plainer one: Function_GetStackLevel inside it gives the
// caller's level, and a level per call would give another. So
// FastPathsSetAll, and with it QV_FAST_PATHS=off, leaves it on.
extern uint8_t CallerLevelEnabled;

#pragma GCC visibility pop

// Sets every switch above to on (1) or off (0), CallerLevelEnabled aside.
void FastPathsSetAll(uint8_t on);
// At engine start: every switch off when the environment variable
// QV_FAST_PATHS is "off"; nothing changed otherwise.
void FastPathsFromEnvironment();

// The sanitizer build checks each "unchanged since" shortcut against a full
// comparison of what it stands for; a shortcut taken wrongly ends the
// process here with what was found, instead of corrupting what it keeps.
#ifdef QV_CHECK_FAST_PATHS
inline constexpr bool FastPathChecks = true;
#else
inline constexpr bool FastPathChecks = false;
#endif
[[noreturn, gnu::cold]] void FastPathCheckFailed(const char *shortcut, const char *what);
