// The built-in keyword table calls the text library's handlers under the
// right names, ids and return kinds.
#include "lib/text/text.h"

#include <gtest/gtest.h>

#include <string_view>

namespace {

TEST(TextKeywordRows, EachNameCallsItsHandler) {
  const struct {
    std::string_view name;
    int32_t id, returnType;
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
  };
  for (const auto &row : rows) {
    int found = 0;
    for (int32_t i = 0; i < KeywordTableRowCount; ++i) {
      const KeywordTableRow &r = KeywordTable[i];
      if (row.name != r.Name) continue;
      ++found;
      EXPECT_EQ(r.Id, row.id) << row.name;
      EXPECT_EQ(r.ReturnKind, row.returnType) << row.name;
      EXPECT_EQ(r.Handler, row.handler) << row.name;
    }
    EXPECT_EQ(found, 1) << row.name;
  }
}

}  // namespace
