// Names stored on disk in GBK (unpacked from archives made under a Chinese
// Windows): read as GB18030, renamed in UTF-8, undone back to their bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "Gb.h"
#include "TempDir.h"
#include "pages/NameRules.h"
#include "platform/PosixFileSystem.h"
#include "queue/Browser.h"
#include "queue/FilesBelow.h"
#include "run/Execution.h"
#include "run/Journal.h"
#include "run/Undo.h"
#include "text/Codec.h"
#include "verdict/Judge.h"
#include "verdict/Reasons.h"

using namespace ulmaro;

namespace {

const std::string kGbkChinese = "\xd6\xd0\xce\xc4.txt";  // 中文.txt in GBK, not UTF-8
const std::string kGbkFolder = "\xce\xc4\xbc\xfe";        // 文件 in GBK, not UTF-8
const std::string kGbkPicture = "\xcd\xbc\xc6\xac.jpg";   // 图片.jpg in GBK, valid UTF-8 too

// The rows of every entry of `dir` as the browser queues them (from inside
// it, as the browser does).
RenameQueue ListedRows(FileSystem& fs, const NativePath& dir) {
  const NativePath before = fs.CurrentDirectory();
  fs.SetCurrentDirectory(dir);
  RenameQueue q;
  const auto list = ReadFileList(fs, dir, "*.*");
  EXPECT_TRUE(list);
  const QueueDirectory qd = QueueDirectoryOf(dir);
  for (const FileListEntry& e : *list)
    if (e.diskName.view() != "." && e.diskName.view() != "..") q.push_back(MakeQueueItem(fs, e, qd));
  fs.SetCurrentDirectory(before);
  return q;
}

const QueueItem& RowNamed(const RenameQueue& q, const Bytes& name) {
  for (const QueueItem& r : q)
    if (r.OriginalName == name) return r;
  throw std::runtime_error("no row named " + GbToUtf8Lossy(name));
}

}  // namespace

TEST(GbkNames, ReadingTellsUtf8GbAndNeither) {
  struct Case {
    std::string native;
    DiskForm form;
    std::string textUtf8;  // the text it reads as, in UTF-8
  };
  const Case cases[] = {
      {"中文.txt", DiskForm::Native, "中文.txt"},
      {kGbkChinese, DiskForm::Gb, "中文.txt"},
      {kGbkPicture, DiskForm::Native, "ͼƬ.jpg"},  // UTF-8 wins a close call
      {"bad\xFF.txt", DiskForm::Marked, "bad\xEF\xBF\xBD.txt"},
      {"\xd6", DiskForm::Marked, "\xEF\xBF\xBD"},  // a GBK character cut short
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.native);
    DiskForm form;
    const Bytes text = ReadDiskName(NativeView(c.native), form);
    EXPECT_EQ(form, c.form);
    EXPECT_EQ(GbToUtf8Lossy(text), c.textUtf8);
  }
  // A path reads component by component: a GBK folder under UTF-8 ones.
  DiskForm form;
  const Bytes path = ReadDiskPath(NativeView("/tmp/下载/" + kGbkFolder), form);
  EXPECT_EQ(form, DiskForm::Gb);
  EXPECT_EQ(path, G("/tmp/下载/文件"));
  ReadDiskPath(NativeView("/" + kGbkFolder + "/x\xFF"), form);
  EXPECT_EQ(form, DiskForm::Marked);

  // Only a name likely written in GBK counts as a close call.
  EXPECT_EQ(GbReadingOfCloseCall(NativeView(kGbkPicture)), G("图片.jpg"));
  EXPECT_FALSE(GbReadingOfCloseCall(NativeView("中文.txt")));  // real UTF-8 Chinese
  EXPECT_FALSE(GbReadingOfCloseCall(NativeView("café.txt")));  // Latin-1 accents stay themselves
  EXPECT_FALSE(GbReadingOfCloseCall(NativeView(kGbkChinese)));
}

TEST(GbkNames, ListedDecodedWithTheFlagAndNeitherStaysUndecodable) {
  TempDir d;
  PosixFileSystem fs;
  d.WriteFile(kGbkChinese, "x");
  d.WriteFile("bad\xFF.txt", "");
  d.MakeDir(kGbkFolder);
  const RenameQueue q = ListedRows(fs, d.native());
  ASSERT_EQ(q.size(), 3u);
  const QueueItem& file = RowNamed(q, G("中文.txt"));
  EXPECT_TRUE(file.NameInGb);
  EXPECT_FALSE(file.Undecodable);
  EXPECT_EQ(NativePathOf(file), d / kGbkChinese);
  const QueueItem& folder = RowNamed(q, G("文件"));
  EXPECT_TRUE(folder.NameInGb);
  EXPECT_EQ(NativePathOf(folder), d / kGbkFolder);
  const QueueItem& bad = RowNamed(q, G("bad\xEF\xBF\xBD.txt"));
  EXPECT_TRUE(bad.Undecodable);
  EXPECT_FALSE(bad.NameInGb);
}

TEST(GbkNames, RulesRenameIntoUtf8AndRepairRenamesOnlyGbNames) {
  TempDir d;
  PosixFileSystem fs;
  d.WriteFile(kGbkChinese, "gbk");
  d.WriteFile("中文2.txt", "utf8");
  d.WriteFile(kGbkPicture, "close");
  d.MakeDir(kGbkFolder);
  RenameQueue q = ListedRows(fs, d.native());
  ASSERT_EQ(q.size(), 4u);

  PreviewConversion(q, {Conversion::GbkToUtf8, {}, {}}, fs);
  EXPECT_EQ(RowNamed(q, G("中文.txt")).Verdict, RowVerdict::Ready);
  EXPECT_EQ(RowNamed(q, G("文件")).Verdict, RowVerdict::Ready);  // a folder like a file
  EXPECT_EQ(RowNamed(q, G("中文2.txt")).Verdict, RowVerdict::Unchanged);
  const QueueItem& close = RowNamed(q, G("ͼƬ.jpg"));
  EXPECT_EQ(close.Verdict, RowVerdict::Unchanged);
  EXPECT_EQ(CautionNote(close), G("名称也可按 GBK 读作：图片.jpg"));
  EXPECT_EQ(CautionNote(RowNamed(q, G("中文2.txt"))), Bytes());

  // Any other rule that leaves a GBK name's text as it is leaves the file.
  PreviewReplace(q, {G("甲"), G("乙")}, DirectoryAtRowPath(q, fs), fs);
  EXPECT_EQ(RowNamed(q, G("中文.txt")).Verdict, RowVerdict::Unchanged);

  // One that changes it writes the new name in UTF-8.
  PreviewReplace(q, {G("中"), G("英")}, DirectoryAtRowPath(q, fs), fs);
  EXPECT_EQ(RowNamed(q, G("中文.txt")).Verdict, RowVerdict::Ready);
  ExecuteQueue(q, false, fs, {});
  EXPECT_EQ(d.ReadFile("英文.txt"), "gbk");
  EXPECT_EQ(d.ReadFile("英文2.txt"), "utf8");
  EXPECT_FALSE(d.Exists(kGbkChinese));
  EXPECT_FALSE(RowNamed(q, G("英文.txt")).NameInGb);
}

TEST(GbkNames, RepairCollidingWithTheUtf8TwinIsTaken) {
  TempDir d;
  PosixFileSystem fs;
  d.WriteFile(kGbkChinese, "gbk");
  d.WriteFile("中文.txt", "utf8");
  RenameQueue q = ListedRows(fs, d.native());
  ASSERT_EQ(q.size(), 2u);
  PreviewConversion(q, {Conversion::GbkToUtf8, {}, {}}, fs);
  for (const QueueItem& r : q) EXPECT_EQ(r.Verdict, r.NameInGb ? RowVerdict::Taken : RowVerdict::Unchanged);
  ExecuteQueue(q, false, fs, {});
  EXPECT_EQ(d.ReadFile(kGbkChinese), "gbk");
  EXPECT_EQ(d.ReadFile("中文.txt"), "utf8");
}

TEST(GbkNames, FilesInAGbkFolderRenameThereWithBackupsAndUndoRestoresTheBytes) {
  TempDir state;
  const char* old = std::getenv("XDG_STATE_HOME");
  const std::string saved = old ? old : "";
  ::setenv("XDG_STATE_HOME", state.path().c_str(), 1);
  const NativePath journalDir = DefaultJournalDirectory();

  TempDir d;
  PosixFileSystem fs;
  d.MakeDir(kGbkFolder);
  d.WriteFile(kGbkFolder + "/" + kGbkChinese, "gbk");
  const NativePath folder = d / kGbkFolder;
  const NativePath folders[] = {folder};
  RenameQueue q;
  AppendRows(ListFilesBelow(fs, folders, "*.*"), q);
  ASSERT_EQ(q.size(), 1u);
  ASSERT_TRUE(q[0].NativeDir);
  EXPECT_EQ(*q[0].NativeDir, folder);
  EXPECT_EQ(q[0].Path, *Utf8ToGb(d.path()) + G("/文件"));
  EXPECT_TRUE(q[0].NameInGb);

  PreviewConversion(q, {Conversion::GbkToUtf8, {}, {}}, fs);
  ASSERT_EQ(q[0].Verdict, RowVerdict::Ready);
  {
    std::string error;
    auto journal = Journal::Begin(fs, journalDir, RunHeader{Frontend::Cli, "convert gbk-to-utf8", {}}, &error);
    ASSERT_TRUE(journal) << error;
    const auto report = ExecuteQueue(q, true, fs, {}, journal.get());
    EXPECT_TRUE(report.empty());
    ASSERT_TRUE(journal->Finish());
  }
  EXPECT_EQ(q[0].Result, RowResult::Succeeded);
  EXPECT_EQ(d.ReadFile(kGbkFolder + "/中文.txt"), "gbk");
  EXPECT_EQ(d.ReadFile(kGbkFolder + "/中文~bak.txt"), "gbk");  // beside it, named in UTF-8
  EXPECT_FALSE(d.Exists(kGbkFolder + "/" + kGbkChinese));

  UndoOptions o;
  o.apply = true;
  o.frontend = Frontend::Cli;
  EXPECT_EQ(UndoRun(fs, journalDir, "", o).restored, 1u);
  EXPECT_EQ(d.ReadFile(kGbkFolder + "/" + kGbkChinese), "gbk");
  EXPECT_FALSE(d.Exists(kGbkFolder + "/中文.txt"));

  if (old) ::setenv("XDG_STATE_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_STATE_HOME");
}

TEST(GbkNames, CommandLinePrintsTheBytesOldAndUtf8NewAndRepairs) {
  TempDir d;
  d.WriteFile(kGbkChinese, "gbk");
  d.WriteFile(kGbkPicture, "close");
  TempDir state;
  // The real program, its bytes handed over as they are.
  const auto run = [&](const std::string& args) {
    const std::string command = "cd '" + d.path() + "' && XDG_STATE_HOME='" + state.path() + "' " +
                                ULMARO_RENAME_BINARY + " " + args + " 2>&1";
    std::string said;
    FILE* p = ::popen(command.c_str(), "r");
    char buf[512];
    for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, p)) > 0;) said.append(buf, got);
    ::pclose(p);
    return said;
  };
  const std::string names = "'" + kGbkChinese + "' '" + kGbkPicture + "'";
  // Standard error comes unbuffered, before the rows: each looked for alone.
  const std::string preview = run("convert gbk-to-utf8 " + names);
  EXPECT_NE(preview.find("\\xD6\\xD0\\xCE\\xC4.txt\t中文.txt\nͼƬ.jpg\tͼƬ.jpg\n"), std::string::npos) << preview;
  EXPECT_NE(preview.find("ulmaro-rename: ͼƬ.jpg → ͼƬ.jpg: 名称也可按 GBK 读作：图片.jpg "
                         "(the name also reads in GBK as: 图片.jpg)\n"),
            std::string::npos)
      << preview;
  EXPECT_EQ(run("replace --find 中 --with 英 " + names).substr(0, 32), "\\xD6\\xD0\\xCE\\xC4.txt\t英文.txt\n");
  run("convert gbk-to-utf8 --apply " + names);
  EXPECT_EQ(d.ReadFile("中文.txt"), "gbk");
  EXPECT_EQ(d.ReadFile(kGbkPicture), "close");
  run("undo --apply");
  EXPECT_EQ(d.ReadFile(kGbkChinese), "gbk");
  EXPECT_FALSE(d.Exists("中文.txt"));
}
