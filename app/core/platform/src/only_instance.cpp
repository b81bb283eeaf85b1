#include "hbx/platform/only_instance.h"

#include "hbx/platform/account.h"
#include "hbx/platform/files.h"
#include "hbx/platform/temp_folder.h"

#include "fd.h"

#include <cerrno>
#include <cstdlib>
#include <optional>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hbx::platform {

namespace {

// Read access is all flock needs, so every account can lock a file another account made; with the
// station's group known, only that group may read it.
constexpr mode_t kMachineLockMode = 0644;
constexpr mode_t kStationLockMode = 0640;
constexpr mode_t kSessionLockMode = 0600;

std::string joined(const std::string& folder, const std::string& name)
{
    return folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name + ".lock";
}

constexpr int kOpenFlags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;

// Nothing but a regular file is taken (a FIFO would block an open for reading).
Fd onlyRegular(Fd fd)
{
    struct stat st{};
    if (fd.valid() && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) {
        fd.reset();
        errno = EINVAL;
    }
    return fd;
}

// Opens the session lock file, making it when missing. An existing file is opened without O_CREAT:
// in a sticky folder the kernel refuses O_CREAT on another account's file. No link is followed.
Fd openSessionLockFile(const std::string& path, bool create)
{
    Fd fd(::open(path.c_str(), kOpenFlags));
    if (!fd.valid() && errno == ENOENT && create) {
        fd.reset(::open(path.c_str(), kOpenFlags | O_CREAT | O_EXCL, kSessionLockMode));
        if (fd.valid())
            ::fchmod(fd.get(), kSessionLockMode);
        else if (errno == EEXIST)
            fd.reset(::open(path.c_str(), kOpenFlags)); // made by another process meanwhile
    }
    return onlyRegular(std::move(fd));
}

// Makes the machine lock file whole before anyone sees it: a file of its own, given its group and
// mode, then linked to the lock's name. Another account's start never meets it half made (still
// this account's group, or unreadable), which would look like a file that is not the station's.
// Invalid with errno EEXIST when another process made the lock first.
Fd makeMachineLockFile(const std::string& path, mode_t mode, std::optional<gid_t> group)
{
    std::string temp = path + ".XXXXXX";
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.valid())
        return fd;
    const bool made = (!group || ::fchown(fd.get(), uid_t(-1), *group) == 0) && ::fchmod(fd.get(), mode) == 0 &&
                      ::link(temp.c_str(), path.c_str()) == 0;
    const int error = errno;
    ::unlink(temp.c_str());
    if (!made) {
        fd.reset();
        errno = error;
    }
    return fd;
}

struct MachineLock {
    Fd fd;
    bool refused = false;    // the file is there, but this account may not open it
    bool notRegular = false; // a link, a folder, a FIFO...: never a lock the program made
};

bool isRegularOrMissing(const std::string& path)
{
    struct stat st{};
    return ::lstat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode);
}

MachineLock openMachineLockFile(const std::string& path, std::optional<gid_t> group)
{
    const mode_t mode = group ? kStationLockMode : kMachineLockMode;
    for (int tries = 0; tries < 2; ++tries) {
        Fd fd(::open(path.c_str(), kOpenFlags));
        if (!fd.valid() && errno == ENOENT) {
            fd = makeMachineLockFile(path, mode, group);
            if (!fd.valid() && errno == EEXIST)
                continue; // made by another process meanwhile
        } else if (fd = onlyRegular(std::move(fd)); !fd.valid()) {
            const int error = errno;
            if (!isRegularOrMissing(path))
                return {Fd(), false, true};
            errno = error;
            return {Fd(), error == EACCES};
        }
        // A file of this account's that is not as the station's should be (made before the
        // station had its group) is mended; nobody else may change it.
        struct stat st{};
        if (fd.valid() && group && ::fstat(fd.get(), &st) == 0 && st.st_uid == ::geteuid() &&
            (st.st_gid != *group || (st.st_mode & 07777) != mode)) {
            (void)!::fchown(fd.get(), uid_t(-1), *group);
            ::fchmod(fd.get(), mode);
        }
        return {std::move(fd), false};
    }
    return {Fd(), false};
}

[[noreturn]] void fail(const char* what)
{
    throw std::runtime_error(std::string(what) + lastErrorText());
}

// True when locked; false when another open file holds it.
bool tryLock(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (errno == EWOULDBLOCK)
        return false;
    fail("Failed to wait for mutex: ");
}

} // namespace

InstanceLockFolders InstanceLockFolders::standard()
{
    InstanceLockFolders f;
    f.machine = "/run/lock";
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    f.session = runtime != nullptr && runtime[0] == '/' ? runtime : userTempFolder();
    return f;
}

OnlyInstance::OnlyInstance(std::string name, InstanceLockFolders folders)
    : name_(std::move(name)), folders_(std::move(folders))
{
}

OnlyInstance::~OnlyInstance()
{
    for (const int fd : {machineFd_, sessionFd_})
        if (fd >= 0)
            ::close(fd);
}

std::string OnlyInstance::machineLockFile() const
{
    return joined(folders_.machine, name_);
}

std::string OnlyInstance::sessionLockFile() const
{
    return joined(folders_.session, name_);
}

bool OnlyInstance::Acquire()
{
    if (Acquired())
        return true;
    refusal_ = {};
    // Such an account could only make a lock file that is not the station's.
    if (StationGroup && ::geteuid() != 0 && !holdsGroup(*StationGroup)) {
        refusal_.kind = LockRefusal::NotStationAccount;
        return false;
    }
    const std::string machinePath = machineLockFile();
    MachineLock machine = openMachineLockFile(machinePath, StationGroup);
    // Made by an account outside the station (a file of the station's group can only be made by
    // one of its accounts or root), one this account may not open, or no file at all (anyone can
    // put a link, a folder or a FIFO in /run/lock): no instance of the station's.
    const auto notTheStations = [this, &machine, &machinePath] {
        struct stat st{};
        const bool seen = machine.fd.valid() ? ::fstat(machine.fd.get(), &st) == 0 : ::lstat(machinePath.c_str(), &st) == 0;
        if (!seen)
            return false;
        const bool stations = !StationGroup || st.st_uid == 0 || st.st_gid == *StationGroup;
        if (!machine.refused && !machine.notRegular && stations)
            return false;
        refusal_ = {LockRefusal::NotTheStations, st.st_uid, st.st_gid};
        return true;
    };
    if (!machine.fd.valid()) {
        if (!machine.refused && !machine.notRegular)
            fail("Failed to create mutex: ");
        if (!notTheStations())
            refusal_.kind = LockRefusal::Held; // gone meanwhile: the caller tries again
        return false;
    }
    if (!tryLock(machine.fd.get())) {
        if (!notTheStations())
            refusal_.kind = LockRefusal::Held;
        return false;
    }
    Fd session = openSessionLockFile(sessionLockFile(), true);
    if (!session.valid())
        fail("Failed to create mutex: ");
    // Held by a process of this user that is just ending; the caller tries again.
    if (!tryLock(session.get())) {
        refusal_.kind = LockRefusal::Held;
        return false;
    }
    machineFd_ = machine.fd.release();
    sessionFd_ = session.release();
    return true;
}

bool OnlyInstance::IsRunning() const
{
    const Fd session = openSessionLockFile(sessionLockFile(), false);
    if (!session.valid())
        return false;
    return ::flock(session.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

} // namespace hbx::platform
