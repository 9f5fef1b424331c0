#pragma once
// The names a preset keeps the rule pages' settings under, in one place for
// the window, which saves each setting under the name of its control, and
// the command line, which reads them back into a rule's options.
//
// Values are as the window writes them: a box or radio button "1" when
// ticked ("0" when not), a spin box its number, an edit its text (UTF-8).

#include <string_view>

namespace ulmaro {

// The pages a preset holds.
inline constexpr std::string_view kReplacePresetPage = "replace";  // 替换, 插入 and 删除
inline constexpr std::string_view kNumberingPresetPage = "numbering";
inline constexpr std::string_view kConversionPresetPage = "conversion";
inline constexpr std::string_view kListPresetPage = "list";
inline constexpr std::string_view kContentPresetPage = "content";
// Not a page: the rule in use when the preset was saved, under "rule".
inline constexpr std::string_view kWindowPresetPage = "window";

// One option of a command-line rule and the setting that fills it.
struct PresetOptionKey {
  std::string_view rule;    // the command line's rule
  std::string_view option;  // its option, without "--"
  std::string_view page;
  std::string_view key;
  bool flag;                // a tick: the option is given when the value is "1"
  std::string_view when;    // a tick of the page that must be set, or ""
  std::string_view unless;  // a tick of the page that must not be set, or ""
  std::string_view mode;    // the rule's mode the option serves, or "" for every mode
  // Options of different groups of one rule exclude each other (0: none),
  // so one typed on the command line keeps the other group's out.
  int group;
};

inline constexpr PresetOptionKey kPresetOptionKeys[] = {
    // 替换; 修改扩展名 takes its extension from the replacement's edit.
    {"replace", "find", kReplacePresetPage, "LabeledEdit4", false, "", "CheckBox19", "", 1},
    {"replace", "with", kReplacePresetPage, "LabeledEdit5", false, "", "CheckBox19", "", 1},
    {"replace", "ignore-case", kReplacePresetPage, "CheckBox5", true, "", "CheckBox19", "", 1},
    {"replace", "all", kReplacePresetPage, "CheckBox6", true, "", "CheckBox19", "", 1},
    {"replace", "regex", kReplacePresetPage, "RegexCheck", true, "", "CheckBox19", "", 1},
    {"replace", "extension", kReplacePresetPage, "LabeledEdit5", false, "CheckBox19", "", "", 2},
    // 插入
    {"insert", "text", kReplacePresetPage, "LabeledEdit6", false, "", "", "", 0},
    {"insert", "at", kReplacePresetPage, "SpinEdit3", false, "", "CheckBox7", "", 1},
    {"insert", "append", kReplacePresetPage, "CheckBox7", true, "", "", "", 2},
    // 删除
    {"delete", "count", kReplacePresetPage, "SpinEdit4", false, "", "", "", 0},
    {"delete", "at", kReplacePresetPage, "SpinEdit5", false, "", "CheckBox8", "", 1},
    {"delete", "from-end", kReplacePresetPage, "CheckBox8", true, "", "", "", 2},
    // 编号
    {"number", "prefix", kNumberingPresetPage, "LabeledEdit1", false, "", "", "", 0},
    {"number", "suffix", kNumberingPresetPage, "LabeledEdit2", false, "", "", "", 0},
    {"number", "keep-name", kNumberingPresetPage, "CheckBox2", true, "", "", "", 0},
    {"number", "start", kNumberingPresetPage, "LabeledEdit3", false, "", "", "", 0},
    {"number", "width", kNumberingPresetPage, "SpinEdit1", false, "", "", "", 0},
    {"number", "step", kNumberingPresetPage, "SpinEdit2", false, "", "", "", 0},
    {"number", "letters", kNumberingPresetPage, "RadioButton2", true, "", "", "", 0},
    {"number", "lower", kNumberingPresetPage, "CheckBox3", true, "RadioButton2", "", "", 0},
    {"number", "per-directory", kNumberingPresetPage, "PerDirectoryCheck", true, "", "", "", 0},
    // 转换
    {"convert", "separator", kConversionPresetPage, "Edit1", false, "CheckBox4", "", "upper-words", 0},
    {"convert", "words", kConversionPresetPage, "PinyinWordsCheck", true, "", "", "pinyin", 0},
    {"convert", "initials", kConversionPresetPage, "PinyinInitialsCheck", true, "", "", "pinyin", 0},
};

}  // namespace ulmaro
