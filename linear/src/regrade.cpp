#include "regrade.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "combination.h"
#include "context.h"
#include "scan_grading.h"

namespace hbx::linear {

namespace {

constexpr uint64_t kReferenceTag = 0xDEF09ABC56781234ull;
constexpr uint16_t kReferenceAperture = 100;
constexpr uint16_t kFullScale = 65535;
constexpr uint16_t kReversedRead = 0x02;

uint16_t scaled(double v, const ReaderInfo &reader)
{
    const double x = (double(reader.calmax) - reader.calmin) * v + reader.calmin;
    // Outside input (NaN, out of range) must not wrap around.
    return std::isnan(x) ? 0 : static_cast<uint16_t>(std::clamp(std::trunc(x), 0.0, double(kFullScale)));
}

} // namespace

void set_reference_reader(ReaderInfo &reader, int wavelength, int count)
{
    const int32_t pitch = reader.pitch_nm;
    reader = ReaderInfo{};
    reader.tag = kReferenceTag;
    reader.base_aperture = kReferenceAperture;
    reader.wavelength = static_cast<uint16_t>(wavelength);
    reader.pitch_nm = pitch;
    reader.sample_count = static_cast<uint16_t>(count);
    reader.reader_value1 = 2;
    reader.reader_value2 = 3;
    reader.calmin = 0;
    reader.calmax = kFullScale;
    reader.ref_low = 0;
    reader.ref_high = kFullScale;
    static constexpr char kText[] = "no factory calibration info available!";
    std::memcpy(reader.text.data(), kText, sizeof kText);
}

int load_reference_profile(Polyscan &ps, std::span<const double> values, int scan_index, int64_t first_edge,
                           int64_t last_edge, int wavelength)
{
    if (scan_index < 0 || scan_index >= ps.capacity || scan_index >= static_cast<int>(ps.slots.size()))
        return -1;
    set_reference_reader(ps.reader, wavelength, static_cast<int>(values.size()));
    ScanSlot &slot = ps.slots[static_cast<std::size_t>(scan_index)];
    SampleRecord &record = *slot.samples;
    const auto limit = static_cast<std::size_t>(std::max<uint64_t>(record.capacity, 1) - 1);
    const std::size_t n = std::min({values.size(), limit, record.samples.size()});
    const bool reversed = (slot.scan->direction & kReversedRead) != 0;
    for (std::size_t i = 0; i < n; ++i)
        record.samples[i] = scaled(values[reversed ? n - 1 - i : i], ps.reader);
    record.start = 0;
    record.count = static_cast<int64_t>(n);
    const auto mirror = [&](int64_t i) { return static_cast<int64_t>(n) - 1 - i; };
    record.symbol_start = reversed ? mirror(last_edge) : first_edge;
    record.right_qz_index = reversed ? mirror(first_edge) : last_edge;
    return 0;
}

void regrade_polyscan(const Context &ctx, Polyscan &ps, int aperture, uint64_t time)
{
    combine_scans(ps, ctx.settings, false, ctx.table());
    for (int i = 0; i < ps.scan_count; ++i)
        grade_scan(ctx, ps.slots[static_cast<std::size_t>(i)], ps.reader);
    combine_scans(ps, ctx.settings, true, ctx.table());
    ps.combined().aperture = static_cast<uint16_t>(std::clamp(aperture, 0, 65535));
    ps.time = static_cast<int64_t>(time);
    ps.scan_limit = ps.scan_count;
}

} // namespace hbx::linear
