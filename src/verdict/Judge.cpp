#include "verdict/Judge.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "platform/NameSet.h"
#include "text/Codec.h"
#include "text/Texts.h"
#include "verdict/NameChecks.h"

namespace ulmaro {

bool IsFailing(RowVerdict v) {
  return v == RowVerdict::Taken || v == RowVerdict::Duplicate || v == RowVerdict::Invalid ||
         v == RowVerdict::Undecodable || v == RowVerdict::MissingInfo;
}

bool IsWarning(RowVerdict v) {
  return v == RowVerdict::Hidden || v == RowVerdict::BlockedByOrder || v == RowVerdict::TakenFromMtime;
}

RowVerdict NotedVerdict(const QueueItem& row, RowVerdict judged) {
  switch (row.Note) {
    case RowNote::None: return judged;
    case RowNote::Pending: return RowVerdict::Pending;
    case RowNote::Missing: return RowVerdict::MissingInfo;
    case RowNote::Fallback: return judged == RowVerdict::Ready ? RowVerdict::TakenFromMtime : judged;
  }
  return judged;
}

// ---- Judging ----

namespace {

struct RenameView {
  std::string_view directory, from, to;
  bool undecodable;
};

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

}  // namespace

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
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

namespace {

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
  for (std::size_t k = 0; k < queue.size(); ++k) queue[k].Verdict = NotedVerdict(queue[k], verdicts[k]);
}
void ClearVerdicts(RenameQueue& queue) {
  for (QueueItem& r : queue) {
    r.Verdict = RowVerdict::NotPreviewed;
    r.Note = RowNote::None;
  }
}

VerdictCounts CountVerdicts(const RenameQueue& queue) {
  VerdictCounts c;
  for (const QueueItem& r : queue) {
    if (IsFailing(r.Verdict)) ++c.failing;
    if (IsWarning(r.Verdict)) ++c.warnings;
  }
  return c;
}

}  // namespace ulmaro
