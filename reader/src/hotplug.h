// The hot-plug thread: arrival and removal events from the transport, handed to the caller's callback
// on a thread of the library's own, one at a time and in order.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <hbx/reader.h>

namespace hbx::reader {

class Hotplug {
public:
    Hotplug() = default;
    ~Hotplug() { stop(); }
    Hotplug(const Hotplug &) = delete;
    Hotplug &operator=(const Hotplug &) = delete;

    bool running() const { return thread_.joinable(); }
    // Starts the thread with this callback; false when the thread cannot be started.
    bool start(void *user, hbxr_notify_cb cb);
    // Queues an event (any thread); dropped while no thread runs.
    void post(bool arrived);
    // Stops the thread and waits for it; a callback in progress finishes first.
    void stop();

private:
    void run(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<bool> events_;
    bool accepting_ = false;
    void *user_ = nullptr;
    hbxr_notify_cb cb_ = nullptr;
    std::jthread thread_;
};

} // namespace hbx::reader
