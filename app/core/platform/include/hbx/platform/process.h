// Starting outside programs: always with an argument vector, never through a shell.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace hbx::platform {

struct ProcessResult {
    bool started = false;
    int exitStatus = -1; // the exit code, or -1 when the program did not exit normally
    std::string output;  // standard output and error joined (the last 64 KiB)
};

// Runs argv[0] (searched on PATH when it holds no slash) with standard input from /dev/null and
// standard output and error joined in one pipe. The output is read in pieces of at most 2048
// bytes until the program closes it, so that it never blocks on a full pipe; then the program is
// waited for. extraEnv entries ("NAME=value") are added to the environment.
ProcessResult runProcess(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv = {});

// Descriptors a detached program gets besides standard output and error, which it shares with us.
struct DetachedIo {
    int input = -1;  // its standard input; -1: /dev/null
    int fd3 = -1;    // its descriptor 3; -1: none
};

// Starts argv[0] (searched on PATH when it holds no slash) in a process nobody waits for: the
// process in between is reaped at once, so none is left behind as a zombie. True once the program
// is running (its exec succeeded). The caller's environment, signal mask and ignored signals do
// not reach it beyond the environment itself.
bool startDetached(const std::vector<std::string>& argv, const DetachedIo& io = {});

// The absolute path of an executable name on PATH (a name with a slash is taken as it is); empty
// when there is none.
std::string findOnPath(const std::string& name);

// The folder of the running program, without a trailing slash; empty when unknown.
std::string programFolder();

} // namespace hbx::platform
