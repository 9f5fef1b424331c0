#pragma once
// Regular-expression replace in the name before its extension, over GB18030
// byte strings. Pattern and name are matched as Unicode text: "." is one
// Chinese character, \d \w and \p{Han} know Chinese.

#include <cstddef>
#include <memory>
#include <string_view>
#include <variant>

#include "text/Bytes.h"

namespace ulmaro {

// Why a pattern (or replacement) was refused; `offset` counts the pattern's
// characters before the place of the fault, for the window to point at.
struct RegexCompileError {
  Bytes message;  // GB18030
  std::size_t offset = 0;
};

enum class RegexStatus {
  Done,            // `name` is the new name (maybe the same as before)
  Undecodable,     // the name is not valid GB18030: `name` is unchanged
  MatchLimit,      // matching took too many steps: `name` is unchanged
  BadReplacement,  // the replacement names a group the pattern lacks: `name` is unchanged
};

struct RegexResult {
  RegexStatus status = RegexStatus::Done;
  Bytes name;
  Bytes message;  // BadReplacement's reason, GB18030
};

// A pattern compiled once and applied to many names. Apply reuses one match
// buffer, so an object serves one thread at a time.
class RegexReplacer {
 public:
  // The replacement uses $0..$9, ${n} and ${name}, $$ for a dollar sign; the
  // characters names cannot hold are removed from it first. An empty
  // pattern replaces nothing.
  static std::variant<RegexReplacer, RegexCompileError> Compile(std::string_view pattern,
                                                                std::string_view replacement,
                                                                bool ignoreCase, bool replaceAll);

  // A directory's whole name is searched; a file's extension never is.
  RegexResult Apply(std::string_view name, bool isDirectory = false);

  RegexReplacer(RegexReplacer&&) noexcept;
  RegexReplacer& operator=(RegexReplacer&&) noexcept;
  ~RegexReplacer();

 private:
  struct Compiled;
  explicit RegexReplacer(std::unique_ptr<Compiled> c);
  std::unique_ptr<Compiled> c_;
};

}  // namespace ulmaro
