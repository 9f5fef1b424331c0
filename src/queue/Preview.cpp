#include "queue/Preview.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "content/EditFiles.h"
#include "content/ExtractName.h"
#include "content/TextLines.h"
#include "lists/LineBuffer.h"
#include "platform/NameSet.h"
#include "queue/Execution.h"
#include "rules/Numbering.h"
#include "rules/ReplaceRule.h"
#include "text/Codec.h"
#include "text/IntegerText.h"
#include "text/Texts.h"

namespace ulmaro {

bool IsFailing(RowVerdict v) {
  return v == RowVerdict::Taken || v == RowVerdict::Duplicate || v == RowVerdict::Invalid ||
         v == RowVerdict::Undecodable;
}

bool IsWarning(RowVerdict v) { return v == RowVerdict::Hidden || v == RowVerdict::BlockedByOrder; }

namespace {

struct ReasonTexts {
  const char* chinese;
  const char* english;
};

ReasonTexts VerdictTexts(RowVerdict v) {
  switch (v) {
    case RowVerdict::NotPreviewed:
    case RowVerdict::Unchanged:
    case RowVerdict::Ready: return {"", ""};
    case RowVerdict::Taken:
      return {"同一目录中已有其他项使用此新名",
              "another entry in the directory already has this name"};
    case RowVerdict::Duplicate:
      return {"与队列中前面一项的新名重复",
              "an earlier row gets the same new name in this directory"};
    case RowVerdict::Invalid:
      return {"新名无效：为空、为“.”或“..”、含“/”、无法转换或超过文件名长度上限",
              "the new name is invalid: empty, \".\" or \"..\", holds \"/\", cannot be converted, "
              "or is longer than a name may be"};
    case RowVerdict::Undecodable:
      return {"原名含无法解码的字节，此项不会改名",
              "the name on disk is not valid UTF-8; this row is never renamed"};
    case RowVerdict::Hidden:
      return {"新名以“.”开头，改名后成为隐藏项",
              "the new name starts with \".\": the entry becomes hidden"};
    case RowVerdict::BlockedByOrder:
      return {"新名是后面一项的原名，那一项须先改名",
              "the new name is the old name of a later row, which must go first"};
  }
  return {"", ""};
}

ReasonTexts StatusTexts(RenameStatus s) {
  switch (s) {
    case RenameStatus::Done: return {"", ""};
    case RenameStatus::TargetExists: return {"目标名已存在", "the new name exists already"};
    case RenameStatus::SourceMissing: return {"原项不存在", "the entry is gone"};
    case RenameStatus::InvalidName: return {"名称无效", "the name is invalid"};
    case RenameStatus::PermissionDenied: return {"没有权限", "permission denied"};
    case RenameStatus::NameTooLong: return {"名称太长", "the name is too long"};
    case RenameStatus::Failed: return {"其他错误", "other error"};
    case RenameStatus::Stranded:
      return {"改名未完成，该项留在临时名称下", "the rename stopped half-way; the entry has a temporary name"};
  }
  return {"", ""};
}

Bytes Chinese(const char* utf8) { return *utf8 ? GbText(utf8) : Bytes(); }

}  // namespace

Bytes VerdictReason(RowVerdict v) { return Chinese(VerdictTexts(v).chinese); }
const char* VerdictReasonEnglish(RowVerdict v) { return VerdictTexts(v).english; }
Bytes RenameReason(RenameStatus s) { return Chinese(StatusTexts(s).chinese); }
const char* RenameReasonEnglish(RenameStatus s) { return StatusTexts(s).english; }

Bytes ResultText(RowResult r) {
  switch (r) {
    case RowResult::None: return {};
    case RowResult::Succeeded: return texts::Success();
    case RowResult::Failed: return texts::Failure();
  }
  return {};
}

// ---- Judging ----

namespace {

struct RenameView {
  std::string_view directory, from, to;
  bool undecodable;
};

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Past this many renames in one directory, its listing (which the file
// system may keep between calls) is cheaper than a stat per row.
constexpr std::size_t kListingThreshold = 64;

// A native name read once: whether it is ASCII and free of "/" and NUL.
struct ScannedName {
  bool ascii, clean;
};

ScannedName Scan(std::string_view name) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
  const auto hasZeroByte = [](std::uint64_t w) { return (w - kOnes) & ~w & kHighs; };
  std::uint64_t highs = 0, bad = 0;
  name_hash::ForEachWord(name, [&](std::uint64_t w, std::uint64_t valid) {
    highs |= w;                          // padding is zero
    const std::uint64_t x = w | ~valid;  // padding is neither NUL nor "/"
    bad |= hasZeroByte(x) | hasZeroByte(x ^ (kOnes * '/'));
  });
  return {(highs & kHighs) == 0, bad == 0};
}

// The native form of a GB18030 name, scanned: the name itself when it is
// ASCII (no copy), else its conversion kept in `store` (a deque: what it
// holds never moves). False when it does not convert or is no plain name
// (empty, ".", "..", holds "/" or NUL).
bool NativeNameOf(std::string_view gb, std::deque<NativeName>& store, NativeView& native) {
  ScannedName scan = Scan(gb);
  native = NativeView(gb);  // ASCII (the scan tells): the same bytes natively
  if (!scan.ascii) {
    auto converted = GbToNative(gb);
    if (!converted) return false;
    native = store.emplace_back(std::move(*converted));
    scan = Scan(native.bytes());
  }
  const std::string_view n = native.bytes();
  return scan.clean && !n.empty() && n != "." && n != "..";
}

constexpr std::uint32_t kNone = UINT32_MAX;
// How many moves ahead the loops below prefetch their slots.
constexpr std::size_t kAhead = 8;

struct Directory {
  std::optional<NativePath> native;
  std::size_t changing = 0;  // rows whose name changes
  std::shared_ptr<const NameSet> onDisk;  // null: one existence test per row
};

// A row whose name changes validly: the rows the later passes judge. Its
// native names are the row's own texts when both are ASCII (the usual
// case); else `natives` says where they are. Kept small: the passes stream
// through one of these per row, and all of them are held at once: each pass
// hashes the names it looks up again rather than keeping the hashes (a few
// nanoseconds a row, against eight bytes a row at the peak).
struct Move {
  std::uint32_t row, dir;
  std::uint32_t target;   // its entry in the table of new names
  std::uint32_t natives;  // index into the native pairs, or kNone
};

struct NativePair {
  NativeView from, to;
};

// What the batch does with one new name of one directory: the move that
// first gets it, and the first and last row that moves away from it.
struct Target {
  std::uint32_t move;
  std::uint32_t firstOld = kNone, lastOld = kNone;
};

// Walks moves [0, n) in order with the hash of a name of each (`hash(i)`),
// each hash made once, a few moves ahead: ahead(j, hash of move j) for
// move j = i + kAhead, so that it can fetch what that move reads, comes
// before visit(i, hash of move i).
template <typename Hash, typename Ahead, typename Visit>
void WithHashesAhead(std::size_t n, const Hash& hash, const Ahead& ahead, const Visit& visit) {
  std::uint64_t ring[kAhead];
  for (std::size_t i = 0; i < std::min(kAhead, n); ++i) {
    ring[i] = hash(i);
    ahead(i, ring[i]);
  }
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t h = ring[i % kAhead];
    if (i + kAhead < n) {
      ring[i % kAhead] = hash(i + kAhead);
      ahead(i + kAhead, ring[i % kAhead]);
    }
    visit(i, h);
  }
}

// The new names by (directory, name): open addressing over a table sized
// once for every move; a slot holds a hash tag and a target index + 1, so a
// miss reads the slots only. Old names are only looked up: an old name that
// is no row's new name can neither block nor free anything.
template <typename Names>
class TargetTable {
 public:
  TargetTable(std::size_t names, const std::vector<Move>& moves, const Names& namesOf)
      : moves_(moves), namesOf_(namesOf) {
    std::size_t capacity = 16;
    while (capacity < 2 * names) capacity *= 2;
    slots_.assign(capacity, 0);
    mask_ = capacity - 1;
    targets_.reserve(names);
  }

  static std::uint64_t Key(std::uint32_t dir, std::uint64_t nameHash) {
    return nameHash ^ (static_cast<std::uint64_t>(dir) * 0x9E3779B97F4A7C15ull);
  }
  void Prefetch(std::uint64_t key) const { __builtin_prefetch(&slots_[key & mask_]); }

  // The target of the new name of move `move`, made when it is the first;
  // `fresh` tells which.
  std::uint32_t Add(std::uint32_t move, std::uint64_t key, bool& fresh) {
    const Move& m = moves_[move];
    const NativeView name = namesOf_(m).to;
    const std::uint64_t tag = key >> 32;
    for (std::size_t s = key & mask_;; s = (s + 1) & mask_) {
      const std::uint64_t slot = slots_[s];
      if (slot == 0) {
        targets_.push_back(Target{move});
        slots_[s] = (tag << 32) | targets_.size();
        fresh = true;
        return static_cast<std::uint32_t>(targets_.size() - 1);
      }
      if ((slot >> 32) == tag && Matches(slot, m.dir, name)) {
        fresh = false;
        return static_cast<std::uint32_t>((slot & 0xFFFFFFFFu) - 1);
      }
    }
  }

  // The target whose name is `name` in `dir`, or null.
  Target* Find(std::uint32_t dir, NativeView name, std::uint64_t key) {
    const std::uint64_t tag = key >> 32;
    for (std::size_t s = key & mask_;; s = (s + 1) & mask_) {
      const std::uint64_t slot = slots_[s];
      if (slot == 0) return nullptr;
      if ((slot >> 32) == tag && Matches(slot, dir, name)) return &targets_[(slot & 0xFFFFFFFFu) - 1];
    }
  }

  Target& operator[](std::uint32_t i) { return targets_[i]; }

 private:
  bool Matches(std::uint64_t slot, std::uint32_t dir, NativeView name) const {
    const Move& owner = moves_[targets_[(slot & 0xFFFFFFFFu) - 1].move];
    return owner.dir == dir && namesOf_(owner).to == name;
  }

  const std::vector<Move>& moves_;
  const Names& namesOf_;
  std::vector<std::uint64_t> slots_;
  std::size_t mask_ = 0;
  std::vector<Target> targets_;
};

template <typename Get>
std::vector<RowVerdict> Judge(std::size_t n, const Get& get, FileSystem& fs) {
  // Row indexes and the number of moves fit 32 bits.
  if (n >= (std::size_t{1} << 31)) throw std::length_error("too many rows to judge");
  std::vector<RowVerdict> out(n, RowVerdict::NotPreviewed);
  std::deque<NativeName> store;  // native forms of names that are not ASCII
  std::vector<NativePair> natives;
  std::vector<Directory> dirs;
  std::unordered_map<std::string_view, std::uint32_t> dirIndex;
  std::string_view lastDir;
  std::uint32_t lastDirIndex = kNone;
  std::vector<Move> moves;

  // First pass: the verdicts that need no neighbours; each name is read once.
  for (std::size_t k = 0; k < n; ++k) {
    const RenameView r = get(k);
    if (r.undecodable) {
      out[k] = RowVerdict::Undecodable;
      continue;
    }
    if (r.from == r.to) {
      out[k] = RowVerdict::Unchanged;
      continue;
    }
    // Rows come grouped by directory as a rule: compare with the last one.
    if (lastDirIndex == kNone || r.directory != lastDir) {
      const auto [it, fresh] = dirIndex.try_emplace(r.directory, static_cast<std::uint32_t>(dirs.size()));
      if (fresh) dirs.emplace_back().native = GbToNative(r.directory);
      lastDir = r.directory;
      lastDirIndex = it->second;
    }
    Directory& d = dirs[lastDirIndex];
    NativePair native;
    Move m{};
    if (!d.native || !NativeNameOf(r.from, store, native.from) || !NativeNameOf(r.to, store, native.to) ||
        native.to.size() > kNameMax) {
      out[k] = RowVerdict::Invalid;
      continue;
    }
    m.row = static_cast<std::uint32_t>(k);
    m.dir = lastDirIndex;
    m.natives = kNone;
    if (native.from.bytes().data() != r.from.data() || native.to.bytes().data() != r.to.data()) {
      m.natives = static_cast<std::uint32_t>(natives.size());
      natives.push_back(native);
    }
    if (moves.empty()) moves.reserve(n - k);
    moves.push_back(m);
    ++d.changing;
  }
  for (Directory& d : dirs) {
    if (d.changing < kListingThreshold) continue;
    d.onDisk = fs.ListNames(*d.native);
    // A volume that ignores case finds names the set lacks.
    if (d.onDisk && d.onDisk->foldsCase) d.onDisk.reset();
  }

  const auto namesOf = [&](const Move& m) {
    if (m.natives != kNone) return natives[m.natives];
    const RenameView r = get(m.row);
    return NativePair{NativeView(r.from), NativeView(r.to)};  // ASCII: the same bytes
  };
  using Table = TargetTable<decltype(namesOf)>;
  const auto toKey = [&](std::size_t i) {
    return Table::Key(moves[i].dir, NameHash(namesOf(moves[i]).to.bytes()));
  };
  const auto fromKey = [&](std::size_t i) {
    return Table::Key(moves[i].dir, NameHash(namesOf(moves[i]).from.bytes()));
  };
  const auto toHash = [&](std::size_t i) { return NameHash(namesOf(moves[i]).to.bytes()); };
  // The new names in queue order: all but the first of a name are
  // duplicates. Then the old names, as execution frees them. The slots of a
  // move a few ahead are fetched early: the tables outgrow the caches, and
  // their reads are what costs.
  TargetTable targets(moves.size(), moves, namesOf);
  const auto fetchSlot = [&](std::size_t, std::uint64_t key) { targets.Prefetch(key); };
  WithHashesAhead(moves.size(), toKey, fetchSlot, [&](std::size_t i, std::uint64_t key) {
    bool fresh = false;
    moves[i].target = targets.Add(static_cast<std::uint32_t>(i), key, fresh);
    if (!fresh) out[moves[i].row] = RowVerdict::Duplicate;
  });
  WithHashesAhead(moves.size(), fromKey, fetchSlot, [&](std::size_t i, std::uint64_t key) {
    const Move& m = moves[i];
    if (Target* t = targets.Find(m.dir, namesOf(m).from, key)) {
      if (t->firstOld == kNone) t->firstOld = m.row;
      t->lastOld = m.row;
    }
  });
  const auto fetchOnDisk = [&](std::size_t j, std::uint64_t hash) {
    if (const NameSet* set = dirs[moves[j].dir].onDisk.get()) set->Prefetch(hash);
  };
  WithHashesAhead(moves.size(), toHash, fetchOnDisk, [&](std::size_t i, std::uint64_t hash) {
    const Move& m = moves[i];
    const std::uint32_t k = m.row;
    if (out[k] == RowVerdict::Duplicate) return;
    const Target& t = targets[m.target];
    const NativePair names = namesOf(m);
    RowVerdict v = RowVerdict::Ready;
    if (t.lastOld != kNone && t.lastOld > k) {
      v = RowVerdict::BlockedByOrder;
    } else if (SameIgnoringAsciiCase(names.to.bytes(), names.from.bytes())) {
      // Its own entry under another case: free on any volume.
    } else {
      const bool freed = t.firstOld != kNone && t.firstOld < k &&
                         (out[t.firstOld] == RowVerdict::Ready || out[t.firstOld] == RowVerdict::Hidden);
      if (!freed) {
        const Directory& d = dirs[m.dir];
        const bool exists = d.onDisk ? d.onDisk->Contains(names.to, hash)
                                     : fs.Exists(JoinPath(*d.native, names.to));
        if (exists) v = RowVerdict::Taken;
      }
    }
    if (v == RowVerdict::Ready && names.to.bytes()[0] == '.' && names.from.bytes()[0] != '.')
      v = RowVerdict::Hidden;
    out[k] = v;
  });
  return out;
}

}  // namespace

std::vector<RowVerdict> JudgeRenames(const std::vector<PlannedRename>& renames, FileSystem& fs) {
  return Judge(
      renames.size(),
      [&](std::size_t k) {
        const PlannedRename& r = renames[k];
        return RenameView{r.directory, r.from, r.to, r.undecodable};
      },
      fs);
}

void JudgeQueue(RenameQueue& queue, FileSystem& fs) {
  const auto verdicts = Judge(
      queue.size(),
      [&](std::size_t k) {
        const QueueItem& r = queue[k];
        return RenameView{r.Path, r.OriginalName, r.NewName, r.Undecodable};
      },
      fs);
  for (std::size_t k = 0; k < queue.size(); ++k) queue[k].Verdict = verdicts[k];
}

namespace {

// A cheap key of a name, for the filter of JudgeRows: its length and its
// first and last eight bytes; never 0.
std::uint64_t QuickKey(std::string_view s) {
  const std::size_t n = s.size();
  std::uint64_t a = 0, b = 0;
  if (n >= 8) {
    std::memcpy(&a, s.data(), 8);
    std::memcpy(&b, s.data() + n - 8, 8);
  } else if (n > 0) {
    a = name_hash::Tail(s.data(), n);
  }
  std::uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (b * 0xBF58476D1CE4E5B9ull) ^ n;
  h ^= h >> 29;
  return h | 1;
}

// A row of the queue as the judge sees it alone.
struct RowAlone {
  std::optional<RowVerdict> verdict;  // set unless the row moves
  NativeName from, to;                // when it moves
  NativePath dir;
};

// Judges rows [first, first + count) of a queue without tables: the new
// names of those rows are sought in one pass over every row (See), which a
// rule may make while it writes the names; Finish makes any further passes
// that rows freed by other rows need.
class RowsJudge {
 public:
  RowsJudge(const RenameQueue& queue, std::size_t first, std::size_t count, FileSystem& fs)
      : queue_(queue), fs_(fs) {
    first_ = std::min(first, queue.size());
    count_ = std::min(count, queue.size() - first_);
    for (std::size_t k = first_; k < first_ + count_; ++k) wanted_.push_back(k);
  }

  // Takes the rows wanted now; their new names must be written.
  void Seek() {
    std::sort(wanted_.begin(), wanted_.end());
    wanted_.erase(std::unique(wanted_.begin(), wanted_.end()), wanted_.end());
    sought_.clear();
    for (const std::size_t k : wanted_) {
      if (known_.count(k)) continue;
      RowAlone a = Alone(k);
      if (a.verdict) {
        known_[k] = *a.verdict;
        continue;
      }
      // Keyed by the GB18030 text: it converts exactly, so equal texts are
      // equal native names, and no row of the pass needs converting.
      const std::uint64_t key = QuickKey(queue_[k].NewName);
      sought_.push_back({k, std::move(a), key});
    }
    wanted_.clear();
    std::size_t capacity = 64;
    while (capacity < 4 * sought_.size()) capacity *= 2;
    filter_.assign(capacity, 0);
    mask_ = capacity - 1;
    for (const Sought& t : sought_) {
      std::size_t s = t.key & mask_;
      while (filter_[s] != 0 && filter_[s] != t.key) s = (s + 1) & mask_;
      filter_[s] = t.key;
    }
  }

  // Row j, its new name written: does it meet a sought name?
  void See(std::size_t j) {
    if (sought_.empty()) return;
    const QueueItem& r = queue_[j];
    const std::uint64_t toKey = QuickKey(r.NewName);
    const std::uint64_t fromKey = QuickKey(r.OriginalName);
    const bool toPasses = Passes(toKey);
    const bool fromPasses = Passes(fromKey);
    if (toPasses || fromPasses) Meet(j, toPasses ? toKey : 0, fromPasses ? fromKey : 0);
  }

  // The verdicts, or nullopt after too many passes.
  std::optional<std::vector<RowVerdict>> Finish() {
    for (int round = 1;; ++round) {
      Resolve();
      if (wanted_.empty()) break;
      if (round == 4) return std::nullopt;
      Seek();
      for (std::size_t j = 0; j < queue_.size(); ++j) See(j);
    }
    std::vector<RowVerdict> out(count_);
    for (std::size_t i = 0; i < count_; ++i) {
      const auto it = known_.find(first_ + i);
      if (it == known_.end()) return std::nullopt;
      out[i] = it->second;
    }
    return out;
  }

 private:
  // A row whose verdict is sought, and what the pass finds for its new name.
  struct Sought {
    std::size_t row;
    RowAlone alone;
    std::uint64_t key;
    bool duplicate = false;
    std::size_t firstOld = SIZE_MAX, lastOld = SIZE_MAX;
  };

  RowAlone Alone(std::size_t k) {
    const QueueItem& r = queue_[k];
    RowAlone a;
    if (r.Undecodable) {
      a.verdict = RowVerdict::Undecodable;
      return a;
    }
    if (r.OriginalName == r.NewName) {
      a.verdict = RowVerdict::Unchanged;
      return a;
    }
    auto [it, fresh] = dirs_.try_emplace(r.Path);
    if (fresh) it->second = GbToNative(r.Path);
    std::deque<NativeName> store;
    NativeView from, to;
    if (!it->second || !NativeNameOf(r.OriginalName, store, from) || !NativeNameOf(r.NewName, store, to) ||
        to.size() > kNameMax) {
      a.verdict = RowVerdict::Invalid;
      return a;
    }
    a.from = NativeName(from);
    a.to = NativeName(to);
    a.dir = *it->second;
    return a;
  }

  // The key of a name as the sought ones are keyed. A name that does not
  // convert may pass; Alone tells it does not move.

  bool Passes(std::uint64_t key) const {
    for (std::size_t s = key & mask_; filter_[s] != 0; s = (s + 1) & mask_)
      if (filter_[s] == key) return true;
    return false;
  }

  void Meet(std::size_t j, std::uint64_t toKey, std::uint64_t fromKey) {
    const QueueItem& r = queue_[j];
    const RowAlone a = Alone(j);
    if (a.verdict) return;  // it does not move
    for (Sought& t : sought_) {
      if (r.Path != queue_[t.row].Path) continue;
      if (toKey == t.key && j < t.row && a.to == t.alone.to) t.duplicate = true;
      if (fromKey == t.key && a.from == t.alone.to) {
        if (t.firstOld == SIZE_MAX) t.firstOld = j;
        t.lastOld = j;
      }
    }
  }

  // In row order: a row is freed only by an earlier one.
  void Resolve() {
    for (const Sought& t : sought_) {
      const std::size_t k = t.row;
      if (t.duplicate) {
        known_[k] = RowVerdict::Duplicate;
        continue;
      }
      RowVerdict v = RowVerdict::Ready;
      if (t.lastOld != SIZE_MAX && t.lastOld > k) {
        v = RowVerdict::BlockedByOrder;
      } else if (SameIgnoringAsciiCase(t.alone.to.view(), t.alone.from.view())) {
        // Its own entry under another case.
      } else {
        bool freed = false;
        if (t.firstOld != SIZE_MAX && t.firstOld < k) {
          const auto it = known_.find(t.firstOld);
          if (it == known_.end()) {
            wanted_.push_back(t.firstOld);  // for the next pass
            wanted_.push_back(k);
            continue;
          }
          freed = it->second == RowVerdict::Ready || it->second == RowVerdict::Hidden;
        }
        if (!freed && fs_.Exists(JoinPath(t.alone.dir, t.alone.to))) v = RowVerdict::Taken;
      }
      if (v == RowVerdict::Ready && t.alone.to.bytes()[0] == '.' && t.alone.from.bytes()[0] != '.')
        v = RowVerdict::Hidden;
      known_[k] = v;
    }
    sought_.clear();
  }

  const RenameQueue& queue_;
  FileSystem& fs_;
  std::size_t first_ = 0, count_ = 0;
  std::unordered_map<std::string_view, std::optional<NativePath>> dirs_;  // converted once
  std::unordered_map<std::size_t, RowVerdict> known_;
  std::vector<std::size_t> wanted_;
  std::vector<Sought> sought_;
  std::vector<std::uint64_t> filter_;
  std::size_t mask_ = 0;
};

// Writes every row's new name with nameRow(i), then judges as asked: the
// rows a JudgeRows would judge are named first, so that the one pass that
// judges them goes along with the writing of the rest.
template <typename NameRow>
void WriteNames(RenameQueue& queue, const NameRow& nameRow, FileSystem& fs, Judging* judging) {
  const std::size_t n = queue.size();
  if (!judging) {
    for (std::size_t i = 0; i < n; ++i) nameRow(i);
    JudgeQueue(queue, fs);
    return;
  }
  if (judging->count == 0) {  // nothing to judge now (a run that executes at once)
    for (std::size_t i = 0; i < n; ++i) nameRow(i);
    judging->verdicts.emplace();
    return;
  }
  const std::size_t first = std::min(judging->first, n);
  const std::size_t end = first + std::min(judging->count, n - first);
  for (std::size_t i = first; i < end; ++i) nameRow(i);
  RowsJudge judge(queue, first, end - first, fs);
  judge.Seek();
  for (std::size_t i = 0; i < n; ++i) {
    if (i < first || i >= end) nameRow(i);
    judge.See(i);
  }
  judging->verdicts = judge.Finish();
}

}  // namespace

std::optional<std::vector<RowVerdict>> JudgeRows(const RenameQueue& queue, std::size_t first,
                                                 std::size_t count, FileSystem& fs) {
  RowsJudge judge(queue, first, count, fs);
  judge.Seek();
  for (std::size_t j = 0; j < queue.size(); ++j) judge.See(j);
  return judge.Finish();
}

void ClearVerdicts(RenameQueue& queue) {
  for (QueueItem& r : queue) r.Verdict = RowVerdict::NotPreviewed;
}

VerdictCounts CountVerdicts(const RenameQueue& queue) {
  VerdictCounts c;
  for (const QueueItem& r : queue) {
    if (IsFailing(r.Verdict)) ++c.failing;
    if (IsWarning(r.Verdict)) ++c.warnings;
  }
  return c;
}

// ---- Directory tests ----

DirectoryTest DirectoryInCurrentDirectory(const RenameQueue& queue, FileSystem& fs) {
  return [&queue, &fs](std::size_t i) {
    const auto native = GbToNative(queue[i].OriginalName);
    return native && !native->empty() && fs.IsDirectory(*native);
  };
}

DirectoryTest DirectoryAtRowPath(const RenameQueue& queue, FileSystem& fs) {
  return [&queue, &fs](std::size_t i) {
    const auto native = NativePathOf(queue[i]);
    return native && fs.IsDirectory(*native);
  };
}

// ---- The rules ----

void PreviewReplace(RenameQueue& queue, const ReplaceOptions& o, const DirectoryTest& isDirectory,
                    FileSystem& fs, Judging* judging) {
  if (queue.empty()) return;
  const Bytes find = StripInvalidChars(o.find);
  const Bytes with = StripInvalidChars(o.with);
  WriteNames(
      queue,
      [&](std::size_t i) {
        queue[i].NewName = ReplaceInNameLazily(
            queue[i].OriginalName, [&] { return isDirectory(i); }, find, with, o.ignoreCase, o.all);
      },
      fs, judging);
}

void PreviewExtension(RenameQueue& queue, const ExtensionOptions& o, FileSystem& fs,
                      Judging* judging) {
  if (queue.empty()) return;
  WriteNames(
      queue, [&](std::size_t i) { queue[i].NewName = ChangeNameExt(queue[i].OriginalName, o.extension); },
      fs, judging);
}

void PreviewInsert(RenameQueue& queue, const InsertOptions& o, FileSystem& fs, Judging* judging) {
  if (queue.empty()) return;
  WriteNames(
      queue,
      [&](std::size_t i) {
        queue[i].NewName = InsertInName(queue[i].OriginalName, o.text, o.position, o.append);
      },
      fs, judging);
}

DeleteValues PreviewDelete(RenameQueue& queue, const DeleteOptions& o, FileSystem& fs) {
  DeleteValues v{o.count, o.position};
  if (queue.empty()) return v;
  if (!o.fromEnd) {
    std::vector<Bytes> names;
    names.reserve(queue.size());
    for (const QueueItem& r : queue) names.push_back(r.OriginalName);
    v = ClampDeleteValues(names, o.count, o.position);
  }
  for (QueueItem& r : queue) r.NewName = DeleteFromName(r.OriginalName, v.count, v.position, o.fromEnd);
  JudgeQueue(queue, fs);
  return v;
}

void PreviewNumbering(RenameQueue& queue, const NumberingOptions& o, FileSystem& fs,
                      Judging* judging) {
  if (queue.empty()) return;
  const char base = o.lowerLetters ? 'a' : 'A';
  const bool digits = o.kind == NumberKind::Digits;
  const std::int32_t start = digits ? StrToInt(o.startText) : 0;  // may throw, before any write
  const bool affixesClean = HasNoInvalidByte(o.prefix) && HasNoInvalidByte(o.suffix);
  char buffer[24];
  Bytes letters;
  // Row after row the number grows by the step: with no sign involved, the
  // digits count up in place (a carry through a digit or two) rather than
  // being printed anew.
  const bool counting = digits && start >= 0 && o.step >= 0;
  char counter[32];
  char* const counterEnd = counter + sizeof counter;
  char* counterBegin = counterEnd;
  std::size_t counted = SIZE_MAX;  // the row whose number the counter holds
  WriteNames(
      queue,
      [&](std::size_t i) {
        const auto index = static_cast<std::int64_t>(i);
        std::string_view text;
        if (counting && counted != SIZE_MAX && i == counted + 1) {
          std::int64_t carry = o.step;
          for (char* p = counterEnd; carry != 0;) {
            if (p == counterBegin) *--counterBegin = '0';
            --p;
            const std::int64_t d = (*p - '0') + carry;
            *p = static_cast<char>('0' + d % 10);
            carry = d / 10;
          }
          counted = i;
          text = std::string_view(counterBegin, static_cast<std::size_t>(counterEnd - counterBegin));
        } else if (digits) {
          text = DigitNumberText(start, index, o.step, buffer);
          if (counting) {
            counterBegin = counterEnd - text.size();
            std::memcpy(counterBegin, text.data(), text.size());
            counted = i;
          }
        } else {
          letters = ShiftLetters(o.startText, true, index * o.step, base);
          text = letters;
        }
        // Digits and a sign never need stripping; letters may (below "A").
        const bool clean = affixesClean && (digits || HasNoInvalidByte(text));
        NumberedNameInto(queue[i].NewName, queue[i].OriginalName, o.prefix, o.suffix, o.keepName,
                         text, o.width, clean);
      },
      fs, judging);
}

std::optional<Bytes> SteppedStartText(const NumberingOptions& o, int direction) {
  if (o.kind == NumberKind::Letters)
    return ShiftLetters(o.startText, direction > 0, o.step, o.lowerLetters ? 'a' : 'A');
  const std::int64_t start = StrToInt(o.startText);
  if (direction <= 0 && start <= 0) return std::nullopt;
  // Stop at the ends of what a start text may hold.
  const std::int64_t next = direction > 0 ? start + o.step : start - o.step;
  if (next > INT32_MAX) return std::to_string(INT32_MAX);
  if (next < INT32_MIN) return std::to_string(INT32_MIN);
  return std::to_string(next);
}

void PreviewConversion(RenameQueue& queue, const ConversionOptions& o, FileSystem& fs,
                       Judging* judging) {
  if (queue.empty()) return;
  WriteNames(
      queue,
      [&](std::size_t i) {
        queue[i].NewName = ConvertName(o.conversion, queue[i].OriginalName, o.separator);
      },
      fs, judging);
}

// ---- Rename by list ----

ListShortfall CheckListLengths(std::size_t oldLines, std::size_t newLines, std::size_t queueRows,
                               bool renameMode) {
  if (newLines < oldLines) return ListShortfall::NewList;
  if (renameMode && queueRows < oldLines) return ListShortfall::Queue;
  return ListShortfall::None;
}

Bytes ListRenameTarget(const Bytes& oldLine, const Bytes& newLine) {
  return newLine + ExtractFileExt(oldLine);
}

ListRenamePreview PreviewListRename(const RenameQueue& queue, const ListRenameOptions& o,
                                    FileSystem& fs) {
  ListRenamePreview p;
  if (queue.empty()) return p;
  const std::size_t n = std::min({o.oldList.size(), o.newList.size(), queue.size()});
  p.renames.reserve(n);
  for (std::size_t i = 0; i < n; ++i)
    p.renames.push_back(
        {queue[0].Path, o.oldList[i], ListRenameTarget(o.oldList[i], o.newList[i]), false});
  p.verdicts = JudgeRenames(p.renames, fs);
  return p;
}

// ---- Replacement inside files ----

namespace {

// The start of a file read for its name; a file whose name lies further on
// is read whole.
constexpr std::size_t kExtractPrefix = 64 * 1024;

// The name `bytes` gives, in the encoding its lines decide.
Bytes NameFromContent(std::string_view bytes, const ContentPageOptions& o, const Bytes& original) {
  EncodingDecider decider;
  ForEachTextLine(bytes, [&](std::string_view line, std::string_view) { decider.AddLine(line); });
  return ExtractName(bytes, decider.Decide().encoding, o, original);
}

}  // namespace

std::vector<ExtractNote> PreviewExtractName(RenameQueue& queue, const ContentPageOptions& o,
                                            FileSystem& fs) {
  std::vector<ExtractNote> notes;
  if (queue.empty()) return notes;
  const bool whole = ExtractNeedsLineCount(o);
  for (std::size_t i = 0; i < queue.size(); ++i) {
    QueueItem& row = queue[i];
    row.NewName = row.OriginalName;
    const auto file = NativePathOf(row);
    if (!file) continue;  // judged Undecodable
    const Bytes shown = row.Path + "/" + row.OriginalName;
    const auto note = [&](const char* why) { notes.push_back({i, shown + GbText(why)}); };
    if (fs.Kind(*file) == EntryKind::Directory) continue;
    std::optional<FileSystem::Prefix> read;
    if (whole) {
      if (auto all = fs.ReadFile(*file)) read = FileSystem::Prefix{std::move(*all), true};
    } else {
      read = fs.ReadPrefix(*file, kExtractPrefix);
    }
    if (!read) {
      note("：不是普通文件或无法读取，保留原名");
      continue;
    }
    if (IsOfficeDocument(*file, read->bytes)) {
      note("：不支持Office文件，保留原名");
      continue;
    }
    if (read->bytes.find('\0') != std::string::npos) {
      note("：不是文本文件，保留原名");
      continue;
    }
    std::string_view bytes = read->bytes;
    // A cut file ends with a piece of a line: leave it out.
    if (!read->complete) bytes = bytes.substr(0, bytes.find_last_of("\r\n") + 1);
    Bytes name = NameFromContent(bytes, o, row.OriginalName);
    if (name.empty() && !read->complete) {
      if (auto all = fs.ReadFile(*file)) {
        if (all->find('\0') != std::string::npos) {
          note("：不是文本文件，保留原名");
          continue;
        }
        name = NameFromContent(*all, o, row.OriginalName);
      }
    }
    if (name.empty()) {
      note("：没有可作名称的文字，保留原名");
      continue;
    }
    row.NewName = std::move(name);
  }
  JudgeQueue(queue, fs);
  return notes;
}

ContentPreview PreviewContent(const RenameQueue& queue, const std::vector<Pair>& pairs,
                              const DirectoryTest& isDirectory, FileSystem& fs) {
  ContentPreview p;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const QueueItem& row = queue[i];
    if (isDirectory(i)) continue;
    const auto file = NativePathOf(row);
    // The run's own pass, reading only and in the run's bounded memory, so
    // the preview decides the encoding and counts exactly as the run will.
    std::size_t replacements = 0;
    const FileStatus status =
        file ? fs.ReadThrough(*file,
                              [&](RewriteIo& io) {
                                return ReplaceInFile(io, pairs, nullptr, nullptr, kMaxLineBytes,
                                                     &replacements);
                              })
             : FileStatus::Missing;
    if (status == FileStatus::Done) {
      p.changes.push_back({i, replacements});
      continue;
    }
    // A file that cannot be read ends the preview, as it would end the run.
    if (status != FileStatus::Unchanged && status != FileStatus::NotText &&
        status != FileStatus::TooLarge) {
      p.error = texts::CannotRead(row.Path + "/" + row.OriginalName);
      return p;
    }
  }
  return p;
}

}  // namespace ulmaro
