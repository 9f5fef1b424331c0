#pragma once
// Names and paths as the kernel takes them (UTF-8 bytes on this platform),
// kept apart from the core's GB18030 texts (Bytes, a plain std::string):
// neither converts to the other without a word, so a name that was never
// converted cannot reach the file system, and a native name cannot be
// appended to a GB18030 text. text/Codec.h converts between the two.
//
// The wrapper costs nothing over the string it holds: it moves in and out,
// and views of it are typed too (NativeView).

#include <compare>
#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

namespace ulmaro {

class NativePath;

// A native name or path that someone else holds; like std::string_view,
// valid only as long as the bytes it views.
class NativeView {
 public:
  constexpr NativeView() = default;
  constexpr explicit NativeView(std::string_view bytes) : bytes_(bytes) {}
  inline NativeView(const NativePath& path);  // NOLINT: a view of a native path is native

  constexpr std::string_view bytes() const { return bytes_; }
  constexpr bool empty() const { return bytes_.empty(); }
  constexpr std::size_t size() const { return bytes_.size(); }

  friend constexpr bool operator==(NativeView a, NativeView b) { return a.bytes_ == b.bytes_; }
  friend constexpr auto operator<=>(NativeView a, NativeView b) { return a.bytes_ <=> b.bytes_; }

 private:
  std::string_view bytes_;
};

class NativePath {
 public:
  NativePath() = default;
  explicit NativePath(std::string bytes) noexcept : bytes_(std::move(bytes)) {}
  explicit NativePath(std::string_view bytes) : bytes_(bytes) {}
  explicit NativePath(const char* bytes) : bytes_(bytes) {}
  explicit NativePath(NativeView view) : bytes_(view.bytes()) {}

  const std::string& bytes() const& noexcept { return bytes_; }
  // Hands the bytes over without a copy.
  std::string bytes() && noexcept { return std::move(bytes_); }
  std::string_view view() const noexcept { return bytes_; }
  const char* c_str() const noexcept { return bytes_.c_str(); }
  bool empty() const noexcept { return bytes_.empty(); }
  std::size_t size() const noexcept { return bytes_.size(); }

  // Takes other native bytes, reusing the storage (a loop that converts
  // one name after another allocates once).
  void assign(NativeView bytes) { bytes_.assign(bytes.bytes()); }
  void clear() noexcept { bytes_.clear(); }

  friend bool operator==(const NativePath&, const NativePath&) = default;
  friend std::strong_ordering operator<=>(const NativePath& a, const NativePath& b) {
    return a.bytes_.compare(b.bytes_) <=> 0;
  }

 private:
  std::string bytes_;
};

inline NativeView::NativeView(const NativePath& path) : bytes_(path.view()) {}

// A native name or path viewed whole, so that a NUL follows its bytes: what
// a system call takes, without a copy. Valid as long as what it views.
class NativeZView {
 public:
  NativeZView() = default;  // ""
  NativeZView(const NativePath& path) : data_(path.c_str()), size_(path.size()) {}  // NOLINT
  // Bytes the caller knows to be native as they are (an ASCII text).
  explicit NativeZView(const std::string& bytes) : data_(bytes.c_str()), size_(bytes.size()) {}
  explicit NativeZView(std::string&&) = delete;  // would dangle

  const char* c_str() const { return data_; }
  std::string_view bytes() const { return {data_, size_}; }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  operator NativeView() const { return NativeView(bytes()); }  // NOLINT

  friend bool operator==(NativeZView a, NativeZView b) { return a.bytes() == b.bytes(); }

 private:
  const char* data_ = "";
  std::size_t size_ = 0;
};

// A name of a directory entry: the same bytes, the name says which is meant.
using NativeName = NativePath;

// Joins a directory and a name with one "/" ("/" + name at the root gives
// "//name", which the system accepts).
inline NativePath JoinPath(NativeView dir, NativeView name) {
  std::string path;
  path.reserve(dir.size() + 1 + name.size());
  path.append(dir.bytes()).append(1, '/').append(name.bytes());
  return NativePath(std::move(path));
}

// Literals of the program's source are UTF-8, so native: "/"_native.
inline namespace native_literals {
inline NativePath operator""_native(const char* bytes, std::size_t size) {
  return NativePath(std::string_view(bytes, size));
}
}  // namespace native_literals

// Raw bytes, for test failures and logs.
inline std::ostream& operator<<(std::ostream& out, NativeView v) { return out << v.bytes(); }
inline std::ostream& operator<<(std::ostream& out, const NativePath& p) { return out << p.bytes(); }

}  // namespace ulmaro

template <>
struct std::hash<ulmaro::NativePath> {
  std::size_t operator()(const ulmaro::NativePath& p) const noexcept {
    return std::hash<std::string>{}(p.bytes());
  }
};
