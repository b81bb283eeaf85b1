// The driver's log: which calls write it, one tab per nesting level, lines exactly as written, and
// closing it.
#include <array>
#include "sim_fixture.h"

namespace {

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

class Log : public SimTest {};

// Until hbxr_init every call logs; from then on only the enabling calls (and what they call) do.
// The enable flag starts set only in a fresh process, so the test runs in one, without the fixture's
// hbxr_init.
TEST(LogBeforeInit, EverythingBeforeInitOnlyEnablingCallsAfterIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = ::testing::TempDir() + "hbxr_before_init_" + std::to_string(::getpid()) + ".log";
    const auto child = [&] {
            hbxr_sim_reset();
            hbxr_sim_attach(HBXR_SIM_READER, 0x01a2f);
            hbxr_set_log_file(path.c_str());
            std::array<uint32_t, 10> list{};
            hbxr_lights_on();           // logged: not yet initialised
            hbxr_enum(list.data(), 10); // logged, and the log stays on
            hbxr_lights_on();           // logged
            hbxr_init(nullptr);
            hbxr_lights_on();           // not logged
            hbxr_enum(list.data(), 10); // logged
            hbxr_lights_on();           // not logged
            hbxr_set_log_file(nullptr);
            char heading[96];
            std::snprintf(heading, sizeof heading, "Enumerate readers (%p, 10, 0x00000, (nil))\n",
                          static_cast<void *>(list.data()));
            const std::string listing = std::string(heading) +
                                        "\tGet serial number\n"
                                        "\tGot reader 0x01a2f\n"
                                        "\tAdding reader 0x01a2f to list position 0\n"
                                        "\tReader count: 1\n";
            const std::string expected = "Reader not active\n" + listing + "Reader not active\n" + listing;
            std::exit(read_text(path) == expected ? 0 : 1);
    };
    EXPECT_EXIT(child(), ::testing::ExitedWithCode(0), "");
    std::remove(path.c_str());
}

TEST_F(Log, NestedCallsLogOneTabDeeperThanTheirCaller)
{
    hbxr_sim_attach(HBXR_SIM_READER, 0x01a2f);
    start_log();
    ASSERT_EQ(hbxr_activate(0x01a2f), 0);
    hbxr_info info{};
    ASSERT_EQ(hbxr_get_info(&info), 0);
    const auto got = lines(log_text());
    const std::vector<std::string> expected = {
        "Activate (0x01a2f)",
        "\tDeactivate",
        "\tEnumerate readers ((nil), 0, 0x01a2f, *",
        "\t\tGet serial number",
        "\t\tGot reader 0x01a2f",
        "\t\tReader 0x01a2f activated",
        "\tAlt. interface set to 1",
        "Get reader info from device",
        "\tControl transfer: Set low/full resolution",
        "\t\tNumber of bytes transferred: 0",
        "\tControl transfer: Get/set image dimensions",
        "\t\tNumber of bytes transferred: 4",
        "\tImage dimensions: 1280x960",
        "\tControl transfer: Get/set image offset",
        "\t\tNumber of bytes transferred: 4",
        "\tGet firmware version",
        "\t\tGot version 0.03",
    };
    ASSERT_GE(got.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const std::string &want = expected[i];
        if (want.back() == '*')
            EXPECT_EQ(got[i].substr(0, want.size() - 1), want.substr(0, want.size() - 1)) << i;
        else
            EXPECT_EQ(got[i], want) << i;
    }
    // After the refresh the log is off again: a later copy and a device request write nothing.
    const std::string before = log_text();
    ASSERT_EQ(hbxr_get_info(&info), 0);
    ASSERT_EQ(hbxr_lights_on(), 0);
    EXPECT_EQ(log_text(), before);
}

TEST_F(Log, FailedRequestsLogTheirCode)
{
    const int id = active_reader();
    const hbxr_sim_fault stall{HBXR_SIM_FAULT_STALL, 0xB8, 0, 1, 0};
    hbxr_sim_inject(id, &stall);
    start_log();
    hbxr_info info{};
    EXPECT_EQ(hbxr_get_info(&info), HBXR_EUSB);
    EXPECT_NE(log_text().find("\tControl transfer: Get/set image dimensions\n\t\tFailed (-2)\n"), std::string::npos);
}

TEST_F(Log, SetLogFileNullClosesTheLog)
{
    start_log();
    EXPECT_TRUE(file_is_open(log_path_));
    EXPECT_EQ(hbxr_set_log_file(nullptr), 0);
    EXPECT_FALSE(file_is_open(log_path_));
    std::array<uint32_t, 4> list{};
    hbxr_enum(list.data(), 4);
    EXPECT_EQ(log_text(), "");
    // An unopenable path gives -1 and no log, the previous one closed.
    start_log();
    EXPECT_EQ(hbxr_set_log_file("/nonexistent-folder/reader.log"), HBXR_EINVAL);
    EXPECT_FALSE(file_is_open(log_path_));
}

} // namespace
