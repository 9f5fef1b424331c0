/*
 * Writes each run's renames, outcomes, backups and content rewrites as one JSON record per line in
 * a private journal folder, and reads those files back to list runs or to recover one for undo.
 * Journal::Begin picks a free run id from the current time, writes the header and prunes old runs
 * on a side thread. BeforeRenames, AfterRename, BackupMade, Rewritten and Finish then append
 * records; outcomes wait in outcome_ and go out with the next write. ReadJournalRun and ListRuns
 * pass each line through RunParser, which rejects files whose records are out of order or name
 * paths outside their directories. ListRuns first tries QuickSummary, then links each run to the
 * undo that reversed it.
 */
#include "run/Journal.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <ctime>
#include <map>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>

#include "Version.h"
#include "run/JsonRecord.h"

namespace ulmaro {

namespace {

// Writes dev and ino, then at most one of birth and born-by, with birth taking precedence because
// IdField rejects a record holding both. An empty id writes nothing, so the record then carries no
// identity.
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
  // Rejects dev without ino or ino without dev, a birth or born-by without dev, and birth and
  // born-by together.
  if (dev.has_value() != ino.has_value() || ((birth || bornBy) && !dev) || (birth && bornBy))
    return false;
  if (dev) id = FileId{*dev, *ino, birth.value_or(0), bornBy.value_or(0)};
  // A key that is present but is not a count, for example text, still fails here because
  // CountField gave nothing for it.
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
  // Needs a non-empty stem before .jsonl; that stem must begin with the 22-character stamp, with
  // digits around dashes at positions 8 and 15.
  if (fileName.size() <= kExtension.size() ||
      fileName.substr(fileName.size() - kExtension.size()) != kExtension)
    return std::nullopt;
  const std::string_view id = fileName.substr(0, fileName.size() - kExtension.size());
  if (id.size() < kStampLength || !AllDigits(id.substr(0, 8)) || id[8] != '-' ||
      !AllDigits(id.substr(9, 6)) || id[15] != '-' || !AllDigits(id.substr(16, 6)))
    return std::nullopt;
  // An optional suffix is a dash and one to five digits, as Begin adds on a clash: stamp-2 passes,
  // while stamp- and stamp-123456 (29 characters) fail.
  if (id.size() > kStampLength &&
      (id[kStampLength] != '-' || !AllDigits(id.substr(kStampLength + 1)) ||
       id.size() > kStampLength + 6))
    return std::nullopt;
  return std::string(id);
}

// Start time first, then the number added for runs of the same microsecond.
bool OlderId(const std::string& a, const std::string& b) {
  // Ids from different microseconds order by their stamp text, which follows time because every
  // field is zero-padded.
  const int head = a.compare(0, kStampLength, b, 0, kStampLength);
  if (head != 0) return head < 0;
  // Within one stamp a shorter id is older, so the bare stamp comes first and stamp-9 sorts before
  // stamp-10, the opposite of a plain string compare.
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// A run's start time in three forms: the file-name id, the ISO-style UTC text of the header and
// whole Unix seconds.
struct Stamp {
  std::string id, time;
  std::int64_t unix = 0;
};

Stamp Now() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now).count();
  std::int64_t secs = micros / 1000000;
  std::int64_t frac = micros % 1000000;
  // Division truncates toward zero, so before the epoch the remainder is negative. For -1
  // microsecond, secs 0 and frac -1 become secs -1 and frac 999999.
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
  // unix keeps whole seconds only; the microseconds live in id and time.
  return {id, time, secs};
}

// The file of run `id` (ids are ASCII, so native as they are).
NativePath RunFile(const NativePath& dir, const std::string& id) {
  return JoinPath(dir, NativeName(id + std::string(kExtension)));
}

// Removes all but the `keep` newest journal files of `dir`, ignoring names RunIdOf rejects. With 5
// runs and keep 3, the two oldest go; a folder that cannot be listed is left alone.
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

// The word stored as a failed record's reason. AfterRename never passes Done here, since it writes
// a renamed record for it.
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
    case RenameStatus::Replaced: return "replaced";
  }
  // Reached only for a value outside the listed enumerators.
  return "failed";
}

// The first record of a run file as ParseHeader reads it; unix is signed seconds, negative before
// the epoch.
struct Header {
  std::string id, time, version, frontend, rule, undoes;
  std::int64_t unix = 0;
};

// Parses and checks the header line. On failure it writes why into `reason` when one is given;
// QuickSummary passes null.
std::optional<Header> ParseHeader(std::string_view line, std::string* reason) {
  auto fail = [&](const char* why) -> std::optional<Header> {
    if (reason) *reason = why;
    return std::nullopt;
  };
  const auto r = ParseJsonRecord(line);
  if (!r) return fail("not a journal (no header)");
  const auto version = CountField(*r, "ulmaro-journal");
  if (!version) return fail("not a journal (no header)");
  // Both format versions read alike, so anything from 1 to kFormatVersion is accepted.
  if (*version < 1 || *version > kFormatVersion) return fail("journal format of another version");
  Header h;
  const auto* id = TextField(*r, "id");
  const auto* time = TextField(*r, "time");
  const auto* ver = TextField(*r, "version");
  const auto* front = TextField(*r, "frontend");
  const auto* rule = NameField(*r, "rule");
  const JsonValue* unix = Field(*r, "unix");
  // unix arrives as a magnitude with a sign flag; a magnitude above INT64_MAX would not fit the
  // signed field, so it counts as malformed.
  if (!id || !time || !ver || !front || !rule || !unix || unix->kind != JsonValue::Number ||
      unix->number > static_cast<std::uint64_t>(INT64_MAX))
    return fail("malformed header");
  // Only the two frontends Begin writes are accepted.
  if (*front != "window" && *front != "cli") return fail("malformed header");
  h.id = *id;
  h.time = *time;
  h.version = *ver;
  h.frontend = *front;
  h.rule = *rule;
  h.unix = unix->negative ? -static_cast<std::int64_t>(unix->number)
                          : static_cast<std::int64_t>(unix->number);
  if (const JsonValue* u = Field(*r, "undoes")) {
    // undoes must be a well-formed run id, tested by adding the extension and passing it through
    // RunIdOf.
    if (u->kind != JsonValue::Text || !RunIdOf(u->text + std::string(kExtension)))
      return fail("malformed header");
    h.undoes = u->text;
  }
  return h;
}

// The header's fields a run and its summary both hold.
template <class RunOrSummary>
void CopyHeader(const Header& h, RunOrSummary& out) {
  out.id = h.id;
  out.time = h.time;
  out.unixTime = h.unix;
  out.frontend = h.frontend;
  out.rule = h.rule;
  out.undoes = h.undoes;
}

// The totals of an end record; left is filled only when the record has it.
struct EndRecord {
  std::uint64_t rows = 0, renamed = 0, failed = 0;
  std::optional<std::uint64_t> left;
  RunEnd end = RunEnd::Complete;
};

// Returns nullopt when a count or the result is missing, or when result is not one of the three
// words.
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
  // A left key that is present must be a count; when it is absent, left stays empty.
  if (Field(r, "left")) {
    e.left = CountField(r, "left");
    if (!e.left) return std::nullopt;
  }
  return e;
}

// A name the records may hold: one entry of its directory, nothing that
// leads elsewhere.
bool PlainName(std::string_view n) {
  // For example a.txt and ... pass, while an empty name, ., .., a/b and a name holding a NUL byte
  // fail.
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string_view::npos &&
         n.find('\0') == std::string_view::npos;
}

// A directory the records may hold: absolute, every component plain.
bool PlainDirectory(std::string_view d) {
  if (d.empty() || d[0] != '/') return false;
  if (d == "/") return true;
  // Walks the components between slashes: /a/b gives a, then b. /a/ and /a//b hold an empty
  // component and fail, as do . and .. anywhere.
  for (std::size_t pos = 1; pos <= d.size();) {
    std::size_t slash = d.find('/', pos);
    if (slash == std::string_view::npos) slash = d.size();
    if (!PlainName(d.substr(pos, slash - pos))) return false;
    pos = slash + 1;
  }
  return true;
}

// The directory and name of a plain absolute path, or nullopt.
std::optional<std::pair<std::string_view, std::string_view>> SplitPlain(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // A path whose only slash is the first keeps / as its directory: /x splits into / and x.
  const std::string_view dir = slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
  const std::string_view name = path.substr(slash + 1);
  if (!PlainDirectory(dir) || !PlainName(name)) return std::nullopt;
  return std::make_pair(dir, name);
}

// Checks a run's records one line at a time. With `keepRows` it keeps every
// row for undo; without, only what the summary needs (a byte per row).
class RunParser {
 public:
  // The file path only travels into the result; expectedId is the id the file name carries, which
  // the header must repeat.
  RunParser(const NativePath& file, std::string expectedId, bool keepRows)
      : expectedId_(std::move(expectedId)), keepRows_(keepRows) {
    run_.file = file;
  }

  // False with reason() when the line cannot be trusted.
  bool Line(std::string_view line) {
    // line_ counts every line, so the first always goes to the header and error texts can name the
    // line.
    ++line_;
    if (line_ == 1) return Header(line);
    const std::string where = "line " + std::to_string(line_) + ": ";
    // The end record must be the last line; anything after it fails the whole file.
    if (ended_) return Fail(where + "record after the end");
    const auto r = ParseJsonRecord(line);
    if (!r) return Fail(where + "malformed record");
    const auto* op = TextField(*r, "op");
    if (!op) return Fail(where + "record without op");
    if (*op == "rename") return Rename(*r, where);
    if (*op == "renamed" || *op == "failed") return Outcome(*r, *op == "renamed", where);
    if (*op == "backup") {
      const auto* from = NameField(*r, "from");
      const auto* to = NameField(*r, "to");
      if (!from || !to) return Fail(where + "malformed backup");
      const auto f = SplitPlain(*from), t = SplitPlain(*to);
      // A copy is made beside the entry it copies.
      if (!f || !t || f->first != t->first) return Fail(where + "backup outside its directory");
      // Its directory is checked in Done, once every rename and rewrite has named its own, so a
      // backup record may come before them.
      backupDirs_.emplace(f->first);
      if (keepRows_) run_.backups.push_back({NativePath(*from), NativePath(*to)});
      return true;
    }
    if (*op == "rewrite") return Rewrite(*r, where);
    if (*op == "end") {
      const auto e = ParseEnd(*r);
      // The end's row count must equal the renames announced; its renamed and failed counts are
      // taken as written.
      if (!e || e->rows != rowCount_) return Fail(where + "malformed end");
      run_.end = e->end;
      run_.left = e->left;
      ended_ = true;
      return true;
    }
    return Fail(where + "unknown record");
  }

  // After the last line: false when the file as a whole cannot be trusted.
  bool Done() {
    // A file with no lines has no header to trust.
    if (line_ == 0) return Fail("empty or cut-off journal");
    for (const std::string& d : backupDirs_)
      if (!dirs_.contains(d)) return Fail("backup outside the run's directories");
    return true;
  }

  const std::string& reason() const { return reason_; }
  JournalRun& run() { return run_; }

  // Counts come from outcomes_ rather than the end record, so they also hold for interrupted runs.
  // A row that keeps its name counts as failed when it fails, but never as renamed or unsettled.
  RunSummary Summary() const {
    RunSummary s;
    CopyHeader(header_, s);
    s.file = run_.file;
    s.end = run_.end;
    s.left = run_.left;
    s.rows = rowCount_;
    s.directory = firstDir_;
    for (unsigned char o : outcomes_) {
      const bool keeps = o & kKeeps;
      // The low two bits hold the outcome; kKeeps marks a row whose from and to are equal.
      switch (o & 3) {
        case kRenamed: s.renamed += !keeps; break;
        case kFailed: ++s.failed; break;
        default: s.unsettled += !keeps; break;
      }
    }
    // An end record means the rows without outcome were never tried.
    if (run_.end != RunEnd::Interrupted) s.unsettled = 0;
    s.rewritten = rewrites_;
    s.backedUp = backedUp_;
    return s;
  }

 private:
  // Each row's byte in outcomes_: kUnknown, kRenamed or kFailed in the low two bits, plus the
  // kKeeps flag.
  static constexpr unsigned char kUnknown = 0, kRenamed = 1, kFailed = 2, kKeeps = 4;
  // The elaborated `struct` is needed because the member function Header hides the type name
  // inside the class.
  struct Header header_;

  bool Fail(const std::string& why) {
    reason_ = why;
    return false;
  }

  bool Header(std::string_view line) {
    std::string why;
    const auto h = ParseHeader(line, &why);
    if (!h) return Fail(why);
    // A header copied into a file of another name is refused.
    if (h->id != expectedId_) return Fail("id does not match the file name");
    CopyHeader(*h, run_);
    run_.version = h->version;
    header_ = *h;
    return true;
  }

  // Checks one rename record. Rows must arrive numbered 0, 1, 2 in order, and dir may be left out
  // to mean the previous row's directory, except on row 0.
  bool Rename(const JsonRecord& r, const std::string& where) {
    const auto row = CountField(r, "row");
    const auto* dir = NameField(r, "dir");
    const auto* from = NameField(r, "from");
    const auto* to = NameField(r, "to");
    std::optional<FileId> before;
    if (!row || *row != rowCount_) return Fail(where + "rename out of order");
    // A dir key that is present but not a name fails, as does an inconsistent identity (see
    // IdField).
    if ((!dir && rowCount_ == 0) || !from || !to || (!dir && Field(r, "dir")) ||
        !IdField(r, before))
      return Fail(where + "malformed rename");
    if (!PlainName(*from) || !PlainName(*to) || (dir && !PlainDirectory(*dir)))
      return Fail(where + "a name that leads out of its directory");
    if (dir) {
      lastDir_ = *dir;
      // firstDir_ takes the first distinct directory seen, from a rename or a rewrite, and becomes
      // the summary's directory.
      if (dirs_.emplace(*dir).second && dirs_.size() == 1) firstDir_ = NativePath(*dir);
    }
    ++rowCount_;
    // Each row's byte starts at kUnknown, with kKeeps when the row keeps its name.
    outcomes_.push_back(*from == *to ? kKeeps : 0);
    if (keepRows_) {
      JournalRow jr;
      // lastDir_ was set above whenever dir was given, so a row without dir inherits the previous
      // one.
      jr.dir = NativePath(lastDir_);
      jr.from = NativeName(*from);
      jr.to = NativeName(*to);
      jr.before = before;
      run_.rows.push_back(std::move(jr));
    }
    return true;
  }

  // Records the outcome of an announced row. Each row takes at most one, and a second outcome for
  // the same row fails the file.
  bool Outcome(const JsonRecord& r, bool renamed, const std::string& where) {
    const auto row = CountField(r, "row");
    if (!row || *row >= rowCount_ || (outcomes_[*row] & 3) != kUnknown)
      return Fail(where + "outcome without its rename");
    const std::string* why = nullptr;
    // A failed record must say why; a renamed one needs no reason.
    if (!renamed && !(why = TextField(r, "reason"))) return Fail(where + "malformed outcome");
    outcomes_[*row] |= renamed ? kRenamed : kFailed;
    if (keepRows_) {
      JournalRow& jr = run_.rows[*row];
      jr.outcome = renamed ? RowOutcome::Renamed : RowOutcome::Failed;
      if (why) jr.reason = *why;
    }
    return true;
  }

  // Checks one rewrite record. dev, ino, size and mtime are required; backup, the name of a copy
  // in the same directory, is optional.
  bool Rewrite(const JsonRecord& r, const std::string& where) {
    const auto* dir = NameField(r, "dir");
    const auto* name = NameField(r, "name");
    const auto* backup = NameField(r, "backup");
    const auto dev = CountField(r, "dev"), ino = CountField(r, "ino");
    const auto size = CountField(r, "size"), mtime = CountField(r, "mtime");
    if (!dir || !name || !dev || !ino || !size || !mtime || (!backup && Field(r, "backup")))
      return Fail(where + "malformed rewrite");
    if (!PlainDirectory(*dir) || !PlainName(*name) || (backup && !PlainName(*backup)))
      return Fail(where + "a name that leads out of its directory");
    // A rewrite's directory joins dirs_, so a backup beside a rewritten file passes Done.
    if (dirs_.emplace(*dir).second && dirs_.size() == 1) firstDir_ = NativePath(*dir);
    ++rewrites_;
    // Counts only rewrites whose record names a backup.
    backedUp_ += backup != nullptr;
    if (keepRows_)
      run_.rewrites.push_back({NativePath(*dir), NativeName(*name),
                               backup ? NativeName(*backup) : NativeName(),
                               FileStamp{*dev, *ino, *size, *mtime}});
    return true;
  }

  std::string expectedId_;
  bool keepRows_;
  JournalRun run_;
  std::size_t line_ = 0, rowCount_ = 0, rewrites_ = 0, backedUp_ = 0;
  std::vector<unsigned char> outcomes_;
  std::string lastDir_;
  NativePath firstDir_;
  std::set<std::string, std::less<>> dirs_, backupDirs_;
  bool ended_ = false;
  std::string reason_;
};

// Reads `name` in the open journal folder through the parser.
bool ParseFile(int dirFd, const NativeName& name, RunParser& parser, std::string* reason) {
  // Opens the file relative to dirFd and stops at the first line the parser refuses, copying the
  // parser's reason.
  auto lines = OwnFileLines::Open(dirFd, name, reason);
  if (!lines) return false;
  std::string_view line;
  while (lines->Next(line)) {
    if (!parser.Line(line)) {
      if (reason) *reason = parser.reason();
      return false;
    }
  }
  // A read error after the last line also fails the file, even when every line read so far was
  // valid.
  if (!lines->error().empty()) {
    if (reason) *reason = lines->error();
    return false;
  }
  if (!parser.Done()) {
    if (reason) *reason = parser.reason();
    return false;
  }
  return true;
}

// The summary from the header, the first row and the end record alone, so
// that listing 100 runs of 100,000 rows stays quick; nullopt when the file
// has no end record (or is small), and the whole file must be read.
std::optional<RunSummary> QuickSummary(const OwnFileText& text, const NativePath& file,
                                       const std::string& id) {
  // A file read whole is left to RunParser, which costs little for a file that fits in the buffer.
  if (text.whole) return std::nullopt;
  const std::string_view head(text.head);
  const auto nl1 = head.find('\n');
  const auto nl2 = nl1 == std::string_view::npos ? nl1 : head.find('\n', nl1 + 1);
  // The head must hold at least the header and the first record, each ending in a newline.
  if (nl2 == std::string_view::npos) return std::nullopt;
  const auto header = ParseHeader(head.substr(0, nl1), nullptr);
  if (!header || header->id != id) return std::nullopt;
  // The tail must end in a newline, so a file cut off mid-record falls back to the full parse.
  if (text.tail.empty() || text.tail.back() != '\n') return std::nullopt;
  // Drops the final newline and takes what follows the newline before it, which is the last
  // complete line.
  const std::string_view tail(text.tail.data(), text.tail.size() - 1);
  const auto nl = tail.rfind('\n');
  if (nl == std::string_view::npos) return std::nullopt;
  const auto endRecord = ParseJsonRecord(tail.substr(nl + 1));
  if (!endRecord || !TextField(*endRecord, "op") || *TextField(*endRecord, "op") != "end")
    return std::nullopt;
  const auto end = ParseEnd(*endRecord);
  const auto first = ParseJsonRecord(head.substr(nl1 + 1, nl2 - nl1 - 1));
  if (!end || !first) return std::nullopt;
  // A run that rewrote contents is read whole: the end record does not count its files.
  const auto* op = TextField(*first, "op");
  if (!op || *op != "rename") return std::nullopt;
  const auto* dir = NameField(*first, "dir");
  // The first row must carry dir, as Rename requires of row 0; it gives the directory the full
  // parse would find first.
  if (!dir || !PlainDirectory(*dir)) return std::nullopt;
  RunSummary s;
  CopyHeader(*header, s);
  s.file = file;
  s.end = end->end;
  s.left = end->left;
  // Counts come from the end record as written. unsettled, rewritten and backedUp keep the values
  // a new RunSummary starts with, and the lines between head and tail are not checked.
  s.rows = end->rows;
  s.renamed = end->renamed;
  s.failed = end->failed;
  s.directory = NativePath(*dir);
  return s;
}

}  // namespace

// ---- writing ----

Journal::Journal(FileSystem& fs, std::unique_ptr<AppendOnlyFile> file, std::string id,
                 NativePath path)
    : fs_(fs), file_(std::move(file)), id_(std::move(id)), path_(std::move(path)),
      started_(std::chrono::system_clock::now().time_since_epoch()) {}

// A journal destroyed before Finish still ends with an aborted record and waits for pruning to
// end.
Journal::~Journal() { FinishAs("aborted"); }

// Creates the journal folder, picks an unused run id, writes the header and starts pruning.
// Returns null with `error` set on any failure before the journal exists.
std::unique_ptr<Journal> Journal::Begin(FileSystem& fs, const NativePath& journalDir,
                                        const RunHeader& header, std::string* error) {
  if (!MakePrivateDirectory(journalDir, error)) return nullptr;
  const Stamp stamp = Now();
  std::unique_ptr<AppendOnlyFile> file;
  std::string id;
  NativePath path;
  // A clash with a file from the same microsecond retries with the suffixes -2 up to -99; once all
  // 99 names exist, Begin gives up with EEXIST.
  for (int k = 1; !file; ++k) {
    if (k > 99) {
      if (error) *error = journalDir.bytes() + ": " + std::strerror(EEXIST);
      return nullptr;
    }
    id = k == 1 ? stamp.id : stamp.id + "-" + std::to_string(k);
    path = RunFile(journalDir, id);
    int err = 0;
    file = AppendOnlyFile::Create(path, &err);
    // Only EEXIST moves on to the next name; any other error ends Begin.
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
  // errno is read before RemoveFile can change it. The file that could not take its header is
  // removed, so no run is left without one.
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
    // journalDir is copied into the thread. FinishAs joins the thread, and the destructor calls
    // FinishAs.
    journal->pruner_ = std::thread([journalDir] { Prune(journalDir, kJournalRunsKept); });
  } catch (const std::system_error&) {
    // When no thread can be started, pruning runs here before Begin returns.
    Prune(journalDir, kJournalRunsKept);
  }
  return journal;
}

// broken_ sticks: after one failed append no later record is attempted, so nothing follows a
// record that failed.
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
    // An identity supplied with the intent is used as it is, even when empty. Without one, the
    // entry is identified now, before its rename; IdentitySettler::Settle clears the ids it cannot
    // keep, which sends them down this path.
    const auto id = in.id ? *in.id : fs_.Identify(JoinPath(in.dir, in.from));
    rec += "{\"op\":\"rename\"";
    AppendJsonKey(rec, "row");
    AppendJsonNumber(rec, row++);
    // dir is written for row 0 and whenever it differs from the previous row's, matching how
    // RunParser::Rename inherits it.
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
  // The buffer is emptied on failure too, so the pending outcomes are dropped along with the
  // renames.
  rec.clear();
  if (!ok) return false;
  // rows_ and keeps_ advance only after a successful write, so rows count only what reached the
  // file.
  rows_ = row;
  for (const RenameIntent& in : intents) keeps_.push_back(in.from == in.to);
  return true;
}

// Must be called once per announced row, in row order: the row number is the count of outcomes
// told so far, and keeps_ is consumed from the front. Calls beyond rows_ do nothing.
void Journal::AfterRename(RenameStatus status) {
  if (told_ >= rows_) return;
  const std::size_t row = told_++;
  // A row that keeps its name renames nothing, also when it succeeds.
  const bool keeps = !keeps_.empty() && keeps_.front();
  if (!keeps_.empty()) keeps_.pop_front();
  // Kept until the next records are written (see BeforeRenames); a kill in
  // between leaves the row without outcome, which undo settles on disk.
  std::string& rec = outcome_;
  rec += "{\"op\":";
  if (status == RenameStatus::Done) {
    renamed_ += keeps ? 0 : 1;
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

// Written at once, together with any outcomes buffered before it; a failed write only marks the
// journal broken.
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

bool Journal::Rewritten(const NativePath& file, const NativePath& backup) {
  if (finished_ || broken_) return false;
  const auto stamp = StampOf(file);
  const std::string_view path = file.view();
  // A copy older than this run (kept from an earlier one) holds other
  // contents than those this run replaced: it is no backup of this run.
  struct stat copy;
  // The backup counts as fresh only when it is a regular file whose status changed no earlier than
  // 10 ms before this journal was constructed.
  const bool fresh = !backup.empty() && ::lstat(backup.c_str(), &copy) == 0 && S_ISREG(copy.st_mode) &&
                     std::chrono::seconds(copy.st_ctim.tv_sec) +
                             std::chrono::nanoseconds(copy.st_ctim.tv_nsec) >=
                         started_ - std::chrono::milliseconds(10);
  const auto slash = path.rfind('/');
  // Without a stamp for the rewritten file, or with a path holding no slash, nothing is written
  // and false is returned; buffered outcomes stay for the next record.
  if (!stamp || slash == std::string_view::npos) return false;
  std::string& rec = outcome_;
  rec += "{\"op\":\"rewrite\"";
  AppendJsonKey(rec, "dir");
  AppendJsonName(rec, slash == 0 ? path.substr(0, 1) : path.substr(0, slash));
  AppendJsonKey(rec, "name");
  AppendJsonName(rec, path.substr(slash + 1));
  if (fresh) {
    const std::string_view b = backup.view();
    AppendJsonKey(rec, "backup");
    // Only the backup's file name is stored; RunParser takes it to lie in dir.
    AppendJsonName(rec, b.substr(b.rfind('/') + 1));
  }
  AppendJsonKey(rec, "dev");
  AppendJsonNumber(rec, stamp->device);
  AppendJsonKey(rec, "ino");
  AppendJsonNumber(rec, stamp->inode);
  AppendJsonKey(rec, "size");
  AppendJsonNumber(rec, stamp->size);
  AppendJsonKey(rec, "mtime");
  AppendJsonNumber(rec, stamp->modified);
  rec += "}\n";
  const bool ok = Write(rec);
  rec.clear();
  return ok;
}

bool Journal::Finish(bool stopped) { return FinishAs(stopped ? "stopped" : "complete"); }

bool Journal::FinishAs(const char* result) {
  // Joining first means the end record is written only after pruning is done, and a second call
  // waits on nothing.
  if (pruner_.joinable()) pruner_.join();
  // Only the first call writes an end record; later calls just report whether the journal broke.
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
  if (left_) {
    AppendJsonKey(rec, "left");
    AppendJsonNumber(rec, *left_);
  }
  AppendJsonKey(rec, "result");
  AppendJsonText(rec, result);
  rec += "}\n";
  const bool wrote = Write(rec);
  // Sync runs even when the end record failed, and both must succeed for true.
  return file_->Sync() && wrote;
}

// ---- reading ----

namespace {

// The folder and file name of a journal file's path.
std::pair<NativePath, NativeName> SplitFile(const NativePath& file) {
  // A name without a slash lies in the current folder; /x lies in /.
  const std::string_view path = file.view();
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {NativePath("."), file};
  return {NativePath(slash == 0 ? path.substr(0, 1) : path.substr(0, slash)),
          NativeName(path.substr(slash + 1))};
}

}  // namespace

// Reads one run in full for undo; the file name must be a run id, and the header must repeat it.
std::optional<JournalRun> ReadJournalRun(const NativePath& file, std::string* reason) {
  const auto [dir, name] = SplitFile(file);
  const auto id = RunIdOf(name.view());
  if (!id) {
    if (reason) *reason = "not a journal file name";
    return std::nullopt;
  }
  NativePath absolute = dir;
  // A relative folder is made absolute from the working directory before OpenPrivateDirectory sees
  // it.
  if (!dir.view().starts_with('/')) {
    char cwd[4096];
    if (!::getcwd(cwd, sizeof cwd)) {
      if (reason) *reason = std::strerror(errno);
      return std::nullopt;
    }
    absolute = JoinPath(NativeView(std::string_view(cwd)), dir);
  }
  const int dirFd = OpenPrivateDirectory(absolute, false, reason);
  if (dirFd < 0) {
    // A refusal that gave no reason is reported as a missing file or folder.
    if (reason && reason->empty()) *reason = std::strerror(ENOENT);
    return std::nullopt;
  }
  RunParser parser(file, *id, true);
  const bool ok = ParseFile(dirFd, name, parser, reason);
  ::close(dirFd);
  if (!ok) return std::nullopt;
  return std::move(parser.run());
}

// A damaged run never counts; otherwise any renamed row, unsettled row or rewrite does.
bool ChangedAnything(const RunSummary& run) {
  return run.damaged.empty() && (run.renamed > 0 || run.unsettled > 0 || run.rewritten > 0);
}

// Summarizes every run in the folder, newest first. Unreadable or invalid journal files appear as
// damaged entries and also as warnings, while other names only warn.
std::vector<RunSummary> ListRuns(const NativePath& journalDir, std::vector<std::string>* warnings,
                                 std::string* error) {
  std::vector<RunSummary> runs;
  bool missing = false;
  std::string refused;
  const int dirFd = OpenPrivateDirectory(journalDir, false, &refused, &missing);
  if (dirFd < 0) {
    // A folder that does not exist just means there are no runs yet, so no error is set.
    if (!missing && error) *error = refused;
    return runs;
  }
  const auto files = ListRegularFilesAt(dirFd);
  // A folder that cannot be listed gives an empty list and no error.
  for (const auto& name : files ? *files : std::vector<NativeName>()) {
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
    auto damaged = [&] {
      warn(reason);
      RunSummary s;
      s.id = *id;
      s.file = file;
      s.damaged = reason;
      runs.push_back(std::move(s));
    };
    // Reads the head and tail of the file, which QuickSummary inspects; text.whole says the file
    // fit entirely.
    const auto text = ReadOwnFileAt(dirFd, name, 64 * 1024, 4 * 1024, &reason);
    if (!text) {
      damaged();
      continue;
    }
    if (auto quick = QuickSummary(*text, file, *id)) {
      runs.push_back(std::move(*quick));
      continue;
    }
    RunParser parser(file, *id, false);
    if (!ParseFile(dirFd, name, parser, &reason)) {
      damaged();
      continue;
    }
    runs.push_back(parser.Summary());
  }
  ::close(dirFd);
  // OlderId with its arguments swapped sorts newest first, which FindRun and the undo pass below
  // depend on.
  std::sort(runs.begin(), runs.end(),
            [](const RunSummary& a, const RunSummary& b) { return OlderId(b.id, a.id); });

  // A run is undone by a completed undo of it that brought every row back,
  // unless that undo was undone in turn (a redo). Undos are always newer
  // than what they undo.
  std::map<std::string, std::vector<std::size_t>, std::less<>> undosOf;
  // Only complete undos with nothing left count; left falls back to failed for an end record
  // without it.
  for (std::size_t i = 0; i < runs.size(); ++i)
    if (!runs[i].undoes.empty() && runs[i].end == RunEnd::Complete &&
        runs[i].left.value_or(runs[i].failed) == 0)
      undosOf[runs[i].undoes].push_back(i);
  // `runs` is newest first, so every undo of run i sits before it and has
  // had its own undoneBy settled by then.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const auto it = undosOf.find(runs[i].id);
    if (it == undosOf.end()) continue;
    for (std::size_t u : it->second) {
      // Takes the newest undo that is not itself undone. For run A, undo B of A and undo C of B,
      // the order is C, B, A. B gets undoneBy C, so B cannot mark A, and A stays not undone.
      if (u < i && runs[u].undoneBy.empty()) {
        runs[i].undoneBy = runs[u].id;
        break;
      }
    }
  }
  return runs;
}

std::optional<RunSummary> FindRun(const std::vector<RunSummary>& runs, const std::string& id) {
  // An empty id picks the first run, which is the newest when runs comes from ListRuns. Otherwise
  // an exact id wins, then a prefix that matches exactly one run.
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
  // Reached only for a value outside the listed enumerators.
  return "interrupted";
}

}  // namespace ulmaro
