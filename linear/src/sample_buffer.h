// The samples of the scan line being decoded. The edge methods walk them and the element ring keeps
// sample positions into them, so quiet-zone samples and the symbol's extent can be found again.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace hbx::linear {

class SampleBuffer {
public:
    static constexpr int kCapacity = 8192;

    // Copies the samples to the start of the buffer (at most kCapacity of them).
    void load(std::span<const uint16_t> samples);
    void clear() { count_ = 0; }

    int count() const { return count_; }
    std::span<const uint16_t> samples() const { return {data_.data(), static_cast<std::size_t>(count_)}; }
    uint16_t operator[](int i) const { return data_[static_cast<std::size_t>(i)]; }
    // Samples from position p to the end.
    int left(int p) const { return count_ - p; }

private:
    std::vector<uint16_t> data_ = std::vector<uint16_t>(kCapacity);
    int count_ = 0;
};

} // namespace hbx::linear
