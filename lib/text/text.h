// text.h: the text, system and memory keyword library's face to the rest of
// the engine: the number-to-text conversions that every part uses when a
// number becomes text, the services its keyword handlers share, and the
// whole-array engines and message placeholders that format numbers and text.
#pragma once

#include "core/core.h"

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

// ---- Number to text (number_text.cpp) ----
// The significant digits of a number: |x| = 0.d1d2d3... x 10^point. Zero, a
// denormal and a NaN give "0" digits with point 1 and a positive sign; an
// infinity gives "9" digits with point 999 and its own sign.
struct DecimalDigitString {
  char digits[20];   // count digits followed by a NUL
  int32_t count;     // 1 to 18
  int32_t point;
  bool negative;
};
// A count that is not 1 to 17 (0, negative, 18 or more) means 18. The number is
// first taken to 18 significant digits, rounded to nearest with ties to even;
// a smaller count is then rounded from those by the next digit alone.
DecimalDigitString DecimalDigits(ExtendedValue x, int32_t count);

// The text of a number without a mask: a sign position ("-", or a blank that
// is dropped unless keepBlank), integers in full up to count digits, fractions
// with at most count digits after the point and no "0" before it, otherwise
// d.ddE+x. count as for DecimalDigits. Never longer than NumberTextCapacity - 1.
constexpr uint32_t NumberTextCapacity = 32;
// Writes the text into buffer (NumberTextCapacity bytes, NUL-terminated) and
// returns its length; allocates nothing.
uint32_t NumberToTextChars(ExtendedValue x, int32_t count, bool keepBlank, char *buffer);
std::string NumberToText(ExtendedValue x, int32_t count, bool keepBlank);

// ---- Picture masks of Format$ (format.cpp) ----
// x written with a mask of up to three sections (positive; negative; zero).
// An empty mask, or an empty chosen section, gives NumberToText(x, 15, false).
// Every mask gives some text; only running out of memory raises an error (0)
// and gives "".
std::string MaskFormat(ExtendedValue x, std::string_view mask);

// ---- Str$ and TStr$ (lib/text/str_keywords.cpp) ----
// Str$(x [, digits]) and TStr$(x [, digits]): NumberToText(x, digits or 15)
// with and without the sign blank. "(" and ")" are required (errors 19 and
// 20, which give the empty text). The result is a new dynamic string.
DynString StrDollar();
DynString TStrDollar();

// ---- Basic string functions (basic_strings.cpp) ----
// The cores work on byte texts; positions and counts are already rounded.
// Mid$: start 0, or a start outside the text, gives ""; a negative start or
// length counts from the end (-1 the last character). hasLength false: no limit.
std::string_view MidText(std::string_view text, int64_t start, int64_t length, bool hasLength);
std::string_view LeftText(std::string_view text, int64_t n);   // MidText(text, 1, n)
std::string_view RightText(std::string_view text, int64_t n);  // negative n: all but the first -n
// The characters from..to by their low bytes, rising or falling, both ends included.
std::string ChrRange(int64_t from, int64_t to);
enum : int32_t { TrimLeading = 1, TrimTrailing = 2, TrimBoth = 3 };
// chars "" trims blanks; any: every character of the set; else chars as a whole text, repeatedly.
std::string_view TrimText(std::string_view text, std::string_view chars, bool any, int32_t sides);
// count copies; false (out left empty) when the result would not fit a string.
bool RepeatText(std::string_view text, int64_t count, std::string *out);
// Code-page conversions of Acode$ and Ucode$ (0: the ANSI page, Windows-1252;
// also 1252, 28591, 20127 and 65001). An unknown page or an empty text gives "".
// Wide text is UTF-16 little-endian bytes; an odd last byte is ignored.
std::string WideToAnsiText(std::string_view wide, int32_t codePage);
std::string AnsiToWideText(std::string_view ansi, int32_t codePage);
DynString ChrDollar();
DynString MidDollar();
DynString LeftDollar();
DynString RightDollar();
DynString LeftAndRightDollar();
DynString RepeatDollar();
DynString TrimDollar();
DynString LTrimDollar();
DynString RTrimDollar();
DynString TrimFullDollar();
DynString AcodeDollar();
DynString UcodeDollar();
ExtendedValue Len();
// Len reads a stored text of up to this many bytes where it lies; a longer one
// is copied first, so that where memory runs out stays where the copy is.
constexpr size_t LenCopyFreeLimit = 1018;
ExtendedValue StrPtrLen();

// ---- Letter case and justification (case_justify.cpp) ----
// The case rules of the ANSI code page (Windows-1252), one entry per byte.
extern const uint8_t AnsiUpperTable[256];
extern const uint8_t AnsiLowerTable[256];
bool AnsiIsAlpha(uint8_t c);
std::string AnsiUpper(std::string_view text);
std::string AnsiLower(std::string_view text);
std::string AnsiMixedCase(std::string_view text);  // MCase$: first letter of each word up
// The text in width characters, padded with pad (0: a blank); width 0 gives "",
// a negative width the text; side 'L', 'C' or 'R'.
std::string JustifyText(std::string_view text, int64_t width, char pad, char side);
DynString UCaseDollar();
DynString LCaseDollar();
DynString MCaseDollar();
DynString LSetDollar();
DynString CSetDollar();
DynString RSetDollar();

// ---- Searching and extracting (search.cpp) ----
// Positions are 1-based, 0 is "not found". any: m is a set of characters.
// Forward: the first occurrence beginning at s or later; backward: the last one
// ending at p or earlier.
int64_t SearchForward(std::string_view t, std::string_view m, int64_t s, bool any);
int64_t SearchBackward(std::string_view t, std::string_view m, int64_t p, bool any);
int64_t CountOccurrences(std::string_view t, std::string_view m, bool any);  // left to right, no overlap
std::string RemoveOccurrences(std::string_view t, std::string_view m, bool any);
// InStr with its optional start (unrounded) and n (0 when absent).
ExtendedValue InStrCore(std::string_view t, std::string_view m, bool any, bool hasStart, ExtendedValue start,
                        ExtendedValue n);
// Extract$ and Remain$: start is 1 when absent; caseFlag 0 searches upper-cased.
std::string ExtractCore(std::string_view t, std::string_view m, bool any, ExtendedValue start, ExtendedValue caseFlag);
std::string RemainCore(std::string_view t, std::string_view m, bool any, ExtendedValue start, ExtendedValue caseFlag);
ExtendedValue InStr();
ExtendedValue Tally();
ExtendedValue InDollar();
DynString ExtractDollar();
DynString RemainDollar();
DynString RemoveDollar();

// ---- Format$ (format_keyword.cpp) ----
// A mask that starts with a positive number v is a digit count: NumberToText(x,
// v); any other mask goes to MaskFormat.
std::string FormatText(ExtendedValue x, std::string_view mask);
DynString FormatDollar();

// ---- File and log keywords (file_keywords.cpp) ----
DynString LoadFile();   // Load_File(name): "" when missing
DynString SaveFile();   // Save_File(name, text): the text, written or not
ExtendedValue LogWrite();   // Log_Write(name, template, text): 0

// ---- Variant readers (variant_keywords.cpp) ----
// Keyword(v) or Keyword(v(subscripts)) for a Variant variable: errors 19 and
// 20 for the parentheses, 254 for an argument that is no variable, 255 for a
// variable that is no Variant, 70 for an array without sizes; 0 or "" then.
ExtendedValue VariantVT();      // the VARTYPE, flags included
DynString VariantVTDollar();    // "%VT_I4" ...; "" when no equate has that value
DynString VariantDollar();      // a BSTR's text, a number's text, else ""
ExtendedValue VariantNumber();  // Variant#: a text read as Val reads it, else the number

// ---- Message boxes (msgbox.cpp) ----
// A box that closes itself after timeoutMs (result 32000) and, every
// intervalMs, shows caption followed by the remaining seconds written with
// countdownMask in its title. Each call keeps its own state, so a box opened
// from a callback inside another box leaves the outer one's timers alone. The
// time-out is a quit message the box's loop ends on; only that one is taken out
// of the queue again, a quit message anyone else posted stays queued.
int32_t MsgBoxTimeout(uint32_t owner, std::string_view text, std::string_view caption, uint32_t style,
                      int32_t timeoutMs, int32_t intervalMs, std::string_view countdownMask);
// The timer procedure: ticks of a timer no open box owns change nothing.
int32_t MsgBoxTimeoutTimerProc(uint32_t window, uint32_t message, uint32_t timerId, uint32_t time);
// One open box of MsgBoxTimeout, as the console stand-in's loop sees it.
struct MsgBoxTimeoutState {
  uint32_t timeoutTimer, countdownTimer;  // 0 when there is none
  int32_t timeoutMs, intervalMs, elapsedMs;
  uint32_t boxWindow;                     // the window this call opened
  std::string caption, countdownMask, title;
  bool timedOut;                          // the time-out tick has come
  bool postedQuit;                        // that tick posted the quit message
  MsgBoxTimeoutState *outer;              // the box open when this one opened
};
const MsgBoxTimeoutState *MsgBoxTimeoutInnermost();  // null when no box is open
ExtendedValue MsgBox();

// ---- Using$, hashing, GUIDs and character sets (using.cpp, hash_keyword.cpp,
// guid.cpp, charsets.cpp) ----
// One value placed into the text being built by Using$: a pass over the text
// that fills the first field suiting the value; a value without a usable field
// changes nothing but the escapes of the copied part, or nothing at all.
void UsingPlaceNumber(std::string &text, ExtendedValue x);
void UsingPlaceText(std::string &text, std::string_view value);
// The values of one Using$ placed one after the other, each as one pass of
// UsingPlaceNumber or UsingPlaceText over the text would place it, in time
// that grows with the text written rather than with its length per value.
class UsingFiller {
 public:
  explicit UsingFiller(std::string_view mask);
  // The same filler working in buffers lent by the caller (their text does
  // not matter, their room is reused) and given back at its end; the digits'
  // room stays where it is.
  UsingFiller(std::string_view mask, std::string &textRoom, std::string &outRoom, std::string &digitsRoom);
  ~UsingFiller();
  UsingFiller(const UsingFiller &) = delete;
  UsingFiller &operator=(const UsingFiller &) = delete;
  void PlaceNumber(ExtendedValue x);
  void PlaceText(std::string_view value);
  std::string Text() const;
  // The text as a new dynamic string: null for the empty text, and null with
  // error 0 raised when memory cannot hold it.
  DynString TextResult() const;

 private:
  // Per kind of pass: the part in front that such a pass copies as it is, and
  // the text version at which one placed and changed nothing.
  struct KindState {
    size_t start = 0;
    uint64_t idleAt = UINT64_MAX;
  };
  void Place(KindState &kind, const std::string_view *text, ExtendedValue x);
  size_t Length() const;
  void MoveGap(size_t at);
  void Widen(size_t room);
  std::string buffer_;           // the text, with a gap from gapStart_ to gapEnd_
  size_t gapStart_, gapEnd_;
  std::string out_;
  uint64_t version_ = 0;         // counts the changes of the text
  KindState kinds_[2];           // text passes, number passes
  std::string *textHome_ = nullptr, *outHome_ = nullptr;  // where lent buffers go back
  std::string *digitsHome_ = nullptr;
};
DynString UsingDollar();
// FNV-1 steps from start (HASH passes 0, not the offset basis) and h * 31 + byte
// up to the first NUL, where a hash of 0 is given as 1.
uint32_t StringHashFnv(const void *bytes, uint32_t count, uint32_t start);
uint32_t StringHash31(std::string_view text);
// HASH's value: method 1 or 2 (any other gives 0), an empty text 0; buckets > 0
// folds the hash into 0 to buckets.
uint32_t HashText(int32_t method, std::string_view text, ExtendedValue buckets);
ExtendedValue Hash();
// A GUID is 16 bytes: Data1, Data2, Data3 little-endian, then the 8 of Data4.
// The text is read from its first "{": 32 hexadecimal digits, blanks and "-"
// anywhere between them, then "}"; anything else, or fewer than 34 characters,
// gives "".
std::string GuidFromText(std::string_view text);
std::string GuidToText(std::string_view guid);  // "{XXXXXXXX-XXXX-...}"; "" unless 16 bytes
DynString GuidDollar();
DynString GuidTxtDollar();
DynString ClsidDollar();
DynString ProgIdDollar();
// The ANSI page and UTF-16 little-endian bytes: every whole unit is converted
// and an odd last byte ignored; Ascii2Unicode's text ends in one zero unit,
// which Unicode2Ascii leaves out again.
std::string TextAsciiToUnicode(std::string_view text);
std::string TextUnicodeToAscii(std::string_view wide);
// 0 for an odd byte count; 1 for a leading FF FE, or when more than half the
// units have a zero high byte.
int32_t TextIsUnicode(std::string_view bytes);
// Each byte as the code point of its number; back, every lead byte below 224
// with a following byte of 128 or more folds into one byte.
std::string AnsiToUtf8Text(std::string_view text);
std::string Utf8ToAnsiText(std::string_view text);
std::string AnsiToOemText(std::string_view text);  // Windows-1252 to 850, up to the first zero byte
DynString AnsiToUtf8Dollar();
DynString Utf8ToAnsiDollar();
DynString Utf8ToWideCharDollar();
DynString WideCharToUtf8Dollar();
DynString CharToOemDollar();
DynString Ascii2Unicode();
DynString Unicode2Ascii();
ExtendedValue IsUnicode();

// ---- Date, time and timers (datetime.cpp) ----
// The local date and time as text and as seconds since midnight, the wait in
// milliseconds, and the microsecond timer on the performance counter.
DynString DateDollar();      // Date$ [(format)]: mm-dd-yyyy; 1 yyyy/mm/dd; 2 dd/mm/yyyy
DynString TimeDollar();      // hh:mm:ss
DynString DateTimeDollar();  // yyyy-mm-dd hh:mm:ss
// The date text of a format, compared exactly (every other value: mm-dd-yyyy).
std::string DateText(const PlatformLocalTime &t, ExtendedValue format);
std::string TimeText(const PlatformLocalTime &t);
ExtendedValue Timer();
// Sleep(ms): waits ms rounded to whole milliseconds (the low 32 bits; a time
// that rounds below 0 waits 0) and gives ms back unrounded.
ExtendedValue Sleep();
// The milliseconds Sleep waits for a time.
uint32_t SleepMilliseconds(ExtendedValue ms);
// The timer's state, for the life of the engine: the counter's frequency (0:
// no measurement possible) and the last stamp in microseconds.
extern int64_t HiResTimerFrequency, HiResTimerStamp;
ExtendedValue HiResTimerInit();
ExtendedValue HiResTimerGet();
ExtendedValue HiResTimerDelta();

// ---- Field lists (fields.cpp) ----
// How a text divides into fields: at the occurrences of a delimiter text
// (found left to right without overlap), at every character of a set (any),
// or, for an empty delimiter text, as comma-separated values: blanks before a
// field are skipped, a field that then opens with a double quote runs to the
// next double quote (what follows up to the next "," is dropped, a missing
// close takes the rest of the text), any other runs to the next "," without
// its trailing blanks. A text always has at least one field; an empty set has
// no delimiter character, so its one field is the whole text. Fields are views
// into the text.
struct FieldDelimiter {
  std::string_view text;
  bool any;
};
void SplitFields(std::string_view text, FieldDelimiter delimiter, std::vector<std::string_view> &fields);
int64_t FieldCount(std::string_view text, FieldDelimiter delimiter);
// Field k (1-based; negative counts from the end, -1 the last); 0 and a k
// beyond the fields at either end give ""; an empty set gives the whole text
// whatever k is.
std::string_view FieldAt(std::string_view text, FieldDelimiter delimiter, int64_t k);
// The text with field k (k >= 1) set to newField, empty fields added up to k;
// the fields are joined by the delimiter (the set's first character, nothing
// for comma-separated values), a "," between double quotes also putting one
// before the first field and one after the last. k <= 0: the text unchanged.
// False (out empty) when the result would not fit a string.
bool FieldReplace(std::string_view text, FieldDelimiter delimiter, int64_t k, std::string_view newField,
                  std::string *out);
ExtendedValue ParseCount();
DynString ParseDollar();
DynString ParseSetDollar();

// ---- Splitting into arrays and joining (array_fields.cpp) ----
// Parse([File] source, array[()], [Any] records [, [Any] fields [, n]]): the
// records (and fields, the first n records or all setting the column count)
// into a one- or two-dimensional array; the number of records.
// Split(text, separator, array): the trimmed text's fields; their number.
// Join$(array[()], separator [, mask [, from [, to]]]) or, in two dimensions,
// Join$(array[()], columnSeparator, rowSeparator [, mask]).
ExtendedValue Parse();
ExtendedValue Split();
DynString JoinDollar();

// ---- Text tools (text_tools.cpp) ----
std::string RotateText(std::string_view text, int64_t n);  // n > 0 to the right, n < 0 to the left
std::string KeepCharacters(std::string_view text, std::string_view set);
// The text after the n-th startMark up to the next endMark (Grab$).
std::string GrabText(std::string_view text, std::string_view startMark, std::string_view endMark, ExtendedValue n);
std::string UnWrapText(std::string_view text, std::string_view left, std::string_view right);
// What lies between the k-th startMark and the next endMark (marks found
// without regard to case) replaced; k <= 0 or a mark not found: the text.
std::string PatchText(std::string_view text, std::string_view startMark, std::string_view endMark, int64_t k,
                      std::string_view newText);
// Every {i} replaced by argument i, i from 1; behind an inserted text the
// search for its own tag goes on, so an argument holding its tag ends. False
// (out empty) when the result would not fit a string.
bool StrFormatText(std::string_view mask, const std::vector<std::string> &arguments, std::string *out);
DynString RotateDollar();
DynString DigitDollar();
DynString DigitSetMaskDollar();
DynString DigitGetMaskDollar();
DynString LetterDollar();
DynString LetterSetMaskDollar();
DynString LetterGetMaskDollar();
DynString GrabDollar();
DynString WrapDollar();
DynString UnWrapDollar();
DynString PatchDollar();
DynString StrFormatDollar();

// ---- Replacing (replace.cpp) ----
// Occurrences left to right without overlap, inserted text never searched
// again; an empty match leaves the text, a result longer than a string can
// be gives "" (fits false).
std::string ReplaceText(std::string_view text, std::string_view match, std::string_view replacement,
                        bool *fits = nullptr);
// Any without With: each character of the set becomes the replacement's
// character at the place of its first occurrence in the set; lengths that
// differ give "".
std::string TranslateText(std::string_view text, std::string_view set, std::string_view replacement);
// Any with With: removal, translation to one character, or each character of
// the set in turn replaced by the whole replacement.
std::string ReplaceAnyEach(std::string_view text, std::string_view set, std::string_view replacement);
DynString ReplaceDollar();
ExtendedValue ReplaceFast();

// ---- String editing and choosing (edit_choose.cpp) ----
// Positions and counts are already rounded unless a name says otherwise.
int64_t VerifyText(std::string_view text, std::string_view allowed, int64_t start);
std::string DeleteText(std::string_view text, int64_t start, int64_t count);
// position (unrounded) >= 0: before that character, appended when there is
// none; negative: after every piece of |position| characters, a length that
// rounds to 0 making the whole text one piece.
std::string InsertText(std::string_view text, std::string_view insertion, ExtendedValue position);
int32_t AscAt(std::string_view text, int64_t position);  // -1 when there is no character
ExtendedValue Verify();
DynString StrDeleteDollar();
DynString StrInsertDollar();
DynString StrReverseDollar();
ExtendedValue Asc();
DynString StringDollar();
DynString ChooseDollar();
DynString MaxDollar();
DynString MinDollar();
DynString IIfDollar();

// ---- Wildcard matching (wildcard.cpp) ----
// * ? # [list] [!list] in one forward pass that never goes back; caseSensitive
// 0 compares upper-cased. 1 or 0.
int32_t WildcardMatch(std::string_view text, std::string_view pattern, int16_t caseSensitive);
ExtendedValue IsLike();

// ---- Variables in text, prefix and suffix tests (variables_in_text.cpp) ----
// Every "$name" of a visible variable replaced by its first element's value;
// a reference that a variable's own value brought in, directly or nested,
// stays as it stands, so self-references end.
std::string ExpandVariablesInText(std::string_view text);
DynString ExpandDollar();
DynString AssignDollar();
ExtendedValue StartsWith();
ExtendedValue EndsWith();

// ---- Variable addresses and sizes (var_address.cpp) ----
// VarPtr, StrPtr and SizeOf take their operand with optional parentheses,
// SetAt and GetAt with required ones. VarPtr: the element's address (a
// dynamic Asciiz: its text), a user-defined type's data unsigned, 0 for an
// object. StrPtr: a string's text, never 0 for an empty dynamic one. SetAt
// moves a variable declared at an address and gives the old address; GetAt
// gives the address; both 0 for any other variable. SizeOf: bytes of a
// variable, element, member, type name or type.
ExtendedValue VarPtr();
ExtendedValue StrPtr();
ExtendedValue SetAt();
ExtendedValue GetAt();
ExtendedValue SizeOf();
// ---- Number images (number_images.cpp) ----
// Bin$(x [, digits]) and Hex$(x [, digits]): the 64-bit two's-complement
// pattern of x rounded, "(" and ")" required. The MK..$ keywords (ids 330 to
// 340) share one handler that takes its type from the calling token's id.
DynString BinDollar();
DynString HexDollar();
DynString NumberImageDollar();

// ---- Machine code (machine_code.cpp) ----
// The bytes a source describes; the one byte 0xC3 for a source that cannot
// be read (an unpaired digit, a stray character, an unknown #name).
std::string MachineCodeAssemble(std::string_view source);
// Calls the code as a function without arguments: its 32-bit result, signed;
// 0 for no code and for the lone 0xC3 (which is called all the same).
ExtendedValue MachineCodeExecute(std::string_view code);
DynString McEvalDollar();
ExtendedValue McExec();
ExtendedValue McEvalAndExec();

// ---- Raw memory (raw_memory.cpp) ----
// Addresses are the low 32 bits of the rounded argument; 0 is never touched,
// any other address is trusted. Peek and Poke take an optional numeric type
// word, Peek$ and Poke$ Asciiz or String.
ExtendedValue Peek();
ExtendedValue Poke();
DynString PeekDollar();
DynString PokeDollar();
DynString MemoryGet();
DynString MemorySet();
ExtendedValue MemoryCopy();
// A negative count compares and swaps nothing: 0 from all four.
ExtendedValue MemoryCompare();
ExtendedValue MemoryDiffers();
ExtendedValue MemoryIsEqual();
ExtendedValue MemorySwap();

// ---- Script heap blocks (heap_blocks.cpp) ----
// Zero-filled blocks of the engine heap, by address (signed 32-bit result).
// Size, Realloc and Free act only on live blocks these keywords handed out;
// any other address gives 0 and changes nothing. A failed realloc keeps the
// old block.
ExtendedValue HeapAlloc();
ExtendedValue HeapRealloc();
ExtendedValue HeapAllocByStr();
ExtendedValue HeapSize();
ExtendedValue HeapFree();
// A block the keywords handed out and still keep; handing it over to a
// variable (Ref) makes the keywords forget it, so that the script can no
// longer free or resize storage a variable owns.
bool HeapBlockIsUnowned(const void *block);
void HeapBlockHandOver(const void *block);

// ---- Application information (app_info.cpp) ----
// Folders end in "/". APP_Timer(654) is the time since the main code started
// while it runs, its duration once it has ended.
DynString AppPath();
DynString AppName();
DynString AppSourcePath();
DynString AppSourceName();
DynString AppSourceFullName();
DynString AppIncludePath();
DynString AppSourceVersion();
DynString AppSetScriptVersion();
ExtendedValue AppTimer();
ExtendedValue AppCounter();
DynString AppGetEntryPoint();
ExtendedValue AppSetEntryPoint();
ExtendedValue AppSetReturnCode();
DynString EngineGetCurrentToken();

// ---- System keywords (system_keywords.cpp) ----
// DoEvents puts a quit message it takes back on the queue with its code and
// then takes nothing more. ClipBoard_SetText leaves the clipboard as it was
// when the text cannot be stored.
void DoEvents();
void Beep();
ExtendedValue Err();
ExtendedValue ErrClear();
DynString ClipBoardGetText();
ExtendedValue ClipBoardSetText();
ExtendedValue InternalInfo();
ExtendedValue KeyStat();
ExtendedValue AppMutexCreate();
ExtendedValue AppMutexClose();

// ---- Name-table listings (listings.cpp) ----
// Names in ascending byte order, Function_Names and Function_List too.
// Function_List fills only arrays of strings (error 71 before any change
// otherwise); no name at all leaves one empty element.
DynString AppListUdts();
DynString AppListClasses();
DynString AppListKeywords();
DynString AppListKeywordsAndSyntax();
DynString AppListEquates();
DynString AppListVariables();
DynString AppListFunctions();
DynString FunctionNamesDollar();
ExtendedValue FunctionList();

// ---- The input box and the alert (dialogs.cpp) ----
DynString InputBoxDollar();
ExtendedValue Alert();
// The alert's window steps, one state record per alert. Positions and sizes
// are pixels of the outer window; height is the animated height (1 to 150).
enum : int32_t { AlertClosed = -1, AlertClicked = -2, AlertTimedOut = -3 };
struct AlertState {
  int32_t timeout;       // seconds; 0 none
  int32_t result;        // 0 while open, then AlertClicked, AlertTimedOut or AlertClosed
  int32_t height;
  int32_t closing;       // 1 once told to close
  int32_t startTime;     // whole seconds since midnight
  int32_t x, y, width, windowHeight;
  int32_t ended;         // 1 when the window has shrunk away
};
// The window just below the work area's bottom, 100 x 10, height 1.
void AlertBegin(AlertState *s, int32_t timeout, int32_t workWidth, int32_t workHeight, int32_t now);
// One 5 ms timer tick at the time now (whole seconds since midnight): the
// time-out, then 4 pixels of growth or, once closing, of shrinking.
void AlertTick(AlertState *s, int32_t now);
void AlertClick(AlertState *s);       // a click on the text: -2, then closing
void AlertTellClose(AlertState *s);   // the close command: -1 unless a result is set
int32_t AlertShow(std::string_view title, std::string_view text, int32_t timeout);


// ---- Joins of a data object's elements (array_join.cpp) ----
// The joins follow the links to the last object. Indexes are 1-based linear.
// Elements from..to (below 1: 1, above the count: the count; to below 1 or
// above the count: the count; from above to: to = from), numbers with the
// picture mask, delimiter between them; a delimiter that begins and ends with
// a double quote also encloses the result in one pair. Null object: "".
std::string ArrayJoinEngine(DataObject *dataObject, std::string_view delimiter, std::string_view mask,
                            int32_t from, int32_t to);
// A two-dimensional array: numbers in rows of d2 in linear order, texts in
// rows by first subscript (each join of texts quoted when its delimiter is
// exactly "," with its quotes). No second size: one row of every element.
std::string ArrayJoinAll(DataObject *dataObject, std::string_view itemDelimiter, std::string_view rowDelimiter,
                         std::string_view mask);


// ---- Sort, unique, scan, sum and transpose (array_engines.cpp) ----
// Each follows the links to the last object and works on its elements by
// linear index; none raises an error, and a case it does not serve leaves the
// arrays unchanged (and gives 0). Texts compare by unsigned bytes, a shorter
// text first; only elements held as dynamic strings are sorted as texts.
// Sort: count above 0 sorts from..from+count-1 (only inside the array), else
// the whole array; order 0 or 1 ascending, 2 descending, other values nothing;
// natural orders a whole text array as file names (file2 before file10).
void ArraySortEngine(DataObject *dataObject, int64_t from, int64_t count, int32_t order, int32_t natural);
// Sorts source (letters a-z folded, ties by the exact bytes; order 0 or 1
// ascending, else descending) and writes each distinct text once into
// destination, its run length into counts (numeric, or null). Both must be
// dynamic-string arrays other than each other and counts, else nothing happens.
void ArrayUniqueEngine(DataObject *source, DataObject *destination, DataObject *counts, int32_t order);
// The relation codes of the token scanner; "=" is the assignment code.
enum : int32_t { ArrayRelationEqual = 0x5f0 };
// The first element of the stretch (from 0: 1; count 0: to the end; cut at the
// end) in the relation to the value: its position in the stretch for numbers
// and dynamic texts (only texts[0]), its array index for fixed-size elements
// (only "=", each text in turn, over bytes byteStart.. of the element).
int32_t ArrayScanEngine(DataObject *dataObject, int32_t from, int32_t count, int32_t collateUpper, int32_t relation,
                        ExtendedValue value, const std::vector<std::string> &texts, int32_t byteStart,
                        int32_t byteLength);
// Elements from..last (bounded to the array; last below from: from alone),
// texts read as numbers; other element kinds give 0.
ExtendedValue ArraySumEngine(DataObject *dataObject, int32_t from, int32_t last);
// A square two-dimensional array of a numeric code other than Currency.
void ArrayTransposeEngine(DataObject *dataObject);


// ---- Message placeholders, log lines, user and machine names (placeholders.cpp) ----
// Replaces "\n" (backslash, n) by CR LF; when the text then holds a "%", also
// %tab% %dq% %tm% %t% %d% %|% %YYYY% %CN% %UN%, in that order, each everywhere.
std::string ExpandPlaceholders(std::string_view text);
// Appends the expanded template, its "%text%" replaced by text (expanded too),
// and CR LF to the file. Always 0: a file that cannot be written loses the line.
int32_t LogFileAppendLine(std::string_view fileName, std::string_view lineTemplate, std::string_view text);
// Today's local date written with a date picture (d dd ddd dddd M MM MMM MMMM
// y yy yyyy, 'quoted' literals, anything else as it stands); "" when the result
// does not fit 31 bytes.
std::string FormatDateDMY(std::string_view picture);
std::string GetUserNameText();      // "" when unknown
std::string GetComputerNameText();  // "" when unknown
// Every run of blanks made one blank, none at either end; the variable holds
// the result afterwards too (changed in place: it never grows).
std::string SpacesCollapse(DynString *text);
std::string SpacesCollapseText(std::string_view text);

