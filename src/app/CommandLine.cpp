#include "app/CommandLine.h"

StartArguments ParseStartArguments(const std::vector<std::string>& args) {
  StartArguments out;
  bool options = true;
  for (const std::string& a : args) {
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "--help" || a == "-h")) {
      if (out.action == StartArguments::Action::Run) out.action = StartArguments::Action::Help;
    } else if (options && (a == "--version")) {
      if (out.action == StartArguments::Action::Run) out.action = StartArguments::Action::Version;
    } else if (options && a.size() > 1 && a[0] == '-') {
      out.action = StartArguments::Action::Error;
      out.error = "unknown option: " + a;
      return out;
    } else {
      out.paths.push_back(a);
    }
  }
  return out;
}

StartArguments::Action EarlyAction(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") break;
    if (a == "--help" || a == "-h") return StartArguments::Action::Help;
    if (a == "--version") return StartArguments::Action::Version;
  }
  return StartArguments::Action::Run;
}

std::string StartUsage() {
  return "用法：ulmaro [选项] [路径...]\n"
         "Usage: ulmaro [OPTIONS] [PATH...]\n"
         "\n"
         "Opens the batch renamer window. A single directory PATH opens the browser\n"
         "there. Otherwise every PATH, file or directory, is added to the rename\n"
         "queue and the browser opens at the directory holding the first.\n"
         "\n"
         "  -h, --help      show this help and exit\n"
         "      --version   show the version and exit\n"
         "  --              end of options: every later argument is a PATH\n"
         "\n"
         "Qt's own options (-platform, -style, ...) are accepted too.\n"
         "Rename from the command line without a window: ulmaro-rename --help\n";
}
