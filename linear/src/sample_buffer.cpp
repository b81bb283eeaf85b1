#include "sample_buffer.h"

#include <algorithm>

namespace hbx::linear {

void SampleBuffer::load(std::span<const uint16_t> samples)
{
    const std::size_t n = std::min(samples.size(), data_.size());
    std::copy_n(samples.begin(), n, data_.begin());
    count_ = static_cast<int>(n);
}

} // namespace hbx::linear
