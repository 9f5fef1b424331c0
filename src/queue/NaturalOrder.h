#pragma once
// Natural order: names compared as a reader expects, digits by their value
// (img2 before img10) and Chinese by pinyin, through ICU's collation for
// Chinese with numeric ordering on. Sorting compares keys made once per
// name; equal keys are settled by the bytes so the order is total.

#include <memory>
#include <string>
#include <string_view>

namespace ulmaro {

class NaturalCollator {
 public:
  // Throws std::runtime_error when ICU has no collation data to open.
  NaturalCollator();
  ~NaturalCollator();
  NaturalCollator(const NaturalCollator&) = delete;
  NaturalCollator& operator=(const NaturalCollator&) = delete;

  // The sort key of a UTF-8 text (a native name) into `key`, reusing its
  // storage; bytes that are not UTF-8 count as U+FFFD. Keys hold no zero
  // byte, so two joined with a zero between them compare as a pair.
  void KeyOfUtf8(std::string_view utf8, std::string& key);
  // The same for a GB18030 text; invalid stretches count as U+FFFD.
  void KeyOfGb(std::string_view gb, std::string& key);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace ulmaro
