#pragma once
// SIGINT, SIGTERM and SIGPIPE during the part of a run that changes files:
// they only ask the run to stop before its next row.

namespace ulmaro {

// Whether a signal asked the run to stop.
bool StopRequested();
// The exit status of a stopped run: 128 + the signal's number.
int StoppedStatus();

// Marks the part of a run that changes files: only then does a signal wait
// for the row in hand.
class ChangingFiles {
 public:
  ChangingFiles();
  ~ChangingFiles();
  ChangingFiles(const ChangingFiles&) = delete;
  ChangingFiles& operator=(const ChangingFiles&) = delete;
};

}  // namespace ulmaro
