#include <gtest/gtest.h>

#include "Gb.h"
#include "rules/CaseRules.h"

using namespace ulmaro;

namespace {
const Bytes kShuo = "\xD5\x66";  // 說: its second byte is "f"
}

TEST(CaseRules, ByteWiseFunctions) {
  struct Case {
    Bytes name, upperFirst, alternate, swap;
  } cases[] = {
      {"12 abc.txt", "12 Abc.txt", "12 AbC.tXt", "12 ABC.TXT"},
      {G("中文") + "hello.TXT", G("中文") + "Hello.TXT", G("中文") + "HeLlO.tXt",
       G("中文") + "HELLO.txt"},
      {"2024.123", "2024.123", "2024.123", "2024.123"},
      {"", "", "", ""},
      {"  \t", "  \t", "  \t", "  \t"},
      {kShuo + "a", "\xD5\x46" "a", "\xD5\x46" "a", "\xD5\x46" "A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UpperFirstLetter(c.name), c.upperFirst) << c.name;
    EXPECT_EQ(AlternateCase(c.name), c.alternate) << c.name;
    EXPECT_EQ(SwapCase(c.name), c.swap) << c.name;
  }
}

TEST(CaseRules, UpperEachWordTable) {
  struct Case {
    Bytes name, separator, expected;
  } cases[] = {
      {"hello big WORLD.txt", "", "Hello Big World.txt"},
      {"hello big world.txt", "_", "Hello_Big_World.txt"},
      {" lead", "", " lead"},           // a space at the first byte does nothing
      {"a  b", "-", "A--B"},            // each space of a run is replaced
      {"end ", "_", "End_"},
      {"   ", "_", "   "},
      {kShuo + " x", "", kShuo + " X"},  // characters are lowered by characters: 說 stays
      {"a b", "\xD6\xD0", "A\xD6" "B"},  // only the separator's first byte
  };
  for (const auto& c : cases) EXPECT_EQ(UpperEachWord(c.name, c.separator), c.expected) << c.name;
}
