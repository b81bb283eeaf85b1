// Cache of normalised bilinear samples keyed by their coordinates, one per thread.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace hbx::img {

class InterpCache {
public:
    static constexpr std::size_t slots = 20000;

    // The calling thread's cache, created on first use.
    static InterpCache &local();

    // Makes every slot miss, (0, 0) included.
    void clear();

    // The cached sample at (x, y), or compute(x, y) stored in the slot of (x, y).
    template <class Compute>
    double get(double x, double y, Compute &&compute)
    {
        const double key = 3559.0 * x + 3571.0 * y;
        // A key that has no 64-bit integer (NaN, infinities, far outside any image) is never cached.
        if (!(std::fabs(key) < 9.2e18))
            return compute(x, y);
        const auto low = static_cast<std::uint32_t>(static_cast<std::int64_t>(key));
        Slot &s = table_[low % slots];
        if (s.generation == generation_ && s.x == x && s.y == y)
            return s.value;
        s = {x, y, compute(x, y), generation_};
        return s.value;
    }

private:
    struct Slot {
        double x, y, value;
        std::uint32_t generation; // valid when equal to the cache's current generation
    };
    struct FreeDeleter {
        void operator()(Slot *p) const { std::free(p); }
    };

    InterpCache();

    std::unique_ptr<Slot[], FreeDeleter> table_;
    std::uint32_t generation_ = 1; // slots start at generation 0: all invalid
};

} // namespace hbx::img
