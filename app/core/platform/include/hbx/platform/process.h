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

} // namespace hbx::platform
