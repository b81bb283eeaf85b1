// A control transfer past its time-out is cancelled, and its completion awaited, before its buffer
// goes: the simulated reader writes its reply only when the host cancels, so an early free would be
// a write into freed memory (caught by the address sanitizer).
#include "sim_fixture.h"

namespace {

class Transfer : public SimTest {};

TEST_F(Transfer, TimedOutRequestIsCancelledAfterItsWholeSecondTimeout)
{
    const int id = active_reader();
    hbxr_sim_press_trigger(id);
    const hbxr_sim_fault hang{HBXR_SIM_FAULT_TIMEOUT, 0xBC, 0, 1, 0};
    hbxr_sim_inject(id, &hang);
    const int64_t before = hbxr_sim_clock_ms();
    EXPECT_EQ(hbxr_trigger_pressed(), HBXR_EUSB);
    EXPECT_EQ(hbxr_sim_clock_ms() - before, 1000);
    const auto sent = sim_controls(id);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].rec.outcome, HBXR_SIM_CANCELLED);
    // The reader is usable afterwards and the press it took with the hung request is gone.
    EXPECT_EQ(hbxr_trigger_pressed(), 0);
}

TEST_F(Transfer, UnplugFailsAHeldRequest)
{
    const int id = active_reader();
    const hbxr_sim_fault hang{HBXR_SIM_FAULT_TIMEOUT, 0xB0, 0, 0, 0};
    hbxr_sim_inject(id, &hang);
    EXPECT_EQ(hbxr_lights_on(), HBXR_EUSB);
    hbxr_sim_unplug(id);
    EXPECT_EQ(hbxr_lights_on(), HBXR_EUSB);
}

} // namespace
