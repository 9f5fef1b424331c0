#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iostream>

#include "cli/Cli.h"
#include "cli/Output.h"
#include "platform/PosixFileSystem.h"

int main(int argc, char* argv[]) {
  // One heap for every thread: what the thread that lists a directory frees
  // serves the rest of the run instead of staying with that thread.
  mallopt(M_ARENA_MAX, 1);
  // A standard stream the caller closed keeps its number taken (read-only,
  // so that writing fails as it would have): no file the run opens may take
  // the rows or the messages.
  for (int fd = 0; fd <= 2; ++fd)
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF && ::open("/dev/null", O_RDONLY) != fd) return 1;
  std::ios::sync_with_stdio(false);
  ulmaro::CatchStopSignals();
  const ulmaro::Args args(argv + 1, argv + argc);
  // One run lists a directory once: the listing that answers for its PATHs
  // also serves the check of the new names a moment later, however recently
  // the directory changed (a window, living longer, keeps it only when it
  // had settled).
  ulmaro::PosixFileSystem fs(std::chrono::nanoseconds(0));
  ulmaro::DescriptorBuffer rows(STDOUT_FILENO);
  std::ostream out(&rows);
  const int status = ulmaro::RunCli(args, fs, out, std::cerr);
  return ulmaro::FinishOutput(out, rows, std::cerr, status);
}
