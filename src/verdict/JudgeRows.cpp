#include "verdict/JudgeRows.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string_view>
#include <unordered_map>

#include "platform/NameSet.h"
#include "text/Codec.h"
#include "verdict/Judge.h"
#include "verdict/NameChecks.h"

namespace ulmaro {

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
struct RowOnItsOwn {
  std::optional<RowVerdict> verdict;  // set unless the row moves
  NativeName from, to;                // when it moves
  NativePath dir;
  std::uint32_t dirKey = 0;  // one per directory, however it is spelled
};

// Judges rows [first, first + count) of a queue without tables: the new
// names of those rows are sought in one pass over every row (VisitRow), which a
// rule may make while it writes the names; Finish makes any further passes
// that rows freed by other rows need.
class OnScreenJudge {
 public:
  OnScreenJudge(const RenameQueue& queue, std::size_t first, std::size_t count, FileSystem& fs)
      : queue_(queue), fs_(fs) {
    first_ = std::min(first, queue.size());
    count_ = std::min(count, queue.size() - first_);
    for (std::size_t k = first_; k < first_ + count_; ++k) wanted_.push_back(k);
  }

  // Takes the rows wanted now; their new names must be written.
  void BeginPass() {
    std::sort(wanted_.begin(), wanted_.end());
    wanted_.erase(std::unique(wanted_.begin(), wanted_.end()), wanted_.end());
    pending_.clear();
    for (const std::size_t k : wanted_) {
      if (known_.count(k)) continue;
      RowOnItsOwn a = JudgeOnItsOwn(k);
      if (a.verdict) {
        known_[k] = *a.verdict;
        continue;
      }
      // Keyed by the GB18030 text: it converts exactly, so equal texts are
      // equal native names, and no row of the pass needs converting.
      const std::uint64_t key = QuickKey(queue_[k].NewName);
      pending_.push_back({k, std::move(a), key});
    }
    wanted_.clear();
    std::size_t capacity = 64;
    while (capacity < 4 * pending_.size()) capacity *= 2;
    filter_.assign(capacity, 0);
    mask_ = capacity - 1;
    for (const PendingRow& t : pending_) {
      std::size_t s = t.key & mask_;
      while (filter_[s] != 0 && filter_[s] != t.key) s = (s + 1) & mask_;
      filter_[s] = t.key;
    }
  }

  // Row j, its new name written: does it meet a sought name?
  void VisitRow(std::size_t j) {
    if (pending_.empty()) return;
    const QueueItem& r = queue_[j];
    const std::uint64_t toKey = QuickKey(r.NewName);
    const std::uint64_t fromKey = QuickKey(r.OriginalName);
    const bool toPasses = MayBePending(toKey);
    const bool fromPasses = MayBePending(fromKey);
    if (toPasses || fromPasses) RecordMatches(j, toPasses ? toKey : 0, fromPasses ? fromKey : 0);
  }

  // The verdicts, or nullopt after too many passes.
  std::optional<std::vector<RowVerdict>> Finish() {
    for (int round = 1;; ++round) {
      DecidePass();
      if (gaveUp_) return std::nullopt;
      if (wanted_.empty()) break;
      if (round == 4) return std::nullopt;
      BeginPass();
      for (std::size_t j = 0; j < queue_.size(); ++j) VisitRow(j);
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
  struct PendingRow {
    std::size_t row;
    RowOnItsOwn alone;
    std::uint64_t key;
    // The first earlier rows that want the same name: a duplicate once one
    // of them does not fail. Past these few, JudgeRows gives up.
    std::array<std::size_t, 4> sameTo{};
    std::size_t sameToCount = 0;
    bool moreSameTo = false;
    std::size_t firstOld = SIZE_MAX, lastOld = SIZE_MAX;
  };

  RowOnItsOwn JudgeOnItsOwn(std::size_t k) {
    const QueueItem& r = queue_[k];
    RowOnItsOwn a;
    if (r.Undecodable) {
      a.verdict = RowVerdict::Undecodable;
      return a;
    }
    if (r.OriginalName == r.NewName) {
      a.verdict = RowVerdict::Unchanged;
      return a;
    }
    auto [it, fresh] = dirs_.try_emplace(r.Path);
    if (fresh) {
      it->second.native = GbToNative(r.Path);
      const auto id = it->second.native ? DirectoryIdentity(fs_, *it->second.native) : std::nullopt;
      it->second.key = static_cast<std::uint32_t>(dirs_.size());
      if (id) it->second.key = dirById_.try_emplace({id->device, id->inode}, it->second.key).first->second;
    }
    std::deque<NativeName> store;
    NativeView from, to;
    if (!it->second.native || !NativeNameOf(r.OriginalName, store, from) ||
        !NativeNameOf(r.NewName, store, to) || to.size() > kNameMax) {
      a.verdict = RowVerdict::Invalid;
      return a;
    }
    a.from = NativeName(from);
    a.to = NativeName(to);
    a.dir = *it->second.native;
    a.dirKey = it->second.key;
    return a;
  }

  // The key of a name as the sought ones are keyed. A name that does not
  // convert may pass; JudgeOnItsOwn tells it does not move.

  bool MayBePending(std::uint64_t key) const {
    for (std::size_t s = key & mask_; filter_[s] != 0; s = (s + 1) & mask_)
      if (filter_[s] == key) return true;
    return false;
  }

  void RecordMatches(std::size_t j, std::uint64_t toKey, std::uint64_t fromKey) {
    const RowOnItsOwn a = JudgeOnItsOwn(j);
    if (a.verdict) return;  // it does not move
    for (PendingRow& t : pending_) {
      if (a.dirKey != t.alone.dirKey) continue;
      if (toKey == t.key && j < t.row && a.to == t.alone.to) {
        if (t.sameToCount < t.sameTo.size())
          t.sameTo[t.sameToCount++] = j;
        else
          t.moreSameTo = true;
      }
      if (fromKey == t.key && a.from == t.alone.to) {
        if (t.firstOld == SIZE_MAX) t.firstOld = j;
        t.lastOld = j;
      }
    }
  }

  // In row order: a row is freed only by an earlier one.
  void DecidePass() {
    for (const PendingRow& t : pending_) {
      const std::size_t k = t.row;
      bool duplicate = false, waiting = false;
      for (std::size_t i = 0; i < t.sameToCount && !duplicate; ++i) {
        const auto it = known_.find(t.sameTo[i]);
        if (it == known_.end()) {
          wanted_.push_back(t.sameTo[i]);  // for the next pass
          waiting = true;
        } else {
          duplicate = !IsFailing(it->second);
        }
      }
      if (duplicate) {
        known_[k] = RowVerdict::Duplicate;
        continue;
      }
      if (waiting) {
        wanted_.push_back(k);
        continue;
      }
      if (t.moreSameTo) {
        gaveUp_ = true;  // more rows want the name than were kept
        continue;
      }
      RowVerdict v = RowVerdict::Ready;
      if (t.lastOld != SIZE_MAX && t.lastOld > k) {
        v = RowVerdict::BlockedByOrder;
      } else {
        bool freed = false;
        if (t.firstOld != SIZE_MAX && t.firstOld < k) {
          const auto it = known_.find(t.firstOld);
          if (it == known_.end()) {
            wanted_.push_back(t.firstOld);  // for the next pass
            wanted_.push_back(k);
            continue;
          }
          freed = !IsFailing(it->second);
        }
        // A change of case alone may find its own entry, or another one.
        if (!freed && fs_.Exists(JoinPath(t.alone.dir, t.alone.to)) &&
            !(SameIgnoringAsciiCase(t.alone.to.view(), t.alone.from.view()) &&
              SameEntryUnderBothNames(fs_, t.alone.dir, t.alone.from, t.alone.to)))
          v = RowVerdict::Taken;
      }
      if (v == RowVerdict::Ready && t.alone.to.bytes()[0] == '.' && t.alone.from.bytes()[0] != '.')
        v = RowVerdict::Hidden;
      known_[k] = WithCaution(v, queue_[k].Caution);
    }
    pending_.clear();
  }

  const RenameQueue& queue_;
  FileSystem& fs_;
  std::size_t first_ = 0, count_ = 0;
  struct Dir {
    std::optional<NativePath> native;
    std::uint32_t key = 0;
  };
  std::unordered_map<std::string_view, Dir> dirs_;  // converted and identified once
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint32_t> dirById_;
  std::unordered_map<std::size_t, RowVerdict> known_;
  std::vector<std::size_t> wanted_;
  std::vector<PendingRow> pending_;
  std::vector<std::uint64_t> filter_;
  std::size_t mask_ = 0;
  bool gaveUp_ = false;
};

// The rows' notes over the verdicts of rows [first, first + size).
void HearNotes(const RenameQueue& queue, std::size_t first, std::optional<std::vector<RowVerdict>>& verdicts) {
  if (!verdicts) return;
  for (std::size_t i = 0; i < verdicts->size(); ++i)
    (*verdicts)[i] = NotedVerdict(queue[first + i], (*verdicts)[i]);
}

}  // namespace

std::optional<std::vector<RowVerdict>> JudgeRows(const RenameQueue& queue, std::size_t first,
                                                 std::size_t count, FileSystem& fs,
                                                 const JudgeOptions& options) {
  if (options.inDependencyOrder) return std::nullopt;
  OnScreenJudge judge(queue, first, count, fs);
  judge.BeginPass();
  for (std::size_t j = 0; j < queue.size(); ++j) judge.VisitRow(j);
  auto verdicts = judge.Finish();
  HearNotes(queue, std::min(first, queue.size()), verdicts);
  return verdicts;
}

void WriteNamesAndJudge(RenameQueue& queue, const std::function<void(std::size_t)>& nameRow,
                        FileSystem& fs, JudgeScope* judging) {
  const std::size_t n = queue.size();
  // A rule that notes rows sets the note again as it names each one.
  const auto named = [&](std::size_t i) {
    queue[i].Note = RowNote::None;
    nameRow(i);
  };
  if (!judging) {
    for (std::size_t i = 0; i < n; ++i) named(i);
    JudgeQueue(queue, fs);
    return;
  }
  if (judging->nothing) {
    for (std::size_t i = 0; i < n; ++i) named(i);
    judging->verdicts.emplace();
    return;
  }
  if (judging->options.inDependencyOrder) {
    // Only the whole queue tells (see JudgeRows): the caller judges it.
    for (std::size_t i = 0; i < n; ++i) nameRow(i);
    judging->verdicts.reset();
    return;
  }
  const std::size_t first = std::min(judging->first, n);
  const std::size_t end = first + std::min(judging->count, n - first);
  for (std::size_t i = first; i < end; ++i) named(i);
  OnScreenJudge judge(queue, first, end - first, fs);
  judge.BeginPass();
  for (std::size_t i = 0; i < n; ++i) {
    if (i < first || i >= end) named(i);
    judge.VisitRow(i);
  }
  judging->verdicts = judge.Finish();
  HearNotes(queue, first, judging->verdicts);
}

}  // namespace ulmaro
