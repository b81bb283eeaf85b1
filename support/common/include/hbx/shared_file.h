// Files that other users and processes share, as the INI files in the global configuration folder:
// rewritten in place, so that the file keeps its owner, mode and access list (a rename would take
// them, and a sticky folder refuses it).
#pragma once

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <hbx/file_write.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hbx {

namespace detail {

// Far above any configuration file; a larger file is not one.
inline constexpr size_t kMaxSharedFile = size_t(64) << 20;

class SharedFd {
public:
    explicit SharedFd(int fd) : fd_(fd) {}
    ~SharedFd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    SharedFd(const SharedFd &) = delete;
    SharedFd &operator=(const SharedFd &) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// The whole content from offset 0; nothing on a read error or past the size limit.
inline std::optional<std::string> read_all(int fd)
{
    std::string out;
    char buf[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || out.size() + size_t(n) > kMaxSharedFile)
            return std::nullopt;
        if (n == 0)
            return out;
        out.append(buf, size_t(n));
        at += n;
    }
}

// Writes the bytes from offset 0 and cuts the file there, then syncs; 0 or errno.
inline int write_all(int fd, std::string_view bytes)
{
    off_t at = 0;
    const bool written = write_fully(bytes, [&](const char *p, size_t n) {
        const ssize_t done = ::pwrite(fd, p, n, at);
        if (done > 0)
            at += done;
        return done;
    });
    if (!written)
        return errno;
    if (::ftruncate(fd, off_t(bytes.size())) != 0 || ::fsync(fd) != 0)
        return errno;
    return 0;
}

} // namespace detail

// Rewrites the file under an exclusive flock: `update` gets its current content (nothing when it does
// not exist yet; it is then created with create_mode less the umask) and gives the new content, or
// nothing to leave the file alone. The old content is first copied beside it ("<path>.bak", best
// effort); the new one is written whole, flushed and synced, and when that fails the old content is
// put back. 0, or an errno value (ECANCELED when `update` declined).
inline int rewrite_shared_file(const std::string &path,
                               const std::function<std::optional<std::string>(const std::optional<std::string> &)> &update,
                               mode_t create_mode = 0664)
{
    constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOCTTY;
    bool created = false;
    int raw = ::open(path.c_str(), kFlags);
    if (raw < 0 && errno == ENOENT) {
        // A new file gets create_mode less the umask.
        raw = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, create_mode);
        created = raw >= 0;
        if (raw < 0 && errno == EEXIST)
            raw = ::open(path.c_str(), kFlags);
    }
    detail::SharedFd fd(raw);
    if (!fd.valid())
        return errno;
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0)
        return errno;
    if (!S_ISREG(st.st_mode))
        return EINVAL;
    // Writers in other processes wait for each other; the content is read again under the lock.
    while (::flock(fd.get(), LOCK_EX) != 0)
        if (errno != EINTR)
            return errno;
    std::optional<std::string> old = detail::read_all(fd.get());
    if (!old)
        return EIO;
    const auto next = update(created ? std::nullopt : old);
    if (!next) {
        if (created)
            ::unlink(path.c_str());
        return ECANCELED;
    }
    if (!old->empty()) {
        // Best effort: in a sticky folder a backup another user left cannot be replaced.
        detail::SharedFd bak(::open((path + ".bak").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                      st.st_mode & 0666));
        if (bak.valid())
            detail::write_all(bak.get(), *old);
    }
    const int err = detail::write_all(fd.get(), *next);
    if (err != 0) {
        if (created)
            ::unlink(path.c_str());
        else
            detail::write_all(fd.get(), *old); // the old content back; the backup stays for the worst case
    }
    return err;
}

} // namespace hbx
