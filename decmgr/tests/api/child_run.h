// Runs one call in a child process: a call that would never end fails its test after a generous
// bound instead of hanging the suite, and what the call costs in memory is measured on its own.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>

namespace decmgr_test {

struct ChildRun {
    bool finished = false; // false: still running at the bound (killed), or died
    std::string out;       // what the call returned
};

// The call's text comes back through a pipe; the child ends with _exit, leaving the parent's state
// (and its leak check) alone.
inline ChildRun run_in_child(const std::function<std::string()> &call,
                             std::chrono::seconds bound = std::chrono::seconds(120))
{
    int fds[2];
    if (::pipe(fds) != 0)
        return {};
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return {};
    }
    if (pid == 0) {
        ::close(fds[0]);
        const std::string out = call();
        for (size_t at = 0; at < out.size();) {
            const ssize_t n = ::write(fds[1], out.data() + at, out.size() - at);
            if (n <= 0)
                ::_exit(2);
            at += size_t(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    ChildRun run;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    bool eof = false;
    while (!eof) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        if (::poll(&p, 1, int(left.count())) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0)
            run.out.append(buf, size_t(n));
        else
            eof = true;
    }
    ::close(fds[0]);
    if (!eof)
        ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.finished = eof && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The peak resident memory of this process so far, in KiB (VmHWM); -1 when unknown. A child starts
// with its peak at its size when forked, so a child's growth of it is what the call touched.
inline long peak_resident_kib()
{
    std::ifstream in("/proc/self/status");
    std::string key;
    while (in >> key) {
        if (key == "VmHWM:") {
            long kib = -1;
            in >> kib;
            return kib;
        }
        in.ignore(1 << 12, '\n');
    }
    return -1;
}

} // namespace decmgr_test
