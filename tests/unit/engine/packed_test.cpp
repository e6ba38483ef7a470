// Packed scripts: the digest, the cipher, the compression framing and the
// container, round trips and every damage code, and crafted containers of
// every short length (run under the sanitizers, so a read outside the input
// is caught).
#include "engine/engine.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (char c : bytes) {
    out += digits[uint8_t(c) >> 4];
    out += digits[uint8_t(c) & 15];
  }
  return out;
}

class Packed : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(ZLibLoad(), 0u) << "libz.so.1 must be installed"; }
  void TearDown() override { ZLibUnload(); }
  // A container of kind 1 holding body as it is (the CRC and length made right).
  static std::string Wrap(const std::string &body, uint8_t kind = 1) {
    std::string header = "QV"s + char(kind) + std::string(17, '\0');
    header[4] = 2;
    std::string tail = LengthPrefixEncode(Crc32(body)) +
                       LengthPrefixEncode(static_cast<uint32_t>(28 + body.size())) + body;
    BitReverseStep(tail);
    return header + tail;
  }
  static int32_t Decode(std::string text, int32_t kind = 3) {
    return ScriptDecode(text, kind, static_cast<uint32_t>(text.size()), 0);
  }
};

// The compression library is taken by its file name from the system's own
// search, never by a path, so a copy planted beside the script or in the
// current folder is not loaded.
TEST(ZLib, LoadedByItsFileNameOnly) {
  EXPECT_EQ(ZLibFileName, "libz.so.1");
  for (const char *name : {"./libz.so.1", "/usr/lib32/libz.so.1", "sub\\libz.so.1", ""})
    EXPECT_EQ(PlatformSystemLibraryLoad(name), 0u) << name;
  uint32_t handle = PlatformSystemLibraryLoad("libz.so.1");
  EXPECT_NE(handle, 0u);
  PlatformLibraryFree(handle);
}

TEST(Md5, DigestsOfRfc1321AndBlockEdges) {
  struct Case {
    std::string text;
    const char *digest;
  } cases[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {std::string(55, 'a'), "EF1772B6DFF9A122358552954AD0DF65"},  // padding fits the block
      {std::string(56, 'a'), "3B0C8AC703F828B04C6C197006D17218"},  // padding needs a second block
      {std::string(64, 'a'), "014842D480B571495A4A0363793F7367"},  // one whole block
  };
  for (const Case &c : cases) EXPECT_EQ(Md5HexDigest(c.text), c.digest) << c.text.size() << " bytes";
}

TEST(Md5, UpdatesInPiecesGiveTheWholeDigest) {
  std::string text(200, 'x');
  for (size_t i = 0; i < text.size(); ++i) text[i] = char(i * 7);
  Md5Context context;
  Md5Init(context);
  Md5Update(context, text.data(), 3);
  Md5Update(context, text.data() + 3, 70);
  Md5Update(context, text.data() + 73, 127);
  EXPECT_EQ(Md5DigestHex(context), Md5HexDigest(text));
}

TEST(Rc4, PublishedVectorAndDigestKeyRoundTrip) {
  EXPECT_EQ(Hex(Rc4Cipher("Plaintext", "Key")), "BBF316E8D940AF0AD3");
  EXPECT_EQ(Hex(Rc4Cipher("pedia", "Wiki")), "1021BF0420");
  std::string data = "any bytes \0\xff here"s;
  std::string sealed = Rc4WithDigestKey(data, "key text");
  EXPECT_NE(sealed, data);
  EXPECT_EQ(sealed, Rc4Cipher(data, Md5HexDigest("key text")));
  EXPECT_EQ(Rc4WithDigestKey(sealed, "key text"), data);
  EXPECT_EQ(Rc4WithDigestKey("", "key text"), "");
}

TEST(Crc32, StandardCheckValue) {
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
  EXPECT_EQ(Crc32(""), 0u);
}

TEST_F(Packed, FramingOfTheEmptyTextAndRoundTrips) {
  EXPECT_EQ(Hex(CompressString("")), "00000000789C030000000001");
  EXPECT_EQ(UncompressString(CompressString("")), "");
  std::string text(5000, 'q');
  std::string framed = CompressString(text);
  EXPECT_EQ(LengthPrefixDecode(framed), 5000u);
  EXPECT_EQ(UncompressString(framed), text);
  // A prefix shorter than four bytes takes the missing bytes as 0.
  EXPECT_EQ(LengthPrefixDecode("\x05"), 5u);
  EXPECT_EQ(UncompressString("\x05"), "");
}

TEST_F(Packed, LengthPrefixBeyondWhatTheStreamHoldsIsRefused) {
  std::string framed = CompressString("hello");
  for (uint32_t prefix : {0xFFFFFFFFu, 0x80000000u, 0x7FFFFFFFu, 100000u}) {
    std::string crafted = LengthPrefixEncode(prefix) + framed.substr(4);
    EXPECT_EQ(UncompressString(crafted), "") << prefix;
  }
}

TEST(Scramble, StepsUndoThemselvesAtEveryLength) {
  for (size_t n = 0; n < 300; ++n) {
    std::string text(n, '\0');
    for (size_t i = 0; i < n; ++i) text[i] = char(i * 31 + n);
    std::string scrambled = ScrambleText(text);
    ASSERT_EQ(scrambled.size(), n);
    ASSERT_EQ(UnscrambleText(scrambled), text) << n;
    if (n >= 8) { EXPECT_NE(scrambled, text) << n; }
  }
  std::string shifted = "abc";
  ByteShiftStep(shifted, 1, 0);
  EXPECT_EQ(shifted[2], 'c') << "the last byte is never shifted";
  ByteShiftStep(shifted, 2, 0);
  EXPECT_EQ(shifted, "abc");
  std::string mirrored = "\x01\x01"s;
  BitReverseStep(mirrored);
  EXPECT_EQ(mirrored, "\x80\x01"s) << "the last byte is never mirrored";
}

TEST(Scramble, FillerLinesAreCommentsThatNeverContinue) {
  std::string a = ScriptFillerLines(90), b = ScriptFillerLines(90);
  ASSERT_EQ(a.size(), 94u);
  EXPECT_EQ(a.substr(0, 2), "' ");
  EXPECT_EQ(a.substr(92), "\r\n");
  EXPECT_EQ(a.substr(2, 90).find_first_of("_'"), std::string::npos);
  for (char c : a.substr(2, 90)) EXPECT_TRUE(uint8_t(c) >= 32 && uint8_t(c) <= 127);
  EXPECT_NE(a, b);
  EXPECT_EQ(ScriptFillerLines(0), "");
}

TEST_F(Packed, ContainerHeaderRoundTripAndShortBodies) {
  std::string script = "Print \"hi\"\r\n";
  std::string text = script;
  ASSERT_EQ(ScriptEncode(text, 1), 0);
  ASSERT_GE(text.size(), 28u + 64u);
  EXPECT_EQ(text.substr(0, 4), "QV\x01\0"s);
  EXPECT_EQ(text.substr(4, 16), LengthPrefixEncode(2) + std::string(12, '\0'));
  std::string tail = text.substr(20);
  BitReverseStep(tail);
  EXPECT_EQ(LengthPrefixDecode(tail.substr(4)), text.size());
  EXPECT_EQ(LengthPrefixDecode(tail), Crc32(tail.substr(8)));

  std::string plain = text;
  ASSERT_EQ(ScriptDecode(plain, 3, static_cast<uint32_t>(plain.size()), 0), 0);
  // A short script grows by a blank line and comment filler lines up to 2048 bytes.
  ASSERT_EQ(plain.substr(0, script.size() + 11), script + "\r\n       \r\n");
  size_t fillers = (plain.size() - script.size() - 11) / 94;
  EXPECT_EQ(fillers, 24u);  // round((2048 - 12) / 90 + 1)
  EXPECT_EQ(plain.size(), script.size() + 11 + 94 * fillers);

  std::string again = script;
  ASSERT_EQ(ScriptEncode(again, 1), 0);
  EXPECT_NE(again, text) << "two packings differ";

  std::string longScript(3000, 'x');
  std::string packedLong = longScript;
  ASSERT_EQ(ScriptEncode(packedLong, 2), 0);
  EXPECT_EQ(packedLong[2], 2);
  ASSERT_EQ(ScriptDecode(packedLong, 4, static_cast<uint32_t>(packedLong.size()), 0), 0);
  EXPECT_EQ(packedLong, longScript) << "no filler at 2048 bytes and more";
}

TEST_F(Packed, DamageCodes) {
  std::string good = "Print 1\r\n";
  ASSERT_EQ(ScriptEncode(good, 1), 0);
  struct Case {
    const char *name;
    std::string text;
    int32_t kind, want;
  } cases[] = {
      {"intact", good, 3, 0},
      {"no mark", "XV" + good.substr(2), 3, 2},
      {"empty", "", 3, 2},
      {"kind of a plain file", good, 1, 9},
      {"kind byte wrong", good.substr(0, 2) + '\x02' + good.substr(3), 3, 9},
      {"packed kind 4, stored 1", good, 4, 9},
      {"cut", good.substr(0, good.size() - 1), 3, 3},
      {"one byte more", good + "x", 3, 3},
      {"body bit flipped", good.substr(0, 40) + char(good[40] ^ 0x10) + good.substr(41), 3, 5},
      {"length field changed", good.substr(0, 24) + char(good[24] ^ 1) + good.substr(25), 3, 3},
      {"CRC field changed", good.substr(0, 21) + char(good[21] ^ 4) + good.substr(22), 3, 5},
  };
  for (const Case &c : cases) EXPECT_EQ(Decode(c.text, c.kind), c.want) << c.name;

  // Bodies with a right CRC: too short for the key and digest, and garbage.
  EXPECT_EQ(Decode(Wrap(std::string(63, 'k'))), 3);
  int32_t garbage = Decode(Wrap(std::string(200, 'k')));
  EXPECT_TRUE(garbage == 8 || garbage == 6) << garbage;
}

TEST_F(Packed, CraftedContainersOfEveryShortLength) {
  std::string good = "Print 1\r\n";
  ASSERT_EQ(ScriptEncode(good, 1), 0);
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, uint8_t(seed >> 16); };
  for (size_t n = 0; n <= 100; ++n) {
    std::string cut = good.substr(0, std::min(n, good.size()));
    EXPECT_NE(Decode(cut), 0) << n;
    std::string noise(n, '\0');
    for (char &c : noise) c = char(next());
    if (n >= 4) noise.replace(0, 4, "QV\x01\0"s);
    EXPECT_NE(Decode(noise), 0) << n;
    // Right header, CRC and length over a body of n bytes of noise.
    std::string body(n, '\0');
    for (char &c : body) c = char(next());
    int32_t result = Decode(Wrap(body));
    EXPECT_TRUE(result == 3 || result == 6 || result == 8) << n << ": " << result;
  }
}

ModuleEntry Module(const char *path) {
  ModuleEntry entry{};
  strncpy(entry.path, path, sizeof entry.path - 1);
  return entry;
}

// The whole list byte for byte: a cleared module entry writes no line and
// takes no key, the sibling libraries follow their modules with the module's
// own extension, and bundle names are resolved against the script folder
// unless they are absolute or Windows paths.
TEST_F(EngineTest, DependencyListLayout) {
  const PlatformLocalTime when{2026, 3, 4, 9, 7, 5, 0, 0};  // 9 March, 07:05:00
  PlatformLocalTimeFixed = &when;
  ElementStoreString(ScriptPathList, "/s/app/", 1);
  ElementStoreString(ScriptPathList, "/s/app/main.qvscpt", 2);
  ElementStoreString(BundleInfoList, "Demo", 1);
  ElementStoreString(BundleInfoList, " 1", 11);
  const char *files[] = {"data.txt", "..\\up\\x.dat", "C:\\win\\y.dll", "\\\\srv\\z", "/abs/f", "sub/g"};
  for (int32_t i = 0; i < 6; ++i) ElementStoreString(BundleFileList, files[i], i + 1);
  ElementStoreString(BundleFileList, "after/a/gap", 8);  // never listed
  ModuleTable = {Module("/m/Quorvelin_RAS.so"), Module("  "), Module("/m/Other.so"),
                 Module("/n/QUORVELIN_IRRLICHT.DLL")};
  IncludedFiles = {"", "/s/app/main.qvscpt", "/s/app/a.inc", " /s/b.inc "};
  std::string want =
      "[Info]\r\n"
      "Description=Dependancy file for Parcelwick automatic dependancy discover\r\n"
      "ScriptFile=/s/app/main.qvscpt\r\n"
      "DateTime=03-09-2026 07:05:00\r\n"
      "Name=Demo\r\n"
      "ObfuscateMainScript=\r\nCompressAllFiles= 1\r\nAskBeforeExtract=\r\nDeleteAfterRun=\r\n"
      "ActivateVerboseMode=\r\nActivateIsolation=\r\n"
      "FileVersion=\r\nProductVersion=\r\nStringInfo=\r\nComments=\r\nCompanyName=\r\n"
      "FileDescription=\r\nFileVersion=\r\nInternalName=\r\nLegalCopyright=\r\nLegalTrademarks=\r\n"
      "OriginalFilename=\r\nPrivateBuild=\r\nProductName=\r\nProductVersion=\r\nSpecialBuild=\r\n"
      "[Modules]\r\n"
      "1=/m/Quorvelin_RAS.so\r\n2=/m/Dolmrig.so\r\n3=/m/Other.so\r\n"
      "4=/n/QUORVELIN_IRRLICHT.DLL\r\n5=/n/Irrlicht.dll\r\nItems=5\r\n"
      "[Includes]\r\nItems=2\r\n1=/s/app/a.inc\r\n2=/s/b.inc\r\n"
      "[Files]\r\n"
      "1=/s/app/data.txt\r\n2=/s/up/x.dat\r\n3=C:\\win\\y.dll\r\n4=\\\\srv\\z\r\n5=/abs/f\r\n"
      "6=/s/app/sub/g\r\nItems=6\r\n";
  EXPECT_EQ(DependencyListText(), want);

  // Nothing loaded, included or bundled: every section is "Items=0".
  ModuleTable = {Module("")};
  IncludedFiles = {"", "/s/app/main.qvscpt"};
  ElementStoreString(BundleFileList, "", 1);
  std::string empty = DependencyListText();
  EXPECT_NE(empty.find("[Modules]\r\nItems=0\r\n[Includes]\r\nItems=0\r\n[Files]\r\nItems=0\r\n"),
            std::string::npos)
      << empty;
  ModuleTable = {ModuleEntry{}};
  PlatformLocalTimeFixed = nullptr;
}

std::vector<std::string> Shown;
int32_t RecordDialog(const PlatformDialog &dialog) {
  Shown.emplace_back(dialog.text);
  return 1;
}

// The loader unpacks a packed text of a kind-1 script; without the
// compression library the load stops with 12000 naming it, never running
// the script as an empty program.
TEST_F(EngineTest, LoaderUnpacksOrStopsWithoutTheLibrary) {
  ASSERT_NE(ZLibLoad(), 0u);
  std::string packed = "Dim z As Long\r\n", packedKind2 = packed;
  ASSERT_EQ(ScriptEncode(packed, 1), 0);
  ASSERT_EQ(ScriptEncode(packedKind2, 2), 0);
  ZLibUnload();

  ASSERT_EQ(LoadScript(packed, 1), 0);
  EXPECT_EQ(AbortFlag, 0);
  EXPECT_EQ(MainScriptObfuscated, 1);
  EXPECT_EQ(std::string(SourceTextPtr, 15), "Dim z As Long\r\n");
  EXPECT_EQ(ZLibHandle, 0u);

  ASSERT_EQ(LoadScript(packedKind2, 1), 0);
  EXPECT_EQ(LastErrorCode, 12000) << "a text unpacks only when packed from a kind 1 file";
  AbortFlag = 0;

  Shown.clear();
  PlatformDialogAnswerHook = RecordDialog;
  ZLibFileName = "libqv-missing.so.1";
  LastErrorCode = 0;
  ASSERT_EQ(LoadScript(packed, 1), 0);
  ZLibFileName = "libz.so.1";
  PlatformDialogAnswerHook = nullptr;
  EXPECT_EQ(AbortFlag, 1);
  EXPECT_EQ(LastErrorCode, 12000);
  EXPECT_EQ(DynStrLen(SourceText), 0u);
  ASSERT_GE(Shown.size(), 1u) << "the library box first, then the error report";
  EXPECT_EQ(Shown[0], "Quorvelin was not able to load libqv-missing.so.1 library.");
}

}  // namespace
