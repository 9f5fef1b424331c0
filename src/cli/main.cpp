#include <malloc.h>

#include <chrono>
#include <iostream>

#include "cli/Cli.h"
#include "platform/PosixFileSystem.h"

int main(int argc, char* argv[]) {
  // One heap for every thread: what the thread that lists a directory frees
  // serves the rest of the run instead of staying with that thread.
  mallopt(M_ARENA_MAX, 1);
  std::ios::sync_with_stdio(false);
  ulmaro::CatchStopSignals();
  const ulmaro::Args args(argv + 1, argv + argc);
  // One run lists a directory once: the listing that answers for its PATHs
  // also serves the check of the new names a moment later, however recently
  // the directory changed (a window, living longer, keeps it only when it
  // had settled).
  ulmaro::PosixFileSystem fs(std::chrono::nanoseconds(0));
  const int status = ulmaro::RunCli(args, fs, std::cout, std::cerr);
  std::cout.flush();
  return status;
}
