// The timed parts of bench/run. Each mode prints the seconds of its work
// alone (set-up excluded), so bench/run can compare our side with the
// unavoidable work on the same data:
//   figures MODE DIR
// ours (the window, on the platform QT_QPA_PLATFORM names, offscreen if unset):
//   preview-replace preview-number keystroke add-all execute move-block memory startup
//   preview-regex sort add-recursive template-taken template-first-screen template-mtime
// reference (plain loops, none of our code):
//   ref-preview-replace ref-preview-number ref-add-all ref-execute ref-move-block ref-startup
//   ref-sort ref-add-recursive ref-template-taken ref-template-mtime
// set-up: make-photos DIR N (N small JPEGs with a capture time)
#include <QAbstractTableModel>
#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <unicode/ucol.h>
#include <unicode/ustring.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#endif

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>
#pragma GCC diagnostic pop

#include <QLineEdit>
#include <QTabWidget>
#include <ctime>
#include <filesystem>

#include "app/Application.h"
#include "app/TemplatePage.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/FileSystem.h"

namespace {

class NoDialogs : public Dialogs {
 public:
  void Message(QWidget*, const QString&) override {}
  void Error(QWidget*, const QString&) override {}
  bool Ask(QWidget*, const QString&) override { return false; }
  std::optional<QString> OpenFile(QWidget*, const QString&, const QString&) override { return {}; }
  std::optional<QString> SaveFile(QWidget*, const QString&, const QString&, const QString&) override {
    return {};
  }
  void OpenUrl(const QUrl&) override {}
};

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Posted events handled (the repaint among them) and, on a real display,
// the server done with what we sent: what the user sees is current.
void Painted() {
  QApplication::processEvents();
  QGuiApplication::sync();
}

// The set-up done: painting it posts more (the layout after rows were
// added shows a scroll bar, which repaints the view and its neighbours);
// those are handled too, so that the timed part holds only its own work.
void Settled() {
  for (int i = 0; i < 3; ++i) Painted();
}

// A field of /proc/self/status in bytes (VmRSS, VmHWM).
long long StatusBytes(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::size_t n = std::strlen(field);
  while (std::getline(in, line))
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
      return std::atoll(line.c_str() + n + 1) * 1024;
  return 0;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') out.emplace_back(e->d_name);
  ::closedir(d);
  return out;
}

// What the browser's re-read must do at least: list the directory and
// stat every entry.
std::size_t ListAndStat(const std::string& dir) {
  std::size_t sink = 0;
  const std::vector<std::string> names = Names(dir);
  const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  for (const auto& n : names) {
    struct stat st;
    sink += ::fstatat(dfd, n.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
  }
  ::close(dfd);
  return sink + names.size();
}

// The name with the first `find` of its stem replaced; the stem ends at
// the last dot.
std::string ReplaceFirst(const std::string& name, const std::string& find, const std::string& with) {
  const std::size_t dot = name.rfind('.');
  const std::size_t stem = dot == std::string::npos ? name.size() : dot;
  const std::size_t at = name.find(find);
  if (at == std::string::npos || at + find.size() > stem) return name;
  return name.substr(0, at) + with + name.substr(at + find.size());
}

void SelectAllButFirst(QAbstractItemView* view) {
  // As a click on row 1 and a shift-click on the last row select them.
  QAbstractItemModel* m = view->model();
  view->selectionModel()->select(QItemSelection(m->index(1, 0), m->index(m->rowCount() - 1, 0)),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int Window(const std::string& mode, const std::string& dir, int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  NoDialogs dialogs;
  const long long before = StatusBytes("VmRSS");
  TForm1 w(ulmaro::SystemFileSystem(), dialogs, QString::fromStdString(dir));
  w.show();
  Settled();
  double seconds = 0;
  if (mode == "add-all") {
    const auto t0 = Clock::now();
    w.RefreshBrowser();  // listing and stat of every entry, as the user's click re-reads
    w.Button1->click();
    Painted();
    seconds = Since(t0);
  } else if (mode == "memory") {
    // Bytes per entry at the peak: browser, queue and a preview shown.
    w.Button1->click();
    Painted();
    w.LabeledEdit4->setText(QStringLiteral("a"));
    Painted();
    w.queue().FinishJudging();  // the whole queue judged, as after a pause
    const long long rows = w.queue().rowCount();
    std::printf("%.1f\n", rows ? double(StatusBytes("VmHWM") - before) / double(rows) : 0.0);
    return 0;
  } else if (mode == "sort") {
    // 自然顺序 reversed, over the rows as the list gave them.
    w.Button1->click();
    w.SortReverseAction->setChecked(true);
    Settled();
    const auto t0 = Clock::now();
    w.SortQueueBy(ulmaro::SortKey::Natural);
    Painted();
    seconds = Since(t0);
    std::fprintf(stderr, "%d rows, first %s\n", w.queue().rowCount(),
                 qPrintable(w.queue().data(w.queue().index(0, 0), Qt::DisplayRole).toString()));
  } else if (mode == "add-recursive") {
    // 全选 with 含子目录: every folder shown, with everything below it.
    w.SubfoldersCheck->setChecked(true);
    Settled();
    const auto t0 = Clock::now();
    w.Button1->click();
    Painted();
    seconds = Since(t0);
    std::fprintf(stderr, "%d rows\n", w.queue().rowCount());
  } else if (mode == "template-taken" || mode == "template-first-screen") {
    // From the pattern typed until every row is named (or, for the first
    // screen, until the rows in sight are), the photos read meanwhile.
    w.Button1->click();
    w.TabbedNotebook1->setCurrentIndex(4);
    Settled();
    TemplatePage& page = *w.TemplatePage1;
    const auto pending = [&](int first, int last) {
      const ulmaro::RenameQueue& rows = w.queue().RowsToRewrite();
      for (int i = std::max(first, 0); i <= last && i < static_cast<int>(rows.size()); ++i)
        if (rows[static_cast<std::size_t>(i)].Note == ulmaro::RowNote::Pending) return true;
      return false;
    };
    const int top = std::max(0, w.ListView1->rowAt(0));
    int bottom = w.ListView1->rowAt(w.ListView1->viewport()->height() - 1);
    if (bottom < 0) bottom = w.queue().rowCount() - 1;
    const auto t0 = Clock::now();
    page.PatternEdit->setText(QStringLiteral("{拍摄时间:YYYYMMDD_hhmmss}"));
    Painted();
    const bool screenOnly = mode == "template-first-screen";
    while (screenOnly ? pending(top, bottom) : page.Waiting() > 0 || pending(0, w.queue().rowCount() - 1))
      QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    Painted();
    seconds = Since(t0);
  } else if (mode == "move-block") {
    // 移顶 then 上移, each on rows 1..n-1 selected.
    w.Button1->click();
    Painted();
    for (QPushButton* b : {w.Button5, w.Button6}) {
      SelectAllButFirst(w.ListView1);
      Settled();
      const auto t0 = Clock::now();
      b->click();
      Painted();
      seconds += Since(t0);
    }
  } else {
    w.Button1->click();
    if (mode == "preview-number") w.RadioButton1->setChecked(true);  // digits, start "0"
    if (mode == "execute") w.LabeledEdit4->setText(QStringLiteral("a"));  // the names to apply
    if (mode == "keystroke") w.LabeledEdit4->edit()->setFocus();
    if (mode == "preview-regex") w.RegexCheck->setChecked(true);
    if (mode == "template-mtime") w.TabbedNotebook1->setCurrentIndex(4);
    Settled();
    // Under callgrind --instr-atstart=no, the timed part alone is counted.
    CALLGRIND_START_INSTRUMENTATION;
    const auto t0 = Clock::now();
    if (mode == "preview-replace" || mode == "preview-regex") w.LabeledEdit4->setText(QStringLiteral("a"));
    if (mode == "template-mtime") w.TemplatePage1->PatternEdit->setText(QStringLiteral("{修改时间}"));
    if (mode == "preview-number") w.LabeledEdit3->setText(QStringLiteral("1"));
    if (mode == "keystroke") {
      QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
      QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
      QApplication::sendEvent(w.LabeledEdit4->edit(), &press);
      QApplication::sendEvent(w.LabeledEdit4->edit(), &release);
    }
    if (mode == "execute") w.Button15->click();
    if (mode == "refresh") w.RefreshBrowser();
    Painted();
    seconds = Since(t0);
    CALLGRIND_STOP_INSTRUMENTATION;
  }
  std::printf("%.6f\n", seconds);
  return 0;
}

// A row as the reference moves it: the queue's four texts.
struct PlainRow {
  std::string name, newName, path, result;
  bool selected;
};

// The least window that shows the rows: a tree view over them, as large as
// the window's queue view.
class PlainModel : public QAbstractTableModel {
 public:
  explicit PlainModel(const std::vector<PlainRow>& rows) : rows_(rows) {}
  int rowCount(const QModelIndex& p = {}) const override {
    return p.isValid() ? 0 : static_cast<int>(rows_.size());
  }
  int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 4; }
  QVariant data(const QModelIndex& i, int role) const override {
    if (role != Qt::DisplayRole) return {};
    const PlainRow& r = rows_[static_cast<std::size_t>(i.row())];
    const std::string& s = i.column() == 0 ? r.name
                           : i.column() == 1 ? r.newName
                           : i.column() == 2 ? r.path
                                             : r.result;
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
  }

 private:
  const std::vector<PlainRow>& rows_;
};

// ICU's keys for numeric collation, as a natural order compares names.
class CollationKeys {
 public:
  CollationKeys() {
    UErrorCode status = U_ZERO_ERROR;
    collator_ = ucol_open("zh", &status);
    ucol_setAttribute(collator_, UCOL_NUMERIC_COLLATION, UCOL_ON, &status);
  }
  ~CollationKeys() { ucol_close(collator_); }
  std::vector<std::string> Of(const std::vector<PlainRow>& rows) const {
    std::vector<std::string> keys(rows.size());
    UChar buf[1024];
    std::uint8_t key[4096];
    for (std::size_t i = 0; i < rows.size(); ++i) {
      int32_t len = 0;
      UErrorCode e = U_ZERO_ERROR;
      u_strFromUTF8(buf, 1024, &len, rows[i].name.data(), static_cast<int32_t>(rows[i].name.size()), &e);
      const int32_t n = ucol_getSortKey(collator_, buf, len, key, sizeof key);
      keys[i].assign(reinterpret_cast<const char*>(key), static_cast<std::size_t>(n > 0 ? n - 1 : 0));
    }
    return keys;
  }
  // The rows stably sorted by their keys (then their bytes), reversed or not.
  void Sort(std::vector<PlainRow>& rows, bool reverse) const {
    const std::vector<std::string> keys = Of(rows);
    std::vector<std::size_t> order(rows.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      int c = keys[a].compare(keys[b]);
      if (c == 0) c = rows[a].name.compare(rows[b].name);
      return reverse ? c > 0 : c < 0;
    });
    std::vector<PlainRow> sorted;
    sorted.reserve(rows.size());
    for (const std::size_t i : order) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
  }

 private:
  UCollator* collator_ = nullptr;
};

std::vector<std::string>* walked;
int Collect(const char* path, const struct stat* st, int type, FTW*) {
  if (type == FTW_F && S_ISREG(st->st_mode)) walked->emplace_back(path);
  return 0;
}

int Reference(const std::string& mode, const std::string& dir, int argc, char** argv) {
  std::vector<std::string> names = Names(dir);
  std::vector<PlainRow> rows;
  for (const auto& n : names) rows.push_back({n, n, dir, {}, true});
  if (!rows.empty()) rows[0].selected = false;
  // The previews are shown: their floor includes the repaint of a view.
  const bool shown = mode == "ref-preview-replace" || mode == "ref-preview-number" || mode == "ref-sort" ||
                     mode == "ref-template-mtime";
  std::optional<CollationKeys> collation;
  if (mode == "ref-sort") {
    // The rows in natural order, as the window's list gives them.
    collation.emplace();
    collation->Sort(rows, false);
  }
  if (shown && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  std::optional<QApplication> app;
  std::optional<PlainModel> model;
  std::optional<QTreeView> view;
  if (shown) {
    app.emplace(argc, argv);
    model.emplace(rows);
    view.emplace();
    view->setUniformRowHeights(true);
    view->setRootIsDecorated(false);
    view->setModel(&*model);
    view->resize(420, 280);
    view->show();
    Settled();
  }
  CALLGRIND_START_INSTRUMENTATION;
  const auto t0 = Clock::now();
  std::size_t sink = 0;
  if (mode == "ref-add-all") {
    // Listing the directory and one stat per entry.
    sink += ListAndStat(dir);
  } else if (mode == "ref-preview-replace") {
    // One stat (is it a directory?) and the first "a" of the stem removed.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    for (PlainRow& r : rows) {
      struct stat st;
      const bool isDir = ::fstatat(dfd, r.name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
      r.newName = isDir ? r.name : ReplaceFirst(r.name, "a", "");
    }
    ::close(dfd);
  } else if (mode == "ref-preview-number") {
    // The number 1 + i followed by the extension.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, i + 1).ptr;
      const std::size_t dot = rows[i].name.rfind('.');
      rows[i].newName = std::string(digits, end) +
                        (dot == std::string::npos ? "" : rows[i].name.substr(dot));
    }
  } else if (mode == "ref-execute") {
    // The same renames as the window, then the browser's re-read.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    for (const auto& n : names) {
      const std::string to = ReplaceFirst(n, "a", "");
      sink += ::renameat2(dfd, n.c_str(), dfd, to.c_str(), RENAME_NOREPLACE) == 0;
    }
    ::close(dfd);
    sink += ListAndStat(dir);
  } else if (mode == "ref-sort") {
    collation->Sort(rows, true);
    emit model->layoutChanged();
  } else if (mode == "ref-add-recursive") {
    // Every file below the folders shown, each stat'ed once, its path kept.
    std::vector<std::string> paths;
    walked = &paths;
    ::nftw(dir.c_str(), Collect, 64, FTW_PHYS);
    sink += paths.size();
  } else if (mode == "ref-template-taken") {
    // Each photo opened with exiv2 and its capture time read.
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    for (PlainRow& r : rows) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
      auto image = Exiv2::ImageFactory::open(dir + "/" + r.name);
#pragma GCC diagnostic pop
      image->readMetadata();
      const auto& exif = image->exifData();
      const auto it = exif.findKey(Exiv2::ExifKey("Exif.Photo.DateTimeOriginal"));
      if (it != exif.end()) r.newName = it->toString();
      sink += r.newName.size();
    }
  } else if (mode == "ref-template-mtime") {
    // One stat and the modification time formatted, before the extension.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    for (PlainRow& r : rows) {
      struct stat st;
      if (::fstatat(dfd, r.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      std::tm tm{};
      localtime_r(&st.st_mtim.tv_sec, &tm);
      char text[32];
      std::strftime(text, sizeof text, "%Y%m%d_%H%M%S", &tm);
      const std::size_t dot = r.name.rfind('.');
      r.newName = text + (dot == std::string::npos ? std::string() : r.name.substr(dot));
    }
    ::close(dfd);
  } else if (mode == "ref-move-block") {
    // 移顶: the selected rows first, in order; then 上移 of the same block
    // from row 1: one row down past it.
    std::stable_partition(rows.begin(), rows.end(), [](const PlainRow& r) { return r.selected; });
    std::rotate(rows.begin(), rows.begin() + 1, rows.end());
    sink += rows.front().name.size();
  }
  if (shown) {
    view->viewport()->update();
    Painted();
    sink += rows.back().newName.size();
  }
  const double seconds = Since(t0);
  CALLGRIND_STOP_INSTRUMENTATION;
  std::fprintf(stderr, "%zu\n", sink);
  std::printf("%.6f\n", seconds);
  return 0;
}

// `count` copies of one small JPEG with a capture time, 0.jpg ... in `dir`.
int MakePhotos(const std::string& dir, int count) {
  std::filesystem::create_directories(dir);
  auto be16 = [](std::string& s, unsigned v) {
    s += static_cast<char>(v >> 8);
    s += static_cast<char>(v & 0xFF);
  };
  std::string j = "\xFF\xD8\xFF\xC0";
  be16(j, 11);
  j += '\x08';
  be16(j, 480);
  be16(j, 640);
  j += std::string("\x01\x01\x11\x00\xFF\xDA", 6);
  be16(j, 8);
  j += std::string("\x01\x01\x00\x00\x3F\x00", 6) + std::string(2048, '\x55') + "\xFF\xD9";
  const std::string first = dir + "/0.jpg";
  std::ofstream(first, std::ios::binary) << j;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  auto image = Exiv2::ImageFactory::open(first);
#pragma GCC diagnostic pop
  image->readMetadata();
  Exiv2::ExifData exif;
  exif["Exif.Image.Make"] = std::string("Canon");
  exif["Exif.Image.Model"] = std::string("Canon EOS R5");
  exif["Exif.Photo.DateTimeOriginal"] = std::string("2024:03:03 09:05:07");
  image->setExifData(exif);
  image->writeMetadata();
  for (int i = 1; i < count; ++i)
    std::filesystem::copy_file(first, dir + "/" + std::to_string(i) + ".jpg",
                               std::filesystem::copy_options::overwrite_existing);
  return 0;
}

int Startup(bool ours, int argc, char** argv) {
  // The whole process is timed from outside; this only shows a window.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  NoDialogs dialogs;
  if (ours) {
    const auto t0 = Clock::now();
    SetUpApplication(app);
    const double a = Since(t0);
    TForm1 w(ulmaro::SystemFileSystem(), dialogs);
    const double b = Since(t0);
    TAboutBox about(dialogs, &w);
    const double c = Since(t0);
    w.show();
    QApplication::processEvents();
    if (qEnvironmentVariableIsSet("ULMARO_STARTUP_PHASES"))
      std::fprintf(stderr, "setup %.4f form %.4f about %.4f shown %.4f\n", a, b, c, Since(t0));
  } else {
    // The least window that shows what ours shows first: a Chinese caption.
    QMainWindow w;
    w.setCentralWidget(new QLabel(QStringLiteral("Ulmaro文件工具 — 简单替换")));
    w.show();
    QApplication::processEvents();
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const std::string mode = argv[1];
  const std::string dir = argc > 2 ? argv[2] : ".";
  if (mode == "startup") return Startup(true, argc, argv);
  if (mode == "ref-startup") return Startup(false, argc, argv);
  if (mode == "make-photos") return MakePhotos(dir, argc > 3 ? std::atoi(argv[3]) : 10000);
  if (mode.rfind("ref-", 0) == 0) return Reference(mode, dir, argc, argv);
  return Window(mode, dir, argc, argv);
}
