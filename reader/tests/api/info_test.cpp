// The information record: its C layout, and what a refresh writes where.
#include <array>
#include <cstring>

#include "sim_fixture.h"

extern "C" size_t hbxr_info_c_offsets(size_t *out, size_t capacity);

namespace {

TEST(InfoLayout, COffsetsAreTheRecordOffsets)
{
    std::array<size_t, 16> got{};
    ASSERT_EQ(hbxr_info_c_offsets(got.data(), got.size()), got.size());
    EXPECT_EQ(got, (std::array<size_t, 16>{0, 2, 4, 6, 8, 10, 12, 16, 24, 32, 34, 36, 40, 44, 48, 56}));
}

class Info : public SimTest {};

// Read as the program reads it, by byte offset: the refresh fills the window, the firmware version
// and the serial, the reflectance scale is always 0..65535, and a simulated reader says it is one.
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
    struct Field {
        size_t offset, width;
        uint32_t value;
    };
    const Field fields[] = {
        {0, 2, 1280}, {2, 2, 960}, {4, 2, 1280}, {6, 2, 960}, {8, 2, 0},       {10, 2, 0},
        {12, 2, 0x0102}, {14, 2, 0}, {34, 2, 0}, {36, 2, 65535}, {38, 2, 0}, {40, 4, 0x01a2f}, {44, 1, 1}, {45, 3, 0},
    };
    for (const Field &f : fields) {
        uint32_t v = 0;
        for (size_t i = f.width; i-- > 0;)
            v = v << 8 | raw[f.offset + i];
        EXPECT_EQ(v, f.value) << "offset " << f.offset;
    }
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
