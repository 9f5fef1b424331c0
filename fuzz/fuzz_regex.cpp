// Regular-expression replace with arbitrary patterns, replacements and names.
#include <string>

#include "FuzzInput.h"
#include "rules/NameSplit.h"
#include "rules/RegexReplace.h"
#include "rules/ReplaceRule.h"
#include "text/Codec.h"

using namespace ulmaro;

namespace {
bool Decodable(std::string_view s) {
  return GbToUtf8(s).has_value() && s.find_first_of("/\\:") == std::string_view::npos;
}
// The pattern that matches `text` literally: a backslash before every ASCII
// character that is not a letter or digit; longer characters stand as they are.
std::string Escaped(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (c < 0x80 && !alnum) out += '\\';
    out.append(text.substr(i, CharLength(text, i)));
  }
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const bool ignoreCase = in.Flag(), all = in.Flag(), directory = in.Flag();
  const std::string pattern = in.Text(), replacement = in.Text(), name = in.Text();

  auto compiled = RegexReplacer::Compile(pattern, replacement, ignoreCase, all);
  if (auto* error = std::get_if<RegexCompileError>(&compiled)) {
    FUZZ_CHECK(error->offset <= pattern.size() && !error->message.empty());
  } else {
    const RegexResult r = std::get<RegexReplacer>(compiled).Apply(name, directory);
    if (r.status != RegexStatus::Done) FUZZ_CHECK(r.name == name);
    const Bytes ext = directory ? Bytes() : SplitNameExactly(name).ext;
    FUZZ_CHECK(r.name.size() >= ext.size() && r.name.compare(r.name.size() - ext.size(), ext.size(), ext) == 0);
  }

  // A literal pattern replaces exactly what the plain replace does: every
  // character outside the matches is kept.
  const Bytes search = StripInvalidChars(pattern), with = StripInvalidChars(replacement);
  if (!search.empty() && Decodable(name) && Decodable(search) && Decodable(with)) {
    std::string dollarsDoubled;
    for (char c : with) dollarsDoubled += c == '$' ? std::string("$$") : std::string(1, c);
    auto literal = RegexReplacer::Compile(Escaped(search), dollarsDoubled, false, all);
    FUZZ_CHECK(std::holds_alternative<RegexReplacer>(literal));
    const RegexResult r = std::get<RegexReplacer>(literal).Apply(name, directory);
    FUZZ_CHECK(r.status == RegexStatus::Done);
    FUZZ_CHECK(r.name == ReplaceInName(name, directory, search, with, false, all));
  }
  return 0;
}
