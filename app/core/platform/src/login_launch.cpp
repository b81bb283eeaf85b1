/*
 * Hands a user name and password to a separate launcher program through a pipe and turns its
 * answer into one launch code. launchAsUser fills the credentials pipe first, starts the launcher
 * with that pipe's read end and a status pipe's write end, then waits on the status pipe. A text
 * travels as a 32-bit length in host byte order followed by its bytes, and a code as a bare 32-bit
 * integer, so both ends must be on the same machine.
 */
#include "hbx/platform/login_launch.h"

#include "hbx/platform/process.h"

#include "fd.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace hbx::platform {

namespace {

bool writeBytes(int fd, const void* data, size_t n)
{
    const auto* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Exactly n bytes; 0 bytes read before end of file are reported through `got`.
bool readBytes(int fd, void* data, size_t n, size_t* got = nullptr)
{
    auto* p = static_cast<char*>(data);
    size_t done = 0;
    while (done < n) {
        const ssize_t r = ::read(fd, p + done, n - done);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        done += size_t(r);
    }
    if (got != nullptr)
        *got = done;
    return done == n;
}

bool writeLength(int fd, size_t n)
{
    const uint32_t len = uint32_t(n);
    return writeBytes(fd, &len, sizeof len);
}

} // namespace

bool writeCredentials(int fd, std::string_view user, const Secret& password)
{
    return writeLength(fd, user.size()) && writeBytes(fd, user.data(), user.size()) &&
           writeLength(fd, password.size()) && writeBytes(fd, password.c_str(), password.size());
}

// Lengths are checked before they size a buffer, so a bad length fails early. The password goes
// straight into the Secret's own storage and leaves no copy in a temporary string.
bool readCredentials(int fd, std::string& user, Secret& password)
{
    password.wipe();
    uint32_t len = 0;
    if (!readBytes(fd, &len, sizeof len) || len == 0 || len > kMaxUserName)
        return false;
    user.assign(len, '\0');
    if (!readBytes(fd, user.data(), len) || user.find('\0') != std::string::npos)
        return false;
    if (!readBytes(fd, &len, sizeof len) || len > password.capacity())
        return false;
    // An empty password is valid. It must return here because extend(0) gives an empty span, which
    // the test below takes for failure.
    if (len == 0)
        return true;
    const std::span<char> into = password.extend(len);
    if (into.empty() || !readBytes(fd, into.data(), into.size())) {
        password.wipe();
        return false;
    }
    return password.validate();
}

bool writeLaunchCode(int fd, int code)
{
    const int32_t c = code;
    return writeBytes(fd, &c, sizeof c);
}

int launchAsUser(const std::string& launcher, const std::string& user, const Secret& password)
{
    // Only an absolute path is accepted, so PATH has no say in which program gets the password.
    if (launcher.empty() || launcher[0] != '/' || findOnPath(launcher).empty())
        return kLauncherMissing;
    if (user.empty() || user.size() > kMaxUserName)
        return kLaunchBadRequest;
    int p[2];
    // The credentials wait in the pipe until the launcher reads them: far below a pipe's capacity.
    if (::pipe2(p, O_CLOEXEC) != 0)
        return kLaunchSystemError;
    Fd credRead(p[0]);
    {
        Fd credWrite(p[1]);
        if (!writeCredentials(credWrite.get(), user, password))
            return kLaunchBadRequest;
    }
    if (::pipe2(p, O_CLOEXEC) != 0)
        return kLaunchSystemError;
    Fd statusRead(p[0]);
    Fd statusWrite(p[1]);
    if (!startDetached({launcher}, DetachedIo{credRead.get(), statusWrite.get()}))
        return kLauncherMissing;
    // The launcher has its own copies by now. A write end kept open here would stop the reads
    // below from ever meeting end of file.
    credRead.reset();
    statusWrite.reset();
    int32_t code = 0;
    if (!readBytes(statusRead.get(), &code, sizeof code))
        return kLaunchSystemError; // ended or died before its answer
    if (code != kLaunchStarted)
        return code;
    // After kLaunchStarted the pipe should just close. Zero further bytes mean success, four bytes
    // are a later failure code, and two bytes are a broken answer that gives kLaunchSystemError.
    size_t got = 0;
    if (readBytes(statusRead.get(), &code, sizeof code, &got))
        return code == kLaunchStarted ? kLaunchSystemError : code;
    return got == 0 ? kLaunchStarted : kLaunchSystemError;
}

} // namespace hbx::platform
