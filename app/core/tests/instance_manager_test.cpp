// Whom an instance obeys. Its own account's messages count only from the program's own file;
// another account may only ask it to stop, and only as one of the station's accounts (the group of
// the station's shared settings folder in its credentials), running the program where that can be
// seen. The processes behind these credentials are in startup_test.cpp. Refused messages are handed
// on for the record.
#include "hbx/app/instance_manager.h"

#include "test_util.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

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

// Each refused message reaches the main thread, in order, with who sent it: the account and the
// process, for the audit log. The text of a message other than the two is not handed on (it is
// another process's), only its length. A flood is bounded: at most kWaitingRefusals wait for the
// main thread at once, the rest are counted in the next one, so that every refusal is accounted
// for and none grows memory or the log without bound.
TEST(InstanceManager, RefusalsReachTheMainThreadWithTheirSender)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to send as another account";
    int argc = 1;
    char name[] = "instance_manager_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    hbx::app::test::ScratchDir dir;
    for (const char* f : {"machine", "session"})
        ASSERT_TRUE(QDir().mkpath(dir.path(QString::fromLatin1(f))));
    const QString id = QStringLiteral("HbxManagerTest-%1").arg(::getpid());
    InstanceManager manager(id, {dir.path(QStringLiteral("machine")).toStdString(), dir.path(QStringLiteral("session")).toStdString()});
    std::vector<InstanceRefusal> refused;
    manager.OnRefused = [&refused](const InstanceRefusal& r) { refused.push_back(r); };
    ASSERT_EQ(manager.Start(), InstanceManager::StartResult::Running);
    ASSERT_TRUE(manager.Serving());

    constexpr uid_t kStranger = 64180; // no station folder: no other account is obeyed
    constexpr int kStops = InstanceManager::kWaitingRefusals + 40;
    const std::string channel = id.toStdString();
    const hbx::app::test::HeldAs sender(kStranger, [&channel] {
        int taken = int(hbx::platform::sendInstanceMessage(channel, "hello")) +
                    int(hbx::platform::sendInstanceMessage(channel, "bringtofront"));
        for (int i = 0; i < kStops; ++i)
            taken += int(hbx::platform::sendInstanceMessage(channel, "stop"));
        return taken;
    });
    ASSERT_EQ(sender.result(), 0) << "taken, or the sender failed";
    EXPECT_TRUE(refused.empty()) << "handed on outside the main thread's events";
    QCoreApplication::sendPostedEvents();

    ASSERT_EQ(refused.size(), size_t(InstanceManager::kWaitingRefusals));
    EXPECT_EQ(refused[0].message, QString());
    EXPECT_EQ(refused[0].bytes, 5);
    EXPECT_EQ(refused[1].message, QStringLiteral("bringtofront"));
    int counted = 0;
    for (size_t i = 0; i < refused.size(); ++i) {
        SCOPED_TRACE(i);
        if (i >= 2) {
            EXPECT_EQ(refused[i].message, QStringLiteral("stop"));
        }
        EXPECT_EQ(refused[i].requester.user, QString::number(kStranger));
        EXPECT_EQ(refused[i].requester.pid, sender.pid());
        counted += refused[i].notHandedOn;
    }
    EXPECT_EQ(int(refused.size()) + counted, kStops + 2);
}
