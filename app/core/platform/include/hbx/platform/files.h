// Files and folders as the configuration code needs them: probing, creating with exact modes,
// appending records, rewriting a shared file in place, and the text of an error code.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace hbx::platform {

// The system's text for an errno value, one line without a line break; "Unknown error N" when
// the system has none.
std::string errorText(int code);
// errorText of the calling thread's current errno.
std::string lastErrorText();

bool fileExists(const std::string& path);

// Makes `folder` with every missing parent. Folders made here get exactly `mode` (the umask does
// not apply, so set-group-id and sticky bits survive); existing ones are left as they are.
bool makeFolders(const std::string& folder, mode_t mode);

// Opens the file for reading (mode 0) or writing (mode 1) and closes it at once. Never creates,
// never truncates, never blocks on a FIFO.
bool tryOpenFile(const std::string& path, int mode);

// Creates the file, failing when it exists; it gets exactly `mode`.
bool tryCreateFile(const std::string& path, mode_t mode);

// False when no write bit is set in the file's mode: the read-only mark that holds even for root.
bool hasWriteBit(const std::string& path);

// A file opened for reading only when it is a regular file, without blocking on a FIFO on the way:
// its descriptor (the caller closes it) and size. fd is -1 when it cannot be opened (error: the
// errno) or is something else (notRegular: a FIFO, a device, a folder).
struct RegularFile {
    int fd = -1;
    int error = 0;
    bool notRegular = false;
    long long size = 0;
};
RegularFile openRegularFile(const std::string& path);

// Whole file (at most maxBytes); nothing when it cannot be read or is larger.
std::optional<std::string> readFile(const std::string& path, size_t maxBytes = size_t(64) << 20);

// Replaces the file's content without replacing the file, so that its owner, mode and access list
// stay (a rename would take them, and a sticky folder refuses it). Holds an exclusive flock while
// writing and leaves a copy of the old content in "<path>.bak" when it can; a failed write puts the
// old content back. A missing file is created with `createMode`. False with errno set on failure.
bool rewriteInPlace(const std::string& path, std::string_view bytes, mode_t createMode);

// Copies source into target when target is empty or missing (created with createMode); a
// non-empty target is never touched.
enum class SeedResult { Copied, NoSource, TargetNotEmpty, TargetFailed };
SeedResult copyIfTargetEmpty(const std::string& source, const std::string& target, mode_t createMode);

// Same file: same device and inode (hard links included). False when either cannot be examined.
bool sameFile(const std::string& a, const std::string& b);

// A file opened for appending only: every write lands at the end, one write() per record, so that
// records of several writers never interleave. It writes nothing but appends (and the cut-back of a
// short write), so it also works on a file the administrator made append-only (chattr +a).
class AppendFileStream {
public:
    AppendFileStream() = default;
    AppendFileStream(const AppendFileStream&) = delete;
    AppendFileStream& operator=(const AppendFileStream&) = delete;
    AppendFileStream(AppendFileStream&& o) noexcept;
    AppendFileStream& operator=(AppendFileStream&& o) noexcept;
    ~AppendFileStream();

    // Opens a regular file, without blocking on the way (creating it with mode 0664 less the umask
    // when missing); false with errno set on failure, EINVAL for a FIFO, folder or device.
    bool open(const std::string& path);
    bool isOpen() const { return fd_ >= 0; }
    // All bytes in one write(), or false. A short write (disk full, file-size limit) is cut back to
    // where it began, so that no half record stays to glue the next one to it; where the file
    // refuses the cut (append-only) the half stays and the caller starts its next write on a new line.
    bool write(std::string_view bytes);
    void close();
    const std::string& fileName() const { return fileName_; }
    // The open file is still the one at path (same device and inode): false once it was removed,
    // renamed or replaced, and when either cannot be examined.
    bool isFileAt(const std::string& path) const;
    // The file at path is empty or ends with a line break; true when it cannot be read.
    static bool endsWithLineBreak(const std::string& path);

private:
    int fd_ = -1;
    std::string fileName_;
};

} // namespace hbx::platform
