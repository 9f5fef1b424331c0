/*
 * Drives the command line for the tests in two ways. Cli calls RunCli in-process on a
 * PosixFileSystem, and moves the process's current directory into the test folder only for that
 * call. StartIn forks the real program with its standard output on a pipe.
 * ReadStoppingAtTheFirstRow then drains and closes that pipe, and interrupts the child once a full
 * row has arrived. ScopedEnv gives an environment variable back its earlier value, or removes it,
 * when the scope ends.
 */
#include "CliRunner.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>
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
  // The working directory is process-wide, so it is put back before returning; otherwise later
  // calls would resolve names inside this folder.
  fs.SetCurrentDirectory(before);
  return {status, out.str(), err.str()};
}

int StartIn(const TempDir& d, std::vector<std::string>& args, int& stdoutFd) {
  int out[2];
  if (::pipe(out) != 0) return -1;
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::close(out[1]);
    // Exit codes 120 and 121 tell a failed chdir apart from a failed exec in the child's status.
    if (::chdir(d.path().c_str()) != 0) ::_exit(120);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(121);
  }
  ::close(out[1]);
  stdoutFd = out[0];
  return child;
}

std::string ReadStoppingAtTheFirstRow(int fd, int child, bool closeInstead) {
  std::string printed;
  char buf[65536];
  bool signalled = false;
  while (true) {
    const ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    printed.append(buf, static_cast<std::size_t>(got));
    if (!signalled && printed.find('\n') != std::string::npos) {
      signalled = true;
      // Breaking here closes the reading end, so the child's next write into the pipe finds no
      // reader.
      if (closeInstead) break;
      ::kill(child, SIGINT);
    }
  }
  ::close(fd);
  return printed;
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
