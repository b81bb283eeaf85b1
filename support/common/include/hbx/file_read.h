// Reading a file whole that a setting, an operator or another process names: only a regular file (a
// FIFO would block the open for ever, a device such as /dev/zero never ends), opened without
// blocking, and never more than a bound (a file that says it is larger is refused before it is read,
// one that grows while it is read when it passes the bound).
#pragma once

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace hbx {

enum class FileReadError { none, cannot_open, not_regular, too_large, cannot_read };

struct FileRead {
    std::string bytes;
    FileReadError error = FileReadError::none;
    std::string reason; // why, in English ("No such file or directory", "not a regular file"); empty when read
};

inline FileRead read_regular_file(const std::string &path, std::size_t max_bytes)
{
    FileRead r;
    const auto fail = [&r](FileReadError e, std::string why) {
        r.bytes.clear();
        r.error = e;
        r.reason = std::move(why);
        return r;
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return fail(FileReadError::cannot_open, std::generic_category().message(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st{};
    if (::fstat(fd, &st) != 0)
        return fail(FileReadError::cannot_open, std::generic_category().message(errno));
    if (!S_ISREG(st.st_mode))
        return fail(FileReadError::not_regular, "not a regular file");
    const auto too_large = [&] {
        return fail(FileReadError::too_large, "larger than " + std::to_string(max_bytes) + " bytes");
    };
    if (st.st_size < 0 || std::size_t(st.st_size) > max_bytes)
        return too_large();
    r.bytes.reserve(std::size_t(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(FileReadError::cannot_read, "cannot be read: " + std::generic_category().message(errno));
        if (n == 0)
            return r;
        if (std::size_t(n) > max_bytes - r.bytes.size())
            return too_large();
        r.bytes.append(buf, std::size_t(n));
    }
}

} // namespace hbx
