#pragma once
// --preset NAME and the presets command: a rule's options from the settings
// the window saved under a name.

#include <ostream>
#include <string>

#include "cli/Arguments.h"
#include "cli/Cli.h"

namespace ulmaro {

// Fills the options of `o`'s rule that were not typed from its page of the
// preset --preset names. Returns a usage problem, or "".
std::string FillFromPreset(Options& o);

// ulmaro-rename presets: "name<TAB>page,page..." per preset.
int RunPresets(const Args& args, std::ostream& out, std::ostream& err);

}  // namespace ulmaro
