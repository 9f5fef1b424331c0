#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

#include "Version.h"
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Dialogs.h"
#include "app/Unit1.h"
#include "app/Unit2.h"
#include "platform/FileSystem.h"

int main(int argc, char* argv[]) {
  switch (EarlyAction(argc, argv)) {
    case StartArguments::Action::Help:
      std::fputs(StartUsage().c_str(), stdout);
      return 0;
    case StartArguments::Action::Version:
      std::fputs("ulmaro " ULMARO_VERSION "\n", stdout);
      return 0;
    default:
      break;
  }

  QApplication app(argc, argv);  // takes Qt's own options out of argv
  const StartArguments args = ParseStartArguments({argv + 1, argv + argc});
  if (args.action == StartArguments::Action::Error) {
    std::fprintf(stderr, "ulmaro: %s\n%s", args.error.c_str(), StartUsage().c_str());
    return 2;
  }
  // The browser opens at the first PATH that exists: a directory itself, a
  // file's directory.
  QString start;
  for (const std::string& path : args.paths) {
    const QFileInfo info(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!info.exists()) {
      std::fprintf(stderr, "ulmaro: %s: no such file or directory\n", path.c_str());
      continue;
    }
    if (start.isEmpty()) start = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
  }

  SetUpApplication(app);
  QtDialogs dialogs;
  TForm1 Form1(ulmaro::SystemFileSystem(), dialogs, start);
  TAboutBox AboutBox(dialogs, &Form1);
  AboutBox.setWindowFlag(Qt::Window);
  Form1.SetAboutBox(&AboutBox);
  Form1.show();
  return app.exec();
}
