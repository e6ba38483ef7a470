// The built-in keyword table calls the text library's handlers under the
// right names, ids and return kinds.
#include "engine/keywords.h"
#include "lib/text/text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

// Looks up each expected name in the built-in table and compares the id, return kind and handler
// found there. The check goes one way only: a table row whose name isn't listed here goes
// unnoticed, so a new text keyword needs its own line in this list. An intended change of an id or
// handler has to be made in both places.
TEST(TextKeywordRows, EachNameCallsItsHandler) {
  const struct {
    // The name is the search key because neither of the other columns is unique. MC_Eval$ and
    // MC_Eval share id 775 and one handler, and the eleven MK names from MKBYT$ to MKWRD$ share
    // NumberImageDollar.
    std::string_view name;
    // Where several names share a handler, as the MK names do with ids 330 to 340, the id is what
    // differs between their rows, so a swapped id there would not show in the handler check. The
    // return kind can't be read off the name: In$ has 20 despite its $, while Load_File,
    // Memory_Get and MC_Eval have 30 without one.
    int32_t id, returnType;
    // Handlers don't all have the same return type; LoadFile, for one, returns a DynString.
    // AsKeywordHandler brings them to one pointer type, so that they fit in one column and can be
    // compared with the table's entry.
    KeywordHandler handler;
  } rows[] = {
      {"MsgBox", 751, 20, AsKeywordHandler(MsgBox)},
      {"Chr$", 256, 30, AsKeywordHandler(ChrDollar)},
      {"Mid$", 252, 30, AsKeywordHandler(MidDollar)},
      {"Left$", 246, 30, AsKeywordHandler(LeftDollar)},
      {"Right$", 247, 30, AsKeywordHandler(RightDollar)},
      {"LeftAndRight$", 234, 30, AsKeywordHandler(LeftAndRightDollar)},
      {"Repeat$", 251, 30, AsKeywordHandler(RepeatDollar)},
      {"Trim$", 248, 30, AsKeywordHandler(TrimDollar)},
      {"LTrim$", 250, 30, AsKeywordHandler(LTrimDollar)},
      {"RTrim$", 249, 30, AsKeywordHandler(RTrimDollar)},
      {"TrimFull$", 295, 30, AsKeywordHandler(TrimFullDollar)},
      {"Acode$", 305, 30, AsKeywordHandler(AcodeDollar)},
      {"Ucode$", 306, 30, AsKeywordHandler(UcodeDollar)},
      {"Len", 244, 20, AsKeywordHandler(Len)},
      {"StrPtrLen", 243, 20, AsKeywordHandler(StrPtrLen)},
      {"Format$", 245, 30, AsKeywordHandler(FormatDollar)},
      {"UCase$", 253, 30, AsKeywordHandler(UCaseDollar)},
      {"LCase$", 254, 30, AsKeywordHandler(LCaseDollar)},
      {"MCase$", 255, 30, AsKeywordHandler(MCaseDollar)},
      {"LSet$", 266, 30, AsKeywordHandler(LSetDollar)},
      {"CSet$", 267, 30, AsKeywordHandler(CSetDollar)},
      {"RSet$", 268, 30, AsKeywordHandler(RSetDollar)},
      {"InStr", 260, 20, AsKeywordHandler(InStr)},
      {"Tally", 269, 20, AsKeywordHandler(Tally)},
      {"In$", 436, 20, AsKeywordHandler(InDollar)},
      {"Extract$", 259, 30, AsKeywordHandler(ExtractDollar)},
      {"Remain$", 309, 30, AsKeywordHandler(RemainDollar)},
      {"Remove$", 258, 30, AsKeywordHandler(RemoveDollar)},
      {"Load_File", 273, 30, AsKeywordHandler(LoadFile)},
      {"Save_File", 274, 30, AsKeywordHandler(SaveFile)},
      {"Log_Write", 520, 20, AsKeywordHandler(LogWrite)},
      {"Bin$", 297, 30, AsKeywordHandler(BinDollar)},
      {"Hex$", 298, 30, AsKeywordHandler(HexDollar)},
      {"MKBYT$", 330, 30, AsKeywordHandler(NumberImageDollar)},
      {"MKCUR$", 331, 30, AsKeywordHandler(NumberImageDollar)},
      {"MKCUX$", 332, 30, AsKeywordHandler(NumberImageDollar)},
      {"MKD$", 333, 30, AsKeywordHandler(NumberImageDollar)},
      {"MKDWD$", 334, 30, AsKeywordHandler(NumberImageDollar)},
      {"MKE$", 335, 30, AsKeywordHandler(NumberImageDollar)},
      {"MKI$", 336, 30, AsKeywordHandler(NumberImageDollar)},
      {"MKL$", 337, 30, AsKeywordHandler(NumberImageDollar)},
      {"MKQ$", 338, 30, AsKeywordHandler(NumberImageDollar)},
      {"MKS$", 339, 30, AsKeywordHandler(NumberImageDollar)},
      {"MKWRD$", 340, 30, AsKeywordHandler(NumberImageDollar)},
      {"MC_Eval$", 775, 30, AsKeywordHandler(McEvalDollar)},
      {"MC_Eval", 775, 30, AsKeywordHandler(McEvalDollar)},
      {"MC_Exec", 776, 20, AsKeywordHandler(McExec)},
      {"MC_EvalAndExec", 777, 20, AsKeywordHandler(McEvalAndExec)},
      {"Peek", 350, 20, AsKeywordHandler(Peek)},
      {"Poke", 351, 20, AsKeywordHandler(Poke)},
      {"Peek$", 352, 30, AsKeywordHandler(PeekDollar)},
      {"Poke$", 353, 30, AsKeywordHandler(PokeDollar)},
      {"HEAP_Alloc", 355, 20, AsKeywordHandler(HeapAlloc)},
      {"HEAP_Realloc", 356, 20, AsKeywordHandler(HeapRealloc)},
      {"HEAP_AllocByStr", 357, 20, AsKeywordHandler(HeapAllocByStr)},
      {"HEAP_Size", 358, 20, AsKeywordHandler(HeapSize)},
      {"HEAP_Free", 359, 20, AsKeywordHandler(HeapFree)},
      {"Memory_Get", 360, 30, AsKeywordHandler(MemoryGet)},
      {"Memory_Set", 361, 30, AsKeywordHandler(MemorySet)},
      {"Memory_Copy", 362, 20, AsKeywordHandler(MemoryCopy)},
      {"Memory_Compare", 363, 20, AsKeywordHandler(MemoryCompare)},
      {"Memory_Differs", 364, 20, AsKeywordHandler(MemoryDiffers)},
      {"Memory_IsEqual", 365, 20, AsKeywordHandler(MemoryIsEqual)},
      {"Memory_Swap", 366, 20, AsKeywordHandler(MemorySwap)},
      {"ParseCount", 261, 20, AsKeywordHandler(ParseCount)},
      {"Parse$", 262, 30, AsKeywordHandler(ParseDollar)},
      {"ParseSet$", 263, 30, AsKeywordHandler(ParseSetDollar)},
      {"Rotate$", 235, 30, AsKeywordHandler(RotateDollar)},
      {"DIGIT$", 310, 30, AsKeywordHandler(DigitDollar)},
      {"DIGIT_SetMask$", 311, 30, AsKeywordHandler(DigitSetMaskDollar)},
      {"DIGIT_GetMask$", 312, 30, AsKeywordHandler(DigitGetMaskDollar)},
      {"LETTER$", 315, 30, AsKeywordHandler(LetterDollar)},
      {"LETTER_SetMask$", 316, 30, AsKeywordHandler(LetterSetMaskDollar)},
      {"LETTER_GetMask$", 317, 30, AsKeywordHandler(LetterGetMaskDollar)},
      {"Grab$", 307, 30, AsKeywordHandler(GrabDollar)},
      {"Wrap$", 275, 30, AsKeywordHandler(WrapDollar)},
      {"UnWrap$", 276, 30, AsKeywordHandler(UnWrapDollar)},
      {"Patch$", 308, 30, AsKeywordHandler(PatchDollar)},
      {"StrFormat$", 242, 30, AsKeywordHandler(StrFormatDollar)},
      {"Replace$", 270, 30, AsKeywordHandler(ReplaceDollar)},
      {"Replace_Fast", 272, 20, AsKeywordHandler(ReplaceFast)},
      {"Verify", 282, 20, AsKeywordHandler(Verify)},
      {"StrDelete$", 284, 30, AsKeywordHandler(StrDeleteDollar)},
      {"StrInsert$", 285, 30, AsKeywordHandler(StrInsertDollar)},
      {"StrReverse$", 283, 30, AsKeywordHandler(StrReverseDollar)},
      {"Asc", 286, 20, AsKeywordHandler(Asc)},
      {"String$", 294, 30, AsKeywordHandler(StringDollar)},
      {"Choose$", 292, 30, AsKeywordHandler(ChooseDollar)},
      {"Max$", 369, 30, AsKeywordHandler(MaxDollar)},
      {"Min$", 368, 30, AsKeywordHandler(MinDollar)},
      {"IIf$", 107, 30, AsKeywordHandler(IIfDollar)},
      {"IsLike", 370, 20, AsKeywordHandler(IsLike)},
      {"EXPAND$", 343, 30, AsKeywordHandler(ExpandDollar)},
      {"Assign$", 271, 30, AsKeywordHandler(AssignDollar)},
      {"StartsWith", 325, 20, AsKeywordHandler(StartsWith)},
      {"EndsWith", 326, 20, AsKeywordHandler(EndsWith)},
  };
  for (const auto &row : rows) {
    // Counted afresh for each expected name, so that a duplicate of one name can't hide the
    // absence of another.
    int found = 0;
    // The scan goes on to the last row even after a match. Stopping at the first would miss a
    // second row of the same name, perhaps with another id or handler.
    for (int32_t i = 0; i < KeywordTableRowCount; ++i) {
      const KeywordTableRow &r = KeywordTable[i];
      // The whole name must match, so "Peek" doesn't also count the row of "Peek$", nor "MC_Eval"
      // that of "MC_Eval$".
      if (row.name != r.Name) continue;
      ++found;
      // These checks don't end the test when they fail, so one run reports every wrong row, each
      // with its name in the message.
      EXPECT_EQ(r.Id, row.id) << row.name;
      EXPECT_EQ(r.ReturnKind, row.returnType) << row.name;
      EXPECT_EQ(r.Handler, row.handler) << row.name;
    }
    // Needed because the three checks above run only on a match: a name missing from the table
    // would otherwise pass without a word. A count of 0 means missing or spelled differently, and
    // 2 or more means a duplicate.
    EXPECT_EQ(found, 1) << row.name;
  }
}

}  // namespace
