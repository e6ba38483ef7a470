// The fuzz target: each input is a script text, run through the host entry
// points in console mode as the host program runs `-e TEXT`. A statement
// budget ends endless loops, dialogs take their default answer at once, and
// the console output (the error report included) goes to /dev/null.
#include "engine/engine.h"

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

// Words of statements that reach outside the process (files, modules, native
// code, raw memory) or wait on purpose (Sleep; Beep, which pauses after every
// beep; IsPrime, whose trial division of a large prime runs for seconds by
// design). A script that holds one, in any letter case, is not run: what it
// does is not the engine's fault, and a fuzzer must not write or delete files
// where it runs.
constexpr std::string_view OutsideWords[] = {
    "save_file", "load_file", "log_write", "#include", "uses", "module", "kill",
    "declare", "import", "peek", "poke", "memory_", "heap_", "mc_", "strptrlen", "replace_fast", "sleep",
    "mutex", "isprime", "beep",
    "setat",  // moves a variable to whatever address it is given
    "call",            // Call DWord runs the code at any address; Call "name" any keyword by name
    "library_exists",  // loads the libraries it finds, and so runs their start-up code
};

bool ReachesOutside(std::string_view text) {
  for (std::string_view word : OutsideWords) {
    for (size_t i = 0; i + word.size() <= text.size(); ++i) {
      size_t k = 0;
      while (k < word.size()) {
        char c = text[i + k];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        if (c != word[k]) break;
        ++k;
      }
      if (k == word.size()) return true;
    }
  }
  return false;
}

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
  if (ReachesOutside(text)) return -1;   // not run, and kept out of the corpus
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
