/*
 * Tests template naming end to end. The fixture writes files and photos into a temp directory with
 * one fixed mtime and queues them as rename rows. Each test runs PreviewTemplate or one of its
 * variants and checks the rows' new names, verdicts and notes, plus how often the MediaCache read
 * a file. A preview that needs photo fields returns requests in toRead and leaves those rows
 * Pending. The test then fills the cache, either directly or through a MediaReader, and previews
 * again.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "Gb.h"
#include "PhotoFixture.h"
#include "TempDir.h"
#include "pages/NameRules.h"
#include "pages/TakenOrder.h"
#include "pages/TemplateNames.h"
#include "queue/QueueSort.h"
#include "platform/PosixFileSystem.h"
#include "text/Codec.h"
#include "verdict/Judge.h"
#include "verdict/Reasons.h"

using namespace ulmaro;

namespace {

// 2024-01-02 03:04:05 in the zone the fixture sets (UTC+8).
constexpr std::time_t kMtime = 1704135845;

class TemplateNames : public ::testing::Test {
 protected:
  // chinaTime_ is declared before every other member, so it is constructed first and destroyed
  // last.
  ChinaTime chinaTime_;

  // Sets both the access and modification times to whole seconds. AT_SYMLINK_NOFOLLOW changes a
  // link's own times rather than its target's.
  void Touch(const std::string& name, std::time_t mtime = kMtime) {
    const timespec times[2] = {{mtime, 0}, {mtime, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir_.path() + "/" + name).c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  }
  // Touching after the write makes every file's mtime kMtime, whenever the test actually ran.
  void File(const std::string& name, const std::string& content = "x") {
    dir_.WriteFile(name, content);
    Touch(name);
  }
  // A null taken writes a photo with no DateTimeOriginal tag, for the fallback and sort-last
  // cases.
  void Photo(const std::string& name, const char* taken) {
    std::vector<std::pair<const char*, const char*>> tags;
    if (taken) tags.emplace_back("Exif.Photo.DateTimeOriginal", taken);
    WritePhoto(dir_.path() + "/" + name, tags);
    Touch(name);
  }
  // Rows keep the order given, and counters number by row position.
  RenameQueue Queue(const std::vector<std::string>& names) {
    RenameQueue q;
    for (const auto& n : names) q.push_back(QueueRow(dir_.path(), n));
    return q;
  }
  static TemplateOptions Pattern(const std::string& utf8) {
    TemplateOptions o;
    o.pattern = G(utf8);
    return o;
  }

  TempDir dir_;
  PosixFileSystem fs_;
  MediaCache cache_;

};

// Names come back as UTF-8 so they can be compared with readable literals.
std::string Utf8(const Bytes& gb) { return GbToUtf8Lossy(gb); }

}  // namespace

// For "a.txt", {原名}-{扩展名} gives the name without extension, then "-", then "txt", then ".txt"
// appended again. "noext" has an empty extension, so it yields "noext-". The directory takes its
// whole name with nothing appended.
TEST_F(TemplateNames, NamesFromFieldsKeepTheExtensionButDirectoriesTakeTheWholePattern) {
  File("a.txt");
  File("noext");
  dir_.MakeDir("photos.2024");
  Touch("photos.2024");
  struct Case {
    const char* pattern;
    std::vector<std::string> names;  // a.txt, noext, photos.2024
  };
  // The last path component of the temp directory, round-tripped the way the directory-name field
  // renders it.
  const std::string parent = Utf8(G(dir_.path().substr(dir_.path().rfind('/') + 1)));
  const Case cases[] = {
      {"{修改时间:YYYYMMDD}_{原名}", {"20240102_a.txt", "20240102_noext", "20240102_photos.2024"}},
      {"{原名}-{扩展名}", {"a-txt.txt", "noext-", "photos.2024-"}},
      {"{mtime}_{counter}", {"20240102_030405_1.txt", "20240102_030405_2", "20240102_030405_3"}},
      {"{目录名}_{序号}", {parent + "_1.txt", parent + "_2", parent + "_3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    // A fresh queue for each case, so one pattern's names never feed the next.
    RenameQueue q = Queue({"a.txt", "noext", "photos.2024"});
    const TemplatePreview p = PreviewTemplate(q, Pattern(c.pattern), cache_, fs_);
    ASSERT_FALSE(p.error);
    EXPECT_EQ(p.readFields, 0u);  // times come from Stat, names from the row
    for (std::size_t i = 0; i < q.size(); ++i) {
      EXPECT_EQ(Utf8(q[i].NewName), c.names[i]);
      EXPECT_EQ(q[i].Verdict, RowVerdict::Ready);
    }
  }
  // None of the four patterns needed a media read.
  EXPECT_EQ(cache_.reads(), 0u);
}

// Start 5, step 2 and width 3 give 005, 007, 009. Then ":2" in the pattern overrides the width, so
// row 1 becomes x07. The second preview starts again from the original names.
TEST_F(TemplateNames, CounterTakesTheOptionsWidthUnlessThePatternGivesOne) {
  for (const char* n : {"a.txt", "b.txt", "c.txt"}) File(n);
  TemplateOptions o = Pattern("{序号}");
  o.counterStart = 5;
  o.counterStep = 2;
  o.counterWidth = 3;
  RenameQueue q = Queue({"a.txt", "b.txt", "c.txt"});
  PreviewTemplate(q, o, cache_, fs_);
  EXPECT_EQ(Utf8(q[0].NewName), "005.txt");
  EXPECT_EQ(Utf8(q[2].NewName), "009.txt");
  o.pattern = G("x{序号:2}");
  PreviewTemplate(q, o, cache_, fs_);
  EXPECT_EQ(Utf8(q[1].NewName), "x07.txt");
}

// x.jpg holds only "x", so it never yields a date.
TEST_F(TemplateNames, PhotosWaitAsPendingUntilReadThenTakeTheirDate) {
  Photo("p.jpg", "2023:04:05 10:11:12");
  File("x.jpg");
  RenameQueue q = Queue({"x.jpg", "p.jpg"});
  const TemplateOptions o = Pattern("{拍摄时间:YYYYMMDD_hhmmss}");

  TemplatePreview p = PreviewTemplate(q, o, cache_, fs_);
  EXPECT_EQ(p.pending, 2u);
  ASSERT_EQ(p.toRead.size(), 2u);
  for (const QueueItem& r : q) {
    EXPECT_EQ(r.Verdict, RowVerdict::Pending);
    EXPECT_EQ(r.NewName, r.OriginalName);  // never shown as a finished name
    EXPECT_FALSE(IsFailing(r.Verdict));
  }
  EXPECT_EQ(Utf8(VerdictReason(q[0])), "正在读取信息…");

  // Synchronous reads of exactly the requested fields stand in for the background reader.
  for (const MediaRequest& r : p.toRead) cache_.Read(r.path, r.key, p.readFields);
  p = PreviewTemplate(q, o, cache_, fs_);
  EXPECT_EQ(p.pending, 0u);
  EXPECT_EQ(Utf8(q[1].NewName), "20230405_101112.jpg");
  EXPECT_EQ(q[1].Verdict, RowVerdict::Ready);
  // Not a photo at all: the field is missing, the row fails and keeps its name.
  EXPECT_EQ(q[0].Verdict, RowVerdict::MissingInfo);
  EXPECT_TRUE(IsFailing(q[0].Verdict));
  EXPECT_EQ(q[0].NewName, G("x.jpg"));
  EXPECT_EQ(Utf8(VerdictReason(q[0])), "缺少信息：拍摄时间");
  EXPECT_EQ(CountVerdicts(q).failing, 1u);
}

// PreviewTemplateNow reads fields at once and takes no cache. bare.jpg has no tag, so with
// fallback on it gets 20240102 from kMtime.
TEST_F(TemplateNames, FallbackToMtimeWarnsAndOnScreenJudgingHearsTheNotes) {
  Photo("bare.jpg", nullptr);
  Photo("dated.jpg", "2023:04:05 10:11:12");
  TemplateOptions o = Pattern("{拍摄时间:YYYYMMDD}");
  o.takenFallsBackToMtime = true;
  RenameQueue q = Queue({"bare.jpg", "dated.jpg"});
  const TemplatePreview p = PreviewTemplateNow(q, o, fs_);
  EXPECT_EQ(p.fallback, 1u);
  EXPECT_EQ(Utf8(q[0].NewName), "20240102.jpg");
  EXPECT_EQ(q[0].Verdict, RowVerdict::TakenFromMtime);
  EXPECT_TRUE(IsWarning(q[0].Verdict));
  EXPECT_EQ(Utf8(VerdictReason(q[0])), "无拍摄时间，已用修改时间");
  EXPECT_EQ(q[1].Verdict, RowVerdict::Ready);

  // The same through the window's judging of the rows on screen, and again
  // once the rest of the queue is judged.
  o.takenFallsBackToMtime = false;
  JudgeScope scope = JudgeScope::Rows(0, 1);
  PreviewTemplate(q, o, cache_, fs_, &scope, TemplateReading::Now);
  ASSERT_TRUE(scope.verdicts);
  EXPECT_EQ((*scope.verdicts)[0], RowVerdict::MissingInfo);
  // Judging the whole queue must agree with the scoped verdict.
  JudgeQueue(q, fs_);
  EXPECT_EQ(q[0].Verdict, RowVerdict::MissingInfo);

  // Another rule writes the names: the notes go with the old names.
  PreviewInsert(q, {G("新"), 1, false}, fs_);
  EXPECT_EQ(q[0].Verdict, RowVerdict::Ready);
  EXPECT_EQ(q[0].Note, RowNote::None);
}

// The cache key depends on the file and on the fields read. A repeat with the same fields is
// served from the cache.
TEST_F(TemplateNames, CacheReadsEachFileOnceUntilItChanges) {
  Photo("p.jpg", "2023:04:05 10:11:12");
  RenameQueue q = Queue({"p.jpg"});
  TemplateOptions o = Pattern("{拍摄时间:YYYY}");
  PreviewTemplate(q, o, cache_, fs_, nullptr, TemplateReading::Now);
  EXPECT_EQ(cache_.reads(), 1u);
  PreviewTemplate(q, o, cache_, fs_, nullptr, TemplateReading::Now);
  EXPECT_EQ(Utf8(q[0].NewName), "2023.jpg");
  EXPECT_EQ(cache_.reads(), 1u);
  // A field not read before reads the file once more.
  o.pattern = G("{宽度}x{高度}");
  PreviewTemplate(q, o, cache_, fs_, nullptr, TemplateReading::Now);
  EXPECT_EQ(Utf8(q[0].NewName), "64x48.jpg");
  EXPECT_EQ(cache_.reads(), 2u);

  // Written since (a new date, the same mtime but another size): read again.
  WritePhoto(dir_.path() + "/p.jpg", {{"Exif.Photo.DateTimeOriginal", "1999:12:31 23:59:59"},
                                      {"Exif.Image.Model", "a camera with a long model name"}});
  Touch("p.jpg");
  o.pattern = G("{拍摄时间:YYYY}");
  PreviewTemplate(q, o, cache_, fs_, nullptr, TemplateReading::Now);
  EXPECT_EQ(Utf8(q[0].NewName), "1999.jpg");
  // The rewrite made the cached entry stale even though the mtime was restored.
  EXPECT_EQ(cache_.reads(), 3u);
}

// A valid pattern first leaves the row Ready, so each bad pattern is seen resetting it to
// NotPreviewed with its original name. The error position is always past 0.
TEST_F(TemplateNames, ABadPatternNamesNothingAndSaysWhere) {
  File("a.txt");
  RenameQueue q = Queue({"a.txt"});
  PreviewTemplate(q, Pattern("{原名}x"), cache_, fs_);
  ASSERT_EQ(q[0].Verdict, RowVerdict::Ready);
  for (const char* bad : {"{原名", "x{未知}", "{原名:3}"}) {
    SCOPED_TRACE(bad);
    const TemplatePreview p = PreviewTemplate(q, Pattern(bad), cache_, fs_);
    ASSERT_TRUE(p.error);
    EXPECT_GT(p.error->position, 0u);
    EXPECT_EQ(q[0].NewName, q[0].OriginalName);
    EXPECT_EQ(q[0].Verdict, RowVerdict::NotPreviewed);
  }
  // Nothing typed: every row keeps its name.
  PreviewTemplate(q, Pattern(""), cache_, fs_);
  EXPECT_EQ(q[0].Verdict, RowVerdict::Unchanged);
}

// The reader fills the cache away from the test thread and calls back per batch. The loop polls
// Waiting() against a 20-second deadline, so a stuck reader fails the test instead of hanging it.
TEST_F(TemplateNames, ReaderFillsTheCacheOffThisThreadAndReportsBatches) {
  std::vector<std::string> names;
  for (int i = 0; i < 5; ++i) {
    names.push_back("p" + std::to_string(i) + ".jpg");
    Photo(names.back(), "2023:04:05 10:11:12");
  }
  RenameQueue q = Queue(names);
  const TemplateOptions o = Pattern("{拍摄时间:YYYYMMDD}_{序号}");
  TemplatePreview p = PreviewTemplate(q, o, cache_, fs_);
  ASSERT_EQ(p.toRead.size(), 5u);
  // Atomic because the callback may run on the reader's thread.
  std::atomic<int> batches{0};
  {
    MediaReader reader(cache_, [&] { ++batches; });
    reader.Read(p.toRead, p.readFields);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (reader.Waiting() > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(reader.Waiting(), 0u);
  }
  EXPECT_GE(batches.load(), 1);
  EXPECT_EQ(cache_.reads(), 5u);
  p = PreviewTemplate(q, o, cache_, fs_);
  EXPECT_EQ(p.pending, 0u);
  // The counter starts at 1, so the fifth row gets 5.
  EXPECT_EQ(Utf8(q[4].NewName), "20230405_5.jpg");
}

// Only row 1 is renamed, yet its counter is 2 because it numbers by position in the whole queue.
// Rows 0 and 2 are left as the first preview set them, and no new reads happen.
TEST_F(TemplateNames, ABatchReadNamesTheRowsInSightAloneAndTheRestStayPending) {
  for (const char* n : {"p0.jpg", "p1.jpg", "p2.jpg"}) Photo(n, "2023:04:05 10:11:12");
  RenameQueue q = Queue({"p0.jpg", "p1.jpg", "p2.jpg"});
  const TemplateOptions o = Pattern("{拍摄时间:YYYY}_{序号}");
  const TemplatePreview p = PreviewTemplate(q, o, cache_, fs_);
  ASSERT_EQ(p.toRead.size(), 3u);
  for (const MediaRequest& r : p.toRead) cache_.Read(r.path, r.key, p.readFields);

  JudgeScope scope = JudgeScope::Rows(1, 1);
  const TemplatePreview rows = PreviewTemplateRows(q, o, cache_, fs_, 1, 1, scope);
  EXPECT_TRUE(rows.toRead.empty());
  EXPECT_EQ(Utf8(q[1].NewName), "2023_2.jpg");
  ASSERT_TRUE(scope.verdicts);
  EXPECT_EQ(*scope.verdicts, std::vector<RowVerdict>{RowVerdict::Ready});
  EXPECT_EQ(q[0].Note, RowNote::Pending);
  EXPECT_EQ(q[2].NewName, G("p2.jpg"));
  EXPECT_EQ(cache_.reads(), 3u);
}

TEST_F(TemplateNames, FileFieldsListWhatAFileHolds) {
  Photo("p.jpg", "2023:04:05 10:11:12");
  // Values are shown in the fixture's zone. A missing file yields an empty list.
  const auto fields = FileFields(dir_ / "p.jpg", fs_);
  std::vector<std::string> shown;
  for (const auto& [field, value] : fields)
    shown.push_back(Utf8(FieldDisplayName(field)) + "=" + Utf8(FieldValueText(field, value)));
  EXPECT_NE(std::find(shown.begin(), shown.end(), "修改时间=2024-01-02 03:04:05"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "拍摄时间=2023-04-05 10:11:12"), shown.end());
  EXPECT_NE(std::find(shown.begin(), shown.end(), "宽度=64"), shown.end());
  EXPECT_TRUE(FileFields(dir_ / "gone", fs_).empty());
}

TEST_F(TemplateNames, SortingByDateTakenPutsFilesWithoutOneLast) {
  Photo("late.jpg", "2024:05:01 08:00:00");
  Photo("none.jpg", nullptr);
  Photo("early.jpg", "2023:12:31 23:59:59");
  RenameQueue q = Queue({"late.jpg", "none.jpg", "early.jpg"});
  PosixFileSystem fs;
  // With false the result is earliest first. A file with no date taken goes after every dated one.
  SortQueue(q, SortKey::Taken, false, fs, TakenKeys(q));
  EXPECT_EQ(q[0].OriginalName, "early.jpg");
  EXPECT_EQ(q[1].OriginalName, "late.jpg");
  EXPECT_EQ(q[2].OriginalName, "none.jpg");
}
