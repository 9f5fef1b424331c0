/*
 * Turns the window program's arguments into an action and a list of paths, then decides which
 * paths are queued and which directory the browser opens. ParseStartArguments keeps the paths
 * exactly as given. PlanStart then makes each one absolute through AbsoluteClean and checks it
 * against the file system, so parsing comes before planning. EarlyAction reads the raw argv by
 * itself and needs neither step.
 */
#include "app/CommandLine.h"

#include <string_view>

#include "queue/Browser.h"

StartArguments ParseStartArguments(const std::vector<std::string>& args) {
  StartArguments out;
  // True until the first "--"; after it every argument, even "-x" or "--help", is taken as a path.
  bool options = true;
  for (const std::string& a : args) {
    if (options && a == "--") {
      options = false;
    } else if (options && (a == "--help" || a == "-h")) {
      // The first of help or version wins: "--version --help" stays Version. An unknown option
      // later still turns the result into Error.
      if (out.action == StartArguments::Action::Run) out.action = StartArguments::Action::Help;
    } else if (options && (a == "--version")) {
      if (out.action == StartArguments::Action::Run) out.action = StartArguments::Action::Version;
    } else if (options && a.size() > 1 && a[0] == '-') {
      out.action = StartArguments::Action::Error;
      out.error = "unknown option: " + a;
      // Stops at the first unknown option; later arguments are not read, and paths collected so
      // far stay in `out`.
      return out;
    } else {
      out.paths.push_back(a);
    }
  }
  return out;
}

// Unlike ParseStartArguments, unknown options are ignored here and the first help or version
// returns at once, so this never yields Error.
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

namespace {

// `path` made absolute and clean: no ".", "..", doubled or trailing "/".
// Lexical, as the shell hands paths over; links are not followed.
ulmaro::NativePath AbsoluteClean(std::string_view path, ulmaro::FileSystem& fs) {
  // A relative path is joined to the current directory's bytes before the parts are cleaned.
  std::string joined = path.starts_with('/') ? std::string(path)
                                             : fs.CurrentDirectory().bytes() + "/" + std::string(path);
  std::vector<std::string_view> parts;
  std::string_view rest = joined;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view part = rest.substr(0, slash);
    // ".." at the root stays at the root. Example: "/a/./b//../c/" leaves the parts a and c,
    // giving "/a/c".
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    // The last part has no slash after it.
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  std::string out;
  for (const std::string_view part : parts) out.append("/").append(part);
  // Nothing left, as for "/..", gives the root.
  return ulmaro::NativePath(out.empty() ? std::string("/") : std::move(out));
}

}  // namespace

StartPlan PlanStart(const std::vector<std::string>& paths, ulmaro::FileSystem& fs) {
  StartPlan plan;
  for (const std::string& given : paths) {
    const ulmaro::NativePath path = AbsoluteClean(given, fs);
    // Tested on `given`, because an empty string would clean to the current directory and so seem
    // to exist.
    if (given.empty() || !fs.Exists(path)) {
      plan.missing.push_back(given);
      continue;
    }
    plan.queued.push_back(path);
  }
  // Only one surviving path that is a directory opens the browser there; missing paths do not
  // count. So ["nope", "dir"] opens dir, while ["a.txt"] queues a.txt and starts in its parent.
  if (plan.queued.size() == 1 && fs.IsDirectory(plan.queued[0])) {
    plan.start = std::move(plan.queued[0]);
    plan.queued.clear();
  } else if (!plan.queued.empty()) {
    plan.start = ulmaro::ParentDirectory(plan.queued[0]);
  }
  return plan;
}
