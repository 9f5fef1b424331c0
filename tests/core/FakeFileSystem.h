/*
 * Keeps a whole file system in a std::map from normalized absolute path to Node, so tests can
 * preload entries with AddFile and AddDir, script refusals through the public sets and hooks, and
 * then inspect nodes and log after the code under test has run. Each override that takes a path
 * first turns it into a key with Abs, which joins relative paths to cwd and collapses repeated
 * slashes. The root is implicit: IsDirectory and ListDirectory accept "/" even with no node for
 * it. Renames move whole subtrees and keep inode numbers, while copies and atomic writes take a
 * fresh one from nextIno.
 */
#pragma once
// An in-memory file system for tests, with scripted failures.

#include <functional>
#include <map>
#include <new>
#include <set>

#include "platform/FileSystem.h"

class FakeFileSystem : public ulmaro::FileSystem {
 public:
  // One entry: a directory carries no data, and Stat reports data.size() as the size of a file.
  struct Node {
    bool isDirectory = false;
    std::string data;
    std::uint64_t ino = 0;  // kept by renames, new for every created entry
    std::int64_t mtime = 0;  // nanoseconds, as Stat reports them
    // Left empty by AddFile, AddDir and WriteFileAtomic, so Stat reports no birth time unless a
    // test sets one.
    std::optional<std::int64_t> btime;
  };
  // A parent directory's node is not required for its children; ListDirectory finds children by
  // key prefix alone.
  std::map<std::string, Node> nodes;  // absolute paths
  std::string cwd = "/";
  // Matched against keys after Abs: failRenameFrom against the rename source, failCopyTo against
  // the copy target, failWrite against the file given to both RewriteFile and WriteFileAtomic.
  std::set<std::string> failRenameFrom, failCopyTo, failWrite;
  std::set<std::string> unlistable;  // directories whose listing fails
  // Renames from these end half-way, under CaseDetourPath(from).
  std::set<std::string> strandRenameFrom;
  bool throwOnRead = false;  // ReadFile runs out of memory
  // Runs just before a rename looks at its target (another process's move).
  std::function<void(const std::string& from, const std::string& to)> beforeRename;
  // Renames and copies are logged before any check, so refused attempts show up too; a removal is
  // logged only once it succeeds.
  std::vector<std::string> log;
  // Starts at 1 and is taken by AddFile, AddDir, CopyNoOverwrite and WriteFileAtomic.
  std::uint64_t nextIno = 1;

  // Replaces whatever node the key held, a directory included, and keys the path exactly as given,
  // so tests pass absolute paths without doubled slashes.
  void AddFile(const std::string& path, const std::string& data = {}) { nodes[path] = {false, data, nextIno++, 0, {}}; }
  void AddDir(const std::string& path) { nodes[path] = {true, {}, nextIno++, 0, {}}; }

  // A relative path is joined to cwd, e.g. cwd "/d" and "x" give "/d/x"; "." and ".." stay as
  // plain name parts.
  std::string Abs(const std::string& p) const {
    if (!p.empty() && p[0] == '/') return Normal(p);
    return Normal(cwd == "/" ? "/" + p : cwd + "/" + p);
  }
  // Drops each slash that directly follows another, so "//a///b" becomes "/a/b"; a trailing slash
  // stays.
  static std::string Normal(std::string p) {
    std::string out;
    for (std::size_t i = 0; i < p.size(); ++i)
      if (!(p[i] == '/' && !out.empty() && out.back() == '/')) out += p[i];
    return out;
  }

  // The existence check comes before unlistable, so a missing directory and an unlistable one both
  // give nullopt. Entries come in the map's key order.
  std::optional<std::vector<ulmaro::DirEntry>> ListDirectory(const ulmaro::NativePath& dir) override {
    const std::string d = Abs(dir.bytes());
    if (d != "/" && (!nodes.count(d) || !nodes[d].isDirectory)) return std::nullopt;
    if (unlistable.count(d)) return std::nullopt;
    const std::string prefix = d == "/" ? "/" : d + "/";
    std::vector<ulmaro::DirEntry> out;
    // Only direct children: with prefix "/d/", "/d/a" is listed but "/d/a/b" is not, since a
    // further slash follows the prefix.
    for (const auto& [path, node] : nodes)
      if (path.rfind(prefix, 0) == 0 && path.size() > prefix.size() &&
          path.find('/', prefix.size()) == std::string::npos)
        out.push_back({ulmaro::NativeName(path.substr(prefix.size())), node.isDirectory});
    return out;
  }
  bool IsFile(const ulmaro::NativePath& p) override {
    auto it = nodes.find(Abs(p.bytes()));
    return it != nodes.end() && !it->second.isDirectory;
  }
  // The root counts as a directory even when no node for "/" was added; Exists gives no such
  // exception.
  bool IsDirectory(const ulmaro::NativePath& p) override {
    auto it = nodes.find(Abs(p.bytes()));
    return Abs(p.bytes()) == "/" || (it != nodes.end() && it->second.isDirectory);
  }
  bool Exists(const ulmaro::NativePath& p) override { return nodes.count(Abs(p.bytes())) > 0; }
  // The device is always 1, so identity rests on the inode number alone, which renames carry along
  // with the node.
  std::optional<ulmaro::FileId> Identify(const ulmaro::NativePath& p) override {
    const auto it = nodes.find(Abs(p.bytes()));
    if (it == nodes.end()) return std::nullopt;
    return ulmaro::FileId{1, it->second.ino};
  }
  std::optional<ulmaro::EntryStat> Stat(const ulmaro::NativePath& p) override {
    const auto it = nodes.find(Abs(p.bytes()));
    if (it == nodes.end()) return std::nullopt;
    ulmaro::EntryStat st;
    st.type = it->second.isDirectory ? ulmaro::EntryStat::Directory : ulmaro::EntryStat::File;
    st.device = 1;
    st.inode = it->second.ino;
    st.size = it->second.data.size();
    st.modified = it->second.mtime;
    st.born = it->second.btime;
    return st;
  }
  ulmaro::NativePath CurrentDirectory() override { return ulmaro::NativePath(cwd); }
  // Stores the normalized absolute form, so later relative paths resolve against it.
  bool SetCurrentDirectory(const ulmaro::NativePath& d) override {
    if (!IsDirectory(d)) return false;
    cwd = Abs(d.bytes());
    return true;
  }
  // Checks run in a fixed order: the hook first, so it can remove the source or create the target,
  // then a missing source, a scripted failure, a scripted stranding, the same path, and a taken
  // target. Keys compare exactly, so names differing only in case are different entries.
  ulmaro::RenameStatus RenameNoReplace(const ulmaro::NativePath& f, const ulmaro::NativePath& t) override {
    const std::string from = Abs(f.bytes()), to = Abs(t.bytes());
    log.push_back("rename " + from + " -> " + to);
    if (beforeRename) beforeRename(from, to);
    if (!nodes.count(from)) return ulmaro::RenameStatus::SourceMissing;
    if (failRenameFrom.count(from)) return ulmaro::RenameStatus::Failed;
    // Only the node at from moves to the detour path; its descendants keep their old keys.
    if (strandRenameFrom.count(from)) {
      nodes[ulmaro::CaseDetourPath(ulmaro::NativePath(from)).bytes()] = nodes[from];
      nodes.erase(from);
      return ulmaro::RenameStatus::Stranded;
    }
    // Comes after the failure and stranding checks, so a scripted source still fails even when
    // renamed onto itself.
    if (from == to) return ulmaro::RenameStatus::Done;
    if (nodes.count(to)) return ulmaro::RenameStatus::TargetExists;
    // Moved entries are gathered apart and inserted after the loop, so erasing never meets a newly
    // made key. The prefix is from + "/", so renaming "/a" to "/b" turns "/a/x" into "/b/x" but
    // leaves "/ab".
    std::map<std::string, Node> moved;
    for (auto it = nodes.begin(); it != nodes.end();) {
      if (it->first == from || it->first.rfind(from + "/", 0) == 0) {
        moved[to + it->first.substr(from.size())] = it->second;
        it = nodes.erase(it);
      } else {
        ++it;
      }
    }
    nodes.insert(moved.begin(), moved.end());
    return ulmaro::RenameStatus::Done;
  }
  // A directory source is refused before the target is looked at; a taken target gives NotRegular
  // for a directory and Exists otherwise, and only a free target reaches the failCopyTo check.
  ulmaro::FileStatus CopyNoOverwrite(const ulmaro::NativePath& f, const ulmaro::NativePath& t) override {
    using ulmaro::FileStatus;
    const std::string from = Abs(f.bytes()), to = Abs(t.bytes());
    log.push_back("copy " + from + " -> " + to);
    if (!nodes.count(from)) return FileStatus::Missing;
    if (nodes[from].isDirectory) return FileStatus::Directory;
    if (nodes.count(to)) return nodes[to].isDirectory ? FileStatus::NotRegular : FileStatus::Exists;
    if (failCopyTo.count(to)) return FileStatus::Denied;
    // The copy keeps data, mtime and birth time but gets a new inode number.
    nodes[to] = nodes[from];
    nodes[to].ino = nextIno++;
    return FileStatus::Done;
  }
  bool RemoveFile(const ulmaro::NativePath& p) override {
    const auto it = nodes.find(Abs(p.bytes()));
    if (it == nodes.end() || it->second.isDirectory) return false;
    log.push_back("remove " + it->first);
    nodes.erase(it);
    return true;
  }
  // The transform always runs, even for a path in failWrite; its own non-Done status is returned
  // unchanged, and the denial is checked only once it succeeded and wrote. The node keeps its
  // inode and mtime; only its data is replaced.
  ulmaro::FileStatus RewriteFile(const ulmaro::NativePath& native, const ulmaro::RewriteFn& transform) override {
    using ulmaro::FileStatus;
    const std::string& p = native.bytes();
    if (!nodes.count(Abs(p))) return FileStatus::Missing;
    if (IsDirectory(native)) return FileStatus::Directory;
    const std::string original = nodes[Abs(p)].data;
    ulmaro::StringRewriteIo io(original, 7);  // small chunks: lines cross them
    const FileStatus s = transform(io);
    if (s != FileStatus::Done) return s;
    if (!io.started()) return FileStatus::Unchanged;
    if (failWrite.count(Abs(p))) return FileStatus::Denied;
    nodes[Abs(p)].data = io.output();
    return FileStatus::Done;
  }
  std::optional<std::string> ReadFile(const ulmaro::NativePath& p) override {
    // Throws before any lookup, so even a missing path raises std::bad_alloc.
    if (throwOnRead) throw std::bad_alloc();
    if (!IsFile(p)) return std::nullopt;
    return nodes[Abs(p.bytes())].data;
  }
  bool WriteFileAtomic(const ulmaro::NativePath& p, const std::string& data) override {
    if (IsDirectory(p) || failWrite.count(Abs(p.bytes()))) return false;
    // Replaces the node outright: a new inode number, mtime 0 and no birth time.
    nodes[Abs(p.bytes())] = {false, data, nextIno++, 0, {}};
    return true;
  }
};
