// Writing files so that a failure loses nothing: every byte or an error, retried after signals; a new or
// replaced file is written beside its target under a temporary name and renamed into place, so a reader
// never sees half a file and a failed write leaves the old one intact. A failure leaves errno at the
// error of the step that failed (ENOSPC, EDQUOT, EIO, EFBIG...), not at that of the cleaning up after it,
// so that the caller can say why.
#pragma once

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string_view>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace hbx {

// Hands bytes to write_some (a write, send or pwrite returning what it took) until all are taken.
// False with errno set on an error, or EIO when nothing is taken.
template <class WriteSome>
bool write_fully(std::string_view bytes, WriteSome write_some)
{
    while (!bytes.empty()) {
        const ssize_t n = write_some(bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

inline bool write_fully(int fd, std::string_view bytes)
{
    return write_fully(bytes, [fd](const char *p, size_t n) { return ::write(fd, p, n); });
}

enum class WriteResult { ok, exists, failed };

namespace detail {

// Moves tmp to path unless path exists (atomically): a hard link where the file system has them,
// else a rename that refuses to replace.
inline WriteResult move_without_replacing(const std::filesystem::path &tmp, const std::filesystem::path &path)
{
    if (::link(tmp.c_str(), path.c_str()) == 0) {
        ::unlink(tmp.c_str());
        return WriteResult::ok;
    }
    if (errno == EEXIST) {
        ::unlink(tmp.c_str());
        return WriteResult::exists;
    }
    if (::syscall(SYS_renameat2, AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return WriteResult::ok;
    const int err = errno;
    ::unlink(tmp.c_str());
    errno = err;
    return err == EEXIST ? WriteResult::exists : WriteResult::failed;
}

// Ends a write of fd: the first error of writing, syncing or closing it, in errno; true when none.
inline bool finish_write(int fd, bool written)
{
    int err = written ? 0 : errno;
    if (::close(fd) != 0 && err == 0)
        err = errno;
    errno = err;
    return err == 0;
}

// Removes a temporary file after a failure, errno kept.
inline void remove_after_failure(const std::filesystem::path &tmp)
{
    const int err = errno;
    ::unlink(tmp.c_str());
    errno = err;
}

} // namespace detail

// Writes bytes as path. replace: an existing file is replaced; otherwise it is left alone and the
// result is `exists` (also when one appears while writing). A missing folder is `failed`.
inline WriteResult write_whole_file(const std::filesystem::path &path, std::string_view bytes, bool replace)
{
    namespace fs = std::filesystem;
    if (path.empty() || path.filename().empty()) {
        errno = EINVAL;
        return WriteResult::failed;
    }
    std::error_code ec;
    const fs::file_type type = fs::symlink_status(path, ec).type();
    // A name that cannot be looked at (too long, a folder that cannot be searched) is a failure, not a
    // file that exists: a caller numbering its names would try the next one for ever.
    if (type == fs::file_type::none) {
        errno = ec ? ec.value() : EIO;
        return WriteResult::failed;
    }
    if (!replace && type != fs::file_type::not_found)
        return WriteResult::exists;
    const fs::path dir = path.has_parent_path() ? path.parent_path() : fs::path(".");
    std::random_device random;
    fs::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        char suffix[24];
        std::snprintf(suffix, sizeof suffix, ".%08x.tmp", unsigned(random()));
        tmp = dir / ("." + path.filename().string() + suffix);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST)
            return WriteResult::failed;
    }
    if (fd < 0)
        return WriteResult::failed;
    if (!detail::finish_write(fd, write_fully(fd, bytes) && ::fsync(fd) == 0)) {
        detail::remove_after_failure(tmp);
        return WriteResult::failed;
    }
    if (!replace)
        return detail::move_without_replacing(tmp, path);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        detail::remove_after_failure(tmp);
        return WriteResult::failed;
    }
    return WriteResult::ok;
}

// Appends bytes to path (created when missing).
inline WriteResult append_to_file(const std::filesystem::path &path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return WriteResult::failed;
    return detail::finish_write(fd, write_fully(fd, bytes) && ::fsync(fd) == 0) ? WriteResult::ok
                                                                                 : WriteResult::failed;
}

} // namespace hbx
