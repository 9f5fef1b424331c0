#include "cli/Stopping.h"

#include <atomic>
#include <csignal>

#include "cli/Cli.h"

namespace ulmaro {

namespace {

// The signal that asked a run to stop, 0 while none did.
std::atomic<int> stopSignal{0};
// Set while files change: only then does a signal wait for the row in hand.
std::atomic<int> changingFiles{0};

void RequestStop(int signal) {
  if (changingFiles != 0) {
    stopSignal = signal;
    return;
  }
  // A preview or a listing just ends, as it would without the handler.
  std::signal(signal, SIG_DFL);
  std::raise(signal);
}

}  // namespace

bool StopRequested() { return stopSignal != 0; }

int StoppedStatus() { return 128 + (stopSignal != 0 ? static_cast<int>(stopSignal) : SIGINT); }

ChangingFiles::ChangingFiles() { changingFiles = 1; }
ChangingFiles::~ChangingFiles() { changingFiles = 0; }

void CatchStopSignals() {
  struct sigaction action = {};
  action.sa_handler = RequestStop;
  action.sa_flags = SA_RESTART;  // only a flag is set: output carries on
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  // A reader of the rows that goes away (| head) stops the run the same way.
  sigaction(SIGPIPE, &action, nullptr);
}

}  // namespace ulmaro
