// Hot-plug events reach the callback on the library's own thread: arrival 1, removal 0, for plugging,
// unplugging and a port reset. The callback is registered once per process.
#include <thread>

#include "sim_fixture.h"

namespace {

int other_calls = 0;
void other_callback(void *, int) { ++other_calls; }

class Hotplug : public SimTest {};

TEST_F(Hotplug, PlugUnplugAndResetCallBackOnTheHotplugThread)
{
    HotplugRecorder &rec = hotplug_recorder();
    rec.start_clean();
    const int id = hbxr_sim_attach(HBXR_SIM_READER, 0x01a2f);
    hbxr_sim_unplug(id);
    hbxr_sim_plug(id);
    EXPECT_EQ(rec.await(3), (std::vector<int>{1, 0, 1}));
    ASSERT_EQ(hbxr_activate(0x01a2f), 0);
    EXPECT_EQ(hbxr_reset(), 0);
    EXPECT_EQ(rec.await(5), (std::vector<int>{1, 0, 1, 0, 1}));
    for (auto t : rec.threads())
        EXPECT_NE(t, std::this_thread::get_id());
    // The reset closed the reader.
    EXPECT_EQ(hbxr_lights_on(), HBXR_ENOTACTIVE);
    bool cycled = false;
    for (auto &r : sim_requests(id))
        cycled = cycled || r.rec.kind == HBXR_SIM_CYCLE_PORT;
    EXPECT_TRUE(cycled);
}

TEST_F(Hotplug, SecondNotifyFailsAndKeepsTheFirstCallback)
{
    HotplugRecorder &rec = hotplug_recorder();
    rec.start_clean();
    start_log();
    EXPECT_EQ(hbxr_notify(nullptr, &other_callback), HBXR_EFAILED);
    const int id = hbxr_sim_attach(HBXR_SIM_READER, 0x01a2f);
    EXPECT_EQ(rec.await(1), (std::vector<int>{1}));
    EXPECT_EQ(other_calls, 0);
    (void)id;
}

// Handles opened before an unplug are dead: requests on them fail and nothing reaches the reader.
TEST_F(Hotplug, UnpluggedActiveReaderFailsItsRequests)
{
    const int id = active_reader();
    hbxr_sim_unplug(id);
    EXPECT_EQ(hbxr_lights_on(), HBXR_EUSB);
    hbxr_sim_plug(id);
    EXPECT_EQ(hbxr_lights_on(), HBXR_EUSB); // still the old handle
    EXPECT_TRUE(sim_controls(id).empty());
    ASSERT_EQ(hbxr_activate(0x01a2f), 0);
    EXPECT_EQ(hbxr_lights_on(), 0);
}

} // namespace
