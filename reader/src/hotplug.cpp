#include "hotplug.h"

#include <system_error>

namespace hbx::reader {

bool Hotplug::start(void *user, hbxr_notify_cb cb)
{
    {
        std::lock_guard lock(mutex_);
        user_ = user;
        cb_ = cb;
        events_.clear();
    }
    try {
        thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
    } catch (const std::system_error &) {
        return false;
    }
    std::lock_guard lock(mutex_);
    accepting_ = true;
    return true;
}

void Hotplug::post(bool arrived)
{
    {
        std::lock_guard lock(mutex_);
        if (!accepting_)
            return;
        events_.push_back(arrived);
    }
    wake_.notify_one();
}

void Hotplug::stop()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard lock(mutex_);
        accepting_ = false;
        events_.clear();
    }
    thread_.request_stop();
    thread_.join();
}

void Hotplug::run(std::stop_token stop)
{
    std::unique_lock lock(mutex_);
    while (wake_.wait(lock, stop, [this] { return !events_.empty(); })) {
        const bool arrived = events_.front();
        events_.pop_front();
        const hbxr_notify_cb cb = cb_;
        void *user = user_;
        lock.unlock();
        if (cb != nullptr)
            cb(user, arrived ? 1 : 0);
        lock.lock();
    }
}

} // namespace hbx::reader
