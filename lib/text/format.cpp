// Picture masks: a mask section becomes a template of literal and digit
// positions, which is filled from right to left with the rounded digits of the
// number. Every buffer grows with its text, so no mask or number is too long.
#include "lib/text/text.h"
#include "core/run_error.h"

#include <algorithm>
#include <new>
#include <vector>

namespace {

struct MaskPosition {
  char ch;     // the character of a literal
  char pad;    // what an unused digit position shows; 0 for a plain '#'
  bool digit;
};

struct MaskTemplate {
  std::vector<MaskPosition> positions;
  size_t mantissaEnd = 0;  // [0, mantissaEnd) is the mantissa, the rest the exponent part
  size_t decimalPoint = SIZE_MAX;  // the '.' that ended the integer positions
  int64_t intPositions = 0, fracPositions = 0, expPositions = 0, zeroPositions = 0;
  bool grouping = false, percent = false;
  char exponentMode = 0;  // 0, '+' or '-'
};

// Splits at ';' outside double quotes and not escaped; a fourth section and
// everything after it is ignored.
int SplitSections(std::string_view mask, std::string_view sections[3]) {
  int count = 0;
  size_t start = 0;
  bool quoted = false;
  for (size_t i = 0; i < mask.size(); i++) {
    char c = mask[i];
    if (quoted) {
      if (c == '"') quoted = false;
    } else if (c == '"') {
      quoted = true;
    } else if (c == '\\') {
      i++;
    } else if (c == ';') {
      sections[count++] = mask.substr(start, i - start);
      start = i + 1;
      if (count == 3) return 3;
    }
  }
  sections[count++] = mask.substr(start);
  return count;
}

void ReadSection(std::string_view s, MaskTemplate &t) {
  t.positions.reserve(s.size() + 1);
  bool exponentBegun = false, anyDigit = false, afterDigit = false;
  char fill = 0;
  auto literal = [&](char c) { t.positions.push_back({c, 0, false}); };
  auto digit = [&](char pad) {
    t.positions.push_back({0, pad, true});
    anyDigit = true;
    if (exponentBegun) t.expPositions++;
    else if (t.decimalPoint != SIZE_MAX) t.fracPositions++;
    else t.intPositions++;
  };
  for (size_t i = 0; i < s.size(); i++) {
    char c = s[i];
    bool wasAfterDigit = afterDigit;
    afterDigit = false;
    switch (c) {
      case '#':
        digit(fill);
        afterDigit = true;
        break;
      case '0':
        digit('0');
        if (!exponentBegun) t.zeroPositions++;
        afterDigit = true;
        break;
      case '.':
        if (!exponentBegun && t.decimalPoint == SIZE_MAX) t.decimalPoint = t.positions.size();
        literal('.');
        break;
      case ',':
        if (wasAfterDigit && !exponentBegun) t.grouping = true;
        else literal(',');
        break;
      case '%':
        if (wasAfterDigit) {
          t.percent = true;
          literal('%');
        }
        break;
      case 'E':
      case 'e':
        if (!exponentBegun && anyDigit) {
          literal(c);
          if (i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-')) {
            t.exponentMode = s[++i];
            exponentBegun = true;
            t.mantissaEnd = t.positions.size();
          }
        }
        break;
      case '*':
        if (i + 1 < s.size()) {
          fill = s[++i];
          digit(fill);
          digit(fill);
          afterDigit = true;
        } else {
          literal('*');
        }
        break;
      case '"':
        for (i++; i < s.size() && s[i] != '"'; i++) literal(s[i]);
        break;
      case '\\':
        if (i + 1 < s.size()) literal(s[++i]);
        break;
      case '-':
      case '+':
      case '(':
      case ')':
      case '$':
      case ' ':
        literal(c);
        break;
      default:
        break;  // unknown characters neither show nor count
    }
  }
  // An exponent sign with no exponent digit positions makes no exponent.
  if (!exponentBegun || t.expPositions == 0) {
    t.exponentMode = 0;
    t.mantissaEnd = t.positions.size();
  }
}

bool IsOdd(char digit) { return (digit - '0') & 1; }

// Adds one in the last place of r; returns whether a carry left its first digit.
bool IncrementDigits(std::string &r) {
  for (size_t i = r.size(); i-- > 0;) {
    if (r[i] != '9') {
      r[i]++;
      return false;
    }
    r[i] = '0';
  }
  return true;
}

struct Filler {
  const MaskTemplate &t;
  std::string out;  // written right to left, reversed at the end
  std::string s;    // what is still to be placed; its back is the rightmost character
  int64_t zeros;
  int32_t group = 0;

  void GroupStep(bool more) {
    if (!t.grouping) return;
    if (++group > 2) {
      if (more) out.push_back(',');
      group = 0;
    }
  }
  void FlushIntegerRest(bool &minusPending) {
    while (!s.empty()) {
      out.push_back(s.back());
      s.pop_back();
      GroupStep(!s.empty() || zeros > 0);
    }
    if (minusPending) {
      out.push_back('-');
      minusPending = false;
    }
  }
};

std::string FormatSection(ExtendedValue x, const MaskTemplate &t, bool negativeUse) {
  DecimalDigitString dd = DecimalDigits(x, 18);
  auto digitAt = [&](int64_t k) { return k >= 0 && k < 18 ? dd.digits[k] : '0'; };
  auto laterNonZero = [&](int64_t from) {
    for (int64_t k = std::max<int64_t>(from, 0); k < 18; k++)
      if (dd.digits[k] != '0') return true;
    return false;
  };
  int64_t p = dd.point;
  if (t.percent && dd.digits[0] != '0') p += 2;
  bool exponent = t.exponentMode != 0;

  std::string r;
  int64_t e = 0;
  if (!exponent) {
    int64_t intLen = p > 0 ? p : 0;
    int64_t f = t.fracPositions;
    r.reserve(static_cast<size_t>(intLen + f + 2));
    for (int64_t k = 0; k < intLen; k++) r.push_back(digitAt(k));
    for (int64_t j = 0; j < f; j++) r.push_back(digitAt(p + j));
    char dropped = digitAt(p + f);
    bool up = dropped > '5' ||
              (dropped == '5' && (laterNonZero(p + f + 1) || (!r.empty() && IsOdd(r.back()))));
    if (up && IncrementDigits(r)) r.insert(r.begin(), '1');
    if (static_cast<int64_t>(r.size()) == f) r.insert(r.begin(), '0');
  } else {
    e = p - t.intPositions;
    int64_t len = t.intPositions + t.fracPositions;
    r.reserve(static_cast<size_t>(len + 1));
    for (int64_t k = 0; k < len; k++) r.push_back(digitAt(k));
    char dropped = digitAt(len);
    bool up = dropped > '5' ||
              (dropped == '5' && (laterNonZero(len + 1) || (!r.empty() && IsOdd(r.back()))));
    if (up && IncrementDigits(r)) {
      if (!r.empty()) r[0] = '1';
      e++;
    }
  }
  bool minusPending = negativeUse && r != "0";

  Filler fl{t, std::string(), std::string(), t.zeroPositions};
  fl.out.reserve(t.positions.size() + 2 * r.size() + 8);
  bool suppress = t.fracPositions > 0 && !r.empty() && r.back() == '0';
  int64_t fracLeft = t.fracPositions, intLeft = t.intPositions;
  fl.s = std::move(r);
  // With digit positions only after the point, the integer digits and the sign
  // stand just before the point (a zero integer part shows nothing), so that
  // neither is lost for want of an integer position.
  bool integerAtPoint = t.intPositions == 0 && t.fracPositions > 0;

  for (size_t i = t.mantissaEnd; i-- > 0;) {
    const MaskPosition &pos = t.positions[i];
    if (!pos.digit) {
      fl.out.push_back(pos.ch);
      if (integerAtPoint && i == t.decimalPoint) {
        if (fl.s == "0") fl.s.clear();
        fl.FlushIntegerRest(minusPending);
      }
      continue;
    }
    if (fl.s.empty() && minusPending) {
      fl.s = "-";
      minusPending = false;
    }
    if (!fl.s.empty()) {
      if (pos.pad == '0' && fl.zeros > 0) fl.zeros--;
      char c = fl.s.back();
      fl.s.pop_back();
      if (!suppress) fl.out.push_back(c);
      else if (pos.pad) fl.out.push_back(pos.pad);
      if (fracLeft > 0) {
        fracLeft--;
        suppress = fracLeft > 0 && suppress && !fl.s.empty() && fl.s.back() == '0';
        continue;
      }
      if (intLeft > 0) {
        intLeft--;
        fl.GroupStep(!fl.s.empty() || fl.zeros > 0);
        if (intLeft == 0) {
          fl.FlushIntegerRest(minusPending);
          continue;
        }
      }
      if (fl.s.empty()) {
        if (fl.zeros > 0) fl.s.assign(static_cast<size_t>(fl.zeros), '0');
        else if (minusPending) {
          fl.s = "-";
          minusPending = false;
        }
      }
    } else if (pos.pad) {
      fl.out.push_back(pos.pad);
      if (fracLeft > 0) {
        fracLeft--;
      } else if (intLeft > 0) {
        intLeft--;
        suppress = false;
        if (pos.pad == '0') fl.GroupStep(intLeft > 0);
      }
    }
  }
  std::reverse(fl.out.begin(), fl.out.end());
  if (!exponent) return std::move(fl.out);

  // The exponent part: |e| right to left; the leftmost position takes what is
  // left, and the sign stands just before the leftmost digit position.
  std::string digits = std::to_string(e < 0 ? -e : e);
  size_t leftmost = t.positions.size();
  for (size_t i = t.mantissaEnd; i < t.positions.size(); i++)
    if (t.positions[i].digit) {
      leftmost = i;
      break;
    }
  char sign = e < 0 ? '-' : (t.exponentMode == '+' ? '+' : 0);
  std::string tail;
  tail.reserve(t.positions.size() - t.mantissaEnd + digits.size() + 1);
  for (size_t i = t.positions.size(); i-- > t.mantissaEnd;) {
    const MaskPosition &pos = t.positions[i];
    if (!pos.digit) {
      tail.push_back(pos.ch);
    } else if (i == leftmost) {
      if (digits.empty() && pos.pad) tail.push_back(pos.pad);
      while (!digits.empty()) {
        tail.push_back(digits.back());
        digits.pop_back();
      }
      if (sign) tail.push_back(sign);
    } else if (!digits.empty()) {
      tail.push_back(digits.back());
      digits.pop_back();
    } else if (pos.pad) {
      tail.push_back(pos.pad);
    }
  }
  std::reverse(tail.begin(), tail.end());
  fl.out += tail;
  return std::move(fl.out);
}

}  // namespace

std::string MaskFormat(ExtendedValue x, std::string_view mask) {
  try {
    if (mask.empty()) return NumberToText(x, 15, false);
    std::string_view sections[3];
    int count = SplitSections(mask, sections);
    std::string_view section = sections[0];
    ExtendedValue value = x;
    bool negativeUse = false;
    if (x < 0) {
      if (count >= 2 && !sections[1].empty()) {
        section = sections[1];
        value = -x;
      } else {
        negativeUse = true;
      }
    } else if (!(x > 0)) {
      // Zero, negative zero and a NaN, which reads as zero.
      if (count >= 3 && !sections[2].empty()) section = sections[2];
    }
    if (section.empty()) return NumberToText(value, 15, false);
    MaskTemplate t;
    ReadSection(section, t);
    return FormatSection(value, t, negativeUse);
  } catch (const std::bad_alloc &) {
    RaiseRunTimeError(0, "");
    return std::string();
  }
}
