// Declarations that extension modules hand in as the text of a DECLARE line:
// queued while the pre-parse runs, then written into the second scratch area
// of the source text and run by the Declare handler, so that a module's
// declaration follows exactly the rules of one in the script.
#include "procs/procs.h"

#include "engine/engine.h"
#include "flow/flow.h"
#include "platform/platform.h"
#include "resources/messages.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

// Every queued line, in the order of the calls; the queue is never emptied, so
// each later call outside the pre-parse runs all of it again.
std::vector<std::string> DeclareQueue;

std::string_view Trim(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

int32_t RunQueue() {
  std::string joined;
  for (size_t i = 0; i < DeclareQueue.size(); ++i) {
    if (i) joined += "\r\n";
    joined += DeclareQueue[i];
  }
  const int32_t start = ScratchAreaStart[1], size = ScratchAreaSize[1];
  if (joined.size() > static_cast<size_t>(size)) {
    RaiseRunTimeError(ErrNotSupported, "module declarations exceed 40000 characters");
    return 1;
  }
  if (start <= 0 || !SourceText || static_cast<int64_t>(start) + size > static_cast<int64_t>(DynStrLen(SourceText)) ||
      static_cast<int64_t>(start) + size > TokenCacheSlots) {
    RaiseRunTimeError(ErrNotSupported, "module declarations have no place in the source text");
    return 1;
  }
  TokenSlotsClear(start, size);
  memset(SourceText + start, 0, static_cast<size_t>(size));
  memcpy(SourceText + start, joined.data(), joined.size());
  SourceTextPtr = SourceText;
  const int32_t savedPosition = SourcePosition, savedStart = TokenStartPosition;
  const ProgramTextLeave leave(savedPosition, ScratchAreaStart[0]);
  // The lines are read once as the pre-parse reads a DECLARE line of the
  // script, so that every later look at a slot finds its token.
  CacheKeywordsFrom(start);
  int32_t result = 0;
  SourcePosition = TokenStartPosition = start;
  while (!AbortFlag) {
    AllowUnknownIdentifiers = 1;
    TokenGetNext();
    AllowUnknownIdentifiers = 0;
    if (AbortFlag || TokenCode == TokenCodeEndOfFile) break;
    if (TokenClass == TokenClassKeyword) {
      if (TokenCode == KeywordIdDeclare) (void)Declare();
    } else if (TokenClass == TokenClassDelimiter && TokenCode != TokenCodeEndOfLine && TokenCode != OpColon &&
               TokenCode != OpSemicolon) {
      RaiseRunTimeError(ErrInvalidDelimiter, " " + std::to_string(TokenCode));
    }
  }
  if (AbortFlag) result = 1;
  SourcePosition = savedPosition;
  TokenStartPosition = savedStart;
  return result;
}

}  // namespace

void DeclareQueueReset() { DeclareQueue.clear(); }

QV_API int32_t QV_STDCALL Quorvelin_DeclareFunction(DynString text, uint32_t address) try {
  if (AbortFlag) return 0;
  if (PreParseActive) {
    const std::string_view line = Trim(DynStrView(text));
    if (line.empty()) return 0;
    DeclareQueue.push_back(std::string(line) + " AT  " + std::to_string(address));
    return 0;
  }
  if (DeclareQueue.empty()) return 0;
  return RunQueue();
} catch (...) {
  return CaughtOutOfMemory<int32_t>(0);
}
