// Starting the program again as another account, through the login launcher that a station
// install places set-user-ID root beside the program.
//
// The program hands the launcher the credentials on its standard input (never in argv or the
// environment) and reads the answer on the launcher's descriptor 3, a close-on-exec pipe: a code
// when it failed; 0 right before it executes the program, then end of file once the program runs
// as the new account (or the code of the failed exec). A launcher that ends without a word has
// failed.
#pragma once

#include "hbx/platform/secret.h"

#include <string>
#include <string_view>

namespace hbx::platform {

inline constexpr const char* kLauncherName = "jexlogin";
inline constexpr const char* kProgramName = "jexgui";

// The launcher's own codes; PAM's codes stay below 100 and pass through as they are.
enum LaunchCode : int {
    kLaunchStarted = 0,
    kLauncherMissing = 100,       // no launcher beside the program, or it could not be started
    kLauncherNotPrivileged = 101, // the launcher is not set-user-ID root
    kLaunchBadRequest = 102,      // credentials unreadable, too long, or holding a zero byte
    kProgramMissing = 103,        // no program beside the launcher
    kLaunchSystemError = 104,     // a system call failed; the launcher says which on standard error
};

// Longest user name the launcher takes.
inline constexpr size_t kMaxUserName = 256;

// The credentials on the pipe: for the name and then the password, a 4-byte length in this
// machine's byte order followed by the bytes.
bool writeCredentials(int fd, std::string_view user, const Secret& password);
// False (the password wiped) for a short read, a length out of range or a zero byte.
bool readCredentials(int fd, std::string& user, Secret& password);

// One answer of the launcher: a 4-byte code in this machine's byte order.
bool writeLaunchCode(int fd, int code);

// Runs the launcher at the given path with the credentials and waits for its answer: 0 when the
// program started as that account, else a PAM code or a LaunchCode.
int launchAsUser(const std::string& launcher, const std::string& user, const Secret& password);

} // namespace hbx::platform
