/*
 * Helpers shared by the file-system layer: telling whether an entry is still the one recorded,
 * mapping errno values to rename statuses, listing a directory's names with a probe for
 * case-insensitive lookup, naming the temporary entry of a case-only rename, status texts, an
 * in-memory rewrite target and the default renamer that joins names to a directory path.
 */
#include "platform/FileSystem.h"

#include <cerrno>

#include "platform/NameSet.h"

namespace ulmaro {

// Device and inode must match. A known recorded birth must match exactly; otherwise an entry born
// after bornBy fails. Example: birth 0, bornBy 500, now born 600 gives false, and an unknown birth
// on either side passes.
bool SameEntry(const FileId& recorded, const std::optional<FileId>& now) {
  if (!now || now->device != recorded.device || now->inode != recorded.inode) return false;
  if (recorded.birth != 0) return now->birth == recorded.birth;
  return recorded.bornBy == 0 || now->birth == 0 || now->birth <= recorded.bornBy;
}

// Any errno not listed maps to Failed; EEXIST and ENOTEMPTY both mean the target is taken, since a
// non-empty directory target reports either.
RenameStatus RenameStatusOfErrno(int e) {
  switch (e) {
    case 0: return RenameStatus::Done;
    case EEXIST:
    case ENOTEMPTY: return RenameStatus::TargetExists;
    case ENOENT: return RenameStatus::SourceMissing;
    case EACCES:
    case EPERM:
    case EROFS: return RenameStatus::PermissionDenied;
    case ENAMETOOLONG: return RenameStatus::NameTooLong;
    case EINVAL:
    case EILSEQ: return RenameStatus::InvalidName;
    default: return RenameStatus::Failed;
  }
}

// Returns nullptr when the directory cannot be listed. Case folding is judged from the first name
// whose ASCII case swap is non-empty: it is folding when the swapped name is not listed yet still
// exists; with no probe it stays false.
std::shared_ptr<const NameSet> FileSystem::ListNames(const NativePath& dir) {
  const auto entries = ListDirectory(dir);
  if (!entries) return nullptr;
  auto names = std::make_shared<NameSet>();
  NativeName probe;
  for (const DirEntry& e : *entries) {
    names->Append(e.name);
    if (probe.empty()) probe = SwapAsciiCase(e.name);
  }
  names->Index();
  names->foldsCase = !probe.empty() && !names->Contains(probe) && Exists(JoinPath(dir, probe));
  return names;
}

// Example: "/a/b.txt" gives "/a/.b.txt.ulmaro-case"; a bare "b.txt" gives ".b.txt.ulmaro-case"
// with no directory.
NativePath CaseDetourPath(const NativePath& from) {
  const std::string_view path = from.view();
  const auto slash = path.rfind('/');
  const std::string_view dir = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  std::string detour;
  detour.append(dir).append(".").append(name).append(".ulmaro-case");
  return NativePath(std::move(detour));
}

const char* FileStatusText(FileStatus status) {
  switch (status) {
    case FileStatus::Done: return "完成";
    case FileStatus::Unchanged: return "未改变";
    case FileStatus::Missing: return "文件不存在";
    case FileStatus::Directory: return "是目录";
    case FileStatus::NotRegular: return "不是普通文件";
    case FileStatus::Exists: return "名称已被占用";
    case FileStatus::Denied: return "没有权限";
    case FileStatus::NameTooLong: return "名称太长";
    case FileStatus::Changed: return "文件在处理期间被替换或改动";
    case FileStatus::TooLarge: return "行太长或内存不足";
    case FileStatus::NotText: return "不是文本文件";
    case FileStatus::Failed: return "读写出错";
  }
  return "";
}

// Gives the next chunk_ bytes or fewer, and an empty view once the original is used up; it never
// returns nullopt.
std::optional<std::string_view> StringRewriteIo::Read() {
  const std::string_view part = original_.substr(pos_, chunk_);
  pos_ += part.size();
  return part;
}

bool StringRewriteIo::Write(std::string_view bytes) {
  started_ = true;
  output_.append(bytes);
  return true;
}

bool StringRewriteIo::CopyOriginal(std::uint64_t offset, std::uint64_t length) {
  started_ = true;
  // Written as a subtraction so that offset plus length cannot overflow; a range past the
  // original's end writes nothing and fails.
  if (offset > original_.size() || length > original_.size() - offset) return false;
  output_.append(original_.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
  return true;
}

namespace {
// Joins the names to the directory: for file systems without handles.
class PathRenamer final : public DirectoryRenamer {
 public:
  PathRenamer(FileSystem& fs, NativePath dir) : fs_(fs), dir_(std::move(dir)) {}
  RenameStatus Rename(NativeZView from, NativeZView to) override {
    return fs_.RenameNoReplace(JoinPath(dir_, from), JoinPath(dir_, to));
  }

 private:
  FileSystem& fs_;
  NativePath dir_;
};
}  // namespace

// Every rename joins both names to dir and goes through RenameNoReplace, so an existing target is
// never overwritten.
std::unique_ptr<DirectoryRenamer> FileSystem::RenamerIn(const NativePath& dir) {
  return std::make_unique<PathRenamer>(*this, dir);
}

}  // namespace ulmaro
