#include <gtest/gtest.h>

#include "content/ContentEnabling.h"

using namespace ulmaro;

namespace {
constexpr std::optional<bool> kKeep = std::nullopt;
constexpr std::optional<bool> On = true, Off = false;
}  // namespace

// What the content page enables for each combination that decides it; the
// first matching line of the decision wins, so the later options of a row
// are ignored when an earlier one is ticked.
TEST(ContentEnabling, DecisionTable) {
  struct Case {
    const char* what;
    ContentOptions in;
    ContentEnabling out;
  } cases[] = {
      {"nothing ticked", {}, {false, On, Off, On, On, On, On}},
      {"insert", {.insert = true}, {false, Off, On, kKeep, Off, Off, Off}},
      {"insert wins over extract and trimming",
       {.insert = true, .extract = true, .trim = true},
       {false, Off, On, kKeep, Off, Off, Off}},
      {"extract", {.extract = true}, {false, Off, Off, kKeep, On, Off, Off}},
      {"extract wins over a start character",
       {.extract = true, .startChar = true},
       {false, Off, Off, kKeep, On, Off, Off}},
      {"start character", {.startChar = true}, {false, On, Off, On, On, Off, Off}},
      {"end character", {.endChar = true}, {false, On, Off, On, On, Off, Off}},
      {"characters win over trimming",
       {.startChar = true, .trim = true},
       {false, On, Off, On, On, Off, Off}},
      {"trim ticks delete", {.trim = true}, {true, On, Off, Off, Off, kKeep, Off}},
      {"trim wins over blank lines",
       {.trim = true, .blankLines = true},
       {true, On, Off, Off, Off, kKeep, Off}},
      {"blank lines, enabled", {.blankLines = true}, {true, On, Off, Off, Off, Off, kKeep}},
      {"blank lines ticked while disabled",
       {.blankLines = true, .blankLinesEnabled = false},
       {true, On, Off, Off, Off, On, On}},
      {"a disabled unticked box changes nothing",
       {.blankLinesEnabled = false},
       {false, On, Off, On, On, On, On}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ContentEnabling e = DecideContentEnabling(c.in);
    EXPECT_EQ(e.tickDelete, c.out.tickDelete);
    EXPECT_EQ(e.endLine, c.out.endLine);
    EXPECT_EQ(e.insertText, c.out.insertText);
    EXPECT_EQ(e.startCharacter, c.out.startCharacter);
    EXPECT_EQ(e.endCharacter, c.out.endCharacter);
    EXPECT_EQ(e.trim, c.out.trim);
    EXPECT_EQ(e.blankLines, c.out.blankLines);
  }
}
