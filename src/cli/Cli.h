#pragma once
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/FileSystem.h"

namespace ulmaro {

// Makes SIGINT, SIGTERM and SIGPIPE (the reader of the rows went away) stop
// a run that renames before its next row (RunCli then finishes the journal
// and answers 128 + the signal's number); at any other time they end the
// process as usual.
void CatchStopSignals();

// ulmaro-rename: the arguments after the program name. Returns the exit
// status: 0 done, 1 some row failed, 2 bad usage, 130/143 stopped by SIGINT/SIGTERM.
// Each argument must end with a NUL (as argv's and std::string's do).
using Args = std::vector<std::string_view>;
int RunCli(const Args& args, FileSystem& fs, std::ostream& out, std::ostream& err);

// Terminal-safe form of native bytes: bytes that are not valid UTF-8 and
// control characters print as \xHH, a backslash as \\ (one line per entry).
std::string EscapeNative(std::string_view bytes);
inline std::string EscapeNative(NativeView name) { return EscapeNative(name.bytes()); }
// The same for a GB18030 text; bytes that do not form a character print as \xHH.
std::string EscapeGb(std::string_view gb);

}  // namespace ulmaro
