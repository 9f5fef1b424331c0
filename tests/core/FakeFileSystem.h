#pragma once
// An in-memory file system for tests, with scripted failures.

#include <functional>
#include <map>
#include <set>

#include "platform/FileSystem.h"

class FakeFileSystem : public ulmaro::FileSystem {
 public:
  struct Node {
    bool isDirectory = false;
    std::string data;
  };
  std::map<std::string, Node> nodes;  // absolute paths
  std::string cwd = "/";
  std::set<std::string> failRenameFrom, failCopyTo, failWrite;
  // Runs just before a rename looks at its target (another process's move).
  std::function<void(const std::string& from, const std::string& to)> beforeRename;
  std::vector<std::string> log;

  void AddFile(const std::string& path, const std::string& data = {}) { nodes[path] = {false, data}; }
  void AddDir(const std::string& path) { nodes[path] = {true, {}}; }

  std::string Abs(const std::string& p) const {
    if (!p.empty() && p[0] == '/') return Normal(p);
    return Normal(cwd == "/" ? "/" + p : cwd + "/" + p);
  }
  static std::string Normal(std::string p) {
    std::string out;
    for (std::size_t i = 0; i < p.size(); ++i)
      if (!(p[i] == '/' && !out.empty() && out.back() == '/')) out += p[i];
    return out;
  }

  std::optional<std::vector<ulmaro::DirEntry>> ListDirectory(const std::string& dir) override {
    const std::string d = Abs(dir);
    if (d != "/" && (!nodes.count(d) || !nodes[d].isDirectory)) return std::nullopt;
    const std::string prefix = d == "/" ? "/" : d + "/";
    std::vector<ulmaro::DirEntry> out;
    for (const auto& [path, node] : nodes)
      if (path.rfind(prefix, 0) == 0 && path.size() > prefix.size() &&
          path.find('/', prefix.size()) == std::string::npos)
        out.push_back({path.substr(prefix.size()), node.isDirectory});
    return out;
  }
  bool IsFile(const std::string& p) override {
    auto it = nodes.find(Abs(p));
    return it != nodes.end() && !it->second.isDirectory;
  }
  bool IsDirectory(const std::string& p) override {
    auto it = nodes.find(Abs(p));
    return Abs(p) == "/" || (it != nodes.end() && it->second.isDirectory);
  }
  bool Exists(const std::string& p) override { return nodes.count(Abs(p)) > 0; }
  std::string CurrentDirectory() override { return cwd; }
  bool SetCurrentDirectory(const std::string& d) override {
    if (!IsDirectory(d)) return false;
    cwd = Abs(d);
    return true;
  }
  ulmaro::RenameStatus RenameNoReplace(const std::string& f, const std::string& t) override {
    const std::string from = Abs(f), to = Abs(t);
    log.push_back("rename " + from + " -> " + to);
    if (beforeRename) beforeRename(from, to);
    if (!nodes.count(from)) return ulmaro::RenameStatus::SourceMissing;
    if (failRenameFrom.count(from)) return ulmaro::RenameStatus::Failed;
    if (from == to) return ulmaro::RenameStatus::Done;
    if (nodes.count(to)) return ulmaro::RenameStatus::TargetExists;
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
  bool CopyNoOverwrite(const std::string& f, const std::string& t) override {
    const std::string from = Abs(f), to = Abs(t);
    log.push_back("copy " + from + " -> " + to);
    if (!IsFile(from) || nodes.count(to) || failCopyTo.count(to)) return false;
    nodes[to] = nodes[from];
    return true;
  }
  std::optional<std::string> ReadFile(const std::string& p) override {
    if (!IsFile(p)) return std::nullopt;
    return nodes[Abs(p)].data;
  }
  bool WriteFileAtomic(const std::string& p, const std::string& data) override {
    if (IsDirectory(p) || failWrite.count(Abs(p))) return false;
    nodes[Abs(p)] = {false, data};
    return true;
  }
};
