#pragma once
// Byte strings in GB18030 (identical to code page 936 for every GBK character).
// Positions in the rules are 1-based byte positions; the helpers here use
// 0-based offsets and say so.

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace ulmaro {

using Bytes = std::string;

// A text that many rows hold alike (the directory of a queue row): one copy
// for all who were given the same one, and a pointer each. One pointer, not
// a std::shared_ptr's two: a queue holds one per row.
class SharedBytes {
 public:
  SharedBytes() = default;
  SharedBytes(Bytes text) : p_(new Block{{1}, std::move(text)}) {}
  SharedBytes(const char* text) : SharedBytes(Bytes(text)) {}
  SharedBytes(const SharedBytes& o) noexcept : p_(o.p_) {
    if (p_) p_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  SharedBytes(SharedBytes&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  SharedBytes& operator=(const SharedBytes& o) noexcept {
    SharedBytes(o).swap(*this);
    return *this;
  }
  SharedBytes& operator=(SharedBytes&& o) noexcept {
    SharedBytes(std::move(o)).swap(*this);
    return *this;
  }
  ~SharedBytes() {
    if (p_ && p_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete p_;
  }
  void swap(SharedBytes& o) noexcept { std::swap(p_, o.p_); }

  const Bytes& str() const { return p_ ? p_->text : Empty(); }
  operator const Bytes&() const { return str(); }
  operator std::string_view() const { return str(); }
  bool empty() const { return str().empty(); }
  std::size_t size() const { return str().size(); }

  friend bool operator==(const SharedBytes& a, const SharedBytes& b) {
    return a.p_ == b.p_ || a.str() == b.str();
  }
  friend bool operator==(const SharedBytes& a, std::string_view b) { return a.str() == b; }
  friend bool operator==(const SharedBytes& a, const Bytes& b) { return a.str() == b; }
  friend bool operator==(const SharedBytes& a, const char* b) { return a.str() == b; }
  friend Bytes operator+(const SharedBytes& a, std::string_view b) {
    Bytes out;
    out.reserve(a.size() + b.size());
    return out.append(a.str()).append(b);
  }
  friend Bytes operator+(const SharedBytes& a, const char* b) { return a + std::string_view(b); }
  friend Bytes operator+(const SharedBytes& a, const Bytes& b) { return a + std::string_view(b); }
  friend Bytes operator+(const Bytes& a, const SharedBytes& b) { return a + b.str(); }
  friend Bytes operator+(const char* a, const SharedBytes& b) { return a + b.str(); }

 private:
  struct Block {
    std::atomic<long> refs;
    const Bytes text;
  };
  static const Bytes& Empty() {
    static const Bytes empty;
    return empty;
  }
  Block* p_ = nullptr;
};

// A byte that starts a multi-byte character (0x81..0xFE).
inline bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Length in bytes of the character that starts at offset i (0-based).
// A lead byte and the byte after it form one character; a lead byte followed
// by a GB18030 four-byte tail (digit, lead, digit) forms one four-byte
// character. A lead byte at the very end stands alone.
std::size_t CharLength(std::string_view s, std::size_t i);

// True when offset i (0-based) is where a character begins, walking from the
// start. Offset s.size() counts as a boundary.
bool IsCharBoundary(std::string_view s, std::size_t i);

// Removes / * \ ? < > " | : wherever they stand as characters of their own.
Bytes StripInvalidChars(std::string_view text);
// No byte of the text is one of those: StripInvalidChars and ExtractFileName
// give it back unchanged.
bool HasNoInvalidByte(std::string_view text);

// The name cut before its last dot, unless that dot is the first byte or
// there is none (a byte-wise scan: a dot that is a second byte counts).
Bytes RemoveFileExt(std::string_view name);

// The extension: from the last dot after the last "/", dot included; empty
// when there is none. Second bytes of characters never count. A backslash or
// colon is an ordinary character of a name on this system.
Bytes ExtractFileExt(std::string_view name);

// The text after the last "/", the only separator of paths here.
Bytes ExtractFileName(std::string_view path);

// Byte-wise ASCII case change: every byte A-Z / a-z, regardless of characters.
Bytes AsciiUpperCase(std::string_view s);
Bytes AsciiLowerCase(std::string_view s);

// Case mapping by characters: single-byte ASCII letters change case,
// multi-byte characters stay as they are. Lengths never change.
Bytes AnsiUpperCase(std::string_view s);
Bytes AnsiLowerCase(std::string_view s);

}  // namespace ulmaro
