// The libusb backend on a machine without a reader (and perhaps without USB at all): every call
// answers, nothing hangs.
#include <array>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include <hbx/reader.h>

namespace {

void ignore(void *, int) {}

TEST(UsbBackend, WithoutAReaderEveryCallAnswers)
{
    const std::string log = ::testing::TempDir() + "hbxr_usb_" + std::to_string(::getpid()) + ".log";
    ASSERT_EQ(hbxr_set_log_file(log.c_str()), 0);
    ASSERT_EQ(hbxr_init(nullptr), 0);
    EXPECT_EQ(hbxr_notify(nullptr, &ignore), 0);
    std::array<uint32_t, 10> list{};
    const int n = hbxr_enum(list.data(), 10);
    const int problem = hbxr_has_driver_problem();
    EXPECT_EQ(hbxr_activate(0x01a2f), n < 0 ? HBXR_EUSB : HBXR_EFAILED);
    EXPECT_EQ(hbxr_lights_on(), HBXR_ENOTACTIVE);
    hbxr_set_log_file(nullptr);
    std::stringstream text;
    text << std::ifstream(log).rdbuf();
    std::remove(log.c_str());
    if (n < 0) {
        // No USB on this machine: the device list itself fails.
        EXPECT_EQ(n, HBXR_EUSB);
        EXPECT_EQ(problem, HBXR_EUSB);
        EXPECT_NE(text.str().find("\tFailed to get class devices: "), std::string::npos);
    } else {
        EXPECT_EQ(n, 0);
        EXPECT_EQ(problem, 0);
        EXPECT_NE(text.str().find("\tReader count: 0\n"), std::string::npos);
    }
}

} // namespace
