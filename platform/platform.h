// platform.h: the only face of Linux to the engine. Everything the engine takes
// from its operating system (memory, dynamic strings, Variants, files, time,
// libraries, the message queue and the console dialogs) comes through here.
#pragma once

#include "quorvelin.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <string_view>
#include <vector>

// ---- Dynamic strings (platform/dynstr.cpp) ----
// Layout: uint32 length, the bytes, a NUL. Null is the empty string.
DynString DynStrAlloc(const char *text, uint32_t length);     // copy of length bytes (text may be null: zeros)
DynString DynStrFromView(std::string_view text);
void DynStrRelease(DynString text);                           // not null
inline void DynStrFree(DynString text) {                      // null is accepted
  if (text) DynStrRelease(text);
}
inline uint32_t DynStrLen(const char *text) {
  return text ? *reinterpret_cast<const uint32_t *>(text - 4) : 0;
}
inline std::string_view DynStrView(const char *text) { return {text ? text : "", DynStrLen(text)}; }
// Replaces *slot by a copy of text, releasing the old value.
void DynStrAssign(DynString *slot, std::string_view text);
// A string of length bytes that the caller writes (they start undefined).
DynString DynStrAllocRaw(uint32_t length);
// Sets the string's length, keeping the bytes it had up to the new length; the
// block grows in place while it has room and then moves to one with spare room.
// Length 0 leaves null. False when out of memory (the string is as it was).
bool DynStrResize(DynString *slot, uint32_t length);
// The string becomes its first at bytes (at most its length), then text (which
// may lie in the string itself), then zeros zero bytes. False when out of
// memory or past the length limit, the string as it was.
bool DynStrAppendAt(DynString *slot, uint32_t at, std::string_view text, uint32_t zeros = 0);
inline bool DynStrAppend(DynString *slot, std::string_view text) {
  return DynStrAppendAt(slot, DynStrLen(*slot), text);
}
// The string becomes a copy of text (which may lie in the string itself)
// followed by zeros zero bytes, written over the old bytes when its block has
// room, else in a new block; length 0 leaves null. False when out of memory
// or past the length limit, the string as it was.
bool DynStrStore(DynString *slot, std::string_view text, uint32_t zeros = 0);
// A string that was built by appends gives back the spare room its block kept
// for them, before it is kept as a variable's value; the string may move.
void DynStrTrim(DynString *slot);
// n bytes moved from from to to, the two may overlap: up to 16 in line, every
// byte read before any is written, where a call of the C library's copy costs
// more than the bytes of most texts; longer runs by memmove.
[[gnu::always_inline]] inline void DynStrMoveBytes(char *to, const char *from, uint32_t n) {
  if (n >= 8) {
    if (n > 16) {
      memmove(to, from, n);
      return;
    }
    uint64_t head, tail;
    memcpy(&head, from, 8);
    memcpy(&tail, from + n - 8, 8);
    memcpy(to, &head, 8);
    memcpy(to + n - 8, &tail, 8);
  } else if (n >= 4) {
    uint32_t head, tail;
    memcpy(&head, from, 4);
    memcpy(&tail, from + n - 4, 4);
    memcpy(to, &head, 4);
    memcpy(to + n - 4, &tail, 4);
  } else if (n) {
    const char first = from[0], middle = from[n / 2], last = from[n - 1];
    to[0] = first;
    to[n / 2] = middle;
    to[n - 1] = last;
  }
}

// ---- Private heaps (platform/heap.cpp) ----
// A heap hands out zero-filled blocks of exactly the size asked (a 0-byte block
// still has an address of its own) and knows every live block, so the size of an
// address it did not hand out reads 0 and freeing one does nothing.
struct PlatformHeap;
PlatformHeap *PlatformHeapCreate();
void *PlatformHeapAlloc(PlatformHeap *heap, uint32_t size);   // null when it cannot
bool PlatformHeapFree(PlatformHeap *heap, void *block);       // false for an unknown block
// Gives block newSize bytes, the first of its old bytes kept and the bytes past
// them zero: in place when the block has the room (or shrinks, unless to under
// a quarter of a large block), else in a fresh block, which a roomy request
// gives room to grow in proportion to what the block had. Null, the block as it
// was, for an unknown block or when a growth cannot be had; a shrink never fails.
void *PlatformHeapResize(PlatformHeap *heap, void *block, uint32_t newSize, bool roomy);
bool PlatformHeapKnows(const PlatformHeap *heap, const void *block);
uint32_t PlatformHeapSize(const PlatformHeap *heap, const void *block);  // 0 when unknown
size_t PlatformHeapBlockCount(const PlatformHeap *heap);
// The blocks the heap holds from the C library: its large blocks, and the runs
// its small blocks are cut from.
size_t PlatformHeapSystemBlocks(const PlatformHeap *heap);
// Test hook: when set to n > 0, the n-th allocation from now (any heap) fails.
extern int32_t PlatformHeapFailCountdown;

// ---- Keyboard state (platform/keyboard.cpp) ----
// Once the window back end is loaded (for a window or the clipboard), the keys
// and pointer buttons held down on the X server; besides, and without it, the
// keys a test has set down. Keys are the engine's virtual-key numbers (0x10
// Shift, 0x11 Control, 0x5B left Windows key).
bool PlatformKeyIsDown(int32_t virtualKey);
// All 256 at once, down[k] for key k: one question to the server.
void PlatformKeysDown(bool down[256]);
void PlatformKeySetDown(int32_t virtualKey, bool down);  // test hook
// The server's side (platform/window.cpp): false, down untouched, while the
// back end is not loaded.
bool PlatformWindowKeysDown(uint8_t down[256]);


// ---- Variants (platform/variant.cpp) ----
// The port's own 16-byte VARIANT (QvVariant). VT_BSTR holds one of the engine's
// dynamic strings (byte text, not UTF-16) and VT_ARRAY | type one safe array
// (QvSafeArray), both owned by the Variant; every other type holds its value in
// place and owns nothing, and a VT_BYREF Variant only points at what another
// holder owns. Results are 0 or an error code.
enum : uint16_t {
  VT_EMPTY = 0, VT_NULL = 1, VT_I2 = 2, VT_I4 = 3, VT_R4 = 4, VT_R8 = 5, VT_CY = 6, VT_DATE = 7,
  VT_BSTR = 8, VT_DISPATCH = 9, VT_ERROR = 10, VT_BOOL = 11, VT_VARIANT = 12, VT_UNKNOWN = 13,
  VT_DECIMAL = 14, VT_I1 = 16, VT_UI1 = 17, VT_UI2 = 18, VT_UI4 = 19, VT_I8 = 20, VT_UI8 = 21,
  VT_INT = 22, VT_UINT = 23, VT_VOID = 24, VT_HRESULT = 25, VT_PTR = 26, VT_SAFEARRAY = 27,
  VT_CARRAY = 28, VT_USERDEFINED = 29, VT_LPSTR = 30, VT_LPWSTR = 31, VT_RECORD = 36,
  VT_FILETIME = 64, VT_BLOB = 65, VT_STREAM = 66, VT_STORAGE = 67, VT_STREAMED_OBJECT = 68,
  VT_STORED_OBJECT = 69, VT_BLOB_OBJECT = 70, VT_CF = 71, VT_CLSID = 72,
  VT_VECTOR = 0x1000, VT_ARRAY = 0x2000, VT_BYREF = 0x4000
};
enum : int32_t {
  VariantOk = 0, VariantOutOfMemory = -2147024882,  // E_OUTOFMEMORY
  VariantInvalidArgument = -2147024809,              // E_INVALIDARG
  VariantBadType = -2147352568                       // DISP_E_BADVARTYPE
};
void VariantInit(QvVariant *variant);             // VT_EMPTY, all bytes zero
// Releases what the Variant owns (its text, or its array with every element)
// and makes it VT_EMPTY; the value bytes stay.
int32_t VariantClear(QvVariant *variant);
// Clears destination, then copies source into it: a text is duplicated, an
// array copied deeply; a reference is copied as the pointer it is, so both
// share what it points at. Copying a Variant onto itself does nothing. On
// failure destination is VT_EMPTY.
int32_t VariantCopy(QvVariant *destination, const QvVariant *source);
// As VariantCopy, but a VT_BYREF source is copied as the value it points at
// (a reference to a Variant as that Variant). A null reference, or one to a
// type the port does not know the size of, gives VariantInvalidArgument.
int32_t VariantCopyInd(QvVariant *destination, const QvVariant *source);

// Safe arrays of VT_VARIANT or VT_BSTR elements with zero-filled elements
// (VT_EMPTY Variants, empty strings); null for another element type or when
// out of memory. Destroy releases every element, then the array; null is
// accepted. Copy makes a deep copy (null in *copy on failure).
QvSafeArray *SafeArrayCreateVector(uint16_t elementVt, int32_t lowerBound, uint32_t count);
int32_t SafeArrayDestroy(QvSafeArray *array);
int32_t SafeArrayCopy(const QvSafeArray *source, QvSafeArray **copy);
// The element at a position counted from lowerBound; null outside the array.
void *SafeArrayElement(QvSafeArray *array, int32_t position);


// ---- Files, folders and paths (platform/files.cpp) ----
// Every path handed in may use "\\" or "/" as separator; a path that does not
// exist as written is looked up again one component at a time, ignoring the case
// of ASCII letters. Paths handed out use "/". A path holding a NUL names nothing.
std::string PlatformPathNormalize(std::string_view path);   // every "\\" as "/"
// The path on disk: as written when that exists, else each existing component
// replaced by its case-insensitive match; the first component found nowhere and
// all after it stay as written (so a new file keeps its name).
std::string PlatformPathResolve(std::string_view path);
enum PlatformFileKind : int32_t { PlatformNoFile = 0, PlatformRegularFile, PlatformFolder, PlatformOtherFile };
PlatformFileKind PlatformFileKindOf(std::string_view path);  // symbolic links followed
// Regular files (links followed) whose names match the last component of
// pathPattern: "*" any run, "?" one byte, letter case ignored, "*.*" everything.
// Names come without folder, sorted by their upper-cased bytes. names null: stop
// at the first match. Returns true when at least one name matched.
bool PlatformFileFind(std::string_view pathPattern, std::vector<std::string> *names);
bool PlatformFileRead(std::string_view path, std::string *content);  // regular files only
// Replaces the file's whole content so that it holds either exactly bytes or its
// old content: a new file in the same folder, written, synced, renamed over the
// file the name resolves to (links followed, old permission bits kept). A file
// the user may not write, or with no write bit at all, stays as it is. Returns 0
// or the errno value.
int32_t PlatformFileReplace(std::string_view path, std::string_view bytes);
// Appends bytes, creating the file when missing; held with an exclusive lock while
// writing. Returns 0 or the errno value.
int32_t PlatformFileAppend(std::string_view path, std::string_view bytes);
int32_t PlatformFileDelete(std::string_view path);  // a link itself, never its target; 0 or errno
// The temporary folder: TMPDIR, else /tmp, ending in "/".
std::string PlatformTempFolder();
// For files in shared folders: creates path exclusively (an existing name,
// symbolic links included, fails with EEXIST), mode 0600, writes bytes. The last
// component is taken as written. Returns 0 or the errno value; on failure no file remains.
int32_t PlatformFileCreatePrivate(std::string_view path, std::string_view bytes);
std::string PlatformCurrentFolder();  // ending in "/"


// ---- Time and process facts (platform/system.cpp) ----
std::string PlatformHostExecutablePath();    // the process's executable, absolute; "" when unknown
std::string PlatformEngineLibraryPath();     // the file the engine's code was loaded from; "" when unknown
std::string PlatformSystemLibraryFolder();   // folder of the C library, without a trailing "/"
uint64_t PlatformPerfCounter();              // monotonic ticks
uint64_t PlatformPerfFrequency();            // ticks per second; 0 when there is no counter
struct PlatformLocalTime {
  uint16_t year, month, dayOfWeek, day, hour, minute, second, milliseconds;  // dayOfWeek 0 = Sunday
};
PlatformLocalTime PlatformLocalTimeNow();
// Test hook: when set, PlatformLocalTimeNow returns this value.
extern const PlatformLocalTime *PlatformLocalTimeFixed;
// Milliseconds since the system started (suspended time included), low 32 bits.
uint32_t PlatformTickCount();
// Waits ms milliseconds, resuming after a signal until the whole time has
// passed; 0 gives up the rest of the time slice.
void PlatformSleepMs(uint32_t ms);


// ---- Message queue and console dialogs (platform/ui.cpp) ----
// The window message queue is in-process: messages posted here wait in order
// and are dispatched to the procedure registered for their window. The quit
// message is a flag, delivered once nothing else waits, as a window system
// delivers it.
struct PlatformMessage {
  uint32_t window, message, wParam, lParam;
};
enum : uint32_t { PlatformMessageQuit = 18 };
typedef int32_t (*PlatformWindowProcedure)(uint32_t window, uint32_t message, uint32_t wParam,
                                           uint32_t lParam);
void PlatformPostMessage(uint32_t window, uint32_t message, uint32_t wParam, uint32_t lParam);
void PlatformPostQuitMessage(int32_t exitCode);   // the quit message carries it in wParam
// The first waiting message for window (0: any window) whose number lies in
// first..last (both 0: any number); false when none waits. remove takes it off.
bool PlatformPeekMessage(PlatformMessage *message, uint32_t window, uint32_t first, uint32_t last,
                         bool remove);
// Calls the window's procedure; 0 when the window has none.
int32_t PlatformDispatchMessage(const PlatformMessage &message);
void PlatformSetWindowProcedure(uint32_t window, PlatformWindowProcedure procedure);  // null removes
void PlatformMessageQueueClear();  // drops every waiting message and the quit flag
// How many messages wait, the quit message counted.
extern uint32_t PlatformMessagesWaiting;
// Non-zero while the loops' message pumps have something to look at: messages
// wait, or the window back end is loaded and may have events of its own. 0
// tells them at one look that pumping would find nothing.
extern uint32_t PlatformPumpPending;
constexpr uint32_t PlatformPumpWindowBit = 0x80000000u;

// Console output: each call writes its bytes with one write to standard output
// (after what the C library still buffers for it).
void PlatformConsoleWrite(std::string_view bytes);
// A line for the script's author, not for the script: written to standard error.
void PlatformDiagnosticWrite(std::string_view line);

// Dialogs are console stand-ins: they print their title and text to standard
// output, read the answer from standard input when it is a terminal, and
// otherwise give the default answer: the first button, or
// PlatformAnswerTimedOut when a time-out is set. A test sets
// PlatformDialogAnswerHook to script the answers; it sees what is shown.
enum : int32_t { PlatformAnswerTimedOut = 32000 };
enum PlatformDialogKind : int32_t { PlatformDialogMessageBox = 1, PlatformDialogWindowForm = 2 };
struct PlatformDialogButton {
  int32_t answer;          // what the dialog gives when this button closes it
  std::string_view name;   // as shown ("OK", "Cancel", ...)
};
struct PlatformDialog {
  int32_t kind;
  std::string_view title, text;         // text: the whole body as printed
  const PlatformDialogButton *buttons;  // buttons[0] is the default
  int32_t buttonCount;
  int32_t timeoutMs;                    // 0 or less: none
};
typedef int32_t (*PlatformDialogHook)(const PlatformDialog &dialog);
extern PlatformDialogHook PlatformDialogAnswerHook;
int32_t PlatformDialogShow(const PlatformDialog &dialog);

// A message box with the system's style bits (the low four select the buttons:
// 0 OK, 1 OK Cancel, 2 Abort Retry Ignore, 3 Yes No Cancel, 4 Yes No,
// 5 Retry Cancel, 6 Cancel Try-again Continue); the answer is the code of the
// button (1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No, 10 Try
// again, 11 Continue) or PlatformAnswerTimedOut.
// In window mode with a display the box is a real window (platform/window.cpp);
// window names the box for PlatformDialogSetTitle.
int32_t PlatformMessageBox(std::string_view title, std::string_view text, uint32_t style,
                           int32_t timeoutMs, uint32_t window = 0);
// The title a message box shows when its caller gives it none.
constexpr std::string_view PlatformDefaultCaption = "Error";

// A dialog window described by its controls (positions in dialog units), shown
// as console text: the caption, then the controls line by line (controls that
// share a top edge on one line, left to right), push buttons as [name].
enum PlatformControlKind : int32_t {
  PlatformControlStatic = 1,   // text
  PlatformControlEdit = 2,     // read-only text box
  PlatformControlPicture = 3,  // a bitmap, named by text; not shown on the console
  PlatformControlButton = 4,   // a push button, its id is the answer it gives
};
struct PlatformControl {
  int32_t id, kind;
  int32_t x, y, width, height;
  std::string text;
  uint32_t textColour, backColour;  // RGB as 0x00BBGGRR; PlatformColourDefault: the system's
  bool multiLine, rightAligned, isDefault;
  bool verticalScroll;              // a multi-line box with a vertical scroll bar
  bool sunkenEdge;                  // drawn sunk into the window
  std::string fontFace;             // "" for the window's base font
  float fontPoints;
};
enum : uint32_t { PlatformColourDefault = 0xFFFFFFFFu };
struct PlatformDialogWindow {
  std::string caption;
  int32_t width, height;
  std::vector<PlatformControl> controls;
};
std::string PlatformDialogWindowText(const PlatformDialogWindow &window);
// Shows the window and waits until one of its buttons closes it (an empty line
// or the end of input takes the default button); gives that button's id, or 2
// (as the close box does) for a window without buttons. In window mode with a
// display it is a real window (platform/window.cpp): Enter gives the default
// button's id, Esc and the close box 2.
int32_t PlatformDialogWindowRun(const PlatformDialogWindow &window);


// ---- Real windows (platform/window.cpp) ----
// Window mode (the run mode other than console) shows dialogs as windows
// through the window back end, loaded on first need when a display is there;
// without one the console stand-ins answer, and the first dialog says so once on
// standard error.
void PlatformSetWindowMode(bool on);
// The answer of a dialog window shown as a real window, or false when the
// console is to answer (as for PlatformWindowMessageBox).
bool PlatformWindowDialog(const PlatformDialogWindow &window, int32_t *answer);
// The window answers of a message box, or false when the console is to answer
// (not window mode, no display, no back end, or a test hook set).
bool PlatformWindowMessageBox(std::string_view title, std::string_view text, uint32_t style, uint32_t window,
                              const PlatformDialogButton *buttons, int32_t buttonCount, int32_t *answer);
// Timers on the engine's clock, run by the loops of the open windows (the
// console stand-ins do not run them). A timer of the same id is replaced.
typedef int32_t (*PlatformTimerProcedure)(uint32_t window, uint32_t message, uint32_t timerId, uint32_t time);
void PlatformTimerSet(uint32_t timerId, uint32_t periodMs, PlatformTimerProcedure procedure);
void PlatformTimerKill(uint32_t timerId);
// The engine's clock in milliseconds. With QV_VIRTUAL_TIME set in the
// environment it is virtual: it starts at 0 and moves only when an open
// window's loop has nothing else to do, at once to the next timer.
uint32_t PlatformClockMs();
// The title of the open dialog named window; nothing when none is open.
void PlatformDialogSetTitle(uint32_t window, std::string_view title);
// Windows-1252 bytes as UTF-8 (the five bytes 1252 leaves undefined as the
// control characters of the same number).
std::string PlatformUtf8From1252(std::string_view text);
// True when the engine's clock is virtual (QV_VIRTUAL_TIME).
bool PlatformClockIsVirtual();
// The alert as a window: PlatformWindowAlertArea gives the work area (left,
// top, width, height), or false when the console is to answer (as for the
// message box). PlatformWindowAlert shows the window at its first place and
// waits in its loop until PlatformWindowAlertEnd names it (false) or a quit
// message waits (true); its timers move it with PlatformWindowAlertPlace.
struct PlatformAlertWindow {
  uint32_t window;
  std::string_view title, text;
  int32_t x, y, width, height;
  void *context;
  void (*clicked)(void *context);     // a click on the text
  void (*closeAsked)(void *context);  // the window is told to close
};
bool PlatformWindowAlertArea(int32_t area[4]);
bool PlatformWindowAlert(const PlatformAlertWindow &alert);
void PlatformWindowAlertPlace(uint32_t window, int32_t x, int32_t y, int32_t width, int32_t height);
void PlatformWindowAlertEnd(uint32_t window);
// Outside the dialogs' own loops: dispatches one pending event of the window
// back end, so that what the toolkit holds open stays responsive while the
// script runs; false when none was pending or no back end is loaded. Unless
// everyCall, the toolkit is asked at most once a tick of the coarse clock
// while it has had nothing (the loops' pumps come by far more often).
bool PlatformPumpWindowEvent(bool everyCall);
// One step of a pump outside the dialogs: the first waiting message taken
// and dispatched, or with none waiting one pending event of the window back
// end (PlatformPumpWindowEvent). A quit message goes back on the queue with
// its code, so that the host still sees the request to end: true then.
// *taken: whether a message or an event was handled.
bool PlatformPumpOne(bool everyCall, bool *taken);
// UTF-8 as Windows-1252 bytes: a character 1252 lacks, and each malformed
// sequence, becomes "?".
std::string Platform1252FromUtf8(std::string_view text);

// ---- Libraries (platform/library.cpp) ----
// Shared libraries by path: backslash and "/" alike, a name not found as written
// looked up case-insensitively. Handles and addresses are 32-bit; 0 means none.
// 0 when the file is missing or does not load; for a file that exists and does
// not load, *failure (when given) receives why, the file's name first.
uint32_t PlatformLibraryLoad(std::string_view path, std::string *failure = nullptr);
uint32_t PlatformLibrarySymbol(uint32_t handle, std::string_view name);  // 0 when not exported
void PlatformLibraryFree(uint32_t handle);             // 0 is accepted



// ---- User and machine names (platform/localinfo.cpp) ----
// The name of the user running the process and the machine's name; a name that
// cannot be had, or does not fit capacity - 1 bytes, gives "".
std::string PlatformUserName(uint32_t capacity);
std::string PlatformComputerName(uint32_t capacity);

// ---- Process heap (platform/process_heap.cpp) ----
// The C library's heap, where modules allocate the string blocks they hand back
// (calling type 2) for the engine to free.
void *PlatformProcessHeapAlloc(uint32_t size);     // null when it cannot
uint32_t PlatformProcessHeapSize(const void *block);   // usable bytes; 0 for null
void PlatformProcessHeapFree(void *block);          // null is accepted
// ---- Machine code (platform/machine_code.cpp) ----
// Calls length bytes of x86-32 code (length above 0) as a function without
// arguments, from an executable copy, and puts its 32-bit result in *result;
// the engine's x87 control word is loaded again afterwards. False, with
// nothing called, when no executable copy can be made.
bool PlatformMachineCodeCall(const char *code, uint32_t length, int32_t *result);
// ---- The engine's own image and the native stack (platform/process.cpp) ----
uint32_t PlatformEngineLoadAddress();      // where the engine library is mapped
uint32_t PlatformNativeStackRemaining();   // bytes of the calling thread's stack still free
// The lowest and the highest address of the calling thread's stack; false
// when the system does not tell them.
bool PlatformThreadStackBounds(uintptr_t *low, uintptr_t *high);

// ---- GUIDs (platform/guid.cpp) ----
// A new random GUID in its 16-byte layout (Data1, Data2, Data3 little-endian,
// then Data4), with the version-4 and variant bits set; false, guid unchanged,
// when the system's random source cannot supply the bytes.
bool PlatformGuidCreate(uint8_t guid[16]);

// ---- System libraries by name (platform/system_library.cpp) ----
// Loads a library the system provides, by its file name alone, through the
// dynamic linker's own search (its cache and the system folders); a name with
// a folder part is refused, so nothing is taken from the current, script or
// host folder. 0 when it does not load. Free it with PlatformLibraryFree.
uint32_t PlatformSystemLibraryLoad(std::string_view fileName);

// ---- Numbered code pages (platform/codepage.cpp) ----
// Text in a Windows code page (by its number) to UTF-16LE and back. False when
// the system has no converter for the page. To wide: a byte that begins no
// character gives one unit (0x80-0x9F as themselves, else U+FFFD); to the
// page: a character it lacks gives "?"; an odd last byte is ignored.
bool PlatformCodePageToWide(std::string_view bytes, int32_t codePage, std::string *wide);
bool PlatformWideToCodePage(std::string_view wide, int32_t codePage, std::string *bytes);

// ---- The MD5 digest (platform/md5.cpp) ----
// MD5 of RFC 1321, as 32 hexadecimal digits with upper-case letters.
struct Md5Context {
  uint32_t state[4];
  uint32_t bitCount[2];  // low word first
  uint8_t block[64];
};
void Md5Init(Md5Context &context);
void Md5Update(Md5Context &context, const void *data, uint32_t length);
void Md5Final(uint8_t digest[16], Md5Context &context);  // the context is zeroed afterwards
std::string Md5DigestHex(Md5Context &context);
std::string Md5HexDigest(std::string_view text);

// ---- Clipboard, beep and named mutexes (platform/desktop.cpp) ----
// With a display, in any mode, the clipboard is the desktop's (the CLIPBOARD
// selection, texts in 1252 here and UTF-8 there); without one it holds one
// text of this process. Set: false, nothing changed, when the text cannot be
// stored. Get: false when it holds no text. Clear empties the process's own.
bool PlatformClipboardSetText(std::string_view text);
bool PlatformClipboardGetText(std::string *text);
void PlatformClipboardClear();
// The desktop's side (platform/window.cpp), which loads the back end on first
// use: false when there is no desktop clipboard (no display, no back end);
// else *stored, or *held with *text, tell the outcome.
bool PlatformWindowClipboardSet(std::string_view text, bool *stored);
bool PlatformWindowClipboardGet(std::string *text, bool *held);
// Test hook: when set to n > 0, the n-th store from now fails.
extern int32_t PlatformClipboardFailCountdown;
// BEL on standard error when it is a terminal; nothing otherwise.
void PlatformBeep();
// A named mutex that other processes see; 0 when the name is held already
// (by this process or another) or no mutex can be made. Close ignores a
// handle it did not give out.
uint32_t PlatformMutexCreate(std::string_view name);
void PlatformMutexClose(uint32_t handle);

// ---- The input box (platform/ui.cpp) ----
// In window mode on a display, a window (see PlatformWindowInputBox); else it
// prints the title, the prompt and (unless password) the default text, then
// asks: a test hook, a terminal (an empty line takes the default, end of
// input is Cancel, a password is not echoed), or, with neither, OK with the
// default. True for OK with *answer the text; false for Cancel.
typedef bool (*PlatformInputHook)(std::string_view prompt, std::string_view defaultText, bool password,
                                  std::string *answer);
extern PlatformInputHook PlatformInputAnswerHook;
bool PlatformInputBox(std::string_view title, std::string_view prompt, std::string_view defaultText,
                      bool password, std::string *answer);
// The window form of the input box (platform/window.cpp): true when a window
// answered, with *ok for OK and *answer the text ("" unless OK); false when
// the console is to answer (not window mode, no display, no back end, or a
// test hook set).
bool PlatformWindowInputBox(std::string_view title, std::string_view prompt, std::string_view defaultText,
                            bool password, std::string *answer, bool *ok);
