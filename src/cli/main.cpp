#include <iostream>

#include "cli/Cli.h"

int main(int argc, char* argv[]) {
  std::ios::sync_with_stdio(false);
  ulmaro::CatchStopSignals();
  const std::vector<std::string> args(argv + 1, argv + argc);
  const int status = ulmaro::RunCli(args, ulmaro::SystemFileSystem(), std::cout, std::cerr);
  std::cout.flush();
  return status;
}
