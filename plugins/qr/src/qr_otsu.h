// Otsu's threshold over the full 16-bit range.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace hbx::qr {

// Counters of 16-bit grey values.
using Histogram = std::vector<uint32_t>;

Histogram histogram_of(std::span<const uint16_t> values);

// The bin of largest between-class variance (dark class up to and including it); several maxima give
// the rounded middle of the first and the last. An image of one grey level gives 0.
uint16_t otsu_65536(const Histogram &hist, uint64_t total);

} // namespace hbx::qr
