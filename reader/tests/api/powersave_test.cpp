// Power saving while scanning: a latency request of 0 held open while `on` is 0, let go for 1.
#include "sim_fixture.h"

namespace {

class Powersave : public SimTest {
protected:
    void TearDown() override
    {
        hbxr_set_powersave(1);
        hbxr_sim_set_pm_qos_path(nullptr);
        std::remove(request_.c_str());
        SimTest::TearDown();
    }
    std::string request_ = ::testing::TempDir() + "hbxr_qos_" + std::to_string(::getpid());
};

TEST_F(Powersave, OffHoldsAZeroLatencyRequestOnReleasesIt)
{
    { std::ofstream create(request_); }
    hbxr_sim_set_pm_qos_path(request_.c_str());
    EXPECT_EQ(hbxr_set_powersave(0), 0);
    EXPECT_TRUE(file_is_open(request_));
    EXPECT_EQ(read_text(request_), std::string(4, '\0'));
    EXPECT_EQ(hbxr_set_powersave(0), 0); // one request, not two
    EXPECT_EQ(read_text(request_), std::string(4, '\0'));
    EXPECT_EQ(hbxr_set_powersave(1), 0);
    EXPECT_FALSE(file_is_open(request_));
}

TEST_F(Powersave, FailingStepsHaveTheirCodes)
{
    start_log();
    hbxr_sim_set_pm_qos_path("/nonexistent-folder/cpu_dma_latency");
    EXPECT_EQ(hbxr_set_powersave(0), -1);
    hbxr_sim_set_pm_qos_path("/dev/full");
    EXPECT_EQ(hbxr_set_powersave(0), -3);
    EXPECT_FALSE(file_is_open("/dev/full"));
    const std::string log = log_text();
    EXPECT_NE(log.find("Setting CPU idle (0)\n\tFailed to open /nonexistent-folder/cpu_dma_latency: "), std::string::npos);
    EXPECT_NE(log.find("\tFailed to write /dev/full: "), std::string::npos);
}

// A request the account may not open fails at every scan; the log says so once, and again only
// after the request was held in between.
TEST_F(Powersave, RepeatedFailureIsLoggedOnce)
{
    start_log();
    const auto failures = [&] {
        const std::string log = log_text();
        size_t n = 0;
        for (size_t at = log.find("Failed to open "); at != std::string::npos; at = log.find("Failed to open ", at + 1))
            ++n;
        return n;
    };
    hbxr_sim_set_pm_qos_path("/nonexistent-folder/cpu_dma_latency");
    for (int scan = 0; scan < 3; ++scan) {
        EXPECT_EQ(hbxr_set_powersave(0), -1);
        EXPECT_EQ(hbxr_set_powersave(1), 0);
    }
    EXPECT_EQ(failures(), 1u);

    { std::ofstream create(request_); }
    hbxr_sim_set_pm_qos_path(request_.c_str());
    EXPECT_EQ(hbxr_set_powersave(0), 0);
    std::remove(request_.c_str());
    hbxr_set_powersave(1);
    EXPECT_EQ(hbxr_set_powersave(0), -1);
    EXPECT_EQ(failures(), 2u);
}

} // namespace
