#include "file_write.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace hbx::decmgr {

namespace fs = std::filesystem;

namespace {

bool write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

// Moves tmp to path unless path exists (atomically): a hard link where the file system has them,
// else a rename that refuses to replace.
WriteResult move_without_replacing(const fs::path &tmp, const fs::path &path)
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
    return err == EEXIST ? WriteResult::exists : WriteResult::failed;
}

} // namespace

WriteResult write_whole_file(const fs::path &path, std::string_view bytes, bool replace)
{
    if (path.empty() || path.filename().empty())
        return WriteResult::failed;
    std::error_code ec;
    if (!replace && fs::symlink_status(path, ec).type() != fs::file_type::not_found)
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
    const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !written) {
        ::unlink(tmp.c_str());
        return WriteResult::failed;
    }
    if (!replace)
        return move_without_replacing(tmp, path);
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return WriteResult::failed;
    }
    return WriteResult::ok;
}

WriteResult append_to_file(const fs::path &path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return WriteResult::failed;
    const bool written = write_all(fd, bytes) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written ? WriteResult::ok : WriteResult::failed;
}

} // namespace hbx::decmgr
