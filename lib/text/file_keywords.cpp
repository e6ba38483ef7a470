// Whole-file keywords: Load_File and Save_File move a file's bytes in and out
// of a string unchanged, Log_Write appends a line built from a template. A file
// that cannot be read or written is no error; only wrong syntax is.
#include "lib/text/text_internal.h"
#include "engine/keywords.h"

using namespace textlib;

DynString LoadFile() {
  int32_t open = Quorvelin_CheckOpenParens_Optional();
  std::string name = ParseText();
  if (AbortFlag) return nullptr;
  if (open && !Quorvelin_CheckCloseParens_Mandatory()) return nullptr;
  if (name.empty()) return nullptr;
  return Result(FileLoadText(name));
}

DynString SaveFile() {
  int32_t open = Quorvelin_CheckOpenParens_Optional();
  std::string name = ParseText();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return nullptr;
  std::string text = ParseText();
  if (AbortFlag) return nullptr;
  if (open && !Quorvelin_CheckCloseParens_Mandatory()) return nullptr;
  // The file layer replaces the file only once every byte is written, so a
  // failure leaves the old content; the keyword returns its text either way.
  if (!name.empty()) FileSaveText(name, text);
  return Result(text);
}

ExtendedValue LogWrite() {
  if (!Quorvelin_CheckOpenParens_Mandatory()) return 0;
  std::string name = ParseText();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return 0;
  std::string lineTemplate = ParseText();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return 0;
  std::string text = ParseText();
  if (AbortFlag || !Quorvelin_CheckCloseParens_Mandatory()) return 0;
  LogFileAppendLine(name, lineTemplate, text);
  return 0;
}
