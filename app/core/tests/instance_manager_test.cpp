// Whom an instance obeys. Its own account's messages count only from the program's own file;
// another account may only ask it to stop, and only as one of the station's accounts (the group of
// the station's shared settings folder in its credentials), running the program where that can be
// seen. The processes behind these credentials are in startup_test.cpp. Refused messages are handed
// on for the record.
#include "hbx/app/instance_manager.h"

#include "test_util.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

using hbx::app::InstanceManager;
using hbx::app::InstanceRefusal;
using hbx::platform::InstancePeer;

TEST(InstanceManager, WhomAnInstanceObeys)
{
    constexpr uid_t kSelf = 1001;
    constexpr uid_t kOther = 1002;
    constexpr gid_t kStation = 500;
    const auto peer = [](uid_t uid, gid_t gid, std::vector<gid_t> groups, bool sameProgram, bool hidden) {
        return InstancePeer{4242, uid, gid, std::move(groups), sameProgram, hidden};
    };
    struct Case {
        const char* name;
        InstancePeer peer;
        const char* msg;
        std::optional<gid_t> station;
        bool accepted;
    };
    const Case cases[] = {
        {"own account, the program", peer(kSelf, 1001, {}, true, false), "stop", kStation, true},
        {"own account, the program, to the front", peer(kSelf, 1001, {}, true, false), "bringtofront", kStation, true},
        {"own account, another program", peer(kSelf, 1001, {kStation}, false, false), "stop", kStation, false},
        {"station account, program hidden", peer(kOther, 1002, {kStation}, false, true), "stop", kStation, true},
        {"station account by its own group", peer(kOther, kStation, {}, false, true), "stop", kStation, true},
        {"station account, to the front", peer(kOther, 1002, {kStation}, false, true), "bringtofront", kStation, false},
        {"station account, another program seen (root)", peer(kOther, 1002, {kStation}, false, false), "stop", kStation, false},
        {"station account, the program seen (root)", peer(kOther, 1002, {kStation}, true, false), "stop", kStation, true},
        {"another account, the program seen (root)", peer(kOther, 1002, {100}, true, false), "stop", kStation, false},
        {"another account, program hidden", peer(kOther, 1002, {100}, false, true), "stop", kStation, false},
        {"no station folder", peer(kOther, 1002, {kStation}, false, true), "stop", std::nullopt, false},
        {"root asking", peer(0, 0, {}, false, true), "stop", kStation, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InstanceManager::Accepts(QString::fromLatin1(c.msg), c.peer, kSelf, c.station), c.accepted);
    }
}

namespace {

// An instance serving in folders of its own, under a QCoreApplication for its queued calls.
struct ServingManager {
    ServingManager()
    {
        for (const char* f : {"machine", "session"})
            QDir().mkpath(dir.path(QString::fromLatin1(f)));
        manager = std::make_unique<InstanceManager>(
            id, hbx::platform::InstanceLockFolders{dir.path(QStringLiteral("machine")).toStdString(),
                                                   dir.path(QStringLiteral("session")).toStdString()});
        manager->OnRefused = [this](const InstanceRefusal& r) { refused.push_back(r); };
        manager->Now = [this] { return now; };
    }
    int argc = 1;
    char name[32] = "instance_manager_test";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    hbx::app::test::ScratchDir dir;
    QString id = QStringLiteral("HbxManagerTest-%1").arg(::getpid());
    std::chrono::steady_clock::time_point now{};
    std::vector<InstanceRefusal> refused;
    std::unique_ptr<InstanceManager> manager;
};

// Sends the messages as the account; how many the instance took.
int sendAs(uid_t uid, const QString& id, std::vector<std::string> messages)
{
    const std::string channel = id.toStdString();
    const hbx::app::test::HeldAs sender(uid, [&channel, &messages] {
        int taken = 0;
        for (const std::string& m : messages)
            taken += int(hbx::platform::sendInstanceMessage(channel, m));
        return taken;
    });
    return sender.result();
}

} // namespace

// A refused message reaches the main thread with who sent it: the account and the process, for
// the audit log. The text of a message other than the two is not handed on (it is another
// process's), only its length. Each account's first refusal is handed on as it is; the refusals
// after it are counted, and the count handed on at most once a minute (with the next refusal after
// the minute, or by FlushRefusals), so that one account's flood neither fills the disk nor buries
// the record. (Before, each of 3,250 refusals a second was a record of its own.)
TEST(InstanceManager, EachAccountsFirstRefusalThenCountsOnceAMinute)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to send as another account";
    ServingManager s;
    InstanceManager& manager = *s.manager;
    ASSERT_EQ(manager.Start(), InstanceManager::StartResult::Running);
    ASSERT_TRUE(manager.Serving());
    constexpr uid_t kStranger = 64180, kOther = 64181; // no station folder: no other account is obeyed
    constexpr int kStops = 500;

    std::vector<std::string> flood{"hello", "bringtofront"};
    flood.insert(flood.end(), kStops, "stop");
    ASSERT_EQ(sendAs(kStranger, s.id, flood), 0) << "taken, or the sender failed";
    ASSERT_EQ(sendAs(kOther, s.id, {"stop"}), 0);
    EXPECT_TRUE(s.refused.empty()) << "handed on outside the main thread's events";
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(s.refused.size(), 2u);
    EXPECT_EQ(s.refused[0].message, QString());
    EXPECT_EQ(s.refused[0].bytes, 5);
    EXPECT_EQ(s.refused[0].count, 1);
    EXPECT_EQ(s.refused[0].requester.user, QString::number(kStranger));
    EXPECT_EQ(s.refused[1].message, QStringLiteral("stop"));
    EXPECT_EQ(s.refused[1].count, 1);
    EXPECT_EQ(s.refused[1].requester.user, QString::number(kOther));

    // Within the minute nothing is due; after it the stranger's count, once.
    s.now += std::chrono::seconds(59);
    manager.FlushRefusals(false);
    EXPECT_EQ(s.refused.size(), 2u);
    s.now += std::chrono::seconds(1);
    manager.FlushRefusals(false);
    manager.FlushRefusals(false);
    ASSERT_EQ(s.refused.size(), 3u);
    EXPECT_EQ(s.refused[2].count, kStops + 1);
    EXPECT_EQ(s.refused[2].message, QStringLiteral("stop")); // the last of them
    EXPECT_EQ(s.refused[2].requester.user, QString::number(kStranger));

    // A refusal within the minute after that record is counted; the next one after the minute
    // hands the count on, itself included; at the end whatever waits is handed on.
    ASSERT_EQ(sendAs(kStranger, s.id, {"stop"}), 0);
    s.now += std::chrono::seconds(61);
    ASSERT_EQ(sendAs(kStranger, s.id, {"bringtofront"}), 0);
    ASSERT_EQ(sendAs(kStranger, s.id, {"stop"}), 0);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(s.refused.size(), 4u);
    EXPECT_EQ(s.refused[3].count, 2);
    EXPECT_EQ(s.refused[3].message, QStringLiteral("bringtofront"));
    manager.FlushRefusals(true);
    ASSERT_EQ(s.refused.size(), 5u);
    EXPECT_EQ(s.refused[4].count, 1);
    EXPECT_EQ(s.refused[4].message, QStringLiteral("stop"));
    manager.FlushRefusals(true);
    EXPECT_EQ(s.refused.size(), 5u);
}

// Many accounts at once: at most kWaitingRefusals first refusals wait for the main thread, the
// ones beyond are counted in the next that is handed on, so that every refusal is accounted for.
TEST(InstanceManager, RefusalsWaitingForTheMainThreadAreBounded)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to send as other accounts";
    ServingManager s;
    ASSERT_EQ(s.manager->Start(), InstanceManager::StartResult::Running);
    constexpr int kAccounts = InstanceManager::kWaitingRefusals + 8;
    for (int i = 0; i < kAccounts; ++i)
        ASSERT_EQ(sendAs(uid_t(64300 + i), s.id, {"stop"}), 0);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(s.refused.size(), size_t(InstanceManager::kWaitingRefusals));
    int counted = 0;
    for (const InstanceRefusal& r : s.refused)
        counted += r.notHandedOn;
    EXPECT_EQ(int(s.refused.size()) + counted, kAccounts);
}

// A flood of stops from another account over many connections at once: each connection past the
// account's few is pushed out, and every refused message is counted all the same, by what it was.
// (Before, a connection pushed out was dropped before its message was read and counted nowhere: 5,000
// stops were recorded as 806.)
TEST(InstanceManager, EveryMessageOfAFloodIsCounted)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to send as another account";
    ServingManager s;
    InstanceManager& manager = *s.manager;
    ASSERT_EQ(manager.Start(), InstanceManager::StartResult::Running);
    constexpr uid_t kStranger = 64182;
    constexpr int kConnections = 300;
    const std::string channel = s.id.toStdString();
    // Each connection says "stop" and stays open, not waiting for its answer.
    const hbx::app::test::HeldAs flood(kStranger, [&channel] {
        const std::string stop = hbx::platform::instanceHeader(1, 1, 4) + "stop";
        int failed = 0;
        for (int i = 0; i < kConnections; ++i) {
            const int fd = hbx::platform::connectInstance(channel);
            if (fd < 0)
                ++failed;
            else
                (void)!::send(fd, stop.data(), stop.size(), MSG_NOSIGNAL);
        }
        return failed;
    });
    ASSERT_EQ(flood.result(), 0) << "connections the flood could not make";
    // Every connection is answered or dropped within the server's message limit.
    const auto counted = [&s] {
        int n = 0;
        for (const InstanceRefusal& r : s.refused)
            n += r.count + r.notHandedOn;
        return n;
    };
    for (int look = 0; look < 200 && counted() < kConnections; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QCoreApplication::processEvents();
        manager.FlushRefusals(true);
    }
    EXPECT_EQ(counted(), kConnections);
    int stops = 0, unread = 0;
    for (const InstanceRefusal& r : s.refused) {
        EXPECT_EQ(r.kinds.bringToFront + r.kinds.other, 0);
        stops += r.kinds.stop;
        unread += r.kinds.unread;
    }
    EXPECT_EQ(stops + unread, kConnections);
    EXPECT_GT(stops, 0);
}

// The count of the refusals after an account's first record is written when the minute since that
// record ends, by a timer of its own, whether or not another refusal comes. (Before, a timer on a
// one-minute grid from the start wrote it, up to two minutes late.)
TEST(InstanceManager, ACountIsWrittenWhenItsMinuteEnds)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to send as another account";
    ServingManager s;
    InstanceManager& manager = *s.manager;
    std::chrono::steady_clock::duration ahead{};
    manager.Now = [&ahead] { return std::chrono::steady_clock::now() + ahead; };
    ASSERT_EQ(manager.Start(), InstanceManager::StartResult::Running);
    constexpr uid_t kStranger = 64183;
    ASSERT_EQ(sendAs(kStranger, s.id, {"stop"}), 0);
    QCoreApplication::sendPostedEvents();
    ASSERT_EQ(s.refused.size(), 1u);
    // The clock moves on to just before the minute's end: the count is due a moment later.
    ahead = InstanceManager::kRefusalRecordInterval - std::chrono::milliseconds(300);
    ASSERT_EQ(sendAs(kStranger, s.id, {"stop", "hello"}), 0);
    for (int look = 0; look < 200 && s.refused.size() < 2; ++look) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QCoreApplication::processEvents();
    }
    ASSERT_EQ(s.refused.size(), 2u);
    EXPECT_EQ(s.refused[1].count, 2);
    EXPECT_EQ(s.refused[1].kinds.stop, 1);
    EXPECT_EQ(s.refused[1].kinds.other, 1);
}
