// Times the window over a directory of many files, offscreen:
//   window_bench [COUNT]   (default 100000)
// Prints one line per operation with its wall time.
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "app/Unit1.h"
#include "platform/FileSystem.h"

namespace {
// Every prompt is answered silently: Ask always says no and the file choosers return nothing, so
// no modal dialog can stall an offscreen run.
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

// Runs f exactly once and prints the label, padded to 28 columns, with the wall seconds.
template <typename F>
void Time(const char* name, F&& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  const std::chrono::duration<double> d = std::chrono::steady_clock::now() - t0;
  std::printf("%-28s %8.3f s\n", name, d.count());
}
}  // namespace

int main(int argc, char* argv[]) {
  // This must be set before QApplication is built, or the default platform would be chosen.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // atoi turns a non-numeric argument into 0, which gives an empty directory.
  const int count = argc > 1 ? std::atoi(argv[1]) : 100000;
  QApplication app(argc, argv);
  const auto dir = std::filesystem::temp_directory_path() / "ulmaro-window-bench";
  // Clearing first keeps files from an earlier run from adding to the count.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  // Each temporary ofstream creates an empty file and closes it at the end of the statement.
  for (int i = 0; i < count; ++i) std::ofstream(dir / ("照片_" + std::to_string(i) + ".jpg"));

  NoDialogs dialogs;
  TForm1* w = nullptr;
  Time("open window on directory", [&] {
    w = new TForm1(ulmaro::SystemFileSystem(), dialogs, QString::fromStdString(dir.string()));
  });
  // The window is shown before any timed click, so the steps measure a visible window.
  w->show();
  Time("全选 (add all)", [&] { w->Button1->click(); });
  Time("preview replace (keystroke)", [&] { w->LabeledEdit4->setText(QStringLiteral("照片")); });
  Time("preview replace (2nd key)", [&] { w->LabeledEdit5->setText(QStringLiteral("图")); });
  Time("preview insert", [&] { w->LabeledEdit6->setText(QStringLiteral("x")); });
  Time("preview delete (settling)", [&] { w->SpinEdit4->stepBy(1); });
  w->LabeledEdit4->setText(QStringLiteral("照片"));
  // Run last, this one renames the real files, then the directory is removed with whatever names
  // they now have.
  Time("execute (rename all)", [&] { w->Button15->click(); });
  delete w;
  std::filesystem::remove_all(dir);
  return 0;
}
