// edit: range edits of text files, and names taken from their lines.
#include <algorithm>

#include "cli/Commands.h"
#include "cli/JournaledRun.h"
#include "cli/Output.h"
#include "cli/Stopping.h"
#include "pages/ContentFiles.h"
#include "pages/ContentPreview.h"
#include "pages/EditFiles.h"
#include "text/Codec.h"
#include "text/Texts.h"
#include "textfile/TextLines.h"

namespace ulmaro {

namespace {

// The options of edit MODE, checked as the window checks them.
std::string EditOptionsOf(const Options& o, ContentPageOptions& x) {
  // Returns an empty string when the options fit the mode, else the first problem found, already
  // in the form printed after "ulmaro-rename:". IntegerOption and TextOption report into
  // `problem`, which is checked only after every one of them has been read.
  std::string problem;
  const std::string_view mode = o.mode;
  // An unknown mode returns before any number is read, so its message is the only one given.
  if (mode == "delete") x.operation = ContentOperation::Delete;
  else if (mode == "insert") x.operation = ContentOperation::Insert;
  else if (mode == "extract") x.operation = ContentOperation::Extract;
  else return "unknown edit mode: " + std::string(mode) + " (delete, insert or extract)";
  // Sets `ticked` to whether the option was typed and `value` to its number, or 0 when it is
  // absent or did not parse; for example --from-line=5 gives fromLine true and fromLineValue 5.
  const auto number = [&](const char* key, bool& ticked, std::int64_t& value) {
    ticked = o.has(key);
    value = IntegerOption(o, key, problem).value_or(0);
  };
  number("from-line", x.fromLine, x.fromLineValue);
  number("to-line", x.toLine, x.toLineValue);
  number("from-char", x.fromChar, x.fromCharValue);
  number("to-char", x.toChar, x.toCharValue);
  x.fromEnd = o.has("from-end");
  x.trim = o.has("trim");
  x.dropBlank = o.has("drop-blank");
  x.text = TextOption(o, "text", problem);
  if (!problem.empty()) return problem;
  // Each check below tests one option against the mode, and the first mismatch is the message
  // returned.
  const bool del = x.operation == ContentOperation::Delete;
  const bool ins = x.operation == ContentOperation::Insert;
  if ((x.trim || x.dropBlank) && !del) return "--trim and --drop-blank go with delete";
  if (o.has("text") && !ins) return "--text goes with insert";
  if (ins && (x.toChar || x.toLine)) return "insert takes no --to-line or --to-char";
  if (x.operation == ContentOperation::Extract && x.toLine) return "extract takes no --to-line";
  if (o.has("stat") && !(del || ins)) return "--stat goes with delete and insert";
  if (o.has("stat") && o.has("apply")) return "--stat is a preview; it goes without --apply";
  // What is left, such as whether the ranges themselves fit together, is judged by
  // CheckContentOptions, and its text is GB18030, so it is escaped as such.
  if (const ContentOptionsError e = CheckContentOptions(x); e != ContentOptionsError::None)
    return EscapeGb(ContentOptionsErrorText(e));
  return {};
}


// A unified diff of two files' lines: one hunk per region of changed lines,
// with 3 lines of context. The edits change lines in place, or take out or
// put in one block, so lines are paired in order between the common start
// and end; a middle of another length is shown as removed, then added.
void PrintDiff(std::ostream& out, const std::string& shownPath, std::string_view before,
               std::string_view after, TextEncoding encoding, std::size_t& removed, std::size_t& added,
               bool print) {
  // `head` counts the equal lines at the start. `tail` counts the equal lines at the end, but
  // never reaches back into the head, so a line is never counted twice. Example: a = [x,y,z] and b
  // = [x,q,z] give head 1 and tail 1.
  const std::vector<TextLine> a = SplitTextLines(before), b = SplitTextLines(after);
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
    ++tail;
  // One diff line: ' ' for context, '-' for removed, '+' for added.
  struct Op {
    char kind;
    std::size_t line;  // into a for ' ' and '-', into b for '+'
  };
  std::vector<Op> ops;
  for (std::size_t i = 0; i < head; ++i) ops.push_back({' ', i});
  const std::size_t na = a.size() - head - tail, nb = b.size() - head - tail;
  // A middle of equal length lines up index for index, since both sides start at `head`. Pairs
  // that match print as context, and the others print as '-' then '+'; in the example, y and q
  // give "-y" then "+q".
  if (na == nb) {
    for (std::size_t k = head; k < head + na; ++k) {
      if (a[k] == b[k]) {
        ops.push_back({' ', k});
      } else {
        ops.push_back({'-', k});
        ops.push_back({'+', k});
      }
    }
  } else {
    // Otherwise the whole old middle is removed, then the whole new middle is added.
    for (std::size_t k = head; k < head + na; ++k) ops.push_back({'-', k});
    for (std::size_t k = head; k < head + nb; ++k) ops.push_back({'+', k});
  }
  // The tail lines are indexed in `a`; they equal b's lines at the same distance from the end.
  for (std::size_t i = a.size() - tail; i < a.size(); ++i) ops.push_back({' ', i});
  // The counts are added to, never reset, so the caller must start them at zero.
  for (const Op& op : ops) {
    removed += op.kind == '-';
    added += op.kind == '+';
  }
  // The counts are filled even when nothing prints, which is how --stat gets them.
  if (!print || (removed == 0 && added == 0)) return;

  // Lines show in the encoding the edit decided on: GB18030 files through EscapeGb, all others as
  // native bytes.
  const auto shown = [&](const std::string& text) {
    return encoding == TextEncoding::Gb18030 ? EscapeGb(text) : EscapeNative(text);
  };
  out << "--- " << shownPath << "\n+++ " << shownPath << "\n";
  constexpr std::size_t kContext = 3;
  std::size_t oldBefore = 0, newBefore = 0;  // lines ahead of ops[i]
  std::size_t i = 0;
  // `i` is the first op not yet printed or skipped, and `oldBefore` and `newBefore` are the line
  // counts ahead of it on each side.
  while (i < ops.size()) {
    std::size_t first = i;
    while (first < ops.size() && ops[first].kind == ' ') ++first;
    if (first == ops.size()) break;
    std::size_t last = first;  // the last change of the hunk
    // A change within 2 × 3 ops of the last one joins the hunk, because the two hunks' context
    // would touch. The bound grows as `last` moves; changes at ops 10 and 16 share a hunk, while
    // 10 and 17 do not.
    for (std::size_t k = first; k < ops.size() && k <= last + 2 * kContext; ++k)
      if (ops[k].kind != ' ') last = k;
    // Up to 3 context lines lead the hunk, never reaching back before `i`, so context already
    // printed by the previous hunk is not printed again.
    const std::size_t start = first >= i + kContext ? first - kContext : i;
    const std::size_t end = std::min(ops.size(), last + kContext + 1);
    // Context that is skipped still moves both line positions forward.
    for (std::size_t k = i; k < start; ++k) {
      ++oldBefore;
      ++newBefore;
    }
    // The old side holds context and removed lines; the new side holds context and added lines.
    std::size_t oldCount = 0, newCount = 0;
    for (std::size_t k = start; k < end; ++k) {
      oldCount += ops[k].kind != '+';
      newCount += ops[k].kind != '-';
    }
    // Start lines are 1-based, but a side with no lines shows 0, as unified diffs do, e.g. "@@
    // -0,0 +1,2 @@" for a file that was empty.
    out << "@@ -" << (oldCount ? oldBefore + 1 : oldBefore) << ',' << oldCount << " +"
        << (newCount ? newBefore + 1 : newBefore) << ',' << newCount << " @@\n";
    for (std::size_t k = start; k < end; ++k) {
      const TextLine& line = ops[k].kind == '+' ? b[ops[k].line] : a[ops[k].line];
      out << ops[k].kind << shown(line.text) << '\n';
      // A line without a line break can only be a file's last line.
      if (line.lineBreak.empty()) out << "\\ No newline at end of file\n";
    }
    oldBefore += oldCount;
    newBefore += newCount;
    i = end;
  }
}


}  // namespace

// The largest file whose preview shows a diff.
constexpr std::uint64_t kLargestDiff = std::uint64_t{16} << 20;

// delete and insert preview or rewrite the files here; extract previews the
// names into the rows, to run like every rule.
int RunEdit(const Options& o, PathRows& paths, FileSystem& fs, std::ostream& out, std::ostream& err) {
  RenameQueue& rows = paths.rows;
  const std::vector<PathEntry>& entries = paths.entries;
  ContentPageOptions x;
  const std::string problem = EditOptionsOf(o, x);
  if (!problem.empty()) return BadUsage(err, problem);
  // extract only previews new names into the rows, so ShowOrRename previews or renames them as for
  // any name rule. Its notes go to stderr first.
  if (x.operation == ContentOperation::Extract) {
    for (const ExtractNote& note : PreviewExtractName(rows, x, fs))
      err << "ulmaro-rename: " << EscapeGb(note.text) << "\n";
    return ShowOrRename(o, paths, fs, out, err);
  }
  bool anyFailed = false;
  if (o.has("apply")) {
    // With --apply, nothing is edited unless the journal could be started, which gives exit 1.
    const ChangingFiles changing;
    const auto journal = StartJournal(fs, RuleInWords(o), err);
    if (!journal) return 1;
    // Each file prints as it is done, so a stopped run shows what it did.
    RowFlusher flusher(out);
    bool stopped = false;
    // Before each file the gate checks for a stop signal and remembers it, so the run can report
    // being stopped.
    EditFiles(
        rows, x, o.has("backup"), fs, nullptr, [&](std::size_t) { return !(stopped = StopRequested()); },
        [&](std::size_t i, const EditResult& r) {
          if (!r.note.empty()) err << "ulmaro-rename: " << EscapeGb(r.note) << "\n";
          // An outcome outside these three prints no row, though its note has already gone to
          // stderr.
          const char* outcome = r.outcome == EditOutcome::Edited      ? "成功"
                                : r.outcome == EditOutcome::Unchanged ? "未改变"
                                : r.outcome == EditOutcome::Failed    ? "失败"
                                                                      : nullptr;
          anyFailed |= r.outcome == EditOutcome::Failed;
          // Only edited files are journaled, each with its backup, so that undo can find them.
          if (r.outcome == EditOutcome::Edited) journal->Rewritten(NativePath(entries[i].path), r.backup);
          if (!outcome) return;
          out << AsNative{entries[i].name()} << '\t' << outcome << '\n';
          flusher.RowDone();
        });
    // The journal is finished even after a stop, and a journal that cannot be completed makes the
    // run fail. A stop still decides the exit status first.
    anyFailed |= !FinishJournal(*journal, stopped, err);
    if (stopped) return StoppedStatus();
    return anyFailed ? 1 : 0;
  }
  // The preview reads each file and leaves it unchanged; directories are passed over.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (entries[i].isDirectory) continue;
    const NativePath path(entries[i].path);
    // The GB18030 form of the path, used in the messages below.
    const Bytes shownGb = rows[i].Path + "/" + rows[i].OriginalName;
    // A diff holds the file twice: a large one is checked as a stream, in
    // the bounded memory the run uses, and only said to change.
    if (const auto st = fs.Stat(path); st && st->size > kLargestDiff) {
      EncodingDecider::Choice choice;
      // The large file is edited as a stream into no output, only to learn whether it would
      // change. An unchanged file prints nothing.
      const FileStatus s = fs.ReadThrough(path, [&](RewriteIo& io) { return RangeEditFile(io, x, nullptr, &choice); });
      if (s == FileStatus::Done)
        out << EscapeNative(entries[i].name()) << "\t" << "会改变（文件较大，不显示差异 too large to show a diff)\n";
      else if (s == FileStatus::NotText)
        err << "ulmaro-rename: " << EscapeGb(shownGb + GbText("：不是文本文件，跳过")) << "\n";
      else if (s != FileStatus::Unchanged) {
        err << "ulmaro-rename: " << EscapeGb(texts::CannotRead(shownGb)) << " (" << FileStatusText(s) << ")\n";
        anyFailed = true;
      }
      continue;
    }
    // A file up to kLargestDiff is read whole, since the diff needs both forms at once.
    const auto content = fs.ReadFile(path);
    if (!content) {
      err << "ulmaro-rename: " << EscapeGb(texts::CannotRead(shownGb)) << "\n";
      anyFailed = true;
      continue;
    }
    // Office documents and non-text files are skipped with a note but do not set the exit status.
    if (IsOfficeDocument(path, *content)) {
      err << "ulmaro-rename: " << EscapeGb(shownGb + GbText("：不支持Office文件内容替换，跳过")) << "\n";
      continue;
    }
    StringRewriteIo io(*content);
    EncodingDecider::Choice choice;
    // `choice` receives the encoding the edit settled on, which decides how the diff's lines are
    // escaped.
    const FileStatus s = RangeEditFile(io, x, nullptr, &choice);
    if (s == FileStatus::NotText) {
      err << "ulmaro-rename: " << EscapeGb(shownGb + GbText("：不是文本文件，跳过")) << "\n";
      continue;
    }
    if (s == FileStatus::Unchanged) continue;
    if (s != FileStatus::Done) {
      err << "ulmaro-rename: " << EscapeGb(texts::CannotRead(shownGb)) << " (" << FileStatusText(s)
          << ")\n";
      anyFailed = true;
      continue;
    }
    // With --stat, PrintDiff only counts the lines, and one "name<TAB>-removed<TAB>+added" row
    // prints instead of the diff.
    std::size_t removed = 0, added = 0;
    const bool stat = o.has("stat");
    PrintDiff(out, EscapeNative(path), *content, io.output(), choice.encoding, removed, added, !stat);
    if (stat) out << EscapeNative(entries[i].name()) << "\t-" << removed << "\t+" << added << '\n';
  }
  // The preview exits 1 only when a file could not be read or edited.
  return anyFailed ? 1 : 0;
}


}  // namespace ulmaro
