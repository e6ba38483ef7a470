// The paths by which the engine calls machine code it did not compile:
// declared functions of outside libraries and members of module classes.
// Arguments are 32-bit words in memory order; the frame is built (by libffi,
// or for the kept declared calls by a stub of its own) and the stack pointer
// put back whether or not the callee removed its arguments, so a procedure
// declared with the wrong convention still leaves the stack intact.
#include "procs/procs.h"

#include "core/run_error.h"
#include "resources/messages.h"

#include <ffi.h>

#include <vector>

// The libffi type of a result form and where the call writes it (wide for a
// 32-bit result, which libffi widens into a whole ffi_arg).
static ffi_type *ResultPlace(NativeResultForm form, NativeResult &result, ffi_arg &wide, void *&target) {
  switch (form) {
    case NativeResultForm::None: break;
    case NativeResultForm::Int32: target = &wide; return &ffi_type_sint32;
    case NativeResultForm::Int64: target = &result.integer; return &ffi_type_sint64;
    case NativeResultForm::Single: target = &result.single; return &ffi_type_float;
    case NativeResultForm::Double: target = &result.real; return &ffi_type_double;
    case NativeResultForm::Extended: target = &result.extended; return &ffi_type_longdouble;
  }
  target = nullptr;
  return &ffi_type_void;
}

void NativeCall(uint32_t procedure, bool stdcallConvention, const uint32_t *words, unsigned count,
                NativeResultForm form, NativeResult &result) {
  std::vector<ffi_type *> types(count ? count : 1, &ffi_type_uint32);
  std::vector<void *> values(count ? count : 1, nullptr);
  std::vector<uint32_t> arguments(words, words + count);
  for (unsigned i = 0; i < count; ++i) values[i] = &arguments[i];
  // libffi widens small integer results into a whole ffi_arg.
  ffi_arg wide = 0;
  void *target = nullptr;
  ffi_type *const returnType = ResultPlace(form, result, wide, target);
  ffi_cif cif;
  if (ffi_prep_cif(&cif, stdcallConvention ? FFI_STDCALL : FFI_SYSV, count, returnType, types.data()) != FFI_OK) {
    RaiseRunTimeError(ErrNotSupported, "native call");
    return;
  }
  ffi_call(&cif, reinterpret_cast<void (*)()>(static_cast<uintptr_t>(procedure)), target, values.data());
  if (form == NativeResultForm::Int32) result.integer = static_cast<uint32_t>(wide);
  // Outside code may leave the x87 control word changed: the engine's own is
  // loaded again.
  const uint16_t engineControlWord = 0x037F;
  asm volatile("fldcw %0" : : "m"(engineControlWord));
}

namespace {

// Where the stub takes the result from and how it stores it at the target.
enum StubResult : uint32_t { StubNone, StubEax, StubEdxEax, StubSingle, StubDouble, StubExtended };

// The call of the kept path without an interface: cdecl (procedure, words,
// count, result, target). The count words are copied to a 16-byte boundary
// of the stack in memory order, the procedure is called near, and the stack
// pointer is taken back from the frame, so that a procedure that removed its
// arguments and one that left them end alike. The result is stored before
// anything else runs, as libffi stores it: EAX as a zero-extended 64-bit
// word, EDX:EAX, or the top of the x87 stack popped at its width. Its
// arguments are on the stack whatever the optimiser would make of a local
// function (regparm).
[[gnu::naked, gnu::noinline, gnu::regparm(0)]] void CallWords(uint32_t, const uint32_t *, uint32_t, uint32_t, void *) {
  asm("push %ebp\n\t"
      ".cfi_adjust_cfa_offset 4\n\t"
      ".cfi_rel_offset %ebp, 0\n\t"
      "mov %esp, %ebp\n\t"
      ".cfi_def_cfa_register %ebp\n\t"
      "push %esi\n\t"
      ".cfi_offset %esi, -12\n\t"
      "push %edi\n\t"
      ".cfi_offset %edi, -16\n\t"
      "mov 16(%ebp), %ecx\n\t"
      "lea 0(,%ecx,4), %eax\n\t"
      "sub %eax, %esp\n\t"
      "and $-16, %esp\n\t"
      "mov 12(%ebp), %esi\n\t"
      "mov %esp, %edi\n\t"
      "cld\n\t"
      "rep movsl\n\t"
      // Kept in registers the procedure must preserve.
      "mov 20(%ebp), %esi\n\t"
      "mov 24(%ebp), %edi\n\t"
      "call *8(%ebp)\n\t"
      "cmp $1, %esi\n\t"
      "jb 9f\n\t"
      "ja 2f\n\t"
      "mov %eax, (%edi)\n\t"
      "movl $0, 4(%edi)\n\t"
      "jmp 9f\n"
      "2:\n\t"
      "cmp $3, %esi\n\t"
      "jb 3f\n\t"
      "je 4f\n\t"
      "cmp $4, %esi\n\t"
      "je 5f\n\t"
      "fstpt (%edi)\n\t"
      "jmp 9f\n"
      "3:\n\t"
      "mov %eax, (%edi)\n\t"
      "mov %edx, 4(%edi)\n\t"
      "jmp 9f\n"
      "4:\n\t"
      "fstps (%edi)\n\t"
      "jmp 9f\n"
      "5:\n\t"
      "fstpl (%edi)\n"
      "9:\n\t"
      "lea -8(%ebp), %esp\n\t"
      "pop %edi\n\t"
      ".cfi_restore %edi\n\t"
      "pop %esi\n\t"
      ".cfi_restore %esi\n\t"
      "pop %ebp\n\t"
      ".cfi_restore %ebp\n\t"
      ".cfi_def_cfa %esp, 4\n\t"
      "ret");
}

}  // namespace

void NativeCallWords(uint32_t procedure, const uint32_t *words, unsigned count, NativeResultForm form,
                     NativeResult &result) {
  uint32_t kind = StubNone;
  void *target = nullptr;
  switch (form) {
    case NativeResultForm::None: break;
    case NativeResultForm::Int32: kind = StubEax; target = &result.integer; break;
    case NativeResultForm::Int64: kind = StubEdxEax; target = &result.integer; break;
    case NativeResultForm::Single: kind = StubSingle; target = &result.single; break;
    case NativeResultForm::Double: kind = StubDouble; target = &result.real; break;
    case NativeResultForm::Extended: kind = StubExtended; target = &result.extended; break;
  }
  CallWords(procedure, words, count, kind, target);
  const uint16_t engineControlWord = 0x037F;
  asm volatile("fldcw %0" : : "m"(engineControlWord));
}
