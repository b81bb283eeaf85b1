// Shared by the interface tests: a clean driver on the simulated reader with a virtual clock, the
// reader's request log as records, and the driver's log file as text.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include <gtest/gtest.h>

#include <hbx/reader.h>
#include <hbx/reader_sim.h>

struct SimRequest {
    hbxr_sim_request rec{};
    std::vector<uint8_t> data;
};

inline std::vector<SimRequest> sim_requests(int id)
{
    std::vector<SimRequest> out;
    const int n = hbxr_sim_request_count(id);
    for (int i = 0; i < n; ++i) {
        SimRequest r;
        hbxr_sim_get_request(id, i, &r.rec, nullptr, 0);
        r.data.resize(r.rec.data_length);
        hbxr_sim_get_request(id, i, &r.rec, r.data.data(), uint32_t(r.data.size()));
        out.push_back(std::move(r));
    }
    return out;
}

// Only the control transfers, as (request, value) pairs are what most tests compare.
inline std::vector<SimRequest> sim_controls(int id)
{
    std::vector<SimRequest> out;
    for (auto &r : sim_requests(id))
        if (r.rec.kind == HBXR_SIM_CONTROL)
            out.push_back(r);
    return out;
}

inline std::string read_text(const std::string &path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

// Whether this process holds the file open.
inline bool file_is_open(const std::string &path)
{
    for (const auto &fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (std::filesystem::read_symlink(fd.path(), ec) == path)
            return true;
    }
    return false;
}

// 2024-03-01 12:00:00 UTC.
inline constexpr int64_t kSimStartMs = 1709294400000;

class SimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hbxr_deactivate();
        hbxr_sim_reset();
        hbxr_sim_virtual_clock(kSimStartMs);
        hbxr_init(nullptr);
        log_path_ = ::testing::TempDir() + "hbxr_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".log";
    }
    void TearDown() override
    {
        hbxr_deactivate();
        hbxr_exit();
        hbxr_set_log_file(nullptr);
        hbxr_sim_reset();
        std::remove(log_path_.c_str());
    }

    void start_log() { ASSERT_EQ(hbxr_set_log_file(log_path_.c_str()), 0); }
    std::string log_text() const { return read_text(log_path_); }

    // A reader with firmware, attached and activated.
    int active_reader(uint32_t serial = 0x01a2f)
    {
        const int id = hbxr_sim_attach(HBXR_SIM_READER, serial);
        EXPECT_GT(id, 0);
        EXPECT_EQ(hbxr_activate(serial), 0);
        hbxr_sim_clear_requests(id);
        return id;
    }

    std::string log_path_;
};
