/*
 * Builds the bilingual --help texts. GeneralHelp puts the usage lines, every rule's synopsis from
 * RuleTable, the shared notes on preview, --apply, the journal, history and undo, and the shared
 * option blocks into one string. RuleHelp gives one rule its synopsis and help, then appends the
 * same option blocks, so a change to a shared block shows in both texts. Nothing is printed here;
 * callers print the returned strings.
 */
#include "cli/Help.h"

#include <string_view>

namespace ulmaro {

// Defined here with external linkage, so every usage message opens with the same line.
const char* const kUsageLine =
    "用法 Usage: ulmaro-rename RULE [OPTIONS] [--apply [--backup]] [--] PATH...\n";

namespace {

// Appears in the general help, and in a rule's help only when that rule counts bytes.
const char* const kBytesNote =
    "位置和字节数按名称的 GB18030（GBK）编码计算，从 1 起：ASCII 字符占 1，汉字占 2，\n"
    "GBK 以外的字符占 4。\n"
    "Positions and counts are bytes of the name's GB18030 (GBK) form, counted from 1: an ASCII\n"
    "character counts 1, a Chinese character 2, a character outside GBK 4. Example: in\n"
    "\"图片1.jpg\" the \"1\" is byte 5, and delete --count 2 --at 1 removes \"图\".\n";

// The options every rule takes, shown in both the general and the per-rule help.
const char* const kPathOptions =
    "  --sort KEY     排序 put the PATHs in order before the rule: natural (自然顺序), name (按字节\n"
    "                 顺序 the name's bytes), ext (扩展名), mtime (修改时间), btime (创建时间),\n"
    "                 size (大小), taken (拍摄时间 a photo's date taken or a video's creation\n"
    "                 time); entries without the key come last\n"
    "  --reverse      倒序 the other way round (entries without the key still last)\n"
    "  --recursive    含子目录 each PATH that is a directory gives way to the files below it\n"
    "                 (not the directory itself), folder by folder in natural order; links to\n"
    "                 directories are not followed, a folder given twice (or inside another)\n"
    "                 is walked once and its files take the place of the first folder PATH;\n"
    "                 folders that cannot be read are named on stderr and the rest goes ahead\n"
    "  --mask M       文件类型 the names --recursive takes, as the window's mask: \"*.jpg;*.png\",\n"
    "                 letter case ignored (default \"*.*\", every name)\n";

// In a rule's help only when that rule lists a "reorder" option.
const char* const kReorderOption =
    "  --reorder      自动调整顺序 rename in the order the entries free each other's names, so\n"
    "                 that shifts (1→2, 2→3), swaps and rotations go through; a cycle parks one\n"
    "                 entry under a temporary name \".ulmaro-swap-...\" meanwhile; the rows\n"
    "                 print when the run is done\n";

// In a rule's help only when that rule lists a "preset" option.
const char* const kPresetOption =
    "  --preset NAME  方案 the options not typed come from the preset NAME the window saved\n"
    "                 (its page of this rule); options typed here win\n";

}  // namespace

std::string GeneralHelp() {
  std::string h = kUsageLine;
  h += "            ulmaro-rename info PATH...\n"
       "            ulmaro-rename presets\n"
       "            ulmaro-rename history\n"
       "            ulmaro-rename undo [ID] [--apply]\n"
       "            ulmaro-rename RULE --help\n"
       "            ulmaro-rename --help | --version\n\n";
  // One synopsis per rule, in RuleTable's order.
  for (const RuleSpec& r : RuleTable()) h += r.synopsis;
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
  h +=
      "所有规则都接受 Every rule takes:\n";
  h += kPathOptions;
  h +=
      "replace、insert、delete、number 和 convert 还接受 also take:\n";
  h += kPresetOption;
  h += kReorderOption;
  h += "  (template 也接受 --reorder; template takes --reorder too)\n";
  h +=
      "\n"
      "  info PATH...     列出文件中可用于 template 的信息 lists what each file holds for template:\n"
      "                   \"PATH<TAB>字段 field<TAB>值 value\"\n"
      "  presets          列出保存的方案 lists the saved presets: \"名称 name<TAB>页面 pages\"\n"
      "方案保存在 Presets are kept in $XDG_CONFIG_HOME/ulmaro/presets.json (default\n"
      "~/.config/ulmaro/presets.json), where the window saves them.\n"
      "\n";
  h += kBytesNote;
  h +=
      "\n"
      "list 改名的是原名列表中的各项，不论它们是否在 PATH 之中；--backup 备份的是各 PATH。\n"
      "list renames the entries the old list names, even when they are not among the PATHs;\n"
      "--backup copies the PATHs.\n"
      "\n"
      "选项可写成 --opt=value，须写在 PATH 之前：第一个 PATH 之后和 \"--\" 之后的参数都是 PATH\n"
      "（可以 \"-\" 开头）。使用通配符时请先写 \"--\"，或写成 \"./*\"，以免名为 \"--apply\" 之类的\n"
      "文件被当作选项。\n"
      "Options may be written --opt=value and come before the PATHs: every argument after the\n"
      "first PATH, or after \"--\", is a PATH, also one that begins with \"-\". With a shell\n"
      "pattern write \"--\" before it, or \"./*\", so that a file named like an option (\"--apply\")\n"
      "is taken for a PATH.\n"
      "Names print as UTF-8; undecodable bytes and control characters print as \\xHH and a\n"
      "backslash as \\\\, so every entry stays on one line.\n"
      "Exit status: 0 done, 1 some entry fails (or would), 2 bad usage, 130/143 stopped by\n"
      "SIGINT/SIGTERM.\n";
  return h;
}

// Preset is looked for in a first pass and reorder in a second, so preset always comes before
// reorder, whatever order the rule's option table has. Each block is appended once for each option
// entry of that name.
std::string RuleHelp(const RuleSpec& r) {
  std::string h = std::string("用法 Usage: ulmaro-rename ") + r.name + " ...\n" + r.synopsis + "\n";
  h += r.help;
  for (const OptionSpec& spec : r.options)
    if (std::string_view(spec.name) == "preset") h += kPresetOption;
  for (const OptionSpec& spec : r.options)
    if (std::string_view(spec.name) == "reorder") h += kReorderOption;
  h += kPathOptions;
  h +=
      "  --apply        执行改名 rename (without it: preview only)\n"
      "  --backup       先备份 copy each PATH to name~bak.ext first (needs --apply)\n"
      "  --             之后都是 PATH everything after it is a PATH\n";
  // The bytes note is set off by a blank line and added only for rules flagged countsBytes.
  if (r.countsBytes) h += std::string("\n") + kBytesNote;
  return h;
}

}  // namespace ulmaro
