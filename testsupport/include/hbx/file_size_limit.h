// A limit on the size of the files this process writes, for as long as the object lives: a write past
// it fails with EFBIG (SIGXFSZ is ignored meanwhile), as a file larger than the space a save has would.
#pragma once

#include <csignal>
#include <sys/resource.h>

namespace hbx::test {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        set_ = ::getrlimit(RLIMIT_FSIZE, &old_) == 0;
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old_;
        small.rlim_cur = bytes;
        set_ = set_ && ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit()
    {
        if (set_)
            ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
    // False when the limit could not be set.
    bool set() const { return set_; }

private:
    rlimit old_{};
    void (*previous_)(int) = SIG_DFL;
    bool set_ = false;
};

} // namespace hbx::test
