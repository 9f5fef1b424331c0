/*
 * Turns names into one-line printable text and writes the command line's messages and rows. Text
 * made only of printable ASCII without "\" goes out unchanged. Otherwise, valid UTF-8 (native) or
 * convertible GB18030 spans have their controls and backslashes escaped, and each byte that cannot
 * be decoded becomes "\xHH". RowFlusher decides when stdout is flushed. DescriptorBuffer writes
 * the stream's bytes to a descriptor and keeps the first errno, which FinishOutput reads at the
 * end to settle the exit status.
 */
#include "cli/Output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "cli/Help.h"
#include "platform/CoarseClock.h"
#include "text/Codec.h"

namespace ulmaro {

namespace {

// Five bytes hold the four characters of "\xHH" and the terminator; for example, 0x1B gives
// "\x1B".
std::string HexByte(unsigned char c) {
  char buf[5];
  std::snprintf(buf, sizeof buf, "\\x%02X", c);
  return buf;
}

// Whether the bytes print as they are: ASCII without controls or "\\".
bool PrintsAsIs(std::string_view s) {
  // Bytes from 0x80 up fail this test too, so any non-ASCII name takes the slower escaping path.
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F || c == '\\') return false;
  }
  return true;
}

// Escapes control characters and backslashes of valid UTF-8 text.
std::string EscapeText(std::string_view s) {
  std::string out;
  for (const char ch : s) {
    // DEL (0x7F) is escaped along with the C0 controls. Bytes from 0x80 up pass through because
    // this input is already valid UTF-8.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') out += "\\\\";
    else if (c < 0x20 || c == 0x7F) out += HexByte(c);
    else out += ch;
  }
  return out;
}

}  // namespace

// Alternates between the longest valid UTF-8 prefix, escaped as text, and the one byte that breaks
// it, shown in hex, then goes on past that byte. For example, "a\xFFb" gives "a", then "\xFF",
// then "b". The loop ends when the prefix reaches the end, which includes an empty remainder.
std::string EscapeNative(std::string_view bytes) {
  if (PrintsAsIs(bytes)) return std::string(bytes);
  std::string out;
  while (true) {
    const std::size_t good = ValidUtf8Prefix(bytes);
    out += EscapeText(bytes.substr(0, good));
    if (good == bytes.size()) return out;
    out += HexByte(static_cast<unsigned char>(bytes[good]));
    bytes.remove_prefix(good + 1);
  }
}

std::string EscapeGb(std::string_view gb) {
  if (PrintsAsIs(gb)) return std::string(gb);
  std::string out;
  std::size_t start = 0;
  // Walks whole characters using CharLength. A character that does not convert first flushes the
  // convertible run since `start`, then has only its first byte hex-escaped. The walk resumes one
  // byte later, so its trail bytes are read again as new characters.
  for (std::size_t i = 0; i < gb.size();) {
    const std::size_t n = CharLength(gb, i);
    if (!GbToUtf8(gb.substr(i, n))) {
      out += EscapeText(*GbToUtf8(gb.substr(start, i - start)));
      out += HexByte(static_cast<unsigned char>(gb[i]));
      start = i + 1;
      i += 1;
      continue;
    }
    i += n;
  }
  // The text after the last bad byte; nothing is added when it does not convert.
  const auto rest = GbToUtf8(gb.substr(start));
  out += rest ? EscapeText(*rest) : std::string();
  return out;
}

std::ostream& operator<<(std::ostream& o, AsNative a) {
  const std::string_view bytes = a.name.bytes();
  // A printable name is written straight from its bytes, without building a string.
  if (PrintsAsIs(bytes)) return o.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return o << EscapeNative(bytes);
}

std::ostream& operator<<(std::ostream& o, AsGb a) {
  if (PrintsAsIs(a.text)) return o.write(a.text.data(), static_cast<std::streamsize>(a.text.size()));
  return o << EscapeGb(a.text);
}

int BadUsage(std::ostream& err, const std::string& problem) {
  err << "ulmaro-rename: " << problem << "\n"
      << kUsageLine << "ulmaro-rename --help 查看说明 shows the rules and options\n";
  return 2;
}

// "ulmaro-rename: OLD → NEW: 原因 (reason)" on stderr.
void PrintReason(std::ostream& err, const std::string& oldShown, const Bytes& newName,
                 const Bytes& chinese, const char* english) {
  err << "ulmaro-rename: " << oldShown << " → " << EscapeGb(newName) << ": " << EscapeGb(chinese)
      << " (" << english << ")\n";
}

// eachRow_ tests STDOUT_FILENO rather than the descriptor behind `out`. last_ starts at
// construction, so off a terminal the first flush waits until 50 ms have passed.
RowFlusher::RowFlusher(std::ostream& out)
    : out_(out), eachRow_(::isatty(STDOUT_FILENO) == 1), last_(CoarseMilliseconds()) {}

void RowFlusher::RowDone() {
  if (!eachRow_) {
    const std::int64_t now = CoarseMilliseconds();
    // Rows finished within 50 ms of the last flush stay buffered. With a flush at 0 ms and rows
    // done at 10, 30 and 60 ms, only the row at 60 ms flushes.
    if (now - last_ < 50) return;
    last_ = now;
  }
  out_.flush();
}

int FinishOutput(std::ostream& out, const DescriptorBuffer& rows, std::ostream& err, int status) {
  // The flush reaches DescriptorBuffer::sync and Drain, so a failure in the last buffered rows is
  // recorded before error() is read.
  out.flush();
  // A reader that closed the pipe (EPIPE) is not reported, and the status stays as it was.
  if (rows.error() == 0 || rows.error() == EPIPE) return status;
  err << "ulmaro-rename: 写入标准输出失败 write error on standard output: " << std::strerror(rows.error())
      << "\n";
  // A failing status that is already set is kept; only success turns into 1.
  return status == 0 ? 1 : status;
}

DescriptorBuffer::DescriptorBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }

// The final drain can only record an error; nothing reports it afterwards.
DescriptorBuffer::~DescriptorBuffer() { Drain(); }

DescriptorBuffer::int_type DescriptorBuffer::overflow(int_type c) {
  // Called when the put area is full. It drains the buffer, then stores `c` (unless it is eof) as
  // the first byte of the now empty buffer.
  if (!Drain()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

int DescriptorBuffer::sync() { return Drain() ? 0 : -1; }

// Resets the put area before writing, so the buffered bytes are dropped even when the write fails,
// and the stream keeps accepting output. After the first error nothing more is written, and every
// later drain fails. The loop retries on EINTR and continues after partial writes.
bool DescriptorBuffer::Drain() {
  const char* p = pbase();
  const char* const end = pptr();
  setp(buffer_, buffer_ + sizeof buffer_);
  if (error_ != 0) return false;
  while (p < end) {
    const ssize_t written = ::write(fd_, p, static_cast<std::size_t>(end - p));
    if (written < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return false;
    }
    p += written;
  }
  return true;
}

}  // namespace ulmaro
