// The class registry: classes that modules and the engine itself register,
// with their method and property dictionaries, and the lookups of the object
// member call.
#include "procs/procs.h"

#include "core/run_error.h"

#include <string.h>

#include <string>
#include <vector>

namespace {

// The key of a class or member name: up to its first NUL, at most 64
// characters, trailing blanks removed, upper case.
std::string NameKey(const char (&field)[65]) {
  // The limit of 64 keeps the scan inside the field even when it holds no NUL.
  size_t length = strnlen(field, 64);
  while (length > 0 && field[length - 1] == ' ') --length;
  return StrUpperCopy(std::string_view(field, length));
}

uint32_t KeyHash(const std::string &key) { return HashText31N(key.data(), static_cast<uint32_t>(key.size())); }

// Files a copy of the record under its normalised name and returns the stored copy, creating the
// dictionary when the first member arrives. The dictionary pointer is passed by reference so that
// the new table reaches the class record. A null record or an empty name gives null.
FunctionRecord *MemberAdd(HashTable *&dictionary, ClassRecord *classRecord, FunctionRecord *memberRecord) {
  if (!classRecord || !memberRecord) return nullptr;
  std::string key = NameKey(memberRecord->name);
  if (key.empty()) return nullptr;
  if (!dictionary) dictionary = HashCreate(ClassMemberBuckets, 0);
  if (!dictionary) return nullptr;
  // Both fields are set before HashSet, which takes the record as a block of bytes; set
  // afterwards, they would reach only the caller's copy.
  memberRecord->classMemberFlag = 1;
  memberRecord->classRecord = classRecord;
  // A record of the same size is written over the stored one where it lies:
  // a member registered again keeps its address.
  uint8_t kind = HashEntryRecord;
  return static_cast<FunctionRecord *>(
      HashSet(dictionary, &kind, key, memberRecord, sizeof(FunctionRecord), KeyHash(key)));
}

// The name is handed on as it stands, whereas MemberAdd files under the upper-case, trimmed key;
// callers should pass that form.
FunctionRecord *MemberFind(HashTable *dictionary, std::string_view name) {
  if (!dictionary || name.empty()) return nullptr;
  return static_cast<FunctionRecord *>(HashFind(dictionary, name, 0));
}

// Turns the caller's type code into the record's two type fields. Code 5 becomes a number of
// subtype 5, code 20 a number of subtype extended, and code 30, outside both cases, is stored as
// main type and subtype alike. The record is local, so the returned address is that of the copy in
// the dictionary.
void *MemberRegister(void *classRecord, DynString name, int32_t returnType, uint32_t procAddress,
                     bool isMethod) {
  if (!classRecord) return nullptr;
  FunctionRecord record{};
  NameFieldStore(record.name, DynStrView(name));
  record.procedureAddress = procAddress;
  if (returnType >= 1 && returnType <= 19) {
    record.returnMainType = MainTypeNumber;
    record.returnSubtype = static_cast<uint8_t>(returnType);
  } else if (returnType == 20) {
    record.returnMainType = MainTypeNumber;
    record.returnSubtype = TypeCodeExtended;
  } else {
    record.returnMainType = record.returnSubtype = static_cast<uint8_t>(returnType & 0xFF);
  }
  auto *owner = static_cast<ClassRecord *>(classRecord);
  return isMethod ? ClassAddMethodCore(owner, &record) : ClassAddPropertyCore(owner, &record);
}

}  // namespace

// Returns the stored record, or null when the name is empty or ClassDictionary has not been
// created.
ClassRecord *ClassAddCore(const ClassRecord &record) {
  std::string key = NameKey(record.name);
  if (key.empty() || !ClassDictionary) return nullptr;
  const uint32_t hash = KeyHash(key);
  // A class registered again stays where it is, with its members: objects
  // and token slots made before keep working.
  if (auto *stored = static_cast<ClassRecord *>(HashFind(ClassDictionary, key, hash))) {
    // Only the spelling of the name and the handler are taken from the new record; copying all of
    // it would overwrite the member dictionaries and the special-member pointers.
    memcpy(stored->name, record.name, sizeof stored->name);
    stored->handler = record.handler;
    return stored;
  }
  uint8_t kind = HashEntryRecord;
  return static_cast<ClassRecord *>(HashSet(ClassDictionary, &kind, key, &record, sizeof record, hash));
}

// Besides filing the method, this notes the four special names in the class record itself, so they
// can be reached without a lookup. The name is normalised again, so "_Create" matches "_CREATE".
// Properties get no such treatment.
FunctionRecord *ClassAddMethodCore(ClassRecord *classRecord, FunctionRecord *memberRecord) {
  if (!classRecord) return nullptr;
  FunctionRecord *stored = MemberAdd(classRecord->methods, classRecord, memberRecord);
  if (!stored) return nullptr;
  std::string key = NameKey(stored->name);
  if (key == "_CREATE") classRecord->constructor = stored;
  else if (key == "_DESTROY") classRecord->destructor = stored;
  else if (key == "_SET") classRecord->setMember = stored;
  else if (key == "_GET") classRecord->getMember = stored;
  return stored;
}

FunctionRecord *ClassAddPropertyCore(ClassRecord *classRecord, FunctionRecord *memberRecord) {
  if (!classRecord) return nullptr;
  return MemberAdd(classRecord->properties, classRecord, memberRecord);
}

bool ClassRegistered(std::string_view key) {
  return ClassDictionary && !key.empty() && HashFind(ClassDictionary, key, 0) != nullptr;
}

FunctionRecord *ClassMethodFind(const ClassRecord *classRecord, std::string_view name) {
  return classRecord ? MemberFind(classRecord->methods, name) : nullptr;
}

FunctionRecord *ClassPropertyFind(const ClassRecord *classRecord, std::string_view name) {
  return classRecord ? MemberFind(classRecord->properties, name) : nullptr;
}

// The member dictionaries hang from class records that live inside ClassDictionary, so they must
// be destroyed before it; afterwards their pointers would be gone.
void ClassDictionaryRelease() {
  if (ClassDictionary) {
    const int32_t count = HashCount(ClassDictionary);
    if (count > 0) {
      std::vector<void *> records(static_cast<size_t>(count));
      const int32_t listed = HashListValues(ClassDictionary, records.data());
      // Bounded by both the number listed and the size of the vector, so no unfilled or missing
      // entry is read.
      for (int32_t i = 0; i < listed && i < count; ++i) {
        auto *record = static_cast<ClassRecord *>(records[i]);
        HashDestroy(record->methods);
        HashDestroy(record->properties);
        record->methods = record->properties = nullptr;
      }
    }
  }
  // Clearing the global afterwards makes ClassAddCore and ClassRegistered report failure instead
  // of using a destroyed table.
  HashDestroy(ClassDictionary);
  ClassDictionary = nullptr;
}

// The handler is stored as given and may be 0, as cTimer passes it. The result is the class
// record's address, which the caller hands back when adding members.
QV_API void *QV_STDCALL Quorvelin_Class_Add(DynString name, uint32_t handler) try {
  if (DynStrLen(name) == 0) return nullptr;
  ClassRecord record{};
  NameFieldStore(record.name, DynStrView(name));
  record.handler = handler;
  return ClassAddCore(record);
} catch (...) {
  return CaughtOutOfMemory<void *>(nullptr);
}

QV_API void *QV_STDCALL Quorvelin_Class_AddMethod(void *classRecord, DynString name, int32_t returnType,
                                                  uint32_t procAddress) try {
  return MemberRegister(classRecord, name, returnType, procAddress, true);
} catch (...) {
  return CaughtOutOfMemory<void *>(nullptr);
}

QV_API void *QV_STDCALL Quorvelin_Class_AddProperty(void *classRecord, DynString name, int32_t returnType,
                                                    uint32_t procAddress) try {
  return MemberRegister(classRecord, name, returnType, procAddress, false);
} catch (...) {
  return CaughtOutOfMemory<void *>(nullptr);
}
