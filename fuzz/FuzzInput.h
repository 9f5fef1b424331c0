#pragma once
// Splits a fuzzer's bytes into the arguments of one call.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class FuzzInput {
 public:
  FuzzInput(const uint8_t* data, size_t size)
      : rest_(reinterpret_cast<const char*>(data), size) {}
  // Any 32-bit value, extremes included.
  int32_t Int() {
    uint32_t v = 0;
    const size_t n = rest_.size() < 4 ? rest_.size() : 4;
    std::memcpy(&v, rest_.data(), n);
    rest_.remove_prefix(n);
    return static_cast<int32_t>(v);
  }
  bool Flag() { return (Int() & 1) != 0; }
  // The text up to the next zero byte.
  std::string Text() {
    const size_t z = rest_.find('\0');
    std::string t(rest_.substr(0, z));
    rest_.remove_prefix(z == std::string_view::npos ? rest_.size() : z + 1);
    return t;
  }
  std::string_view Rest() const { return rest_; }

 private:
  std::string_view rest_;
};

#define FUZZ_CHECK(cond) \
  do {                   \
    if (!(cond)) __builtin_trap(); \
  } while (0)
