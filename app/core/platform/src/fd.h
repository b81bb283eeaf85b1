// An owned file descriptor and the read/write loops the platform code shares.
#pragma once

#include <cerrno>
#include <hbx/file_write.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <unistd.h>

namespace hbx::platform {

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd_(o.release()) {}
    Fd& operator=(Fd&& o) noexcept
    {
        if (this != &o)
            reset(o.release());
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release()
    {
        int f = fd_;
        fd_ = -1;
        return f;
    }
    void reset(int fd = -1)
    {
        if (fd_ >= 0) {
            int saved = errno;
            ::close(fd_);
            errno = saved;
        }
        fd_ = fd;
    }

private:
    int fd_;
};

// Reads from offset 0 to the end; nothing when a read fails or the file is larger than maxBytes.
inline std::optional<std::string> readAll(int fd, size_t maxBytes)
{
    std::string out;
    char buf[65536];
    off_t at = 0;
    for (;;) {
        ssize_t n = ::pread(fd, buf, sizeof buf, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            return out;
        if (out.size() + size_t(n) > maxBytes)
            return std::nullopt;
        out.append(buf, size_t(n));
        at += n;
    }
}

// Writes every byte at `offset`, or false.
inline bool writeAll(int fd, std::string_view bytes, off_t offset)
{
    return hbx::write_fully(bytes, [&](const char* p, size_t n) {
        const ssize_t done = ::pwrite(fd, p, n, offset);
        if (done > 0)
            offset += done;
        return done;
    });
}

} // namespace hbx::platform
