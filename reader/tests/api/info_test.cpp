// The information record: its C layout, and what a refresh writes where.
#include <array>
#include <cstring>

#include "sim_fixture.h"

extern "C" size_t hbxr_info_c_offsets(size_t *out, size_t capacity);

namespace {

TEST(InfoLayout, COffsetsAreTheRecordOffsets)
{
    std::array<size_t, 15> got{};
    ASSERT_EQ(hbxr_info_c_offsets(got.data(), got.size()), got.size());
    EXPECT_EQ(got, (std::array<size_t, 15>{0, 2, 4, 6, 8, 10, 12, 16, 24, 32, 34, 36, 40, 48, 56}));
}

class Info : public SimTest {};

// Read as the program reads it, by byte offset: the refresh fills the window, the firmware version
// and the serial, and the reflectance scale is always 0..65535.
TEST_F(Info, RefreshWritesEveryFieldAtItsOffset)
{
    const int id = active_reader(0x01a2f);
    hbxr_sim_set_identity(id, HBX_READER_VID, 0x2000, 0x0102, 1);
    std::array<unsigned char, 64> raw;
    raw.fill(0xEE);
    hbxr_info info;
    std::memcpy(&info, raw.data(), 64);
    ASSERT_EQ(hbxr_get_info(&info), 0);
    std::memcpy(raw.data(), &info, 64);
    const auto u16 = [&](size_t o) { return unsigned(raw[o] | raw[o + 1] << 8); };
    const auto u32 = [&](size_t o) { return u16(o) | u16(o + 2) << 16; };
    EXPECT_EQ(u16(0), 1280u);
    EXPECT_EQ(u16(2), 960u);
    EXPECT_EQ(u16(4), 1280u);
    EXPECT_EQ(u16(6), 960u);
    EXPECT_EQ(u16(8), 0u);
    EXPECT_EQ(u16(10), 0u);
    EXPECT_EQ(u16(12), 0x0102u);
    EXPECT_EQ(u16(14), 0u);
    EXPECT_EQ(u16(34), 0u);
    EXPECT_EQ(u16(36), 65535u);
    EXPECT_EQ(u16(38), 0u);
    EXPECT_EQ(u32(40), 0x01a2fu);
    EXPECT_EQ(u32(44), 0u);
}

TEST_F(Info, FirstGetInfoAfterActivationRefreshesLaterOnesCopy)
{
    hbxr_info info{};
    EXPECT_EQ(hbxr_get_info(&info), HBXR_ENOTACTIVE);
    const int id = active_reader();
    ASSERT_EQ(hbxr_get_info(&info), 0);
    const size_t after_refresh = sim_controls(id).size();
    EXPECT_GT(after_refresh, 0u);
    ASSERT_EQ(hbxr_get_info(&info), 0);
    EXPECT_EQ(sim_controls(id).size(), after_refresh);
    ASSERT_EQ(hbxr_activate(0x01a2f), 0);
    hbxr_sim_clear_requests(id);
    ASSERT_EQ(hbxr_get_info(&info), 0);
    EXPECT_EQ(sim_controls(id).size(), after_refresh);
}

TEST_F(Info, FailedRefreshLeavesTheRecordStaleSoTheNextCallTriesAgain)
{
    const int id = active_reader();
    const hbxr_sim_fault stall{HBXR_SIM_FAULT_STALL, 0xB8, 0, 1, 0};
    hbxr_sim_inject(id, &stall);
    hbxr_info info{};
    EXPECT_EQ(hbxr_get_info(&info), HBXR_EUSB);
    EXPECT_EQ(info.max_width, 0);
    EXPECT_EQ(hbxr_get_info(&info), 0);
    EXPECT_EQ(info.max_width, 1280);
}

} // namespace
