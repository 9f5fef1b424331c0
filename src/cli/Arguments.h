#pragma once
// The rules of the command line, their options, and the parsing of the
// arguments that name one.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Cli.h"
#include "text/Bytes.h"

namespace ulmaro {

struct OptionSpec {
  const char* name;  // without "--"
  bool takesValue;
};

// One rule: its options and its help. Adding a rule is one entry of
// RuleTable plus the reading of its options where its command runs.
struct RuleSpec {
  const char* name;
  // The word that follows the rule's name (convert MODE, edit delete), or
  // null for a rule that takes none.
  const char* mode;
  std::vector<OptionSpec> options;
  std::string synopsis;  // the line of the overview
  std::string help;      // what RULE --help adds
  bool countsBytes;      // its positions are bytes: RULE --help explains them
};

const std::vector<RuleSpec>& RuleTable();
// The options every rule takes for gathering and ordering its PATHs.
const std::vector<OptionSpec>& PathOptions();

// The arguments that name a rule, parsed.
struct Options {
  const RuleSpec* rule = nullptr;
  std::map<std::string, std::string> values;  // name without "--" -> value ("" for flags)
  // The rule's mode, empty for a rule without one (or when none was given).
  std::string_view mode;
  // The PATHs, inside the arguments (which outlive the run): a pointer
  // each, as a run may name a million.
  std::vector<const char*> paths;
  bool help = false;
  bool has(const std::string& k) const { return values.count(k) > 0; }
};

// The arguments from the rule's name on; nullopt with `problem` set for bad
// usage.
std::optional<Options> ParseArguments(const Args& args, std::string& problem);

// The value of an integer option, if given; else nullopt, and `problem`
// (when still empty) says why when it was given but is no integer from
// `lowest` to `highest`.
std::optional<std::int32_t> IntegerOption(const Options& o, const std::string& key, std::string& problem,
                                          std::int32_t lowest = INT32_MIN, std::int32_t highest = INT32_MAX);
// The value of a text option in GB18030 ("" when not given); `problem`
// (when still empty) says so when it is not UTF-8.
Bytes TextOption(const Options& o, const std::string& key, std::string& problem);

// The rule as typed, without its PATHs: the journal's rule in words.
std::string RuleInWords(const Options& o);

}  // namespace ulmaro
