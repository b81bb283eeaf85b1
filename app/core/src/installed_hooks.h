// The hooks the user interface installs for the core: set once at start-up, read from any thread.
#pragma once

#include <mutex>
#include <utility>

namespace hbx::app {

template <class Hooks>
class InstalledHooks {
public:
    void set(Hooks hooks)
    {
        std::lock_guard lock(mutex_);
        hooks_ = std::move(hooks);
    }

    // A copy, so that a caller runs them without holding the lock.
    Hooks get() const
    {
        std::lock_guard lock(mutex_);
        return hooks_;
    }

private:
    mutable std::mutex mutex_;
    Hooks hooks_{};
};

} // namespace hbx::app
