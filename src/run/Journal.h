#pragma once
// The run journal: one file per run that renames, written as the run goes,
// so that a run can be listed and undone later, also after a kill.
//
// Files live in DefaultJournalDirectory() (mode 0700), one per run, named
// "<id>.jsonl" where the id is the start time, "YYYYMMDD-HHMMSS-uuuuuu" in
// UTC (plus "-N" if two runs start in the same microsecond). Mode 0600,
// created exclusively. Only the newest 100 are kept.
//
// Format: JSON lines, one record per line, version 2 (version 1 files are
// read too: they differ only in that each outcome follows its rename).
//   {"ulmaro-journal":2,"id":ID,"time":"2026-01-02T03:04:05.678901Z",
//    "unix":SECONDS,"version":V,"frontend":"window"|"cli","rule":TEXT
//    [,"undoes":ID]}                                   first line, always
//   {"op":"rename","row":N[,"dir":NAME],"from":NAME,"to":NAME[,ID]}
//       written (write(2)) before the rename of row N is attempted, often
//       together with the intents of the rows after it; ID
//       identifies the entry under the old name at that moment, which a
//       rename keeps (absent when there was none). "dir" is left out when
//       it is the previous row's (always given for row 0)
//       ID is "dev":D,"ino":I[,"birth":NS|,"born-by":NS]: st_dev, st_ino, and
//         the birth time in nanoseconds where the volume keeps one (inode
//         numbers are reused); for an id read from a directory listing,
//         which has no birth time, a time the entry was born no later than
//   {"op":"renamed","row":N}             the rename succeeded
//   {"op":"failed","row":N,"reason":"exists"|"missing"|"invalid-name"|
//       "permission"|"too-long"|"stranded"|"failed"}
//       An outcome comes after its row's intent (not always right after
//       it) and is written together with the next records (the next
//       intents, a backup or the end). A row without an outcome was not
//       tried (a stopped run) or was cut off by a kill: undo looks at the
//       disk for it
//   {"op":"backup","from":NAME,"to":NAME}            a backup copy was made
//   {"op":"rewrite","dir":NAME,"name":NAME[,"backup":NAME],"dev":D,"ino":I,
//    "size":N,"mtime":NS}
//       a run that rewrites contents rewrote this file (the stamp is the
//       file's after the rewrite); "backup" names the copy of its former
//       contents made beside it, when one was
//   {"op":"end","rows":N,"renamed":N,"failed":N[,"left":N],"result":"complete"|"stopped"|"aborted"}
//       last line; the file is fdatasync'ed after it. "renamed" counts the
//       rows whose name changed. "left" (an undo): rows it did not bring
//       back; the undone run counts as undone only when it is 0
// NAME is a native name as bytes: a JSON string when the bytes are valid
// UTF-8 (control characters \u-escaped), else {"base64":"..."} holding the
// exact bytes (standard alphabet, padded). Either way nothing is lost.
//
// A file whose end record is missing belongs to an interrupted run; a last
// line without its newline was cut by the kill and is ignored. A file that
// does not start with a version-1 header, holds any other malformed line,
// or is not a regular file of this user is listed as damaged and left alone.
// So is one whose names hold "/" or NUL or are "." or "..", or whose
// directories are not plain absolute paths: undo never follows a record out
// of the directory it names. Files are read one line at a time.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/PrivateFiles.h"
#include "run/RunObserver.h"

namespace ulmaro {

inline constexpr std::size_t kJournalRunsKept = 100;

enum class Frontend { Window, Cli };

struct RunHeader {
  Frontend frontend = Frontend::Window;
  std::string rule;    // the rule in words (UTF-8 preferred; any bytes kept)
  std::string undoes;  // the id of the run this one undoes, else empty
};

// Records one run. Pass it as the RunObserver of the execution, then call
// Finish. Not thread-safe; one run at a time per object.
class Journal final : public RunObserver {
 public:
  // Creates the directory if needed, a new run file in it, writes the header
  // and prunes the oldest files beyond kJournalRunsKept. Null with a reason
  // when the journal cannot be written; renaming without it would break
  // the promise that every run can be undone, so callers should not run.
  static std::unique_ptr<Journal> Begin(FileSystem& fs, const NativePath& journalDir,
                                        const RunHeader& header, std::string* error);
  ~Journal() override;  // an unfinished journal is finished as "aborted"

  // Intents without an id get one from the file system. An id taken
  // earlier (with a listing) is safe: should the entry be swapped meanwhile,
  // undo finds a stranger and refuses it.
  bool BeforeRenames(std::span<const RenameIntent> intents) override;
  void AfterRename(RenameStatus status) override;
  void BackupMade(const NativePath& from, const NativePath& to) override;

  // A run that rewrites contents: `file` was rewritten (call after the
  // rewrite, so that its stamp is the new one); `backup`, when not empty,
  // holds its former contents. False when it could not be recorded.
  bool Rewritten(const NativePath& file, const NativePath& backup);
  // An undo: how many of the undone run's rows it left as they were.
  void NoteLeft(std::size_t rows) { left_ = rows; }

  // The end record and fdatasync. `stopped`: the run ended before its last
  // row on request (a signal, the user). False when the journal could not
  // be completed.
  bool Finish(bool stopped = false);

  const std::string& Id() const { return id_; }
  const NativePath& FilePath() const { return path_; }
  std::size_t Renamed() const { return renamed_; }

 private:
  Journal(FileSystem& fs, std::unique_ptr<AppendOnlyFile> file, std::string id, NativePath path);
  bool Write(const std::string& record);
  bool FinishAs(const char* result);

  FileSystem& fs_;
  std::unique_ptr<AppendOnlyFile> file_;
  std::string id_;
  NativePath path_;
  NativePath lastDir_;
  std::string outcome_;  // records not yet written, then the record being written
  std::size_t rows_ = 0, renamed_ = 0, failed_ = 0;
  std::size_t told_ = 0;  // the next row whose outcome AfterRename tells
  std::deque<bool> keeps_;  // rows announced, not yet told: whether the name stays
  std::optional<std::size_t> left_;
  std::chrono::system_clock::duration started_;
  bool broken_ = false, finished_ = false;
  std::thread pruner_;  // removes the oldest runs, joined when the run ends
};

// ---- reading ----

enum class RowOutcome { Unknown, Renamed, Failed };  // Unknown: no outcome record

struct JournalRow {
  NativePath dir;
  NativeName from, to;
  // The entry under `from` just before the rename. Taken before rather
  // than after: should another process swap entries meanwhile, undo finds
  // a stranger under the new name and refuses, instead of trusting an id
  // taken from the stranger.
  std::optional<FileId> before;
  RowOutcome outcome = RowOutcome::Unknown;
  std::string reason;  // for Failed
};

struct JournalBackup {
  NativePath from, to;
};

struct JournalRewrite {
  NativePath dir;
  NativeName name, backup;  // backup: empty when none was made
  FileStamp after;          // the file just after the rewrite
};

enum class RunEnd { Complete, Stopped, Aborted, Interrupted };  // Interrupted: no end record

struct JournalRun {
  std::string id;
  NativePath file;
  std::string time, version, frontend, rule, undoes;
  std::int64_t unixTime = 0;
  std::vector<JournalRow> rows;
  std::vector<JournalBackup> backups;
  std::vector<JournalRewrite> rewrites;
  RunEnd end = RunEnd::Interrupted;
  std::optional<std::uint64_t> left;  // from the end record of an undo
};

// Reads and checks one journal file; nullopt with a reason when it cannot
// be trusted.
std::optional<JournalRun> ReadJournalRun(const NativePath& file, std::string* reason);

struct RunSummary {
  std::string id;
  NativePath file;
  std::string time, frontend, rule;
  std::int64_t unixTime = 0;
  NativePath directory;  // of the first row; empty when the run has none
  std::size_t rows = 0, renamed = 0, failed = 0;  // rows without outcome: the rest
  RunEnd end = RunEnd::Interrupted;
  std::size_t unsettled = 0;  // rows without outcome that change a name (a kill)
  std::size_t rewritten = 0, backedUp = 0;  // files whose contents changed; with a backup
  std::optional<std::uint64_t> left;        // an undo: rows it did not bring back
  std::string undoes;    // this run is an undo of that run
  std::string undoneBy;  // an undo of this run that brought every row back and is not undone
  std::string damaged;   // why the file cannot be trusted; then only id and file are set
};

// Whether the run may have changed anything on disk: a bare undo passes
// over runs that did not.
bool ChangedAnything(const RunSummary& run);

// Every run in the directory, newest first; one that cannot be trusted is
// listed as damaged and adds a warning ("<file>: <reason>"), as does a file
// that is not a run. A missing directory lists nothing; one that is not
// private (a link, another's, writable by others) lists nothing and sets
// `error`.
std::vector<RunSummary> ListRuns(const NativePath& journalDir, std::vector<std::string>* warnings,
                                 std::string* error = nullptr);

// The run whose id is `id` or starts with it (when only one does); the
// newest run for an empty id.
std::optional<RunSummary> FindRun(const std::vector<RunSummary>& runs, const std::string& id);

const char* RunEndName(RunEnd end);  // "complete", "stopped", "aborted", "interrupted"

}  // namespace ulmaro
