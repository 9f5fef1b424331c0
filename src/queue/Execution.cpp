#include "queue/Execution.h"

#include <algorithm>
#include <deque>
#include <string_view>
#include <unordered_set>

#include "queue/ListedEntries.h"
#include "text/Codec.h"
#include "text/Texts.h"

namespace ulmaro {

std::optional<NativePath> NativePathOf(const QueueItem& row) {
  if (row.Undecodable) return std::nullopt;
  const auto dir = GbToNative(row.Path);
  const auto name = GbToNative(row.OriginalName);
  if (!dir || !name) return std::nullopt;
  return JoinPath(*dir, *name);
}

Bytes BackupName(const QueueItem& row) {
  return row.Path + "/" + RemoveFileExt(row.OriginalName) + "~bak" +
         ExtractFileExt(row.OriginalName);
}

std::optional<FileStatus> BackupQueueItem(FileSystem& fs, bool backup, const QueueItem& row,
                                          RunObserver* observer) {
  if (!backup) return std::nullopt;
  const auto from = NativePathOf(row);
  const auto to = GbToNative(BackupName(row));
  if (!from) return FileStatus::Missing;
  if (!to) return FileStatus::NameTooLong;
  const FileStatus s = fs.CopyNoOverwrite(*from, *to);
  if (s == FileStatus::Done && observer) observer->BackupMade(*from, *to);
  switch (s) {
    case FileStatus::Done:
    case FileStatus::Exists:
    case FileStatus::Directory:
    case FileStatus::Missing: return std::nullopt;
    default: return s;
  }
}

std::vector<Bytes> ExecutionReport::Lines(const RenameQueue& queue) const {
  std::vector<Bytes> out;
  for (const FailedBackup& b : failedBackups)
    out.push_back(GbText("备份失败：") + b.backupName + GbText("（") + GbText(FileStatusText(b.reason)) +
                  GbText("）"));
  for (const auto& [row, where] : stranded) {
    bool exact;
    out.push_back(GbText("改名未完成，") + queue[row].Path + "/" + queue[row].OriginalName +
                  GbText(" 现在的名称是：") + NativeToGbMarked(where, exact));
  }
  return out;
}

Bytes ProgressText(std::size_t done, std::size_t total) {
  static const Bytes prefix = GbText("正在处理中...　　　已完成：");
  static const Bytes percent = GbText("％");
  const unsigned long long p =
      total == 0 ? 0 : static_cast<unsigned long long>(done) * 100 / total;
  return prefix + std::to_string(p) + percent;
}

bool IsPlainName(NativeView name) {
  const std::string_view n = name.bytes();
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string_view::npos &&
         n.find('\0') == std::string_view::npos;
}

std::optional<std::pair<NativePath, NativePath>> RenamePaths(const Bytes& path, const Bytes& from,
                                                             const Bytes& to) {
  const auto dir = GbToNative(path);
  const auto oldName = GbToNative(from);
  const auto newName = GbToNative(to);
  if (!dir || !oldName || !newName) return std::nullopt;
  if (!IsPlainName(*oldName) || !IsPlainName(*newName)) return std::nullopt;
  return std::make_pair(JoinPath(*dir, *oldName), JoinPath(*dir, *newName));
}

RenameStatus ObservedRename(FileSystem& fs, const std::pair<NativePath, NativePath>& paths,
                            RunObserver* observer) {
  if (!observer) return fs.RenameNoReplace(paths.first, paths.second);
  // Both paths are JoinPath(dir, name) with a plain name: the last "/" splits them.
  const auto split = [](const NativePath& path) {
    const std::string_view p = path.view();
    const auto slash = p.rfind('/');
    return std::make_pair(NativeView(p.substr(0, slash == 0 ? 1 : slash)), NativeView(p.substr(slash + 1)));
  };
  const auto [dir, from] = split(paths.first);
  const NativeView to = split(paths.second).second;
  if (!observer->BeforeRename(dir, from, to)) return RenameStatus::Failed;
  const RenameStatus status = fs.RenameNoReplace(paths.first, paths.second);
  observer->AfterRename(status);
  return status;
}

RenameStatus RenameInDirectory(FileSystem& fs, const Bytes& path, const Bytes& from, const Bytes& to,
                               RunObserver* observer) {
  const auto paths = RenamePaths(path, from, to);
  return paths ? ObservedRename(fs, *paths, observer) : RenameStatus::InvalidName;
}

namespace {

// The native form of a GB18030 text: the text itself when it is ASCII (no
// conversion, no copy), else its conversion kept in `store` (a deque: what
// it holds never moves); nullopt when it does not convert.
std::optional<NativeZView> NativeText(const Bytes& gb, std::deque<NativePath>& store) {
  if (const auto same = AsciiAsNative(gb)) return same;
  auto native = GbToNative(gb);
  if (!native) return std::nullopt;
  return NativeZView(store.emplace_back(std::move(*native)));
}

// Rows a journal hears of at once: one write for them all, while a kill
// still finds each intent recorded before its rename.
constexpr std::size_t kAnnounced = 512;

// From this many rows in one directory on, one listing of it gives the
// journal the identities of their entries, instead of a look at each.
constexpr std::size_t kListedRun = 64;

}  // namespace

ExecutionReport ExecuteQueue(RenameQueue& queue, bool backup, FileSystem& fs, const ProgressFn& progress,
                             RunObserver* observer, const RowGate& beforeRow,
                             const KnownIdentity& knownId) {
  ExecutionReport report;
  const std::size_t n = queue.size();
  // Rows of one directory come in runs: the directory is converted and
  // opened once for the whole run (no row renames its own directory, so the
  // handle names the same one its path would).
  const SharedBytes* runPath = nullptr;
  std::optional<NativePath> dir;
  std::unique_ptr<DirectoryRenamer> renamer;
  // The native names of rows [planStart, planStart + plan.size()), planned
  // (and announced to the observer) together; not `named` where a row is
  // refused.
  struct Planned {
    NativeZView from, to;
    bool named = false;
  };
  std::vector<Planned> plan;
  std::vector<RenameIntent> intents;
  std::deque<NativePath> store;
  std::unordered_set<std::string_view> touched;  // names the plan renames from or to
  std::size_t planStart = 0;
  bool vetoed = false;
  // An identity read before the run is right for a row only while no
  // earlier row renamed another entry to its name (a chain: a→b, then b→c).
  // The new names so far, as bits of their hashes: a false hit costs a look.
  std::vector<std::uint64_t> given(observer ? std::max<std::size_t>(n / 4, 1) : 0);
  ListedEntries listed;  // for a long run of rows in one directory
  bool useListing = false;
  const auto bit = [&](std::string_view name) {
    const std::size_t h = std::hash<std::string_view>{}(name) % (given.size() * 64);
    return std::pair<std::size_t, std::uint64_t>(h / 64, std::uint64_t{1} << (h % 64));
  };
  const auto intentOf = [&](std::size_t k, const Planned& p) {
    RenameIntent in{*dir, p.from, p.to, std::nullopt};
    if (knownId || useListing) {
      const auto [word, mask] = bit(p.from.bytes());
      if (!(given[word] & mask)) {
        if (knownId) {
          in.id = knownId(k);
        } else if (const DirEntry* e = listed.Find(p.from)) {
          // Not listed: a volume that ignores case may rename it all the
          // same, and the journal looks.
          if (const auto id = listed.Identity(*e)) in.id = id;
        }
      }
      const auto [toWord, toMask] = bit(p.to.bytes());
      given[toWord] |= toMask;
    }
    return in;
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (beforeRow && !beforeRow(i)) {
      report.stopped = true;
      break;
    }
    QueueItem& row = queue[i];
    if (!runPath || row.Path != *runPath) {
      runPath = &row.Path;
      dir = GbToNative(row.Path);
      renamer.reset();
      useListing = false;
      if (observer && !knownId && dir) {
        std::size_t run = 1;
        while (run < kListedRun && i + run < n && queue[i + run].Path == row.Path) ++run;
        useListing = run == kListedRun && listed.Load(fs, *dir);
        if (!useListing) listed.Clear();
      }
      plan.clear();  // a plan never reaches into another directory
    }
    if (i >= planStart + plan.size()) {
      plan.clear();
      intents.clear();
      store.clear();
      planStart = i;
      // With backups each row's copy is recorded before its intent.
      const std::size_t limit = observer && !backup ? kAnnounced : 1;
      touched.clear();
      for (std::size_t k = i; k < n && k - i < limit && queue[k].Path == *runPath; ++k) {
        const QueueItem& r = queue[k];
        Planned p;
        if (!r.Undecodable && dir) {
          const auto from = NativeText(r.OriginalName, store);
          const auto to = from ? NativeText(r.NewName, store) : std::nullopt;
          if (to && IsPlainName(*from) && IsPlainName(*to)) p = {*from, *to, true};
        }
        if (p.named && observer && !backup) {
          // An entry an earlier row of the plan moves to (or from) this
          // row's name is known only once that row is done: the intent, with
          // the identity of the entry it renames, waits for the next plan.
          if (k > i && touched.count(p.from.bytes())) break;
          touched.insert(p.from.bytes());
          touched.insert(p.to.bytes());
          intents.push_back(intentOf(k, p));
        }
        plan.push_back(p);
      }
      vetoed = !intents.empty() && !observer->BeforeRenames(intents);
    }
    const Planned& p = plan[i - planStart];
    RenameStatus status = RenameStatus::InvalidName;
    if (p.named) {
      if (const auto failed = BackupQueueItem(fs, backup, row, observer))
        report.failedBackups.push_back({i, BackupName(row), *failed});
      if (!renamer) renamer = fs.RenamerIn(*dir);
      if (observer && backup) {
        const RenameIntent one = intentOf(i, p);
        vetoed = !observer->BeforeRenames({&one, 1});
      }
      if (observer && vetoed) {
        status = RenameStatus::Failed;
      } else {
        status = renamer->Rename(p.from, p.to);
        if (observer) observer->AfterRename(status);
      }
      if (status == RenameStatus::Stranded)
        report.stranded.emplace_back(i, CaseDetourPath(JoinPath(*dir, p.from)));
    }
    const bool ok = status == RenameStatus::Done;
    if (ok) row.OriginalName = row.NewName;
    row.Result = ok ? RowResult::Succeeded : RowResult::Failed;
    row.Failure = status;
    row.Verdict = RowVerdict::NotPreviewed;
    if (progress) progress(i + 1, n);
  }
  return report;
}

}  // namespace ulmaro
