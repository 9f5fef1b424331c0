/*
 * Converts between Arabic numbers and Chinese numerals inside GB18030 names. DigitsToChinese
 * collects runs of ASCII digits, parses each one with strtod and writes it through
 * NumberToChinese. NumberToChinese reads the integer part of NumberText's decimal form in groups
 * of four digits from the right. ChineseToDigits collects runs of numeral characters, evaluates
 * them with ChineseToNumber and prints the value with NumberText. Every numeral table is a string
 * of two-byte characters, looked up by position.
 */
#include "rules/ChineseNumerals.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "text/Texts.h"

namespace ulmaro {

namespace {

// Holds ten two-byte characters, so digit d sits at bytes 2d and 2d+1, which Digit takes.
const Bytes& DigitChars() { static const Bytes t = GbText("零一二三四五六七八九"); return t; }
// The order matters to ChineseToNumber. Indices 0-2 are units, 3-5 are group words, 6 is the
// point, 7 is zero and 8-16 are one to nine, so n - 7 gives a digit's value.
const Bytes& ParserSet() { static const Bytes t = GbText("十百千万亿兆点零一二三四五六七八九"); return t; }
// This set has no point and no 兆, so a run in ChineseToDigits stops at either of them.
const Bytes& ScannerSet() { static const Bytes t = GbText("零一二三四五六七八九十百千万亿"); return t; }

Bytes Digit(int d) { return DigitChars().substr(static_cast<std::size_t>(2 * d), 2); }

const Bytes& Zero() { static const Bytes t = GbText("零"); return t; }
const Bytes& Minus() { static const Bytes t = GbText("负"); return t; }
const Bytes& Point() { static const Bytes t = GbText("点"); return t; }

// Index of a two-byte character in a set of two-byte characters, or -1;
// the set is searched character by character, never across two of them.
int IndexInSet(const Bytes& set, std::string_view ch) {
  // A one-byte or four-byte character is in no set.
  if (ch.size() != 2) return -1;
  for (std::size_t i = 0; i + 1 < set.size(); i += 2)
    if (set[i] == ch[0] && set[i + 1] == ch[1]) return static_cast<int>(i / 2);
  return -1;
}

bool StartsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

}  // namespace

std::string NumberText(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  if (value == 0) return "0";
  const double a = std::fabs(value);
  char buf[64];
  // Keeps 15 significant digits: 123.5 has 3 integer digits, so it prints with 12 decimals, and
  // trimming the trailing zeros leaves "123.5".
  if (a < 1e15 && a >= 1e-5) {
    const int intDigits = static_cast<int>(std::floor(std::log10(a))) + 1;
    const int decimals = std::max(0, 15 - intDigits);
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    std::string s = buf;
    if (s.find('.') != std::string::npos) {
      while (s.back() == '0') s.pop_back();
      if (s.back() == '.') s.pop_back();
    }
    return s;
  }
  // Exponent form: mantissa of up to 15 significant digits, "E", the power.
  std::snprintf(buf, sizeof buf, "%.14E", value);
  std::string s = buf;
  const auto e = s.find('E');
  std::string mantissa = s.substr(0, e);
  if (mantissa.find('.') != std::string::npos) {
    while (mantissa.back() == '0') mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
  }
  const int power = std::atoi(s.c_str() + e + 1);
  return mantissa + "E" + std::to_string(power);
}

Bytes ReverseText(std::string_view text) { return Bytes(text.rbegin(), text.rend()); }

double PowerOfTen(int count) {
  double r = 1.0;
  for (int i = 0; i < count; ++i) r *= 10.0;
  return r;
}

Bytes NumberToChinese(double value) {
  static const Bytes units[] = {"", GbText("十"), GbText("百"), GbText("千")};
  static const Bytes groups[] = {"", GbText("万"), GbText("亿"), GbText("兆")};
  std::string s = NumberText(value);
  const bool negative = !s.empty() && s[0] == '-';
  if (negative) s = s.substr(1, 254);
  const std::size_t point = s.find('.');
  // The digits are reversed so that r[0] is the units digit; a group j covers r[4j..4j+3].
  const Bytes r = ReverseText(s.substr(0, point));

  bool zero = true;
  Bytes result;
  const std::size_t groupCount = r.empty() ? 1 : (r.size() - 1) / 4 + 1;
  for (std::size_t j = 0; j < groupCount; ++j) {
    Bytes t;
    for (std::size_t k = 1; k <= 4; ++k) {
      const std::size_t at = 4 * j + k - 1;
      if (at >= r.size()) break;
      const char c = r[at];
      if (c == '0') {
        // zero carries across groups: a 零 marks a gap only after a nonzero lower digit, and never
        // at a group's lowest place.
        if (!zero && k != 1) t = Zero() + t;
        zero = true;
      } else if (c >= '1' && c <= '9') {
        t = Digit(c - '0') + units[k - 1] + t;
        zero = false;
      }
    }
    if (!t.empty()) {
      if (j == 0) result = t;
      else if (j < 4) result = t + groups[j] + result;
    } else if (!result.empty() && !StartsWith(result, Zero())) {
      result = Zero() + result;
    }
  }
  if (point != std::string::npos) {
    result += Point();
    for (std::size_t i = point + 1; i < s.size(); ++i)
      if (s[i] >= '0' && s[i] <= '9') result += Digit(s[i] - '0');
  }
  // Only the value 0 gets here, as its integer part adds nothing.
  if (result.empty()) result = Zero();
  static const Bytes oneTen = GbText("一十");
  if (StartsWith(result, oneTen)) result.erase(0, 2);
  // 0.5 gives 点五 at this point and becomes 零点五.
  if (StartsWith(result, Point())) result = Zero() + result;
  if (negative) result = Minus() + result;
  return result;
}

// v is the total so far, s is the section below the next group word, d is the pending digit and q
// counts decimal places. Trace of 三百零五: 三 sets d=3, 百 adds 300 to s, 零 clears d, 五 sets d=5, and
// the end adds it, giving 305.
bool ChineseToNumber(std::string_view text, double& value) {
  constexpr int kNone = -1;
  double v = 0, s = 0;
  int d = kNone;  // the pending digit
  int q = kNone;  // the decimal place
  const bool negative = StartsWith(text, Minus());
  if (negative) text = text.substr(2, 254);
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    // An ASCII byte is never a numeral; value then keeps only what group words and the point have
    // added to v.
    const int n = static_cast<unsigned char>(text[i]) < 0x7F
                      ? -1
                      : IndexInSet(ParserSet(), text.substr(i, 2));
    if (n < 0) {
      value = v;
      return false;
    }
    if (d == kNone && n >= 7) d = n - 7;
    if (n <= 2) {  // unit
      if (d == kNone) d = 1;
      // A unit with no digit before it counts as one, so 十二 is 10 + 2.
      s += d * PowerOfTen(n + 1);
      d = kNone;
    } else if (n <= 5) {  // group word
      if (d >= 1) s += d;
      // For 万, 亿 and 兆, n - 2 is 1, 2 or 3, which scales s by 10^4, 10^8 or 10^12; 一万二千 gives
      // 10000 + 2000.
      v += s * PowerOfTen(4 * (n - 2));
      s = 0;
      d = kNone;
    } else if (n == 6) {  // point
      if (d >= 1) s += d;
      v += s;
      s = 0;
      d = kNone;
      q = 0;
    } else if (n == 7) {  // zero
      if (q != kNone) ++q;
      d = kNone;
    } else if (q != kNone) {  // digit after the point
      ++q;
      // After the point each digit adds d/10^q: in 三点一四, 一 adds 0.1 and 四 adds 0.04.
      v += d / PowerOfTen(q);
      d = kNone;
    }
  }
  if (d >= 1) s += d;
  v += s;
  value = negative ? -v : v;
  return true;
}

Bytes DigitsToChinese(std::string_view name) {
  Bytes out, run;
  const auto flush = [&] {
    if (run.empty()) return;
    const double value = std::strtod(run.c_str(), nullptr);
    // 10^15 and above would print in exponent form, so the digits are copied as they stand.
    out += value < 1e15 ? NumberToChinese(value) : run;
    run.clear();
  };
  // By characters: the 2nd and 4th bytes of a four-byte character are
  // digit bytes, yet no digits.
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = CharLength(name, i);
    const char c = name[i];
    if (n == 1 && c >= '0' && c <= '9') {
      run += c;
      ++i;
      continue;
    }
    flush();
    out.append(name.substr(i, n));
    i += n;
  }
  flush();
  return out;
}

Bytes ChineseToDigits(std::string_view name) {
  Bytes out, run;
  const auto flush = [&] {
    if (run.empty()) return;
    double value = 0;
    // Each run holds only two-byte characters of ScannerSet, which ParserSet contains in full, so
    // the parse never stops early.
    ChineseToNumber(run, value);
    out += NumberText(value);
    run.clear();
  };
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t n = CharLength(name, i);
    const std::string_view ch = name.substr(i, n);
    i += n;
    if (IndexInSet(ScannerSet(), ch) >= 0) {
      run += ch;
      continue;
    }
    flush();
    out += ch;
  }
  flush();
  return out;
}

}  // namespace ulmaro
