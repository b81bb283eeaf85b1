#include "scan_analysis.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "context.h"
#include "profile_utils.h"
#include "quiet_zones.h"
#include "size_measures.h"

namespace hbx::linear {

namespace {

// Effective apertures (micrometres) reached by averaging 1, 2, 3 ... samples, per base aperture.
struct ApertureRow {
    int base;
    std::span<const double> steps;
};
constexpr double kBase100[] = {100, 125, 150, 175, 200, 225, 250, 281.25, 312.5, 343.75, 375, 406.25, 437.5, 468.75, 500};
constexpr double kBase75[] = {75, 100, 125, 150, 175, 200, 250, 281.25, 312.5, 343.75, 375, 406.25, 437.5, 468.75, 500};
constexpr double kBase125[] = {125, 150, 250, 375, 500};
constexpr double kBase200[] = {200, 250, 375, 500};
constexpr double kBase150[] = {150, 250, 333, 416, 500};
constexpr ApertureRow kApertureSteps[] = {{100, kBase100}, {75, kBase75}, {125, kBase125}, {200, kBase200}, {150, kBase150}};

const ApertureRow *aperture_row(int base)
{
    for (const ApertureRow &r : kApertureSteps)
        if (r.base == base)
            return &r;
    return nullptr;
}

constexpr uint16_t kReversedRead = 0x02;
constexpr int kFullReference = 65280; // the calibration's full scale

} // namespace

int filter_length(const ReaderInfo &reader, int aperture, int nfilt)
{
    if (nfilt > 0)
        return nfilt;
    const double pitch_um = reader.pitch_nm / 1000.0;
    auto beyond = [&](double from) {
        return pitch_um > 0 ? static_cast<int>(std::ceil((aperture - from) / pitch_um)) : 0;
    };
    const ApertureRow *row = aperture_row(reader.base_aperture);
    if (!row)
        return std::max(1, beyond(reader.base_aperture) + 1);
    const auto len = static_cast<int>(row->steps.size());
    for (int i = 0; i < len; ++i)
        if (row->steps[static_cast<std::size_t>(i)] >= aperture)
            return i + 1;
    return len + beyond(row->steps.back()) + 1;
}

double effective_aperture(int base, double pitch_um, int n)
{
    if (n == 0)
        n = 1;
    if (const ApertureRow *row = aperture_row(base)) {
        const auto len = static_cast<int>(row->steps.size());
        if (n < 1)
            return row->steps.front();
        return n <= len ? row->steps[static_cast<std::size_t>(n - 1)] : (n - len) * pitch_um + row->steps.back();
    }
    if (n < 0)
        return base;
    return (base - pitch_um) / std::sqrt(double(n)) + n * pitch_um;
}

void smooth_samples(SampleRecord &record, int n)
{
    const auto count = static_cast<std::size_t>(std::clamp<int64_t>(record.count, 0, int64_t(record.samples.size())));
    if (count == 0 || n <= 1)
        return;
    // Every output sample comes from the unsmoothed values: keep a running sum over a window.
    std::vector<uint16_t> x(record.samples.begin(), record.samples.begin() + static_cast<std::ptrdiff_t>(count));
    uint64_t sum = uint64_t(x[0]) * uint64_t(n);
    for (std::size_t i = 0; i < count; ++i) {
        sum += x[i];
        sum -= i >= static_cast<std::size_t>(n) ? x[i - static_cast<std::size_t>(n)] : x[0];
        record.samples[i] = static_cast<uint16_t>(sum / uint64_t(n));
    }
}

int count_quiet_samples(const Context &ctx, int position, int limit, int direction)
{
    const ElementRing &ring = ctx.ring;
    const int first = ring.at(position).sample;
    int distance = 0;
    for (int k = 1; k < kRingSize; ++k) {
        const int p = ring_wrap(position + direction * k);
        // Walking forward stops at the newest entry, backward at the oldest.
        if ((direction > 0 && p == ring.write) || (direction < 0 && p == ring_wrap(ring.write - 1)))
            break;
        distance = std::abs(ring.at(p).sample - first);
        const uint8_t kind = ring.kind(p);
        if (kind == kStartMarker || kind == kEndMarker)
            return std::min(limit, distance);
        if (distance >= limit)
            return limit;
    }
    return distance;
}

void extract_scan_samples(const Context &ctx, ScanSlot &slot, const ReaderInfo &reader)
{
    const ScanRecord &scan = *slot.scan;
    const ScanGeometry &g = *slot.geometry;
    SampleRecord &record = *slot.samples;
    const ElementRing &ring = ctx.ring;
    const bool reversed = (scan.direction & kReversedRead) != 0;
    const int out = reversed ? 1 : -1; // outward of the leading side, along the samples and the ring
    const int td = ctx.settings[kTimerdiv] > 0 ? ctx.settings[kTimerdiv] : 32;
    const int marginz = ctx.settings[kMarginz];
    const double extra = ctx.settings[kMarmodex] / 100.0;

    // Where each quiet zone meets the symbol, and how many of its samples are taken.
    auto side = [&](int entry, float module, uint16_t required, int outward, double one) {
        if (module > 0) {
            const int limit = static_cast<int>((required + extra) * module / td + one);
            const int q = count_quiet_samples(ctx, entry, limit, outward);
            return std::pair{ring.at(entry).sample + outward * q, q};
        }
        return std::pair{ring.at(entry + outward).sample, 0};
    };
    const int lead_entry = reversed ? scan.first - 1 : scan.first;
    const int trail_entry = reversed ? scan.last : scan.last - 1;
    const auto [lead, q_lead] = side(lead_entry, left_module_width(g, marginz), g.left.required, out, 1);
    const auto [trail, q_trail] = side(trail_entry, right_module_width(g, marginz), g.right.required, -out, 0);

    const int available = ctx.samples.count();
    const int H = reader.ref_high != reader.ref_low ? reader.ref_high - reader.ref_low : kFullReference;
    const int C = reader.calmax != reader.calmin ? reader.calmax - reader.calmin : kFullReference;
    const int step = -out;
    const int wanted = std::max(0, (trail - lead) * step + 1);
    int copied = 0;
    for (int i = 0; i < wanted && copied < static_cast<int>(std::min<uint64_t>(record.capacity, record.samples.size())); ++i) {
        const int s = lead + i * step;
        if (s < 0 || s >= available)
            break;
        const int raw = ctx.samples[s];
        record.samples[static_cast<std::size_t>(copied++)] =
            raw <= reader.calmin ? 0 : static_cast<uint16_t>(std::min<int64_t>(int64_t(raw - reader.calmin) * H / C, kFullReference));
    }
    record.start = 0;
    record.count = copied;
    record.symbol_start = std::min(q_lead, copied);
    record.right_qz_index = std::max<int64_t>(0, std::max<int64_t>(record.symbol_start, copied - q_trail));
}

void analyse_scan(const Context &ctx, ScanSlot &slot, bool have_good_scan, LinearResult &combined,
                  const ReaderInfo &reader, uint32_t scan_flags)
{
    copy_scan_widths(*slot.scan, ctx.ring);
    LinearResult &result = *slot.result;
    const int td = ctx.settings[kTimerdiv] > 0 ? ctx.settings[kTimerdiv] : 32;
    result.pitch = static_cast<float>(reader.pitch_nm) / static_cast<float>(td);
    measure_characters(ctx, slot, result.pitch);
    quiet_zone_requirements(slot);
    extract_scan_samples(ctx, slot, reader);
    const int a = desired_aperture(result, scan_flags);
    result.aperture = static_cast<uint16_t>(std::clamp(a, 0, 65535));
    if (reader.pitch_nm <= 0) {
        combined.aperture = reader.base_aperture;
        return;
    }
    const int nfilt = ctx.settings[kNfilt];
    int n;
    if (have_good_scan) {
        n = filter_length(reader, combined.aperture, nfilt);
    } else {
        n = filter_length(reader, a, nfilt);
        const double effective = effective_aperture(reader.base_aperture, reader.pitch_nm / 1000.0, n);
        combined.aperture = static_cast<uint16_t>(std::clamp(std::trunc(effective), 0.0, 65535.0));
    }
    if (n > 1)
        smooth_samples(*slot.samples, n);
}

} // namespace hbx::linear
