// The one path by which the engine calls machine code it did not compile:
// declared functions of outside libraries and members of module classes.
// Arguments are 32-bit words in memory order; libffi builds the frame and puts
// the stack pointer back whether or not the callee removed its arguments, so a
// procedure declared with the wrong convention still leaves the stack intact.
#include "procs/procs.h"

#include "core/run_error.h"
#include "resources/messages.h"

#include <ffi.h>

#include <array>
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

// Every argument is a 32-bit word, so one table of types serves every
// interface up to its length.
ffi_type **WordTypes() {
  static std::array<ffi_type *, NativeKeptWordLimit> types = [] {
    std::array<ffi_type *, NativeKeptWordLimit> all;
    all.fill(&ffi_type_uint32);
    return all;
  }();
  return types.data();
}

}  // namespace

struct NativeInterface {
  ffi_cif cif;
  unsigned count;
  NativeResultForm form;
  bool stdcallConvention;
  // Two words or more go as one block of words: the same bytes in the same
  // places of the stack, copied by libffi in one piece rather than word by
  // word. Its one argument is the first word's place.
  ffi_type block;
  ffi_type *blockElements[NativeKeptWordLimit + 1];
  ffi_type *blockArgument[1];
};

void NativeInterfaceFree(NativeInterface *kept) { delete kept; }

// The interface for count words, form and convention into kept (made when
// null); false, with the error raised, when libffi refuses it, and then it is
// never kept half made: the next call prepares it again.
static bool PrepareInterface(NativeInterface *&kept, unsigned count, NativeResultForm form, bool stdcallConvention) {
  if (!kept) kept = new NativeInterface;
  kept->count = 0;
  kept->form = NativeResultForm::None;
  kept->stdcallConvention = false;
  unsigned arguments = count;
  ffi_type **types = WordTypes();
  if (count >= 2) {
    // libffi works out the block's size and alignment itself.
    kept->block = {};
    kept->block.type = FFI_TYPE_STRUCT;
    for (unsigned i = 0; i < count; ++i) kept->blockElements[i] = &ffi_type_uint32;
    kept->blockElements[count] = nullptr;
    kept->block.elements = kept->blockElements;
    kept->blockArgument[0] = &kept->block;
    arguments = 1;
    types = kept->blockArgument;
  }
  NativeResult unused;
  ffi_arg wide = 0;
  void *target = nullptr;
  ffi_type *const returnType = ResultPlace(form, unused, wide, target);
  if (ffi_prep_cif(&kept->cif, stdcallConvention ? FFI_STDCALL : FFI_SYSV, arguments, returnType, types) != FFI_OK) {
    kept->count = NativeKeptWordLimit + 1;
    RaiseRunTimeError(ErrNotSupported, "native call");
    return false;
  }
  kept->count = count;
  kept->form = form;
  kept->stdcallConvention = stdcallConvention;
  return true;
}

// The call through a prepared interface; the result in the places
// ResultPlace gives, a 32-bit one widened by libffi.
[[gnu::always_inline]] static inline void CallPrepared(NativeInterface &kept, uint32_t procedure, void *const *places,
                                                       NativeResult &result) {
  ffi_arg wide = 0;
  void *target = nullptr;
  ResultPlace(kept.form, result, wide, target);
  ffi_call(&kept.cif, reinterpret_cast<void (*)()>(static_cast<uintptr_t>(procedure)), target,
           const_cast<void **>(places));
  if (kept.form == NativeResultForm::Int32) result.integer = static_cast<uint32_t>(wide);
  const uint16_t engineControlWord = 0x037F;
  asm volatile("fldcw %0" : : "m"(engineControlWord));
}

void NativeCallKept(NativeInterface *&kept, uint32_t procedure, bool stdcallConvention, const uint32_t *words,
                    void *const *places, unsigned count, NativeResultForm form, NativeResult &result) {
  if (count > NativeKeptWordLimit) [[unlikely]] {
    NativeCall(procedure, stdcallConvention, words, count, form, result);
    return;
  }
  // The interface depends on nothing but the number of words, the result's
  // form and the convention: it is prepared again only when one changed.
  if (!kept || kept->count != count || kept->form != form || kept->stdcallConvention != stdcallConvention) [[unlikely]] {
    if (!PrepareInterface(kept, count, form, stdcallConvention)) return;
  }
  CallPrepared(*kept, procedure, places, result);
}

// libffi widens a 32-bit result into a whole ffi_arg, which is one word here.
static_assert(sizeof(ffi_arg) == sizeof(uint32_t) && sizeof(NativeResultRoom) >= sizeof(long double));

void NativeCallThrough(NativeInterface &kept, uint32_t procedure, void *const *places, NativeResultRoom &room) {
  ffi_call(&kept.cif, reinterpret_cast<void (*)()>(static_cast<uintptr_t>(procedure)),
           kept.form == NativeResultForm::None ? nullptr : &room, const_cast<void **>(places));
  const uint16_t engineControlWord = 0x037F;
  asm volatile("fldcw %0" : : "m"(engineControlWord));
}
