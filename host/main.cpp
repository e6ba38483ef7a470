// quorvelin: the command-line host. Loads libOstrafel.so from its own folder
// with dlopen and drives the three entry points: Init, Run, Release. It needs
// nothing but the C library, so that a run does not load and bind the C++
// library for the host's sake.
#include "quorvelin.h"

#include <dlfcn.h>
#include <libgen.h>
#include <limits.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <pthread.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

typedef int32_t(QV_STDCALL *InitFn)(uint32_t, uint32_t, DynString);
typedef int32_t(QV_STDCALL *RunFn)(int32_t, DynString, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
typedef int32_t(QV_STDCALL *ReleaseFn)(int32_t);
typedef int32_t(QV_STDCALL *IntFn)(void);
typedef DynString(QV_STDCALL *AllocFn)(const char *, uint32_t);
typedef void(QV_STDCALL *FreeFn)(DynString);

const char kUsage[] =
    "usage: quorvelin [options] SCRIPT\n"
    "       quorvelin [options] -e TEXT\n"
    "       quorvelin [options] -\n"
    "Runs a Quorvelin script file, the script text given with -e, or with -\n"
    "the script read from standard input (its folder is the current folder).\n"
    "options:\n"
    "  --log          with --window, also write the error report to a log file in the\n"
    "                 temporary folder (the console report writes none)\n"
    "  --pack         write a packed copy of the script (its file name followed by \"x\")\n"
    "  --deps         write the dependency list for the bundler instead of running\n"
    "  --trace        load the TRACE debugger module before running\n"
    "  --host-folder  take the host program's folder as the script folder\n"
    "  --window       use the window form of dialogs and of the error report\n"
    "  --help         show this text\n"
    "The exit status is the script's return code; a run-time error gives 1.\n";

// The full name of the engine library in the folder of the running program.
void EnginePath(char (&path)[PATH_MAX + 32]) {
  char self[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) {
    strcpy(self, ".");
  } else {
    self[n] = 0;
  }
  snprintf(path, sizeof path, "%s/libOstrafel.so", dirname(self));
}

template <typename T>
T Symbol(void *lib, const char *name) {
  void *p = dlsym(lib, name);
  if (!p) fprintf(stderr, "quorvelin: the engine does not export %s\n", name);
  return reinterpret_cast<T>(p);
}

// All of standard input; false when it cannot be read or held.
bool ReadStandardInput(char **text, size_t *length) {
  size_t size = 0, room = 1 << 16;
  char *buffer = static_cast<char *>(malloc(room));
  if (!buffer) return false;
  while (true) {
    if (size == room) {
      char *grown = room <= (SIZE_MAX >> 1) ? static_cast<char *>(realloc(buffer, room * 2)) : nullptr;
      if (!grown) {
        free(buffer);
        return false;
      }
      buffer = grown;
      room *= 2;
    }
    size_t n = fread(buffer + size, 1, room - size, stdin);
    size += n;
    if (n == 0) {
      if (ferror(stdin)) {
        free(buffer);
        return false;
      }
      break;
    }
  }
  *text = buffer;
  *length = size;
  return true;
}

// Every script call nests on the native stack, a few hundred bytes a level,
// and the engine refuses a call once less than its reserve is left: the
// engine runs on a thread of its own whose stack has room for half a million
// levels and more. The pages are only reserved; those a run touches are
// taken. A process whose address space is limited runs the engine on its own
// thread as before, as the reservation would eat into what the limit leaves.
constexpr size_t EngineStackBytes = size_t{512} << 20;
constexpr size_t EngineStackGuard = size_t{64} << 10;

struct EngineRun {
  int (*body)(EngineRun &);
  int argc;
  char **argv;
  int result;
};

void *EngineThread(void *argument) {
  EngineRun &run = *static_cast<EngineRun *>(argument);
  run.result = run.body(run);
  return nullptr;
}

// False, nothing run, when no such thread can be had.
bool RunOnEngineStack(EngineRun &run) {
  struct rlimit limit;
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return false;
  void *stack = mmap(nullptr, EngineStackBytes, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return false;
  // The lowest pages fault instead of running into whatever lies below.
  (void)mprotect(stack, EngineStackGuard, PROT_NONE);
  pthread_attr_t attr;
  bool ran = false;
  if (pthread_attr_init(&attr) == 0) {
    pthread_t thread;
    if (pthread_attr_setstack(&attr, stack, EngineStackBytes) == 0 &&
        pthread_create(&thread, &attr, EngineThread, &run) == 0) {
      pthread_join(thread, nullptr);
      ran = true;
    }
    pthread_attr_destroy(&attr);
  }
  munmap(stack, EngineStackBytes);
  return ran;
}

int RunHost(EngineRun &run);

}  // namespace

int main(int argc, char **argv) {
  EngineRun run{RunHost, argc, argv, 0};
  if (RunOnEngineStack(run)) return run.result;
  return RunHost(run);
}

namespace {

// The engine's whole life: the options read, the script run, the engine released.
int RunHost(EngineRun &run) {
  const int argc = run.argc;
  char **const argv = run.argv;
  int32_t sourceIsText = 0, writeLog = 0, pack = 0, deps = 0, trace = 0, hostFolder = 0;
  int32_t runMode = 2;
  const char *source = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
      fputs(kUsage, stdout);
      return 0;
    } else if (!strcmp(a, "-e")) {
      if (i + 1 >= argc) { fputs(kUsage, stderr); return 2; }
      sourceIsText = 1;
      source = argv[++i];
    } else if (!strcmp(a, "-") && !source) {
      sourceIsText = QV_SOURCE_FROM_STDIN;
      source = a;
    } else if (!strcmp(a, "--log")) {
      writeLog = 1;
    } else if (!strcmp(a, "--pack")) {
      pack = 1;
    } else if (!strcmp(a, "--deps")) {
      deps = 1;
    } else if (!strcmp(a, "--trace")) {
      trace = 1;
    } else if (!strcmp(a, "--host-folder")) {
      hostFolder = 1;
    } else if (!strcmp(a, "--window")) {
      runMode = 0;
    } else if (a[0] == '-' && a[1] == '-') {
      fprintf(stderr, "quorvelin: unknown option %s\n", a);
      fputs(kUsage, stderr);
      return 2;
    } else if (!source) {
      source = a;
    } else {
      fprintf(stderr, "quorvelin: more than one script given\n");
      return 2;
    }
  }
  if (!source) {
    fputs(kUsage, stderr);
    return 2;
  }

  char engine[PATH_MAX + 32];
  EnginePath(engine);
  void *lib = dlopen(engine, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    fprintf(stderr, "quorvelin: cannot load the engine: %s\n", dlerror());
    return 2;
  }
  auto init = Symbol<InitFn>(lib, "Quorvelin_Init");
  auto runScript = Symbol<RunFn>(lib, "Quorvelin_Run");
  auto release = Symbol<ReleaseFn>(lib, "Quorvelin_Release");
  auto errorFlag = Symbol<IntFn>(lib, "Quorvelin_ErrorFlag");
  auto lastError = Symbol<IntFn>(lib, "Quorvelin_GetLastError");
  auto alloc = Symbol<AllocFn>(lib, "SysAllocStringByteLen");
  auto release_str = Symbol<FreeFn>(lib, "SysFreeString");
  if (!init || !runScript || !release || !errorFlag || !lastError || !alloc || !release_str) return 2;

  // The instance handle of a program is its load address.
  Dl_info info{};
  dladdr(reinterpret_cast<void *>(&RunHost), &info);
  uint32_t instance = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.dli_fbase));

  static const char kInit[] = "quorvelin";
  DynString initText = alloc(kInit, sizeof kInit - 1);
  if (init(0, instance, initText) != 0) {
    release_str(initText);
    fprintf(stderr, "quorvelin: the engine did not start\n");
    return 2;
  }
  release_str(initText);

  // The engine looks for a script named without a folder in the host's own
  // folder; a name typed on the command line means the current folder.
  size_t sourceLength = strlen(source);
  DynString script;
  if (sourceIsText == QV_SOURCE_FROM_STDIN) {
    char *text = nullptr;
    size_t length = 0;
    if (!ReadStandardInput(&text, &length)) {
      fprintf(stderr, "quorvelin: cannot read the script from standard input\n");
      return 2;
    }
    script = alloc(text, static_cast<uint32_t>(length));
    free(text);
  } else if (!sourceIsText && !strpbrk(source, "/\\")) {
    char *named = static_cast<char *>(malloc(sourceLength + 2));
    if (!named) {
      fprintf(stderr, "quorvelin: out of memory\n");
      return 2;
    }
    memcpy(named, "./", 2);
    memcpy(named + 2, source, sourceLength);
    script = alloc(named, static_cast<uint32_t>(sourceLength + 2));
    free(named);
  } else {
    script = alloc(source, static_cast<uint32_t>(sourceLength));
  }
  int32_t result = runScript(0, script, sourceIsText, hostFolder, trace, writeLog, pack, runMode, deps);
  release_str(script);
  // Stop also raises the error flag but records no error code.
  bool failed = errorFlag() != 0 && lastError() != 0;
  release(0);
  fflush(stdout);
  if (failed) return 1;
  return result;
}

}  // namespace
