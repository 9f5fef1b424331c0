#pragma once
// The commands the dispatcher hands a run to.

#include <ostream>

#include "cli/Arguments.h"
#include "cli/Paths.h"
#include "platform/FileSystem.h"

namespace ulmaro {

// Whether the rule gives new names by a rule of its own (replace, insert...).
bool IsNameRule(const RuleSpec& rule);
// A name rule over the PATHs: previews or renames. Returns the exit status.
int RunNameRule(const Options& o, PathRows& paths, FileSystem& fs, std::ostream& out, std::ostream& err);
// Prints the rows' new names and their verdicts, or with --apply renames;
// the rows hold their new names. Returns the exit status.
int ShowOrRename(const Options& o, PathRows& paths, FileSystem& fs, std::ostream& out, std::ostream& err);

// list and content: the two lists over the PATHs.
int RunListRule(const Options& o, PathRows& paths, FileSystem& fs, std::ostream& out, std::ostream& err);

// edit MODE over the PATHs.
int RunEdit(const Options& o, PathRows& paths, FileSystem& fs, std::ostream& out, std::ostream& err);

// info PATH...: what each file holds for a template. The arguments from
// the command's name on.
int RunInfo(const Args& args, FileSystem& fs, std::ostream& out, std::ostream& err);

// history and undo: the arguments from the command's name on.
int RunHistory(const Args& args, std::ostream& out, std::ostream& err);
int RunUndo(const Args& args, FileSystem& fs, std::ostream& out, std::ostream& err);

}  // namespace ulmaro
