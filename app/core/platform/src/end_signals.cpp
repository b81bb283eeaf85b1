#include "hbx/platform/end_signals.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <stdexcept>
#include <unistd.h>

namespace hbx::platform {

namespace {

constexpr std::array<int, 2> kSignals = {SIGTERM, SIGHUP};
std::atomic<int> pipeEnd{-1};
std::atomic<bool> installed{false};
struct sigaction previous[kSignals.size()];

void onEndSignal(int signal)
{
    const int saved = errno;
    const int fd = pipeEnd.load();
    const unsigned char byte = (unsigned char)signal;
    // A full pipe already holds a signal that ends the program: nothing is lost.
    if (fd >= 0)
        (void)!::write(fd, &byte, 1);
    errno = saved;
}

} // namespace

EndSignals::EndSignals()
{
    if (installed.exchange(true))
        throw std::runtime_error("The end signals are watched already");
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) {
        installed = false;
        throw std::runtime_error("Cannot make the pipe for the end signals");
    }
    read_ = ends[0];
    write_ = ends[1];
    pipeEnd = write_;
    struct sigaction sa{};
    sa.sa_handler = onEndSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigset_t watched;
    sigemptyset(&watched);
    for (size_t i = 0; i < kSignals.size(); ++i) {
        ::sigaction(kSignals[i], &sa, &previous[i]);
        sigaddset(&watched, kSignals[i]);
    }
    // A mask inherited from whatever started the program would hold them back for ever; the threads
    // made from now on take this thread's mask.
    ::pthread_sigmask(SIG_UNBLOCK, &watched, nullptr);
}

EndSignals::~EndSignals()
{
    for (size_t i = 0; i < kSignals.size(); ++i)
        ::sigaction(kSignals[i], &previous[i], nullptr);
    pipeEnd = -1;
    ::close(read_);
    ::close(write_);
    installed = false;
}

std::optional<int> EndSignals::take()
{
    unsigned char byte = 0;
    ssize_t n;
    do
        n = ::read(read_, &byte, 1);
    while (n < 0 && errno == EINTR);
    if (n != 1)
        return std::nullopt;
    return int(byte);
}

const char* endSignalName(int signal)
{
    switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "another signal";
    }
}

} // namespace hbx::platform
