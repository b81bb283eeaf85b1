// The signals that ask the program to end (SIGTERM, SIGHUP: a shutdown, a logout, a closed terminal),
// turned into bytes on a pipe that the event loop watches, so that the program ends as its Quit does,
// with the record of the end written, instead of being cut off by the signal's default action.
//
// The handler only writes the signal's number to the pipe (async-signal-safe, errno kept); everything
// else happens in the thread that reads the pipe. One object at a time per process; the previous
// actions come back when it goes.
#pragma once

#include <optional>

namespace hbx::platform {

class EndSignals {
public:
    // Installs the handlers; throws std::runtime_error when the pipe cannot be made.
    EndSignals();
    ~EndSignals();
    EndSignals(const EndSignals&) = delete;
    EndSignals& operator=(const EndSignals&) = delete;

    // Readable when a signal came (non-blocking, close-on-exec).
    int fd() const { return read_; }
    // The next signal that came, or nothing when none waits.
    std::optional<int> take();

private:
    int read_ = -1;
    int write_ = -1;
};

// "SIGTERM", "SIGHUP", or the number for another signal.
const char* endSignalName(int signal);

} // namespace hbx::platform
