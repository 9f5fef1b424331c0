#pragma once
// The window program's own arguments: ulmaro [--help|--version] [PATH...].
// Qt's options (-platform, -style, ...) are taken out by QApplication first.

#include <string>
#include <vector>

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
