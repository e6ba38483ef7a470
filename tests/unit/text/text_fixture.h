// Shared set-up for the string keyword tests: the argument fixture with the
// string keywords and the optional words they read (Any, String, To, Using)
// registered, and helpers that run one handler on an argument text.
#pragma once

#include "tests/unit/parseapi/argument_fixture.h"

#include <string>
#include <string_view>

class TextKeywordTest : public ArgumentTest {
 protected:
  void SetUp() override {
    ArgumentTest::SetUp();
    struct Word {
      const char *name;
      int32_t id, returnType;
      KeywordHandler handler;
    };
    const Word words[] = {
        {"Any", 30, 0, nullptr},       {"String", 30, 0, nullptr},
        {"To", 763, 0, nullptr},       {"Using", 492, 0, nullptr},
        {"Chr$", 256, 30, AsKeywordHandler(ChrDollar)},
        {"Mid$", 252, 30, AsKeywordHandler(MidDollar)},
        {"Len", 244, 20, AsKeywordHandler(Len)},
        {"UCase$", 253, 30, AsKeywordHandler(UCaseDollar)},
        {"Format$", 245, 30, AsKeywordHandler(FormatDollar)},
        {"InStr", 260, 20, AsKeywordHandler(InStr)},
    };
    for (const Word &w : words) KeywordRegister(w.name, w.id, w.returnType, w.handler, 0, 1, "", "");
  }

  // Runs handler on args (the text after the keyword); the cursor must end at
  // the line end unless an error stopped the reading.
  std::string Text(DynString (*handler)(), std::string_view args) {
    Load(args);
    DynString result = handler();
    std::string text(DynStrView(result));
    DynStrFree(result);
    if (!AbortFlag) {
      EXPECT_EQ(NextCode(), TokenCodeEndOfLine) << "cursor after " << args;
    }
    return text;
  }
  ExtendedValue Number(ExtendedValue (*handler)(), std::string_view args) {
    Load(args);
    ExtendedValue result = handler();
    if (!AbortFlag) {
      EXPECT_EQ(NextCode(), TokenCodeEndOfLine) << "cursor after " << args;
    }
    return result;
  }
  // A whole string expression, as a script writes it.
  std::string Expression(std::string_view text) {
    Load(text);
    DynString slot = nullptr;
    Quorvelin_ParseString(&slot);
    std::string out(DynStrView(slot));
    DynStrFree(slot);
    return out;
  }
};
