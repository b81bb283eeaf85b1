#include "hbx/platform/instance_channel.h"

#include "hbx/platform/files.h"

#include "fd.h"

#include <algorithm>
#include <chrono>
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
// The server answers once the message is whole; its handler (the peer's checks) may take a moment.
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

struct InstanceServer::Client {
    Fd fd;
    InstancePeer peer;
    InstanceMessageReader reader;
    std::chrono::steady_clock::time_point deadline;
    bool spoke = false;     // a whole message was read from it
    bool malformed = false; // its last bytes held a header that is not accepted
};

InstanceServer::InstanceServer(const std::string& id, Handler handler, std::chrono::milliseconds messageLimit,
                               DropHandler dropped)
    : handler_(std::move(handler)), dropped_(std::move(dropped)), messageLimit_(messageLimit)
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
    // Non-blocking: the server takes every waiting connection, then goes back to its clients.
    Fd sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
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
    clients_.clear();
    ::close(listenFd_);
    ::close(wakeFd_);
}

void InstanceServer::run()
{
    using Clock = std::chrono::steady_clock;
    std::vector<pollfd> fds;
    for (;;) {
        fds.assign({{listenFd_, POLLIN, 0}, {wakeFd_, POLLIN, 0}});
        Clock::time_point next = Clock::time_point::max();
        for (const auto& c : clients_) {
            fds.push_back({c->fd.get(), POLLIN, 0});
            next = std::min(next, c->deadline);
        }
        int timeout = -1;
        if (!clients_.empty()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(next - Clock::now()).count();
            timeout = int(std::clamp<decltype(left)>(left, 0, 60000));
        }
        if (::poll(fds.data(), nfds_t(fds.size()), timeout) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        // The clients already here first, in the order they came: what one sent before another
        // connected is handled before the other's.
        std::vector<std::unique_ptr<Client>> kept;
        kept.reserve(clients_.size());
        for (size_t i = 0; i < clients_.size(); ++i) {
            Client& c = *clients_[i];
            const bool sound = fds[i + 2].revents == 0 || readFrom(c);
            if (sound && Clock::now() < c.deadline)
                kept.push_back(std::move(clients_[i]));
            else
                drop(c, !sound ? (c.malformed ? InstanceDrop::malformed : InstanceDrop::cut) : InstanceDrop::late);
        }
        clients_ = std::move(kept);
        if (fds[0].revents != 0) {
            // Bounded, so that a stream of connections cannot keep the clients from being served.
            for (size_t taken = 0; taken < kInstanceClients; ++taken) {
                const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                if (fd < 0)
                    break;
                admit(fd);
            }
        }
    }
}

void InstanceServer::admit(int fd)
{
    auto client = std::make_unique<Client>();
    client->fd.reset(fd);
    // Checked now, while the client waits for its answer: an ended process cannot be checked.
    client->peer = peerOf(fd);
    client->deadline = std::chrono::steady_clock::now() + messageLimit_;
    const uid_t uid = client->peer.uid;
    const auto sameAccount = [uid](const std::unique_ptr<Client>& c) { return c->peer.uid == uid; };
    auto oldest = clients_.end();
    if (size_t(std::count_if(clients_.begin(), clients_.end(), sameAccount)) >= kInstanceClientsPerAccount)
        oldest = std::find_if(clients_.begin(), clients_.end(), sameAccount);
    else if (clients_.size() >= kInstanceClients)
        oldest = clients_.begin();
    if (oldest != clients_.end()) {
        // What it has sent is read first: a flood must not hide its messages from the count.
        Client& c = **oldest;
        drop(c, readFrom(c) ? InstanceDrop::crowded : c.malformed ? InstanceDrop::malformed : InstanceDrop::cut);
        clients_.erase(oldest);
    }
    clients_.push_back(std::move(client));
}

void InstanceServer::drop(const Client& client, InstanceDrop why)
{
    // A client that closes after its messages, or that has said its message and waits, left none.
    const bool unread = client.reader.pending() || client.malformed || (!client.spoke && why != InstanceDrop::cut);
    if (unread && dropped_)
        dropped_(client.peer, why);
}

bool InstanceServer::readFrom(Client& client)
{
    const std::span<char> space = client.reader.space();
    const ssize_t n = ::recv(client.fd.get(), space.data(), space.size(), MSG_DONTWAIT);
    if (n < 0)
        return errno == EINTR || errno == EAGAIN;
    if (n == 0)
        return false; // gone; a message it left unfinished is dropped
    const auto deliver = [&](std::string_view payload) {
        const char answer = handler_(std::string(payload), client.peer) ? kInstanceTaken : kInstanceRefused;
        // A client that does not read its answers must not hold the server up.
        (void)::send(client.fd.get(), &answer, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        client.deadline = std::chrono::steady_clock::now() + messageLimit_;
        client.spoke = true;
    };
    client.malformed = !client.reader.commit(size_t(n), deliver);
    return !client.malformed;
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
