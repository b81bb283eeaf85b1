// Whether another instance of the program runs: two flock locks, one for the whole machine and one
// for the user. A lock is held as long as its descriptor is open, so a process that ends (or
// crashes) frees it at once and no stale file can keep the next start out. Descriptors are
// close-on-exec, so a program started from here (the login relaunch) does not inherit them.
//
// flock needs no more than read access, so whoever may open the machine lock's file may hold it.
// Where the station's group is known (the group of its shared settings folder), the file is made
// readable by that group alone (0640, the station's group), so only the station's accounts and root
// can hold it; and since anyone may make the file first in a shared folder such as /run/lock, a
// file that is not the station's (another account's, of another group, one this account may not
// open, or no regular file at all: a link, a folder, a FIFO) is told apart from a running instance,
// with its owner and group.
#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace hbx::platform {

struct InstanceLockFolders {
    std::string machine; // shared by every account: /run/lock
    std::string session; // this user's: $XDG_RUNTIME_DIR (two sessions of one user count as one)

    // /run/lock and $XDG_RUNTIME_DIR; without a runtime folder, the per-user temporary folder.
    static InstanceLockFolders standard();
};

// Why Acquire gave false.
struct LockRefusal {
    enum Kind {
        None,
        Held,              // another process holds a lock: a running instance
        NotStationAccount, // the station's group is known, and this account is neither root nor in it
        NotTheStations,    // the machine lock's path holds no lock of the station's: it keeps every start out
    };
    Kind kind = None;
    // The machine lock file's owner and group, for NotTheStations.
    uid_t owner = 0;
    gid_t group = 0;
};

// The two locks "<machine>/<name>.lock" and "<session>/<name>.lock".
class OnlyInstance {
public:
    OnlyInstance(std::string name, InstanceLockFolders folders);
    ~OnlyInstance(); // frees the locks
    OnlyInstance(const OnlyInstance&) = delete;
    OnlyInstance& operator=(const OnlyInstance&) = delete;

    // The group of the station's accounts, when known; set before Acquire.
    std::optional<gid_t> StationGroup;

    // True when both locks are held by this object. False when they cannot be had: refusal() says
    // why. Throws std::runtime_error "Failed to create mutex: ..." when a lock file cannot be made
    // or opened otherwise, "Failed to wait for mutex: ..." when locking fails otherwise.
    bool Acquire();
    const LockRefusal& refusal() const { return refusal_; }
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
    LockRefusal refusal_;
};

} // namespace hbx::platform
