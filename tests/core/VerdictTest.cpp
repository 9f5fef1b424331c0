// The preview's verdict against what the run then does, on real
// directories: a row the preview passes must not fail, and a row it marks
// failing must fail.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <sstream>

#include "FakeFileSystem.h"
#include "Gb.h"
#include "CliRunner.h"
#include "TempDir.h"
#include "cli/Cli.h"
#include "pages/ListRename.h"
#include "pages/NameRules.h"
#include "platform/PosixFileSystem.h"
#include "rules/Conversions.h"
#include "rules/InsertDeleteRules.h"
#include "rules/Numbering.h"
#include "rules/ReplaceRule.h"
#include "run/Execution.h"
#include "text/Codec.h"
#include "verdict/Judge.h"
#include "verdict/JudgeRows.h"

using namespace ulmaro;

namespace {

// Runs the command line in `d` with its journal under `state`.
CliRun RunIn(const TempDir& d, const TempDir& state, std::vector<std::string> args) {
  const ScopedEnv journal("XDG_STATE_HOME", state.path());
  return Cli(d, std::move(args));
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

// Each row the preview marks failing (exit 1, a reason on stderr) fails
// when applied, and the others succeed; warnings leave the exit status.
TEST(PreviewAgreesWithTheRun, OnTheCommandLine) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    std::vector<std::string> args;  // the PATHs included
    int status;                     // of the preview
    std::string reason;             // a piece of stderr, UTF-8
    std::size_t failures;           // rows 失败 when applied
  } cases[] = {
      {"a later row must go first", {"1", "2"}, {"number", "--start", "2", "1", "2"}, 1, "须先改名", 1},
      {"a chain in the wrong order",
       {"00", "01", "02"},
       {"number", "--start", "1", "--width", "2", "00", "01", "02"},
       1,
       "须先改名",
       2},
      {"the same chain in its order",
       {"01", "02", "03"},
       {"number", "--start", "0", "--width", "2", "01", "02", "03"},
       0,
       "",
       0},
      {"a case change onto another file", {"x.txt", "X.TXT"}, {"convert", "upper", "--", "x.txt"}, 1,
       "同一目录中已有其他项使用此新名", 1},
      {"a case change onto a free name", {"x.txt"}, {"convert", "upper", "--", "x.txt"}, 0, "", 0},
      {"one directory spelled two ways", {"a/f1.txt", "a/f2.txt"},
       {"delete", "--count", "1", "--from-end", "a/f1.txt", "./a/f2.txt"}, 1, "新名重复", 1},
      {"with a doubled slash", {"a/f1.txt", "a/f2.txt"},
       {"delete", "--count", "1", "--from-end", "a/f1.txt", "a//f2.txt"}, 1, "新名重复", 1},
      {"a position inside a character", {"中a"}, {"insert", "--text", "X", "--at", "2", "--", "中a"}, 0,
       "位置落在字符中间", 0},
      {"a deletion inside a character", {"åbc.txt"}, {"delete", "--count", "1", "--at", "2", "--", "åbc.txt"},
       0, "位置落在字符中间", 0},
      {"a case swap of second bytes", {"和製漢語"}, {"convert", "swap", "--", "和製漢語"}, 0,
       "会改变非字母字符", 0},
      {"a swap of letters alone", {"abc中"}, {"convert", "swap", "--", "abc中"}, 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir d, state;
    for (const std::string& f : c.files) {
      if (f.find('/') != std::string::npos) d.MakeDir(f.substr(0, f.find('/')));
      d.WriteFile(f, f);
    }
    CliRun r = RunIn(d, state, c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.reason.empty())
      EXPECT_EQ(r.err, "");
    else
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    std::vector<std::string> apply = c.args;
    apply.insert(apply.begin() + 1, "--apply");
    r = RunIn(d, state, apply);
    EXPECT_EQ(Count(r.out, "\t失败"), c.failures) << r.out << r.err;
    EXPECT_EQ(r.status, c.failures ? 1 : 0);
  }
}

TEST(PreviewAgreesWithTheRun, RenameByListNamesEntriesThatMayBeGone) {
  TempDir d, state;
  d.WriteFile("a.txt", "a");
  d.WriteFile("b.txt", "b");
  d.WriteFile("old.lst", "a.txt\ngone.txt\nb.txt\na.txt\n");
  d.WriteFile("new.lst", "c\nd\ne\nf\n");
  const std::vector<std::string> args = {"list", "--old-list", "old.lst", "--new-list", "new.lst",
                                         "p1", "p2", "p3", "p4"};
  for (const char* p : {"p1", "p2", "p3", "p4"}) d.WriteFile(p, "");
  CliRun r = RunIn(d, state, args);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("gone.txt → d.txt: 原项不存在"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("a.txt → f.txt: 前面一项已将同一原项改名"), std::string::npos) << r.err;
  EXPECT_EQ(Count(r.err, "\n"), 2u) << r.err;
  std::vector<std::string> apply = args;
  apply.insert(apply.begin() + 1, "--apply");
  r = RunIn(d, state, apply);
  EXPECT_EQ(r.out, "a.txt\tc.txt\t成功\ngone.txt\td.txt\t失败\nb.txt\te.txt\t成功\na.txt\tf.txt\t失败\n");
}

// ":" and "\" are characters of a name here: no rule splits the name at
// them, and none drops them from the name on disk.
TEST(PreviewAgreesWithTheRun, ColonsAndBackslashesAreCharactersOfTheName) {
  const Bytes meeting = G("会议 10:30.txt"), reply = G("Re: 报告.eml");
  EXPECT_EQ(ExtractFileName(reply), reply);
  EXPECT_EQ(ExtractFileName("a/b:c"), "b:c");
  EXPECT_EQ(ExtractFileExt("a.b\\c"), ".b\\c");
  EXPECT_EQ(ExtractFileExt("a:b.txt"), ".txt");
  EXPECT_EQ(ConvertName(Conversion::Pinyin, reply, ""), "Re: BaoGao.eml");
  EXPECT_NE(ConvertName(Conversion::Pinyin, meeting, "").find(" 10:30.txt"), std::string::npos);
  EXPECT_EQ(InsertInName(meeting, "X", 1, false), "X" + meeting);
  EXPECT_EQ(InsertInName("a?b.txt", "_v:2", 1, true), "a?b_v2.txt");  // the typed text alone
  EXPECT_EQ(DeleteFromName("a<b>.txt", 1, 1, false), "<b>.txt");
  EXPECT_EQ(NumberedName(reply, "i:m\\g", "", true, "7", 1), "img7" + reply);
  EXPECT_EQ(NumberedName("x:y.tar", "p", "s|", false, "1", 2), "p01s.tar");
  EXPECT_EQ(ChangeNameExt(reply, "bak"), G("Re: 报告.bak"));
  // The numbering's quick path for ASCII names gives what the slow one gives.
  Bytes out;
  for (const bool keep : {false, true}) {
    for (const char* name : {"a:b.c", "x\\y", "Re: t.eml", "q?.z"}) {
      NumberedNameInto(out, name, "p", "s", keep, "3", 2, true);
      EXPECT_EQ(out, NumberedName(name, "p", "s", keep, "3", 2)) << name;
    }
  }
}

// What a rule that works by bytes tells the judge, and how both judges show it.
TEST(PreviewAgreesWithTheRun, ByteRulesWarnWhereTheyBreakACharacter) {
  bool splits = false;
  EXPECT_EQ(InsertInName(G("中a"), "X", 2, false, &splits), G("諼衋"));
  EXPECT_TRUE(splits);
  InsertInName(G("中a"), "X", 3, false, &splits);
  EXPECT_FALSE(splits);
  InsertInName(G("中a"), "X", 2, true, &splits);
  EXPECT_FALSE(splits);
  DeleteFromName(G("ab中.txt"), 1, 1, true, &splits);  // the last byte of 中
  EXPECT_TRUE(splits);
  DeleteFromName(G("ab中.txt"), 2, 1, true, &splits);
  EXPECT_FALSE(splits);
  DeleteFromName(G("a中b"), 1, 2, false, &splits);
  EXPECT_TRUE(splits);
  DeleteFromName(G("a中b"), 2, 1, false, &splits);  // ends inside 中
  EXPECT_TRUE(splits);
  DeleteFromName(G("a中b"), 9, 1, false, &splits);  // nothing removed
  EXPECT_FALSE(splits);

  const Bytes kanji = G("和製漢語");
  const Bytes swapped = ConvertName(Conversion::Swap, kanji, "");
  EXPECT_EQ(swapped, G("和裊滺誾"));  // kept as the rule gives it
  EXPECT_TRUE(ChangesNonLetter(Conversion::Swap, kanji, swapped));
  EXPECT_FALSE(ChangesNonLetter(Conversion::Swap, G("ab中"), ConvertName(Conversion::Swap, G("ab中"), "")));
  EXPECT_FALSE(ChangesNonLetter(Conversion::Upper, kanji, ConvertName(Conversion::Upper, kanji, "")));

  FakeFileSystem fs;
  fs.AddDir("/d");
  RenameQueue q = {QueueRow("/d", "和製"), QueueRow("/d", "b")};
  PreviewInsert(q, {"X", 2, false}, fs);
  EXPECT_EQ(q[0].Verdict, RowVerdict::SplitsCharacter);
  EXPECT_EQ(q[1].Verdict, RowVerdict::Ready);
  JudgeScope scope = JudgeScope::Rows(0, 2);
  PreviewConversion(q, {Conversion::Swap, "", {}}, fs, &scope);
  ASSERT_TRUE(scope.verdicts);
  EXPECT_EQ(*scope.verdicts, (std::vector<RowVerdict>{RowVerdict::ChangesNonLetter, RowVerdict::Ready}));
  JudgeQueue(q, fs);
  EXPECT_EQ(q[0].Verdict, RowVerdict::ChangesNonLetter);
  EXPECT_TRUE(IsWarning(q[0].Verdict));
  // A failing verdict outranks the caution.
  fs.AddFile("/d/和裊");
  fs.AddFile("/d/和製");
  JudgeQueue(q, fs);
  EXPECT_EQ(q[0].Verdict, RowVerdict::Taken);
}

// Both judges on real directories: one directory under two spellings, and
// a case change whose target is another entry or the row's own.
TEST(PreviewAgreesWithTheRun, JudgesKnowEntriesByIdentity) {
  TempDir d;
  d.MakeDir("a");
  d.WriteFile("a/f1.txt", "");
  d.WriteFile("a/f2.txt", "");
  d.WriteFile("a/x.txt", "");
  d.WriteFile("a/X.TXT", "");
  d.WriteFile("a/y.txt", "");
  ASSERT_EQ(::symlink("a", (d / "link").bytes().c_str()), 0);
  PosixFileSystem fs;
  const std::string a = d.path() + "/a";
  RenameQueue q = {QueueRow(a, "f1.txt", "f.txt"), QueueRow(d.path() + "/./a", "f2.txt", "f.txt"),
                   QueueRow(d.path() + "/link", "x.txt", "X.TXT"), QueueRow(a + "/", "y.txt", "Y.TXT")};
  const auto some = JudgeRows(q, 0, q.size(), fs);
  JudgeQueue(q, fs);
  const std::vector<RowVerdict> expected = {RowVerdict::Ready, RowVerdict::Duplicate, RowVerdict::Taken,
                                            RowVerdict::Ready};
  ASSERT_TRUE(some);
  EXPECT_EQ(*some, expected);
  for (std::size_t i = 0; i < q.size(); ++i) EXPECT_EQ(q[i].Verdict, expected[i]) << i;

  // A volume that ignores case finds the row's own entry under the new name.
  struct Folding : FakeFileSystem {
    bool Exists(const NativePath& p) override {
      return FakeFileSystem::Exists(p) || FakeFileSystem::Exists(NativePath(Lower(p.bytes())));
    }
    std::optional<FileId> Identify(const NativePath& p) override {
      return FakeFileSystem::Identify(NativePath(Lower(p.bytes())));
    }
    static std::string Lower(std::string s) {
      for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      return s;
    }
  } folding;
  folding.AddDir("/d");
  folding.AddFile("/d/x.txt");
  RenameQueue own = {QueueRow("/d", "x.txt", "X.TXT")};
  JudgeQueue(own, folding);
  EXPECT_EQ(own[0].Verdict, RowVerdict::Ready);
  EXPECT_EQ((*JudgeRows(own, 0, 1, folding))[0], RowVerdict::Ready);
}

TEST(PreviewAgreesWithTheRun, ARowBlockedByALaterOneFails) {
  FakeFileSystem fs;
  fs.AddDir("/d");
  for (const char* n : {"03", "02", "01", "x"}) fs.AddFile(std::string("/d/") + n);
  RenameQueue q = {QueueRow("/d", "03", "02"), QueueRow("/d", "02", "01"), QueueRow("/d", "01", "00"),
                   QueueRow("/d", "x", "03")};  // 03 stays: row 0 fails
  JudgeQueue(q, fs);
  const auto some = JudgeRows(q, 0, q.size(), fs);
  const std::vector<RowVerdict> expected = {RowVerdict::BlockedByOrder, RowVerdict::BlockedByOrder,
                                            RowVerdict::Ready, RowVerdict::Taken};
  ASSERT_TRUE(some);
  EXPECT_EQ(*some, expected);
  for (std::size_t i = 0; i < q.size(); ++i) EXPECT_EQ(q[i].Verdict, expected[i]) << i;
  EXPECT_EQ(CountVerdicts(q).failing, 3u);
  RenameQueue run = q;
  ExecuteQueue(run, false, fs, nullptr);
  for (std::size_t i = 0; i < q.size(); ++i)
    EXPECT_EQ(run[i].Result == RowResult::Failed, IsFailing(q[i].Verdict)) << i;
}

// For random queues on a real directory and every rule, a row's preview is
// failing exactly when the run then fails it. Names meet on purpose: chains,
// swaps, case variants, duplicates, hidden and Chinese names, characters
// split by byte positions, and one directory under two spellings.
TEST(PreviewAgreesWithTheRun, RandomQueuesOnDisk) {
  const std::vector<std::string> pool = {"a",  "b",    "c",      "A",     "B",    "a.txt", "A.TXT",
                                         "b.txt", ".h", "甲",   "乙.txt", "01",  "02",   "03",
                                         "x:y", "中a", "和製.md", "Re: 报告.eml", "ab", "AB"};
  std::uint32_t seed = 20240611;
  const auto next = [&seed](std::size_t bound) {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<std::size_t>((seed >> 8) % static_cast<std::uint32_t>(bound));
  };
  const auto pick = [&](const std::vector<std::string>& from) { return from[next(from.size())]; };
  const std::vector<std::string> typed = {"a", "b", "A", "x", "0", "中", ".", "?"};
  PosixFileSystem fs;
  std::size_t failing = 0, rows = 0;
  for (int round = 0; round < 400; ++round) {
    TempDir d;
    const Bytes dir = G(d.path());
    std::vector<std::string> present;
    for (const std::string& n : pool)
      if (next(2) == 0) {
        d.WriteFile(n, "");
        present.push_back(n);
      }
    if (present.empty()) continue;
    // The queue: entries on disk in random order, each once.
    RenameQueue q;
    std::vector<std::string> left = present;
    for (std::size_t k = 1 + next(present.size()); k > 0; --k) {
      const std::size_t i = next(left.size());
      q.push_back(QueueRow(next(4) == 0 ? d.path() + "/." : d.path(), left[i]));
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
    }
    const int rule = static_cast<int>(next(8));
    SCOPED_TRACE("round " + std::to_string(round) + " rule " + std::to_string(rule));
    switch (rule) {
      case 0:  // names chosen outright, as a list or an edit gives them
        for (QueueItem& r : q) {
          r.NewName = G(pick(pool));
          r.Caution = NameCaution::None;
        }
        JudgeQueue(q, fs);
        break;
      case 1:
        PreviewReplace(q, {G(pick(typed)), G(pick(typed)), next(2) == 0, next(2) == 0},
                       DirectoryAtRowPath(q, fs), fs);
        break;
      case 2: PreviewExtension(q, {G(pick(typed))}, fs); break;
      case 3:
        PreviewInsert(q, {G(pick(typed)), static_cast<std::int32_t>(next(6)), next(3) == 0}, fs);
        break;
      case 4:
        PreviewDelete(q, {static_cast<std::int32_t>(1 + next(3)), static_cast<std::int32_t>(1 + next(4)),
                          next(2) == 0},
                      fs);
        break;
      case 5: {
        NumberingOptions o;
        o.startText = std::to_string(next(4));
        o.width = static_cast<std::int32_t>(1 + next(2));
        o.keepName = next(2) == 0;
        if (next(2) == 0) o.prefix = "0";
        PreviewNumbering(q, o, fs);
        break;
      }
      default:
        PreviewConversion(q, {static_cast<Conversion>(next(9)), next(2) == 0 ? "_" : "", {}}, fs);
        break;
    }
    const auto onScreen = JudgeRows(q, 0, q.size(), fs);
    RenameQueue run = q;
    ExecuteQueue(run, false, fs, nullptr);
    std::string shown;
    for (std::size_t i = 0; i < q.size(); ++i)
      shown += q[i].Path.str().substr(d.path().size()) + ":" + q[i].OriginalName + ">" + q[i].NewName +
               "=" + std::to_string(static_cast<int>(q[i].Verdict)) + "/" +
               std::to_string(static_cast<int>(run[i].Failure)) + " ";
    for (std::size_t i = 0; i < q.size(); ++i) {
      if (onScreen) {
        EXPECT_EQ((*onScreen)[i], q[i].Verdict) << "row " << i << ": " << shown;
      }
      EXPECT_EQ(IsFailing(q[i].Verdict), run[i].Result == RowResult::Failed)
          << "row " << i << " verdict " << static_cast<int>(q[i].Verdict) << " failure "
          << static_cast<int>(run[i].Failure) << ": " << shown;
      failing += IsFailing(q[i].Verdict);
      ++rows;
    }
  }
  // The queues must reach both outcomes often.
  EXPECT_GT(failing, rows / 10);
  EXPECT_LT(failing, rows * 9 / 10);
}

// For a run that orders renames by what they free: chains in any order and
// cycles go ahead; a chain that ends on a name held on disk fails whole.
TEST(PreviewAgreesWithTheRun, InDependencyOrderAChainGoesAheadInAnyOrder) {
  FakeFileSystem fs;
  fs.AddDir("/d");
  for (const char* n : {"00", "01", "02", "a", "b", "p", "q", "held"}) fs.AddFile(std::string("/d/") + n);
  using V = RowVerdict;
  const struct {
    const char *from, *to;
    V ordered, dependent;
  } rows[] = {
      {"00", "01", V::BlockedByOrder, V::ReadyInOrder},  // the chain 00→01→02→03
      {"01", "02", V::BlockedByOrder, V::ReadyInOrder},
      {"02", "03", V::Ready, V::Ready},
      {"a", "b", V::BlockedByOrder, V::ReadyInOrder},  // a swap
      {"b", "a", V::Taken, V::ReadyInOrder},
      {"p", "q", V::BlockedByOrder, V::Taken},  // ends on a name held on disk
      {"q", "held", V::Taken, V::Taken},
      {"x", "03", V::Duplicate, V::Duplicate},
  };
  RenameQueue q;
  for (const auto& r : rows) q.push_back(QueueRow("/d", r.from, r.to));
  fs.AddFile("/d/x");
  JudgeQueue(q, fs);
  for (std::size_t i = 0; i < q.size(); ++i) EXPECT_EQ(q[i].Verdict, rows[i].ordered) << i;
  const JudgeOptions dependent{true};
  JudgeQueue(q, fs, dependent);
  for (std::size_t i = 0; i < q.size(); ++i) EXPECT_EQ(q[i].Verdict, rows[i].dependent) << i;
  EXPECT_FALSE(JudgeRows(q, 0, 2, fs, dependent));  // only the whole queue tells
}
