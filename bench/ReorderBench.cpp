// Renaming in dependency order, timed: DIR holds a000000.txt ... (as
// bench/run makes them); each is renamed to the next number, the queue in
// ascending order, so every row waits for the one after it. The run is
// journaled into JOURNAL_DIR, as the command line would. Prints the seconds
// of the run alone (journal begun and finished included; reading the
// names and building the queue not).
//   reorder-bench DIR JOURNAL_DIR
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/FileSystem.h"
#include "run/Journal.h"
#include "run/Reorder.h"

using namespace ulmaro;

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: reorder-bench DIR JOURNAL_DIR\n");
    return 2;
  }
  FileSystem& fs = SystemFileSystem();
  const NativePath dir(argv[1]);
  auto entries = fs.ListDirectory(dir);
  if (!entries) return 1;
  std::vector<std::string> names;
  for (const DirEntry& e : *entries) names.push_back(e.name.bytes());
  std::sort(names.begin(), names.end());

  RenameQueue queue;
  queue.reserve(names.size());
  const SharedBytes path(dir.bytes());
  char next[32];
  for (std::size_t i = 0; i < names.size(); ++i) {
    std::snprintf(next, sizeof next, "a%06zu.txt", i + 1);
    QueueItem row;
    row.Path = path;
    row.OriginalName = names[i];
    row.NewName = next;
    queue.push_back(std::move(row));
  }

  const auto t0 = std::chrono::steady_clock::now();
  std::string error;
  auto journal = Journal::Begin(fs, NativePath(argv[2]), RunHeader{Frontend::Cli, "reorder bench", {}}, &error);
  if (!journal) {
    std::fprintf(stderr, "reorder-bench: %s\n", error.c_str());
    return 1;
  }
  ExecuteInDependencyOrder(queue, false, fs, nullptr, journal.get());
  const bool finished = journal->Finish();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::size_t failed = 0;
  for (const QueueItem& row : queue) failed += row.Result != RowResult::Succeeded;
  if (failed || !finished) {
    std::fprintf(stderr, "reorder-bench: %zu rows failed\n", failed);
    return 1;
  }
  std::printf("%.6f\n", seconds);
  return 0;
}
