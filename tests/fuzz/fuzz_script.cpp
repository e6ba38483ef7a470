// The fuzz target: each input is a script text, run through the host entry
// points in console mode as the host program runs `-e TEXT`. A statement
// budget ends endless loops, dialogs take their default answer at once, and
// the console output (the error report included) goes to /dev/null.
#include "engine/engine.h"
#include "tests/fuzz/outside_words.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <new>
#include <string_view>

namespace {

// Enough for all script tests but one long loop to run to their end; a run
// that needs more is stopped, which keeps an endless loop from counting as a
// hang, and keeps it short: the fuzzer makes many endless loops.
constexpr uint32_t FuzzStatementBudget = 20000;

int32_t DefaultAnswer(const PlatformDialog &dialog) {
  if (dialog.timeoutMs > 0) return PlatformAnswerTimedOut;
  return dialog.buttonCount > 0 ? dialog.buttons[0].answer : 0;
}

void RedirectToNull(int fd, int flags) {
  int null = open("/dev/null", flags);
  if (null < 0) return;
  dup2(null, fd);
  close(null);
}

}  // namespace

// The sanitizers' own operator new ends the process when memory cannot be
// had, where the engine's containers throw and the engine reports "Out of
// memory". This one throws, as the C++ library's does; with the allocation
// cap of the options below, a script that asks for a huge text meets that
// report at once instead of spending the time-out filling it.
void *operator new(size_t size) {
  if (void *block = malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
void *operator new[](size_t size) { return operator new(size); }
void *operator new(size_t size, const std::nothrow_t &) noexcept { return malloc(size ? size : 1); }
void *operator new[](size_t size, const std::nothrow_t &) noexcept { return malloc(size ? size : 1); }
void operator delete(void *block) noexcept { free(block); }
void operator delete(void *block, const std::nothrow_t &) noexcept { free(block); }
void operator delete[](void *block, const std::nothrow_t &) noexcept { free(block); }
void operator delete[](void *block) noexcept { free(block); }
void operator delete(void *block, size_t) noexcept { free(block); }
void operator delete[](void *block, size_t) noexcept { free(block); }

// A failed allocation is the engine's to report, not the sanitizer's, and no
// block may be larger than 64 MB.
extern "C" const char *__asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=64:quarantine_size_mb=64";
}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  RedirectToNull(STDIN_FILENO, O_RDONLY);
  RedirectToNull(STDOUT_FILENO, O_WRONLY);
  PlatformDialogAnswerHook = DefaultAnswer;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view text(reinterpret_cast<const char *>(data), size);
  if (fuzzfilter::ReachesOutside(text)) return -1;   // not run, and kept out of the corpus
  PlatformMessageQueueClear();
  DynString name = DynStrFromView("fuzz");
  int32_t started = Quorvelin_Init(0, 0x1000, name);
  DynStrFree(name);
  if (started == 0) {
    StatementBudget = FuzzStatementBudget;
    DynString source = DynStrFromView(text);
    (void)Quorvelin_Run(0, source, 1, 0, 0, 0, 0, RunModeConsole, 0);
    DynStrFree(source);
    StatementBudget = 0;
  }
  Quorvelin_Release(0);
  PlatformMessageQueueClear();
  return 0;
}
