// Variables in text and prefix tests: EXPAND$ puts the values of the script
// variables a text names as "$name" in their place, Assign$ stores a text into
// a string variable inside an expression, StartsWith and EndsWith compare a
// text's ends.
#include "lib/text/text_internal.h"

#include "data/data.h"
#include "engine/keywords.h"
#include "engine/tokens.h"

using namespace textlib;

namespace {

// The bytes that end a name after "$"; every other byte belongs to it.
bool EndsName(uint8_t c) {
  static const std::string_view delimiters(" (),.+-*/|\\!$%&=?^':;[]#@\xB0\xA7{}\"\t\r\n", 33);
  return delimiters.find(static_cast<char>(c)) != std::string_view::npos;
}

// Where the bytes of the growing text came from: node 0 is the text as given,
// every other node one replacement, made inside the text of its parent.
struct Origin {
  const VariableRecord *variable;
  int32_t parent;
};

// Whether the byte whose origin is node came in, directly or nested, with
// the value of variable.
bool BroughtInBy(const std::vector<Origin> &origins, int32_t node, const VariableRecord *variable) {
  for (; node != 0; node = origins[static_cast<size_t>(node)].parent)
    if (origins[static_cast<size_t>(node)].variable == variable) return true;
  return false;
}

// The text that stands for a variable: its first element's value.
std::string ValueText(VariableRecord *variable) {
  if (variable->mainType == MainTypeNumber)
    return NumberToText(Quorvelin_GetVariableNumberDirect(variable, 1), 15, false);
  if (variable->mainType == MainTypeString) {
    DynString text = VariableGetElementString(variable, 1);
    std::string value(DynStrView(text));
    DynStrFree(text);
    return value;
  }
  return {};
}

}  // namespace

std::string ExpandVariablesInText(std::string_view source) {
  // Everything before the scan position is final, so the text is kept as the
  // part done and the rest, the rest reversed so that a replacement at its
  // front costs only the length of the value it puts there. Beside the rest,
  // the origin of each of its bytes.
  std::string done, rest(source.rbegin(), source.rend());
  std::vector<int32_t> restOrigin(rest.size(), 0);
  std::vector<Origin> origins = {{nullptr, 0}};
  auto take = [&]() {
    done.push_back(rest.back());
    rest.pop_back();
    restOrigin.pop_back();
  };
  // The lookups go through the scanner's resolver, which leaves its finding
  // in the token globals; the caller's reading must not see them change.
  VariableRecord *savedVariable = TokenVariable;
  int32_t savedClass = TokenClass;
  std::string name;
  while (!AbortFlag) {
    while (!rest.empty() && rest.back() != '$') take();
    if (rest.empty()) break;
    size_t length = 1;  // "$" and the name
    while (length < rest.size() && !EndsName(static_cast<uint8_t>(rest[rest.size() - 1 - length]))) ++length;
    name.clear();
    for (size_t m = 1; m < length; ++m) {
      char c = rest[rest.size() - 1 - m];
      name.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    VariableResolve(name, 0);
    VariableRecord *variable = TokenVariable;
    int32_t dollarOrigin = restOrigin.back();
    if (variable && !BroughtInBy(origins, dollarOrigin, variable)) {
      std::string value = ValueText(variable);
      if (done.size() + rest.size() - length + value.size() > MaxTextLength) {
        TooLong();
        break;
      }
      origins.push_back({variable, dollarOrigin});
      rest.resize(rest.size() - length);
      restOrigin.resize(restOrigin.size() - length);
      rest.append(value.rbegin(), value.rend());
      restOrigin.insert(restOrigin.end(), value.size(), static_cast<int32_t>(origins.size() - 1));
    }
    // The scan goes on behind where the "$" stood: into the inserted value
    // from its second character, or behind a "$" that stays.
    if (!rest.empty()) take();
  }
  TokenVariable = savedVariable;
  TokenClass = savedClass;
  if (AbortFlag) return {};
  return done;
}

// ---- Handlers ----

namespace {

// [(] text, part [, caseSensitive] [)]; the comparison of StartsWith and EndsWith.
ExtendedValue EndTest(bool atStart) {
  int32_t open = Quorvelin_CheckOpenParens_Optional();
  std::string text = ParseText();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return 0;
  std::string part = ParseText();
  if (AbortFlag) return 0;
  ExtendedValue caseSensitive = 1;
  if (Quorvelin_CheckComma_Optional()) caseSensitive = ParseValue();
  if (AbortFlag || (open && !Quorvelin_CheckCloseParens_Mandatory())) return 0;
  if (caseSensitive == 0) {
    text = AnsiUpper(text);
    part = AnsiUpper(part);
  }
  if (part.size() > text.size()) return 0;
  std::string_view end = atStart ? std::string_view(text).substr(0, part.size())
                                 : std::string_view(text).substr(text.size() - part.size());
  return end == part ? 1 : 0;
}

}  // namespace

DynString ExpandDollar() {
  DynString text = Quorvelin_Parse1String();
  std::string out = AbortFlag ? std::string() : ExpandVariablesInText(DynStrView(text));
  DynStrFree(text);
  return Result(out);
}

DynString AssignDollar() {
  int32_t open = Quorvelin_CheckOpenParens_Optional();
  std::string text = ParseText();
  if (AbortFlag || !Quorvelin_CheckComma_Mandatory()) return Result(text);
  InlineGetToken();
  if (AbortFlag) return Result(text);
  VariableRecord *variable = TokenVariable;
  if ((TokenCode != TokenClassGlobalVariable && TokenCode != TokenClassLocalVariable) ||
      TokenClass != TokenClassStringVariable || !variable) {
    RaiseRunTimeError(254, "");
    return Result(text);
  }
  // A constant keeps its value; the text still passes on.
  if (!variable->isConst) VariableSetValue(text, 0, variable, 1);
  if (open) Quorvelin_CheckCloseParens_Mandatory();
  return Result(text);
}

ExtendedValue StartsWith() { return EndTest(true); }
ExtendedValue EndsWith() { return EndTest(false); }
