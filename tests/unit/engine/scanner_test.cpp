// The token scanner: what each text scans to, how slots are filled and
// re-read, name resolution, and the cursor primitives.
#include "token_fixture.h"

#include <vector>

namespace {

// Loads short texts and checks what the scanner leaves after each read: the cursor globals, such
// as TokenClass, TokenCode and SourcePosition, and the slot in TokenArray. Slots are indexed by
// source offset; the first read from an offset fills one, and a later read from there is served
// from it. Tests therefore set SourcePosition back to compare a fresh read with a cached one. The
// last part sends the same texts through TokenGetNext and InlineGetToken and requires equal
// globals, slots and kept texts.
struct Expected {
  int32_t tokenClass, code;
  std::string_view text = {};  // CurrentTokenText when the token sets it, else empty
};

struct SequenceCase {
  const char *name;
  std::string_view text;
  // Must list the tokens up to the end of the text, because the test expects the end-of-file token
  // right after the last one.
  std::vector<Expected> tokens;
};

// Unknown serves both as a class, for names found in no table, and as a code, for tokens without a
// code of their own such as numbers.
constexpr int32_t Unknown = TokenClassUnknown, Delim = TokenClassDelimiter, Rel = TokenClassRelational,
                  Num = TokenClassNumberLiteral, Str = TokenClassStringLiteral;

class TokenSequence : public TokenTest {};

TEST_F(TokenSequence, TextsScanToTheirTokens) {
  // Operators take at most two characters: "<>=" splits into "<>" and "=". A point followed by a
  // digit starts a number, so "x.5" is a name and a number, while "a.b" keeps its point. In
  // "&hello" the prefix &h takes e as a hex digit and stops at l, which leaves LLO as a name. The
  // two spellings "=<" and "<=" share one code.
  const SequenceCase cases[] = {
      {"statements", "a=1:b=2",
       {{Unknown, Unknown, "A"}, {Rel, OpAssign}, {Num, Unknown, "1"}, {Delim, OpColon},
        {Unknown, Unknown, "B"}, {Rel, OpAssign}, {Num, Unknown, "2"}}},
      {"semicolon", ";", {{Delim, OpSemicolon}}},
      {"bang alone", "!", {{Delim, Unknown}}},
      {"other codeless", "? { }", {{Delim, Unknown}, {Delim, Unknown}, {Delim, Unknown}}},
      {"=<", "=<", {{Rel, RelLessEqual}}},
      {"<=", "<=", {{Rel, RelLessEqual}}},
      {"=>", "=>", {{Rel, RelGreaterEqual}}},
      {">=", ">=", {{Rel, RelGreaterEqual}}},
      {"><", "><", {{Rel, RelRange}}},
      {"<>", "<>", {{Rel, RelNotEqual}}},
      {"< and >", "< >", {{Rel, RelLess}, {Rel, RelGreater}}},
      {"two =", "==", {{Rel, OpAssign}, {Rel, OpAssign}}},
      {"at most two", "<>=", {{Rel, RelNotEqual}, {Rel, OpAssign}}},
      {"single operators", "()+-*/\\^,&:;.@[]|",
       {{Delim, OpOpenParen}, {Delim, OpCloseParen}, {Delim, OpPlus}, {Delim, OpMinus},
        {Delim, OpMultiply}, {Delim, OpDivide}, {Delim, OpIntDivide}, {Delim, OpPower},
        {Delim, OpComma}, {Delim, OpConcat}, {Delim, OpColon}, {Delim, OpSemicolon},
        {Delim, OpPoint}, {Delim, OpAt}, {Delim, OpOpenSquare}, {Delim, OpCloseSquare},
        {Delim, OpBar}}},
      {"assignment operators", "+= -= *= /= \\= &= .=",
       {{Delim, OpAddAssign}, {Delim, OpSubAssign}, {Delim, OpMulAssign}, {Delim, OpDivAssign},
        {Delim, OpIntDivAssign}, {Delim, OpConcatAssign}, {Delim, OpPointAssign}}},
      {"name then point number", "x.5", {{Unknown, Unknown, "X"}, {Num, Unknown, ".5"}}},
      {"member", "a.b", {{Unknown, Unknown, "A"}, {Delim, OpPoint}, {Unknown, Unknown, "B"}}},
      {"two points", "..", {{Num, Unknown, ".."}}},
      {"three parts", "1.2.3", {{Num, Unknown, "1.2.3"}}},
      {"no octal", "&O17", {{Delim, OpConcat}, {Unknown, Unknown, "O17"}}},
      {"hex runs into a name", "&hello", {{Num, Unknown, "&he"}, {Unknown, Unknown, "LLO"}}},
      {"no exponent", "1E5", {{Num, Unknown, "1"}, {Unknown, Unknown, "E5"}}},
      {"suffixed names", "a$ b% #c x_1", {{Unknown, Unknown, "A$"}, {Unknown, Unknown, "B%"},
                                          {Unknown, Unknown, "#C"}, {Unknown, Unknown, "X_1"}}},
      {"name ends at a quote", "ab\"c\"", {{Unknown, Unknown, "AB"}, {Str, Str, "c"}}},
      {"high bytes", "\xe9t\xe9", {{Unknown, Unknown, "\xe9T\xe9"}}},
      {"tab", "\t", {{Delim, Unknown}}},
  };
  for (const SequenceCase &c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.text);
    for (size_t i = 0; i < c.tokens.size(); ++i) {
      // Operators leave CurrentTokenText alone. It is emptied before each read so that text left
      // from the token before is not mistaken for theirs.
      DynStrAssign(&CurrentTokenText, "");
      TokenGetNext();
      EXPECT_EQ(TokenClass, c.tokens[i].tokenClass) << "token " << i;
      EXPECT_EQ(TokenCode, c.tokens[i].code) << "token " << i;
      EXPECT_EQ(DynStrView(CurrentTokenText), c.tokens[i].text) << "token " << i;
    }
    TokenGetNext();
    EXPECT_EQ(TokenCode, TokenCodeEndOfFile);
    EXPECT_EQ(AbortFlag, 0);
  }
}

struct NumberCase {
  std::string_view text;
  ExtendedValue value;
};

// How a hex or binary literal is signed depends on its digits and suffix. Four hex digits are read
// as a signed 16-bit value, so &HFFFF is -1, while &H0FFFF or &HFFFF& gives 65535. Eight digits
// are read as signed 32 bits unless && follows. Leading zeros do not use up the 64 bits, but a
// value that needs 65 bits becomes 0. "1.2.3" is one token whose value stops at the second point.
TEST_F(TokenSequence, NumberLiteralsHaveTheirValues) {
  const NumberCase cases[] = {
      {"0", 0},
      {"007", 7},
      {"10&", 10},
      {"2.5!", 2.5L},
      {"1%", 1},
      {"3?", 3},
      {"0.1", 0.1L},
      {"3.14159", 3.14159L},
      {".5", 0.5L},
      {"..", 0},
      {"1.2.3", 1.2L},
      {"123456789012345678", 123456789012345678.0L},
      {"12345678901234567891", 12345678901234567800.0L},  // 18 digits enter, the rest scale
      {"0.0000000000000000001234", 1.234e-19L},
      {"&HFF", 255},
      {"&hff", 255},
      {"&HFFFF", -1},
      {"&HFFFF&", 65535},
      {"&H0FFFF", 65535},
      {"&HFFFF?", 65535},
      {"&H8000", -32768},
      {"&H7FFF", 32767},
      {"&H10000", 65536},
      {"&HFFFFFFFF", -1},
      {"&HFFFFFFFF&", -1},
      {"&HFFFFFFFF&&", 4294967295.0L},
      {"&H80000000", -2147483648.0L},
      {"&H80000000&&", 2147483648.0L},
      {"&H100000000", 4294967296.0L},
      {"&HFFFFFFFFFFFFFFFF", -1},
      {"&HFFFFFFFFFFFFFFFF?", 0},
      {"&H7FFFFFFFFFFFFFFF?", 9223372036854775807.0L},
      {"&H8000000000000000", -9223372036854775808.0L},
      {"&H10000000000000000", 0},  // more than 64 bits
      {"&H000000000000000000001", 1},
      {"&H", 0},
      {"&B101", 5},
      {"&b1111111111111111", -1},
      {"&B1111111111111111&", 65535},
      {"&B2", 0},
  };
  for (const NumberCase &c : cases) {
    SCOPED_TRACE(std::string(c.text));
    Load(c.text);
    TokenGetNext();
    EXPECT_EQ(TokenClass, TokenClassNumberLiteral);
    // The comparison is exact, so the scanner's scaling of decimal digits must round to the same
    // value as the compiler's long double literal.
    EXPECT_EQ(Slot(0).LiteralValue, c.value);
    EXPECT_EQ(DynStrView(CurrentTokenText), c.text);
    // Prefix, suffix and digits that add nothing to the value still belong to the token: "&B2" has
    // the value 0 and covers three characters.
    EXPECT_EQ(Slot(0).TextLength, static_cast<int32_t>(c.text.size()));
    EXPECT_EQ(SourcePosition, static_cast<int32_t>(c.text.size()));
    // The direct conversion is given the same text, so that both ways to a value agree.
    EXPECT_EQ(NumberLiteralValue(c.text), c.value);
  }
}

// The error does not discard the token. "1&" is stored at offset 0 with its value, and the next
// read starts at offset 2 with the stray digit as a number of its own.
TEST_F(TokenSequence, DigitAfterSuffixRaises251AndSplitsTheNumber) {
  Load("1&2");
  TokenGetNext();
  EXPECT_EQ(LastErrorCode, 251);
  EXPECT_EQ(TokenClass, TokenClassNumberLiteral);
  EXPECT_EQ(DynStrView(CurrentTokenText), "1&");
  EXPECT_EQ(Slot(0).Kind, TokenClassNumberLiteral);
  EXPECT_EQ(Slot(0).LiteralValue, 1);
  TokenGetNext();
  EXPECT_EQ(TokenClass, TokenClassNumberLiteral);
  EXPECT_EQ(Slot(2).LiteralValue, 2);
}

TEST_F(TokenSequence, DoubledQuotesCollapseInSingleLineLiterals) {
  Load("x = \"a\"\"b\" + \"\"");
  TokenGetNext();
  TokenGetNext();
  TokenGetNext();
  EXPECT_EQ(TokenClass, TokenClassStringLiteral);
  EXPECT_EQ(TokenCode, TokenClassStringLiteral);
  EXPECT_EQ(DynStrView(CurrentTokenText), "a\"b");
  EXPECT_EQ(Kept(TokenStartPosition), "a\"b");
  // The slot covers the blank in front and both quotes.
  EXPECT_EQ(TokenStartPosition, 3);
  // The literal's six source characters stand at offsets 4 to 9. With the blank at 3 the length is
  // 7, and 3 + 7 gives the next position, 10. The length is that of the source, not of the
  // collapsed text, which has three characters.
  EXPECT_EQ(Slot(3).TextLength, 7);
  EXPECT_EQ(Slot(3).NextPosition, 10);
  // Two quotes with nothing between them are a complete, empty literal and not the start of an
  // unclosed one.
  TokenGetNext();
  TokenGetNext();
  EXPECT_EQ(TokenClass, TokenClassStringLiteral);
  EXPECT_EQ(DynStrView(CurrentTokenText), "");
  // The literal's own text in the source is left as written.
  EXPECT_EQ(Source(4, 6), "\"a\"\"b\"");
}

TEST_F(TokenSequence, MultiLineLiteralsKeepDoubledQuotesAndCountLines) {
  Load("s = \"\r\nsay \"\"hi\"\"\r\nbye\r\n\"\r\nx");
  TokenGetNext();
  TokenGetNext();
  TokenGetNext();
  EXPECT_EQ(TokenClass, TokenClassStringLiteral);
  EXPECT_EQ(DynStrView(CurrentTokenText), "\r\nsay \"\"hi\"\"\r\nbye\r\n");
  EXPECT_EQ(ScanLineCounter, 4);
  TokenGetNext();
  EXPECT_EQ(TokenCode, TokenCodeEndOfLine);
  EXPECT_EQ(TokenPointer->LineNumber, 4);
  TokenGetNext();
  EXPECT_EQ(DynStrView(CurrentTokenText), "X");
  EXPECT_EQ(TokenPointer->LineNumber, 5);
}

TEST_F(TokenSequence, MultiLineLiteralStartingARead) {
  Load("\"\r\na\r\n\"\r\n");
  TokenGetNext();
  EXPECT_EQ(DynStrView(CurrentTokenText), "\r\na\r\n");
  EXPECT_EQ(Slot(0).LineNumber, 3);  // the number of its last line
}

// Here a letter follows the opening quote, so the literal is of the single-line kind, but a line
// end does not close it. The line end stays in the text and is counted, otherwise later tokens
// would carry line numbers that are too low.
TEST_F(TokenSequence, SingleLineLiteralRunsOnOverLineEnds) {
  Load("\"a\r\nb\" c");
  TokenGetNext();
  EXPECT_EQ(DynStrView(CurrentTokenText), "a\r\nb");
  EXPECT_EQ(ScanLineCounter, 2);
}

// The search for the closing quote runs to the NUL at offset 6 and leaves the cursor there. The
// blank at offset 1 is marked, but the slot at 2, where the quote stands, stays empty, so no
// partial literal can be served from the cache.
TEST_F(TokenSequence, UnclosedLiteralRaises15AndWritesNothing) {
  Load("x \"abc");
  TokenGetNext();
  TokenGetNext();
  EXPECT_EQ(LastErrorCode, 15);
  EXPECT_EQ(TokenClass, TokenClassUnknown);
  EXPECT_EQ(TokenCode, TokenClassUnknown);
  EXPECT_EQ(SourcePosition, 6);  // at the NUL
  EXPECT_EQ(Slot(1).Kind, TokenClassBlank);
  EXPECT_EQ(Slot(2).Kind, 0);
}

// The cursor does not move on this error. A loop that reads until the end of the text must also
// stop on an error, or it would read the same character for ever.
TEST_F(TokenSequence, CharactersThatStartNoTokenRaise46) {
  for (std::string_view text : {"'", "~", "\x7f", "\x80", "\x99", "\x01"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    // The texts share one engine, so the error of one must be cleared before the next is loaded.
    AbortFlag = 0;
    LastErrorCode = 0;
    Load(text);
    TokenGetNext();
    EXPECT_EQ(LastErrorCode, 46);
    EXPECT_EQ(SourcePosition, 0);
    EXPECT_EQ(Slot(0).Kind, 0);
    EXPECT_EQ(TokenClass, TokenClassUnknown);
  }
}

struct LineEndCase {
  const char *name;
  std::string_view text;
  int32_t lineEnds;
};

// Two line-end characters in a row make one line end, in whatever combination. Three CRs therefore
// give two: the first two pair up and the third stands alone. An empty line written with LF alone
// is not counted separately, since LF LF is one pair.
TEST_F(TokenSequence, LineEndsCountOncePerPair) {
  const LineEndCase cases[] = {
      {"CR LF", "\r\n", 1}, {"LF CR", "\n\r", 1}, {"CR CR", "\r\r", 1}, {"LF LF", "\n\n", 1},
      {"CR", "\r", 1},      {"LF", "\n", 1},      {"two CR LF", "\r\n\r\n", 2}, {"three CR", "\r\r\r", 2},
  };
  for (const LineEndCase &c : cases) {
    SCOPED_TRACE(c.name);
    Load(c.text);
    int32_t seen = 0;
    for (TokenGetNext(); TokenCode == TokenCodeEndOfLine; TokenGetNext()) {
      ++seen;
      EXPECT_EQ(TokenClass, TokenClassDelimiter);
      // A line-end token carries the number of the line it closes; the counter moves on after
      // that.
      EXPECT_EQ(TokenPointer->LineNumber, seen);
      EXPECT_EQ(TokenPointer->TextLength, SourcePosition - TokenStartPosition);
    }
    EXPECT_EQ(seen, c.lineEnds);
    EXPECT_EQ(ScanLineCounter, 1 + c.lineEnds);
  }
}

// No slot is filled at the end of the text, so repeated reads find the end afresh at the same
// offset and the cursor stays at 1.
TEST_F(TokenSequence, EndOfTextRepeatsWithoutMoving) {
  Load("a");
  TokenGetNext();
  for (int i = 0; i < 3; ++i) {
    TokenGetNext();
    EXPECT_EQ(TokenCode, TokenCodeEndOfFile);
    EXPECT_EQ(TokenClass, TokenClassDelimiter);
    EXPECT_EQ(DynStrView(CurrentTokenText), "<EOF>");
    EXPECT_EQ(SourcePosition, 1);
    EXPECT_EQ(TokenStartPosition, 1);
  }
  EXPECT_EQ(Slot(1).Kind, 0);
  InlineGetToken();
  EXPECT_EQ(TokenCode, TokenCodeEndOfFile);
  EXPECT_EQ(SourcePosition, 1);
}

// The text has A at 0, blanks at 1 to 3, B at 4, blanks at 5 and 6 and its NUL at 7. B is read
// from offset 1, so its slot is number 1. TextLength is 1 because the blanks are not counted, yet
// NextPosition is 5, directly behind B.
TEST_F(TokenSequence, BlankRunsFoldIntoTheFollowingTokensSlot) {
  Load("a   b  ");
  TokenGetNext();
  TokenGetNext();
  EXPECT_EQ(DynStrView(CurrentTokenText), "B");
  EXPECT_EQ(TokenStartPosition, 1);
  EXPECT_EQ(TokenPointer, &Slot(1));
  EXPECT_EQ(Slot(1).Kind, TokenClassIdentifier);
  EXPECT_EQ(&Slot(1) - TokenArray, 1);
  EXPECT_EQ(Slot(1).TextLength, 1);
  EXPECT_EQ(Slot(1).NextPosition, 5);
  // Only the first offset of the run records its end; the token's own offset stays empty.
  EXPECT_EQ(Slot(2).Kind, TokenClassBlank);
  EXPECT_EQ(Slot(3).Kind, TokenClassBlank);
  // 0 in a blank slot means that no end is recorded there; it must not be taken as a position to
  // jump to.
  EXPECT_EQ(Slot(2).NextPosition, 0);
  EXPECT_EQ(Slot(4).Kind, 0);
  // Blanks before the end of the text: a mark that records where they end.
  TokenGetNext();
  EXPECT_EQ(TokenCode, TokenCodeEndOfFile);
  EXPECT_EQ(Slot(5).Kind, TokenClassBlank);
  EXPECT_EQ(Slot(5).NextPosition, 7);
  EXPECT_EQ(SourcePosition, 7);
  // One slot read delivers blanks and token together.
  SourcePosition = 1;
  TokenGetNext();
  EXPECT_EQ(DynStrView(CurrentTokenText), "B");
  EXPECT_EQ(SourcePosition, 5);
  SourcePosition = 5;
  // This read comes from the blank mark at 5: it leads to 7, where the end of the text is found.
  TokenGetNext();
  EXPECT_EQ(TokenCode, TokenCodeEndOfFile);
  EXPECT_EQ(SourcePosition, 7);
}

// B already has its slot at offset 3, so the read from 1 makes no second copy. Slot 1 becomes a
// blank mark leading to 3. TokenStartPosition is then 1 while the token's data is in slot 3, so
// code that needs the slot should take TokenPointer and not index by TokenStartPosition.
TEST_F(TokenSequence, BlankMarkLeadsToATokenScannedFromItsOwnOffset) {
  Load("a  b");
  SourcePosition = 3;
  TokenGetNext();  // B scanned at its own offset first
  SourcePosition = 1;
  TokenGetNext();
  EXPECT_EQ(TokenStartPosition, 1);
  EXPECT_EQ(TokenPointer, &Slot(3));
  EXPECT_EQ(SourcePosition, 4);
  EXPECT_EQ(Slot(1).Kind, TokenClassBlank);
  EXPECT_EQ(Slot(1).NextPosition, 3);
  SourcePosition = 1;
  InlineGetToken();
  EXPECT_EQ(TokenPointer, &Slot(3));
  EXPECT_EQ(SourcePosition, 4);
}

// Offsets 2 and 3 hold blank slots with NextPosition 0. Following that value would throw the
// cursor back to the start of the text, so a read from there has to end at B's offset, 4, or
// beyond it.
TEST_F(TokenSequence, ReadsInsideABlankRunDoNotJumpBack) {
  Load("a   b");
  TokenGetNext();
  TokenGetNext();
  SourcePosition = 3;  // no token function makes this position
  TokenGetNext();
  EXPECT_GE(SourcePosition, 4);
  SourcePosition = 2;
  InlineGetToken();
  EXPECT_GE(SourcePosition, 4);
}

// The scanner writes upper case into the source itself, but for names alone. Literal texts must
// stay as written, so the quoted text at 8 and the hex number at 16 keep their small letters.
TEST_F(TokenSequence, NamesAreUpperCasedInTheSourceText) {
  Load("abc_d = \"xyz\" + &hff");
  for (int i = 0; i < 5; ++i) TokenGetNext();
  EXPECT_EQ(Source(0, 5), "ABC_D");
  EXPECT_EQ(Source(8, 5), "\"xyz\"");
  EXPECT_EQ(Source(16, 4), "&hff");
}

// The six tokens are a, line end, b, c, line end and d, which gives 1, 1, 2, 2, 2, 3.
TEST_F(TokenSequence, LineNumbersComeFromTheFirstScan) {
  Load("a\r\nb c\r\nd");
  int32_t lines[6] = {};
  for (int i = 0; i < 6; ++i) {
    TokenGetNext();
    lines[i] = TokenPointer->LineNumber;
  }
  EXPECT_EQ(lines[0], 1);
  EXPECT_EQ(lines[1], 1);
  EXPECT_EQ(lines[2], 2);
  EXPECT_EQ(lines[3], 2);
  EXPECT_EQ(lines[4], 2);
  EXPECT_EQ(lines[5], 3);
  // A re-read keeps the numbers whatever the counter says.
  ScanLineCounter = 99;
  SourcePosition = 0;
  TokenGetNext();
  EXPECT_EQ(TokenPointer->LineNumber, 1);
}

// ---- Name resolution ----

class NameResolution : public TokenTest {};

// ReturnKind tells what the keyword yields: 0 for the statement Print, 20 for the numeric Sin and
// 30 for the string Left$. An expression reader can take it from the slot without another lookup.
TEST_F(NameResolution, KeywordsResolveWithTheirRecords) {
  Load("print Sin LEFT$");
  TokenGetNext();
  EXPECT_EQ(TokenClass, TokenClassKeyword);
  EXPECT_EQ(TokenCode, IdPrint);
  ASSERT_NE(TokenKeyword, nullptr);
  EXPECT_EQ(Slot(0).Kind, TokenClassKeyword);
  EXPECT_EQ(Slot(0).KeywordRef, TokenKeyword);
  EXPECT_EQ(Slot(0).ReturnKind, 0);
  TokenGetNext();
  EXPECT_EQ(TokenCode, IdSin);
  EXPECT_EQ(TokenPointer->ReturnKind, 20);
  TokenGetNext();
  EXPECT_EQ(TokenCode, IdLeft);
  EXPECT_EQ(TokenPointer->ReturnKind, 30);
  // Keywords keep no text.
  EXPECT_EQ(Kept(0), "");
  // Sin begins at offset 6, but its slot is that of the blank in front, 5. TokenKeyword is cleared
  // before the second read, which proves that the cached read sets it again from the slot.
  KeywordRecord *sin = Slot(5).KeywordRef;
  TokenKeyword = nullptr;
  SourcePosition = 5;
  TokenGetNext();
  EXPECT_EQ(TokenKeyword, sin);
  EXPECT_EQ(TokenCode, IdSin);
}

// TokenCode says where the variable lives, here in the global scope, and TokenClass what it holds,
// derived from the record's type: 20 numeric, 30 string, 40 GUID, 50 Variant, 60 user type, 90
// object.
TEST_F(NameResolution, VariablesDeliverTheirCodeAndClass) {
  VariableRecord *x = AddVariable(1, "X", 20);
  VariableRecord *s = AddVariable(1, "S$", 30);
  VariableRecord *v = AddVariable(1, "V", 50);
  VariableRecord *g = AddVariable(1, "G", 40);
  VariableRecord *u = AddVariable(1, "U", 60);
  VariableRecord *o = AddVariable(1, "O", 90);
  struct Row {
    VariableRecord *record;
    int32_t tokenClass;
  } rows[] = {{x, TokenClassNumericVariable}, {s, TokenClassStringVariable}, {v, TokenClassVariantVariable},
              {g, TokenClassGuidVariable},    {u, TokenClassUdt},             {o, TokenClassObjectVariable}};
  Load("x s$ v g u o");
  // The first pass scans and fills the slots, the second is served from them. TokenVariable is
  // cleared before each read, so a record left by the read before cannot pass the check.
  for (int pass = 0; pass < 2; ++pass) {
    SourcePosition = 0;
    for (const Row &row : rows) {
      TokenVariable = nullptr;
      TokenGetNext();
      EXPECT_EQ(TokenCode, TokenClassGlobalVariable) << "pass " << pass;
      EXPECT_EQ(TokenClass, row.tokenClass) << "pass " << pass;
      EXPECT_EQ(TokenVariable, row.record) << "pass " << pass;
      EXPECT_EQ(TokenPointer->Kind, TokenClassGlobalVariable);
      EXPECT_EQ(TokenPointer->CachedRecord, row.record);
    }
  }
}

TEST_F(NameResolution, NamesOfFunctionsTypesAndClasses) {
  FunctionRecord *f = AddFunction("F", 30);
  void *t = AddOpaque(UdtDictionary, "T");
  void *c = AddOpaque(ClassDictionary, "C");
  Load("f t c");
  for (int pass = 0; pass < 2; ++pass) {
    SCOPED_TRACE(pass);
    SourcePosition = 0;
    TokenGetNext();
    EXPECT_EQ(TokenClass, TokenClassFunction);
    EXPECT_EQ(TokenCode, TokenClassFunction);
    EXPECT_EQ(TokenPointer->FunctionRef, f);
    EXPECT_EQ(TokenPointer->ReturnKind, 30);
    // TokenFunction is set by the scan but not by a cached read. Code that may run over a text
    // more than once has to use TokenPointer->FunctionRef, which is right in both passes.
    if (pass == 0) {
      EXPECT_EQ(TokenFunction, f);
    }
    TokenGetNext();
    EXPECT_EQ(TokenClass, TokenClassUdt);
    EXPECT_EQ(TokenCode, 60);
    EXPECT_EQ(TokenUdt, t);
    TokenGetNext();
    EXPECT_EQ(TokenClass, TokenClassScriptClass);
    EXPECT_EQ(TokenCode, 90);
    EXPECT_EQ(TokenClassRecord, c);
  }
  // A cached read of a function name leaves TokenFunction alone.
  TokenFunction = nullptr;
  SourcePosition = 0;
  TokenGetNext();
  EXPECT_EQ(TokenFunction, nullptr);
}

// The order is keyword, variable, function, type, class. Each text name is entered in two
// neighbouring tables, so the four reads settle the four neighbouring pairs: PRINT for keyword
// before variable, BOTH for variable before function, FT for function before type and TC for type
// before class.
TEST_F(NameResolution, LookupOrderDecides) {
  // The same name as keyword, variable, function, type and class.
  AddVariable(1, "PRINT", 20);
  VariableRecord *both = AddVariable(1, "BOTH", 20);
  AddFunction("BOTH", 20);
  AddFunction("FT", 20);
  AddOpaque(UdtDictionary, "FT");
  void *type = AddOpaque(UdtDictionary, "TC");
  AddOpaque(ClassDictionary, "TC");
  Load("print both ft tc");
  TokenGetNext();
  EXPECT_EQ(TokenClass, TokenClassKeyword);
  TokenGetNext();
  EXPECT_EQ(TokenVariable, both);
  TokenGetNext();
  EXPECT_EQ(TokenClass, TokenClassFunction);
  TokenGetNext();
  EXPECT_EQ(TokenClass, TokenClassUdt);
  EXPECT_EQ(TokenUdt, type);
}

// A name found nowhere is kept in its slot as an identifier, with its hash and text, instead of a
// final "unknown". The next read looks it up again, so a variable created in between is found, and
// the slot then turns into a variable slot.
TEST_F(NameResolution, UnknownNamesKeepTheirTextAndAreLookedUpAgain) {
  Load("later");
  TokenGetNext();
  EXPECT_EQ(TokenClass, TokenClassUnknown);
  EXPECT_EQ(TokenCode, TokenClassUnknown);
  EXPECT_EQ(Slot(0).Kind, TokenClassIdentifier);
  EXPECT_EQ(Slot(0).NameHash, HashText31("LATER"));
  EXPECT_EQ(Kept(0), "LATER");
  VariableRecord *later = AddVariable(1, "LATER", 20);
  SourcePosition = 0;
  DynStrAssign(&CurrentTokenText, "");
  TokenGetNext();
  EXPECT_EQ(TokenCode, TokenClassGlobalVariable);
  EXPECT_EQ(TokenVariable, later);
  EXPECT_EQ(DynStrView(CurrentTokenText), "LATER");
  EXPECT_EQ(Slot(0).Kind, TokenClassGlobalVariable);
  EXPECT_EQ(SourcePosition, 5);
}

// The name is passed over in spite of the error, unlike a character that starts no token: the
// cursor is at 4. The slot is filled as an identifier, but no text is kept for it.
TEST_F(NameResolution, UnknownNameWithoutPermissionRaises30) {
  AllowUnknownIdentifiers = 0;
  Load("nope x");
  TokenGetNext();
  EXPECT_EQ(LastErrorCode, 30);
  EXPECT_EQ(TokenCode, TokenClassUnknown);
  EXPECT_EQ(Slot(0).Kind, TokenClassIdentifier);
  EXPECT_EQ(Kept(0), "");
  EXPECT_EQ(SourcePosition, 4);
}

TEST_F(NameResolution, LookupSwitches) {
  AddVariable(1, "X", 20);
  Load("x print x");
  // With this switch a name that is a variable is delivered as unknown, while keywords still
  // resolve.
  KeywordsOnlyLookup = 1;
  TokenGetNext();
  EXPECT_EQ(TokenClass, TokenClassUnknown);
  EXPECT_EQ(Slot(0).Kind, TokenClassIdentifier);
  TokenGetNext();
  EXPECT_EQ(TokenClass, TokenClassKeyword);
  KeywordsOnlyLookup = 0;
  // This switch gives the class Identifier and not Unknown, so a caller can tell a name that was
  // not looked up from one that was not found. The slot is number 7, the blank in front of the
  // second x.
  NoIdentifierLookup = 1;
  TokenGetNext();
  EXPECT_EQ(TokenClass, TokenClassIdentifier);
  EXPECT_EQ(TokenCode, TokenClassUnknown);
  EXPECT_EQ(Kept(7), "X");
}

// The first read delivers the constant as a variable, but its slot already becomes a number
// literal holding the value. From the second read on the same offset gives a literal, so callers
// must accept both forms. Code, Class and CachedRecord in the slot still show the variable.
TEST_F(NameResolution, NumericConstantsFoldIntoLiterals) {
  DataObject *value = DataObjectCreateSimple(10, 1, 0, 0);
  ElementFillNumber(value, 2.5L);
  VariableRecord *constant = AddVariable(1, "%C", 20, true, value);
  DataObject *text = DataObjectCreateSimple(30, 1, 0, 0);
  AddVariable(1, "$S", 30, true, text);
  Load("%c $s");
  TokenGetNext();
  EXPECT_EQ(TokenCode, TokenClassGlobalVariable);
  EXPECT_EQ(TokenClass, TokenClassNumericVariable);
  EXPECT_EQ(TokenVariable, constant);
  EXPECT_EQ(Slot(0).Kind, TokenClassNumberLiteral);
  EXPECT_EQ(Slot(0).Code, TokenClassGlobalVariable);
  EXPECT_EQ(Slot(0).Class, TokenClassNumericVariable);
  EXPECT_EQ(Slot(0).CachedRecord, constant);
  TokenGetNext();
  EXPECT_EQ(TokenClass, TokenClassStringVariable);  // string constants are not folded
  EXPECT_EQ(TokenPointer->Kind, TokenClassGlobalVariable);
  // Another value under the same name elsewhere leaves the folded value.
  ElementFillNumber(value, 7);
  for (int i = 0; i < 2; ++i) {
    SourcePosition = 0;
    TokenGetNext();
    EXPECT_EQ(TokenClass, TokenClassNumberLiteral);
    EXPECT_EQ(TokenCode, TokenClassUnknown);
    EXPECT_EQ(Slot(TokenStartPosition).LiteralValue, 2.5L);
  }
  // The two data objects belong to the test, which frees them after the last read that uses them.
  DataObjectFree(value);
  DataObjectFree(text);
}

// A slot for a local variable is good only for the scope serial it was filled under. The first
// read stores serial 0; after the change to 7 the name is looked up again at level 3, where L is a
// string. Without the serial the numeric record of the earlier call would be delivered.
TEST_F(NameResolution, LocalVariablesAreResolvedAgainWhenTheScopeChanges) {
  StackLevel = 2;
  frames[2].argumentScopeLevel = 1;
  VariableRecord *first = AddVariable(2, "L", 20);
  Load("l");
  TokenGetNext();
  EXPECT_EQ(TokenCode, TokenClassLocalVariable);
  EXPECT_EQ(TokenVariable, first);
  EXPECT_EQ(Slot(0).Kind, TokenClassLocalVariable);
  EXPECT_EQ(Slot(0).CachedScopeSerial, 0);
  // A new call of the function: the same name is another variable now.
  ScopeSerial = 7;
  StackLevel = 3;
  VariableRecord *second = AddVariable(3, "L", 30);
  // The first round resolves the name again and refreshes record and serial; the second is then
  // served from the refreshed slot.
  for (int i = 0; i < 2; ++i) {
    SourcePosition = 0;
    TokenVariable = nullptr;
    TokenGetNext();
    EXPECT_EQ(TokenCode, TokenClassLocalVariable);
    EXPECT_EQ(TokenVariable, second);
    EXPECT_EQ(TokenClass, TokenClassStringVariable);
    EXPECT_EQ(Slot(0).CachedRecord, second);
    EXPECT_EQ(Slot(0).CachedScopeSerial, 7);
  }
}

// A local slot whose variable is gone at the current level: error 30 for a
// reader that allows no unknown names, an unknown token without an error for
// one that does (a scan passing the body of a function called before); the
// slot keeps its record either way.
TEST_F(NameResolution, LocalThatNoLongerExists) {
  struct Row {
    const char *name;
    uint8_t allowUnknown;
    int32_t error;
  };
  const Row rows[] = {{"unknown names refused", 0, 30}, {"unknown names allowed", 1, 0}};
  for (const Row &row : rows) {
    SCOPED_TRACE(row.name);
    // The second row gets an engine of its own, because the variable and the filled slot of the
    // first row would otherwise still be there.
    if (&row != rows) {
      TearDown();
      SetUp();
    }
    StackLevel = 2;
    AddVariable(2, "GONE", 20);
    Load("gone");
    TokenGetNext();
    ASSERT_EQ(TokenCode, TokenClassLocalVariable);
    // Taken by value, since the slot itself may be changed by the read under test.
    TokenRecord before = Slot(0);
    StackLevel = 3;  // a level without that variable
    ScopeSerial = 9;
    AllowUnknownIdentifiers = row.allowUnknown;
    SourcePosition = 0;
    TokenGetNext();
    EXPECT_EQ(LastErrorCode, row.error);
    EXPECT_EQ(TokenCode, TokenClassUnknown);
    EXPECT_EQ(TokenClass, TokenClassUnknown);
    EXPECT_EQ(TokenVariable, nullptr);
    EXPECT_EQ(SourcePosition, 4);
    EXPECT_EQ(Slot(0).CachedRecord, before.CachedRecord);
    EXPECT_EQ(Slot(0).CachedScopeSerial, before.CachedScopeSerial);
    // The slot stays a local one and not an unknown name, so a read at a level where the variable
    // exists can still resolve it.
    EXPECT_EQ(Slot(0).Kind, TokenClassLocalVariable);
  }
}

TEST_F(NameResolution, RetypedSlotsDeliverTheRecordOfTheFollowingSlot) {
  VariableRecord element{};
  Load("a.b = 1");
  for (int i = 0; i < 3; ++i) TokenGetNext();
  // What the element path parser does after resolving B.
  TokenRecord &b = Slot(2);
  b.Kind = b.Code = b.Class = TokenClassUdtElement;
  // The record for a retyped name is kept in the slot behind it, not in its own: B's slot is 2,
  // its NextPosition is 3, and the read takes the record from slot 3.
  Slot(3).CachedRecord = &element;
  for (int32_t kind : {TokenClassUdtElement, TokenClassClassMethod, TokenClassClassProperty}) {
    b.Kind = b.Code = b.Class = static_cast<int16_t>(kind);
    SourcePosition = 2;
    TokenVariable = nullptr;
    TokenGetNext();
    EXPECT_EQ(TokenCode, kind);
    EXPECT_EQ(TokenClass, kind);
    EXPECT_EQ(TokenVariable, &element);
    EXPECT_EQ(SourcePosition, 3);
  }
  // A declaration slot delivers the name's text, so code that declares the variable can read the
  // name again on a later run over it.
  b.Kind = b.Code = b.Class = TokenClassLocalDeclaration;
  SourcePosition = 2;
  DynStrAssign(&CurrentTokenText, "");
  TokenGetNext();
  EXPECT_EQ(TokenCode, TokenClassLocalDeclaration);
  EXPECT_EQ(DynStrView(CurrentTokenText), "B");
}

// ---- Cursor primitives ----

class CursorPrimitives : public TokenTest {};

// A position of 0 or below means "the start of the token just read", blanks in front included,
// which is offset 1 for b. Any positive value is taken as it stands. Putting back does not change
// the token start, so Quorvelin_PutBack(0) gives 1 again even after the cursor was at 4.
TEST_F(CursorPrimitives, PutBackOfZeroGoesToTheTokenStart) {
  Load("a b c");
  TokenGetNext();
  TokenGetNext();
  TokenPutBack(0);
  EXPECT_EQ(SourcePosition, 1);
  TokenPutBack(-5);
  EXPECT_EQ(SourcePosition, 1);
  TokenPutBack(4);
  EXPECT_EQ(SourcePosition, 4);
  EXPECT_EQ(Quorvelin_PutBack(0), 1);
  EXPECT_EQ(Quorvelin_PutBack(3), 3);
}

// The second argument decides what happens when the codes differ: with 1 the cursor goes back,
// with 0 the token stays consumed. The last call therefore returns 0 but leaves the cursor behind
// b, at 5. A match returns the code itself.
TEST_F(CursorPrimitives, PeekAndAccept) {
  Load("a , b");
  TokenGetNext();
  EXPECT_EQ(TokenPeekCode(), OpComma);
  EXPECT_EQ(SourcePosition, 1);
  EXPECT_EQ(TokenAccept(OpSemicolon, 1), 0);
  EXPECT_EQ(SourcePosition, 1);
  EXPECT_EQ(TokenAccept(OpComma, 1), OpComma);
  EXPECT_EQ(SourcePosition, 3);
  EXPECT_EQ(TokenAccept(OpComma, 0), 0);
  EXPECT_EQ(SourcePosition, 5);
}

// The result is the code of the last token before the line end, or the argument if the current
// token already is the line end. Callers can thus tell an empty rest of line by passing a value of
// their own. The end of the text stops the skip as well.
TEST_F(CursorPrimitives, SkipToEndOfLine) {
  Load("print a, b\r\nc");
  TokenGetNext();
  EXPECT_EQ(SkipToEndOfLine(-1), TokenClassUnknown);  // B was the last token
  EXPECT_EQ(TokenCode, TokenCodeEndOfLine);
  // Already at the line end: nothing is read.
  int32_t position = SourcePosition;
  EXPECT_EQ(SkipToEndOfLine(-7), -7);
  EXPECT_EQ(SourcePosition, position);
  TokenGetNext();
  EXPECT_EQ(SkipToEndOfLine(-1), TokenClassUnknown);
  EXPECT_EQ(TokenCode, TokenCodeEndOfFile);
}

// The three tests differ in how they move. TokenSkipIfCode advances only on a match, while
// TokenNextIs and TokenNextIsNot step over the token whatever they return. None of them sets
// TokenCode, so the planted 123 is still there at the end and must not be read as the tested
// token's code.
TEST_F(CursorPrimitives, DirectTestsOnFilledSlots) {
  Load("a , b");
  for (int i = 0; i < 3; ++i) TokenGetNext();
  SourcePosition = 1;
  TokenCode = 123;
  EXPECT_EQ(TokenSkipIfCode(OpPlus), 0);
  EXPECT_EQ(SourcePosition, 1);
  EXPECT_EQ(TokenSkipIfCode(OpComma), 1);
  EXPECT_EQ(SourcePosition, 3);
  EXPECT_EQ(TokenStartPosition, 1);
  SourcePosition = 1;
  EXPECT_EQ(TokenNextIs(OpPlus), 0);
  EXPECT_EQ(SourcePosition, 3);  // stepped over in both cases
  SourcePosition = 1;
  EXPECT_EQ(TokenNextIsNot(OpComma), 0);
  EXPECT_EQ(SourcePosition, 3);
  EXPECT_EQ(TokenCode, 123);
}

// An empty slot has to be scanned before its code can be compared, and that scan uses the same
// globals as a normal read. The test checks that they are restored, so the caller still sees its
// current token.
TEST_F(CursorPrimitives, DirectTestsScanAnEmptySlotFirst) {
  Load("a ,b");
  TokenGetNext();
  CursorState before = CursorState::Take();
  ASSERT_EQ(Slot(1).Kind, 0);
  EXPECT_EQ(TokenSkipIfCode(OpComma), 1);
  EXPECT_EQ(SourcePosition, 3);
  EXPECT_EQ(Slot(1).Kind, TokenClassDelimiter);
  CursorState after = CursorState::Take();
  // These two positions are meant to move. They are copied over so that the remaining state can be
  // compared as a whole.
  after.sourcePosition = before.sourcePosition;
  after.tokenStartPosition = before.tokenStartPosition;
  EXPECT_EQ(after, before);
  // An empty slot holding a name.
  before = CursorState::Take();
  EXPECT_EQ(TokenNextIs(OpComma), 0);
  EXPECT_EQ(SourcePosition, 4);
  EXPECT_EQ(Slot(3).Kind, TokenClassIdentifier);
  after = CursorState::Take();
  EXPECT_EQ(after.tokenCode, before.tokenCode);
  EXPECT_EQ(after.currentTokenText, before.currentTokenText);
}

// The end of the text has no slot, so it is compared without a step, even by the two tests that
// otherwise move every time. Blanks before the end are not passed over either: the cursor stays at
// 1, where TokenGetNext would go on to the NUL.
TEST_F(CursorPrimitives, DirectTestsAtTheEndOfTheTextDoNotMove) {
  Load("a");
  TokenGetNext();
  EXPECT_EQ(TokenSkipIfCode(OpComma), 0);
  EXPECT_EQ(SourcePosition, 1);
  EXPECT_EQ(TokenNextIs(OpComma), 0);
  EXPECT_EQ(SourcePosition, 1);
  EXPECT_EQ(TokenNextIsNot(OpComma), 1);
  EXPECT_EQ(SourcePosition, 1);
  EXPECT_EQ(TokenNextIs(TokenCodeEndOfFile), 1);
  EXPECT_EQ(TokenNextIsNot(TokenCodeEndOfFile), 0);
  EXPECT_EQ(TokenSkipIfCode(TokenCodeEndOfFile), 1);
  EXPECT_EQ(SourcePosition, 1);
  // Blanks before the end.
  Load("a   ");
  TokenGetNext();
  EXPECT_EQ(TokenNextIs(OpComma), 0);
  EXPECT_EQ(TokenNextIs(TokenCodeEndOfFile), 1);
  EXPECT_EQ(SourcePosition, 1);
  EXPECT_EQ(AbortFlag, 0);
}

// All three return 0 when the scan fails, TokenNextIsNot included. Its 0 is then no proof that the
// comma is there, so callers have to look at the error state too.
TEST_F(CursorPrimitives, DirectTestsFailWhenTheScanFails) {
  Load("a ~");
  TokenGetNext();
  EXPECT_EQ(TokenNextIs(OpComma), 0);
  EXPECT_EQ(SourcePosition, 1);
  EXPECT_EQ(LastErrorCode, 46);
  EXPECT_EQ(TokenNextIsNot(OpComma), 0);
  EXPECT_EQ(TokenSkipIfCode(OpComma), 0);
  EXPECT_EQ(SourcePosition, 1);
}

// ---- InlineGetToken gives what TokenGetNext gives ----

class InlineEquivalence : public TokenTest {
 protected:
  // Serves as the record for retyped slots, and its address as the base for the garbage pointers
  // below.
  VariableRecord element{};
  DataObject *constantValue = nullptr;

  void TearDown() override {
    // Freed while the engine is still up, before the base class takes it down.
    DataObjectFree(constantValue);
    TokenTest::TearDown();
  }

  // One read with garbage in every global it may or may not set.
  CursorState ReadWith(void (*reader)(), int32_t position) {
    // The garbage is the same for both readers. A global that neither of them sets stays equal,
    // and one that just one of them sets shows up as a difference. The pointers are distinct and
    // are compared but not followed.
    SourcePosition = position;
    TokenStartPosition = -3;
    TokenCode = TokenClass = -4;
    TokenPointer = nullptr;
    TokenVariable = reinterpret_cast<VariableRecord *>(&element + 1);
    TokenKeyword = reinterpret_cast<KeywordRecord *>(&element + 2);
    TokenUdt = reinterpret_cast<UdtRecord *>(&element + 3);
    TokenClassRecord = reinterpret_cast<ClassRecord *>(&element + 4);
    TokenFunction = reinterpret_cast<FunctionRecord *>(&element + 5);
    DynStrAssign(&CurrentTokenText, "garbage");
    reader();
    return CursorState::Take();
  }

  // Holds the state after each read over three rounds, and the slots and kept texts as they stand
  // once the last round is over.
  struct Pass {
    std::vector<CursorState> reads;
    std::vector<TokenRecord> slots;
    std::vector<std::string> texts;
  };

  // Reads the whole text with one reader, from a fresh cache, then twice
  // more from the filled one under a new scope serial.
  Pass ReadAll(std::string_view text, void (*reader)(), int32_t secondLevel) {
    // Loading again gives the reader an empty cache, so both readers start from the same state.
    // The caller must set StackLevel before each call, because the rounds end with it at
    // secondLevel.
    Load(text);
    AbortFlag = 0;
    LastErrorCode = 0;
    ScopeSerial = 1;
    Pass pass;
    for (int round = 0; round < 3; ++round) {
      int32_t position = 0;
      for (int guard = 0; guard < 200; ++guard) {
        pass.reads.push_back(ReadWith(reader, position));
        // An error that leaves the cursor in place ends the round as the end of the text does; the
        // guard of 200 stops a reader that would run in circles.
        if (TokenCode == TokenCodeEndOfFile || SourcePosition == position) break;
        position = SourcePosition;
      }
      // Slots are retyped once, after the first scan has filled them. The new serial and level
      // then make local slots outdated: the second round has to resolve them again, and where that
      // succeeds the third reads them from the refreshed slot.
      if (round == 0) Retype();
      ScopeSerial = 2;
      StackLevel = secondLevel;
    }
    for (int32_t i = 0; i < TokenCacheSlots; ++i) {
      pass.slots.push_back(Slot(i));
      pass.texts.emplace_back(Kept(i));
    }
    return pass;
  }

  // What the element, member and declaration services do to slots.
  void Retype() {
    for (int32_t i = 0; i < TokenCacheSlots; ++i) {
      TokenRecord &slot = Slot(i);
      // Names that resolved to something are left alone; just the four planted names still stored
      // as identifiers are changed.
      if (slot.Kind != TokenClassIdentifier) continue;
      std::string_view name = Kept(i);
      int32_t kind = name == "ELEM" ? TokenClassUdtElement : name == "METH" ? TokenClassClassMethod
                   : name == "PROP" ? TokenClassClassProperty : name == "DECL" ? TokenClassLocalDeclaration : 0;
      if (!kind) continue;
      slot.Kind = slot.Code = slot.Class = static_cast<int16_t>(kind);
      // The record goes into the slot at the name's NextPosition, where a read of a retyped slot
      // looks for it. A declaration has no record.
      if (kind != TokenClassLocalDeclaration) Slot(slot.NextPosition).CachedRecord = &element;
    }
  }

  static void Scanner() { TokenGetNext(); }
  static void Inline() { InlineGetToken(); }

  // Compared field by field, because a comparison of raw memory would include padding bytes with
  // undefined contents.
  static bool SameSlot(const TokenRecord &a, const TokenRecord &b) {
    return a.Kind == b.Kind && a.LineNumber == b.LineNumber &&
           a.TextLength == b.TextLength && a.NextPosition == b.NextPosition && a.Code == b.Code &&
           a.Class == b.Class && a.CachedRecord == b.CachedRecord && a.CachedScopeSerial == b.CachedScopeSerial &&
           a.ReturnKind == b.ReturnKind && a.KeywordRef == b.KeywordRef && a.FunctionRef == b.FunctionRef &&
           a.LiteralValue == b.LiteralValue && a.NameHash == b.NameHash;
  }
};

TEST_F(InlineEquivalence, FreshAndCachedReadsGiveTheSameState) {
  constantValue = DataObjectCreateSimple(10, 1, 0, 0);
  ElementFillNumber(constantValue, 42);
  AddVariable(1, "G", 20);
  AddVariable(1, "%K", 20, true, constantValue);
  AddVariable(1, "S$", 30);
  // The same name is numeric at level 2 and a string at level 3, so a reader that wrongly trusts
  // an old local slot gives another class.
  AddVariable(2, "L", 20);
  AddVariable(3, "L", 30);
  AddFunction("FN", 20);
  AddOpaque(UdtDictionary, "TY");
  AddOpaque(ClassDictionary, "CL");
  StackLevel = 2;
  // The texts cover a folded constant, retyped names, odd line ends, multi-line literals and a
  // character that raises an error in the middle, where both readers have to stop at the same
  // read.
  const char *texts[] = {
      "print g + %k * sin(l) , s$\r\nfn  ty   cl : x.elem = 1 | 2\r\n",
      "  a.meth 1&, b.prop \"q\"\"\" <= >< .5 decl\r\r\n\n &hFFFF&  ",
      "\"\r\nmulti\r\n\" <> 10% ' unknown after an error",
      "x = 1\r\nl += 2\r\n\r\nLEFT$(s$, 3) ; ! ? {}",
  };
  for (const char *text : texts) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    // The cached round runs in another call (level 3: L is a string there)
    // or where L is no variable at all (level 4).
    for (int32_t secondLevel : {3, 4}) {
      SCOPED_TRACE(secondLevel);
      StackLevel = 2;
      Pass scanned = ReadAll(text, Scanner, secondLevel);
      StackLevel = 2;
      Pass inlined = ReadAll(text, Inline, secondLevel);
      // Fatal on purpose: the loop below uses one index for both vectors.
      ASSERT_EQ(scanned.reads.size(), inlined.reads.size());
      for (size_t i = 0; i < scanned.reads.size(); ++i) EXPECT_EQ(scanned.reads[i], inlined.reads[i]) << "read " << i;
      for (size_t i = 0; i < scanned.slots.size(); ++i) {
        EXPECT_TRUE(SameSlot(scanned.slots[i], inlined.slots[i])) << "slot " << i;
        EXPECT_EQ(scanned.texts[i], inlined.texts[i]) << "slot " << i;
      }
    }
  }
}

}  // namespace
