/*
 * Fills in each row's new name for one name rule and has the rows judged. Most rules hand
 * WriteNamesAndJudge a per-row callback that writes NewName and Caution; PreviewDelete writes
 * every row itself and calls JudgeQueue, and PreviewRegexReplace compiles the pattern first,
 * restoring the old names when it fails. The DirectoryTest factories return per-row checks that
 * the replace rules call only as needed. PreviewNumbering keeps a digit counter across callbacks,
 * reused when rows arrive one after another and reprinted otherwise.
 */
#include "pages/NameRules.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "rules/NameSplit.h"
#include "rules/Numbering.h"
#include "rules/ReplaceRule.h"
#include "text/Codec.h"
#include "text/IntegerText.h"
#include "text/Texts.h"
#include "verdict/Judge.h"

namespace ulmaro {

// ---- Directory tests ----

DirectoryTest DirectoryInCurrentDirectory(const RenameQueue& queue, FileSystem& fs) {
  // Captures queue and fs by reference, so both must outlive the returned test; the stat happens
  // only when a rule calls it.
  return [&queue, &fs](std::size_t i) {
    const auto native = NativeOldNameOf(queue[i]);
    // An empty or unconvertible name is not a directory; only the old name is tested, not the
    // row's path.
    return native && !native->empty() && fs.IsDirectory(*native);
  };
}

DirectoryTest DirectoryAtRowPath(const RenameQueue& queue, FileSystem& fs) {
  return [&queue, &fs](std::size_t i) {
    // Here the row's whole path is tested instead of its old name.
    const auto native = NativePathOf(queue[i]);
    return native && fs.IsDirectory(*native);
  };
}

// ---- The rules ----

void PreviewReplace(RenameQueue& queue, const ReplaceOptions& o, const DirectoryTest& isDirectory,
                    FileSystem& fs, JudgeScope* judging) {
  if (queue.empty()) return;
  // Both texts pass through StripInvalidChars once, before any row is written.
  const Bytes find = StripInvalidChars(o.find);
  const Bytes with = StripInvalidChars(o.with);
  WriteNamesAndJudge(
      queue,
      [&](std::size_t i) {
        // isDirectory is wrapped in a lambda so ReplaceInNameLazily can leave the entry unstatted
        // when it does not need the answer.
        queue[i].NewName = ReplaceInNameLazily(
            queue[i].OriginalName, [&] { return isDirectory(i); }, find, with, o.ignoreCase, o.all);
        queue[i].Caution = NameCaution::None;
      },
      fs, judging);
}

void PreviewExtension(RenameQueue& queue, const ExtensionOptions& o, FileSystem& fs,
                      JudgeScope* judging) {
  if (queue.empty()) return;
  WriteNamesAndJudge(
      queue,
      [&](std::size_t i) {
        queue[i].NewName = ChangeNameExt(queue[i].OriginalName, o.extension);
        queue[i].Caution = NameCaution::None;
      },
      fs, judging);
}

void PreviewInsert(RenameQueue& queue, const InsertOptions& o, FileSystem& fs, JudgeScope* judging) {
  if (queue.empty()) return;
  WriteNamesAndJudge(
      queue,
      [&](std::size_t i) {
        bool splits = false;
        queue[i].NewName = InsertInName(queue[i].OriginalName, o.text, o.position, o.append, &splits);
        queue[i].Caution = splits ? NameCaution::SplitsCharacter : NameCaution::None;
      },
      fs, judging);
}

DeleteValues PreviewDelete(RenameQueue& queue, const DeleteOptions& o, FileSystem& fs) {
  // Counting from the end keeps the values as given; otherwise they are clamped against every
  // original name, and the caller gets the values used.
  DeleteValues v{o.count, o.position};
  if (queue.empty()) return v;
  if (!o.fromEnd) {
    std::vector<Bytes> names;
    names.reserve(queue.size());
    for (const QueueItem& r : queue) names.push_back(r.OriginalName);
    v = ClampDeleteValues(names, o.count, o.position);
  }
  for (QueueItem& r : queue) {
    bool splits = false;
    r.NewName = DeleteFromName(r.OriginalName, v.count, v.position, o.fromEnd, &splits);
    r.Caution = splits ? NameCaution::SplitsCharacter : NameCaution::None;
    // Unlike the other rules, this one writes rows and judges them itself, so the note is cleared
    // here.
    r.Note = RowNote::None;
  }
  JudgeQueue(queue, fs);
  return v;
}

namespace {

// The place of every row among the earlier rows of its directory. Rows of
// one directory usually share one copy of its text, so a run of them costs
// a pointer comparison; a directory seen before is looked up.
std::vector<std::uint32_t> PlacesInDirectory(const RenameQueue& queue) {
  std::vector<std::uint32_t> place(queue.size());
  std::unordered_map<std::string_view, std::uint32_t> next;
  const Bytes* last = nullptr;
  std::uint32_t* lastCount = nullptr;
  for (std::size_t i = 0; i < queue.size(); ++i) {
    const Bytes& dir = queue[i].Path.str();
    // Pointer equality catches rows sharing one copy of the text, a string comparison equal
    // copies; a new key starts at 0, so directories A, A, B, A give places 0, 1, 0, 2.
    if (!last || (&dir != last && dir != *last)) {
      // Keys view the queue's own strings, which stay unchanged during this call.
      lastCount = &next[std::string_view(dir)];
      last = &dir;
    }
    place[i] = (*lastCount)++;
  }
  return place;
}

}  // namespace

void PreviewNumbering(RenameQueue& queue, const NumberingOptions& o, FileSystem& fs,
                      JudgeScope* judging) {
  if (queue.empty()) return;
  const char base = o.lowerLetters ? 'a' : 'A';
  const bool digits = o.kind == NumberKind::Digits;
  const std::int32_t start = digits ? StrToInt(o.startText) : 0;  // may throw, before any write
  // Affixes are checked once; per row, clean then depends only on the number text.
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
  // SIZE_MAX means no row's number is in the counter yet, so the first row takes the slow path.
  std::size_t counted = SIZE_MAX;  // the row whose number the counter holds
  // ---- per-directory numbering: each row's place within its directory ----
  std::vector<std::uint32_t> placeInDirectory;
  if (o.perDirectory) placeInDirectory = PlacesInDirectory(queue);
  // ---- end per-directory numbering ----
  WriteNamesAndJudge(
      queue,
      [&](std::size_t i) {
        const auto index = o.perDirectory ? static_cast<std::int64_t>(placeInDirectory[i])
                                          : static_cast<std::int64_t>(i);
        std::string_view text;
        // Fast path only for the row right after the counted one, and never per directory, where
        // numbers restart.
        if (counting && !o.perDirectory && counted != SIZE_MAX && i == counted + 1) {
          std::int64_t carry = o.step;
          // Adds step in place from the last digit, prepending a 0 when the carry runs past the
          // first; 99 plus 1 carries twice and grows to 100.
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
          // The slow path prints the number from start, index and step with DigitNumberText; when
          // counting, its digits seed the counter's tail for the next row.
          text = DigitNumberText(start, index, o.step, buffer);
          if (counting) {
            counterBegin = counterEnd - text.size();
            std::memcpy(counterBegin, text.data(), text.size());
            counted = i;
          }
        } else {
          // Letters shift from the start text by index times step.
          letters = ShiftLetters(o.startText, true, index * o.step, base);
          text = letters;
        }
        // Digits and a sign never need stripping; letters may (below "A").
        const bool clean = affixesClean && (digits || HasNoInvalidByte(text));
        NumberedNameInto(queue[i].NewName, queue[i].OriginalName, o.prefix, o.suffix, o.keepName,
                         text, o.width, clean);
        queue[i].Caution = NameCaution::None;
      },
      fs, judging);
}

std::optional<Bytes> SteppedStartText(const NumberingOptions& o, int direction) {
  if (o.kind == NumberKind::Letters)
    return ShiftLetters(o.startText, direction > 0, o.step, o.lowerLetters ? 'a' : 'A');
  const std::int64_t start = StrToInt(o.startText);
  // Stepping down stops at a start of zero or below, giving nullopt.
  if (direction <= 0 && start <= 0) return std::nullopt;
  // Stop at the ends of what a start text may hold.
  const std::int64_t next = direction > 0 ? start + o.step : start - o.step;
  if (next > INT32_MAX) return std::to_string(INT32_MAX);
  if (next < INT32_MIN) return std::to_string(INT32_MIN);
  return std::to_string(next);
}

namespace {

// A name kept as it is that would read as Chinese in GBK: noted, never
// renamed on a guess.
NameCaution GbkCloseCallCaution(const QueueItem& row) {
  // An undecodable row is never given this caution.
  if (row.Undecodable) return NameCaution::None;
  const auto native = GbToNative(row.OriginalName);
  return native && GbReadingOfCloseCall(*native) ? NameCaution::AlsoReadsAsGbk : NameCaution::None;
}

}  // namespace

void PreviewConversion(RenameQueue& queue, const ConversionOptions& o, FileSystem& fs,
                       JudgeScope* judging) {
  if (queue.empty()) return;
  WriteNamesAndJudge(
      queue,
      [&](std::size_t i) {
        if (o.conversion == Conversion::GbkToUtf8) {
          QueueItem& r = queue[i];
          r.NewName = r.OriginalName;
          // Names stay as they are; GB rows get Reencode, others a caution only when they also
          // read as GBK.
          r.Caution = r.NameInGb ? NameCaution::Reencode : GbkCloseCallCaution(r);
          return;
        }
        queue[i].NewName = ConvertName(o.conversion, queue[i].OriginalName, o.separator, o.pinyin);
        // Caution when ChangesNonLetter finds the conversion altered more than letters.
        queue[i].Caution = ChangesNonLetter(o.conversion, queue[i].OriginalName, queue[i].NewName)
                               ? NameCaution::ChangesNonLetter
                               : NameCaution::None;
      },
      fs, judging);
}

RegexPreview PreviewRegexReplace(RenameQueue& queue, const ReplaceOptions& o,
                                 const DirectoryTest& isDirectory, FileSystem& fs,
                                 JudgeScope* judging) {
  RegexPreview p;
  if (queue.empty()) return p;
  auto compiled = RegexReplacer::Compile(o.find, o.with, o.ignoreCase, o.all);
  if (auto* error = std::get_if<RegexCompileError>(&compiled)) {
    p.error = *error;
    // A bad pattern restores every old name and clears verdicts, so nothing stale stays shown.
    for (QueueItem& r : queue) r.NewName = r.OriginalName;
    ClearVerdicts(queue);  // and the notes
    // One NotPreviewed verdict per row of the judging window, cut at the queue's end: with 10
    // rows, first 8 and count 5, that is 2.
    if (judging) judging->verdicts.emplace(std::min(judging->count, queue.size() - std::min(judging->first, queue.size())),
                                           RowVerdict::NotPreviewed);
    return p;
  }
  RegexReplacer& replacer = std::get<RegexReplacer>(compiled);
  WriteNamesAndJudge(
      queue,
      [&](std::size_t i) {
        QueueItem& r = queue[i];
        RegexResult result = replacer.Apply(r.OriginalName, false);
        // A directory's extension is searched too: only when that gives
        // another name is it asked whether the row is one (a stat).
        if (StemLength(r.OriginalName) != r.OriginalName.size()) {
          RegexResult whole = replacer.Apply(r.OriginalName, true);
          if ((whole.status != result.status || whole.name != result.name) && isDirectory(i))
            result = std::move(whole);
        }
        if (result.status == RegexStatus::MatchLimit) {
          // Rows whose matching hit the limit are counted and listed.
          ++p.stopped;
          p.stoppedRows.push_back(i);
        }
        // Only the first bad replacement's message is kept.
        if (result.status == RegexStatus::BadReplacement && p.problem.empty()) p.problem = result.message;
        r.NewName = std::move(result.name);
      },
      fs, judging);
  std::sort(p.stoppedRows.begin(), p.stoppedRows.end());  // rows on screen are named first
  return p;
}

}  // namespace ulmaro
