// The simulator's clock: real (monotonic milliseconds, system time of day) for the program, or
// virtual for tests, where a wait moves the clock instead of sleeping.
#pragma once

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

#include "transport.h"

namespace hbx::reader {

class SimClock final : public Clock {
public:
    uint32_t frame_ms() override { return uint32_t(ms()); }
    void sleep_ms(uint32_t ms) override
    {
        if (virtual_)
            virtual_ms_ += ms;
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    int64_t unix_seconds() override
    {
        if (virtual_)
            return (unix_base_ms_ + virtual_ms_) / 1000;
        return int64_t(std::time(nullptr));
    }

    int64_t ms() const
    {
        if (virtual_)
            return virtual_ms_;
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    int64_t us() const
    {
        if (virtual_)
            return virtual_ms_ * 1000;
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // High-speed USB: eight 125-microsecond packet slots per millisecond.
    static constexpr int64_t kSlotUs = 125;
    int64_t slot() const { return us() / kSlotUs; }
    // When a slot begins on the real clock.
    static std::chrono::steady_clock::time_point real_time_of(int64_t slot)
    {
        return std::chrono::steady_clock::time_point(std::chrono::microseconds(slot * kSlotUs));
    }
    bool is_virtual() const { return virtual_; }
    // The frame number starts at 1: 0 means "no harvest yet" to the driver.
    void make_virtual(int64_t unix_ms)
    {
        unix_base_ms_ = unix_ms - 1;
        virtual_ms_ = 1;
        virtual_ = true;
    }
    void make_real() { virtual_ = false; }
    void advance(uint32_t ms) { virtual_ms_ += ms; }

private:
    std::atomic<bool> virtual_ = false;
    std::atomic<int64_t> virtual_ms_ = 1;
    std::atomic<int64_t> unix_base_ms_ = 0;
};

} // namespace hbx::reader
