#include "power_request.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace hbx::reader {

int PowerRequest::hold(std::string &error)
{
    if (fd_ >= 0)
        return 0;
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return -1;
    }
    // The kernel keeps the request for as long as the file stays open.
    const int32_t latency_us = 0;
    if (::write(fd, &latency_us, sizeof latency_us) != static_cast<ssize_t>(sizeof latency_us)) {
        error = std::strerror(errno);
        ::close(fd);
        return -3;
    }
    fd_ = fd;
    return 0;
}

void PowerRequest::release()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

} // namespace hbx::reader
