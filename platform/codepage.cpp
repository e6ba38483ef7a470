// Conversions between the bytes of a numbered Windows code page and UTF-16LE,
// through the C library's iconv under the page's iconv name. Descriptors are
// opened once per page and direction and kept: opening one loads a converter
// module, which costs far more than a short conversion.
#include "platform/platform.h"

#include <errno.h>
#include <iconv.h>

#include <map>
#include <string>

namespace {

// The iconv name of a Windows code page number; "" for none.
std::string IconvNameOf(int32_t codePage) {
  switch (codePage) {
    case 1: return "CP850";  // CP_OEMCP: the OEM page that goes with the ANSI page 1252
    case 20127: return "ASCII";
    case 20866: return "KOI8-R";
    case 21866: return "KOI8-U";
    case 65001: return "UTF-8";
    default: break;
  }
  if (codePage >= 28591 && codePage <= 28605) return "ISO-8859-" + std::to_string(codePage - 28590);
  // The OEM, ANSI, EBCDIC and East Asian pages carry their Windows numbers in
  // iconv, with at least three digits ("CP037").
  if (codePage <= 0 || codePage > 65535) return "";
  std::string digits = std::to_string(codePage);
  return "CP" + std::string(digits.size() < 3 ? 3 - digits.size() : 0, '0') + digits;
}

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// toWide: page -> UTF-16LE; otherwise UTF-16LE -> page. A page iconv lacks is
// remembered as such, so that asking again costs no module search.
iconv_t ConverterFor(int32_t codePage, bool toWide) {
  // Never destroyed: the converters live as long as the process.
  static auto &converters = *new std::map<int64_t, iconv_t>;
  int64_t key = static_cast<int64_t>(codePage) * 2 + (toWide ? 1 : 0);
  auto it = converters.find(key);
  if (it != converters.end()) return it->second;
  std::string name = IconvNameOf(codePage);
  iconv_t cd = kNoConverter;
  if (!name.empty()) cd = toWide ? iconv_open("UTF-16LE", name.c_str()) : iconv_open(name.c_str(), "UTF-16LE");
  converters.emplace(key, cd);
  return cd;
}

// Runs cd over input; at each input position it cannot convert, replace(at)
// appends what stands for it and returns how many input bytes it covers.
template <typename Replace>
bool Convert(iconv_t cd, std::string_view input, std::string *out, Replace replace) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out->clear();
  std::string buffer(input.size() * 2 + 16, '\0');
  size_t used = 0;
  char *in = const_cast<char *>(input.data());
  size_t inLeft = input.size();
  while (true) {
    char *to = buffer.data() + used;
    size_t toLeft = buffer.size() - used;
    size_t r = inLeft > 0 ? iconv(cd, &in, &inLeft, &to, &toLeft) : iconv(cd, nullptr, nullptr, &to, &toLeft);
    int error = r == static_cast<size_t>(-1) ? errno : 0;
    used = buffer.size() - toLeft;
    if (error == E2BIG) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    if (error == EILSEQ || error == EINVAL) {
      out->append(buffer.data(), used);
      used = 0;
      size_t at = input.size() - inLeft;
      size_t skip = replace(input, at, out);
      if (skip > inLeft) skip = inLeft;
      in += skip;
      inLeft -= skip;
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      continue;
    }
    if (error != 0) return false;
    if (inLeft == 0 && r != static_cast<size_t>(-1)) break;
  }
  out->append(buffer.data(), used);
  return true;
}

}  // namespace

bool PlatformCodePageToWide(std::string_view bytes, int32_t codePage, std::string *wide) {
  iconv_t cd = ConverterFor(codePage, true);
  if (cd == kNoConverter) return false;
  // A byte that begins no character of the page: 0x80 to 0x9F become the
  // control characters of the same value, as the system's own tables fill
  // such holes; any other gives U+FFFD. Reading goes on at the next byte.
  return Convert(cd, bytes, wide, [](std::string_view input, size_t at, std::string *out) {
    uint8_t c = static_cast<uint8_t>(input[at]);
    if (c >= 0x80 && c < 0xA0) {
      out->push_back(static_cast<char>(c));
      out->push_back('\0');
    } else {
      out->append("\xFD\xFF", 2);
    }
    return size_t{1};
  });
}

bool PlatformWideToCodePage(std::string_view wide, int32_t codePage, std::string *bytes) {
  iconv_t cd = ConverterFor(codePage, false);
  if (cd == kNoConverter) return false;
  wide = wide.substr(0, wide.size() / 2 * 2);
  // A character the page lacks, and a lone surrogate, give the page's default
  // character "?" (no best-fit substitutes); a pair counts as one character.
  return Convert(cd, wide, bytes, [](std::string_view input, size_t at, std::string *out) {
    out->push_back('?');
    auto unitAt = [&](size_t i) {
      return static_cast<uint32_t>(static_cast<uint8_t>(input[i])) |
             static_cast<uint32_t>(static_cast<uint8_t>(input[i + 1])) << 8;
    };
    if (at + 4 <= input.size()) {
      uint32_t u = unitAt(at), low = unitAt(at + 2);
      if (u >= 0xD800 && u < 0xDC00 && low >= 0xDC00 && low < 0xE000) return size_t{4};
    }
    return size_t{2};
  });
}
