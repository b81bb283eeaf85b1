// The simple device requests send exactly the reader's vendor requests and read its replies by
// their length; without an active reader nothing is sent at all.
#include <array>
#include <functional>

#include "sim_fixture.h"

namespace {

struct Sent {
    uint8_t type, request;
    uint16_t value, index, length;
    std::vector<uint8_t> data;
    bool operator==(const Sent &) const = default;
};

std::vector<Sent> sent(int id)
{
    std::vector<Sent> out;
    for (auto &r : sim_controls(id))
        out.push_back({r.rec.type, r.rec.request, r.rec.value, r.rec.index, r.rec.length, r.data});
    return out;
}

void short_reply(int id, int request, int bytes)
{
    const hbxr_sim_fault f{HBXR_SIM_FAULT_SHORT, request, 0, 1, bytes};
    hbxr_sim_inject(id, &f);
}

class Requests : public SimTest {};

TEST_F(Requests, LightsAndExposureSendExactlyTheirRequests)
{
    const int id = active_reader();
    EXPECT_EQ(hbxr_lights_on(), 0);
    EXPECT_EQ(hbxr_lights_off(), 0);
    EXPECT_EQ(hbxr_set_exposure(0x1234), 0);
    EXPECT_EQ(hbxr_set_cam_reg(0x11, 0xBEEF), 0);
    const std::vector<Sent> expected = {
        {0x40, 0xB0, 1, 0, 0, {}},
        {0x40, 0xB0, 0, 0, 0, {}},
        {0x40, 0xB7, 0, 0, 2, {0x12, 0x34}}, // big-endian
        {0x40, 0xB9, 0xBEEF, 0x11, 0, {}},
    };
    EXPECT_EQ(sent(id), expected);
    hbxr_sim_state s{};
    hbxr_sim_get_state(id, &s);
    EXPECT_EQ(s.exposure, 0x1234);
    EXPECT_EQ(s.lights, 0);
}

TEST_F(Requests, TriggerNeedsExactlyOneByte)
{
    const int id = active_reader();
    EXPECT_EQ(hbxr_trigger_pressed(), 0);
    hbxr_sim_press_trigger(id);
    EXPECT_EQ(hbxr_trigger_pressed(), 1);
    EXPECT_EQ(hbxr_trigger_pressed(), 0); // a press is read once
    hbxr_sim_press_trigger(id);
    short_reply(id, 0xBC, 0);
    EXPECT_EQ(hbxr_trigger_pressed(), HBXR_EUSB);
    const std::vector<Sent> one_in = {{0xC0, 0xBC, 0, 0, 1, {}}};
    const auto all = sent(id);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], one_in[0]);
}

TEST_F(Requests, CameraRegisterReadsTwoBytesBigEndianOrOneByte)
{
    const int id = active_reader();
    ASSERT_EQ(hbxr_set_cam_reg(0x20, 0xA1B2), 0);
    hbxr_sim_clear_requests(id);
    uint16_t value = 0;
    EXPECT_EQ(hbxr_get_cam_reg(0x20, &value), 0);
    EXPECT_EQ(value, 0xA1B2);
    EXPECT_EQ(sent(id), (std::vector<Sent>{{0xC0, 0xB9, 0, 0x20, 2, {}}}));

    short_reply(id, 0xB9, 1);
    EXPECT_EQ(hbxr_get_cam_reg(0x20, &value), 0);
    EXPECT_EQ(value, 0xA1);
    short_reply(id, 0xB9, 0);
    value = 7;
    EXPECT_EQ(hbxr_get_cam_reg(0x20, &value), HBXR_EUSB);
    EXPECT_EQ(value, 7);
}

TEST_F(Requests, TransferFailuresAreUsbErrors)
{
    const int id = active_reader();
    const hbxr_sim_fault stall{HBXR_SIM_FAULT_STALL, -1, 0, 0, 0};
    hbxr_sim_inject(id, &stall);
    uint16_t value = 0;
    EXPECT_EQ(hbxr_lights_on(), HBXR_EUSB);
    EXPECT_EQ(hbxr_set_exposure(10), HBXR_EUSB);
    EXPECT_EQ(hbxr_set_cam_reg(1, 2), HBXR_EUSB);
    EXPECT_EQ(hbxr_get_cam_reg(1, &value), HBXR_EUSB);
    EXPECT_EQ(hbxr_trigger_pressed(), HBXR_EUSB);
    hbxr_sim_clear_faults(id);
    short_reply(id, 0xB7, 1); // the reader took one byte of two
    EXPECT_EQ(hbxr_set_exposure(10), HBXR_EUSB);
}

// Without an active reader every device call answers -3 and the reader receives nothing.
TEST_F(Requests, WithoutActiveReaderNothingIsSent)
{
    const int id = hbxr_sim_attach(HBXR_SIM_READER, 0x01a2f);
    ASSERT_EQ(hbxr_activate(0x01a2f), 0);
    hbxr_deactivate();
    hbxr_sim_clear_requests(id);
    uint16_t value = 0;
    hbxr_info info{};
    std::array<uint16_t, 4> pixels{};
    const iquad area{};
    const std::vector<std::pair<const char *, std::function<int()>>> calls = {
        {"lights_on", [] { return hbxr_lights_on(); }},
        {"lights_off", [] { return hbxr_lights_off(); }},
        {"trigger_pressed", [] { return hbxr_trigger_pressed(); }},
        {"set_exposure", [] { return hbxr_set_exposure(5); }},
        {"set_cam_reg", [] { return hbxr_set_cam_reg(1, 2); }},
        {"get_cam_reg", [&] { return hbxr_get_cam_reg(1, &value); }},
        {"get_info", [&] { return hbxr_get_info(&info); }},
        {"set_info", [&] { return hbxr_set_info(&info); }},
        {"preview_mode", [] { return hbxr_preview_mode(1); }},
        {"getscan", [&] { return hbxr_getscan(pixels.data(), 8); }},
        {"load_firmware", [] { return hbxr_load_firmware("/nonexistent.hex"); }},
        {"write_eeprom", [] { return hbxr_write_eeprom(0x12345, 0); }},
        {"calib_field", [] { return hbxr_calib_field(0.9); }},
        {"start_user_calib", [&] { return hbxr_start_user_calib(0.9, 0.05, &area); }},
        {"rollback_user_calib", [] { return hbxr_rollback_user_calib(); }},
        {"reset", [] { return hbxr_reset(); }},
    };
    for (const auto &[name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(), HBXR_ENOTACTIVE);
    }
    EXPECT_TRUE(sim_requests(id).empty());
}

} // namespace
