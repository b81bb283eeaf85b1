#include "shared_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hbx::reader {

namespace {

// Far above any reader INI; a larger file is not one.
constexpr size_t kMaxFile = size_t(16) << 20;

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }

private:
    int fd_;
};

// The whole content from offset 0; nothing on a read error or past the size limit.
std::optional<std::string> read_all(int fd)
{
    std::string out;
    char buf[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 || out.size() + size_t(n) > kMaxFile)
            return std::nullopt;
        if (n == 0)
            return out;
        out.append(buf, size_t(n));
        at += n;
    }
}

// Writes the bytes from offset 0 and cuts the file there, then syncs; 0 or errno.
int write_all(int fd, const std::string &bytes)
{
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        done += size_t(n);
    }
    if (::ftruncate(fd, off_t(bytes.size())) != 0 || ::fsync(fd) != 0)
        return errno;
    return 0;
}

} // namespace

bool file_exists(const char *path)
{
    struct stat st{};
    return ::stat(path, &st) == 0;
}

int rewrite_shared_file(const std::string &path,
                        const std::function<std::optional<std::string>(const std::optional<std::string> &)> &update)
{
    constexpr int kFlags = O_RDWR | O_CLOEXEC | O_NOCTTY;
    bool created = false;
    int raw = ::open(path.c_str(), kFlags);
    if (raw < 0 && errno == ENOENT) {
        // Never world-writable: a new file gets 0664 less the umask.
        raw = ::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0664);
        created = raw >= 0;
        if (raw < 0 && errno == EEXIST)
            raw = ::open(path.c_str(), kFlags);
    }
    Fd fd(raw);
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
    std::optional<std::string> old = read_all(fd.get());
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
        Fd bak(::open((path + ".bak").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY,
                      st.st_mode & 0666));
        if (bak.valid())
            write_all(bak.get(), *old);
    }
    const int err = write_all(fd.get(), *next);
    if (err != 0) {
        if (created)
            ::unlink(path.c_str());
        else
            write_all(fd.get(), *old); // the old content back; the backup stays for the worst case
    }
    return err;
}

} // namespace hbx::reader
