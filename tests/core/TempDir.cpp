#include "TempDir.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "ulmaro-test-XXXXXX").string();
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Read-only directories made by a test must not stop the clean-up.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_directory(ec) && !it->is_symlink(ec))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
  }
  std::filesystem::remove_all(path_, ec);
}

void TempDir::WriteFile(const std::string& name, const std::string& content, int mode) const {
  const std::string p = (*this / name).bytes();
  {
    std::ofstream out(p, std::ios::binary);
    out << content;
  }
  ::chmod(p.c_str(), static_cast<mode_t>(mode));
}

std::string TempDir::ReadFile(const std::string& name) const {
  std::ifstream in((*this / name).bytes(), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void TempDir::MakeDir(const std::string& name) const {
  std::filesystem::create_directories((*this / name).bytes());
}

bool TempDir::Exists(const std::string& name) const {
  struct stat st;
  return ::lstat((*this / name).c_str(), &st) == 0;
}

FileSizeLimit::FileSizeLimit(unsigned long bytes) {
  savedHandler_ = std::signal(SIGXFSZ, SIG_IGN);
  rlimit r;
  ::getrlimit(RLIMIT_FSIZE, &r);
  savedCur_ = r.rlim_cur;
  savedMax_ = r.rlim_max;
  r.rlim_cur = bytes;
  ::setrlimit(RLIMIT_FSIZE, &r);
}

FileSizeLimit::~FileSizeLimit() {
  rlimit r;
  r.rlim_cur = savedCur_;
  r.rlim_max = savedMax_;
  ::setrlimit(RLIMIT_FSIZE, &r);
  std::signal(SIGXFSZ, savedHandler_);
}

namespace {

// No test may write into the user's own run journal: every run a test makes
// journals under a state directory of this process, removed at its exit by
// the process that made it (a forked child that exits leaves it alone).
struct TestStateHome {
  TempDir* dir = new TempDir;
  pid_t owner = ::getpid();
  TestStateHome() { ::setenv("XDG_STATE_HOME", dir->path().c_str(), 1); }
  ~TestStateHome() {
    if (::getpid() == owner) delete dir;
  }
} testStateHome;

}  // namespace
