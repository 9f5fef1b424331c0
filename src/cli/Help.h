#pragma once
// What --help prints.

#include <string>

#include "cli/Arguments.h"

namespace ulmaro {

// The line that opens every usage message.
extern const char* const kUsageLine;

// ulmaro-rename --help: every rule and what all runs share.
std::string GeneralHelp();
// ulmaro-rename RULE --help.
std::string RuleHelp(const RuleSpec& r);

}  // namespace ulmaro
