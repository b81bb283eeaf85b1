// Shared by the interface tests: a clean driver on the simulated reader with a virtual clock, the
// reader's request log as records, and the driver's log file as text.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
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

// Hot-plug events as the callback received them, in order.
class HotplugRecorder {
public:
    static void callback(void *user, int arrived)
    {
        auto *self = static_cast<HotplugRecorder *>(user);
        std::lock_guard lock(self->mutex_);
        self->events_.push_back(arrived);
        self->threads_.push_back(std::this_thread::get_id());
        self->changed_.notify_all();
    }

    // The events so far once there are n of them (or a generous limit has passed).
    std::vector<int> await(size_t n)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return events_.size() >= n; });
        return events_;
    }
    std::vector<std::thread::id> threads()
    {
        std::lock_guard lock(mutex_);
        return threads_;
    }

    // Events are delivered in order: once a marker reader's arrival and removal have come through,
    // nothing older is still on its way.
    void start_clean()
    {
        {
            std::lock_guard lock(mutex_);
            events_.clear();
        }
        const int marker = hbxr_sim_attach(HBXR_SIM_READER, 0xFFFFE);
        hbxr_sim_detach(marker);
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [&] {
            return events_.size() >= 2 && events_[events_.size() - 2] == 1 && events_.back() == 0;
        });
        events_.clear();
        threads_.clear();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<int> events_;
    std::vector<std::thread::id> threads_;
};

// The process's one hot-plug callback (the driver takes one per process).
inline HotplugRecorder &hotplug_recorder()
{
    static HotplugRecorder r;
    static const int registered = hbxr_notify(&r, &HotplugRecorder::callback);
    EXPECT_EQ(registered, 0);
    return r;
}

// 2024-03-01 12:00:00 UTC.
inline constexpr int64_t kSimStartMs = 1709294400000;

class SimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        next_case();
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

    // A fresh simulator, as for the next case of a table: no reader active or attached, the
    // virtual clock at its start.
    static void next_case()
    {
        hbxr_deactivate();
        hbxr_sim_reset();
        hbxr_sim_virtual_clock(kSimStartMs);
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

// SimTest with a reader INI file of the test's own, and the record and state readers most tests want.
class SimIniTest : public SimTest {
protected:
    void TearDown() override
    {
        std::remove(ini_path_.c_str());
        std::remove((ini_path_ + ".bak").c_str());
        SimTest::TearDown();
    }

    // Writes the reader INI and loads it.
    void use_ini(const std::string &text)
    {
        std::ofstream(ini_path_, std::ios::binary) << text;
        ASSERT_EQ(hbxr_init(ini_path_.c_str()), 0);
    }

    hbxr_info info()
    {
        hbxr_info i{};
        EXPECT_EQ(hbxr_get_info(&i), 0);
        return i;
    }

    static hbxr_sim_state state(int id)
    {
        hbxr_sim_state s{};
        hbxr_sim_get_state(id, &s);
        return s;
    }

    std::string ini_path_ = ::testing::TempDir() + "hbxr_" + std::to_string(::getpid()) + "_" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ini";
};
