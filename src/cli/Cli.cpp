/*
 * Runs one command-line invocation and returns its exit status. Help, version, history, undo,
 * presets and info are recognised by the first argument alone. Any other first argument goes
 * through rule parsing, usage checks and preset filling. The PATHs, with any found by --recursive,
 * are turned into rows, classified and sorted when needed, and handed to the runner for the rule's
 * kind. RunCli turns any std::exception into a message and status 1.
 */
#include "cli/Cli.h"

#include "Version.h"

#include <deque>
#include <exception>
#include <string>

#include "cli/Arguments.h"
#include "cli/Commands.h"
#include "cli/Help.h"
#include "cli/Output.h"
#include "cli/PathOptions.h"
#include "cli/Paths.h"
#include "cli/PresetOptions.h"

namespace ulmaro {

namespace {

int Dispatch(const Args& args, FileSystem& fs, std::ostream& out, std::ostream& err) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    out << GeneralHelp();
    return 0;
  }
  if (!args.empty() && args[0] == "--version") {
    out << "ulmaro-rename " ULMARO_VERSION "\n";
    return 0;
  }
  // These words are matched before rule parsing, so they are never looked up as rules.
  if (!args.empty() && args[0] == "history") return RunHistory(args, out, err);
  if (!args.empty() && args[0] == "undo") return RunUndo(args, fs, out, err);
  if (!args.empty() && args[0] == "presets") return RunPresets(args, out, err);
  if (!args.empty() && args[0] == "info") return RunInfo(args, fs, out, err);
  std::string problem;
  auto options = ParseArguments(args, problem);
  if (!options) return BadUsage(err, problem);
  Options& o = *options;
  if (o.help) {
    out << RuleHelp(*o.rule);
    return 0;
  }
  // A rule that needs a mode but was given only options or PATHs stops here.
  if (o.rule->mode && o.mode.empty()) {
    const std::string rule = o.rule->name;
    return BadUsage(err, rule == "edit" ? "edit needs delete, insert or extract" : rule + " needs a MODE");
  }
  if (o.paths.empty()) return BadUsage(err, "no PATH given");
  if (o.has("backup") && !o.has("apply")) return BadUsage(err, "--backup needs --apply");
  problem = CheckPathOptions(o);
  // Preset values are filled only after the PATH options have passed their checks.
  if (problem.empty()) problem = FillFromPreset(o);
  if (!problem.empty()) return BadUsage(err, problem);
  std::deque<std::string> filesBelow;  // the PATHs --recursive adds
  if (const auto status = AddFilesBelow(o, fs, filesBelow, err)) return *status;

  // Only a preview checks the new names against the listing read here.
  fs.KeepListings(!o.has("apply"));
  PathRows paths(fs, o.paths);
  paths.MakeRows();
  // Sorting asks what each entry is first.
  if (IsNameRule(*o.rule) && !o.has("sort")) return RunNameRule(o, paths, fs, out, err);
  const std::size_t missing = paths.FindKinds();
  // A result below the PATH count is the index of the first PATH that is not an entry.
  if (missing < o.paths.size()) return BadUsage(err, "not an entry: " + EscapeNative(o.paths[missing]));
  // The listing is released before sorting.
  paths.ReleaseListing();
  SortRows(o, paths, fs);
  // Sorted rows reach the name rule here. Otherwise edit has its own runner, and every other rule
  // goes to the list runner.
  if (IsNameRule(*o.rule)) return RunNameRule(o, paths, fs, out, err);
  if (std::string_view(o.rule->name) == "edit") return RunEdit(o, paths, fs, out, err);
  return RunListRule(o, paths, fs, out, err);
}

}  // namespace

int RunCli(const Args& args, FileSystem& fs, std::ostream& out, std::ostream& err) {
  // Out of memory or any other surprise ends the run with a message, never
  // with an abort.
  try {
    return Dispatch(args, fs, out, err);
  } catch (const std::exception& e) {
    err << "ulmaro-rename: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace ulmaro
