// The run-time error raiser: one function through which every failure of the
// engine, of a module or of the host goes. There are no exceptions: the first
// error sets AbortFlag and every caller unwinds by testing it.
#include "engine/engine.h"

uint8_t AbortFlag = 0;
int32_t LastErrorCode = 0;
int32_t ErrorUserChoice = 0;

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

// The position values of the rows: the error lies at the token just read, or
// on the line that an end-of-line token closes. Before any script has been
// loaded there is no position to give.
void ErrorItemsLocate(RunTimeErrorItems &items) {
  bool atEndOfLine = TokenCode == TokenCodeEndOfLine;
  if (atEndOfLine) TokenPutBack(0);
  int32_t lastLine = SourceLineTable.empty() ? 0 : static_cast<int32_t>(SourceLineTable.size()) - 1;
  if (lastLine < 1) return;
  uint32_t position = SourcePosition > 0 ? static_cast<uint32_t>(SourcePosition) : 0;
  ErrorSourcePlace place = ErrorPlaceFind(DynStrView(SourceText), position, MainScriptObfuscated != 1, lastLine);
  const SourceLineEntry &entry = SourceLineTable[place.line];
  if (entry.FileIndex > 1 && static_cast<size_t>(entry.FileIndex) < IncludedFiles.size())
    items.row(ErrorRowIncludedScript).value = IncludedFiles[entry.FileIndex];
  items.row(ErrorRowLineNumber).value = std::to_string(entry.FileLine);
  items.row(ErrorRowLineCode).value = place.lineText;
  items.row(ErrorRowToken).value = atEndOfLine ? std::string("End of line") : std::string(DynStrView(CurrentTokenText));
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

void RaiseCaughtOutOfMemory() noexcept {
  try {
    RaiseRunTimeError(0, "Out of memory");
  } catch (...) {
    // Not even the report could be had: the run still ends with the error.
    AbortFlag = 1;
    LastErrorCode = ErrCodeZeroRecorded;
  }
}

DynString TextCopy(std::string_view text) {
  if (text.empty()) return nullptr;
  DynString copy = DynStrFromView(text);
  if (!copy) RaiseRunTimeError(0, "Out of memory");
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
