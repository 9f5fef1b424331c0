// The command line's newer rules and options: the Chinese text conversions,
// pinyin readings, regular expressions, sorting, folders walked, presets.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "FakeFileSystem.h"
#include "PhotoFixture.h"
#include "CliRunner.h"
#include "TempDir.h"
#include "cli/Cli.h"
#include "platform/PosixFileSystem.h"
#include "presets/PresetKeys.h"
#include "presets/Presets.h"

using namespace ulmaro;

namespace {


// Used where only part of the output is pinned, such as help text or an error message that also
// carries a path or a reason.
bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// None of these runs passes --apply; each prints one row, the old name, a tab and the new name.
TEST(CliConvert, ChineseTextModesAndPinyinReadings) {
  TempDir d;
  // Every name is created first, so each case's argument exists in d.
  for (const char* n : {"发财.txt", "頭髮.txt", "软件.txt", "ＡＢ１.txt", "ab.txt", "e\xCC\x81.txt", "重庆.txt"})
    d.WriteFile(n, "");
  struct Case {
    std::vector<std::string> args;
    std::string name, expected;
  };
  const std::vector<Case> cases = {
      {{"s2t"}, "发财.txt", "發財.txt"},
      {{"t2s"}, "頭髮.txt", "头发.txt"},
      {{"s2twp"}, "软件.txt", "軟體.txt"},  // by phrase, as Taiwan writes it
      {{"s2hk"}, "发财.txt", "發財.txt"},
      {{"hk2s"}, "頭髮.txt", "头发.txt"},
      {{"halfwidth"}, "ＡＢ１.txt", "AB1.txt"},
      {{"fullwidth"}, "ab.txt", "ａｂ.txt"},
      {{"nfc"}, "e\xCC\x81.txt", "\xC3\xA9.txt"},
      {{"pinyin"}, "重庆.txt", "ZhongQing.txt"},
      {{"pinyin", "--words"}, "重庆.txt", "ChongQing.txt"},
      {{"pinyin", "--words", "--initials"}, "重庆.txt", "CQ.txt"},
  };
  // The command line is "convert", then the mode with its flags, then the name.
  for (const Case& c : cases) {
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(c.name);
    const CliRun r = Cli(d, args);
    EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.out, c.name + "\t" + c.expected + "\n") << c.args[0];
  }
  // The modes the help names are those the command takes.
  const CliRun help = Cli(d, {"convert", "--help"});
  // Keeps the help text in step with the modes and flags the parser accepts.
  for (const char* word : {"s2twp", "tw2sp", "halfwidth", "nfc", "--words", "--initials"})
    EXPECT_TRUE(Contains(help.out, word)) << word;
  EXPECT_TRUE(Contains(Cli(d, {"--help"}).out, "hk2s"));
  // In the cases above, --words and --initials appear only with pinyin, and gbk is no mode; each
  // run must end with status 2 and print no row.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"convert", "upper", "--words", "ab.txt"},
           {"convert", "s2t", "--initials", "ab.txt"},
           {"convert", "gbk", "ab.txt"}}) {
    const CliRun r = Cli(d, bad);
    EXPECT_EQ(r.status, 2) << bad[1];
    EXPECT_EQ(r.out, "");
  }
}

TEST(CliRegex, ReplacesByPatternAndReportsItsFaults) {
  TempDir d;
  // Thirty 'a' followed by '!': with the pattern (a+)+$ no match can succeed, so the nested groups
  // try split after split of the run, which lets the step limit be reached.
  const std::string slow = std::string(30, 'a') + "!.txt";
  for (const std::string& n : {std::string("IMG_0042.jpg"), std::string("图片.png"), slow}) d.WriteFile(n, "");
  struct Case {
    std::vector<std::string> options;
    std::string name, expected;
  };
  // $1 names a numbered group and ${n} a named one. With --ignore-case --all every letter of IMG
  // becomes #, yet .jpg stays although [a-z] matches it.
  const std::vector<Case> cases = {
      {{"--find", "IMG_(\\d+)", "--with", "P$1"}, "IMG_0042.jpg", "P0042.jpg"},
      {{"--find", "(?<n>\\d+)", "--with", "${n}_x"}, "IMG_0042.jpg", "IMG_0042_x.jpg"},
      {{"--find", "^.", "--with", "X"}, "图片.png", "X片.png"},  // "." is a whole character
      {{"--find", "[a-z]", "--with", "#", "--ignore-case", "--all"}, "IMG_0042.jpg", "###_0042.jpg"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"replace", "--regex"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(c.name);
    const CliRun r = Cli(d, args);
    // options[1] is the pattern, which names the failing case.
    EXPECT_EQ(r.status, 0) << c.options[1] << ": " << r.err;
    EXPECT_EQ(r.out, c.name + "\t" + c.expected + "\n") << c.options[1];
  }
  // A pattern that does not compile: where, in characters, and nothing else.
  CliRun r = Cli(d, {"replace", "--regex", "--find", "图(", "--with", "x", "图片.png"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  // rfind from position 0 returning 0 is a starts-with test.
  EXPECT_EQ(r.err.rfind("ulmaro-rename: 正则表达式有误（第 3 个字符处）：", 0), 0u) << r.err;
  // The only newline is the last byte, so the message is a single line.
  EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
  // A replacement naming a group the pattern lacks.
  r = Cli(d, {"replace", "--regex", "--find", "IMG", "--with", "$5", "--apply", "IMG_0042.jpg"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(d.Exists("IMG_0042.jpg"));
  // Matching that runs out of steps: the row keeps its name and says why;
  // the other rows go ahead.
  r = Cli(d, {"replace", "--regex", "--find", "(a+)+$", "--with", "x", slow, "IMG_0042.jpg"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, slow + "\t" + slow + "\nIMG_0042.jpg\tIMG_0042.jpg\n");
  EXPECT_TRUE(Contains(r.err, slow + " → " + slow + ": 正则表达式过于复杂")) << r.err;
  // --extension is refused together with --regex.
  EXPECT_EQ(Cli(d, {"replace", "--regex", "--extension", "x", "图片.png"}).status, 2);
}

// Contents are 1, 3 and 2 bytes, so size order differs from both name orders.
TEST(CliSort, RowsAndTheirEntriesMoveTogether) {
  TempDir d;
  d.WriteFile("b10.txt", "1");
  d.WriteFile("b9.txt", "333");
  d.WriteFile("a.txt", "22");
  struct Case {
    std::vector<std::string> sort;
    std::string out;
  };
  // natural puts b9 before b10, while name compares bytes and '1' sorts before '9'. Sizes 1, 2 and
  // 3 give b10, a, b9.
  const std::vector<Case> cases = {
      {{"--sort", "natural"}, "a.txt\t0.txt\nb9.txt\t1.txt\nb10.txt\t2.txt\n"},
      {{"--sort", "name"}, "a.txt\t0.txt\nb10.txt\t1.txt\nb9.txt\t2.txt\n"},
      {{"--sort", "natural", "--reverse"}, "b10.txt\t0.txt\nb9.txt\t1.txt\na.txt\t2.txt\n"},
      {{"--sort", "size"}, "b10.txt\t0.txt\na.txt\t1.txt\nb9.txt\t2.txt\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"number"};
    args.insert(args.end(), c.sort.begin(), c.sort.end());
    args.insert(args.end(), {"b10.txt", "b9.txt", "a.txt"});
    const CliRun r = Cli(d, args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out) << c.sort[1];
  }
  // Applied: each entry gets the name shown beside it.
  const TempDir state;
  const ScopedEnv env("XDG_STATE_HOME", state.path());
  const CliRun r = Cli(d, {"number", "--sort", "size", "--reverse", "--apply", "b10.txt", "b9.txt", "a.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Reversed by size: b9 (3 bytes) gets 0, a gets 1 and b10 gets 2. Reading 0.txt as "333" shows
  // that the file moved with its row.
  EXPECT_EQ(r.out, "b9.txt\t0.txt\t成功\na.txt\t1.txt\t成功\nb10.txt\t2.txt\t成功\n");
  EXPECT_EQ(d.ReadFile("0.txt"), "333");
  EXPECT_EQ(d.ReadFile("2.txt"), "1");
  // "colour" is no sort key, and --reverse without --sort is refused.
  for (const std::vector<std::string>& bad : std::vector<std::vector<std::string>>{
           {"number", "--sort", "colour", "0.txt"}, {"number", "--reverse", "0.txt"}}) {
    const CliRun b = Cli(d, bad);
    EXPECT_EQ(b.status, 2) << bad[1];
  }
}

namespace {

// The date tag is written only when taken is given, so a null taken makes an undated photo.
void Photo(const TempDir& d, const std::string& name, const char* taken) {
  std::vector<std::pair<const char*, const char*>> tags;
  if (taken) tags.emplace_back("Exif.Photo.DateTimeOriginal", taken);
  WritePhoto(d.path() + "/" + name, tags);
}

}  // namespace

TEST(CliSort, ByTheDateTakenWithUndatedRowsLast) {
  TempDir d;
  Photo(d, "a.jpg", nullptr);
  Photo(d, "b.jpg", "2024:03:03 09:05:07");
  Photo(d, "c.jpg", "2023:12:31 23:59:59");
  CliRun r = Cli(d, {"number", "--sort", "taken", "a.jpg", "b.jpg", "c.jpg"});
  EXPECT_EQ(r.status, 0) << r.err;
  // c (2023) comes before b (2024); a has no date and is last.
  EXPECT_EQ(r.out, "c.jpg\t0.jpg\nb.jpg\t1.jpg\na.jpg\t2.jpg\n");
  r = Cli(d, {"number", "--sort", "taken", "--reverse", "a.jpg", "b.jpg", "c.jpg"});
  // --reverse flips only the dated rows, and a stays last.
  EXPECT_EQ(r.out, "b.jpg\t0.jpg\nc.jpg\t1.jpg\na.jpg\t2.jpg\n");
}

TEST(CliRecursive, FoldersGiveWayToTheFilesBelowThem) {
  TempDir d;
  d.MakeDir("album");
  d.MakeDir("album/2");
  d.MakeDir("album/10");
  d.WriteFile("album/x.jpg", "");
  d.WriteFile("album/note.txt", "");
  d.WriteFile("album/2/y.JPG", "");
  d.WriteFile("album/10/z.jpg", "");
  d.WriteFile("loose.jpg", "");
  // The mask *.jpg also takes y.JPG and leaves note.txt out, and folder 2 is listed before 10.
  // Only files are renamed, not the folders.
  CliRun r = Cli(d, {"insert", "--recursive", "--mask", "*.jpg", "--text", "_", "--append", "album/", "loose.jpg"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "x.jpg\tx_.jpg\ny.JPG\ty_.JPG\nz.jpg\tz_.jpg\nloose.jpg\tloose_.jpg\n");
  r = Cli(d, {"insert", "--recursive", "--text", "_", "--append", "album"});
  // Without a mask, note.txt is included.
  EXPECT_TRUE(Contains(r.out, "note.txt\tnote_.txt\n")) << r.out;
  // Applied, each file is renamed in its own folder.
  const TempDir state;
  const ScopedEnv env("XDG_STATE_HOME", state.path());
  // The counter runs on across folders in walk order, and each file keeps its folder.
  r = Cli(d, {"number", "--recursive", "--mask", "*.jpg", "--prefix", "p", "--apply", "album"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(d.Exists("album/p0.jpg") && d.Exists("album/2/p1.JPG") && d.Exists("album/10/p2.jpg"));
  // A folder given without --recursive is a usage error.
  EXPECT_EQ(Cli(d, {"insert", "--mask", "*.jpg", "--text", "_", "--append", "album"}).status, 2);
  // A mask matching nothing ends with status 1 and no rows.
  r = Cli(d, {"insert", "--recursive", "--mask", "*.gif", "--text", "_", "--append", "album"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
}

TEST(CliRecursive, AnUnreadableFolderIsNamedOnceAndTheRestGoes) {
  // The fake file system lets a folder refuse to be listed, which a real temp folder cannot do
  // reliably.
  FakeFileSystem fs;
  fs.AddDir("/top");
  fs.AddFile("/top/a.txt");
  fs.AddDir("/top/locked");
  fs.AddFile("/top/locked/hidden.txt");
  fs.unlistable.insert("/top/locked");
  const std::vector<std::string> args = {"insert", "--recursive", "--text", "_", "--append", "/top", "/top"};
  std::ostringstream out, err;
  // The unreadable folder is reported once on stderr, but the status stays 0 because a.txt went
  // ahead.
  EXPECT_EQ(RunCli(Args(args.begin(), args.end()), fs, out, err), 0);
  EXPECT_EQ(out.str(), "a.txt\ta_.txt\n");  // a folder given twice is walked once
  EXPECT_EQ(err.str(), "ulmaro-rename: /top/locked: 无法读取文件夹，未列出其中的文件 (cannot be read; its files are left out)\n");
}

TEST(CliPresets, FillWhatIsNotTypedAndAreListed) {
  TempDir d, config;
  const ScopedEnv env("XDG_CONFIG_HOME", config.path());
  // The store is opened on the folder the command line reads under XDG_CONFIG_HOME, so presets
  // saved here are the ones --preset finds.
  PresetStore store(NativePath(config.path() + "/ulmaro"));
  std::string error;
  PresetSettings photos;
  // Keys are the control names each page stores; the expected rows below show their effect.
  photos[std::string(kReplacePresetPage)] = {{"LabeledEdit4", "IMG"}, {"LabeledEdit5", "照片"},
                                             {"CheckBox5", "1"},       {"CheckBox6", "0"},
                                             {"CheckBox19", "0"},      {"LabeledEdit6", "_"},
                                             {"SpinEdit3", "2"},       {"CheckBox7", "1"}};
  photos[std::string(kNumberingPresetPage)] = {{"LabeledEdit1", "p"}, {"SpinEdit1", "3"}, {"LabeledEdit3", "7"}};
  photos[std::string(kConversionPresetPage)] = {{"PinyinWordsCheck", "1"}, {"Edit1", "_"}, {"CheckBox4", "1"}};
  ASSERT_TRUE(store.Save("照片", photos, &error)) << error;
  PresetSettings ext;
  ext[std::string(kReplacePresetPage)] = {{"LabeledEdit4", "IMG"}, {"LabeledEdit5", "jpeg"}, {"CheckBox19", "1"}};
  ASSERT_TRUE(store.Save("ext", ext, &error)) << error;

  d.WriteFile("img_1.jpg", "");
  d.WriteFile("重庆 a.txt", "");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  // A typed --find or --with overrides the preset's value. In the ext case, typing both leaves
  // .jpg, although ext alone gives .jpeg.
  const std::vector<Case> cases = {
      {{"replace", "--preset", "照片"}, "img_1.jpg\t照片_1.jpg\n"},
      {{"replace", "--preset", "照片", "--with", "X"}, "img_1.jpg\tX_1.jpg\n"},  // typed wins
      {{"replace", "--preset", "ext"}, "img_1.jpg\timg_1.jpeg\n"},
      {{"replace", "--preset", "ext", "--find", "_", "--with", "-"}, "img_1.jpg\timg-1.jpg\n"},
      {{"insert", "--preset", "照片"}, "img_1.jpg\timg_1_.jpg\n"},
      {{"insert", "--preset", "照片", "--at", "1"}, "img_1.jpg\t_img_1.jpg\n"},  // --at keeps 追加 out
      {{"number", "--preset", "照片"}, "img_1.jpg\tp007.jpg\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    args.push_back("img_1.jpg");
    const CliRun r = Cli(d, args);
    EXPECT_EQ(r.status, 0) << c.args[0] << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.args[0] << " " << c.args.back();
  }
  // Only the options of the mode typed.
  CliRun r = Cli(d, {"convert", "pinyin", "--preset", "照片", "重庆 a.txt"});
  EXPECT_EQ(r.out, "重庆 a.txt\tChongQing a.txt\n") << r.err;
  r = Cli(d, {"convert", "upper-words", "--preset", "照片", "重庆 a.txt"});
  EXPECT_EQ(r.out, "重庆 a.txt\t重庆_A.txt\n") << r.err;

  r = Cli(d, {"presets"});
  EXPECT_EQ(r.status, 0) << r.err;
  // Each line is the preset name, a tab, then its pages joined by commas in sorted order; ext
  // comes before 照片 by byte order.
  EXPECT_EQ(r.out, "ext\treplace\n照片\tconversion,numbering,replace\n");
  r = Cli(d, {"replace", "--preset", "无此方案", "img_1.jpg"});
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.err, "no preset named \"无此方案\"")) << r.err;
  // A damaged file is named, never half read.
  std::ofstream(config.path() + "/ulmaro/presets.json", std::ios::app) << "{\"page\":";
  r = Cli(d, {"presets"});
  // Listing fails with status 1 and prints no partial list.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(Contains(r.err, "方案文件")) << r.err;
  r = Cli(d, {"replace", "--preset", "照片", "img_1.jpg"});
  // A run that needs a preset fails as a usage error, with status 2.
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.err, "方案文件")) << r.err;
}

TEST(CliReorder, ShiftsAndSwapsGoThroughInDependencyOrder) {
  TempDir d;
  for (const char* n : {"0.txt", "1.txt", "2.txt"}) d.WriteFile(n, n);
  // Queue order: 0 → 1 waits for 1 → 2, which waits for 2 → 3.
  CliRun r = Cli(d, {"number", "--start", "1", "0.txt", "1.txt", "2.txt"});
  // 0→1 targets a name another row still holds, so the run without --reorder fails with status 1.
  EXPECT_EQ(r.status, 1);
  r = Cli(d, {"number", "--start", "1", "--reorder", "0.txt", "1.txt", "2.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const TempDir state;
  const ScopedEnv env("XDG_STATE_HOME", state.path());
  r = Cli(d, {"number", "--start", "1", "--reorder", "--apply", "0.txt", "1.txt", "2.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "0.txt\t1.txt\t成功\n1.txt\t2.txt\t成功\n2.txt\t3.txt\t成功\n");
  // The contents show each file moved one number up, so the renames ran as 2→3, then 1→2, then
  // 0→1.
  EXPECT_EQ(d.ReadFile("1.txt") + d.ReadFile("2.txt") + d.ReadFile("3.txt"), "0.txt1.txt2.txt");
  // Sorted backwards, 3 and 1 swap names: a cycle.
  r = Cli(d, {"number", "--start", "1", "--sort", "natural", "--reverse", "--reorder", "--apply", "1.txt",
              "2.txt", "3.txt"});
  EXPECT_EQ(r.status, 0) << r.err;
  // 1.txt and 3.txt swapped contents, and 2.txt kept its own.
  EXPECT_EQ(d.ReadFile("1.txt") + d.ReadFile("2.txt") + d.ReadFile("3.txt"), "2.txt1.txt0.txt");
  EXPECT_TRUE(Contains(Cli(d, {"number", "--help"}).out, "--reorder"));
}

TEST(CliNumber, EachDirectoryCountsOnItsOwn) {
  TempDir d;
  d.MakeDir("a");
  d.MakeDir("b");
  for (const char* n : {"a/x.jpg", "a/y.jpg", "b/z.jpg"}) d.WriteFile(n, "");
  CliRun r = Cli(d, {"number", "--per-directory", "--start", "1", "a/x.jpg", "b/z.jpg", "a/y.jpg"});
  EXPECT_EQ(r.status, 0) << r.err;
  // a counts 1 and 2 and b starts again at 1, while the rows keep the order of the arguments.
  EXPECT_EQ(r.out, "x.jpg\t1.jpg\nz.jpg\t1.jpg\ny.jpg\t2.jpg\n");
  // The last number is counted within each directory.
  r = Cli(d, {"number", "--per-directory", "--recursive", "--start", "2147483646", "."});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "x.jpg\t2147483646.jpg\ny.jpg\t2147483647.jpg\nz.jpg\t2147483646.jpg\n");
  EXPECT_EQ(Cli(d, {"number", "--start", "2147483646", "a/x.jpg", "b/z.jpg", "a/y.jpg"}).status, 2);
}

TEST(CliTemplate, NamesFromFileInformation) {
  const ChinaTime zone;
  TempDir d;
  Photo(d, "a.jpg", "2024:03:03 09:05:07");
  Photo(d, "b.jpg", nullptr);
  Photo(d, "c.jpg", "2023:12:31 23:59:59");
  struct Case {
    std::vector<std::string> options;
    std::string out;
  };
  // Fields can take a format and a width. {taken} on its own gives YYYYMMDD_HHMMSS, and {{ }}
  // writes literal braces.
  const std::vector<Case> cases = {
      {{"--pattern", "{拍摄时间:YYYY年MM月DD日}_{序号:2}"}, "a.jpg\t2024年03月03日_01.jpg\nc.jpg\t2023年12月31日_02.jpg\n"},
      {{"--pattern", "{taken}-{counter}", "--start", "5", "--step", "5", "--width", "3"},
       "a.jpg\t20240303_090507-005.jpg\nc.jpg\t20231231_235959-010.jpg\n"},
      {{"--pattern", "{name}{{x}}"}, "a.jpg\ta{x}.jpg\nc.jpg\tc{x}.jpg\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"template"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"a.jpg", "c.jpg"});
    const CliRun r = Cli(d, args);
    EXPECT_EQ(r.status, 0) << c.options[1] << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.options[1];
  }
  // A photo without a date keeps its name and fails, unless the
  // modification time stands in (a warning).
  CliRun r = Cli(d, {"template", "--pattern", "{拍摄时间:YYYY}", "b.jpg"});
  // b.jpg has no date, so the row keeps its name and the run ends with status 1.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "b.jpg\tb.jpg\n");
  EXPECT_TRUE(Contains(r.err, "b.jpg → b.jpg: 缺少信息：拍摄时间")) << r.err;
  r = Cli(d, {"template", "--pattern", "{拍摄时间:YYYY}", "--fallback", "mtime", "b.jpg"});
  EXPECT_EQ(r.status, 0) << r.err;
  // With --fallback mtime, the modification time stands in and a warning is written, and the
  // status is 0.
  EXPECT_TRUE(Contains(r.err, "无拍摄时间，已用修改时间")) << r.err;
  {
    // Applied, the others go ahead and the run says which kept its name.
    const TempDir state;
    const ScopedEnv env("XDG_STATE_HOME", state.path());
    r = Cli(d, {"template", "--pattern", "{拍摄时间:YYYY}", "--apply", "a.jpg", "b.jpg"});
    EXPECT_EQ(r.status, 1);
    // a.jpg became 2024.jpg although b.jpg failed in the same run.
    EXPECT_TRUE(d.Exists("2024.jpg") && d.Exists("b.jpg"));
    EXPECT_TRUE(Contains(r.err, "b.jpg → b.jpg: 缺少信息：拍摄时间")) << r.err;
  }
  // An unclosed brace is reported with a position and status 2.
  r = Cli(d, {"template", "--pattern", "{相机", "b.jpg"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.rfind("ulmaro-rename: 命名模式有误（第 ", 0), 0u) << r.err;
  // btime is no known fallback, and a template run without --pattern is refused.
  EXPECT_EQ(Cli(d, {"template", "--pattern", "{name}", "--fallback", "btime", "b.jpg"}).status, 2);
  EXPECT_EQ(Cli(d, {"template", "b.jpg"}).status, 2);
}

TEST(CliInfo, ListsWhatEachFileHolds) {
  const ChinaTime zone;
  TempDir d;
  WritePhoto(d.path() + "/p.jpg", {{"Exif.Photo.DateTimeOriginal", "2024:03:03 09:05:07"}, {"Exif.Image.Model", "X100"}});
  CliRun r = Cli(d, {"info", "p.jpg", "gone.jpg"});
  EXPECT_EQ(r.status, 1);
  // Each row is the file, a field label and its value; the width 64 comes from the photo the
  // fixture writes.
  EXPECT_TRUE(Contains(r.out, "p.jpg\t拍摄时间\t2024-03-03 09:05:07\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "p.jpg\t宽度\t64\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "p.jpg\t修改时间\t")) << r.out;
  // A missing file is reported on stderr and makes the status 1, while p.jpg is still listed.
  EXPECT_EQ(r.err, "ulmaro-rename: gone.jpg: 没有这个文件 (no such entry)\n");
  EXPECT_EQ(Cli(d, {"info"}).status, 2);
}
