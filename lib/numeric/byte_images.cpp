// The byte-image readers CVBYT to CVWRD: a number taken out of its binary
// image inside a text, little-endian, at a 1-based byte position. A text that
// ends inside the image reads as if padded with zero bytes, so a position
// outside the text gives 0 and never an error.
#include "lib/numeric/numeric.h"

#include "eval/eval.h"

#include <string.h>

namespace {

// The image's ten bytes at offset (bytes beyond the text are 0); false after
// an error of the argument list, which reads no bytes.
bool ReadImage(uint8_t (&image)[10]) {
  memset(image, 0, sizeof image);
  if (!Quorvelin_CheckOpenParens_Mandatory()) return false;
  DynString text = nullptr;
  ParseStringText(text);
  ExtendedValue offset = 1;
  if (Quorvelin_CheckComma_Optional()) Quorvelin_ParseNumber(&offset);
  if (!Quorvelin_CheckCloseParens_Mandatory()) {
    DynStrFree(text);
    return false;
  }
  // Unsigned arithmetic: an offset of 0 or below starts beyond any text.
  uint32_t start = static_cast<uint32_t>(static_cast<uint64_t>(RoundToInt64(offset))) - 1u;
  std::string_view bytes = DynStrView(text);
  if (start <= bytes.size()) {
    size_t available = bytes.size() - start;
    memcpy(image, bytes.data() + start, available < sizeof image ? available : sizeof image);
  }
  DynStrFree(text);
  return true;
}

template <typename T>
T ImageAs(const uint8_t (&image)[10]) {
  T value;
  memcpy(&value, image, sizeof value);
  return value;
}

}  // namespace

ExtendedValue CvByt() {
  uint8_t image[10];
  return ReadImage(image) ? ImageAs<uint8_t>(image) : 0;
}

ExtendedValue CvCur() {
  uint8_t image[10];
  return ReadImage(image) ? static_cast<ExtendedValue>(ImageAs<int64_t>(image)) / 10000.0L : 0;
}

ExtendedValue CvCux() {
  uint8_t image[10];
  return ReadImage(image) ? static_cast<ExtendedValue>(ImageAs<int64_t>(image)) / 100.0L : 0;
}

ExtendedValue CvD() {
  uint8_t image[10];
  return ReadImage(image) ? ImageAs<double>(image) : 0;
}

ExtendedValue CvDwd() {
  uint8_t image[10];
  return ReadImage(image) ? ImageAs<uint32_t>(image) : 0;
}

ExtendedValue CvE() {
  uint8_t image[10];
  if (!ReadImage(image)) return 0;
  ExtendedValue value = 0;  // its padding bytes beyond the ten stay as they are
  memcpy(&value, image, sizeof image);
  return value;
}

ExtendedValue CvI() {
  uint8_t image[10];
  return ReadImage(image) ? ImageAs<int16_t>(image) : 0;
}

ExtendedValue CvL() {
  uint8_t image[10];
  return ReadImage(image) ? ImageAs<int32_t>(image) : 0;
}

ExtendedValue CvQ() {
  uint8_t image[10];
  return ReadImage(image) ? static_cast<ExtendedValue>(ImageAs<int64_t>(image)) : 0;
}

ExtendedValue CvS() {
  uint8_t image[10];
  return ReadImage(image) ? ImageAs<float>(image) : 0;
}

ExtendedValue CvWrd() {
  uint8_t image[10];
  return ReadImage(image) ? ImageAs<uint16_t>(image) : 0;
}
