// The built-in vocabulary of the language as data: one row per registration, in
// the order the start-up registers them. A row whose handler is not built yet
// carries 0 and names its handler in a comment; rows without comment never have one.
#include "engine/keywords.h"
#include "engine/lifecycle.h"
#include "flow/flow.h"
#include "lib/numeric/numeric.h"
#include "lib/text/text.h"
#include "procs/procs.h"

#include "data/data.h"

// Supplies the start-up vocabulary that KeywordTableRegister feeds row by row through
// KeywordRegister into KeywordDictionary, where KeywordLookup later finds a record and returns its
// id. KeywordDictionaryCreate has to run first, because the rows are filed in the table it makes.
// Names become upper-case keys, so two spellings differing only in case are one entry and row
// order decides which survives. An id need not be unique: Ascend and Ascending both give 435,
// while Function_Exists and Function_GetPtr share 159 with different handlers, so code that must
// tell such words apart needs the record, not the id.
const KeywordTableRow KeywordTable[] = {
    {"#DEFAULT", 142, 20, AsKeywordHandler(DefaultStatement)},
    {"#MINVERSION", 143, 0, nullptr},
    {"#SCRIPTVERSION", 144, 0, nullptr},
    {"#BUNDLE", 145, 20, AsKeywordHandler(BundleStatement)},
    {"GetCurrentInstance", 147, 20, AsKeywordHandler(GetCurrentInstance)},  // GetCurrentInstance
    {"PARAMETERS", 160, 0, nullptr},
    {"BOUNDCHECK", 161, 0, nullptr},
    {"CHECKMISSING", 165, 0, nullptr},
    {"CHECKDUPLICATES", 166, 0, nullptr},
    {"InternalInfo", 146, 20, AsKeywordHandler(InternalInfo)},  // InternalInfo
    {"ExecuteCode", 749, 20, AsKeywordHandler(ExecuteCode)},
    {"MsgBox", 751, 20, AsKeywordHandler(MsgBox)},
    {"Alert", 792, 20, AsKeywordHandler(Alert)},  // Alert
    {"InputBox$", 752, 30, AsKeywordHandler(InputBoxDollar)},  // InputBox$
    {"Stop", 187, 0, nullptr},
    {"Beep", 494, 0, AsKeywordHandler(Beep)},  // Beep
    {"Err", 768, 20, AsKeywordHandler(Err)},  // Err
    {"ErrClear", 769, 20, AsKeywordHandler(ErrClear)},  // ErrClear
    {"Rem", 770, 0, AsKeywordHandler(Rem)},
    {"KeyStat", 788, 20, AsKeywordHandler(KeyStat)},  // KeyStat
    {"VarPtr", 790, 20, AsKeywordHandler(VarPtr)},
    {"StrPtr", 791, 20, AsKeywordHandler(StrPtr)},
    {"With", 400, 20, AsKeywordHandler(With)},
    {"In", 402, 20, AsKeywordHandler(In)},  // In
    {"At", 401, 0, nullptr},
    {"SetAt", 416, 20, AsKeywordHandler(SetAt)},
    {"GetAt", 417, 20, AsKeywordHandler(GetAt)},
    {"Push", 425, 0, nullptr},
    {"Pop", 425, 0, nullptr},
    {"Array", 432, 20, AsKeywordHandler(Array)},  // Array
    {"Sort", 433, 0, nullptr},
    {"Scan", 434, 0, nullptr},
    {"Fill", 442, 0, nullptr},
    {"Unique", 444, 0, nullptr},
    {"Assign", 437, 20, AsKeywordHandler(Assign)},
    {"Assign$", 271, 30, AsKeywordHandler(AssignDollar)},
    {"Ascend", 435, 0, nullptr},
    {"Descend", 436, 0, nullptr},
    {"Ascending", 435, 0, nullptr},
    {"Descending", 436, 0, nullptr},
    {"Ucase", 440, 0, nullptr},
    {"Collate", 441, 0, nullptr},
    {"Sum", 438, 20, AsKeywordHandler(Sum)},  // Sum
    {"Transpose", 439, 20, nullptr},
    {"Tran", 439, 20, nullptr},
    {"Shuffle", 443, 20, nullptr},
    {"Shift", 230, 0, nullptr},
    {"AsFiles", 445, 0, nullptr},
    {"File", 446, 0, nullptr},
    {"Name", 447, 0, nullptr},
    {"Dim", 403, 0, Dim},
    {"ReDim", 404, 0, ReDim},
    {"Resource", 412, 0, nullptr},
    {"UBound", 430, 20, AsKeywordHandler(UBound)},
    {"LBound", 431, 20, AsKeywordHandler(LBound)},
    {"Preserve", 405, 0, nullptr},
    {"Begin", 414, 0, Begin},
    {"Const", 413, 0, Dim},
    {"ControlID", 415, 0, nullptr},
    {"Global", 406, 0, Dim},
    {"Local", 407, 0, Dim},
    {"Static", 408, 0, Dim},
    {"CallBack", 149, 0, AsKeywordHandler(CallBack)},
    {"Function", 150, 0, AsKeywordHandler(CallBack)},
    {"Function_NParams", 156, 20, AsKeywordHandler(Function_NParams)},
    {"Function_CParams", 157, 20, AsKeywordHandler(Function_CParams)},
    {"Function_Name", 158, 30, AsKeywordHandler(Function_Name)},
    {"Function_Names", 162, 30, AsKeywordHandler(FunctionNamesDollar)},  // Function_Names
    {"Function_List", 163, 20, AsKeywordHandler(FunctionList)},  // Function_List
    {"Function_GetStackLevel", 164, 20, AsKeywordHandler(Function_GetStackLevel)},
    {"Function_Exists", 159, 20, AsKeywordHandler(Function_Exists)},
    {"Function_GetPtr", 159, 20, AsKeywordHandler(Function_GetPtr)},
    {"Return", 148, 0, nullptr},
    {"Export", 155, 0, nullptr},
    {"Sub", 151, 0, AsKeywordHandler(CallBack)},
    {"Lib", 173, 0, nullptr},
    {"Import", 174, 0, nullptr},
    {"ByRef", 152, 0, nullptr},
    {"ByVal", 153, 0, nullptr},
    {"ByCopy", 154, 0, nullptr},
    {"CDECL", 180, 0, nullptr},
    {"BDECL", 181, 0, nullptr},
    {"SDECL", 182, 0, nullptr},
    {"STDCALL", 183, 0, nullptr},
    {"Type", 168, 20, AsKeywordHandler(TypeNumeric)},
    {"Union", 170, 0, Type},
    {"Declare", 171, 20, AsKeywordHandler(Declare)},
    {"Address", 176, 0, nullptr},
    {"Optional", 175, 0, nullptr},
    {"Opt", 175, 0, nullptr},
    {"As", 409, 0, Dim},
    {"Alias", 172, 20, AsKeywordHandler(Alias)},
    {"Swap", 793, 20, AsKeywordHandler(Swap)},
    {"Ref", 794, 20, AsKeywordHandler(Ref)},
    {"Reference", 794, 20, AsKeywordHandler(Ref)},
    {"SizeOf", 184, 20, AsKeywordHandler(SizeOf)},
    {"Trimmed", 185, 20, nullptr},
    {"Number", 20, 0, Dim},
    {"Byte", 1, 0, Dim},
    {"Integer", 2, 0, Dim},
    {"Boolean", 2, 0, Dim},
    {"Word", 3, 0, Dim},
    {"DWord", 4, 0, Dim},
    {"Long", 5, 0, Dim},
    {"Quad", 6, 0, Dim},
    {"Int16", 2, 0, Dim},
    {"UInt16", 3, 0, Dim},
    {"Int32", 5, 0, Dim},
    {"UInt32", 4, 0, Dim},
    {"Int64", 6, 0, Dim},
    {"Single", 7, 0, Dim},
    {"Double", 8, 0, Dim},
    {"Ext", 10, 0, Dim},
    {"Extended", 10, 0, Dim},
    {"Cur", 9, 0, Dim},
    {"Currency", 9, 0, Dim},
    {"Float32", 7, 0, Dim},
    {"Float64", 8, 0, Dim},
    {"Float80", 10, 0, Dim},
    {"Guid", 40, 0, Dim},
    {"Asciiz", 25, 0, Dim},
    {"Asciz", 25, 0, Dim},
    {"Ptr", 167, 0, nullptr},
    {"String", 30, 0, Dim},
    {"Variant", 50, 0, Dim},
    {"Variant$", 392, 30, AsKeywordHandler(VariantDollar)},
    {"Variant#", 392, 20, AsKeywordHandler(VariantNumber)},
    {"VariantVT", 390, 20, AsKeywordHandler(VariantVT)},
    {"VariantVT$", 391, 30, AsKeywordHandler(VariantVTDollar)},
    {"Value", 410, 0, nullptr},
    {"End", 186, 0, AsKeywordHandler(End)},
    {"Nop", 750, 0, AsKeywordHandler(Nop)},
    {"If", 753, 0, AsKeywordHandler(If)},
    {"#IF", 771, 0, AsKeywordHandler(HashIf)},
    {"Then", 754, 0, nullptr},
    {"Else", 756, 0, AsKeywordHandler(Else)},
    {"#Else", 756, 0, AsKeywordHandler(Else)},
    {"ElseIf", 757, 0, AsKeywordHandler(Else)},
    {"#ElseIf", 757, 0, AsKeywordHandler(Else)},
    {"EndIf", 755, 0, AsKeywordHandler(EndIf)},
    {"#EndIf", 755, 0, AsKeywordHandler(EndIf)},
    {"For", 758, 0, AsKeywordHandler(For)},
    {"Step", 759, 0, nullptr},
    {"Next", 760, 0, AsKeywordHandler(Next)},
    {"While", 761, 0, AsKeywordHandler(While)},
    {"Wend", 762, 0, AsKeywordHandler(Wend)},
    {"Do", 189, 0, AsKeywordHandler(Do)},
    {"Loop", 190, 0, AsKeywordHandler(Loop)},
    {"GetDoLoopLevel", 191, 20, AsKeywordHandler(GetDoLoopLevel)},
    {"Repeat", 192, 0, AsKeywordHandler(Repeat)},
    {"Until", 193, 0, AsKeywordHandler(Until)},
    {"To", 763, 0, nullptr},
    {"Iterate", 764, 0, AsKeywordHandler(Iterate)},
    {"Exit", 188, 0, AsKeywordHandler(Exit)},
    {"IsFalse", 200, 20, AsKeywordHandler(IsFalse)},  // IsFalse
    {"IsTrue", 201, 20, AsKeywordHandler(IsTrue)},  // IsTrue
    {"All", 202, 20, AsKeywordHandler(All)},  // All
    {"Some", 203, 20, AsKeywordHandler(Some)},  // Some
    {"Call", 765, 20, AsKeywordHandler(Call)},
    {"NOCall", 766, 0, nullptr},
    {"Call_IfExists", 767, 20, AsKeywordHandler(Call)},
    {"MC_Eval$", 775, 30, AsKeywordHandler(McEvalDollar)},
    {"MC_Eval", 775, 30, AsKeywordHandler(McEvalDollar)},
    {"MC_Exec", 776, 20, AsKeywordHandler(McExec)},
    {"MC_EvalAndExec", 777, 20, AsKeywordHandler(McEvalAndExec)},
    {"RawText", 778, 30, AsKeywordHandler(RawText)},  // RawText
    {"Once", 208, 0, nullptr},
    {"Uses", 209, 20, AsKeywordHandler(Uses)},
    {"Module", 210, 20, AsKeywordHandler(Uses)},
    {"Select", 195, 0, AsKeywordHandler(Select)},
    {"Case", 196, 0, AsKeywordHandler(Case)},
    {"SelectExpression", 198, 30, AsKeywordHandler(SelectExpression)},
    {"Chr$", 256, 30, AsKeywordHandler(ChrDollar)},
    {"Mid$", 252, 30, AsKeywordHandler(MidDollar)},
    {"Left$", 246, 30, AsKeywordHandler(LeftDollar)},
    {"Right$", 247, 30, AsKeywordHandler(RightDollar)},
    {"LeftAndRight$", 234, 30, AsKeywordHandler(LeftAndRightDollar)},
    {"Rotate$", 235, 30, AsKeywordHandler(RotateDollar)},
    {"Wrap$", 275, 30, AsKeywordHandler(WrapDollar)},
    {"UnWrap$", 276, 30, AsKeywordHandler(UnWrapDollar)},
    {"Repeat$", 251, 30, AsKeywordHandler(RepeatDollar)},
    {"Format$", 245, 30, AsKeywordHandler(FormatDollar)},
    {"StrFormat$", 242, 30, AsKeywordHandler(StrFormatDollar)},
    {"StrPtrLen", 243, 20, AsKeywordHandler(StrPtrLen)},
    {"Len", 244, 20, AsKeywordHandler(Len)},
    {"Parse$", 262, 30, AsKeywordHandler(ParseDollar)},
    {"ParseSet$", 263, 30, AsKeywordHandler(ParseSetDollar)},
    {"Join$", 289, 30, AsKeywordHandler(JoinDollar)},  // Join$
    {"Split", 290, 20, AsKeywordHandler(Split)},  // Split
    {"Parse", 264, 20, AsKeywordHandler(Parse)},  // Parse
    {"ParseCount", 261, 20, AsKeywordHandler(ParseCount)},
    {"Str$", 257, 30, AsKeywordHandler(StrDollar)},
    {"TStr$", 291, 30, AsKeywordHandler(TStrDollar)},
    {"Remove$", 258, 30, AsKeywordHandler(RemoveDollar)},
    {"Extract$", 259, 30, AsKeywordHandler(ExtractDollar)},
    {"Remain$", 309, 30, AsKeywordHandler(RemainDollar)},
    {"InStr", 260, 20, AsKeywordHandler(InStr)},
    {"Val", 528, 20, AsKeywordHandler(Val)},
    {"Trim$", 248, 30, AsKeywordHandler(TrimDollar)},
    {"RTrim$", 249, 30, AsKeywordHandler(RTrimDollar)},
    {"LTrim$", 250, 30, AsKeywordHandler(LTrimDollar)},
    {"UCase$", 253, 30, AsKeywordHandler(UCaseDollar)},
    {"LCase$", 254, 30, AsKeywordHandler(LCaseDollar)},
    {"MCase$", 255, 30, AsKeywordHandler(MCaseDollar)},
    {"LSet$", 266, 30, AsKeywordHandler(LSetDollar)},
    {"CSet$", 267, 30, AsKeywordHandler(CSetDollar)},
    {"RSet$", 268, 30, AsKeywordHandler(RSetDollar)},
    {"Tally", 269, 20, AsKeywordHandler(Tally)},
    {"Replace$", 270, 30, AsKeywordHandler(ReplaceDollar)},
    {"Replace_Fast", 272, 20, AsKeywordHandler(ReplaceFast)},
    {"Verify", 282, 20, AsKeywordHandler(Verify)},
    {"StrDelete$", 284, 30, AsKeywordHandler(StrDeleteDollar)},
    {"StrInsert$", 285, 30, AsKeywordHandler(StrInsertDollar)},
    {"StrReverse$", 283, 30, AsKeywordHandler(StrReverseDollar)},
    {"Asc", 286, 20, AsKeywordHandler(Asc)},
    {"Rgb", 287, 20, AsKeywordHandler(Rgb)},  // Rgb
    {"Bgr", 288, 20, AsKeywordHandler(Bgr)},  // Bgr
    {"Choose$", 292, 30, AsKeywordHandler(ChooseDollar)},
    {"String$", 294, 30, AsKeywordHandler(StringDollar)},
    {"TrimFull$", 295, 30, AsKeywordHandler(TrimFullDollar)},
    {"Using$", 296, 30, AsKeywordHandler(UsingDollar)},  // Using$
    {"Bin$", 297, 30, AsKeywordHandler(BinDollar)},
    {"Hex$", 298, 30, AsKeywordHandler(HexDollar)},
    {"Guid$", 300, 30, AsKeywordHandler(GuidDollar)},  // Guid$
    {"GuidTxt$", 301, 30, AsKeywordHandler(GuidTxtDollar)},  // GuidTxt$
    {"Ascii2Unicode", 302, 30, AsKeywordHandler(Ascii2Unicode)},  // Ascii2Unicode
    {"Unicode2Ascii", 303, 30, AsKeywordHandler(Unicode2Ascii)},  // Unicode2Ascii
    {"IsUnicode", 304, 20, AsKeywordHandler(IsUnicode)},  // IsUnicode
    {"Load_File", 273, 30, AsKeywordHandler(LoadFile)},
    {"Save_File", 274, 30, AsKeywordHandler(SaveFile)},
    {"In$", 436, 20, AsKeywordHandler(InDollar)},
    {"CLSID$", 380, 30, AsKeywordHandler(ClsidDollar)},  // CLSID$
    {"PROGID$", 381, 30, AsKeywordHandler(ProgIdDollar)},  // PROGID$
    {"Grab$", 307, 30, AsKeywordHandler(GrabDollar)},
    {"Patch$", 308, 30, AsKeywordHandler(PatchDollar)},
    {"DIGIT$", 310, 30, AsKeywordHandler(DigitDollar)},
    {"DIGIT_SetMask$", 311, 30, AsKeywordHandler(DigitSetMaskDollar)},
    {"DIGIT_GetMask$", 312, 30, AsKeywordHandler(DigitGetMaskDollar)},
    {"LETTER$", 315, 30, AsKeywordHandler(LetterDollar)},
    {"LETTER_SetMask$", 316, 30, AsKeywordHandler(LetterSetMaskDollar)},
    {"LETTER_GetMask$", 317, 30, AsKeywordHandler(LetterGetMaskDollar)},
    {"Utf8ToAnsi$", 320, 30, AsKeywordHandler(Utf8ToAnsiDollar)},  // Utf8ToAnsi$
    {"AnsiToUtf8$", 321, 30, AsKeywordHandler(AnsiToUtf8Dollar)},  // AnsiToUtf8$
    {"WideCharToUTF8$", 322, 30, AsKeywordHandler(WideCharToUtf8Dollar)},  // WideCharToUTF8$
    {"UTF8ToWideChar$", 323, 30, AsKeywordHandler(Utf8ToWideCharDollar)},  // UTF8ToWideChar$
    {"CharToOem$", 324, 30, AsKeywordHandler(CharToOemDollar)},  // CharToOem$
    {"StartsWith", 325, 20, AsKeywordHandler(StartsWith)},
    {"EndsWith", 326, 20, AsKeywordHandler(EndsWith)},
    {"Acode$", 305, 30, AsKeywordHandler(AcodeDollar)},
    {"Ucode$", 306, 30, AsKeywordHandler(UcodeDollar)},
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
    {"SETN", 341, 20, AsKeywordHandler(SetN)},  // SETN
    {"EXPAND$", 343, 30, AsKeywordHandler(ExpandDollar)},
    {"MAKDWR", 345, 20, AsKeywordHandler(MakDwr)},  // MAKDWR
    {"MAKLNG", 346, 20, AsKeywordHandler(MakLng)},  // MAKLNG
    {"MAKINT", 347, 20, AsKeywordHandler(MakInt)},  // MAKINT
    {"MAKWRD", 348, 20, AsKeywordHandler(MakWrd)},  // MAKWRD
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
    {"Min$", 368, 30, AsKeywordHandler(MinDollar)},
    {"Max$", 369, 30, AsKeywordHandler(MaxDollar)},
    {"IsLike", 370, 20, AsKeywordHandler(IsLike)},
    {"LOWRD", 375, 20, AsKeywordHandler(LoWrd)},  // LOWRD
    {"HIWRD", 374, 20, AsKeywordHandler(HiWrd)},  // HIWRD
    {"LOINT", 377, 20, AsKeywordHandler(LoInt)},  // LOINT
    {"HIINT", 376, 20, AsKeywordHandler(HiInt)},  // HIINT
    {"LO", 379, 20, AsKeywordHandler(Lo)},  // LO
    {"HI", 378, 20, AsKeywordHandler(Hi)},  // HI
    {"Choose", 220, 20, AsKeywordHandler(Choose)},  // Choose
    {"Sin", 529, 20, AsKeywordHandler(Sin)},
    {"Cos", 530, 20, AsKeywordHandler(Cos)},
    {"Sqr", 533, 20, AsKeywordHandler(Sqr)},
    {"Pow", 534, 20, AsKeywordHandler(Pow)},
    {"Pow2", 535, 20, AsKeywordHandler(Pow2)},
    {"Pow3", 536, 20, AsKeywordHandler(Pow3)},
    {"Tan", 531, 20, AsKeywordHandler(Tan)},
    {"Atn", 532, 20, AsKeywordHandler(Atn)},
    {"Mod", 525, 20, AsKeywordHandler(Mod)},
    {"Incr", 526, 0, AsKeywordHandler(Incr)},
    {"Decr", 527, 0, AsKeywordHandler(Decr)},
    {"Rnd", 540, 20, AsKeywordHandler(Rnd)},
    {"Rndf", 541, 20, AsKeywordHandler(Rndf)},
    {"Randomize", 524, 0, AsKeywordHandler(Randomize)},
    {"Round", 542, 20, AsKeywordHandler(Round)},
    {"On", 482, 20, AsKeywordHandler(On)},
    {"Off", 483, 20, AsKeywordHandler(Off)},
    {"Fix", 543, 20, AsKeywordHandler(Fix)},
    {"Ceil", 544, 20, AsKeywordHandler(Ceil)},
    {"Bit", 560, 20, AsKeywordHandler(Bit)},
    {"Bit_Get", 562, 20, AsKeywordHandler(Bit)},
    {"Bit_Set", 561, 20, AsKeywordHandler(Bit_Set)},
    {"Bit_ReSet", 563, 20, AsKeywordHandler(Bit_ReSet)},
    {"Bit_Toggle", 564, 20, AsKeywordHandler(Bit_Toggle)},
    {"Dist", 555, 20, AsKeywordHandler(Dist)},
    {"Frac", 545, 20, AsKeywordHandler(Frac)},
    {"Int", 546, 20, AsKeywordHandler(Int)},
    {"Abs", 547, 20, AsKeywordHandler(Abs)},
    {"Sgn", 548, 20, AsKeywordHandler(Sgn)},
    {"Pct", 549, 20, AsKeywordHandler(Pct)},
    {"Log", 221, 20, AsKeywordHandler(Log)},
    {"Log2", 222, 20, AsKeywordHandler(Log2)},
    {"Log10", 223, 20, AsKeywordHandler(Log10)},
    {"LogB", 224, 20, AsKeywordHandler(LogB)},
    {"Exp", 225, 20, AsKeywordHandler(Exp)},
    {"Exp2", 226, 20, AsKeywordHandler(Exp2)},
    {"Exp10", 227, 20, AsKeywordHandler(Exp10)},
    {"IsOdd", 228, 20, AsKeywordHandler(IsOdd)},  // IsOdd
    {"IsEven", 229, 20, AsKeywordHandler(IsEven)},  // IsEven
    {"Between", 550, 20, AsKeywordHandler(Between)},  // Between
    {"Inside", 551, 20, AsKeywordHandler(Inside)},  // Inside
    {"Collision_CTOC", 556, 20, AsKeywordHandler(CollisionCtoc)},  // Collision_CTOC
    {"Outside", 552, 20, AsKeywordHandler(Outside)},  // Outside
    {"MinMax", 553, 20, AsKeywordHandler(MinMax)},  // MinMax
    {"IsPrime", 554, 20, AsKeywordHandler(IsPrime)},  // IsPrime
    {"CYCLE_Next", 580, 20, AsKeywordHandler(CycleNext)},  // CYCLE_Next
    {"CYCLE_Prev", 581, 20, AsKeywordHandler(CyclePrev)},  // CYCLE_Prev
    {"SHIFT", 230, 20, AsKeywordHandler(Shift)},  // SHIFT
    {"LEFT", 231, 0, nullptr},
    {"RIGHT", 232, 0, nullptr},
    {"SIGNED", 233, 0, nullptr},
    {"Min", 240, 20, AsKeywordHandler(Min)},  // Min
    {"Max", 241, 20, AsKeywordHandler(Max)},  // Max
    {"HASH", 450, 20, AsKeywordHandler(Hash)},  // HASH
    {"CVBYT", 451, 20, AsKeywordHandler(CvByt)},  // CVBYT
    {"CVCUR", 452, 20, AsKeywordHandler(CvCur)},  // CVCUR
    {"CVCUX", 453, 20, AsKeywordHandler(CvCux)},  // CVCUX
    {"CVD", 454, 20, AsKeywordHandler(CvD)},  // CVD
    {"CVDWD", 455, 20, AsKeywordHandler(CvDwd)},  // CVDWD
    {"CVE", 456, 20, AsKeywordHandler(CvE)},  // CVE
    {"CVI", 457, 20, AsKeywordHandler(CvI)},  // CVI
    {"CVL", 458, 20, AsKeywordHandler(CvL)},  // CVL
    {"CVQ", 459, 20, AsKeywordHandler(CvQ)},  // CVQ
    {"CVS", 460, 20, AsKeywordHandler(CvS)},  // CVS
    {"CVWRD", 461, 20, AsKeywordHandler(CvWrd)},  // CVWRD
    {"CHS", 462, 20, AsKeywordHandler(Chs)},  // CHS
    {"Any", 30, 0, nullptr},
    {"Using", 492, 0, nullptr},
    {"Sleep", 493, 20, AsKeywordHandler(Sleep)},  // Sleep
    {"DoEvents", 481, 0, AsKeywordHandler(DoEvents)},  // DoEvents
    {"Time$", 496, 30, AsKeywordHandler(TimeDollar)},  // Time$
    {"Date$", 495, 30, AsKeywordHandler(DateDollar)},  // Date$
    {"DateTime$", 497, 30, AsKeywordHandler(DateTimeDollar)},  // DateTime$
    {"Timer", 411, 20, AsKeywordHandler(Timer)},  // Timer
    {"HiResTimer_Init", 418, 20, AsKeywordHandler(HiResTimerInit)},  // HiResTimer_Init
    {"HiResTimer_Get", 419, 20, AsKeywordHandler(HiResTimerGet)},  // HiResTimer_Get
    {"HiResTimer_Delta", 419, 20, AsKeywordHandler(HiResTimerDelta)},  // HiResTimer_Delta
    {"Tix", 420, 20, AsKeywordHandler(Tix)},  // Tix
    {"Tix_End", 421, 20, AsKeywordHandler(TixEnd)},  // Tix_End
    {"IIf", 106, 20, AsKeywordHandler(IIf)},  // IIf
    {"IIf$", 107, 30, AsKeywordHandler(IIfDollar)},
    {"And", 471, 0, nullptr},
    {"Or", 472, 0, nullptr},
    {"Not", 473, 0, nullptr},
    {"XOR", 474, 0, nullptr},
    {"NotB", 475, 20, AsKeywordHandler(NotB)},  // NotB
    {"ANDB", 476, 20, AsKeywordHandler(AndB)},  // ANDB
    {"ORB", 477, 20, AsKeywordHandler(OrB)},  // ORB
    {"Log_Write", 520, 20, AsKeywordHandler(LogWrite)},
    {"APP_Path", 610, 30, AsKeywordHandler(AppPath)},  // APP_Path
    {"APP_Name", 611, 30, AsKeywordHandler(AppName)},  // APP_Name
    {"APP_IncludePath", 632, 30, AsKeywordHandler(AppIncludePath)},  // APP_IncludePath
    {"APP_SourcePath", 612, 30, AsKeywordHandler(AppSourcePath)},  // APP_SourcePath
    {"APP_SourceName", 613, 30, AsKeywordHandler(AppSourceName)},  // APP_SourceName
    {"APP_SourceFullName", 614, 30, AsKeywordHandler(AppSourceFullName)},  // APP_SourceFullName
    {"APP_ScriptPath", 612, 30, AsKeywordHandler(AppSourcePath)},  // APP_SourcePath
    {"APP_ScriptName", 613, 30, AsKeywordHandler(AppSourceName)},  // APP_SourceName
    {"APP_ScriptFullName", 614, 30, AsKeywordHandler(AppSourceFullName)},  // APP_SourceFullName
    {"APP_SourceVersion", 620, 30, AsKeywordHandler(AppSourceVersion)},  // APP_SourceVersion
    {"APP_ScriptVersion", 620, 30, AsKeywordHandler(AppSourceVersion)},  // APP_SourceVersion
    {"APP_SetScriptVersion", 621, 30, AsKeywordHandler(AppSetScriptVersion)},  // APP_SetScriptVersion
    {"APP_Timer", 630, 20, AsKeywordHandler(AppTimer)},  // APP_Timer
    {"APP_ListKeywords", 634, 30, AsKeywordHandler(AppListKeywords)},  // APP_ListKeywords
    {"APP_ListKeywordsAndSyntax", 635, 30, AsKeywordHandler(AppListKeywordsAndSyntax)},  // APP_ListKeywordsAndSyntax
    {"APP_ListEquates", 636, 30, AsKeywordHandler(AppListEquates)},  // APP_ListEquates
    {"APP_ListVariables", 637, 30, AsKeywordHandler(AppListVariables)},  // APP_ListVariables
    {"APP_ListFunctions", 638, 30, AsKeywordHandler(AppListFunctions)},  // APP_ListFunctions
    {"APP_ListUDTs", 640, 30, AsKeywordHandler(AppListUdts)},  // APP_ListUDTs
    {"APP_ListClasses", 641, 30, AsKeywordHandler(AppListClasses)},  // APP_ListClasses
    {"APP_Counter", 631, 20, AsKeywordHandler(AppCounter)},  // APP_Counter
    {"APP_GetModuleFullPath", 645, 30, AsKeywordHandler(APP_GetModuleFullPath)},
    {"APP_MutexCreate", 625, 20, AsKeywordHandler(AppMutexCreate)},  // APP_MutexCreate
    {"APP_MutexClose", 626, 20, AsKeywordHandler(AppMutexClose)},  // APP_MutexClose
    {"APP_SetEntryPoint", 647, 20, AsKeywordHandler(AppSetEntryPoint)},  // APP_SetEntryPoint
    {"APP_GetEntryPoint", 646, 30, AsKeywordHandler(AppGetEntryPoint)},  // APP_GetEntryPoint
    {"APP_SetReturnCode", 648, 20, AsKeywordHandler(AppSetReturnCode)},  // APP_SetReturnCode
    {"ClipBoard_GetText", 740, 30, AsKeywordHandler(ClipBoardGetText)},  // ClipBoard_GetText
    {"ClipBoard_SetText", 741, 20, AsKeywordHandler(ClipBoardSetText)},  // ClipBoard_SetText
    {"VARIABLE_GetInfo", 500, 20, AsKeywordHandler(VariableGetInfo)},
    {"#DEF", 501, 20, AsKeywordHandler(VariableExists)},
    {"%DEF", 501, 20, AsKeywordHandler(VariableExists)},
    {"VARIABLE_Exists", 501, 20, AsKeywordHandler(VariableExists)},
    {"VARIABLE_Exist", 501, 20, AsKeywordHandler(VariableExists)},
    {"QueryPerformanceCounter", 510, 20, AsKeywordHandler(QueryPerformanceCounter)},  // QueryPerformanceCounter
    {"QueryPerformanceFrequency", 511, 20, AsKeywordHandler(QueryPerformanceFrequency)},  // QueryPerformanceFrequency
    {"GetTickCount", 512, 20, AsKeywordHandler(GetTickCount)},  // GetTickCount
    {"Engine_GetCurrentToken", 608, 30, AsKeywordHandler(EngineGetCurrentToken)},  // Engine_GetCurrentToken
    {"Library_Exists", 605, 30, AsKeywordHandler(Library_Exists)},
    {"New", 800, 0, nullptr},
    {"Show", 801, 0, nullptr},
    {"Get", 802, 0, nullptr},
    {"Post", 805, 0, nullptr},
    {"Redraw", 806, 0, nullptr},
    {"Send", 807, 0, nullptr},
    {"Set", 808, 0, nullptr},
    {"Reset", 809, 0, Reset},
    {"Modal", 810, 0, nullptr},
    {"Modeless", 811, 0, nullptr},
    {"State", 812, 0, nullptr},
    {"Loc", 813, 0, nullptr},
    {"Client", 814, 0, nullptr},
    {"Size", 815, 0, nullptr},
    {"Disable", 816, 0, nullptr},
    {"Enable", 831, 0, nullptr},
    {"Text", 817, 0, nullptr},
    {"User", 818, 0, nullptr},
    {"Pixels", 803, 0, nullptr},
    {"Pixel", 839, 0, nullptr},
    {"Units", 804, 0, nullptr},
    {"Font", 832, 0, nullptr},
    {"Tooltip", 833, 0, nullptr},
    {"Graphic", 834, 0, nullptr},
    {"Box", 850, 0, nullptr},
    {"Window", 837, 0, nullptr},
    {"Clear", 838, 0, nullptr},
    {"Resize", 835, 0, nullptr},
    {"Minsize", 841, 0, nullptr},
    {"Selected", 842, 0, nullptr},
    {"MinClientSize", 854, 0, nullptr},
    {"UnTheme", 855, 0, nullptr},
    {"ImageList", 856, 0, nullptr},
    {"Bitmap", 857, 0, nullptr},
    {"Masked", 858, 0, nullptr},
    {"Overlay", 859, 0, nullptr},
    {"Add", 819, 0, nullptr},
    {"Button", 820, 0, nullptr},
    {"Frame", 821, 0, nullptr},
    {"Image", 822, 0, nullptr},
    {"Label", 823, 0, nullptr},
    {"Line", 824, 0, nullptr},
    {"Hide", 825, 0, nullptr},
    {"Listview", 843, 0, nullptr},
    {"Statusbar", 848, 0, nullptr},
    {"Trackbar", 851, 0, nullptr},
    {"QVURL32", 853, 0, nullptr},
    {"Tab", 852, 0, nullptr},
    {"PropertyList", 860, 0, nullptr},
    {"UpDown", 861, 0, nullptr},
    {"Click", 870, 0, nullptr},
    {"TreeView", 844, 0, nullptr},
    {"RRButton", 845, 0, nullptr},
    {"ProgressBar", 846, 0, nullptr},
    {"Checkbox", 827, 0, nullptr},
    {"Check3State", 828, 0, nullptr},
    {"Option", 829, 0, nullptr},
    {"Textbox", 830, 0, nullptr},
    {"Check", 880, 0, nullptr},
    {"Kill", 881, 0, nullptr},
    {"Focus", 882, 0, nullptr},
    {"Color", 883, 0, nullptr},
    {"Handle", 884, 0, nullptr},
    {"Append", 885, 0, nullptr},
    {"AppendToTop", 886, 0, nullptr},
    {"ShapeToBMP", 836, 0, nullptr},
    {"Icon", 840, 0, nullptr},
    {"Gradient", 847, 0, nullptr},
    {"TopMost", 849, 0, nullptr},
    {"Attach", 901, 0, nullptr},
    {"Popup", 902, 0, nullptr},
    {"Delete", 903, 0, nullptr},
    {"Draw", 904, 0, nullptr},
    {"Bar", 905, 0, nullptr},
    {"ByCMD", 906, 0, nullptr},
    {"Flush", 920, 0, nullptr},
    {"CLASS", 700, 0, nullptr},
    {"PUBLIC", 701, 0, nullptr},
    {"PRIVATE", 702, 0, nullptr},
    {"FRIEND", 703, 0, nullptr},
    {"EXTEND", 704, 0, nullptr},
    {"METHOD", 705, 0, nullptr},
    {"INHERIT", 706, 0, nullptr},
    {"THIS", 707, 0, nullptr},
    {"UDT_ElementsData_Join", 735, 30, AsKeywordHandler(UdtElementsDataJoin)},
    {"UDT_ElementOffset", 736, 20, AsKeywordHandler(UdtElementOffset)},
    {"UDT_ElementByte", 737, 20, AsKeywordHandler(UdtElementByte)},
};

// The compiler works the count out from the array itself, so adding or removing a row needs no
// second edit: 48 bytes of 16-byte rows would give 3. This holds only where the full array
// definition is visible, as here; applied to a pointer to the rows, the same division would give a
// meaningless number. The result is kept as int32_t to match the signed loop index in
// KeywordTableRegister.
const int32_t KeywordTableRowCount = sizeof KeywordTable / sizeof KeywordTable[0];

// Shift (a word of Array) and SHIFT (the numeric keyword) share one key: the later
// row wins, so the dictionary ends with one name fewer than the table has rows.
void KeywordTableRegister() {
  // Rows go in from first to last because KeywordRegister replaces a taken key. Shift arrives
  // first with id 230, kind 0 and no handler; SHIFT then yields the same key, so HashAdd reports
  // the present record and HashSet overwrites it with kind 20 and the handler. The id stays 230
  // either way, but in the reverse order the handler would be lost. The loop ends at the first
  // refused row: earlier rows stay registered, later ones are absent, and the void return tells
  // the caller nothing. An empty name is refused too, so a row must have one.
  for (int32_t i = 0; i < KeywordTableRowCount; ++i) {
    // The row is only read: KeywordRegister upper-cases its own copy of the name and stores a
    // separate display text, so the dictionary owns nothing inside this table and can free its
    // texts on replacement or destruction. The row's ReturnKind must be the statement, number or
    // string kind, or a numeric subtype from 1 to 10; another value would leave the record's kind
    // at zero. Of the fixed arguments, the calling type 0 is turned into CallingTypeDynString, and
    // the two empty syntax texts are stored as null pointers without allocating.
    const KeywordTableRow &row = KeywordTable[i];
    // Only running out of memory refuses a row; the error is raised by then.
    if (!KeywordRegister(row.Name, row.Id, row.ReturnKind, row.Handler, 0, 0, {}, {})) return;
  }
}
