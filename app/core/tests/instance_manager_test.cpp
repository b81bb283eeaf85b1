// Whom an instance obeys. Its own account's messages count only from the program's own file;
// another account may only ask it to stop, and only as one of the station's accounts (the group of
// the station's shared settings folder in its credentials), running the program where that can be
// seen. The processes behind these credentials are in startup_test.cpp.
#include "hbx/app/instance_manager.h"

#include <gtest/gtest.h>

using hbx::app::InstanceManager;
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
