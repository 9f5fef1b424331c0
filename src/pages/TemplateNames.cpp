/*
 * Names rows from a parsed field pattern, taking each value from the row's name, its directory, a
 * counter, one Stat for file times, or media information kept in a shared cache. A media field the
 * cache lacks either marks the row Pending and lists its file for later, or is read on the spot.
 * MediaCache keeps per-file results under a mutex and reads outside it. MediaReader works through
 * a request list on one thread into that cache and calls back per batch, after which
 * PreviewTemplateRows renames just the rows whose files were read.
 */
#include "pages/TemplateNames.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "rules/NameSplit.h"
#include "text/Codec.h"
#include "verdict/Judge.h"

namespace ulmaro {

namespace {

// The fields the file system's Stat answers, and those the queue row does.
constexpr FieldMask kStatFields = FieldBit(NameField::Mtime) | FieldBit(NameField::Btime);
// Fields the row alone answers: a pattern needing only these skips the Stat, unless the name has a
// dot and the Stat must tell a directory from a file.
constexpr FieldMask kRowFields = FieldBit(NameField::Name) | FieldBit(NameField::Ext) |
                                 FieldBit(NameField::Dir) | FieldBit(NameField::Counter);

// Uses the process's local time zone; a failed conversion gives nullopt, so the field counts as
// missing.
std::optional<LocalTime> LocalFromSeconds(std::time_t t) {
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return std::nullopt;
  return LocalTime{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Example: ns = -1 divides to 0 with remainder -1, so seconds becomes -1, the second before the
// epoch, not the epoch itself.
std::optional<LocalTime> LocalFromNanoseconds(std::int64_t ns) {
  // Floor, so a time before 1970 does not round up a second.
  std::int64_t seconds = ns / 1'000'000'000;
  if (ns % 1'000'000'000 < 0) --seconds;
  return LocalFromSeconds(static_cast<std::time_t>(seconds));
}

// Files written together share their second: the last conversion is kept
// (per preview, so a change of time zone between previews is seen).
class LocalTimes {
 public:
  // Same floor as LocalFromNanoseconds; a failed conversion is cached too, so a run of rows in one
  // bad second converts once.
  std::optional<LocalTime> operator()(std::int64_t ns) {
    std::int64_t seconds = ns / 1'000'000'000;
    if (ns % 1'000'000'000 < 0) --seconds;
    if (!last_ || seconds != lastSeconds_) {
      lastSeconds_ = seconds;
      last_ = true;
      lastTime_ = LocalFromSeconds(static_cast<std::time_t>(seconds));
    }
    return lastTime_;
  }

 private:
  bool last_ = false;
  std::int64_t lastSeconds_ = 0;
  std::optional<LocalTime> lastTime_;
};

// The modification time is in nanoseconds, so a file rewritten within the same second still gets a
// new key.
MediaKey KeyOf(const EntryStat& st) { return {st.device, st.inode, st.size, st.modified}; }

// Width counts digits only, the sign comes extra: -7 at width 3 gives "-007", 42 at width 0 gives
// "42". The unsigned negation gives the digits even of the most negative value, and 24 bytes hold
// its 20 digits.
Bytes PaddedNumber(std::int64_t value, int width) {
  char digits[24];
  const std::uint64_t magnitude =
      value < 0 ? std::uint64_t{0} - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
  const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, magnitude).ptr - digits);
  Bytes out;
  if (value < 0) out += '-';
  for (int i = n; i < width; ++i) out += '0';
  out.append(digits, static_cast<std::size_t>(n));
  return out;
}

// The last component of a row's directory ("" for the root).
std::string_view DirName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  // Example: "/home/u/pics/" loses its trailing slash and gives "pics"; "/" gives "" after its
  // only slash; a path without a slash is returned whole.
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// When any counter field has its own width, counters are passed as numbers for the pattern to pad;
// otherwise they are passed as text already padded to counterWidth.
bool AnyCounterWidth(const NamePattern& pattern) {
  for (const auto& p : pattern.parts())
    if (p.isField && p.field == NameField::Counter && p.width > 0) return true;
  return false;
}

}  // namespace

// Folds the four key fields in turn with shift-and-xor steps; equal keys compare the same four
// fields, so they always hash alike.
std::size_t MediaKeyHash::operator()(const MediaKey& k) const noexcept {
  std::uint64_t h = k.inode * 0x9E3779B97F4A7C15ull;
  h ^= k.device + 0x7F4A7C15ull + (h << 6) + (h >> 2);
  h ^= k.size + (h << 6) + (h >> 2);
  h ^= static_cast<std::uint64_t>(k.modified) + (h << 6) + (h >> 2);
  return static_cast<std::size_t>(h);
}

// ---- MediaCache ----

std::optional<MediaInfo> MediaCache::Find(const MediaKey& key, FieldMask fields) const {
  // A hit needs the held fields to cover every requested media field; fields outside kMediaFields
  // are dropped first, so asking for them alone always matches an existing entry.
  fields &= kMediaFields;
  std::lock_guard lock(mutex_);
  const auto it = entries_.find(key);
  if (it == entries_.end() || (it->second.fields & fields) != fields) return std::nullopt;
  return it->second.info;
}

// Example: held Taken, asked Artist: the file is read for Taken|Artist and the entry replaced, so
// Taken survives. Two threads may read one file at once; the later store wins and both count in
// reads_.
MediaInfo MediaCache::Read(const NativePath& path, const MediaKey& key, FieldMask fields) {
  fields &= kMediaFields;
  FieldMask held = 0;
  {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(key);
    if (it != entries_.end()) {
      if ((it->second.fields & fields) == fields) return it->second.info;
      held = it->second.fields;
    }
  }
  // The read happens outside the lock: the window's preview never waits on it.
  const FieldMask all = fields | held;
  MediaInfo info = ReadMediaInfo(path, all);
  std::lock_guard lock(mutex_);
  ++reads_;
  Entry& e = entries_[key];
  e.fields = all;
  e.info = info;
  return info;
}

std::size_t MediaCache::reads() const {
  std::lock_guard lock(mutex_);
  return reads_;
}

std::size_t MediaCache::size() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

// Leaves reads_ as it is, so the count keeps covering files read before the clear.
void MediaCache::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

// ---- The preview ----

namespace {

struct RowRange {
  std::size_t first, count;
};

// The whole queue, or with `only` the rows of that range alone.
TemplatePreview Preview(RenameQueue& queue, const TemplateOptions& o, MediaCache& cache, FileSystem& fs,
                        JudgeScope* judging, TemplateReading reading, const ReadFirst& readFirst,
                        const RowRange* only) {
  // An empty queue returns an empty report: no name is written and nothing is judged.
  TemplatePreview p;
  if (queue.empty()) return p;
  ParsedPattern parsed = ParseNamePattern(o.pattern);
  // With a row range a bad pattern changes nothing at all: names, notes and verdicts stay from the
  // last preview.
  if (!parsed.pattern && only) {
    p.error = std::move(parsed.error);
    return p;
  }
  // Example of the NotPreviewed count: queue of 100, first 90, count 20 gives 10 rows; a first
  // past the end gives 0.
  if (!parsed.pattern) {
    p.error = std::move(parsed.error);
    for (QueueItem& r : queue) r.NewName = r.OriginalName;
    ClearVerdicts(queue);
    if (judging && !judging->nothing)
      judging->verdicts.emplace(std::min(judging->count, queue.size() - std::min(judging->first, queue.size())),
                                RowVerdict::NotPreviewed);
    return p;
  }
  const NamePattern& pattern = *parsed.pattern;
  const bool fallback = o.takenFallsBackToMtime;
  const FieldMask needs = pattern.Needs(fallback);
  // Modification and birth times come from the Stat, so only the remaining media fields make a
  // file worth reading.
  p.readFields = needs & kMediaFields & ~kStatFields;
  const bool counterAsText = !AnyCounterWidth(pattern);
  LocalTimes localTime;
  // The rows on screen are named first (WriteNamesAndJudge): after that
  // many rows, their files can be read while the rest are named.
  std::size_t onScreen = 0, named = 0;
  // The callback needs a scope to count, delayed reading and something to read. With onScreen 20,
  // it fires just before the 21st row is named, when toRead holds only the on-screen rows' files,
  // which WriteNamesAndJudge names first.
  if (judging && !judging->nothing && readFirst && reading == TemplateReading::Later && p.readFields != 0)
    onScreen = std::min(judging->count, queue.size() - std::min(judging->first, queue.size()));

  const auto nameRow = [&](std::size_t i) {
        if (onScreen != 0 && ++named == onScreen + 1) readFirst(p.toRead, p.readFields);
        QueueItem& r = queue[i];
        // Starting from the original name makes every early return below leave the row unchanged.
        r.NewName = r.OriginalName;
        if (pattern.parts().empty()) return;  // nothing typed yet
        const std::optional<NativePath> path = NativePathOf(r);
        if (!path) return;  // judged Undecodable
        const bool hasExt = StemLength(r.OriginalName) != r.OriginalName.size();
        // One Stat tells a directory, gives the file's times and its key;
        // a pattern of name fields over names without a dot needs none.
        std::optional<EntryStat> st;
        // A dotted name needs the Stat to tell whether the dot marks an extension (a file) or is
        // part of a directory's whole name.
        if (hasExt || (needs & ~kRowFields) != 0) st = fs.Stat(*path);
        const bool directory = st && st->type == EntryStat::Directory;
        const std::size_t stem = directory ? r.OriginalName.size() : StemLength(r.OriginalName);

        std::optional<MediaInfo> media;
        // Only regular files are read: a directory, a failed Stat or another type gets no media,
        // so its media fields are missing.
        if (p.readFields != 0 && st && st->type == EntryStat::File) {
          const MediaKey key = KeyOf(*st);
          media = cache.Find(key, p.readFields);
          if (!media) {
            // The row waits with its old name; its file is listed, and counted on screen when its
            // index falls inside the judging scope.
            if (reading == TemplateReading::Later) {
              r.Note = RowNote::Pending;
              ++p.pending;
              p.toRead.push_back({*path, key});
              if (judging && i >= judging->first && i - judging->first < judging->count) ++p.toReadOnScreen;
              return;
            }
            // Reading now stores the result in the cache, so later rows with the same key find it.
            media = cache.Read(*path, key, p.readFields);
          }
        }
        const auto value = [&](NameField f) -> std::optional<FieldValue> {
          switch (f) {
            case NameField::Name: return FieldValue{Bytes(r.OriginalName.substr(0, stem))};
            case NameField::Ext:
              // The dot is left out: "IMG.jpg" has stem 3 and gives "jpg"; a directory's stem is
              // its whole name, so it gives "".
              return FieldValue{stem < r.OriginalName.size() ? Bytes(r.OriginalName.substr(stem + 1)) : Bytes()};
            case NameField::Dir: return FieldValue{Bytes(DirName(r.Path))};
            case NameField::Counter: {
              // Uses the queue index, also under a row range, so a partial rename numbers rows as
              // a full one would. Start 1, step 2, i = 3 gives 7; 64 bits keep the product from
              // overflowing.
              const std::int64_t n = std::int64_t{o.counterStart} +
                                     static_cast<std::int64_t>(i) * std::int64_t{o.counterStep};
              if (counterAsText) return FieldValue{PaddedNumber(n, o.counterWidth)};
              return FieldValue{n};
            }
            case NameField::Mtime:
              if (st) {
                if (auto t = localTime(st->modified)) return FieldValue{*t};
              }
              return std::nullopt;
            case NameField::Btime:
              if (st && st->born) {
                if (auto t = localTime(*st->born)) return FieldValue{*t};
              }
              return std::nullopt;
            default: return media ? MediaFieldValue(*media, f) : std::nullopt;
          }
        };
        // On a missing field the row keeps its name and NoteField records which field, as its
        // NameField number.
        FormattedName name = pattern.Format(value, fallback);
        if (name.missing) {
          r.Note = RowNote::Missing;
          r.NoteField = static_cast<std::uint8_t>(*name.missing);
          ++p.missing;
          return;
        }
        if (name.usedFallback) {
          r.Note = RowNote::Fallback;
          ++p.fallback;
        }
        r.NewName = std::move(name.name);
        // The old extension follows the formatted part: "IMG.jpg" with "A" gives "A.jpg"; a
        // directory appends nothing, its stem being its whole name.
        r.NewName.append(r.OriginalName.substr(stem));
      };
  // The full preview hands nameRow to WriteNamesAndJudge, which calls it per row in its own order
  // and judges the rows.
  if (!only) {
    WriteNamesAndJudge(queue, nameRow, fs, judging);
    return p;
  }
  // The range is clamped: queue of 10, first 8, count 5 names rows 8 and 9. Notes are reset here
  // because nameRow only sets a note, never clears one.
  const std::size_t first = std::min(only->first, queue.size());
  const std::size_t end = first + std::min(only->count, queue.size() - first);
  for (std::size_t i = first; i < end; ++i) {
    queue[i].Note = RowNote::None;
    nameRow(i);
  }
  // Judging runs after the range is renamed, over the scope alone, so the verdicts see the new
  // names.
  if (judging && !judging->nothing)
    judging->verdicts = JudgeRows(queue, judging->first, judging->count, fs);
  return p;
}

}  // namespace

TemplatePreview PreviewTemplate(RenameQueue& queue, const TemplateOptions& o, MediaCache& cache,
                                FileSystem& fs, JudgeScope* judging, TemplateReading reading,
                                const ReadFirst& readFirst) {
  return Preview(queue, o, cache, fs, judging, reading, readFirst, nullptr);
}

TemplatePreview PreviewTemplateRows(RenameQueue& queue, const TemplateOptions& o, MediaCache& cache,
                                    FileSystem& fs, std::size_t first, std::size_t count,
                                    JudgeScope& judging) {
  const RowRange only{first, count};
  // Always Later and without a callback: a row whose file is still not in the cache stays Pending
  // and is listed again.
  return Preview(queue, o, cache, fs, &judging, TemplateReading::Later, {}, &only);
}

TemplatePreview PreviewTemplateNow(RenameQueue& queue, const TemplateOptions& o, FileSystem& fs) {
  // A fresh cache per call with Now reading: each file is read while naming and no row is left
  // Pending.
  MediaCache cache;
  return PreviewTemplate(queue, o, cache, fs, nullptr, TemplateReading::Now);
}

// An unreadable path gives an empty list. Only a regular file's contents are read; both times come
// from the Stat with the floor of LocalFromNanoseconds.
std::vector<std::pair<NameField, FieldValue>> FileFields(const NativePath& path, FileSystem& fs) {
  std::vector<std::pair<NameField, FieldValue>> out;
  const auto st = fs.Stat(path);
  if (!st) return out;
  MediaInfo info;
  if (st->type == EntryStat::File) info = ReadMediaInfo(path, kMediaFields & ~kStatFields);
  info.mtime = LocalFromNanoseconds(st->modified);
  if (st->born) info.btime = LocalFromNanoseconds(*st->born);
  for (int f = 0; f < kNameFieldCount; ++f) {
    const auto field = static_cast<NameField>(f);
    if (!Has(kMediaFields, field)) continue;
    if (auto v = MediaFieldValue(info, field)) out.emplace_back(field, std::move(*v));
  }
  return out;
}

Bytes FieldValueText(NameField field, const FieldValue& value) {
  if (const auto* text = std::get_if<Bytes>(&value)) return *text;
  // A number is written with width 0: its plain digits, with "-" when negative.
  if (const auto* number = std::get_if<std::int64_t>(&value)) return PaddedNumber(*number, 0);
  (void)field;
  const LocalTime& t = std::get<LocalTime>(value);
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return Bytes(buffer);
}

// ---- MediaReader ----

MediaReader::MediaReader(MediaCache& cache, std::function<void()> onBatch)
    : cache_(cache), onBatch_(std::move(onBatch)) {
  // One reader: a second would take the core the window's own previews need.
  threads_.emplace_back([this] { Run(); });
}

// The file being read is finished before join returns; requests still waiting are dropped without
// a callback.
MediaReader::~MediaReader() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  for (std::thread& t : threads_) t.join();
}

// Counters restart with the new list; fields_ applies to each request the thread takes from now
// on.
void MediaReader::Read(std::vector<MediaRequest> requests, FieldMask fields, std::size_t soon) {
  {
    std::lock_guard lock(mutex_);
    waiting_ = std::move(requests);
    next_ = 0;
    done_ = 0;
    soon_ = soon;
    fields_ = fields;
  }
  wake_.notify_all();
}

// An empty list with no fields and no screen batch: the thread goes back to waiting after its
// current file.
void MediaReader::Cancel() { Read({}, 0); }

// Inserting at next_ puts these ahead of everything still waiting. Example: done_ 10, busy_ 1, 5
// requests gives soon_ 16, so a batch is reported once they are read.
void MediaReader::Prefer(std::vector<MediaRequest> requests) {
  if (requests.empty()) return;
  {
    std::lock_guard lock(mutex_);
    // Those already waiting further down are read twice at worst in
    // order, never in files: the cache answers the second time.
    soon_ = done_ + busy_ + requests.size();
    waiting_.insert(waiting_.begin() + static_cast<std::ptrdiff_t>(next_),
                    std::make_move_iterator(requests.begin()), std::make_move_iterator(requests.end()));
  }
  wake_.notify_all();
}

// Counts the unread rest of the list plus the file in hand.
std::size_t MediaReader::Waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size() - next_ + busy_;
}

void MediaReader::Run() {
  using Clock = std::chrono::steady_clock;
  // A batch is reported after 48 files or after 50 ms since its first file, whichever comes first.
  constexpr std::size_t kBatch = 48;
  constexpr auto kBatchTime = std::chrono::milliseconds(50);
  std::size_t readSinceBatch = 0;
  auto batchStart = Clock::now();
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || next_ < waiting_.size(); });
    if (stop_) return;
    MediaRequest request = std::move(waiting_[next_++]);
    const FieldMask fields = fields_;
    ++busy_;
    lock.unlock();
    // The batch clock starts at its first read, so time spent idle between lists does not cut a
    // batch short.
    if (readSinceBatch == 0) batchStart = Clock::now();
    cache_.Read(request.path, request.key, fields);
    ++readSinceBatch;
    lock.lock();
    --busy_;
    ++done_;
    // The last file of the list, or the last of the rows on screen, or
    // enough for a batch: the window is told.
    const bool last = next_ >= waiting_.size() && busy_ == 0;
    // A soon_ of 0 means no screen batch; otherwise this holds only when done_ reaches soon_
    // exactly.
    const bool screenDone = soon_ > 0 && done_ == soon_;
    if (last || screenDone || readSinceBatch >= kBatch || Clock::now() - batchStart >= kBatchTime) {
      readSinceBatch = 0;
      // The callback runs without the lock, so it may call Read, Prefer or Waiting without
      // deadlock.
      lock.unlock();
      if (onBatch_) onBatch_();
      lock.lock();
    }
  }
}

}  // namespace ulmaro
