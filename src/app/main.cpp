/*
 * Starts the window program. Help and version are answered before Qt starts. Otherwise
 * QApplication first removes its own options from argv, the remaining arguments are parsed, and
 * the PATHs are split into missing, queued and a start directory. The main form is then built with
 * the dialogs and the about box, given the queued paths, and shown before the event loop runs.
 */
#include <QApplication>
#include <QFile>
#include <cstdio>

#include "Version.h"
#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/Dialogs.h"
#include "app/NativeText.h"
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
    // Bad usage exits with status 2 after the message and the usage text.
    return 2;
  }
  // A lone directory opens the browser there. Otherwise every PATH is
  // queued and the browser opens at the directory holding the first.
  StartPlan plan = PlanStart(args.paths, ulmaro::SystemFileSystem());
  for (const std::string& path : plan.missing)
    std::fprintf(stderr, "ulmaro: %s: no such file or directory\n", path.c_str());
  const std::vector<ulmaro::NativePath>& queued = plan.queued;
  // An empty start leaves a null QString, which the form receives as it is.
  const QString start = plan.start.empty() ? QString() : QFile::decodeName(plan.start.c_str());

  SetUpApplication(app);
  QtDialogs dialogs;
  TForm1 Form1(ulmaro::SystemFileSystem(), dialogs, start);
  TAboutBox AboutBox(dialogs, &Form1);
  // The about box keeps the form as its owner but shows as a top-level window of its own instead
  // of inside it.
  AboutBox.setWindowFlag(Qt::Window);
  Form1.SetAboutBox(&AboutBox);
  if (!queued.empty()) Form1.QueuePaths(queued);
  Form1.show();
  return app.exec();
}
