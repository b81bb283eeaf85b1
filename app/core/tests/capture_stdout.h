// Runs a function with standard output going into a pipe and collects everything written there,
// also by programs it started and left running, until the last of them closes the pipe. Those
// programs become children of the test process and are reaped afterwards.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace hbx::app::test {

struct Captured {
    int result = -1;
    std::string output;
    bool closed = false; // every writer closed the pipe within the time allowed
};

inline Captured captureStdout(const std::function<int()>& fn, std::chrono::seconds limit = std::chrono::seconds(60))
{
    Captured c;
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::fflush(stdout);
    int p[2];
    if (::pipe2(p, O_CLOEXEC) != 0)
        return c;
    const int saved = ::fcntl(1, F_DUPFD_CLOEXEC, 10);
    ::dup2(p[1], 1);
    ::close(p[1]);
    c.result = fn();
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);

    const auto deadline = std::chrono::steady_clock::now() + limit;
    char buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd pfd{p[0], POLLIN, 0};
        if (left.count() <= 0 || ::poll(&pfd, 1, int(left.count())) <= 0)
            break;
        const ssize_t n = ::read(p[0], buf, sizeof buf);
        if (n <= 0) {
            c.closed = n == 0;
            break;
        }
        c.output.append(buf, size_t(n));
    }
    ::close(p[0]);
    if (c.closed) {
        int status = 0;
        while (::waitpid(-1, &status, 0) > 0) {
        }
    }
    return c;
}

} // namespace hbx::app::test
