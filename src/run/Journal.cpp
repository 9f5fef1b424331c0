#include "run/Journal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <map>
#include <string_view>
#include <system_error>
#include <thread>

#include "Version.h"
#include "run/JsonRecord.h"

namespace ulmaro {

namespace {

void AppendId(std::string& out, const std::optional<FileId>& id) {
  if (!id) return;
  AppendJsonKey(out, "dev");
  AppendJsonNumber(out, id->device);
  AppendJsonKey(out, "ino");
  AppendJsonNumber(out, id->inode);
  if (id->birth != 0) {
    AppendJsonKey(out, "birth");
    AppendJsonNumber(out, id->birth);
  } else if (id->bornBy != 0) {
    AppendJsonKey(out, "born-by");
    AppendJsonNumber(out, id->bornBy);
  }
}

// dev and ino come together or not at all; false when only one is there.
bool IdField(const JsonRecord& r, std::optional<FileId>& id) {
  const auto dev = CountField(r, "dev");
  const auto ino = CountField(r, "ino");
  const auto birth = CountField(r, "birth");
  const auto bornBy = CountField(r, "born-by");
  if (dev.has_value() != ino.has_value() || ((birth || bornBy) && !dev) || (birth && bornBy))
    return false;
  if (dev) id = FileId{*dev, *ino, birth.value_or(0), bornBy.value_or(0)};
  return (Field(r, "dev") == nullptr || dev) && (Field(r, "birth") == nullptr || birth) &&
         (Field(r, "born-by") == nullptr || bornBy);
}

// ---- run files ----

constexpr std::string_view kExtension = ".jsonl";
// Version 1 wrote each outcome right after its rename; 2 may announce many
// renames before their outcomes. Both read alike.
constexpr std::uint64_t kFormatVersion = 2;
constexpr std::size_t kStampLength = 22;  // YYYYMMDD-HHMMSS-uuuuuu

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The run id of a journal file name, or nullopt for a file that is not ours.
std::optional<std::string> RunIdOf(std::string_view fileName) {
  if (fileName.size() <= kExtension.size() ||
      fileName.substr(fileName.size() - kExtension.size()) != kExtension)
    return std::nullopt;
  const std::string_view id = fileName.substr(0, fileName.size() - kExtension.size());
  if (id.size() < kStampLength || !AllDigits(id.substr(0, 8)) || id[8] != '-' ||
      !AllDigits(id.substr(9, 6)) || id[15] != '-' || !AllDigits(id.substr(16, 6)))
    return std::nullopt;
  if (id.size() > kStampLength &&
      (id[kStampLength] != '-' || !AllDigits(id.substr(kStampLength + 1)) ||
       id.size() > kStampLength + 6))
    return std::nullopt;
  return std::string(id);
}

// Start time first, then the number added for runs of the same microsecond.
bool OlderId(const std::string& a, const std::string& b) {
  const int head = a.compare(0, kStampLength, b, 0, kStampLength);
  if (head != 0) return head < 0;
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

struct Stamp {
  std::string id, time;
  std::int64_t unix = 0;
};

Stamp Now() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  std::int64_t secs = micros / 1000000;
  std::int64_t frac = micros % 1000000;
  if (frac < 0) {
    frac += 1000000;
    --secs;
  }
  const std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  ::gmtime_r(&t, &tm);
  char id[64], time[64];
  std::snprintf(id, sizeof id, "%04d%02d%02d-%02d%02d%02d-%06lld", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<long long>(frac));
  std::snprintf(time, sizeof time, "%04d-%02d-%02dT%02d:%02d:%02d.%06lldZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<long long>(frac));
  return {id, time, secs};
}

// The file of run `id` (ids are ASCII, so native as they are).
NativePath RunFile(const NativePath& dir, const std::string& id) {
  return JoinPath(dir, NativeName(id + std::string(kExtension)));
}

void Prune(const NativePath& dir, std::size_t keep) {
  const auto files = ListRegularFiles(dir);
  if (!files) return;
  std::vector<std::string> ids;
  for (const auto& f : *files)
    if (auto id = RunIdOf(f.view())) ids.push_back(std::move(*id));
  if (ids.size() <= keep) return;
  std::sort(ids.begin(), ids.end(), OlderId);
  for (std::size_t i = 0; i + keep < ids.size(); ++i) RemoveFile(RunFile(dir, ids[i]));
}

const char* ReasonOf(RenameStatus s) {
  switch (s) {
    case RenameStatus::Done: return "done";
    case RenameStatus::TargetExists: return "exists";
    case RenameStatus::SourceMissing: return "missing";
    case RenameStatus::InvalidName: return "invalid-name";
    case RenameStatus::PermissionDenied: return "permission";
    case RenameStatus::NameTooLong: return "too-long";
    case RenameStatus::Stranded: return "stranded";
    case RenameStatus::Failed: return "failed";
    case RenameStatus::NotJournaled: return "not-journaled";
  }
  return "failed";
}

struct Header {
  std::string id, time, version, frontend, rule, undoes;
  std::int64_t unix = 0;
};

std::optional<Header> ParseHeader(std::string_view line, std::string* reason) {
  auto fail = [&](const char* why) -> std::optional<Header> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  const auto r = ParseJsonRecord(line);
  if (!r) return fail("not a journal (no header)");
  const auto version = CountField(*r, "ulmaro-journal");
  if (!version) return fail("not a journal (no header)");
  if (*version < 1 || *version > kFormatVersion) return fail("journal format of another version");
  Header h;
  const auto* id = TextField(*r, "id");
  const auto* time = TextField(*r, "time");
  const auto* ver = TextField(*r, "version");
  const auto* front = TextField(*r, "frontend");
  const auto* rule = NameField(*r, "rule");
  const JsonValue* unix = Field(*r, "unix");
  if (!id || !time || !ver || !front || !rule || !unix || unix->kind != JsonValue::Number ||
      unix->number > static_cast<std::uint64_t>(INT64_MAX))
    return fail("malformed header");
  if (*front != "window" && *front != "cli") return fail("malformed header");
  h.id = *id;
  h.time = *time;
  h.version = *ver;
  h.frontend = *front;
  h.rule = *rule;
  h.unix = unix->negative ? -static_cast<std::int64_t>(unix->number)
                          : static_cast<std::int64_t>(unix->number);
  if (const JsonValue* u = Field(*r, "undoes")) {
    if (u->kind != JsonValue::Text || !RunIdOf(u->text + std::string(kExtension)))
      return fail("malformed header");
    h.undoes = u->text;
  }
  return h;
}

struct EndRecord {
  std::uint64_t rows = 0, renamed = 0, failed = 0;
  RunEnd end = RunEnd::Complete;
};

std::optional<EndRecord> ParseEnd(const JsonRecord& r) {
  EndRecord e;
  const auto rows = CountField(r, "rows");
  const auto renamed = CountField(r, "renamed");
  const auto failed = CountField(r, "failed");
  const auto* result = TextField(r, "result");
  if (!rows || !renamed || !failed || !result) return std::nullopt;
  if (*result == "complete") e.end = RunEnd::Complete;
  else if (*result == "stopped") e.end = RunEnd::Stopped;
  else if (*result == "aborted") e.end = RunEnd::Aborted;
  else return std::nullopt;
  e.rows = *rows;
  e.renamed = *renamed;
  e.failed = *failed;
  return e;
}

// The complete lines of `text`: a last piece without its newline was cut
// short by a kill (or a full disk) and is left out.
std::vector<std::string_view> CompleteLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t nl; (nl = text.find('\n', start)) != std::string_view::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

std::optional<JournalRun> ParseRun(std::string_view text, const NativePath& file,
                                   const std::string& expectedId, std::string* reason) {
  auto fail = [&](const std::string& why) -> std::optional<JournalRun> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  const auto lines = CompleteLines(text);
  if (lines.empty()) return fail("empty or cut-off journal");
  const auto header = ParseHeader(lines[0], reason);
  if (!header) return std::nullopt;
  if (header->id != expectedId) return fail("id does not match the file name");
  JournalRun run;
  run.id = header->id;
  run.file = file;
  run.time = header->time;
  run.unixTime = header->unix;
  run.version = header->version;
  run.frontend = header->frontend;
  run.rule = header->rule;
  run.undoes = header->undoes;
  bool ended = false;
  for (std::size_t n = 1; n < lines.size(); ++n) {
    const std::string where = "line " + std::to_string(n + 1) + ": ";
    if (ended) return fail(where + "record after the end");
    const auto r = ParseJsonRecord(lines[n]);
    if (!r) return fail(where + "malformed record");
    const auto* op = TextField(*r, "op");
    if (!op) return fail(where + "record without op");
    if (*op == "rename") {
      const auto row = CountField(*r, "row");
      const auto* dir = NameField(*r, "dir");
      const auto* from = NameField(*r, "from");
      const auto* to = NameField(*r, "to");
      JournalRow jr;
      if (!row || *row != run.rows.size() || (!dir && run.rows.empty()) || !from || !to ||
          (!dir && Field(*r, "dir")) || !IdField(*r, jr.before))
        return fail(where + "malformed rename");
      jr.dir = dir ? NativePath(*dir) : run.rows.back().dir;
      jr.from = NativeName(*from);
      jr.to = NativeName(*to);
      run.rows.push_back(std::move(jr));
    } else if (*op == "renamed" || *op == "failed") {
      const auto row = CountField(*r, "row");
      if (!row || *row >= run.rows.size() || run.rows[*row].outcome != RowOutcome::Unknown)
        return fail(where + "outcome without its rename");
      JournalRow& jr = run.rows[*row];
      if (*op == "renamed") {
        jr.outcome = RowOutcome::Renamed;
      } else {
        const auto* why = TextField(*r, "reason");
        if (!why) return fail(where + "malformed outcome");
        jr.outcome = RowOutcome::Failed;
        jr.reason = *why;
      }
    } else if (*op == "backup") {
      const auto* from = NameField(*r, "from");
      const auto* to = NameField(*r, "to");
      if (!from || !to) return fail(where + "malformed backup");
      run.backups.push_back({NativePath(*from), NativePath(*to)});
    } else if (*op == "end") {
      const auto e = ParseEnd(*r);
      if (!e || e->rows != run.rows.size()) return fail(where + "malformed end");
      run.end = e->end;
      ended = true;
    } else {
      return fail(where + "unknown record");
    }
  }
  return run;
}

RunSummary Summarize(const JournalRun& run) {
  RunSummary s;
  s.id = run.id;
  s.file = run.file;
  s.time = run.time;
  s.unixTime = run.unixTime;
  s.frontend = run.frontend;
  s.rule = run.rule;
  s.undoes = run.undoes;
  s.end = run.end;
  s.rows = run.rows.size();
  if (!run.rows.empty()) s.directory = run.rows.front().dir;
  for (const auto& r : run.rows) {
    if (r.outcome == RowOutcome::Renamed) ++s.renamed;
    if (r.outcome == RowOutcome::Failed) ++s.failed;
  }
  return s;
}

// The summary from the header, the first row and the end record alone, so
// that listing 100 runs of 100,000 rows stays quick; nullopt when the file
// has no end record (or is small), and the whole file must be read.
std::optional<RunSummary> QuickSummary(const OwnFileText& text, const NativePath& file,
                                       const std::string& id) {
  if (text.whole) return std::nullopt;
  const auto headLines = CompleteLines(text.head);
  if (headLines.size() < 2) return std::nullopt;
  const auto header = ParseHeader(headLines[0], nullptr);
  if (!header || header->id != id) return std::nullopt;
  if (text.tail.empty() || text.tail.back() != '\n') return std::nullopt;
  const std::string_view tail(text.tail.data(), text.tail.size() - 1);
  const auto nl = tail.rfind('\n');
  if (nl == std::string_view::npos) return std::nullopt;
  const auto endRecord = ParseJsonRecord(tail.substr(nl + 1));
  if (!endRecord || !TextField(*endRecord, "op") || *TextField(*endRecord, "op") != "end")
    return std::nullopt;
  const auto end = ParseEnd(*endRecord);
  const auto first = ParseJsonRecord(headLines[1]);
  if (!end || !first) return std::nullopt;
  RunSummary s;
  s.id = header->id;
  s.file = file;
  s.time = header->time;
  s.unixTime = header->unix;
  s.frontend = header->frontend;
  s.rule = header->rule;
  s.undoes = header->undoes;
  s.end = end->end;
  s.rows = end->rows;
  s.renamed = end->renamed;
  s.failed = end->failed;
  if (const auto* op = TextField(*first, "op"); op && *op == "rename")
    if (const auto* dir = NameField(*first, "dir")) s.directory = NativePath(*dir);
  return s;
}

}  // namespace

// ---- writing ----

Journal::Journal(FileSystem& fs, std::unique_ptr<AppendOnlyFile> file, std::string id,
                 NativePath path)
    : fs_(fs), file_(std::move(file)), id_(std::move(id)), path_(std::move(path)) {}

Journal::~Journal() { FinishAs("aborted"); }

std::unique_ptr<Journal> Journal::Begin(FileSystem& fs, const NativePath& journalDir,
                                        const RunHeader& header, std::string* error) {
  if (!MakePrivateDirectory(journalDir, error)) return nullptr;
  const Stamp stamp = Now();
  std::unique_ptr<AppendOnlyFile> file;
  std::string id;
  NativePath path;
  for (int k = 1; !file; ++k) {
    if (k > 99) {
      if (error) *error = journalDir.bytes() + ": " + std::strerror(EEXIST);
      return nullptr;
    }
    id = k == 1 ? stamp.id : stamp.id + "-" + std::to_string(k);
    path = RunFile(journalDir, id);
    int err = 0;
    file = AppendOnlyFile::Create(path, &err);
    if (!file && err != EEXIST) {
      if (error) *error = path.bytes() + ": " + std::strerror(err);
      return nullptr;
    }
  }
  std::string rec = "{\"ulmaro-journal\":" + std::to_string(kFormatVersion);
  AppendJsonKey(rec, "id");
  AppendJsonText(rec, id);
  AppendJsonKey(rec, "time");
  AppendJsonText(rec, stamp.time);
  AppendJsonKey(rec, "unix");
  rec += std::to_string(stamp.unix);  // signed
  AppendJsonKey(rec, "version");
  AppendJsonText(rec, ULMARO_VERSION);
  AppendJsonKey(rec, "frontend");
  AppendJsonText(rec, header.frontend == Frontend::Cli ? "cli" : "window");
  AppendJsonKey(rec, "rule");
  AppendJsonName(rec, header.rule);
  if (!header.undoes.empty()) {
    AppendJsonKey(rec, "undoes");
    AppendJsonText(rec, header.undoes);
  }
  rec += "}\n";
  if (!file->Append(rec)) {
    const int err = errno;
    RemoveFile(path);
    if (error) *error = path.bytes() + ": " + std::strerror(err);
    return nullptr;
  }
  std::unique_ptr<Journal> journal(new Journal(fs, std::move(file), id, path));
  // The oldest runs go while this one runs: removing a long run's file
  // takes a while.
  try {
    journal->pruner_ = std::thread([journalDir] { Prune(journalDir, kJournalRunsKept); });
  } catch (const std::system_error&) {
    Prune(journalDir, kJournalRunsKept);
  }
  return journal;
}

bool Journal::Write(const std::string& record) {
  if (broken_) return false;
  if (!file_->Append(record)) broken_ = true;
  return !broken_;
}

bool Journal::BeforeRenames(std::span<const RenameIntent> intents) {
  if (finished_ || broken_) return false;
  // Outcomes told so far travel with these intents: one write(2) for the
  // lot, and every intent is in the kernel before its rename.
  std::string& rec = outcome_;
  std::size_t row = rows_;
  for (const RenameIntent& in : intents) {
    const auto id = in.id ? *in.id : fs_.Identify(JoinPath(in.dir, in.from));
    rec += "{\"op\":\"rename\"";
    AppendJsonKey(rec, "row");
    AppendJsonNumber(rec, row++);
    if (row == 1 || in.dir != lastDir_) {
      AppendJsonKey(rec, "dir");
      AppendJsonName(rec, in.dir);
      lastDir_.assign(in.dir);
    }
    AppendJsonKey(rec, "from");
    AppendJsonName(rec, in.from);
    AppendJsonKey(rec, "to");
    AppendJsonName(rec, in.to);
    AppendId(rec, id);
    rec += "}\n";
  }
  const bool ok = Write(rec);
  rec.clear();
  if (!ok) return false;
  rows_ = row;
  return true;
}

void Journal::AfterRename(RenameStatus status) {
  if (told_ >= rows_) return;
  const std::size_t row = told_++;
  // Kept until the next records are written (see BeforeRenames); a kill in
  // between leaves the row without outcome, which undo settles on disk.
  std::string& rec = outcome_;
  rec += "{\"op\":";
  if (status == RenameStatus::Done) {
    ++renamed_;
    rec += "\"renamed\"";
    AppendJsonKey(rec, "row");
    AppendJsonNumber(rec, row);
  } else {
    ++failed_;
    rec += "\"failed\"";
    AppendJsonKey(rec, "row");
    AppendJsonNumber(rec, row);
    AppendJsonKey(rec, "reason");
    AppendJsonText(rec, ReasonOf(status));
  }
  rec += "}\n";
}

void Journal::BackupMade(const NativePath& from, const NativePath& to) {
  if (finished_) return;
  std::string& rec = outcome_;
  rec += "{\"op\":\"backup\"";
  AppendJsonKey(rec, "from");
  AppendJsonName(rec, from);
  AppendJsonKey(rec, "to");
  AppendJsonName(rec, to);
  rec += "}\n";
  Write(rec);
  rec.clear();
}

bool Journal::Finish(bool stopped) { return FinishAs(stopped ? "stopped" : "complete"); }

bool Journal::FinishAs(const char* result) {
  if (pruner_.joinable()) pruner_.join();
  if (finished_) return !broken_;
  finished_ = true;
  std::string& rec = outcome_;
  rec += "{\"op\":\"end\"";
  AppendJsonKey(rec, "rows");
  AppendJsonNumber(rec, rows_);
  AppendJsonKey(rec, "renamed");
  AppendJsonNumber(rec, renamed_);
  AppendJsonKey(rec, "failed");
  AppendJsonNumber(rec, failed_);
  AppendJsonKey(rec, "result");
  AppendJsonText(rec, result);
  rec += "}\n";
  const bool wrote = Write(rec);
  return file_->Sync() && wrote;
}

// ---- reading ----

std::optional<JournalRun> ReadJournalRun(const NativePath& file, std::string* reason) {
  const std::string_view path = file.view();
  const auto slash = path.rfind('/');
  const auto id = RunIdOf(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (!id) {
    if (reason) *reason = "not a journal file name";
    return std::nullopt;
  }
  const auto text = ReadOwnFile(file, UINT64_MAX, 0, reason);
  if (!text) return std::nullopt;
  return ParseRun(text->head, file, *id, reason);
}

std::vector<RunSummary> ListRuns(const NativePath& journalDir,
                                 std::vector<std::string>* warnings) {
  std::vector<RunSummary> runs;
  const auto files = ListRegularFiles(journalDir);
  if (!files) return runs;
  for (const auto& name : *files) {
    const NativePath file = JoinPath(journalDir, name);
    auto warn = [&](const std::string& why) {
      if (warnings) warnings->push_back(file.bytes() + ": " + why);
    };
    const auto id = RunIdOf(name.view());
    if (!id) {
      warn("not a journal file name");
      continue;
    }
    std::string reason;
    const auto text = ReadOwnFile(file, 64 * 1024, 4 * 1024, &reason);
    if (!text) {
      warn(reason);
      continue;
    }
    if (auto quick = QuickSummary(*text, file, *id)) {
      runs.push_back(std::move(*quick));
      continue;
    }
    auto run = text->whole ? ParseRun(text->head, file, *id, &reason)
                           : ReadJournalRun(file, &reason);
    if (!run) {
      warn(reason);
      continue;
    }
    runs.push_back(Summarize(*run));
  }
  std::sort(runs.begin(), runs.end(),
            [](const RunSummary& a, const RunSummary& b) { return OlderId(b.id, a.id); });

  // A run is undone by a completed undo of it, unless that undo was undone
  // in turn (a redo). Undos are always newer than what they undo.
  std::map<std::string, std::vector<std::size_t>, std::less<>> undosOf;
  for (std::size_t i = 0; i < runs.size(); ++i)
    if (!runs[i].undoes.empty() && runs[i].end == RunEnd::Complete)
      undosOf[runs[i].undoes].push_back(i);
  // `runs` is newest first, so every undo of run i sits before it and has
  // had its own undoneBy settled by then.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto it = undosOf.find(runs[i].id);
    if (it == undosOf.end()) continue;
    for (std::size_t u : it->second) {
      if (u < i && runs[u].undoneBy.empty()) {
        runs[i].undoneBy = runs[u].id;
        break;
      }
    }
  }
  return runs;
}

std::optional<RunSummary> FindRun(const std::vector<RunSummary>& runs, const std::string& id) {
  if (id.empty()) return runs.empty() ? std::nullopt : std::optional<RunSummary>(runs.front());
  for (const auto& r : runs)
    if (r.id == id) return r;
  const RunSummary* found = nullptr;
  for (const auto& r : runs) {
    if (r.id.compare(0, id.size(), id) == 0) {
      if (found) return std::nullopt;  // ambiguous
      found = &r;
    }
  }
  return found ? std::optional<RunSummary>(*found) : std::nullopt;
}

const char* RunEndName(RunEnd end) {
  switch (end) {
    case RunEnd::Complete: return "complete";
    case RunEnd::Stopped: return "stopped";
    case RunEnd::Aborted: return "aborted";
    case RunEnd::Interrupted: return "interrupted";
  }
  return "interrupted";
}

}  // namespace ulmaro
