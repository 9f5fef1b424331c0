/*
 * Checks RegexReplacer, which compiles a pattern and replacement once and then rewrites any number
 * of names through Apply, each call returning a RegexResult with a status and the resulting name.
 * The table test covers group references, Unicode classes, case folding, first-only versus all
 * replacements, extensions and invalid characters in the result. The other tests check that
 * compile errors give their offset in characters and that every failing Apply returns the name as
 * given.
 */
#include <gtest/gtest.h>

#include "Gb.h"
#include "rules/RegexReplace.h"

using namespace ulmaro;

namespace {
// Compiles with replaceAll on by default and records any compile error; std::get then throws
// bad_variant_access, so a bad pattern also ends the test.
RegexReplacer Make(const std::string& pattern, const std::string& replacement, bool ignoreCase = false,
                   bool replaceAll = true) {
  auto r = RegexReplacer::Compile(G(pattern), G(replacement), ignoreCase, replaceAll);
  if (auto* e = std::get_if<RegexCompileError>(&r)) ADD_FAILURE() << pattern << ": " << e->message;
  return std::move(std::get<RegexReplacer>(r));
}
}  // namespace

TEST(RegexReplace, Table) {
  struct Case {
    std::string pattern, replacement, name, expected;
    bool ignoreCase = false, replaceAll = true, isDirectory = false;
  } cases[] = {
      {R"((\d+)-(\d+))", "$2-$1", "12-34.txt", "34-12.txt"},
      {R"((?<ep>\d+))", "第${ep}集", "show 05.mp4", "show 第05集.mp4"},
      {R"(\p{Han}+)", "X", "ab中文cd.txt", "abXcd.txt"},
      {"^.", "[$0]", "中文.txt", "[中]文.txt"},  // "." is one character
      {R"(\d+)", "#", "第１２集.mp4", "第#集.mp4"},  // full-width digits are digits
      {R"(\w+)", "W", "中文 abc", "W W"},
      {"ABC", "x", "abc.txt", "x.txt", true},
      {"ABC", "x", "abc.txt", "abc.txt", false},
      {"ａ", "b", "Ａa.txt", "ba.txt", true},  // case folding beyond ASCII
      {"a", "b", "aaa.txt", "baa.txt", false, false},
      {"a", "b", "aaa.txt", "bbb.txt"},
      {"txt", "doc", "a.txt", "a.txt"},  // the extension is never searched
      {"txt", "doc", "a.txt", "a.doc", false, true, true},
      {"(a)|(b)", "[$1$2]", "ab", "[a][b]"},  // an unset group is empty
      {"a", "x/y:z*", "a.txt", "xyz.txt"},   // names cannot hold those
      {".", "0123456789", "abcdefghij", std::string(10, ' ')},  // filled below
      {"", "x", "abc.txt", "abc.txt"},
      {"$", "$$", "a.txt", "a$.txt"},
  };
  // Case 15 replaces each of ten characters with ten digits, so its expected name is "0123456789"
  // ten times, 100 characters, filled here rather than in the table.
  cases[15].expected.clear();
  for (int i = 0; i < 10; ++i) cases[15].expected += "0123456789";
  for (const auto& c : cases) {
    RegexReplacer r = Make(c.pattern, c.replacement, c.ignoreCase, c.replaceAll);
    // The second argument says the name is a directory, which is searched whole instead of only
    // its base.
    const RegexResult got = r.Apply(G(c.name), c.isDirectory);
    EXPECT_EQ(got.status, RegexStatus::Done) << c.pattern;
    EXPECT_EQ(got.name, G(c.expected)) << c.pattern << " on " << c.name;
  }
}

TEST(RegexReplace, OneCompiledPatternServesManyNames) {
  RegexReplacer r = Make(R"(^(\p{Han}+)(\d+))", "$2_$1");
  // The match needs Han characters followed by digits at the start; "abc" below does not match and
  // keeps its name.
  EXPECT_EQ(r.Apply(G("第3集.mp4")).name, G("3_第集.mp4"));
  EXPECT_EQ(r.Apply(G("照片12.jpg")).name, G("12_照片.jpg"));
  EXPECT_EQ(r.Apply(G("abc")).name, G("abc"));
  const Bytes outsideGbk = G("图😀") + "12";  // not matched: kept whole
  EXPECT_EQ(r.Apply(outsideGbk).name, outsideGbk);
}

TEST(RegexReplace, CompileErrorsCountCharacters) {
  struct Case {
    std::string pattern;
    std::size_t offset;
  } cases[] = {
      {"中文)", 2},      // bytes would say 4 (GB18030) or 6 (UTF-8)
      {"照片(\\d+", 6},  // missing ")" is found at the end
      {"[中-", 3},
  };
  for (const auto& c : cases) {
    auto r = RegexReplacer::Compile(G(c.pattern), "", false, true);
    ASSERT_TRUE(std::holds_alternative<RegexCompileError>(r)) << c.pattern;
    const auto& e = std::get<RegexCompileError>(r);
    EXPECT_FALSE(e.message.empty());
    // Offsets count characters: "中文)" fails at the ")" after two characters.
    EXPECT_EQ(e.offset, c.offset) << c.pattern << ": " << e.message;
  }
  auto bad = RegexReplacer::Compile(G("ab") + "\x81", "", false, true);
  ASSERT_TRUE(std::holds_alternative<RegexCompileError>(bad));
  // A name whose bytes do not decode fails at the offset of the first bad byte, after "ab".
  EXPECT_EQ(std::get<RegexCompileError>(bad).offset, 2u);
}

TEST(RegexReplace, FailuresLeaveTheNameAlone) {
  // Catastrophic backtracking ends at the match limit.
  RegexReplacer slow = Make("(a+)+$", "x");
  // 3000 a's followed by "!" can never match "$" after the run, so the engine backtracks until the
  // limit.
  const Bytes longName = Bytes(3000, 'a') + "!.txt";
  const RegexResult limited = slow.Apply(longName);
  EXPECT_EQ(limited.status, RegexStatus::MatchLimit);
  EXPECT_EQ(limited.name, longName);
  // The same object still works afterwards.
  EXPECT_EQ(slow.Apply("aa.txt").name, "x.txt");

  RegexReplacer r = Make("(a)", "$2");
  const RegexResult noGroup = r.Apply("abc.txt");
  // A match whose replacement refers to group 2, which the pattern lacks, fails and keeps the
  // name.
  EXPECT_EQ(noGroup.status, RegexStatus::BadReplacement);
  EXPECT_EQ(noGroup.name, "abc.txt");
  EXPECT_FALSE(noGroup.message.empty());
  // Without a match the bad replacement is never used, so the status is Done.
  EXPECT_EQ(r.Apply("xyz.txt").status, RegexStatus::Done);  // no match, no substitution

  const Bytes broken = "ab\x81.txt";  // the dot is the lead byte's partner
  const RegexResult undecodable = Make("a", "b").Apply(broken);
  EXPECT_EQ(undecodable.status, RegexStatus::Undecodable);
  EXPECT_EQ(undecodable.name, broken);
}
