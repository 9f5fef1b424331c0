#include "verdict/Judge.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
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
         v == RowVerdict::Undecodable || v == RowVerdict::BlockedByOrder ||
         v == RowVerdict::SourceMissing || v == RowVerdict::RepeatedSource ||
         v == RowVerdict::MissingInfo;
}

bool IsInfo(RowVerdict v) { return v == RowVerdict::ReadyInOrder; }

bool IsWarning(RowVerdict v) {
  return v == RowVerdict::Hidden || v == RowVerdict::SplitsCharacter ||
         v == RowVerdict::ChangesNonLetter || v == RowVerdict::TakenFromMtime;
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
  RowVerdict settled;
  NameCaution caution;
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

bool SameEntryUnderBothNames(FileSystem& fs, NativeView dir, NativeView from, NativeView to) {
  const auto a = fs.Identify(JoinPath(dir, from));
  const auto b = a ? fs.Identify(JoinPath(dir, to)) : std::nullopt;
  return a && b && a->device == b->device && a->inode == b->inode;
}

std::optional<FileId> DirectoryIdentity(FileSystem& fs, NativeView dir) {
  // "dir/." is the directory itself, also when `dir` is a link to one.
  return fs.Identify(JoinPath(dir, NativeView(".")));
}

namespace {

constexpr std::uint32_t kNone = UINT32_MAX;
// How many moves ahead the loops below prefetch their slots.
constexpr std::size_t kAhead = 8;

struct Directory {
  std::optional<NativePath> native;  // as the first row to name it spells it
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
// first wants it, the first and last row that moves away from it, and the
// row that takes it (the first that wants it and does not fail; rows that
// want it after that one are duplicates).
struct Target {
  std::uint32_t move;
  std::uint32_t firstOld = kNone, lastOld = kNone;
  std::uint32_t taker = kNone;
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

// The verdicts of moves renamed in the order their names free each other:
// a move goes ahead when its new name is free on disk, or held by the old
// name of a move that goes ahead, or when it closes a cycle of such moves
// (a temporary name breaks it). Of the rows that want one name, the first
// has it; the others are duplicates. Each move is walked once: the moves
// form chains, as each new name is the old name of at most one of them.
template <typename Table, typename Held, typename Ahead>
void JudgeDependencies(const std::vector<Move>& moves, Table& targets, std::vector<RowVerdict>& out,
                       const Held& heldOnDisk, const Ahead& goesAhead) {
  enum : std::uint8_t { kUnknown, kOnWalk, kGoes, kFails };
  std::vector<std::uint8_t> state(moves.size(), kUnknown);
  std::vector<bool> inCycle(moves.size(), false);
  std::vector<std::uint32_t> walk;
  const auto moveOfRow = [&](std::uint32_t row) {
    return static_cast<std::uint32_t>(
        std::lower_bound(moves.begin(), moves.end(), row, [](const Move& m, std::uint32_t r) { return m.row < r; }) -
        moves.begin());
  };
  for (std::uint32_t i = 0; i < moves.size(); ++i) {
    walk.clear();
    std::uint32_t at = i;
    std::uint8_t outcome;
    while (true) {
      if (state[at] == kGoes || state[at] == kFails) {
        outcome = state[at];
        break;
      }
      if (state[at] == kOnWalk) {  // a cycle: the walk from `at` on
        for (auto w = std::find(walk.begin(), walk.end(), at); w != walk.end(); ++w) inCycle[*w] = true;
        outcome = kGoes;
        break;
      }
      const Target& t = targets[moves[at].target];
      if (t.move != at) {  // a duplicate: it never goes, and frees nothing
        state[at] = outcome = kFails;
        break;
      }
      state[at] = kOnWalk;
      walk.push_back(at);
      if (t.firstOld == kNone) {
        outcome = heldOnDisk(moves[at]) ? kFails : kGoes;
        break;
      }
      at = moveOfRow(t.firstOld);
    }
    for (const std::uint32_t w : walk) state[w] = outcome;
  }
  for (std::uint32_t i = 0; i < moves.size(); ++i) {
    const Move& m = moves[i];
    const Target& t = targets[m.target];
    if (t.move != i) {
      out[m.row] = RowVerdict::Duplicate;
      continue;
    }
    RowVerdict v = state[i] == kGoes ? goesAhead(m) : RowVerdict::Taken;
    // Ready only because the run waits for a later row, or goes round a
    // cycle: told as an information.
    if (v == RowVerdict::Ready && (inCycle[i] || (t.firstOld != kNone && t.firstOld > m.row)))
      v = RowVerdict::ReadyInOrder;
    out[m.row] = v;
  }
}

template <typename Get>
std::vector<RowVerdict> Judge(std::size_t n, const Get& get, FileSystem& fs, const JudgeOptions& options) {
  // Row indexes and the number of moves fit 32 bits.
  if (n >= (std::size_t{1} << 31)) throw std::length_error("too many rows to judge");
  std::vector<RowVerdict> out(n, RowVerdict::NotPreviewed);
  std::deque<NativeName> store;  // native forms of names that are not ASCII
  std::vector<NativePair> natives;
  std::vector<Directory> dirs;
  std::unordered_map<std::string_view, std::uint32_t> dirIndex;
  // Directories by device and inode: each text is identified once.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint32_t> dirById;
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
    if (r.settled != RowVerdict::NotPreviewed) {
      out[k] = r.settled;
      continue;
    }
    if (r.from == r.to) {
      out[k] = RowVerdict::Unchanged;
      continue;
    }
    // Rows come grouped by directory as a rule: compare with the last one.
    if (lastDirIndex == kNone || r.directory != lastDir) {
      const auto [it, fresh] = dirIndex.try_emplace(r.directory, static_cast<std::uint32_t>(dirs.size()));
      if (fresh) {
        auto native = GbToNative(r.directory);
        const auto id = native ? DirectoryIdentity(fs, *native) : std::nullopt;
        const auto [known, unseen] =
            id ? dirById.try_emplace({id->device, id->inode}, it->second)
               : std::make_pair(dirById.end(), true);
        if (unseen)
          dirs.emplace_back().native = std::move(native);
        else
          it->second = known->second;  // another spelling of a directory met before
      }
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
  // The new names in queue order; then the old names, as execution frees
  // them; then each row in order: it is a duplicate once an earlier row
  // has taken its name. The slots of a
  // move a few ahead are fetched early: the tables outgrow the caches, and
  // their reads are what costs.
  TargetTable targets(moves.size(), moves, namesOf);
  const auto fetchSlot = [&](std::size_t, std::uint64_t key) { targets.Prefetch(key); };
  WithHashesAhead(moves.size(), toKey, fetchSlot, [&](std::size_t i, std::uint64_t key) {
    bool fresh = false;
    moves[i].target = targets.Add(static_cast<std::uint32_t>(i), key, fresh);
    (void)fresh;
  });
  WithHashesAhead(moves.size(), fromKey, fetchSlot, [&](std::size_t i, std::uint64_t key) {
    const Move& m = moves[i];
    if (Target* t = targets.Find(m.dir, namesOf(m).from, key)) {
      if (t->firstOld == kNone) t->firstOld = m.row;
      t->lastOld = m.row;
    }
  });
  // Whether the disk holds the new name of move m (`hash` is its hash)
  // for another entry than the row's own.
  const auto heldOnDisk = [&](const Move& m, std::uint64_t hash) {
    const NativePair names = namesOf(m);
    const Directory& d = dirs[m.dir];
    const bool exists =
        d.onDisk ? d.onDisk->Contains(names.to, hash) : fs.Exists(JoinPath(*d.native, names.to));
    // A change of case alone may find its own entry (a volume that ignores
    // case), or another one.
    return exists && !(SameIgnoringAsciiCase(names.to.bytes(), names.from.bytes()) &&
                       SameEntryUnderBothNames(fs, *d.native, names.from, names.to));
  };
  // Ready, or the warning the new name or the rule's caution asks for.
  const auto goesAhead = [&](const Move& m) {
    const NativePair names = namesOf(m);
    const RowVerdict v = names.to.bytes()[0] == '.' && names.from.bytes()[0] != '.' ? RowVerdict::Hidden
                                                                                  : RowVerdict::Ready;
    return WithCaution(v, get(m.row).caution);
  };
  if (options.inDependencyOrder) {
    const auto held = [&](const Move& m) { return heldOnDisk(m, NameHash(namesOf(m).to.bytes())); };
    JudgeDependencies(moves, targets, out, held, goesAhead);
    return out;
  }
  const auto fetchOnDisk = [&](std::size_t j, std::uint64_t hash) {
    if (const NameSet* set = dirs[moves[j].dir].onDisk.get()) set->Prefetch(hash);
  };
  WithHashesAhead(moves.size(), toHash, fetchOnDisk, [&](std::size_t i, std::uint64_t hash) {
    const Move& m = moves[i];
    const std::uint32_t k = m.row;
    Target& t = targets[m.target];
    RowVerdict v;
    if (t.taker != kNone) {
      v = RowVerdict::Duplicate;
    } else if (t.lastOld != kNone && t.lastOld > k) {
      v = RowVerdict::BlockedByOrder;
    } else {
      const bool freed = t.firstOld != kNone && t.firstOld < k && !IsFailing(out[t.firstOld]);
      v = !freed && heldOnDisk(m, hash) ? RowVerdict::Taken : goesAhead(m);
    }
    if (!IsFailing(v)) t.taker = k;
    out[k] = v;
  });
  return out;
}

}  // namespace

std::vector<RowVerdict> JudgeRenames(const std::vector<PlannedRename>& renames, FileSystem& fs,
                                     const JudgeOptions& options) {
  return Judge(
      renames.size(),
      [&](std::size_t k) {
        const PlannedRename& r = renames[k];
        return RenameView{r.directory, r.from, r.to, r.undecodable, r.settled, r.caution};
      },
      fs, options);
}

void JudgeQueue(RenameQueue& queue, FileSystem& fs, const JudgeOptions& options) {
  const auto verdicts = Judge(
      queue.size(),
      [&](std::size_t k) {
        const QueueItem& r = queue[k];
        return RenameView{r.Path, r.OriginalName, r.NewName, r.Undecodable, RowVerdict::NotPreviewed,
                          r.Caution};
      },
      fs, options);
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
