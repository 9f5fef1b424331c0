#include "cli/Cli.h"

#include "Version.h"

#include <cstdio>
#include <map>
#include <optional>

#include "lists/ListExecution.h"
#include "queue/Execution.h"
#include "queue/ListFiles.h"
#include "rules/Conversions.h"
#include "rules/InsertDeleteRules.h"
#include "rules/Numbering.h"
#include "rules/ReplaceRule.h"
#include "text/Codec.h"
#include "text/IntegerText.h"
#include "text/Texts.h"

namespace ulmaro {

namespace {

const char* const kUsage =
    "用法 Usage: ulmaro-rename RULE [OPTIONS] [--apply [--backup]] PATH...\n"
    "            ulmaro-rename --help | --version\n"
    "\n"
    "  replace --find T --with T [--ignore-case] [--all]   替换 replace text before the extension\n"
    "  replace --extension T                               修改扩展名 give every name a new extension\n"
    "  insert --text T (--at N | --append)                 插入 insert at byte N or before the extension\n"
    "  delete --count N (--at N | --from-end)              删除 delete N bytes at a position or before\n"
    "                                                      the extension\n"
    "  number [--prefix T] [--suffix T] [--keep-name] [--start T] [--width N] [--step N]\n"
    "         [--letters [--lower]]                        编号 number from 0 (or A, a), width and step 1\n"
    "  convert MODE [--separator C]                        转换 MODE: digits-to-chinese,\n"
    "                                                      chinese-to-digits, pinyin, upper, lower,\n"
    "                                                      upper-first, alternate, swap, upper-words\n"
    "  list --old-list FILE --new-list FILE                列表改名 rename old[i] to new[i] (keeping the\n"
    "                                                      extension) in the first PATH's directory\n"
    "  content --old-list FILE --new-list FILE --apply     文件内容替换 replace old[i] by new[i] inside\n"
    "                                                      every text file PATH (lines end in CR LF)\n"
    "\n"
    "不加 --apply 时只预览：每项输出 \"原名<TAB>新名\"。\n"
    "Without --apply: preview, one line \"old<TAB>new\" per entry, exit 0.\n"
    "加 --apply 时执行改名（绝不覆盖已有文件），--backup 先复制备份 name~bak.ext；\n"
    "每项输出 \"原名<TAB>新名<TAB>成功|失败\"，有失败时退出码为 1。\n"
    "With --apply: rename (never replacing an existing entry), --backup copies each file to\n"
    "name~bak.ext first; prints \"old<TAB>new<TAB>成功|失败\", exit 1 when any row failed.\n"
    "Names print as UTF-8; undecodable bytes and control characters print as \\xHH and a\n"
    "backslash as \\\\, so every entry stays on one line.\n";

struct Options {
  std::string rule;
  std::map<std::string, std::string> values;  // --name value
  std::map<std::string, bool> flags;          // --name
  std::vector<std::string> paths;
  std::string mode;  // convert's MODE
  bool has(const std::string& k) const { return values.count(k) || flags.count(k); }
};

const std::map<std::string, std::vector<std::string>> kValueOptions = {
    {"replace", {"--find", "--with", "--extension"}},
    {"insert", {"--text", "--at"}},
    {"delete", {"--count", "--at"}},
    {"number", {"--prefix", "--suffix", "--start", "--width", "--step"}},
    {"convert", {"--separator"}},
    {"list", {"--old-list", "--new-list"}},
    {"content", {"--old-list", "--new-list"}},
};
const std::map<std::string, std::vector<std::string>> kFlagOptions = {
    {"replace", {"--ignore-case", "--all"}},
    {"insert", {"--append"}},
    {"delete", {"--from-end"}},
    {"number", {"--keep-name", "--letters", "--lower"}},
    {"convert", {}},
    {"list", {}},
    {"content", {}},
};

bool Contains(const std::vector<std::string>& v, const std::string& s) {
  for (const auto& x : v)
    if (x == s) return true;
  return false;
}

std::optional<Options> Parse(const std::vector<std::string>& args, std::string& problem) {
  Options o;
  if (args.empty()) {
    problem = "no rule given";
    return std::nullopt;
  }
  o.rule = args[0];
  if (!kValueOptions.count(o.rule)) {
    problem = "unknown rule: " + o.rule;
    return std::nullopt;
  }
  const auto& valueOpts = kValueOptions.at(o.rule);
  const auto& flagOpts = kFlagOptions.at(o.rule);
  bool onlyPaths = false;
  std::size_t first = 1;
  if (o.rule == "convert") {
    if (args.size() < 2 || args[1].rfind("-", 0) == 0) {
      problem = "convert needs a MODE";
      return std::nullopt;
    }
    o.mode = args[1];
    first = 2;
  }
  for (std::size_t i = first; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (onlyPaths || a.empty() || a[0] != '-' || a == "-") {
      o.paths.push_back(a);
    } else if (a == "--") {
      onlyPaths = true;
    } else if (a == "--apply" || a == "--backup" || Contains(flagOpts, a)) {
      o.flags[a] = true;
    } else if (Contains(valueOpts, a)) {
      if (i + 1 >= args.size()) {
        problem = a + " needs a value";
        return std::nullopt;
      }
      o.values[a] = args[++i];
    } else {
      problem = "unknown option: " + a;
      return std::nullopt;
    }
  }
  if (o.paths.empty()) problem = "no PATH given";
  if (o.has("--backup") && !o.has("--apply")) problem = "--backup needs --apply";
  if (!problem.empty()) return std::nullopt;
  return o;
}

std::string HexByte(unsigned char c) {
  char buf[5];
  std::snprintf(buf, sizeof buf, "\\x%02X", c);
  return buf;
}

// Escapes control characters and backslashes of valid UTF-8 text.
std::string EscapeText(std::string_view s) {
  std::string out;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') out += "\\\\";
    else if (c < 0x20 || c == 0x7F) out += HexByte(c);
    else out += ch;
  }
  return out;
}

struct Entry {
  std::string dir;   // native, absolute
  std::string name;  // native
  bool isDirectory = false;
};

std::optional<Entry> SplitPath(FileSystem& fs, std::string path, std::string& cwd) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (path.empty() || path == "/") return std::nullopt;
  const EntryKind kind = fs.Kind(path);
  if (kind == EntryKind::Missing) return std::nullopt;
  const auto slash = path.rfind('/');
  Entry e;
  if (cwd.empty() && (slash == std::string::npos || path[0] != '/')) cwd = fs.CurrentDirectory();
  if (slash == std::string::npos) {
    e.dir = cwd;
    e.name = path;
  } else {
    e.dir = slash == 0 ? "/" : path.substr(0, slash);
    e.name = path.substr(slash + 1);
    if (e.dir[0] != '/') e.dir = JoinPath(cwd, e.dir);
  }
  if (e.name == "." || e.name == "..") return std::nullopt;
  e.isDirectory = kind == EntryKind::Directory;
  return e;
}

std::optional<std::int32_t> Number(const Options& o, const std::string& key, std::string& problem) {
  const auto it = o.values.find(key);
  if (it == o.values.end()) return std::nullopt;
  const auto v = TryStrToInt(it->second);
  if (!v) problem = key + " needs an integer";
  return v;
}

Bytes Arg(const Options& o, const std::string& key, std::string& problem) {
  const auto it = o.values.find(key);
  if (it == o.values.end()) return {};
  const auto gb = Utf8ToGb(it->second);
  if (!gb) {
    problem = key + " is not valid UTF-8";
    return {};
  }
  return *gb;
}

std::string PreviewNumbers(const Options& o, RenameQueue& rows) {
  std::string problem;
  if (o.has("--lower") && !o.has("--letters")) return "--lower needs --letters";
  const Bytes prefix = Arg(o, "--prefix", problem);
  const Bytes suffix = Arg(o, "--suffix", problem);
  const std::int32_t width = Number(o, "--width", problem).value_or(1);
  const std::int32_t step = Number(o, "--step", problem).value_or(1);
  if (!problem.empty()) return problem;
  const bool keep = o.has("--keep-name");
  const bool letters = o.has("--letters");
  const char base = o.has("--lower") ? 'a' : 'A';
  Bytes start = o.has("--start") ? Arg(o, "--start", problem) : Bytes(1, letters ? base : '0');
  if (!problem.empty()) return problem;
  if (o.has("--lower")) start = AnsiLowerCase(start);
  // A start text that is not an integer raises the same error as the window.
  const std::int32_t first = letters ? 0 : StrToInt(start);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const auto index = static_cast<std::int64_t>(i);
    const Bytes text = letters ? ShiftLetters(start, true, index * step, base)
                               : DigitNumberText(first, index, step);
    rows[i].NewName = NumberedName(rows[i].OriginalName, prefix, suffix, keep, text, width);
  }
  return problem;
}

std::string PreviewConversion(const Options& o, RenameQueue& rows) {
  // MODE stands right after the rule name.
  std::string problem;
  const Bytes separator = Arg(o, "--separator", problem);
  const std::string& mode = o.mode;
  static const std::map<std::string, Conversion> modes = {
      {"digits-to-chinese", Conversion::DigitsToChinese},
      {"chinese-to-digits", Conversion::ChineseToDigits},
      {"pinyin", Conversion::Pinyin},
      {"upper", Conversion::Upper},
      {"lower", Conversion::Lower},
      {"upper-first", Conversion::UpperFirst},
      {"alternate", Conversion::Alternate},
      {"swap", Conversion::Swap},
      {"upper-words", Conversion::UpperWords}};
  const auto it = modes.find(mode);
  if (it == modes.end()) return "unknown convert mode: " + mode;
  if (o.has("--separator") && mode != "upper-words") return "--separator goes with upper-words";
  for (QueueItem& r : rows) r.NewName = ConvertName(it->second, r.OriginalName, separator);
  return problem;
}

// Fills NewName of every row by the rule; returns a problem text on bad usage.
std::string Preview(const Options& o, RenameQueue& rows, const std::vector<Entry>& entries) {
  std::string problem;
  if (o.rule == "replace") {
    if (o.has("--extension")) {
      if (o.has("--find") || o.has("--with") || o.has("--all") || o.has("--ignore-case"))
        return "--extension goes alone";
      const Bytes ext = Arg(o, "--extension", problem);
      for (QueueItem& r : rows) r.NewName = ChangeNameExt(r.OriginalName, ext);
      return problem;
    }
    if (!o.has("--find") || !o.has("--with")) return "replace needs --find and --with";
    const Bytes find = StripInvalidChars(Arg(o, "--find", problem));
    const Bytes with = StripInvalidChars(Arg(o, "--with", problem));
    for (std::size_t i = 0; i < rows.size(); ++i) {
      rows[i].NewName = ReplaceInName(rows[i].OriginalName, entries[i].isDirectory, find, with,
                                      o.has("--ignore-case"), o.has("--all"));
    }
    return problem;
  }
  if (o.rule == "insert") {
    if (!o.has("--text") || o.has("--at") == o.has("--append"))
      return "insert needs --text and one of --at or --append";
    const Bytes text = Arg(o, "--text", problem);
    const std::int32_t at = Number(o, "--at", problem).value_or(1);
    for (QueueItem& r : rows) r.NewName = InsertInName(r.OriginalName, text, at, o.has("--append"));
    return problem;
  }
  if (o.rule == "number") return PreviewNumbers(o, rows);
  if (o.rule == "convert") return PreviewConversion(o, rows);
  // delete
  if (!o.has("--count") || o.has("--at") == o.has("--from-end"))
    return "delete needs --count and one of --at or --from-end";
  std::int32_t count = Number(o, "--count", problem).value_or(0);
  std::int32_t at = Number(o, "--at", problem).value_or(1);
  if (!problem.empty()) return problem;
  if (count < 0 || at < 0) return "--count and --at cannot be negative";
  const bool fromEnd = o.has("--from-end");
  if (!fromEnd) {
    std::vector<Bytes> names;
    for (const QueueItem& r : rows) names.push_back(r.OriginalName);
    const DeleteValues settled = ClampDeleteValues(names, count, at);
    count = settled.count;
    at = settled.position;
  }
  for (QueueItem& r : rows) r.NewName = DeleteFromName(r.OriginalName, count, at, fromEnd);
  return problem;
}

int BadUsage(std::ostream& err, const std::string& problem) {
  err << "ulmaro-rename: " << problem << "\n"
      << "用法 Usage: ulmaro-rename RULE [OPTIONS] [--apply [--backup]] PATH...\n"
      << "ulmaro-rename --help 查看说明 shows the rules and options\n";
  return 2;
}

std::optional<std::vector<Bytes>> ReadList(FileSystem& fs, const Options& o, const std::string& key,
                                           std::ostream& err) {
  const auto it = o.values.find(key);
  const auto bytes = fs.ReadFile(it->second);
  if (!bytes) {
    err << "ulmaro-rename: cannot read " << EscapeNative(it->second) << "\n";
    return std::nullopt;
  }
  return ImportLines(*bytes);
}

// Rename by list and content replacement: the queue is the PATHs.
int RunLists(const Options& o, RenameQueue& rows, const std::vector<Entry>& entries, FileSystem& fs,
             std::ostream& out, std::ostream& err) {
  if (!o.has("--old-list") || !o.has("--new-list"))
    return BadUsage(err, o.rule + " needs --old-list and --new-list");
  if (o.rule == "content" && !o.has("--apply")) return BadUsage(err, "content needs --apply");
  const auto olds = ReadList(fs, o, "--old-list", err);
  const auto news = olds ? ReadList(fs, o, "--new-list", err) : std::nullopt;
  if (!olds || !news) return 2;
  // Every pair needs its partners; refuse before anything is touched.
  if (news->size() < olds->size())
    return BadUsage(err, "the new list has fewer lines than the old list");
  if (o.rule == "list" && rows.size() < olds->size())
    return BadUsage(err, "fewer PATHs than lines in the old list");

  if (o.rule == "list") {
    if (!o.has("--apply")) {
      for (std::size_t i = 0; i < olds->size(); ++i)
        out << EscapeGb((*olds)[i]) << '\t' << EscapeGb((*news)[i] + ExtractFileExt((*olds)[i]))
            << '\n';
      return 0;
    }
    RenameByList(rows, *olds, *news, o.has("--backup"), fs, nullptr);
    bool anyFailed = false;
    for (std::size_t i = 0; i < olds->size(); ++i) {
      const bool ok = rows[i].Result == RowResult::Succeeded;
      anyFailed |= !ok;
      out << EscapeGb((*olds)[i]) << '\t' << EscapeGb((*news)[i] + ExtractFileExt((*olds)[i]))
          << '\t' << (ok ? "成功" : "失败") << '\n';
    }
    return anyFailed ? 1 : 0;
  }

  std::vector<Pair> pairs;
  for (std::size_t i = 0; i < olds->size(); ++i) pairs.emplace_back((*olds)[i], (*news)[i]);
  const auto isDirectory = [&](const QueueItem& r) {
    const auto i = static_cast<std::size_t>(&r - rows.data());
    return fs.IsDirectory(JoinPath(entries[i].dir, entries[i].name));
  };
  const auto error = ReplaceInFiles(rows, pairs, o.has("--backup"), fs, isDirectory,
                                    [&](std::size_t done, std::size_t) {
                                      out << EscapeNative(entries[done - 1].name) << "\t成功\n";
                                    });
  if (error) {
    err << "ulmaro-rename: " << EscapeGb(*error) << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

std::string EscapeNative(std::string_view bytes) {
  std::string out;
  while (true) {
    const std::size_t good = ValidUtf8Prefix(bytes);
    out += EscapeText(bytes.substr(0, good));
    if (good == bytes.size()) return out;
    out += HexByte(static_cast<unsigned char>(bytes[good]));
    bytes.remove_prefix(good + 1);
  }
}

std::string EscapeGb(std::string_view gb) {
  std::string out;
  std::size_t start = 0;
  for (std::size_t i = 0; i < gb.size();) {
    const std::size_t n = CharLength(gb, i);
    if (!GbToUtf8(gb.substr(i, n))) {
      out += EscapeText(*GbToUtf8(gb.substr(start, i - start)));
      out += HexByte(static_cast<unsigned char>(gb[i]));
      start = i + 1;
      i += 1;
      continue;
    }
    i += n;
  }
  const auto rest = GbToUtf8(gb.substr(start));
  out += rest ? EscapeText(*rest) : std::string();
  return out;
}

int RunCli(const std::vector<std::string>& args, FileSystem& fs, std::ostream& out,
           std::ostream& err) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    out << kUsage;
    return 0;
  }
  if (!args.empty() && args[0] == "--version") {
    out << "ulmaro-rename " ULMARO_VERSION "\n";
    return 0;
  }
  std::string problem;
  const auto options = Parse(args, problem);
  if (!options) {
    return BadUsage(err, problem);
  }
  const Options& o = *options;

  std::vector<Entry> entries;
  RenameQueue rows;
  std::string cwd;  // read once, when a relative PATH needs it
  entries.reserve(o.paths.size());
  rows.reserve(o.paths.size());
  for (const std::string& p : o.paths) {
    const auto e = SplitPath(fs, p, cwd);
    if (!e) {
      return BadUsage(err, "not an entry: " + EscapeNative(p));
    }
    QueueItem item;
    bool dirExact, nameExact;
    item.Path = NativeToGbMarked(e->dir, dirExact);
    item.OriginalName = NativeToGbMarked(e->name, nameExact);
    item.Undecodable = !dirExact || !nameExact;
    entries.push_back(*e);
    rows.push_back(std::move(item));
  }

  if (o.rule == "list" || o.rule == "content") return RunLists(o, rows, entries, fs, out, err);

  try {
    problem = Preview(o, rows, entries);
  } catch (const UserError& e) {
    err << EscapeGb(e.what()) << "\n";
    return 2;
  }
  if (!problem.empty()) {
    return BadUsage(err, problem);
  }

  if (!o.has("--apply")) {
    for (std::size_t i = 0; i < rows.size(); ++i)
      out << EscapeNative(entries[i].name) << '\t' << EscapeGb(rows[i].NewName) << '\n';
    return 0;
  }

  ExecuteQueue(rows, o.has("--backup"), fs, nullptr);
  bool anyFailed = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const bool ok = rows[i].Result == RowResult::Succeeded;
    anyFailed |= !ok;
    out << EscapeNative(entries[i].name) << '\t' << EscapeGb(rows[i].NewName) << '\t'
        << (ok ? "成功" : "失败") << '\n';
  }
  return anyFailed ? 1 : 0;
}

}  // namespace ulmaro
