/*
 * Wraps the POSIX file calls behind small functions that report failure through their result
 * rather than by throwing it, mostly leaving the reason in errno for lastErrorText. Opens that
 * must hit a regular file open first and then check the descriptor with fstat, so the file checked
 * is the file used. Descriptors sit in an Fd until they are handed over, and since Fd keeps errno
 * while closing, an early return does not lose the reason. AppendFileStream is the one stateful
 * part: it owns a descriptor from open to close and appends whole records.
 */
#include "hbx/platform/files.h"

#include "fd.h"

#include <hbx/shared_file.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hbx::platform {

std::string errorText(int code)
{
    char buf[256] = {};
    // The GNU variant may return a static text instead of filling buf.
    const char* text = strerror_r(code, buf, sizeof buf);
    std::string s = text != nullptr ? text : "";
    if (s.empty())
        s = "Unknown error " + std::to_string(code);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

std::string lastErrorText()
{
    // Reads errno as it is now, so call it before anything else that may change it.
    return errorText(errno);
}

bool fileExists(const std::string& path)
{
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0;
}

bool makeFolders(const std::string& folder, mode_t mode)
{
    if (folder.empty())
        return false;
    std::string path;
    size_t pos = 0;
    // Visits each prefix that ends before a slash, then the whole path. For "/a/b" the prefixes
    // are "" (skipped), "/a" and "/a/b"; pos then becomes 5, past the size of 4, and the loop
    // ends.
    while (pos <= folder.size()) {
        size_t next = folder.find('/', pos);
        if (next == std::string::npos)
            next = folder.size();
        path = folder.substr(0, next);
        pos = next + 1;
        if (path.empty())
            continue; // the root
        struct stat st{};
        if (::stat(path.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                errno = ENOTDIR;
                return false;
            }
            // A folder that exists already keeps its mode; only those made here get the requested
            // one.
            continue;
        }
        if (::mkdir(path.c_str(), mode) != 0) {
            if (errno != EEXIST) // made by someone else meanwhile: theirs to keep as it is
                return false;
            continue;
        }
        // mkdir applies the umask and may drop set-group-id and sticky bits.
        if (::chmod(path.c_str(), mode) != 0)
            return false;
    }
    return true;
}

bool tryOpenFile(const std::string& path, int mode)
{
    // Neither O_CREAT nor O_TRUNC is given, so the probe leaves the file as it was. Mode 0 asks
    // for reading, any other value for writing.
    const int flags = (mode == 0 ? O_RDONLY : O_WRONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    Fd fd(::open(path.c_str(), flags));
    struct stat st{};
    // A folder or device in a file's place is no configuration file.
    return fd.valid() && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
}

bool tryCreateFile(const std::string& path, mode_t mode)
{
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode));
    if (!fd.valid())
        return false;
    return ::fchmod(fd.get(), mode) == 0;
}

bool hasWriteBit(const std::string& path)
{
    struct stat st{};
    // Looks at the mode bits alone, not at what this process may do: 0444 gives false even for
    // root, 0644 gives true.
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
}

RegularFile openRegularFile(const std::string& path)
{
    RegularFile file;
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st{};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0) {
        file.error = errno;
        return file;
    }
    if (!S_ISREG(st.st_mode)) {
        file.notRegular = true;
        return file;
    }
    file.size = st.st_size;
    // From here the caller owns the descriptor and has to close it.
    file.fd = fd.release();
    return file;
}

std::optional<std::string> readFile(const std::string& path, size_t maxBytes)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid())
        return std::nullopt;
    struct stat st{};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return readAll(fd.get(), maxBytes);
}

SeedResult copyIfTargetEmpty(const std::string& source, const std::string& target, mode_t createMode)
{
    Fd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st{};
    if (!in.valid() || ::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return SeedResult::NoSource;
    const int flags = O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    Fd out(::open(target.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, createMode));
    if (out.valid())
        ::fchmod(out.get(), createMode); // exactly, whatever the umask
    else if (errno == EEXIST)
        out.reset(::open(target.c_str(), flags));
    // st is filled again here, so the size tested next is the target's and no longer the source's.
    if (!out.valid() || ::fstat(out.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return SeedResult::TargetFailed;
    if (st.st_size != 0)
        return SeedResult::TargetNotEmpty;
    // The limit is 64 MiB. A larger source ends in TargetFailed, with nothing written: a target
    // just created stays empty, and a later call can still fill it.
    auto bytes = readAll(in.get(), size_t(64) << 20);
    if (!bytes || !writeAll(out.get(), *bytes, 0))
        return SeedResult::TargetFailed;
    return SeedResult::Copied;
}

bool sameFile(const std::string& a, const std::string& b)
{
    struct stat sa{}, sb{};
    // Device and inode together identify a file, so links to one file compare equal. If either
    // path cannot be examined the answer is false.
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool rewriteInPlace(const std::string& path, std::string_view bytes, mode_t createMode)
{
    const int err = hbx::rewrite_shared_file(
        path, [&](const std::optional<std::string>&) { return std::optional<std::string>(bytes); }, createMode);
    errno = err;
    return err == 0;
}

AppendFileStream::AppendFileStream(AppendFileStream&& o) noexcept : fd_(o.fd_), fileName_(std::move(o.fileName_))
{
    // Without this both objects would close the same descriptor.
    o.fd_ = -1;
}

AppendFileStream& AppendFileStream::operator=(AppendFileStream&& o) noexcept
{
    if (this != &o) {
        close();
        fd_ = o.fd_;
        fileName_ = std::move(o.fileName_);
        o.fd_ = -1;
    }
    return *this;
}

AppendFileStream::~AppendFileStream()
{
    close();
}

bool AppendFileStream::open(const std::string& path)
{
    close();
    // Without blocking: a FIFO at the path would hold the open (and every write) up for ever. For a
    // regular file the flag changes nothing.
    Fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0664));
    struct stat st{};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    fd_ = fd.release();
    fileName_ = path;
    return true;
}

bool AppendFileStream::write(std::string_view bytes)
{
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    for (;;) {
        // O_APPEND puts each write at the file's current end, so one call per record keeps the
        // records of several writers apart.
        ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n == ssize_t(bytes.size()))
            return true;
        if (n > 0) {
            // A short append cannot be completed without splitting the record: take its part back,
            // but only while it is still the file's end, never another writer's record after it.
            struct stat st{};
            // After an append the offset is where our bytes end. If 20 of 50 bytes went into a
            // file of 100, end is 120: a size of 120 is cut back to 100, a size of 150 means
            // someone wrote after us and is left alone.
            const off_t end = ::lseek(fd_, 0, SEEK_CUR);
            if (end >= n && ::fstat(fd_, &st) == 0 && st.st_size == end)
                (void)::ftruncate(fd_, end - n);
        }
        // A short write sets no errno of its own, so the caller gets a fixed reason.
        if (n >= 0)
            errno = ENOSPC;
        return false;
    }
}

bool AppendFileStream::isFileAt(const std::string& path) const
{
    struct stat open{}, named{};
    // Turns false once the path is renamed, removed or replaced, although this stream still writes
    // to the file it opened.
    return fd_ >= 0 && ::fstat(fd_, &open) == 0 && ::stat(path.c_str(), &named) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool AppendFileStream::endsWithLineBreak(const std::string& path)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st{};
    // A missing, unreadable or empty file counts as ending with a line break, since it shows no
    // unfinished line.
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0)
        return true;
    char last = 0;
    return ::pread(fd.get(), &last, 1, st.st_size - 1) != 1 || last == '\n';
}

void AppendFileStream::close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace hbx::platform
