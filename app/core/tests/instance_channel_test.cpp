// The instance messages on the socket: how a client writes a message does not matter; a header the
// server does not accept ends that client only; no client, silent or slow, keeps another waiting.
#include "hbx/platform/instance_channel.h"

#include "test_util.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdint>
#include <deque>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <poll.h>
#include <fstream>
#include <grp.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include <unistd.h>

using namespace hbx::platform;

namespace {

std::string uniqueId(const char* what)
{
    return "HbxChannelTest-" + std::to_string(::getpid()) + "-" + what;
}

// A server whose messages are collected as they arrive; it answers that it took them, or with
// take false that it refused them.
class Inbox {
public:
    explicit Inbox(const std::string& id, std::chrono::milliseconds idle = std::chrono::milliseconds(2000), bool take = true)
        : server_(id,
                  [this, take](std::string payload, const InstancePeer& peer) {
                      std::lock_guard lock(m_);
                      messages_.push_back(std::move(payload));
                      lastPeer_ = peer;
                      cv_.notify_all();
                      return take;
                  },
                  idle)
    {
    }
    // The next message, or nothing after 20 s.
    std::optional<std::string> next()
    {
        std::unique_lock lock(m_);
        if (!cv_.wait_for(lock, std::chrono::seconds(20), [this] { return !messages_.empty(); }))
            return std::nullopt;
        std::string m = std::move(messages_.front());
        messages_.pop_front();
        return m;
    }
    InstancePeer lastPeer()
    {
        std::lock_guard lock(m_);
        return lastPeer_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::string> messages_;
    InstancePeer lastPeer_;
    InstanceServer server_; // last: stopped before the inbox goes
};

std::string message(std::string_view payload)
{
    return instanceHeader(1, 1, int32_t(payload.size())) + std::string(payload);
}

// One client: each piece in its own write, then the connection is closed.
void sendPieces(const std::string& id, const std::vector<std::string>& pieces)
{
    const int fd = connectInstance(id);
    ASSERT_GE(fd, 0);
    for (const std::string& p : pieces)
        ASSERT_EQ(::send(fd, p.data(), p.size(), MSG_NOSIGNAL), ssize_t(p.size()));
    ::close(fd);
}

} // namespace

TEST(InstanceChannel, AMessageReadsTheSameHoweverItIsWritten)
{
    const std::string id = uniqueId("pieces");
    Inbox inbox(id);
    const std::string whole = message("bringtofront");
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"one write", {whole}, {"bringtofront"}},
        {"header, then payload", {whole.substr(0, 9), whole.substr(9)}, {"bringtofront"}},
        {"split inside the header", {whole.substr(0, 4), whole.substr(4, 7), whole.substr(11)}, {"bringtofront"}},
        {"several in one write", {message("stop") + message("") + message("bringtofront")}, {"stop", "", "bringtofront"}},
        {"the next one begun in the same write", {message("stop") + whole.substr(0, 5), whole.substr(5)}, {"stop", "bringtofront"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sendPieces(id, c.pieces);
        for (const std::string& e : c.expected)
            EXPECT_EQ(inbox.next(), e);
    }
    EXPECT_TRUE(sendInstanceMessage(id, "stop"));
    EXPECT_EQ(inbox.next(), "stop");
    const InstancePeer peer = inbox.lastPeer();
    EXPECT_EQ(peer.pid, ::getpid());
    EXPECT_EQ(peer.uid, ::getuid());
    EXPECT_TRUE(peer.sameProgram);

    // The client learns that its message was refused.
    const std::string refusing = uniqueId("refusing");
    Inbox no(refusing, std::chrono::milliseconds(2000), false);
    EXPECT_FALSE(sendInstanceMessage(refusing, "stop"));
    EXPECT_EQ(no.next(), "stop");
}

// Only version 1, type 1 and a length that fits the 8192-byte buffer with its header are taken; a
// message must arrive whole. Nothing of a bad client is delivered, and the next client is served.
TEST(InstanceChannel, BadHeadersAreDroppedAndTheNextClientIsServed)
{
    const std::string id = uniqueId("bad");
    Inbox inbox(id);
    const std::string payload(16, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<std::string> deliveredFirst;
    };
    const Case cases[] = {
        {"version 2", instanceHeader(2, 1, 16) + payload, {}},
        {"version 0", instanceHeader(0, 1, 16) + payload, {}},
        {"type 0", instanceHeader(1, 0, 16) + payload, {}},
        {"type 2", instanceHeader(1, 2, 16) + payload, {}},
        {"negative length", instanceHeader(1, 1, -1) + payload, {}},
        {"most negative length", instanceHeader(1, 1, INT32_MIN) + payload, {}},
        {"one byte over the buffer", instanceHeader(1, 1, int32_t(kInstanceMaxPayload) + 1) + std::string(kInstanceMaxPayload + 1, 'y'), {}},
        {"far over the buffer", instanceHeader(1, 1, INT32_MAX) + payload, {}},
        {"payload cut short", instanceHeader(1, 1, 12) + "bring", {}},
        {"header cut short", instanceHeader(1, 1, 4).substr(0, 5), {}},
        {"good, then bad", message("stop") + instanceHeader(2, 1, 4) + "stop", "stop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sendPieces(id, {c.bytes});
        sendInstanceMessage(id, "next");
        if (c.deliveredFirst) {
            EXPECT_EQ(inbox.next(), *c.deliveredFirst);
        }
        // The bad client had sent all it sent before "next" was sent.
        EXPECT_EQ(inbox.next(), "next");
    }
}

TEST(InstanceChannel, TheLargestMessageFitsTheBuffer)
{
    const std::string id = uniqueId("large");
    Inbox inbox(id);
    std::string largest(kInstanceMaxPayload, '\0');
    for (size_t i = 0; i < largest.size(); ++i)
        largest[i] = char('a' + i % 26);
    sendInstanceMessage(id, largest);
    EXPECT_EQ(inbox.next(), largest);
    EXPECT_THROW(sendInstanceMessage(id, largest + "!"), std::runtime_error);
}

// A client that connects and says nothing holds nobody up.
TEST(InstanceChannel, ASilentClientGivesWayToTheNext)
{
    const std::string id = uniqueId("silent");
    Inbox inbox(id, std::chrono::milliseconds(200));
    const int silent = connectInstance(id);
    ASSERT_GE(silent, 0);
    sendInstanceMessage(id, "bringtofront");
    EXPECT_EQ(inbox.next(), "bringtofront");
    ::close(silent);
}

TEST(InstanceChannel, OneServerPerNameAndNoneMeansNotActive)
{
    const std::string id = uniqueId("names");
    try {
        sendInstanceMessage(id, "stop");
        ADD_FAILURE() << "sent without a server";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "Server not active: " + id);
    }
    Inbox first(id);
    EXPECT_THROW(InstanceServer(id, [](std::string, const InstancePeer&) { return true; }), InstanceNameTaken);
}

// The server learns the sender's account and groups from the kernel, as they were at the connect:
// nothing the sender says about itself counts.
TEST(InstanceChannel, APeersAccountAndGroupsAreTheKernels)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to send as another account";
    const std::string id = uniqueId("groups");
    Inbox inbox(id);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const gid_t groups[] = {64201, 64202};
        if (::setgroups(2, groups) != 0 || ::setgid(64200) != 0 || ::setuid(64100) != 0)
            ::_exit(201);
        try {
            ::_exit(sendInstanceMessage(id, "stop") ? 0 : 2);
        } catch (...) {
            ::_exit(1);
        }
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(inbox.next(), "stop");
    const InstancePeer peer = inbox.lastPeer();
    EXPECT_EQ(peer.pid, child);
    EXPECT_EQ(peer.uid, 64100u);
    EXPECT_EQ(peer.gid, 64200u);
    EXPECT_EQ(peer.groups, (std::vector<gid_t>{64201, 64202}));
    for (const gid_t g : {64200u, 64201u, 64202u})
        EXPECT_TRUE(peer.inGroup(g)) << g;
    EXPECT_FALSE(peer.inGroup(64100));
    EXPECT_FALSE(peer.programHidden); // root sees every executable
}

// A message from another program arrives marked as such (the program's instances drop it).
TEST(InstanceChannel, APeerRunningAnotherProgramIsMarked)
{
    const std::string id = uniqueId("peer");
    Inbox inbox(id);
    QProcess client;
    client.start(QStringLiteral(HBX_STARTUP_PROBE), {QStringLiteral("--send"), QString::fromStdString(id), QStringLiteral("stop")});
    ASSERT_TRUE(client.waitForStarted());
    const qint64 pid = client.processId();
    ASSERT_TRUE(client.waitForFinished(30000));
    EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().constData();
    EXPECT_EQ(inbox.next(), "stop");
    const InstancePeer peer = inbox.lastPeer();
    EXPECT_EQ(peer.pid, pid);
    EXPECT_FALSE(peer.sameProgram);
}

namespace {

// The state letter of /proc/<pid>/stat ('S': asleep), or 0 when it has ended.
char processState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return 0;
    const size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 0;
}

} // namespace

// A client of this same program that sends and ends at once is still checked as one, however busy
// the server is with another client meanwhile: the message counts as the program's, because a
// client stays until the server has taken its message.
TEST(InstanceChannel, AClientIsCheckedBeforeItEnds)
{
    const std::string id = uniqueId("ends");
    Inbox inbox(id, std::chrono::milliseconds(60000));
    const int holder = connectInstance(id); // served first, silent: the next client waits
    ASSERT_GE(holder, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(holder); // the server must see the holder go when the test closes it
        try {
            ::_exit(sendInstanceMessage(id, "bringtofront") ? 0 : 2);
        } catch (...) {
            ::_exit(1);
        }
    }
    // The child either ends (it did not wait for the server) or sleeps waiting for its answer.
    int status = -1;
    bool ended = false;
    for (;;) {
        const pid_t r = ::waitpid(child, &status, WNOHANG);
        if (r == child) {
            ended = true;
            break;
        }
        if (processState(child) == 'S')
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::close(holder);
    EXPECT_EQ(inbox.next(), "bringtofront");
    EXPECT_TRUE(inbox.lastPeer().sameProgram);
    if (!ended) {
        ASSERT_EQ(::waitpid(child, &status, 0), child);
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

namespace {

// Holds n connections that say nothing, from this process, or with uid from a child running as that
// account, until the object goes.
class SilentClients {
public:
    SilentClients(const std::string& id, int n, std::optional<uid_t> uid = std::nullopt)
    {
        if (uid) {
            child_ = std::make_unique<hbx::app::test::HeldAs>(*uid, [&id, n] {
                int connected = 0;
                for (int i = 0; i < n; ++i)
                    connected += connectInstance(id) >= 0 ? 1 : 0;
                return connected;
            });
            return;
        }
        for (int i = 0; i < n; ++i)
            fds_.push_back(connectInstance(id));
    }
    ~SilentClients()
    {
        for (const int fd : fds_)
            if (fd >= 0)
                ::close(fd);
    }
    int connected() const
    {
        return child_ ? child_->result() : int(std::count_if(fds_.begin(), fds_.end(), [](int fd) { return fd >= 0; }));
    }

private:
    std::vector<int> fds_;
    std::unique_ptr<hbx::app::test::HeldAs> child_;
};

} // namespace

// Any account may connect, so connections that say nothing hold no one up: however many an
// account keeps open (it holds only the newest few), the next client's message is taken and
// answered at once. The server's message limit here is far longer than the test, so nothing is
// dropped for its silence. (Before, the server took one client at a time and each silent one held
// it for its whole limit: the client gave up waiting for its answer.)
TEST(InstanceChannel, SilentConnectionsKeepNoMessageWaiting)
{
    const std::string id = uniqueId("crowd");
    Inbox inbox(id, std::chrono::milliseconds(600000));
    struct Case {
        const char* name;
        int silent;
        std::optional<uid_t> uid; // this process's account when none
    };
    std::vector<Case> cases{{"20 of this account", 20, std::nullopt}, {"100 of this account", 100, std::nullopt}};
    if (::geteuid() == 0)
        cases.push_back({"100 of another account", 100, 64160});
    else
        std::cout << "(another account's connections need root: not tried)\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SilentClients crowd(id, c.silent, c.uid);
        EXPECT_EQ(crowd.connected(), c.silent);
        EXPECT_TRUE(sendInstanceMessage(id, "stop"));
        EXPECT_EQ(inbox.next(), "stop");
    }
}

namespace {

// Whether the server has closed fd, by what a read finds (an answer is read past); waits up to
// `ms` for something to read.
bool seenClosed(int fd, int ms, bool& readable)
{
    pollfd p{fd, POLLIN, 0};
    readable = ::poll(&p, 1, ms) > 0;
    if (!readable)
        return false;
    char answer = 0;
    const ssize_t n = ::recv(fd, &answer, 1, 0);
    return n == 0 || (n < 0 && errno == ECONNRESET);
}

// Waits until the server closes fd, doing step between looks (false: nothing more to do, give up).
// Answers the server sends are read on the way. True when it was closed.
bool closedByServer(int fd, const std::function<bool()>& step)
{
    for (;;) {
        bool readable = false;
        if (seenClosed(fd, 20, readable))
            return true;
        if (readable)
            continue;
        // A step that fails may have failed because the server closed fd since the look (a byte
        // sent to a closed connection): one more look tells.
        if (!step())
            return seenClosed(fd, 0, readable);
    }
}

} // namespace

// Each message must be whole within the server's message limit of the connection, or of the
// client's previous message: a client is dropped when it says nothing, when it stops in the middle,
// and when it trickles its bytes (each byte in time for an idle limit, the message never). A client
// that sent a message and stays silent after it is dropped as well.
TEST(InstanceChannel, EachMessageHasADeadline)
{
    const std::string id = uniqueId("deadline");
    Inbox inbox(id, std::chrono::milliseconds(100));
    // A payload too long to be trickled whole before the test gives up.
    const std::string slow = instanceHeader(1, 1, 8000) + std::string(8000, 's');
    struct Case {
        const char* name;
        std::string first;   // sent at once
        bool trickle;        // then the slow message, a byte at each look
        std::optional<std::string> delivered;
    };
    const Case cases[] = {
        {"silent", "", false, {}},
        {"a header begun", message("stop").substr(0, 5), false, {}},
        {"a payload begun", message("bringtofront").substr(0, 12), false, {}},
        {"trickling", "", true, {}},
        {"silent after a message", message("bringtofront"), false, "bringtofront"},
        {"trickling after a message", message("stop"), true, "stop"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int fd = connectInstance(id);
        ASSERT_GE(fd, 0);
        if (!c.first.empty()) {
            ASSERT_EQ(::send(fd, c.first.data(), c.first.size(), MSG_NOSIGNAL), ssize_t(c.first.size()));
        }
        size_t sent = 0;
        int looks = 0;
        const bool closed = closedByServer(fd, [&] {
            if (!c.trickle)
                return ++looks < 1000; // 20 s
            if (sent == 400)
                return false; // a byte each 20 ms for 8 s, and still there
            return ::send(fd, slow.data() + sent++, 1, MSG_NOSIGNAL) == 1;
        });
        EXPECT_TRUE(closed) << "still connected after " << sent << " bytes";
        ::close(fd);
        if (c.delivered) {
            EXPECT_EQ(inbox.next(), *c.delivered);
        }
    }
    // The server serves on.
    EXPECT_TRUE(sendInstanceMessage(id, "bringtofront"));
    EXPECT_EQ(inbox.next(), "bringtofront");
}

// A connection that ends without a whole message is told to the server's owner, with why, so that it
// can be counted with the refused messages: pushed out by newer connections of its account, not whole
// in time, a header not accepted, closed in the middle of a message. One that said its message, or
// that closed having said nothing, is not. (Before, such connections went uncounted.)
TEST(InstanceChannel, AConnectionEndedWithoutItsMessageIsTold)
{
    const std::string id = uniqueId("dropped");
    std::mutex m;
    std::condition_variable cv;
    std::map<InstanceDrop, int> dropped;
    int delivered = 0;
    InstanceServer server(
        id,
        [&](std::string, const InstancePeer&) {
            std::lock_guard lock(m);
            ++delivered;
            cv.notify_all();
            return false;
        },
        std::chrono::milliseconds(300), [&](const InstancePeer&, InstanceDrop why) {
            std::lock_guard lock(m);
            ++dropped[why];
            cv.notify_all();
        });
    const auto waitFor = [&](InstanceDrop why, int n) {
        std::unique_lock lock(m);
        return cv.wait_for(lock, std::chrono::seconds(20), [&] { return dropped[why] >= n; });
    };
    {
        const SilentClients crowd(id, int(kInstanceClientsPerAccount) + 4);
        ASSERT_EQ(crowd.connected(), int(kInstanceClientsPerAccount) + 4);
        EXPECT_TRUE(waitFor(InstanceDrop::crowded, 4));
        EXPECT_TRUE(waitFor(InstanceDrop::late, int(kInstanceClientsPerAccount)));
    }
    sendPieces(id, {instanceHeader(2, 1, 4) + "stop"});
    EXPECT_TRUE(waitFor(InstanceDrop::malformed, 1));
    sendPieces(id, {message("stop").substr(0, 6)});
    EXPECT_TRUE(waitFor(InstanceDrop::cut, 1));
    sendPieces(id, {message("stop")});
    sendPieces(id, {});
    {
        std::unique_lock lock(m);
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return delivered == 1; }));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::lock_guard lock(m);
    EXPECT_EQ(dropped[InstanceDrop::crowded], 4);
    EXPECT_EQ(dropped[InstanceDrop::late], int(kInstanceClientsPerAccount));
    EXPECT_EQ(dropped[InstanceDrop::malformed], 1);
    EXPECT_EQ(dropped[InstanceDrop::cut], 1);
}
