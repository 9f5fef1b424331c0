// The name rules: reading each rule's options into its preview call, then
// the preview printed or the renames run.
#include <algorithm>
#include <future>
#include <algorithm>
#include <map>
#include <system_error>

#include "cli/Commands.h"
#include "cli/JournaledRun.h"
#include "cli/Output.h"
#include "pages/NameRules.h"
#include "pages/TemplateNames.h"
#include "run/Reorder.h"
#include "text/Codec.h"
#include "text/IntegerText.h"
#include "verdict/Judge.h"
#include "verdict/JudgeRows.h"
#include "verdict/Reasons.h"

namespace ulmaro {

namespace {

// What a preview tells besides the rows' names and verdicts.
struct PreviewNotes {
  // An error in a typed text that is not about usage (a pattern that does
  // not compile): printed alone, exit 2.
  std::string error;
  // Rows whose matching took too many steps: they keep their names.
  std::vector<std::size_t> stoppedRows;
  // Rows of a run applied at once that keep their names for want of
  // information (a preview shows their verdicts instead).
  std::vector<std::size_t> missingRows;
};

// Reads a name rule's options and runs its one preview call. Returns a
// usage problem, or "" when the rows hold their new names and verdicts.
// `judging` as the rule calls take it: null judges every row.
using NameRulePreview = std::string (*)(const Options& o, RenameQueue& rows,
                                        const DirectoryTest& isDirectory, FileSystem& fs,
                                        JudgeScope* judging, PreviewNotes& notes);

std::string Replace(const Options& o, RenameQueue& rows, const DirectoryTest& isDirectory,
                    FileSystem& fs, JudgeScope* judging, PreviewNotes& notes) {
  std::string problem;
  if (o.has("extension")) {
    if (o.has("find") || o.has("with") || o.has("all") || o.has("ignore-case") || o.has("regex"))
      return "--extension goes alone";
    const ExtensionOptions x{TextOption(o, "extension", problem)};
    if (problem.empty()) PreviewExtension(rows, x, fs, judging);
    return problem;
  }
  if (!o.has("find") || !o.has("with")) return "replace needs --find and --with";
  const ReplaceOptions x{TextOption(o, "find", problem), TextOption(o, "with", problem),
                         o.has("ignore-case"), o.has("all")};
  if (!problem.empty()) return problem;
  if (!o.has("regex")) {
    PreviewReplace(rows, x, isDirectory, fs, judging);
    return problem;
  }
  RegexPreview p = PreviewRegexReplace(rows, x, isDirectory, fs, judging);
  if (p.error) {
    notes.error = "正则表达式有误（第 " + std::to_string(p.error->offset + 1) + " 个字符处）：" +
                  GbToUtf8Lossy(p.error->message);
  } else if (!p.problem.empty()) {
    notes.error = "--with: " + GbToUtf8Lossy(p.problem);
  }
  notes.stoppedRows = std::move(p.stoppedRows);
  return problem;
}

std::string Insert(const Options& o, RenameQueue& rows, const DirectoryTest&, FileSystem& fs,
                   JudgeScope* judging, PreviewNotes&) {
  std::string problem;
  if (!o.has("text") || o.has("at") == o.has("append"))
    return "insert needs --text and one of --at or --append";
  const InsertOptions x{TextOption(o, "text", problem), IntegerOption(o, "at", problem, 0).value_or(1),
                        o.has("append")};
  if (problem.empty()) PreviewInsert(rows, x, fs, judging);
  return problem;
}

std::string Delete(const Options& o, RenameQueue& rows, const DirectoryTest&, FileSystem& fs,
                   JudgeScope*, PreviewNotes&) {
  std::string problem;
  if (!o.has("count") || o.has("at") == o.has("from-end"))
    return "delete needs --count and one of --at or --from-end";
  const DeleteOptions x{IntegerOption(o, "count", problem, 0).value_or(0),
                        IntegerOption(o, "at", problem, 0).value_or(1), o.has("from-end")};
  if (!problem.empty()) return problem;
  PreviewDelete(rows, x, fs);
  return problem;
}

// The widths the window's spin box offers.
constexpr std::pair<std::int32_t, std::int32_t> kWidths{1, 999999};

std::string Number(const Options& o, RenameQueue& rows, const DirectoryTest&, FileSystem& fs,
                   JudgeScope* judging, PreviewNotes&) {
  std::string problem;
  if (o.has("lower") && !o.has("letters")) return "--lower needs --letters";
  NumberingOptions x;
  x.kind = o.has("letters") ? NumberKind::Letters : NumberKind::Digits;
  x.lowerLetters = o.has("lower");
  x.prefix = TextOption(o, "prefix", problem);
  x.suffix = TextOption(o, "suffix", problem);
  x.keepName = o.has("keep-name");
  x.perDirectory = o.has("per-directory");
  x.width = IntegerOption(o, "width", problem, kWidths.first, kWidths.second).value_or(1);
  x.step = IntegerOption(o, "step", problem).value_or(1);
  x.startText = o.has("start") ? TextOption(o, "start", problem)
                : o.has("letters") ? Bytes(1, x.lowerLetters ? 'a' : 'A')
                                   : Bytes("0");
  if (!problem.empty()) return problem;
  if (x.lowerLetters) x.startText = AnsiLowerCase(x.startText);
  if (x.kind == NumberKind::Digits) {
    const auto start = TryStrToInt(x.startText);
    if (!start) return "--start: " + EscapeGb(NotAnIntegerMessage(x.startText));
    // Every number stays where a start may be, as the window's arrows do.
    std::size_t counted = rows.size();
    if (x.perDirectory) {
      // The longest count is that of the directory with the most rows.
      std::map<std::string_view, std::size_t> perDirectory;
      counted = 0;
      for (const QueueItem& r : rows) counted = std::max(counted, ++perDirectory[std::string_view(r.Path.str())]);
    }
    const std::int64_t last = *start + static_cast<std::int64_t>(counted == 0 ? 0 : counted - 1) * x.step;
    if (last > INT32_MAX || last < INT32_MIN)
      return "--start and --step: the last number, " + std::to_string(last) + ", is outside " +
             std::to_string(INT32_MIN) + " to " + std::to_string(INT32_MAX);
  }
  PreviewNumbering(rows, x, fs, judging);
  return problem;
}

std::string Convert(const Options& o, RenameQueue& rows, const DirectoryTest&, FileSystem& fs,
                    JudgeScope* judging, PreviewNotes&) {
  static const std::map<std::string_view, Conversion> modes = [] {
    std::map<std::string_view, Conversion> m = {
      {"digits-to-chinese", Conversion::DigitsToChinese},
      {"chinese-to-digits", Conversion::ChineseToDigits},
      {"pinyin", Conversion::Pinyin},
      {"upper", Conversion::Upper},
      {"lower", Conversion::Lower},
      {"upper-first", Conversion::UpperFirst},
      {"alternate", Conversion::Alternate},
      {"swap", Conversion::Swap},
      {"upper-words", Conversion::UpperWords}};
    for (const ConversionLabel& c : kChineseTextConversions) m.emplace(c.cliWord, c.conversion);
    return m;
  }();
  const auto it = modes.find(o.mode);
  if (it == modes.end()) return "unknown convert mode: " + std::string(o.mode);
  if (o.has("separator") && it->second != Conversion::UpperWords)
    return "--separator goes with upper-words";
  for (const char* pinyinOnly : {"words", "initials"})
    if (o.has(pinyinOnly) && it->second != Conversion::Pinyin)
      return std::string("--") + pinyinOnly + " goes with pinyin";
  std::string problem;
  const ConversionOptions x{it->second, TextOption(o, "separator", problem),
                            PinyinReading{o.has("words"), o.has("initials")}};
  if (problem.empty()) PreviewConversion(rows, x, fs, judging);
  return problem;
}

std::string Template(const Options& o, RenameQueue& rows, const DirectoryTest&, FileSystem& fs, JudgeScope*,
                     PreviewNotes& notes) {
  if (!o.has("pattern")) return "template needs --pattern";
  if (o.has("fallback") && o.values.at("fallback") != "mtime") return "--fallback takes mtime";
  std::string problem;
  TemplateOptions x;
  x.pattern = TextOption(o, "pattern", problem);
  x.counterStart = IntegerOption(o, "start", problem).value_or(1);
  x.counterStep = IntegerOption(o, "step", problem).value_or(1);
  x.counterWidth = IntegerOption(o, "width", problem, kWidths.first, kWidths.second).value_or(1);
  x.takenFallsBackToMtime = o.has("fallback");
  if (!problem.empty()) return problem;
  const TemplatePreview p = PreviewTemplateNow(rows, x, fs);
  if (p.error) {
    notes.error = "命名模式有误（第 " + std::to_string(p.error->position) + " 个字符处）：" +
                  GbToUtf8Lossy(p.error->message);
  }
  notes.missingRows.clear();
  if (o.has("apply") && p.missing > 0)
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (rows[i].Note == RowNote::Missing) notes.missingRows.push_back(i);
  return problem;
}

// Each name rule of the rule table with the reading of its options.
const std::map<std::string_view, NameRulePreview>& NameRules() {
  static const std::map<std::string_view, NameRulePreview> rules = {
      {"replace", Replace}, {"insert", Insert},   {"delete", Delete},
      {"number", Number},   {"convert", Convert}, {"template", Template}};
  return rules;
}

}  // namespace

bool IsNameRule(const RuleSpec& rule) { return NameRules().count(rule.name) > 0; }

int RunNameRule(const Options& o, PathRows& paths, FileSystem& fs, std::ostream& out, std::ostream& err) {
  const NameRulePreview preview = NameRules().at(o.rule->name);
  // A run that executes at once needs no verdicts: each row fails or
  // succeeds on disk, with its reason, as it comes. While the listing is
  // still being read, its names are made alongside, each entry taken for a
  // file; only replace tells directories apart, and it makes them again
  // below should there be any.
  JudgeScope none = JudgeScope::Nothing();
  const bool early = o.has("apply") && paths.ReadingAhead() && !paths.KindsFound();
  std::string problem;
  PreviewNotes notes;
  std::size_t missing;
  if (early) {
    std::future<std::size_t> found;
    try {
      found = std::async(std::launch::async, [&] { return paths.FindKinds(); });
    } catch (const std::system_error&) {
      // No thread to spare: one after the other.
    }
    problem = preview(o, paths.rows, [](std::size_t) { return false; }, fs, &none, notes);
    missing = found.valid() ? found.get() : paths.FindKinds();
  } else {
    missing = paths.FindKinds();
  }
  if (missing < o.paths.size()) return BadUsage(err, "not an entry: " + EscapeNative(o.paths[missing]));
  paths.ReleaseListing();
  const bool directoriesDiffer = preview == Replace && !o.has("extension") && paths.anyDirectory;
  // A preview in dependency order judges once the names are all written.
  const bool judgeLater = o.has("reorder") && !o.has("apply");
  if (!early || directoriesDiffer)
    problem = preview(o, paths.rows, [&](std::size_t i) { return paths.entries[i].isDirectory; }, fs,
                      o.has("apply") || judgeLater ? &none : nullptr, notes);
  if (!problem.empty()) return BadUsage(err, problem);
  if (judgeLater) JudgeQueue(paths.rows, fs, JudgeOptions{.inDependencyOrder = true});
  if (!notes.error.empty()) {
    err << "ulmaro-rename: " << notes.error << "\n";
    return 2;
  }
  // Rows the pattern gave up on keep their names: said before the run, and
  // the run as a whole did not do what was asked.
  const auto stopped = Utf8ToGb("正则表达式过于复杂，超出匹配上限，保留原名");
  for (const std::size_t i : notes.stoppedRows)
    PrintReason(err, EscapeNative(paths.entries[i].name()), paths.rows[i].NewName, stopped.value_or(Bytes()),
                "the pattern took too many steps on this name; it keeps its name");
  for (const std::size_t i : notes.missingRows)
    PrintReason(err, EscapeNative(paths.entries[i].name()), paths.rows[i].NewName, VerdictReason(paths.rows[i]),
                VerdictReasonEnglish(RowVerdict::MissingInfo));
  const int status = ShowOrRename(o, paths, fs, out, err);
  const bool keptNames = !notes.stoppedRows.empty() || !notes.missingRows.empty();
  return !keptNames || status != 0 ? status : 1;
}

int ShowOrRename(const Options& o, PathRows& paths, FileSystem& fs, std::ostream& out, std::ostream& err) {
  RenameQueue& rows = paths.rows;
  const std::vector<PathEntry>& entries = paths.entries;
  if (!o.has("apply")) {
    bool anyFailing = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      out << AsNative{entries[i].name()} << '\t' << AsGb{rows[i].NewName} << '\n';
      const RowVerdict v = rows[i].Verdict;
      anyFailing |= IsFailing(v);
      if (IsFailing(v) || IsWarning(v))
        PrintReason(err, EscapeNative(entries[i].name()), rows[i].NewName, VerdictReason(rows[i]),
                    VerdictReasonEnglish(v));
      else if (const Bytes note = CautionNote(rows[i]); !note.empty())
        PrintReason(err, EscapeNative(entries[i].name()), rows[i].NewName, note,
                    RowNoteEnglish(rows[i]).c_str());
    }
    return anyFailing ? 1 : 0;
  }
  const ShownRows shown{rows.size(),
                        [&](std::ostream& s, std::size_t i) { s << AsNative{entries[i].name()}; },
                        [&](std::size_t i) -> const Bytes& { return rows[i].NewName; }};
  return RunJournaled(
      fs, RuleInWords(o), rows, shown,
      [&](const ProgressFn& rowDone, Journal& journal, const RowGate& beforeRow) {
        if (o.has("reorder")) {
          // Rows take their outcomes when the whole run is done, so they
          // print then, in queue order; rows a stop left untried print nothing.
          ExecutionReport report = ExecuteInDependencyOrder(rows, o.has("backup"), fs, {}, &journal, beforeRow);
          for (std::size_t i = 0; i < rows.size(); ++i)
            if (rows[i].Result != RowResult::None) rowDone(i + 1, rows.size());
          return report;
        }
        return ExecuteQueue(rows, o.has("backup"), fs, rowDone, &journal, beforeRow,
                            // The identity read with the PATH (or its listing) spares the
                            // journal a second look; without one the journal looks itself.
                            [&](std::size_t i) -> std::optional<std::optional<FileId>> {
                              if (const auto id = entries[i].id()) return id;
                              return std::nullopt;
                            });
      },
      out, err);
}

}  // namespace ulmaro
