#include <gtest/gtest.h>

#include <string>

#include "pages/ContentEnabling.h"

using namespace ulmaro;

namespace {

// One letter per control: T when 删除 gets ticked (else .), then for the end
// line, the text to insert, the start character, the end character, the
// trimming of blanks and the removal of blank lines: + enabled, - disabled,
// . left as it is.
std::string Shown(const ContentEnabling& e) {
  const auto state = [](const std::optional<bool>& s) { return !s ? '.' : *s ? '+' : '-'; };
  return std::string{e.tickDelete ? 'T' : '.', state(e.endLine),        state(e.insertText),
                     state(e.startCharacter),  state(e.endCharacter),   state(e.trim),
                     state(e.blankLines)};
}

}  // namespace

TEST(ContentEnabling, TheFirstCaseThatAppliesDecides) {
  struct Case {
    const char* what;
    ContentOptions o;
    const char* expected;
  } cases[] = {
      {"插入", {.insert = true}, ".-+.---"},
      {"插入 beats everything", {true, true, true, true, true, true, true}, ".-+.---"},
      {"提取改名", {.extract = true}, ".--.+--"},
      {"提取改名 beats a character range", {.extract = true, .startChar = true, .trim = true},
       ".--.+--"},
      {"起始字符", {.startChar = true}, ".+-++--"},
      {"终止字符 beats trimming", {.endChar = true, .trim = true, .blankLines = true}, ".+-++--"},
      {"删除行首末空格", {.trim = true}, "T+---.-"},
      {"删除行首末空格 beats blank lines", {.trim = true, .blankLines = true}, "T+---.-"},
      {"删除全部空行, enabled", {.blankLines = true}, "T+----."},
      {"删除全部空行, disabled", {.blankLines = true, .blankLinesEnabled = false}, "T+---++"},
      {"nothing", {}, ".+-++++"},
      {"nothing, blank lines disabled", {.blankLinesEnabled = false}, ".+-++++"},
  };
  for (const auto& c : cases) EXPECT_EQ(Shown(DecideContentEnabling(c.o)), c.expected) << c.what;
}
