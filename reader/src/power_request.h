// Keeps the processor out of deep idle states while scanning, so that image packets are not lost to
// wake-up latency: a PM QoS request (/dev/cpu_dma_latency) holding a latency of 0 while it is open.
#pragma once

#include <string>

namespace hbx::reader {

class PowerRequest {
public:
    static constexpr const char *kDefaultPath = "/dev/cpu_dma_latency";

    PowerRequest() = default;
    ~PowerRequest() { release(); }
    PowerRequest(const PowerRequest &) = delete;
    PowerRequest &operator=(const PowerRequest &) = delete;

    // 0; -1 the request cannot be opened; -3 it cannot be written. Holding twice keeps one request.
    int hold(std::string &error);
    void release();
    bool held() const { return fd_ >= 0; }
    void set_path(const char *path) { path_ = path != nullptr ? path : kDefaultPath; }
    const std::string &path() const { return path_; }

private:
    std::string path_ = kDefaultPath;
    int fd_ = -1;
};

} // namespace hbx::reader
