// Whether another instance of the program runs: two flock locks, one for the whole machine and one
// for the user. A lock is held as long as its descriptor is open, so a process that ends (or
// crashes) frees it at once and no stale file can keep the next start out. Descriptors are
// close-on-exec, so a program started from here (the login relaunch) does not inherit them.
#pragma once

#include <string>

namespace hbx::platform {

struct InstanceLockFolders {
    std::string machine; // shared by every account: /run/lock
    std::string session; // this user's: $XDG_RUNTIME_DIR (two sessions of one user count as one)

    // /run/lock and $XDG_RUNTIME_DIR; without a runtime folder, the per-user temporary folder.
    static InstanceLockFolders standard();
};

// The two locks "<machine>/<name>.lock" and "<session>/<name>.lock".
class OnlyInstance {
public:
    OnlyInstance(std::string name, InstanceLockFolders folders);
    ~OnlyInstance(); // frees the locks
    OnlyInstance(const OnlyInstance&) = delete;
    OnlyInstance& operator=(const OnlyInstance&) = delete;

    // True when both locks are held by this object. False when another process holds either, or
    // when the machine lock's file may not be opened (another account's file the folder protects).
    // Throws std::runtime_error "Failed to create mutex: ..." when a lock file cannot be opened
    // otherwise, "Failed to wait for mutex: ..." when locking fails otherwise.
    bool Acquire();
    // Another process of this user holds the session lock (tried without keeping it).
    bool IsRunning() const;
    bool Acquired() const { return machineFd_ >= 0; }

    std::string machineLockFile() const;
    std::string sessionLockFile() const;

private:
    std::string name_;
    InstanceLockFolders folders_;
    int machineFd_ = -1;
    int sessionFd_ = -1;
};

} // namespace hbx::platform
