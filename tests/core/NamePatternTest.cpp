#include <gtest/gtest.h>

#include <map>

#include "Gb.h"
#include "rules/NamePattern.h"
#include "text/Codec.h"

using namespace ulmaro;

namespace {

using Values = std::map<NameField, FieldValue>;

FieldProvider From(const Values& values) {
  return [&values](NameField f) -> std::optional<FieldValue> {
    const auto it = values.find(f);
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

const Values kPhoto{
    {NameField::Name, G("照片")},
    {NameField::Ext, Bytes("jpg")},
    {NameField::Dir, G("旅行")},
    {NameField::Counter, std::int64_t{7}},
    {NameField::Taken, LocalTime{2024, 3, 3, 9, 5, 7}},
    {NameField::Mtime, LocalTime{2025, 1, 2, 23, 59, 58}},
    {NameField::Camera, Bytes("Canon EOS R5")},
    {NameField::Width, std::int64_t{6000}},
    {NameField::Height, std::int64_t{4000}},
    {NameField::Duration, std::int64_t{7384}},  // 2 h 3 min 4 s
    {NameField::Track, std::int64_t{3}},
    {NameField::Artist, G("周杰伦")},
};

Bytes Made(const std::string& pattern, const Values& values = kPhoto) {
  const ParsedPattern parsed = ParseNamePattern(G(pattern));
  if (!parsed.pattern) {
    ADD_FAILURE() << pattern << ": " << GbToUtf8Lossy(parsed.error.message);
    return {};
  }
  const FormattedName made = parsed.pattern->Format(From(values));
  EXPECT_FALSE(made.missing) << pattern;
  return made.name;
}

}  // namespace

TEST(NamePattern, PatternsToNames) {
  const struct {
    const char* pattern;
    const char* name;
  } cases[] = {
      {"{拍摄时间:YYYY年MM月DD日}_{相机}_{序号:3}", "2024年03月03日_Canon EOS R5_007"},
      {"{taken:YY-M-D h.mm.ss}", "24-3-3 9.05.07"},
      {"{TAKEN}", "20240303_090507"},  // the default format, aliases in any case
      {"{修改时间:hhmmss}", "235958"},
      {"{原名}.{扩展名}", "照片.jpg"},
      {"{目录名}-{name}", "旅行-照片"},
      {"{宽度}x{高度}", "6000x4000"},
      {"{音轨:2} {艺术家}", "03 周杰伦"},
      {"{序号}", "7"},
      {"{时长}", "7384"},
      {"{时长:h时mm分ss秒}", "2时03分04秒"},
      {"{时长:mm分ss秒}", "123分04秒"},  // no hours shown: the minutes take them
      {"{时长:ss}", "7384"},
      {"{{{序号}}}", "{7}"},
      {"a{{b}}c", "a{b}c"},
      // Typed literal text loses the characters a name cannot hold, in the
      // date format too; "mm" is minutes, "MM" months, other letters stay.
      {"a/b:c*{taken:YYYY/MM?DD}", "abc20240303"},
      {"{taken:Ym-s}", "Ym-s"},
      {"纯文字", "纯文字"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GbToUtf8Lossy(Made(c.pattern)), c.name) << c.pattern;
}

TEST(NamePattern, TokensAreFoundByCharacterNotByByte) {
  // 0x81 0x4D is one GBK character whose second byte is "M": not a month.
  const Bytes pattern = Bytes("{taken:\x81") + "MDD}";
  const ParsedPattern parsed = ParseNamePattern(pattern);
  ASSERT_TRUE(parsed.pattern);
  EXPECT_EQ(parsed.pattern->Format(From(kPhoto)).name, Bytes("\x81") + "M03");
}

TEST(NamePattern, ValuesLoseWhatANameCannotHold) {
  const Values values{{NameField::Title, Bytes("AC/DC\x01live\x7F")}, {NameField::Album, G("a\\b:c")}};
  // Only the value's slash and control characters go; backslash and colon
  // are ordinary name characters here.
  EXPECT_EQ(Made("{标题}", values), "AC_DC_live_");
  EXPECT_EQ(Made("{专辑}", values), "a\\b:c");
  // The second byte of a Chinese character is never taken for one of them.
  EXPECT_EQ(SanitizeFieldText("\x81\x7E/"), "\x81\x7E_");
  // Broken text: a lead byte does not hide the slash after it.
  EXPECT_EQ(SanitizeFieldText("a\xDF/b\xDF"), "a_b\xDF");
}

TEST(NamePattern, ErrorsCarryMessageAndCharacterPosition) {
  const struct {
    const char* pattern;
    const char* message;
    std::size_t position;
  } cases[] = {
      {"照片{拍摄时间", "“{”没有配对的“}”", 3},
      {"照片}", "多余的“}”（字面的“}”写作“}}”）", 3},
      {"{}", "字段名为空", 2},
      {"日期{拍照}", "未知的字段：拍照", 4},
      {"{序号:x}", "宽度应是 1 到 64 的数字", 5},
      {"{序号:0}", "宽度应是 1 到 64 的数字", 5},
      {"{音轨:65}", "宽度应是 1 到 64 的数字", 5},
      {"{序号:99999999999999999999}", "宽度应是 1 到 64 的数字", 5},
      {"{标题:YYYY}", "这个字段不带格式：标题", 5},
      {"{时长:mm分DD}", "时长的格式只认 h hh mm ss", 8},
  };
  for (const auto& c : cases) {
    const ParsedPattern parsed = ParseNamePattern(G(c.pattern));
    EXPECT_FALSE(parsed.pattern) << c.pattern;
    EXPECT_EQ(GbToUtf8Lossy(parsed.error.message), c.message) << c.pattern;
    EXPECT_EQ(parsed.error.position, c.position) << c.pattern;
  }
}

TEST(NamePattern, MissingFieldAndFallback) {
  Values noTaken = kPhoto;
  noTaken.erase(NameField::Taken);
  const NamePattern pattern = *ParseNamePattern(G("{拍摄时间:YYYYMMDD}_{标题}_{相机}")).pattern;

  const FormattedName plain = pattern.Format(From(noTaken));
  ASSERT_TRUE(plain.missing);
  EXPECT_EQ(*plain.missing, NameField::Taken);  // the first one missing, not 标题
  EXPECT_EQ(GbToUtf8Lossy(MissingFieldMessage(*plain.missing)), "缺少信息：拍摄时间");
  EXPECT_FALSE(plain.usedFallback);

  const FormattedName fallback = pattern.Format(From(noTaken), true);
  EXPECT_TRUE(fallback.usedFallback);
  ASSERT_TRUE(fallback.missing);
  EXPECT_EQ(*fallback.missing, NameField::Title);
  EXPECT_EQ(fallback.name, "20250102__Canon EOS R5");

  // With a taken time the fallback is not used.
  const FormattedName taken = pattern.Format(From(kPhoto), true);
  EXPECT_FALSE(taken.usedFallback);
  EXPECT_EQ(taken.name.substr(0, 8), "20240303");
}

TEST(NamePattern, NeedsOnlyTheFieldsItNames) {
  const NamePattern pattern = *ParseNamePattern(G("{拍摄时间}_{width}{{{序号}}}")).pattern;
  EXPECT_EQ(pattern.Needs(), FieldBit(NameField::Taken) | FieldBit(NameField::Width) |
                                 FieldBit(NameField::Counter));
  EXPECT_TRUE(Has(pattern.Needs(true), NameField::Mtime));
  EXPECT_EQ(ParseNamePattern(G("{{原名}}")).pattern->Needs(true), FieldMask{0});
}

TEST(NamePattern, NumbersPadAfterTheirSign) {
  const Values values{{NameField::Counter, std::int64_t{-5}},
                      {NameField::Year, std::int64_t{INT64_MIN}}};
  EXPECT_EQ(Made("{序号:3}", values), "-005");
  EXPECT_EQ(Made("{年份}", values), "-9223372036854775808");
}
