#pragma once
// How the command line prints: names escaped so that each entry keeps one
// line, reasons on stderr, usage problems, and rows flushed as they are done.

#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "cli/Cli.h"
#include "text/Bytes.h"
#include "text/NativePath.h"

namespace ulmaro {

// Native bytes or a GB18030 text on a stream, escaped as EscapeNative and
// EscapeGb do; a plain name goes out as it is, without a copy.
struct AsNative {
  NativeView name;
};
struct AsGb {
  std::string_view text;
};
std::ostream& operator<<(std::ostream& o, AsNative a);
std::ostream& operator<<(std::ostream& o, AsGb a);

// Says what is wrong with the arguments, with the usage line; returns the
// exit status of bad usage, 2.
int BadUsage(std::ostream& err, const std::string& problem);

// "ulmaro-rename: OLD → NEW: 原因 (reason)" on stderr.
void PrintReason(std::ostream& err, const std::string& oldShown, const Bytes& newName,
                 const Bytes& chinese, const char* english);

// Flushes the rows a run prints as they are done: each one on a terminal,
// elsewhere (a pipe, a file) at most every 50 ms, so that a long run costs
// no write per row yet shows its progress. A stopped run flushes at its end.
class RowFlusher {
 public:
  explicit RowFlusher(std::ostream& out);
  void RowDone();

 private:
  std::ostream& out_;
  bool eachRow_;
  std::int64_t last_;
};

class DescriptorBuffer;

// Flushes the rows; when they could not all be written, says so on `err`
// and turns a status of success into 1, as every tool that prints does (a
// reader that went away has been told by SIGPIPE's status). Returns the
// exit status.
int FinishOutput(std::ostream& out, const DescriptorBuffer& rows, std::ostream& err, int status);

// An output stream's buffer onto a file descriptor that keeps the first
// write error, for the run's end to report.
class DescriptorBuffer : public std::streambuf {
 public:
  explicit DescriptorBuffer(int fd);
  ~DescriptorBuffer() override;
  // errno of the first write that failed, 0 while none did.
  int error() const { return error_; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;

 private:
  bool Drain();

  int fd_;
  int error_ = 0;
  char buffer_[1 << 16];
};

}  // namespace ulmaro
