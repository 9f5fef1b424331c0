#include <gtest/gtest.h>

#include <type_traits>

#include "text/Codec.h"

using namespace ulmaro;

TEST(Codec, RoundTripsEveryPlaneThroughGb18030) {
  const std::string samples[] = {"plain.txt", "我的文件.bmp", "Öl und 한국어 😀", "€ ・ ￥", ""};
  for (const auto& s : samples) {
    const auto gb = Utf8ToGb(s);
    ASSERT_TRUE(gb) << s;
    EXPECT_EQ(GbToUtf8(*gb), s);
  }
  EXPECT_EQ(*Utf8ToGb("中"), "\xD6\xD0");
}

TEST(Codec, RefusesInvalidAndCutOffInput) {
  EXPECT_FALSE(Utf8ToGb("a\xFF" "b"));
  EXPECT_FALSE(Utf8ToGb("\xE4\xB8"));          // cut-off character
  EXPECT_FALSE(Utf8ToGb("\xED\xA0\x80"));      // a surrogate
  EXPECT_FALSE(GbToUtf8("\xD6"));              // lone lead byte
  EXPECT_FALSE(GbToUtf8("\x81\x30\x8B"));      // cut-off four-byte character
  EXPECT_FALSE(GbToUtf8("\x81\x7F"));
}

TEST(Codec, LossyFormsMarkEveryBadByte) {
  EXPECT_EQ(GbToUtf8Lossy("a\xD6"), "a\xEF\xBF\xBD");
  EXPECT_EQ(Utf8Lossy("a\xFF\xFE" "b"), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
  EXPECT_EQ(Utf8Lossy("正常"), "正常");
}

// The two encodings meet only through the codec: neither converts to the
// other on its own, so a GB18030 text cannot reach the file system, and a
// native name cannot be appended to a GB18030 text, without a word.
static_assert(!std::is_convertible_v<Bytes, NativePath>);
static_assert(!std::is_convertible_v<const char*, NativePath>);
static_assert(!std::is_convertible_v<NativePath, Bytes>);
static_assert(!std::is_convertible_v<NativePath, std::string_view>);
static_assert(!std::is_convertible_v<NativeView, std::string_view>);
static_assert(!std::is_convertible_v<std::string_view, NativeView>);
static_assert(!std::is_convertible_v<Bytes, NativeZView>);
template <typename Text, typename Name>
concept Appends = requires(Text t, Name n) { t + n; } || requires(Text t, Name n) { t += n; } ||
                  requires(Text t, Name n) { t.append(n); };
static_assert(Appends<Bytes, Bytes>);
static_assert(!Appends<Bytes, NativePath>);
static_assert(!Appends<Bytes, NativeView>);
static_assert(!Appends<Bytes, NativeZView>);

TEST(Codec, NativeNamesConvertAtTheEdgeOnly) {
  const Bytes gb = *Utf8ToGb("目录/文件.txt");
  const auto native = GbToNative(gb);
  ASSERT_TRUE(native);
  EXPECT_EQ(*native, "目录/文件.txt"_native);
  EXPECT_EQ(NativeToGb(*native), gb);
  EXPECT_FALSE(GbToNative("\xD6"));                  // a split character names nothing
  EXPECT_FALSE(NativeToGb("bad\xFF"_native));        // nor do bytes that are not UTF-8

  // Into one buffer, row after row, as the execution converts names.
  NativePath buffer;
  ASSERT_TRUE(GbToNativeInto("a.txt", buffer));
  EXPECT_EQ(buffer, "a.txt"_native);
  ASSERT_TRUE(GbToNativeInto(gb, buffer));
  EXPECT_EQ(buffer, *native);
  EXPECT_FALSE(GbToNativeInto("x\xD6", buffer));

  // ASCII is the same bytes in both: a view of the text itself.
  const Bytes ascii = "plain.txt";
  const auto same = AsciiAsNative(ascii);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->c_str(), ascii.c_str());
  EXPECT_FALSE(AsciiAsNative(gb));

  bool exact = true;
  EXPECT_EQ(NativeToGbMarked("a\xFF"_native, exact), *Utf8ToGb("a\xEF\xBF\xBD"));
  EXPECT_FALSE(exact);
  EXPECT_EQ(JoinPath("/"_native, "x"_native), "//x"_native);
}
