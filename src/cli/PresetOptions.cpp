/*
 * Fills a rule's untyped options from a saved preset, and lists the saved presets. Both read the
 * store from the default configuration directory afresh. FillFromPreset walks kPresetOptionKeys,
 * where each key ties one value of a preset page to one option of one rule. A key may also be
 * limited to a mode, a group, or a tick box on the page. Options typed on the command line always
 * win, because keys for options already present are skipped.
 */
#include "cli/PresetOptions.h"

#include <set>
#include <string_view>

#include "cli/Output.h"
#include "platform/PrivateConfig.h"
#include "presets/PresetKeys.h"
#include "presets/Presets.h"

namespace ulmaro {

namespace {

bool Ticked(const PresetPage& page, std::string_view key) {
  const auto it = page.find(key);
  // A box counts as ticked only when its value is exactly "1"; a missing key counts as unticked.
  return it != page.end() && it->second == "1";
}

bool RuleTakes(const RuleSpec& rule, std::string_view option) {
  for (const OptionSpec& spec : rule.options)
    if (option == spec.name) return true;
  return false;
}

}  // namespace

std::string FillFromPreset(Options& o) {
  if (!o.has("preset")) return {};
  const std::string& name = o.values.at("preset");
  PresetStore store(DefaultConfigDirectory());
  store.Reload();
  const PresetSettings* settings = store.Find(name);
  if (!settings) {
    std::string problem = "no preset named \"" + name + "\" (ulmaro-rename presets lists them)";
    if (!store.Problem().empty()) problem += "; " + store.Problem();
    return problem;
  }
  // The groups typed on the command line keep the other groups' options out.
  std::set<int> typedGroups;
  for (const PresetOptionKey& k : kPresetOptionKeys)
    if (k.rule == o.rule->name && k.group != 0 && o.has(std::string(k.option))) typedGroups.insert(k.group);
  for (const PresetOptionKey& k : kPresetOptionKeys) {
    const std::string option(k.option);
    if (k.rule != o.rule->name || !RuleTakes(*o.rule, k.option) || o.has(option)) continue;
    if (!k.mode.empty() && k.mode != o.mode) continue;
    // Once any group is typed, keys of the other groups are skipped, but ungrouped keys still
    // fill.
    if (k.group != 0 && !typedGroups.empty() && !typedGroups.count(k.group)) continue;
    const auto page = settings->find(k.page);
    if (page == settings->end()) continue;
    if ((!k.when.empty() && !Ticked(page->second, k.when)) || (!k.unless.empty() && Ticked(page->second, k.unless)))
      continue;
    const auto value = page->second.find(k.key);
    if (value == page->second.end()) continue;
    // A value option takes the stored text. A flag is set, with an empty value, only when the
    // stored value is "1".
    if (!k.flag) o.values.emplace(option, value->second);
    else if (value->second == "1") o.values.emplace(option, "");
  }
  return {};
}

int RunPresets(const Args& args, std::ostream& out, std::ostream& err) {
  // Any argument after "presets" is either --help or bad usage.
  if (args.size() > 1) {
    if (args[1] == "--help") {
      out << "用法 Usage: ulmaro-rename presets\n"
             "列出保存的方案 lists the saved presets, one per line: \"名称<TAB>页面\" \"name<TAB>pages\"\n"
             "(replace, numbering, conversion, list, content; window: the rule in use).\n";
      return 0;
    }
    return BadUsage(err, "presets takes no arguments");
  }
  PresetStore store(DefaultConfigDirectory());
  store.Reload();
  // A store problem ends the listing with status 1. FillFromPreset instead mentions the problem
  // only when the named preset is not found.
  if (!store.Problem().empty()) {
    err << "ulmaro-rename: " << store.Problem() << "\n";
    return 1;
  }
  for (const std::string& name : store.Names()) {
    out << EscapeNative(name) << '\t';
    std::string pages;
    // The page names are joined with "," in the preset's own map order; escaping keeps each preset
    // on one line.
    for (const auto& [page, values] : *store.Find(name)) pages += (pages.empty() ? "" : ",") + page;
    out << EscapeNative(pages) << '\n';
  }
  return 0;
}

}  // namespace ulmaro
