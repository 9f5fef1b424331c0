// The timed parts of bench/run. Each mode prints the seconds of its work
// alone (set-up excluded), so bench/run can compare our side with the
// unavoidable work on the same data:
//   figures MODE DIR
// ours:       preview-replace preview-number add-all execute startup
// reference:  ref-preview-replace ref-preview-number ref-add-all ref-execute ref-startup
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/Application.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/FileSystem.h"
#include "queue/Browser.h"
#include "rules/Numbering.h"
#include "rules/ReplaceRule.h"
#include "text/Codec.h"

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

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  DIR* d = ::opendir(dir.c_str());
  while (dirent* e = ::readdir(d))
    if (e->d_name[0] != '.') out.emplace_back(e->d_name);
  ::closedir(d);
  return out;
}

int Window(const std::string& mode, const std::string& dir, int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  NoDialogs dialogs;
  TForm1 w(ulmaro::SystemFileSystem(), dialogs, QString::fromStdString(dir));
  w.show();
  QApplication::processEvents();
  double seconds = 0;
  if (mode == "add-all") {
    const auto t0 = Clock::now();
    w.RefreshBrowser();  // listing and stat of every entry, as the user's click re-reads
    w.Button1->click();
    seconds = Since(t0);
  } else {
    w.Button1->click();
    if (mode == "preview-number") w.RadioButton1->setChecked(true);  // digits, start "0"
    if (mode == "execute") w.LabeledEdit4->setText(QStringLiteral("a"));  // the names to apply
    QApplication::processEvents();
    const auto t0 = Clock::now();
    if (mode == "preview-replace") w.LabeledEdit4->setText(QStringLiteral("a"));
    if (mode == "preview-number") w.LabeledEdit3->setText(QStringLiteral("1"));
    if (mode == "execute") w.Button15->click();
    if (mode == "refresh") w.RefreshBrowser();
    QApplication::processEvents();  // the repaint of the visible rows
    seconds = Since(t0);
  }
  std::printf("%.6f\n", seconds);
  return 0;
}

int Reference(const std::string& mode, const std::string& dir) {
  std::vector<std::string> names = Names(dir);
  const auto t0 = Clock::now();
  std::size_t sink = 0;
  if (mode == "ref-add-all") {
    // Listing the directory and one stat per entry.
    names = Names(dir);
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    for (const auto& n : names) {
      struct stat st;
      sink += ::fstatat(dfd, n.c_str(), &st, 0) == 0;
    }
    ::close(dfd);
  } else if (mode == "ref-preview-replace") {
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    for (const auto& n : names) {
      struct stat st;
      const bool isDir = ::fstatat(dfd, n.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode);
      sink += ulmaro::ReplaceInName(n, isDir, "a", "", false, false).size();
    }
    ::close(dfd);
  } else if (mode == "ref-preview-number") {
    for (std::size_t i = 0; i < names.size(); ++i)
      sink += ulmaro::NumberedName(names[i], "", "", false,
                                   ulmaro::DigitNumberText(1, static_cast<std::int64_t>(i), 1), 1)
                  .size();
  } else if (mode == "ref-execute") {
    // The same renames as the window: the first "a" of the stem removed.
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
    for (const auto& n : names) {
      const std::string to = ulmaro::ReplaceInName(n, false, "a", "", false, false);
      sink += ::renameat2(dfd, n.c_str(), dfd, to.c_str(), RENAME_NOREPLACE) == 0;
    }
    ::close(dfd);
  }
  const double seconds = Since(t0);
  std::fprintf(stderr, "%zu\n", sink);
  std::printf("%.6f\n", seconds);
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
  if (mode.rfind("ref-", 0) == 0) return Reference(mode, dir);
  return Window(mode, dir, argc, argv);
}
