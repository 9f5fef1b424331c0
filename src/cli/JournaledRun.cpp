/*
 * Runs a rename under the command line's journal. StartJournal must succeed before anything
 * changes, and nullptr from it means the run stops at exit 1. RunJournaled then calls the caller's
 * steps with a row callback that prints and flushes each row and gives failed rows their reason.
 * The gate ends the steps early on a stop signal, and FinishJournal is called whether or not the
 * run was stopped.
 */
#include "cli/JournaledRun.h"

#include <memory>
#include <sstream>

#include "cli/Output.h"
#include "cli/Stopping.h"
#include "verdict/Reasons.h"

namespace ulmaro {

std::unique_ptr<Journal> StartJournal(FileSystem& fs, const std::string& ruleInWords, std::ostream& err) {
  std::string why;
  auto journal =
      Journal::Begin(fs, DefaultJournalDirectory(), RunHeader{Frontend::Cli, ruleInWords, {}}, &why);
  if (!journal)
    err << "ulmaro-rename: 无法写入执行日志，未改名 cannot write the run journal, nothing renamed: "
        << EscapeNative(why) << "\n";
  return journal;
}

bool FinishJournal(Journal& journal, bool stopped, std::ostream& err) {
  if (journal.Finish(stopped)) return true;
  err << "ulmaro-rename: 执行日志未能写完 the run journal could not be completed: "
      << EscapeNative(journal.FilePath()) << "\n";
  return false;
}

int RunJournaled(FileSystem& fs, const std::string& ruleInWords, const RenameQueue& rows,
                 const ShownRows& shown, const RenameSteps& steps, std::ostream& out, std::ostream& err) {
  // The ChangingFiles guard is held until the run returns.
  const ChangingFiles changing;
  const auto journal = StartJournal(fs, ruleInWords, err);
  if (!journal) return 1;
  bool anyFailed = false;
  // Each row prints as it is done, so a stopped run shows what it did.
  RowFlusher flusher(out);
  const ExecutionReport report = steps(
      [&](std::size_t done, std::size_t) {
        // `done` counts the rows finished so far, so the row just done is done − 1. Rows past
        // `shown.count` print nothing and do not count toward failure.
        const std::size_t i = done - 1;
        if (i >= shown.count) return;
        const bool ok = rows[i].Result == RowResult::Succeeded;
        anyFailed |= !ok;
        shown.printOld(out, i);
        out << '\t' << AsGb{shown.newName(i)} << '\t' << (ok ? "成功" : "失败") << '\n';
        flusher.RowDone();
        if (!ok) {
          // PrintReason takes the old name as text, so it is printed into a string first.
          std::ostringstream old;
          shown.printOld(old, i);
          PrintReason(err, old.str(), shown.newName(i), RenameReason(rows[i].Failure),
                      RenameReasonEnglish(rows[i].Failure));
        }
      },
      *journal, [](std::size_t) { return !StopRequested(); });
  for (const Bytes& line : report.Lines(rows)) err << "ulmaro-rename: " << EscapeGb(line) << "\n";
  // The journal is finished before a stop is reported. A stop gives the signal's status even when
  // the journal could not be completed.
  const bool journaled = FinishJournal(*journal, report.stopped, err);
  if (report.stopped) return StoppedStatus();
  return anyFailed || !journaled ? 1 : 0;
}

}  // namespace ulmaro
