// history and undo: the journaled runs.
#include <optional>

#include "cli/Commands.h"
#include "cli/Output.h"
#include "cli/Stopping.h"
#include "run/Journal.h"
#include "run/Undo.h"
#include "verdict/Reasons.h"

namespace ulmaro {

namespace {

// The Chinese reason for an undo row. Rows that were restored, now or earlier, have no reason, and
// the fallback after the switch covers a status outside the listed cases.
const char* UndoReasonChinese(const UndoRow& r) {
  switch (r.status) {
    case UndoStatus::Restored:
    case UndoStatus::AlreadyRestored: return "";
    case UndoStatus::Gone: return "已不存在";
    case UndoStatus::Replaced: return "已被别的文件或目录代替";
    case UndoStatus::OldNameTaken: return "原名已被占用";
    case UndoStatus::Failed: return "改回原名失败";
    case UndoStatus::Changed: return "执行后已被修改或备份已不在";
  }
  return "";
}

const char* UndoReasonEnglish(const UndoRow& r) {
  switch (r.status) {
    case UndoStatus::Restored:
    case UndoStatus::AlreadyRestored: return "";
    case UndoStatus::Gone: return "nothing under the new name any more";
    case UndoStatus::Replaced: return "another entry holds the new name now";
    case UndoStatus::OldNameTaken: return "another entry holds the old name now";
    // A Failed row whose rename status is not Done shows the rename's own reason instead of the
    // bare "failed".
    case UndoStatus::Failed: return r.rename == RenameStatus::Done ? "failed" : RenameReasonEnglish(r.rename);
    case UndoStatus::Changed: return "changed since the run, or its backup is gone";
  }
  return "";
}


}  // namespace

// args[0] is the command's name. Any further argument other than a help flag is bad usage (exit
// 2).
int RunHistory(const Args& args, std::ostream& out, std::ostream& err) {
  if (args.size() > 1) {
    if (args[1] == "--help" || args[1] == "-h") {
      out << "用法 Usage: ulmaro-rename history\n"
             "列出日志中的各次执行，最新的在前 lists the journaled runs, newest first, one per line:\n"
             "ID<TAB>TIME (UTC)<TAB>DIRECTORY<TAB>ROWS<TAB>RENAMED<TAB>FAILED<TAB>RESULT<TAB>FRONT END<TAB>RULE\n";
      return 0;
    }
    return BadUsage(err, "history takes no arguments");
  }
  std::vector<std::string> warnings;
  std::string refused;
  // A journal directory that is refused stops the listing with exit 1. Warnings are reported, and
  // the listing goes on.
  const auto runs = ListRuns(DefaultJournalDirectory(), &warnings, &refused);
  if (!refused.empty()) {
    err << "ulmaro-rename: " << EscapeNative(refused) << "\n";
    return 1;
  }
  for (const std::string& w : warnings) err << "ulmaro-rename: " << EscapeNative(w) << "\n";
  for (const RunSummary& r : runs) {
    // A damaged run keeps all nine tab-separated columns, with only the id and "damaged" filled
    // in.
    if (!r.damaged.empty()) {
      out << r.id << "\t\t\t\t\t\tdamaged\t\t\n";
      continue;
    }
    // The result column starts with how the run ended and adds only the parts that apply, e.g. "…,
    // 3 not back, undone by ID".
    std::string result = RunEndName(r.end);
    if (r.rewritten > 0) result += ", " + std::to_string(r.rewritten) + " files rewritten";
    if (!r.undoes.empty()) result += ", undo of " + r.undoes;
    if (r.left.value_or(0) > 0) result += ", " + std::to_string(*r.left) + " not back";
    if (!r.undoneBy.empty()) result += ", undone by " + r.undoneBy;
    out << r.id << '\t' << r.time << '\t' << EscapeNative(r.directory) << '\t' << r.rows << '\t'
        << r.renamed << '\t' << r.failed << '\t' << result << '\t' << r.frontend << '\t'
        << EscapeNative(r.rule) << '\n';
  }
  return 0;
}


int RunUndo(const Args& args, FileSystem& fs, std::ostream& out, std::ostream& err) {
  bool apply = false;
  std::string id;
  bool onlyPaths = false;
  // Options count only before "--"; after it, any argument, even one that begins with "-", is the
  // ID. A second ID is bad usage, and an empty `id` selects the latest run.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string a(args[i]);
    if (!onlyPaths && (a == "--help" || a == "-h")) {
      out << "用法 Usage: ulmaro-rename undo [ID] [--apply]\n"
             "预览撤销最近一次（或 ID 开头的那次）执行；--apply 执行撤销。\n"
             "Previews the undo of the last run (or of the run whose id begins with ID, see\n"
             "ulmaro-rename history): \"name now<TAB>name to restore\" per row. --apply renames each\n"
             "entry back (never replacing anything, only when it is still the entry the run renamed)\n"
             "and prints \"name now<TAB>name restored<TAB>成功|失败\"; a reason on stderr per\n"
             "skipped row. Exit status 1 when a row is or would be skipped, or the run was undone\n"
             "already; 130/143 when stopped by SIGINT/SIGTERM (the undo journal says how far it got).\n";
      return 0;
    }
    if (!onlyPaths && a == "--apply") apply = true;
    else if (!onlyPaths && a == "--") onlyPaths = true;
    else if (!onlyPaths && a.rfind("-", 0) == 0) return BadUsage(err, "unknown option for undo: " + a);
    else if (id.empty()) id = a;
    else return BadUsage(err, "undo takes one ID");
  }
  UndoOptions options;
  options.apply = apply;
  options.frontend = Frontend::Cli;
  options.stop = [] { return StopRequested(); };
  bool anySkipped = false;
  RowFlusher flusher(out);
  // Rows print and flush as the undo reaches them, so a stopped undo shows how far it got. Each
  // skipped row also gets both reasons on stderr.
  options.onRow = [&](const UndoRow& r) {
    const bool ok = r.status == UndoStatus::Restored || r.status == UndoStatus::AlreadyRestored;
    anySkipped |= !ok;
    out << EscapeNative(r.from) << '\t' << EscapeNative(r.to);
    if (apply) out << '\t' << (ok ? "成功" : "失败");
    out << '\n';
    flusher.RowDone();
    if (!ok)
      err << "ulmaro-rename: " << EscapeNative(r.from) << " → " << EscapeNative(r.to) << ": "
          << UndoReasonChinese(r) << " (" << UndoReasonEnglish(r) << ")\n";
  };
  std::vector<std::string> warnings;
  std::optional<ChangingFiles> changing;
  // The ChangingFiles guard is held only when the undo renames, and for the whole of UndoRun.
  if (apply) changing.emplace();
  const UndoReport report = UndoRun(fs, DefaultJournalDirectory(), id, options, &warnings);
  for (const std::string& w : warnings) err << "ulmaro-rename: skipped " << EscapeNative(w) << "\n";
  // The order of these checks fixes the status: an error, nothing to undo or an earlier undo give
  // 1 before a stop is considered, and a stop outranks skipped rows.
  if (!report.error.empty()) {
    err << "ulmaro-rename: " << EscapeNative(report.error) << "\n";
    return 1;
  }
  if (report.nothingToUndo) {
    err << "ulmaro-rename: 没有可撤销的执行 nothing to undo\n";
    return 1;
  }
  if (!report.alreadyUndoneBy.empty()) {
    err << "ulmaro-rename: 这次执行已撤销 run " << report.runId << " was undone already by "
        << report.alreadyUndoneBy << "\n";
    return 1;
  }
  if (report.stopped) return StoppedStatus();
  return anySkipped ? 1 : 0;
}


}  // namespace ulmaro
