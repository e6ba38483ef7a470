// The pre-parse pass: one read of every statement of the text before it runs.
// Only the first token of a statement is looked at; function headers are read
// whole and their bodies checked by the function-body scan of the block code.
#include "core/run_error.h"
#include "engine/keywords.h"
#include "engine/lifecycle.h"
#include "engine/loader.h"
#include "engine/tokens.h"
#include "resources/messages.h"

#include "data/data.h"
#include "flow/flow.h"
#include "procs/procs.h"

#include <string.h>

#include <string>

// Raised by PreParse for the length of a pass and lowered on each way out of it.
uint8_t PreParseActive = 0;
// Upper-case names of the TYPE and UNION statements met so far. The table belongs to the running
// pass and the pointer is null again once PreParse returns.
HashTable *PreParseTypeNames = nullptr;

namespace {

// ReadParameters tests this before it takes a slot in the record, so the 33rd parameter raises an
// error instead of being written.
constexpr int32_t MaxParameters = 32;
// Elements of BundleFileList are numbered from 1, so the last usable one is 256.
constexpr int32_t BundleFileCount = 256;
constexpr int32_t TypeNameBuckets = 1009;
constexpr uint32_t TaskModal = 0x2000;

// The end-of-scope texts of the five counted levels, in the order tested.
struct LevelCheck {
  // A pointer to member lets one loop in BlockLevelsBalanced check all five counters.
  int32_t BlockCounterRecord::*level;
  int32_t error;
  const char *first, *second, *third, *fourth;
};
// The order matters when several levels are off: only the first non-zero one in this table is
// reported.
constexpr LevelCheck LevelChecks[] = {
    {&BlockCounterRecord::ifLevel, ErrIfWithoutEndIf, "Pre-parsing IF level in ",
     "The level value indicates how many un-paired IF/END IF are present.",
     "A positive value of level means there are more IF than END IF.",
     "A negative value of level means there are more END IF than IF."},
    {&BlockCounterRecord::forLevel, ErrForNextUnbalanced, "Pre-parsing FOR level in ",
     "The level value indicates how many un-paired FOR/NEXT are present.",
     "A positive value of level means there are more FOR than NEXT.",
     "A negative value of level means there are more NEXT than FOR."},
    {&BlockCounterRecord::whileLevel, ErrWhileWithoutWend, "Pre-parsing WHILE level in ",
     "The level value indicates how many un-paired WHILE/WEND are present.",
     "A positive value of level means there are more WHILE than WEND.",
     "A negative value of level means there are more WEND than WHILE."},
    {&BlockCounterRecord::selectLevel, ErrSelectWithoutEnd, "Pre-parsing SELECT level in ",
     "The level value indicates how many un-paired SELECT/END SELECT are present.",
     "A positive value of level means there are more SELECT than END SELECT.",
     "A negative value of level means there are more END SELECT than SELECT."},
    {&BlockCounterRecord::doLevel, ErrDoLoopPairsMissing, "Pre-parsing DO level in ",
     "The level value indicates how many un-paired DO/LOOP are present.",
     "A positive value of level means there are more DO than LOOP.",
     "A negative value of level means there are more LOOP than DO."},
};

// The option names of #BUNDLE Option, stored in BundleInfoList 10 to 15.
constexpr std::string_view BundleOptionNames[] = {
    "OBFUSCATEMAINSCRIPT", "COMPRESSALLFILES", "ASKBEFOREEXTRACT",
    "DELETEAFTERRUN",      "ACTIVATEVERBOSEMODE", "ACTIVATEISOLATION",
};

// A number as text, with a leading blank when it is not negative.
std::string LevelText(int32_t value) {
  // 2 becomes " 2" and -1 becomes "-1", so the message reads "is: 2" or "is:-1".
  std::string digits = std::to_string(value);
  return value < 0 ? digits : " " + digits;
}

BlockCounterRecord ScopeRecord(std::string_view name) {
  // The braces set every counter to 0 before the name goes in.
  BlockCounterRecord record{};
  NameFieldStore(record.name, name);
  return record;
}

// A borrowed view of the current token's text. Code that still needs the text after reading
// another token has to copy it first, as FunctionHeader does with the name.
std::string_view TokenText() { return DynStrView(CurrentTokenText); }

void AddTypeName(std::string_view name) {
  std::string key = StrUpperCopy(name);
  if (key.empty() || !PreParseTypeNames) return;
  uint8_t kind = HashEntryText;
  // The key doubles as the value and is stored with its closing zero byte, hence the size plus
  // one. Only the presence of the name matters later.
  HashSet(PreParseTypeNames, &kind, key, key.c_str(), static_cast<uint32_t>(key.size() + 1),
          HashText31N(key.data(), static_cast<uint32_t>(key.size())));
}

bool IsTypeName(std::string_view name) {
  // Names are stored in upper case, so the word is raised the same way before the lookup. With no
  // table the answer is false.
  std::string key = StrUpperCopy(name);
  return PreParseTypeNames && !key.empty() &&
         HashFind(PreParseTypeNames, key, HashText31N(key.data(), static_cast<uint32_t>(key.size())));
}

bool IsClassName(std::string_view name) {
  // Works like IsTypeName, but on the classes, whose dictionary does not belong to the pass.
  std::string key = StrUpperCopy(name);
  return ClassDictionary && !key.empty() &&
         HashFind(ClassDictionary, key, HashText31N(key.data(), static_cast<uint32_t>(key.size())));
}

// The copy kept in FunctionDictionary under the name without trailing blanks.
FunctionRecord *FunctionRecordStore(std::string_view name, const FunctionRecord &record) {
  return FunctionDictionaryAdd(name, record);
}

// The state of one pass.
struct PassState {
  // Entry 0 is not used for counting. FunctionHeader adds entry 2 and writes it afresh for each
  // function.
  ScopeBlockLevels scopes;    // [1] Global, [2] the function being read
  // The stack remembers the order in which blocks were opened, while the counters in scopes hold
  // only totals. Crossed blocks can therefore be caught even when every total is 0.
  BlockStateStack states;
  size_t current = 1;         // the scope counted into
  // Tested beside AbortFlag by the loops of PreParse, so a failed function body stops the pass
  // whatever that flag says.
  bool ended = false;         // the pass stops without its closing steps
  BlockCounterRecord &scope() { return scopes[current]; }
};

// Reads the header's parameters up to its ")"; false when an error ended it.
bool ReadParameters(FunctionRecord &record) {
  // Once OPTIONAL has been read the mode stays on, so every parameter after it is marked optional
  // as well.
  uint8_t optionalMode = 0;
  for (;;) {
    if (record.parameterCount >= MaxParameters) {
      std::string text(record.name, strnlen(record.name, sizeof record.name));
      RaiseRunTimeError(ErrNotSupported, text + ": more than 32 parameters");
      return false;
    }
    ParameterDescriptor &parameter = record.parameters[record.parameterCount];
    ++record.parameterCount;
    TokenGetNext();
    if (AbortFlag) return false;
    if (TokenCode == KeywordIdOptional) {
      optionalMode = 1;
      // OPTIONAL may be followed by line ends; they are passed over until a real token comes.
      do TokenGetNext();
      while (TokenCode == TokenCodeEndOfLine && !AbortFlag);
    }
    if (TokenCode == KeywordIdByRef) {
      parameter.passing = 1;
    } else if (TokenCode == KeywordIdByVal) {
      parameter.passing = 2;
    } else {
      // Neither BYREF nor BYVAL was written, so the parameter is by value and the token just read
      // is put back, since it is the name itself.
      parameter.passing = 2;
      TokenPutBack(0);
    }
    parameter.optionalFlag = optionalMode;

    TokenGetNext();
    if (AbortFlag) return false;
    std::string name = StrUpperCopy(TokenText());
    // Stored as an index into TokenArray rather than as a pointer. The hash is made from the
    // upper-case name, so the case used in the header does not matter.
    parameter.nameIndex = static_cast<int32_t>(TokenPointer - TokenArray);
    parameter.nameLength = static_cast<uint8_t>(TokenPointer->TextLength & 0xFF);
    parameter.nameHash = HashText31N(name.data(), static_cast<uint32_t>(name.size()));

    // Parentheses after the name mark an array. It is passed by reference even if BYVAL was
    // written.
    if (Quorvelin_CheckOpenParens(1, 1)) {
      Quorvelin_CheckCloseParens(0, 0);
      if (AbortFlag) return false;
      parameter.arrayFlag = 1;
      parameter.passing = 1;
    }

    TokenGetNext();
    if (AbortFlag) return false;
    if (TokenCode == KeywordIdAs) {
      TokenGetNext();
      if (AbortFlag) return false;
      // MainTypeOf gives 0 for a word that is no built-in type; only then are the user's types
      // tried, and after them the classes. Both are forced to by reference.
      parameter.mainType = MainTypeOf(TokenCode);
      parameter.subtype = TypeCodeNormalize(TokenCode);
      if (parameter.mainType == 0) {
        std::string_view word = TokenText();
        // Names enter this table as the pass meets them, so a TYPE statement has to stand before
        // the header that uses it.
        if (IsTypeName(word)) {
          parameter.passing = 1;
          parameter.mainType = MainTypeUdt;
          parameter.subtype = TypeCodeUdt;
        } else if (IsClassName(word)) {
          parameter.passing = 1;
          parameter.mainType = MainTypeObject;
          parameter.subtype = TypeCodeObject;
        } else {
          RaiseRunTimeError(ErrPreParseVariableType, "");
          return false;
        }
      }
    } else {
      // No AS clause: the source position goes back to the token just read, so that the read below
      // meets it again as a possible "=", comma or closing parenthesis.
      SourcePosition = TokenStartPosition;
      parameter.mainType = MainTypeVariant;
      parameter.subtype = TypeCodeVariant;
    }
    parameter.numericFlag = parameter.mainType == MainTypeNumber ? 1 : 0;

    TokenGetNext();
    if (AbortFlag) return false;
    if (TokenCode == OpAssign) {
      // A string default is not read: its text then fails the ")" test below.
      if (parameter.mainType == MainTypeNumber) {
        // Keyword-only lookup is suspended so that the default value can be parsed as a number. It
        // is restored before AbortFlag is tested, so an error leaves it as it was too.
        KeywordsOnlyLookup = 0;
        ExtendedValue value = 0;
        Quorvelin_ParseNumber(&value);
        KeywordsOnlyLookup = 1;
        if (AbortFlag) return false;
        parameter.defaultValue = value;
      }
    } else {
      TokenPutBack(0);
    }

    // A comma leads to the next parameter. Anything else has to be the closing parenthesis.
    if (Quorvelin_CheckComma(1, 1) && !AbortFlag) continue;
    Quorvelin_CheckCloseParens(0, 0);
    return !AbortFlag;
  }
}

// FUNCTION, SUB or CALLBACK FUNCTION/SUB: the header, then the body scan.
void FunctionHeader(PassState &pass) {
  FunctionRecord record;
  // Zeroing first means that whatever the header does not mention, such as optional flags and
  // defaults, reads as 0.
  memset(&record, 0, sizeof record);
  record.isScript = 1;
  record.hasLibrary = 0;
  if (TokenCode == KeywordIdCallBack) {
    // CALLBACK is only a prefix; the token after it decides the kind, which is why kind is stored
    // below this block.
    record.callbackFlag = 1;
    TokenGetNext();
    if (AbortFlag) return;
    if (TokenCode != KeywordIdFunction && TokenCode != KeywordIdSub) {
      RaiseRunTimeError(ErrNotSupported, "CALLBACK must be followed by FUNCTION or SUB");
      return;
    }
  }
  record.kind = TokenCode;

  TokenGetNext();
  if (AbortFlag) return;
  std::string name = StrUpperCopy(TokenText());
  // The name is tested against keywords, variables, functions and type variables in that order,
  // and the first clash decides the error. The function test finds earlier functions because each
  // is stored at the end of its own header call.
  if (TokenClass == TokenClassKeyword || KeywordLookup(name) != TokenClassUnknown) {
    RaiseRunTimeError(ErrFunctionNameReserved, "");
    return;
  }
  if (VariableResolve(name, 0) != TokenClassUnknown) {
    RaiseRunTimeError(ErrFunctionNameIsVariable, "");
    return;
  }
  if (FunctionLookup(name) != TokenClassUnknown) {
    RaiseRunTimeError(ErrFunctionNameDuplicated, "");
    return;
  }
  if (UdtLookup(name) != TokenClassUnknown) {
    RaiseRunTimeError(ErrFunctionNameIsUdtVariable, "");
    return;
  }

  // Every function is counted from 0 and checked on its own after its body.
  pass.current = 2;
  pass.scopes.resize(3);
  pass.scopes[2] = ScopeRecord(name);
  NameFieldStore(record.name, name);

  Quorvelin_CheckOpenParens(0, 0);
  if (AbortFlag) return;
  // An empty pair of parentheses is settled here, so ReadParameters can count on at least one
  // parameter.
  if (!Quorvelin_CheckCloseParens(1, 1)) {
    if (!ReadParameters(record)) return;
  }

  TokenGetNext();
  // EXPORT is accepted and passed over without being recorded.
  if (TokenCode == KeywordIdExport) TokenGetNext();
  if (AbortFlag) return;
  if (TokenCode == KeywordIdAs) {
    TokenGetNext();
    if (AbortFlag) return;
    record.returnMainType = MainTypeOf(TokenCode);
    record.returnSubtype = TypeCodeNormalize(TokenCode);
    // Unlike a parameter, a return value must be of a built-in type; user types and classes are
    // refused.
    if (record.returnMainType == 0) {
      RaiseRunTimeError(ErrInvalidDataType, "");
      return;
    }
    TokenGetNext();
    // A PTR after the type replaces it: AS LONG PTR is recorded as a DWORD number. Any other token
    // is put back.
    if (TokenCode == KeywordIdPtr) {
      record.returnMainType = MainTypeNumber;
      record.returnSubtype = TypeCodeDWord;
    } else {
      TokenPutBack(0);
    }
  } else if (TokenCode == TokenCodeEndOfLine) {
    // A header that ends without an AS clause returns a LONG.
    record.returnMainType = MainTypeNumber;
    record.returnSubtype = TypeCodeLong;
  } else {
    RaiseRunTimeError(ErrFunctionAsMissing, "");
    return;
  }
  if (AbortFlag) return;

  record.bodyStart = SourcePosition;
  // The scan starts right after the header and shares the block stack and the scopes, counting
  // into the entry set up above. Afterwards SourcePosition is where the pass goes on, which is
  // kept as afterEnd.
  record.bodyEnd = SkipFunctionBody(PreParseTypeNames, &pass.scopes, &pass.states);
  record.afterEnd = SourcePosition;
  // The function is recorded only if its own levels balance. Otherwise the pass is marked as ended
  // and the name never reaches the dictionary.
  if (AbortFlag || !BlockLevelsBalanced(pass.scopes[2])) {
    pass.ended = true;
    return;
  }
  // Counting goes back to the Global scope for the statements after the function.
  pass.current = 1;
  FunctionRecordStore(name, record);
}

// #BUNDLE File [Once] names, #BUNDLE Name text, #BUNDLE Option name[,] On|Off.
void BundleStatement() {
  TokenGetNext();
  // Without the two lists nothing is stored; PreParse then steps over the rest of the statement.
  if (AbortFlag || !BundleFileList || !BundleInfoList) return;
  if (TokenCode == KeywordIdFile) {
    TokenGetNext();
    bool once = false;
    if (TokenCode == KeywordIdOnce) {
      once = true;
      TokenGetNext();
    }
    // Looks for the first empty element, so the names of this statement are added after those of
    // earlier ones. Each loaded string is freed at once.
    int32_t n = 1;
    for (; n <= BundleFileCount; ++n) {
      DynString element = ElementLoadString(BundleFileList, n);
      bool empty = DynStrLen(element) == 0;
      DynStrFree(element);
      if (empty) break;
    }
    while (TokenCode != TokenCodeEndOfLine && TokenCode != TokenCodeEndOfFile && !AbortFlag) {
      std::string fileName(TokenText());
      bool passedOver = false;
      // ONCE compares without regard to case. The search runs up to n, which grows as names are
      // stored, so a repeat within the same statement is passed over too.
      if (once) {
        std::string wanted = StrUpperCopy(fileName);
        for (int32_t i = 1; i < n && !passedOver; ++i) {
          DynString element = ElementLoadString(BundleFileList, i);
          passedOver = StrUpperCopy(DynStrView(element)) == wanted;
          DynStrFree(element);
        }
      }
      if (!passedOver) {
        // Tested only when a name is about to be stored, so with a full list a repeat under ONCE
        // still passes without error.
        if (n > BundleFileCount) {
          RaiseRunTimeError(ErrNotSupported, "More than 256 #BUNDLE File names");
          return;
        }
        ElementStoreString(BundleFileList, fileName, n);
        ++n;
      }
      if (!Quorvelin_CheckComma(1, 1)) break;
      TokenGetNext();
    }
  } else if (TokenCode == KeywordIdName) {
    TokenGetNext();
    // The bundle name goes to element 1, well apart from the options at 10 to 15.
    if (!AbortFlag) ElementStoreString(BundleInfoList, TokenText(), 1);
  } else if (TokenCode == KeywordIdOption) {
    TokenGetNext();
    std::string option = StrUpperCopy(TokenText());
    // The comma between option name and value may be left out.
    Quorvelin_CheckComma(1, 1);
    TokenGetNext();
    if (AbortFlag) return;
    // A value word other than On or Off stores nothing.
    if (TokenCode != KeywordIdOn && TokenCode != KeywordIdOff) return;
    std::string_view value = TokenCode == KeywordIdOn ? " 1" : " 0";
    // COMPRESSALLFILES is entry 1 of the table, so On stores " 1" in element 11. A name not in the
    // table stores nothing.
    for (int32_t i = 0; i < 6; ++i)
      if (option == BundleOptionNames[i]) ElementStoreString(BundleInfoList, value, 10 + i);
  }
}

void ActOnStatementKeyword(PassState &pass) {
  // Refers into the scopes vector, which FunctionHeader resizes. The reference must not be used
  // after that call.
  BlockCounterRecord &scope = pass.scope();
  switch (TokenCode) {
    case KeywordIdUses:
      (void)Uses();
      break;
    case KeywordIdType:
    case KeywordIdUnion:
      TokenGetNext();
      // The name is only noted here, so that later headers can use it; the fields are stepped over
      // as ordinary statements.
      if (!AbortFlag) AddTypeName(TokenText());
      break;
    case KeywordIdAlias:
      (void)Alias();
      break;
    case KeywordIdArray:
      SkipToEndOfLine(0);
      break;
    case KeywordIdFor:
      // An opener changes both the counter and the stack, and its closer must undo both. A new
      // block word needs the pair in step.
      ++scope.forLevel;
      StateLevelPush(pass.states, BlockStateFor);
      SkipToEndOfStatement();
      break;
    case KeywordIdNext:
      --scope.forLevel;
      StateLevelPop(pass.states, BlockStateFor);
      if (AbortFlag) break;
      TokenGetNext();
      // The mark is set on the token that follows NEXT, not on NEXT itself, and the memo outlives
      // the pass's own tables.
      if (TokenCode != TokenCodeEndOfLine) TokenMemoFor(TokenArray[TokenStartPosition]).NextHasVariable = 1;
      break;
    case KeywordIdWhile:
      ++scope.whileLevel;
      StateLevelPush(pass.states, BlockStateWhile);
      break;
    case KeywordIdWend:
      --scope.whileLevel;
      StateLevelPop(pass.states, BlockStateWhile);
      break;
    case KeywordIdElse:
      // ELSE IF in two words: the IF opens a block of its own, as the body
      // scan counts it in a function.
      if (TokenPeekCode() != KeywordIdIf) break;
      TokenGetNext();
      [[fallthrough]];
    case KeywordIdIf:
      // Only a line that ends in THEN opens a block. With a statement after THEN the IF is
      // complete on its line and needs no END IF.
      if (SkipToEndOfLineOverRawText(0) == KeywordIdThen) {
        ++scope.ifLevel;
        StateLevelPush(pass.states, BlockStateIf);
      }
      break;
    case KeywordIdHashIf:
      // #IF shares the counter and the stack state of IF, so the same closers serve both.
      ++scope.ifLevel;
      StateLevelPush(pass.states, BlockStateIf);
      break;
    case KeywordIdWith:
      // WITH has no counter, so BlockLevelsBalanced knows nothing of it; only the stack keeps
      // track.
      StateLevelPush(pass.states, BlockStateWith);
      break;
    case KeywordIdSelect:
      TokenGetNext();
      // SELECT counts as a block only when CASE follows.
      if (TokenCode != KeywordIdCase || AbortFlag) break;
      ++scope.selectLevel;
      StateLevelPush(pass.states, BlockStateSelect);
      SkipToEndOfStatement();
      SkipEmptyLines();
      if (AbortFlag) break;
      // The first thing after the SELECT CASE line, empty lines aside, must be a CASE. The token
      // is then put back for the main loop to read.
      if (TokenCode != KeywordIdCase) RaiseRunTimeError(ErrSelectEmpty, "");
      TokenPutBack(0);
      break;
    case KeywordIdEnd:
      TokenGetNext();
      if (AbortFlag) break;
      switch (TokenCode) {
        case KeywordIdFunction:
        case KeywordIdSub:
          // FunctionHeader reads a function through to its end, so an END FUNCTION or END SUB met
          // here has no opener.
          RaiseRunTimeError(ErrEndFunctionOutsideFunction, "");
          break;
        case KeywordIdType:
          break;
        case KeywordIdWith:
          StateLevelPop(pass.states, BlockStateWith);
          break;
        case KeywordIdIf:
          --scope.ifLevel;
          StateLevelPop(pass.states, BlockStateIf);
          break;
        case KeywordIdSelect:
          --scope.selectLevel;
          StateLevelPop(pass.states, BlockStateSelect);
          break;
        default:
          // A plain END statement: the token after it belongs to the main loop, which may need it
          // to find the end of the statement.
          TokenPutBack(0);
          break;
      }
      break;
    case KeywordIdEndIf:
      // The one-word form does the same as END IF above.
      --scope.ifLevel;
      StateLevelPop(pass.states, BlockStateIf);
      break;
    case KeywordIdDo:
      ++scope.doLevel;
      StateLevelPush(pass.states, BlockStateDo);
      // The condition after DO is passed over, so a WHILE in it opens no block of its own. LOOP
      // does likewise.
      SkipToEndOfStatement();
      break;
    case KeywordIdLoop:
      --scope.doLevel;
      StateLevelPop(pass.states, BlockStateDo);
      SkipToEndOfStatement();
      break;
    case KeywordIdIterate:
    case KeywordIdExit:
    case KeywordIdReplace:
    case KeywordIdDeclare:
      // These statements may name block words, as in EXIT FOR, that neither open nor close
      // anything.
      SkipToEndOfStatement();
      break;
    case KeywordIdFunction:
    case KeywordIdSub:
    case KeywordIdCallBack:
      FunctionHeader(pass);
      break;
    case KeywordIdBundle:
      BundleStatement();
      break;
    default:
      break;
  }
}

// The pass's own state goes with it however it ends, so that no later run
// finds the pass still marked active.
void EndPass() {
  // Used for every early end. The tokenizer is not reset here, so its position stays where the
  // pass stopped; only a completed pass goes through TokenizerReset(0).
  PreParseActive = 0;
  KeywordsOnlyLookup = 0;
  HashDestroy(PreParseTypeNames);
  PreParseTypeNames = nullptr;
}

}  // namespace

void TokenizerReset(uint8_t allowUnknown) {
  // PreParse passes 1 before reading, when names may appear ahead of their declaration, and 0 once
  // it has finished.
  AllowUnknownIdentifiers = allowUnknown;
  SourcePosition = 0;
  TokenStartPosition = 0;
  TokenCode = 0;
  TokenClass = 0;
  TokenVariable = nullptr;
  TokenUdt = nullptr;
  StackLevel = 1;
  WhileLevel = 0;
  DynStrAssign(&CurrentTokenText, "");
  // The read pointer returns to the start of the text together with the positions above; they have
  // to agree.
  SourceTextPtr = SourceText;
}

void StateLevelPush(BlockStateStack &stack, int32_t state) {
  // The first push lays down the bottom entry, and StateLevelPop never removes it, so a stack once
  // used is not empty again.
  if (stack.empty()) stack.push_back(BlockStateBottom);
  stack.push_back(state);
}

void StateLevelPop(BlockStateStack &stack, int32_t expected) {
  if (stack.empty()) {
    PlatformMessageBox("", "Error in state levels", TaskModal, 0);
    return;
  }
  int32_t top = stack.back();
  // For FOR, WHILE, NEXT the top is the WHILE state when NEXT expects FOR. The error raised is the
  // one for the WHILE left open, not for the NEXT, and the stack is left as it is.
  if (top == expected && stack.size() > 1) {
    stack.pop_back();
    return;
  }
  switch (top) {
    case BlockStateIf: RaiseRunTimeError(ErrIfWithoutEndIf, ""); break;
    case BlockStateFor: RaiseRunTimeError(ErrForNextUnbalanced, ""); break;
    case BlockStateWhile: RaiseRunTimeError(ErrWhileWithoutWend, ""); break;
    case BlockStateSelect: RaiseRunTimeError(ErrSelectWithoutEnd, ""); break;
    case BlockStateDo: RaiseRunTimeError(ErrDoOrLoopMissing, ""); break;
    case BlockStateWith: RaiseRunTimeError(ErrWithBlock, ""); break;
    default: break;   // the bottom entry: a closer without opener is counted, not raised
  }
}

bool BlockLevelsBalanced(const BlockCounterRecord &record) {
  for (const LevelCheck &check : LevelChecks) {
    int32_t value = record.*check.level;
    if (value == 0) continue;
    std::string text = check.first;
    // The name is a field of fixed size, so the length is bounded in case no zero byte ends it.
    text.append(record.name, strnlen(record.name, sizeof record.name));
    text += " is:" + LevelText(value) + "\r\n" + check.second + "\r\n" + check.third + "\r\n" + check.fourth;
    RaiseRunTimeError(check.error, text);
    // Returns at the first level that is off, so one call raises at most one error. PreParse uses
    // it for the Global scope and FunctionHeader for each function.
    return false;
  }
  return true;
}

void PreParse(int32_t startPosition) {
  PreParseActive = 1;
  // A start position other than 0 continues within text already set up: the tokenizer is not reset
  // first, and the Global balance check and the module steps at the end are left out.
  if (startPosition != 0) {
    SourcePosition = TokenStartPosition = startPosition;
  } else {
    TokenizerReset(1);
  }
  KeywordsOnlyLookup = 1;
  HashDestroy(PreParseTypeNames);
  // A table left from an earlier pass is dropped just before, so its type names cannot leak into
  // this one.
  PreParseTypeNames = HashCreate(TypeNameBuckets, 0);
  if (!PreParseTypeNames) {
    EndPass();
    return;
  }
  PassState pass;
  pass.scopes.resize(2);
  pass.scopes[1] = ScopeRecord("Global");
  pass.states.push_back(BlockStateBottom);

  while (TokenCode != TokenCodeEndOfFile && !AbortFlag && !pass.ended) {
    // Each turn reads the first token of a statement and lets it act. The inner loop then moves on
    // to the line end, colon or end of file, starting from wherever the action left the current
    // token.
    TokenGetNext();
    if (AbortFlag) break;
    if (TokenClass == TokenClassKeyword) ActOnStatementKeyword(pass);
    while (TokenCode != TokenCodeEndOfLine && TokenCode != OpColon && TokenCode != TokenCodeEndOfFile &&
           !AbortFlag && !pass.ended) {
      // A RawText block is stepped over here, so an unclosed one is reported
      // before the script runs.
      if (TokenCode == KeywordIdRawText) RawTextBlockStep();
      TokenGetNext();
    }
  }
  if (AbortFlag || pass.ended) {
    EndPass();
    return;
  }
  if (startPosition == 0 && !BlockLevelsBalanced(pass.scopes[1])) {
    EndPass();
    return;
  }
  // Lowered before the two calls below, so they already run outside the pass. Keyword-only lookup
  // stays on until the very end.
  PreParseActive = 0;
  HashDestroy(PreParseTypeNames);
  PreParseTypeNames = nullptr;
  // The types that modules handed in while the pass ran are defined now.
  if (startPosition == 0) Quorvelin_AddUdt(nullptr);
  // Then the procedures they declared, so that those may use the types.
  if (startPosition == 0) Quorvelin_DeclareFunction(nullptr, 0);
  // Rewinds to the start of the text for the run and no longer allows unknown identifiers.
  TokenizerReset(0);
  KeywordsOnlyLookup = 0;
}
