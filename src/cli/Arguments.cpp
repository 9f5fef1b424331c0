/*
 * Describes every command-line rule in one table of names, options and help text, and parses the
 * arguments that name a rule against that table. ParseArguments builds a getopt_long option list
 * from the chosen rule's options, the shared PATH options and --apply, --backup and --help. It
 * gathers the values into a map, the mode and the PATH pointers into Options. IntegerOption and
 * TextOption read single values from that map and report bad ones through a shared problem string,
 * and RuleInWords writes the parsed rule back as text. getopt_long keeps global state, so each
 * parse resets it first.
 */
#include "cli/Arguments.h"

#include <getopt.h>

#include <cstdint>

#include "rules/Conversions.h"
#include "text/Codec.h"
#include "text/IntegerText.h"

namespace ulmaro {

namespace {

// The words of the Chinese text conversions, comma-separated, in lines
// that begin with `indent` and stay within `width` columns.
std::string ChineseTextWords(const std::string& indent, std::size_t width) {
  // A word moves to a new line only when the current line already holds one, so a word wider than
  // `width` still gets a line of its own rather than leaving an empty one.
  std::string text, line = indent;
  const std::size_t n = std::size(kChineseTextConversions);
  for (std::size_t i = 0; i < n; ++i) {
    // Every word but the last carries its comma, so the comma counts toward the width.
    const std::string word = std::string(kChineseTextConversions[i].cliWord) + (i + 1 < n ? "," : "");
    // Example: with an indent of 54 blanks and a width of 100, a line already 94 characters long
    // cannot take a 6-character word, since 94 + 1 + 6 = 101 > 100, so the line is emitted and the
    // word starts the next one.
    if (line.size() > indent.size() && line.size() + 1 + word.size() > width) {
      text += line + "\n";
      line = indent;
    }
    if (line.size() > indent.size()) line += ' ';
    line += word;
  }
  // The last line has no line break; the caller adds it.
  return text + line;
}

// "s2t 简体→繁体, t2s 繁体→简体, ..." in lines of two.
std::string ChineseTextCaptions(const std::string& indent) {
  std::string text;
  const std::size_t n = std::size(kChineseTextConversions);
  for (std::size_t i = 0; i < n; ++i) {
    // Even indexes start a line with the indent, and odd ones end it with ",\n". The last entry
    // ends with "\n" whatever its parity. Example: with five conversions, entries 0 and 1 share a
    // line, 2 and 3 the next, and 4 stands alone.
    if (i % 2 == 0) text += indent;
    text += std::string(kChineseTextConversions[i].cliWord) + " " + std::string(kChineseTextConversions[i].caption);
    text += i + 1 == n ? "\n" : i % 2 == 1 ? ",\n" : ", ";
  }
  return text;
}

}  // namespace

const std::vector<RuleSpec>& RuleTable() {
  // Built once, on the first call, and that is also when the convert help is joined with the
  // generated word lists. FindRule searches the entries in this order, and only insert and delete
  // set countsBytes.
  static const std::vector<RuleSpec> rules = {
      {"replace", nullptr,
       {{"find", true},
        {"with", true},
        {"ignore-case", false},
        {"all", false},
        {"regex", false},
        {"extension", true},
        {"preset", true}, {"reorder", false}},
       "  replace --find T --with T [--ignore-case] [--all] [--regex]\n"
       "                                                      替换 replace text before the extension\n"
       "  replace --extension T                               修改扩展名 give every name a new extension\n",
       "  --find T       要换掉的文字 the text to replace (in a directory's whole name)\n"
       "  --with T       换成的文字 what it becomes; / * \\ ? < > \" | : are dropped from both\n"
       "  --ignore-case  不区分大小写 letters match in either case\n"
       "  --all          全部替换 every occurrence, not only the first\n"
       "  --regex        正则表达式 --find is a regular expression (PCRE2) matched on the decoded\n"
       "                 name: \".\" is one character, also a Chinese one, \\d \\w \\p{Han} know\n"
       "                 Chinese; --with may use $0, $1...$9 and ${name} for the groups, $$ for \"$\".\n"
       "                 模式有误时报告出错的字符位置 a pattern that does not compile names the\n"
       "                 character where it fails (exit 2); a name that takes too many steps keeps\n"
       "                 its name, with a reason on stderr (exit 1)\n"
       "  --extension T  新扩展名 every name gets \".T\" (goes alone)\n",
       false},
      {"insert", nullptr,
       {{"text", true}, {"at", true}, {"append", false}, {"preset", true}, {"reorder", false}},
       "  insert --text T (--at N | --append)                 插入 insert at byte N or before the extension\n",
       "  --text T       要插入的文字 the text to insert\n"
       "  --at N         从第 N 个字节起插入 the text begins at byte N of the name before its\n"
       "                 extension (1 and past the end are the limits)\n"
       "  --append       插在扩展名前 insert just before the extension\n",
       true},
      {"delete", nullptr,
       {{"count", true}, {"at", true}, {"from-end", false}, {"preset", true}, {"reorder", false}},
       "  delete --count N (--at N | --from-end)              删除 delete N bytes at a position or before\n"
       "                                                      the extension\n",
       "  --count N      删除的字节数 how many bytes go\n"
       "  --at N         从第 N 个字节起删除 the first byte that goes; count and position are pulled\n"
       "                 down to fit the shortest name before its extension, as in the window\n"
       "  --from-end     删除扩展名前的 N 个字节 the bytes just before the extension go\n",
       true},
      {"number", nullptr,
       {{"prefix", true},
        {"suffix", true},
        {"keep-name", false},
        {"start", true},
        {"width", true},
        {"step", true},
        {"letters", false},
        {"lower", false},
        {"per-directory", false},
        {"preset", true}, {"reorder", false}},
       "  number [--prefix T] [--suffix T] [--keep-name] [--start T] [--width N] [--step N]\n"
       "         [--letters [--lower]] [--per-directory]      编号 number from 0 (or A, a), width and step 1\n",
       "  --prefix T     编号前的文字 text before the number\n"
       "  --suffix T     编号后的文字 text after the number, before the extension\n"
       "  --keep-name    保留原名 the old name follows the number (no suffix)\n"
       "  --start T      起始值 the first number, or the first letters (A, AZ, ...); every number\n"
       "                 of the run is an integer from -2147483648 to 2147483647\n"
       "  --width N      位数 digits, padded with zeros in front (1 to 999999)\n"
       "  --step N       步长 the number grows by N from entry to entry\n"
       "  --letters      用字母编号 number by letters A..Z, AA, ... (--lower: a..z)\n"
       "  --per-directory  计数按目录重新开始 each directory counts from the start on its own,\n"
       "                 its entries in the order given (with --recursive: each folder's files)\n",
       false},
      {"convert", "MODE",
       {{"separator", true}, {"words", false}, {"initials", false}, {"preset", true}, {"reorder", false}},
       "  convert MODE [--separator C] [--words] [--initials] 转换 MODE: digits-to-chinese,\n"
       "                                                      chinese-to-digits, pinyin, upper, lower,\n"
       "                                                      upper-first, alternate, swap, upper-words,\n" +
           ChineseTextWords("                                                      ", 100) + "\n",
       "  MODE           digits-to-chinese 数字转中文, chinese-to-digits 中文转数字, pinyin 拼音,\n"
       "                 upper 大写, lower 小写, upper-first 首字母大写, alternate 大小写交替,\n"
       "                 swap 大小写互换, upper-words 每个单词首字母大写,\n" +
           ChineseTextCaptions("                 ") +
           "                 中文字形、全半角和 NFC 只改扩展名前的部分 the Chinese script (simplified,\n"
           "                 traditional, Taiwan, Hong Kong), full or half width and Unicode NFC change\n"
           "                 the name before its extension only; gbk-to-utf8 writes names stored in\n"
           "                 GBK on disk anew in UTF-8 (folders too)\n"
           "  --separator C  upper-words 时把空格换成 C turns the spaces between words into C\n"
           "  --words        多音字按词语 pinyin reads the words of its dictionary whole (重庆 →\n"
           "                 ChongQing), not each character alone\n"
           "  --initials     首字母 pinyin keeps each syllable's first letter only\n",
       false},
      {"template", nullptr,
       {{"pattern", true}, {"fallback", true}, {"start", true}, {"step", true}, {"width", true}, {"reorder", false}},
       "  template --pattern P [--fallback mtime] [--start N] [--step N] [--width N]\n"
       "                                                      信息改名 names from dates and photo, video\n"
       "                                                      and music information\n",
       "  --pattern P    命名模式 text and {fields}: {原名} {扩展名} {目录名} {序号} {修改时间}\n"
       "                 {创建时间} {拍摄时间} {相机} {宽度} {高度} {时长} {标题} {艺术家} {专辑}\n"
       "                 {音轨} {年份}, or in English name ext dir counter mtime btime taken camera\n"
       "                 width height duration title artist album track year (any case). A time\n"
       "                 takes a format, {拍摄时间:YYYY年MM月DD日} (YYYY YY MM M DD D hh h mm ss;\n"
       "                 default YYYYMMDD_hhmmss), a number a width, {序号:3}; \"{{\" and \"}}\" are\n"
       "                 braces. A file keeps its extension after what the pattern gives; a\n"
       "                 directory takes the pattern whole. 模式有误时报告出错的字符位置 a pattern that\n"
       "                 does not parse names the character where it fails (exit 2)\n"
       "  --fallback mtime  无拍摄时间时用修改时间 a file without a date taken uses its\n"
       "                 modification time (a warning on stderr); without it such a file keeps\n"
       "                 its name and fails (exit 1), as does a file that lacks any other field\n"
       "  --start N      序号起始值 the first {序号} (default 1)\n"
       "  --step N       序号增量 {序号} grows by N from entry to entry (default 1)\n"
       "  --width N      序号位数 digits of {序号}, padded with zeros (1 to 999999; default 1)\n"
       "\n"
       "ulmaro-rename info PATH... 列出文件中可用的信息 lists what each file holds:\n"
       "\"PATH<TAB>字段 field<TAB>值 value\", times as YYYY-MM-DD hh:mm:ss, 时长 in seconds.\n",
       false},
      {"list", nullptr,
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
       "many as old lines). --backup copies the PATHs, not the entries the list renames.\n",
       false},
      {"content", nullptr,
       {{"old-list", true}, {"new-list", true}},
       "  content --old-list FILE --new-list FILE [--apply]   文件内容替换 replace old[i] by new[i] inside\n"
       "                                                      every text file PATH (each line keeps its\n"
       "                                                      own line break)\n",
       "  --old-list FILE  要换掉的字符串 one old string per line\n"
       "  --new-list FILE  代替的字符串 one new string per line\n"
       "\n"
       "不加 --apply 时列出会改变的文件：\"文件名<TAB>替换次数\"。\n"
       "Without --apply: one line \"name<TAB>replacements\" per file that would change.\n"
       "Each line keeps its own line break. Directories and files holding a zero byte are skipped.\n",
       false},
      {"edit", "delete|insert|extract",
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
       "with a note on stderr. Texts are read as UTF-8 or GB18030, as content replacement decides.\n",
       false},
  };
  // A reference to the static table, valid for the rest of the program.
  return rules;
}
const std::vector<OptionSpec>& PathOptions() {
  // These are appended to every rule's own options when parsing, and RuleInWords writes them after
  // the rule's options.
  static const std::vector<OptionSpec> options = {
      {"sort", true}, {"reverse", false}, {"recursive", false}, {"mask", true}};
  return options;
}

namespace {

// Linear search that returns the first entry with that name, or nullptr when no rule has it.
const RuleSpec* FindRule(const std::string& name) {
  for (const RuleSpec& r : RuleTable())
    if (name == r.name) return &r;
  return nullptr;
}

}  // namespace

// By getopt_long: "--opt=value" or "--opt value". Options come before the
// PATHs: the first argument that is not an option ends them, as "--" does,
// so that a file named like an option (a shell pattern matches "--apply")
// is a PATH. A rule's mode is no PATH: options may follow it.
std::optional<Options> ParseArguments(const Args& args, std::string& problem) {
  if (args.empty()) {
    problem = "no rule given";
    return std::nullopt;
  }
  const std::string first(args[0]);
  // Putting --apply or --backup first earns a hint about where they belong, rather than "unknown
  // rule".
  if (first == "--apply" || first == "--backup" || first.rfind("--apply=", 0) == 0) {
    problem = first + " goes after RULE and its options: ulmaro-rename RULE [OPTIONS] --apply PATH...";
    return std::nullopt;
  }
  Options o;
  o.rule = FindRule(first);
  if (!o.rule) {
    // A first argument that starts with "-" is taken as an option typed before the rule.
    problem = first.rfind("-", 0) == 0 ? "RULE comes first, before " + first
                                        : "unknown rule: " + first;
    return std::nullopt;
  }
  // The order matters: index i in `specs` becomes getopt_long's return value 1000 + i, which is
  // mapped back below. The rule's options come first, then the shared ones, then apply, backup and
  // help.
  std::vector<OptionSpec> specs = o.rule->options;
  const std::vector<OptionSpec>& shared = PathOptions();
  specs.insert(specs.end(), shared.begin(), shared.end());
  specs.push_back({"apply", false});
  specs.push_back({"backup", false});
  specs.push_back({"help", false});
  std::vector<option> longs;
  for (std::size_t i = 0; i < specs.size(); ++i)
    longs.push_back({specs[i].name, specs[i].takesValue ? required_argument : no_argument, nullptr,
                     static_cast<int>(1000 + i)});
  // getopt_long needs a terminating entry of all zeros.
  longs.push_back({nullptr, 0, nullptr, 0});

  // getopt_long leaves the arguments in order ("+"); each ends with a NUL.
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  // args[0], the rule name, takes argv[0]'s place, which getopt_long does not scan as an option.
  // The pointers refer to the callers' strings, so no text is copied.
  for (const std::string_view a : args) argv.push_back(const_cast<char*>(a.data()));
  argv.push_back(nullptr);
  // argc leaves out the trailing null pointer.
  const int argc = static_cast<int>(args.size());

  optind = 0;  // glibc: start a fresh scan
  // With opterr cleared getopt_long prints nothing itself, and every problem is reported through
  // `problem`.
  opterr = 0;
  while (true) {
    // `before` is the index getopt_long will look at next. The first call starts at 1, past the
    // rule name.
    const int before = optind == 0 ? 1 : optind;
    // The "+" stops at the first non-option instead of permuting. The leading ":" makes a missing
    // value return ':' rather than '?'. With no short options declared, any "-x" comes back as an
    // unknown option.
    const int c = getopt_long(argc, argv.data(), "+:", longs.data(), nullptr);
    if (c == -1) {
      // The end, "--" (passed over), or the first argument that is no option.
      const bool optionsEnded = optind > before || optind >= argc;
      // Only the first non-option can become the mode, and only for a rule that takes one. The
      // next non-option ends the options and is the first PATH.
      if (optionsEnded || !o.rule->mode || !o.mode.empty()) break;
      // Taking the mode advances optind, so the scan resumes after it, letting options follow a
      // mode.
      o.mode = argv[static_cast<std::size_t>(optind++)];
      continue;
    }
    // In both error cases below, no value was consumed, so the argument just passed is the
    // offending one.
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
    // --help is kept apart from the values, so repeating it is no error and it never reaches
    // RuleInWords.
    if (std::string(spec.name) == "help") {
      o.help = true;
      continue;
    }
    // Flags store "". A repeated option is refused rather than letting the last one win. Example:
    // "--at 3 --at 5" gives "--at given twice".
    if (!o.values.emplace(spec.name, optarg ? optarg : "").second) {
      problem = std::string("--") + spec.name + " given twice";
      return std::nullopt;
    }
  }
  // A mode after "--" still comes first.
  int next = std::min(optind, argc);
  // When "--" came before the mode, the loop ended without one, so the first argument after "--"
  // becomes the mode here. Example: "edit -- delete a.txt" gives mode "delete" and PATH "a.txt".
  // min() keeps `next` within argc.
  if (o.rule->mode && o.mode.empty() && next < argc) o.mode = argv[static_cast<std::size_t>(next++)];
  o.paths.reserve(static_cast<std::size_t>(argc - next));
  // Each PATH is a pointer into the argument strings, in the order given.
  for (int i = next; i < argc; ++i) o.paths.push_back(argv[static_cast<std::size_t>(i)]);
  return o;
}

// Reads the option through TryStrToInt and returns it only when it lies within [lowest, highest].
// An absent option yields nullopt with `problem` untouched.
std::optional<std::int32_t> IntegerOption(const Options& o, const std::string& key, std::string& problem,
                                          std::int32_t lowest, std::int32_t highest) {
  const auto it = o.values.find(key);
  if (it == o.values.end()) return std::nullopt;
  const auto v = TryStrToInt(it->second);
  if (v && *v >= lowest && *v <= highest) return v;
  // A problem already recorded is kept. This one still fails but adds no message.
  if (!problem.empty()) return std::nullopt;
  // Decimal digits that overflow are an integer all the same: the range is the news.
  std::string_view text = it->second;
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  // Leading blanks and one sign are skipped, so the digit test below sees only the magnitude.
  const bool minus = !text.empty() && text.front() == '-';
  if (!text.empty() && (minus || text.front() == '+')) text.remove_prefix(1);
  // Text that TryStrToInt rejected still counts as an integer when it is all decimal digits. So
  // "99999999999" gets the range message, while "12a" and an empty value get "needs an integer".
  const bool integer = v || (!text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos);
  if (!integer) {
    problem = "--" + key + " needs an integer";
  } else if (lowest == 0 && (v ? *v < 0 : minus)) {
    problem = "--" + key + " cannot be negative";
  } else {
    // Example: for --width with the range 1 to 999999, "0" gives "--width takes an integer from 1
    // to 999999".
    problem = "--" + key + " takes an integer from " + std::to_string(lowest) + " to " + std::to_string(highest);
  }
  return std::nullopt;
}

// Returns the value converted to GB18030. An absent option and a failed conversion both return
// empty bytes, so only `problem` tells them apart.
Bytes TextOption(const Options& o, const std::string& key, std::string& problem) {
  const auto it = o.values.find(key);
  if (it == o.values.end()) return {};
  const auto gb = Utf8ToGb(it->second);
  if (!gb) {
    // An earlier problem is kept rather than overwritten.
    if (problem.empty()) problem = "--" + key + " is not valid UTF-8";
    return {};
  }
  return *gb;
}

// Options are written in table order, not the order typed. They come after the rule name and mode
// and before the shared PATH options and --backup; --apply and --help are never written.
std::string RuleInWords(const Options& o) {
  std::string words = o.rule->name;
  if (!o.mode.empty()) words += " " + std::string(o.mode);
  const auto add = [&](const OptionSpec& spec) {
    const auto it = o.values.find(spec.name);
    if (it == o.values.end()) return;
    words += std::string(" --") + spec.name;
    // A value is wrapped in double quotes as it stands, without escaping. Example: number --start
    // "5" --width "3".
    if (spec.takesValue) words += " \"" + it->second + "\"";
  };
  for (const OptionSpec& spec : o.rule->options)
    if (std::string_view(spec.name) != "preset") add(spec);  // the preset's values are among them
  for (const OptionSpec& spec : PathOptions()) add(spec);
  if (o.has("backup")) words += " --backup";
  return words;
}

}  // namespace ulmaro
