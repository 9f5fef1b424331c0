#pragma once
// The window program's own arguments: ulmaro [--help|--version] [PATH...].
// Qt's options (-platform, -style, ...) are taken out by QApplication first.

#include <string>
#include <vector>

#include "platform/FileSystem.h"

struct StartArguments {
  enum class Action { Run, Help, Version, Error };
  Action action = Action::Run;
  std::vector<std::string> paths;  // as given, in order
  std::string error;               // for Action::Error
};

// argv without the program name. `--` ends the options.
StartArguments ParseStartArguments(const std::vector<std::string>& args);

// Help or Version for the first --help or --version before any `--`, else
// Run. These are answered before QApplication exists, so they need no display.
StartArguments::Action EarlyAction(int argc, char** argv);

std::string StartUsage();

// What the PATHs open: the entries to queue, absolute and with their bytes
// as given (a name stored in GBK is no UTF-8, which a QString would lose),
// and the directory the browser starts in (empty: the current one). A lone
// directory is opened, not queued. PATHs that name nothing are left out
// and listed in `missing`.
struct StartPlan {
  std::vector<ulmaro::NativePath> queued;
  ulmaro::NativePath start;
  std::vector<std::string> missing;
};
StartPlan PlanStart(const std::vector<std::string>& paths, ulmaro::FileSystem& fs);
