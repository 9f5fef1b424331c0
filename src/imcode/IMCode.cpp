/*
 * Turns code page 936 double-byte text into pinyin. Each lead and trail byte pair indexes kIndex
 * for a syllable number, and that number indexes kSyllables. Rows 0xA2, 0xA3 and 0xA6 bypass the
 * index and use their own tables for numbered symbols, full-width characters and Greek letters.
 * Bytes below 0x81 pass through unchanged, and each recognised pair yields either its whole
 * syllable or its first letter, with the first letter upper-cased. Syllable and SyllableNumber
 * expose the two tables.
 */
#include "imcode/IMCode.h"

namespace imcode {

namespace {

// Number 0 is the empty entry and means no mapping; kIndex holds numbers into this table.
constexpr const char* kSyllables[406] = {
    "",      "a",     "ai",     "an",    "ang",    "ao",     "ba",    "bai",   "ban",   "bang",
    "bao",   "bei",   "ben",    "beng",  "bi",     "bian",   "biao",  "bie",   "bin",   "bing",
    "bo",    "bu",    "ca",     "cai",   "can",    "cang",   "cao",   "ce",    "ceng",  "cha",
    "chai",  "chan",  "chang",  "chao",  "che",    "chen",   "cheng", "chi",   "chong", "chou",
    "chu",   "chuai", "chuan",  "chuang", "chui",  "chun",   "chuo",  "ci",    "cong",  "cou",
    "cu",    "cuan",  "cui",    "cun",   "cuo",    "da",     "dai",   "dan",   "dang",  "dao",
    "de",    "deng",  "di",     "dian",  "diao",   "die",    "ding",  "diu",   "dong",  "dou",
    "du",    "duan",  "dui",    "dun",   "duo",    "e",      "en",    "er",    "fa",    "fan",
    "fang",  "fei",   "fen",    "feng",  "fu",     "fou",    "ga",    "gai",   "gan",   "gang",
    "gao",   "ge",    "ji",     "gen",   "geng",   "gong",   "gou",   "gu",    "gua",   "guai",
    "guan",  "guang", "gui",    "gun",   "guo",    "ha",     "hai",   "han",   "hang",  "hao",
    "he",    "hei",   "hen",    "heng",  "hong",   "hou",    "hu",    "hua",   "huai",  "huan",
    "huang", "hui",   "hun",    "huo",   "jia",    "jian",   "jiang", "qiao",  "jiao",  "jie",
    "jin",   "jing",  "jiong",  "jiu",   "ju",     "juan",   "jue",   "jun",   "ka",    "kai",
    "kan",   "kang",  "kao",    "ke",    "ken",    "keng",   "kong",  "kou",   "ku",    "kua",
    "kuai",  "kuan",  "kuang",  "kui",   "kun",    "kuo",    "la",    "lai",   "lan",   "lang",
    "lao",   "le",    "lei",    "leng",  "li",     "lia",    "lian",  "liang", "liao",  "lie",
    "lin",   "ling",  "liu",    "long",  "lou",    "lu",     "luan",  "lue",   "lun",   "luo",
    "ma",    "mai",   "man",    "mang",  "mao",    "me",     "mei",   "men",   "meng",  "mi",
    "mian",  "miao",  "mie",    "min",   "ming",   "miu",    "mo",    "mou",   "mu",    "na",
    "nai",   "nan",   "nang",   "nao",   "ne",     "nei",    "nen",   "neng",  "ni",    "nian",
    "niang", "niao",  "nie",    "nin",   "ning",   "niu",    "nong",  "nu",    "nuan",  "nue",
    "yao",   "nuo",   "o",      "ou",    "pa",     "pai",    "pan",   "pang",  "pao",   "pei",
    "pen",   "peng",  "pi",     "pian",  "piao",   "pie",    "pin",   "ping",  "po",    "pou",
    "pu",    "qi",    "qia",    "qian",  "qiang",  "qie",    "qin",   "qing",  "qiong", "qiu",
    "qu",    "quan",  "que",    "qun",   "ran",    "rang",   "rao",   "re",    "ren",   "reng",
    "ri",    "rong",  "rou",    "ru",    "ruan",   "rui",    "run",   "ruo",   "sa",    "sai",
    "san",   "sang",  "sao",    "se",    "sen",    "seng",   "sha",   "shai",  "shan",  "shang",
    "shao",  "she",   "shen",   "sheng", "shi",    "shou",   "shu",   "shua",  "shuai", "shuan",
    "shuang", "shui", "shun",   "shuo",  "si",     "song",   "sou",   "su",    "suan",  "sui",
    "sun",   "suo",   "ta",     "tai",   "tan",    "tang",   "tao",   "te",    "teng",  "ti",
    "tian",  "tiao",  "tie",    "ting",  "tong",   "tou",    "tu",    "tuan",  "tui",   "tun",
    "tuo",   "wa",    "wai",    "wan",   "wang",   "wei",    "wen",   "weng",  "wo",    "wu",
    "xi",    "xia",   "xian",   "xiang", "xiao",   "xie",    "xin",   "xing",  "xiong", "xiu",
    "xu",    "xuan",  "xue",    "xun",   "ya",     "yan",    "yang",  "ye",    "yi",    "yin",
    "ying",  "yo",    "yong",   "you",   "yu",     "yuan",   "yue",   "yun",   "za",    "zai",
    "zan",   "zang",  "zao",    "ze",    "zei",    "zen",    "zeng",  "zha",   "zhai",  "zhan",
    "zhang", "zhao",  "zhe",    "zhen",  "zheng",  "zhi",    "zhong", "zhou",  "zhu",   "zhua",
    "zhuai", "zhuan", "zhuang", "zhui",  "zhun",   "zhuo",   "zi",    "zong",  "zou",   "zu",
    "zuan",  "zui",   "zun",    "zuo",   "",       "ei",     "m",     "n",     "dia",   "cen",
    "nou",   "jv",    "qv",     "xv",    "lv",     "nv",
};

// Row 0x81..0xFE, column 0x40..0xFE (0x7F included).
constexpr std::uint16_t kIndex[126 * 191] = {
#include "imcode/IMCodeIndex.inc"
};

// Codes 0xA2 0xA1..0xFE: the numbers of numbered symbols.
constexpr const char* kNumbered[94] = {
    "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "",   "",   "",   "",
    "",   "",   "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12",
    "13", "14", "15", "16", "17", "18", "19", "20", "1",  "2",  "3",  "4",  "5",  "6",
    "7",  "8",  "9",  "10", "11", "12", "13", "14", "15", "16", "17", "18", "19", "20",
    "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "",   "",   "1",  "2",
    "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "",   "",   "1",  "2",  "3",  "4",
    "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "",   "",
};

// Greek letters alpha..omega, shared by capitals and small letters.
constexpr const char* kGreek[24] = {"a", "b", "g", "d", "e",  "z",  "e",  "th",
                                    "i", "k", "l", "m", "n",  "x",  "o",  "p",
                                    "r", "s", "t", "u", "ph", "kh", "ps", "o"};

// Only ASCII lower-case letters change, by the 0x20 gap between the two cases.
std::string Upper(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 0x20);
  return s;
}

}  // namespace

std::string_view Syllable(int number) {
  // Numbers outside 0..405 give the empty string instead of reading past the table.
  return number >= 0 && number <= 405 ? kSyllables[number] : "";
}

int SyllableNumber(unsigned char lead, unsigned char trail) {
  // Pairs outside the grid give 0, the same as a code with no mapping.
  if (lead < 0x81 || lead > 0xFE || trail < 0x40 || trail > 0xFE) return 0;
  // Rows are 191 wide, one entry per trail byte 0x40..0xFE; lead 0x82 with trail 0x41 lands at 191
  // + 1 = 192.
  return kIndex[(lead - 0x81) * 191 + (trail - 0x40)];
}

std::string GetPinyin(std::string_view text, std::int32_t flags, std::int32_t maxLength) {
  if (flags < 0) return {};
  const bool whole = flags & 1, mark = flags & 2, symbols = flags & 4;
  // With bit 1 clear, an unmapped code simply disappears from the output.
  const std::string unknown = mark ? "?" : "";
  std::string out;
  // The reservation is three bytes per input byte, which covers a six-letter syllable read from
  // two bytes.
  out.reserve(text.size() * 3);
  for (std::size_t i = 0; i < text.size();) {
    const auto a = static_cast<unsigned char>(text[i]);
    // A lead byte at the very end pairs with 0, which sends it through the single-byte path below.
    const unsigned char b = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
    // Bytes below 0x81, and a lead byte followed by a byte below 0x40, are copied alone, and the
    // walk moves on by one.
    if (a < 0x81 || b < 0x40) {
      out += static_cast<char>(a);
      ++i;
      continue;
    }
    std::string piece;
    if (a == 0xA2) {
      // Trail 0xA1 gives "1" and 0xAB gives the empty string, so unnumbered codes of this row give
      // nothing rather than the unknown mark.
      piece = b >= 0xA1 && b <= 0xFE ? kNumbered[b - 0xA1] : unknown;
    } else if (a == 0xA3) {
      // Subtracting 0x80 maps the trail to ASCII: 0xB1 gives '1' and 0xC1 gives 'A'. Other symbols
      // give nothing unless bit 2 is set.
      const auto c = static_cast<char>(static_cast<unsigned char>(b - 0x80));
      const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
      if (symbols || alnum) piece = std::string(1, c);
    } else if (a == 0xA6) {
      // Both ranges of 24 codes read the same table and come out upper-case, so 0xA1 and 0xC1 both
      // give "A".
      if (b >= 0xA1 && b <= 0xB8) piece = Upper(kGreek[b - 0xA1]);
      else if (b >= 0xC1 && b <= 0xD8) piece = Upper(kGreek[b - 0xC1]);
      else piece = unknown;
    } else {
      const int n = SyllableNumber(a, b);
      if (n == 0) {
        piece = unknown;
      } else {
        // Either way the first letter is upper-cased, so a syllable read as "zhong" becomes
        // "Zhong", or "Z" with first letters only.
        piece = whole ? std::string(kSyllables[n]) : std::string(kSyllables[n], 1);
        if (!piece.empty() && piece[0] >= 'a' && piece[0] <= 'z')
          piece[0] = static_cast<char>(piece[0] - 0x20);
      }
    }
    out += piece;
    // Every double-byte code takes two bytes, even when it adds nothing to the output.
    i += 2;
  }
  // A negative limit counts as 0 and gives an empty result.
  if (maxLength < 0) maxLength = 0;
  if (out.size() > static_cast<std::size_t>(maxLength)) out.resize(static_cast<std::size_t>(maxLength));
  return out;
}

}  // namespace imcode
