// list and content: the rules that take two lists.
#include "cli/Commands.h"
#include "cli/JournaledRun.h"
#include "cli/Output.h"
#include "cli/Stopping.h"
#include "pages/ContentPreview.h"
#include "pages/ListExecution.h"
#include "pages/ListFiles.h"
#include "pages/ListRename.h"
#include "verdict/Judge.h"
#include "verdict/Reasons.h"

namespace ulmaro {

namespace {

// `key` must be present in o.values, because at() throws otherwise; RunListRule checks this first.
// The list is read through ReadInput, capped at 256 MiB, so a pipe works too. A line that is not
// valid UTF-8 is only reported, and the list is still returned.
std::optional<std::vector<Bytes>> ReadList(FileSystem& fs, const Options& o, const std::string& key,
                                           std::ostream& err) {
  const std::string& file = o.values.at(key);
  // A list may come from a pipe (--old-list <(...)); lists stay far below this.
  constexpr std::size_t kMaxListBytes = std::size_t{256} << 20;
  const auto bytes = fs.ReadInput(NativePath(file), kMaxListBytes);
  if (!bytes) {
    err << "ulmaro-rename: cannot read " << EscapeNative(file) << "\n";
    return std::nullopt;
  }
  ImportedList list = ImportList(*bytes);
  if (list.invalidRow != 0)
    err << "ulmaro-rename: " << EscapeNative(file) << ": line " << list.invalidRow
        << " is not valid UTF-8\n";
  return std::move(list.lines);
}

// list: the entries the old list names get the new list's names.
int RenameByLists(const Options& o, PathRows& paths, const std::vector<Bytes>& olds,
                  const std::vector<Bytes>& news, FileSystem& fs, std::ostream& out, std::ostream& err) {
  RenameQueue& rows = paths.rows;
  // The preview is built in both modes; with --apply it supplies the names each row shows.
  const ListRenamePreview preview = PreviewListRename(rows, {olds, news}, fs);
  if (!o.has("apply")) {
    bool anyFailing = false;
    for (std::size_t i = 0; i < preview.renames.size(); ++i) {
      const PlannedRename& r = preview.renames[i];
      out << AsGb{r.from} << '\t' << AsGb{r.to} << '\n';
      const RowVerdict v = preview.verdicts[i];
      // Only failing verdicts change the exit status; warnings just get a reason on stderr.
      anyFailing |= IsFailing(v);
      if (IsFailing(v) || IsWarning(v))
        PrintReason(err, EscapeGb(r.from), r.to, VerdictReason(v), VerdictReasonEnglish(v));
    }
    return anyFailing ? 1 : 0;
  }
  const ShownRows shown{preview.renames.size(),
                        [&](std::ostream& s, std::size_t i) { s << AsGb{preview.renames[i].from}; },
                        [&](std::size_t i) -> const Bytes& { return preview.renames[i].to; }};
  return RunJournaled(
      fs, RuleInWords(o), rows, shown,
      [&](const ProgressFn& rowDone, Journal& journal, const RowGate& beforeRow) {
        // The renames follow the lists themselves, with each row's progress, the journal and the
        // stop gate passed through.
        return RenameByList(rows, olds, news, o.has("backup"), fs, rowDone, &journal, beforeRow);
      },
      out, err);
}

// content: every text file PATH gets the pairs replaced.
int ReplaceInContent(const Options& o, PathRows& paths, const std::vector<Bytes>& olds,
                     const std::vector<Bytes>& news, FileSystem& fs, std::ostream& out,
                     std::ostream& err) {
  RenameQueue& rows = paths.rows;
  const std::vector<PathEntry>& entries = paths.entries;
  std::vector<Pair> pairs;
  // The pairs follow the old list; the new list is at least as long, because RunListRule refuses a
  // shorter one.
  for (std::size_t i = 0; i < olds.size(); ++i) pairs.emplace_back(olds[i], news[i]);
  const DirectoryTest isDirectory = [&](std::size_t i) { return entries[i].isDirectory; };
  if (!o.has("apply")) {
    // The preview prints each changing file with its count of replacements. An error is reported
    // after those rows and gives exit 1.
    const ContentPreview preview = PreviewContent(rows, pairs, isDirectory, fs);
    for (const ContentChange& c : preview.changes)
      out << AsNative{entries[c.row].name()} << '\t' << c.replacements << '\n';
    if (preview.error) {
      err << "ulmaro-rename: " << EscapeGb(*preview.error) << "\n";
      return 1;
    }
    return 0;
  }
  const ChangingFiles changing;
  const auto journal = StartJournal(fs, RuleInWords(o), err);
  if (!journal) return 1;
  std::vector<ContentNote> notes;
  std::vector<ContentRewrite> rewrites;
  // Each file prints as it is done, so a stopped run shows what it did.
  RowFlusher flusher(out);
  bool stopped = false;
  const auto error = ReplaceInFiles(
      rows, pairs, o.has("backup"), fs, isDirectory,
      [&](std::size_t done, std::size_t) {
        // `done` counts the files finished, so the file just done is done − 1.
        out << AsNative{entries[done - 1].name()} << "\t成功\n";
        flusher.RowDone();
      },
      &notes, [&](std::size_t) { return !(stopped = StopRequested()); }, &rewrites);
  for (const ContentNote& note : notes) err << "ulmaro-rename: " << EscapeGb(note.text) << "\n";
  // Each rewritten file with the copy made of it, for undo.
  for (const ContentRewrite& r : rewrites) journal->Rewritten(NativePath(entries[r.row].path), r.backup);
  // The journal is finished before the error is looked at, and an error outranks a stop.
  const bool journaled = FinishJournal(*journal, stopped, err);
  if (error) {
    err << "ulmaro-rename: " << EscapeGb(*error) << "\n";
    return 1;
  }
  if (stopped) return StoppedStatus();
  return journaled ? 0 : 1;
}

}  // namespace

// The new list is read only when the old one was, and a list that cannot be read gives exit 2.
// Length shortfalls are refused as bad usage before either rule touches a file.
int RunListRule(const Options& o, PathRows& paths, FileSystem& fs, std::ostream& out, std::ostream& err) {
  const bool renameMode = std::string(o.rule->name) == "list";
  if (!o.has("old-list") || !o.has("new-list"))
    return BadUsage(err, std::string(o.rule->name) + " needs --old-list and --new-list");
  const auto olds = ReadList(fs, o, "old-list", err);
  const auto news = olds ? ReadList(fs, o, "new-list", err) : std::nullopt;
  if (!olds || !news) return 2;
  // Every pair needs its partners; refuse before anything is touched.
  switch (CheckListLengths(olds->size(), news->size(), paths.rows.size(), renameMode)) {
    case ListShortfall::NewList:
      return BadUsage(err, "the new list has fewer lines than the old list");
    case ListShortfall::Queue: return BadUsage(err, "fewer PATHs than lines in the old list");
    case ListShortfall::None: break;
  }
  return renameMode ? RenameByLists(o, paths, *olds, *news, fs, out, err)
                    : ReplaceInContent(o, paths, *olds, *news, fs, out, err);
}

}  // namespace ulmaro
