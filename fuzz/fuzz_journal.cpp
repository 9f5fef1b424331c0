// The run journal's reader: any file in the journal folder is read without
// a crash, and what it accepts holds only names that stay in their folder.
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "run/Journal.h"
#include "run/JsonRecord.h"

using namespace ulmaro;

namespace {
const std::string& Folder() {
  // The folder is made once per process. Without it nothing can be tested, so failure aborts.
  static const std::string dir = [] {
    char tmpl[] = "/tmp/ulmaro-fuzz-journal-XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    if (!made) std::abort();
    return std::string(made);
  }();
  return dir;
}

// Refuses empty names, "." and "..", and anything with a slash or NUL, so a name cannot leave its
// folder.
bool Plain(const std::string& n) {
  return !n.empty() && n != "." && n != ".." && n.find('/') == std::string::npos &&
         n.find('\0') == std::string::npos;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)ParseJsonRecord(text);
  // The same file name is truncated and rewritten for every input, so the folder always holds
  // exactly one journal, which is why one run is expected below.
  const std::string file = Folder() + "/20300101-000000-000001.jsonl";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  // A short write would test a different text than the one parsed above, so it traps.
  FUZZ_CHECK(::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
  ::close(fd);
  std::string reason;
  if (const auto run = ReadJournalRun(NativePath(file), &reason)) {
    for (const JournalRow& r : run->rows) {
      FUZZ_CHECK(Plain(r.from.bytes()) && Plain(r.to.bytes()));
      // Every accepted row's folder must be an absolute path.
      FUZZ_CHECK(!r.dir.empty() && r.dir.bytes()[0] == '/');
    }
    for (const JournalRewrite& w : run->rewrites) FUZZ_CHECK(Plain(w.name.bytes()));
  }
  std::vector<std::string> warnings;
  const auto runs = ListRuns(NativePath(Folder()), &warnings);
  FUZZ_CHECK(runs.size() == 1);
  return 0;
}
