#include "hbx/platform/instance_channel.h"

#include "hbx/platform/files.h"

#include "fd.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace hbx::platform {

namespace {

constexpr int kListenBacklog = 8;
// A client that cannot connect or write within this time meets a stuck server.
constexpr timeval kClientTimeout{2, 0};
// The answer may wait behind a silent client that holds the server for its idle limit (2 s by
// default).
constexpr timeval kAnswerTimeout{5, 0};

uint32_t littleEndian32(const char* p)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | uint8_t(p[i]);
    return v;
}

// The abstract address of id: a leading zero byte, then the name without a terminator.
bool abstractAddress(const std::string& id, sockaddr_un& addr, socklen_t& len)
{
    addr = {};
    addr.sun_family = AF_UNIX;
    if (id.empty() || id.size() > sizeof addr.sun_path - 1)
        return false;
    std::memcpy(addr.sun_path + 1, id.data(), id.size());
    len = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + id.size());
    return true;
}

// An executable's path as the kernel names it, without the " (deleted)" it gets once the file
// was replaced on disk.
std::string executableOf(const std::string& procEntry)
{
    char buf[4096];
    const ssize_t n = ::readlink((procEntry + "/exe").c_str(), buf, sizeof buf - 1);
    if (n <= 0)
        return {};
    std::string path(buf, size_t(n));
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted))
        path.resize(path.size() - deleted.size());
    return path;
}

// The peer's executable is our file, or the file now at our path (the program was updated while
// this instance ran). Nothing is taken on trust: a name can be chosen by anyone.
bool runsThisProgram(pid_t pid)
{
    const std::string peerExe = "/proc/" + std::to_string(pid) + "/exe";
    if (sameFile(peerExe, "/proc/self/exe"))
        return true;
    const std::string ours = executableOf("/proc/self");
    return !ours.empty() && sameFile(peerExe, ours);
}

bool processExists(pid_t pid)
{
    return ::kill(pid, 0) == 0 || errno == EPERM;
}

// The groups the peer had when it connected; empty when they cannot be read.
std::vector<gid_t> peerGroups(int fd)
{
    std::vector<gid_t> groups(64);
    for (int tries = 0; tries < 2; ++tries) {
        socklen_t len = socklen_t(groups.size() * sizeof(gid_t));
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERGROUPS, groups.data(), &len) == 0) {
            groups.resize(len / sizeof(gid_t));
            return groups;
        }
        if (errno != ERANGE)
            break;
        groups.resize(len / sizeof(gid_t)); // the size the kernel asked for
    }
    return {};
}

InstancePeer peerOf(int fd)
{
    InstancePeer peer;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return peer;
    peer.pid = cred.pid;
    peer.uid = cred.uid;
    peer.gid = cred.gid;
    peer.groups = peerGroups(fd);
    peer.sameProgram = cred.pid > 0 && runsThisProgram(cred.pid);
    if (!peer.sameProgram && cred.pid > 0) {
        struct stat st{};
        const std::string exe = "/proc/" + std::to_string(cred.pid) + "/exe";
        if (::stat(exe.c_str(), &st) != 0) {
            // A /proc mounted with hidepid hides another account's whole entry (ENOENT, as for an
            // ended process); the kernel still tells a living process from a gone one.
            peer.programHidden = errno == EACCES || (errno == ENOENT && processExists(cred.pid));
        }
    }
    return peer;
}

bool sendAll(int fd, std::string_view bytes)
{
    return hbx::write_fully(bytes, [fd](const char* p, size_t n) { return ::send(fd, p, n, MSG_NOSIGNAL); });
}

} // namespace

bool InstancePeer::inGroup(gid_t g) const
{
    return gid == g || std::find(groups.begin(), groups.end(), g) != groups.end();
}

std::string instanceHeader(uint8_t version, int32_t type, int32_t length)
{
    std::string h(kInstanceHeaderSize, '\0');
    h[0] = char(version);
    for (int i = 0; i < 4; ++i) {
        h[size_t(1 + i)] = char((uint32_t(type) >> (8 * i)) & 0xFF);
        h[size_t(5 + i)] = char((uint32_t(length) >> (8 * i)) & 0xFF);
    }
    return h;
}

std::span<char> InstanceMessageReader::space()
{
    return std::span<char>(buf_).subspan(have_);
}

bool InstanceMessageReader::commit(size_t n, const std::function<void(std::string_view)>& deliver)
{
    have_ += std::min(n, buf_.size() - have_);
    size_t at = 0;
    while (have_ - at >= kInstanceHeaderSize) {
        const char* h = buf_.data() + at;
        const int32_t type = int32_t(littleEndian32(h + 1));
        const int32_t length = int32_t(littleEndian32(h + 5));
        // The length is checked before anything is read by it: the message must fit the buffer.
        if (uint8_t(h[0]) != kInstanceMessageVersion || type != kInstanceStringMessage || length < 0 ||
            size_t(length) > kInstanceMaxPayload) {
            have_ = 0;
            return false;
        }
        if (have_ - at < kInstanceHeaderSize + size_t(length))
            break;
        deliver(std::string_view(h + kInstanceHeaderSize, size_t(length)));
        at += kInstanceHeaderSize + size_t(length);
    }
    std::memmove(buf_.data(), buf_.data() + at, have_ - at);
    have_ -= at;
    return true;
}

InstanceServer::InstanceServer(const std::string& id, Handler handler, std::chrono::milliseconds idleLimit)
    : handler_(std::move(handler)), idleLimit_(idleLimit)
{
    sockaddr_un addr;
    socklen_t len = 0;
    if (!abstractAddress(id, addr, len))
        throw std::runtime_error("Instance name too long or empty: \"" + id + "\"");
    const auto failed = [&id] {
        if (errno == EADDRINUSE)
            throw InstanceNameTaken("The instance server's name \"" + id + "\" is taken by another process");
        throw std::runtime_error("Failed to start the instance server \"" + id + "\": " + lastErrorText());
    };
    Fd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock.valid() || ::bind(sock.get(), reinterpret_cast<const sockaddr*>(&addr), len) != 0 ||
        ::listen(sock.get(), kListenBacklog) != 0)
        failed();
    Fd wake(::eventfd(0, EFD_CLOEXEC));
    if (!wake.valid())
        failed();
    listenFd_ = sock.release();
    wakeFd_ = wake.release();
    thread_ = std::thread([this] { run(); });
}

InstanceServer::~InstanceServer()
{
    const uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
    thread_.join();
    ::close(listenFd_);
    ::close(wakeFd_);
}

void InstanceServer::run()
{
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        Fd client(::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC));
        if (client.valid() && !serve(client.get()))
            return;
    }
}

bool InstanceServer::serve(int client)
{
    const InstancePeer peer = peerOf(client);
    InstanceMessageReader reader;
    for (;;) {
        pollfd fds[2] = {{client, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const int ready = ::poll(fds, 2, int(idleLimit_.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || ready == 0)
            return true; // silent too long: the next client's turn
        if (fds[1].revents != 0)
            return false;
        const std::span<char> space = reader.space();
        const ssize_t n = ::read(client, space.data(), space.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return true; // gone; a message it left unfinished is dropped
        const auto deliver = [&](std::string_view payload) {
            const char answer = handler_(std::string(payload), peer) ? kInstanceTaken : kInstanceRefused;
            // A client that does not read its answers must not hold the server up.
            (void)::send(client, &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        };
        if (!reader.commit(size_t(n), deliver))
            return true;
    }
}

int connectInstance(const std::string& id)
{
    sockaddr_un addr;
    socklen_t len = 0;
    if (!abstractAddress(id, addr, len)) {
        errno = EINVAL;
        return -1;
    }
    Fd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!sock.valid() || ::setsockopt(sock.get(), SOL_SOCKET, SO_SNDTIMEO, &kClientTimeout, sizeof kClientTimeout) != 0 ||
        ::setsockopt(sock.get(), SOL_SOCKET, SO_RCVTIMEO, &kAnswerTimeout, sizeof kAnswerTimeout) != 0)
        return -1;
    if (::connect(sock.get(), reinterpret_cast<const sockaddr*>(&addr), len) != 0)
        return -1;
    return sock.release();
}

bool sendInstanceMessage(const std::string& id, std::string_view payload)
{
    if (payload.size() > kInstanceMaxPayload)
        throw std::runtime_error("Message too long for the instance server");
    Fd sock(connectInstance(id));
    if (!sock.valid()) {
        if (errno == ECONNREFUSED || errno == ENOENT)
            throw std::runtime_error("Server not active: " + id);
        throw std::runtime_error("Failed to connect to the instance server \"" + id + "\": " + lastErrorText());
    }
    if (!sendAll(sock.get(), instanceHeader(kInstanceMessageVersion, kInstanceStringMessage, int32_t(payload.size()))) ||
        !sendAll(sock.get(), payload))
        throw std::runtime_error("Failed to send to the instance server \"" + id + "\": " + lastErrorText());
    char answer = 0;
    ssize_t n;
    do
        n = ::recv(sock.get(), &answer, 1, 0);
    while (n < 0 && errno == EINTR);
    if (n != 1)
        throw std::runtime_error("No answer from the instance server \"" + id + "\"" +
                                 (n < 0 ? ": " + lastErrorText() : std::string()));
    return answer == kInstanceTaken;
}

} // namespace hbx::platform
