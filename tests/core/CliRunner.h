#pragma once
// Running the command line in-process, in a folder of a test, and setting
// the environment it reads for one scope.
#include <optional>
#include <string>
#include <vector>

#include "TempDir.h"

struct CliRun {
  int status;
  std::string out, err;
};

// Runs ulmaro-rename with `args` in `d` (its current directory meanwhile).
CliRun Cli(const TempDir& d, std::vector<std::string> args);

// Starts args[0] with `args` in `d`, its standard output a pipe whose
// reading end comes back in `stdoutFd`; the child's pid, or -1.
int StartIn(const TempDir& d, std::vector<std::string>& args, int& stdoutFd);

// Reads the child's output from `fd` (then closes it); once the first row
// is in, sends SIGINT, or with `closeInstead` stops reading at once.
std::string ReadStoppingAtTheFirstRow(int fd, int child, bool closeInstead);

// Sets an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> saved_;
};
