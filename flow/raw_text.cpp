// RawText blocks: the lines between a RawText keyword's statement and the
// closing End RawText, given back exactly as they stand in the script file.
// The first reader of a block (the pre-parse pass or a function-body scan)
// links the keyword's token slot past the closing words, so every later
// reader (the statement loop, the block skippers, the evaluator) steps over
// the whole block in one read and never takes an End If or a Next inside it
// for a block end. The block's place is kept by the position it ends at.
#include "flow/flow.h"

#include "core/run_error.h"
#include "engine/keywords.h"
#include "engine/loader.h"
#include "engine/tokens.h"

#include <unordered_map>

namespace {

struct RawTextBlock {
  int32_t keyword;      // slot of the RawText keyword
  int32_t afterKeyword; // where the keyword's slot led before it was linked
  int32_t firstLine;
  int32_t lineCount;
};
std::unordered_map<int32_t, RawTextBlock> LinkedBlocks;  // by the position behind the block

// Line number of the slot at position, or of the nearest slot before it that
// holds one.
int32_t LineOfPosition(int32_t position) {
  for (int32_t p = position; p >= 0; --p)
    if (TokenSlotPeek(p).LineNumber > 0) return TokenSlotPeek(p).LineNumber;
  return 1;
}

// The line of text (lines separated by CR LF) that starts at *from; *from
// moves to the start of the next one.
std::string_view LoadedLine(std::string_view text, size_t *from) {
  size_t start = *from;
  size_t end = text.find("\r\n", start);
  if (end == std::string_view::npos) end = text.size();
  *from = end + 2 > text.size() ? text.size() : end + 2;
  return text.substr(start, end - start);
}

// Reads the block behind a RawText keyword, the cursor just behind it, and
// leaves the cursor behind the closing words; false (error 180 or the
// scanner's) when the block is not closed.
bool BlockRead(RawTextBlock *block) {
  SkipToEndOfStatement();
  if (AbortFlag) return false;
  int32_t blockStart = SourcePosition;
  uint8_t allow = AllowUnknownIdentifiers;
  AllowUnknownIdentifiers = 1;
  block->lineCount = 0;
  int32_t previous = TokenCode;
  bool closed = false;
  while (!closed && !AbortFlag && TokenCode != TokenCodeEndOfFile) {
    InlineGetToken();
    if (AbortFlag) break;
    if (TokenCode == KeywordIdEnd) {
      int32_t back = SourcePosition;
      InlineGetToken();
      if (AbortFlag) break;
      if (TokenCode == KeywordIdRawText) {
        closed = true;
        // A closing line with text before End RawText is a line of the block.
        if (previous != TokenCodeEndOfLine) ++block->lineCount;
        break;
      }
      SourcePosition = back;
      TokenCode = KeywordIdEnd;
    } else if (TokenCode == TokenCodeEndOfLine) {
      ++block->lineCount;
    }
    previous = TokenCode;
  }
  AllowUnknownIdentifiers = allow;
  if (!closed) {
    if (!AbortFlag) RaiseRunTimeError(ErrRawTextWithoutEnd, "");
    return false;
  }
  block->firstLine = LineOfPosition(blockStart);
  return true;
}

DynString BlockLines(const RawTextBlock &block) {
  if (block.lineCount <= 0) return nullptr;
  std::string_view lines = DynStrView(LoadedLinesText);
  size_t from = 0;
  for (int32_t line = 1; line < block.firstLine && from < lines.size(); ++line) LoadedLine(lines, &from);
  std::string result;
  for (int32_t line = 0; line < block.lineCount; ++line) {
    result.append(LoadedLine(lines, &from));
    result.append("\r\n");
  }
  return DynStrAlloc(result.data(), static_cast<uint32_t>(result.size()));
}

}  // namespace

void RawTextBlockStep() {
  TokenRecord *keyword = TokenPointer;
  if (!keyword || keyword->Code != KeywordIdRawText || TokenMemoOf(*keyword).SkipTarget != 0) return;  // linked already
  RawTextBlock block{static_cast<int32_t>(keyword - TokenArray), SourcePosition, 0, 0};
  if (!BlockRead(&block)) return;
  TokenMemoFor(*keyword).SkipTarget = block.afterKeyword;
  keyword->NextPosition = SourcePosition;
  LinkedBlocks[SourcePosition] = block;
}

DynString RawTextBlockRead() {
  auto it = LinkedBlocks.find(SourcePosition);
  if (it != LinkedBlocks.end()) {
    const RawTextBlock &block = it->second;
    const TokenRecord &keyword = TokenSlotPeek(block.keyword);
    // An entry of an earlier text whose slot no longer leads here is stale.
    if (keyword.Code == KeywordIdRawText && keyword.NextPosition == SourcePosition &&
        TokenMemoOf(keyword).SkipTarget == block.afterKeyword)
      return BlockLines(block);
    LinkedBlocks.erase(it);
  }
  RawTextBlock block{0, SourcePosition, 0, 0};
  if (!BlockRead(&block)) return nullptr;
  return BlockLines(block);
}

DynString RawText() { return RawTextBlockRead(); }

int32_t SkipToEndOfLineOverRawText(int32_t defaultCode) {
  int32_t last = defaultCode;
  while (TokenCode != TokenCodeEndOfLine && TokenCode != TokenCodeEndOfFile && !AbortFlag) {
    last = TokenCode;
    if (TokenCode == KeywordIdRawText) RawTextBlockStep();
    TokenGetNext();
  }
  return last;
}
