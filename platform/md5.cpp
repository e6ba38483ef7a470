// The MD5 digest of RFC 1321 (our own code). It lies here, below the engine,
// because both the packed scripts and the names of long mutexes digest text;
// it knows nothing of Linux.
#include "platform/platform.h"

#include <stdint.h>
#include <string.h>

#include <string>

namespace {

// n must lie in 1..31, since a shift by 32 is undefined; the shifts in kMd5Shifts run from 4 to
// 23.
inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

const uint32_t kMd5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// The row is the round, the column the step modulo 4: step 17 is in round 1, column 1, and rotates
// by 9.
const int kMd5Shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void Md5Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  // The words are put together byte by byte, low byte first, so neither the host's byte order nor
  // the alignment of block matters.
  for (int i = 0; i < 16; ++i)
    x[i] = uint32_t(block[4 * i]) | uint32_t(block[4 * i + 1]) << 8 | uint32_t(block[4 * i + 2]) << 16 |
           uint32_t(block[4 * i + 3]) << 24;
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (int i = 0; i < 64; ++i) {
    int round = i / 16;
    uint32_t f;
    int g;
    // Each round mixes b, c and d its own way and visits the 16 words in its own order g: step 17
    // reads word (5 * 17 + 1) % 16 = 6.
    switch (round) {
      case 0: f = (b & c) | (~b & d); g = i; break;
      case 1: f = (d & b) | (~d & c); g = (5 * i + 1) % 16; break;
      case 2: f = b ^ c ^ d; g = (3 * i + 5) % 16; break;
      default: f = c ^ (b | ~d); g = (7 * i) % 16; break;
    }
    // Computed before the registers shift along, because it needs the old a and b. The sums wrap
    // modulo 2^32, as MD5 requires.
    uint32_t next = b + RotateLeft(a + f + kMd5Sines[i] + x[g], kMd5Shifts[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void Md5Init(Md5Context &context) {
  memset(&context, 0, sizeof context);
  context.state[0] = 0x67452301;
  context.state[1] = 0xefcdab89;
  context.state[2] = 0x98badcfe;
  context.state[3] = 0x10325476;
}

void Md5Update(Md5Context &context, const void *data, uint32_t length) {
  const uint8_t *bytes = static_cast<const uint8_t *>(data);
  uint32_t used = (context.bitCount[0] >> 3) & 63;
  uint32_t low = context.bitCount[0] + (length << 3);
  // A sum smaller than the old low word has wrapped, so one is carried into the high word.
  if (low < context.bitCount[0]) ++context.bitCount[1];
  context.bitCount[0] = low;
  // These are the three bits that length << 3 pushed out: a length of 0x20000000 adds 0 to the low
  // word and 1 here.
  context.bitCount[1] += length >> 29;
  uint32_t i = 0;
  if (used + length >= 64) {
    // With 60 bytes held and 100 coming, 4 complete the held block, the next 64 are digested
    // straight from the input, and 32 stay in block for the next call.
    i = 64 - used;
    memcpy(context.block + used, bytes, i);
    Md5Transform(context.state, context.block);
    for (; i + 64 <= length; i += 64) Md5Transform(context.state, bytes + i);
    used = 0;
  }
  if (length > i) memcpy(context.block + used, bytes + i, length - i);
}

void Md5Final(uint8_t digest[16], Md5Context &context) {
  uint8_t bits[8];
  // The length must be taken before the padding, because Md5Update counts the padding bytes too.
  for (int i = 0; i < 8; ++i) bits[i] = uint8_t(context.bitCount[i / 4] >> (8 * (i % 4)));
  uint32_t used = (context.bitCount[0] >> 3) & 63;
  static const uint8_t padding[64] = {0x80};
  // Padding is 1 to 64 bytes and ends at byte 56 of a block, so the 8 length bytes fill it and
  // trigger the last transform: 55 held bytes take 1, 56 take 64.
  Md5Update(context, padding, used < 56 ? 56 - used : 120 - used);
  Md5Update(context, bits, 8);
  for (int i = 0; i < 16; ++i) digest[i] = uint8_t(context.state[i / 4] >> (8 * (i % 4)));
  memset(&context, 0, sizeof context);
}

// Finishes the digest through Md5Final, so the context needs Md5Init before it is used again.
std::string Md5DigestHex(Md5Context &context) {
  uint8_t digest[16];
  Md5Final(digest, context);
  static const char hex[] = "0123456789ABCDEF";
  std::string text(32, '0');
  for (int i = 0; i < 16; ++i) {
    // The high half of each byte comes first: 0xA5 gives "A5".
    text[2 * i] = hex[digest[i] >> 4];
    text[2 * i + 1] = hex[digest[i] & 15];
  }
  return text;
}

std::string Md5HexDigest(std::string_view text) {
  Md5Context context;
  Md5Init(context);
  Md5Update(context, text.data(), static_cast<uint32_t>(text.size()));
  return Md5DigestHex(context);
}
