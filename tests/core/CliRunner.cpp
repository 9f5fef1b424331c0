#include "CliRunner.h"

#include <cstdlib>
#include <sstream>

#include "cli/Cli.h"
#include "platform/PosixFileSystem.h"

using namespace ulmaro;

CliRun Cli(const TempDir& d, std::vector<std::string> args) {
  PosixFileSystem fs;
  const NativePath before = fs.CurrentDirectory();
  fs.SetCurrentDirectory(d.native());
  std::ostringstream out, err;
  const int status = RunCli(Args(args.begin(), args.end()), fs, out, err);
  fs.SetCurrentDirectory(before);
  return {status, out.str(), err.str()};
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  if (const char* old = std::getenv(name)) saved_ = old;
  ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (saved_)
    ::setenv(name_, saved_->c_str(), 1);
  else
    ::unsetenv(name_);
}
