#include "hbx/platform/only_instance.h"

#include "hbx/platform/files.h"
#include "hbx/platform/temp_folder.h"

#include "fd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hbx::platform {

namespace {

// Read access is all flock needs, so every account can lock a file another account made.
constexpr mode_t kMachineLockMode = 0644;
constexpr mode_t kSessionLockMode = 0600;

std::string joined(const std::string& folder, const std::string& name)
{
    return folder + (folder.empty() || folder.back() == '/' ? "" : "/") + name + ".lock";
}

// Opens the lock file, making it when missing. An existing file is opened without O_CREAT: in a
// sticky folder such as /run/lock the kernel refuses O_CREAT on another account's file. No link is
// followed and nothing but a regular file is taken (a FIFO would block an open for reading).
Fd openLockFile(const std::string& path, mode_t mode, bool create)
{
    const int flags = O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    Fd fd(::open(path.c_str(), flags));
    if (!fd.valid() && errno == ENOENT && create) {
        fd.reset(::open(path.c_str(), flags | O_CREAT | O_EXCL, mode));
        if (fd.valid())
            ::fchmod(fd.get(), mode); // the umask must not take others' read right
        else if (errno == EEXIST)
            fd.reset(::open(path.c_str(), flags)); // made by another process meanwhile
    }
    struct stat st{};
    if (fd.valid() && (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))) {
        fd.reset();
        errno = EINVAL;
    }
    return fd;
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
    Fd machine = openLockFile(machineLockFile(), kMachineLockMode, true);
    if (!machine.valid()) {
        if (errno == EACCES)
            return false; // another account's lock file that this account may not open
        fail("Failed to create mutex: ");
    }
    if (!tryLock(machine.get()))
        return false;
    Fd session = openLockFile(sessionLockFile(), kSessionLockMode, true);
    if (!session.valid())
        fail("Failed to create mutex: ");
    // Held by a process of this user that is just ending; the caller tries again.
    if (!tryLock(session.get()))
        return false;
    machineFd_ = machine.release();
    sessionFd_ = session.release();
    return true;
}

bool OnlyInstance::IsRunning() const
{
    const Fd session = openLockFile(sessionLockFile(), kSessionLockMode, false);
    if (!session.valid())
        return false;
    return ::flock(session.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

} // namespace hbx::platform
