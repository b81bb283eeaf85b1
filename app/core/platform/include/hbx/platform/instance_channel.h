// Messages between instances of the program: a Unix stream socket with an abstract name (nothing in
// the file system that could go stale or be planted), serving several clients at once.
//
// A message is a 9-byte little-endian header (version as one byte, type as Int32, payload length as
// Int32) followed by the payload. The server takes only version 1, type 1 (a string) and lengths
// from 0 to what its 8192-byte buffer holds beside the header; anything else ends that client's
// connection, unread. Header and payload may arrive together or apart, and one client may send
// several messages.
//
// Any account can connect, so no client may hold the server: each message must be whole within the
// server's message limit of the connection or of the client's previous message, else the client is
// dropped (silent or slow alike). An account holds at most kInstanceClientsPerAccount connections
// and all together at most kInstanceClients; a new connection beyond either bound takes the place
// of the oldest one (of its account, else of all), so that a flood from one account never keeps
// another account's message waiting.
//
// A connection that ends without its message (pushed out by newer ones, not whole in time, a header
// not accepted, or closed in the middle of a message) is told to the server's owner, so that it can
// be counted with the refused ones: before a connection is pushed out, what it sent is read.
//
// The server answers each message with one byte: taken or refused. A client waits for it, so that
// it is still there while the server checks who it is (a process that has ended cannot be
// checked), and learns whether its message counted. Clients that do not wait lose nothing but
// the answer.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <thread>
#include <vector>

namespace hbx::platform {

inline constexpr size_t kInstanceHeaderSize = 9;
inline constexpr size_t kInstanceBufferSize = 8192;
inline constexpr size_t kInstanceMaxPayload = kInstanceBufferSize - kInstanceHeaderSize;
inline constexpr uint8_t kInstanceMessageVersion = 1;
inline constexpr int32_t kInstanceStringMessage = 1;
inline constexpr char kInstanceTaken = 1;
inline constexpr char kInstanceRefused = 0;
inline constexpr size_t kInstanceClientsPerAccount = 8;
inline constexpr size_t kInstanceClients = 64;

// The 9 header bytes.
std::string instanceHeader(uint8_t version, int32_t type, int32_t length);

// Splits one client's bytes into messages, in one fixed buffer that nothing is written beyond.
class InstanceMessageReader {
public:
    // Where the next read goes; never empty while the reader is sound.
    std::span<char> space();
    // Takes n bytes read into space() and hands each complete message's payload to deliver, in
    // order. False at the first header that is not accepted: the connection is to be dropped.
    bool commit(size_t n, const std::function<void(std::string_view payload)>& deliver);
    // Bytes of an unfinished message are held (a client that ends now sent a truncated one).
    bool pending() const { return have_ > 0; }

private:
    std::array<char, kInstanceBufferSize> buf_{};
    size_t have_ = 0;
};

// Who sent a message, from the socket's credentials (the kernel's, as they were at the connect).
struct InstancePeer {
    pid_t pid = 0;
    uid_t uid = 0;
    gid_t gid = 0;
    std::vector<gid_t> groups; // supplementary groups
    // The peer's executable is the same file as ours (or as the program now at our path, when
    // ours was replaced on disk since we started). False whenever it cannot be checked: another
    // account's process hides its executable, and an ended one has none.
    bool sameProgram = false;
    // Its executable could not be looked at: another account's process, seen unprivileged (its
    // executable refused, or its whole entry hidden where /proc is mounted with hidepid). An ended
    // process is not hidden: it is gone.
    bool programHidden = false;

    // gid is its group or one of its supplementary groups.
    bool inGroup(gid_t gid) const;
};

// Why a connection ended without its message.
enum class InstanceDrop {
    crowded,   // newer connections took its place (of its account, or of all) before it was whole
    late,      // not whole within the message limit
    malformed, // a header the server does not accept
    cut,       // the client closed it in the middle of a message
};

// Thrown by InstanceServer when another socket holds the name.
class InstanceNameTaken : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class InstanceServer {
public:
    // Returns whether the message was taken; the client is told.
    using Handler = std::function<bool(std::string payload, const InstancePeer& peer)>;
    // Told of each connection that ends without a message of its own: one that has sent nothing whole
    // since it connected, or that leaves a message unfinished. On the server's thread.
    using DropHandler = std::function<void(const InstancePeer& peer, InstanceDrop why)>;

    // Listens on the name id and serves clients on a thread of its own, where handler runs, one
    // message at a time in the order the clients' bytes were read. A client whose next message is
    // not whole within messageLimit (of its connection, or of its previous message) is dropped.
    // Throws InstanceNameTaken when another socket holds the name (any account can take an
    // abstract name), std::runtime_error when the socket cannot be made otherwise.
    InstanceServer(const std::string& id, Handler handler,
                   std::chrono::milliseconds messageLimit = std::chrono::milliseconds(2000), DropHandler dropped = {});
    // Stops the thread; the clients are dropped.
    ~InstanceServer();
    InstanceServer(const InstanceServer&) = delete;
    InstanceServer& operator=(const InstanceServer&) = delete;

private:
    struct Client;
    void run();
    void admit(int fd);
    // False when the client is to be dropped: gone, a header refused.
    bool readFrom(Client& client);
    // A client that goes: told to dropped_ when it leaves without its message.
    void drop(const Client& client, InstanceDrop why);

    Handler handler_;
    DropHandler dropped_;
    std::chrono::milliseconds messageLimit_;
    int listenFd_ = -1;
    int wakeFd_ = -1;
    std::vector<std::unique_ptr<Client>> clients_; // in the order they connected; the server's thread's only
    std::thread thread_;
};

// A connection to the server of id (close-on-exec), or -1 with errno.
int connectInstance(const std::string& id);

// Sends one string message to the server of id: the header in one write, the payload in a second;
// then waits for the answer. True when the server took the message, false when it refused it.
// Throws std::runtime_error "Server not active: <id>" when no server listens, and on any other
// failure, no answer included.
bool sendInstanceMessage(const std::string& id, std::string_view payload);

} // namespace hbx::platform
