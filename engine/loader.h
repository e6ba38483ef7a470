// loader.h: the program text as the loader builds it (source text, line and
// file tables, the loader's steps) and the packed scripts it reads.
#pragma once

#include "core/core.h"

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

// ---- Script loader and preprocessor (engine/loader.cpp) ----
// The program as one text: every stored line followed by CR LF (continued lines
// joined, then one empty filler line per joined line), 100 NULs, and two scratch
// areas of NULs for definitions made at run time. Tables from index 1; element 0
// of each vector is an unused placeholder once a script is loaded.
struct SourceLineEntry {
  int32_t FileIndex;  // into IncludedFiles; 1 is the main script, 0 an unused tail line
  int32_t FileLine;   // line of that file, from 1, directive lines counted
};
extern DynString SourceText;
extern char *SourceTextPtr;          // SourceText's characters, refreshed on every change
extern int32_t SourceTextEnd;        // LEN(SourceText) after loading, scratch areas included
extern int32_t ScratchAreaStart[2];  // [0]: type definitions, [1]: declarations
extern int32_t ScratchAreaSize[2];   // both 40000, set by the start-up
extern std::vector<SourceLineEntry> SourceLineTable;  // index = line number of SourceText
extern std::vector<std::string> IncludedFiles;        // [1] the main script ("" for a text)
extern std::vector<std::string> IncludeFolders;       // #INCLUDEDIR folders, each ending in "/"
extern DynString LoadedLinesText;    // the stored lines as read, joined with CR LF
extern int32_t LoadedLineIndex;      // index the next stored line gets
extern uint8_t MainScriptObfuscated; // 1 when the last file or text loaded was packed
extern int32_t ScriptVersionMajor, ScriptVersionMinor, ScriptVersionRevision, ScriptVersionBuild;
extern DynString ScriptVersionText;  // text of the last #SCRIPTVERSION; freed by the release
// The engine's own version, which #MINVERSION is checked against (shared
// libraries carry no version resource on Linux).
inline constexpr int32_t EngineVersion[4] = {1, 0, 0, 0};

// 0, or 16 when the main script file does not exist (error 16 raised).
int32_t LoadScript(std::string_view source, int32_t isText);
void LoadSourceFile(std::string &folder, std::string_view source, int32_t isText, int32_t isMain,
                    int32_t once, std::vector<std::string> &lines, std::vector<std::string> &rawLines);
// Removes comments from line in place; the states run across lines. Returns inString.
bool StripComments(bool &inString, bool &inBlockComment, std::string &line);
int32_t IsAlreadyIncluded(std::string_view name);  // first equal entry, any letter case, or 0

// The loader's steps on plain text, for its callers and tests.
bool IsPackedScriptText(std::string_view text);
// Splits at CR LF and at a LF without CR; a final line end leaves an empty last part.
std::vector<std::string_view> SplitSourceLines(std::string_view text);
// The second pass: comments stripped across lines, lines trimmed and joined.
std::string JoinStoredLines(const std::vector<std::string> &lines);
enum LoaderDirective : int32_t {
  DirectiveNone, DirectiveIncludeDir, DirectiveInclude, DirectiveCodePage, DirectiveMinVersion,
  DirectiveScriptVersion
};
LoaderDirective LoaderDirectiveOf(std::string_view line);
// Path macros (first occurrence each, any case) and "\" made "/", "//" made "/".
std::string ExpandIncludePath(std::string_view path, std::string_view appDirectory,
                              std::string_view scriptFolder);
struct IncludeRequest {
  bool loadsNothing;  // the argument ends with COMMENT or COMMENTS
  bool once;
  std::string name;
};
IncludeRequest ParseIncludeArgument(std::string_view line, std::string_view appDirectory,
                                    std::string_view scriptFolder);
std::string ParseIncludeDirArgument(std::string_view line, std::string_view appDirectory,
                                    std::string_view scriptFolder);
// Digits from the start of the field (at most 18 significant), 0 when none.
long double VersionFieldValue(std::string_view field);
// -1, 0 or 1 as a is lower than, equal to or greater than b; fields split at
// "," and ".", compared as numbers from the first, missing fields 0.
int32_t VersionCompare(std::string_view a, std::string_view b);
std::string EngineVersionText();
// Fields 2 to 5 of the text split at every ",", "." and blank, rounded.
void ScriptVersionFields(std::string_view text, int32_t parts[4]);


// ---- Packed scripts: cipher, compression, container, dependency list (MD5: platform.h) ----
// RC4 as published, keyed with the bytes of key (not empty); the same call deciphers.
std::string Rc4Cipher(std::string_view data, std::string_view key);
// RC4 keyed with the 32 digest characters of keyText.
std::string Rc4WithDigestKey(std::string_view data, std::string_view keyText);

// The system compression library, loaded only around work on packed scripts.
extern uint32_t ZLibHandle;
extern std::string_view ZLibFileName;  // "libz.so.1" (a test may name a missing one)
uint32_t ZLibLoad();      // the handle, or 0 after its message box
uint32_t ZLibGetProc(std::string_view name);
void ZLibUnload();
std::string LengthPrefixEncode(uint32_t value);
uint32_t LengthPrefixDecode(std::string_view text);
// The 4-byte uncompressed length, then the zlib stream; "" when it cannot.
std::string CompressString(std::string_view text);
// "" when the library lacks uncompress, or the length prefix is more than the
// stream can inflate to, or the buffer cannot be had.
std::string UncompressString(std::string_view compressed);

// What keeps a packed script from plain reading. A container is readable only
// with the values it was written with.
struct PackedScriptSettings {
  uint8_t substitutionPairs[34][2];
  uint8_t shiftAmount;
  // The self-keyed XOR takes pieces of pieceSize bytes once the text is at
  // least minLength long (the last band that fits wins; size 0: one byte).
  struct Band { uint32_t minLength, pieceSize; } sampleBands[4];
  std::string_view runTextPieces[3];
};
extern PackedScriptSettings PackedSettings;

uint32_t Crc32(std::string_view bytes);
void ByteShiftStep(std::string &text, int32_t direction, uint8_t mixByte);
void BitReverseStep(std::string &text);
std::string ScrambleText(std::string_view text);
std::string UnscrambleText(std::string_view text);
std::string ScriptFillerLines(int32_t count);
std::string EncodeRunText();
// 0, or 11 when compression gave nothing; text becomes the container.
int32_t ScriptEncode(std::string &text, int32_t kind);
// 0, or the damage code (2 mark, 3 length, 5 CRC, 6 digest, 8 empty, 9 kind);
// text becomes the script only on success. Reads nothing outside text.
int32_t ScriptDecode(std::string &text, int32_t kind, uint32_t length, uint8_t mixByte);

// The bundler's list, as text and written beside the main script.
std::string DependencyListText();
void DependencyListWrite();
