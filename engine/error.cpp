// The run-time error raiser: one function through which every failure of the
// engine, of a module or of the host goes. There are no exceptions: the first
// error sets AbortFlag and every caller unwinds by testing it.
#include "core/run_error.h"
#include "engine/error_report.h"
#include "engine/lifecycle.h"
#include "engine/loader.h"
#include "engine/tokens.h"
#include "resources/messages.h"

StatementWatchRecord StatementWatch = {};
int32_t LastErrorCode = 0;
int32_t ErrorUserChoice = 0;
int32_t ProgramLeftAt = -1;

// Host options stored by Run; weak here only so that the raiser links before
// the lifecycle's own definitions are in the build.
extern int32_t RunMode, WriteErrorLog;
extern uint8_t KeepMessageLoopOnError;
extern DataObject *ScriptPathList;
int32_t RunMode __attribute__((weak)) = 0;
int32_t WriteErrorLog __attribute__((weak)) = 0;
uint8_t KeepMessageLoopOnError __attribute__((weak)) = 0;

ErrorSourcePlace ErrorPlaceFind(std::string_view sourceText, uint32_t position, bool withLineText,
                                int32_t lastLine) {
  std::string_view before = sourceText.substr(0, position);
  int32_t line = 1;
  for (size_t at = before.find("\r\n"); at != std::string_view::npos; at = before.find("\r\n", at + 2)) ++line;
  ErrorSourcePlace place = {line, {}};
  if (withLineText) {
    // Piece number line of the text split at CR LF; the first piece is line 1.
    size_t start = 0;
    bool found = true;
    for (int32_t n = 1; n < line && found; ++n) {
      size_t at = sourceText.find("\r\n", start);
      if (at == std::string_view::npos) found = false;
      else start = at + 2;
    }
    if (found) {
      size_t end = sourceText.find("\r\n", start);
      std::string_view piece = sourceText.substr(start, end == std::string_view::npos ? end : end - start);
      // The gap and the scratch areas behind the program are NULs, which a
      // report must not write out.
      for (char c : piece)
        if (c) place.lineText.push_back(c);
    }
  }
  if (place.line < 1 || place.line > lastLine) place.line = lastLine;
  return place;
}

namespace {

std::string MainScriptName() {
  if (!ScriptPathList) return "";
  DynString name = ElementLoadString(ScriptPathList, 2);
  std::string out(DynStrView(name));
  DynStrFree(name);
  return out;
}

// Set by RaiseRunTimeErrorAtNext for its one raise: the error stands at the
// token the cursor is at, which a slot test looked at without reading.
bool ReportTokenAhead = false;

// The first slot at or behind position that is not a blank mark; -1 outside
// the cache.
int32_t SlotBehindBlanks(int32_t position) {
  while (position >= 0 && position < TokenCacheSlots) {
    const TokenRecord &slot = TokenSlotPeek(position);
    if (slot.Kind != TokenClassBlank) return position;
    position = slot.NextPosition > position ? slot.NextPosition : position + 1;
  }
  return -1;
}

inline bool IsWordSlot(const TokenRecord &slot) {
  return slot.Kind != 0 && slot.Kind != TokenClassBlank && slot.Kind != TokenClassDelimiter &&
         slot.Kind != TokenClassRelational;
}

// The text of the name, number or string literal whose record is in the slot
// at position, as its first scan set CurrentTokenText.
bool WordText(int32_t position, std::string &text) {
  const TokenRecord &slot = TokenSlotPeek(position);
  if (slot.Kind == TokenClassStringLiteral) {
    text = DynStrView(TokenSlotText(position));
    return true;
  }
  if (DynString kept = TokenSlotText(position)) {
    text = DynStrView(kept);
    return true;
  }
  // Names and numbers: their text ends where the next read begins.
  const int32_t end = slot.NextPosition, size = slot.TextLength;
  if (size <= 0 || end - size < position || end > static_cast<int32_t>(DynStrLen(SourceText))) return false;
  text.assign(SourceText + (end - size), static_cast<size_t>(size));
  return true;
}

// Follows the reads of the line that holds position from the line's start,
// each slot leading to the next: the slot read last before position and the
// last name, number or literal among those slots (-1 for none). False when a
// slot on the way was never read or the reads do not lead to position.
bool LineReadsBefore(int32_t position, int32_t &last, int32_t &word) {
  last = word = -1;
  if (position < 0 || position > static_cast<int32_t>(DynStrLen(SourceText))) return false;
  int32_t start = position;
  while (start > 0 && SourceText[start - 1] != '\n' && SourceText[start - 1] != 0) --start;
  int32_t at = SlotBehindBlanks(start);
  while (at >= 0 && at < position) {
    const TokenRecord &slot = TokenSlotPeek(at);
    if (slot.Kind == 0 || slot.NextPosition <= at) return false;
    last = at;
    if (IsWordSlot(slot)) word = at;
    at = SlotBehindBlanks(slot.NextPosition);
  }
  return at == position;
}

// The text the report gives for the token whose record is in the slot at
// position, as a first scan of its line leaves CurrentTokenText: a re-read of
// a slot that an earlier pass filled sets no text, so CurrentTokenText then
// still holds what some other token set. A delimiter has no text of its own
// there: the word before it on its line, or the delimiter itself when the
// line has none. False when the slot holds no token.
bool SlotReportText(int32_t position, std::string &text) {
  const int32_t length = static_cast<int32_t>(DynStrLen(SourceText));
  if (position < 0 || position >= length) return false;
  const TokenRecord &slot = TokenSlotPeek(position);
  if (slot.Kind == 0) {
    if (SourceText[position] != 0) return false;
    text = "<EOF>";
    return true;
  }
  if (IsWordSlot(slot)) return WordText(position, text);
  if (slot.Kind == TokenClassDelimiter && slot.Code == TokenCodeEndOfLine) {
    text = "End of line";
    return true;
  }
  const int32_t end = slot.NextPosition;
  if (end <= position || end > length) return false;
  int32_t last = -1, word = -1;
  if (LineReadsBefore(position, last, word) && word >= 0 && WordText(word, text)) return true;
  int32_t from = position;
  while (from < end && SourceText[from] == ' ') ++from;
  text.assign(SourceText + from, static_cast<size_t>(end - from));
  return true;
}

// The report's token: the one just read, which ends at the cursor, or the
// one put back at it; for a slot test, the one at the cursor. When the cursor
// was moved since the last read (a call returned, a block was left), the
// token read last before the cursor on its line. CurrentTokenText when no
// slot tells.
std::string ReportToken(bool ahead) {
  std::string text;
  if (TokenArray && SourceText) {
    const int32_t cursor = SlotBehindBlanks(SourcePosition);
    int32_t at = -1;
    if (cursor >= 0) {
      const int32_t start = SlotBehindBlanks(TokenStartPosition);
      if (ahead) {
        at = cursor;
      } else if (start >= 0 && (start == cursor || (TokenSlotPeek(start).Kind != 0 &&
                                                    SlotBehindBlanks(TokenSlotPeek(start).NextPosition) == cursor))) {
        at = start;
      } else {
        int32_t word = -1;
        if (!LineReadsBefore(cursor, at, word)) at = -1;
      }
    }
    if (at >= 0 && SlotReportText(at, text)) return text;
  }
  text = DynStrView(CurrentTokenText);
  return text;
}

// The last line of SourceText that is a line of its file: the table's tail
// entries of directive lines are unused, and the empty piece behind a final
// line end is no line of the file.
int32_t LastScriptLine() {
  int32_t last = static_cast<int32_t>(SourceLineTable.size()) - 1;
  while (last > 1 && SourceLineTable[last].FileIndex == 0) --last;
  std::string_view raw = DynStrView(LoadedLinesText);
  if (last > 1 && raw.ends_with("\r\n")) --last;
  return last;
}

// The position values of the rows: the error lies at the token just read (or
// the one ahead, for a slot test), or on the line that an end-of-line token
// closes. A position behind the script's lines (the end of the text, an
// executed text, a module's declarations) is reported on the line the run
// left the program at, else on the last line. Before any script has been
// loaded there is no position to give.
void ErrorItemsLocate(RunTimeErrorItems &items) {
  const bool ahead = ReportTokenAhead;
  bool atEndOfLine = !ahead && TokenCode == TokenCodeEndOfLine;
  if (atEndOfLine) TokenPutBack(0);
  if (SourceLineTable.size() < 2) return;
  int32_t lastLine = LastScriptLine();
  uint32_t position = SourcePosition > 0 ? static_cast<uint32_t>(SourcePosition) : 0;
  std::string_view source = DynStrView(SourceText);
  ErrorSourcePlace place = ErrorPlaceFind(source, position, MainScriptObfuscated != 1,
                                          static_cast<int32_t>(SourceLineTable.size()) - 1);
  if (ErrorPlaceFind(source, position, false, INT32_MAX).line > lastLine) {
    place.line = lastLine;
    if (ProgramLeftAt >= 0)
      place.line = ErrorPlaceFind(source, static_cast<uint32_t>(ProgramLeftAt), false, lastLine).line;
  }
  const SourceLineEntry &entry = SourceLineTable[place.line];
  if (entry.FileIndex > 1 && static_cast<size_t>(entry.FileIndex) < IncludedFiles.size())
    items.row(ErrorRowIncludedScript).value = IncludedFiles[entry.FileIndex];
  items.row(ErrorRowLineNumber).value = std::to_string(entry.FileLine);
  items.row(ErrorRowLineCode).value = place.lineText;
  items.row(ErrorRowToken).value = atEndOfLine ? std::string("End of line") : ReportToken(ahead);
}

}  // namespace

void RaiseRunTimeError(int32_t code, std::string_view additional) {
  if (AbortFlag) return;
  // Set before the report runs, so a raise from anything the report lets run
  // returns at once.
  AbortFlag = 1;
  LastErrorCode = code == 0 ? ErrCodeZeroRecorded : code;
  RunTimeErrorItems items;
  std::string mainScript = MainScriptName();
  if (code >= ErrPackedScriptInvalid || code == ErrBadFileName) {
    items.row(ErrorRowAdditional).value = additional;
  } else {
    items.row(ErrorRowMainScript).value = mainScript;
    ErrorItemsLocate(items);
    items.row(ErrorRowAdditional).value = additional;
  }
  int32_t isCgi = ModuleIsLoaded("CGI", nullptr);
  ErrorUserChoice = RunTimeErrorReport(items, code, RunMode, isCgi, AppDirectory(), WriteErrorLog, mainScript);
  if (!KeepMessageLoopOnError) PlatformPostQuitMessage(0);
}

void RaiseRunTimeErrorAtNext(int32_t code, std::string_view additional) {
  struct Ahead {
    Ahead() { ReportTokenAhead = true; }
    ~Ahead() { ReportTokenAhead = false; }
  } ahead;
  RaiseRunTimeError(code, additional);
}

void RaiseCaughtOutOfMemory() noexcept {
  try {
    RaiseRunTimeError(ErrRunTime, "Out of memory");
  } catch (...) {
    // Not even the report could be had: the run still ends with the error.
    AbortFlag = 1;
    LastErrorCode = ErrCodeZeroRecorded;
  }
}

DynString TextCopy(std::string_view text) {
  if (text.empty()) return nullptr;
  DynString copy = DynStrFromView(text);
  if (!copy) RaiseRunTimeError(ErrRunTime, "Out of memory");
  return copy;
}

QV_API int32_t QV_STDCALL Quorvelin_GetLastError(void) { return LastErrorCode; }

QV_API int32_t QV_STDCALL Quorvelin_ErrorFlag(void) { return AbortFlag; }

QV_API int32_t QV_STDCALL Quorvelin_ErrorFree(void) { return AbortFlag ? 0 : 1; }

QV_API int32_t QV_STDCALL Quorvelin_ErrorUserConfirmed(void) { return ErrorUserChoice ? -1 : 0; }

QV_API int32_t QV_STDCALL Quorvelin_RunTimeError(int32_t code, DynString additionalText) try {
  RaiseRunTimeError(code, DynStrView(additionalText));
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}

// Flag 1 stops the run silently: no report, no quit message, no code.
QV_API int32_t QV_CDECL _Quorvelin_RunTimeError(int32_t code, int32_t flag) try {
  if (flag == 1) AbortFlag = 1;
  else RaiseRunTimeError(code, "");
  return 0;
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}
