// Packed scripts: the RC4 cipher (our own code) over the MD5 digest, the system
// compression library loaded at run time, and the container that hides a
// script's text from casual reading. Everything needed to unpack travels in
// the container, so this is no protection; the scrambler's values below are
// all that a reader would have to know.
#include "engine/loader.h"

#include "core/core.h"
#include "platform/platform.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>

// ---- RC4 ----
std::string Rc4Cipher(std::string_view data, std::string_view key) {
  // An empty key would make the modulo below divide by zero, so data with no key comes back
  // unchanged.
  if (data.empty() || key.empty()) return std::string(data);
  uint8_t s[256];
  for (int i = 0; i < 256; ++i) s[i] = uint8_t(i);
  // Key schedule: the table starts as 0 to 255 and is only ever swapped, so it stays a
  // permutation. A short key is reused from its start by the modulo.
  for (size_t i = 0, j = 0; i < 256; ++i) {
    j = (j + s[i] + uint8_t(key[i % key.size()])) & 255;
    uint8_t t = s[i];
    s[i] = s[j];
    s[j] = t;
  }
  std::string out(data);
  uint8_t i = 0, j = 0;
  for (char &c : out) {
    // The byte counters wrap at 256 by themselves. Output is data XOR a stream that depends on the
    // key alone, so a second call with the same key restores the text; ScriptEncode and
    // ScriptDecode both rely on that.
    i = uint8_t(i + 1);
    j = uint8_t(j + s[i]);
    uint8_t t = s[i];
    s[i] = s[j];
    s[j] = t;
    c = char(uint8_t(c) ^ s[uint8_t(s[i] + s[j])]);
  }
  return out;
}

std::string Rc4WithDigestKey(std::string_view data, std::string_view keyText) {
  if (data.empty()) return {};
  // The cipher key is the digest as 32 hex characters, not its 16 raw bytes. Both directions must
  // use the same form.
  return Rc4Cipher(data, Md5HexDigest(keyText));
}

// ---- The compression library ----
uint32_t ZLibHandle = 0;
std::string_view ZLibFileName = "libz.so.1";

namespace {

// zlib's compress and uncompress share this signature, which lets CodecCall serve both. destLen
// goes in as the room available and comes out as the bytes written.
typedef int (*ZLibCodecFn)(uint8_t *dest, unsigned long *destLen, const uint8_t *source,
                           unsigned long sourceLen);
constexpr uint32_t ErrorBoxStyle = 0x10;  // an error icon and the OK button

// n + n * 0.01 + 12 rounded to the nearest whole number, halves to even, with
// 0.01 as the single-precision value; in 64 bits, so it cannot wrap.
uint64_t CodecCapacity(uint32_t n) {
  // For n = 150 the single-precision 0.01 lies slightly below one hundredth, so the sum is
  // 163.49999997 and the result 163; an exact 0.01 would give 163.5 and round to 164. An n of 0
  // gives 12.
  double value = double(n) + double(n) * double(0.01f) + 12.0;
  double whole = static_cast<double>(static_cast<uint64_t>(value));
  double fraction = value - whole;
  uint64_t result = static_cast<uint64_t>(whole);
  if (fraction > 0.5 || (fraction == 0.5 && (result & 1))) ++result;
  return result;
}

// Runs one codec call into a buffer of capacity bytes; false when the buffer
// cannot be had or the library reports a failure.
bool CodecCall(uint32_t address, std::string_view input, uint64_t capacity, std::string *output) {
  // The bound keeps a size taken from a damaged prefix from turning into a huge allocation.
  // Nothing is written to output in that case.
  if (capacity > 0x7FFFFFF0u) return false;
  try {
    output->assign(static_cast<size_t>(capacity), '\0');
  } catch (const std::bad_alloc &) {
    return false;
  }
  unsigned long destLen = static_cast<unsigned long>(capacity);
  ZLibCodecFn codec = reinterpret_cast<ZLibCodecFn>(static_cast<uintptr_t>(address));
  int result = codec(reinterpret_cast<uint8_t *>(output->data()), &destLen,
                     reinterpret_cast<const uint8_t *>(input.data()), static_cast<unsigned long>(input.size()));
  // Never more than the buffer holds is taken back.
  output->resize(destLen < capacity ? static_cast<size_t>(destLen) : static_cast<size_t>(capacity));
  // output is already resized to the reported length when a failure is returned, so it may hold
  // partial data. CompressString drops it then, while UncompressString hands it on.
  return result == 0;
}

}  // namespace

uint32_t ZLibLoad() {
  // The handle is shared by ZLibGetProc and ZLibUnload, so this has to run before CompressString
  // or UncompressString can do anything. On failure it stays 0 and a message box is shown.
  ZLibHandle = PlatformSystemLibraryLoad(ZLibFileName);
  if (ZLibHandle == 0)
    PlatformMessageBox("Quorvelin", "Quorvelin was not able to load " + std::string(ZLibFileName) + " library.",
                       ErrorBoxStyle, 0);
  return ZLibHandle;
}

uint32_t ZLibGetProc(std::string_view name) {
  // Silent, because a failed ZLibLoad has shown its own box; only a missing function in a loaded
  // library is reported below.
  if (ZLibHandle == 0) return 0;
  // The name is cut to 255 characters for the lookup, while the message shows it whole.
  uint32_t address = PlatformLibrarySymbol(ZLibHandle, name.substr(0, 255));
  if (address == 0)
    PlatformMessageBox("Quorvelin",
                       "Quorvelin was not able to load function " + std::string(name) + " from library " +
                           std::string(ZLibFileName),
                       ErrorBoxStyle, 0);
  return address;
}

void ZLibUnload() {
  PlatformLibraryFree(ZLibHandle);
  // With the handle back at 0, later calls to ZLibGetProc return 0 instead of looking into a freed
  // library.
  ZLibHandle = 0;
}

std::string LengthPrefixEncode(uint32_t value) {
  std::string bytes(4, '\0');
  // Lowest byte first, whatever the byte order of the machine: 2048 (0x800) becomes 00 08 00 00.
  for (int i = 0; i < 4; ++i) bytes[i] = char(uint8_t(value >> (8 * i)));
  return bytes;
}

uint32_t LengthPrefixDecode(std::string_view text) {
  uint32_t value = 0;
  // Text shorter than four bytes is accepted and its missing high bytes count as 0, so a lone byte
  // 05 decodes to 5. The casts stop bytes above 0x7F from being sign-extended.
  for (size_t i = 0; i < 4 && i < text.size(); ++i) value |= uint32_t(uint8_t(text[i])) << (8 * i);
  return value;
}

std::string CompressString(std::string_view text) {
  uint32_t address = ZLibGetProc("compress");
  if (address == 0) return {};
  uint32_t n = static_cast<uint32_t>(text.size());
  std::string stream;
  // An empty result means failure and nothing else, since a success carries at least the four
  // prefix bytes. ScriptEncode tests for just that.
  if (!CodecCall(address, text, CodecCapacity(n), &stream)) return {};
  return LengthPrefixEncode(n) + stream;
}

std::string UncompressString(std::string_view compressed) {
  uint32_t address = ZLibGetProc("uncompress");
  if (address == 0) return {};
  uint32_t length = LengthPrefixDecode(compressed);
  std::string_view stream = compressed.size() > 4 ? compressed.substr(4) : std::string_view();
  // A deflate stream inflates to at most about 1032 times its size: a larger
  // prefix comes from a damaged or crafted file.
  if (uint64_t(length) > 1032 * uint64_t(stream.size()) + 64) return {};
  // With a 10-byte stream the test above lets a length of up to 10384 through. The codec's result
  // is not looked at here: ScriptDecode refuses an empty text and compares the digest of any
  // other.
  std::string text;
  CodecCall(address, stream, CodecCapacity(length), &text);
  return text;
}

// ---- The container ----
PackedScriptSettings PackedSettings = {
    {{0x3F, 0x11}, {0x94, 0x5E}, {0x1E, 0xD8}, {0xD1, 0x39}, {0xC8, 0x47}, {0x69, 0x40}, {0xE4, 0x18},
     {0xA9, 0x3C}, {0xA7, 0xE7}, {0x4F, 0x66}, {0x3A, 0x9D}, {0x8A, 0x62}, {0xD0, 0xC5}, {0x1C, 0x42},
     {0xF1, 0x32}, {0xF5, 0x55}, {0xE6, 0x73}, {0x75, 0x2B}, {0x10, 0x7C}, {0x82, 0xF2}, {0x7B, 0xD2},
     {0x59, 0x86}, {0x04, 0xB5}, {0x3D, 0x45}, {0x8F, 0x6A}, {0xCF, 0x22}, {0xF9, 0x51}, {0x56, 0x35},
     {0xC0, 0xB0}, {0xD4, 0x9A}, {0x79, 0xE0}, {0x84, 0x17}, {0xC1, 0x34}, {0x08, 0x7F}},
    0x5B,
    {{0, 0}, {8, 2}, {64, 4}, {1024, 8}},
    {"Ostrafel packed script", "key of the run", "ticks"},
};

namespace {

// Layout of a container: 20 header bytes, then a 4-byte CRC and a 4-byte total length, then the
// scrambled body. Inside the body sit the 32 key characters and, after the packed stream, the 32
// digest characters.
constexpr uint32_t HeaderSize = 20, TailFieldsSize = 8, KeyTextSize = 32, DigestSize = 32;

// Bytes 2 to 19 are zero here. ScriptEncode fills most of them in, while EncodeRunText uses the
// bare template, zero bytes included, as part of its text.
std::string ContainerHeaderTemplate() {
  std::string header(HeaderSize, '\0');
  header[0] = 'Q';
  header[1] = 'V';
  return header;
}

// Reverses the bit order by swapping nibbles, then bit pairs, then single bits: 0x12 becomes 0x21,
// 0x84 and at last 0x48. Applying it twice gives the byte back.
uint8_t MirrorBits(uint8_t b) {
  b = uint8_t((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = uint8_t((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return uint8_t((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

void SubstituteStep(std::string &text) {
  uint8_t map[256];
  for (int i = 0; i < 256; ++i) map[i] = uint8_t(i);
  // Each pair is mapped both ways, 0x3F to 0x11 and 0x11 to 0x3F, so the step is its own inverse.
  // That holds only while no byte value occurs in two pairs; bytes in no pair stay as they are.
  for (const auto &pair : PackedSettings.substitutionPairs) {
    map[pair[0]] = pair[1];
    map[pair[1]] = pair[0];
  }
  for (char &c : text) c = char(map[uint8_t(c)]);
}

void RotateHalvesStep(std::string &text, int32_t direction) {
  size_t n = text.size(), h = n / 2;
  // With an odd length the halves differ, so the way back must move the longer one: "abcde"
  // becomes "cdeab" for direction 1, and direction 2 then moves three bytes to restore "abcde".
  size_t moved = direction == 1 ? h : n - h;
  text = text.substr(moved) + text.substr(0, moved);
}

void SwapPairsStep(std::string &text) {
  // An odd last byte has no partner and stays put. Running the step again undoes it.
  for (size_t i = 0; i + 1 < text.size(); i += 2) std::swap(text[i], text[i + 1]);
}

void SwapBlockHalvesStep(std::string &text) {
  size_t m = text.size() / 8;
  // Only the first half of the whole 8-byte blocks is touched, rounded up: 32 bytes make 4 blocks,
  // of which blocks 0 and 1 have their 4-byte halves exchanged.
  for (size_t block = 0; block < (m + 1) / 2; ++block)
    for (size_t k = 0; k < 4; ++k) std::swap(text[8 * block + k], text[8 * block + 4 + k]);
}

// Pieces of the text's own bytes (start, middle, end) key an XOR over all of
// it; the pieces are put back, so the same step undoes itself.
void SelfKeyedXorStep(std::string &text) {
  size_t n = text.size();
  if (n < 2) return;
  size_t size = 0;
  // The last band that fits wins, so the bands must stay sorted by rising minimum length.
  for (const auto &band : PackedSettings.sampleBands)
    if (n >= band.minLength) size = band.pieceSize;
  // position round(n / 2), halves to even, counted from 1
  size_t middle = n / 2 + ((n % 2 == 1) && ((n / 2) % 2 == 1) ? 1 : 0);
  size_t middleStart = middle - 1;
  std::string sample;
  size_t starts[3] = {0, middleStart, n - size};
  // Texts under 8 bytes get a piece size of 0 and fall back to the single middle byte as the key.
  // For n = 10 the size is 2 and the key is bytes 0, 1, 4, 5, 8 and 9.
  if (size == 0 || middleStart + size > n || size > n) {
    size = 1;
    starts[0] = starts[2] = middleStart;
    sample = text.substr(middleStart, 1);
  } else {
    for (size_t start : starts) sample += text.substr(start, size);
  }
  std::string original[3];
  // Saved before the XOR, because the second run must find the same key bytes at the same places.
  for (int i = 0; i < 3; ++i) original[i] = text.substr(starts[i], size);
  for (size_t i = 0; i < n; ++i) text[i] = char(text[i] ^ sample[i % sample.size()]);
  for (int i = 0; i < 3; ++i) text.replace(starts[i], size, original[i]);
}

void SwapQuadHalvesStep(std::string &text) {
  // "abcd" becomes "cdab"; up to three bytes left over at the end do not move. The step is its own
  // inverse.
  for (size_t i = 0; i + 3 < text.size(); i += 4) {
    std::swap(text[i], text[i + 2]);
    std::swap(text[i + 1], text[i + 3]);
  }
}

void LengthXorStep(std::string &text) {
  // Only the low byte of the length counts: 300 bytes give the key 44, and a multiple of 256 gives
  // 0 and changes nothing. It can be undone because no scrambling step alters the length.
  uint8_t key = uint8_t(text.size());
  for (char &c : text) c = char(uint8_t(c) ^ key);
}

// The encoder's own generator for the filler lines: never the script's Rnd.
uint32_t FillerCallCounter = 0;
uint32_t FillerState = 0;

uint32_t FillerNext() {
  // A xorshift generator: a state of 0 would yield 0 for ever, which is why ScriptFillerLines
  // replaces a zero seed.
  FillerState ^= FillerState << 13;
  FillerState ^= FillerState >> 17;
  FillerState ^= FillerState << 5;
  return FillerState;
}

std::string Int32ToBytes(uint32_t value) { return LengthPrefixEncode(value); }

}  // namespace

uint32_t Crc32(std::string_view bytes) {
  static uint32_t table[256];
  static bool ready = false;
  // The table is built on the first call and kept. This is the common reflected CRC-32, which
  // gives 0xCBF43926 for "123456789".
  if (!ready) {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      table[i] = c;
    }
    ready = true;
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (char c : bytes) crc = table[(crc ^ uint8_t(c)) & 255] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

void ByteShiftStep(std::string &text, int32_t direction, uint8_t mixByte) {
  if (text.size() < 2) return;
  uint8_t amount = PackedSettings.shiftAmount;
  // The last byte is left as it is. With an amount of 0x5B, 'A' (0x41) becomes 0x9C and direction
  // 2 brings it back; the two directions are exact inverses when mixByte is 0, the value
  // ScriptEncode uses.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    uint8_t b = uint8_t(text[i]);
    b = direction == 1 ? uint8_t(b + amount) : uint8_t(b - amount);
    text[i] = char(b ^ mixByte);
  }
}

void BitReverseStep(std::string &text) {
  // The last byte is skipped here too, in both directions, so a second run restores the text.
  for (size_t i = 0; i + 1 < text.size(); ++i) text[i] = char(MirrorBits(uint8_t(text[i])));
}

std::string ScrambleText(std::string_view input) {
  std::string text(input);
  if (text.size() < 2) return text;
  // The order of the steps is part of the format: UnscrambleText runs the same ones backwards, and
  // a change here must be mirrored there or existing containers no longer open.
  std::string reversed(text.rbegin(), text.rend());
  text = reversed;
  SubstituteStep(text);
  RotateHalvesStep(text, 1);
  SwapPairsStep(text);
  SwapBlockHalvesStep(text);
  SelfKeyedXorStep(text);
  SwapQuadHalvesStep(text);
  LengthXorStep(text);
  return text;
}

std::string UnscrambleText(std::string_view input) {
  std::string text(input);
  if (text.size() < 2) return text;
  LengthXorStep(text);
  SwapQuadHalvesStep(text);
  SelfKeyedXorStep(text);
  SwapBlockHalvesStep(text);
  SwapPairsStep(text);
  // The rotation is the only step that needs a direction of its own; the others undo themselves.
  RotateHalvesStep(text, 2);
  SubstituteStep(text);
  return std::string(text.rbegin(), text.rend());
}

std::string ScriptFillerLines(int32_t count) {
  if (count <= 0) return {};
  ++FillerCallCounter;
  // The call counter goes into the seed so that lines made within one clock tick still differ.
  FillerState = (FillerCallCounter * 2654435761u) ^ PlatformTickCount() ^
                static_cast<uint32_t>(PlatformPerfCounter());
  if (FillerState == 0) FillerState = 0x9E3779B9u;
  std::string line = "' ";
  for (int32_t i = 0; i < count; ++i) {
    // Gives characters 32 to 127, with underscores and apostrophes turned into blanks. For a count
    // of 90 the line is 94 bytes long, its opening mark and line end included.
    char c = char(32 + FillerNext() % 96);
    line += c == '_' || c == '\'' ? ' ' : c;
  }
  return line + "\r\n";
}

std::string EncodeRunText() {
  PlatformLocalTime now = PlatformLocalTimeNow();
  char stamp[64];
  snprintf(stamp, sizeof stamp, "%02u-%02u-%04u %02u:%02u:%02u.%03u", now.month, now.day, now.year, now.hour,
           now.minute, now.second, now.milliseconds);
  // This text is only hashed to make the key and is not stored, so its layout may change without
  // affecting ScriptDecode.
  std::string text(PackedSettings.runTextPieces[0]);
  text += ContainerHeaderTemplate();
  text += PackedSettings.runTextPieces[1];
  text += stamp;
  text += PackedSettings.runTextPieces[2];
  text += std::to_string(PlatformTickCount());
  // The fine counter tells apart two packings within one millisecond.
  text += ' ';
  text += std::to_string(PlatformPerfCounter());
  return text;
}

int32_t ScriptEncode(std::string &text, int32_t kind) {
  size_t n = text.size();
  // Padding becomes part of the packed script and is still there after decoding. A text of 1103
  // bytes gives 945 / 90 + 1 = 11.5, an odd whole part with a half, so 12 lines.
  if (n < 2048) {
    text += "\r\n       \r\n";
    // round((2048 - n) / 90 + 1), halves to even
    double lines = (2048.0 - double(n)) / 90.0 + 1.0;
    int32_t count = static_cast<int32_t>(lines);
    double fraction = lines - count;
    if (fraction > 0.5 || (fraction == 0.5 && (count & 1))) ++count;
    for (int32_t i = 0; i < count; ++i) text += ScriptFillerLines(90);
  }
  std::string header = ContainerHeaderTemplate();
  // The header stays in plain form and outside the CRC, which covers the body alone. ScriptDecode
  // reads its signature and kind byte before undoing anything.
  header[2] = char(uint8_t(kind));
  header.replace(4, 16, Int32ToBytes(2) + Int32ToBytes(0) + Int32ToBytes(0) + Int32ToBytes(0));
  ByteShiftStep(text, 1, 0);
  // Taken after the byte shift, so ScriptDecode must compare digests before it shifts back.
  std::string digest = Md5HexDigest(text);
  text = CompressString(text);
  // On this failure the caller's text has already been replaced by the empty result.
  if (text.empty()) return 11;
  std::string key = Md5HexDigest(EncodeRunText());
  // The digest is encrypted together with the stream. The cipher key is the digest of key, not key
  // itself.
  text = Rc4WithDigestKey(text + digest, key);
  std::string scrambledKey = ScrambleText(key);
  // The scrambled key is cut in two, its second half placed in front and its first half behind,
  // and the whole is scrambled once more.
  text = ScrambleText(scrambledKey.substr(16) + text + scrambledKey.substr(0, 16));
  std::string tail = Int32ToBytes(Crc32(text)) +
                     Int32ToBytes(static_cast<uint32_t>(HeaderSize + TailFieldsSize + text.size())) + text;
  BitReverseStep(tail);
  text = header + tail;
  return 0;
}

int32_t ScriptDecode(std::string &text, int32_t kind, uint32_t length, uint8_t mixByte) {
  // text is replaced only on success. The results are 2 for a wrong signature, 9 for the kind, 3
  // for a size that does not fit, 5 for the CRC, 8 for unpacking and 6 for the digest.
  if (text.size() < 2 || text[0] != 'Q' || text[1] != 'V') return 2;
  if (kind != 3 && kind != 4) return 9;
  // Kind 3 accepts a header byte of 1 and kind 4 a header byte of 2.
  if (text.size() < 3 || uint8_t(text[2]) != uint8_t(kind - 2)) return 9;
  if (text.size() < HeaderSize + TailFieldsSize) return 3;
  std::string tail = text.substr(HeaderSize);
  BitReverseStep(tail);
  // The length handed in has to agree with both the stored field and the real size.
  if (tail.compare(4, 4, Int32ToBytes(length)) != 0 || text.size() != length) return 3;
  std::string body = tail.substr(TailFieldsSize);
  if (tail.compare(0, 4, Int32ToBytes(Crc32(body))) != 0) return 5;
  // The two key halves and the digest of the unpacked text must fit.
  if (body.size() < KeyTextSize + DigestSize) return 3;
  body = UnscrambleText(body);
  // Puts the first key half, found at the end, back before the second. The size check above
  // guarantees both halves and leaves at least the 32 digest bytes after they are cut away.
  std::string scrambledKey = body.substr(body.size() - 16) + body.substr(0, 16);
  body = body.substr(16, body.size() - KeyTextSize);
  std::string key = UnscrambleText(scrambledKey);
  body = Rc4WithDigestKey(body, key);
  std::string digest = body.substr(body.size() - DigestSize);
  std::string plain = UncompressString(std::string_view(body).substr(0, body.size() - DigestSize));
  if (plain.empty()) return 8;
  if (digest != Md5HexDigest(plain)) return 6;
  ByteShiftStep(plain, 2, mixByte);
  text = std::move(plain);
  return 0;
}
