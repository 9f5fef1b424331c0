#include "cli/Cli.h"

#include "Version.h"

#include <getopt.h>

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <optional>
#include <system_error>

#include "pages/ContentFiles.h"
#include "pages/EditFiles.h"
#include "textfile/TextLines.h"
#include "pages/ListExecution.h"
#include "platform/CoarseClock.h"
#include "run/Execution.h"
#include "run/Journal.h"
#include "run/ListedEntries.h"
#include "pages/ListFiles.h"
#include "pages/ContentPreview.h"
#include "pages/ListRename.h"
#include "pages/NameRules.h"
#include "verdict/Judge.h"
#include "verdict/Reasons.h"
#include "run/Undo.h"
#include "text/Codec.h"
#include "text/IntegerText.h"
#include "text/Texts.h"

namespace ulmaro {

namespace {

// The signal that asked a run to stop, 0 while none did.
std::atomic<int> stopSignal{0};
// Set while renames run: only then does a signal wait for the row in hand.
std::atomic<int> renaming{0};

void RequestStop(int signal) {
  if (renaming != 0) {
    stopSignal = signal;
    return;
  }
  // A preview or a listing just ends, as it would without the handler.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

// Marks the renaming part of a run.
struct Renaming {
  Renaming() { renaming = 1; }
  ~Renaming() { renaming = 0; }
};

const char* const kUsageLine =
    "用法 Usage: ulmaro-rename RULE [OPTIONS] [--apply [--backup]] [--] PATH...\n";

// One rule of the command line: its options and its help.
struct OptionSpec {
  const char* name;  // without "--"
  bool takesValue;
};
struct RuleSpec {
  const char* name;
  std::vector<OptionSpec> options;
  const char* synopsis;  // the line of the overview
  const char* help;      // what RULE --help adds
};

const char* const kBytesNote =
    "位置和字节数按名称的 GB18030（GBK）编码计算，从 1 起：ASCII 字符占 1，汉字占 2，\n"
    "GBK 以外的字符占 4。\n"
    "Positions and counts are bytes of the name's GB18030 (GBK) form, counted from 1: an ASCII\n"
    "character counts 1, a Chinese character 2, a character outside GBK 4. Example: in\n"
    "\"图片1.jpg\" the \"1\" is byte 5, and delete --count 2 --at 1 removes \"图\".\n";

const std::vector<RuleSpec>& Rules() {
  static const std::vector<RuleSpec> rules = {
      {"replace",
       {{"find", true}, {"with", true}, {"ignore-case", false}, {"all", false}, {"extension", true}},
       "  replace --find T --with T [--ignore-case] [--all]   替换 replace text before the extension\n"
       "  replace --extension T                               修改扩展名 give every name a new extension\n",
       "  --find T       要换掉的文字 the text to replace (in a directory's whole name)\n"
       "  --with T       换成的文字 what it becomes; / * \\ ? < > \" | : are dropped from both\n"
       "  --ignore-case  不区分大小写 ASCII letters match in either case\n"
       "  --all          全部替换 every occurrence, not only the first\n"
       "  --extension T  新扩展名 every name gets \".T\" (goes alone)\n"},
      {"insert",
       {{"text", true}, {"at", true}, {"append", false}},
       "  insert --text T (--at N | --append)                 插入 insert at byte N or before the extension\n",
       "  --text T       要插入的文字 the text to insert\n"
       "  --at N         从第 N 个字节起插入 the text begins at byte N of the name before its\n"
       "                 extension (1 and past the end are the limits)\n"
       "  --append       插在扩展名前 insert just before the extension\n"},
      {"delete",
       {{"count", true}, {"at", true}, {"from-end", false}},
       "  delete --count N (--at N | --from-end)              删除 delete N bytes at a position or before\n"
       "                                                      the extension\n",
       "  --count N      删除的字节数 how many bytes go\n"
       "  --at N         从第 N 个字节起删除 the first byte that goes; count and position are pulled\n"
       "                 down to fit the shortest name before its extension, as in the window\n"
       "  --from-end     删除扩展名前的 N 个字节 the bytes just before the extension go\n"},
      {"number",
       {{"prefix", true},
        {"suffix", true},
        {"keep-name", false},
        {"start", true},
        {"width", true},
        {"step", true},
        {"letters", false},
        {"lower", false}},
       "  number [--prefix T] [--suffix T] [--keep-name] [--start T] [--width N] [--step N]\n"
       "         [--letters [--lower]]                        编号 number from 0 (or A, a), width and step 1\n",
       "  --prefix T     编号前的文字 text before the number\n"
       "  --suffix T     编号后的文字 text after the number, before the extension\n"
       "  --keep-name    保留原名 the old name follows the number (no suffix)\n"
       "  --start T      起始值 the first number (an integer), or the first letters (A, AZ, ...)\n"
       "  --width N      位数 digits, padded with zeros in front\n"
       "  --step N       步长 the number grows by N from entry to entry\n"
       "  --letters      用字母编号 number by letters A..Z, AA, ... (--lower: a..z)\n"},
      {"convert",
       {{"separator", true}},
       "  convert MODE [--separator C]                        转换 MODE: digits-to-chinese,\n"
       "                                                      chinese-to-digits, pinyin, upper, lower,\n"
       "                                                      upper-first, alternate, swap, upper-words\n",
       "  MODE           digits-to-chinese 数字转中文, chinese-to-digits 中文转数字, pinyin 拼音,\n"
       "                 upper 大写, lower 小写, upper-first 首字母大写, alternate 大小写交替,\n"
       "                 swap 大小写互换, upper-words 每个单词首字母大写\n"
       "  --separator C  upper-words 时把空格换成 C turns the spaces between words into C\n"},
      {"list",
       {{"old-list", true}, {"new-list", true}},
       "  list --old-list FILE --new-list FILE                列表改名 rename old[i] to new[i] (keeping the\n"
       "                                                      extension) in the first PATH's directory\n",
       "  --old-list FILE  原名列表 one old name per line\n"
       "  --new-list FILE  新名列表 one new name per line (the old name's extension is kept)\n"
       "\n"
       "改名的是原名列表中的各项（在第一个 PATH 所在目录中），不论它们是否在 PATH 之中；\n"
       "PATH 只给出目录和行数（至少与原名列表一样多）。--backup 备份的是各 PATH，\n"
       "而不是原名列表中的各项。\n"
       "list renames the entries the old list names, in the first PATH's directory, even when they\n"
       "are not among the PATHs; the PATHs give the directory and the number of rows (at least as\n"
       "many as old lines). --backup copies the PATHs, not the entries the list renames.\n"},
      {"content",
       {{"old-list", true}, {"new-list", true}},
       "  content --old-list FILE --new-list FILE [--apply]   文件内容替换 replace old[i] by new[i] inside\n"
       "                                                      every text file PATH (lines end in CR LF)\n",
       "  --old-list FILE  要换掉的字符串 one old string per line\n"
       "  --new-list FILE  代替的字符串 one new string per line\n"
       "\n"
       "不加 --apply 时列出会改变的文件：\"文件名<TAB>替换次数\"。\n"
       "Without --apply: one line \"name<TAB>replacements\" per file that would change.\n"
       "Directories and files holding a zero byte are skipped.\n"},
      {"edit",
       {{"from-line", true},
        {"to-line", true},
        {"from-end", false},
        {"from-char", true},
        {"to-char", true},
        {"trim", false},
        {"drop-blank", false},
        {"text", true},
        {"stat", false}},
       "  edit delete|insert|extract [--from-line N] [--to-line N] [--from-end] [--from-char N]\n"
       "       [--to-char N] [--trim] [--drop-blank] [--text T] [--stat]\n"
       "                                                      内容操作 edit lines of text files, or\n"
       "                                                      name each file after a line of it\n",
       "  delete         删除 each line of the range loses characters --from-char..--to-char, or its\n"
       "                 spaces at both ends (--trim), or goes when blank (--drop-blank); with\n"
       "                 none of these the lines of the range go\n"
       "  insert         插入 --text goes before line --from-line (past the end: appended), or with\n"
       "                 --from-char into each line of the range before that character\n"
       "  extract        提取改名 each file is named after line --from-line (default: its first\n"
       "                 line that gives a name), characters --from-char..--to-char, keeping its\n"
       "                 extension; previewed and applied like every rule\n"
       "  --from-line N  起始行数 the range starts at line N (from 1; default: the first)\n"
       "  --to-line N    终止行数 the range ends at line N (default: the last)\n"
       "  --from-end     从文件末 line numbers count from the end (1 is the last line)\n"
       "  --from-char N  起始字符 first character of each line (characters, not bytes)\n"
       "  --to-char N    终止字符 last character of each line\n"
       "  --trim         删除行首末空格 spaces, tabs and full-width spaces at both ends\n"
       "  --drop-blank   删除全部空行 empty and blank lines of the range\n"
       "  --text T       插入内容 the text to insert (a newline in it starts another line)\n"
       "  --stat         只列出 \"文件名<TAB>-删除行数<TAB>+新增行数\" a summary line per file\n"
       "\n"
       "delete 和 insert 不加 --apply 时以统一差异格式（unified diff）预览每个会改变的文件；\n"
       "加 --apply 时原子地改写（--backup 先备份），每个文件输出 \"文件名<TAB>成功|未改变|失败\"。\n"
       "Without --apply, delete and insert print a unified diff per file that would change; with\n"
       "--apply each file is rewritten atomically (after a backup with --backup) and prints\n"
       "\"name<TAB>成功|未改变|失败\". Directories are skipped; binary and Office files are skipped\n"
       "with a note on stderr. Texts are read as UTF-8 or GB18030, as content replacement decides.\n"},
  };
  return rules;
}

const RuleSpec* FindRule(const std::string& name) {
  for (const RuleSpec& r : Rules())
    if (name == r.name) return &r;
  return nullptr;
}

std::string GeneralHelp() {
  std::string h = kUsageLine;
  h += "            ulmaro-rename history\n"
       "            ulmaro-rename undo [ID] [--apply]\n"
       "            ulmaro-rename RULE --help\n"
       "            ulmaro-rename --help | --version\n\n";
  for (const RuleSpec& r : Rules()) h += r.synopsis;
  h +=
      "\n"
      "不加 --apply 时只预览：每项输出 \"原名<TAB>新名\"；会失败的项另在标准错误输出原因，\n"
      "退出码为 1。\n"
      "Without --apply: preview, one line \"old<TAB>new\" per entry; each entry that would fail\n"
      "gets its reason on stderr, and the exit status is 1 (0 when every rename can go ahead).\n"
      "加 --apply 时执行改名（绝不覆盖已有文件），--backup 先把每个 PATH 复制为 name~bak.ext；\n"
      "每项输出 \"原名<TAB>新名<TAB>成功|失败\"，失败的原因输出到标准错误，有失败时退出码为 1。\n"
      "With --apply: rename (never replacing an existing entry), --backup first copies each PATH\n"
      "to name~bak.ext; prints \"old<TAB>new<TAB>成功|失败\", a reason on stderr per failed row,\n"
      "exit 1 when any row failed.\n"
      "每一行在改完时即输出；Ctrl+C（SIGINT）或 SIGTERM 在下一项之前停止，退出码 130 或 143。\n"
      "Each row prints as soon as it is done; SIGINT (Ctrl+C) or SIGTERM stops the run before the\n"
      "next row, with exit status 130 or 143.\n"
      "\n"
      "每次执行都记入日志（$XDG_STATE_HOME/ulmaro/journal，默认 ~/.local/state/ulmaro/journal，\n"
      "保留最近 100 次），日志无法写入时不执行。\n"
      "Every run that renames is journaled (in $XDG_STATE_HOME/ulmaro/journal, by default\n"
      "~/.local/state/ulmaro/journal, the last 100 runs); when the journal cannot be written,\n"
      "nothing is renamed (exit 1).\n"
      "  history          列出日志中的各次执行，最新的在前 lists the journaled runs, newest first:\n"
      "                   \"ID<TAB>时间 time<TAB>目录 directory<TAB>条数 rows<TAB>成功 renamed<TAB>\n"
      "                   失败 failed<TAB>结果 result<TAB>front end<TAB>rule\"\n"
      "  undo [ID]        预览撤销最近一次（或 ID 开头的那次）执行 previews the undo of the last run\n"
      "                   (or the run whose id begins with ID): \"新名<TAB>原名\" per row\n"
      "  undo [ID] --apply  撤销：逐项改回原名，绝不覆盖 renames each entry back, never replacing,\n"
      "                   and only when the entry is still the one the run renamed; prints\n"
      "                   \"新名<TAB>原名<TAB>成功|失败\", a reason on stderr per skipped row;\n"
      "                   exit 1 when a row is skipped or the run was undone already\n"
      "\n";
  h += kBytesNote;
  h +=
      "\n"
      "list 改名的是原名列表中的各项，不论它们是否在 PATH 之中；--backup 备份的是各 PATH。\n"
      "list renames the entries the old list names, even when they are not among the PATHs;\n"
      "--backup copies the PATHs.\n"
      "\n"
      "选项可写成 --opt=value，可出现在 PATH 前后；\"--\" 之后的参数都是 PATH（可以 \"-\" 开头）。\n"
      "Options may be written --opt=value and may come in any order, before or after the PATHs;\n"
      "every argument after \"--\" is a PATH, also one that begins with \"-\".\n"
      "Names print as UTF-8; undecodable bytes and control characters print as \\xHH and a\n"
      "backslash as \\\\, so every entry stays on one line.\n"
      "Exit status: 0 done, 1 some entry fails (or would), 2 bad usage, 130/143 stopped by\n"
      "SIGINT/SIGTERM.\n";
  return h;
}

std::string RuleHelp(const RuleSpec& r) {
  std::string h = std::string("用法 Usage: ulmaro-rename ") + r.name + " ...\n" + r.synopsis + "\n";
  h += r.help;
  h +=
      "  --apply        执行改名 rename (without it: preview only)\n"
      "  --backup       先备份 copy each PATH to name~bak.ext first (needs --apply)\n"
      "  --             之后都是 PATH everything after it is a PATH\n";
  const std::string name = r.name;
  if (name == "insert" || name == "delete") h += std::string("\n") + kBytesNote;
  return h;
}

std::string HexByte(unsigned char c) {
  char buf[5];
  std::snprintf(buf, sizeof buf, "\\x%02X", c);
  return buf;
}

// Whether the bytes print as they are: ASCII without controls or "\\".
bool PrintsAsIs(std::string_view s) {
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F || c == '\\') return false;
  }
  return true;
}

// Native bytes or a GB18030 text on a stream, escaped as EscapeNative and
// EscapeGb do; a plain name goes out as it is, without a copy.
struct AsNative {
  NativeView name;
};
struct AsGb {
  std::string_view text;
};
std::ostream& operator<<(std::ostream& o, AsNative a);
std::ostream& operator<<(std::ostream& o, AsGb a);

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

struct Options {
  const RuleSpec* rule = nullptr;
  std::map<std::string, std::string> values;  // name without "--" -> value ("" for flags)
  // MODE (convert) and the PATHs, inside the arguments (which outlive the run)
  // (a pointer each: a run may name a million PATHs)
  std::vector<const char*> positional;
  bool help = false;
  bool has(const std::string& k) const { return values.count(k) > 0; }
};

// The arguments after the rule name, by getopt_long: options anywhere,
// "--opt=value" or "--opt value", "--" ends the options.
std::optional<Options> Parse(const Args& args, std::string& problem) {
  if (args.empty()) {
    problem = "no rule given";
    return std::nullopt;
  }
  const std::string first(args[0]);
  if (first == "--apply" || first == "--backup" || first.rfind("--apply=", 0) == 0) {
    problem = first + " goes after RULE and its options: ulmaro-rename RULE [OPTIONS] --apply PATH...";
    return std::nullopt;
  }
  Options o;
  o.rule = FindRule(first);
  if (!o.rule) {
    problem = first.rfind("-", 0) == 0 ? "RULE comes first, before " + first
                                        : "unknown rule: " + first;
    return std::nullopt;
  }
  std::vector<OptionSpec> specs = o.rule->options;
  specs.push_back({"apply", false});
  specs.push_back({"backup", false});
  specs.push_back({"help", false});
  std::vector<option> longs;
  for (std::size_t i = 0; i < specs.size(); ++i)
    longs.push_back({specs[i].name, specs[i].takesValue ? required_argument : no_argument, nullptr,
                     static_cast<int>(1000 + i)});
  longs.push_back({nullptr, 0, nullptr, 0});

  // getopt_long only reorders the pointers; every argument ends with a NUL.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string_view a : args) argv.push_back(const_cast<char*>(a.data()));
  argv.push_back(nullptr);
  const int argc = static_cast<int>(args.size());

  optind = 0;  // glibc: start a fresh scan
  opterr = 0;
  while (true) {
    const int c = getopt_long(argc, argv.data(), ":", longs.data(), nullptr);
    if (c == -1) break;
    const std::string arg = argv[static_cast<std::size_t>(optind) - 1];
    if (c == ':') {
      problem = arg + " needs a value";
      return std::nullopt;
    }
    if (c < 1000) {
      problem = "unknown option for " + std::string(o.rule->name) + ": " +
                (optopt != 0 ? std::string("-") + static_cast<char>(optopt) : arg);
      return std::nullopt;
    }
    const OptionSpec& spec = specs[static_cast<std::size_t>(c - 1000)];
    if (std::string(spec.name) == "help") {
      o.help = true;
      continue;
    }
    if (!o.values.emplace(spec.name, optarg ? optarg : "").second) {
      problem = std::string("--") + spec.name + " given twice";
      return std::nullopt;
    }
  }
  o.positional.reserve(static_cast<std::size_t>(argc - std::min(optind, argc)));
  for (int i = optind; i < argc; ++i) o.positional.push_back(argv[static_cast<std::size_t>(i)]);
  return o;
}

// What the run keeps of each PATH once its row is made (a run may hold a
// million: kept small).
struct Gathered {
  explicit Gathered(NativeView p) : path(p) {}
  // What the entry is, once looked at.
  void Found(bool directory, const std::optional<FileId>& id) {
    isDirectory = directory;
    identified = id.has_value();
    if (id) {
      device = id->device;
      inode = id->inode;
      time = id->birth != 0 ? id->birth : id->bornBy;
      timeIsBound = id->birth == 0;
    }
  }
  NativeView path;  // the PATH argument without trailing "/"
  std::uint64_t device = 0, inode = 0, time = 0;
  bool isDirectory = false, identified = false, timeIsBound = false;
  // The end of its PATH.
  NativeView name() const {
    const std::string_view p = path.bytes();
    return NativeView(p.substr(p.rfind('/') + 1));
  }
  // The entry's identity when it was read, if it was.
  std::optional<FileId> id() const {
    if (!identified) return std::nullopt;
    return FileId{device, inode, timeIsBound ? 0 : time, timeIsBound ? time : 0};
  }
};

// The kinds of the PATHs: a stat each, until a run of PATHs in one
// directory grows long (a shell pattern); then one listing of it answers
// for the rest of the run, identities included where the volume's listings
// can give them. One listing may be read ahead (Prefetch) on a thread of
// its own while the PATHs are split.
class KindLookup {
 public:
  static constexpr std::size_t kListAfter = 64;
  explicit KindLookup(FileSystem& fs) : fs_(fs) {}
  ~KindLookup() {
    if (ahead_.valid()) ahead_.wait();
  }
  // Starts listing `dir`, where the file system may be called from two threads.
  void Prefetch(const NativePath& dir) {
    if (ahead_.valid() || !fs_.ConcurrentCalls()) return;
    aheadDir_ = dir;
    try {
      ahead_ = std::async(std::launch::async, [this] { return aheadListing_.Load(fs_, aheadDir_); });
    } catch (const std::system_error&) {
      // No thread to spare: the listing is read when it is needed.
    }
  }
  EntryKind Of(NativeView path, const NativePath& dir, NativeView name, std::optional<FileId>& id) {
    if (dir != dir_) {
      dir_ = dir;
      run_ = 0;
      listed_.Clear();
      haveListing_ = false;
    }
    if (++run_ == kListAfter) haveListing_ = Load();
    if (haveListing_) {
      if (const DirEntry* e = listed_.Find(name)) {
        id = listed_.Identity(*e);
        return e->isDirectory ? EntryKind::Directory : EntryKind::File;
      }
    }
    // Also for a name the listing lacks: a volume that ignores case finds
    // it under another case, as it would rename it.
    return fs_.KindAndIdentity(NativePath(path), id);
  }
  // Frees the listing before the preview needs the memory.
  void Release() { listed_.Clear(); }
  // Whether a listing is being read ahead.
  bool Reading() const { return ahead_.valid(); }

 private:
  bool Load() {
    if (ahead_.valid() && aheadDir_ == dir_) {
      const bool ok = ahead_.get();
      std::swap(listed_, aheadListing_);
      return ok;
    }
    return listed_.Load(fs_, dir_);
  }

  FileSystem& fs_;
  NativePath dir_;
  std::size_t run_ = 0;
  ListedEntries listed_;
  bool haveListing_ = false;
  NativePath aheadDir_;
  ListedEntries aheadListing_;
  std::future<bool> ahead_;
};

// Splits PATHs into their directory (absolute) and name. PATHs mostly share
// a directory: it is made once per run of them.
class PathSplitter {
 public:
  explicit PathSplitter(FileSystem& fs) : fs_(fs) {}
  // A PATH without its trailing "/" split at its last "/": the directory
  // part as given ("" for a bare name) and the name.
  static std::pair<std::string_view, std::string_view> Split(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return {std::string_view(), path};
    return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
  }
  // The name inside the PATH, or nullopt for a PATH that can name no entry.
  std::optional<NativeView> Of(NativeView native) {
    const std::string_view path = native.bytes();
    const auto [dirPart, name] = Split(path);
    if (name.empty() || name == "." || name == "..") return std::nullopt;  // "", "/", "." or ".."
    if (!started_ || dirPart != dirPart_) {
      started_ = true;
      changed_ = true;
      dirPart_ = dirPart;
      const bool relative = dirPart.empty() || dirPart[0] != '/';
      if (relative && cwd_.empty()) cwd_ = fs_.CurrentDirectory();
      dir_ = dirPart.empty() ? cwd_ : relative ? JoinPath(cwd_, NativeView(dirPart)) : NativePath(dirPart);
    }
    return NativeView(name);
  }
  const NativePath& dir() const { return dir_; }
  // Whether the last PATH's directory differs from the one before.
  bool DirectoryChanged() {
    const bool c = changed_;
    changed_ = false;
    return c;
  }

 private:
  FileSystem& fs_;
  NativePath cwd_;  // read once, when a relative PATH needs it
  std::string_view dirPart_;
  NativePath dir_;
  bool started_ = false, changed_ = false;
};

std::optional<std::int32_t> Number(const Options& o, const std::string& key, std::string& problem) {
  const auto it = o.values.find(key);
  if (it == o.values.end()) return std::nullopt;
  const auto v = TryStrToInt(it->second);
  if (!v && problem.empty()) problem = "--" + key + " needs an integer";
  return v;
}

Bytes Arg(const Options& o, const std::string& key, std::string& problem) {
  const auto it = o.values.find(key);
  if (it == o.values.end()) return {};
  const auto gb = Utf8ToGb(it->second);
  if (!gb) {
    if (problem.empty()) problem = "--" + key + " is not valid UTF-8";
    return {};
  }
  return *gb;
}

int BadUsage(std::ostream& err, const std::string& problem) {
  err << "ulmaro-rename: " << problem << "\n"
      << kUsageLine << "ulmaro-rename --help 查看说明 shows the rules and options\n";
  return 2;
}

// "ulmaro-rename: OLD → NEW: 原因 (reason)" on stderr.
void PrintReason(std::ostream& err, const std::string& oldShown, const Bytes& newName,
                 const Bytes& chinese, const char* english) {
  err << "ulmaro-rename: " << oldShown << " → " << EscapeGb(newName) << ": " << EscapeGb(chinese)
      << " (" << english << ")\n";
}

// Gathers the options of a name rule and runs its one preview call. Returns
// a usage problem, or "" when the rows hold their new names and verdicts.
// `judging` as the rule calls take it: null judges every row.
std::string PreviewRule(const Options& o, RenameQueue& rows, const DirectoryTest& isDirectory,
                        FileSystem& fs, JudgeScope* judging) {
  std::string problem;
  const std::string rule = o.rule->name;
  if (rule == "replace") {
    if (o.has("extension")) {
      if (o.has("find") || o.has("with") || o.has("all") || o.has("ignore-case"))
        return "--extension goes alone";
      const ExtensionOptions x{Arg(o, "extension", problem)};
      if (problem.empty()) PreviewExtension(rows, x, fs, judging);
      return problem;
    }
    if (!o.has("find") || !o.has("with")) return "replace needs --find and --with";
    const ReplaceOptions x{Arg(o, "find", problem), Arg(o, "with", problem), o.has("ignore-case"),
                           o.has("all")};
    if (problem.empty()) PreviewReplace(rows, x, isDirectory, fs, judging);
    return problem;
  }
  if (rule == "insert") {
    if (!o.has("text") || o.has("at") == o.has("append"))
      return "insert needs --text and one of --at or --append";
    const InsertOptions x{Arg(o, "text", problem), Number(o, "at", problem).value_or(1),
                          o.has("append")};
    if (problem.empty()) PreviewInsert(rows, x, fs, judging);
    return problem;
  }
  if (rule == "delete") {
    if (!o.has("count") || o.has("at") == o.has("from-end"))
      return "delete needs --count and one of --at or --from-end";
    const DeleteOptions x{Number(o, "count", problem).value_or(0),
                          Number(o, "at", problem).value_or(1), o.has("from-end")};
    if (!problem.empty()) return problem;
    if (x.count < 0 || x.position < 0) return "--count and --at cannot be negative";
    PreviewDelete(rows, x, fs);
    return problem;
  }
  if (rule == "number") {
    if (o.has("lower") && !o.has("letters")) return "--lower needs --letters";
    NumberingOptions x;
    x.kind = o.has("letters") ? NumberKind::Letters : NumberKind::Digits;
    x.lowerLetters = o.has("lower");
    x.prefix = Arg(o, "prefix", problem);
    x.suffix = Arg(o, "suffix", problem);
    x.keepName = o.has("keep-name");
    x.width = Number(o, "width", problem).value_or(1);
    x.step = Number(o, "step", problem).value_or(1);
    x.startText = o.has("start") ? Arg(o, "start", problem)
                  : o.has("letters") ? Bytes(1, x.lowerLetters ? 'a' : 'A')
                                     : Bytes("0");
    if (!problem.empty()) return problem;
    if (x.lowerLetters) x.startText = AnsiLowerCase(x.startText);
    try {
      PreviewNumbering(rows, x, fs, judging);
    } catch (const UserError& e) {
      return "--start: " + EscapeGb(e.what());
    }
    return problem;
  }
  // convert: MODE is the first argument that is not an option.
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
  const std::string mode(o.positional.at(0));
  const auto it = modes.find(mode);
  if (it == modes.end()) return "unknown convert mode: " + mode;
  if (o.has("separator") && it->second != Conversion::UpperWords)
    return "--separator goes with upper-words";
  const ConversionOptions x{it->second, Arg(o, "separator", problem), {}};
  if (problem.empty()) PreviewConversion(rows, x, fs, judging);
  return problem;
}

std::optional<std::vector<Bytes>> ReadList(FileSystem& fs, const Options& o, const std::string& key,
                                           std::ostream& err) {
  const std::string& file = o.values.at(key);
  // A list may come from a pipe (--old-list <(...)); lists stay far below this.
  constexpr std::size_t kMaxListBytes = std::size_t{256} << 20;
  const auto bytes = fs.ReadInput(NativePath(file), kMaxListBytes);
  if (!bytes) {
    err << "ulmaro-rename: cannot read " << EscapeNative(file) << "\n";
    return std::nullopt;
  }
  ImportedList list = ImportList(*bytes);
  if (list.invalidRow != 0)
    err << "ulmaro-rename: " << EscapeNative(file) << ": line " << list.invalidRow
        << " is not valid UTF-8\n";
  return std::move(list.lines);
}

// The rule as typed, without its PATHs: the journal's rule in words.
std::string RuleInWords(const Options& o) {
  std::string words = o.rule->name;
  if (std::string(o.rule->name) == "convert" && !o.positional.empty())
    words += " " + std::string(o.positional[0]);
  for (const OptionSpec& spec : o.rule->options) {
    const auto it = o.values.find(spec.name);
    if (it == o.values.end()) continue;
    words += std::string(" --") + spec.name;
    if (spec.takesValue) words += " \"" + it->second + "\"";
  }
  if (o.has("backup")) words += " --backup";
  return words;
}

// Flushes the rows a run prints as they are done: each one on a terminal,
// elsewhere (a pipe, a file) at most every 50 ms, so that a long run costs
// no write per row yet shows its progress. A stopped run flushes at its end.
class RowFlusher {
 public:
  explicit RowFlusher(std::ostream& out) : out_(out), eachRow_(::isatty(STDOUT_FILENO) == 1) {}
  void RowDone() {
    if (!eachRow_) {
      const std::int64_t now = CoarseMilliseconds();
      if (now - last_ < 50) return;
      last_ = now;
    }
    out_.flush();
  }

 private:
  std::ostream& out_;
  bool eachRow_;
  std::int64_t last_ = CoarseMilliseconds();
};

// The journal of a run that renames; null (after saying why) when it cannot
// be written, and then nothing may be renamed.
std::unique_ptr<Journal> StartJournal(FileSystem& fs, const std::string& rule, std::ostream& err) {
  std::string why;
  auto journal = Journal::Begin(fs, DefaultJournalDirectory(), RunHeader{Frontend::Cli, rule, {}}, &why);
  if (!journal)
    err << "ulmaro-rename: 无法写入执行日志，未改名 cannot write the run journal, nothing renamed: "
        << EscapeNative(why) << "\n";
  return journal;
}

// Journals a file a content run rewrote, with its backup when one was asked for.
void JournalRewrite(Journal& journal, const QueueItem& row, bool backup) {
  const auto path = NativePathOf(row);
  const auto copy = backup ? GbToNative(BackupName(row)) : std::nullopt;
  if (path) journal.Rewritten(*path, copy ? NativePath(*copy) : NativePath());
}

// Ends the journal and gives the exit status of the run.
int FinishRun(Journal& journal, const ExecutionReport& report, bool anyFailed, std::ostream& err) {
  const bool journaled = journal.Finish(report.stopped);
  if (!journaled)
    err << "ulmaro-rename: 执行日志未能写完 the run journal could not be completed: "
        << EscapeNative(journal.FilePath()) << "\n";
  if (report.stopped) return 128 + (stopSignal != 0 ? static_cast<int>(stopSignal) : SIGINT);
  return anyFailed || !journaled ? 1 : 0;
}

// Rename by list and content replacement: the queue is the PATHs.
int RunLists(const Options& o, RenameQueue& rows, const std::vector<Gathered>& entries, FileSystem& fs,
             std::ostream& out, std::ostream& err) {
  const bool renameMode = std::string(o.rule->name) == "list";
  if (!o.has("old-list") || !o.has("new-list"))
    return BadUsage(err, std::string(o.rule->name) + " needs --old-list and --new-list");
  const auto olds = ReadList(fs, o, "old-list", err);
  const auto news = olds ? ReadList(fs, o, "new-list", err) : std::nullopt;
  if (!olds || !news) return 2;
  // Every pair needs its partners; refuse before anything is touched.
  switch (CheckListLengths(olds->size(), news->size(), rows.size(), renameMode)) {
    case ListShortfall::NewList:
      return BadUsage(err, "the new list has fewer lines than the old list");
    case ListShortfall::Queue: return BadUsage(err, "fewer PATHs than lines in the old list");
    case ListShortfall::None: break;
  }
  const bool apply = o.has("apply");

  if (renameMode) {
    const ListRenamePreview preview = PreviewListRename(rows, {*olds, *news}, fs);
    if (!apply) {
      bool anyFailing = false;
      for (std::size_t i = 0; i < preview.renames.size(); ++i) {
        const PlannedRename& r = preview.renames[i];
        out << EscapeGb(r.from) << '\t' << EscapeGb(r.to) << '\n';
        const RowVerdict v = preview.verdicts[i];
        anyFailing |= IsFailing(v);
        if (IsFailing(v) || IsWarning(v))
          PrintReason(err, EscapeGb(r.from), r.to, VerdictReason(v), VerdictReasonEnglish(v));
      }
      return anyFailing ? 1 : 0;
    }
    const Renaming guard;
    const auto journal = StartJournal(fs, RuleInWords(o), err);
    if (!journal) return 1;
    bool anyFailed = false;
    // Each row prints as it is done, so a stopped run shows what it did.
    RowFlusher flusher(out);
    const auto report = RenameByList(
        rows, *olds, *news, o.has("backup"), fs,
        [&](std::size_t done, std::size_t) {
          const std::size_t i = done - 1;
          if (i >= preview.renames.size()) return;
          const PlannedRename& r = preview.renames[i];
          const bool ok = rows[i].Result == RowResult::Succeeded;
          anyFailed |= !ok;
          out << EscapeGb(r.from) << '\t' << EscapeGb(r.to) << '\t' << (ok ? "成功" : "失败") << '\n';
          flusher.RowDone();
          if (!ok)
            PrintReason(err, EscapeGb(r.from), r.to, RenameReason(rows[i].Failure),
                        RenameReasonEnglish(rows[i].Failure));
        },
        journal.get(), [](std::size_t) { return stopSignal == 0; });
    for (const Bytes& line : report.Lines(rows)) err << "ulmaro-rename: " << EscapeGb(line) << "\n";
    return FinishRun(*journal, report, anyFailed, err);
  }

  std::vector<Pair> pairs;
  for (std::size_t i = 0; i < olds->size(); ++i) pairs.emplace_back((*olds)[i], (*news)[i]);
  const DirectoryTest isDirectory = [&](std::size_t i) { return entries[i].isDirectory; };
  if (!apply) {
    const ContentPreview preview = PreviewContent(rows, pairs, isDirectory, fs);
    for (const ContentChange& c : preview.changes)
      out << EscapeNative(entries[c.row].name()) << '\t' << c.replacements << '\n';
    if (preview.error) {
      err << "ulmaro-rename: " << EscapeGb(*preview.error) << "\n";
      return 1;
    }
    return 0;
  }
  const Renaming guard;
  const auto journal = StartJournal(fs, RuleInWords(o), err);
  if (!journal) return 1;
  std::vector<ContentNote> notes;
  const auto error = ReplaceInFiles(
      rows, pairs, o.has("backup"), fs, isDirectory,
      [&](std::size_t done, std::size_t) {
        out << EscapeNative(entries[done - 1].name()) << "\t成功\n";
      },
      &notes);
  for (const ContentNote& note : notes) err << "ulmaro-rename: " << EscapeGb(note.text) << "\n";
  // Which files changed is not told: each file is journaled with its copy,
  // and undo puts back only files still as the run left them.
  for (std::size_t i = 0; i < rows.size(); ++i)
    if (!entries[i].isDirectory) JournalRewrite(*journal, rows[i], o.has("backup"));
  if (!journal->Finish())
    err << "ulmaro-rename: 执行日志未能写完 the run journal could not be completed: "
        << EscapeNative(journal->FilePath()) << "\n";
  if (error) {
    err << "ulmaro-rename: " << EscapeGb(*error) << "\n";
    return 1;
  }
  return 0;
}

// The options of edit MODE, checked as the window checks them.
std::string EditOptionsOf(const Options& o, ContentPageOptions& x) {
  std::string problem;
  const std::string_view mode = o.positional.at(0);
  if (mode == "delete") x.operation = ContentOperation::Delete;
  else if (mode == "insert") x.operation = ContentOperation::Insert;
  else if (mode == "extract") x.operation = ContentOperation::Extract;
  else return "unknown edit mode: " + std::string(mode) + " (delete, insert or extract)";
  const auto number = [&](const char* key, bool& ticked, std::int64_t& value) {
    ticked = o.has(key);
    value = Number(o, key, problem).value_or(0);
  };
  number("from-line", x.fromLine, x.fromLineValue);
  number("to-line", x.toLine, x.toLineValue);
  number("from-char", x.fromChar, x.fromCharValue);
  number("to-char", x.toChar, x.toCharValue);
  x.fromEnd = o.has("from-end");
  x.trim = o.has("trim");
  x.dropBlank = o.has("drop-blank");
  x.text = Arg(o, "text", problem);
  if (!problem.empty()) return problem;
  const bool del = x.operation == ContentOperation::Delete;
  const bool ins = x.operation == ContentOperation::Insert;
  if ((x.trim || x.dropBlank) && !del) return "--trim and --drop-blank go with delete";
  if (o.has("text") && !ins) return "--text goes with insert";
  if (ins && (x.toChar || x.toLine)) return "insert takes no --to-line or --to-char";
  if (x.operation == ContentOperation::Extract && x.toLine) return "extract takes no --to-line";
  if (o.has("stat") && !(del || ins)) return "--stat goes with delete and insert";
  if (o.has("stat") && o.has("apply")) return "--stat is a preview; it goes without --apply";
  if (const ContentOptionsError e = CheckContentOptions(x); e != ContentOptionsError::None)
    return EscapeGb(ContentOptionsErrorText(e));
  return {};
}

// A unified diff of two files' lines: one hunk per region of changed lines,
// with 3 lines of context. The edits change lines in place, or take out or
// put in one block, so lines are paired in order between the common start
// and end; a middle of another length is shown as removed, then added.
void PrintDiff(std::ostream& out, const std::string& shownPath, std::string_view before,
               std::string_view after, TextEncoding encoding, std::size_t& removed, std::size_t& added,
               bool print) {
  const std::vector<TextLine> a = SplitTextLines(before), b = SplitTextLines(after);
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head &&
         a[a.size() - 1 - tail] == b[b.size() - 1 - tail])
    ++tail;
  struct Op {
    char kind;
    std::size_t line;  // into a for ' ' and '-', into b for '+'
  };
  std::vector<Op> ops;
  for (std::size_t i = 0; i < head; ++i) ops.push_back({' ', i});
  const std::size_t na = a.size() - head - tail, nb = b.size() - head - tail;
  if (na == nb) {
    for (std::size_t k = head; k < head + na; ++k) {
      if (a[k] == b[k]) {
        ops.push_back({' ', k});
      } else {
        ops.push_back({'-', k});
        ops.push_back({'+', k});
      }
    }
  } else {
    for (std::size_t k = head; k < head + na; ++k) ops.push_back({'-', k});
    for (std::size_t k = head; k < head + nb; ++k) ops.push_back({'+', k});
  }
  for (std::size_t i = a.size() - tail; i < a.size(); ++i) ops.push_back({' ', i});
  for (const Op& op : ops) {
    removed += op.kind == '-';
    added += op.kind == '+';
  }
  if (!print || (removed == 0 && added == 0)) return;

  const auto shown = [&](const std::string& text) {
    return encoding == TextEncoding::Gb18030 ? EscapeGb(text) : EscapeNative(text);
  };
  out << "--- " << shownPath << "\n+++ " << shownPath << "\n";
  constexpr std::size_t kContext = 3;
  std::size_t oldBefore = 0, newBefore = 0;  // lines ahead of ops[i]
  std::size_t i = 0;
  while (i < ops.size()) {
    std::size_t first = i;
    while (first < ops.size() && ops[first].kind == ' ') ++first;
    if (first == ops.size()) break;
    std::size_t last = first;  // the last change of the hunk
    for (std::size_t k = first; k < ops.size() && k <= last + 2 * kContext; ++k)
      if (ops[k].kind != ' ') last = k;
    const std::size_t start = first >= i + kContext ? first - kContext : i;
    const std::size_t end = std::min(ops.size(), last + kContext + 1);
    for (std::size_t k = i; k < start; ++k) {
      ++oldBefore;
      ++newBefore;
    }
    std::size_t oldCount = 0, newCount = 0;
    for (std::size_t k = start; k < end; ++k) {
      oldCount += ops[k].kind != '+';
      newCount += ops[k].kind != '-';
    }
    out << "@@ -" << (oldCount ? oldBefore + 1 : oldBefore) << ',' << oldCount << " +"
        << (newCount ? newBefore + 1 : newBefore) << ',' << newCount << " @@\n";
    for (std::size_t k = start; k < end; ++k) {
      const TextLine& line = ops[k].kind == '+' ? b[ops[k].line] : a[ops[k].line];
      out << ops[k].kind << shown(line.text) << '\n';
      if (line.lineBreak.empty()) out << "\\ No newline at end of file\n";
    }
    oldBefore += oldCount;
    newBefore += newCount;
    i = end;
  }
}

// edit MODE: delete and insert preview or rewrite the files here and return
// the exit status; extract previews the names into the rows and returns
// nullopt, to run like every rule.
std::optional<int> RunEdit(const Options& o, RenameQueue& rows, const std::vector<Gathered>& entries,
                           FileSystem& fs, std::ostream& out, std::ostream& err) {
  ContentPageOptions x;
  const std::string problem = EditOptionsOf(o, x);
  if (!problem.empty()) return BadUsage(err, problem);
  if (x.operation == ContentOperation::Extract) {
    for (const ExtractNote& note : PreviewExtractName(rows, x, fs))
      err << "ulmaro-rename: " << EscapeGb(note.text) << "\n";
    return std::nullopt;
  }
  bool anyFailed = false;
  if (o.has("apply")) {
    const Renaming guard;
    const auto journal = StartJournal(fs, RuleInWords(o), err);
    if (!journal) return 1;
    const auto results = EditFiles(rows, x, o.has("backup"), fs, nullptr);
    for (std::size_t i = 0; i < rows.size(); ++i)
      if (results[i].outcome == EditOutcome::Edited) JournalRewrite(*journal, rows[i], o.has("backup"));
    if (!journal->Finish()) {
      err << "ulmaro-rename: 执行日志未能写完 the run journal could not be completed: "
          << EscapeNative(journal->FilePath()) << "\n";
      anyFailed = true;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const EditResult& r = results[i];
      if (!r.note.empty()) err << "ulmaro-rename: " << EscapeGb(r.note) << "\n";
      const char* said = r.outcome == EditOutcome::Edited    ? "成功"
                         : r.outcome == EditOutcome::Unchanged ? "未改变"
                         : r.outcome == EditOutcome::Failed    ? "失败"
                                                               : nullptr;
      anyFailed |= r.outcome == EditOutcome::Failed;
      if (said) out << EscapeNative(entries[i].name()) << '\t' << said << '\n';
    }
    return anyFailed ? 1 : 0;
  }
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (entries[i].isDirectory) continue;
    const NativePath path(entries[i].path);
    const Bytes shownGb = rows[i].Path + "/" + rows[i].OriginalName;
    const auto content = fs.ReadFile(path);
    if (!content) {
      err << "ulmaro-rename: " << EscapeGb(texts::CannotRead(shownGb)) << "\n";
      anyFailed = true;
      continue;
    }
    if (IsOfficeDocument(path, *content)) {
      err << "ulmaro-rename: " << EscapeGb(shownGb + GbText("：不支持Office文件内容替换，跳过")) << "\n";
      continue;
    }
    StringRewriteIo io(*content);
    EncodingDecider::Choice choice;
    const FileStatus s = RangeEditFile(io, x, nullptr, &choice);
    if (s == FileStatus::NotText) {
      err << "ulmaro-rename: " << EscapeGb(shownGb + GbText("：不是文本文件，跳过")) << "\n";
      continue;
    }
    if (s == FileStatus::Unchanged) continue;
    if (s != FileStatus::Done) {
      err << "ulmaro-rename: " << EscapeGb(texts::CannotRead(shownGb)) << " (" << FileStatusText(s)
          << ")\n";
      anyFailed = true;
      continue;
    }
    std::size_t removed = 0, added = 0;
    const bool stat = o.has("stat");
    PrintDiff(out, EscapeNative(path), *content, io.output(), choice.encoding, removed, added, !stat);
    if (stat) out << EscapeNative(entries[i].name()) << "\t-" << removed << "\t+" << added << '\n';
  }
  return anyFailed ? 1 : 0;
}

}  // namespace

std::string EscapeNative(std::string_view bytes) {
  if (PrintsAsIs(bytes)) return std::string(bytes);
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
  if (PrintsAsIs(gb)) return std::string(gb);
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

namespace {

std::ostream& operator<<(std::ostream& o, AsNative a) {
  const std::string_view bytes = a.name.bytes();
  if (PrintsAsIs(bytes)) return o.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return o << EscapeNative(bytes);
}

std::ostream& operator<<(std::ostream& o, AsGb a) {
  if (PrintsAsIs(a.text)) return o.write(a.text.data(), static_cast<std::streamsize>(a.text.size()));
  return o << EscapeGb(a.text);
}

const char* UndoReasonChinese(const UndoRow& r) {
  switch (r.status) {
    case UndoStatus::Restored:
    case UndoStatus::AlreadyRestored: return "";
    case UndoStatus::Gone: return "已不存在";
    case UndoStatus::Replaced: return "已被别的文件或目录代替";
    case UndoStatus::OldNameTaken: return "原名已被占用";
    case UndoStatus::Failed: return "改回原名失败";
    case UndoStatus::Changed: return "执行后已被修改或备份已不在";
  }
  return "";
}

const char* UndoReasonEnglish(const UndoRow& r) {
  switch (r.status) {
    case UndoStatus::Restored:
    case UndoStatus::AlreadyRestored: return "";
    case UndoStatus::Gone: return "nothing under the new name any more";
    case UndoStatus::Replaced: return "another entry holds the new name now";
    case UndoStatus::OldNameTaken: return "another entry holds the old name now";
    case UndoStatus::Failed: return r.rename == RenameStatus::Done ? "failed" : RenameReasonEnglish(r.rename);
    case UndoStatus::Changed: return "changed since the run, or its backup is gone";
  }
  return "";
}

int RunHistory(const Args& args, std::ostream& out, std::ostream& err) {
  if (args.size() > 1) {
    if (args[1] == "--help" || args[1] == "-h") {
      out << "用法 Usage: ulmaro-rename history\n"
             "列出日志中的各次执行，最新的在前 lists the journaled runs, newest first, one per line:\n"
             "ID<TAB>TIME (UTC)<TAB>DIRECTORY<TAB>ROWS<TAB>RENAMED<TAB>FAILED<TAB>RESULT<TAB>FRONT END<TAB>RULE\n";
      return 0;
    }
    return BadUsage(err, "history takes no arguments");
  }
  std::vector<std::string> warnings;
  std::string refused;
  const auto runs = ListRuns(DefaultJournalDirectory(), &warnings, &refused);
  if (!refused.empty()) {
    err << "ulmaro-rename: " << EscapeNative(refused) << "\n";
    return 1;
  }
  for (const std::string& w : warnings) err << "ulmaro-rename: " << EscapeNative(w) << "\n";
  for (const RunSummary& r : runs) {
    if (!r.damaged.empty()) {
      out << r.id << "\t\t\t\t\t\tdamaged\t\t\n";
      continue;
    }
    std::string result = RunEndName(r.end);
    if (r.rewritten > 0) result += ", " + std::to_string(r.rewritten) + " files rewritten";
    if (!r.undoes.empty()) result += ", undo of " + r.undoes;
    if (r.left.value_or(0) > 0) result += ", " + std::to_string(*r.left) + " not back";
    if (!r.undoneBy.empty()) result += ", undone by " + r.undoneBy;
    out << r.id << '\t' << r.time << '\t' << EscapeNative(r.directory) << '\t' << r.rows << '\t'
        << r.renamed << '\t' << r.failed << '\t' << result << '\t' << r.frontend << '\t'
        << EscapeNative(r.rule) << '\n';
  }
  return 0;
}

int RunUndo(const Args& args, FileSystem& fs, std::ostream& out,
            std::ostream& err) {
  bool apply = false;
  std::string id;
  bool onlyPaths = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string a(args[i]);
    if (!onlyPaths && (a == "--help" || a == "-h")) {
      out << "用法 Usage: ulmaro-rename undo [ID] [--apply]\n"
             "预览撤销最近一次（或 ID 开头的那次）执行；--apply 执行撤销。\n"
             "Previews the undo of the last run (or of the run whose id begins with ID, see\n"
             "ulmaro-rename history): \"name now<TAB>name to restore\" per row. --apply renames each\n"
             "entry back (never replacing anything, only when it is still the entry the run renamed)\n"
             "and prints \"name now<TAB>name restored<TAB>成功|失败\"; a reason on stderr per\n"
             "skipped row. Exit status 1 when a row is or would be skipped, or the run was undone\n"
             "already; 130/143 when stopped by SIGINT/SIGTERM (the undo journal says how far it got).\n";
      return 0;
    }
    if (!onlyPaths && a == "--apply") apply = true;
    else if (!onlyPaths && a == "--") onlyPaths = true;
    else if (!onlyPaths && a.rfind("-", 0) == 0) return BadUsage(err, "unknown option for undo: " + a);
    else if (id.empty()) id = a;
    else return BadUsage(err, "undo takes one ID");
  }
  UndoOptions options;
  options.apply = apply;
  options.frontend = Frontend::Cli;
  options.stop = [] { return stopSignal != 0; };
  bool anySkipped = false;
  RowFlusher flusher(out);
  options.onRow = [&](const UndoRow& r) {
    const bool ok = r.status == UndoStatus::Restored || r.status == UndoStatus::AlreadyRestored;
    anySkipped |= !ok;
    out << EscapeNative(r.from) << '\t' << EscapeNative(r.to);
    if (apply) out << '\t' << (ok ? "成功" : "失败");
    out << '\n';
    flusher.RowDone();
    if (!ok)
      err << "ulmaro-rename: " << EscapeNative(r.from) << " → " << EscapeNative(r.to) << ": "
          << UndoReasonChinese(r) << " (" << UndoReasonEnglish(r) << ")\n";
  };
  std::vector<std::string> warnings;
  std::optional<Renaming> guard;
  if (apply) guard.emplace();
  const UndoReport report = UndoRun(fs, DefaultJournalDirectory(), id, options, &warnings);
  for (const std::string& w : warnings) err << "ulmaro-rename: skipped " << EscapeNative(w) << "\n";
  if (!report.error.empty()) {
    err << "ulmaro-rename: " << EscapeNative(report.error) << "\n";
    return 1;
  }
  if (report.nothingToUndo) {
    err << "ulmaro-rename: 没有可撤销的执行 nothing to undo\n";
    return 1;
  }
  if (!report.alreadyUndoneBy.empty()) {
    err << "ulmaro-rename: 这次执行已撤销 run " << report.runId << " was undone already by "
        << report.alreadyUndoneBy << "\n";
    return 1;
  }
  if (report.stopped) return 128 + static_cast<int>(stopSignal);
  return anySkipped ? 1 : 0;
}

int RunCliUnguarded(const Args& args, FileSystem& fs, std::ostream& out,
                    std::ostream& err) {
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    out << GeneralHelp();
    return 0;
  }
  if (!args.empty() && args[0] == "--version") {
    out << "ulmaro-rename " ULMARO_VERSION "\n";
    return 0;
  }
  if (!args.empty() && args[0] == "history") return RunHistory(args, out, err);
  if (!args.empty() && args[0] == "undo") return RunUndo(args, fs, out, err);
  std::string problem;
  const auto options = Parse(args, problem);
  if (!options) return BadUsage(err, problem);
  const Options& o = *options;
  if (o.help) {
    out << RuleHelp(*o.rule);
    return 0;
  }
  const bool convert = std::string(o.rule->name) == "convert";
  const bool edit = std::string(o.rule->name) == "edit";
  if (convert && o.positional.empty()) return BadUsage(err, "convert needs a MODE");
  if (edit && o.positional.empty()) return BadUsage(err, "edit needs delete, insert or extract");
  const std::size_t firstPath = convert || edit ? 1 : 0;
  if (o.positional.size() <= firstPath) return BadUsage(err, "no PATH given");
  if (o.has("backup") && !o.has("apply")) return BadUsage(err, "--backup needs --apply");

  std::vector<Gathered> entries;
  RenameQueue rows;
  entries.reserve(o.positional.size() - firstPath);
  rows.reserve(o.positional.size() - firstPath);
  // Only a preview checks the new names against the listing read here.
  fs.KeepListings(!o.has("apply"));
  // PATHs mostly share a directory: it is converted once per run of them,
  // and its rows share that copy.
  SharedBytes dirGb;
  bool dirExact = true;
  KindLookup kinds(fs);
  PathSplitter paths(fs);
  // First the rows, while the listing of a long run of PATHs in one
  // directory is read alongside; then what each entry is, in order.
  std::size_t split = o.positional.size();  // the first PATH that names no entry
  // Each directory with the first of its run of rows, for the second pass.
  std::vector<std::pair<std::size_t, NativePath>> runs;
  for (std::size_t i = firstPath; i < o.positional.size(); ++i) {
    const std::string_view p = o.positional[i];  // a PATH is native as given
    const auto name = paths.Of(NativeView(p));
    if (!name) {
      split = i;
      break;
    }
    if (paths.DirectoryChanged()) {
      dirGb = SharedBytes(NativeToGbMarked(paths.dir(), dirExact));
      runs.emplace_back(rows.size(), paths.dir());
      // A run of PATHs in one directory long enough to be listed: the
      // listing starts with its first PATH.
      if (i + KindLookup::kListAfter <= o.positional.size()) {
        const std::string_view dirPart = PathSplitter::Split(p).first;
        bool sameDirectory = true;
        for (std::size_t k = 1; k < KindLookup::kListAfter && sameDirectory; ++k)
          sameDirectory = PathSplitter::Split(o.positional[i + k]).first == dirPart;
        if (sameDirectory) kinds.Prefetch(paths.dir());
      }
    }
    QueueItem& item = rows.emplace_back();
    bool nameExact;
    item.Path = dirGb;
    item.OriginalName = NativeToGbMarked(*name, nameExact);
    item.Undecodable = !dirExact || !nameExact;
    // The name is the end of its PATH, past any trailing "/".
    const std::string_view n = name->bytes();
    entries.emplace_back(NativeView(p.substr(0, n.data() + n.size() - p.data())));
  }
  const std::string rule = o.rule->name;
  const bool renameRule = rule != "list" && rule != "content" && !edit;
  // What each entry is, in order; the first PATH that names none, if any.
  bool anyDirectory = false;
  const auto findKinds = [&]() -> std::size_t {
    std::size_t run = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (run + 1 < runs.size() && runs[run + 1].first == i) ++run;
      Gathered& e = entries[i];
      std::optional<FileId> id;
      const EntryKind kind = kinds.Of(e.path, runs[run].second, e.name(), id);
      if (kind == EntryKind::Missing) return firstPath + i;
      e.Found(kind == EntryKind::Directory, id);
      anyDirectory |= e.isDirectory;
    }
    return split;
  };
  // A run that executes at once needs no verdicts: each row fails or
  // succeeds on disk, with its reason, as it comes. While the listing is
  // still being read, its names are made alongside, each entry taken for a
  // file; only replace tells directories apart, and it makes them again
  // below should there be any.
  JudgeScope none = JudgeScope::Nothing();
  const bool early = renameRule && o.has("apply") && kinds.Reading();
  std::size_t missing;
  if (early) {
    std::future<std::size_t> found;
    try {
      found = std::async(std::launch::async, findKinds);
    } catch (const std::system_error&) {
      // No thread to spare: one after the other.
    }
    problem = PreviewRule(o, rows, [](std::size_t) { return false; }, fs, &none);
    missing = found.valid() ? found.get() : findKinds();
  } else {
    missing = findKinds();
  }
  if (missing < o.positional.size()) return BadUsage(err, "not an entry: " + EscapeNative(o.positional[missing]));
  kinds.Release();

  if (rule == "list" || rule == "content") return RunLists(o, rows, entries, fs, out, err);

  if (edit) {
    if (const auto code = RunEdit(o, rows, entries, fs, out, err)) return *code;
  } else {
    if (!early || (rule == "replace" && !o.has("extension") && anyDirectory))
      problem = PreviewRule(o, rows, [&](std::size_t i) { return entries[i].isDirectory; }, fs,
                            o.has("apply") ? &none : nullptr);
    if (!problem.empty()) return BadUsage(err, problem);
  }

  if (!o.has("apply")) {
    bool anyFailing = false;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      out << AsNative{entries[i].name()} << '\t' << AsGb{rows[i].NewName} << '\n';
      const RowVerdict v = rows[i].Verdict;
      anyFailing |= IsFailing(v);
      if (IsFailing(v) || IsWarning(v))
        PrintReason(err, EscapeNative(entries[i].name()), rows[i].NewName, VerdictReason(v),
                    VerdictReasonEnglish(v));
    }
    return anyFailing ? 1 : 0;
  }

  const Renaming guard;
  const auto journal = StartJournal(fs, RuleInWords(o), err);
  if (!journal) return 1;
  bool anyFailed = false;
  RowFlusher flusher(out);
  const auto report = ExecuteQueue(
      rows, o.has("backup"), fs,
      [&](std::size_t done, std::size_t) {
        const std::size_t i = done - 1;
        const bool ok = rows[i].Result == RowResult::Succeeded;
        anyFailed |= !ok;
        out << AsNative{entries[i].name()} << '\t' << AsGb{rows[i].NewName} << '\t'
            << (ok ? "成功" : "失败") << '\n';
        flusher.RowDone();
        if (!ok)
          PrintReason(err, EscapeNative(entries[i].name()), rows[i].NewName,
                      RenameReason(rows[i].Failure), RenameReasonEnglish(rows[i].Failure));
      },
      journal.get(), [](std::size_t) { return stopSignal == 0; },
      // The identity read with the PATH (or its listing) spares the journal a
      // second look; without one the journal looks itself.
      [&](std::size_t i) -> std::optional<std::optional<FileId>> {
        if (const auto id = entries[i].id()) return id;
        return std::nullopt;
      });
  for (const Bytes& line : report.Lines(rows)) err << "ulmaro-rename: " << EscapeGb(line) << "\n";
  return FinishRun(*journal, report, anyFailed, err);
}

}  // namespace

void CatchStopSignals() {
  struct sigaction action = {};
  action.sa_handler = RequestStop;
  action.sa_flags = SA_RESTART;  // only a flag is set: output carries on
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A reader of the rows that goes away (| head) stops the run the same way.
  sigaction(SIGPIPE, &action, nullptr);
}

int RunCli(const Args& args, FileSystem& fs, std::ostream& out, std::ostream& err) {
  // Out of memory or any other surprise ends the run with a message, never
  // with an abort.
  try {
    return RunCliUnguarded(args, fs, out, err);
  } catch (const std::exception& e) {
    err << "ulmaro-rename: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace ulmaro
