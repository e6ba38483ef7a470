// The Array statement: Sort, Scan, Assign, Fill, Sum, Transpose, Shuffle,
// Shift and Unique on a whole array variable. The result is the sum or the
// position found, else 0; it is 0 whenever an error has been raised, and no
// engine runs and nothing is stored after one.
#include "data/data.h"

#include "core/core.h"
#include "core/run_error.h"
#include "engine/tokens.h"
#include "lib/numeric/numeric.h"
#include "lib/text/text.h"
#include "resources/messages.h"

#include <quorvelin.h>

#include <string>
#include <vector>

namespace {

// Keyword ids as they arrive in TokenCode. TokenCode also carries values of other token classes,
// such as the relation in Scan or the variable codes tested below, so a direct comparison must
// check TokenClass first.
enum : int32_t {
  WordByte = 1, WordShift = 230, WordWith = 400, WordSort = 433, WordScan = 434, WordAscend = 435,
  WordDescend = 436, WordAssign = 437, WordSum = 438, WordTranspose = 439, WordUcase = 440, WordCollate = 441,
  WordFill = 442, WordShuffle = 443, WordUnique = 444, WordAsFiles = 445, WordFor = 758, WordTo = 763
};

// For a variable the token's code is itself one of the two variable classes. TokenVariable is
// tested as well because callers dereference it straight after a true answer.
bool IsVariableToken() {
  return (TokenCode == TokenClassGlobalVariable || TokenCode == TokenClassLocalVariable) && TokenVariable;
}

// The next token, with names the dictionaries do not know taken as they stand.
void ReadTokenAllowingUnknown() {
  // The old setting is put back rather than cleared, since a caller may already be reading with it
  // on, and before any caller looks at AbortFlag, so a raised error does not leave it on.
  const uint8_t allow = AllowUnknownIdentifiers;
  AllowUnknownIdentifiers = 1;
  InlineGetToken();
  AllowUnknownIdentifiers = allow;
}

// Walks the links to the object whose storage the operations work on. Null comes back for null, so
// callers must test the result or hand it to a check that accepts null.
DataObject *LastOf(DataObject *object) {
  while (object && object->link) object = object->link;
  return object;
}

// True when the elements are string handles that can be exchanged or replaced. A fixed size means
// the text lies in the element itself, which rules it out. Null answers false, and RunUnique
// relies on that to refuse a target with no data object.
bool IsDynamicText(const DataObject *last) {
  return last && !last->fixedSize &&
         (last->typeCode == TypeCodeAsciiz || last->typeCode == TypeCodeString || last->typeCode == TypeCodeUdt);
}

// A range test, so it holds only while the storable number codes run without a gap from Byte to
// Extended. Null answers false here too.
bool IsNumeric(const DataObject *last) {
  return last && last->typeCode >= TypeCodeByte && last->typeCode <= TypeCodeExtended;
}

// A failed read can also give 0, which is a valid value, so callers test AbortFlag before they use
// the result.
ExtendedValue ReadNumber() {
  ExtendedValue x = 0;
  Quorvelin_ParseNumber(&x);
  return x;
}

// The parser leaves a dynamic string that this function owns. Its text is copied out before the
// free, because the view points into that string.
std::string ReadText() {
  DynString slot = nullptr;
  Quorvelin_ParseString(&slot);
  std::string text(DynStrView(slot));
  DynStrFree(slot);
  return text;
}

// Unique's target or counts: a variable, with an optional "()" behind it;
// null when the token is no variable (it is consumed all the same).
VariableRecord *ReadUniqueArray() {
  ReadTokenAllowingUnknown();
  if (AbortFlag || !IsVariableToken()) return nullptr;
  VariableRecord *record = TokenVariable;
  // A missing closing parenthesis raises an error but the record is still returned, so callers
  // must test AbortFlag and not just the pointer.
  if (Quorvelin_CheckOpenParens_Optional()) Quorvelin_CheckCloseParens_Mandatory();
  return record;
}

// After Unique the records describe what the data objects now hold.
void MarkOneDimension(VariableRecord *record) {
  DataObject *last = LastOf(record->dataObject);
  record->dimensioned = 1;
  record->dims = 1;
  // Subscript checks trust the record's sizes, so the size is taken from the data object's own
  // count and not from what the statement asked for.
  record->sizes[0] = last ? last->count : 0;
}

// Reads the clause in fixed order: an optional Collate or Byte part, the relational operator, then
// the values. Only then does it search, and a To part is read after the search. Without a clause
// the engine gets relation 0, number 0 and no texts.
ExtendedValue RunScan(VariableRecord *array, DataObject *last, ExtendedValue start, ExtendedValue forValue,
                      bool clause) {
  int32_t collateUpper = 0, relation = 0;
  ExtendedValue byteStart = 0, byteLength = 0, number = 0;
  std::vector<std::string> texts;
  if (clause) {
    TokenGetNext();
    if (AbortFlag) return 0;
    if (TokenClass == TokenClassKeyword && TokenCode == WordCollate) {
      TokenGetNext();
      if (AbortFlag) return 0;
      if (TokenClass == TokenClassKeyword && TokenCode == WordUcase) {
        collateUpper = 1;
        Quorvelin_CheckComma_Optional();
      } else {
        // The word after Collate was not Ucase, so it is put back. The read below takes it again
        // and accepts it only if it is the relational operator.
        TokenPutBack(0);
      }
    } else if (TokenClass == TokenClassKeyword && TokenCode == WordByte) {
      const bool opened = Quorvelin_CheckOpenParens_Optional();
      byteStart = ReadNumber();
      if (AbortFlag) return 0;
      // Byte takes a start and an optional length; a length left out stays 0. The closing
      // parenthesis is demanded only if one was opened.
      if (Quorvelin_CheckComma_Optional()) byteLength = ReadNumber();
      if (AbortFlag || (opened && !Quorvelin_CheckCloseParens_Mandatory())) return 0;
      Quorvelin_CheckComma_Optional();
    } else {
      TokenPutBack(0);
    }
    TokenGetNext();
    if (AbortFlag) return 0;
    if (TokenClass != TokenClassRelational) {
      RaiseRunTimeError(ErrRelationalOperatorExpected, "");
      return 0;
    }
    relation = TokenCode;
    if (array->mainType == MainTypeNumber) {
      number = ReadNumber();
    } else if (array->mainType == MainTypeString || array->mainType == MainTypeUdt) {
      // Texts and records take a list of values separated by commas, while a number array takes
      // exactly one. Other main types read no value and leave both empty.
      do texts.push_back(ReadText());
      while (!AbortFlag && Quorvelin_CheckComma_Optional());
    }
    if (AbortFlag) return 0;
  }
  const ExtendedValue result =
      ArrayScanEngine(last, RoundToInt32(start), RoundToInt32(forValue), collateUpper, relation, number, texts,
                      RoundToInt32(byteStart), RoundToInt32(byteLength));
  if (TokenNextIs(WordTo)) {
    VariableRecord *target = nullptr;
    int32_t index = 1;
    VariableParseRef(target, index);
    if (AbortFlag) return 0;
    // The position is stored only in a number variable; a target of another main type is left as
    // it was and the result is still returned. The record is passed by its address as a 32-bit
    // number.
    if (target && target->mainType == MainTypeNumber)
      Quorvelin_ChangeVariableNumberDirect(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(target)),
                                           static_cast<uint32_t>(index), result);
  } else {
    TokenPutBack(0);
  }
  return result;
}

// Assign: the values from the start index on; no store outside the array.
void RunAssign(VariableRecord *array, DataObject *last, ExtendedValue start) {
  if (!TokenNextIs(OpAssign)) {
    RaiseRunTimeError(ErrEqualSignExpected, "");
    return;
  }
  const bool number = array->mainType == MainTypeNumber, text = array->mainType == MainTypeString;
  // Compared before rounding, so only an exact -1 fills the whole array with one value. A start of
  // -1.2 goes on, rounds to -1 and fails the range test below.
  if (start == -1) {
    if (number) {
      const ExtendedValue value = ReadNumber();
      if (!AbortFlag) ElementFillNumber(last, value);
    } else if (text) {
      const std::string value = ReadText();
      if (!AbortFlag) ElementFillString(last, value);
    }
    return;
  }
  int32_t index = RoundToInt32(start);
  // A start left out arrives as 0 and means the first element.
  if (index == 0) index = 1;
  do {
    if (number) {
      const ExtendedValue value = ReadNumber();
      if (AbortFlag) return;
      // Tested for each value just before its store, so earlier values stay stored. With 3
      // elements and start 2, the values 7, 8, 9 put 7 in element 2 and 8 in element 3, then 9
      // raises the error at index 4.
      if (index < 1 || index > last->count) {
        RaiseRunTimeError(ErrSubscriptOutOfRange, "");
        return;
      }
      ElementStoreNumberAt(last, value, index);
    } else if (text) {
      const std::string value = ReadText();
      if (AbortFlag) return;
      if (index < 1 || index > last->count) {
        RaiseRunTimeError(ErrSubscriptOutOfRange, "");
        return;
      }
      ElementStoreString(last, value, index);
    }
    ++index;
  } while (Quorvelin_CheckComma_Optional());
}

void RunFill(VariableRecord *array, DataObject *last, ExtendedValue start) {
  if (!TokenNextIs(WordWith)) {
    RaiseRunTimeError(ErrKeywordNotExpected, "");
    return;
  }
  int32_t from = RoundToInt32(start);
  // Unlike Assign, a start below 1 counts as 1, and one beyond the last element stores nothing and
  // raises no error.
  if (from < 1) from = 1;
  if (array->mainType == MainTypeNumber) {
    const ExtendedValue value = ReadNumber();
    if (AbortFlag) return;
    if (from == 1) ElementFillNumber(last, value);
    else
      for (int32_t i = from; i <= last->count; ++i) ElementStoreNumberAt(last, value, i);
  } else if (array->mainType == MainTypeString) {
    const std::string value = ReadText();
    if (AbortFlag) return;
    if (from == 1) ElementFillString(last, value);
    else
      for (int32_t i = from; i <= last->count; ++i) ElementStoreString(last, value, i);
  }
}

void RunShift(VariableRecord *array, DataObject *last, ExtendedValue forValue) {
  ExtendedValue fill = 0;
  if (TokenNextIs(WordFill)) {
    if (!TokenNextIs(WordWith)) {
      RaiseRunTimeError(ErrKeywordNotExpected, "");
      return;
    }
    fill = ReadNumber();
    if (AbortFlag) return;
  } else {
    TokenPutBack(0);
  }
  int32_t n = RoundToInt32(forValue);
  // A distance of 0, or none given, shifts up by one.
  if (n == 0) n = 1;
  // Tested only after the Fill part has been read, so the statement is consumed even when the
  // array holds no numbers.
  if (array->mainType != MainTypeNumber || !IsNumeric(last)) return;
  const int32_t count = last->count;
  if (n > 0) {
    if (n > count) return;
    // Runs from the top down so that no element is overwritten before it has been moved. With 1 2
    // 3 4 and n = 1 the moves give 1 1 2 3, and the fill of 0 then gives 0 1 2 3. When n equals
    // count nothing moves and every element is filled.
    for (int32_t i = count - n; i >= 1; --i) ElementStoreNumberAt(last, ElementGetNumber(last, i), i + n);
    for (int32_t i = 1; i <= n; ++i) ElementStoreNumberAt(last, fill, i);
  } else {
    // -n of the most negative Long does not fit: such a distance exceeds every count.
    if (n == INT32_MIN || -n > count) return;
    const int32_t d = -n;
    // The mirror case runs from the bottom up for the same reason: 1 2 3 4 with d = 1 becomes 2 3
    // 4 4, then 2 3 4 0.
    for (int32_t i = d + 1; i <= count; ++i) ElementStoreNumberAt(last, ElementGetNumber(last, i), i - d);
    for (int32_t i = count; i >= count - d + 1; --i) ElementStoreNumberAt(last, fill, i);
  }
}

// Reads the target, then an optional order, then an optional counts array, which can follow only
// an order. All are checked before the engine runs, so a refused statement changes neither array.
void RunUnique(VariableRecord *array, DataObject *last, bool clause) {
  VariableRecord *target = clause ? ReadUniqueArray() : nullptr, *counts = nullptr;
  if (AbortFlag) return;
  if (!target) {
    RaiseRunTimeError(ErrNotAVariable, "");
    return;
  }
  int32_t order = 0;
  if (Quorvelin_CheckComma_Optional()) {
    TokenGetNext();
    if (AbortFlag) return;
    if (TokenClass == TokenClassKeyword && TokenCode == WordAscend) order = 1;
    else if (TokenClass == TokenClassKeyword && TokenCode == WordDescend) order = 2;
    else {
      RaiseRunTimeError(ErrNotSupported, "");
      return;
    }
    if (Quorvelin_CheckComma_Optional()) {
      counts = ReadUniqueArray();
      if (AbortFlag) return;
    }
  }
  if (!target->isArray || (counts && !counts->isArray)) {
    RaiseRunTimeError(ErrArrayExpected, "");
    return;
  }
  DataObject *targetData = LastOf(target->dataObject), *countsData = counts ? LastOf(counts->dataObject) : nullptr;
  // A missing data object passes this test and is refused by the type checks below; only an object
  // without storage is reported as a lack of memory.
  if ((targetData && !targetData->dataPtr) || (countsData && !countsData->dataPtr)) {
    RaiseRunTimeError(0, NoMemoryText);
    return;
  }
  if (IsDynamicText(last)) {
    if (!IsDynamicText(targetData) || (counts && !IsNumeric(countsData))) {
      RaiseRunTimeError(ErrNotSupported, "");
      return;
    }
    ArrayUniqueEngine(last, targetData, countsData, order);
    if (AbortFlag) return;
  }
  MarkOneDimension(target);
  if (counts) MarkOneDimension(counts);
}

// Shuffle: passes of random exchanges, each pass reseeded from the time of
// day as Randomize reseeds. Elements move as they are stored: numbers and
// string handles by ElementSwap, records and Guids by their bytes; fixed-length
// texts, Variants and objects stay.
void RunShuffle(VariableRecord *array, DataObject *last, ExtendedValue start, ExtendedValue forValue) {
  int32_t passes = RoundToInt32(forValue);
  if (passes <= 0) passes = 1;
  const int32_t count = last->count;
  // Worked out in 64 bits because a large negative start would overflow a Long. The start sets
  // only how many exchanges a pass makes: 10 elements with start 3 give 8, and with no start 11.
  // Both partners are drawn from the whole array.
  const int64_t exchanges = static_cast<int64_t>(count) - RoundToInt32(start) + 1;
  const uint8_t code = last->typeCode;
  enum { None, Numbers, Handles, Bytes } how = None;
  if (array->mainType == MainTypeNumber && IsNumeric(last)) how = Numbers;
  else if (array->mainType == MainTypeString && IsDynamicText(last)) how = Handles;
  else if ((array->mainType == MainTypeUdt && code == TypeCodeUdt) || code == TypeCodeGuid) how = Bytes;
  if (how == None) return;
  const uint32_t size = static_cast<uint32_t>(last->elementSize);
  for (int32_t pass = 0; pass < passes; ++pass) {
    RandomSetSeed(RandomTimeOfDaySeed());
    for (int64_t k = 0; k < exchanges; ++k) {
      const int32_t i = RandomGetRange(1, count), j = RandomGetRange(1, count);
      // Drawing the same element twice still uses up one exchange of the pass.
      if (i == j) continue;
      if (how == Numbers) {
        ElementSwapNumbers(last, i, j);
      } else if (how == Handles) {
        ElementSwapStrings(last, i, j);
      } else {
        // Indexes count from 1, hence the subtraction. String handles inside a record travel with
        // its bytes, so nothing is copied or freed and each handle keeps a single owner.
        uint8_t *a = last->dataPtr + static_cast<uint32_t>(i - 1) * size;
        uint8_t *b = last->dataPtr + static_cast<uint32_t>(j - 1) * size;
        for (uint32_t n = 0; n < size; ++n) {
          const uint8_t held = a[n];
          a[n] = b[n];
          b[n] = held;
        }
      }
    }
  }
}

}  // namespace

// Reads what all operations share, namely the operation word, the array, an optional start and an
// optional For value, then hands over to the operation's own reader or engine. The order of these
// reads is the statement's syntax.
ExtendedValue Array() {
  const uint8_t allow = AllowUnknownIdentifiers;
  AllowUnknownIdentifiers = 1;
  TokenGetNext();
  AllowUnknownIdentifiers = allow;
  if (AbortFlag) return 0;
  // A token that is no keyword becomes 0, so a code that happens to equal a keyword id cannot
  // select an operation.
  const int32_t operation = TokenClass == TokenClassKeyword ? TokenCode : 0;
  switch (operation) {
    case WordSort: case WordScan: case WordAssign: case WordFill: case WordSum: case WordTranspose:
    case WordShuffle: case WordShift: case WordUnique:
      break;
    default:
      RaiseRunTimeError(ErrArrayOperationNotSupported, "");
      return 0;
  }
  ReadTokenAllowingUnknown();
  if (AbortFlag) return 0;
  if (!IsVariableToken()) {
    RaiseRunTimeError(ErrNotAVariable, "");
    return 0;
  }
  VariableRecord *array = TokenVariable;
  if (!array->isArray) {
    RaiseRunTimeError(ErrArrayExpected, "");
    return 0;
  }
  if (!array->dimensioned) {
    RaiseRunTimeError(ErrVariableNotDimensioned, "");
    return 0;
  }
  ExtendedValue start = 0, forValue = 0;
  // Empty parentheses leave start at 0, the same as none at all; each operation decides what 0
  // means.
  if (Quorvelin_CheckOpenParens_Optional() && !Quorvelin_CheckCloseParens_Optional()) {
    start = ReadNumber();
    if (AbortFlag || !Quorvelin_CheckCloseParens_Mandatory()) return 0;
  }
  InlineGetToken();
  if (AbortFlag) return 0;
  if (TokenClass == TokenClassKeyword && TokenCode == WordFor) {
    forValue = ReadNumber();
    if (AbortFlag) return 0;
  } else {
    TokenPutBack(0);
  }
  // The comma is consumed here, so an operation learns of its clause only through this flag.
  const bool clause = Quorvelin_CheckComma_Optional();
  DataObject *last = LastOf(array->dataObject);
  // The operations read count and dataPtr without testing them again, so this check must stay
  // ahead of the switch.
  if (!last || !last->dataPtr) {
    RaiseRunTimeError(0, NoMemoryText);
    return 0;
  }
  ExtendedValue result = 0;
  switch (operation) {
    case WordSort: {
      // Unique uses the same order codes: 0 when none is given, 1 ascending, 2 descending.
      int32_t order = 0, asFiles = 0;
      if (clause) {
        TokenGetNext();
        if (AbortFlag) return 0;
        const int32_t word = TokenClass == TokenClassKeyword ? TokenCode : 0;
        if (word == WordAscend || word == WordDescend) {
          order = word == WordAscend ? 1 : 2;
          if (Quorvelin_CheckComma_Optional()) {
            TokenGetNext();
            if (AbortFlag) return 0;
            asFiles = TokenClass == TokenClassKeyword && TokenCode == WordAsFiles;
          }
        } else if (word == WordAsFiles) {
          asFiles = 1;
        } else {
          RaiseRunTimeError(ErrNotSupported, "");
          return 0;
        }
      }
      ArraySortEngine(last, RoundToInt64(start), RoundToInt64(forValue), order, asFiles);
      break;
    }
    case WordScan:
      result = RunScan(array, last, start, forValue, clause);
      break;
    case WordAssign:
      RunAssign(array, last, start);
      break;
    case WordFill:
      RunFill(array, last, start);
      break;
    case WordSum:
      result = ArraySumEngine(last, RoundToInt32(start), RoundToInt32(forValue));
      break;
    case WordTranspose:
      ArrayTransposeEngine(last);
      break;
    case WordShift:
      RunShift(array, last, forValue);
      break;
    case WordUnique:
      RunUnique(array, last, clause);
      break;
    // Only Shuffle can arrive here, since the first switch has already refused every word without
    // a case.
    default:
      RunShuffle(array, last, start, forValue);
      break;
  }
  return AbortFlag ? 0 : result;
}
