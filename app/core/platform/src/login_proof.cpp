/*
 * Leaves a short-lived record that lets a process show it came through the login, and checks that
 * record later. recordLoginProof writes it as folder/uid/pid, and takeLoginProof, running under
 * the same pid, deletes it and compares its text with one rebuilt from the process's own facts.
 * Pid and start time both survive an exec, so the process that records can become the program that
 * takes the proof. Folders and files are opened relative to already checked descriptors, so a path
 * changed meanwhile does not redirect the work.
 */
#include "hbx/platform/login_proof.h"

#include "hbx/platform/files.h"

#include "fd.h"

#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace hbx::platform {

namespace {

// Upper bound for reading a record back; the four short lines of loginProofText stay well below
// it.
constexpr size_t kMaxRecord = 512;
constexpr mode_t kOthersWrite = S_IWGRP | S_IWOTH;
constexpr mode_t kFolderMode = 0755;

// A folder that exists and only `owner` may change; -1 with errno otherwise.
Fd openTrustedFolder(const std::string& folder, uid_t owner)
{
    // The checks use the open descriptor and not the path, so they hold for the very folder the
    // callers go on to use.
    Fd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st{};
    if (fd.valid() && (::fstat(fd.get(), &st) != 0 || st.st_uid != owner || (st.st_mode & kOthersWrite) != 0)) {
        fd.reset();
        errno = EPERM;
    }
    return fd;
}

} // namespace

LoginProofPlace LoginProofPlace::standard()
{
    return {"/run/jexlogin", 0, 0};
}

// Writer and checker both build the text here and it is compared byte for byte, so a change of
// format must reach both programs together.
std::string loginProofText(pid_t pid, uid_t uid, unsigned long long startTime, const std::string& bootId)
{
    std::ostringstream out;
    out << "pid=" << pid << "\nuid=" << uid << "\nstart=" << startTime << "\nboot=" << bootId << '\n';
    return out.str();
}

// Start time in clock ticks since boot. A pid is reused after its process ends, but the new
// process has another start time, so an old record does not fit it.
std::optional<unsigned long long> processStartTime(pid_t pid)
{
    const std::optional<std::string> stat = readFile("/proc/" + std::to_string(pid) + "/stat", 4096);
    if (!stat)
        return std::nullopt;
    // The name in parentheses may hold blanks and parentheses itself: fields count from the last ')'.
    const size_t close = stat->rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream fields(stat->substr(close + 1));
    std::string field;
    // The first field after the name is number 3. The loop drops fields 3 to 21, which is 19 of
    // them, and leaves the stream at field 22, the start time.
    for (int i = 3; i < 22; ++i)
        if (!(fields >> field))
            return std::nullopt;
    unsigned long long start = 0;
    if (!(fields >> start))
        return std::nullopt;
    return start;
}

// Start times count from boot, so pid and start time alone could repeat after a restart; the boot
// id tells the two boots apart. It is empty when it can't be read, which callers treat as failure.
std::string bootId()
{
    std::string id = readFile("/proc/sys/kernel/random/boot_id", 64).value_or(std::string());
    while (!id.empty() && id.back() == '\n')
        id.pop_back();
    return id;
}

bool recordLoginProof(const LoginProofPlace& place, uid_t uid, gid_t gid)
{
    const std::optional<unsigned long long> start = processStartTime(::getpid());
    const std::string boot = bootId();
    if (!start || boot.empty()) {
        errno = ENOENT;
        return false;
    }
    if (::mkdir(place.folder.c_str(), kFolderMode) != 0 && errno != EEXIST)
        return false;
    const Fd top = openTrustedFolder(place.folder, place.owner);
    // Every account must enter it to reach its own sub-folder: mkdir took the caller's umask (077
    // shuts everyone else out) and the set-user-ID launcher's group is its caller's.
    if (!top.valid() || ::fchown(top.get(), place.owner, place.group) != 0 || ::fchmod(top.get(), kFolderMode) != 0)
        return false;
    const std::string account = std::to_string(uid);
    if (::mkdirat(top.get(), account.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // From here on the account owns this sub-folder and can add or remove names in it, so what is
    // found inside needs its own checks.
    const Fd sub(::openat(top.get(), account.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!sub.valid() || ::fchown(sub.get(), uid, gid) != 0 || ::fchmod(sub.get(), 0700) != 0)
        return false;
    // The account may have left anything under the name: it goes, and the record is made anew.
    const std::string name = std::to_string(::getpid());
    if (::unlinkat(sub.get(), name.c_str(), 0) != 0 && errno != ENOENT)
        return false;
    // O_EXCL makes the open fail if the account puts something back after the unlink. The file is
    // therefore new and belongs to the caller's effective user, which takeLoginProof compares with
    // place.owner.
    const Fd record(::openat(sub.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
    if (!record.valid() || ::fchmod(record.get(), 0644) != 0 ||
        !writeAll(record.get(), loginProofText(::getpid(), uid, *start, boot), 0)) {
        // The unlink may change errno, so the first error is kept for the caller. A half-written
        // record doesn't stay behind.
        const int err = errno;
        ::unlinkat(sub.get(), name.c_str(), 0);
        errno = err;
        return false;
    }
    return true;
}

// The name comes from getpid(), so this must run in the process that made the record.
void dropLoginProof(const LoginProofPlace& place, uid_t uid)
{
    const std::string record = place.folder + "/" + std::to_string(uid) + "/" + std::to_string(::getpid());
    ::unlink(record.c_str());
}

bool takeLoginProof(const LoginProofPlace& place)
{
    const Fd top = openTrustedFolder(place.folder, place.owner);
    if (!top.valid())
        return false;
    const uid_t uid = ::getuid();
    const Fd sub(::openat(top.get(), std::to_string(uid).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!sub.valid())
        return false;
    const std::string name = std::to_string(::getpid());
    // O_NONBLOCK keeps the open from hanging on a FIFO left under this name; the file type is
    // checked afterwards on the descriptor.
    const Fd record(::openat(sub.get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    // Used once: whatever is there under this process's name goes now.
    ::unlinkat(sub.get(), name.c_str(), 0);
    struct stat st{};
    if (!record.valid() || ::fstat(record.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != place.owner ||
        (st.st_mode & kOthersWrite) != 0)
        return false;
    const std::optional<std::string> text = readAll(record.get(), kMaxRecord);
    const std::optional<unsigned long long> start = processStartTime(::getpid());
    const std::string boot = bootId();
    return text && start && !boot.empty() && *text == loginProofText(::getpid(), uid, *start, boot);
}

} // namespace hbx::platform
