#pragma once
// 信息改名: names made from a pattern of fields, some of which only the
// files themselves hold (a photo's capture time, a song's artist). Reading
// those is slow, so what was read is kept per file (MediaCache) and, in the
// window, read on a thread of its own (MediaReader) while rows wait as
// Pending; the file system's own times come from one Stat per row at once.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "metadata/MediaInfo.h"
#include "platform/FileSystem.h"
#include "queue/QueueItem.h"
#include "rules/NamePattern.h"
#include "verdict/JudgeRows.h"

namespace ulmaro {

struct TemplateOptions {
  Bytes pattern;  // as typed (GB18030)
  // 序号 of row i: start + i × step, zero-padded to `width` where the
  // pattern gives no width of its own ({序号:3} does).
  std::int32_t counterStart = 1;
  std::int32_t counterStep = 1;
  std::int32_t counterWidth = 1;
  bool takenFallsBackToMtime = false;  // 无拍摄时间时用修改时间
};

// Which file, as it was when read: a file written since has another size
// or modification time and is read again.
struct MediaKey {
  std::uint64_t device = 0, inode = 0, size = 0;
  std::int64_t modified = 0;  // nanoseconds
  friend bool operator==(const MediaKey&, const MediaKey&) = default;
};
struct MediaKeyHash {
  std::size_t operator()(const MediaKey& k) const noexcept;
};

// What was read of each file, kept while the queue lives. Safe to use from
// the reading thread and the window's at once; nothing is read under the lock.
class MediaCache {
 public:
  // The information held for `key`, if it covers every field of `fields`.
  std::optional<MediaInfo> Find(const MediaKey& key, FieldMask fields) const;
  // The information of `fields` (kMediaFields only): held, or read now from
  // `path` (with what was held before, so no field is lost) and kept.
  MediaInfo Read(const NativePath& path, const MediaKey& key, FieldMask fields);
  // Files read so far, for tests and progress.
  std::size_t reads() const;
  std::size_t size() const;
  void Clear();

 private:
  struct Entry {
    FieldMask fields = 0;
    MediaInfo info;
  };
  mutable std::mutex mutex_;
  std::unordered_map<MediaKey, Entry, MediaKeyHash> entries_;
  std::size_t reads_ = 0;
};

// A file a waiting row needs read.
struct MediaRequest {
  NativePath path;
  MediaKey key;
};

// What PreviewTemplate reports besides the rows.
struct TemplatePreview {
  std::optional<PatternError> error;  // the pattern does not parse: no row was named
  FieldMask readFields = 0;           // what the files must give (photo, video, music fields)
  // The files of the Pending rows, rows on screen (the judging scope) first.
  std::vector<MediaRequest> toRead;
  std::size_t toReadOnScreen = 0;  // how many of them are the rows on screen
  std::size_t pending = 0, missing = 0, fallback = 0;  // rows so noted
};

enum class TemplateReading {
  Later,  // rows whose files are not read yet are Pending, their files listed in toRead
  Now,    // such files are read here, into the cache
};

// Names every row from the pattern: a file keeps its extension after what
// the pattern gives, a directory takes the pattern whole (its 原名 is its
// whole name, its 扩展名 empty). A row whose file lacks a field keeps its
// name and is noted Missing (failing, "缺少信息：拍摄时间"), unless the field
// is 拍摄时间, the fallback is ticked and 修改时间 stands in (noted Fallback,
// a warning). A row still waiting for its file keeps its name as Pending.
// A pattern that does not parse names nothing: every row keeps its name and
// loses its verdict, and the error comes back. Judges as every rule does.
// `readFirst`, when given, gets the files of the Pending rows on screen as
// soon as those rows are named, before the rest of the queue is: reading
// them need not wait for the whole preview.
using ReadFirst = std::function<void(std::vector<MediaRequest> onScreen, FieldMask fields)>;
TemplatePreview PreviewTemplate(RenameQueue& queue, const TemplateOptions& o, MediaCache& cache,
                                FileSystem& fs, JudgeScope* judging = nullptr,
                                TemplateReading reading = TemplateReading::Later,
                                const ReadFirst& readFirst = {});

// Names rows [first, first + count) alone, as PreviewTemplate would name
// them now, and judges the rows `judging` names: for a batch of files read,
// whose rows are the only ones whose names change. The other rows keep
// theirs. A pattern that does not parse leaves every row as it is.
TemplatePreview PreviewTemplateRows(RenameQueue& queue, const TemplateOptions& o, MediaCache& cache,
                                    FileSystem& fs, std::size_t first, std::size_t count,
                                    JudgeScope& judging);

// For the command line: every field read at once, no Pending row.
TemplatePreview PreviewTemplateNow(RenameQueue& queue, const TemplateOptions& o, FileSystem& fs);

// Every field `path` has, in the order of NameField, for a listing of what a
// file holds (the name fields and 序号 are not among them). Reads the file.
std::vector<std::pair<NameField, FieldValue>> FileFields(const NativePath& path, FileSystem& fs);
// A value as a listing shows it: times "YYYY-MM-DD hh:mm:ss", 时长 in
// seconds, numbers and texts as they are (GB18030).
Bytes FieldValueText(NameField field, const FieldValue& value);

// Reads the files of Pending rows on a thread of its own, in the order
// given; what it reads goes to the cache.
class MediaReader {
 public:
  // `onBatch` runs on the reading thread each time some files were read
  // (every few dozen, or every 50 ms) and when the list runs out.
  MediaReader(MediaCache& cache, std::function<void()> onBatch);
  ~MediaReader();
  MediaReader(const MediaReader&) = delete;
  MediaReader& operator=(const MediaReader&) = delete;

  // Replaces what waits with `requests`, each read for `fields`. The first
  // `soon` of them make a batch of their own (the rows on screen).
  void Read(std::vector<MediaRequest> requests, FieldMask fields, std::size_t soon = 0);
  // Drops what waits (the file being read is finished).
  void Cancel();
  // Reads `requests` before what waits (rows scrolled into sight).
  void Prefer(std::vector<MediaRequest> requests);
  // Files waiting or being read.
  std::size_t Waiting() const;

 private:
  void Run();

  MediaCache& cache_;
  std::function<void()> onBatch_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<MediaRequest> waiting_;  // read from `next_` on
  std::size_t next_ = 0;
  std::size_t done_ = 0;  // of this list, read
  std::size_t soon_ = 0;
  FieldMask fields_ = 0;
  std::size_t busy_ = 0;  // files being read
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace ulmaro
